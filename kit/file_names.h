// The names of the node's files, built by plain concatenation with the node number written
// without leading zeros.
#pragma once

#include <string>

#include "kit/kit.h"

namespace kit {

// bbsDir + "\CONFIG." + node. bbsDir already ends in "\", so the name holds "\\".
std::string ConfigFileName(const Kit& kit);
// dropFileDir + "\VQDOOR." + node.
std::string DropFileName(const Kit& kit);
// dropFileDir + "\VQNEW" + node + ".TMP": the new drop record is written here first and then
// put in the place of the old one, so the BBS's record is never lost half-written. Made only as
// a new file: one found there is removed first, never written through.
std::string DropTempFileName(const Kit& kit);
// captureDir + "\VQCAP" + node + ".CAP".
std::string CaptureFileName(const Kit& kit);

}  // namespace kit

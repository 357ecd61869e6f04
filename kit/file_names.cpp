/*
 * Joins directories and node number into DOS names, without checking that anything exists.
 */
#include "kit/file_names.h"

#include "kit/helpers.h"

namespace kit {

std::string ConfigFileName(const Kit& kit) {
  return kit.bbsDir + "\\CONFIG." + NumToText(kit.nodeNumber);
}

std::string DropFileName(const Kit& kit) {
  return kit.config.dropFileDir() + "\\VQDOOR." + NumToText(kit.nodeNumber);
}

std::string DropTempFileName(const Kit& kit) {
  // The node number is one byte, so "VQNEW255" still fits a DOS base name of eight characters.
  return kit.config.dropFileDir() + "\\VQNEW" + NumToText(kit.nodeNumber) + ".TMP";
}

std::string CaptureFileName(const Kit& kit) {
  return kit.config.captureDir() + "\\VQCAP" + NumToText(kit.nodeNumber) + ".CAP";
}

}  // namespace kit

// The two records as readable text, as the record tool reads and writes them.
//
// The text holds one "field=value" a line; blank lines and lines starting with "#" are
// skipped. Field names are the records' own. "byte.<offset>=<0..255>" sets any single byte.
// Strings may hold \xHH for any byte of the PC character set and \\ for a backslash. Lines
// apply in order, so a later one wins.
//
// A dump gives every field, then a byte.<offset> line for each byte that the fields do not
// give back (reserved bytes that are not zero, a boolean stored as 2, ...), so that applying
// a dump to a record of zeros gives the same bytes.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "kit/records.h"

namespace tools {

// A line of text that cannot be applied; the message names the line ("line 3: ...").
class RecordTextError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Applies the lines of `text` to `record` in order; the lines before a bad one stay applied.
void ApplyRecordText(kit::NodeConfig& record, std::string_view text);
void ApplyRecordText(kit::DropRecord& record, std::string_view text);

std::string DumpRecordText(const kit::NodeConfig& record);
std::string DumpRecordText(const kit::DropRecord& record);

}  // namespace tools

// The lines of a drop file, with each value taken out by its line number and refused with a
// message that names the file, the line and what it should hold.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

class DropFileLines {
 public:
  // Lines end at CR LF, a lone LF or a lone CR; ^Z ends the file. `fileKind` names the file in
  // messages ("DOOR.SYS"). Fewer than `leastLines` lines is refused.
  DropFileLines(std::string_view text, std::string fileKind, std::size_t leastLines);

  bool Has(std::size_t number) const { return number <= lines_.size(); }
  // Line `number` (1-based) without blanks at either end; empty when the file is shorter.
  std::string Text(std::size_t number) const;
  // A whole number from 0 to `highest` on line `number`; `what` says what the line holds.
  std::int64_t Number(std::size_t number, std::string_view what, std::int64_t highest) const;
  // The digits at the start of the line ("38400 BAUD,N,8,1" gives 38400); 0 when there are none.
  std::int64_t LeadingNumber(std::size_t number, std::string_view what, std::int64_t highest) const;
  // "COM1:", "COM1" or "1" as 1; "COM0:" as 0.
  std::int64_t ComPort(std::size_t number) const;

  [[noreturn]] void Refuse(std::size_t number, std::string_view what, std::string_view why) const;

 private:
  std::string fileKind_;
  std::vector<std::string> lines_;
};

}  // namespace tools

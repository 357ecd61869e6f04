// The lines of a drop file, with each value taken out by its line number.
//
// BBSes write these files loosely: an empty line where a number belongs, a negative count of
// seconds, a word nobody agreed on. A value that cannot be used is replaced by a sound default
// and a note that names the file, the line, what it held and what was taken instead; only a
// file too short to be of its kind is refused.
#pragma once

#include <cstdint>
#include <optional>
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
  // Empty, negative or not a number gives 0, and a number past `highest` gives `highest`, each
  // with a note.
  std::int64_t Number(std::size_t number, std::string_view what, std::int64_t highest);
  // The same, but an empty line or one past the end of the file is a plain 0, without a note:
  // for values that the shorter forms of a file leave out.
  std::int64_t OptionalNumber(std::size_t number, std::string_view what, std::int64_t highest);
  // A whole number from 0 to `highest`, or nothing (with a note) when the line holds none.
  std::optional<std::int64_t> NumberOrNothing(std::size_t number, std::string_view what,
                                              std::int64_t highest);
  // The digits at the start of the line ("38400 BAUD,N,8,1" gives 38400); 0 when there are
  // none, `highest` with a note when they pass it.
  std::int64_t LeadingNumber(std::size_t number, std::string_view what, std::int64_t highest);
  // "COM1:", "COM1" or "1" as 1; "COM0:" as 0; nothing, with a note, for anything else.
  std::optional<std::int64_t> ComPort(std::size_t number);

  // A note about line `number`: "DOOR.SYS line 20 (graphics): <why>".
  void Note(std::size_t number, std::string_view what, std::string_view why);
  // The notes so far; later ones start afresh.
  std::vector<std::string> TakeNotes();
  // The line in the notes' words: "DOOR.SYS line 20 (graphics)".
  std::string Where(std::size_t number, std::string_view what) const;
  const std::string& FileKind() const { return fileKind_; }

 private:
  std::string fileKind_;
  std::vector<std::string> lines_;
  std::vector<std::string> notes_;
};

}  // namespace tools

#include "tools/message_check.h"

#include <algorithm>
#include <string>

namespace tools {
namespace {

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kEndOfFile = '\x1A';
constexpr char kPause = '\x01';
constexpr char kCodeStart = '@';
constexpr char kWordEnd = ' ';
constexpr std::size_t kLongestLine = 255;
constexpr std::size_t kShownLines = 2;
// The last column inside the frame.
constexpr int kInside = kFrameRightSide - 1;

struct TextLine {
  std::string text;        // what the door reads: at most 255 characters
  std::size_t length = 0;  // what the file holds
};

struct MessageFile {
  std::vector<TextLine> shown;  // the first two lines, those there are
  std::size_t lineCount = 0;
  // The first and the last line past the second that hold something; 0 for none.
  std::size_t firstIgnored = 0;
  std::size_t lastIgnored = 0;
  std::size_t afterEndOfFile = 0;  // bytes past a ^Z, which the door never reads
};

// The lines as the door's text-file reading gives them.
MessageFile ReadAsTheDoorDoes(std::string_view file) {
  MessageFile read;
  const std::size_t end = std::min(file.find(kEndOfFile), file.size());
  if (end < file.size()) read.afterEndOfFile = file.size() - end - 1;
  file = file.substr(0, end);
  while (!file.empty()) {
    const std::size_t lineEnd = std::min(file.find(kCarriageReturn), file.size());
    const std::string_view line = file.substr(0, lineEnd);
    ++read.lineCount;
    if (read.shown.size() < kShownLines) {
      read.shown.push_back({std::string(line.substr(0, kLongestLine)), line.size()});
    } else if (!line.empty()) {
      if (read.firstIgnored == 0) read.firstIgnored = read.lineCount;
      read.lastIgnored = read.lineCount;
    }
    std::size_t next = lineEnd + 1;
    if (next < file.size() && file[next] == kLineFeed) ++next;
    file.remove_prefix(std::min(next, file.size()));
  }
  return read;
}

char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

// A line as the colour-code writer draws it: the columns it takes, where each pause stands
// (in columns from the line's start), and whether it clears the screen.
struct Drawn {
  int columns = 0;
  std::vector<int> pauses;
  bool clears = false;
};

Drawn Draw(std::string_view s) {
  Drawn drawn;
  std::size_t i = 0;
  while (i < s.size()) {
    const bool last = i + 1 == s.size();
    if (s[i] == kCodeStart && !last && Upper(s[i + 1]) == 'X') {
      i += 4;  // a colour code takes no room
    } else if (s[i] == kCodeStart && !last) {
      // An "@"-word, up to and with the next "@" or blank; a ":A" or ":B" suffix is dropped
      // with the rest after its ":".
      std::string word(1, kCodeStart);
      for (++i; i < s.size();) {
        const char c = Upper(s[i++]);
        word += c;
        if (c == kCodeStart || c == kWordEnd) break;
      }
      if (word.find(":A") != std::string::npos || word.find(":B") != std::string::npos) {
        word.resize(word.find(':'));
        word += kCodeStart;
      }
      if (word == "@CLS@") {
        drawn.clears = true;
      } else {
        drawn.columns += static_cast<int>(word.size());
      }
    } else if (s[i] == kPause) {
      drawn.pauses.push_back(drawn.columns);
      ++i;
    } else {
      ++drawn.columns;
      ++i;
    }
  }
  return drawn;
}

std::string LineName(std::size_t number) {
  return "line " + std::to_string(number);
}

void CheckLine(const TextLine& line, std::size_t number, std::vector<Finding>& findings) {
  const bool name = number == 1;
  const std::string where = LineName(number);
  if (line.length > kLongestLine) {
    findings.push_back({false, where,
                        std::to_string(line.length) + " characters; the door reads the first " +
                            std::to_string(kLongestLine) + " and skips the rest"});
  }
  if (const auto lineFeeds = std::count(line.text.begin(), line.text.end(), kLineFeed)) {
    findings.push_back({false, where,
                        "holds " + std::to_string(lineFeeds) +
                            (lineFeeds == 1 ? " lone LF" : " lone LFs") +
                            ": the door ends a line only at CR (CR LF), so a file with Unix "
                            "line ends is one line to it, its LFs shown as characters"});
  }
  const Drawn drawn = Draw(line.text);
  if (drawn.clears) {
    findings.push_back({false, where, "@CLS@ clears both screens: the logo and the frame go"});
    return;  // the columns start afresh, anywhere
  }
  const int suffix = name ? kAuthorSuffixWidth : 0;
  const int last = kMessageColumn + drawn.columns + suffix - 1;
  if (last > kInside) {
    const int fits = kInside - kMessageColumn + 1 - suffix;
    findings.push_back(
        {false, where,
         (name ? "the name takes " + std::to_string(drawn.columns) + " columns and \" wrote: \" " +
                     std::to_string(suffix) + " more: up to " + std::to_string(fits) +
                     " fit inside the frame, so the line "
               : "the message takes " + std::to_string(drawn.columns) + " columns: up to " +
                     std::to_string(fits) + " fit inside the frame, so it ") +
             (last < kScreenWidth ? "covers the frame's right side"
              : last == kScreenWidth
                  ? "covers the frame's right side up to the screen's edge"
                  : "runs past the screen's edge and wraps onto " +
                        std::string(name ? "the message's row" : "the frame's bottom row"))});
  }
  for (const int before : drawn.pauses) {
    const int promptEnd = kMessageColumn + before + kPausePromptWidth - 1;
    if (promptEnd <= kInside) continue;
    findings.push_back(
        {false, where,
         "the pause after " + std::to_string(before) + " columns shows its " +
             std::to_string(kPausePromptWidth) +
             "-column prompt over the frame's right side, which is blank once the prompt is "
             "erased; a pause fits after up to " +
             std::to_string(kInside - kMessageColumn + 1 - kPausePromptWidth) + " columns"});
  }
}

}  // namespace

std::vector<Finding> CheckMessage(std::string_view file) {
  const MessageFile read = ReadAsTheDoorDoes(file);
  std::vector<Finding> findings;
  if (read.shown.empty()) {
    findings.push_back({false, "lines 1 and 2",
                        "missing: the file is empty, so row 5 shows only \" wrote: \" and row 6 "
                        "stays empty"});
  }
  for (std::size_t i = 0; i < read.shown.size(); ++i) CheckLine(read.shown[i], i + 1, findings);
  if (read.shown.size() == 1) {
    findings.push_back({false, LineName(2), "missing: the message's row stays empty"});
  }
  // Only lines that hold something: an empty last line is only a line end.
  if (read.firstIgnored != 0) {
    findings.push_back({false,
                        read.firstIgnored == read.lastIgnored
                            ? LineName(read.firstIgnored)
                            : "lines " + std::to_string(read.firstIgnored) + " to " +
                                  std::to_string(read.lastIgnored),
                        "ignored: the door shows the first two lines only"});
  }
  if (read.afterEndOfFile > 0) {
    findings.push_back({false, "after " + LineName(std::max<std::size_t>(read.lineCount, 1)),
                        std::to_string(read.afterEndOfFile) +
                            " bytes after the ^Z (1Ah) that ends the file: ignored"});
  }
  return findings;
}

}  // namespace tools

/*
 * Parses the PC_FAULTS text into a plan, and wraps another file layer so that calls pass through
 * it unless the plan makes them fail. Operations on an open file know only its handle, so a
 * successful open records the name under the handle's id, and reads, writes and closes look it up
 * there to match patterns. Fails does the counting for the whole run, so call it exactly once per
 * operation and before the wrapped call. The opens share Opening, and Write and WriteText share
 * Writing, which also keeps the byte total for the full disk.
 */
#include "pc/dos/dos_fault_injection.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "pc/charset/ascii_case.h"

namespace pc {
namespace {

using platform::DosError;

constexpr DosError kOpenFault = platform::kAccessDenied;
constexpr DosError kReadFault = platform::kDiskReadError;
constexpr DosError kWriteFault = platform::kDiskWriteError;
constexpr DosError kCloseFault = platform::kDiskWriteError;

// Upper case, because it is compared with the output of AsciiUpper.
constexpr std::string_view kDiskFull = "DISK-FULL";

// Gives one part more than there are separators, so there is always a first part, if perhaps an
// empty one: "a::b" gives "a", "" and "b". The parts are views into `text`.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

// Takes digits alone, down to the last character: a sign, a space, trailing text or a value beyond
// 64 bits gives nullopt.
std::optional<std::uint64_t> WholeNumber(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<FileOperation> OperationNamed(std::string_view name) {
  const std::string upper = AsciiUpper(name);
  if (upper == "OPEN") return FileOperation::kOpen;
  if (upper == "READ") return FileOperation::kRead;
  if (upper == "WRITE") return FileOperation::kWrite;
  if (upper == "CLOSE") return FileOperation::kClose;
  return std::nullopt;
}

// Adds one item to `plan`.
Result<void> ParseItem(std::string_view item, FaultPlan& plan) {
  const std::vector<std::string_view> fields = Split(item, ':');
  const std::string quoted = "'" + std::string(item) + "'";
  if (AsciiUpper(fields[0]) == kDiskFull) {
    const auto bytes = fields.size() == 2 ? WholeNumber(fields[1]) : std::nullopt;
    if (!bytes) return Fail(quoted + " needs the bytes the disk takes, such as disk-full:1500");
    // Zero is accepted, and a later disk-full item replaces an earlier one.
    plan.diskCapacity = *bytes;
    return {};
  }
  const auto operation = OperationNamed(fields[0]);
  if (!operation) {
    return Fail(quoted + " does not start with one of open, read, write, close, disk-full");
  }
  FileFault fault{*operation, 1, {}};
  // Needed because nth already holds its default of 1, which looks the same as a count given as 1.
  // The pattern needs no such flag: empty fields are refused, so an empty pattern means none was
  // given.
  bool haveCount = false;
  for (std::size_t i = 1; i < fields.size(); ++i) {
    const std::string_view field = fields[i];
    if (field.empty()) return Fail(quoted + " has an empty field");
    // The number is tried first, which lets the fields come in any order: in open:VQCAP*.CAP:2 the
    // first field is no number and becomes the pattern, and 2 becomes nth.
    if (const auto number = WholeNumber(field)) {
      // The upper limit keeps the cast to int below from losing anything.
      if (haveCount || *number < 1 || *number > 1'000'000'000) {
        return Fail(quoted + " needs one count from 1 up");
      }
      fault.nth = static_cast<int>(*number);
      haveCount = true;
    } else {
      if (!fault.pattern.empty()) return Fail(quoted + " has more than one name pattern");
      fault.pattern = std::string(field);
    }
  }
  plan.faults.push_back(std::move(fault));
  return {};
}

// Matches the whole text by recursion, one pattern character at a time.
bool GlobMatches(std::string_view pattern, std::string_view text) {
  if (pattern.empty()) return text.empty();
  if (pattern.front() == '*') {
    // Lets the star take 0 characters, then 1, up to the entire rest, hence the <=: with "A*" and
    // "A" the star must match nothing.
    for (std::size_t skip = 0; skip <= text.size(); ++skip) {
      if (GlobMatches(pattern.substr(1), text.substr(skip))) return true;
    }
    return false;
  }
  if (text.empty()) return false;
  if (pattern.front() != '?' && AsciiUpper(pattern.substr(0, 1)) != AsciiUpper(text.substr(0, 1))) {
    return false;
  }
  return GlobMatches(pattern.substr(1), text.substr(1));
}

}  // namespace

// The first bad item fails the whole plan. Empty text and a trailing comma count as an empty item.
Result<FaultPlan> ParseFaultPlan(std::string_view text) {
  FaultPlan plan;
  for (std::string_view item : Split(text, ',')) {
    if (item.empty()) return Fail("PC_FAULTS=" + std::string(text) + " has an empty item");
    if (auto added = ParseItem(item, plan); !added) {
      return Fail("PC_FAULTS: " + added.error().message);
    }
  }
  return plan;
}

bool FaultPatternMatches(std::string_view pattern, std::string_view name) {
  const std::size_t last = name.find_last_of("\\/:");
  if (last != std::string_view::npos) name.remove_prefix(last + 1);
  return GlobMatches(pattern, name);
}

// seen_ is sized from plan_, not from the moved-out parameter, which relies on plan_ being
// declared before seen_.
FaultInjectingFiles::FaultInjectingFiles(platform::Files& files, FaultPlan plan)
    : files_(files), plan_(std::move(plan)), seen_(plan_.faults.size(), 0) {}

bool FaultInjectingFiles::Fails(FileOperation operation, std::string_view name) {
  bool fails = false;
  for (std::size_t i = 0; i < plan_.faults.size(); ++i) {
    const FileFault& fault = plan_.faults[i];
    if (fault.operation != operation) continue;
    if (!fault.pattern.empty() && !FaultPatternMatches(fault.pattern, name)) continue;
    // Every matching fault counts the operation, whether or not another one fires.
    if (++seen_[i] == fault.nth) fails = true;
  }
  return fails;
}

// An unrecorded handle gives an empty name, which faults without a pattern still match.
std::string FaultInjectingFiles::NameOf(platform::FileHandle file) const {
  const auto found = names_.find(file.id);
  return found == names_.end() ? std::string() : found->second;
}

template <class OpenCall>
DosError FaultInjectingFiles::Opening(std::string_view name, platform::FileHandle& file,
                                      OpenCall open) {
  // A planned fault returns before the wrapped call, so nothing is opened or created and `file`
  // stays as it was.
  if (Fails(FileOperation::kOpen, name)) return kOpenFault;
  const DosError error = open();
  if (error == platform::kDosOk) names_[file.id] = std::string(name);
  return error;
}

template <class WriteCall>
DosError FaultInjectingFiles::Writing(platform::FileHandle file, std::size_t size,
                                      WriteCall write) {
  if (Fails(FileOperation::kWrite, NameOf(file))) return kWriteFault;
  std::size_t fits = size;
  if (plan_.diskCapacity) {
    // The min keeps the unsigned subtraction from wrapping. With a capacity of 1500 and 1000
    // written, a write of 800 has room for 500: those are stored, the total becomes 1500 and the
    // caller gets the write error.
    const std::uint64_t room = *plan_.diskCapacity - std::min(written_, *plan_.diskCapacity);
    fits = static_cast<std::size_t>(std::min<std::uint64_t>(size, room));
  }
  const DosError error = fits > 0 ? write(fits) : platform::kDosOk;
  if (error != platform::kDosOk) return error;
  // Only successful writes count, and the total never shrinks: deleting or truncating a file gives
  // no room back.
  written_ += fits;
  return fits < size ? platform::kDiskWriteError : platform::kDosOk;
}

DosError FaultInjectingFiles::Open(std::string_view name, platform::FileAccess access,
                                   platform::FileSharing sharing, platform::FileHandle& file) {
  return Opening(name, file, [&] { return files_.Open(name, access, sharing, file); });
}

DosError FaultInjectingFiles::Create(std::string_view name, platform::FileHandle& file) {
  return Opening(name, file, [&] { return files_.Create(name, file); });
}

DosError FaultInjectingFiles::CreateNew(std::string_view name, platform::FileHandle& file) {
  return Opening(name, file, [&] { return files_.CreateNew(name, file); });
}

DosError FaultInjectingFiles::Read(platform::FileHandle file, void* buffer, std::size_t size) {
  if (Fails(FileOperation::kRead, NameOf(file))) return kReadFault;
  return files_.Read(file, buffer, size);
}

DosError FaultInjectingFiles::Write(platform::FileHandle file, const void* buffer,
                                    std::size_t size) {
  return Writing(file, size, [&](std::size_t fits) { return files_.Write(file, buffer, fits); });
}

DosError FaultInjectingFiles::Truncate(platform::FileHandle file) {
  // Advances the same counters as Write and WriteText, so write:2 can fire on a truncate that
  // follows one write.
  if (Fails(FileOperation::kWrite, NameOf(file))) return kWriteFault;
  return files_.Truncate(file);
}

DosError FaultInjectingFiles::Close(platform::FileHandle& file) {
  // Name and id are taken first because the wrapped Close may change `file`.
  const std::string name = NameOf(file);
  const int id = file.id;
  const bool fails = Fails(FileOperation::kClose, name);
  const DosError error = files_.Close(file);  // the handle is gone either way, as on DOS
  if (!file.IsOpen()) names_.erase(id);
  // A real error takes precedence over the planned one, though the planned fault has been counted
  // by then.
  if (error != platform::kDosOk) return error;
  return fails ? kCloseFault : platform::kDosOk;
}

DosError FaultInjectingFiles::OpenTextRead(std::string_view name, platform::FileHandle& file) {
  return Opening(name, file, [&] { return files_.OpenTextRead(name, file); });
}

DosError FaultInjectingFiles::ReadLine(platform::FileHandle file, std::string& line) {
  if (Fails(FileOperation::kRead, NameOf(file))) {
    // Keeps the caller from taking the previous line for a new one.
    line.clear();
    return kReadFault;
  }
  return files_.ReadLine(file, line);
}

DosError FaultInjectingFiles::OpenTextAppend(std::string_view name, platform::FileHandle& file) {
  return Opening(name, file, [&] { return files_.OpenTextAppend(name, file); });
}

DosError FaultInjectingFiles::CreateText(std::string_view name, platform::FileHandle& file) {
  return Opening(name, file, [&] { return files_.CreateText(name, file); });
}

DosError FaultInjectingFiles::WriteText(platform::FileHandle file, std::string_view text) {
  return Writing(file, text.size(),
                 [&](std::size_t fits) { return files_.WriteText(file, text.substr(0, fits)); });
}

// This and the calls below go straight through: no fault matches them and no counter moves.
DosError FaultInjectingFiles::GetAttributes(std::string_view name, std::uint8_t& attributes) {
  return files_.GetAttributes(name, attributes);
}

DosError FaultInjectingFiles::CanReplace(std::string_view name, bool& replaceable) {
  return files_.CanReplace(name, replaceable);
}

DosError FaultInjectingFiles::Replace(std::string_view from, std::string_view to) {
  return files_.Replace(from, to);
}

DosError FaultInjectingFiles::Delete(std::string_view name) {
  return files_.Delete(name);
}

}  // namespace pc

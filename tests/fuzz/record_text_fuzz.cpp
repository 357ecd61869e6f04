// The record tool's text on any input, as a node configuration and as a drop record.
//
// Beyond not crashing: a text that applies gives a record whose dump applies again to the
// same bytes (and so the same dump). And the same input read as bytes to store, three
// bytes each (offset low, offset high, value), gives a record that comes back unchanged from
// its dump, whatever its reserved bytes, overlong strings and odd numbers hold.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "kit/records.h"
#include "tests/fuzz/fuzz_check.h"
#include "tools/record_text.h"

namespace {

using fuzz::Require;

// A dump that does not apply throws, which stops the run as well.
template <class Record>
void CheckDumpGivesBack(const Record& record) {
  const std::string dump = tools::DumpRecordText(record);
  Record again;
  tools::ApplyRecordText(again, dump);
  Require(again.bytes == record.bytes, "applying the dump gives the same bytes");
}

template <class Record>
void CheckText(std::string_view text) {
  Record made;
  try {
    tools::ApplyRecordText(made, text);
  } catch (const tools::RecordTextError&) {
    return;  // refused with a message: what the tool reports
  }
  CheckDumpGivesBack(made);
}

// Storing a few bytes rather than copying the input keeps most of the record zero, so the
// dump stays short and each changed byte can be aimed at a field.
template <class Record>
void CheckBytes(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kStoreSize = 3;
  Record record;
  for (std::size_t i = 0; i + kStoreSize <= size; i += kStoreSize) {
    const std::size_t offset = (data[i] | data[i + 1] << 8) % Record::kSize;
    record.bytes[offset] = data[i + 2];
  }
  CheckDumpGivesBack(record);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckText<kit::NodeConfig>(text);
  CheckText<kit::DropRecord>(text);
  CheckBytes<kit::NodeConfig>(data, size);
  CheckBytes<kit::DropRecord>(data, size);
  return 0;
}

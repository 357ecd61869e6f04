/*
 * Builds the starting config and drop records by setting a few fields on a newly constructed kit
 * record; a field not set here keeps what construction gave it.
 */
#include "tools/default_records.h"

#include <cstdint>

namespace tools {
namespace {

constexpr std::uint8_t kComPort = 1;
constexpr std::uint8_t kWhite = 15;
constexpr std::uint8_t kBlue = 1;
constexpr std::uint8_t kYellow = 14;
// In seconds, the unit in which the drop record's time left is set.
constexpr std::int32_t kAnHour = 3600;

}  // namespace

kit::NodeConfig NewNodeConfig(std::string_view bbsFolder) {
  kit::NodeConfig config;
  config.setDropFileDir(bbsFolder);
  config.setCaptureDir(bbsFolder);
  config.setComPort(kComPort);
  config.setStatusForeground(kWhite);
  config.setStatusBackground(kBlue);
  config.setPageForeground(kYellow);
  return config;
}

kit::DropRecord NewDropRecord() {
  kit::DropRecord drop;
  drop.setCallerEmulation("ANS");
  drop.setLocalMode(true);
  drop.setTimeLeft(kAnHour);
  return drop;
}

}  // namespace tools

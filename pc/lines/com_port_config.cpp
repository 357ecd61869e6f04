/*
 * Turns the text of one COM port setting into a ComPortConfig. ParseComPort cuts the text at its
 * commas, gives the first piece to ParseKind and each later one to ParseOption, and lets them fill
 * a local config that replaces the caller's once everything has passed. A helper's failure goes up
 * unchanged, so the first bad piece from the left is the one reported. The telnet and raw options
 * are gathered as flags and settled at the end, so their order does not matter.
 */
#include "pc/lines/com_port_config.h"

#include <charconv>
#include <vector>

#include "chips/pic_8259.h"
#include "chips/uart_8250.h"
#include "pc/charset/ascii_case.h"

namespace pc {
namespace {

// The I/O space is 16 bits wide and a UART answers at eight ports from its base.
constexpr unsigned kHighestBase = 0xFFFF - (chips::uart::kRegisterCount - 1);
constexpr unsigned kHighestIrq = chips::pic::kIrqCount - 1;

// The result has at least one part, even for an empty text, so the caller may use front()
// unchecked. "a,,b" gives three parts, the middle one empty. The parts are views into `text` and
// live no longer than it does.
std::vector<std::string_view> SplitAtCommas(std::string_view text) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t comma = text.find(',');
    parts.push_back(text.substr(0, comma));
    if (comma == std::string_view::npos) return parts;
    text.remove_prefix(comma + 1);
  }
}

// A whole number written only with the digits of `base`; nothing else before or after.
std::optional<unsigned long> ParseWhole(std::string_view text, int base) {
  unsigned long value = 0;
  if (text.empty()) return std::nullopt;
  // from_chars skips no blanks and takes no sign here; it stops at the first foreign character, so
  // "23x" leaves `end` short of the text's end. A value too big for unsigned long comes back as an
  // error.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A listener may take port 0: any free port, which the door names when it listens.
Result<void> ParsePort(std::string_view text, bool anyPort, std::uint16_t& port) {
  const auto value = ParseWhole(text, 10);
  if (!value) return Fail("port \"" + std::string(text) + "\" is not a number");
  const unsigned long lowest = anyPort ? 0 : 1;
  if (*value < lowest || *value > 0xFFFF) {
    return Fail("port " + std::string(text) + " is out of range " + std::to_string(lowest) +
                "..65535");
  }
  port = static_cast<std::uint16_t>(*value);
  return {};
}

// "HOST:PORT", the host maybe in brackets ("[::1]:23"); a listener's "PORT" alone too, and its
// port may be 0.
Result<void> ParseAddress(std::string_view text, bool listener, ComPortConfig& config) {
  // The last colon divides, so "::1:23" gives host "::1" and port 23 even without brackets.
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) {
    if (!listener) return Fail("\"" + std::string(text) + "\" is not HOST:PORT");
    // The host stays what ParseKind put there before the call.
    return ParsePort(text, listener, config.port);
  }
  std::string_view host = text.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  if (host.empty()) return Fail("the host before the port is empty");
  config.host = std::string(host);
  return ParsePort(text.substr(colon + 1), listener, config.port);
}

Result<void> ParseKind(std::string_view text, ComPortConfig& config) {
  // The first colon ends the kind and later ones belong to the rest: "tcp:[::1]:23" leaves
  // "[::1]:23" for ParseAddress.
  const std::size_t colon = text.find(':');
  const std::string kind = AsciiUpper(text.substr(0, colon));
  const std::string_view rest =
      colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
  const bool hasRest = colon != std::string_view::npos;

  if (kind == "NONE" || kind == "STDIO") {
    if (hasRest) return Fail(kind == "NONE" ? "none takes no address" : "stdio takes no address");
    config.kind = kind == "NONE" ? LineKind::kNone : LineKind::kStdio;
    return {};
  }
  // A kind not listed here falls through to the "unknown line" failure at the end, with or without
  // a colon.
  if (!hasRest || rest.empty()) {
    if (kind == "TCP-LISTEN") return Fail("tcp-listen needs [HOST:]PORT");
    if (kind == "TCP") return Fail("tcp needs HOST:PORT");
    if (kind == "FD") return Fail("fd needs a descriptor number");
    if (kind == "TTY") return Fail("tty needs a device path");
  }
  if (kind == "TCP-LISTEN") {
    config.kind = LineKind::kTcpListen;
    // These defaults must be set before ParseAddress, which overwrites the host only when the text
    // names one.
    config.host = "127.0.0.1";
    config.telnet = TelnetMode::kNegotiate;
    return ParseAddress(rest, true, config);
  }
  if (kind == "TCP") {
    config.kind = LineKind::kTcp;
    return ParseAddress(rest, false, config);
  }
  if (kind == "FD") {
    const auto value = ParseWhole(rest, 10);
    // The bound keeps the cast to int below from losing anything.
    if (!value || *value > 1000000) {
      return Fail("descriptor \"" + std::string(rest) + "\" is not a number");
    }
    config.kind = LineKind::kFd;
    config.fd = static_cast<int>(*value);
    return {};
  }
  if (kind == "TTY") {
    config.kind = LineKind::kTty;
    config.path = std::string(rest);
    return {};
  }
  return Fail("unknown line \"" + std::string(text.substr(0, colon)) +
              "\" (not tcp-listen, tcp, fd, stdio, tty or none)");
}

std::optional<chips::uart::Variant> ParseVariant(std::string_view text) {
  const std::string name = AsciiUpper(text);
  for (const chips::uart::VariantSheet& sheet : chips::uart::kVariants) {
    if (name == AsciiUpper(sheet.name)) return sheet.variant;
  }
  return std::nullopt;
}

// The flags are set and never cleared, so "telnet=passive,telnet" is passive in either order. For
// the other options, a later repeat replaces the earlier value.
Result<void> ParseOption(std::string_view option, ComPortConfig& config, bool& sawTelnet,
                         bool& sawRaw, bool& passive) {
  const std::size_t equals = option.find('=');
  const std::string name = AsciiUpper(option.substr(0, equals));
  const std::string_view value =
      equals == std::string_view::npos ? std::string_view() : option.substr(equals + 1);
  const bool hasValue = equals != std::string_view::npos;

  // Only telnet with an equals sign comes here; "telnet=" fails too, since its empty value is not
  // "passive".
  if (name == "TELNET" && hasValue) {
    if (AsciiUpper(value) != "PASSIVE") {
      return Fail("telnet=" + std::string(value) + " is not telnet=passive");
    }
    sawTelnet = true;
    passive = true;
    return {};
  }
  if (name == "TELNET" || name == "RAW" || name == "PACE" || name == "UTF8") {
    if (hasValue) return Fail(std::string(option.substr(0, equals)) + " takes no value");
    if (name == "TELNET") sawTelnet = true;
    if (name == "RAW") sawRaw = true;
    if (name == "PACE") config.pace = true;
    if (name == "UTF8") config.utf8 = true;
    return {};
  }
  if (name == "TYPE") {
    const auto variant = ParseVariant(value);
    if (!variant) {
      return Fail("type \"" + std::string(value) + "\" is not one of 8250B, 16450, 16550, 16550A");
    }
    config.uart = *variant;
    return {};
  }
  if (name == "BASE") {
    // A missing value arrives as an empty view, which ParseWhole refuses, so base and irq need no
    // check of hasValue.
    std::string_view digits = value;
    // from_chars takes no 0x prefix, so it is cut off first: "0x3F8" and "3F8" both give 1016. A
    // bare "0x" is left whole and fails on its x.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
      digits.remove_prefix(2);
    }
    const auto base = ParseWhole(digits, 16);
    if (!base) return Fail("base \"" + std::string(value) + "\" is not a hexadecimal number");
    // Port 0 is the DMA controller's, and the driver reads a base of 0 as "keep the default".
    if (*base == 0) return Fail("base " + std::string(value) + " is zero; a UART needs 1 to FFF8");
    if (*base > kHighestBase) return Fail("base " + std::string(value) + " is beyond FFF8");
    config.base = static_cast<std::uint16_t>(*base);
    return {};
  }
  if (name == "IRQ") {
    const auto irq = ParseWhole(value, 10);
    if (!irq || *irq > kHighestIrq) {
      return Fail("irq \"" + std::string(value) + "\" is not a number in 0..15");
    }
    config.irq = static_cast<std::uint8_t>(*irq);
    return {};
  }
  // A trailing or doubled comma ends here, and so does "=5".
  if (name.empty()) return Fail("an option is empty");
  return Fail("unknown option \"" + std::string(option) + "\"");
}

}  // namespace

Result<void> ParseComPort(std::string_view text, ComPortConfig& config) {
  ComPortConfig parsed;
  const std::vector<std::string_view> parts = SplitAtCommas(text);
  if (auto kind = ParseKind(parts.front(), parsed); !kind) return kind;

  bool sawTelnet = false;
  bool sawRaw = false;
  bool passive = false;
  for (std::size_t i = 1; i < parts.size(); ++i) {
    auto parsedOption = ParseOption(parts[i], parsed, sawTelnet, sawRaw, passive);
    if (!parsedOption) return parsedOption;
  }
  if (sawTelnet && sawRaw) return Fail("telnet and raw exclude each other");
  // With neither flag set, the mode ParseKind chose stands: negotiating for tcp-listen, off for
  // the rest.
  if (sawTelnet) parsed.telnet = passive ? TelnetMode::kPassive : TelnetMode::kNegotiate;
  if (sawRaw) parsed.telnet = TelnetMode::kOff;
  // Nothing can fail from here on, so the caller's config changes completely or not at all.
  config = std::move(parsed);
  return {};
}

}  // namespace pc

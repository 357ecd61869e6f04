// The telnet side of a line to a caller: the option negotiation, the commands in the caller's
// stream and the escaping of our own bytes. Pure bytes in and out, no host calls, so a fuzz
// target drives it as the line does.
//
// What we negotiate: we echo (the door echoes what it wants shown), both sides suppress
// go-ahead, and both sides send binary, so a telnet client works a character at a time and
// every byte value passes. Every other option is refused. Requests for a state we are already
// in get no answer, which keeps two sides from answering each other for ever.
//
// A passive codec frames the bytes the same way but negotiates nothing: it stands in for a BBS
// that has negotiated the connection already and gets it back afterwards, so the options stay
// as the BBS and the caller agreed them. Binary mode is then unknown, and a bare CR goes out as
// CR NUL, which a terminal in binary mode shows the same.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace pc {

namespace telnet {
inline constexpr std::uint8_t kSe = 240;    // end of subnegotiation
inline constexpr std::uint8_t kBrk = 243;   // break
inline constexpr std::uint8_t kSb = 250;    // start of subnegotiation
inline constexpr std::uint8_t kWill = 251;  // sender wants to / does use an option
inline constexpr std::uint8_t kWont = 252;
inline constexpr std::uint8_t kDo = 253;  // sender wants the receiver to use an option
inline constexpr std::uint8_t kDont = 254;
inline constexpr std::uint8_t kIac = 255;  // interpret as command

inline constexpr std::uint8_t kBinary = 0;
inline constexpr std::uint8_t kEcho = 1;
inline constexpr std::uint8_t kSuppressGoAhead = 3;
}  // namespace telnet

class TelnetCodec {
 public:
  explicit TelnetCodec(bool passive = false) : passive_(passive) {}

  // The offers we open the connection with (none when passive).
  void Start(std::vector<std::uint8_t>& toCaller);

  // Takes bytes as they arrived from the caller (any split); appends the caller's data to
  // `data`, the place in `data` of each break (IAC BRK) to `breaks`, and our answers to
  // negotiation to `toCaller`. Stops before a command whose answer could take `toCaller` past
  // `answerLimit` bytes, so the answers to a caller who does not read stay bounded. Returns
  // how many bytes of `wire` it took.
  std::size_t Decode(std::span<const std::uint8_t> wire, std::vector<std::uint8_t>& data,
                     std::vector<std::uint8_t>& toCaller,
                     std::vector<std::size_t>* breaks = nullptr,
                     std::size_t answerLimit = SIZE_MAX);

  // The longest answer one command can give.
  static constexpr std::size_t kLongestAnswer = 3;

  // Appends the wire form of the door's bytes.
  void Encode(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& wire) const;
  // The same for one byte, inline: the UART sends byte by byte.
  void Encode(std::uint8_t byte, std::vector<std::uint8_t>& wire) const {
    wire.push_back(byte);
    if (byte == telnet::kIac) {
      wire.push_back(telnet::kIac);
    } else if (byte == kCarriageReturn && !ours_[telnet::kBinary].enabled) {
      wire.push_back(0);  // outside binary mode a bare CR must be followed by NUL
    }
  }

  // Whether each side has agreed to use an option.
  bool WeUse(std::uint8_t option) const { return ours_[option].enabled; }
  bool CallerUses(std::uint8_t option) const { return theirs_[option].enabled; }
  // Whether the bytes so far ended inside a command or subnegotiation.
  bool InCommand() const { return state_ != State::kData; }

 private:
  enum class State : std::uint8_t { kData, kCommand, kOption, kSub, kSubCommand };

  struct OptionState {
    bool enabled = false;
    bool asked = false;  // we sent a request and wait for its answer
  };

  void Negotiate(std::uint8_t verb, std::uint8_t option, std::vector<std::uint8_t>& toCaller);
  void TakeData(std::uint8_t byte, std::vector<std::uint8_t>& data);

  bool passive_;
  State state_ = State::kData;
  std::uint8_t verb_ = 0;
  bool afterCr_ = false;  // the last data byte was CR: a NUL or LF after it is part of Enter
  static constexpr std::uint8_t kCarriageReturn = 0x0D;
  std::array<OptionState, 256> ours_{};    // options on our side (WILL / WONT)
  std::array<OptionState, 256> theirs_{};  // options on the caller's side (DO / DONT)
};

}  // namespace pc

// The telnet framing of a line to a caller: the option negotiation, the commands in the caller's
// stream and the escaping of our own bytes. Bytes in, characters and answers out: no I/O, no
// lock and no clock, so a fuzz target drives it as the line does.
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
//
// No subnegotiation is acted on, so none is kept: its bytes are passed over as they come,
// however long it runs (each still costs the line its time).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "pc/lines/decoded.h"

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

  // One byte as it came from the caller: a data byte or a break (IAC BRK, as 00h with the
  // break error) to `out`, and the answer to a negotiation it completed.
  void Take(std::uint8_t byte, Decoded& out);
  // Whether the next byte may need an answer: the line takes it only with room for one.
  bool MayAnswer() const { return state_ == State::kOption && !passive_; }

  // The same for a run of bytes, for tests and fuzzing: data bytes (breaks left out) and
  // answers appended.
  void Decode(std::span<const std::uint8_t> wire, std::vector<std::uint8_t>& data,
              std::vector<std::uint8_t>& toCaller);

  // The wire form of one of the door's bytes, at most two bytes; returns how many.
  std::size_t Encode(std::uint8_t byte, std::uint8_t* wire) const {
    wire[0] = byte;
    if (byte == telnet::kIac) {
      wire[1] = telnet::kIac;
      return 2;
    }
    if (byte == kCarriageReturn && !ours_[telnet::kBinary].enabled) {
      wire[1] = 0;  // outside binary mode a bare CR must be followed by NUL
      return 2;
    }
    return 1;
  }
  // Whether Encode leaves the byte as it is whatever the options (a CR may grow).
  static bool EncodesAsItIs(std::uint8_t byte) {
    return byte != telnet::kIac && byte != kCarriageReturn;
  }
  // The same appended for a run of bytes.
  void Encode(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& wire) const;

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

  void Negotiate(std::uint8_t verb, std::uint8_t option, Decoded& out);
  void TakeData(std::uint8_t byte, Decoded& out);

  bool passive_;
  State state_ = State::kData;
  std::uint8_t verb_ = 0;
  bool afterCr_ = false;  // the last data byte was CR: a NUL or LF after it is part of Enter
  static constexpr std::uint8_t kCarriageReturn = 0x0D;
  std::array<OptionState, 256> ours_{};    // options on our side (WILL / WONT)
  std::array<OptionState, 256> theirs_{};  // options on the caller's side (DO / DONT)
};

}  // namespace pc

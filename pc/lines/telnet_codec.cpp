/*
 * Splits the caller's telnet stream into data, breaks and commands one byte at a time, and escapes
 * the door's bytes going the other way. Take moves through the states, handing data to TakeData
 * and a finished option request to Negotiate; Decode runs it over a whole span. The state stays in
 * the codec between calls, so a command may be split anywhere. Negotiate also steers the outgoing
 * side: once our binary option is enabled, Encode stops adding a NUL to a CR.
 */
#include "pc/lines/telnet_codec.h"

namespace pc {
namespace {

constexpr std::uint8_t kNul = 0x00;
constexpr std::uint8_t kLf = 0x0A;

bool WeOffer(std::uint8_t option) {
  return option == telnet::kBinary || option == telnet::kEcho || option == telnet::kSuppressGoAhead;
}

bool WeAccept(std::uint8_t option) {
  return option == telnet::kBinary || option == telnet::kSuppressGoAhead;
}

void Put(std::vector<std::uint8_t>& out, std::uint8_t verb, std::uint8_t option) {
  out.insert(out.end(), {telnet::kIac, verb, option});
}

}  // namespace

void TelnetCodec::Start(std::vector<std::uint8_t>& toCaller) {
  if (passive_) return;
  // Marking each option as asked lets Negotiate take the reply as an answer, not a new request:
  // after FF FB 01 goes out, FF FD 01 enables echo and nothing is sent back.
  for (const std::uint8_t option : {telnet::kEcho, telnet::kSuppressGoAhead, telnet::kBinary}) {
    ours_[option].asked = true;
    Put(toCaller, telnet::kWill, option);
    if (WeAccept(option)) {
      theirs_[option].asked = true;
      Put(toCaller, telnet::kDo, option);
    }
  }
}

void TelnetCodec::Take(std::uint8_t byte, Decoded& out) {
  switch (state_) {
    case State::kData:
      if (byte == telnet::kIac) {
        state_ = State::kCommand;
      } else {
        TakeData(byte, out);
      }
      return;
    case State::kSubCommand:
      if (byte == telnet::kSe) {
        state_ = State::kData;
        return;
      }
      if (byte == telnet::kIac) {  // an escaped 255 inside the subnegotiation
        state_ = State::kSub;
        return;
      }
      // A command inside a subnegotiation that was never closed: it ends the subnegotiation
      // and counts as a command of its own.
      [[fallthrough]];
    case State::kCommand:
      if (byte == telnet::kIac) {
        TakeData(byte, out);
        state_ = State::kData;
      } else if (byte == telnet::kSb) {
        state_ = State::kSub;
      } else if (byte >= telnet::kWill) {
        // Only 251 to 254 get here, since 255 was handled above; the verb waits in verb_ for the
        // option byte.
        verb_ = byte;
        state_ = State::kOption;
      } else {
        if (byte == telnet::kBrk) out.Add({0x00, line_error::kBreak});
        state_ = State::kData;  // NOP, GA, AYT and the like carry nothing for the door
      }
      return;
    case State::kOption:
      Negotiate(verb_, byte, out);
      state_ = State::kData;
      return;
    case State::kSub:
      if (byte == telnet::kIac) state_ = State::kSubCommand;
      return;
  }
}

void TelnetCodec::Decode(std::span<const std::uint8_t> wire, std::vector<std::uint8_t>& data,
                         std::vector<std::uint8_t>& toCaller) {
  Decoded out;
  for (const std::uint8_t byte : wire) {
    // Take only adds to out, so the previous byte's results must go first or they would be
    // appended again.
    out.Clear();
    Take(byte, out);
    for (std::size_t i = 0; i < out.characterCount; ++i) {
      if (out.characters[i].errors == 0) data.push_back(out.characters[i].byte);
    }
    toCaller.insert(toCaller.end(), out.answer.begin(), out.answer.begin() + out.answerSize);
  }
}

void TelnetCodec::TakeData(std::uint8_t byte, Decoded& out) {
  // Enter comes as CR NUL or CR LF from a telnet client; the door wants the CR alone.
  if (afterCr_ && (byte == kNul || byte == kLf)) {
    // Cleared so that only one byte is swallowed: 0D 0A 0A gives CR and then LF. Commands leave
    // the flag alone, so a NOP between CR and LF changes nothing.
    afterCr_ = false;
    return;
  }
  afterCr_ = byte == kCarriageReturn;
  out.Add({byte, 0});
}

void TelnetCodec::Negotiate(std::uint8_t verb, std::uint8_t option, Decoded& out) {
  if (passive_) return;  // the BBS's agreement stands
  const bool aboutUs = verb == telnet::kDo || verb == telnet::kDont;
  const bool wantsOn = verb == telnet::kDo || verb == telnet::kWill;
  OptionState& state = aboutUs ? ours_[option] : theirs_[option];
  const bool supported = aboutUs ? WeOffer(option) : WeAccept(option);
  const std::uint8_t yes = aboutUs ? telnet::kWill : telnet::kDo;
  const std::uint8_t no = aboutUs ? telnet::kWont : telnet::kDont;

  if (wantsOn) {
    if (!supported) {
      out.Answer(telnet::kIac, no, option);
    } else if (!state.enabled) {
      state.enabled = true;
      if (!state.asked) out.Answer(telnet::kIac, yes, option);  // else the answer we awaited
    }
  } else if (state.enabled) {
    state.enabled = false;
    if (!state.asked) out.Answer(telnet::kIac, no, option);
  }
  // Any reply settles our request, a refusal too: DONT after our WILL leaves the option off
  // unanswered, and a later DO is then a fresh request that gets WILL.
  state.asked = false;
}

void TelnetCodec::Encode(std::span<const std::uint8_t> bytes,
                         std::vector<std::uint8_t>& wire) const {
  std::uint8_t encoded[2];
  for (const std::uint8_t byte : bytes) {
    const std::size_t count = Encode(byte, encoded);
    wire.insert(wire.end(), encoded, encoded + count);
  }
}

}  // namespace pc

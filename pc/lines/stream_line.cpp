#include "pc/lines/stream_line.h"

#include <algorithm>

namespace pc {

StreamLine::StreamLine(EventLoop& loop, StreamEnds ends, StreamOptions options)
    : transport_(loop, ends, std::move(options.transport), [this] { News(); }),
      codec_(options.coding),
      telnet_(options.coding.telnet != TelnetMode::kOff) {
  std::vector<std::uint8_t> offers;
  codec_.Start(offers);
  ByteQueue& out = transport_.Output();
  std::copy(offers.begin(), offers.end(), out.Back(offers.size()));
  out.Grow(offers.size());
  transport_.Send();
}

std::size_t StreamLine::WireBytesWaiting() {
  if (rtsHeld_) return 0;
  const std::size_t left = taken_.characterCount - nextTaken_;
  if (left > 0) return left;
  // A telnet command that needs an answer waits for room for it.
  if (codec_.MayAnswer() && transport_.OutputRoom() < Decoded::kLongestAnswer) return 0;
  return transport_.Input().size();
}

std::optional<LineArrival> StreamLine::Receive() {
  if (rtsHeld_) return std::nullopt;
  if (nextTaken_ < taken_.characterCount) {
    return LineArrival{taken_.characters[nextTaken_++], 0, true};  // from the same wire byte
  }
  ByteQueue& in = transport_.Input();
  std::size_t bytes = 0;
  std::uint32_t commands = 0;
  bool character = false;
  while (bytes < in.size()) {
    if (codec_.MayAnswer() && transport_.OutputRoom() < Decoded::kLongestAnswer) break;
    taken_.Clear();
    nextTaken_ = 0;
    const bool inCommand = codec_.InCommand();
    codec_.Take(in.Front()[bytes++], taken_);
    if (inCommand || codec_.InCommand()) ++commands;  // a telnet command's byte
    if (taken_.answerSize > 0) Answer(taken_);
    if (taken_.characterCount > 0) {
      character = true;
      nextTaken_ = 1;
      break;
    }
  }
  if (bytes == 0) return std::nullopt;
  in.Consume(bytes);
  transport_.InputTaken();
  return LineArrival{character ? taken_.characters[0] : LineCharacter{},
                     static_cast<std::uint32_t>(bytes), character, commands};
}

std::size_t StreamLine::SendRoom() {
  // A line whose connection is gone takes everything and drops it (see CanSend).
  if (!transport_.Connected() || finished_) return kTakesAll;
  if (transport_.OutputRoom() < LineCodec::kLongestEncoding && !RoomAfterTrying()) return 0;
  if (!transport_.Connected()) return kTakesAll;
  return transport_.OutputRoom() / LineCodec::kLongestEncoding;
}

void StreamLine::SendRun(std::span<const std::uint8_t> run) {
  if (!transport_.Connected() || finished_) return;
  // The run fits: SendRoom counted every character at its longest coding.
  ByteQueue& out = transport_.Output();
  std::uint8_t* const start = out.Back(run.size() * LineCodec::kLongestEncoding);
  std::uint8_t* end = start;
  if (codec_.SendsAllAsTheyAre()) {
    end = std::copy(run.begin(), run.end(), start);
  } else {
    for (const std::uint8_t byte : run) {
      if (codec_.SendsAsItIs(byte)) {
        *end++ = byte;
      } else {
        end += codec_.Encode(byte, end);
      }
    }
  }
  out.Grow(static_cast<std::size_t>(end - start));
  transport_.OutputAdded();
}

void StreamLine::Answer(const Decoded& decoded) {
  if (!transport_.Connected()) return;
  ByteQueue& out = transport_.Output();
  std::copy_n(decoded.answer.begin(), decoded.answerSize, out.Back(decoded.answerSize));
  out.Grow(decoded.answerSize);
  transport_.OutputAdded();
}

void StreamLine::SetOutputs(bool, bool rts) {
  const bool held = !rts;
  if (held == rtsHeld_) return;
  rtsHeld_ = held;
  if (!held && WireBytesWaiting() > 0) News();  // the caller's characters come on
}

void StreamLine::SetBreak(bool on) {
  // On a telnet connection a break is a command of its own; a raw socket or pipe has no way
  // to send one, and the bytes the break swallows are dropped by the UART.
  if (!on || !telnet_ || !transport_.Connected() || finished_) return;
  ByteQueue& out = transport_.Output();
  if (transport_.OutputRoom() < 2) return;
  std::uint8_t* at = out.Back(2);
  at[0] = telnet::kIac;
  at[1] = telnet::kBrk;
  out.Grow(2);
  transport_.Flush();
}

void StreamLine::SendAtFinish(std::uint8_t byte) {
  if (!transport_.Connected() || finished_) return;
  ByteQueue& out = transport_.Output();
  if (out.Room() < LineCodec::kLongestEncoding) return;
  out.Grow(codec_.Encode(byte, out.Back(LineCodec::kLongestEncoding)));
}

void StreamLine::Finish() {
  if (finished_) return;
  transport_.Finish();
  finished_ = true;
}

}  // namespace pc

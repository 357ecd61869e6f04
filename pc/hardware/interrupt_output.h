// A device's interrupt output: a plain level, which the machine wires to whatever listens (an
// input of the PIC). The device says only when its level changes; what the listener makes of
// it (an edge, a request) is the listener's. Unwired, the level goes nowhere.
#pragma once

namespace pc {

class InterruptOutput {
 public:
  using Listener = void (*)(void* context, bool level);

  InterruptOutput() = default;
  InterruptOutput(Listener listener, void* context) : listener_(listener), context_(context) {}

  void Set(bool level) const {
    if (listener_ != nullptr) listener_(context_, level);
  }

 private:
  Listener listener_ = nullptr;
  void* context_ = nullptr;
};

}  // namespace pc

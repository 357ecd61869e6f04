// The front end that shows the emulated text screen to the sysop and takes the sysop's keys.
#pragma once

#include "pc/base/result.h"

namespace pc {

class Display {
 public:
  virtual ~Display() = default;

  // Takes over the sysop's terminal (if any); fails when that is not possible.
  virtual Result<void> Start() = 0;
  // Shows the screen as it is now, then gives the terminal back as it was found. Safe to call
  // more than once and on every way out.
  virtual void Stop() = 0;
  virtual void Beep() = 0;
};

// Shows nothing and reads no keys.
class HeadlessDisplay final : public Display {
 public:
  Result<void> Start() override { return {}; }
  void Stop() override {}
  void Beep() override {}
};

}  // namespace pc

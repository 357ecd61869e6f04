#include "kit/pause_prompt.h"

#include <cstdint>

#include "kit/colour_writer.h"
#include "kit/input_poll.h"
#include "kit/output.h"

namespace kit {
namespace {

// 27 characters shown, with seven colour codes.
constexpr char kPrompt[] = "@X02(@X06Pause@X02)@X01...@X02Space to Resume@X06:@X07 ";
constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kSpace = 32;

}  // namespace

void PausePrompt(Kit& kit) {
  kit.sysopKeyHandled = false;
  WriteColour(kit, kPrompt);
  for (;;) {
    const std::uint8_t key = PollInput(kit, IdleWait::kUntilTheKitHasWork);
    if (key == kEnter || key == kSpace || kit.sysopKeyHandled) break;
  }
  // The count of the writer's most recent call: the prompt's 27, or that of a macro, the
  // warning or a chat text written during the wait.
  EraseChars(kit, kit.visibleCount);
}

}  // namespace kit

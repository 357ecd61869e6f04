// The pause prompt of the colour-code writer's ^A: asks the caller for the space bar, waits on
// the input poll, and then erases itself from both screens so the text goes on where it stood.
#pragma once

#include "kit/kit.h"

namespace kit {

// Returns once the caller or the sysop pressed the space bar or Enter, or a sysop key (a chat
// or a macro) ended the pause. The poll may end the program meanwhile.
void PausePrompt(Kit& kit);

}  // namespace kit

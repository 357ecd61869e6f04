// The sysop's chat with the caller: both sides type into one shared line, echoed to both
// screens in each side's colour, with backspace, tab, line erase and word wrap at 80 columns.
// The chat reads its keys through the input poll, so time, the carrier and the sysop's other
// keys stay in force.
#pragma once

#include <string>

#include "kit/kit.h"

namespace kit {

// Called by the poll after it has toggled chatActive: when the flag is now set, runs the whole
// chat and returns when it ends; when it is now clear, only writes the end-of-chat text.
void SysopChat(Kit& kit);

// Word wrap for the chat line, called after each printable character has been added (that
// character not yet echoed). True when the unfinished word was taken off the screen and is now
// the whole line, for the caller to write on a new line.
bool WrapChatLine(Kit& kit, std::string& line);

}  // namespace kit

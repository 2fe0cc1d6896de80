// Macro events as the command line writes them, one word each: "down:KEY", "up:KEY" (a key name
// such as C, LCtrl or F1, or mouse:left), "click:BUTTON" (left, right, middle, back, forward: a
// press and a release), "move:left|right|up|down:N" (N counts, 0-255); a bare number is the
// delay in milliseconds after the event before it.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "macros/macro_event.h"

namespace qm::macros {

// True with events set; false with a message for the user in error.
bool parseMacroEventWords(std::span<const std::string> words, std::vector<MacroEvent>& events,
                          std::string& error);

// The word of one event ("down:LCtrl", "up:mouse:left", "move:left:5"); type 2 and 3 events and
// keys without a name are written as "type:T:BUTTON:down|up".
std::string macroEventWord(const MacroEvent& event);
// Every event's word followed by its delay when it has one: what parseMacroEventWords reads back.
std::string macroEventWords(std::span<const MacroEvent> events);

}  // namespace qm::macros

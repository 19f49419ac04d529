// Typing scripts on the headless desktop: what morix record --text and the lines of morix run type
// into the editor.
#pragma once

#include <string>

namespace morix::controller {

// Queues the keys of a script on the headless desktop: text is typed, a key in braces is pressed
// in either notation of key_names.h ({Ctrl+Shift+R}, {CtrlShift-R}, {F9}, {Enter}, {Esc}, {Sp}),
// {Wait N} lets N milliseconds pass. False, with the reason, on an unknown key or a bad wait.
bool type_script(const std::string &script, std::string *error);

}  // namespace morix::controller

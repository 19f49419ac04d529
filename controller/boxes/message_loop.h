// The live session's message loop: messages go through the filters of its modeless boxes (their
// Tab, Enter and Escape, the Morix window's keys) before they are dispatched.
#pragma once

#include <functional>

#include "platform/window/window.h"

namespace morix::controller {

// A filter takes a message of its windows and returns true, or leaves it (false). Filters are kept
// under an owner, which removes them before it goes.
using MessageFilter = std::function<bool(MSG &message)>;
void add_message_filter(const void *owner, MessageFilter filter);
void remove_message_filter(const void *owner);

// Hands one message to the filters, else translates and dispatches it.
void dispatch_message(MSG &message);
// Runs the input, messages and paints that wait until none does (the headless desktop's loop).
void pump_messages();
// Retrieves and dispatches messages until the loop is told to end (GetMessage's WM_QUIT).
void run_message_loop();

}  // namespace morix::controller

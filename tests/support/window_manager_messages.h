// What a window manager sends a program's window: include after gtest (X's None macro).
#pragma once

#include <X11/Xlib.h>

namespace testsupport {

// The person pressed the window's close button: WM_DELETE_WINDOW in a WM_PROTOCOLS message.
inline void send_delete_window(Display *display, Window w) {
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = w;
  ev.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, w, False, NoEventMask, &ev);
  XSync(display, False);
}

}  // namespace testsupport

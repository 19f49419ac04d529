// The headless desktop every hooks test starts from, as the controller program sets it up: the
// controller with its hidden window and instance handed to the engine, and Notepad's editor to type
// into; and the requests the engine queued for the controller.
#pragma once

#include <morix/morixwh.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/window/test_desktop.h"
#include "platform/window/window.h"

using Requests = std::vector<std::pair<int16_t, int16_t>>;

// Fetches every queued request, oldest first.
inline Requests drain() {
  Requests r;
  int16_t a, v;
  while (CN_GET_ACTION(&a, &v)) r.emplace_back(a, v);
  return r;
}

struct ControllerDesktop {
  // After CN_BEGIN, which the engine's window and instance belong to.
  void add_controller() {
    controller_app = plat::desktop::add_application("C:\\MORIX\\MORIX.EXE");
    controller = plat::desktop::add_editor(controller_app, 0, 0, 10, 2);
    ShowWindow(controller, SW_HIDE);
    SET_WINDOW(controller);
    SET_INSTANCE(controller_app);
  }
  void add_notepad() {
    notepad = plat::desktop::add_application("C:\\WINDOWS\\NOTEPAD.EXE");
    editor = plat::desktop::add_editor(notepad, 100, 50, 60, 20);
  }

  HINSTANCE controller_app = 0, notepad = 0;
  HWND controller = 0, editor = 0;
};

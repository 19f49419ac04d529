// Common set-up of the hooks engine tests: a fresh engine and stand-in data base on a fresh headless
// desktop, with the controller program's hidden window and instance handed over.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include <morix/morixwh.h>

#include "fake_db.h"
#include "hooks/state.h"
#include "platform/fault.h"
#include "platform/input/clipboard.h"
#include "platform/input/desktop.h"
#include "platform/input/system_hooks.h"
#include "platform/window/headless.h"
#include "platform/keystate.h"
#include "platform/messages.h"
#include "platform/vk.h"
#include "platform/window/window.h"

using Requests = std::vector<std::pair<int16_t, int16_t>>;

class HooksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("MORIX_INSTANCE", "private", 1);
    plat::fault::reset();
    plat::desktop::reset();
    wh::reset_state();
    fake::reset();
    ASSERT_EQ(CN_BEGIN(), 1);
    controller_app = plat::desktop::add_application("C:\\MORIX\\MORIX.EXE");
    controller = plat::desktop::add_editor(controller_app, 0, 0, 10, 2);
    ShowWindow(controller, SW_HIDE);
    SET_WINDOW(controller);
    SET_INSTANCE(controller_app);
    notepad = plat::desktop::add_application("C:\\WINDOWS\\NOTEPAD.EXE");
    editor = plat::desktop::add_editor(notepad, 100, 50, 60, 20);
  }
  void TearDown() override { plat::fault::reset(); }

  // Fetches every queued request, oldest first.
  static Requests drain() {
    Requests r;
    int16_t a, v;
    while (CN_GET_ACTION(&a, &v)) r.emplace_back(a, v);
    return r;
  }
  // Notifications that reached the controller's window so far.
  int notifications() {
    plat::desktop::pump();
    int n = 0;
    for (const auto &l : plat::desktop::log(controller))
      if (l.message == WM_ACTION_PENDING) ++n;
    return n;
  }

  HINSTANCE controller_app = 0, notepad = 0;
  HWND controller = 0, editor = 0;
};

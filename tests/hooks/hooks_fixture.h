// Common set-up of the hooks engine tests: a fresh engine and stand-in data base on a fresh
// headless desktop, with the controller program's hidden window and instance handed over.
#pragma once

#include <gtest/gtest.h>
#include <morix/morixwh.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "controller_desktop.h"
#include "fake_db.h"
#include "hooks/state.h"
#include "platform/fault.h"
#include "platform/input/clipboard.h"
#include "platform/input/system_hooks.h"
#include "platform/keystate.h"
#include "platform/messages.h"
#include "platform/vk.h"
#include "platform/window/headless.h"
#include "platform/window/test_desktop.h"
#include "platform/window/window.h"

class HooksTest : public ::testing::Test, public ControllerDesktop {
 protected:
  void SetUp() override {
    setenv("MORIX_INSTANCE", "private", 1);
    plat::fault::reset();
    plat::desktop::reset();
    wh::reset_state();
    fake::reset();
    ASSERT_EQ(CN_BEGIN(), 1);
    add_controller();
    add_notepad();
  }
  void TearDown() override { plat::fault::reset(); }

  // Notifications that reached the controller's window so far.
  int notifications() {
    plat::desktop::pump();
    int n = 0;
    for (const auto &l : plat::desktop::log(controller))
      if (l.message == WM_ACTION_PENDING) ++n;
    return n;
  }
};

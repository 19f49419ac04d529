// A headless screen, a private data base instance, a temporary profile and demo macro files built
// through MORIXDB's exports, for driving the viewer the way a user would.
#pragma once

#include <gtest/gtest.h>
#include <morix/events.h>
#include <morix/morixdb.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/fault.h"
#include "platform/memory.h"
#include "platform/profile.h"
#include "platform/window/api.h"
#include "platform/window/headless.h"
#include "tests/support/idle_script.h"
#include "tests/support/temp_folder.h"
#include "viewer/viewer.h"

namespace fvtest {

namespace hl = plat::headless;

struct Event {
  int16_t type;
  std::vector<uint8_t> data;
};

inline Event journal(uint16_t message, uint16_t param_l, uint16_t param_h, int32_t time = 0) {
  EVENTMSG m{message, param_l, param_h, time};
  Event e{EVT_JOURNAL, std::vector<uint8_t>(sizeof m)};
  std::memcpy(e.data.data(), &m, sizeof m);
  return e;
}
inline Event mouse_mode(uint8_t bits) {
  return Event{EVT_MOUSE_MODE, {bits, 0}};
}
inline Event sp(std::vector<uint8_t> bytes) {
  return Event{EVT_SP, std::move(bytes)};
}
inline Event flow(uint16_t control, uint32_t operand) {
  FLOW_EVENT f{};
  f.control = control;
  f.operand.raw = operand;
  Event e{EVT_FLOW, std::vector<uint8_t>(sizeof f)};
  std::memcpy(e.data.data(), &f, sizeof f);
  return e;
}
inline Event text_event(const std::string &s) {
  return Event{EVT_STRING, std::vector<uint8_t>(s.begin(), s.end())};
}

inline KEY key_of(uint16_t vk, uint16_t modifiers = 0) {
  KEY k{};
  VK_TO_KEY(vk, &k);
  k.flags |= modifiers;
  return k;
}

// The lines of a list box, first to last.
inline std::vector<std::string> list_box_lines(HWND list) {
  std::vector<std::string> out;
  const auto n = static_cast<int>(SendMessage(list, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    char text[256] = {};
    SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    out.push_back(text);
  }
  return out;
}

// The pending error report as text (and the stack emptied).
inline std::string error_report() {
  char text[2048] = {};
  MERR_TEXT(text, sizeof text);
  return text;
}

class ViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("MORIX_INSTANCE", "private", 1);
    ASSERT_TRUE(folder_.made());
    setenv("MORIX_PROFILE", path("win.ini").c_str(), 1);
    plat::fault::reset();
    plat::clock::use_virtual(1000);
    plat::ui_start_headless(120, 40);
    hl::set_idle(nullptr);
    fv::close_macro_views();
    fv::reset_main_state();
    fv::reset_help();
    fv::register_resources();
    error_report();
  }

  void TearDown() override {
    hl::set_idle(nullptr);
    if (window_ != 0) fv::finish(window_);
    fv::close_macro_views();
    fv::reset_help();
    DB_END();
    error_report();
    plat::fault::reset();
  }

  std::string path(const std::string &name) const { return folder_.file(name); }

  // A new macro file with the default hotkeys, begun in the instance.
  void create_file(const std::string &name = "demo.mxm") {
    DB_END();
    file_ = path(name);
    ASSERT_EQ(DB_SET_FNAME(file_.c_str()), 1);
    ASSERT_EQ(DB_BEGIN(0, 0, 4096), 1) << error_report();
  }

  int16_t define(const std::vector<Event> &events, const std::string &appl, const std::string &name,
                 KEY key = KEY{}, bool universal = false) {
    EXPECT_EQ(DB_PUT_EVENT_START(), 1) << error_report();
    for (const Event &e : events)
      EXPECT_EQ(DB_PUT_EVENT_NEXT(e.type, static_cast<int16_t>(e.data.size()), e.data.data()), 1);
    EXPECT_EQ(DB_PUT_EVENT_STOP(), 1) << error_report();
    MACRO_REC rec{};
    rec.key = key;
    rec.flags = universal ? MACRO_UNIVERSAL : 0;
    std::strncpy(rec.appl, appl.c_str(), sizeof rec.appl - 1);
    std::strncpy(rec.name, name.c_str(), sizeof rec.name - 1);
    int16_t m = DB_DEFINE_MACRO(&rec);
    EXPECT_NE(m, MDEX_NONE) << error_report();
    return m;
  }

  // A short recorded macro: its mouse-mode event, a key press and release.
  int16_t define_simple(const std::string &appl, const std::string &name, KEY key = KEY{}) {
    return define({mouse_mode(MS_SCREEN_COORDS), journal(WM_KEYDOWN, 'A' | (0x1E << 8), 1),
                   journal(WM_KEYUP, 'A' | (0x1E << 8), 1)},
                  appl, name, key);
  }
  // Many macros for one list: bodies larger than a block that growing the index or name block sets
  // free, so that every body stays where it was recorded.
  int16_t define_padded(const std::string &appl, const std::string &name) {
    std::vector<Event> events{mouse_mode(MS_SCREEN_COORDS)};
    for (int i = 0; i < 5; ++i) events.push_back(sp(std::vector<uint8_t>(120, 0x5a)));
    return define(events, appl, name);
  }

  void start() {
    window_ = fv::start_up(fv::module());
    ASSERT_NE(window_, 0);
    pump();
  }

  // Runs what is waiting, through the viewer's own dispatch (accelerators included).
  void pump() {
    MSG m;
    for (int guard = 0; guard < 100000; ++guard) {
      if (!PeekMessage(&m, 0, 0, 0, PM_REMOVE)) return;
      if (m.message == WM_QUIT) return;
      fv::dispatch(m);
    }
  }

  // Steps run one at a time whenever a modal loop waits (a dialog, a message box).
  void script(std::vector<std::function<void()>> steps) {
    testsupport::script_idle(std::move(steps));
  }

  void key(uint16_t vk, unsigned modifiers = 0) {
    hl::key(vk, modifiers);
    pump();
  }

  POINT client_origin(HWND w = 0) const {
    POINT p{0, 0};
    ClientToScreen(w ? w : window_, &p);
    return p;
  }
  // Client row r of the main window as text, n characters from column 0.
  std::string row(int r, int n = 80) const {
    POINT o = client_origin();
    return hl::text_at(o.x, o.y + r, n);
  }
  void click_row(int r, int column = 2) {
    POINT o = client_origin();
    hl::click(o.x + column, o.y + r);
    pump();
  }

  fv::MainState &state() { return fv::main_state(); }

  testsupport::TempFolder folder_{"morixfv-test"};
  std::string file_;
  HWND window_ = 0;
};

inline std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace fvtest

// morix run on the headless desktop, in the test's process, line by line: between two lines the
// test reads the screen's cells, the editor and what was said on standard error, and may type keys
// or clicks of its own for the next line to carry in.
#pragma once

#include <gtest/gtest.h>
#include <morix/morixdb.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "controller/boxes/saved_options.h"
#include "controller/key_names.h"
#include "controller/live_desktops.h"
#include "controller/recording.h"
#include "controller/session.h"
#include "platform/fault.h"
#include "platform/messages.h"
#include "platform/window/api.h"
#include "platform/window/headless.h"
#include "platform/window/test_desktop.h"
#include "tests/support/files.h"
#include "tests/support/temp_folder.h"

namespace boxtest {

namespace mc = morix::controller;
namespace hl = plat::headless;

// What the person types next ({Enter} for Enter), and what the test looks at once it is carried
// out.
struct Step {
  std::string line;
  std::function<void()> then;
};

class BoxesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.made());
    file = folder.file("boxes.mxm");
    setenv("MORIX_INSTANCE", "private", 1);
    setenv("MORIX_PROFILE", folder.file("win.ini").c_str(), 1);
    setenv("XDG_STATE_HOME", folder.file("state").c_str(), 1);
  }
  void TearDown() override { plat::fault::reset(); }

  // Macros defined in the file before the run, each typing its text into the editor.
  struct Defined {
    std::string name, appl, text;
    uint16_t vk;  // 0: no key
    bool universal = false;
  };
  void define(const std::vector<Defined> &macros) {
    ASSERT_TRUE(mc::begin_file(file, mc::Open::CreateIfMissing));
    for (const Defined &d : macros) {
      std::vector<mc::Event> body{mc::mouse_mode(1)};
      int32_t at = 0;
      for (char c : d.text) {
        const auto vk = static_cast<uint16_t>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        body.push_back(mc::journal(WM_KEYDOWN, vk, 1, at));
        body.push_back(mc::journal(WM_KEYUP, vk, 1, at + 10));
        at += 20;
      }
      const KEY key = d.vk ? mc::key_of(d.vk, 0) : KEY{};
      ASSERT_NE(mc::define_macro(body, key, d.appl, d.name, d.universal), MDEX_NONE) << d.name;
    }
    mc::end_file();
  }

  // Runs the steps; returns the exit code. What the editor received is in received.
  int run(std::vector<Step> steps, bool window = false, bool terminal = false) {
    mc::RunCommand c;
    mc::load_saved_options(&c.live);  // as morix run starts
    c.live.file = file;
    c.window = window;
    c.terminal = terminal;
    size_t next = 0;
    HWND editor = 0;
    c.next_line = [&](std::string *line) {
      if (next == 0) editor = GetFocus();  // the editor has the focus at the start
      if (next > 0 && steps[next - 1].then) steps[next - 1].then();
      if (next == steps.size() || ::testing::Test::HasFatalFailure()) {
        received = plat::desktop::text(editor);
        for (char &ch : received)
          if (ch == '\r') ch = '\n';
        return false;
      }
      *line = steps[next++].line;
      return true;
    };
    // Standard output stays the test's own, for its failures; standard error goes to a file.
    std::fflush(stderr);
    const int saved = dup(2);
    std::FILE *err = std::fopen(said_path.c_str(), "w");
    dup2(fileno(err), 2);
    std::fclose(err);
    const int rc = mc::headless_live_desktop()->run(c);
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    return rc;
  }

  // What the session said on standard error so far.
  std::string said() const { return testsupport::read_text(said_path); }
  static bool shows(const std::string &text) { return hl::find(text).x >= 0; }
  static std::string screen() { return plat::screen_text(); }
  // Clicks the middle of a text on the screen.
  static void click_on(const std::string &text) {
    const POINT at = hl::find(text);
    ASSERT_GE(at.x, 0) << text << "\n" << screen();
    hl::click(at.x + static_cast<int>(text.size()) / 2, at.y);
  }
  // Clicks the middle of a control of the active window (a box).
  static void click_item(int16_t id) {
    RECT r{};
    GetWindowRect(GetDlgItem(GetActiveWindow(), id), &r);
    ASSERT_GT(r.right, r.left) << id << "\n" << screen();
    hl::click((r.left + r.right) / 2, r.top);
  }
  // What the window with the focus (the editor, when the boxes gave it back) has received.
  static std::string editor_text() { return plat::desktop::text(GetFocus()); }
  // The macros of the file after the run: "name/appl/key;" each, in entry order.
  std::string macros() {
    std::string all;
    if (!mc::begin_file(file, mc::Open::Existing)) return "(no file)";
    const int16_t count = DB_GET_MAX_MDEX();
    for (int16_t m = 0; m < count; ++m) {
      MACRO_REC rec{};
      ENTRY e{};
      if (DB_GET_ENTRY(m, &e) && e.type == ENTRY_MACRO && DB_GET_MACRO(m, &rec)) {
        char key[64] = "";
        KEY_TO_TEXT(rec.key, key, sizeof key);
        all += std::string(rec.name) + "/" +
               ((rec.flags & MACRO_UNIVERSAL) ? std::string("*") : rec.appl) + "/" + key + ";";
      }
    }
    mc::end_file();
    return all;
  }

  testsupport::TempFolder folder{"morix-boxes"};
  std::string file;
  std::string said_path = folder.file("said");
  std::string received;
};

}  // namespace boxtest

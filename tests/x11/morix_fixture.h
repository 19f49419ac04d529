// The fixture of the tests that run morix on a real X server: a private Xvfb, optionally with the
// openbox window manager, a test application that logs every key and button it receives, and the
// person's input injected as the server's own keyboard and mouse.
#pragma once

#include <gtest/gtest.h>
#include <morix/events.h>
#include <morix/morixdb.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "controller/recording.h"
#include "controller/session.h"
#include "platform/messages.h"
#include "platform/vk.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/temp_folder.h"
#include "tests/support/x11_log.h"
#include "tests/support/xvfb.h"
// clang-format off
#include "tests/support/x11_hardware.h"
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include "tests/support/window_manager_messages.h"
// clang-format on

namespace x11test {

using namespace std::chrono_literals;
namespace mc = morix::controller;
using testsupport::file_shows;
using testsupport::read_text;

inline const char kAppName[] =
    "MORIX_XLOG_APP";  // the test application's name as the engine gives it

// The X window and the process of a test application, from its log's "ready" line.
inline Window window_of(const testsupport::XLog &app_log) {
  const std::string ready = app_log.find("ready window=");
  return ready.empty() ? 0 : std::stoul(ready.substr(ready.find('=') + 1), nullptr, 16);
}
inline pid_t pid_of(const testsupport::XLog &app_log) {
  const std::string ready = app_log.find("ready window=");
  const size_t at = ready.find("pid=");
  return at == std::string::npos ? 0 : std::stoi(ready.substr(at + 4));
}

// While it lives, errors of the X requests made are passed over instead of ending the test: the
// windows of other programs may go away between two questions about them.
class IgnoreXErrors {
 public:
  explicit IgnoreXErrors(Display *display)
      : display_(display), old_(XSetErrorHandler([](Display *, XErrorEvent *) { return 0; })) {}
  ~IgnoreXErrors() {
    XSync(display_, False);
    XSetErrorHandler(old_);
  }
  IgnoreXErrors(const IgnoreXErrors &) = delete;
  IgnoreXErrors &operator=(const IgnoreXErrors &) = delete;

 private:
  Display *display_;
  XErrorHandler old_;
};

inline uint16_t key_param(uint16_t vk, uint8_t scan) {
  return static_cast<uint16_t>(vk | (scan << 8));
}

// A key pressed and released in a body, at a time.
inline void tap(std::vector<mc::Event> &body, uint16_t vk, uint8_t scan, int32_t at) {
  body.push_back(mc::journal(WM_KEYDOWN, key_param(vk, scan), 1, at));
  body.push_back(mc::journal(WM_KEYUP, key_param(vk, scan), 1, at + 10));
}

class MorixOnX11 : public ::testing::Test {
 protected:
  void SetUp() override { start_desktop(false); }
  void TearDown() override {
    morix.stop();
    app.stop();
    wm.stop();
    if (checker) XCloseDisplay(checker);
    checker = nullptr;
  }

  // The server, with openbox when asked for, and the test application with the focus.
  void start_desktop(bool window_manager) {
    if (testsupport::xvfb_path().empty()) GTEST_SKIP() << "Xvfb is not installed";
    if (window_manager && testsupport::openbox_path().empty())
      GTEST_SKIP() << "openbox is not installed";
    ASSERT_TRUE(xvfb.start());
    setenv("DISPLAY", xvfb.display().c_str(), 1);
    setenv("MORIX_INSTANCE", "private", 1);
    unsetenv("MORIX_DESKTOP");
    checker = XOpenDisplay(xvfb.display().c_str());
    ASSERT_NE(checker, nullptr);
    if (window_manager) {
      const Atom check = XInternAtom(checker, "_NET_SUPPORTING_WM_CHECK", False);
      ASSERT_TRUE(wm.start(xvfb.display(), [&] { return root_window_property(check) != 0; }));
      ASSERT_TRUE(window_manager_manages());
    }
    ASSERT_TRUE(folder.made());
    // What morix keeps of a session (the options its boxes set, a recording left in its box) stays
    // with the test, out of the person's own profile and state folder.
    setenv("MORIX_PROFILE", folder.file("win.ini").c_str(), 1);
    setenv("XDG_STATE_HOME", folder.file("state").c_str(), 1);
    file = folder.file("x.mxm");
    log = testsupport::XLog(folder.file("app.log"));
    ASSERT_TRUE(hardware.open(xvfb.display()));
    ASSERT_TRUE(app.start(MORIX_XLOG_APP, {"--display", xvfb.display(), "--log", log.path()}));
    ASSERT_TRUE(log.wait_for("ready"));
    // A window manager gives the focus once it has mapped the window.
    ASSERT_TRUE(log.wait_for("focus in"));
    window_manager_ = window_manager;
  }

  // The person moves the focus to another window: by a click that the window manager acts on, or,
  // without one, as a program that takes the focus does.
  void focus(Window w) {
    if (window_manager_) {
      XEvent ev{};
      ev.xclient.type = ClientMessage;
      ev.xclient.window = w;
      ev.xclient.message_type = XInternAtom(checker, "_NET_ACTIVE_WINDOW", False);
      ev.xclient.format = 32;
      ev.xclient.data.l[0] = 2;
      ev.xclient.data.l[1] = CurrentTime;
      XSendEvent(checker, DefaultRootWindow(checker), False,
                 SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    } else {
      XSetInputFocus(checker, w, RevertToParent, CurrentTime);
    }
    XSync(checker, False);
    testsupport::eventually([&] {
      Window focused;
      int revert;
      XGetInputFocus(checker, &focused, &revert);
      return focused == w;
    });
  }

  // openbox names itself before it manages windows, and a window mapped in between stays unmapped:
  // a probe window is mapped until openbox has taken it into a frame of its own.
  bool window_manager_manages() {
    Window probe = XCreateSimpleWindow(checker, DefaultRootWindow(checker), 0, 0, 10, 10, 0, 0, 0);
    bool managed = false;
    for (int round = 0; round < 50 && !managed; ++round) {
      XMapWindow(checker, probe);
      XSync(checker, False);
      for (int i = 0; i < 20 && !managed; ++i) {
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree(checker, probe, &root, &parent, &children, &count))
          managed = parent != DefaultRootWindow(checker);
        if (children) XFree(children);
        if (!managed) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      if (!managed) XUnmapWindow(checker, probe);
    }
    XDestroyWindow(checker, probe);
    XSync(checker, False);
    return managed;
  }

  // A window (or 0) that the root window's property names.
  Window root_window_property(Atom property) const {
    Atom type;
    int format;
    unsigned long count = 0, after;
    unsigned char *data = nullptr;
    Window w = 0;
    if (XGetWindowProperty(checker, DefaultRootWindow(checker), property, 0, 1, False, XA_WINDOW,
                           &type, &format, &count, &after, &data) == Success &&
        data && count == 1)
      w = *reinterpret_cast<Window *>(data);
    if (data) XFree(data);
    return w;
  }

  // Defines macros in the file through the data base, before morix runs.
  struct Macro {
    std::vector<mc::Event> body;
    uint16_t vk = 0;
    std::string appl;
    std::string name;
    uint16_t key_flags = 0;  // KEY_SHIFT, KEY_CTRL, KEY_ALT held with vk
  };
  void define(const std::vector<Macro> &macros) {
    ASSERT_TRUE(mc::begin_file(file, mc::Open::CreateIfMissing));
    for (const Macro &m : macros) {
      KEY key{};
      if (m.vk) VK_TO_KEY(m.vk, &key);
      key.flags = static_cast<uint16_t>(key.flags | m.key_flags);
      ASSERT_NE(mc::define_macro(m.body, key, m.appl, m.name, m.appl.empty()), MDEX_NONE) << m.name;
    }
    mc::end_file();
  }

  void run(const std::vector<std::string> &args) {
    ASSERT_TRUE(morix.start(MORIX_PATH, args, out(), err()));
  }
  std::string out() const { return folder.file("out"); }
  // What went wrong, for a failing expectation: the controller's messages and the application's
  // log.
  std::string said() const {
    return "morix said:\n" + read_text(err()) + "the application logged:\n" + read_text(log.path());
  }
  std::string err() const { return folder.file("err"); }

  // The keys the server has down now.
  std::vector<int> keys_down() const {
    char keys[32];
    XQueryKeymap(checker, keys);
    std::vector<int> down;
    for (int k = 0; k < 256; ++k)
      if (keys[k / 8] & (1 << (k % 8))) down.push_back(k);
    return down;
  }

  // A top-level window of morix's own (WM_CLASS "morix") whose title is title, or None.
  Window morix_window(const std::string &title) const {
    const IgnoreXErrors ignore(checker);  // a window may go while the tree is walked
    Window found = None;
    std::vector<Window> todo{DefaultRootWindow(checker)};
    while (!todo.empty() && found == None) {
      const Window w = todo.back();
      todo.pop_back();
      XClassHint hint{};
      if (XGetClassHint(checker, w, &hint)) {
        const bool ours = hint.res_name && std::string(hint.res_name) == "morix";
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
        char *name = nullptr;
        if (ours && XFetchName(checker, w, &name) && name) {
          if (title == name) found = w;
          XFree(name);
        }
      }
      Window root, parent, *children = nullptr;
      unsigned count = 0;
      if (XQueryTree(checker, w, &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; ++i) todo.push_back(children[i]);
        if (children) XFree(children);
      }
    }
    return found;
  }
  // Waits until morix shows the window and it has the keyboard focus, as a person waits for a box
  // before typing into it.
  Window wait_for_focused_box(const std::string &title) {
    Window box = None;
    const bool focused = testsupport::eventually([&] {
      box = morix_window(title);
      if (box == None) return false;
      Window focus;
      int revert;
      XGetInputFocus(checker, &focus, &revert);
      return focus == box;
    });
    return focused ? box : None;
  }

  // The journal events of a macro of the file: "KD:A" and the like, as morix show prints them.
  std::string show(const std::string &name) {
    testsupport::Child p;
    EXPECT_TRUE(
        p.start(MORIX_PATH, {"show", file, name}, folder.file("show"), folder.file("show-err")));
    EXPECT_EQ(p.wait(), 0) << read_text(folder.file("show-err"));
    return read_text(folder.file("show"));
  }

  testsupport::Xvfb xvfb;
  testsupport::WindowManager wm;
  testsupport::Hardware hardware;
  testsupport::Child app;
  testsupport::XLog log{"/dev/null"};
  Display *checker = nullptr;
  testsupport::Child morix;
  testsupport::TempFolder folder{"morix-x11"};
  std::string file;
  bool window_manager_ = false;
};

}  // namespace x11test

namespace x11test {

// The same tests without and with a window manager, for what the focus decides.
class MorixOnDesktops : public MorixOnX11, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override { start_desktop(GetParam()); }
};

inline std::string desktop_name(const ::testing::TestParamInfo<bool> &info) {
  return info.param ? "openbox" : "no_window_manager";
}

}  // namespace x11test

// The X11 test tools on a fresh private Xvfb: morix_xlog_app shows its window with the focus,
// logs the input testsupport::Hardware injects, serves the clipboard (INCR included) and holds
// key grabs; Hardware's events come from Xvfb's own devices.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"
#include "tests/support/x11_hardware.h"
#include "tests/support/x11_log.h"
#include "tests/support/xvfb.h"

// After gtest, like the support headers above: X.h's None macro breaks gtest's None type.
// clang-format off
#include <X11/Xatom.h>
#include <X11/Xutil.h>
// clang-format on

namespace {

using testsupport::Child;
using testsupport::Hardware;
using testsupport::XLog;

// The last X error on any connection, so that a request's failure is a result to check rather
// than the end of the test program (Xlib's default handler exits).
int g_x_error = 0;

// Stores only the error code; Xlib ignores the return value. Errors arrive with later replies, so
// a check sets g_x_error to 0, makes the request, calls XSync and only then reads it.
int record_x_error(Display *, XErrorEvent *error) {
  g_x_error = error->error_code;
  return 0;
}

// Waits for an event matching pred; false when none came within the timeout.
bool next_event(Display *d, XEvent &event, const std::function<bool(XEvent &)> &pred,
                std::chrono::milliseconds timeout = std::chrono::seconds(15)) {
  // One deadline covers the whole wait, so a stream of events that do not match cannot prolong it.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Xlib's own queue must be empty before the poll below: poll sees only the socket and would
    // sleep although an event was already read into the queue. XPending also flushes pending
    // requests. Events that pred turns down are taken off the queue and lost to later calls.
    while (XPending(d) > 0) {
      XNextEvent(d, &event);
      if (pred(event)) return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // The remaining time must be positive here, because poll takes a negative timeout as "wait
    // forever".
    if (left.count() <= 0) return false;
    pollfd p{ConnectionNumber(d), POLLIN, 0};
    // The result is not needed: after input, a timeout or a signal the loop drains the queue and
    // works out the remaining time again.
    poll(&p, 1, static_cast<int>(left.count()));
  }
}

// A property read in one piece. Only the container that fits the format is filled; for a missing
// property, or one of format 16, both stay empty.
struct Property {
  bool present = false;
  Atom type = None;
  int format = 0;
  std::string bytes;                 // format 8
  std::vector<unsigned long> items;  // format 32
};

// Reads the whole value in one request: the length counts 32-bit units, so 1 << 28 of them allow 1
// GiB. This matters for remove too, since the server deletes the property only when no bytes are
// left unread.
Property read_property(Display *d, Window w, Atom property, bool remove) {
  Property p;
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char *data = nullptr;
  if (XGetWindowProperty(d, w, property, 0, 1L << 28, remove ? True : False, AnyPropertyType, &type,
                         &format, &count, &after, &data) != Success)
    return p;
  // The request succeeds for a property that does not exist as well; the type None is what tells
  // the two apart.
  p.present = type != None;
  p.type = type;
  p.format = format;
  if (format == 8) p.bytes.assign(reinterpret_cast<char *>(data), count);
  if (format == 32) {
    // Xlib hands out format 32 items as an array of C longs, 8 bytes each on a 64-bit system,
    // although the protocol carries 4. Reading them as 32-bit integers would give wrong values.
    const auto *longs = reinterpret_cast<const unsigned long *>(data);
    p.items.assign(longs, longs + count);
  }
  if (data) XFree(data);
  return p;
}

std::string window_text(Display *d, Window w, const char *property_name) {
  return read_property(d, w, XInternAtom(d, property_name, False), false).bytes;
}

// The outcome of one clipboard request. After an INCR transfer, type and bytes come from the
// chunks and not from the announcing property; notified goes back to false when the chunks stop
// coming before the end.
struct Conversion {
  bool notified = false;  // a SelectionNotify came
  bool refused = false;   // ... with property None
  bool incr = false;
  Atom type = None;
  std::string bytes;
  std::vector<unsigned long> items;
};

// Asks the CLIPBOARD owner for target the way an ICCCM requestor does, following INCR.
Conversion convert_clipboard(Display *d, Atom target) {
  Conversion c;
  // Each conversion has its own requestor window, so events left from an earlier one do not match.
  // PropertyChangeMask is selected before the request, or the notifications of INCR chunks could
  // be missed.
  const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(d, w, PropertyChangeMask);
  const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
  const Atom property = XInternAtom(d, "MORIX_TEST_SELECTION", False);
  const Atom incr = XInternAtom(d, "INCR", False);
  XConvertSelection(d, clipboard, target, property, w, CurrentTime);
  XEvent event;
  c.notified = next_event(d, event, [&](XEvent &e) {
    return e.type == SelectionNotify && e.xselection.requestor == w;
  });
  if (c.notified && event.xselection.property == None) c.refused = true;
  if (c.notified && !c.refused) {
    // Reading with removal is part of the protocol: for INCR the deletion tells the owner to send
    // the first chunk, and otherwise it tells the owner that the data was taken.
    Property first = read_property(d, w, property, true);
    c.type = first.type;
    c.items = first.items;
    c.bytes = first.bytes;
    // The announcing property holds a size hint and no text, so its type and bytes are dropped
    // before chunks are collected.
    if (first.type == incr) {
      c.incr = true;
      c.type = None;
      c.bytes.clear();
      for (;;) {
        // Waiting for PropertyNewValue skips the notifications of this client's own deletions. The
        // one for the INCR property itself came before the SelectionNotify, so the first wait has
        // already discarded it. Every chunk gets a fresh timeout.
        if (!next_event(d, event, [&](XEvent &e) {
              return e.type == PropertyNotify && e.xproperty.window == w &&
                     e.xproperty.atom == property && e.xproperty.state == PropertyNewValue;
            })) {
          c.notified = false;  // the transfer stalled
          break;
        }
        Property chunk = read_property(d, w, property, true);
        c.type = chunk.type;
        // A chunk of length zero marks the end. It has been deleted like the others, which
        // completes the exchange, and its type is the one that is reported.
        if (chunk.bytes.empty()) break;
        c.bytes += chunk.bytes;
      }
    }
  }
  XDestroyWindow(d, w);
  XSync(d, False);
  return c;
}

// Gives each test its own X server, a folder for logs and a connection, dpy_, through which the
// test looks at the applications from outside. Members are destroyed in reverse order, so xvfb_
// goes last, after everything that uses the server.
class X11Tools : public ::testing::Test {
 protected:
  struct App {
    explicit App(std::string log_path) : log(std::move(log_path)) {}
    Child child;
    XLog log;
    Window window = None;
  };

  void SetUp() override {
    if (testsupport::xvfb_path().empty()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(xvfb_.start());
    ASSERT_TRUE(folder_.made());
    // Xlib has one error handler for the whole process, so this covers every connection the test
    // opens. Without it a refused grab would end the program.
    XSetErrorHandler(record_x_error);
    dpy_ = XOpenDisplay(xvfb_.display().c_str());
    ASSERT_NE(dpy_, nullptr);
  }

  void TearDown() override {
    // The applications go first, while the server and the connection are still there. gtest calls
    // TearDown after a skipped or failed SetUp too, hence the check of dpy_.
    apps_.clear();
    if (dpy_) XCloseDisplay(dpy_);
    dpy_ = nullptr;
  }

  // Starts morix_xlog_app on the test's display and waits until it is ready; nullptr (after a
  // failure message) when it does not get there.
  App *start_app(const std::vector<std::string> &args) {
    // The number of applications so far names the log, app0.log, then app1.log, so that
    // applications of one test never write to the same file. It has to be taken before
    // emplace_back changes the size.
    const std::string log_path = folder_.file("app" + std::to_string(apps_.size()) + ".log");
    App &app = apps_.emplace_back(log_path);
    std::vector<std::string> all = {"--display", xvfb_.display(), "--log", log_path};
    all.insert(all.end(), args.begin(), args.end());
    if (!app.child.start(MORIX_XLOG_APP, all)) {
      ADD_FAILURE() << "cannot start " << MORIX_XLOG_APP;
      return nullptr;
    }
    if (!app.log.wait_for("ready window=")) {
      ADD_FAILURE() << "the app did not get ready";
      return nullptr;
    }
    unsigned long window = 0;
    long pid = 0;
    const std::string ready = app.log.find("ready window=");
    // Both numbers must parse, and the pid must be that of the child just started, which ties the
    // window to this process.
    if (std::sscanf(ready.c_str(), "ready window=0x%lx pid=%ld", &window, &pid) != 2 ||
        pid != app.child.pid()) {
      ADD_FAILURE() << "bad ready line: " << ready;
      return nullptr;
    }
    app.window = window;
    return &app;
  }

  Atom atom(const char *name) { return XInternAtom(dpy_, name, False); }

  testsupport::Xvfb xvfb_;
  testsupport::TempFolder folder_{"morix-xtools"};
  Display *dpy_ = nullptr;
  // A list and not a vector: start_app returns pointers to elements, which must stay valid when
  // more applications are added.
  std::list<App> apps_;
};

TEST_F(X11Tools, WindowHasItsPropertiesGeometryAndFocus) {
  struct Case {
    std::vector<std::string> args;
    std::string title;
    int x, y, width, height;
    bool focused;
  };
  // The first case shows the defaults: the title "xlog" and a 400 by 300 window at 100,100. The
  // third keeps that geometry but must not get the focus.
  const Case cases[] = {
      {{}, "xlog", 100, 100, 400, 300, true},
      {{"--title", "Notes \xe2\x80\x94 draft", "--geometry", "320x200+10+20"},
       "Notes \xe2\x80\x94 draft",
       10,
       20,
       320,
       200,
       true},
      {{"--no-focus", "--title", "Grüße"}, "Grüße", 100, 100, 400, 300, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.title);
    App *app = start_app(c.args);
    ASSERT_NE(app, nullptr);

    Window focus;
    int revert;
    XGetInputFocus(dpy_, &focus, &revert);
    // Compares two truth values, so the case without focus fails if the window has it after all.
    EXPECT_EQ(focus == app->window, c.focused);
    const std::vector<std::string> lines = app->log.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "focus in normal"), c.focused ? 1 : 0);

    // Compound text beyond Latin-1 converts through a UTF-8 locale.
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    XTextProperty name;
    ASSERT_TRUE(XGetWMName(dpy_, app->window, &name));
    char **list = nullptr;
    int count = 0;
    // The result is negative on failure and positive when some characters could not be converted.
    // A positive one passes here, and the comparison of the text below decides.
    ASSERT_GE(Xutf8TextPropertyToTextList(dpy_, &name, &list, &count), Success);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(list[0], c.title);
    XFreeStringList(list);
    XFree(name.value);
    EXPECT_EQ(window_text(dpy_, app->window, "_NET_WM_NAME"), c.title);

    XClassHint hint;
    ASSERT_TRUE(XGetClassHint(dpy_, app->window, &hint));
    EXPECT_STREQ(hint.res_name, "xlog");
    EXPECT_STREQ(hint.res_class, "Xlog");
    XFree(hint.res_name);
    XFree(hint.res_class);

    const Property pid = read_property(dpy_, app->window, atom("_NET_WM_PID"), false);
    EXPECT_EQ(pid.type, XA_CARDINAL);
    ASSERT_EQ(pid.items.size(), 1u);
    EXPECT_EQ(static_cast<pid_t>(pid.items[0]), app->child.pid());

    Window root, child;
    int x, y;
    unsigned width, height, border, depth;
    ASSERT_TRUE(XGetGeometry(dpy_, app->window, &root, &x, &y, &width, &height, &border, &depth));
    // XGetGeometry gives a position relative to the parent window; this call overwrites x and y
    // with the position of the window's corner on the root.
    ASSERT_TRUE(XTranslateCoordinates(dpy_, app->window, root, 0, 0, &x, &y, &child));
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(static_cast<int>(width), c.width);
    EXPECT_EQ(static_cast<int>(height), c.height);

    EXPECT_EQ(app->child.stop(), 0);
  }
}

TEST_F(X11Tools, TypedTextArrivesFromTheHardwareKeyboard) {
  App *app = start_app({});
  ASSERT_NE(app, nullptr);
  Hardware hw;
  ASSERT_TRUE(hw.open(xvfb_.display()));

  // Shift wraps each shifted character on its own.
  hw.type("Hi");
  hw.sync();
  // The log names the key by its unshifted symbol, so the capital H appears as "h" between the two
  // Shift events.
  const std::vector<std::string> expected = {"press Shift_L",   "press h", "release h",
                                             "release Shift_L", "press i", "release i"};
  // Waiting for enough events and then comparing exactly makes a wrong or surplus event show up as
  // a difference between the lists instead of a bare timeout.
  EXPECT_TRUE(app->log.wait_until([&] { return app->log.keys().size() >= expected.size(); }));
  EXPECT_EQ(app->log.keys(), expected);

  const std::string texts[] = {
      "Hello, World 42!",
      "the quick brown fox jumps over the lazy dog 0123456789",
      "!@#$%^&*()_+{}|:\"<>?~",
      "`-=[]\\;',./",
      "Tab\there\n",
  };
  for (const std::string &text : texts) {
    SCOPED_TRACE(text);
    // The text is rebuilt from the log, so what the previous round typed has to be forgotten
    // first.
    app->log.forget();
    hw.type(text);
    hw.sync();
    EXPECT_TRUE(app->log.wait_until([&] { return app->log.typed_text() == text; }))
        << "received: " << app->log.typed_text();
  }
}

TEST_F(X11Tools, ChordPressesModifiersInOrderAndReleasesThemInReverse) {
  App *app = start_app({});
  ASSERT_NE(app, nullptr);
  Hardware hw;
  ASSERT_TRUE(hw.open(xvfb_.display()));

  hw.chord({XK_Control_L, XK_Shift_L}, XK_r);
  hw.sync();
  const std::vector<std::string> expected = {"press Control_L", "press Shift_L",
                                             "press r",         "release r",
                                             "release Shift_L", "release Control_L"};
  EXPECT_TRUE(app->log.wait_until([&] { return app->log.keys().size() >= expected.size(); }));
  EXPECT_EQ(app->log.keys(), expected);
  EXPECT_TRUE(app->log.contains("key press r keycode=")) << app->log.find("key press r");
  // State 0x5 is Shift (1) plus Control (4), the modifiers down before the key. The space after it
  // in the pattern keeps longer numbers such as 0x50 from matching.
  EXPECT_NE(app->log.find("key press r").find("state=0x5 "), std::string::npos)
      << app->log.find("key press r");
  EXPECT_EQ(app->log.typed_text(), "");  // Control held: no text
}

TEST_F(X11Tools, ClicksReportWindowAndRootCoordinates) {
  App *app = start_app({});
  ASSERT_NE(app, nullptr);
  Hardware hw;
  ASSERT_TRUE(hw.open(xvfb_.display()));

  struct Case {
    int root_x, root_y, button, x, y;
  };
  // The window's corner is at 100,100, so window coordinates are the root's minus 100. The point
  // 499,399 is the last pixel of the 400 by 300 window, giving 399,299, and 100,100 is its first.
  const Case cases[] = {
      {150, 150, 1, 50, 50},
      {499, 399, 3, 399, 299},
      {100, 100, 2, 0, 0},
      {300, 200, 4, 200, 100},  // the wheel, through the XTEST pointer
  };
  for (const Case &c : cases) {
    const std::string where = "x=" + std::to_string(c.x) + " y=" + std::to_string(c.y) +
                              " root=" + std::to_string(c.root_x) + "," + std::to_string(c.root_y);
    SCOPED_TRACE(where);
    app->log.forget();
    hw.move(c.root_x, c.root_y);
    hw.click(c.button);
    hw.sync();
    const std::string b = std::to_string(c.button);
    // The release is the last event of the click. Once it is in the log, the motion and the press
    // are there too and need no waiting.
    ASSERT_TRUE(app->log.wait_for("button release " + b));
    EXPECT_TRUE(app->log.contains("motion " + where));
    EXPECT_TRUE(app->log.contains("button press " + b + " " + where + " state=0x0 "));
    // The release's state holds the button itself.
    char state[32];
    // Button masks start at 0x100 and double with each button, so button 3 gives 0x400. The press
    // above has state 0x0 because X reports the state from before the event.
    std::snprintf(state, sizeof state, " state=0x%x ", 0x100u << (c.button - 1));
    EXPECT_TRUE(app->log.contains("button release " + b + " " + where + state))
        << app->log.find("button release");
  }
}

TEST_F(X11Tools, ClipboardOwnerAnswersEachTarget) {
  const std::string text =
      "Gr\xc3\xbc\xc3\x9f"
      "e, world";
  App *app = start_app({"--clipboard", text});
  ASSERT_NE(app, nullptr);
  EXPECT_TRUE(app->log.contains("clipboard owned"));
  EXPECT_EQ(XGetSelectionOwner(dpy_, atom("CLIPBOARD")), app->window);

  struct Case {
    const char *target;
    bool refused;
    Atom type;
    std::string bytes;
  };
  // TEXT leaves the encoding to the owner, so the type of the answer is UTF8_STRING and not TEXT.
  // A target that the owner does not offer is refused, which leaves type and bytes empty.
  const Case cases[] = {
      {"UTF8_STRING", false, atom("UTF8_STRING"), text},
      {"STRING", false, XA_STRING,
       "Gr\xfc\xdf"
       "e, world"},  // Latin-1
      {"TEXT", false, atom("UTF8_STRING"), text},
      {"image/png", true, None, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.target);
    const Conversion got = convert_clipboard(dpy_, atom(c.target));
    ASSERT_TRUE(got.notified);
    EXPECT_EQ(got.refused, c.refused);
    EXPECT_FALSE(got.incr);
    EXPECT_EQ(got.type, c.type);
    EXPECT_EQ(got.bytes, c.bytes);
    EXPECT_TRUE(app->log.wait_for(std::string("clipboard request ") + c.target));
  }

  const Conversion targets = convert_clipboard(dpy_, atom("TARGETS"));
  ASSERT_TRUE(targets.notified);
  EXPECT_EQ(targets.type, XA_ATOM);
  // The order counts as well, since the lists are compared item by item.
  const std::vector<unsigned long> expected = {atom("TARGETS"), atom("UTF8_STRING"), XA_STRING,
                                               atom("TEXT")};
  EXPECT_EQ(targets.items, expected);
}

TEST_F(X11Tools, LargeClipboardTextArrivesWholeThroughIncr) {
  // Numbered lines, so that a lost, repeated or reordered chunk changes the text.
  std::string text;
  // Stops with the first line that brings the text to 3 MiB (3,145,728 bytes) or more. The lines
  // are plain ASCII, so STRING and UTF8_STRING must both yield the same bytes.
  for (int i = 0; text.size() < 3 * 1024 * 1024; ++i)
    text += "line " + std::to_string(i) + " of the large clipboard text\n";
  const std::string path = folder_.file("large.txt");
  std::ofstream(path, std::ios::binary) << text;

  App *app = start_app({"--clipboard-file", path});
  ASSERT_NE(app, nullptr);
  ASSERT_TRUE(app->log.contains("clipboard owned"));

  for (const char *target : {"STRING", "UTF8_STRING"}) {
    SCOPED_TRACE(target);
    const Conversion got = convert_clipboard(dpy_, atom(target));
    ASSERT_TRUE(got.notified);
    EXPECT_TRUE(got.incr);
    EXPECT_EQ(got.type, std::string(target) == "STRING" ? XA_STRING : atom("UTF8_STRING"));
    EXPECT_EQ(got.bytes.size(), text.size());
    // Compared inside EXPECT_TRUE so that a failure does not print megabytes of text.
    EXPECT_TRUE(got.bytes == text) << "the text differs";
  }
}

TEST_F(X11Tools, GrabHoldsTheCombinationAgainstOtherClients) {
  struct Case {
    const char *combination;
    KeySym sym;
    unsigned modifiers;
  };
  const Case cases[] = {
      {"ctrl+shift+r", XK_r, ControlMask | ShiftMask},
      {"F9", XK_F9, 0},
      {"alt+f9", XK_F9, Mod1Mask},
      {"Control+Shift+Escape", XK_Escape, ControlMask | ShiftMask},
  };
  std::vector<std::string> args;
  for (const Case &c : cases) args.insert(args.end(), {"--grab", c.combination});

  App *first = start_app(args);
  ASSERT_NE(first, nullptr);
  const Window root = DefaultRootWindow(dpy_);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.combination);
    EXPECT_TRUE(first->log.contains(std::string("grabbed ") + c.combination));
    const KeyCode code = XKeysymToKeycode(dpy_, c.sym);
    // Exactly the combination is taken; another modifier set on the same key is free.
    g_x_error = 0;
    // The application already holds this combination, so the server answers BadAccess. XSync waits
    // until that error has reached the handler; without it g_x_error could still be 0.
    XGrabKey(dpy_, code, c.modifiers, root, True, GrabModeAsync, GrabModeAsync);
    XSync(dpy_, False);
    EXPECT_EQ(g_x_error, BadAccess);
    g_x_error = 0;
    XGrabKey(dpy_, code, c.modifiers | Mod4Mask, root, True, GrabModeAsync, GrabModeAsync);
    XSync(dpy_, False);
    EXPECT_EQ(g_x_error, 0);
    // The grab with the extra modifier succeeded, so it is given back to leave the key as it was
    // for the rest of the test.
    XUngrabKey(dpy_, code, c.modifiers | Mod4Mask, root);
    XSync(dpy_, False);
  }

  // The first application is still running and holds its grabs, so each grab of the second fails,
  // yet it must get ready all the same.
  App *second = start_app(args);
  ASSERT_NE(second, nullptr);
  for (const Case &c : cases)
    EXPECT_TRUE(second->log.contains(std::string("grab failed ") + c.combination)) << c.combination;
}

// A combination that cannot be used is logged as failed and does not keep the application from
// getting ready. The last check relies on "grab failed" not containing the word "grabbed".
TEST_F(X11Tools, UnusableGrabSpecsFail) {
  const char *combinations[] = {"ctrl+nosuchkey", "hyper+r", "ctrl+", ""};
  std::vector<std::string> args;
  for (const char *s : combinations) args.insert(args.end(), {"--grab", s});
  App *app = start_app(args);
  ASSERT_NE(app, nullptr);
  for (const char *s : combinations)
    EXPECT_TRUE(app->log.contains(std::string("grab failed ") + s)) << s;
  EXPECT_FALSE(app->log.contains("grabbed"));
}

TEST_F(X11Tools, HardwareEventsComeFromXvfbDevices) {
  Hardware hw;
  ASSERT_TRUE(hw.open(xvfb_.display()));

  int opcode, event_base, error_base;
  ASSERT_TRUE(XQueryExtension(dpy_, "XInputExtension", &opcode, &event_base, &error_base));
  int major = 2, minor = 2;  // raw events reach any client from XI 2.1 on
  ASSERT_EQ(XIQueryVersion(dpy_, &major, &minor), Success);
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  for (int type : {XI_RawKeyPress, XI_RawButtonPress, XI_RawMotion}) XISetMask(bits, type);
  // Selected for the master devices, a raw event still carries in sourceid the device it came
  // from, which is what the cases compare.
  XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
  XISelectEvents(dpy_, DefaultRootWindow(dpy_), &mask, 1);
  // Hardware works on a connection of its own, so the selection must have reached the server
  // before the first action or its event could be missed.
  XSync(dpy_, False);

  std::map<std::string, int> ids;
  int count = 0;
  XIDeviceInfo *devices = XIQueryDevice(dpy_, XIAllDevices, &count);
  for (int i = 0; i < count; ++i) ids[devices[i].name] = devices[i].deviceid;
  XIFreeDeviceInfo(devices);

  Display *test = dpy_;
  struct Case {
    const char *what;
    std::function<void()> act;
    int raw_type;
    const char *source;
  };
  const Case cases[] = {
      {"key", [&] { hw.tap(XK_a); }, XI_RawKeyPress, "Xvfb keyboard"},
      {"button", [&] { hw.click(1); }, XI_RawButtonPress, "Xvfb mouse"},
      {"motion", [&] { hw.move(640, 480); }, XI_RawMotion, "Xvfb mouse"},
      // The wheel has no button on Xvfb's mouse.
      {"wheel", [&] { hw.click(5); }, XI_RawButtonPress, "Virtual core XTEST pointer"},
      // Plain XTest: the source the Hardware class avoids, to show the check tells them apart.
      {"core xtest key",
       [&] {
         const KeyCode code = XKeysymToKeycode(test, XK_a);
         XTestFakeKeyEvent(test, code, True, CurrentTime);
         XTestFakeKeyEvent(test, code, False, CurrentTime);
         XFlush(test);
       },
       XI_RawKeyPress, "Virtual core XTEST keyboard"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(ids.count(c.source)) << c.source;
    c.act();
    hw.sync();
    int source = -1;
    XEvent event;
    const bool got = next_event(dpy_, event, [&](XEvent &e) {
      // Other extensions send GenericEvents too, so the opcode is checked first. The data is
      // fetched last, and only when the checks before it passed, so the early return has nothing
      // to free.
      if (e.xcookie.type != GenericEvent || e.xcookie.extension != opcode ||
          !XGetEventData(dpy_, &e.xcookie))
        return false;
      const bool match = e.xcookie.evtype == c.raw_type;
      // The source is copied out here because the data is gone after XFreeEventData, which has to
      // follow each successful XGetEventData, match or not.
      if (match) source = static_cast<XIRawEvent *>(e.xcookie.data)->sourceid;
      XFreeEventData(dpy_, &e.xcookie);
      return match;
    });
    ASSERT_TRUE(got);
    EXPECT_EQ(source, ids[c.source]);
    // Drop the rest of this case's events (releases, further motion).
    XSync(dpy_, True);
  }
}

// Each way of ending gets a fresh application that owns the clipboard, and must lead to a normal
// exit with status 0 rather than death by the signal or by an X error.
TEST_F(X11Tools, AppEndsWithStatusZero) {
  struct Case {
    const char *how;
    std::function<void(App &)> end;
  };
  const Case cases[] = {
      {"SIGTERM", [](App &app) { kill(app.child.pid(), SIGTERM); }},
      {"SIGINT", [](App &app) { kill(app.child.pid(), SIGINT); }},
      {"window destroyed",
       [this](App &app) {
         XDestroyWindow(dpy_, app.window);
         XSync(dpy_, False);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.how);
    App *app = start_app({"--clipboard", "x"});
    ASSERT_NE(app, nullptr);
    c.end(*app);
    EXPECT_EQ(app->child.wait(), 0);
  }
}

// The log reader alone, on written logs: no X server needed.
TEST(XLogReader, ReconstructsTextAndKeysFromLoggedEvents) {
  struct Case {
    const char *name;
    std::vector<std::string> lines;
    std::string text;
    std::vector<std::string> keys;
  };
  // The state bits are Shift 1, Caps Lock 2, Control 4 and Alt 8. Keycode and time are fixed since
  // the expected results do not depend on them.
  auto press = [](const char *sym, unsigned state) {
    char line[128];
    std::snprintf(line, sizeof line, "key press %s keycode=1 state=0x%x time=1", sym, state);
    return std::string(line);
  };
  auto release = [](const char *sym, unsigned state) {
    char line[128];
    std::snprintf(line, sizeof line, "key release %s keycode=1 state=0x%x time=2", sym, state);
    return std::string(line);
  };
  // The caps lock case shows the rule: "a" with state 2 gives "A", with state 3 Shift cancels the
  // lock and gives "a", "1" with state 2 stays "1", and "slash" with state 3 gives "?" through
  // Shift alone.
  const Case cases[] = {
      {"shift makes capitals and symbols",
       {press("Shift_L", 0), press("h", 1), release("h", 1), press("1", 1), press("apostrophe", 1),
        release("Shift_L", 1), press("i", 0)},
       "H!\"i",
       {"press Shift_L", "press h", "release h", "press 1", "press apostrophe", "release Shift_L",
        "press i"}},
      {"caps lock flips letters only",
       {press("a", 2), press("a", 3), press("1", 2), press("slash", 3)},
       "Aa1?",
       {"press a", "press a", "press 1", "press slash"}},
      {"backspace takes back",
       {press("a", 0), press("b", 0), press("BackSpace", 0), press("space", 0), press("Return", 0)},
       "a \n",
       {"press a", "press b", "press BackSpace", "press space", "press Return"}},
      {"control and alt make no text",
       {press("c", 4), press("x", 8), press("grave", 1)},
       "~",
       {"press c", "press x", "press grave"}},
      {"keys beyond the main block",
       {press("parenleft", 0), press("parenright", 1), press("less", 0), press("less", 1)},
       "()<>",
       {"press parenleft", "press parenright", "press less", "press less"}},
      {"other lines are skipped",
       {"ready window=0x200001 pid=5", "focus in normal", press("F9", 0), "button press 1 x=1 y=1",
        press("z", 0)},
       "z",
       {"press F9", "press z"}},
  };
  testsupport::TempFolder folder("morix-xlog");
  ASSERT_TRUE(folder.made());
  const std::string path = folder.file("app.log");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    {
      // The inner block closes the stream, so the whole text is in the file before XLog reads it.
      // Opening it again empties the file of the previous case.
      std::ofstream out(path, std::ios::binary);
      for (const std::string &line : c.lines) out << line << '\n';
      out << "key press q keycode=1 state=0x0";  // a line still being written counts not yet
    }
    XLog log(path);
    EXPECT_EQ(log.typed_text(), c.text);
    EXPECT_EQ(log.keys(), c.keys);
    log.forget();
    EXPECT_TRUE(log.lines().empty());
  }
}

}  // namespace

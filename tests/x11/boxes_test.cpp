// The boxes of morix run on a real X server, as the person meets them: each one a window of its
// own that has the focus when it opens, read from its pixels, answered with the server's own
// keyboard and mouse, and the focus back in the application afterwards. Run without and with a
// window manager, which frames, focuses and closes the windows its own way.
#include <fstream>
#include <optional>
#include <set>

#include "tests/x11/morix_fixture.h"
// clang-format off
#include "tests/x11/cell_reader.h"
#include <X11/extensions/shape.h>
// clang-format on

using namespace x11test;
using testsupport::file_shows;
using testsupport::read_text;

namespace {

// How long a person holds a key or a button down.
constexpr auto kHold = 15ms;

// The colours of a box: black text on the grey of its face, white edit fields, a chosen text on
// dark blue.
constexpr unsigned long kText = 0x000000, kFace = 0xC0C0C0, kField = 0xFFFFFF, kChosen = 0x000080;

class BoxesOnDesktops : public MorixOnDesktops {
 protected:
  void SetUp() override {
    MorixOnDesktops::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    app_window = window_of(log);
    // A window that goes away while it is looked at fails the test, not the test program.
    ignore_errors.emplace(checker);
    reader = std::make_unique<CellReader>(checker);
    ASSERT_TRUE(reader->open()) << "no monospace font";
  }
  void TearDown() override {
    reader.reset();
    ignore_errors.reset();
    MorixOnDesktops::TearDown();
    // The fonts went with the display: fontconfig's configuration too, which the reader loaded.
    FcFini();
  }

  void start_run() {
    run({"run", file});
    ASSERT_TRUE(file_shows(err(), "running on")) << said();
  }

  // A key pressed and let go the way a person does it, with the modifiers held around it.
  void press(KeySym key) { press({}, key); }
  void press(std::initializer_list<KeySym> modifiers, KeySym key) {
    for (KeySym m : modifiers) {
      hardware.key(m, true);
      std::this_thread::sleep_for(kHold);
    }
    hardware.key(key, true);
    std::this_thread::sleep_for(kHold);
    hardware.key(key, false);
    for (auto it = std::rbegin(modifiers); it != std::rend(modifiers); ++it) {
      std::this_thread::sleep_for(kHold);
      hardware.key(*it, false);
    }
    hardware.sync();
  }
  void hotkey(KeySym key) { press({XK_Control_L, XK_Shift_L}, key); }
  // Lower-case letters, digits and spaces, typed into a box.
  void type_into_box(const std::string &text) {
    for (char c : text) press(c == ' ' ? XK_space : static_cast<KeySym>(c));
  }

  Window focused() const {
    Window w;
    int revert;
    XGetInputFocus(checker, &w, &revert);
    return w;
  }
  // The person is back in the application: it has the keyboard focus again.
  bool focus_is_back() {
    return testsupport::eventually([&] { return focused() == app_window; });
  }
  bool gone(const std::string &title) {
    return testsupport::eventually([&] { return morix_window(title) == None; });
  }

  // What the window shows, a line for each row of its cells.
  std::string text_of(Window w) {
    std::string text;
    for (const std::string &row : reader->rows(w)) text += row + "\n";
    return text;
  }
  // Waits until the window shows text; *screen gets what it showed last.
  bool shows(Window w, const std::string &text, std::string *screen = nullptr) {
    std::string last;
    const bool found = testsupport::eventually([&] {
      last = text_of(w);
      return last.find(text) != std::string::npos;
    });
    if (screen) *screen = last;
    return found;
  }
  // The cell where the window shows text first (column, row), or (-1, -1).
  std::pair<int, int> cell_of(Window w, const std::string &text) {
    const std::vector<std::string> rows = reader->rows(w);
    for (size_t r = 0; r < rows.size(); ++r)
      if (const size_t at = rows[r].find(text); at != std::string::npos)
        return {static_cast<int>(at), static_cast<int>(r)};
    return {-1, -1};
  }
  // A click of the first button in the middle of a cell of the window.
  void click_cell(Window w, int column, int row) {
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(checker, w, DefaultRootWindow(checker),
                          column * reader->cell_width() + reader->cell_width() / 2,
                          row * reader->cell_height() + reader->cell_height() / 2, &x, &y, &child);
    hardware.move(x, y);
    hardware.button(1, true);
    std::this_thread::sleep_for(kHold);
    hardware.button(1, false);
    hardware.sync();
  }
  void click_on(Window w, const std::string &text) {
    const auto [column, row] = cell_of(w, text);
    ASSERT_GE(row, 0) << text << " is not shown:\n" << text_of(w);
    click_cell(w, column + static_cast<int>(text.size()) / 2, row);
  }

  // The window's text property (WM_NAME, or _NET_WM_NAME as UTF-8).
  std::string property_text(Window w, const char *name) const {
    XTextProperty p{};
    std::string text;
    if (XGetTextProperty(checker, w, &p, XInternAtom(checker, name, False)) && p.value)
      text.assign(reinterpret_cast<const char *>(p.value), p.nitems);
    if (p.value) XFree(p.value);
    return text;
  }
  Window transient_for(Window w) const {
    Window owner = None;
    return XGetTransientForHint(checker, w, &owner) ? owner : None;
  }
  // The popup a window's open menu shows, or None.
  Window popup_of(Window owner) const {
    Window root, parent, *children = nullptr, popup = None;
    unsigned count = 0;
    if (XQueryTree(checker, DefaultRootWindow(checker), &root, &parent, &children, &count)) {
      for (unsigned i = 0; i < count && popup == None; ++i) {
        XWindowAttributes a{};
        if (XGetWindowAttributes(checker, children[i], &a) && a.override_redirect &&
            a.map_state == IsViewable && transient_for(children[i]) == owner)
          popup = children[i];
      }
    }
    if (children) XFree(children);
    return popup;
  }
  bool window_manager_may_close(Window w) const {
    Atom *protocols = nullptr;
    int count = 0;
    bool listed = false;
    if (XGetWMProtocols(checker, w, &protocols, &count))
      for (int i = 0; i < count; ++i)
        listed |= protocols[i] == XInternAtom(checker, "WM_DELETE_WINDOW", False);
    if (protocols) XFree(protocols);
    return listed;
  }
  void send_delete_window(Window w) { testsupport::send_delete_window(checker, w); }
  // What a taskbar or pager asks the window manager for.
  void ask_window_manager_to_close(Window w) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(checker, "_NET_CLOSE_WINDOW", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = CurrentTime;
    ev.xclient.data.l[1] = 2;  // a pager, on the person's behalf
    XSendEvent(checker, DefaultRootWindow(checker), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    XSync(checker, False);
  }

  // Records text typed into the application, up to the box that asks for the recording's name.
  Window record(const std::string &text) {
    hotkey(XK_r);
    EXPECT_TRUE(file_shows(err(), "recording started")) << said();
    log.forget();
    hardware.type(text);
    EXPECT_TRUE(log.wait_until([&] { return log.typed_text() == text; })) << said();
    hotkey(XK_r);
    return wait_for_focused_box("Morix - New macro");
  }

  // Waits until morix has said text the given number of times.
  bool says(const std::string &text, size_t times) const {
    return testsupport::eventually([&] {
      const std::string all = read_text(err());
      size_t n = 0;
      for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
      return n >= times;
    });
  }

  std::string profile() const { return read_text(folder.file("win.ini")); }

  std::unique_ptr<CellReader> reader;
  Window app_window = None;  // the logging application's
  std::optional<IgnoreXErrors> ignore_errors;
};

}  // namespace

// The recording's box suggests F9 and takes the key pressed in it; a key another macro of the
// application has is refused in the box, which stays open for another. The focus then goes back to
// the application, and the macro plays into it.
TEST_P(BoxesOnDesktops, TheEndOfARecordingDefinesUnderTheKeyPressedInItsBox) {
  std::vector<mc::Event> old{mc::mouse_mode(MS_SCREEN_COORDS)};
  tap(old, 'O', 0x18, 0);
  define({{old, VK_F7, kAppName, "Old"}});
  start_run();
  const Window box = record("hi");
  ASSERT_NE(box, None) << said();
  std::string screen;
  EXPECT_TRUE(shows(box, "{F9} is free.", &screen)) << screen;
  // The key field shows that it has the focus and waits for the key.
  EXPECT_TRUE(shows(box, "{F9}  <- press a key", &screen)) << screen;

  press(XK_F7);
  EXPECT_TRUE(shows(box, "{F7} is taken by \"Old\" of MORIX_XLOG_APP: press another key.", &screen))
      << screen;
  press(XK_Return);
  // Still open, and taking keys: the next one is free.
  press(XK_F6);
  EXPECT_TRUE(shows(box, "{F6} is free.", &screen)) << screen << said();
  EXPECT_EQ(morix_window("Morix - New macro"), box);
  EXPECT_EQ(read_text(err()).find("defined"), std::string::npos) << said();
  EXPECT_EQ(log.typed_text(), "hi") << "the keys pressed in the box are the box's";

  press(XK_Return);
  ASSERT_TRUE(file_shows(err(), "defined \"Macro 1\"")) << said();
  EXPECT_NE(read_text(err()).find("under {F6}"), std::string::npos) << said();
  EXPECT_TRUE(gone("Morix - New macro"));
  ASSERT_TRUE(focus_is_back()) << said();
  log.forget();
  press(XK_F6);
  EXPECT_TRUE(log.wait_until([&] { return log.typed_text() == "hi"; })) << said();
  press(XK_F7);
  EXPECT_TRUE(log.wait_until([&] { return log.typed_text() == "hio"; })) << said();
  morix.signal(SIGTERM);
  EXPECT_EQ(morix.wait(), 0) << said();
}

// Escape leaves the recording's box open and says that nothing is lost; a click on Discard throws
// the recording away, and its key stays the application's.
TEST_P(BoxesOnDesktops, OnlyDiscardThrowsTheRecordingAway) {
  start_run();
  const Window box = record("zz");
  ASSERT_NE(box, None) << said();
  std::string screen;
  press(XK_Escape);
  EXPECT_TRUE(shows(box, "lost until you choose.", &screen)) << screen;
  EXPECT_EQ(morix_window("Morix - New macro"), box);
  click_on(box, "[ Discard  ]");  // the button, not the word in the box's text
  ASSERT_TRUE(file_shows(err(), "recording discarded")) << said();
  EXPECT_TRUE(gone("Morix - New macro"));
  ASSERT_TRUE(focus_is_back()) << said();
  log.forget();
  press(XK_F9);
  EXPECT_TRUE(log.wait_for("key press F9")) << said();
  EXPECT_EQ(read_text(err()).find("defined"), std::string::npos) << said();
}

// The macro list shows what works in the application that has the focus; Enter or a click plays
// the chosen macro into it, and Escape closes the list.
TEST_P(BoxesOnDesktops, TheMacroListPlaysTheChosenMacroIntoTheApplication) {
  std::vector<mc::Event> hi{mc::mouse_mode(MS_SCREEN_COORDS)}, ev{mc::mouse_mode(MS_SCREEN_COORDS)},
      x{mc::mouse_mode(MS_SCREEN_COORDS)};
  tap(hi, 'H', 0x23, 0);
  tap(hi, 'I', 0x17, 20);
  tap(ev, 'E', 0x12, 0);
  tap(ev, 'V', 0x2F, 20);
  tap(x, 'X', 0x2D, 0);
  define(
      {{hi, VK_F8, kAppName, "Greet"}, {ev, 0, "", "Everywhere"}, {x, VK_F6, "OTHERAPP", "Else"}});
  start_run();
  log.forget();

  hotkey(XK_m);
  const std::string title = std::string("Macros for ") + kAppName;
  Window list = wait_for_focused_box(title);
  ASSERT_NE(list, None) << said();
  std::string screen;
  ASSERT_TRUE(shows(list, "Everywhere (universal)", &screen)) << screen;
  EXPECT_NE(screen.find("{F8}"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Greet"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Else"), std::string::npos) << screen;
  // The first macro is chosen; Down goes to the next one.
  const int greet = cell_of(list, "Greet").second, everywhere = cell_of(list, "Everywhere").second;
  for (int row = 0; row < everywhere; ++row) press(XK_Down);
  press(XK_Return);
  EXPECT_TRUE(log.wait_until([&] { return log.typed_text() == "ev"; })) << said();
  EXPECT_TRUE(gone(title));
  ASSERT_TRUE(focus_is_back()) << said();

  hotkey(XK_m);
  list = wait_for_focused_box(title);
  ASSERT_NE(list, None) << said();
  ASSERT_TRUE(shows(list, "Greet", &screen)) << screen;
  click_cell(list, cell_of(list, "Greet").first, greet);
  EXPECT_TRUE(log.wait_until([&] { return log.typed_text() == "evhi"; })) << said();
  EXPECT_TRUE(gone(title));
  ASSERT_TRUE(focus_is_back()) << said();

  hotkey(XK_m);
  ASSERT_NE(wait_for_focused_box(title), None) << said();
  press(XK_Escape);
  EXPECT_TRUE(gone(title));
  ASSERT_TRUE(focus_is_back()) << said();
  hardware.type("!");
  EXPECT_TRUE(log.wait_until([&] { return log.typed_text() == "evhi!"; })) << said();
}

// The Morix window lists the macros; closed by the window manager it goes away, the person is back
// in the application, and morix runs on: the macro keys work and the window opens again.
TEST_P(BoxesOnDesktops, TheMorixWindowClosedByTheWindowManagerGoesAndMorixRunsOn) {
  std::vector<mc::Event> hi{mc::mouse_mode(MS_SCREEN_COORDS)};
  tap(hi, 'H', 0x23, 0);
  tap(hi, 'I', 0x17, 20);
  define({{hi, VK_F8, kAppName, "Greet"}});
  start_run();
  const std::string title = "Morix - " + file;
  struct Close {
    const char *how;
    bool needs_window_manager;
  };
  std::string typed;
  for (const Close c : {Close{"WM_DELETE_WINDOW", false}, Close{"_NET_CLOSE_WINDOW", true},
                        Close{"WM_DELETE_WINDOW again", false}}) {
    if (c.needs_window_manager && !GetParam()) continue;
    SCOPED_TRACE(c.how);
    hotkey(XK_w);
    const Window w = wait_for_focused_box(title);
    ASSERT_NE(w, None) << said();
    std::string screen;
    EXPECT_TRUE(shows(w, "Greet", &screen)) << screen;
    EXPECT_NE(screen.find("{F8}"), std::string::npos) << screen;
    EXPECT_NE(screen.find(kAppName), std::string::npos) << screen;
    EXPECT_TRUE(window_manager_may_close(w));
    if (c.needs_window_manager)
      ask_window_manager_to_close(w);
    else
      send_delete_window(w);
    EXPECT_TRUE(gone(title)) << said();
    ASSERT_TRUE(focus_is_back()) << said();
    press(XK_F8);
    typed += "hi";
    EXPECT_TRUE(log.wait_until([&] { return log.typed_text() == typed; })) << said();
  }
  morix.signal(SIGTERM);
  EXPECT_EQ(morix.wait(), 0) << said();
}

// The control box, opened during a recording, suspends it: Resume goes on with the recording, Stop
// ends it into the recording's box, Escape closes the box and Discard throws the recording away;
// each time the focus goes back to the application.
TEST_P(BoxesOnDesktops, TheControlBoxResumesStopsAndDiscardsTheRecording) {
  start_run();
  const char title[] = "Morix - Macro control";
  hotkey(XK_r);
  ASSERT_TRUE(says("recording started", 1)) << said();
  log.forget();
  hardware.type("ab");
  ASSERT_TRUE(log.wait_until([&] { return log.typed_text() == "ab"; })) << said();
  hotkey(XK_c);
  Window box = wait_for_focused_box(title);
  ASSERT_NE(box, None) << said();
  std::string screen;
  EXPECT_TRUE(shows(box, "Resume", &screen)) << screen;
  EXPECT_NE(screen.find("suspended"), std::string::npos) << screen;
  press({XK_Alt_L}, XK_u);  // Res&ume
  EXPECT_TRUE(gone(title));
  ASSERT_TRUE(focus_is_back()) << said();
  hardware.type("cd");
  ASSERT_TRUE(log.wait_until([&] { return log.typed_text() == "abcd"; })) << said();

  hotkey(XK_c);
  box = wait_for_focused_box(title);
  ASSERT_NE(box, None) << said();
  EXPECT_TRUE(shows(box, "Stop", &screen)) << screen;
  press({XK_Alt_L}, XK_s);  // &Stop
  ASSERT_NE(wait_for_focused_box("Morix - New macro"), None) << said();
  EXPECT_EQ(morix_window(title), None);
  press(XK_Return);
  ASSERT_TRUE(says("defined \"Macro 1\"", 1)) << said();
  ASSERT_TRUE(focus_is_back()) << said();
  log.forget();
  press(XK_F9);
  EXPECT_TRUE(log.wait_until([&] { return log.typed_text() == "abcd"; })) << said();

  hotkey(XK_r);
  ASSERT_TRUE(says("recording started", 2)) << said();
  hardware.type("zz");
  hotkey(XK_c);
  ASSERT_NE(wait_for_focused_box(title), None) << said();
  press(XK_Escape);
  EXPECT_TRUE(gone(title));
  ASSERT_TRUE(focus_is_back()) << said();
  hotkey(XK_c);
  ASSERT_NE(wait_for_focused_box(title), None) << said();
  press({XK_Alt_L}, XK_d);  // &Discard
  ASSERT_TRUE(says("recording discarded", 1)) << said();
  EXPECT_TRUE(gone(title));
  ASSERT_TRUE(focus_is_back()) << said();
  log.forget();
  press(XK_F9);
  EXPECT_TRUE(log.wait_until([&] { return log.typed_text() == "abcd"; })) << said();
  EXPECT_EQ(morix_window("Morix - New macro"), None);
}

// The playback options box: a new speed and repeat apply to the next playback and are kept in the
// profile; from the Morix window's menu the box is its dialog, and the focus goes back there.
TEST_P(BoxesOnDesktops, ThePlaybackOptionsApplyAndAreKeptInTheProfile) {
  std::vector<mc::Event> hi{mc::mouse_mode(MS_SCREEN_COORDS)};
  tap(hi, 'H', 0x23, 0);
  tap(hi, 'I', 0x17, 20);
  define({{hi, VK_F8, kAppName, "Greet"}});
  start_run();
  const char title[] = "Morix - Playback options";
  hotkey(XK_b);
  Window box = wait_for_focused_box(title);
  ASSERT_NE(box, None) << said();
  std::string screen;
  ASSERT_TRUE(shows(box, "50 as recorded", &screen)) << screen;
  EXPECT_EQ(transient_for(box), None);
  // The speed field has the focus with its text chosen, the colours of a choice: what is typed
  // replaces it.
  const std::pair<int, int> speed = cell_of(box, "50");
  ASSERT_GE(speed.second, 0) << text_of(box);
  EXPECT_TRUE(testsupport::eventually([&] {
    return reader->background(reader->image(box), speed.first, speed.second) == kChosen;
  })) << "the speed field's text does not show as chosen";
  type_into_box("2x");
  press(XK_Tab);
  type_into_box("3");
  press(XK_Return);
  EXPECT_TRUE(gone(title));
  ASSERT_TRUE(focus_is_back()) << said();
  EXPECT_TRUE(file_shows(err(), "playback options: speed 2x, repeat 3")) << said();
  EXPECT_NE(profile().find("PlaySpeed=2x"), std::string::npos) << profile();
  EXPECT_NE(profile().find("PlayRepeat=3"), std::string::npos) << profile();
  log.forget();
  press(XK_F8);
  EXPECT_TRUE(log.wait_until([&] { return log.typed_text() == "hihihi"; })) << said();

  // The same box from the Morix window's menu: Options, Playback.
  hotkey(XK_w);
  const Window main = wait_for_focused_box("Morix - " + file);
  ASSERT_NE(main, None) << said();
  press({XK_Alt_L}, XK_o);
  Window menu = None;
  ASSERT_TRUE(testsupport::eventually([&] { return (menu = popup_of(main)) != None; })) << said();
  EXPECT_TRUE(shows(menu, "Playback...", &screen)) << screen;
  press(XK_p);
  box = wait_for_focused_box(title);
  ASSERT_NE(box, None) << said();
  EXPECT_TRUE(shows(box, "2x", &screen)) << screen;
  EXPECT_EQ(transient_for(box), main);
  press(XK_Escape);
  EXPECT_TRUE(gone(title));
  EXPECT_TRUE(testsupport::eventually([&] { return focused() == main; })) << said();
  EXPECT_NE(profile().find("PlaySpeed=2x"), std::string::npos) << profile();
}

// The recording options box: the key it is given is kept and the next recording's box suggests it.
TEST_P(BoxesOnDesktops, TheRecordingOptionsGiveTheNextRecordingItsKey) {
  start_run();
  const char title[] = "Morix - Recording options";
  hotkey(XK_e);
  ASSERT_NE(wait_for_focused_box(title), None) << said();
  press({XK_Alt_L}, XK_k);
  press(XK_F12);
  press(XK_Return);
  EXPECT_TRUE(gone(title));
  ASSERT_TRUE(focus_is_back()) << said();
  EXPECT_NE(profile().find("RecordKey={F12}"), std::string::npos) << profile();
  const Window box = record("q");
  ASSERT_NE(box, None) << said();
  std::string screen;
  EXPECT_TRUE(shows(box, "{F12} is free.", &screen)) << screen;
  press(XK_Return);
  ASSERT_TRUE(file_shows(err(), "under {F12}")) << said();
  ASSERT_TRUE(focus_is_back()) << said();
  log.forget();
  press(XK_F12);
  EXPECT_TRUE(log.wait_until([&] { return log.typed_text() == "q"; })) << said();
}

// The status letters: a window in the top right corner, R while recording and S while suspended,
// that never takes the focus and lets every click through to what lies below; Ctrl+Shift+L turns
// them off and on.
TEST_P(BoxesOnDesktops, TheStatusLettersShowTheStateAndTakeNoFocusOrClick) {
  // A window under the letters' corner, to tell where a click there goes.
  const int screen_width = DisplayWidth(checker, DefaultScreen(checker));
  XSetWindowAttributes a{};
  a.override_redirect = True;
  a.event_mask = ButtonPressMask;
  const Window below = XCreateWindow(checker, DefaultRootWindow(checker), screen_width - 200, 0,
                                     200, 100, 0, CopyFromParent, InputOutput, CopyFromParent,
                                     CWOverrideRedirect | CWEventMask, &a);
  XMapRaised(checker, below);
  XSync(checker, False);
  start_run();
  log.forget();
  hotkey(XK_r);
  ASSERT_TRUE(file_shows(err(), "recording started")) << said();
  Window letters = None;
  ASSERT_TRUE(testsupport::eventually([&] { return (letters = morix_window("Morix")) != None; }))
      << said();
  std::string screen;
  ASSERT_TRUE(shows(letters, " R ", &screen)) << screen;
  CellReader::Image image = reader->image(letters);
  EXPECT_EQ(reader->background(image, 0, 0), 0xC00000u);
  int x = 0, y = 0;
  Window child;
  XTranslateCoordinates(checker, letters, DefaultRootWindow(checker), 0, 0, &x, &y, &child);
  EXPECT_EQ(x + image.width, screen_width);
  EXPECT_EQ(y, 0);
  hardware.type("ab");
  EXPECT_TRUE(log.wait_until([&] { return log.typed_text() == "ab"; })) << said();
  EXPECT_EQ(focused(), app_window);
  EXPECT_FALSE(log.contains("focus out normal")) << read_text(log.path());

  // No part of it takes the pointer: a click on it reaches the window below.
  int rectangles = -1, ordering = 0;
  XRectangle *shape = XShapeGetRectangles(checker, letters, ShapeInput, &rectangles, &ordering);
  if (shape) XFree(shape);
  EXPECT_EQ(rectangles, 0);
  click_cell(letters, 1, 0);
  XEvent ev;
  EXPECT_TRUE(testsupport::eventually([&] {
    return XCheckWindowEvent(checker, below, ButtonPressMask, &ev) == True;
  })) << "the click did not pass through the letters";

  hotkey(XK_s);
  EXPECT_TRUE(shows(letters, " S ", &screen)) << screen << said();
  EXPECT_EQ(reader->background(reader->image(letters), 1, 0), 0xA07800u);
  hotkey(XK_s);
  EXPECT_TRUE(shows(letters, " R ", &screen)) << screen << said();
  hotkey(XK_l);
  EXPECT_TRUE(gone("Morix")) << said();
  EXPECT_TRUE(file_shows(err(), "status letters off")) << said();
  hotkey(XK_l);
  Window again = None;
  EXPECT_TRUE(testsupport::eventually([&] { return (again = morix_window("Morix")) != None; }));
  if (again != None) {
    EXPECT_TRUE(shows(again, " R ", &screen)) << screen;
  }
  EXPECT_EQ(focused(), app_window);

  hotkey(XK_r);
  const Window end = wait_for_focused_box("Morix - New macro");
  ASSERT_NE(end, None) << said();
  // The key field takes every key, Alt+I too: the person clicks the button.
  click_on(end, "[ Discard  ]");
  ASSERT_TRUE(file_shows(err(), "recording discarded")) << said();
  EXPECT_TRUE(gone("Morix")) << "no letter when idle";
  EXPECT_TRUE(focus_is_back()) << said();
  XDestroyWindow(checker, below);
}

// What a box shows is drawn in its cells: the cell is the window's resize step, the text's cells
// hold the ink of the text's colour and the empty ones none; the window names itself as its caption
// does.
TEST_P(BoxesOnDesktops, ABoxDrawsItsTextInItsCells) {
  start_run();
  const Window box = record("hi");
  ASSERT_NE(box, None) << said();
  std::string screen;
  ASSERT_TRUE(shows(box, "{F9} is free.", &screen)) << screen;

  XSizeHints hints{};
  long supplied = 0;
  ASSERT_TRUE(XGetWMNormalHints(checker, box, &hints, &supplied));
  ASSERT_TRUE(hints.flags & PResizeInc);
  EXPECT_EQ(hints.width_inc, reader->cell_width());
  EXPECT_EQ(hints.height_inc, reader->cell_height());
  const int cw = hints.width_inc, ch = hints.height_inc;
  const CellReader::Image image = reader->image(box);
  ASSERT_EQ(image.width, 76 * cw);  // the box's 304 by 128 dialog units
  ASSERT_EQ(image.height, 16 * ch);
  EXPECT_EQ(property_text(box, "WM_NAME"), "Morix - New macro");
  EXPECT_EQ(property_text(box, "_NET_WM_NAME"), "Morix - New macro");
  XClassHint klass{};
  ASSERT_TRUE(XGetClassHint(checker, box, &klass));
  EXPECT_STREQ(klass.res_name, "morix");
  EXPECT_STREQ(klass.res_class, "Morix");
  XFree(klass.res_name);
  XFree(klass.res_class);

  // Every cell: the colours it has, and whether one of them is the text's.
  auto colours_of = [&](int column, int row) {
    std::set<unsigned long> colours;
    for (int y = row * ch; y < (row + 1) * ch; ++y)
      for (int x = column * cw; x < (column + 1) * cw; ++x) colours.insert(image.at(x, y));
    return colours;
  };
  const std::vector<std::string> rows = reader->rows(image);
  ASSERT_EQ(rows.size(), 16u);
  const std::string intro = "  The recording has ";
  EXPECT_EQ(rows[1].substr(0, intro.size()), intro) << screen;
  EXPECT_EQ(rows[3].substr(0, 23), "  Name:" + std::string(9, ' ') + "Macro 1") << screen;
  for (int column = 0; column < 76; ++column) {
    SCOPED_TRACE("column " + std::to_string(column));
    // The empty first row, and the empty start of the second.
    EXPECT_EQ(colours_of(column, 0), std::set<unsigned long>{kFace});
    if (column < 2) {
      EXPECT_EQ(colours_of(column, 1), std::set<unsigned long>{kFace});
    }
  }
  // "The" on the face, "Macro" in its white field: the text's colour, on the background.
  for (int column : {2, 3, 4}) EXPECT_TRUE(colours_of(column, 1).contains(kText)) << column;
  for (int column : {16, 17, 18, 19, 20}) {
    EXPECT_TRUE(colours_of(column, 3).contains(kText)) << column;
    EXPECT_EQ(reader->background(image, column, 3), kField) << column;
  }
  // The blank between "Macro" and "1" in the field, and the field after the name.
  for (int column : {21, 23, 40, 73})
    EXPECT_EQ(colours_of(column, 3), std::set<unsigned long>{kField}) << column;
  click_on(box, "[ Discard  ]");
  EXPECT_TRUE(gone("Morix - New macro"));
}

INSTANTIATE_TEST_SUITE_P(Desktops, BoxesOnDesktops, ::testing::Values(false, true), desktop_name);

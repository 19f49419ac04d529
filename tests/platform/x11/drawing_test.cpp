// The window layer's windows on an X display: each top-level window is an X window of its own with
// the layer's title and class, its cells drawn in pixels, moved, focused and closed from the
// display, and typed into.
// gtest comes before the X headers, whose None macro it cannot take.
// clang-format off
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/messages.h"
#include "platform/window/api.h"
#include "platform/window/ui.h"
#include "platform/x11/x11.h"
#include "tests/support/window_manager_messages.h"
#include "tests/support/xvfb.h"
// clang-format on

namespace {

std::vector<uint16_t> g_chars;
bool g_closed = false;

LRESULT text_proc(HWND h, uint16_t msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      TextOut(dc, 0, 0, "Hello", 5);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_CHAR:
      g_chars.push_back(static_cast<uint16_t>(wp));
      return 0;
    case WM_CLOSE:
      g_closed = true;
      break;
    default:
      break;
  }
  return DefWindowProc(h, msg, wp, lp);
}

class LayerOnX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    if (testsupport::xvfb_path().empty()) GTEST_SKIP() << "Xvfb is not installed";
    if (!plat::x11::available()) GTEST_SKIP() << "no X11 desktop in this build";
    ASSERT_TRUE(xvfb.start());
    std::string error;
    ASSERT_TRUE(plat::x11::start_windows(xvfb.display(), &error)) << error;
    checker = XOpenDisplay(xvfb.display().c_str());
    ASSERT_NE(checker, nullptr);
    g_chars.clear();
    g_closed = false;
    WNDCLASS wc{};
    wc.lpfnWndProc = text_proc;
    wc.hbrBackground = GetStockObject(WHITE_BRUSH);
    wc.lpszClassName = "drawn";
    RegisterClass(&wc);
  }
  void TearDown() override {
    plat::ui_stop();
    if (checker) XCloseDisplay(checker);
  }

  // Runs the program's loop (messages, the drawing) until done says so, or 10 s.
  bool pump_until(const std::function<bool()> &done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
      MSG m;
      while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessage(&m);
      }
      plat::ui_present();
      XSync(checker, False);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  // The program's X window whose WM_NAME is title.
  Window x_window(const std::string &title) {
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    Window found = None;
    if (XQueryTree(checker, DefaultRootWindow(checker), &root, &parent, &children, &count)) {
      for (unsigned i = 0; i < count && found == None; ++i) {
        char *name = nullptr;
        if (XFetchName(checker, children[i], &name) && name) {
          if (title == name) found = children[i];
          XFree(name);
        }
      }
      if (children) XFree(children);
    }
    return found;
  }

  std::string property(Window w, const char *name) {
    Atom type;
    int format;
    unsigned long count = 0, after;
    unsigned char *data = nullptr;
    std::string text;
    if (XGetWindowProperty(checker, w, XInternAtom(checker, name, False), 0, 1024, False,
                           AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
        data)
      text.assign(reinterpret_cast<char *>(data), count);
    if (data) XFree(data);
    return text;
  }

  // The cell size: the resize increments the window gives its window manager.
  void cell_size(Window w, int *width, int *height) {
    XSizeHints hints{};
    long supplied = 0;
    XGetWMNormalHints(checker, w, &hints, &supplied);
    *width = hints.width_inc;
    *height = hints.height_inc;
  }

  // How many pixels of the cell differ from its top left pixel (the background).
  int ink_in_cell(Window w, int column, int row) {
    int cw = 0, ch = 0;
    cell_size(w, &cw, &ch);
    XImage *image = XGetImage(checker, w, column * cw, row * ch, static_cast<unsigned>(cw),
                              static_cast<unsigned>(ch), AllPlanes, ZPixmap);
    if (!image) return -1;
    const unsigned long background = XGetPixel(image, 0, 0);
    int ink = 0;
    for (int y = 0; y < ch; ++y)
      for (int x = 0; x < cw; ++x) ink += XGetPixel(image, x, y) != background;
    XDestroyImage(image);
    return ink;
  }

  HWND show(const char *title, int x, int y, int width, int height) {
    HWND h =
        CreateWindow("drawn", title, WS_OVERLAPPEDWINDOW, x, y, width, height, 0, 0, 0, nullptr);
    ShowWindow(h, SW_SHOWNORMAL);
    UpdateWindow(h);
    return h;
  }

  testsupport::Xvfb xvfb;
  Display *checker = nullptr;
};

TEST_F(LayerOnX11, AWindowIsAnXWindowWithItsTitleItsClassAndItsCellsInPixels) {
  HWND h = show("Caf\xE9", 2, 2, 30, 8);
  Window w = None;
  ASSERT_TRUE(pump_until([&] { return (w = x_window("Caf\xE9")) != None; }));
  EXPECT_EQ(property(w, "_NET_WM_NAME"), "Caf\xC3\xA9");
  XClassHint hint{};
  ASSERT_TRUE(XGetClassHint(checker, w, &hint));
  EXPECT_STREQ(hint.res_name, "morix");
  XFree(hint.res_name);
  XFree(hint.res_class);
  EXPECT_NE(property(w, "WM_PROTOCOLS"), "") << "the window manager may ask it to close";

  // The window shows its client area (the window manager draws the caption and border): the
  // client's first cells hold "Hello", the cells after it nothing.
  int cw = 0, ch = 0;
  cell_size(w, &cw, &ch);
  ASSERT_GT(cw, 0);
  XWindowAttributes a{};
  ASSERT_TRUE(pump_until([&] { return ink_in_cell(w, 0, 0) > 0; }));
  XGetWindowAttributes(checker, w, &a);
  EXPECT_EQ(a.width, 28 * cw);
  EXPECT_EQ(a.height, 6 * ch);
  for (int column = 0; column < 5; ++column) EXPECT_GT(ink_in_cell(w, column, 0), 0) << column;
  for (int column = 6; column < 28; ++column) EXPECT_EQ(ink_in_cell(w, column, 0), 0) << column;
  EXPECT_EQ(ink_in_cell(w, 0, 3), 0);
  DestroyWindow(h);
  EXPECT_TRUE(pump_until([&] { return x_window("Caf\xE9") == None; }));
}

TEST_F(LayerOnX11, TheDisplayMovesClosesAndTypesIntoTheWindow) {
  HWND h = show("Moved", 2, 2, 30, 8);
  Window w = None;
  ASSERT_TRUE(pump_until([&] { return (w = x_window("Moved")) != None; }));
  int cw = 0, ch = 0;
  cell_size(w, &cw, &ch);

  // A move by the person (here without a window manager: the window itself) moves the layer's
  // window with it, its frame around the part shown.
  XMoveWindow(checker, w, 20 * cw, 10 * ch);
  RECT r{};
  EXPECT_TRUE(pump_until([&] {
    GetWindowRect(h, &r);
    return r.left == 19 && r.top == 9;
  })) << r.left
      << "," << r.top;

  // Keys typed into it while it has the focus reach its procedure as characters.
  XSetInputFocus(checker, w, RevertToParent, CurrentTime);
  EXPECT_TRUE(pump_until([&] { return GetFocus() == h; }));
  const KeyCode a = XKeysymToKeycode(checker, XK_a);
  XTestFakeKeyEvent(checker, a, True, 0);
  XTestFakeKeyEvent(checker, a, False, 15);
  EXPECT_TRUE(pump_until([&] { return g_chars == std::vector<uint16_t>{'a'}; }));

  // The window manager's close is the layer's close.
  testsupport::send_delete_window(checker, w);
  EXPECT_TRUE(pump_until([&] { return g_closed && !IsWindow(h); }));
  EXPECT_TRUE(pump_until([&] { return x_window("Moved") == None; }));
}

}  // namespace

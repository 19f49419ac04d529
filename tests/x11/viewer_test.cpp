// The viewer on the X display: started from no terminal (as a desktop launcher starts it) it opens
// its window there, shows the file, opens a macro's view, and ends when the window manager closes
// it.

#include "tests/x11/morix_fixture.h"

namespace x11test {
namespace {

class ViewerOnX11 : public MorixOnDesktops {
 protected:
  // The distinct colours of a window's pixels: a window whose cells hold text shows at least its
  // background and its text.
  size_t colours_of(Window w) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(checker, w, &a)) return 0;
    XImage *image = XGetImage(checker, w, 0, 0, static_cast<unsigned>(a.width),
                              static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    if (!image) return 0;
    std::vector<unsigned long> seen;
    for (int y = 0; y < a.height; y += 2)
      for (int x = 0; x < a.width; x += 2) {
        const unsigned long p = XGetPixel(image, x, y);
        if (std::find(seen.begin(), seen.end(), p) == seen.end()) seen.push_back(p);
      }
    XDestroyImage(image);
    return seen.size();
  }

  // A window of morix whose title begins with prefix, or None.
  Window morix_window_starting(const std::string &prefix) {
    Window found = None;
    testsupport::eventually([&] {
      Window root, parent, *children = nullptr;
      unsigned count = 0;
      std::vector<Window> todo{DefaultRootWindow(checker)};
      while (!todo.empty() && found == None) {
        const Window w = todo.back();
        todo.pop_back();
        char *name = nullptr;
        if (XFetchName(checker, w, &name) && name) {
          if (std::string(name).rfind(prefix, 0) == 0) found = w;
          XFree(name);
        }
        if (XQueryTree(checker, w, &root, &parent, &children, &count)) {
          for (unsigned i = 0; i < count; ++i) todo.push_back(children[i]);
          if (children) XFree(children);
        }
      }
      return found != None;
    });
    return found;
  }
};

TEST_P(ViewerOnX11, OpensItsWindowShowsAMacroAndClosesFromTheWindowManager) {
  std::vector<mc::Event> greet{mc::mouse_mode(MS_SCREEN_COORDS)};
  tap(greet, 'O', 0x18, 0);
  define({{greet, VK_F8, "", "Greet"}});
  testsupport::Child viewer;
  ASSERT_TRUE(viewer.start(MORIXFV_PATH, {file}, out(), err()));
  const Window main = wait_for_focused_box("Morix - File View");
  ASSERT_NE(main, None) << read_text(err());
  EXPECT_GE(colours_of(main), 2u) << "the list is drawn";

  // Enter examines the macro under the cursor, in a window of its own.
  hardware.tap(XK_Return);
  const Window view = morix_window_starting("Morix - Macro View - Greet");
  ASSERT_NE(view, None) << read_text(err());
  EXPECT_GE(colours_of(view), 2u);

  testsupport::send_delete_window(checker, main);
  EXPECT_EQ(viewer.wait(), 0) << read_text(err());
  EXPECT_TRUE(testsupport::eventually([&] { return morix_window("Morix - File View") == None; }));
}

TEST_P(ViewerOnX11, TheCommandLineChoosesTheTerminalOrTheDisplay) {
  define({});
  struct Case {
    std::vector<std::string> args;
    int code;
    const char *said;
  } cases[] = {
      {{"--terminal", file}, 1, "must be a terminal"},
      {{"--x11", "--terminal", file}, 2, "exclude each other"},
      {{"--x11", "--display-is-not-an-option"}, 2, "unrecognized option"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args[0]);
    testsupport::Child viewer;
    ASSERT_TRUE(viewer.start(MORIXFV_PATH, c.args, out(), err()));
    EXPECT_EQ(viewer.wait(), c.code);
    EXPECT_NE(read_text(err()).find(c.said), std::string::npos) << read_text(err());
  }
}

INSTANTIATE_TEST_SUITE_P(Desktops, ViewerOnX11, ::testing::Values(false, true), desktop_name);

}  // namespace
}  // namespace x11test

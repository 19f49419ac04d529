// The font the layer's windows are drawn in on X11 (platform/x11_drawing/cell_font.cpp): what it
// leaves behind when its display closes.
// gtest comes before the X headers, whose None macro it cannot take.
// clang-format off
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>

#include "platform/x11_drawing/cell_font.h"
#include "tests/support/xvfb.h"
#include <X11/extensions/Xrender.h>
// clang-format on

namespace {

// A display whose text was drawn through the cell font, then closed: a display opened afterwards
// at the same address (as when the desktop starts again in the same program) still draws through
// XRender, not in the client. Xft frees its cached font as the display closes, through XRender;
// had XRender forgotten the display already, it would take it for a new one and keep its data for
// whatever display later comes to the same address.
TEST(CellFont, ADisplayOpenedLaterAtTheSameAddressStillHasRender) {
  if (testsupport::xvfb_path().empty()) GTEST_SKIP() << "Xvfb is not installed";
  testsupport::Xvfb xvfb;
  ASSERT_TRUE(xvfb.start());
  Display *first = XOpenDisplay(xvfb.display().c_str());
  ASSERT_NE(first, nullptr);
  const int screen = DefaultScreen(first);
  {
    plat::x11::CellFont font(first, screen);
    ASSERT_TRUE(font.open("monospace"));
    const Pixmap pixmap = XCreatePixmap(first, DefaultRootWindow(first), 200, 50,
                                        static_cast<unsigned>(DefaultDepth(first, screen)));
    XftDraw *draw =
        XftDrawCreate(first, pixmap, DefaultVisual(first, screen), DefaultColormap(first, screen));
    const char text[] = "Macro 1";
    XftDrawString8(draw, &font.colour(0xFFFFFF), font.font(), 0, font.ascent(),
                   reinterpret_cast<const FcChar8 *>(text), sizeof text - 1);
    XSync(first, False);
    XftDrawDestroy(draw);
    XFreePixmap(first, pixmap);
  }
  const auto address = reinterpret_cast<uintptr_t>(first);
  XCloseDisplay(first);

  // A child opens displays until one comes to the first one's address (the memory, and what the
  // libraries keep, are the parent's), and says whether XRender has a format for its visual. With
  // the closed display's data XRender may also wait for a reply that never comes: the child is
  // given ten seconds.
  enum { kRender = 0, kNoFormat = 1, kNotReused = 2 };
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    for (int i = 0; i < 16; ++i) {
      Display *d = XOpenDisplay(xvfb.display().c_str());
      if (!d) break;
      // One opened elsewhere stays open, so that the next comes to another address.
      if (reinterpret_cast<uintptr_t>(d) != address) continue;
      _exit(XRenderFindVisualFormat(d, DefaultVisual(d, DefaultScreen(d))) ? kRender : kNoFormat);
    }
    _exit(kNotReused);
  }
  int status = 0;
  bool ended = false;
  for (int i = 0; i < 1000 && !ended; ++i) {
    ended = waitpid(child, &status, WNOHANG) == child;
    if (!ended) usleep(10 * 1000);
  }
  if (!ended) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
  ASSERT_TRUE(ended) << "XRender's first request on the display opened again got no reply";
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kNotReused)
    GTEST_SKIP() << "no display was opened at the first one's address (a sanitizer's allocator)";
  EXPECT_EQ(WEXITSTATUS(status), kRender) << "XRender kept the closed display's data";
}

}  // namespace

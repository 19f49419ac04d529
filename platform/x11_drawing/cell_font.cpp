#include "platform/x11_drawing/cell_font.h"

#include <X11/extensions/Xrender.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>

#include "platform/profile.h"

namespace plat::x11 {

CellFont::~CellFont() {
  Visual *visual = DefaultVisual(display_, screen_);
  Colormap map = DefaultColormap(display_, screen_);
  for (auto &[rgb, c] : colours_) XftColorFree(display_, visual, map, &c);
  if (font_) XftFontClose(display_, font_);
}

bool CellFont::open(const std::string &pattern) {
  // Xft loads the configuration only once in a program; it may have been released since.
  if (!FcInit()) return false;
  // XCloseDisplay runs the extensions' close hooks newest first, and Xft's frees the fonts it still
  // caches through XRender. Were XRender's hook run before it, XRender would take the closing
  // display for a new one and keep its data, and a display opened later at the same address (the
  // desktop started again) would find no picture format for its visual there: Xft would then draw
  // every glyph in the client (XGetImage, blend, XPutImage), several times slower. So XRender is
  // hooked first, Xft after it.
  int event_base = 0, error_base = 0;
  XRenderQueryExtension(display_, &event_base, &error_base);
  for (const std::string &name : {pattern, std::string("monospace")}) {
    if (name.empty()) continue;
    font_ = XftFontOpenName(display_, screen_, name.c_str());
    if (font_) break;
  }
  if (!font_) return false;
  // A cell is as wide as the font's widest advance among the characters drawn in it: a proportional
  // font named by mistake still keeps its characters apart.
  XGlyphInfo m{};
  XftTextExtents8(display_, font_, reinterpret_cast<const FcChar8 *>("M"), 1, &m);
  width_ = std::max<int>(1, m.xOff);
  ascent_ = font_->ascent;
  height_ = std::max(1, font_->ascent + font_->descent);
  return true;
}

const XftColor &CellFont::colour(COLORREF c) {
  auto it = colours_.find(c);
  if (it != colours_.end()) return it->second;
  XRenderColor rc{};
  rc.red = static_cast<unsigned short>((c & 0xFF) * 0x101);
  rc.green = static_cast<unsigned short>(((c >> 8) & 0xFF) * 0x101);
  rc.blue = static_cast<unsigned short>(((c >> 16) & 0xFF) * 0x101);
  rc.alpha = 0xFFFF;
  XftColor x{};
  XftColorAllocValue(display_, DefaultVisual(display_, screen_), DefaultColormap(display_, screen_),
                     &rc, &x);
  return colours_.emplace(c, x).first->second;
}

void release_font_configuration() {
  FcFini();
}

std::string profile_font() {
  char text[256] = {};
  GetProfileString("Morix", "Font", "monospace", text, sizeof text);
  return text;
}

}  // namespace plat::x11

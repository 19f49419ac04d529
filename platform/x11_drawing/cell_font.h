// The monospace font the layer's cells are drawn in on an X display: one Xft font, the size of a
// cell, and the colours as Xft wants them.
#pragma once

#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>

#include <string>
#include <unordered_map>

#include "platform/types.h"

namespace plat::x11 {

class CellFont {
 public:
  CellFont(Display *display, int screen) : display_(display), screen_(screen) {}
  ~CellFont();
  CellFont(const CellFont &) = delete;
  CellFont &operator=(const CellFont &) = delete;

  // Opens the font named by a fontconfig pattern ("monospace", "DejaVu Sans Mono:size=12"); Xft
  // applies the display's Xft.dpi. An empty or unknown name falls back to "monospace". False when
  // no font at all can be opened.
  bool open(const std::string &pattern);
  XftFont *font() const { return font_; }
  int width() const { return width_; }  // pixels of a cell
  int height() const { return height_; }
  int ascent() const { return ascent_; }
  // The Xft colour of a COLORREF, allocated on first use.
  const XftColor &colour(COLORREF c);

 private:
  Display *display_;
  int screen_;
  XftFont *font_ = nullptr;
  int width_ = 0, height_ = 0, ascent_ = 0;
  std::unordered_map<COLORREF, XftColor> colours_;
};

// The font pattern of the profile's Font key in the [Morix] section, "monospace" without one.
std::string profile_font();

// Frees fontconfig's configuration, which the first font loads, once the display the fonts were
// opened on is closed (Xft lets go of them only then); the next font loads it again.
void release_font_configuration();

}  // namespace plat::x11

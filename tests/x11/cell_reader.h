// Reads what a window of morix shows the person, from the window's pixels: each cell of the window
// is matched against the characters of the same font drawn in the cell's own colours, the way
// morix draws them (Xft, a character at its cell's left edge on the font's baseline). A cell of one
// colour is a blank; a cell whose ink matches no printable ASCII character reads '?'.
//
// In a GoogleTest file, include this after <gtest/gtest.h>: X.h's None macro breaks gtest's None
// type.
#pragma once

#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace x11test {

class CellReader {
 public:
  // The pixels of a window as they were read.
  struct Image {
    int width = 0, height = 0;
    std::vector<unsigned long> pixels;  // 0xRRGGBB, row by row
    unsigned long at(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
  };

  explicit CellReader(Display *display) : display_(display), screen_(DefaultScreen(display)) {}
  ~CellReader() {
    if (font_) XftFontClose(display_, font_);
  }
  CellReader(const CellReader &) = delete;
  CellReader &operator=(const CellReader &) = delete;

  // Opens the font morix draws in when its profile names none; false when there is none. The
  // fontconfig configuration it loads is freed with FcFini() once the display is closed.
  bool open(const std::string &pattern = "monospace") {
    if (!FcInit()) return false;  // Xft loads it only once in a program
    // Xft frees the fonts it keeps for later when the display closes, through the RENDER extension,
    // whose own record of the display is gone by then and comes back for good: a later display at
    // the same address would be taken for this one. Fonts kept for nothing, nothing to free then.
    if (FcPattern *defaults = FcPatternCreate()) {
      FcPatternAddInteger(defaults, XFT_MAX_UNREF_FONTS, 0);
      XftDefaultSet(display_, defaults);
    }
    font_ = XftFontOpenName(display_, screen_, pattern.c_str());
    if (!font_) return false;
    XGlyphInfo m{};
    XftTextExtents8(display_, font_, reinterpret_cast<const FcChar8 *>("M"), 1, &m);
    width_ = std::max<int>(1, m.xOff);
    height_ = std::max(1, font_->ascent + font_->descent);
    ascent_ = font_->ascent;
    return true;
  }
  int cell_width() const { return width_; }
  int cell_height() const { return height_; }

  // The window's pixels now; an empty image when it is gone or not shown.
  Image image(Window window) const {
    Image out;
    auto *old = XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
    XWindowAttributes a{};
    XImage *image = nullptr;
    if (XGetWindowAttributes(display_, window, &a) && a.map_state == IsViewable)
      image = XGetImage(display_, window, 0, 0, static_cast<unsigned>(a.width),
                        static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    XSync(display_, False);
    XSetErrorHandler(old);
    if (!image) return out;
    out.width = a.width;
    out.height = a.height;
    out.pixels.reserve(static_cast<size_t>(a.width * a.height));
    for (int y = 0; y < a.height; ++y)
      for (int x = 0; x < a.width; ++x) out.pixels.push_back(XGetPixel(image, x, y) & 0xFFFFFF);
    XDestroyImage(image);
    return out;
  }

  // The colour most of a cell's pixels have.
  unsigned long background(const Image &image, int column, int row) const {
    std::map<unsigned long, int> count;
    for_each_pixel(column, row, [&](int x, int y) { ++count[image.at(x, y)]; });
    return std::max_element(count.begin(), count.end(),
                            [](const auto &a, const auto &b) { return a.second < b.second; })
        ->first;
  }

  // How many pixels of a cell are not its background: the ink of its character.
  int ink(const Image &image, int column, int row) const {
    const unsigned long bg = background(image, column, row);
    int n = 0;
    for_each_pixel(column, row, [&](int x, int y) { n += image.at(x, y) != bg; });
    return n;
  }

  // The text of the window, one string of its columns for each row of cells.
  std::vector<std::string> rows(const Image &image) {
    std::vector<std::string> out;
    const int columns = image.width / width_, count = image.height / height_;
    for (int row = 0; row < count; ++row) {
      std::string line;
      for (int column = 0; column < columns; ++column) line.push_back(read(image, column, row));
      out.push_back(line);
    }
    return out;
  }
  std::vector<std::string> rows(Window window) { return rows(image(window)); }

 private:
  // The ink of a cell: one bit for each pixel that is not the cell's background.
  using Mask = std::vector<uint64_t>;
  struct Glyphs {
    std::vector<Mask> plain, underlined;  // each character's, from ' '
  };
  static constexpr int kFirst = 0x20, kLast = 0x7E;

  template <typename Fn>
  void for_each_pixel(int column, int row, Fn fn) const {
    for (int y = row * height_; y < (row + 1) * height_; ++y)
      for (int x = column * width_; x < (column + 1) * width_; ++x) fn(x, y);
  }

  static int distance(unsigned long a, unsigned long b) {
    int d = 0;
    for (int shift : {0, 8, 16}) {
      const int c = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
      d += c * c;
    }
    return d;
  }

  XftColor colour(unsigned long rgb) const {
    XRenderColor rc{};
    rc.red = static_cast<unsigned short>(((rgb >> 16) & 0xFF) * 0x101);
    rc.green = static_cast<unsigned short>(((rgb >> 8) & 0xFF) * 0x101);
    rc.blue = static_cast<unsigned short>((rgb & 0xFF) * 0x101);
    rc.alpha = 0xFFFF;
    XftColor c{};
    XftColorAllocValue(display_, DefaultVisual(display_, screen_),
                       DefaultColormap(display_, screen_), &rc, &c);
    return c;
  }

  // Every printable character drawn in fg on bg, plain and underlined, as morix draws a cell.
  const Glyphs &glyphs(unsigned long fg, unsigned long bg) {
    auto it = glyphs_.find({fg, bg});
    if (it != glyphs_.end()) return it->second;
    const int count = kLast - kFirst + 1;
    const auto w = static_cast<unsigned>(count * width_), h = static_cast<unsigned>(2 * height_);
    Pixmap pixmap = XCreatePixmap(display_, RootWindow(display_, screen_), w, h,
                                  static_cast<unsigned>(DefaultDepth(display_, screen_)));
    XftDraw *draw = XftDrawCreate(display_, pixmap, DefaultVisual(display_, screen_),
                                  DefaultColormap(display_, screen_));
    XftColor f = colour(fg), b = colour(bg);
    XftDrawRect(draw, &b, 0, 0, w, h);
    for (int i = 0; i < count; ++i) {
      for (int line = 0; line < 2; ++line) {
        XftCharSpec spec{static_cast<FcChar32>(kFirst + i), static_cast<short>(i * width_),
                         static_cast<short>(line * height_ + ascent_)};
        if (line == 1)
          XftDrawRect(draw, &f, i * width_, line * height_ + ascent_ + 1,
                      static_cast<unsigned>(width_), 1);
        if (kFirst + i != ' ') XftDrawCharSpec(draw, &f, font_, &spec, 1);
      }
    }
    XImage *image = XGetImage(display_, pixmap, 0, 0, w, h, AllPlanes, ZPixmap);
    Glyphs g;
    for (int i = 0; i < count; ++i) {
      for (int line = 0; line < 2; ++line) {
        Mask mask(mask_words(), 0);
        size_t bit = 0;
        for (int y = line * height_; y < (line + 1) * height_; ++y)
          for (int x = i * width_; x < (i + 1) * width_; ++x, ++bit)
            if ((XGetPixel(image, x, y) & 0xFFFFFF) != bg)
              mask[bit / 64] |= uint64_t{1} << (bit % 64);
        (line ? g.underlined : g.plain).push_back(std::move(mask));
      }
    }
    XDestroyImage(image);
    XftColorFree(display_, DefaultVisual(display_, screen_), DefaultColormap(display_, screen_),
                 &f);
    XftColorFree(display_, DefaultVisual(display_, screen_), DefaultColormap(display_, screen_),
                 &b);
    XftDrawDestroy(draw);
    XFreePixmap(display_, pixmap);
    return glyphs_.emplace(std::make_pair(fg, bg), std::move(g)).first->second;
  }

  size_t mask_words() const { return static_cast<size_t>(width_ * height_ + 63) / 64; }

  char read(const Image &image, int column, int row) {
    const unsigned long bg = background(image, column, row);
    // The character's colour: its ink at its darkest (or brightest), where the glyph covers the
    // pixel whole.
    unsigned long fg = bg;
    Mask mask(mask_words(), 0);
    std::string key;  // the cell's pixels, for the cells read before
    size_t bit = 0;
    for_each_pixel(column, row, [&](int x, int y) {
      const unsigned long p = image.at(x, y);
      key.append(reinterpret_cast<const char *>(&p), sizeof p);
      if (p != bg) mask[bit / 64] |= uint64_t{1} << (bit % 64);
      ++bit;
      if (distance(p, bg) > distance(fg, bg)) fg = p;
    });
    if (fg == bg) return ' ';
    if (auto it = read_before_.find(key); it != read_before_.end()) return it->second;
    const Glyphs &g = glyphs(fg, bg);
    int best = -1;
    int best_distance = width_ * height_ + 1;
    for (const auto *set : {&g.plain, &g.underlined}) {
      for (size_t i = 0; i < set->size(); ++i) {
        int d = 0;
        for (size_t w = 0; w < mask.size(); ++w) d += std::popcount(mask[w] ^ (*set)[i][w]);
        if (d < best_distance) {
          best_distance = d;
          best = static_cast<int>(i);
        }
      }
    }
    int inked = 0;
    for (uint64_t w : mask) inked += std::popcount(w);
    // Antialiasing in other colours may differ at the glyph's faintest edges, never by much.
    const char c =
        best < 0 || best_distance > std::max(3, inked / 8) ? '?' : static_cast<char>(kFirst + best);
    read_before_.emplace(std::move(key), c);
    return c;
  }

  Display *display_;
  int screen_;
  XftFont *font_ = nullptr;
  int width_ = 0, height_ = 0, ascent_ = 0;
  std::map<std::pair<unsigned long, unsigned long>, Glyphs> glyphs_;
  std::unordered_map<std::string, char> read_before_;
};

}  // namespace x11test

// The headless backend: a screen in memory, input typed in by tests.
#include "platform/window/headless.h"

#include "platform/vk.h"
#include "platform/window/backend.h"

namespace plat {

namespace {
class Headless : public win::Backend {
 public:
  // No device: input comes only from a test, which queues it before a loop runs or from the idle
  // hook.
  bool wait_input() override { return false; }
  // Its screen is read by the tests and the scripts that drive it.
  bool shows_windows() const override { return true; }
};
}  // namespace

void ui_start_headless(int columns, int rows) {
  win::set_backend(nullptr);
  win::reset_window_layer(columns, rows);
  win::set_backend(std::make_unique<Headless>());
}

}  // namespace plat

namespace plat::headless {

namespace {
void queue(InputEvent::Kind kind, uint16_t vk, int x = 0, int y = 0) {
  queue_input_event(device_event(kind, vk, x, y));
}
}  // namespace

void key_down(uint16_t vk) {
  queue(InputEvent::KeyDown, vk);
}
void key_up(uint16_t vk) {
  queue(InputEvent::KeyUp, vk);
}

void key(uint16_t vk, unsigned modifiers) {
  if (modifiers & SHIFT) key_down(VK_SHIFT);
  if (modifiers & CTRL) key_down(VK_CONTROL);
  if (modifiers & ALT) key_down(VK_MENU);
  key_down(vk);
  key_up(vk);
  if (modifiers & ALT) key_up(VK_MENU);
  if (modifiers & CTRL) key_up(VK_CONTROL);
  if (modifiers & SHIFT) key_up(VK_SHIFT);
}

void type(const std::string &text) {
  for (unsigned char c : text) {
    uint16_t vk;
    bool shift, ctrl;
    if (win::char_key(c, &vk, &shift, &ctrl)) {
      key(vk, (shift ? unsigned{SHIFT} : 0u) | (ctrl ? unsigned{CTRL} : 0u));
    } else {
      InputEvent e{};
      e.kind = InputEvent::Char;
      e.ch = c;
      queue_input_event(e);
    }
  }
}

void mouse_down(int x, int y) {
  queue(InputEvent::MouseDown, VK_LBUTTON, x, y);
}
void mouse_up(int x, int y) {
  queue(InputEvent::MouseUp, VK_LBUTTON, x, y);
}
void mouse_move(int x, int y) {
  queue(InputEvent::MouseMove, 0, x, y);
}

void wheel(int x, int y, int notches) {
  InputEvent e = device_event(InputEvent::MouseMove, 0, x, y);
  e.wheel = static_cast<int8_t>(notches);
  queue_input_event(e);
}

void click(int x, int y) {
  mouse_down(x, y);
  mouse_up(x, y);
}

void double_click(int x, int y) {
  click(x, y);
  click(x, y);
}

Cell cell(int x, int y) {
  const Cell *cells = screen_cells();
  if (x < 0 || y < 0 || x >= screen_columns() || y >= screen_rows()) return Cell{};
  return cells[static_cast<size_t>(y * screen_columns() + x)];
}

std::string text_at(int x, int y, int count) {
  std::string row = screen_row(y);
  if (x < 0 || x >= static_cast<int>(row.size()) || count <= 0) return "";
  return row.substr(static_cast<size_t>(x), static_cast<size_t>(count));
}

POINT find(const std::string &text) {
  for (int y = 0; y < screen_rows(); ++y) {
    size_t at = screen_row(y).find(text);
    if (at != std::string::npos) return POINT{static_cast<int16_t>(at), static_cast<int16_t>(y)};
  }
  return POINT{-1, -1};
}

}  // namespace plat::headless

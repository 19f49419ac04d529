// Shared state of the window layer. Not for use outside platform/window: backends see backend.h.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/messages.h"
#include "platform/types.h"
#include "platform/vk.h"
#include "platform/window/backend.h"
#include "platform/window/dialog.h"
#include "platform/window/menu.h"
#include "platform/window/wconst.h"
#include "platform/window/window.h"

namespace plat::input {
class Seat;
}

namespace plat::win {

struct WndClass {
  WNDCLASS wc;
  std::string name;
};

struct ScrollBar {
  int16_t min = 0, max = 100, pos = 0;
};

struct MenuItem {
  std::string text;  // as given, with & and backspace
  uint16_t id = 0;
  uint16_t flags = 0;
  HMENU popup = 0;
};

struct Menu {
  std::vector<MenuItem> items;
};

struct DialogState {
  DLGPROC proc = nullptr;
  bool ended = false;
  int16_t result = 0;
};
struct ControlState {
  virtual ~ControlState() = default;
};

struct Wnd {
  HWND handle = 0;
  WndClass *cls = nullptr;
  WNDPROC proc = nullptr;
  uint32_t style = 0;
  uint32_t ex_style = 0;  // WS_EX_*
  HWND parent = 0;        // children only
  HWND owner = 0;         // popups and overlapped windows
  HINSTANCE instance = 0;
  std::string text;
  HMENU menu = 0;
  int16_t id = 0;
  RECT rect{};         // top-level: screen cells; child: parent's client cells
  RECT normal_rect{};  // before minimising or maximising
  // Fitted to a screen too small for it (keep_on_screen): wanted is where the window (its normal
  // rectangle when minimised or maximised) was placed, and it goes back there as the screen grows.
  bool fitted = false;
  RECT wanted{};
  // The rows of the menu bar, for the window width they were counted for (menus do not change).
  mutable int menu_rows = 1, menu_rows_width = -1;
  bool visible = false, enabled = true, iconic = false, zoomed = false;
  bool redraw = true;  // WM_SETREDRAW
  bool destroying = false;
  std::vector<WORD> words;
  ScrollBar bars[2];
  // Pending paint of the client area, in client cells.
  bool invalid = false;
  bool erase = false;
  RECT update{};
  // Backing store of a top-level window: its whole rectangle, row-major.
  std::vector<Cell> store;
  int store_w = 0, store_h = 0;
  std::vector<HWND> children;  // bottom first
  std::unique_ptr<DialogState> dialog;
  std::unique_ptr<ControlState> control;
  HWND last_focus = 0;  // focus to give back when the window is activated again
};

// Client area of a window within its own window rectangle.
struct Frame {
  bool border = false;  // one cell each side; the caption sits on the top border
  bool caption = false;
  bool menu_bar = false;  // row under the top border
  bool vscroll = false, hscroll = false;
  RECT client{};  // relative to the window's top left corner
};

struct MenuTracking {
  bool active = false;
  HWND hwnd = 0;
  HMENU bar = 0;
  int bar_item = -1;    // highlighted item of the bar
  bool open = false;    // its popup is shown
  int popup_item = -1;  // highlighted item of the popup
  HMENU system = 0;     // the system menu shown instead of the bar's popups
};

struct ScrollDrag {
  HWND hwnd = 0;
  int16_t bar = -1;
  bool thumb = false;  // dragging the thumb (else a pressed arrow or page area)
  int16_t track_pos = 0;
};

struct FrameDrag {
  HWND hwnd = 0;
  bool size = false;  // resizing by the corner, else moving by the caption
  int16_t start_x = 0, start_y = 0;
  RECT start_rect{};
  bool keyboard = false;  // moved or sized by the arrow keys (system menu Move, Size)
  // The window's fitting as the drag began, for Escape to put back with its rectangle.
  bool was_fitted = false;
  RECT was_wanted{};
};

struct State {
  bool started = false;
  std::unique_ptr<Backend> backend;
  int cols = 80, rows = 25;
  std::vector<std::unique_ptr<WndClass>> classes;
  std::vector<std::unique_ptr<Wnd>> wnds;  // index = handle
  HWND next_handle = 1;
  std::vector<HWND> zorder;  // top-level windows, bottom first
  std::deque<MSG> posted;
  std::deque<InputEvent> input;
  bool quit = false;
  int16_t quit_code = 0;
  HWND focus = 0, active = 0, capture = 0, sysmodal = 0;
  std::vector<HWND> sysmodal_stack;
  std::vector<std::unique_ptr<Menu>> menus;  // index = handle
  // Caret.
  HWND caret_owner = 0;
  int16_t caret_x = 0, caret_y = 0, caret_w = 1, caret_h = 1;
  int caret_hidden = 1;  // shown while 0
  // Cursor.
  HCURSOR cursor = 1;
  int16_t cursor_count = 0;
  POINT pointer{0, 0};
  // Current message.
  DWORD msg_time = 0;
  // Double clicks.
  HWND last_click_hwnd = 0;
  uint32_t last_click_time = 0;
  int16_t last_click_x = -1000, last_click_y = -1000;
  uint16_t last_click_button = 0;
  MenuTracking menu;
  ScrollDrag scroll;
  FrameDrag drag;
  // Screen.
  std::vector<Cell> screen;
  bool screen_dirty = true;
  uint64_t revision = 0;  // counts the changes of what is shown
  // On a desktop that frames each top-level window: one of the layer's windows has the device's
  // focus, so the focus and the active window are the layer's own, not another program's.
  bool own_window_focused = false;
  int cell_pixels_x = 1, cell_pixels_y = 1;  // a cell's size on the device
  // The characters a real display's layout typed with the keys delivered, by virtual key, for
  // TranslateMessage to give instead of the US keyboard's.
  std::deque<std::pair<uint16_t, uint16_t>> device_chars;
  std::function<bool()> idle;
  int listbox_capacity = 0;
  bool suppress_activate_focus = false;
  bool alt_alone = false;  // Alt went down and no other key since: its release opens the menu bar
  uint16_t close_vk = 0;   // the close key (ui_set_close_key), 0: none
  uint8_t close_modifiers = 0;
};

State &state();
void ensure_started();
Wnd *get(HWND h);  // null when h is not a window
HWND top_level(HWND h);
bool is_child_style(const Wnd *w);
bool is_descendant(HWND ancestor, HWND h);  // h is ancestor or below it
void mark_dirty();
constexpr int kMaxWindowCells = 1024;  // largest width or height of a window
RECT make_rect(int x, int y, int width, int height);

// Geometry.
Frame frame_of(const Wnd *w);
RECT screen_rect(const Wnd *w);     // window rectangle in screen cells
POINT client_origin(const Wnd *w);  // screen cell of client 0,0
RECT client_screen_rect(
    const Wnd *w);  // client area in screen cells, clipped by ancestors' clients
Cell *store_cell(Wnd *top, int sx,
                 int sy);  // cell of the top-level store at a screen cell, or null
void resize_store(Wnd *w);

// Colours.
COLORREF sys_color(int16_t index);
COLORREF brush_color(HBRUSH brush, bool *valid);

// Drawing helpers for the system (non-client area, controls), in client cells of w.
void put_text(Wnd *w, int x, int y, const std::string &text, COLORREF fg, COLORREF bg,
              int width = -1, bool mnemonics = false);
void put_cell(Wnd *w, int x, int y, uint16_t ch, COLORREF fg, COLORREF bg, uint8_t attr = 0);
void fill(Wnd *w, const RECT &r, COLORREF bg);
void paint_nonclient(Wnd *w);
void compose();

// Menus.
Menu *get_menu(HMENU h);
int menu_bar_hit(Wnd *w, int sx, int sy);  // item index at a screen cell of the menu bar, -1 none
void menu_begin(HWND hwnd, int item, bool open);
void system_menu_begin(HWND hwnd);
bool frame_drag_key(const InputEvent &ev);  // consumed while moving or sizing by keys
// The person starts moving or sizing a window by its frame (WM_ENTERSIZEMOVE), and ends it
// (WM_EXITSIZEMOVE; nothing when the window has gone).
void begin_frame_drag(const FrameDrag &drag);
void end_frame_drag();
void menu_end();
bool menu_key(const InputEvent &ev);    // consumed while tracking
bool menu_mouse(const InputEvent &ev);  // consumed while tracking
void menu_draw_overlay();
// The open popup's box in screen cells, border included; false when no popup is open.
bool menu_popup_box(RECT *box);
// Where each menu-bar item stands: its window-relative column, the row of the bar (0 first) and its
// width. A bar too wide for its window goes on over more rows; the right-aligned items end the
// last one.
struct BarSlot {
  int x, row, width;
};
std::vector<BarSlot> menu_bar_layout(const Wnd *w);
int menu_bar_rows(const Wnd *w);  // 1 and more, for a window with a menu
// Into the window's store, from its first row (relative to the window).
void draw_menu_bar(Wnd *w, int row);
const plat::IconTemplate *icon_of(HICON icon);
bool busy_cursor_on();
std::string strip_mnemonic(const std::string &text, int *mnemonic_pos);
// A text in lines of up to width cells, broken at spaces and at its own line ends; a longer word
// keeps a line of its own.
std::vector<std::string> wrap_words(const std::string &text, int width);
char mnemonic_of(const std::string &text);

// Non-client mouse handling; true when the event was taken.
bool nonclient_mouse(const InputEvent &ev);
bool scroll_drag_mouse(const InputEvent &ev);
bool frame_drag_mouse(const InputEvent &ev);
void clamp_scroll(ScrollBar &b);

// Messages.
void post(HWND hwnd, uint16_t message, WPARAM wParam, LPARAM lParam);
// Posts the messages of the watched files that changed (ui_watch_file), without waiting; true
// when it posted one.
bool take_file_changes();
void drop_all_file_watches();
void invalidate_all(Wnd *w, bool erase);
// The window layer's own seat: where device input goes while no real display installs one.
input::Seat &own_seat();

// Classes, creation and placement.
WndClass *find_class(const char *name);  // null when no class has the name
void set_window_rect(Wnd *w, RECT r, bool repaint);
void send_size_move(Wnd *w);          // WM_SIZE and WM_MOVE for the window as it is now
void invalidate_parent_area(Wnd *w);  // what the window covers shows again

// Focus and activation.
void activate(HWND hwnd, bool by_click);
// Brings a top-level window to the top of its layer (topmost windows above all others, owned
// windows above their owner), without activating it.
void raise_window(HWND hwnd);
// Whether the window may become the active window (WS_EX_NOACTIVATE keeps it from that).
bool activatable(const Wnd *w);
HWND next_active(HWND leaving);     // who takes over when the active window goes away, 0 none
void kill_focus_within(HWND hwnd);  // the focus leaves hwnd and the windows inside it

// Foreign windows (foreign.h): the ones installed, or null.
ForeignWindows *foreign_windows();
ForeignWindows *foreign_of(HWND hwnd);  // in charge of a proxy handle, or null

// Controls and dialogs.
void register_system_classes();
uint16_t key_char(uint16_t vk, bool shift, bool ctrl, bool caps);  // 0: the key types nothing
void destroy_dialog_state(Wnd *w);
void button_click(
    HWND button);  // as a click on it: toggles an automatic check box, notifies the parent
const char *resource_name(const char *name,
                          std::string *scratch);  // "#id" for MAKEINTRESOURCE values

}  // namespace plat::win

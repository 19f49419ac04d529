#include "controller/boxes/morix_window.h"

#include <morix/morixwh.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "controller/boxes/controls.h"
#include "controller/boxes/desk.h"
#include "controller/boxes/state_line.h"
#include "controller/printable.h"
#include "platform/window/api.h"

namespace morix::controller {

namespace {

enum : uint16_t {
  CMD_NEW = 1001,
  CMD_OPEN,
  CMD_CLOSE,
  CMD_RECORD = 1101,
  CMD_PLAY,
  CMD_RENAME,
  CMD_KEY,
  CMD_APPLICATION,
  CMD_DELETE,
  CMD_EXPORT,
  CMD_IMPORT,
  CMD_RECORDING_OPTIONS = 1201,
  CMD_PLAYBACK_OPTIONS,
  CMD_STATUS_LETTERS = 1301,
  CMD_VIEWER,
  CMD_HELP = 1401,
};
constexpr uint16_t WM_FILE_CHANGED = WM_USER + 30;
constexpr int16_t kRowsId = 100;

const plat::MenuItemTemplate kFileItems[] = {
    {"&New...", CMD_NEW, 0},
    {"&Open...", CMD_OPEN, 0},
    {"&Close", CMD_CLOSE, 0},
};
const plat::MenuItemTemplate kMacroItems[] = {
    {"&Record", CMD_RECORD, 0},
    {"&Play\bEnter", CMD_PLAY, 0},
    {"Re&name...", CMD_RENAME, 0},
    {"&Key...", CMD_KEY, 0},
    {"&Application...", CMD_APPLICATION, 0},
    {"&Delete...", CMD_DELETE, 0},
    {"&Export...", CMD_EXPORT, 0},
    {"&Import...", CMD_IMPORT, 0},
};
const plat::MenuItemTemplate kOptionsItems[] = {
    {"&Recording...", CMD_RECORDING_OPTIONS, 0},
    {"&Playback...", CMD_PLAYBACK_OPTIONS, 0},
};
const plat::MenuItemTemplate kViewItems[] = {
    {"&Status letters", CMD_STATUS_LETTERS, 0},
    {"Macro &file viewer", CMD_VIEWER, 0},
};
const plat::MenuItemTemplate kBar[] = {
    {"&File", 0, MF_POPUP, kFileItems},
    {"&Macro", 0, MF_POPUP, kMacroItems},
    {"&Options", 0, MF_POPUP, kOptionsItems},
    {"&View", 0, MF_POPUP, kViewItems},
    {"&Help", CMD_HELP, 0},
};
const plat::MenuTemplate kMenu = {kBar};

// The columns: key, application, name, length.
constexpr int kKeyWidth = 18, kApplWidth = 18, kLengthWidth = 9;

std::string column(const std::string &text, int width) {
  std::string t = text.substr(0, static_cast<size_t>(std::max(width - 1, 0)));
  t.resize(static_cast<size_t>(width), ' ');
  return t;
}

std::string row_line(const std::string &key, const std::string &appl, const std::string &name,
                     const std::string &length, int width) {
  const int name_width = std::max(width - 1 - kKeyWidth - kApplWidth - kLengthWidth, 8);
  std::string len = length;
  if (static_cast<int>(len.size()) < kLengthWidth - 1)
    len = std::string(static_cast<size_t>(kLengthWidth - 1) - len.size(), ' ') + len;
  return " " + column(key, kKeyWidth) + column(appl, kApplWidth) + column(name, name_width) + len;
}

std::map<HWND, MorixWindow *> g_windows;

}  // namespace

MorixWindow::~MorixWindow() {
  if (window_ && IsWindow(window_)) DestroyWindow(window_);
}

bool MorixWindow::shown() const {
  return window_ && IsWindow(window_) && IsWindowVisible(window_);
}

bool MorixWindow::show() {
  if (!window_ || !IsWindow(window_)) {
    WNDCLASS wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = proc;
    wc.hInstance = desk_.instance();
    wc.hbrBackground = GetStockObject(WHITE_BRUSH);
    wc.lpszClassName = "MorixMain";
    RegisterClass(&wc);
    const int cols = GetSystemMetrics(SM_CXSCREEN), lines = GetSystemMetrics(SM_CYSCREEN);
    const int width = std::min(cols, 78), height = std::min(lines, 20);
    const std::string title = "Morix - " + printable(desk_.session().file());
    window_ = CreateWindow("MorixMain", title.c_str(), WS_OVERLAPPEDWINDOW, (cols - width) / 2,
                           (lines - height) / 2, width, height, 0, LoadMenuIndirect(&kMenu),
                           desk_.instance(), nullptr);
    if (!window_) return false;
    g_windows[window_] = this;
    rows_ = CreateWindow("morixrows", "", WS_CHILD | WS_VISIBLE, 0, 1, 10, 1, window_,
                         static_cast<HMENU>(kRowsId), desk_.instance(), nullptr);
    layout();
    // Another program may change the file (morix rm, import): the list follows it.
    plat::ui_watch_file(window_, desk_.session().file().c_str(), WM_FILE_CHANGED);
    refresh();
  }
  ShowWindow(window_, SW_SHOWNORMAL);
  SetActiveWindow(window_);
  SetFocus(rows_);
  return true;
}

void MorixWindow::layout() {
  RECT r;
  GetClientRect(window_, &r);
  MoveWindow(rows_, 0, 1, r.right, std::max(r.bottom - 2, 1), TRUE);
}

const MacroRow *MorixWindow::selected() const {
  const int at = rows_selection(rows_);
  return at >= 0 && at < static_cast<int>(macros_.size()) ? &macros_[static_cast<size_t>(at)]
                                                          : nullptr;
}

void MorixWindow::refresh() {
  if (!window_ || !IsWindow(window_)) return;
  LiveSession &s = desk_.session();
  const std::string title = "Morix - " + printable(s.file());
  SetWindowText(window_, title.c_str());
  macros_ = macro_rows();
  // A body is read only while nothing else uses the event stream.
  const bool may_read = !s.recording() && !s.playing() && !s.definition_pending();
  RECT r;
  GetClientRect(rows_, &r);
  std::vector<std::string> lines;
  for (const MacroRow &m : macros_)
    lines.push_back(row_line(m.key, m.universal ? "Universal" : m.appl, m.name,
                             seconds_text(lengths_.of(m, may_read)), r.right));
  if (lines.empty()) lines.push_back(" No macros yet: Macro Record (or Ctrl+Shift+R) makes one.");
  rows_set(rows_, lines);
  HMENU menu = GetMenu(window_);
  CheckMenuItem(menu, CMD_STATUS_LETTERS,
                MF_BYCOMMAND | (desk_.status_letters_on() ? MF_CHECKED : MF_UNCHECKED));
  refresh_state();
}

void MorixWindow::refresh_state() {
  if (!window_ || !IsWindow(window_)) return;
  LiveSession &s = desk_.session();
  if (s.playing() && s.playing_macro() != expected_for_) {
    expected_for_ = s.playing_macro();
    expected_ms_ = 0;
    for (const MacroRow &m : macros_)
      if (m.mdex == expected_for_)
        if (std::optional<double> seconds = lengths_.of(m, false))
          expected_ms_ = expected_playing_ms(*seconds, s.options());
  }
  if (!s.playing()) expected_for_ = -1;
  state_ = state_line(s, desk_.recording_name(), expected_ms_);
  RECT r;
  GetClientRect(window_, &r);
  RECT line{0, static_cast<int16_t>(r.bottom - 1), r.right, r.bottom};
  InvalidateRect(window_, &line, FALSE);
}

void MorixWindow::paint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window_, &ps);
  RECT r;
  GetClientRect(window_, &r);
  std::string header = row_line("Key", "Application", "Name", "Length", r.right);
  header.resize(static_cast<size_t>(std::max<int>(r.right, 0)), ' ');
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
  TextOut(dc, 0, 0, header.data(), static_cast<int>(header.size()));
  std::string state = " " + state_;
  state.resize(static_cast<size_t>(std::max<int>(r.right, 0)), ' ');
  TextOut(dc, 0, r.bottom - 1, state.data(), static_cast<int>(state.size()));
  EndPaint(window_, &ps);
}

LRESULT MorixWindow::proc(HWND hwnd, uint16_t message, WPARAM wParam, LPARAM lParam) {
  auto it = g_windows.find(hwnd);
  if (it == g_windows.end()) return DefWindowProc(hwnd, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    MorixWindow *w = it->second;
    g_windows.erase(it);
    w->window_ = w->rows_ = 0;
    return DefWindowProc(hwnd, message, wParam, lParam);
  }
  return it->second->handle(message, wParam, lParam);
}

LRESULT MorixWindow::handle(uint16_t message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      paint();
      return 0;
    case WM_SIZE:
      if (rows_) layout();
      refresh();
      return 0;
    case WM_ACTIVATE:
      desk_.morix_window_active(wParam != WA_INACTIVE);
      if (wParam != WA_INACTIVE && rows_) SetFocus(rows_);
      return 0;
    case WM_SETFOCUS:
      if (rows_) SetFocus(rows_);
      return 0;
    case WM_FILE_CHANGED:
      refresh();
      return 0;
    case WM_CLOSE:
      // The session goes on: the window only goes away.
      command(CMD_CLOSE);
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_RETURN) command(CMD_PLAY);
      return 0;
    case WM_COMMAND: {
      const auto id = static_cast<uint16_t>(wParam);
      if (id == kRowsId) {
        if (HIWORD(static_cast<uint32_t>(lParam)) == ROWSN_CHOOSE) command(CMD_PLAY);
        return 0;
      }
      command(id);
      return 0;
    }
    default:
      return DefWindowProc(window_, message, wParam, lParam);
  }
}

void MorixWindow::command(uint16_t id) {
  const MacroRow *row = selected();
  switch (id) {
    case CMD_NEW:
    case CMD_OPEN:
      if (!desk_.busy(window_)) new_file(id == CMD_NEW);
      break;
    case CMD_CLOSE: {
      const HWND w = window_;
      const bool was_active = GetActiveWindow() == w;
      desk_.morix_window_active(false);
      DestroyWindow(w);
      // The person goes back to where they were before the window.
      if (was_active) REACT_PREV_WIN();
      break;
    }
    case CMD_RECORD:
      if (!desk_.busy(window_)) desk_.record();
      break;
    case CMD_PLAY:
      if (row && !desk_.busy(window_)) desk_.play(row->mdex);
      break;
    case CMD_RENAME:
    case CMD_KEY:
    case CMD_APPLICATION:
    case CMD_DELETE:
    case CMD_EXPORT:
      if (!row) {
        desk_.notice("Morix", "Choose a macro in the list first.", window_);
        break;
      }
      if (desk_.busy(window_)) break;
      if (id == CMD_RENAME) rename(*row);
      if (id == CMD_KEY) change_key(*row);
      if (id == CMD_APPLICATION) change_application(*row);
      if (id == CMD_DELETE) remove(*row);
      if (id == CMD_EXPORT) export_macro(*row);
      break;
    case CMD_IMPORT:
      if (!desk_.busy(window_)) import_macro();
      break;
    case CMD_RECORDING_OPTIONS:
      desk_.open_recording_options(window_);
      break;
    case CMD_PLAYBACK_OPTIONS:
      desk_.open_playback_options(window_);
      break;
    case CMD_STATUS_LETTERS:
      desk_.toggle_status_letters();
      break;
    case CMD_VIEWER:
      start_viewer();
      break;
    case CMD_HELP:
      help();
      break;
    default:
      break;
  }
}

}  // namespace morix::controller

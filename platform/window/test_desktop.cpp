// The test desktop: windows, an editor that logs what it receives, a fresh screen for each test.
#include "platform/window/test_desktop.h"

#include <map>

#include "platform/clock.h"
#include "platform/input/clipboard.h"
#include "platform/input/system_hooks.h"
#include "platform/keystate.h"
#include "platform/resources.h"
#include "platform/window/ui.h"
#include "platform/window/window.h"

namespace plat::desktop {

namespace {

struct Editor {
  std::vector<Logged> log;
  std::string text;
};
std::map<HWND, Editor> g_editors;
// Starting at -1 against an epoch of 0 makes the first window register the classes. Each reset
// raises g_epoch, so the next window registers them again.
int g_class_epoch = -1;
int g_epoch = 0;

LRESULT editor_proc(HWND hwnd, uint16_t message, WPARAM wParam, LPARAM lParam) {
  // A window has no entry until make adds one after CreateWindow returns, so messages sent during
  // creation are passed on without being logged.
  auto it = g_editors.find(hwnd);
  if (it != g_editors.end()) {
    it->second.log.push_back(Logged{message, wParam, lParam, GetMessageTime()});
    if (message == WM_CHAR) it->second.text.push_back(static_cast<char>(wParam));
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

const char kPlainClass[] = "DesktopWindow";
const char kEditorClass[] = "DesktopEditor";

void register_classes(HINSTANCE app) {
  WNDCLASS wc{};
  wc.lpfnWndProc = DefWindowProc;
  wc.hInstance = app;
  wc.lpszClassName = kPlainClass;
  RegisterClass(&wc);
  wc.lpfnWndProc = editor_proc;
  wc.lpszClassName = kEditorClass;
  RegisterClass(&wc);
}

HWND make(const char *cls, HINSTANCE app, int x, int y, int width, int height) {
  if (g_class_epoch != g_epoch) {
    register_classes(0);
    g_class_epoch = g_epoch;
  }
  HWND h = CreateWindow(cls, "", WS_POPUP, x, y, width, height, 0, 0, app, nullptr);
  // This compares addresses, not text, so the caller must pass kEditorClass itself. The entry is
  // made before the window is shown, so the messages of showing and focusing it are logged.
  if (cls == kEditorClass) g_editors[h];
  ShowWindow(h, SW_SHOWNORMAL);
  focus(h);
  return h;
}

bool is_input(uint16_t m) {
  return (m >= WM_KEYDOWN && m <= WM_SYSCHAR) || (m >= WM_MOUSEMOVE && m <= WM_MBUTTONDBLCLK);
}

}  // namespace

// All editor logs are discarded here, so references obtained from log() before a reset must not be
// used after it.
void reset(int columns, int rows, uint32_t start_ms) {
  clock::use_virtual(start_ms);
  ui_start_headless(columns, rows);
  input::remove_all_hooks();
  input::set_clipboard_text("");
  keystate::release_all();
  g_editors.clear();
  ++g_epoch;
}

HINSTANCE add_application(const char *path) {
  return RegisterModule(path);
}

HWND add_window(HINSTANCE app, int x, int y, int width, int height) {
  return make(kPlainClass, app, x, y, width, height);
}

HWND add_editor(HINSTANCE app, int x, int y, int width, int height) {
  return make(kEditorClass, app, x, y, width, height);
}

void focus(HWND window) {
  SetActiveWindow(window);
  SetFocus(window);
}

// The result refers to the live log: it grows as the editor receives messages, and clear_log
// empties it. A window that is not an editor gets a shared empty list.
const std::vector<Logged> &log(HWND editor) {
  static const std::vector<Logged> none;
  auto it = g_editors.find(editor);
  return it == g_editors.end() ? none : it->second.log;
}

// The result is a copy holding just the key and mouse messages, so later messages do not change
// it.
std::vector<Logged> input_log(HWND editor) {
  std::vector<Logged> out;
  for (const Logged &l : log(editor))
    if (is_input(l.message)) out.push_back(l);
  return out;
}

void clear_log(HWND editor) {
  auto it = g_editors.find(editor);
  if (it != g_editors.end()) {
    it->second.log.clear();
    it->second.text.clear();
  }
}

std::string text(HWND editor) {
  auto it = g_editors.find(editor);
  return it == g_editors.end() ? std::string() : it->second.text;
}

// A false result means either an empty queue or a quit. The quit has been taken from the queue by
// then and is not dispatched.
bool step() {
  MSG m;
  if (!PeekMessage(&m, 0, 0, 0, PM_REMOVE)) return false;
  if (m.message == WM_QUIT) return false;
  TranslateMessage(&m);
  DispatchMessage(&m);
  return true;
}

void pump() {
  // The bound ends the loop even if messages never run out, as when a window keeps asking to be
  // painted.
  for (int guard = 0; guard < 1000000 && step(); ++guard) {
  }
}

}  // namespace plat::desktop

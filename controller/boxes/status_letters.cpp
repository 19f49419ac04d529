/*
 * Shows the session's state as a coloured letter in a tiny topmost window. update() does the work:
 * it derives the letter, hides the window when there is none, and otherwise creates the window if
 * needed, moves it to the corner and has it repainted. Painting happens later in the static
 * proc(), which finds its object through g_letters and draws shown_. The session does not call in
 * here by itself, so update() has to be called after a change of state.
 */
#include "controller/boxes/status_letters.h"

#include <map>

#include "controller/live_session.h"
#include "platform/window/api.h"

namespace morix::controller {

namespace {

// Serves both as the window's width and as the number of characters drawn, so the two must stay
// equal.
constexpr int kWidth = 3;
// Leads from a window to its object, as proc() is static. The entry is made only after
// CreateWindowEx returns, so messages sent during creation find none and go to DefWindowProc,
// apart from WM_ERASEBKGND.
std::map<HWND, StatusLetters *> g_letters;

COLORREF colour_of(char letter) {
  switch (letter) {
    case 'R':
      return RGB(192, 0, 0);
    case 'S':
      return RGB(160, 120, 0);
    default:
      return RGB(0, 112, 0);
  }
}

}  // namespace

StatusLetters::StatusLetters(LiveSession &session, HINSTANCE instance)
    : session_(session), instance_(instance) {}

StatusLetters::~StatusLetters() {
  // The window may already have been destroyed elsewhere, hence IsWindow. The map entry goes last,
  // so that messages sent during the destruction still find a living object.
  if (window_ && IsWindow(window_)) DestroyWindow(window_);
  g_letters.erase(window_);
}

char StatusLetters::letter_of(const LiveSession &s) {
  // Recording is tested before playing and wins if both hold.
  if (s.recording()) return s.suspended() ? 'S' : 'R';
  if (s.playing()) return 'P';
  return ' ';
}

void StatusLetters::set_on(bool on) {
  on_ = on;
  update();
}

void StatusLetters::update() {
  const char letter = on_ ? letter_of(session_) : ' ';
  if (letter == ' ') {
    // Only hidden, so the next letter can use the same window again.
    if (window_ && IsWindowVisible(window_)) ShowWindow(window_, SW_HIDE);
    shown_ = letter;
    return;
  }
  if (!window_ || !IsWindow(window_)) {
    WNDCLASS wc{};
    wc.lpfnWndProc = proc;
    wc.hInstance = instance_;
    wc.lpszClassName = "MorixStatus";
    // When the window is made a second time the class is already registered; the result is not
    // tested, and CreateWindowEx decides whether there is a window.
    RegisterClass(&wc);
    // In the top right corner, over everything, never in the way of the person's clicks or keys.
    window_ = CreateWindowEx(WS_EX_TOPMOST | WS_EX_TRANSPARENT | WS_EX_NOACTIVATE, "MorixStatus",
                             "Morix", WS_POPUP, GetSystemMetrics(SM_CXSCREEN) - kWidth, 0, kWidth,
                             1, 0, 0, instance_, nullptr);
    if (!window_) return;
    g_letters[window_] = this;
  }
  // Set before the window is invalidated, because proc() paints from it.
  shown_ = letter;
  // The corner of the screen as it is now (a terminal may have changed its size).
  RECT r;
  GetWindowRect(window_, &r);
  const int x = GetSystemMetrics(SM_CXSCREEN) - kWidth;
  if (r.left != x || r.top != 0) MoveWindow(window_, x, 0, kWidth, 1, FALSE);
  InvalidateRect(window_, nullptr, TRUE);
  // SW_SHOWNA shows the window without activating it, so the focus stays where it is.
  if (!IsWindowVisible(window_)) ShowWindow(window_, SW_SHOWNA);
}

LRESULT StatusLetters::proc(HWND hwnd, uint16_t message, WPARAM wParam, LPARAM lParam) {
  auto it = g_letters.find(hwnd);
  if (message == WM_PAINT && it != g_letters.end()) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    // The letter between two blanks, " R " for a recording; the closing zero is not drawn, since
    // TextOut is given the count.
    const char text[kWidth + 1] = {' ', it->second->shown_, ' ', 0};
    SetTextColor(dc, RGB(255, 255, 255));
    SetBkColor(dc, colour_of(it->second->shown_));
    TextOut(dc, 0, 0, text, kWidth);
    EndPaint(hwnd, &ps);
    return 0;
  }
  // Nonzero says that the background is dealt with; the three characters drawn in WM_PAINT cover
  // the whole window.
  if (message == WM_ERASEBKGND) return 1;
  return DefWindowProc(hwnd, message, wParam, lParam);
}

}  // namespace morix::controller

// Message boxes: a modal dialog made on the spot from the text, the caption, and the icon and
// buttons that the style names.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/window/internal.h"

using namespace plat::win;

namespace {

// Turns a style word into buttons, an icon and a default choice, lays them out around the wrapped
// text, and runs the result as a modal dialog. MessageBox keeps a BoxInfo on its stack and lists
// it in g_boxes before the dialog starts, because box_proc is given only a window handle. On
// WM_INITDIALOG box_proc ties the waiting entry to its window, and later commands find it by that
// handle. Boxes can therefore be nested, each with its own entry.
struct BoxInfo {
  HWND hwnd = 0;
  uint16_t type = 0;
  HICON icon = 0;
  int16_t default_id = IDOK;
  bool has_cancel = false;
};
// Points to locals of the MessageBox calls now running, so each call must remove its entry before
// it returns.
std::vector<BoxInfo *> g_boxes;

BoxInfo *box_of(HWND h) {
  for (BoxInfo *b : g_boxes)
    if (b->hwnd == h) return b;
  return nullptr;
}

BOOL box_proc(HWND h, uint16_t msg, WPARAM wp, LPARAM) {
  if (msg == WM_INITDIALOG) {
    BoxInfo *b = nullptr;
    // The entry without a window is the box being created; the last one found is the newest.
    for (BoxInfo *c : g_boxes)
      if (!c->hwnd) b = c;
    if (!b) return TRUE;
    b->hwnd = h;
    // -2 is the id that lay_out_box gives the icon control.
    if (b->icon) SendDlgItemMessage(h, -2, STM_SETICON, b->icon, 0);
    if (HWND def = GetDlgItem(h, b->default_id)) SetFocus(def);
    // FALSE tells the dialog manager that the focus has been set here and should be left alone.
    return FALSE;
  }
  if (msg == WM_COMMAND) {
    BoxInfo *b = box_of(h);
    if (!b) return FALSE;
    int16_t id = static_cast<int16_t>(wp);
    // Escape arrives as IDCANCEL even when there is no Cancel button. A plain OK box takes it as
    // OK; the others, such as Yes/No, ignore it and wait for a real answer.
    if (id == IDCANCEL && !b->has_cancel) {
      if (b->type == MB_OK) EndDialog(h, IDOK);
      return TRUE;
    }
    // Only the id of a control that is in the box can end it.
    if (GetDlgItem(h, id)) EndDialog(h, id);
    return TRUE;
  }
  return FALSE;
}

struct BoxButton {
  const char *label;
  int16_t id;
};

// The buttons of a box type; an unknown type becomes MB_OK.
std::vector<BoxButton> box_buttons(uint16_t *type) {
  // The type is passed by pointer so that the fallback to MB_OK also reaches BoxInfo, where
  // box_proc compares it.
  switch (*type) {
    case MB_OKCANCEL:
      return {{"OK", IDOK}, {"Cancel", IDCANCEL}};
    case MB_ABORTRETRYIGNORE:
      return {{"&Abort", IDABORT}, {"&Retry", IDRETRY}, {"&Ignore", IDIGNORE}};
    case MB_YESNOCANCEL:
      return {{"&Yes", IDYES}, {"&No", IDNO}, {"Cancel", IDCANCEL}};
    case MB_YESNO:
      return {{"&Yes", IDYES}, {"&No", IDNO}};
    case MB_RETRYCANCEL:
      return {{"&Retry", IDRETRY}, {"Cancel", IDCANCEL}};
    default:
      *type = MB_OK;
      return {{"OK", IDOK}};
  }
}

HICON box_icon(uint16_t style) {
  switch (style & MB_ICONMASK) {
    case MB_ICONHAND:
      return LoadIcon(0, IDI_HAND);
    case MB_ICONQUESTION:
      return LoadIcon(0, IDI_QUESTION);
    case MB_ICONEXCLAMATION:
      return LoadIcon(0, IDI_EXCLAMATION);
    case MB_ICONASTERISK:
      return LoadIcon(0, IDI_ASTERISK);
    default:
      return 0;
  }
}

// The box laid out in cells, centred on the screen, in dialog units. The items point into body,
// caption and the buttons' labels.
struct BoxLayout {
  std::vector<plat::DialogItemTemplate> items;
  int16_t x = 0, y = 0, cx = 0, cy = 0;
};

BoxLayout lay_out_box(const std::string &body, const std::string &caption,
                      const std::vector<BoxButton> &buttons, size_t def, bool icon) {
  const State &s = state();
  // Wraps at 60 columns, or at 12 less than the screen if that is narrower, but not below 10: a
  // screen of 50 columns gives 38.
  std::vector<std::string> lines = wrap_words(body, std::max(10, std::min(60, s.cols - 12)));
  int text_w = 1;
  for (auto &l : lines) text_w = std::max(text_w, static_cast<int>(l.size()));
  text_w = std::min(text_w, s.cols - 8);
  int icon_w = icon ? 5 : 0;
  int buttons_w = 0;
  std::vector<int> bw;
  for (auto &b : buttons) {
    // The label plus 4, at least 8: "OK" gets 8 and "Cancel" 10. With the gap of 2 and the last
    // gap taken off again, the pair is 20 wide.
    int w = std::max(8, static_cast<int>(std::strlen(b.label)) + 4);
    bw.push_back(w);
    buttons_w += w + 2;
  }
  buttons_w -= 2;
  // The widest of text, button row and caption decides. A text of 20 columns over OK and Cancel,
  // with a short caption and no icon, gives 20 + 4 = 24.
  int cw = std::max({icon_w + text_w, buttons_w, static_cast<int>(caption.size()) + 6}) + 4;
  cw = std::min(cw, s.cols - 2);
  int text_rows = static_cast<int>(lines.size());
  int ch = text_rows + 4;
  // The 2 allows for the frame: a box of 24 by 5 on a screen of 80 by 25 goes to column 27, row 9.
  int wx = std::max(0, (s.cols - cw - 2) / 2), wy = std::max(0, (s.rows - ch - 2) / 2);

  BoxLayout box;
  if (icon) box.items.push_back({"static", "", -2, 8, 8, 12, 8, SS_ICON});
  // A cell is 4 dialog units wide and 8 high, hence the factors. SS_NOPREFIX makes a "&" in the
  // message show as itself and not as a mnemonic.
  box.items.push_back({"static", body.c_str(), -1, static_cast<int16_t>((2 + icon_w) * 4), 8,
                       static_cast<int16_t>(text_w * 4), static_cast<int16_t>(text_rows * 8),
                       SS_LEFT | SS_NOPREFIX});
  int bx = (cw - buttons_w) / 2;
  for (size_t i = 0; i < buttons.size(); ++i) {
    box.items.push_back({"button", buttons[i].label, buttons[i].id, static_cast<int16_t>(bx * 4),
                         static_cast<int16_t>((text_rows + 2) * 8), static_cast<int16_t>(bw[i] * 4),
                         8,
                         static_cast<uint32_t>(WS_TABSTOP) |
                             static_cast<uint32_t>(i == def ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON)});
    bx += bw[i] + 2;
  }
  box.x = static_cast<int16_t>(wx * 4);
  box.y = static_cast<int16_t>(wy * 8);
  box.cx = static_cast<int16_t>(cw * 4);
  box.cy = static_cast<int16_t>(ch * 8);
  return box;
}

// A task-modal box without an owner keeps every top-level window of the program from input; the
// ones it disabled, to enable again.
std::vector<HWND> disable_top_level_windows() {
  std::vector<HWND> disabled;
  // Collected first and disabled afterwards, so that nothing EnableWindow sets off can change
  // zorder during the walk. Windows that were already disabled are left out and so stay disabled
  // later.
  for (HWND h : state().zorder)
    if (IsWindowEnabled(h)) disabled.push_back(h);
  for (HWND h : disabled) EnableWindow(h, FALSE);
  return disabled;
}

}  // namespace

int16_t MessageBox(HWND owner, const char *text, const char *caption, uint16_t style) {
  ensure_started();
  // An owner that no longer exists counts as none, which also matters for the task-modal case
  // below.
  if (owner && !get(owner)) owner = 0;
  uint16_t type = style & MB_TYPEMASK;
  std::vector<BoxButton> buttons = box_buttons(&type);
  BoxInfo info;
  info.type = type;
  info.icon = box_icon(style);
  // The default button's index is in the high byte: MB_DEFBUTTON2 gives 1. An index past the last
  // button, such as the third of OK and Cancel, falls back to the first.
  size_t def = (style & MB_DEFMASK) >> 8;
  if (def >= buttons.size()) def = 0;
  info.default_id = buttons[def].id;
  for (auto &b : buttons)
    if (b.id == IDCANCEL) info.has_cancel = true;

  const std::string body = text ? text : "";
  const std::string cap = caption ? caption : "Error";
  BoxLayout box = lay_out_box(body, cap, buttons, def, info.icon != 0);
  uint32_t dstyle = WS_POPUP | WS_CAPTION | DS_ABSALIGN | DS_MODALFRAME;
  if ((style & MB_MODEMASK) == MB_SYSTEMMODAL) dstyle |= DS_SYSMODAL;
  // The template points into cap, body and buttons, so these must live until DialogBoxIndirect
  // returns.
  plat::DialogTemplate tmpl{dstyle, box.x, box.y, box.cx, box.cy, cap.c_str(), box.items};
  std::vector<HWND> disabled;
  // Done before the dialog exists, or the box itself would be disabled with the rest.
  if ((style & MB_MODEMASK) == MB_TASKMODAL && !owner) disabled = disable_top_level_windows();
  g_boxes.push_back(&info);
  int16_t r = DialogBoxIndirect(0, &tmpl, owner, box_proc);
  std::erase(g_boxes, &info);
  for (HWND h : disabled)
    if (get(h)) EnableWindow(h, TRUE);
  // A negative result means the dialog could not be run, which callers see as 0.
  return r < 0 ? 0 : r;
}

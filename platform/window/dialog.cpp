// Modal dialogs, the dialog manager (focus, Tab, Enter, Escape, mnemonics) and the system-modal
// window.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/keystate.h"
#include "platform/resources.h"
#include "platform/window/internal.h"

namespace plat::win {

namespace {

// Set by make_dialog just before CreateWindow and moved into the Wnd by dialog_window_proc, so the
// dialog's procedure already sees WM_NCCREATE. It is a single slot, so it must be filled right
// before the window it is meant for.
std::unique_ptr<DialogState> g_pending;  // attached to the dialog window at WM_NCCREATE

// Null both for a dead handle and for a window without dialog state. The Wnd owns the result, so
// fetch it again after any call that may have destroyed the window.
DialogState *dialog_of(HWND h) {
  Wnd *w = get(h);
  return w ? w->dialog.get() : nullptr;
}

// With a message, the control can answer for that very key; with null it is asked in general.
uint16_t dlg_code(HWND h, const MSG *m) {
  return static_cast<uint16_t>(
      SendMessage(h, WM_GETDLGCODE, m ? m->wParam : 0, reinterpret_cast<LPARAM>(m)));
}

bool usable(Wnd *c) {
  return c && c->visible && c->enabled;
}

// The control of the dialog that holds h (h itself or its ancestor below the dialog).
HWND control_of(HWND dialog, HWND h) {
  // Climbs parent by parent, so focus deep inside a control yields the direct child of the dialog.
  // The dialog itself, a dead handle or a window elsewhere yields 0.
  Wnd *w = get(h);
  while (w && is_child_style(w) && w->parent != dialog) w = get(w->parent);
  return w && is_child_style(w) && w->parent == dialog ? w->handle : 0;
}

// Tab stops come first; a dialog without one still gets a focus through its first usable control
// that is not a label. Returns 0 when there is neither.
HWND first_tab(HWND dialog) {
  Wnd *d = get(dialog);
  if (!d) return 0;
  for (HWND k : d->children)
    if (Wnd *c = get(k); usable(c) && (c->style & WS_TABSTOP)) return k;
  for (HWND k : d->children)
    if (Wnd *c = get(k); usable(c) && !(dlg_code(k, nullptr) & DLGC_STATIC)) return k;
  return 0;
}

// Controls of the group that holds control: from a WS_GROUP control up to the next one.
std::vector<HWND> group_of(HWND dialog, HWND control) {
  // The dialog must be alive here; move_focus checks that before it calls.
  Wnd *d = get(dialog);
  std::vector<HWND> group, current;
  bool found = false;
  for (HWND k : d->children) {
    Wnd *c = get(k);
    if (!c) continue;
    // With children A (WS_GROUP), B, C (WS_GROUP), D: asked for B, the loop stops at C with A, B;
    // asked for D, it drops A, B at C and ends with C, D. Children before the first WS_GROUP form
    // a group too.
    if ((c->style & WS_GROUP) && !current.empty()) {
      if (found) break;
      current.clear();
    }
    current.push_back(k);
    if (k == control) found = true;
  }
  if (found) group = current;
  return group;
}

// Collects the controls that may take the focus in child order and steps round them as a ring.
// Within a group WS_TABSTOP is not required, so the arrows reach controls that Tab passes over.
void move_focus(HWND dialog, HWND from, bool previous, bool within_group) {
  Wnd *d = get(dialog);
  if (!d) return;
  std::vector<HWND> ring;
  if (within_group) {
    for (HWND k : group_of(dialog, from))
      if (Wnd *c = get(k); usable(c) && !(dlg_code(k, nullptr) & DLGC_STATIC)) ring.push_back(k);
  } else {
    for (HWND k : d->children)
      if (Wnd *c = get(k); usable(c) && (c->style & WS_TABSTOP)) ring.push_back(k);
  }
  if (ring.empty()) return;
  auto it = std::find(ring.begin(), ring.end(), from);
  size_t i;
  // The start may be missing from the ring, being 0, disabled or no tab stop; the walk then enters
  // at the end it would come from.
  if (it == ring.end())
    i = previous ? ring.size() - 1 : 0;
  else {
    size_t at = static_cast<size_t>(it - ring.begin());
    // Adding the size before subtracting keeps the unsigned index from wrapping: of 3 controls,
    // back from 0 gives (0 + 3 - 1) % 3 = 2, and forward from 2 gives 0.
    i = previous ? (at + ring.size() - 1) % ring.size() : (at + 1) % ring.size();
  }
  SetFocus(ring[i]);
}

void command(HWND dialog, int16_t id, HWND control) {
  SendMessage(dialog, WM_COMMAND, static_cast<WPARAM>(id), MAKELPARAM(control, BN_CLICKED));
}

// Takes the first visible match in child order and returns true when the character is used up,
// which includes a label with no usable control after it.
bool dialog_mnemonic(HWND dialog, int ch) {
  Wnd *d = get(dialog);
  if (!d || ch <= ' ') return false;
  ch = std::toupper(ch);
  for (size_t i = 0; i < d->children.size(); ++i) {
    Wnd *c = get(d->children[i]);
    if (!c || !c->visible) continue;
    // With SS_NOPREFIX an ampersand is plain text, so it marks no mnemonic.
    if ((c->cls->name == "static") && (c->style & SS_NOPREFIX)) continue;
    char m = mnemonic_of(c->text);
    if (!m || std::toupper(static_cast<unsigned char>(m)) != ch) continue;
    uint16_t code = dlg_code(c->handle, nullptr);
    if (code & DLGC_STATIC) {
      // A label hands the focus to the control after it.
      for (size_t k = i + 1; k < d->children.size(); ++k) {
        Wnd *n = get(d->children[k]);
        if (usable(n) && !(dlg_code(n->handle, nullptr) & DLGC_STATIC)) {
          SetFocus(n->handle);
          // A push button behind a label is pressed as well as focused.
          if (dlg_code(n->handle, nullptr) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))
            button_click(n->handle);
          return true;
        }
      }
      return true;
    }
    // A disabled control does not use up the letter; a later one with the same mnemonic can still
    // match.
    if (!c->enabled) continue;
    // Push buttons are only clicked. Other controls get the focus first, and those that report
    // DLGC_BUTTON are clicked as well.
    if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
      button_click(c->handle);
    } else {
      SetFocus(c->handle);
      if (code & DLGC_BUTTON) button_click(c->handle);
    }
    return true;
  }
  return false;
}

// Asks by message, so the dialog's procedure can name its own default; without the DC_HASDEFID
// mark the answer is IDOK.
int16_t default_id(HWND dialog) {
  LRESULT r = SendMessage(dialog, DM_GETDEFID, 0, 0);
  if (HIWORD(static_cast<uint32_t>(r)) == DC_HASDEFID)
    return static_cast<int16_t>(LOWORD(static_cast<uint32_t>(r)));
  return IDOK;
}

// For x 6, cx 10 the columns run from 6/4 = 1 to 16/4 = 4; for y 12, cy 8 the rows run from 12/8 =
// 1 to 20/8 rounded up = 3.
RECT du_to_cells(int16_t x, int16_t y, int16_t cx, int16_t cy) {
  // A control covers every cell it touches: start edges round down, end edges up.
  auto down = [](int v, int unit) { return v >= 0 ? v / unit : -((-v + unit - 1) / unit); };
  auto up = [&](int v, int unit) { return -down(-v, unit); };
  int l = down(x, 4), t = down(y, 8), r = up(x + cx, 4), b = up(y + cy, 8);
  if (r <= l) r = l + 1;
  if (b <= t) b = t + 1;
  return {static_cast<int16_t>(l), static_cast<int16_t>(t), static_cast<int16_t>(r),
          static_cast<int16_t>(b)};
}

}  // namespace

// From here on dialog_of returns null for this window, which is how the loop in DialogBoxIndirect
// notices that it must stop.
void destroy_dialog_state(Wnd *w) {
  w->dialog.reset();
}

// A value up to 0xFFFF is a number rather than a pointer: 12 becomes "#12". That text lives in
// scratch, which must outlast the use of the result.
const char *resource_name(const char *name, std::string *scratch) {
  auto v = reinterpret_cast<uintptr_t>(name);
  if (v > 0xFFFF) return name;
  scratch->assign(1, '#');
  scratch->append(std::to_string(v));
  return scratch->c_str();
}

LRESULT dialog_window_proc(HWND h, uint16_t msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE && g_pending) {
    if (Wnd *w = get(h)) w->dialog = std::move(g_pending);
  }
  DialogState *d = dialog_of(h);
  if (d && d->proc) {
    BOOL r = d->proc(h, msg, wp, lp);
    // A nonzero answer is both the message's result and the sign that DefDlgProc must not run.
    if (r) return r;
  }
  return DefDlgProc(h, msg, wp, lp);
}

}  // namespace plat::win

using namespace plat::win;
using plat::Cell;
using plat::InputEvent;

LRESULT DefDlgProc(HWND dialog, uint16_t message, WPARAM wParam, LPARAM lParam) {
  Wnd *w = get(dialog);
  if (!w) return 0;
  switch (message) {
    case WM_ACTIVATE:
      if (wParam != WA_INACTIVE && !state().suppress_activate_focus &&
          !is_descendant(dialog, GetFocus())) {
        // The remembered control may have been destroyed or disabled since; the dialog itself
        // takes the focus when no control can.
        HWND back = w->last_focus && get(w->last_focus) && IsWindowEnabled(w->last_focus)
                        ? w->last_focus
                        : first_tab(dialog);
        SetFocus(back ? back : dialog);
      }
      return 0;
    case WM_SETFOCUS: {
      HWND back = w->last_focus && get(w->last_focus) && is_descendant(dialog, w->last_focus)
                      ? w->last_focus
                      : first_tab(dialog);
      // The dialog passes the focus on to a control, but must not hand it to itself again.
      if (back && back != dialog) SetFocus(back);
      return 0;
    }
    case WM_CLOSE:
      // Closing acts like pressing Cancel: the dialog's procedure decides, whereas DefWindowProc
      // would destroy the window outright.
      PostMessage(dialog, WM_COMMAND, IDCANCEL, MAKELPARAM(GetDlgItem(dialog, IDCANCEL), 0));
      return 0;
    case DM_GETDEFID:
      for (HWND k : w->children)
        if (Wnd *c = get(k);
            c && c->cls->name == "button" && (c->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
          return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(c->id), DC_HASDEFID));
      // Zero lacks the DC_HASDEFID mark, so default_id falls back to IDOK.
      return 0;
    case WM_NEXTDLGCTL:
      // A nonzero lParam makes wParam the window to focus; otherwise wParam only gives the
      // direction, nonzero meaning backward.
      if (lParam)
        SetFocus(static_cast<HWND>(wParam));
      else
        move_focus(dialog, GetFocus(), wParam != 0, false);
      return 0;
    default:
      return DefWindowProc(dialog, message, wParam, lParam);
  }
}

// TRUE means the message is finished, dispatched or used up, so the caller must not dispatch it
// again. FALSE leaves it wholly to the caller.
BOOL IsDialogMessage(HWND dialog, MSG *msg) {
  if (!msg || !get(dialog) || !is_descendant(dialog, msg->hwnd)) return FALSE;
  HWND focus = GetFocus();
  HWND ctl = control_of(dialog, focus);
  switch (msg->message) {
    case WM_KEYDOWN: {
      uint16_t code = focus ? dlg_code(focus, msg) : 0;
      if (code & DLGC_WANTALLKEYS) break;
      switch (msg->wParam) {
        case VK_TAB:
          // Leaving the inner switch leads to the dispatch at the end, so the control gets the key
          // itself.
          if (code & DLGC_WANTTAB) break;
          move_focus(dialog, ctl, (GetKeyState(VK_SHIFT) & 0x8000) != 0, false);
          return TRUE;
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN:
          if (code & DLGC_WANTARROWS) break;
          move_focus(dialog, ctl, msg->wParam == VK_LEFT || msg->wParam == VK_UP, true);
          return TRUE;
        case VK_RETURN: {
          HWND button = 0;
          int16_t id;
          // Enter presses the push button that has the focus; from any other control it goes to
          // the default button.
          if (ctl && (dlg_code(ctl, nullptr) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) {
            button = ctl;
            id = get(ctl)->id;
          } else {
            id = default_id(dialog);
            button = GetDlgItem(dialog, id);
          }
          // Only an existing, disabled button refuses. When the dialog has no such control the
          // command is still sent, with 0 as its control.
          if (button && !IsWindowEnabled(button))
            MessageBeep(0);
          else
            command(dialog, id, button);
          return TRUE;
        }
        case VK_ESCAPE: {
          HWND cancel = GetDlgItem(dialog, IDCANCEL);
          if (cancel && !IsWindowEnabled(cancel))
            MessageBeep(0);
          else
            command(dialog, IDCANCEL, cancel);
          return TRUE;
        }
        default:
          break;
      }
      break;
    }
    case WM_CHAR: {
      uint16_t code = focus ? dlg_code(focus, msg) : 0;
      if (code & (DLGC_WANTCHARS | DLGC_WANTALLKEYS)) break;
      if (dialog_mnemonic(dialog, msg->wParam & 0xFF)) return TRUE;
      break;
    }
    case WM_SYSCHAR: {
      // A control that takes every key (a field that records a key combination) takes Alt's too.
      uint16_t code = focus ? dlg_code(focus, msg) : 0;
      if (code & DLGC_WANTALLKEYS) break;
      // Used up even without a match, so the key does not go on to DefWindowProc's menu handling.
      if (!dialog_mnemonic(dialog, msg->wParam & 0xFF)) MessageBeep(0);
      return TRUE;
    }
    default:
      break;
  }
  TranslateMessage(msg);
  DispatchMessage(msg);
  return TRUE;
}

namespace {

// Makes the dialog of a template with its controls, sends WM_INITDIALOG (lParam init) and puts the
// focus on its first control; 0 when it cannot be made. It is not shown yet.
HWND make_dialog(HINSTANCE instance, const plat::DialogTemplate *tmpl, HWND owner, DLGPROC proc,
                 LPARAM init) {
  ensure_started();
  State &s = state();
  if (!tmpl || (owner && !get(owner))) return 0;
  // A control passed as owner (the focus window, say) stands for its top-level window.
  owner = top_level(owner);
  // Placement: relative to the owner's client area, kept on the screen.
  RECT client = du_to_cells(tmpl->x, tmpl->y, tmpl->cx, tmpl->cy);
  // A bare Wnd that serves only to ask frame_of about the style. WS_VISIBLE is taken out so the
  // dialog stays hidden while its controls are made.
  Wnd probe;
  probe.style = (tmpl->style & ~(WS_VISIBLE | WS_CHILD)) | WS_POPUP;
  Frame f = frame_of(&probe);
  int border = f.border ? 1 : 0;
  // The dialog's own size does not depend on where it stands.
  int width = std::max(1, (tmpl->cx + 3) / 4) + 2 * border,
      height = std::max(1, (tmpl->cy + 7) / 8) + 2 * border;
  int x = client.left, y = client.top;
  if (owner && !(tmpl->style & DS_ABSALIGN)) {
    POINT o = client_origin(get(owner));
    x += o.x;
    y += o.y;
  }
  // The far edge is limited first and 0 applied last, so a dialog larger than the screen keeps its
  // top left corner visible. On 80 columns, width 40 moves x 60 to 40; width 90 gives 0.
  x = std::max(0, std::min(x, s.cols - width));
  y = std::max(0, std::min(y, s.rows - height));

  auto pending = std::make_unique<DialogState>();
  pending->proc = proc;
  g_pending = std::move(pending);
  HWND dlg = CreateWindow("#dialog", tmpl->caption, probe.style, x, y, width, height, owner, 0,
                          instance, nullptr);
  // If creation failed before WM_NCCREATE the state is still here and must not pass to the next
  // dialog.
  g_pending.reset();
  if (!dlg) return 0;
  for (const plat::DialogItemTemplate &it : tmpl->items) {
    RECT r = du_to_cells(it.x, it.y, it.cx, it.cy);
    HWND c = CreateWindow(it.class_name, it.text ? it.text : "",
                          (it.style | WS_CHILD | WS_VISIBLE) & ~WS_POPUP, r.left, r.top,
                          r.right - r.left, r.bottom - r.top, dlg, static_cast<HMENU>(it.id),
                          instance, nullptr);
    // One control that cannot be made fails the whole dialog; destroying it takes the earlier
    // controls along.
    if (!c) {
      DestroyWindow(dlg);
      return 0;
    }
  }
  if (tmpl->style & DS_SYSMODAL) SetSysModalWindow(dlg);
  HWND first = first_tab(dlg);
  LRESULT r = SendMessage(dlg, WM_INITDIALOG, first, init);
  // A zero answer means the procedure placed the focus itself. It may also have destroyed the
  // control or the dialog, hence the checks.
  if (r && first && get(first) && get(dlg)) SetFocus(first);
  return dlg;  // WM_INITDIALOG may have destroyed it
}

}  // namespace

HWND CreateDialogIndirectParam(HINSTANCE instance, const plat::DialogTemplate *tmpl, HWND owner,
                               DLGPROC proc, LPARAM init) {
  HWND dlg = make_dialog(instance, tmpl, owner, proc, init);
  if (dlg && get(dlg) && (tmpl->style & WS_VISIBLE)) ShowWindow(dlg, SW_SHOWNORMAL);
  // Showing the window sends messages that may destroy it, so the handle is checked once more.
  return get(dlg) ? dlg : 0;
}

HWND CreateDialogIndirect(HINSTANCE instance, const plat::DialogTemplate *tmpl, HWND owner,
                          DLGPROC proc) {
  return CreateDialogIndirectParam(instance, tmpl, owner, proc, 0);
}

int16_t DialogBoxIndirect(HINSTANCE instance, const plat::DialogTemplate *tmpl, HWND owner,
                          DLGPROC proc) {
  ensure_started();
  if (!tmpl || (owner && !get(owner))) return -1;
  // The whole top-level window must be disabled, not just a control passed as owner.
  owner = top_level(owner);
  HWND dlg = make_dialog(instance, tmpl, owner, proc, 0);
  if (!dlg) return -1;

  int16_t result = 0;
  bool owner_disabled = false;
  // WM_INITDIALOG may already have ended or destroyed the dialog; it is then never shown and the
  // owner stays untouched.
  if (DialogState *d = dialog_of(dlg); d && !d->ended) {
    // An owner that was already disabled, say by an outer dialog, must not be enabled when this
    // one ends.
    if (owner && IsWindowEnabled(owner)) {
      EnableWindow(owner, FALSE);
      owner_disabled = true;
    }
    ShowWindow(dlg, SW_SHOWNORMAL);
    MSG m;
    for (;;) {
      // Looked up anew each turn, since the last message may have destroyed the dialog along with
      // its state.
      d = dialog_of(dlg);
      if (!d || d->ended) break;
      if (!GetMessage(&m, 0, 0, 0)) {
        // The program is quitting: end the dialog and let the quit reach the program's loop.
        PostQuitMessage(static_cast<int16_t>(m.wParam));
        if ((d = dialog_of(dlg))) d->result = 0;
        break;
      }
      if (!IsDialogMessage(dlg, &m)) {
        TranslateMessage(&m);
        DispatchMessage(&m);
      }
    }
  }
  // Read before DestroyWindow, while the state still exists; a dialog destroyed without EndDialog
  // gives 0.
  if (DialogState *d = dialog_of(dlg)) result = d->result;
  // Enabled before the dialog goes, so that the owner can take the activation back.
  if (owner_disabled && get(owner)) EnableWindow(owner, TRUE);
  if (get(dlg)) DestroyWindow(dlg);
  return result;
}

int16_t DialogBox(HINSTANCE instance, const char *template_name, HWND owner, DLGPROC proc) {
  ensure_started();
  if (!template_name) return -1;
  std::string scratch;
  auto *t = static_cast<const plat::DialogTemplate *>(plat::FindResource(
      instance, plat::ResourceKind::Dialog, resource_name(template_name, &scratch)));
  if (!t) return -1;
  return DialogBoxIndirect(instance, t, owner, proc);
}

int16_t DialogBox(HINSTANCE instance, const char *template_name, HWND owner, FARPROC proc) {
  return DialogBox(instance, template_name, owner, reinterpret_cast<DLGPROC>(proc));
}

// Only marks the end: the loop in DialogBoxIndirect sees it before fetching another message and
// destroys the window, so the procedure can still use its controls after this call.
void EndDialog(HWND dialog, int16_t result) {
  if (DialogState *d = dialog_of(dialog)) {
    d->ended = true;
    d->result = result;
  }
}

// The procedure serves as its own instance, so nothing is allocated and FreeProcInstance has
// nothing to release.
FARPROC MakeProcInstance(FARPROC proc, HINSTANCE) {
  return proc;
}
FARPROC MakeProcInstance(DLGPROC proc, HINSTANCE) {
  return reinterpret_cast<FARPROC>(proc);
}
void FreeProcInstance(FARPROC) {}

// Looks at direct children only; of several with the same id the first in child order wins.
HWND GetDlgItem(HWND dialog, int16_t id) {
  Wnd *d = get(dialog);
  if (!d) return 0;
  for (HWND k : d->children)
    if (Wnd *c = get(k); c && c->id == id) return k;
  return 0;
}

int16_t GetDlgCtrlID(HWND control) {
  Wnd *w = get(control);
  return w ? w->id : 0;
}

void SetDlgItemText(HWND dialog, int16_t id, const char *text) {
  SetWindowText(GetDlgItem(dialog, id), text);
}

int16_t GetDlgItemText(HWND dialog, int16_t id, char *buffer, int16_t limit) {
  return static_cast<int16_t>(GetWindowText(GetDlgItem(dialog, id), buffer, limit));
}

LRESULT SendDlgItemMessage(HWND dialog, int16_t id, uint16_t message, WPARAM wParam,
                           LPARAM lParam) {
  return SendMessage(GetDlgItem(dialog, id), message, wParam, lParam);
}

void CheckDlgButton(HWND dialog, int16_t id, uint16_t check) {
  SendDlgItemMessage(dialog, id, BM_SETCHECK, check, 0);
}

uint16_t IsDlgButtonChecked(HWND dialog, int16_t id) {
  return static_cast<uint16_t>(SendDlgItemMessage(dialog, id, BM_GETCHECK, 0, 0));
}

// ---- The system-modal window ----

HWND SetSysModalWindow(HWND hwnd) {
  ensure_started();
  State &s = state();
  HWND old = s.sysmodal;
  if (!get(hwnd) || hwnd == old) return old;
  // The displaced window is kept on the stack rather than forgotten.
  if (old) s.sysmodal_stack.push_back(old);
  s.sysmodal = top_level(hwnd);
  // make_dialog calls this while its dialog is still hidden, so activation is left for when it is
  // shown.
  if (IsWindowVisible(s.sysmodal)) activate(s.sysmodal, false);
  return old;
}

HWND GetSysModalWindow() {
  return state().sysmodal;
}

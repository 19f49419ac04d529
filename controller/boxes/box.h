// A box of the live session: a modeless dialog that runs in the session's own message loop, so
// that the hotkeys and the engine's requests go on while it is open. Its desk (desk.h) owns it,
// counts it for the popup marker and gives the focus back when the last box closes.
#pragma once

#include <cstdint>

#include "platform/window/api.h"

namespace morix::controller {

class Desk;

class Box {
 public:
  explicit Box(Desk &desk) : desk_(desk) {}
  virtual ~Box();
  Box(const Box &) = delete;
  Box &operator=(const Box &) = delete;

  // Opens the box (through make); false when it cannot be opened.
  virtual bool open() = 0;
  // Makes and shows the box from its template, owned by owner (0: none); false when it cannot be.
  bool make(const plat::DialogTemplate &tmpl, HWND owner = 0);
  // Destroys the window; the desk lets go of the object later, outside its procedure.
  void close();
  bool closed() const { return closed_; }
  HWND window() const { return window_; }
  HWND owner() const { return owner_; }
  // The session's state changed: the box shows it anew.
  virtual void refresh() {}
  // The session ends while the box is open: what it holds is kept or answered as "no answer".
  virtual void abandon() {}

 protected:
  // WM_INITDIALOG: the controls are there.
  virtual void init() {}
  // WM_COMMAND of a control (id, notification code); true when handled.
  virtual bool command(int16_t id, uint16_t code) = 0;
  // Escape, the close box or the window manager's close: closes unless the box says otherwise.
  virtual void cancel() { close(); }
  // Any other message of the dialog procedure; true when handled.
  virtual bool message(uint16_t, WPARAM, LPARAM) { return false; }

  // Helpers for the controls.
  void set_text(int16_t id, const std::string &text);
  std::string text(int16_t id) const;
  void check(int16_t id, bool on);
  bool checked(int16_t id) const;
  void enable(int16_t id, bool on);
  void focus(int16_t id);
  // The focus to an edit field with its text selected, for the person to type it anew.
  void focus_text(int16_t id);
  Desk &desk_;

 private:
  static BOOL proc(HWND dialog, uint16_t message, WPARAM wParam, LPARAM lParam);
  HWND window_ = 0, owner_ = 0;
  bool closed_ = false;
};

}  // namespace morix::controller

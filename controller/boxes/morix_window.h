// The Morix window: the macros of the file (key, application, name, length in seconds), the
// session's state, and a menu: File (New, Open, Close), Macro (Record, Play, Rename, Key,
// Application, Delete, Export, Import), Options (Recording, Playback), View (Status letters, Macro
// file viewer), Help. While it is the active window the popup marker is set, so that the keys the
// person types into it are its own.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "controller/boxes/macro_rows.h"
#include "controller/macro_body.h"
#include "platform/types.h"

namespace morix::controller {

class Desk;

class MorixWindow {
 public:
  explicit MorixWindow(Desk &desk) : desk_(desk) {}
  ~MorixWindow();
  MorixWindow(const MorixWindow &) = delete;
  MorixWindow &operator=(const MorixWindow &) = delete;

  // Shows the window (made the first time) and makes it the active one.
  bool show();
  bool shown() const;
  HWND window() const { return window_; }
  // Reads the macros and the state again.
  void refresh();
  // Only the state line (a playback's progress).
  void refresh_state();

 private:
  static LRESULT proc(HWND hwnd, uint16_t message, WPARAM wParam, LPARAM lParam);
  LRESULT handle(uint16_t message, WPARAM wParam, LPARAM lParam);
  void paint();
  void layout();
  void command(uint16_t id);
  const MacroRow *selected() const;

  // The commands (morix_window_commands.cpp).
  void new_file(bool make);
  void rename(const MacroRow &row);
  void change_key(const MacroRow &row);
  void change_application(const MacroRow &row);
  void remove(const MacroRow &row);
  void export_macro(const MacroRow &row);
  void import_macro();
  void define_imported(const Macro &macro, const std::vector<Clash> &replaced);
  void start_viewer();
  void help();

  Desk &desk_;
  HWND window_ = 0, rows_ = 0;
  std::vector<MacroRow> macros_;
  MacroLengths lengths_;
  std::string state_;
  uint32_t expected_ms_ = 0;   // how long the playback that goes on takes
  int16_t expected_for_ = -1;  // the macro it was worked out for
};

}  // namespace morix::controller

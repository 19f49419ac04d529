// MORIXFV's internal interfaces: the main window state, the shared drawing helpers, the listing,
// the criteria dialogs, the macro view and the help viewer.
#pragma once

#include <morix/mfile.h>
#include <morix/records.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/types.h"
#include "platform/window/window.h"
#include "viewer/event_text.h"

namespace fv {

// Command numbers of the menu, the accelerators and the buttons.
enum : uint16_t {
  CMD_HELP = 6003,
  CMD_SORT = 6044,
  CMD_HEADER = 6107,
  CMD_UPDATE = 6108,
  CMD_EXAMINE = 6109,
  CMD_SELECT = 6160,
  CMD_SHOW = 6161,
  CMD_QUIT = 6190,           // "Ctrl+Q=Quit" on the menu bar: closes the program as Ctrl+Q does
  CMD_FIND = 6191,           // "/", Ctrl+F: asks for a text to find in the names
  CMD_FIND_NEXT = 6192,      // "n", F3: the next entry whose name holds it
  CMD_FIND_PREVIOUS = 6193,  // "N", Shift+F3: the one before
};

// Posted to the main window when another program has changed the held file.
constexpr uint16_t WM_HELD_FILE_CHANGED = WM_USER + 0x30;

// String numbers of the viewer's own table.
enum : uint16_t {
  STR_HELP_FILE_KEY = 5026,
  STR_MACRO_FILE_KEY = 5029,
  STR_SECTION = 5030,
  STR_POS_HELP = 5043,
  STR_POS_FLVIEW = 5062,
};

constexpr int16_t kHelpMainWindow = 7418;
constexpr int16_t kHelpCriteria = 7419;
constexpr int16_t kHelpMacroView = 7420;

// The one main window of the program (all 16-bit signed unless stated).
struct MainState {
  HWND main_window = 0;
  int16_t header_mode = 0;
  int16_t headers_loaded = 0;
  int16_t list_built = 0;
  uint16_t show_mask = 0x0007;
  uint16_t select_mask = 0x0020;
  uint16_t sort_mask = 0x0006;
  HGLOBAL entry_list = 0;  // entry_capacity 16-bit entry numbers
  int16_t entry_count = 0;
  int16_t entry_capacity = 0;
  HGLOBAL file_header = 0;   // 18 bytes read from offset 0
  HGLOBAL index_header = 0;  // 26 bytes read from offset 64
  HGLOBAL name_header = 0;   // 18 bytes read from offset 96
  int16_t current_line = 0;  // -1 when the list is empty
  int16_t top_line = 0;
  int16_t left_column = 0;  // never below 0, no upper limit
  int16_t window_columns = 0, window_rows = 0;
  int16_t list_rows = 0;                    // window_rows - 3
  int16_t char_width = 1, line_height = 1;  // shared with the macro views
  int16_t placement_dirty = 0;              // the person moved or sized the window
  // The person is moving or sizing the window by its frame, from where it was when that began.
  int16_t sizing = 0;
  RECT sizing_from{};
  int16_t main_placement[4] = {-1, 0, 0, 0};
  int16_t screen_width = 0, screen_height = 0;
  char section_name[16] = {};
  HINSTANCE instance = 0;
  // The file the list shows: whether the data base holds one, and which (see follow_held_file).
  int16_t file_held = 0;
  uint64_t held_device = 0, held_inode = 0;
  // The held file changed: the next build keeps the current entry and the view where they were.
  int16_t keep_place = 0;
  // Find: the text being typed on the bottom row (while typing), the last text looked for, and a
  // note on the bottom row until the next key (nothing found).
  int16_t typing = 0;
  std::string typed, find_text, note;
};
MainState &main_state();
// Back to the state of a program that has just started (tests run the program many times).
void reset_main_state();

// Where cell_text_out draws: filled by whichever window draws, before each pass.
struct PaintGrid {
  HDC dc = 0;
  int16_t column_origin = 0, row_origin = 0;
  int16_t columns = 0, rows = 0;
};
PaintGrid &paint_grid();

// Draws text at a cell of the logical page; returns column + length.
int cell_text_out(int column, int row, const char *text, bool clear);
int cell_text_out(int column, int row, const std::string &text, bool clear);
// Page and arrow keys become scroll messages to the window; 1 when the key was one of them.
int16_t scroll_key_message(HWND window, uint16_t vk);
// Placement records in the profile. read_placement returns how many values it read; values it did
// not read keep what the record held.
int read_placement(uint16_t string_id, int16_t *record, int pairs);
void write_placement(uint16_t string_id, const int16_t *record, int pairs);
// Splits a profile value into up to max numbers (commas and spaces separate them).
int parse_placement(const char *text, int16_t *values, int max);

// The module of the viewer's resources ("MORIXFV").
HINSTANCE module();
void register_resources();

// The data base is newer than the viewer reads (high words compared signed, then low words
// unsigned).
bool version_too_new(int32_t version);

// Program entry: start-up, the message loop; returns the exit code.
int program_entry(HINSTANCE instance);
// Its pieces, for a caller that runs the loop itself: start_up returns the main window (0 when the
// program cannot start); dispatch offers a message to the accelerators, then to its window; finish
// closes what is still open and frees the accelerators.
HWND start_up(HINSTANCE instance);
bool dispatch(const MSG &msg);
void finish(HWND window);

// ---- Listing ---------------------------------------------------------------------------------
// Pure row builders: the texts the pages show, independent of windows.
std::string heading_text(uint16_t show_mask);
// From column 1 up to (not including) the final space. appl/key/name are the texts looked up.
std::string list_row_text(const ENTRY &entry, int16_t mdex, uint16_t show_mask, const char *appl,
                          const char *key, const char *name);
// Rows 0 and 2 .. 11 of the header page; row 1 (the file-name line) is empty here.
std::array<std::string, 12> header_page_rows(const MFILE_HEADER &file, const INDEX_HEADER &index,
                                             const NAME_HEADER &name);

// Notices another program of the instance ending its file or beginning another: the list and the
// headers are dropped, to be built again at the next paint (or left empty while no file is held).
void follow_held_file();
int16_t build_list(uint16_t select_mask, uint16_t sort_mask);
int16_t read_header_blocks();
void draw_header_page();
void draw_heading_rows();
void draw_list_row(int i);
void update_scroll_bars();  // all four settings of the main window
void free_listing();

// ---- Main window -----------------------------------------------------------------------------
void select_line(int n);
// list_rows from window_rows and the bottom row, and the vertical range to match.
void fit_list_rows();

// ---- Find ------------------------------------------------------------------------------------
// The bottom row of the main window: the text being typed after "Find: ", or a note until the next
// key. While it shows, the list has one row less.
bool bottom_row_shown();
void draw_bottom_row();
// Whether the main window's accelerators apply now: not while a text is typed on its bottom row.
bool accelerators_apply();
// "/" and Ctrl+F: the bottom row asks for the text (a beep in header mode).
void begin_typing();
// Escape, a lost focus: the typing ends and nothing is looked for.
void end_typing();
void clear_note();
// The keys and characters of the typing: true when taken (every one is, while typing). Enter looks
// for the text (the last one when nothing was typed), Backspace takes a character back (on nothing
// typed it ends the typing).
bool typing_key(uint16_t vk);
bool typing_char(uint16_t ch);
// "n", F3 (forwards) and "N", Shift+F3: the next entry, round the end of the list, whose name holds
// the last text, without regard to the case of A to Z; with no text yet, asks for one. Nothing
// found: a beep and a note.
void find_again(bool forward);

// ---- Criteria dialogs ------------------------------------------------------------------------
enum class Criteria : int16_t { Select = 0, Show = 1, Sort = 2 };
int16_t run_criteria_dialog(Criteria kind, HWND owner);

// ---- Macro view ------------------------------------------------------------------------------
// A view of the macro that is already open comes back to the top instead of a second one.
int16_t open_macro_view(int16_t mdex);
int macro_views_open();
HWND macro_view_window(int slot);
void close_macro_views();
// F6 (Shift+F6 backwards): the next of the main window and the open views, in that order, comes to
// the top with the focus (restored when minimised).
void activate_next_window(HWND from, bool backwards);

// What a test looks at in a view (a copy).
struct ViewSnapshot {
  bool exists = false;
  int32_t event_count = 0, current_event = 0, current_line = 0, current_column = 0;
  int32_t left_column = 0, top_line = 0, line_count = 0, widest_line = 0, rows = 0, columns = 0;
};
ViewSnapshot macro_view_snapshot(int slot);
struct ViewEventInfo {
  int32_t line, column, width;
};
ViewEventInfo macro_view_event(int slot, int32_t index);

// ---- Help ------------------------------------------------------------------------------------
constexpr int kHelpNameSize = 146;
// Copies the name in; a name too long for the buffer is refused (7040, the cut name as detail) and
// the name stays as it was. Returns 1 when taken.
int16_t set_help_file_name(const char *name);
const char *help_file_name();
// The help file named by the profile's "HelpFile", else the one installed beside the program.
void choose_help_file();
void help_request(HWND owner, int16_t section);
// The text lines of a help section (its title first) as the list shows them in a box of that
// width. A line that starts where the line before it continues (that line's last column, after a
// run of two or more spaces, or else where its text starts) goes on with it, so the lines of a
// paragraph or of a table's cell run together; the title stands alone, whole, as the index shows
// it (the box cuts a long one). Each such line is broken
// at spaces to the width, its further rows starting under its last column (or its text) while
// that leaves half the width; a word wider than the box is broken where it must. Blank lines stay
// (paragraphs), but not at the end.
std::vector<std::string> help_text_rows(const std::vector<std::string> &lines, int width);
void reset_help();

struct HelpSection {
  int16_t number;
  int32_t offset;
  int16_t lines;  // pieces of text between the "#" line and the next "#" line
};
// For tests: the section table after a request (count -1 while unbuilt).
int16_t help_section_count();
const HelpSection *help_sections();

}  // namespace fv

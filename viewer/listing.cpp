// The two pages of the main window: the entry list (heading rows and one row per entry) and the
// header page; building the list from the criteria and reading the three header blocks.
#include <morix/morixdb.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "platform/memory.h"
#include "platform/os.h"
#include "platform/text.h"
#include "platform/window/api.h"
#include "viewer/viewer.h"

namespace fv {
namespace {

// A column of the list: the show-mask bit that turns it on, and a heading padded to the width that
// list_row_text gives the same column. Change a width or the order here and the format strings
// there must follow, or the headings no longer stand over their values.
struct Column {
  uint16_t bit;
  const char *heading;
};
// Left to right.
const Column kColumns[] = {
    {0x0040, "   # "}, {0x0080, "Type   "},    {0x0020, " Start "},           {0x0010, " Size "},
    {0x0100, "Evts "}, {0x0004, "Appl      "}, {0x0001, "Key              "}, {0x0002, "Name"},
};

// Lengthens a short text but does not cut a long one: an application name of 12 characters in the
// 10-cell column takes 12 cells and pushes the key and name two cells to the right.
std::string padded(const char *text, size_t width) {
  std::string s(text);
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

// A block's contents, or zeros when the block was never obtained.
template <typename T>
T block_contents(HGLOBAL block) {
  // Zero-initialised, so that a missing block and a failed lock both yield zeros.
  T value{};
  if (block == 0) return value;
  if (void *p = GlobalLock(block)) {
    // Copies sizeof(T) bytes without asking the block for its size, so T must not be larger than
    // what read_header_blocks allocated for it.
    std::memcpy(&value, p, sizeof value);
    GlobalUnlock(block);
  }
  return value;
}

void file_name_line(int row) {
  if (!main_state().file_held) {
    cell_text_out(0, row, "    No macro file is held", true);
    return;
  }
  // The label is 16 cells wide, which is why the name goes out at column 16. Only the second call
  // ends the row.
  cell_text_out(0, row, "    Macro file: ", false);
  char name[160] = {};
  DB_GET_FNAME(name);
  cell_text_out(16, row, name, true);
}

}  // namespace

// Walks kColumns from left to right, so the order of the mask bits does not matter: 0x0042 gives "
// # Name".
std::string heading_text(uint16_t show_mask) {
  std::string text;
  for (const Column &c : kColumns)
    if (show_mask & c.bit) text += c.heading;
  return text;
}

// Appends the shown columns in the order of kColumns. A column that has no meaning for the entry's
// type gets blanks of the same width, which keeps the later columns under their headings.
std::string list_row_text(const ENTRY &entry, int16_t mdex, uint16_t show_mask, const char *appl,
                          const char *key, const char *name) {
  std::string text;
  const bool free_or_macro = entry.type == ENTRY_FREE || entry.type == ENTRY_MACRO;
  // Four digits and a space fill the five cells of the heading; an index of 10000 or more takes a
  // sixth and shifts the rest of the row.
  if (show_mask & 0x0040) text += plat::format("%4d ", mdex);
  if (show_mask & 0x0080) {
    switch (entry.type) {
      case ENTRY_FREE:
        text += "FREE   ";
        break;
      case ENTRY_HOTKEY:
        text += "HOTKEY ";
        break;
      case ENTRY_MACRO:
        text += "MACRO  ";
        break;
      case ENTRY_UNUSED:
        text += "UNUSED ";
        // An unused entry ends here only when the type column is shown. draw_list_row repeats this
        // condition in row_ends_early, so the two must change together.
        return text;
      default:
        text += plat::format(" %6d", entry.type);
        break;
    }
  }
  if (show_mask & 0x0020)
    text += free_or_macro ? plat::format("%6ld ", static_cast<long>(entry.start)) : "       ";
  if (show_mask & 0x0010)
    text += free_or_macro ? plat::format("%5ld ", static_cast<long>(entry.size)) : "      ";
  // A free block has a start and a size but no events, key or names, so its row stops after the
  // size column.
  if (entry.type == ENTRY_FREE) return text;
  if (show_mask & 0x0100)
    text += entry.type == ENTRY_MACRO ? plat::format("%4d ", static_cast<int16_t>(entry.evts))
                                      : "     ";
  if (show_mask & 0x0004) text += padded(appl, 10);
  if (show_mask & 0x0001) text += padded(key, 17);
  if (show_mask & 0x0002) text += name;
  return text;
}

std::array<std::string, 12> header_page_rows(const MFILE_HEADER &file, const INDEX_HEADER &index,
                                             const NAME_HEADER &name) {
  std::array<std::string, 12> rows;
  // Rows 0, 2, 5, 8 and 11 keep this blank as spacing. Row 1 is emptied because draw_header_page
  // puts the file name line there.
  rows.fill(" ");
  rows[1] = "";
  // The version goes through uint32_t first, so that a negative value is not sign-extended where
  // long has 64 bits: -1 prints as ffffffff.
  rows[3] = plat::format(
      "File Header:  sig = %lx, vers = %lx, len = %d", static_cast<unsigned long>(file.sig),
      static_cast<unsigned long>(static_cast<uint32_t>(file.vers)), static_cast<int16_t>(file.len));
  rows[4] = plat::format("              eof = %ld, free = %ld", static_cast<long>(file.eof),
                         static_cast<long>(file.free));
  rows[6] = plat::format("Index Header:  len = %d, start = %ld, size = %d",
                         static_cast<int16_t>(index.len), static_cast<long>(index.start),
                         static_cast<int16_t>(index.size));
  rows[7] = plat::format("               max_entries = %d, num_entries = %d",
                         static_cast<int16_t>(index.max_entries),
                         static_cast<int16_t>(index.num_entries));
  rows[9] =
      plat::format("Name Header:  len = %d, start = %ld, size = %d", static_cast<int16_t>(name.len),
                   static_cast<long>(name.start), static_cast<int16_t>(name.size));
  rows[10] = plat::format("              next = %d", static_cast<int16_t>(name.next));
  return rows;
}

void update_scroll_bars() {
  MainState &s = main_state();
  HWND w = s.main_window;
  if (w == 0) return;
  SetScrollRange(w, SB_HORZ, 0, s.header_mode ? 30 : 100, FALSE);
  SetScrollPos(w, SB_HORZ, s.left_column, TRUE);
  // The highest position is the top line that puts the last entry on the last list row: 50 entries
  // on 20 rows give 30. The ranges are set without a redraw because the SetScrollPos after each
  // one draws the bar.
  SetScrollRange(w, SB_VERT, 0,
                 s.header_mode ? 10 : static_cast<int16_t>(s.entry_count - s.list_rows), FALSE);
  SetScrollPos(w, SB_VERT, s.top_line, TRUE);
}

namespace {

// The list follows the held file: a change by another program brings WM_HELD_FILE_CHANGED. The
// name is watched only while it leads to the file held; without a watch, Update still reads it.
void watch_held_file() {
  MainState &s = main_state();
  if (s.main_window == 0) return;
  // The old watch goes first, so that each early return below leaves the window without a watch
  // instead of with one on the former file.
  plat::ui_unwatch_files(s.main_window);
  char path[1024] = {};
  struct stat st {};
  // Device and inode tell whether the path still leads to the held file; after a rename or a
  // replacement the same name can lead to another one.
  if (!s.file_held || !DB_HELD_FILE(path, sizeof path, nullptr, nullptr) ||
      plat::os().stat(path, &st) != 0 || uint64_t(st.st_dev) != s.held_device ||
      uint64_t(st.st_ino) != s.held_inode)
    return;
  plat::ui_watch_file(s.main_window, path, WM_HELD_FILE_CHANGED);
}

}  // namespace

void follow_held_file() {
  MainState &s = main_state();
  uint64_t device = 0, inode = 0;
  const int16_t held = DB_HELD_FILE(nullptr, 0, &device, &inode);
  // The file is the same only if the held flag, device and inode all agree; then the list, its
  // place and the scroll positions stay untouched.
  if (held == s.file_held && device == s.held_device && inode == s.held_inode) return;
  // The new identity must be stored before watch_held_file runs, since that compares the path's
  // device and inode with these fields.
  s.file_held = held;
  s.held_device = device;
  s.held_inode = inode;
  watch_held_file();
  // Entry indexes and header blocks belong to the former file, so they are dropped together with
  // the flags and positions that refer to them.
  free_listing();
  s.list_built = 0;
  s.keep_place = 0;
  s.headers_loaded = 0;
  s.current_line = 0;
  s.top_line = 0;
  s.left_column = 0;
  update_scroll_bars();
  if (s.main_window) InvalidateRect(s.main_window, nullptr, TRUE);
}

// Matches, sorts, then copies the resulting indexes into entry_list. The early returns inside
// leave the scroll position alone and skip the redraw; each one calls HOUR_GLASS(0) first, to end
// what HOUR_GLASS(1) began.
int16_t build_list(uint16_t select_mask, uint16_t sort_mask) {
  MainState &s = main_state();
  HOUR_GLASS(1);
  KEY null_key;
  KEY_NUL(&null_key);
  int16_t n = DB_MATCH(select_mask, null_key, "", "");
  int16_t result = n;
  if (n <= 0) {
    s.entry_count = 0;
  } else {
    if (DB_SORT(sort_mask) == 0) {
      HOUR_GLASS(0);
      return n;
    }
    if (s.entry_list == 0) {
      // Two bytes for each int16_t index. The block only grows: after a list of 100 entries, one
      // of 40 reuses it and the capacity stays 100.
      HGLOBAL block = GlobalAlloc(GHND, static_cast<uint32_t>(n) * 2);
      if (block == 0) {
        HOUR_GLASS(0);
        return n;
      }
      s.entry_list = block;
      s.entry_capacity = n;
    } else if (n > s.entry_capacity) {
      // The result goes to a local first: when the block cannot grow, entry_list and
      // entry_capacity still describe the old one.
      HGLOBAL block = GlobalReAlloc(s.entry_list, static_cast<uint32_t>(n) * 2, GHND);
      if (block == 0) {
        HOUR_GLASS(0);
        return n;
      }
      s.entry_list = block;
      s.entry_capacity = n;
    }
    auto *list = static_cast<int16_t *>(GlobalLock(s.entry_list));
    if (list == nullptr) {
      HOUR_GLASS(0);
      return n;
    }
    s.entry_count = 0;
    // Storing before testing the capacity needs room for at least one index. That holds because a
    // block is only ever allocated for a positive n, and free_listing clears block and capacity
    // together.
    do {
      int16_t m = DB_GET_MDEX_NEXT();
      if (m == MDEX_NONE) break;
      list[s.entry_count++] = m;
    } while (s.entry_count < s.entry_capacity);
    GlobalUnlock(s.entry_list);
    // The count actually taken, which is smaller than n if MDEX_NONE comes early.
    result = s.entry_count;
  }
  HOUR_GLASS(0);
  s.current_line = 0;
  s.left_column = 0;
  s.top_line = 0;
  update_scroll_bars();
  if (s.main_window) InvalidateRect(s.main_window, nullptr, TRUE);
  return result;
}

// Returns 1 once the three headers are read. The blocks are allocated on the first call and reused
// later, so a failed allocation keeps those already obtained for the next try. The arrays run in
// parallel, and scratch must hold the largest size, 26.
int16_t read_header_blocks() {
  MainState &s = main_state();
  HGLOBAL *blocks[3] = {&s.file_header, &s.index_header, &s.name_header};
  const uint32_t sizes[3] = {18, 26, 18};
  const int32_t offsets[3] = {MFILE_FILE_HEADER_AT, MFILE_INDEX_HEADER_AT, MFILE_NAME_HEADER_AT};
  for (int i = 0; i < 3; ++i) {
    if (*blocks[i] != 0) continue;
    *blocks[i] = GlobalAlloc(GHND, sizes[i]);
    if (*blocks[i] == 0) {
      MERROR(MSG_7016);
      return 0;
    }
  }
  for (int i = 0; i < 3; ++i) {
    // Read into a scratch copy so that a short read leaves the block as it was.
    uint8_t scratch[26];
    if (DB_READ_MFILE(scratch, offsets[i], static_cast<int16_t>(sizes[i])) <
        static_cast<int16_t>(sizes[i]))
      return 0;
    void *p = GlobalLock(*blocks[i]);
    if (p == nullptr) return 0;
    std::memcpy(p, scratch, sizes[i]);
    GlobalUnlock(*blocks[i]);
  }
  return 1;
}

void draw_header_page() {
  MainState &s = main_state();
  auto rows = header_page_rows(block_contents<MFILE_HEADER>(s.file_header),
                               block_contents<INDEX_HEADER>(s.index_header),
                               block_contents<NAME_HEADER>(s.name_header));
  for (int r = 0; r < 12; ++r) {
    if (r == 1)
      file_name_line(r);
    else
      cell_text_out(0, r, rows[static_cast<size_t>(r)], true);
  }
}

void draw_heading_rows() {
  file_name_line(0);
  // Drawn whole, from its first column to the end, as every other row is: scrolled sideways, the
  // old text would stay beside it.
  cell_text_out(0, 1, " ", false);
  cell_text_out(1, 1, heading_text(main_state().show_mask), true);
  cell_text_out(0, 2, " -----------------------------------------------------", true);
}

// Row i of the list stands on screen row i + 3, below the three heading rows: with top_line 20, i
// = 4 draws entry 24 on row 7.
void draw_list_row(int i) {
  MainState &s = main_state();
  int row = i + 3;
  int p = s.top_line + i;
  ENTRY entry{};
  int16_t mdex = MDEX_NONE;
  bool have = false;
  if (p >= 0 && p < s.entry_count && s.entry_list != 0) {
    if (auto *list = static_cast<const int16_t *>(GlobalLock(s.entry_list))) {
      mdex = list[p];
      GlobalUnlock(s.entry_list);
      have = DB_GET_ENTRY(mdex, &entry) != 0;
    }
  }
  // Rows past the end of the list and entries that cannot be read are blanked, which removes the
  // text that stood there before.
  if (!have) {
    cell_text_out(1, row, " ", true);
    return;
  }
  char appl[17] = {}, key[65] = {}, name[97] = {};
  const uint16_t mask = s.show_mask;
  // Spares the name and key lookups when list_row_text will stop before those columns. An unused
  // entry without the type column does not stop early and needs them.
  bool row_ends_early = entry.type == ENTRY_FREE || (entry.type == ENTRY_UNUSED && (mask & 0x0080));
  if (!row_ends_early) {
    // The buffers are zeroed and one byte longer than the limit passed, so a skipped column reads
    // as an empty string.
    if (mask & 0x0004)
      DB_GET_NAME((entry.attr & ATTR_UNIVERSAL) ? NAME_UNIVERSAL : entry.appl, appl, 16);
    if (mask & 0x0001) KEY_TO_TEXT(entry.key, key, 64);
    if (mask & 0x0002) DB_GET_NAME(entry.name, name, 96);
  }
  std::string text = list_row_text(entry, mdex, mask, appl, key, name);
  // Draws the text without ending the row, then clears the rest from the column where the text
  // stopped.
  int c = cell_text_out(1, row, text, false);
  cell_text_out(c, row, " ", true);
}

// Can be called repeatedly, since freed handles are set to 0. Capacity must fall with the block,
// because build_list decides by both whether to allocate or to grow.
void free_listing() {
  MainState &s = main_state();
  for (HGLOBAL *b : {&s.entry_list, &s.file_header, &s.index_header, &s.name_header}) {
    if (*b != 0) GlobalFree(*b);
    *b = 0;
  }
  s.entry_capacity = 0;
  s.entry_count = 0;
}

}  // namespace fv

// The help viewer: a sectioned text file read through a 512-byte buffer, a section table built once
// per run, and the dialog DLG_HELP that shows one section or the index of section titles.
#include <morix/morixdb.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/memory.h"
#include "platform/os.h"
#include "platform/resources.h"
#include "platform/text.h"
#include "platform/window/api.h"
#include "viewer/viewer.h"

namespace fv {
namespace {

constexpr int kBufferSize = 512;
constexpr int kPieceMax = 70;

enum : int16_t { ID_TOPIC = 6071, ID_INDEX = 6073, ID_LIST = 6075 };

struct HelpState {
  char name[kHelpNameSize] = {};
  OFSTRUCT record{};
  HFILE file = HFILE_ERROR;
  HLOCAL buffer_block = 0;
  uint8_t *buffer = nullptr;
  int fill = 0, position = kBufferSize;
  int32_t offset = 0;   // file offset of the next character handed out
  bool at_end = false;  // the last read met the end of the file
  int16_t section_count = -1;
  HGLOBAL table_block = 0;
  int16_t current_section = 0;
  // The section of each line of the index, which leaves out the sections without a title.
  std::vector<int16_t> index_sections;
  int16_t placement[2] = {-1, 0};
  bool moved = false;   // by the person, not by a smaller terminal
  bool moving = false;  // the person is moving or sizing it by its frame
  // The dialog as its template lays it out, so that a smaller dialog (a small terminal) keeps its
  // list and buttons inside; and the width the section shown was wrapped to (-1: none shown).
  bool layout_known = false;
  int16_t template_width = 0, template_height = 0;
  RECT template_rects[4] = {};
  int16_t wrapped_width = -1;
};
HelpState g_help;

bool open_file() {
  HelpState &h = g_help;
  h.file = OpenFile(h.name, &h.record, OF_READ);
  h.fill = 0;
  h.position = kBufferSize;
  h.offset = 0;
  h.at_end = false;
  if (h.file == HFILE_ERROR) {
    MERROR(MSG_7040);
    MERR_STRING(h.name);
    return false;
  }
  return true;
}

void close_file() {
  if (g_help.file != HFILE_ERROR) _lclose(g_help.file);
  g_help.file = HFILE_ERROR;
}

int read_char() {
  HelpState &h = g_help;
  if (h.position >= h.fill) {
    int32_t n = h.buffer ? _lread(h.file, h.buffer, kBufferSize) : -1;
    if (n <= 0) {
      h.at_end = true;
      return -1;
    }
    h.fill = static_cast<int>(n);
    h.position = 0;
  }
  ++h.offset;
  return h.buffer[h.position++];
}

// One piece of a line, at most 70 characters (73 with a tab at the end). line_ended tells whether
// the piece ended its line, so that the next piece starts a new one.
int read_piece(char *out, bool *line_ended) {
  int count = 0;
  *line_ended = true;
  while (count < kPieceMax) {
    int ch = read_char();
    if (ch < 0 || ch == 10 || ch == 26) {
      out[count] = '\0';
      return count;
    }
    if (ch == 13) continue;
    if (ch == 9) {
      std::memcpy(out + count, "    ", 4);
      count += 4;
    } else {
      out[count++] = static_cast<char>(ch);
    }
  }
  out[count] = '\0';
  *line_ended = false;
  return count;
}

int read_piece(char *out) {
  bool line_ended;
  return read_piece(out, &line_ended);
}

// The "#" line that opens a section, however many pieces it takes.
void skip_hash_line(char *out) {
  bool line_ended = false;
  while (!line_ended) read_piece(out, &line_ended);
}

bool seek(int32_t offset) {
  HelpState &h = g_help;
  if (_llseek(h.file, offset, 0) < 0) return false;
  h.fill = 0;
  h.position = kBufferSize;
  h.offset = offset;
  h.at_end = false;
  return true;
}

HelpSection *table() {
  return g_help.table_block ? static_cast<HelpSection *>(GlobalLock(g_help.table_block)) : nullptr;
}
void untable() {
  if (g_help.table_block) GlobalUnlock(g_help.table_block);
}

// Walks the pieces of the file, calling visit(piece, length, starts_line, offset) for each; a piece
// at the end of the file that holds nothing is not visited.
template <typename Visit>
void walk_pieces(Visit visit) {
  char piece[kPieceMax + 4];
  bool starts_line = true;
  for (;;) {
    int32_t start = g_help.offset;
    bool line_ended;
    int n = read_piece(piece, &line_ended);
    if (g_help.at_end && n == 0 && g_help.offset == start) break;
    if (!visit(piece, n, starts_line, start)) break;
    if (g_help.at_end) break;
    starts_line = line_ended;
  }
}

int16_t count_sections() {
  if (!open_file()) return -1;
  int16_t count = -1;
  // Only a "#" that starts a line opens a section, as in the table's build: a long line whose
  // continuation begins with "#" would otherwise leave an empty record at the table's end.
  walk_pieces([&](const char *piece, int, bool starts_line, int32_t) {
    if (starts_line && piece[0] == '#') ++count;
    return true;
  });
  close_file();
  return count < 0 ? -1 : count;
}

// Each section's `lines` counts the pieces its text takes, so that a long line loses nothing.
bool build_table() {
  if (!open_file()) return false;
  HelpSection *sections = table();
  if (sections == nullptr) {
    close_file();
    return false;
  }
  int16_t i = -1;
  int32_t pieces = 0;
  bool hash_line = false;  // the rest of a "#" line is not text
  walk_pieces([&](const char *piece, int, bool starts_line, int32_t offset) {
    if (starts_line) hash_line = piece[0] == '#';
    if (hash_line && !starts_line) return true;
    if (starts_line && piece[0] == '#') {
      if (i != -1) sections[i].lines = static_cast<int16_t>(pieces);
      ++i;
      if (i >= g_help.section_count) return false;
      int32_t number = 0;
      for (int d = 1; d <= 5 && piece[d] >= '0' && piece[d] <= '9'; ++d)
        number = number * 10 + (piece[d] - '0');
      sections[i] = HelpSection{static_cast<int16_t>(number), offset, 0};
      pieces = 0;
    } else if (i != -1) {
      ++pieces;
    }
    return true;
  });
  untable();
  close_file();
  return true;
}

// Controls of the dialog that follow its size: the list with both edges, the buttons with the
// bottom right corner.
constexpr int16_t kLaidOut[4] = {ID_LIST, ID_INDEX, ID_TOPIC, IDCANCEL};

void remember_layout(HWND dialog) {
  HelpState &h = g_help;
  RECT client{};
  GetClientRect(dialog, &client);
  h.template_width = client.right;
  h.template_height = client.bottom;
  for (int i = 0; i < 4; ++i) {
    RECT r{};
    GetWindowRect(GetDlgItem(dialog, kLaidOut[i]), &r);
    POINT a{r.left, r.top}, b{r.right, r.bottom};
    ScreenToClient(dialog, &a);
    ScreenToClient(dialog, &b);
    h.template_rects[i] = RECT{a.x, a.y, b.x, b.y};
  }
  h.layout_known = true;
}

void follow_size(HWND dialog, int width, int height) {
  const HelpState &h = g_help;
  const int dx = width - h.template_width, dy = height - h.template_height;
  for (int i = 0; i < 4; ++i) {
    const RECT &r = h.template_rects[i];
    HWND control = GetDlgItem(dialog, kLaidOut[i]);
    if (kLaidOut[i] == ID_LIST)
      MoveWindow(control, r.left, r.top, std::max(1, r.right - r.left + dx),
                 std::max(1, r.bottom - r.top + dy), TRUE);
    else
      MoveWindow(control, std::max(0, r.left + dx), std::max(0, r.top + dy), r.right - r.left,
                 r.bottom - r.top, TRUE);
  }
}

int16_t list_width(HWND list) {
  RECT r{};
  GetClientRect(list, &r);
  return r.right;
}

bool add_line(HWND list, char *text) {
  OemToAnsi(text, text);
  LRESULT r = SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  return r != LB_ERR && r != LB_ERRSPACE;
}

void fill_list(HWND dialog, int16_t position) {
  if (!open_file()) return;
  HWND list = GetDlgItem(dialog, ID_LIST);
  SendMessage(list, LB_RESETCONTENT, 0, 0);
  SendMessage(list, WM_SETREDRAW, FALSE, 0);
  char piece[kPieceMax + 4];
  if (HelpSection *sections = table()) {
    if (position == -1) {
      bool complete = true;
      int16_t selected = -1;
      g_help.index_sections.clear();
      for (int16_t i = 0; i < g_help.section_count && complete; ++i) {
        // A section without text has no title: the piece after its "#" line opens the next one.
        if (sections[i].lines == 0) continue;
        if (!seek(sections[i].offset)) {
          complete = false;
          break;
        }
        skip_hash_line(piece);
        if (read_piece(piece) == 0) continue;
        complete = add_line(list, piece);
        if (!complete) break;
        if (i == g_help.current_section)
          selected = static_cast<int16_t>(g_help.index_sections.size());
        g_help.index_sections.push_back(i);
      }
      if (complete) SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(selected), 0);
    } else if (position >= 0 && position < g_help.section_count &&
               seek(sections[position].offset)) {
      skip_hash_line(piece);
      // The pieces of each line together again, the text wrapped to the list's width.
      std::vector<std::string> lines;
      std::string line;
      for (int16_t n = 0; n < sections[position].lines; ++n) {
        bool line_ended;
        read_piece(piece, &line_ended);
        line += piece;
        // The title is its first piece, as the index shows it.
        if (n > 0 && !line_ended && n + 1 < sections[position].lines) continue;
        lines.push_back(std::move(line));
        line.clear();
      }
      const int16_t width = list_width(list);
      for (std::string &row : help_text_rows(lines, width))
        if (!add_line(list, row.data())) break;
      g_help.wrapped_width = width;
    }
    untable();
  }
  SendMessage(list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list, nullptr, FALSE);
  close_file();
}

BOOL help_dialog_proc(HWND dialog, uint16_t message, WPARAM wparam, LPARAM lparam) {
  HelpState &h = g_help;
  switch (message) {
    case WM_INITDIALOG: {
      if (h.placement[0] == -1) {
        // A stored value with one number keeps the dialog's own top.
        RECT r{};
        GetWindowRect(dialog, &r);
        int16_t placement[2] = {r.left, r.top};
        if (read_placement(STR_POS_HELP, placement, 1) > 0) {
          h.placement[0] = placement[0];
          h.placement[1] = placement[1];
        }
      }
      remember_layout(dialog);
      h.wrapped_width = -1;
      SET_POSITION(dialog, h.placement, 1);
      // A position saved on a larger terminal must not leave the dialog out of reach.
      plat::keep_on_screen(dialog);
      h.moved = false;
      h.moving = false;
      fill_list(dialog, h.current_section);
      EnableWindow(GetDlgItem(dialog, ID_TOPIC), FALSE);
      SetFocus(GetDlgItem(dialog, IDCANCEL));
      return 0;
    }
    case WM_COMMAND: {
      uint16_t notification = HIWORD(static_cast<uint32_t>(lparam));
      if (wparam == IDCANCEL) {
        EndDialog(dialog, 1);
      } else if (wparam == ID_INDEX && notification == 0) {
        fill_list(dialog, -1);
        h.current_section = -1;
        EnableWindow(GetDlgItem(dialog, ID_TOPIC), TRUE);
        EnableWindow(GetDlgItem(dialog, ID_INDEX), FALSE);
        SetFocus(GetDlgItem(dialog, ID_LIST));
      } else if (wparam == ID_TOPIC && notification == 0) {
        auto p = static_cast<int16_t>(SendMessage(GetDlgItem(dialog, ID_LIST), LB_GETCURSEL, 0, 0));
        const int16_t section = p >= 0 && static_cast<size_t>(p) < h.index_sections.size()
                                    ? h.index_sections[static_cast<size_t>(p)]
                                    : -1;
        if (section < 0) {
          h.current_section = -1;
        } else {
          h.current_section = section;
          fill_list(dialog, section);
          EnableWindow(GetDlgItem(dialog, ID_INDEX), TRUE);
          EnableWindow(GetDlgItem(dialog, ID_TOPIC), FALSE);
          SetFocus(GetDlgItem(dialog, ID_INDEX));
        }
      } else if (wparam == ID_LIST && notification == LBN_DBLCLK && h.current_section == -1) {
        SendMessage(dialog, WM_COMMAND, ID_TOPIC, MAKELPARAM(GetDlgItem(dialog, ID_TOPIC), 0));
      }
      return 0;
    }
    case WM_ENTERSIZEMOVE:
      h.moving = true;
      return 0;
    case WM_EXITSIZEMOVE:
      h.moving = false;
      return 0;
    case WM_MOVE:
      if (h.moving) h.moved = true;
      return 0;
    case WM_SIZE:
      if (h.layout_known && wparam == SIZENORMAL) {
        follow_size(dialog, LOWORD(static_cast<uint32_t>(lparam)),
                    HIWORD(static_cast<uint32_t>(lparam)));
        // A section shown is wrapped again to the list's new width; the index is never wrapped.
        HWND list = GetDlgItem(dialog, ID_LIST);
        if (h.current_section >= 0 && h.wrapped_width >= 0 && list_width(list) != h.wrapped_width)
          fill_list(dialog, h.current_section);
      }
      return 0;
    case WM_DESTROY:
      h.layout_known = false;
      if (h.moved) {
        SAVE_POSITION(dialog, h.placement, 1);
        write_placement(STR_POS_HELP, h.placement, 1);
      }
      return 0;
    default:
      return 0;
  }
}

}  // namespace

namespace {

// Where a line's text continues when it is wrapped: after its last run of two or more spaces (the
// last column of a table row), else where its text starts.
size_t continuation_column(const std::string &line) {
  const size_t start = line.find_first_not_of(' ');
  if (start == std::string::npos) return 0;
  size_t column = start;
  for (size_t gap = line.find("  ", start); gap != std::string::npos;
       gap = line.find("  ", column)) {
    const size_t next = line.find_first_not_of(' ', gap);
    if (next == std::string::npos) break;
    column = next;
  }
  return column;
}

std::vector<std::string> wrap_line(std::string rest, int width) {
  while (!rest.empty() && rest.back() == ' ') rest.pop_back();
  std::vector<std::string> rows;
  const auto limit = static_cast<size_t>(std::max(width, 1));
  if (rest.size() <= limit) {
    rows.push_back(rest);
    return rows;
  }
  // Continuation rows start under the last column, or where the text starts, while that leaves
  // at least half the width for the text.
  const size_t half = limit / 2;
  size_t hang = continuation_column(rest);
  if (hang > half) hang = rest.find_first_not_of(' ');
  if (hang > half) hang = 0;
  while (rest.size() > limit) {
    const size_t start = rest.find_first_not_of(' ');
    const size_t cut = rest.rfind(' ', limit);
    size_t end = limit, next = limit;  // a word wider than the row is broken where it must
    if (cut != std::string::npos && cut > start) {
      end = cut;
      while (end > start && rest[end - 1] == ' ') --end;
      next = cut;
    }
    rows.push_back(rest.substr(0, end));
    const size_t from = rest.find_first_not_of(' ', next);
    if (from == std::string::npos) return rows;
    rest = std::string(hang, ' ') + rest.substr(from);
  }
  rows.push_back(rest);
  return rows;
}

}  // namespace

std::vector<std::string> help_text_rows(const std::vector<std::string> &lines, int width) {
  std::vector<std::string> rows;
  if (lines.empty()) return rows;
  // The title stands alone and as the index shows it.
  rows.push_back(lines[0]);
  // The lines of each paragraph together again: a line continues the one before when it starts
  // where that one's text continues.
  std::vector<std::string> joined;
  bool can_continue = false;
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string &line = lines[i];
    const size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos) {
      joined.emplace_back();
      can_continue = false;
      continue;
    }
    if (can_continue && start == continuation_column(joined.back())) {
      std::string &previous = joined.back();
      while (!previous.empty() && previous.back() == ' ') previous.pop_back();
      previous += ' ';
      previous += line.substr(start);
    } else {
      joined.push_back(line);
    }
    can_continue = true;
  }
  for (const std::string &line : joined)
    for (std::string &row : wrap_line(line, width)) rows.push_back(std::move(row));
  // Blank lines part the paragraphs; those at the end part nothing.
  while (rows.size() > 1 && rows.back().empty()) rows.pop_back();
  return rows;
}

int16_t set_help_file_name(const char *name) {
  if (std::strlen(name) >= sizeof g_help.name) {
    char cut[kHelpNameSize];
    plat::copy_text(cut, sizeof cut, name);
    MERROR(MSG_7040);
    MERR_STRING(cut);
    return 0;
  }
  plat::copy_text(g_help.name, sizeof g_help.name, name);
  return 1;
}

const char *help_file_name() {
  return g_help.name;
}

void choose_help_file() {
  char key[32];
  LoadString(module(), STR_HELP_FILE_KEY, key, sizeof key);
  char value[1024];
  GetProfileString(main_state().section_name, key, "", value, sizeof value);
  if (value[0] != '\0') {
    set_help_file_name(value);
    return;
  }
  char self[1024];
  ssize_t n = plat::os().readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return;
  self[n] = '\0';
  std::string folder(self);
  folder.erase(folder.rfind('/') + 1);
  // Installed, the help file is in the data folder, reached from the program's folder by the way
  // the build configured (bindir to datadir); the build tree keeps it beside the program. Each
  // leading "../" is taken off the folder: the name stays short and reads well in an error report.
  std::string installed = folder;
  std::string way = MORIXFV_HELP_FROM_BINDIR "/morixfv.hlp";
  for (; way.compare(0, 3, "../") == 0 && installed.size() > 1; way.erase(0, 3))
    installed.erase(installed.rfind('/', installed.size() - 2) + 1);
  installed += way;
  if (plat::file_kind(installed.c_str()) == plat::FileKind::Regular) {
    set_help_file_name(installed.c_str());
    return;
  }
  set_help_file_name((folder + "morixfv.hlp").c_str());
}

void help_request(HWND owner, int16_t number) {
  HelpState &h = g_help;
  int16_t result = 0;
  h.buffer_block = LocalAlloc(LMEM_FIXED, kBufferSize);
  h.buffer = h.buffer_block ? static_cast<uint8_t *>(LocalLock(h.buffer_block)) : nullptr;
  bool ready = h.buffer != nullptr;
  if (!ready) MERROR(MSG_7016);
  if (ready && h.section_count == -1) {
    h.section_count = count_sections();
    if (h.section_count < 1) {
      MERROR(MSG_7031);
      MERR_STRING(h.name);
      ready = false;
    } else {
      h.table_block =
          GlobalAlloc(GHND, static_cast<uint32_t>(h.section_count) * sizeof(HelpSection));
      if (h.table_block == 0) {
        MERROR(MSG_7006);
        h.section_count = -1;
        ready = false;
      } else if (!build_table()) {
        // A table that was never filled would answer every later request with 7031: build it
        // again next time.
        GlobalFree(h.table_block);
        h.table_block = 0;
        h.section_count = -1;
        ready = false;
      }
    }
  }
  if (ready) {
    int16_t found = -1;
    if (HelpSection *sections = table()) {
      for (int16_t i = 0; i < h.section_count && found < 0; ++i)
        if (sections[i].number == number) found = i;
      untable();
    }
    if (found < 0) {
      MERROR(MSG_7031);
      MERR_STRING(h.name);
    } else {
      h.current_section = found;
      FARPROC proc = MakeProcInstance(help_dialog_proc, module());
      result = DialogBox(module(), "DLG_HELP", owner, proc);
      FreeProcInstance(proc);
    }
  }
  if (h.buffer_block) {
    LocalUnlock(h.buffer_block);
    LocalFree(h.buffer_block);
  }
  h.buffer_block = 0;
  h.buffer = nullptr;
  if (result == 0) MERR_UP(0, 0);
}

void reset_help() {
  if (g_help.table_block) GlobalFree(g_help.table_block);
  g_help = HelpState{};
}

int16_t help_section_count() {
  return g_help.section_count;
}

const HelpSection *help_sections() {
  // The table block is process-local and never moves while it exists.
  const HelpSection *p = table();
  untable();
  return p;
}

}  // namespace fv

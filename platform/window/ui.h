// Choosing the backend of the window layer, the screen of character cells, and the one path by
// which input travels from a device to a window.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "platform/input/event.h"
#include "platform/types.h"

namespace plat {

// A program picks its backend before its first window call; without one, the first window call
// starts the headless backend with 80 by 25 cells. Starting a backend again destroys every window
// and starts from a clean state (classes, queue, focus, caret, cursor, system-modal window).
void ui_start_headless(int columns, int rows);
// Takes over the terminal through ncurses (stdin/stdout); false when it is not a terminal.
bool ui_start_terminal();
// A terminal of the given type on given streams (benchmarks, tests); true when ncurses accepted it.
bool ui_start_terminal_on(const char *term, std::FILE *out, std::FILE *in);
// Whether the backend in use shows the layer's windows (the headless screen and the terminal do): a
// program that has nobody to show its windows to says things another way.
bool ui_shows_windows();
// The screen cell under the pointer. On a real display GetCursorPos gives the pointer's pixel,
// since other programs' windows are placed in pixels; a window of the layer placed at the pointer
// wants its cell.
POINT ui_pointer_cell();
// Brings the terminal up to date now; loops do it themselves before they wait for input.
void ui_present();
// Tells every top-level window that the session ends (WM_ENDSESSION, wParam = ending). The terminal
// backend does it, and quits, when its terminal goes away.
void ui_end_session(bool ending);
// Leaves the terminal (if it was taken over) and falls back to nothing started.
void ui_stop();

// Asks the program to end, the way Alt+F4 closes one window: every top-level window without an
// owner is posted SC_CLOSE, topmost first, so each closes as its procedure closes it. The terminal
// backend asks on Ctrl+C, SIGINT, SIGTERM and SIGHUP (its signal handlers only set a flag; the
// waiting loop asks). Not for signal handlers.
void ui_request_close();
// A key that asks for the close wherever the focus is, in menus and dialogs too (0: none). The key
// goes down with exactly these MOD_ keys held; it reaches no window.
void ui_set_close_key(uint16_t vk, uint8_t modifiers);

// Posts message (wParam 0, lParam 0) to window when the file at path changes: when it is written,
// or when a file is made, moved or removed under its name (its folder is watched for the name too,
// so a file replaced whole is followed). The changes found together make one message, and none is
// posted while one waits in the queue. A loop that waits for input wakes for it. False when the
// system cannot watch the file (errno says why): the program goes on without the messages. The
// watches of a window end when it is destroyed, or by ui_unwatch_files.
bool ui_watch_file(HWND window, const char *path, uint16_t message);
void ui_unwatch_files(HWND window);

// Moves a top-level window, and shrinks it where it must, so that it lies wholly on the screen with
// its frame and scroll bars; a window that fits keeps its size. Minimised and maximised windows get
// their restored rectangle fitted. Every window is kept on the screen so when the screen shrinks;
// a program does it for a window placed from a placement saved on a larger screen. A fitted window
// remembers where it was placed and goes back there, as far as the screen allows, whenever the
// screen changes size; placing it anew (MoveWindow, or the person by its frame) forgets that.
void keep_on_screen(HWND window);

// Glyphs beyond the single-byte character set, drawn by the system (frames, scroll bars, marks).
enum Glyph : uint16_t {
  GLYPH_HLINE = 0x100,
  GLYPH_VLINE,
  GLYPH_ULCORNER,
  GLYPH_URCORNER,
  GLYPH_LLCORNER,
  GLYPH_LRCORNER,
  GLYPH_UARROW,
  GLYPH_DARROW,
  GLYPH_LARROW,
  GLYPH_RARROW,
  GLYPH_TRACK,
  GLYPH_THUMB,
  GLYPH_CHECK,
  GLYPH_BLOCK,
  GLYPH_END
};
// The character a glyph reads as in screen text: '-', '|', '+', '^', 'v', '<', '>', ':', '#', '*'.
char glyph_text(uint16_t glyph);
// The Unicode character a cell's ch is drawn as where the device has them: a byte as the Latin-1
// character it is ('?' for the control ranges), a glyph as its box-drawing or shape character.
char32_t glyph_codepoint(uint16_t ch);

enum : uint8_t { CELL_UNDERLINE = 0x01, CELL_CARET = 0x02 };

struct Cell {
  uint16_t ch = ' ';  // a byte of the text (0x20-0xFF) or a Glyph
  uint8_t attr = 0;   // CELL_UNDERLINE (a mnemonic), CELL_CARET (the caret covers it)
  COLORREF fg = 0;    // text colour
  COLORREF bg = 0;    // background colour
};

// Devices (the terminal, a test, a real display) queue their events (platform/input/event.h) here,
// in order; the events wait
// in the system queue until a message loop asks for input. The platform clock stamps each one as it
// is queued, unless the device stamped it itself (device_time).
void queue_input_event(const InputEvent &event);
// The single path from the system queue to a window: keeps the key state (platform/keystate.h) as
// of this event, lets an open menu or the non-client area take it, routes it to the focus, capture
// or pointer window and queues the window message. GetMessage and PeekMessage call it for each
// event they take from the system queue, after the journal hooks (platform/input/route.h).
void deliver_input_event(const InputEvent &event);

// The composed screen as a person would see it (windows in their order, menus, dialogs, the caret,
// the busy marker). Recomposes what changed since the last call.
const Cell *screen_cells();  // rows * columns, row-major
int screen_columns();
int screen_rows();
// One row as text (glyphs by glyph_text), exactly screen_columns() characters.
std::string screen_row(int y);
// All rows joined with '\n'.
std::string screen_text();

}  // namespace plat

// A desktop for tests on the headless backend: applications with module paths, top-level windows
// with their client areas at chosen screen cells, and an editor that logs every message it
// receives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/types.h"

namespace plat::desktop {

struct Logged {
  uint16_t message;
  WPARAM wParam;
  LPARAM lParam;
  uint32_t time;  // GetMessageTime when it was received
};

// A fresh headless screen with the virtual clock at start_ms, no hooks, an empty clipboard and no
// key held.
void reset(int columns = 200, int rows = 100, uint32_t start_ms = 1000);
// An application instance whose module file name is path (C:\WINDOWS\NOTEPAD.EXE).
HINSTANCE add_application(const char *path);
// A top-level window of the application, shown and made active with the focus; its client area is
// width by height cells with its top left corner at screen (x, y).
HWND add_window(HINSTANCE app, int x, int y, int width, int height);
// The same, a window of the editor class.
HWND add_editor(HINSTANCE app, int x, int y, int width, int height);
void focus(HWND window);

// Every message an editor's procedure received, in order.
const std::vector<Logged> &log(HWND editor);
// Only the input messages (keys, characters, mouse) of the log.
std::vector<Logged> input_log(HWND editor);
void clear_log(HWND editor);
// The characters typed into the editor.
std::string text(HWND editor);

// Runs waiting input and messages until there are none.
void pump();
// Retrieves and dispatches one message (input first goes through the hooks); false when there was
// none.
bool step();

}  // namespace plat::desktop

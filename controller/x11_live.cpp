// morix record, play and run on a real X11 display: the person's own typing and clicking are
// recorded, macros play into the application that has the focus, and the hotkeys and macro keys
// work in every application. What happens is said on standard error.
#include <morix/morixdb.h>
#include <morix/morixwh.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "controller/boxes/desk.h"
#include "controller/boxes/message_loop.h"
#include "controller/boxes/x11_ticker.h"
#include "controller/key_names.h"
#include "controller/live_desktops.h"
#include "controller/messages.h"
#include "controller/printable.h"
#include "controller/resident.h"
#include "controller/x11_desktop.h"
#include "platform/clock.h"
#include "platform/input/system_hooks.h"
#include "platform/messages.h"
#include "platform/window/window.h"
#include "platform/x11/x11.h"

namespace morix::controller {

namespace {

constexpr uint16_t WM_STOP = WM_USER + 20;  // to the session's window: the stop key was pressed

// Time for the person to focus the window the macro is for, counted down second by second. False
// when the loop was told to end or a signal came meanwhile.
bool count_down(const X11Desktop &desktop, const PlayCommand &command) {
  const uint32_t start = GetCurrentTime();
  const auto total = static_cast<uint32_t>(std::lround(command.delay_seconds * 1000));
  long shown = -1;
  for (;;) {
    const uint32_t gone = GetCurrentTime() - start;
    if (gone >= total) return true;
    const long left = static_cast<long>((total - gone + 999) / 1000);
    if (left != shown) {
      std::fprintf(progress(), "playing \"%s\" in %ld...\n", printable(command.name).c_str(), left);
      shown = left;
    }
    MSG msg;
    if (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) return false;
      DispatchMessage(&msg);
    }
    if (desktop.signalled()) return false;
    usleep(10000);
  }
}

LiveSession *g_stop_session = nullptr;
KEY g_stop_key{};
HHOOK g_stop_hook = 0;

// The stop key of morix record: the recorder drops its keystrokes, then the session's window hears
// of it.
LRESULT stop_key_hook(int16_t code, WPARAM vk, LPARAM data) {
  const auto d = static_cast<uint32_t>(data);
  if (code == HC_ACTION && g_stop_session && (d & 0x80000000u) == 0) {
    KEYSTATE state;
    KEYSTATE_SYNC(&state);
    KEY k{};
    HKMSG_TO_KEY(static_cast<uint16_t>(vk), d, state, &k);
    if (KEY_CMP(k, g_stop_key) == 0) {
      WRC_SUSPEND(1);
      PostMessage(g_stop_session->window(), WM_STOP, 0, 0);
      return 1;
    }
  }
  return DefHookProc(code, vk, data, &g_stop_hook);
}

class X11LiveDesktop final : public LiveDesktop {
 public:
  int record(const RecordCommand &command) override;
  int play(const PlayCommand &command) override;
  int run(const RunCommand &command) override;
};

}  // namespace

int X11LiveDesktop::record(const RecordCommand &command) {
  X11Desktop desktop;
  if (!desktop.start(command.display)) return 1;
  LiveSession live(command.live, progress());
  desktop.attach(live);
  if (!live.begin(Open::CreateIfMissing)) return 1;
  std::vector<KEY> extra;
  if (command.stop_key) extra.push_back(*command.stop_key);
  desktop.keep_grabs(&live, extra);
  // Ctrl+Shift+R ends the recording through the engine (its hotkey asks to define the recording);
  // the stop key and the signals end the message loop.
  if (command.stop_key) {
    g_stop_session = &live;
    g_stop_key = *command.stop_key;
    g_stop_hook = SetWindowsHook(WH_KEYBOARD, stop_key_hook);
  }
  live.set_recording_name(command.name);
  int16_t m = MDEX_NONE;
  if (!live.start_recording()) return 1;
  std::fprintf(progress(), "recording into \"%s\"; Ctrl+Shift+R%s%s or Ctrl+C ends it\n",
               printable(command.name).c_str(), command.stop_key ? ", " : "",
               command.stop_key ? key_text(*command.stop_key).c_str() : "");
  for (;;) {
    MSG msg;
    if (!GetMessage(&msg, 0, 0, 0)) break;
    if (msg.hwnd == live.window() && msg.message == WM_STOP) break;
    DispatchMessage(&msg);
    if (!live.recording()) break;  // the hotkey ended it and the session defined it
  }
  if (g_stop_hook) UnhookWindowsHook(WH_KEYBOARD, stop_key_hook);
  g_stop_session = nullptr;
  if (live.recording()) {
    // Whatever the person did up to the signal or the stop key is recorded; then the keys of the
    // combination that ended it are dropped.
    plat::x11::catch_up();
    MSG msg;
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE))
      if (msg.message != WM_STOP && msg.message != WM_QUIT) DispatchMessage(&msg);
    if (desktop.signalled()) WRC_SUSPEND(1);
    // A broken connection ends the recording too; what arrived before it is kept.
    m = live.finish_recording(command.name);
  } else
    m = live.last_defined();
  // A recording kept out (its key or name was taken) is a failure too: nothing was defined.
  if (m == MDEX_NONE) return 1;
  ENTRY e{};
  DB_GET_ENTRY(m, &e);
  MACRO_REC rec{};
  DB_GET_MACRO(m, &rec);
  std::printf("recorded \"%s\": %u events, entry %d, %s, key %s\n", printable(command.name).c_str(),
              static_cast<unsigned>(e.evts), m,
              (rec.flags & MACRO_UNIVERSAL) ? "universal" : rec.appl, key_text(rec.key).c_str());
  return plat::x11::lost() ? 1 : 0;
}

int X11LiveDesktop::play(const PlayCommand &command) {
  X11Desktop desktop;
  if (!desktop.start(command.display)) return 1;
  LiveSession live(command.live, progress());
  desktop.attach(live);
  live.after_playback = [] { PostQuitMessage(0); };
  if (!live.begin(Open::Existing)) return 1;
  const int16_t m = chosen_macro(command.choice, command.live.file);
  if (m == MDEX_NONE) return 1;
  if (command.delay_seconds > 0 && !count_down(desktop, command)) return 1;
  if (!live.play(m)) return 1;
  X11Desktop::loop();
  if (live.playing()) {
    // Ended by a signal: the player lets go of everything.
    WPL_RESUME(0);
    WPL_STOP();
  }
  return live.failed() || desktop.signalled() || plat::x11::lost() ? 1 : 0;
}

int X11LiveDesktop::run(const RunCommand &command) {
  X11Desktop desktop;
  if (!desktop.start(command.display)) return 1;
  LiveSession live(command.live, progress());
  desktop.attach(live);
  if (!live.begin(Open::CreateIfMissing)) return 1;
  desktop.keep_grabs(&live);
  Resident resident(live, command);  // plays what morix play hands it
  resident.answer_on_x11();
  Desk desk(live, DeskSetup{command.window, watches_terminal()});
  X11Ticker ticker([&desk] { desk.tick(); });
  desk.set_ticker([&ticker](bool on) { ticker.set(on); });
  std::fprintf(progress(), "running on \"%s\": the hotkeys and macro keys are live until Ctrl+C\n",
               command.live.file.c_str());
  run_message_loop();
  desk.abandon_boxes();
  desk.set_ticker(nullptr);  // the ticker goes first
  if (live.recording()) live.discard_recording();
  return live.failed() || plat::x11::lost() ? 1 : 0;
}

std::unique_ptr<LiveDesktop> x11_live_desktop() {
  return std::make_unique<X11LiveDesktop>();
}

}  // namespace morix::controller

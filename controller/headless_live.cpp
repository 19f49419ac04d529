// morix record, play and run on the headless desktop, with an editor of the application NOTEPAD to
// type into: what is typed comes from --text or standard input, what the editor received is
// printed.
#include <morix/morixdb.h>

#include <cstdio>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>

#include "controller/boxes/desk.h"
#include "controller/boxes/message_loop.h"
#include "controller/headless_typing.h"
#include "controller/live_desktops.h"
#include "controller/messages.h"
#include "controller/printable.h"
#include "controller/resident.h"
#include "platform/input/clipboard.h"
#include "platform/vk.h"
#include "platform/window/headless.h"
#include "platform/window/test_desktop.h"

namespace morix::controller {

namespace {

std::string read_all(std::istream &in) {
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The desktop with the editor the user types into.
class HeadlessDesktop {
 public:
  explicit HeadlessDesktop(const std::optional<std::string> &clipboard = std::nullopt) {
    plat::desktop::reset(120, 40);
    HINSTANCE notepad = plat::desktop::add_application("C:\\WINDOWS\\NOTEPAD.EXE");
    editor_ = plat::desktop::add_editor(notepad, 2, 2, 100, 30);
    if (clipboard) plat::input::set_clipboard_text(*clipboard);
  }
  // The modeless boxes take their keys first.
  void pump() { pump_messages(); }
  // What the editor received, with its carriage returns as line ends.
  std::string received() const {
    std::string t = plat::desktop::text(editor_);
    for (char &c : t)
      if (c == '\r') c = '\n';
    return t;
  }

 private:
  HWND editor_ = 0;
};

class HeadlessLiveDesktop final : public LiveDesktop {
 public:
  int record(const RecordCommand &command) override;
  int play(const PlayCommand &command) override;
  int run(const RunCommand &command) override;
};

}  // namespace

int HeadlessLiveDesktop::record(const RecordCommand &command) {
  const std::string text = command.text ? *command.text : read_all(std::cin);
  HeadlessDesktop desktop;
  LiveOptions options = command.live;
  LiveSession live(options, progress());
  if (!live.begin(Open::CreateIfMissing)) return 1;
  if (!live.start_recording()) return 1;
  std::string error;
  if (!type_script(text, &error)) {
    say("%s\n", error.c_str());
    return 2;
  }
  desktop.pump();
  int16_t m = live.finish_recording(command.name);
  // A recording kept out (its key or name was taken) is a failure too: nothing was defined.
  if (m == MDEX_NONE) return 1;
  ENTRY e{};
  DB_GET_ENTRY(m, &e);
  std::printf("recorded \"%s\": %u events, entry %d\n", printable(command.name).c_str(),
              static_cast<unsigned>(e.evts), m);
  return 0;
}

int HeadlessLiveDesktop::play(const PlayCommand &command) {
  HeadlessDesktop desktop(command.clipboard);
  LiveSession live(command.live, progress());
  if (!live.begin(Open::Existing)) return 1;
  const int16_t m = chosen_macro(command.choice, command.live.file);
  if (m == MDEX_NONE) return 1;
  if (!live.play(m)) return 1;
  desktop.pump();
  std::printf("%s\n", desktop.received().c_str());
  return live.failed() ? 1 : 0;
}

int HeadlessLiveDesktop::run(const RunCommand &command) {
  HeadlessDesktop desktop(command.clipboard);
  LiveSession live(command.live, progress());
  if (!live.begin(Open::CreateIfMissing)) return 1;
  Resident resident(live, command);  // plays what morix play hands it, between the lines
  Desk desk(live, DeskSetup{command.window, command.terminal.value_or(watches_terminal())});
  auto next_line = [&](std::string *line) {
    return command.next_line ? command.next_line(line)
                             : resident.next_line(line, [&desktop] { desktop.pump(); });
  };
  // Each line is typed as it arrives, and what it asked for is carried out before the next is read.
  std::string line, error;
  bool first = true;
  while (next_line(&line)) {
    if (!first && !command.next_line) plat::headless::key(VK_RETURN);
    first = false;
    size_t at = 0;
    while (at < line.size()) {
      size_t next = line.find('{', at + 1);
      std::string piece =
          line.substr(at, next == std::string::npos ? std::string::npos : next - at);
      if (!type_script(piece, &error)) {
        say("%s\n", error.c_str());
        return 2;
      }
      desktop.pump();
      desk.tick();
      at = next == std::string::npos ? line.size() : next;
    }
    // A line of nothing but its Enter is carried out as it arrives too.
    desktop.pump();
  }
  desktop.pump();
  // The input has ended: a box that still asks gets no answer, a recording not yet defined goes
  // to a recovery file, and what that leads to (the end of a playback) is carried out.
  const bool undefined = live.definition_pending();
  desk.abandon_boxes();
  desktop.pump();
  std::printf("%s\n", desktop.received().c_str());
  return live.failed() || undefined ? 1 : 0;
}

std::unique_ptr<LiveDesktop> headless_live_desktop() {
  return std::make_unique<HeadlessLiveDesktop>();
}

}  // namespace morix::controller

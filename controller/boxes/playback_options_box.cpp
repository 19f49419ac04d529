#include "controller/boxes/playback_options_box.h"

#include <cstdlib>

#include "controller/boxes/desk.h"
#include "controller/boxes/saved_options.h"
#include "controller/messages.h"
#include "controller/options.h"

namespace morix::controller {

namespace {

constexpr int16_t kSpeed = 100, kRepeat = 101, kMoves = 102, kAsk = 103, kResume = 104,
                  kFinish = 105, kStatus = 106;

const plat::DialogItemTemplate kItems[] = {
    {"static", "&Speed:", -1, 8, 8, 40, 8, SS_LEFT},
    {"edit", "", kSpeed, 56, 8, 40, 8, WS_TABSTOP},
    {"static", "50 as recorded, 25 slower, 100 without waiting; 2x, 0.5x, 150%", -1, 104, 8, 160,
     16, SS_LEFT | SS_NOPREFIX},
    {"static", "&Repeat:", -1, 8, 32, 40, 8, SS_LEFT},
    {"edit", "", kRepeat, 56, 32, 24, 8, WS_TABSTOP},
    {"button", "Play mouse &moves", kMoves, 104, 32, 100, 8, BS_AUTOCHECKBOX | WS_TABSTOP},
    {"static", "Escape:", -1, 8, 48, 40, 8, SS_LEFT},
    {"button", "&Asks", kAsk, 56, 48, 44, 8, BS_CHECKBOX | WS_TABSTOP | WS_GROUP},
    {"button", "R&esumes", kResume, 104, 48, 52, 8, BS_CHECKBOX},
    {"button", "&Finishes", kFinish, 160, 48, 56, 8, BS_CHECKBOX},
    {"static", "", kStatus, 8, 64, 256, 16, SS_LEFT | SS_NOPREFIX},
    {"button", "OK", IDOK, 80, 88, 40, 8, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP},
    {"button", "Cancel", IDCANCEL, 144, 88, 40, 8, BS_PUSHBUTTON | WS_TABSTOP},
};
const plat::DialogTemplate kTemplate{WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
                                     16,
                                     24,
                                     272,
                                     104,
                                     "Morix - Playback options",
                                     kItems};

void escape_choice(HWND box, int16_t chosen) {
  for (int16_t id : {kAsk, kResume, kFinish}) CheckDlgButton(box, id, id == chosen ? 1 : 0);
}

}  // namespace

bool PlaybackOptionsBox::open() {
  return make(kTemplate, owner_window_);
}

void PlaybackOptionsBox::init() {
  const LiveOptions &o = desk_.session().options();
  set_text(kSpeed, speed_text(o.speed, o.pace));
  set_text(kRepeat, std::to_string(o.repeat));
  check(kMoves, o.play_moves);
  escape_choice(window(), o.interrupt == Interrupt::Ask      ? kAsk
                          : o.interrupt == Interrupt::Resume ? kResume
                                                             : kFinish);
  focus(kSpeed);
}

bool PlaybackOptionsBox::command(int16_t id, uint16_t code) {
  switch (id) {
    case kAsk:
    case kResume:
    case kFinish:
      if (code == BN_CLICKED) escape_choice(window(), id);
      return true;
    case IDOK:
      apply();
      return true;
    default:
      return false;
  }
}

void PlaybackOptionsBox::apply() {
  LiveOptions &o = desk_.session().options();
  int16_t speed = o.speed;
  std::optional<double> pace = o.pace;
  if (!parse_speed(text(kSpeed), &speed, &pace)) {
    set_text(kStatus, "The speed is a number from 1 to 32767, or a pace from 0.05x to 1000x.");
    focus_text(kSpeed);
    return;
  }
  const std::string repeat = text(kRepeat);
  char *end = nullptr;
  const long n = std::strtol(repeat.c_str(), &end, 10);
  if (repeat.empty() || *end != 0 || n < 1 || n > 32767) {
    set_text(kStatus, "Repeat takes a number from 1 to 32767.");
    focus_text(kRepeat);
    return;
  }
  o.speed = speed;
  o.pace = pace;
  o.repeat = static_cast<int16_t>(n);
  o.play_moves = checked(kMoves);
  o.interrupt = checked(kAsk)      ? Interrupt::Ask
                : checked(kResume) ? Interrupt::Resume
                                   : Interrupt::Finish;
  if (!save_playback_options(o))
    say("the playback options apply, but the profile cannot keep them\n");
  std::fprintf(progress(), "playback options: speed %s, repeat %d%s, Escape %s\n",
               speed_text(o.speed, o.pace).c_str(), o.repeat, o.play_moves ? ", moves" : "",
               o.interrupt == Interrupt::Ask      ? "asks"
               : o.interrupt == Interrupt::Resume ? "resumes"
                                                  : "finishes");
  std::fflush(progress());
  close();
}

}  // namespace morix::controller

// Keyboard layouts as a person meets them: macros recorded on us, de and fr and played on each, the
// characters compared where the application receives them. Xvfb takes a layout change and does not
// apply it, so these run on a private Xorg with the dummy driver (skipping where there is none),
// whose only keyboard is XTEST's: the person's typing goes through XTEST there, each character by
// the key and Shift/AltGr that make it on the layout installed then. What needs no other layout
// runs on Xvfb.
#include <gtest/gtest.h>
#include <morix/events.h>
#include <morix/morixdb.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "controller/keyboard_layout.h"
#include "controller/recording.h"
#include "controller/session.h"
#include "platform/messages.h"
#include "platform/vk.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/temp_folder.h"
#include "tests/support/x11_log.h"
#include "tests/support/xorg.h"
#include "tests/support/xvfb.h"
// Xlib after gtest: its None and Bool macros break gtest's declarations.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "tests/support/x11_hardware.h"

namespace {

using namespace std::chrono_literals;
namespace mc = morix::controller;
using testsupport::file_shows;
using testsupport::read_text;

constexpr uint16_t kVkOem1 = 0xBA, kVkOem3 = 0xC0, kVkOem8 = 0xDF;

uint16_t key_param(uint16_t vk, uint8_t scan) {
  return static_cast<uint16_t>(vk | (scan << 8));
}

void tap(std::vector<mc::Event> &body, uint16_t vk, uint8_t scan, int32_t at) {
  body.push_back(mc::journal(WM_KEYDOWN, key_param(vk, scan), 1, at));
  body.push_back(mc::journal(WM_KEYUP, key_param(vk, scan), 1, at + 10));
}

int times_in(const std::string &text, const std::string &part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The keysyms of a text: its UTF-8 characters (Latin-1 as themselves, the euro sign as EuroSign,
// the rest as Unicode keysyms), and a keysym by name in braces ("{dead_acute}").
std::vector<KeySym> keysyms_of(const std::string &text) {
  std::vector<KeySym> out;
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '{') {
      const size_t end = text.find('}', i);
      out.push_back(XStringToKeysym(text.substr(i + 1, end - i - 1).c_str()));
      i = end + 1;
      continue;
    }
    const auto c = static_cast<unsigned char>(text[i]);
    const int length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    uint32_t cp = length == 1 ? c : c & (0x3F >> (length - 1));
    for (int k = 1; k < length; ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += static_cast<size_t>(length);
    out.push_back(cp < 0x100 ? cp : cp == 0x20AC ? XK_EuroSign : 0x01000000 + cp);
  }
  return out;
}

// A person typing through XTEST on the layout installed now: each character by the key and
// Shift/AltGr that make it, found with Xlib's own XKB lookup.
bool type_text(Display *d, const std::string &text, std::string *problem) {
  XkbDescPtr xkb = XkbGetMap(d, XkbAllClientInfoMask, XkbUseCoreKbd);
  if (!xkb) {
    *problem = "no XKB map";
    return false;
  }
  auto key_of = [&](KeySym wanted) -> KeyCode {
    for (int kc = xkb->min_key_code; kc <= xkb->max_key_code; ++kc)
      if (XkbKeyNumGroups(xkb, kc) > 0 && XkbKeySymEntry(xkb, kc, 0, 0) == wanted)
        return static_cast<KeyCode>(kc);
    return 0;
  };
  const KeyCode shift = key_of(XK_Shift_L), altgr = key_of(XK_ISO_Level3_Shift);
  bool ok = true;
  for (KeySym sym : keysyms_of(text)) {
    KeyCode code = 0;
    unsigned mods = 0;
    for (unsigned state :
         {0u, unsigned{ShiftMask}, unsigned{Mod5Mask}, unsigned{ShiftMask | Mod5Mask}}) {
      for (int kc = xkb->min_key_code; kc <= xkb->max_key_code && code == 0; ++kc) {
        unsigned consumed = 0;
        KeySym made = NoSymbol;
        if (XkbTranslateKeyCode(xkb, static_cast<KeyCode>(kc), state, &consumed, &made) &&
            made == sym) {
          code = static_cast<KeyCode>(kc);
          mods = state;
        }
      }
      if (code) break;
    }
    if (code == 0) {
      *problem +=
          std::string("no key makes ") + (XKeysymToString(sym) ? XKeysymToString(sym) : "?") + "; ";
      ok = false;
      continue;
    }
    if (mods & ShiftMask) XTestFakeKeyEvent(d, shift, True, CurrentTime);
    if (mods & Mod5Mask) XTestFakeKeyEvent(d, altgr, True, CurrentTime);
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    if (mods & Mod5Mask) XTestFakeKeyEvent(d, altgr, False, CurrentTime);
    if (mods & ShiftMask) XTestFakeKeyEvent(d, shift, False, CurrentTime);
    XSync(d, False);
    std::this_thread::sleep_for(3ms);
  }
  XkbFreeKeyboard(xkb, 0, True);
  return ok;
}

// Whether any key of the server's map makes the keysym (read afresh, not from Xlib's copy).
bool some_key_makes(Display *d, KeySym sym) {
  XkbDescPtr xkb = XkbGetMap(d, XkbAllClientInfoMask, XkbUseCoreKbd);
  bool found = false;
  for (int kc = xkb->min_key_code; kc <= xkb->max_key_code && !found; ++kc)
    for (int level = 0; level < XkbKeyGroupWidth(xkb, kc, 0) && XkbKeyNumGroups(xkb, kc) > 0;
         ++level)
      if (XkbKeySymEntry(xkb, kc, level, 0) == sym) found = true;
  XkbFreeKeyboard(xkb, 0, True);
  return found;
}

class Layouts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!testsupport::xorg_missing().empty()) return;
    folder_ = std::make_unique<testsupport::TempFolder>("morix-xorg");
    server_ = std::make_unique<testsupport::Xorg>();
    if (!server_->start(folder_->path())) server_.reset();
  }
  static void TearDownTestSuite() {
    server_.reset();
    folder_.reset();
  }

  void SetUp() override {
    const std::string missing = testsupport::xorg_missing();
    if (!missing.empty()) GTEST_SKIP() << missing;
    ASSERT_TRUE(server_) << "the dummy Xorg did not start; see " << folder_->path() << "/xorg.log";
    ASSERT_TRUE(server_->set_layout("us"));
    setenv("DISPLAY", server_->display().c_str(), 1);
    setenv("MORIX_INSTANCE", "private", 1);
    unsetenv("MORIX_DESKTOP");
    ASSERT_TRUE(folder.made());
    file = folder.file("x.mxm");
    log = testsupport::XLog(folder.file("app.log"));
    ASSERT_TRUE(app.start(MORIX_XLOG_APP, {"--display", server_->display(), "--log", log.path()}));
    ASSERT_TRUE(log.wait_for("ready"));
    display = XOpenDisplay(server_->display().c_str());
    ASSERT_NE(display, nullptr);
  }
  void TearDown() override {
    morix.stop();
    app.stop();
    if (display) XCloseDisplay(display);
  }

  void run(const std::vector<std::string> &args) {
    ASSERT_TRUE(morix.start(MORIX_PATH, args, folder.file("out"), err()));
  }
  std::string err() const { return folder.file("err"); }
  std::string said() const {
    return "morix said:\n" + read_text(err()) + "the application logged:\n" + read_text(log.path());
  }

  // Records the text typed on the layout as macro name, under key.
  void record(const std::string &layout, const std::string &name, const std::string &key,
              const std::string &text) {
    ASSERT_TRUE(server_->set_layout(layout));
    run({"record", file, name, "--universal", "--key", key});
    ASSERT_TRUE(file_shows(err(), "recording into")) << said();
    std::string problem;
    ASSERT_TRUE(type_text(display, text, &problem)) << layout << ": " << problem;
    std::this_thread::sleep_for(100ms);
    morix.signal(SIGINT);
    ASSERT_EQ(morix.wait(), 0) << said();
    // Every key the person typed is in the recording.
    EXPECT_EQ(read_text(err()).find("left out"), std::string::npos) << said();
  }

  // Plays macro name on the layout; what the application received, once it is what was expected
  // or a few seconds have passed.
  std::string play(const std::string &layout, const std::string &name,
                   const std::string &expected) {
    EXPECT_TRUE(server_->set_layout(layout));
    log.forget();
    run({"play", file, name});
    EXPECT_EQ(morix.wait(), 0) << said();
    log.wait_until([&] { return log.typed() == expected; }, 5s);
    return log.typed();
  }

  std::string show(const std::string &name) {
    testsupport::Child p;
    EXPECT_TRUE(
        p.start(MORIX_PATH, {"show", file, name}, folder.file("show"), folder.file("show-err")));
    EXPECT_EQ(p.wait(), 0) << read_text(folder.file("show-err"));
    return read_text(folder.file("show"));
  }

  static inline std::unique_ptr<testsupport::TempFolder> folder_;
  static inline std::unique_ptr<testsupport::Xorg> server_;
  testsupport::TempFolder folder{"morix-layouts"};
  std::string file;
  testsupport::XLog log{"/dev/null"};
  testsupport::Child app, morix;
  Display *display = nullptr;
};

}  // namespace

// Recorded on each of us, de and fr, played on each: the same characters arrive. The texts hold
// the cases (yz;/-=[ from us on de; Shift+7 on de, a slash, on us; # ö ä ü + ß, which a
// recording on de left out), letters with Shift, AltGr characters, dead keys, and characters that
// no key of some layouts makes (a spare keycode types them there).
TEST_F(Layouts, RecordedOnOneLayoutPlayedOnAnotherTypesTheSameCharacters) {
  struct Recording {
    const char *layout, *key, *text;
  };
  const Recording recordings[] = {
      {"us", "F5", "yz;/-=[Ab1@`"},
      {"de", "F6", "/Ab1@#\xC3\xB6\xC3\xA4\xC3\xBC+\xC3\x9F\xE2\x82\xAC{dead_acute}e"},  // öäüß€
      {"fr", "F7", "Ab1/;@\xC3\xA9{dead_circumflex}e\xC3\xB9"},                          // é ù
  };
  for (const auto &[recorded_on, key, text] : recordings) {
    SCOPED_TRACE(std::string("recorded on ") + recorded_on);
    record(recorded_on, std::string("on ") + recorded_on, key, text);
    if (HasFatalFailure()) return;
    for (const char *played_on : {"de", "fr", "us"}) {
      SCOPED_TRACE(std::string("played on ") + played_on);
      EXPECT_EQ(play(played_on, std::string("on ") + recorded_on, text), text) << said();
    }
  }
  // The spare keycodes that the last playback, on us, took for é, ù and the dead circumflex are
  // given back.
  for (KeySym sym : {XK_eacute, XK_ugrave, XK_dead_circumflex})
    EXPECT_FALSE(some_key_makes(display, sym)) << XKeysymToString(sym);
}

// A macro without the layout event (made on the headless desktop, imported from a text) counts as
// recorded on us.
TEST_F(Layouts, AMacroThatNamesNoLayoutCountsAsRecordedOnUs) {
  std::vector<mc::Event> body{mc::mouse_mode(MS_SCREEN_COORDS)};
  tap(body, 'Y', 0x15, 0);
  tap(body, kVkOem1, 0x27, 20);  // ;
  ASSERT_TRUE(mc::begin_file(file, mc::Open::CreateIfMissing));
  ASSERT_NE(mc::define_macro(body, KEY{}, "", "Plain", true), MDEX_NONE);
  mc::end_file();
  EXPECT_EQ(play("de", "Plain", "y;"), "y;");
  EXPECT_EQ(play("fr", "Plain", "y;"), "y;");
}

// A macro key keeps working across playbacks that bind spare keycodes: their changes of the map
// are the player's own and leave the grabs alone.
TEST_F(Layouts, AMacroKeyPlaysAcrossLayoutsTimeAfterTime) {
  std::vector<mc::Event> body{mc::mouse_mode(MS_SCREEN_COORDS),
                              mc::sp(mc::layout_event("pc+de+inet(evdev)"))};
  tap(body, kVkOem3, 0x27, 0);  // ö
  tap(body, 'Z', 0x15, 20);
  KEY f8{};
  VK_TO_KEY(VK_F8, &f8);
  ASSERT_TRUE(mc::begin_file(file, mc::Open::CreateIfMissing));
  ASSERT_NE(mc::define_macro(body, f8, "", "Umlaut", true), MDEX_NONE);
  mc::end_file();
  run({"run", file});
  ASSERT_TRUE(file_shows(err(), "running on")) << said();
  log.forget();
  const KeyCode f8_key = XKeysymToKeycode(display, XK_F8);
  for (int i = 1; i <= 3; ++i) {
    XTestFakeKeyEvent(display, f8_key, True, CurrentTime);
    XTestFakeKeyEvent(display, f8_key, False, CurrentTime);
    XSync(display, False);
    std::string expected;
    for (int k = 0; k < i; ++k) expected += "\xC3\xB6z";
    EXPECT_TRUE(log.wait_until([&] { return log.typed() == expected; }, 5s))
        << "after press " << i << ": " << log.typed() << "\n"
        << said();
    // The next press comes once the playback is over (during one, keys are not macro keys).
    EXPECT_TRUE(log.wait_until([&] { return times_in(read_text(err()), "played \"") == i; }, 5s))
        << said();
  }
  morix.signal(SIGTERM);
  EXPECT_EQ(morix.wait(), 0) << said();
  EXPECT_EQ(read_text(err()).find("held by another program"), std::string::npos) << said();
  EXPECT_FALSE(some_key_makes(display, XK_odiaeresis));
}

// ---- On Xvfb: what needs no other layout ----

class LayoutsOnXvfb : public ::testing::Test {
 protected:
  void SetUp() override {
    if (testsupport::xvfb_path().empty()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(xvfb.start());
    setenv("DISPLAY", xvfb.display().c_str(), 1);
    setenv("MORIX_INSTANCE", "private", 1);
    unsetenv("MORIX_DESKTOP");
    ASSERT_TRUE(folder.made());
    file = folder.file("x.mxm");
    log = testsupport::XLog(folder.file("app.log"));
    ASSERT_TRUE(hardware.open(xvfb.display()));
    ASSERT_TRUE(app.start(MORIX_XLOG_APP, {"--display", xvfb.display(), "--log", log.path()}));
    ASSERT_TRUE(log.wait_for("ready"));
  }
  void TearDown() override {
    morix.stop();
    app.stop();
  }
  int morix_run(const std::vector<std::string> &args, const std::string &name = "morix") {
    testsupport::Child p;
    EXPECT_TRUE(p.start(MORIX_PATH, args, folder.file(name + ".out"), folder.file(name + ".err")));
    return p.wait();
  }
  std::string out(const std::string &name = "morix") const {
    return read_text(folder.file(name + ".out"));
  }
  std::string err(const std::string &name = "morix") const {
    return read_text(folder.file(name + ".err"));
  }

  testsupport::Xvfb xvfb;
  testsupport::Hardware hardware;
  testsupport::TempFolder folder{"morix-layouts"};
  std::string file;
  testsupport::XLog log{"/dev/null"};
  testsupport::Child app, morix;
};

// A recording names its layout right after its mouse-mode event; show, export and import carry the
// event as it is.
TEST_F(LayoutsOnXvfb, TheRecordingsLayoutEventShowsAndSurvivesExportAndImport) {
  ASSERT_TRUE(morix.start(MORIX_PATH, {"record", file, "Typed"}, folder.file("rec.out"),
                          folder.file("rec.err")));
  ASSERT_TRUE(file_shows(folder.file("rec.err"), "recording into")) << err("rec");
  hardware.type("ab");
  hardware.sync();
  std::this_thread::sleep_for(100ms);
  morix.signal(SIGINT);
  ASSERT_EQ(morix.wait(), 0) << err("rec");
  // "kb:pc+us+inet(evdev)"
  const std::string event = "{SP: 6b 62 3a 70 63 2b 75 73 2b 69 6e 65 74 28 65 76 64 65 76 29}";
  ASSERT_EQ(morix_run({"show", file, "Typed"}, "show"), 0) << err("show");
  const std::string shown = out("show");
  EXPECT_LT(shown.find("{MS:"), shown.find(event)) << shown;
  EXPECT_LT(shown.find(event), shown.find("{KD:A}")) << shown;

  const std::string text = folder.file("typed.txt");
  ASSERT_EQ(morix_run({"export", file, "Typed", "-o", text}, "export"), 0) << err("export");
  EXPECT_NE(read_text(text).find(event), std::string::npos) << read_text(text);
  ASSERT_EQ(morix_run({"import", file, text, "--name", "Copy", "--key", "F7"}, "import"), 0)
      << err("import");
  ASSERT_EQ(morix_run({"show", file, "Copy"}, "copy"), 0) << err("copy");
  EXPECT_EQ(out("copy"), shown);
  // And it plays as before: the layout is this server's.
  log.forget();
  EXPECT_EQ(morix_run({"play", file, "Copy"}, "play"), 0) << err("play");
  EXPECT_TRUE(log.wait_until([&] { return log.typed() == "ab"; }, 5s)) << log.typed();
}

// A key that nothing can type is named, and the playback fails; the rest is typed.
TEST_F(LayoutsOnXvfb, AKeyNothingCanTypeIsNamedAndFailsThePlayback) {
  std::vector<mc::Event> body{mc::mouse_mode(MS_SCREEN_COORDS)};
  tap(body, kVkOem8, 0, 0);
  tap(body, 'A', 0x1E, 20);
  tap(body, kVkOem8, 0, 40);
  ASSERT_TRUE(mc::begin_file(file, mc::Open::CreateIfMissing));
  ASSERT_NE(mc::define_macro(body, KEY{}, "", "Odd", true), MDEX_NONE);
  mc::end_file();
  EXPECT_EQ(morix_run({"play", file, "Odd"}), 1) << err();
  EXPECT_NE(
      err().find("morix play: 2 played keys could not be typed on this keyboard: {df} 2 times"),
      std::string::npos)
      << err();
  EXPECT_TRUE(log.wait_until([&] { return log.typed() == "a"; }, 5s)) << log.typed();
}

// A character that no key of this keyboard makes, recorded on a layout that has it, is typed
// through a spare keycode; Xvfb applies such a binding.
TEST_F(LayoutsOnXvfb, ACharacterNoKeyMakesIsTypedThroughASpareKeycode) {
  std::vector<mc::Event> body{mc::mouse_mode(MS_SCREEN_COORDS),
                              mc::sp(mc::layout_event("pc+de+inet(evdev)"))};
  tap(body, kVkOem3, 0x27, 0);  // ö
  tap(body, 'Z', 0x15, 20);     // z, where us has y
  ASSERT_TRUE(mc::begin_file(file, mc::Open::CreateIfMissing));
  ASSERT_NE(mc::define_macro(body, KEY{}, "", "Umlaut", true), MDEX_NONE);
  mc::end_file();
  EXPECT_EQ(morix_run({"play", file, "Umlaut"}), 0) << err();
  EXPECT_TRUE(log.wait_until([&] { return log.typed() == "\xC3\xB6z"; }, 5s)) << log.typed();
}

// A macro file may come from anyone: a layout the server cannot compile, or a name that is no
// layout's, is said (printably) and the keys play in their places; nothing is skipped.
TEST_F(LayoutsOnXvfb, ALayoutThatCannotBeCompiledIsNamedAndTheKeysPlayInTheirPlaces) {
  struct Case {
    const char *symbols, *said;
  };
  const Case cases[] = {
      {"pc+nosuchlayout+inet(evdev)", "\"pc+nosuchlayout+inet(evdev)\""},
      {"pc+de\n\x1b[2J", "\"pc+de\\n\\x1b[2J\""},
      {"pc+de; rm -rf /", "\"pc+de; rm -rf /\""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.symbols);
    std::vector<mc::Event> body{mc::mouse_mode(MS_SCREEN_COORDS),
                                mc::sp(mc::layout_event(c.symbols))};
    tap(body, 'Z', 0x2C, 0);
    ASSERT_TRUE(mc::begin_file(file, mc::Open::CreateIfMissing));
    const int16_t m = mc::define_macro(body, KEY{}, "", "Elsewhere", true);
    mc::end_file();
    ASSERT_NE(m, MDEX_NONE);
    log.forget();
    EXPECT_EQ(morix_run({"play", file, "Elsewhere"}), 0) << err();
    EXPECT_NE(err().find(std::string("morix play: the macro was recorded on the keyboard layout ") +
                         c.said + ", which this display cannot compile"),
              std::string::npos)
        << err();
    EXPECT_TRUE(log.wait_until([&] { return log.typed() == "z"; }, 5s)) << log.typed();
    EXPECT_EQ(morix_run({"rm", file, "Elsewhere"}, "rm"), 0) << err("rm");
  }
}

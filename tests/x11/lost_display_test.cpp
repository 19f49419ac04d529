// When the X server goes away, or it closes morix's connections: one message, one clean exit with
// code 1, and the keys a playback held are released by whoever still can (the guardian, on a
// connection of its own).
#include "tests/x11/morix_fixture.h"
// After Xlib, which XRes.h needs.
// clang-format off
#include <X11/extensions/XRes.h>
// clang-format on

using namespace x11test;
using testsupport::file_shows;
using testsupport::read_text;

namespace {

const char kLost[] = "was lost";

// A macro that holds Shift and A for a while, so that a key is down when the connection goes.
std::vector<mc::Event> holding_body() {
  std::vector<mc::Event> body{mc::mouse_mode(MS_SCREEN_COORDS),
                              mc::journal(WM_KEYDOWN, key_param(VK_SHIFT, 0x2A), 1, 0),
                              mc::journal(WM_KEYDOWN, key_param('A', 0x1E), 1, 10)};
  tap(body, 'B', 0x30, 8000);
  return body;
}

// Closes every connection that the process has to the server, as XKillClient does for a client that
// a person or a session manager gets rid of.
int kill_connections_of(Display *display, pid_t pid) {
  int count = 0;
  XResClient *clients = nullptr;
  XResQueryClients(display, &count, &clients);
  int killed = 0;
  for (int i = 0; i < count; ++i) {
    XResClientIdSpec spec{clients[i].resource_base, XRES_CLIENT_ID_PID_MASK};
    long n = 0;
    XResClientIdValue *values = nullptr;
    if (XResQueryClientIds(display, 1, &spec, &n, &values) != Success) continue;
    for (long v = 0; v < n; ++v)
      if (XResGetClientIdType(&values[v]) == XRES_CLIENT_ID_PID &&
          XResGetClientPid(&values[v]) == pid) {
        XKillClient(display, clients[i].resource_base);
        ++killed;
      }
    XResClientIdsDestroy(n, values);
  }
  if (clients) XFree(clients);
  XSync(display, False);
  return killed;
}

}  // namespace

// The server dies, while morix waits and while it plays: whichever of its threads notices first,
// the program says so once and ends with 1, never with an abort.
TEST_F(MorixOnX11, AServerThatDiesEndsMorixOnceAndCleanly) {
  define({{holding_body(), VK_F9, "", "Held"}});
  for (const bool playing : {false, true}) {
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE((playing ? "playing, round " : "waiting, round ") + std::to_string(round));
      testsupport::Xvfb server;
      ASSERT_TRUE(server.start());
      run({"run", file, "--display", server.display()});
      ASSERT_TRUE(file_shows(err(), "running on")) << said();
      if (playing) {
        testsupport::Hardware keyboard;
        ASSERT_TRUE(keyboard.open(server.display()));
        keyboard.tap(XK_F9);
        keyboard.sync();
        ASSERT_TRUE(file_shows(err(), "playing \"Held\"")) << said();
      }
      server.kill_now();
      EXPECT_EQ(morix.wait(), 1) << said();
      const std::string text = read_text(err());
      EXPECT_EQ(testsupport::count_in_file(err(), kLost), 1u) << text;
      EXPECT_NE(text.find("the connection to X display \"" + server.display() + "\" was lost"),
                std::string::npos)
          << text;
      EXPECT_EQ(text.find("terminate called"), std::string::npos) << text;
    }
  }
}

// The same for morix play, whose playback waits for its next event when the server dies.
TEST_F(MorixOnX11, AServerThatDiesDuringMorixPlayEndsItOnceAndCleanly) {
  define({{holding_body(), 0, "", "Held"}});
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    testsupport::Xvfb server;
    ASSERT_TRUE(server.start());
    run({"play", file, "Held", "--display", server.display()});
    ASSERT_TRUE(file_shows(err(), "playing \"Held\"")) << said();
    server.kill_now();
    EXPECT_EQ(morix.wait(), 1) << said();
    EXPECT_EQ(testsupport::count_in_file(err(), kLost), 1u) << said();
    EXPECT_EQ(read_text(err()).find("terminate called"), std::string::npos) << said();
  }
}

// The server stays but closes morix's connections in the middle of a playback: the guardian lets go
// of the keys the playback held.
TEST_F(MorixOnX11, ConnectionsClosedByTheServerLeaveNoKeyDown) {
  define({{holding_body(), 0, "", "Held"}});
  run({"play", file, "Held"});
  ASSERT_TRUE(log.wait_for("key press a")) << said();
  EXPECT_FALSE(keys_down().empty());
  EXPECT_GT(kill_connections_of(checker, morix.pid()), 0);
  EXPECT_EQ(morix.wait(), 1) << said();
  EXPECT_EQ(testsupport::count_in_file(err(), kLost), 1u) << said();
  EXPECT_TRUE(log.wait_until([&] { return keys_down().empty(); }, 5s))
      << keys_down().size() << " keys down\n"
      << said();
}

// Arbitrary macro bodies, as a damaged or hostile file could hold them, never crash or hang the
// player.
#include <random>

#include "hooks_fixture.h"
#include "platform/clock.h"
#include "tests/support/play_loop.h"

namespace {

fake::Event random_event(std::mt19937 &rng) {
  auto byte = [&] { return static_cast<uint8_t>(rng() & 0xFF); };
  std::vector<uint8_t> data(rng() % 127);
  for (auto &b : data) b = byte();
  switch (rng() % 10) {
    case 0:
      return fake::journal(static_cast<uint16_t>(0x0100 + rng() % 0x110), byte(), 1,
                           static_cast<int32_t>(rng() % 2000));
    case 1:
      return fake::keystate(static_cast<uint16_t>(rng()));
    case 2:
      return fake::flow(rng() % 16, rng() % 16, rng() % 16, rng());
    case 3: {
      fake::Event e = fake::macro_name(static_cast<int16_t>(rng() % 6), "", "M1", rng() % 2 != 0);
      for (size_t i = 4; i < e.data.size(); ++i)
        if (rng() % 8 == 0) e.data[i] = byte();  // names without their zero
      return e;
    }
    case 4:
      return fake::string(std::string(data.begin(), data.end()));
    case 5:
      return fake::mouse_mode(rng() % 2 != 0, rng() % 2 != 0);
    case 6:
      return fake::Event{static_cast<uint8_t>(rng() % 10), data};  // any type, any data
    default:
      return fake::key_down(static_cast<uint16_t>('A' + rng() % 26),
                            static_cast<int32_t>(rng() % 5000));
  }
}

}  // namespace

using Robustness = HooksTest;

TEST_F(Robustness, RandomBodiesEndOrPauseWithoutHarm) {
  std::mt19937 rng(20261222);
  WPL_BEGIN();
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    fake::reset();
    for (int16_t m = 0; m < 4; ++m) {
      std::vector<fake::Event> body;
      for (int n = static_cast<int>(rng() % 25); n > 0; --n) body.push_back(random_event(rng));
      fake::add_macro(m, "", ("M" + std::to_string(m)).c_str(), true, body);
    }
    plat::input::set_clipboard_text(rng() % 2 ? "12" : "text");
    plat::keystate::release_all();
    WPL_START(0, static_cast<int16_t>(rng() % 120), static_cast<int16_t>(rng() % 3),
              static_cast<int16_t>(rng() % 2));
    // A hastier system than testsupport::play_back: it moves on without asking again after a delay
    // and even after the hook took itself away, so the player meets those orders as well.
    for (int guard = 0; guard < 5000; ++guard) {
      if (!testsupport::playback_hooked()) {
        // Paused: carry on as a controller would, until the playback has ended.
        Requests r = drain();
        bool ended = false;
        for (auto &[a, v] : r) ended = ended || a == ACT_PLAY_ENDED;
        if (ended || WPL_RESUME(1) == 0) break;
        continue;
      }
      EVENTMSG e{};
      LRESULT delay = PL_HOOK(HC_GETNEXT, 0, reinterpret_cast<LPARAM>(&e));
      if (delay > 0) plat::clock::advance(static_cast<uint32_t>(delay));
      PL_HOOK(HC_SKIP, 0, 0);
    }
    WPL_STOP();
    drain();
    EXPECT_FALSE(plat::input::hook_installed(WH_JOURNALPLAYBACK));
    EXPECT_GE(wh::state().depth, 0);
    EXPECT_LT(wh::state().depth, wh::kLevels);
  }
}

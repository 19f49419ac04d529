// The recorder: what reaches the macro body, and when.
#include <cstring>

#include "hooks_fixture.h"
#include "platform/clock.h"
#include "platform/window/dialog.h"

namespace {

// Fixture for the recorder tests. WRC_BEGIN runs after the base SetUp, and the helpers hand events
// straight to JOUR_REC, so a test picks each time stamp itself without touching the clock or the
// desktop queue.
class Recorder : public HooksTest {
 protected:
  void SetUp() override {
    HooksTest::SetUp();
    WRC_BEGIN();
  }
  // The event lives on this stack frame, so its address is good only while JOUR_REC runs. The time
  // is the event's own and does not move plat::clock.
  static void feed(uint16_t message, uint16_t paramL, uint16_t paramH, uint32_t time) {
    EVENTMSG e{message, paramL, paramH, static_cast<int32_t>(time)};
    JOUR_REC(HC_ACTION, 0, reinterpret_cast<LPARAM>(&e));
  }
  // The virtual key fills the low byte of paramL and the scan code byte stays zero, unlike events
  // that come through the desktop.
  static void down(uint16_t vk, uint32_t t) { feed(WM_KEYDOWN, vk, 1, t); }
  static void up(uint16_t vk, uint32_t t) { feed(WM_KEYUP, vk, 1, t); }
  static void move(int x, int y, uint32_t t) {
    feed(WM_MOUSEMOVE, static_cast<uint16_t>(x), static_cast<uint16_t>(y), t);
  }
  // The journal events of the body, without the mouse-mode and end events.
  static std::vector<EVENTMSG> journal() {
    // Each journal entry must hold at least sizeof(EVENTMSG) bytes. They are copied out because
    // the stored data is a plain byte vector.
    std::vector<EVENTMSG> out;
    for (const fake::Event &e : fake::db().put)
      if (e.type == EVT_JOURNAL) {
        EVENTMSG m;
        std::memcpy(&m, e.data.data(), sizeof m);
        out.push_back(m);
      }
    return out;
  }
  // Gives one value per journal event, not per key press: pressing and releasing A yields 'A',
  // 'A'. A mouse move would show up as the low byte of its x, so comparing the whole list also
  // proves that no move is left.
  static std::vector<uint16_t> keys() {
    std::vector<uint16_t> out;
    for (const EVENTMSG &m : journal()) out.push_back(static_cast<uint16_t>(m.paramL & 0xFF));
    return out;
  }
};

}  // namespace

TEST_F(Recorder, FirstBodyTypedOnTheDesktop) {
  ASSERT_EQ(WRC_START(0, 0), 1);
  EXPECT_TRUE(plat::input::hook_installed(WH_JOURNALRECORD));
  EXPECT_TRUE(plat::input::hook_installed(WH_CALLWNDPROC));
  // No key is held as far as the recorder knows, so this release is dropped and the body begins
  // with the press of A.
  plat::headless::key_up('R');  // the release of the hotkey that started the recording
  plat::headless::key_down('A');
  plat::clock::advance(120);
  plat::headless::key_up('A');
  plat::desktop::pump();
  ASSERT_EQ(WRC_STOP(), 1);
  EXPECT_FALSE(plat::input::hook_installed(WH_JOURNALRECORD));
  const auto &put = fake::db().put;
  ASSERT_EQ(put.size(), 4u);
  EXPECT_EQ(put[0].type, EVT_MOUSE_MODE);
  EXPECT_EQ(put[0].data, (std::vector<uint8_t>{0x01, 0x00}));
  // Little-endian layout: message 0x0100, paramL 0x1E41 (scan code 0x1E, key 0x41), paramH 1, then
  // four bytes of time. Times count from the first recorded event, hence 0 here and 120 for the
  // release.
  const uint8_t a_down[] = {0x00, 0x01, 0x41, 0x1E, 0x01, 0x00, 0, 0, 0, 0};
  const uint8_t a_up[] = {0x01, 0x01, 0x41, 0x1E, 0x01, 0x00, 120, 0, 0, 0};
  EXPECT_EQ(put[1].type, EVT_JOURNAL);
  EXPECT_EQ(put[1].data, std::vector<uint8_t>(a_down, a_down + 10));
  EXPECT_EQ(put[2].data, std::vector<uint8_t>(a_up, a_up + 10));
  EXPECT_EQ(put[3].type, EVT_END);
  EXPECT_EQ(plat::desktop::text(editor), "a");  // recording does not keep the input from the editor
}

TEST_F(Recorder, MouseModeByteFollowsTheOptions) {
  struct Case {
    int16_t relative, moves;
    uint8_t byte;
  };
  // Bit 0 is set when relative is 0 and bit 1 when moves are wanted: (0, 1) gives 0x01 + 0x02 =
  // 0x03, and (1, 1) gives 0x02.
  for (Case c : {Case{0, 0, 0x01}, Case{1, 0, 0x00}, Case{0, 1, 0x03}, Case{1, 1, 0x02}}) {
    WRC_START(c.relative, c.moves);
    // The mode event is in the body as soon as the start returns. Index 0 belongs to the current
    // round only because a new start replaces the events of the previous body.
    EXPECT_EQ(fake::db().put.at(0).data.at(0), c.byte);
    WRC_STOP();
  }
}

TEST_F(Recorder, MovesAreDroppedUnlessWantedAndClicksAreClientRelative) {
  ASSERT_EQ(WRC_START(1, 0), 1);
  plat::headless::mouse_move(120, 60);
  plat::headless::mouse_down(130, 70);
  plat::headless::mouse_up(130, 70);
  plat::desktop::pump();
  WRC_STOP();
  auto j = journal();
  ASSERT_EQ(j.size(), 2u);
  EXPECT_EQ(j[0].message, WM_LBUTTONDOWN);
  // The window's client area begins at (100, 50), so the screen point (130, 70) becomes (30, 20).
  EXPECT_EQ(j[0].paramL, 30);
  EXPECT_EQ(j[0].paramH, 20);
  EXPECT_EQ(j[1].message, WM_LBUTTONUP);

  ASSERT_EQ(WRC_START(0, 1), 1);
  plat::headless::mouse_move(120, 60);
  plat::desktop::pump();
  WRC_STOP();
  j = journal();
  ASSERT_EQ(j.size(), 1u);
  EXPECT_EQ(j[0].message, WM_MOUSEMOVE);
  EXPECT_EQ(j[0].paramL, 120);  // screen coordinates kept
}

TEST_F(Recorder, SuspendedSpanIsTakenOutOfTheTimes) {
  ASSERT_EQ(WRC_START(0, 0), 1);
  down('A', 10000);
  up('A', 10100);
  // The suspended span is measured on the clock, which fed events leave alone, so it has to be set
  // by hand before both the suspend and the resume.
  plat::clock::set(11000);
  ASSERT_EQ(WRC_SUSPEND(0), 1);
  plat::clock::set(16000);
  WRC_RESUME();
  down('B', 16500);
  up('B', 16600);
  WRC_STOP();
  auto j = journal();
  ASSERT_EQ(j.size(), 4u);
  // The first event at 10000 is the zero point, so B at 16500 lies 6500 after it. The pause from
  // 11000 to 16000 takes away 5000, which leaves 1500.
  EXPECT_EQ(static_cast<int32_t>(j[2].time), 6500 - 5000);
  EXPECT_EQ(static_cast<int32_t>(j[3].time), 6600 - 5000);
}

TEST_F(Recorder, InStates1And2TheJournalOnlyChains) {
  ASSERT_EQ(WRC_START(0, 0), 1);
  down('A', 1);
  up('A', 2);
  WRC_SUSPEND(0);
  // Both B events arrive while suspended and are passed on without being stored. The stop then
  // works straight from the suspended state, with no resume before it.
  down('B', 3);
  up('B', 4);
  WRC_STOP();
  EXPECT_EQ(keys(), (std::vector<uint16_t>{'A', 'A'}));
}

TEST_F(Recorder, SuspendDropsTheCurrentKeyCombination) {
  ASSERT_EQ(WRC_START(0, 0), 1);
  down('A', 1);
  up('A', 2);
  // A was released at time 2, so nothing is held and a new combination starts with this key. The
  // discarding suspend cuts from here, although none of the three keys has come up yet.
  down(VK_CONTROL, 3);
  down(VK_SHIFT, 4);
  down(VK_F7, 5);
  ASSERT_EQ(WRC_SUSPEND(1), 1);
  WRC_STOP();
  EXPECT_EQ(keys(), (std::vector<uint16_t>{'A', 'A'}));
}

TEST_F(Recorder, SuspendDropsARunOfMovesBackToItsFirstMove) {
  ASSERT_EQ(WRC_START(0, 1), 1);
  down('A', 1);
  up('A', 2);
  // No key is held here, so the cut point is the first of the unbroken run of moves, not a key
  // press.
  move(1, 1, 3);
  move(2, 2, 4);
  move(3, 3, 5);
  ASSERT_EQ(WRC_SUSPEND(1), 1);
  WRC_STOP();
  EXPECT_EQ(keys(), (std::vector<uint16_t>{'A', 'A'}));
}

TEST_F(Recorder, SuspendWithoutDiscardKeepsEverything) {
  ASSERT_EQ(WRC_START(0, 0), 1);
  down(VK_CONTROL, 3);
  down(VK_F7, 5);
  // The same kind of unfinished combination as above, but with argument 0 the held keys stay in
  // the body.
  ASSERT_EQ(WRC_SUSPEND(0), 1);
  WRC_STOP();
  EXPECT_EQ(keys(), (std::vector<uint16_t>{VK_CONTROL, VK_F7}));
}

TEST_F(Recorder, CutFollowsTheOldestSlotOutOfTheRing) {
  // Only the first allocation, 1280 bytes, fails. The next try, 640 bytes at 10 bytes per event,
  // gives the 64 slots.
  plat::fault::arm(plat::fault::Op::Alloc, 1);
  ASSERT_EQ(WRC_START(0, 0), 1);
  ASSERT_EQ(wh::state().ring_capacity, 64);
  down(VK_CONTROL, 1);  // the combination begins here and outlasts the ring
  // Control stays down throughout, so releasing X never ends the combination and its start remains
  // the cut point until that slot is moved to the body.
  for (uint32_t i = 0; i < 40; ++i) {
    down('X', 2 + i * 2);
    up('X', 3 + i * 2);
  }
  EXPECT_EQ(journal().size(), 18u);  // 81 accepted, 63 still buffered
  ASSERT_EQ(WRC_SUSPEND(1), 1);
  WRC_STOP();
  // Only what is still buffered can be dropped; what reached the body stays.
  EXPECT_EQ(journal().size(), 18u);
  EXPECT_EQ(keys().front(), VK_CONTROL);
}

TEST_F(Recorder, RingOf64SlotsWhen1280BytesAreNotThere) {
  plat::fault::arm(plat::fault::Op::Alloc, 1);
  ASSERT_EQ(WRC_START(0, 0), 1);
  EXPECT_EQ(wh::state().ring_capacity, 64);
  // 32 presses and 32 releases make 64 events, one more than a ring of 64 slots holds at a time.
  for (uint32_t i = 0; i < 32; ++i) {
    down('K', i * 2);
    up('K', i * 2 + 1);
  }
  // 64 events: the 64th write met the oldest slot and moved one event to the body.
  EXPECT_EQ(journal().size(), 1u);
  WRC_STOP();
  EXPECT_EQ(journal().size(), 64u);
}

TEST_F(Recorder, NoMemoryForFourSlotsReports7007And7141) {
  // The last argument makes the failure sticky, so each smaller size fails too. The size is halved
  // down to 40 bytes, which is four slots, and then the start gives up.
  plat::fault::arm(plat::fault::Op::Alloc, 1, plat::fault::Mode::Fail, 0, true);
  EXPECT_EQ(WRC_START(0, 0), 0);
  EXPECT_EQ(plat::fault::fired(plat::fault::Op::Alloc), 6u);  // 1280, 640, 320, 160, 80, 40 bytes
  EXPECT_EQ(fake::db().errors, (std::vector<int16_t>{7007, 7141}));
  EXPECT_FALSE(plat::input::hook_installed(WH_JOURNALRECORD));
}

TEST_F(Recorder, NoWriteAccessReports7005And7141) {
  fake::db().access = 1;
  EXPECT_EQ(WRC_START(0, 0), 0);
  EXPECT_EQ(fake::db().errors, (std::vector<int16_t>{7005, 7141}));
  // Access is refused before the body is begun, so there is nothing to close and no hook to
  // remove.
  EXPECT_FALSE(fake::db().put_started);
  EXPECT_FALSE(plat::input::hook_installed(WH_JOURNALRECORD));
  EXPECT_EQ(WRC_STOP(), 1);  // none running
}

TEST_F(Recorder, FailedStartOfTheBodyLeavesNothingForAStopToClose) {
  fake::db().put_start_fails = true;
  EXPECT_EQ(WRC_START(0, 0), 0);
  EXPECT_EQ(fake::db().errors, (std::vector<int16_t>{7056, 7141}));
  EXPECT_FALSE(plat::input::hook_installed(WH_JOURNALRECORD));
  // The ring is given back when the body cannot be started. The stop below therefore finds nothing
  // running: it returns 1 and does not end a body that was never opened.
  EXPECT_EQ(wh::state().ring, 0u);
  EXPECT_EQ(WRC_STOP(), 1);
  EXPECT_FALSE(fake::db().put_stopped);
}

TEST_F(Recorder, EleventhKeyIsRecordedButNotTracked) {
  ASSERT_EQ(WRC_START(0, 0), 1);
  for (uint16_t k = 0; k < 11; ++k) down(static_cast<uint16_t>('A' + k), k);
  // The table of held keys has ten places. K, the eleventh key, is stored in the body but gets no
  // place.
  EXPECT_EQ(wh::state().held_count, 10);
  up('K', 20);  // the 11th, while others are held: recorded
  for (uint16_t k = 0; k < 10; ++k) up(static_cast<uint16_t>('A' + k), 30u + k);
  up('K', 50);  // nothing held any more: dropped
  WRC_STOP();
  // Eleven presses, the release of K at time 20 and the ten tracked releases make 22. The release
  // at time 50 is not among them.
  EXPECT_EQ(journal().size(), 11u + 1u + 10u);
}

TEST_F(Recorder, HeldKeysReuseFreedSlots) {
  ASSERT_EQ(WRC_START(0, 0), 1);
  down('A', 1);
  down('B', 2);
  down('C', 3);
  up('B', 4);
  // held_count is the used length of the table, not the number of keys down: freeing B's place in
  // the middle leaves it at 3 with only A and C held.
  EXPECT_EQ(wh::state().held_count, 3);
  down('D', 5);
  // D takes the freed place 1 instead of lengthening the table.
  EXPECT_EQ(wh::state().held_keys[1], 'D');
  up('C', 6);
  up('D', 7);
  // Free places at the end are trimmed, so with only A left the length is 1.
  EXPECT_EQ(wh::state().held_count, 1);
  // A double click stands in for a button press, so it must be tracked as one, or its release
  // would find no button held.
  feed(WM_LBUTTONDBLCLK, 5, 5, 8);
  EXPECT_EQ(wh::state().held_keys[1], VK_LBUTTON);
  WRC_STOP();
}

TEST_F(Recorder, LockFailureLosesTheEventAndAsksForSuspension) {
  ASSERT_EQ(WRC_START(0, 0), 1);
  down('A', 1);
  // Armed after the first press, so the lock that fails is the one needed to store the release of
  // A.
  plat::fault::arm(plat::fault::Op::Lock, 1);
  up('A', 2);
  EXPECT_EQ(fake::db().errors, (std::vector<int16_t>{7050}));
  // The recorder does not suspend itself. It queues the request {10, 0} and goes on recording,
  // which is why B still arrives.
  EXPECT_EQ(drain(), (Requests{{10, 0}}));
  EXPECT_EQ(wh::state().rec_state, wh::REC_RECORDING);
  down('B', 3);
  WRC_STOP();
  EXPECT_EQ(keys(), (std::vector<uint16_t>{'A', 'B'}));
}

TEST_F(Recorder, FailedTransferInStopKeepsTheRingForAnotherTry) {
  ASSERT_EQ(WRC_START(0, 0), 1);
  down('A', 1);
  up('A', 2);
  fake::db().put_fail_after = 1;  // the mouse-mode event is in
  // The ring still holds both events and the body stays open after the failure, so the second stop
  // can complete the transfer without losing or doubling anything.
  EXPECT_EQ(WRC_STOP(), 0);
  EXPECT_EQ(fake::db().errors.back(), 7081);
  EXPECT_FALSE(fake::db().put_stopped);
  fake::db().put_fail_after = -1;
  EXPECT_EQ(WRC_STOP(), 1);
  EXPECT_EQ(keys(), (std::vector<uint16_t>{'A', 'A'}));
  EXPECT_TRUE(fake::db().put_stopped);
}

TEST_F(Recorder, FailedRemovalKeepsTheInstalledFlag) {
  ASSERT_EQ(WRC_START(0, 0), 1);
  plat::input::fail_unhook(1);  // the window-procedure hook goes first
  // A hook that cannot be removed does not fail the stop. Its flag stays set, since the hook is
  // still in place, while the record hook is removed as usual.
  EXPECT_EQ(WRC_STOP(), 1);
  EXPECT_TRUE(wh::state().wndproc_installed);
  EXPECT_FALSE(wh::state().record_installed);
}

TEST_F(Recorder, SystemModalWindowIsReportedOnceAfterItHasGone) {
  ASSERT_EQ(WRC_START(0, 0), 1);
  down('A', 1);  // recording now
  HWND box = plat::desktop::add_window(notepad, 20, 20, 10, 3);
  SetSysModalWindow(box);
  plat::desktop::pump();
  // A sent message passes the WH_CALLWNDPROC hook, which is where the recorder looks for a
  // system-modal window. While the window is up it only sets the flag; the error and the request
  // wait for the first message after it has gone.
  SendMessage(editor, WM_USER, 0, 0);
  EXPECT_TRUE(wh::state().sysmodal_seen);
  EXPECT_TRUE(drain().empty());
  DestroyWindow(box);
  SendMessage(editor, WM_USER, 0, 0);
  EXPECT_EQ(fake::db().errors, (std::vector<int16_t>{7145}));
  EXPECT_EQ(drain(), (Requests{{10, 0}}));
  HWND again = plat::desktop::add_window(notepad, 20, 20, 10, 3);
  SetSysModalWindow(again);
  SendMessage(editor, WM_USER, 0, 0);
  DestroyWindow(again);
  SendMessage(editor, WM_USER, 0, 0);
  EXPECT_TRUE(drain().empty());  // once per recording
  WRC_STOP();
}

TEST_F(Recorder, FailedTransferFromAFullRingLosesTheEventAndAsksForSuspension) {
  plat::fault::arm(plat::fault::Op::Alloc, 1);
  ASSERT_EQ(WRC_START(0, 0), 1);  // 64 slots
  // The mouse-mode event has already used up the one allowed put, so the first transfer out of the
  // ring fails.
  fake::db().put_fail_after = 1;
  for (uint32_t i = 0; i < 32; ++i) {
    down('K', i * 2);
    up('K', i * 2 + 1);
  }
  // The 64th event needed room: the transfer failed, the event is lost, the recording goes on.
  EXPECT_EQ(fake::db().errors, (std::vector<int16_t>{7210, 7081}));
  EXPECT_EQ(drain(), (Requests{{10, 0}}));
  // The 63 events already buffered survive the failed transfer, and they are what the body holds
  // at the end.
  EXPECT_EQ(wh::state().recorded_count, 63);
  EXPECT_EQ(wh::state().rec_state, wh::REC_RECORDING);
  EXPECT_EQ(WRC_SUSPEND(0), 0);  // cannot transfer either: the state stays
  EXPECT_EQ(wh::state().rec_state, wh::REC_RECORDING);
  fake::db().put_fail_after = -1;
  EXPECT_EQ(WRC_SUSPEND(0), 1);
  EXPECT_EQ(wh::state().rec_state, wh::REC_SUSPENDED);
  WRC_STOP();
  EXPECT_EQ(journal().size(), 63u);
}

TEST_F(Recorder, LockFailureWhileTransferringReports7050Then7081) {
  ASSERT_EQ(WRC_START(0, 0), 1);
  down('A', 1);
  // No event follows, so the failing lock is the one the stop takes for its transfer. The fault
  // fires once, and the second stop delivers A exactly once.
  plat::fault::arm(plat::fault::Op::Lock, 1);
  EXPECT_EQ(WRC_STOP(), 0);
  EXPECT_EQ(fake::db().errors, (std::vector<int16_t>{7050, 7081}));
  EXPECT_EQ(WRC_STOP(), 1);
  EXPECT_EQ(keys(), (std::vector<uint16_t>{'A'}));
}

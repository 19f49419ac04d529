// The X11 desktop: the window layer's backend and the input seat on a real display.
//
// One thread (the program's) does everything but the hotkey grabs: it waits on the main connection,
// RECORD's data connection and the hotkey gate in one ppoll that ends at the next deadline, so that
// a playback's wait still sees the person's Escape and decides grabbed keys at once. A playback
// costs one wake-up per due time: the events due then go out together, and nothing asks the server
// anything in between (the Injector, the KeyState).
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <optional>

#include "platform/clock.h"
#include "platform/input/clipboard.h"
#include "platform/input/seat.h"
#include "platform/input/system_hooks.h"
#include "platform/say.h"
#include "platform/vk.h"
#include "platform/window/backend.h"
#include "platform/x11/clipboard.h"
#include "platform/x11/devices.h"
#include "platform/x11/display.h"
#include "platform/x11/guardian.h"
#include "platform/x11/hotkey_gate.h"
#include "platform/x11/injector.h"
#include "platform/x11/key_event.h"
#include "platform/x11/keymap.h"
#include "platform/x11/keystate.h"
#include "platform/x11/layout_player.h"
#include "platform/x11/record.h"
#include "platform/x11/windows.h"
#include "platform/x11/x11.h"
#include "platform/x11_drawing/surfaces.h"

namespace plat::x11 {

namespace {

constexpr int kRecordCatchUpMs = 200;  // how long a grabbed press waits for the recorder to see it
constexpr int kRecordReadMs = 250;     // how often RECORD's data are read while recording
constexpr int kKeymapReloadMs = 20;    // how long after a notice of a new key map it is read
// Events due back to back are sent in batches of this many, with a look at the connections
// between (the person's Escape, a played key that a grab froze).
constexpr unsigned kPlayBatch = 16;
constexpr unsigned kGrabModifiers =
    ShiftMask | LockMask | ControlMask | Mod1Mask | Mod2Mask | Mod3Mask | Mod4Mask | Mod5Mask;

// The monotonic clock in nanoseconds at which GetCurrentTime reads due.
int64_t due_ns(uint32_t due) {
  const int64_t now = plat::clock::monotonic_ns();
  const int64_t now_ms = now / 1000000;
  const auto ahead = static_cast<int32_t>(due - static_cast<uint32_t>(now_ms));
  return (now_ms + ahead) * 1000000;
}

class Desktop : public win::Backend, public input::Seat {
 public:
  bool open(const std::string &name, std::string *error);
  ~Desktop() override;

  // The window layer's backend.
  bool wait_input() override {
    service(true, nullptr);
    return true;
  }
  void poll_input() override { service(false, nullptr); }
  void present() override {
    if (surfaces_ && !display_lost()) surfaces_->present();
  }
  bool shows_windows() const override { return surfaces_ != nullptr; }
  // The window layer's screen of cells covers the display.
  void fit_screen() {
    if (surfaces_) surfaces_->fit_screen();
  }

  // The seat.
  void deliver(const InputEvent &event) override;
  void play(const input::EventRecord &event) override;
  void wait_until(uint32_t due) override;
  // A playback starts (its hook was installed) or stops.
  void playback(bool on);

  std::optional<std::vector<size_t>> grab_hotkeys(const std::vector<Hotkey> &keys);
  void pass_keys(bool on) { gate_.pass_through(on); }
  void watch(int fd, std::function<void()> on_ready);
  void unwatch(int fd);
  void catch_up();
  void give_devices_back();
  LeftOut take_left_out();
  HWND wait_for_window_of(long pid, int timeout_ms);
  bool focus_and_wait(HWND window, int timeout_ms);
  std::function<void()> on_keymap_change;
  // Makes the display's key state, clipboard, windows and seat the window layer's.
  void install();
  void update_selections();

 private:
  // Takes in what has arrived; with block, waits for something first (up to *deadline_ns when
  // given).
  void service(bool block, const int64_t *deadline_ns);
  void take_main_events();
  // Reads the key map again after the server announced a change; the hotkeys are grabbed again only
  // when the map did change.
  void reload_keymap();
  // The first events of a playback are out: grabs the person's devices, turns autorepeat off.
  void begin_if_pending();
  // A key or button of a device as the raw listener or a device grab reports it.
  void take_person_event(int type, int source, int detail, Time time);
  void take_device_event(const DeviceEvent &e);
  void take_press(const GrabbedPress &p);
  bool is_grabbed(unsigned keycode, unsigned state) const;
  void queue_or_hold(const InputEvent &e, unsigned state);
  void stop_holding();
  void decide(const GrabbedPress &p);
  InputEvent key_event(unsigned keycode, unsigned state, Time time) const;
  void release_devices_when_free();
  // Says once that the connection broke and ends the loop; true the first time.
  bool end_for_lost_display();
  // Whether a change of the keyboard mapping is a playback's own binding of spare keycodes.
  bool own_mapping_change(const XEvent &ev) const;
  void service_without_display(bool block, const int64_t *deadline_ns);

  Display *main_ = nullptr;
  Extensions ext_;
  Keymap keymap_;
  Devices devices_;
  Guardian guardian_;
  HotkeyGate gate_;
  DeviceRecorder recorder_;
  std::unique_ptr<KeyState> keys_;
  std::unique_ptr<Windows> windows_;
  std::unique_ptr<Clipboard> clipboard_;
  std::unique_ptr<Injector> injector_;
  std::unique_ptr<Surfaces> surfaces_;  // the window layer's own windows on the display
  std::vector<pollfd> fds_;             // service()'s, kept to spare an allocation per wait

  struct Watch {
    int fd;
    std::function<void()> on_ready;
  };
  std::vector<Watch> watches_;

  bool playing_ = false;
  bool keymap_stale_ = false;
  int64_t keymap_reload_ns_ = 0;
  bool begin_pending_ = false;  // a playback has started and its first events are not out yet
  unsigned played_since_service_ = 0;
  unsigned raw_selected_ = 0;     // the raw events selected now (an XI mask word)
  std::vector<int> raw_devices_;  // on these devices
  // A grabbed press that waits until the recorder has seen it; the seat decides it when its event
  // is delivered.
  std::optional<GrabbedPress> awaiting_;
  int64_t awaiting_deadline_ns_ = 0;
  // Key presses delivered lately, so that a grabbed press whose event came first is decided at
  // once.
  std::array<std::pair<unsigned, Time>, 8> delivered_{};
  size_t delivered_next_ = 0;
  // Device events held back behind a grabbed press until it is decided.
  std::vector<KeyGrab> grabs_;
  bool holding_ = false;
  std::pair<unsigned, Time> hold_key_{};
  int64_t hold_deadline_ns_ = 0;
  struct HeldEvent {
    InputEvent event;
    unsigned state;
  };
  std::deque<HeldEvent> held_back_;
  int64_t next_record_read_ns_ = 0;
  LeftOut left_out_;
  unsigned late_reported_ = 0;
  bool lost_reported_ = false;
};

Desktop *g_desktop = nullptr;

bool Desktop::open(const std::string &name, std::string *error) {
  init_xlib();
  const char *env = std::getenv("DISPLAY");
  const std::string display = !name.empty() ? name : env ? env : "";
  // The guardian is forked before any thread or connection exists.
  guardian_.start(display);
  main_ = open_display(display, error);
  if (!main_ || !check_extensions(main_, &ext_, error)) return false;
  keymap_.load(main_);
  layout_player().attach(main_, &keymap_);
  devices_.load(main_);
  if (!recorder_.open(main_, display, ext_.xi_event, error) || !gate_.start(display, error))
    return false;
  keys_ = std::make_unique<KeyState>(main_, keymap_);
  windows_ = std::make_unique<Windows>(main_, ext_.xres);
  windows_->watch();
  XkbSelectEvents(main_, XkbUseCoreKbd, XkbMapNotifyMask | XkbNewKeyboardNotifyMask,
                  XkbMapNotifyMask | XkbNewKeyboardNotifyMask);
  surfaces_ = std::make_unique<Surfaces>(
      main_, Surfaces::Desk{[this](unsigned keycode, unsigned state, Time time) {
                              return key_event(keycode, state, time);
                            },
                            [this](Window w) { windows_->activate(windows_->proxy_of(w)); }});
  if (std::string why; !surfaces_->start(&why)) {
    // The program goes on without its windows, as without a screen.
    plat::say("%s; Morix's windows are not shown\n", why.c_str());
    surfaces_.reset();
  }
  clipboard_ = std::make_unique<Clipboard>(main_);
  injector_ = std::make_unique<Injector>(main_, gate_, keymap_, devices_, guardian_, *keys_);
  keys_->before_query([this] { injector_->settle(); });
  injector_->load_repeat();
  XkbSelectEventDetails(main_, XkbUseCoreKbd, XkbControlsNotify, XkbControlsEnabledMask,
                        XkbControlsEnabledMask);
  // The hierarchy is watched for the life of the connection: new devices of the person.
  unsigned char hierarchy[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(hierarchy, XI_HierarchyChanged);
  XIEventMask all{XIAllDevices, static_cast<int>(sizeof hierarchy), hierarchy};
  XISelectEvents(main_, DefaultRootWindow(main_), &all, 1);
  update_selections();
  XFlush(main_);
  return true;
}

void Desktop::install() {
  // A recording takes in the devices from the moment its hook is installed, a playback grabs them
  // from its start: both are set up at once, not at the next message retrieval.
  input::set_hook_listener([](int16_t type, bool installed) {
    if (!g_desktop) return;
    if (type == WH_JOURNALPLAYBACK)
      g_desktop->playback(installed);
    else if (type == WH_JOURNALRECORD)
      g_desktop->update_selections();
  });
  input::set_seat(this);
  keystate::set_source(keys_.get());
  input::set_clipboard_source(clipboard_.get());
  set_foreign_windows(windows_.get());
}

Desktop::~Desktop() {
  if (g_desktop == this) g_desktop = nullptr;
  input::set_hook_listener(nullptr);
  input::set_seat(nullptr);
  keystate::set_source(nullptr);
  input::set_clipboard_source(nullptr);
  set_foreign_windows(nullptr);
  const bool lost = display_lost();
  if (injector_ && !lost) {
    injector_->end();
    injector_->release_devices();
  }
  gate_.stop();
  recorder_.close();
  clipboard_.reset();
  // Over a broken connection the windows are gone with it; nothing may be asked of it.
  if (lost)
    static_cast<void>(surfaces_.release());
  else
    surfaces_.reset();
  layout_player().attach(nullptr, nullptr);
  // A broken connection is left as it is: Xlib may still count another thread as reading it.
  if (main_ && !lost) {
    XCloseDisplay(main_);
    release_font_configuration();  // the fonts went with the display
  }
  // Over a broken connection nothing above reached the server: the guardian's own connection may.
  if (lost)
    guardian_.abandon();
  else
    guardian_.stop();
}

// Raw events tell the person's own keys, for Escape during a playback. They are selected on the
// person's devices only: the played events would wake the program once more each.
void Desktop::update_selections() {
  const bool recording = input::hook_installed(WH_JOURNALRECORD);
  unsigned want = 0;
  if (playing_ || injector_->devices_grabbed() || injector_->restoring())
    want =
        XI_RawKeyPressMask | XI_RawKeyReleaseMask | XI_RawButtonPressMask | XI_RawButtonReleaseMask;
  const std::vector<int> none;
  const std::vector<int> &devices = want ? devices_.person() : none;
  if (want != raw_selected_ || devices != raw_devices_) {
    unsigned char raw[XIMaskLen(XI_LASTEVENT)] = {}, off[XIMaskLen(XI_LASTEVENT)] = {};
    for (int type = 0; type < 32; ++type)
      if (want & (1u << type)) XISetMask(raw, type);
    std::vector<XIEventMask> masks;
    for (int id : raw_devices_)
      if (std::find(devices.begin(), devices.end(), id) == devices.end())
        masks.push_back({id, static_cast<int>(sizeof off), off});
    for (int id : devices) masks.push_back({id, static_cast<int>(sizeof raw), raw});
    if (!masks.empty())
      XISelectEvents(main_, DefaultRootWindow(main_), masks.data(), static_cast<int>(masks.size()));
    raw_selected_ = want;
    raw_devices_ = devices;
    XFlush(main_);
  }
  if (recording && !recorder_.enabled()) {
    recorder_.enable([this](const DeviceEvent &e) { take_device_event(e); });
  } else if (!recording && recorder_.enabled()) {
    recorder_.disable();
  }
}

InputEvent Desktop::key_event(unsigned keycode, unsigned state, Time time) const {
  return x11::key_event(keymap_, keycode, state, time);
}

void Desktop::take_device_event(const DeviceEvent &d) {
  if (!input::hook_installed(WH_JOURNALRECORD)) return;
  InputEvent e{};
  switch (d.type) {
    case KeyPress:
    case KeyRelease:
      e = key_event(d.detail, d.state, d.time);
      if (d.type == KeyRelease) e.kind = InputEvent::KeyUp;
      if (e.vk == 0) {
        if (d.type == KeyPress) ++left_out_.keys_without_vk;
        return;
      }
      break;
    case ButtonPress:
    case ButtonRelease: {
      if (d.detail >= 4 && d.detail <= 7) {
        if (d.type == ButtonPress) ++left_out_.wheel;
        return;
      }
      if (d.detail < 1 || d.detail > 3) {
        if (d.type == ButtonPress) ++left_out_.other_buttons;
        return;
      }
      e.kind = d.type == ButtonPress ? InputEvent::MouseDown : InputEvent::MouseUp;
      e.vk = d.detail == 1 ? VK_LBUTTON : d.detail == 2 ? VK_MBUTTON : VK_RBUTTON;
      e.native = static_cast<uint16_t>(d.detail);
      break;
    }
    case MotionNotify:
      e.kind = InputEvent::MouseMove;
      break;
    default:
      return;
  }
  if (e.kind == InputEvent::MouseDown || e.kind == InputEvent::MouseUp ||
      e.kind == InputEvent::MouseMove) {
    e.x = static_cast<int16_t>(d.root_x);
    e.y = static_cast<int16_t>(d.root_y);
    e.time = static_cast<uint32_t>(d.time);
    e.device_time = true;
    e.modifiers = modifiers_of(d.state, keymap_.alt_mask());
  }
  queue_or_hold(e, d.state);
}

// The server froze the keyboard at a grabbed press, but RECORD already reports what comes after it.
// Those events wait until the press is decided, so that the recorder sees them in the order the
// keyboard hook does: a hotkey that ends the recording cuts its keys before their releases come.
void Desktop::queue_or_hold(const InputEvent &e, unsigned state) {
  if (holding_) {
    held_back_.push_back({e, state});
    return;
  }
  queue_input_event(e);
  if (e.kind == InputEvent::KeyDown && is_grabbed(e.native, state)) {
    holding_ = true;
    hold_key_ = {e.native, e.time};
    hold_deadline_ns_ = plat::clock::monotonic_ns() + int64_t{kRecordCatchUpMs} * 1000000;
  }
}

bool Desktop::is_grabbed(unsigned keycode, unsigned state) const {
  const unsigned mods = state & kGrabModifiers & ~(LockMask | keymap_.numlock_mask());
  for (const KeyGrab &g : grabs_)
    if (g.keycode == keycode && g.modifiers == mods) return true;
  return false;
}

void Desktop::stop_holding() {
  holding_ = false;
  std::deque<HeldEvent> held;
  held.swap(held_back_);
  for (const HeldEvent &h : held) queue_or_hold(h.event, h.state);
}

void Desktop::take_person_event(int type, int source, int detail, Time time) {
  if (devices_.is_xtest(source)) return;
  keys_->invalidate();
  const bool press = type == XI_KeyPress || type == XI_ButtonPress;
  if (type == XI_KeyPress || type == XI_KeyRelease) {
    const auto keycode = static_cast<unsigned>(detail);
    keys_->person_key(keycode, press);
    injector_->person_key(keycode, press);
    // Outside a recording no key event reaches the seat; the keyboard hook still has to see the
    // person let go of an Escape that interrupted a playback.
    if (!press && keymap_.vk(keycode, 0) == VK_ESCAPE && !input::hook_installed(WH_JOURNALRECORD)) {
      InputEvent up = key_event(keycode, 0, time);
      up.kind = InputEvent::KeyUp;
      input::keyboard_hook(up);
    }
  } else if (type == XI_ButtonPress || type == XI_ButtonRelease) {
    keys_->person_button(static_cast<unsigned>(detail), press);
  }
}

bool Desktop::own_mapping_change(const XEvent &ev) const {
  if (ev.type == MappingNotify)
    return layout_player().own_mapping_change(ev.xmapping.request,
                                              static_cast<unsigned>(ev.xmapping.first_keycode),
                                              static_cast<unsigned>(ev.xmapping.count));
  const auto &xkb = reinterpret_cast<const XkbEvent &>(ev);
  if (xkb.any.xkb_type != XkbMapNotify) return false;
  // The spare keycodes' binding changes their symbols and what XKB derives from them, nothing else.
  constexpr unsigned kOwn = XkbKeySymsMask | XkbKeyTypesMask | XkbKeyActionsMask |
                            XkbKeyBehaviorsMask | XkbVirtualModMapMask | XkbExplicitComponentsMask;
  if (xkb.map.changed & ~kOwn) return false;
  return layout_player().own_mapping_change(MappingKeyboard,
                                            static_cast<unsigned>(xkb.map.first_key_sym),
                                            static_cast<unsigned>(xkb.map.num_key_syms));
}

void Desktop::take_main_events() {
  while (XPending(main_) > 0) {
    XEvent ev;
    XNextEvent(main_, &ev);
    // A client of XKEYBOARD hears of a new mapping, a new modifier map and a new keyboard (another
    // layout) through its events, which the core MappingNotify does not always reach.
    // The master keyboard announces a new keyboard whenever its input comes from another device
    // (the person's keys after played ones), which is mostly the same map: it is read again a
    // little later, so that a press that came with the notice is decided first.
    if (ev.type == ext_.xkb_event &&
        reinterpret_cast<const XkbAnyEvent &>(ev).xkb_type == XkbControlsNotify) {
      const auto &c = reinterpret_cast<const XkbControlsNotifyEvent &>(ev);
      injector_->master_repeats((c.enabled_ctrls & XkbRepeatKeysMask) != 0);
      continue;
    }
    if (ev.type == MappingNotify || ev.type == ext_.xkb_event) {
      // A playback's own spare keycodes change neither the keymap nor the grabs.
      if (own_mapping_change(ev)) continue;
      if (ev.type == MappingNotify) XRefreshKeyboardMapping(&ev.xmapping);
      if (!keymap_stale_)
        keymap_reload_ns_ = plat::clock::monotonic_ns() + int64_t{kKeymapReloadMs} * 1000000;
      keymap_stale_ = true;
      continue;
    }
    if (ev.type != GenericEvent) {
      if (surfaces_) surfaces_->take_event(ev);
      windows_->take_event(ev);
      continue;
    }
    if (ev.xcookie.extension != ext_.xi_opcode) continue;
    if (!XGetEventData(main_, &ev.xcookie)) continue;
    const int type = ev.xcookie.evtype;
    if (type == XI_HierarchyChanged) {
      devices_.load(main_);
      keys_->invalidate();
      if (playing_ && !begin_pending_) injector_->grab_new_devices();
      update_selections();
    } else if (type >= XI_RawKeyPress && type <= XI_RawMotion) {
      const auto *raw = static_cast<const XIRawEvent *>(ev.xcookie.data);
      take_person_event(type - XI_RawKeyPress + XI_KeyPress, raw->sourceid, raw->detail, raw->time);
    } else if (type >= XI_KeyPress && type <= XI_ButtonRelease) {
      // A device grabbed for a playback reports to the grab, not to the raw listener.
      const auto *dev = static_cast<const XIDeviceEvent *>(ev.xcookie.data);
      take_person_event(type, dev->sourceid, dev->detail, dev->time);
    }
    // The events of the devices grabbed during a playback arrive here too and end here.
    XFreeEventData(main_, &ev.xcookie);
  }
  if (surfaces_) surfaces_->settle_focus();
}

void Desktop::reload_keymap() {
  keymap_stale_ = false;
  const Keymap before = keymap_;
  keymap_.load(main_);
  if (!(keymap_ == before) && on_keymap_change) on_keymap_change();
}

void Desktop::release_devices_when_free() {
  // After a playback the person's devices are theirs again, but an Escape that interrupted it stays
  // with the player until it is released.
  if (!playing_ && injector_->devices_grabbed() && !keys_->person_holds_key(VK_ESCAPE)) {
    injector_->release_devices();
    update_selections();
  }
}

// Whichever thread's connection broke, the program's thread says so once and ends the message loop;
// the connections are dead, so nothing more reaches the display, and the guardian releases what the
// player held if the server is still there.
bool Desktop::end_for_lost_display() {
  if (lost_reported_) return false;
  lost_reported_ = true;
  // What the engine asks of the display from now on (the key state, the focus, the clipboard) is
  // answered without it.
  keystate::set_source(nullptr);
  input::set_clipboard_source(nullptr);
  set_foreign_windows(nullptr);
  uint64_t count;
  [[maybe_unused]] ssize_t n = read(lost_fd(), &count, sizeof count);
  plat::say("the connection to X display \"%s\" was lost\n", lost_display_name().c_str());
  win::device_lost();
  return true;
}

void Desktop::service(bool block, const int64_t *deadline_ns) {
  if (display_lost()) {
    service_without_display(block, deadline_ns);
    return;
  }
  release_devices_when_free();
  update_selections();
  windows_->forget_liveness();
  // Outside a playback the person may have changed the keys meanwhile; during one, only the
  // person's events (taken in below) and what is played change them.
  if (!injector_->devices_grabbed()) keys_->invalidate();
  // What was played goes out before the wait.
  injector_->send();
  played_since_service_ = 0;
  const bool recording = recorder_.enabled();
  int64_t now = plat::clock::monotonic_ns();

  // While recording, RECORD's data are read in batches, a few times a second: an event carries the
  // server's time, so the delay loses nothing, and waking for each event would cost far more than
  // the event. The server holds the data back until some client gets an event; the round trip
  // before each batch makes it send them. A grabbed press that waits for its event has them read
  // as they come.
  if (recording && now >= next_record_read_ns_) {
    XSync(main_, False);
    recorder_.read();
    next_record_read_ns_ = now + int64_t{kRecordReadMs} * 1000000;
  }

  enum { kMain, kRecord, kGate, kLost, kFiles, kFixed };
  const bool lost = display_lost();
  std::vector<pollfd> &fds = fds_;
  fds.resize(kFixed + watches_.size());
  fds[kMain] = {lost ? -1 : ConnectionNumber(main_), POLLIN, 0};
  fds[kRecord] = {recording && awaiting_ && !lost ? recorder_.fd() : -1, POLLIN, 0};
  fds[kGate] = {gate_.wake_fd(), POLLIN, 0};
  fds[kLost] = {lost_fd(), POLLIN, 0};
  // A watched file's change wakes the loop, which takes the changes itself.
  fds[kFiles] = {win::file_watch_descriptor(), POLLIN, 0};
  for (size_t i = 0; i < watches_.size(); ++i) fds[kFixed + i] = {watches_[i].fd, POLLIN, 0};

  int64_t until = deadline_ns ? *deadline_ns : 0;
  auto earliest = [&until](bool when, int64_t at) {
    if (when && (!until || at < until)) until = at;
  };
  earliest(recording, next_record_read_ns_);
  earliest(awaiting_.has_value(), awaiting_deadline_ns_);
  earliest(holding_, hold_deadline_ns_);
  earliest(keymap_stale_, keymap_reload_ns_);
  // Xlib may already hold events it read along with a reply; they must not wait for the socket.
  const bool queued = XEventsQueued(main_, QueuedAlready) > 0;
  // The wait ends at the deadline: ppoll's timeout is the time left to it, in nanoseconds.
  timespec left{0, 0};
  if (block && !queued && until > now) {
    left.tv_sec = static_cast<time_t>((until - now) / 1000000000);
    left.tv_nsec = static_cast<long>((until - now) % 1000000000);
  }
  const bool forever = block && !queued && !until;
  ppoll(fds.data(), fds.size(), forever ? nullptr : &left, nullptr);
  now = plat::clock::monotonic_ns();

  if (queued || (fds[kMain].revents & POLLIN)) take_main_events();
  if (fds[kRecord].revents & POLLIN) recorder_.read();
  if (fds[kGate].revents & POLLIN) {
    GrabbedPress press;
    while (gate_.take_press(&press)) take_press(press);
  }
  if (fds[kLost].revents & POLLIN) end_for_lost_display();
  if (keymap_stale_ && now >= keymap_reload_ns_ && !display_lost()) reload_keymap();
  if (holding_ && now >= hold_deadline_ns_) stop_holding();  // no grab took that press after all
  if (awaiting_ && now >= awaiting_deadline_ns_) {
    // The recorder never saw it; the press must not wait any longer.
    GrabbedPress p = *awaiting_;
    awaiting_.reset();
    decide(p);
  }
  for (size_t i = 0; i < watches_.size() && kFixed + i < fds.size(); ++i)
    if (fds[kFixed + i].revents & (POLLIN | POLLHUP | POLLERR)) {
      auto on_ready = watches_[i].on_ready;
      on_ready();
    }
  release_devices_when_free();
}

// After the connection broke only the program's own descriptors are waited for.
void Desktop::service_without_display(bool block, const int64_t *deadline_ns) {
  if (end_for_lost_display()) return;  // the loop has its WM_QUIT to take
  std::vector<pollfd> fds;
  for (const Watch &w : watches_) fds.push_back({w.fd, POLLIN, 0});
  int timeout = block ? -1 : 0;
  if (block && deadline_ns) {
    const int64_t left = *deadline_ns - plat::clock::monotonic_ns();
    timeout = left <= 0 ? 0 : static_cast<int>(left / 1000000 + 1);
  }
  if (poll(fds.data(), fds.size(), timeout) <= 0) return;
  for (size_t i = 0; i < fds.size() && i < watches_.size(); ++i)
    if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
      auto on_ready = watches_[i].on_ready;
      on_ready();
    }
}

void Desktop::take_press(const GrabbedPress &p) {
  // Whatever the server sent before the press (a change of focus) is taken in first.
  take_main_events();
  for (const auto &[keycode, time] : delivered_)
    if (keycode == p.keycode && time == p.time) {
      decide(p);
      return;
    }
  if (recorder_.enabled() && input::hook_installed(WH_JOURNALRECORD)) {
    // The recorder must have the key before the keyboard hook decides it: a hotkey that ends the
    // recording cuts its own keystrokes from what was recorded.
    awaiting_ = p;
    awaiting_deadline_ns_ = plat::clock::monotonic_ns() + int64_t{kRecordCatchUpMs} * 1000000;
    XSync(main_, False);
    recorder_.read();
    return;
  }
  decide(p);
}

void Desktop::decide(const GrabbedPress &p) {
  const bool frozen = gate_.claim(p.id);
  if (holding_ && hold_key_.first == p.keycode && hold_key_.second == p.time) stop_holding();
  // A press that went to the application for being late is the application's: the hook must not act
  // on it as well.
  if (!frozen) return;
  InputEvent e = key_event(p.keycode, p.state, p.time);
  // The keyboard is frozen at the press: the state it carries is the state now.
  keys_->use_mask(p.state);
  bool swallow = false;
  if (e.vk != 0) swallow = input::keyboard_hook(e);
  gate_.decide(p.id, swallow);
}

void Desktop::deliver(const InputEvent &e) {
  // What the display gave the layer's own windows is theirs; the rest is the hotkeys' business.
  if (e.own_window) {
    deliver_input_event(e);
    return;
  }
  if (e.kind == InputEvent::KeyUp) {
    // Releases never decide anything; the keyboard hook follows them (Escape's after an
    // interruption).
    input::keyboard_hook(e);
    return;
  }
  if (e.kind != InputEvent::KeyDown) return;
  delivered_[delivered_next_++ % delivered_.size()] = {e.native, e.time};
  if (awaiting_ && awaiting_->keycode == e.native && awaiting_->time == e.time) {
    GrabbedPress p = *awaiting_;
    awaiting_.reset();
    decide(p);
  }
}

void Desktop::play(const input::EventRecord &event) {
  if (display_lost()) return;
  injector_->play(event);
  begin_if_pending();
  // Events due back to back go out in batches; between them a played key that a grab froze is
  // decided, and the person's Escape is seen.
  if (++played_since_service_ >= kPlayBatch) service(false, nullptr);
}

void Desktop::wait_until(uint32_t due) {
  begin_if_pending();
  // The wait ends early when the playback does (something it called for in the meantime ended it).
  const int64_t deadline = due_ns(due);
  while (static_cast<int32_t>(due - GetCurrentTime()) > 0 && playing_ && !display_lost())
    service(true, &deadline);
}

void Desktop::begin_if_pending() {
  if (!begin_pending_) return;
  begin_pending_ = false;
  // A macro key's first events go out first: its decision ended the grab on the same connection.
  injector_->settle();
  injector_->begin();
  update_selections();
}

void Desktop::playback(bool on) {
  if (on == playing_) return;
  playing_ = on;
  if (display_lost()) return;
  if (on) {
    // The person's devices are grabbed once the first events are out (begin_if_pending): the
    // playback's start waits for nothing.
    begin_pending_ = true;
    injector_->play_on_gate();
    injector_->begin_input();
    return;
  }
  begin_pending_ = false;
  injector_->settle();
  injector_->end();
  release_devices_when_free();
  update_selections();
}

std::optional<std::vector<size_t>> Desktop::grab_hotkeys(const std::vector<Hotkey> &keys) {
  if (display_lost()) return std::nullopt;
  if (keymap_stale_) {
    keymap_stale_ = false;
    keymap_.load(main_);
  }
  std::vector<KeyGrab> grabs;
  std::vector<size_t> owner;  // which hotkey each grab serves
  std::vector<bool> any(keys.size(), false);
  const unsigned numlock = keymap_.numlock_mask();
  for (size_t i = 0; i < keys.size(); ++i) {
    const Hotkey &k = keys[i];
    unsigned mods = 0;
    if (k.shift) mods |= ShiftMask;
    if (k.ctrl) mods |= ControlMask;
    if (k.alt) mods |= keymap_.alt_mask();
    for (unsigned kc = 8; kc < 256; ++kc) {
      // Every key that makes the virtual key, with Num Lock off or on (the keypad differs).
      if (keymap_.vk(kc, 0) != k.vk && (numlock == 0 || keymap_.vk(kc, numlock) != k.vk)) continue;
      const KeyGrab g{kc, mods};
      if (std::find(grabs.begin(), grabs.end(), g) == grabs.end()) {
        grabs.push_back(g);
        owner.push_back(i);
      }
      any[i] = true;
    }
  }
  grabs_ = grabs;
  const HotkeyGate::GrabResult result = gate_.set_grabs(grabs, numlock);
  if (!result.done) return std::nullopt;
  std::vector<bool> failed(keys.size(), false);
  for (const KeyGrab &f : result.refused)
    for (size_t j = 0; j < grabs.size(); ++j)
      if (grabs[j] == f) failed[owner[j]] = true;
  std::vector<size_t> out;
  for (size_t i = 0; i < keys.size(); ++i)
    if (failed[i] || !any[i]) out.push_back(i);
  return out;
}

void Desktop::watch(int fd, std::function<void()> on_ready) {
  unwatch(fd);
  watches_.push_back(Watch{fd, std::move(on_ready)});
}

void Desktop::unwatch(int fd) {
  for (auto it = watches_.begin(); it != watches_.end(); ++it)
    if (it->fd == fd) {
      watches_.erase(it);
      return;
    }
}

void Desktop::catch_up() {
  if (display_lost()) return;
  if (recorder_.enabled()) recorder_.catch_up(1000);
  service(false, nullptr);
}

void Desktop::give_devices_back() {
  if (display_lost()) return;
  const int64_t deadline = plat::clock::monotonic_ns() + int64_t{5} * 1000000000;
  while (injector_->devices_grabbed() && !playing_ && !display_lost() &&
         plat::clock::monotonic_ns() < deadline)
    service(true, &deadline);
  if (playing_) return;
  injector_->release_devices();
  update_selections();
}

HWND Desktop::wait_for_window_of(long pid, int timeout_ms) {
  const int64_t deadline = plat::clock::monotonic_ns() + int64_t{timeout_ms} * 1000000;
  for (;;) {
    if (display_lost()) return 0;
    if (Window w = windows_->mapped_window_of_process(pid)) return windows_->proxy_of(w);
    const int64_t now = plat::clock::monotonic_ns();
    if (now >= deadline) return 0;
    // A window shows with events of its own; the list is read again at least every 50 ms.
    const int64_t next = std::min(deadline, now + 50000000);
    service(true, &next);
  }
}

bool Desktop::focus_and_wait(HWND window, int timeout_ms) {
  const int64_t start = plat::clock::monotonic_ns();
  const int64_t deadline = start + int64_t{timeout_ms} * 1000000;
  int64_t asked = 0;
  for (;;) {
    if (display_lost() || !windows_->exists(window)) return false;
    if (windows_->focus() == window) return true;
    const int64_t now = plat::clock::monotonic_ns();
    if (now >= deadline) return false;
    // A window manager may be slow to act on the request, or turn down the first one.
    if (asked == 0 || now - asked > 500000000) {
      windows_->activate(window);
      asked = now;
    }
    const int64_t next = std::min(deadline, now + 50000000);
    service(true, &next);
  }
}

LeftOut Desktop::take_left_out() {
  LeftOut out = left_out_;
  out.late_hotkeys = gate_.late() - late_reported_;
  late_reported_ = gate_.late();
  left_out_ = LeftOut{};
  return out;
}

}  // namespace

bool available() {
  return true;
}

bool start(const std::string &display, std::string *error) {
  stop();
  // A clean window layer for the program's own windows, before the desktop opens: opening fits the
  // layer's screen to the display.
  plat::ui_start_headless(80, 25);
  auto desktop = std::make_unique<Desktop>();
  if (!desktop->open(display, error)) return false;
  clock::use_real();
  g_desktop = desktop.get();
  g_desktop->install();
  win::set_backend(std::move(desktop));
  g_desktop->fit_screen();
  return true;
}

void stop() {
  if (!g_desktop) return;
  plat::ui_start_headless(80, 25);
}

std::optional<std::vector<size_t>> grab_hotkeys(const std::vector<Hotkey> &keys) {
  if (!g_desktop) {
    std::vector<size_t> all(keys.size());
    for (size_t i = 0; i < all.size(); ++i) all[i] = i;
    return all;
  }
  return g_desktop->grab_hotkeys(keys);
}

void pass_keys(bool on) {
  if (g_desktop) g_desktop->pass_keys(on);
}

void on_keymap_change(std::function<void()> callback) {
  if (g_desktop) g_desktop->on_keymap_change = std::move(callback);
}

void watch_fd(int fd, std::function<void()> on_ready) {
  if (g_desktop) g_desktop->watch(fd, std::move(on_ready));
}

void unwatch_fd(int fd) {
  if (g_desktop) g_desktop->unwatch(fd);
}

void catch_up() {
  if (g_desktop) g_desktop->catch_up();
}

void release_devices() {
  if (g_desktop) g_desktop->give_devices_back();
}

LeftOut take_left_out() {
  return g_desktop ? g_desktop->take_left_out() : LeftOut{};
}

bool lost() {
  return display_lost();
}

HWND wait_for_window_of(long pid, int timeout_ms) {
  return g_desktop ? g_desktop->wait_for_window_of(pid, timeout_ms) : 0;
}

bool focus_and_wait(HWND window, int timeout_ms) {
  return g_desktop && g_desktop->focus_and_wait(window, timeout_ms);
}

}  // namespace plat::x11

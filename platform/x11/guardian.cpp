#include "platform/x11/guardian.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace plat::x11 {

namespace {

// The child: waits for its parent's end, then lets go of what it left held.
[[noreturn]] void watch(Guardian::Shared *shared, int pipe_read, const std::string &display) {
  // Ctrl+C on the terminal and the end of the session reach the whole process group; the guardian
  // must outlive its parent to do its work.
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) signal(sig, SIG_IGN);
  prctl(PR_SET_NAME, "morix-guardian");  // told apart from its parent in ps and top
  // Whoever reads the parent's output sees its end when the parent ends, not when the guardian
  // does.
  int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null >= 0) {
    dup2(null, 0);
    dup2(null, 1);
  }
  char byte;
  while (read(pipe_read, &byte, 1) != 0) {
    // Nothing is ever written; read returns 0 once every write end is closed.
  }
  if (shared->clean.load()) _exit(0);
  Display *d = XOpenDisplay(display.c_str());
  if (!d) _exit(1);
  for (unsigned word = 0; word < 8; ++word) {
    uint32_t bits = shared->keys[word].load();
    for (unsigned bit = 0; bit < 32; ++bit)
      if (bits & (1u << bit)) XTestFakeKeyEvent(d, word * 32 + bit, False, CurrentTime);
  }
  const uint32_t buttons = shared->buttons.load();
  for (unsigned b = 1; b < 32; ++b)
    if (buttons & (1u << b)) XTestFakeButtonEvent(d, b, False, CurrentTime);
  for (int device : {shared->repeat_xtest.load(), shared->repeat_master.load()})
    if (device)
      XkbChangeEnabledControls(d, static_cast<unsigned>(device), XkbRepeatKeysMask,
                               XkbRepeatKeysMask);
  XSync(d, False);
  XCloseDisplay(d);
  _exit(0);
}

}  // namespace

Guardian::~Guardian() {
  stop();
}

bool Guardian::start(const std::string &display) {
  void *page =
      mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) return false;
  shared_ = new (page) Shared{};
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  child_ = fork();
  if (child_ < 0) {
    close(fds[0]);
    close(fds[1]);
    return false;
  }
  if (child_ == 0) {
    close(fds[1]);
    watch(shared_, fds[0], display);
  }
  close(fds[0]);
  pipe_ = fds[1];
  return true;
}

void Guardian::stop() {
  if (pipe_ >= 0) {
    shared_->clean.store(1);
    close(pipe_);
    pipe_ = -1;
    waitpid(child_, nullptr, 0);
    child_ = -1;
  }
  if (shared_) {
    munmap(shared_, sizeof(Shared));
    shared_ = nullptr;
  }
}

void Guardian::abandon() {
  if (pipe_ >= 0) {
    close(pipe_);
    pipe_ = -1;
    child_ = -1;  // reaped by whoever inherits it; the program is ending
  }
  if (shared_) {
    munmap(shared_, sizeof(Shared));
    shared_ = nullptr;
  }
}

void Guardian::key(unsigned keycode, bool down) {
  if (!shared_ || keycode >= 256) return;
  const uint32_t bit = 1u << (keycode % 32);
  if (down)
    shared_->keys[keycode / 32].fetch_or(bit);
  else
    shared_->keys[keycode / 32].fetch_and(~bit);
}

void Guardian::button(unsigned button, bool down) {
  if (!shared_ || button >= 32) return;
  if (down)
    shared_->buttons.fetch_or(1u << button);
  else
    shared_->buttons.fetch_and(~(1u << button));
}

void Guardian::repeat_off(int xtest_keyboard, int master_keyboard) {
  if (!shared_) return;
  shared_->repeat_xtest.store(xtest_keyboard);
  shared_->repeat_master.store(master_keyboard);
}

void Guardian::repeat_on() {
  repeat_off(0, 0);
}

}  // namespace plat::x11

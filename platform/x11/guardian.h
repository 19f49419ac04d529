// A watch over what the player holds. Keys and buttons pressed through XTEST stay down in the
// server when the program that pressed them dies, and so does a keyboard whose autorepeat was
// turned off for a playback. The guardian is a child process forked at the start, before any thread
// exists, that shares one page with its parent: the parent notes there what it holds; when the
// parent goes away without saying so (a crash, SIGKILL), the child releases all of it on the
// display and ends.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace plat::x11 {

class Guardian {
 public:
  ~Guardian();
  // Forks the child; false when it could not (the backend then works without it).
  bool start(const std::string &display);
  // A clean end: the child leaves without touching the display.
  void stop();
  // An end that could not release what is held (the connection broke): the child releases it on a
  // connection of its own, if the server is still there, and the parent does not wait for it.
  void abandon();

  void key(unsigned keycode, bool down);
  void button(unsigned button, bool down);
  // Autorepeat was turned off on these devices (XKB device ids); 0 when it is on again.
  void repeat_off(int xtest_keyboard, int master_keyboard);
  void repeat_on();

  struct Shared {
    std::atomic<uint32_t> keys[8];      // bit per keycode held
    std::atomic<uint32_t> buttons;      // bit per button held
    std::atomic<int32_t> repeat_xtest;  // device whose autorepeat to turn on again, 0 none
    std::atomic<int32_t> repeat_master;
    std::atomic<int32_t> clean;  // the parent ended as it should
  };

 private:
  Shared *shared_ = nullptr;
  int pipe_ = -1;  // write end; its closing is what the child waits for
  pid_t child_ = -1;
};

}  // namespace plat::x11

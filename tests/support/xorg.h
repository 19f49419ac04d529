// A private Xorg with the dummy video driver for a test: unlike Xvfb it applies a change of the
// keyboard layout (setxkbmap), so the layout cases run on it. Its only keyboard is XTEST's: a
// person's keys and played keys cannot be told apart there, so it serves the layout cases only.
// Started like Xvfb with -displayfd; Xorg needs root for a configuration file of its own.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/xvfb.h"

namespace testsupport {

// Why a dummy Xorg cannot run here ("" when it can): the tests skip with it.
inline std::string xorg_missing() {
  if (geteuid() != 0) return "Xorg with a configuration of its own needs root";
  if (access("/usr/lib/xorg/Xorg", X_OK) != 0 && access("/usr/bin/Xorg", X_OK) != 0)
    return "Xorg is not installed (xserver-xorg-core)";
  if (access("/usr/lib/xorg/modules/drivers/dummy_drv.so", R_OK) != 0)
    return "Xorg's dummy video driver is not installed (xserver-xorg-video-dummy)";
  if (access("/usr/bin/setxkbmap", X_OK) != 0) return "setxkbmap is not installed (x11-xkb-utils)";
  return "";
}

class Xorg {
 public:
  Xorg() = default;
  ~Xorg() { stop(); }
  Xorg(const Xorg &) = delete;
  Xorg &operator=(const Xorg &) = delete;

  // Starts the server with its configuration and log in folder; false when it did not accept
  // connections within twenty seconds.
  bool start(const std::string &folder) {
    const std::string config = folder + "/xorg.conf";
    {
      std::ofstream f(config);
      // No input devices of its own: the XTEST keyboard and pointer are all it has.
      f << "Section \"ServerFlags\"\n  Option \"AutoAddDevices\" \"false\"\nEndSection\n"
           "Section \"Device\"\n  Identifier \"dummy\"\n  Driver \"dummy\"\n"
           "  VideoRam 16384\nEndSection\n"
           "Section \"Monitor\"\n  Identifier \"monitor\"\n  HorizSync 5.0-1000.0\n"
           "  VertRefresh 5.0-200.0\nEndSection\n"
           "Section \"Screen\"\n  Identifier \"screen\"\n  Device \"dummy\"\n"
           "  Monitor \"monitor\"\n  DefaultDepth 24\n  SubSection \"Display\"\n"
           "    Depth 24\n    Modes \"1024x768\"\n  EndSubSection\nEndSection\n";
      if (!f) return false;
    }
    pid_ = start_x_server("Xorg",
                          {"-config", config, "-noreset", "-nolisten", "tcp", "-logfile",
                           folder + "/xorg.log", "-novtswitch", "-sharevts"},
                          20000, &display_);
    return pid_ > 0;
  }

  void stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }

  const std::string &display() const { return display_; }

  // Installs a layout with the evdev rules (whose keycodes the scan codes follow); true once
  // setxkbmap is done.
  bool set_layout(const std::string &layout) const {
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
      int null = open("/dev/null", O_RDWR);
      dup2(null, 1);
      dup2(null, 2);
      execlp("setxkbmap", "setxkbmap", "-display", display_.c_str(), "-rules", "evdev", "-model",
             "pc105", "-layout", layout.c_str(), static_cast<char *>(nullptr));
      _exit(127);
    }
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace testsupport

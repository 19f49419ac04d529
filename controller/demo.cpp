// The README's main job: a demo macro file with macros of every event kind, printed and viewed.
#include <morix/events.h>
#include <morix/morixdb.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "controller/commands.h"
#include "controller/listing.h"
#include "controller/recording.h"
#include "controller/session.h"
#include "platform/messages.h"
#include "platform/vk.h"

namespace morix::controller {
namespace {

KEY key_of(uint16_t vk, uint16_t modifiers) {
  KEY k{};
  VK_TO_KEY(vk, &k);
  k.flags |= modifiers;
  return k;
}

uint16_t key_param(uint16_t vk, uint8_t scan) {
  return static_cast<uint16_t>(vk | (scan << 8));
}

bool build_demo() {
  // A short typing macro for one application, recorded the way the recorder writes it.
  std::vector<Event> greeting = {
      mouse_mode(MS_SCREEN_COORDS),
      journal(WM_KEYDOWN, key_param(0x48, 0x23), 1, 0),
      journal(WM_KEYUP, key_param(0x48, 0x23), 1, 120),
      journal(WM_KEYDOWN, key_param(0x49, 0x17), 1, 250),
      journal(WM_KEYUP, key_param(0x49, 0x17), 1, 330),
      journal(WM_LBUTTONDOWN, 100, 200, 900),
      journal(WM_LBUTTONUP, 100, 200, 1010),
  };
  int16_t g = define_macro(greeting, key_of('G', KEY_CTRL | KEY_ALT), "NOTEPAD", "Greeting", false);
  if (g == MDEX_NONE) return false;

  // Key state, controller data and a launch request.
  std::vector<Event> report = {
      mouse_mode(MS_MOVES_RECORDED),
      keystate(KEY_CTRL),
      journal(WM_MOUSEMOVE, 30, 40, 0),
      journal(WM_KEYDOWN, key_param(VK_F5, 0x3F), 1, 50),
      journal(WM_KEYUP, key_param(VK_F5, 0x3F), 1, 90),
      keystate(0),
      sp({0x12, 0x34, 0x56}),
      launch(0, "/usr/bin/true --report"),
  };
  if (define_macro(report, key_of(VK_F5, 0), "", "Daily report", true) == MDEX_NONE) return false;

  // Flow control: a branch with a text operand, a loop count, a loop condition and an end.
  std::vector<Event> flows = {
      mouse_mode(MS_SCREEN_COORDS),
      flow(FLOW_CONTROL(COND_ALWAYS, FLOW_LOOP_COUNT, OPND_LONG), 3),
      flow(FLOW_CONTROL(COND_EQ, FLOW_BRANCH_RETURN, OPND_STRING_EVENT), 0),
      text("Ready"),
      macro_name(g, false, "NOTEPAD", "Greeting"),
      flow(FLOW_CONTROL(COND_EQ, FLOW_LOOP_IF, OPND_TEXT4), 0x00004B4F),  // "OK"
      flow(FLOW_CONTROL(COND_NE, FLOW_END, OPND_LONG), 70000),
      journal(WM_KEYDOWN, key_param(VK_RETURN, 0x1C), 1, 10),
      journal(WM_KEYUP, key_param(VK_RETURN, 0x1C), 1, 60),
  };
  if (define_macro(flows, key_of('B', KEY_CTRL | KEY_SHIFT | KEY_ALT), "", "Branching", true) ==
      MDEX_NONE)
    return false;

  // A hotkey that opens the controller's window, bound to one application.
  HOTKEY_REC hk{};
  hk.key = key_of('P', KEY_CTRL | KEY_SHIFT);
  hk.function = HK_POPUP_WINDOW;
  std::strcpy(hk.appl, "NOTEPAD");
  return DB_ADD_HOTKEY(&hk) != 0;
}

std::string viewer_path() {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "morixfv";
  self[n] = '\0';
  std::string dir(self);
  return dir.substr(0, dir.rfind('/') + 1) + "morixfv";
}

// The signals that end a terminal program. While the viewer runs the demo only waits for them:
// the viewer closes on them itself (saving its placement), each is passed on to it in case it was
// meant for the demo alone, and the demo cleans up once the viewer has ended.
sigset_t end_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, signal);
  return set;
}

// Runs the viewer with the end signals blocked (the caller unblocks them once it has cleaned up);
// returns the first of them that came meanwhile, 0 when none did.
int run_viewer(const std::string &file, const sigset_t &unblocked) {
  std::string viewer = viewer_path();
  if (access(viewer.c_str(), X_OK) != 0) {
    std::printf("(the viewer %s is not built; skipping it)\n", viewer.c_str());
    return 0;
  }
  std::fflush(stdout);
  sigset_t wanted = end_signals();
  sigaddset(&wanted, SIGCHLD);
  sigprocmask(SIG_BLOCK, &wanted, nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    sigprocmask(SIG_SETMASK, &unblocked, nullptr);
    execl(viewer.c_str(), viewer.c_str(), file.c_str(), static_cast<char *>(nullptr));
    _exit(127);
  }
  int received = 0;
  siginfo_t info;
  if (pid > 0) {
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (sigwaitinfo(&wanted, &info) < 0 || info.si_signo == SIGCHLD) continue;
      if (info.si_signo != received) kill(pid, info.si_signo);
      if (received == 0) received = info.si_signo;
    }
  }
  // What came as the viewer ended was meant for it.
  const timespec now = {};
  while (sigtimedwait(&wanted, &info, &now) > 0)
    if (received == 0 && info.si_signo != SIGCHLD) received = info.si_signo;
  return received;
}

}  // namespace

int cmd_demo(const Args &args) {
  bool view = isatty(STDOUT_FILENO) && isatty(STDIN_FILENO);
  for (const auto &a : args) {
    if (a == "--no-view")
      view = false;
    else if (a == "--help") {
      std::printf(
          "usage: morix [demo] [--no-view]\n"
          "  Makes a demo macro file in a temporary folder, prints it, and opens the viewer on it\n"
          "  when run in a terminal. The folder is removed when the demo ends.\n");
      return 0;
    }
  }
  // The demo has an instance of its own, shared with the viewer it starts.
  std::string instance = "demo-" + std::to_string(getpid());
  setenv("MORIX_INSTANCE", instance.c_str(), 1);

  const char *tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/morix-demo-XXXXXX";
  if (mkdtemp(dir.data()) == nullptr) {
    std::perror("morix: cannot make a temporary folder");
    return 1;
  }
  std::string file = dir + "/demo.mxm";
  // The folder goes with the demo, whichever way it ends.
  auto remove_folder = [&dir] {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  };
  if (!begin_file(file, Open::CreateIfMissing)) {
    remove_folder();
    return 1;
  }
  if (!build_demo()) {
    report_errors("cannot build the demo file");
    end_file();
    remove_folder();
    return 1;
  }
  print_headers(stdout);
  std::printf("\n");
  print_entries(stdout);
  int16_t count = DB_GET_MAX_MDEX();
  for (int16_t n = 0; n < count; ++n) {
    MACRO_REC rec{};
    if (!DB_GET_MACRO(n, &rec)) continue;
    std::printf("\nEvents of macro %d \"%s\":\n", n, rec.name);
    if (!print_events(stdout, n)) report_errors("cannot read the macro's events");
  }
  std::printf("\nDemo file: %s\n", file.c_str());
  // After the viewer nothing more is printed: the terminal shows what came before it.
  sigset_t unblocked;
  sigprocmask(SIG_BLOCK, nullptr, &unblocked);
  const int signal = view ? run_viewer(file, unblocked) : 0;
  end_file();
  remove_folder();
  sigprocmask(SIG_SETMASK, &unblocked, nullptr);
  return signal != 0 ? 128 + signal : 0;
}

}  // namespace morix::controller

#include "controller/launch.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>

extern char **environ;

namespace morix::controller {

std::vector<std::string> split_command(const std::string &command) {
  std::vector<std::string> out;
  std::string word;
  bool quoted = false, any = false;
  for (char c : command) {
    if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (any) out.push_back(word);
      word.clear();
      any = false;
    } else {
      word.push_back(c);
      any = true;
    }
  }
  if (any) out.push_back(word);
  return out;
}

bool launch_command(const std::string &command, pid_t *pid, int *error) {
  if (error) *error = 0;
  std::vector<std::string> words = split_command(command);
  if (words.empty()) return false;
  std::vector<char *> argv;
  for (std::string &w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  // The program is the person's own from its start: in a process group of its own, so that a Ctrl+C
  // that ends the controller does not end it, and reading nothing meant for the controller. It
  // takes none of the controller's signal handling: the controller blocks the signals it reads
  // through a descriptor, and a program that inherited that mask could not be stopped.
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_t actions;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&attributes, 0);
  sigset_t none, every;
  sigemptyset(&none);
  sigfillset(&every);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &every);
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  const int result = posix_spawnp(pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (error) *error = result;
  return result == 0;
}

}  // namespace morix::controller

#include "controller/launch.h"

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

bool launch_command(const std::string &command, pid_t *pid) {
  std::vector<std::string> words = split_command(command);
  if (words.empty()) return false;
  std::vector<char *> argv;
  for (std::string &w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  return posix_spawnp(pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0;
}

}  // namespace morix::controller

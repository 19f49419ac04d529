// Running the real morix program the way a script does: its own session (so no controlling
// terminal: it can ask nobody), a folder to work in, standard input from a text, and what it wrote
// to standard output and standard error.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/temp_folder.h"

extern char **environ;

namespace controller_test {

struct Outcome {
  int code;  // the exit code, 128 + a signal, or -1 when it could not be started
  std::string out, err;
};

// Where a run's standard error goes: the file read back as Outcome::err, another file (such as
// /dev/null), or nowhere (closed).
struct StandardError {
  std::string to;  // "": the outcome's file
  bool closed = false;
};

// Runs MORIX_PATH with args in folder (its working folder, where its output files go too), with
// env ("NAME=value") over the test's environment (a NAME without "=" removes it) and input as its
// standard input. A run that does not end within 30 seconds is killed.
inline Outcome run_morix(const testsupport::TempFolder &folder,
                         const std::vector<std::string> &args,
                         const std::vector<std::string> &env = {}, const std::string &input = "",
                         const StandardError &standard_error = {}) {
  const std::string in = folder.file(".stdin"), out = folder.file(".stdout"),
                    err = folder.file(".stderr");
  std::ofstream(in, std::ios::binary) << input;
  std::vector<std::string> words{MORIX_PATH};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char *> argv;
  for (std::string &w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::vector<std::string> variables;
  for (char **e = environ; *e; ++e) {
    const std::string v = *e;
    bool replaced = false;
    for (const std::string &mine : env) {
      const size_t name = mine.find('=') == std::string::npos ? mine.size() : mine.find('=');
      replaced =
          replaced || (v.compare(0, name, mine, 0, name) == 0 && v.size() > name && v[name] == '=');
    }
    if (!replaced) variables.push_back(v);
  }
  for (const std::string &mine : env)
    if (mine.find('=') != std::string::npos) variables.push_back(mine);
  std::vector<char *> envp;
  for (std::string &v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (standard_error.closed)
    posix_spawn_file_actions_addclose(&files, 2);
  else
    posix_spawn_file_actions_addopen(
        &files, 2, standard_error.to.empty() ? err.c_str() : standard_error.to.c_str(),
        O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addchdir_np(&files, folder.path().c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  pid_t pid = -1;
  const bool started =
      posix_spawn(&pid, MORIX_PATH, &files, &attributes, argv.data(), envp.data()) == 0;
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attributes);
  if (!started) return {-1, "", ""};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return {code, testsupport::read_text(out),
          standard_error.to.empty() && !standard_error.closed ? testsupport::read_text(err) : ""};
}

// The live commands on the headless desktop, in a private instance.
inline const std::vector<std::string> kHeadless = {"MORIX_DESKTOP=headless",
                                                   "MORIX_INSTANCE=private"};

}  // namespace controller_test

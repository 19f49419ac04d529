// The subcommands of morix, the reference controller program.
#pragma once

#include <string>
#include <vector>

namespace morix::controller {

using Args = std::vector<std::string>;

// True when the arguments ask for help (--help or -h before any "--"). The commands read their
// options with CommandLine (options.h), which knows these too.
bool wants_help(const Args &args);

// Each returns the process exit code: 0 done, 1 failed, 2 wrong usage.
int cmd_demo(const Args &args);
int cmd_new(const Args &args);
int cmd_ls(const Args &args);
int cmd_show(const Args &args);
int cmd_rm(const Args &args);
int cmd_check(const Args &args);
int cmd_rename(const Args &args);
int cmd_set(const Args &args);

}  // namespace morix::controller

// The person's own folders as the XDG base directories name them, and the default macro file that
// morix run and the viewer use when they are given none.
#pragma once

#include <string>

namespace plat::xdg {

enum class Base { Data, Config, State };

// $XDG_DATA_HOME, $XDG_CONFIG_HOME or $XDG_STATE_HOME when it holds an absolute path, else
// ~/.local/share, ~/.config or ~/.local/state (a relative path is no such folder and is passed
// over, as the XDG rules ask). Home is $HOME when it is absolute, else the user's home folder of
// the password data base; "" when there is none.
std::string folder(Base base);

// The macro file of the person's own: morix/macros.mxm in the data folder ("" without one).
std::string default_macro_file();

// Makes the folder and every missing folder above it, each with mode 0700: what another program
// could read there is the person's own. What exists already is left as it is, but it must be a
// folder (a link to one counts). False with errno set when one cannot be made.
bool make_private_folders(const std::string &folder);

// A file this program has just made in such a folder (the default macro file) becomes the person's
// alone too, mode 0600: only a regular file of this user, never through a link.
void keep_private(const std::string &file);

}  // namespace plat::xdg

// A macro file with launch events, made through the data base in the test's own process.
#pragma once

#include <string>

#include "controller/key_names.h"
#include "controller/recording.h"
#include "controller/session.h"
#include "platform/vk.h"

namespace controller_test {

// "Start" (F9, universal): launches "touch MADE", then types "a". "Quiet" (F8): types "q".
// "Two" (no key): two launches whose command lines would speak to a terminal. "Missing" (F7):
// launches a program that does not exist, then types "a".
inline bool write_launch_file(const std::string &path, const std::string &made) {
  namespace mc = morix::controller;
  if (!mc::begin_file(path, mc::Open::CreateIfMissing)) return false;
  const mc::Event a_down = mc::journal(0x0100, 0x1E41, 1, 0),
                  a_up = mc::journal(0x0101, 0x1E41, 1, 10);
  const mc::Event q_down = mc::journal(0x0100, 0x1051, 1, 0),
                  q_up = mc::journal(0x0101, 0x1051, 1, 10);
  const bool ok =
      mc::define_macro({mc::launch(0, "touch " + made), a_down, a_up}, mc::key_of(VK_F9, 0), "",
                       "Start", true) != MDEX_NONE &&
      mc::define_macro({q_down, q_up}, mc::key_of(VK_F8, 0), "", "Quiet", true) != MDEX_NONE &&
      mc::define_macro({mc::launch(0, "first \"arg\""), mc::launch(1, "second\n\x1b[2J")}, KEY{},
                       "", "Two", true) != MDEX_NONE &&
      mc::define_macro({mc::launch(0, "/nonexistent/program --flag"), a_down, a_up},
                       mc::key_of(VK_F7, 0), "", "Missing", true) != MDEX_NONE;
  mc::end_file();
  return ok;
}

}  // namespace controller_test

// What the user does while a modal loop of the headless screen waits (a dialog, a message box): a
// script of steps, one run each time the loop is idle, the dialog or box on the screen.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/window/headless.h"

namespace testsupport {

// Sets the idle hook to the steps; once they are all run, it lets the loop end. The count of steps
// run so far comes back, to be read later.
inline std::shared_ptr<const size_t> script_idle(std::vector<std::function<void()>> steps) {
  auto shared = std::make_shared<std::vector<std::function<void()>>>(std::move(steps));
  auto next = std::make_shared<size_t>(0);
  plat::headless::set_idle([shared, next] {
    if (*next >= shared->size()) return false;
    (*shared)[(*next)++]();
    return true;
  });
  return next;
}

}  // namespace testsupport

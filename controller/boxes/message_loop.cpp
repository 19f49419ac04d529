#include "controller/boxes/message_loop.h"

#include <utility>
#include <vector>

namespace morix::controller {

namespace {

struct Filter {
  const void *owner;
  MessageFilter take;
};
std::vector<Filter> g_filters;

}  // namespace

void add_message_filter(const void *owner, MessageFilter filter) {
  g_filters.push_back({owner, std::move(filter)});
}

void remove_message_filter(const void *owner) {
  std::erase_if(g_filters, [owner](const Filter &f) { return f.owner == owner; });
}

void dispatch_message(MSG &message) {
  // A filter may add or remove filters as it acts.
  const std::vector<Filter> filters = g_filters;
  for (const Filter &f : filters)
    if (f.take(message)) return;
  TranslateMessage(&message);
  DispatchMessage(&message);
}

void pump_messages() {
  MSG m;
  for (int guard = 0; guard < 1000000 && PeekMessage(&m, 0, 0, 0, PM_REMOVE); ++guard) {
    if (m.message == WM_QUIT) return;
    dispatch_message(m);
  }
}

void run_message_loop() {
  MSG m;
  while (GetMessage(&m, 0, 0, 0)) dispatch_message(m);
}

}  // namespace morix::controller

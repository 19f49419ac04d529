// The one instance of the engine's state.
#include "hooks/state.h"

namespace wh {

namespace {
State g_state;
}

State &state() {
  return g_state;
}
void reset_state() {
  g_state = State{};
}

}  // namespace wh

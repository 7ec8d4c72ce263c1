#include "platform/termination_signals.h"

// A system without termination signals: the end of the session reaches the
// program as a Quit event instead.

namespace platform {

void EndOnTerminationSignals() {}

void CloseOnTerminationSignals(std::function<void()> /*close*/) {}

} // namespace platform

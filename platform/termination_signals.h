#pragma once

// The signals that ask a program to end: SIGTERM, SIGHUP and SIGINT, where
// the system has such signals; elsewhere these do nothing.

#include <functional>

namespace platform {

// From now until CloseOnTerminationSignals, each of the signals ends the
// program at once with status 0, running nothing of the program's own.
void EndOnTerminationSignals();

// From now on each of the signals calls `close` from the event loop, not
// from within the signal handler. Needs a QCoreApplication; only the first
// call counts.
void CloseOnTerminationSignals(std::function<void()> close);

} // namespace platform

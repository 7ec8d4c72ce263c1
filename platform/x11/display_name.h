#pragma once

namespace platform::x11 {

// The name of the display Qt opened (its -display argument, or DISPLAY when
// there was none), or nullptr when Qt does not say.
const char* QtDisplayName();

} // namespace platform::x11

#pragma once

#include <functional>

// Whether the bank browser should compute hover help and panel hints: set by the editor to test
// the help-line switch. Unset means yes. Message thread only.
inline std::function<bool()> bankHelpGate;

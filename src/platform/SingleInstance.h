#pragma once

namespace platform {

// Takes the per-user lock that marks a running Fumibako. False when another instance holds it.
// The lock is held until the process ends.
bool claimSingleInstance();

// Ends the process at once, without unwinding or any window's close handling.
[[noreturn]] void endProgramNow();

} // namespace platform

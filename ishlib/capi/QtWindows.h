#pragma once

#include <cstdint>
#include <functional>

#include "ish/ish.h"

namespace ish32 {

using Job = std::function<ish::Result(ish::Interaction &)>;

// Work that reports no progress (the file list) gets no progress window: its cancel button could
// not stop anything.
enum class Progress
{
    Window,
    None
};

// Questions and progress can be our own Qt windows only inside a QApplication and on its thread.
bool qtWindowsAvailable();

// Runs `job` on a worker thread while this (the GUI) thread keeps its events going: question boxes
// in Japanese owned by the widget of the native handle `window`, and a progress window with a
// cancel button once the work has taken longer than about half a second. Input to the program's
// other windows is held off meanwhile, as a synchronous call would. Never throws.
ish::Result runWithWindows(std::uintptr_t window, const Job &job, Progress progress = Progress::Window);

} // namespace ish32

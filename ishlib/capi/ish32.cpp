// The C interface of libish32.so: the four functions the program loads by name.

#include "BusyLock.h"
#include "QtWindows.h"

#include "filelist.h"
#include "ish/ish.h"
#include "ish/result.h"
#include "ish/terminal.h"
#include "outcome.h"

#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#define ISH32_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Nothing may unwind into a caller that cannot catch it; the core never throws, so what reaches
// here is our own running out of memory or threads.
template <typename F>
std::int16_t guarded(F &&work) noexcept
{
    return static_cast<std::int16_t>(ish::detail::guarded(std::forward<F>(work), ish::Result::EnoughMemory));
}

ish::Result runCommand(std::uintptr_t window, std::string_view commandLine)
{
    if (ish32::qtWindowsAvailable())
        return ish32::runWithWindows(window, [commandLine](ish::Interaction &ui) { return ish::run(commandLine, ui); });
    ish::TerminalInteraction terminal;
    return ish::run(commandLine, terminal);
}

} // namespace

ISH32_EXPORT std::int16_t Ish(std::uintptr_t window, char *command_line)
{
    return guarded([&]() -> ish::Result {
        if (!command_line)
            return ish::Result::CommandName;
        const ish32::BusyLock lock;
        if (!lock.acquired())
            return ish::Result::AlreadyRunning;
        return runCommand(window, command_line);
    });
}

ISH32_EXPORT std::int16_t IshGetVersion(void)
{
    return ish::kVersion;
}

ISH32_EXPORT std::int16_t IshGetRunning(void)
{
    // 1 for busy is no result code; the guard only keeps a throw from reaching the caller.
    return guarded([] { return ish::Result(ish32::isRunning() ? 1 : 0); });
}

ISH32_EXPORT std::int16_t IshFileList(char *ish_file, char *buffer, std::int32_t size)
{
    return guarded([&]() -> ish::Result {
        if (!ish_file || !buffer || size <= 0)
            return ish::Result::CommandName;
        const ish32::BusyLock lock;
        if (!lock.acquired())
            return ish::Result::AlreadyRunning;
        const std::string file = ish_file;
        const auto bytes = static_cast<std::size_t>(size);
        // Listing reads the whole file to check it; the caller's window keeps painting meanwhile.
        if (ish32::qtWindowsAvailable())
            return ish32::runWithWindows(
                0, [&](ish::Interaction &) { return ish::detail::fileList(file, buffer, bytes); },
                ish32::Progress::None);
        return ish::detail::fileList(file, buffer, bytes);
    });
}

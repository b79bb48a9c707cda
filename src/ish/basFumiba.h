#pragma once

#include "ish/result.h"
#include "platform/SharedLibrary.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <memory>

// The ISH32 library as the window calls it: Ish, IshFileList, IshGetVersion and IshGetRunning.
// A call that cannot reach the library throws platform::RuntimeError.
class Ish32
{
public:
    virtual ~Ish32() = default;

    // Runs one command line; the questions the library asks meanwhile stand over `window`.
    virtual ish::Result run(std::uintptr_t window, const QString &commandLine) = 0;
    // The file list text of `ishFile`, written by the library into `buffer` (at most `size` bytes of
    // it, the end of its text marked by a NUL); what lies behind the text comes back as it was.
    virtual ish::Result fileList(const QString &ishFile, QString &buffer, std::int32_t size) = 0;
    // The version times 100.
    virtual std::int16_t version() = 0;
    // True while the library is busy with other work.
    virtual bool running() = 0;
};

// libish32.so, loaded by its name on the first call: a library that cannot be loaded throws 48,
// one that lacks the function 453, with the loader's own description. Texts go to the library in
// the narrow encoding.
class Ish32Library final : public Ish32
{
public:
    Ish32Library();

    ish::Result run(std::uintptr_t window, const QString &commandLine) override;
    ish::Result fileList(const QString &ishFile, QString &buffer, std::int32_t size) override;
    std::int16_t version() override;
    bool running() override;

private:
    template <typename F>
    F function(const char *name);

    platform::SharedLibrary m_library;
};

// The codes the library gives run from 0x8005 to 0x8037; the window has a message for each.
constexpr ish::Result kFirstLibraryCode = ish::Result::DiskFull;
constexpr ish::Result kLastLibraryCode = ish::Result(0x8037);

constexpr bool isLibraryCode(ish::Result code)
{
    return code >= kFirstLibraryCode && code <= kLastLibraryCode;
}

// The window's message for a library code: empty for the codes without one, and for any code
// outside the library's.
QStringView messageFor(ish::Result code);

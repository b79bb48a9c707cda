// A libish32.so that writes down every call and hands it on to the real library, so a test sees
// the very command lines that made the files it then checks.
//
// The test puts this library's folder first with LD_LIBRARY_PATH and names a log file in
// RECORDISH32_LOG; each call appends one line (fields separated by tabs):
//   IshGetVersion | IshGetRunning | Ish <command line> | IshFileList <file>
// Built with RECORDISH32_WITHOUT_FILELIST it lacks IshFileList, as a damaged install would.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <dlfcn.h>

#define RECORDISH32_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

void record(const std::string &line)
{
    const char *log = std::getenv("RECORDISH32_LOG");
    if (!log || !*log)
        return;
    std::ofstream out(log, std::ios::app | std::ios::binary);
    out << line << '\n';
}

// A stand-in that cannot reach the real library must not pass for it.
template <typename F>
F real(const char *name)
{
    static void *const handle = dlopen(REAL_ISH32, RTLD_NOW | RTLD_LOCAL);
    void *address = handle ? dlsym(handle, name) : nullptr;
    if (!address) {
        std::fprintf(stderr, "recordish32: no %s in %s: %s\n", name, REAL_ISH32, dlerror());
        std::abort();
    }
    return reinterpret_cast<F>(address);
}

} // namespace

RECORDISH32_EXPORT std::int16_t Ish(std::uintptr_t window, char *commandLine)
{
    record(std::string("Ish\t") + commandLine);
    return real<std::int16_t (*)(std::uintptr_t, char *)>("Ish")(window, commandLine);
}

RECORDISH32_EXPORT std::int16_t IshGetVersion(void)
{
    record("IshGetVersion");
    return real<std::int16_t (*)()>("IshGetVersion")();
}

RECORDISH32_EXPORT std::int16_t IshGetRunning(void)
{
    record("IshGetRunning");
    return real<std::int16_t (*)()>("IshGetRunning")();
}

#ifndef RECORDISH32_WITHOUT_FILELIST
RECORDISH32_EXPORT std::int16_t IshFileList(char *ishFile, char *buffer, std::int32_t size)
{
    record(std::string("IshFileList\t") + ishFile);
    return real<std::int16_t (*)(char *, char *, std::int32_t)>("IshFileList")(ishFile, buffer, size);
}
#endif

#pragma once

// What the stand-in library saw in its last IshFileList call; a test reads it through
// FakeIsh32::record() after the program has loaded the library.
struct FakeIsh32Record
{
    int calls = 0;
    char lastFile[4096] = {};
    int lastSize = 0;
    int lastSpaces = 0;        // leading spaces of the buffer as handed over
    int cursorDuringCall = -1; // the override cursor's shape during the call, -1 for none
};

#ifndef FAKE_ISH32_LIBRARY
#include <dlfcn.h>

namespace FakeIsh32 {

inline FakeIsh32Record *record()
{
    // The same file the program loaded by name, so the same instance.
    static void *handle = dlopen("libish32.so", RTLD_NOW);
    if (!handle)
        return nullptr;
    using Get = FakeIsh32Record *(*)();
    const auto get = reinterpret_cast<Get>(dlsym(handle, "fakeIsh32Record"));
    return get ? get() : nullptr;
}

} // namespace FakeIsh32
#endif

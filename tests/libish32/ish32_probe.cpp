// A second process for the busy tests: loads libish32.so by its bare name, as the program does,
// makes one call and prints its result.
//   ish32_probe running             prints IshGetRunning()
//   ish32_probe run COMMAND_LINE    prints Ish(0, COMMAND_LINE) in hexadecimal
//   ish32_probe list FILE           prints IshFileList(FILE, ...) in hexadecimal

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <dlfcn.h>

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    void *library = dlopen("libish32.so", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 3;
    }
    const std::string what = argv[1];
    if (what == "running") {
        auto *running = reinterpret_cast<std::int16_t (*)()>(dlsym(library, "IshGetRunning"));
        std::printf("%d\n", running());
        return 0;
    }
    if (what == "run" && argc == 3) {
        auto *ish = reinterpret_cast<std::int16_t (*)(std::uintptr_t, char *)>(dlsym(library, "Ish"));
        std::vector<char> line(argv[2], argv[2] + std::strlen(argv[2]) + 1);
        std::printf("%04X\n", static_cast<std::uint16_t>(ish(0, line.data())));
        return 0;
    }
    if (what == "list" && argc == 3) {
        auto *list = reinterpret_cast<std::int16_t (*)(char *, char *, std::int32_t)>(dlsym(library, "IshFileList"));
        std::vector<char> buffer(1024, ' ');
        std::printf("%04X\n", static_cast<std::uint16_t>(list(argv[2], buffer.data(), 1023)));
        return 0;
    }
    return 2;
}

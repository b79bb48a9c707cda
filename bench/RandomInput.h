#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

// The benchmarks' input: `mib` MiB of pseudo-random bytes, the same in every run.
inline void writeRandomInput(const std::filesystem::path &path, std::size_t mib)
{
    std::mt19937_64 gen(42);
    std::vector<std::uint64_t> block(1 << 17);
    std::ofstream f(path, std::ios::binary);
    for (std::size_t done = 0; done < (mib << 20); done += block.size() * 8) {
        for (auto &w : block)
            w = gen();
        f.write(reinterpret_cast<const char *>(block.data()), static_cast<std::streamsize>(block.size() * 8));
    }
}

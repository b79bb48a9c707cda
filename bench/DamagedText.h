#pragma once

#include <filesystem>
#include <fstream>
#include <string>

// Damages two rows in every block of 40 (5% of the lines): one changed letter, one line dropped.
inline void writeDamagedText(const std::filesystem::path &in, const std::filesystem::path &out)
{
    std::ifstream f(in, std::ios::binary);
    std::ofstream o(out, std::ios::binary | std::ios::trunc);
    std::string line;
    long row = 0;
    while (std::getline(f, line)) {
        const bool isRow = !line.empty() && line[0] != '#' && line[0] != '\x1b';
        if (isRow) {
            const long k = row++ % 40;
            if (k == 7)
                continue;
            if (k == 23)
                line[11] = line[11] == 'A' ? 'B' : 'A';
        }
        o << line << '\n';
    }
}

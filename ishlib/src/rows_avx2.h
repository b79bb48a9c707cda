#pragma once

namespace ish::detail {

#if defined(__x86_64__)
// The seven-bit row coders eight groups at a time, for processors with AVX2 (cpuFeatures().avx2);
// the same rows and results as encodeRow7Portable and decodeRow7Portable.
void encodeRow7Avx2(const unsigned char *row, char *out);
bool decodeRow7Avx2(const unsigned char *text, unsigned char *row);
#endif

} // namespace ish::detail

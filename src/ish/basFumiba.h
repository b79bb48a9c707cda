#pragma once

#include <QString>

#include <array>
#include <cstdint>

// The ISH32 library, loaded by name on the first call. Every call throws platform::RuntimeError
// when the library cannot be loaded (48) or lacks the function (453). Texts go to the library in
// the narrow encoding and are set back from what the library left in them.
std::int16_t Ish(std::uintptr_t window, QString &commandLine);
std::int16_t IshGetVersion();
std::int16_t IshGetRunning();
std::int16_t IshFileList(QString &ishFile, QString &buffer, std::int32_t size);

// The library's messages by result code: index = code - 0x8005.
extern std::array<QString, 51> IshErrMsg;
void InitIshErrMsg();

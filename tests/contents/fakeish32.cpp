// A stand-in for libish32.so whose answers the test writes into the file it names: a file that
// begins with the line "#list" lists the rest of itself, "#code N" answers N, anything else (or a
// file that cannot be read) is no archive. It records what the program handed over.
#include "FakeIsh32.h"

#include <QCursor>
#include <QGuiApplication>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

FakeIsh32Record record;

std::int16_t answer(const std::string &content, char *buffer, std::int32_t size)
{
    const std::string listTag = "#list\n";
    const std::string codeTag = "#code ";
    if (content.compare(0, listTag.size(), listTag) == 0) {
        const std::string list = content.substr(listTag.size());
        const std::size_t length = std::min(list.size(), std::size_t(std::max(size, 0)));
        std::memcpy(buffer, list.data(), length);
        buffer[length] = '\0';
        return 0;
    }
    if (content.compare(0, codeTag.size(), codeTag) == 0)
        return static_cast<std::int16_t>(std::strtol(content.c_str() + codeTag.size(), nullptr, 0));
    return static_cast<std::int16_t>(0x8019);
}

} // namespace

FAKE_EXPORT std::int16_t IshFileList(char *ishFile, char *buffer, std::int32_t size)
{
    ++record.calls;
    std::snprintf(record.lastFile, sizeof record.lastFile, "%s", ishFile);
    record.lastSize = size;
    record.lastSpaces = int(std::strspn(buffer, " "));
    const QCursor *cursor = QGuiApplication::overrideCursor();
    record.cursorDuringCall = cursor ? int(cursor->shape()) : -1;
    std::ifstream in(ishFile, std::ios::binary);
    const std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return answer(content, buffer, size);
}

FAKE_EXPORT std::int16_t Ish(std::uintptr_t, char *)
{
    return static_cast<std::int16_t>(0x8019);
}

FAKE_EXPORT std::int16_t IshGetVersion()
{
    return 36;
}

FAKE_EXPORT std::int16_t IshGetRunning()
{
    return 0;
}

FAKE_EXPORT FakeIsh32Record *fakeIsh32Record()
{
    return &record;
}

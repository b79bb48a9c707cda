// A stand-in for libish32.so whose answers a test sets and which records every call.
//
// Two builds: fakeish32, and fakeish32_missing, which lacks Ish and IshGetRunning. A test made with
// fakeish32_add_test (fakeish32/CMakeLists.txt) finds one first through LD_LIBRARY_PATH; FakeIsh32.h
// sets its answers. It reads FAKEISH32_DIR, a folder of small text files, afresh on each call, so
// a test may change them between calls:
//   version     IshGetVersion's result (default 36)
//   running     IshGetRunning's result (default 0)
//   results     Ish's result, one per line: the n-th call returns line n (counting the Ish lines
//               already in calls.log), the last line repeating (default 0)
//   listresult  IshFileList's result (default 0)
//   listresults lines "<result><TAB><file>": the result for a file named so (the whole path or its last
//               component), ahead of listresult
//   list        the text IshFileList writes into the buffer, cut to its size (default empty)
//   rewrite     when present, Ish writes this text back into the command line, cut to its length
// Numbers are decimal or 0x-hexadecimal; 0x8007 stands for the 16-bit code, read as signed.
// Every call appends one line to calls.log in that folder (fields separated by tabs):
//   IshGetVersion | IshGetRunning | Ish <window> <cursor> <command line> | IshFileList <size> <file>
// where <cursor> is "wait" while the caller shows the hourglass, "none" without an override cursor.
// Without FAKEISH32_DIR every function gives its default and nothing is recorded.

#include <QCursor>
#include <QGuiApplication>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#define FAKEISH32_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::optional<std::string> controlPath(const char *name)
{
    const char *folder = std::getenv("FAKEISH32_DIR");
    if (!folder || !*folder)
        return std::nullopt;
    return std::string(folder) + "/" + name;
}

std::optional<std::string> readControl(const char *name)
{
    const auto path = controlPath(name);
    if (!path)
        return std::nullopt;
    std::ifstream in(*path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::int16_t toCode(const std::string &text, std::int16_t fallback)
{
    if (text.find_first_not_of(" \t\r\n") == std::string::npos)
        return fallback;
    return std::int16_t(std::uint16_t(std::strtol(text.c_str(), nullptr, 0)));
}

std::int16_t number(const char *name, std::int16_t fallback)
{
    const auto text = readControl(name);
    return text ? toCode(*text, fallback) : fallback;
}

std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

void record(const std::string &line)
{
    const auto path = controlPath("calls.log");
    if (!path)
        return;
    std::ofstream out(*path, std::ios::app | std::ios::binary);
    out << line << '\n';
}

std::size_t ishCallsSoFar()
{
    const auto log = readControl("calls.log");
    std::size_t count = 0;
    if (log) {
        for (const std::string &line : lines(*log))
            count += line.rfind("Ish\t", 0) == 0 ? 1 : 0;
    }
    return count;
}

std::string cursorState()
{
    const QCursor *cursor = QGuiApplication::overrideCursor();
    if (!cursor)
        return "none";
    return cursor->shape() == Qt::WaitCursor ? "wait" : std::to_string(int(cursor->shape()));
}

} // namespace

#ifndef FAKEISH32_WITHOUT_ISH
FAKEISH32_EXPORT std::int16_t Ish(std::uintptr_t window, char *commandLine)
{
    const std::size_t call = ishCallsSoFar();
    record("Ish\t" + std::to_string(window) + "\t" + cursorState() + "\t" + commandLine);
    if (const auto rewrite = readControl("rewrite")) {
        const std::size_t room = std::strlen(commandLine);
        const std::size_t length = std::min(room, rewrite->size());
        std::memcpy(commandLine, rewrite->data(), length);
        commandLine[length] = '\0';
    }
    const auto results = readControl("results");
    if (!results)
        return 0;
    const std::vector<std::string> each = lines(*results);
    if (each.empty())
        return 0;
    return toCode(each[std::min(call, each.size() - 1)], 0);
}

FAKEISH32_EXPORT std::int16_t IshGetRunning(void)
{
    record("IshGetRunning");
    return number("running", 0);
}
#endif

FAKEISH32_EXPORT std::int16_t IshGetVersion(void)
{
    record("IshGetVersion");
    return number("version", 36);
}

FAKEISH32_EXPORT std::int16_t IshFileList(char *ishFile, char *buffer, std::int32_t size)
{
    record("IshFileList\t" + std::to_string(size) + "\t" + ishFile);
    if (size > 0) {
        const std::string list = readControl("list").value_or(std::string());
        const std::size_t length = std::min(std::size_t(size) - 1, list.size());
        std::memcpy(buffer, list.data(), length);
        buffer[length] = '\0';
    }
    if (const auto perFile = readControl("listresults")) {
        const std::string path = ishFile;
        const std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
        for (const std::string &line : lines(*perFile)) {
            const std::size_t tab = line.find('\t');
            if (tab == std::string::npos)
                continue;
            const std::string file = line.substr(tab + 1);
            if (file == path || file == name)
                return toCode(line.substr(0, tab), 0);
        }
    }
    return number("listresult", 0);
}

// A stand-in for libish32.so that records every call, for the tests of the program's loader.
//
// A test made with fakeish32_add_test (CMakeLists.txt beside this file) finds it first through
// LD_LIBRARY_PATH; StandInIsh32.h drives it. It reads FAKEISH32_DIR, a folder of small text files,
// afresh on each call, so a test may change them between calls. How it answers, first match wins:
//   listresults lines "<result><TAB><file>": IshFileList's result for a file named so (the whole
//               path or its last component)
//   listresult  IshFileList's result (default 0)
//   list        the text IshFileList writes into the buffer, cut to its size (default empty)
//   version     IshGetVersion's result (default 36)
//   running     IshGetRunning's result (default 0)
//   results     Ish's result, one per line: the n-th call returns line n, the last line repeating
//               (default 0)
// Numbers are decimal or 0x-hexadecimal; 0x8007 stands for the 16-bit code, read as signed.
// Every call appends one line to calls.log in that folder, three fields separated by tabs:
//   <function> <window or size> <command line or file>
// Without FAKEISH32_DIR every function gives its default and nothing is recorded.
//
// FAKEISH32_WITHOUT_ISH leaves out Ish and IshGetRunning, as a damaged install would.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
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

std::optional<std::string> readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::optional<std::string> readControl(const char *name)
{
    const auto path = controlPath(name);
    return path ? readFile(*path) : std::nullopt;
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

void record(const char *function, const std::string &number = {}, const std::string &text = {})
{
    const auto path = controlPath("calls.log");
    if (!path)
        return;
    std::ofstream out(*path, std::ios::app | std::ios::binary);
    out << function << '\t' << number << '\t' << text << '\n';
}

// Helpers of one export only are unused in the variant that leaves that export out.
[[maybe_unused]] std::size_t ishCallsSoFar()
{
    const auto log = readControl("calls.log");
    std::size_t count = 0;
    if (log) {
        for (const std::string &line : lines(*log))
            count += line.rfind("Ish\t", 0) == 0 ? 1 : 0;
    }
    return count;
}

void copyInto(char *buffer, std::int32_t size, const std::string &text)
{
    if (size <= 0)
        return;
    const std::size_t length = std::min(std::size_t(size) - 1, text.size());
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

std::optional<std::int16_t> resultForFile(const std::string &path)
{
    const auto perFile = readControl("listresults");
    if (!perFile)
        return std::nullopt;
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    for (const std::string &line : lines(*perFile)) {
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos)
            continue;
        const std::string file = line.substr(tab + 1);
        if (file == path || file == name)
            return toCode(line.substr(0, tab), 0);
    }
    return std::nullopt;
}

} // namespace

#ifndef FAKEISH32_WITHOUT_ISH
FAKEISH32_EXPORT std::int16_t Ish(std::uintptr_t window, char *commandLine)
{
    const std::size_t call = ishCallsSoFar();
    record("Ish", std::to_string(window), commandLine);
    const auto results = readControl("results");
    const std::vector<std::string> each = results ? lines(*results) : std::vector<std::string>();
    return each.empty() ? 0 : toCode(each[std::min(call, each.size() - 1)], 0);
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
    record("IshFileList", std::to_string(size), ishFile);
    copyInto(buffer, size, readControl("list").value_or(std::string()));
    return resultForFile(ishFile).value_or(number("listresult", 0));
}

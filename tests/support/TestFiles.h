#pragma once

// The small fixtures that tests of every folder make on the spot: a fresh folder, random bytes, a
// file's whole content written and read back. The forms in testfiles take std::filesystem paths
// and std::string bytes; a test that links Qt Core also has the forms in testfiles::qt, which take
// QString paths and QByteArray bytes.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

#include <stdlib.h>

namespace testfiles {

namespace fs = std::filesystem;

// A fresh folder of the test's own, removed at the end with everything in it, also what the test
// made unreadable.
class TempFolder
{
public:
    TempFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "fumibako-test.XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a folder in " + fs::temp_directory_path().string());
        m_path = pattern;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;

    const fs::path &path() const { return m_path; }
    fs::path operator/(const std::string &name) const { return m_path / name; }

private:
    fs::path m_path;
};

// The same bytes for the same seed on every run.
inline std::string randomBytes(std::size_t size, std::uint32_t seed)
{
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char &c : bytes)
        c = static_cast<char>(generator() & 0xFF);
    return bytes;
}

// A fixture that cannot be written would make every later check meaningless.
inline void writeFile(const fs::path &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

// Empty when the file cannot be read.
inline std::string readFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace testfiles

#ifdef QT_CORE_LIB

#include <QByteArray>
#include <QFile>
#include <QString>

namespace testfiles::qt {

// A few kilobytes unless told otherwise, the same for the same seed.
inline QByteArray randomBytes(quint32 seed, qsizetype size = 3000)
{
    return QByteArray::fromStdString(testfiles::randomBytes(std::size_t(size), seed));
}

// False when the file cannot be written whole, so the test can say so.
inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Empty when the file cannot be read.
inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace testfiles::qt

#endif

#include "platform/FileSearch.h"

#include "ish/wildcard.h"
#include "platform/RuntimeError.h"
#include "platform/TempFolder.h"

#include <QFile>

#include <cerrno>
#include <functional>
#include <memory>
#include <string>

#include <dirent.h>
#include <sys/stat.h>

namespace platform {

namespace {

enum class Kind
{
    None,
    File,
    Folder
};

bool isHidden(const QString &name)
{
    return name.startsWith(QLatin1Char('.')) && name != QLatin1String(".") && name != QLatin1String("..");
}

// What a path names; a missing path is None, any other failure is reported.
Kind kindOf(const QByteArray &path)
{
    struct stat st
    {
    };
    if (::stat(path.constData(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return Kind::None;
        throw RuntimeError::fromErrno(errno);
    }
    if (S_ISREG(st.st_mode))
        return Kind::File;
    if (S_ISDIR(st.st_mode))
        return Kind::Folder;
    return Kind::None;
}

bool admitted(Kind kind, bool foldersToo)
{
    return kind == Kind::File || (foldersToo && kind == Kind::Folder);
}

// Calls `found` with the path of each match, in the folder's order, until it returns true; whether
// one did.
bool search(const QString &pattern, bool foldersToo, const std::function<bool(const QByteArray &)> &found)
{
    if (pattern.isEmpty())
        return foldersToo && found(QByteArray());
    if (pattern.contains(QChar(0)))
        throw RuntimeError::fromNumber(ErrorNumber::BadFileName);

    const qsizetype cut = pattern.lastIndexOf(QLatin1Char(kPathSeparator));
    const QString folder = cut < 0 ? QString() : pattern.left(cut + 1);
    const QString name = pattern.mid(cut + 1);
    const QByteArray whole = QFile::encodeName(pattern);
    if (name.isEmpty()) // a path ending in the separator names a folder
        return foldersToo && kindOf(whole) == Kind::Folder && found(whole);
    if (isHidden(name))
        return false;

    const std::string wanted = QFile::encodeName(name).toStdString();
    if (!ish::hasWildcard(wanted))
        return admitted(kindOf(whole), foldersToo) && found(whole);

    const QByteArray folderBytes = QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder);
    std::unique_ptr<DIR, int (*)(DIR *)> dir(::opendir(folderBytes.constData()), ::closedir);
    if (!dir) {
        if (errno == ENOENT || errno == ENOTDIR)
            return false;
        throw RuntimeError::fromErrno(errno);
    }
    for (;;) {
        errno = 0;
        const dirent *entry = ::readdir(dir.get());
        if (!entry) {
            if (errno != 0)
                throw RuntimeError::fromErrno(errno);
            break;
        }
        // The names as the file system keeps them, whose case it tells apart.
        if (entry->d_name[0] == '.' || !ish::wildcardMatch(wanted, entry->d_name, ish::LetterCase::Exact))
            continue;
        QByteArray path = folderBytes;
        if (!path.endsWith(kPathSeparator))
            path.append(kPathSeparator);
        path.append(entry->d_name);
        if (admitted(kindOf(path), foldersToo) && found(path))
            return true;
    }
    return false;
}

} // namespace

bool fileExists(const QString &pattern)
{
    return search(pattern, false, [](const QByteArray &) { return true; });
}

bool fileOrFolderExists(const QString &pattern)
{
    return search(pattern, true, [](const QByteArray &) { return true; });
}

QStringList matchingFiles(const QString &pattern)
{
    QStringList files;
    search(pattern, false, [&files](const QByteArray &path) {
        files.append(QFile::decodeName(path));
        return false;
    });
    return files;
}

bool isSameFile(const QString &one, const QString &other)
{
    struct stat a
    {
    };
    struct stat b
    {
    };
    return ::stat(QFile::encodeName(one).constData(), &a) == 0 &&
           ::stat(QFile::encodeName(other).constData(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace platform

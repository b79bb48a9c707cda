#include "platform/FileSearch.h"

#include "platform/RuntimeError.h"
#include "platform/TempFolder.h"

#include <QFile>

#include <cerrno>
#include <memory>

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

bool search(const QString &pattern, bool foldersToo)
{
    if (pattern.isEmpty())
        return foldersToo;
    if (pattern.contains(QChar(0)))
        throw RuntimeError::fromNumber(ErrorNumber::BadFileName);

    const qsizetype cut = pattern.lastIndexOf(QLatin1Char(kPathSeparator));
    const QString folder = cut < 0 ? QString() : pattern.left(cut + 1);
    const QString name = pattern.mid(cut + 1);
    if (name.isEmpty()) // a path ending in the separator names a folder
        return foldersToo && kindOf(QFile::encodeName(pattern)) == Kind::Folder;
    if (isHidden(name))
        return false;

    if (!name.contains(QLatin1Char('*')) && !name.contains(QLatin1Char('?')))
        return admitted(kindOf(QFile::encodeName(pattern)), foldersToo);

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
        const QString entryName = QFile::decodeName(entry->d_name);
        if (entryName.startsWith(QLatin1Char('.')) || !wildcardMatch(name, entryName))
            continue;
        QByteArray path = folderBytes;
        if (!path.endsWith(kPathSeparator))
            path.append(kPathSeparator);
        if (admitted(kindOf(path + entry->d_name), foldersToo))
            return true;
    }
    return false;
}

} // namespace

bool wildcardMatch(const QString &pattern, const QString &name)
{
    // Iterative match with one backtrack point, enough for * and ?.
    qsizetype p = 0, n = 0, starP = -1, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == QLatin1Char('?') || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == QLatin1Char('*')) {
            starP = p++;
            starN = n;
        } else if (starP >= 0) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == QLatin1Char('*'))
        ++p;
    return p == pattern.size();
}

bool fileExists(const QString &pattern)
{
    return search(pattern, false);
}

bool fileOrFolderExists(const QString &pattern)
{
    return search(pattern, true);
}

} // namespace platform

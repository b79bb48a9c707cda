#include "platform/Volumes.h"

#include "platform/RuntimeError.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>
#include <cerrno>
#include <memory>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

QStringList &connectedVolumes()
{
    static QStringList volumes;
    return volumes;
}

// The folders made current during this run, the latest first; the first on a volume is its own.
QStringList &recentFolders()
{
    static QStringList folders;
    return folders;
}

bool isUnder(const QString &path, const QString &root)
{
    if (path == root)
        return true;
    const QString prefix = root.endsWith(u'/') ? root : root + u'/';
    return path.startsWith(prefix);
}

} // namespace

QStringList mountedVolumes()
{
    QStringList roots;
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
        // A file bound over another file is a mount, but nothing to browse.
        if (!volume.isValid() || !QFileInfo(volume.rootPath()).isDir())
            continue;
        if (!roots.contains(volume.rootPath()))
            roots.append(volume.rootPath());
    }
    roots.sort();
    if (roots.removeAll(u"/"_s) > 0 || roots.isEmpty())
        roots.prepend(u"/"_s);
    for (const QString &folder : connectedVolumes()) {
        if (!roots.contains(folder))
            roots.append(folder);
    }
    return roots;
}

void connectVolume(const QString &folder)
{
    const QString clean = QDir::cleanPath(folder);
    if (!clean.isEmpty() && !connectedVolumes().contains(clean))
        connectedVolumes().append(clean);
}

QString volumeOf(const QString &path, const QStringList &volumes)
{
    QString best;
    for (const QString &root : volumes) {
        if (isUnder(path, root) && root.size() > best.size())
            best = root;
    }
    return best;
}

QString volumeFolder(const QString &root, const QStringList &volumes)
{
    const QString current = currentDirectory();
    if (volumeOf(current, volumes) == root)
        return current;
    for (const QString &folder : recentFolders()) {
        if (volumeOf(folder, volumes) == root)
            return folder;
    }
    return root;
}

QStringList subfolders(const QString &folder)
{
    const QByteArray native = QFile::encodeName(folder);
    std::unique_ptr<DIR, int (*)(DIR *)> dir(::opendir(native.constData()), ::closedir);
    if (!dir)
        throw RuntimeError::fromErrno(errno);
    QStringList names;
    while (const dirent *entry = ::readdir(dir.get())) {
        if (entry->d_name[0] == '.')
            continue;
        const QByteArray path = native + (native.endsWith('/') ? "" : "/") + entry->d_name;
        struct stat info;
        if (::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode))
            names.append(QFile::decodeName(entry->d_name));
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(names.begin(), names.end(), collator);
    return names;
}

QString currentDirectory()
{
    return QDir::currentPath();
}

namespace {

void remember(const QString &folder)
{
    constexpr qsizetype kKept = 64;
    recentFolders().removeAll(folder);
    recentFolders().prepend(folder);
    if (recentFolders().size() > kKept)
        recentFolders().resize(kKept);
}

} // namespace

void changeDirectory(const QString &folder)
{
    // The folder being left stays the current one of its own volume.
    const QString left = currentDirectory();
    if (::chdir(QFile::encodeName(folder).constData()) != 0)
        throw RuntimeError::fromErrno(errno);
    remember(left);
    remember(currentDirectory());
}

} // namespace platform

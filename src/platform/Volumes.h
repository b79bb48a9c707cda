#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// What stands for drives here: the root folders of the mounted volumes, the file system's root
// first and the rest by path, then the folders connected during this run.
QStringList mountedVolumes();

// Adds a folder to the volume list for the rest of the run, as connecting a network drive would.
void connectVolume(const QString &folder);

// The volume of `volumes` that holds `path`: the longest root that is a prefix of it (by folder).
QString volumeOf(const QString &path, const QStringList &volumes);

// The folder a volume opens at: the current directory if it lies on that volume, else the folder
// last made current on it, else its root (each drive keeps its own current folder).
QString volumeFolder(const QString &root, const QStringList &volumes);

// The folders inside `folder`, hidden ones left out, sorted by name.
// Throws RuntimeError when the folder cannot be opened (missing, not a folder, unreadable).
QStringList subfolders(const QString &folder);

QString currentDirectory();
// Throws RuntimeError when the folder cannot be made current.
void changeDirectory(const QString &folder);

} // namespace platform

#include "app/PathNames.h"

#include <QtGlobal>

#include <cstdint>

namespace {

// Positions are 16-bit, as the path boxes are; a longer path is cut to what they can index.
constexpr qsizetype kMaxLength = INT16_MAX;

// 1-based position of the last `sought`, 0 when there is none.
qsizetype lastPosition(const QString &path, QChar sought)
{
    for (qsizetype i = qMin(path.size(), kMaxLength); i >= 1; --i) {
        if (path.at(i - 1) == sought)
            return i;
    }
    return 0;
}

} // namespace

QString GetPathName(const QString &path, QChar separator)
{
    const qsizetype i = lastPosition(path, separator);
    return i ? path.left(i) : QString();
}

QString GetPathFile(const QString &path)
{
    const qsizetype i = lastPosition(path, QLatin1Char('.'));
    return i ? path.left(i - 1) : path;
}

QString GetFileName(const QString &path, QChar separator)
{
    const qsizetype i = lastPosition(path, separator);
    return i ? path.right(path.size() - i) : path;
}

QString GetExtName(const QString &path)
{
    const qsizetype i = lastPosition(path, QLatin1Char('.'));
    return i ? path.right(path.size() - i) : QString();
}

#include "contents/FileList.h"

QStringList archiveNames(const QString &fileListText)
{
    constexpr int kHeaderLines = 8;
    QStringList names;
    qsizetype start = 0;
    for (int number = 1;; ++number) {
        const qsizetype end = fileListText.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            break;
        if (number > kHeaderLines && number % 2 == 1) {
            const QString line = fileListText.mid(start, end - start);
            if (line.startsWith(QLatin1String("-----")))
                break;
            names.append(line);
        }
        start = end + 1;
    }
    return names;
}

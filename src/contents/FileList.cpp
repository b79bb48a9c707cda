/*
 * Takes the text of an archive listing and either picks the names out by line position or reshapes
 * the text for display.
 */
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

QString displayText(const QString &fileListText)
{
    const qsizetype end = fileListText.indexOf(QChar(u'\0'));
    const QStringView text = QStringView(fileListText).left(end < 0 ? fileListText.size() : end);
    QString shown;
    shown.reserve(text.size() + text.size() / 8 + 1);
    // The first line gets its space here, later ones after their line break: "a\nb" becomes "
    // a\r\n b".
    shown += QLatin1Char(' ');
    for (const QChar c : text) {
        if (c == QLatin1Char('\n'))
            shown += QLatin1String("\r\n ");
        else
            shown += c;
    }
    return shown;
}

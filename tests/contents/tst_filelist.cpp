/*
 * Checks two text functions by table: archiveNames() picks the names out of a list, displayText()
 * turns a list into what a window shows. Both tests run one row at a time, feeding the row's text
 * in and comparing the whole result, so no window, file or library is involved. The rows fix the
 * edges of the format: line numbers, the closing dashes, a missing last LF and the NUL.
 */
#include "contents/FileList.h"

#include <QTest>

// How the program reads the library's file list text: the names for the restore-file list, and the
// text the list window shows.
class FileListTest : public QObject
{
    Q_OBJECT

private:
    static QString header() { return QStringLiteral("h1\nh2\nh3\nh4\nh5\nh6\nh7\nh8\n"); }

private slots:
    void namesOfAList_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("empty") << QString() << QStringList();
        QTest::newRow("header only") << header() << QStringList();
        QTest::newRow("fewer than eight lines") << QStringLiteral("A\nB\nC\n") << QStringList();
        QTest::newRow("names on 9 and 11, end on 13")
            << header() + QStringLiteral("A.LZH\nsize 10\nB.LZH\nsize 20\n-----\nC.LZH\nx\n")
            << QStringList{QStringLiteral("A.LZH"), QStringLiteral("B.LZH")};
        QTest::newRow("dashes on an even line do not end it") << header() + QStringLiteral("A\n-----\nB\n-----x\n")
                                                              << QStringList{QStringLiteral("A"), QStringLiteral("B")};
        QTest::newRow("dashes in the header do not end it")
            << QStringLiteral("-----\nh2\nh3\nh4\n-----\nh6\nh7\n-----\nA\n\n") << QStringList{QStringLiteral("A")};
        QTest::newRow("four dashes are a name")
            << header() + QStringLiteral("----\n\nB\n\n") << QStringList{QStringLiteral("----"), QStringLiteral("B")};
        // Lines are split at LF alone, so the CR remains part of the name.
        QTest::newRow("CR stays in its line") << header() + QStringLiteral("A.LZH\r\nx\r\nB.LZH\r\n")
                                              << QStringList{QStringLiteral("A.LZH\r"), QStringLiteral("B.LZH\r")};
        QTest::newRow("last line without LF dropped")
            << header() + QStringLiteral("A\nx\nB") << QStringList{QStringLiteral("A")};
        QTest::newRow("NUL and padding behind it")
            << header() + QStringLiteral("A\nx\n") + QChar(u'\0') + QString(20, u' ')
            << QStringList{QStringLiteral("A")};
        QTest::newRow("empty name line") << header() + QStringLiteral("\nx\nB\n")
                                         << QStringList{QString(), QStringLiteral("B")};
        QTest::newRow("Japanese names") << header() + QStringLiteral("資料.LZH\n1\n写真.LZH\n2\n")
                                        << QStringList{QStringLiteral("資料.LZH"), QStringLiteral("写真.LZH")};
    }

    void namesOfAList()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, names);
        QCOMPARE(archiveNames(text), names);
    }

    void displayedText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        const QChar nul(u'\0');
        // Each line gets a leading space, each LF becomes CR LF, and the text ends at the NUL.
        QTest::newRow("two lines, NUL, spaces")
            << QStringLiteral("AB\nC") + nul + QStringLiteral("    ") << QStringLiteral(" AB\r\n C");
        // The LF opens one more line, which shows as its leading space alone.
        QTest::newRow("ends with LF") << QStringLiteral("A\n") + nul << QStringLiteral(" A\r\n ");
        QTest::newRow("no NUL at all") << QStringLiteral("A\nB") << QStringLiteral(" A\r\n B");
        QTest::newRow("empty") << QString() << QStringLiteral(" ");
        QTest::newRow("NUL first") << nul + QStringLiteral("A\nB") << QStringLiteral(" ");
        // A CR already there is kept and the LF still grows its own, hence CR CR LF.
        QTest::newRow("CR copied") << QStringLiteral("A\r\nB\r") << QStringLiteral(" A\r\r\n B\r");
        QTest::newRow("empty lines") << QStringLiteral("\n\n") << QStringLiteral(" \r\n \r\n ");
        QTest::newRow("text after the NUL ignored")
            << QStringLiteral("A") + nul + QStringLiteral("\nB\n") << QStringLiteral(" A");
    }

    void displayedText()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(displayText(text), shown);
    }
};

// Works on strings alone, so no application object is created.
QTEST_APPLESS_MAIN(FileListTest)
#include "tst_filelist.moc"

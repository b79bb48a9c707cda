// The file types as a desktop sees them once Fumibako is installed: the database that
// update-mime-database built from the installed data, read through Qt as a file manager reads it.
#include <QCoreApplication>
#include <QFile>
#include <QMimeDatabase>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Checks that the ish type is recognised in two independent ways: by file name alone, and by
// content alone with no name to help. For the content checks, ishText runs the real command on a
// file it writes into the shared temporary folder and hands back the bytes, or nothing if a step
// fails. Two further checks make sure that unrelated text and LHA archives still get their own
// types.
class MimeTypesTest : public QObject
{
    Q_OBJECT

    // The ish text the ish command makes of a small file, with these switches.
    QByteArray ishText(const QStringList &switches)
    {
        QFile archive(m_dir.filePath(QStringLiteral("DATA.LZH")));
        if (!archive.open(QIODevice::WriteOnly) || archive.write(QByteArray(500, 'x')) != 500)
            return {};
        // Closing flushes the buffered bytes to disk, so the command started below reads all 500.
        archive.close();
        // The data rows share one folder, so output left by an earlier row could otherwise pass
        // for this one's.
        QFile::remove(m_dir.filePath(QStringLiteral("DATA.ish")));
        const QStringList arguments = QStringList{archive.fileName(), QStringLiteral("/f=") + m_dir.path()} + switches;
        // execute waits for the command to end and returns a negative value if it cannot start or
        // crashes, so those cases also give empty text.
        if (QProcess::execute(QStringLiteral(ISH_COMMAND), arguments) != 0)
            return {};
        QFile made(m_dir.filePath(QStringLiteral("DATA.ish")));
        return made.open(QIODevice::ReadOnly) ? made.readAll() : QByteArray();
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void ishFilesAreKnownByName()
    {
        // MatchExtension looks only at the name, so letter.ish need not exist.
        const QMimeType type =
            QMimeDatabase().mimeTypeForFile(QStringLiteral("letter.ish"), QMimeDatabase::MatchExtension);
        QCOMPARE(type.name(), QStringLiteral("text/x-ish"));
        QVERIFY(type.inherits(QStringLiteral("text/plain")));
        QCOMPARE(type.suffixes(), QStringList{QStringLiteral("ish")});
    }

    void ishTextIsKnownByItsTitleLine_data()
    {
        QTest::addColumn<QStringList>("switches");
        QTest::newRow("plain title") << QStringList{QStringLiteral("/n")};
        QTest::newRow("coloured title") << QStringList{QStringLiteral("/e")};
    }

    void ishTextIsKnownByItsTitleLine()
    {
        QFETCH(QStringList, switches);
        const QByteArray text = ishText(switches);
        // Empty means ishText failed; stopping here keeps that apart from a wrong type.
        QVERIFY(!text.isEmpty());
        QCOMPARE(QMimeDatabase().mimeTypeForData(text).name(), QStringLiteral("text/x-ish"));
    }

    void otherTextStaysPlainText()
    {
        QCOMPARE(QMimeDatabase().mimeTypeForData(QByteArray("# shopping list\nnothing here\n")).name(),
                 QStringLiteral("text/plain"));
    }

    void lhaArchivesKeepTheSystemsType()
    {
        const QMimeType type =
            QMimeDatabase().mimeTypeForFile(QStringLiteral("DATA.LZH"), QMimeDatabase::MatchExtension);
        QCOMPARE(type.name(), QStringLiteral("application/x-lha"));
        QVERIFY(type.aliases().contains(QStringLiteral("application/x-lzh-compressed")));
    }

private:
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(MimeTypesTest)

#include "tst_mimetypes.moc"

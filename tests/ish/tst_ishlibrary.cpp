#include "StandInIsh32.h"
#include "ish/basFumiba.h"
#include "platform/Locale.h"

#include <QTest>

// The loader's side of the library: what reaches libish32.so (a stand-in found first through
// LD_LIBRARY_PATH) and what comes back from it.
class IshLibraryTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { platform::useUtf8Locale(); }

    // The command line reaches the library whole, in the narrow encoding.
    void commandLineReachesTheLibrary()
    {
        StandInIsh32 fake;
        fake.setResults({0x8007});
        Ish32Library library;
        const QString commandLine = QStringLiteral("/tmp/日本語 データ.lzh /n");
        QCOMPARE(library.run(7, commandLine), ish::Result::Skipped);
        QCOMPARE(fake.commandLines(), QStringList{QStringLiteral("/tmp/日本語 データ.lzh /n")});
        QCOMPARE(fake.windows(), QStringList{QStringLiteral("7")});
    }

    void fileListFillsTheBuffer()
    {
        StandInIsh32 fake;
        fake.setList("line1\nline2\n");
        fake.setListResult(0x8019);
        Ish32Library library;
        QString buffer(1024, QLatin1Char(' '));
        QCOMPARE(library.fileList(QStringLiteral("/tmp/a.ish"), buffer, 1023), ish::Result::NotArchive);
        QVERIFY(buffer.startsWith(QStringLiteral("line1\nline2\n") + QChar(0)));
        QCOMPARE(fake.calls(), QStringList{QStringLiteral("IshFileList\t1023\t/tmp/a.ish")});
    }

    void fileListResultPerFile()
    {
        StandInIsh32 fake;
        fake.setListResult(0x8019);
        fake.addListResultFor(QStringLiteral("/drop/a.ish"), 0);
        fake.addListResultFor(QStringLiteral("b.ish"), 0x8030);
        Ish32Library library;
        const auto resultFor = [&library](const QString &path) {
            QString buffer(64, QLatin1Char(' '));
            return library.fileList(path, buffer, 63);
        };
        QCOMPARE(resultFor(QStringLiteral("/drop/a.ish")), ish::Result::Ok);
        QCOMPARE(resultFor(QStringLiteral("/elsewhere/b.ish")), ish::Result::CannotCreateIsh);
        QCOMPARE(resultFor(QStringLiteral("/elsewhere/a.ish")), ish::Result::NotArchive);
    }

    void versionAndRunningPassSignedValues()
    {
        StandInIsh32 fake;
        fake.setVersion(-1);
        fake.setRunning(0x8000);
        Ish32Library library;
        QCOMPARE(library.version(), std::int16_t(-1));
        QVERIFY(library.running());
        // Only the low byte set, and only the high one: busy either way.
        fake.setRunning(0x0001);
        QVERIFY(library.running());
        fake.setRunning(0x0100);
        QVERIFY(library.running());
        fake.setRunning(0);
        QVERIFY(!library.running());
    }
};

QTEST_MAIN(IshLibraryTest)
#include "tst_ishlibrary.moc"

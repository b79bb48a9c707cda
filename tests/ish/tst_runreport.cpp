#include "ish/RunReport.h"
#include "ish/basFumiba.h"
#include "platform/RuntimeError.h"

#include <QTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(RunOutcome)

// How a run is reported, without a window or a library: the job and folder the message names, and
// the message for each kind of result code.
class RunReportTest : public QObject
{
    Q_OBJECT

private:
    static RunSubject restoring() { return {u"ＩＳＨファイルからの復元"_s, u"/out/"_s}; }

private slots:
    void subject_data()
    {
        QTest::addColumn<bool>("create");
        QTest::addColumn<bool>("appendChecked");
        QTest::addColumn<QString>("appendFile");
        QTest::addColumn<QString>("outputFolder");
        QTest::addColumn<QString>("job");
        QTest::addColumn<QString>("folder");
        const QString creating = u"ＩＳＨファイルの作成"_s;
        const QString restoring = u"ＩＳＨファイルからの復元"_s;
        QTest::newRow("create") << true << false << u"/ish/a.ish"_s << u"/out"_s << creating << u"/out/"_s;
        QTest::newRow("create, folder with its separator")
            << true << false << QString() << u"/out/"_s << creating << u"/out/"_s;
        QTest::newRow("create, append checked but empty")
            << true << true << QString() << u"/out"_s << creating << u"/out/"_s;
        QTest::newRow("create into an append file")
            << true << true << u"/ish/a.ish"_s << u"/out"_s << creating << u"/ish/"_s;
        QTest::newRow("create into a bare append name")
            << true << true << u"a.ish"_s << u"/out"_s << creating << u"/"_s;
        QTest::newRow("restore ignores the append file")
            << false << true << u"/ish/a.ish"_s << u"/out"_s << restoring << u"/out/"_s;
        QTest::newRow("restore, the root") << false << false << QString() << u"/"_s << restoring << u"/"_s;
        QTest::newRow("restore, no folder at all") << false << false << QString() << QString() << restoring << u"/"_s;
    }

    void subject()
    {
        QFETCH(bool, create);
        QFETCH(bool, appendChecked);
        QFETCH(QString, appendFile);
        QFETCH(QString, outputFolder);
        QFETCH(QString, job);
        QFETCH(QString, folder);
        const RunSubject subject = runSubject(create, appendChecked, appendFile, outputFolder);
        QCOMPARE(subject.job, job);
        QCOMPARE(subject.folder, folder);
    }

    void report_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("quiet");
        QTest::addColumn<RunOutcome>("outcome");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title");
        const QString failed = u"ＩＳＨファイルからの復元が正常に終了していません。\r\nISH32.DLL "_s;
        QTest::newRow("success")
            << 0 << false << RunOutcome::Success
            << u"ＩＳＨファイルからの復元が正常に終了しました。\r\n\r\n/out/ フォルダを確認してください。"_s
            << u"正常終了"_s;
        QTest::newRow("0x8007, a warning")
            << 0x8007 << false << RunOutcome::Warning
            << failed + u"Warning\r\n\r\nCODE=8007 : ユーザーによって解凍をスキップされました"_s
            << u"Error Or Warning"_s;
        QTest::newRow("0x8011, the last warning")
            << 0x8011 << false << RunOutcome::Warning << failed + u"Warning\r\n\r\nCODE=8011 : TOO_MANY_FILES"_s
            << u"Error Or Warning"_s;
        QTest::newRow("0x8012, the first error")
            << 0x8012 << false << RunOutcome::Error << failed + u"Error\r\n\r\nCODE=8012 : DIRECTORY"_s
            << u"Error Or Warning"_s;
        QTest::newRow("0x8019") << 0x8019 << false << RunOutcome::Error
                                << failed + u"Error\r\n\r\nCODE=8019 : NOT_ARCHIVE_FILE"_s << u"Error Or Warning"_s;
        QTest::newRow("0x8021, an empty slot")
            << 0x8021 << false << RunOutcome::Error << failed + u"Error\r\n\r\nCODE=8021 : "_s << u"Error Or Warning"_s;
        QTest::newRow("0x8005, the first slot")
            << 0x8005 << false << RunOutcome::Warning
            << failed + u"Warning\r\n\r\nCODE=8005 : Diskの空きがありません(解凍時)"_s << u"Error Or Warning"_s;
        QTest::newRow("0x8037, the last slot")
            << 0x8037 << false << RunOutcome::Error << failed + u"Error\r\n\r\nCODE=8037 : "_s << u"Error Or Warning"_s;
        // Quiet leaves out the success message alone.
        QTest::newRow("0x8030, quiet") << 0x8030 << true << RunOutcome::Error
                                       << failed + u"Error\r\n\r\nCODE=8030 : ISHファイルが作成できません"_s
                                       << u"Error Or Warning"_s;
    }

    void report()
    {
        QFETCH(int, result);
        QFETCH(bool, quiet);
        QFETCH(RunOutcome, outcome);
        QFETCH(QString, text);
        QFETCH(QString, title);
        const auto report = runReport(ish::Result(std::uint16_t(result)), restoring(), quiet);
        QVERIFY(report);
        QCOMPARE(report->outcome, outcome);
        QCOMPARE(report->text, text);
        QCOMPARE(report->title, title);
    }

    void aQuietSuccessSaysNothing() { QVERIFY(!runReport(ish::Result::Ok, restoring(), true)); }

    void theJobAndFolderAreTheSubjects()
    {
        const auto report = runReport(ish::Result::Ok, {u"JOB"_s, u"/FOLDER/"_s}, false);
        QVERIFY(report);
        QCOMPARE(report->text, u"JOBが正常に終了しました。\r\n\r\n/FOLDER/ フォルダを確認してください。"_s);
    }

    // Twenty codes of the library's range have no text; their messages end with " : " alone. Each
    // is named by its place from 0x8005 on.
    void messageTableLeavesItsEmptySlots()
    {
        QList<int> empty;
        for (int code = 0x8005; code <= 0x8037; ++code) {
            if (messageFor(ish::Result(code)).isEmpty())
                empty.append(code - 0x8005);
        }
        QCOMPARE(empty, (QList<int>{28, 29, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 45, 46, 47, 48, 49, 50}));
        QVERIFY(messageFor(ish::Result(0x8004)).isEmpty());
        QVERIFY(messageFor(ish::Result(0x8038)).isEmpty());
    }

    // A code without a slot in the table is a run-time failure, not a message.
    void codesWithoutASlot_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("number");
        QTest::newRow("0x0001") << 0x0001 << 9;
        QTest::newRow("0x0004") << 0x0004 << 9;
        QTest::newRow("0x0005 overflows") << 0x0005 << 6;
        QTest::newRow("0x7FFF overflows") << 0x7FFF << 6;
        QTest::newRow("0x8000") << 0x8000 << 9;
        QTest::newRow("0x8004") << 0x8004 << 9;
        QTest::newRow("0x8038") << 0x8038 << 9;
        QTest::newRow("0xFFFF") << 0xFFFF << 9;
    }

    void codesWithoutASlot()
    {
        QFETCH(int, result);
        QFETCH(int, number);
        for (const bool quiet : {false, true}) {
            int thrown = 0;
            try {
                runReport(ish::Result(std::uint16_t(result)), restoring(), quiet);
            } catch (const platform::RuntimeError &error) {
                thrown = error.number();
            }
            QCOMPARE(thrown, number);
        }
    }
};

QTEST_APPLESS_MAIN(RunReportTest)
#include "tst_runreport.moc"

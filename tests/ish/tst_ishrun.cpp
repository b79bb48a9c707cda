#include "FakeIsh32.h"
#include "IshRunProbe.h"
#include "LibraryReport.h"
#include "MainWindowFixture.h"
#include "ModalAnswerer.h"
#include "platform/Locale.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

using guitest::control;
using guitest::shownWindow;

namespace {

QString versionQuestion(const QString &installed)
{
    return QStringLiteral("ISH32.DLLのバージョンがちがいます。\r\n\r\n"
                          "・現在の「Fumibako」が対応しているバージョンは 0.36です。\r\n"
                          "・ｲﾝｽﾄｰﾙされている「ISH32.DLL」のバージョンは ") +
           installed + QStringLiteral("です。\r\n\r\n処理結果に責任は持てませんが、実行しますか？");
}

} // namespace

// The library check and the run's report, against a library whose answers each test sets.
class IshRunTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { platform::useUtf8Locale(); }

    void checkIshDll_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("running");
        // Buttons pressed in turn; NoButton presses Enter.
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<bool>("expected");
        QTest::addColumn<QString>("installed"); // empty: no version question
        QTest::addColumn<bool>("busyMessage");
        QTest::addColumn<QStringList>("calls");
        const QStringList both{QStringLiteral("IshGetVersion"), QStringLiteral("IshGetRunning")};
        const QStringList versionOnly{QStringLiteral("IshGetVersion")};
        QTest::newRow("36, free") << 36 << 0 << QList<int>{} << true << QString() << false << both;
        QTest::newRow("35, Enter takes No")
            << 35 << 0 << QList<int>{QMessageBox::NoButton} << false << QStringLiteral("0.35") << false << versionOnly;
        QTest::newRow("35, Yes, free") << 35 << 0 << QList<int>{QMessageBox::Yes} << true << QStringLiteral("0.35")
                                       << false << both;
        QTest::newRow("35, Yes, busy") << 35 << 1 << QList<int>{QMessageBox::Yes, QMessageBox::Ok} << false
                                       << QStringLiteral("0.35") << true << both;
        QTest::newRow("36, busy") << 36 << -1 << QList<int>{QMessageBox::Ok} << false << QString() << true << both;
        QTest::newRow("-1, No") << -1 << 0 << QList<int>{QMessageBox::No} << false << QStringLiteral("-0.01") << false
                                << versionOnly;
        QTest::newRow("100, Yes") << 100 << 0 << QList<int>{QMessageBox::Yes} << true << QStringLiteral("1.00") << false
                                  << both;
    }

    void checkIshDll()
    {
        QFETCH(int, version);
        QFETCH(int, running);
        QFETCH(QList<int>, answers);
        QFETCH(bool, expected);
        QFETCH(QString, installed);
        QFETCH(bool, busyMessage);
        QFETCH(QStringList, calls);
        FakeIsh32 fake;
        fake.setVersion(version);
        fake.setRunning(running);
        auto window = shownWindow(fake);
        fake.clearCalls();
        ModalAnswerer answerer;
        for (const int answer : answers) {
            if (answer == QMessageBox::NoButton)
                answerer.pressEnter();
            else
                answerer.press(QMessageBox::StandardButton(answer));
        }

        QCOMPARE(IshRunProbe::checkIshDll(*window), expected);

        QCOMPARE(answerer.unexpected(), 0);
        QCOMPARE(answerer.pending(), 0);
        QCOMPARE(answerer.seen().size(), int(!installed.isEmpty()) + int(busyMessage));
        int next = 0;
        if (!installed.isEmpty()) {
            const SeenBox &box = answerer.seen().at(next++);
            QCOMPARE(box.text, versionQuestion(installed));
            QCOMPARE(box.title, QStringLiteral("バージョン不一致"));
            QCOMPARE(box.icon, QMessageBox::Question);
            QCOMPARE(box.buttons, QMessageBox::Yes | QMessageBox::No);
            QCOMPARE(box.defaultButton, QMessageBox::No);
        }
        if (busyMessage) {
            const SeenBox &box = answerer.seen().at(next++);
            QCOMPARE(box.text, QStringLiteral("現在ISH32.DLLは、他で使用中です。"));
            QCOMPARE(box.title, QStringLiteral("使用中"));
            QCOMPARE(box.icon, QMessageBox::Warning);
            QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        }
        QCOMPARE(fake.calls(), calls);
    }

    void failureReport_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("restore");
        QTest::addColumn<QString>("text"); // empty: a run-time report follows instead
        QTest::addColumn<int>("icon");
        QTest::addColumn<int>("errorNumber");
        const QString restoreJob = QStringLiteral("ＩＳＨファイルからの復元が正常に終了していません。\r\n");
        const QString createJob = QStringLiteral("ＩＳＨファイルの作成が正常に終了していません。\r\n");
        const int warning = QMessageBox::Warning;
        const int error = QMessageBox::Critical;
        QTest::newRow("8007 warning")
            << 0x8007 << true
            << restoreJob +
                   QStringLiteral("ISH32.DLL Warning\r\n\r\nCODE=8007 : ユーザーによって解凍をスキップされました")
            << warning << 0;
        QTest::newRow("8019 error") << 0x8019 << true
                                    << restoreJob +
                                           QStringLiteral("ISH32.DLL Error\r\n\r\nCODE=8019 : NOT_ARCHIVE_FILE")
                                    << error << 0;
        QTest::newRow("8021 empty slot") << 0x8021 << true
                                         << restoreJob + QStringLiteral("ISH32.DLL Error\r\n\r\nCODE=8021 : ") << error
                                         << 0;
        QTest::newRow("8011 last warning")
            << 0x8011 << false << createJob + QStringLiteral("ISH32.DLL Warning\r\n\r\nCODE=8011 : TOO_MANY_FILES")
            << warning << 0;
        QTest::newRow("8012 first error")
            << 0x8012 << false << createJob + QStringLiteral("ISH32.DLL Error\r\n\r\nCODE=8012 : DIRECTORY") << error
            << 0;
        QTest::newRow("8005 first slot")
            << 0x8005 << false
            << createJob + QStringLiteral("ISH32.DLL Warning\r\n\r\nCODE=8005 : Diskの空きがありません(解凍時)")
            << warning << 0;
        QTest::newRow("8031 create open") << 0x8031 << false
                                          << createJob + QStringLiteral("ISH32.DLL Error\r\n\r\nCODE=8031 : "
                                                                        "ファイルがオープンできない(作成時)")
                                          << error << 0;
        QTest::newRow("8037 last slot") << 0x8037 << false
                                        << createJob + QStringLiteral("ISH32.DLL Error\r\n\r\nCODE=8037 : ") << error
                                        << 0;
        QTest::newRow("8004 below the table") << 0x8004 << true << QString() << error << 9;
        QTest::newRow("8038 above the table") << 0x8038 << true << QString() << error << 9;
        QTest::newRow("FFFF") << 0xFFFF << false << QString() << error << 9;
        QTest::newRow("0001") << 0x0001 << false << QString() << error << 9;
        QTest::newRow("0004 last without overflow") << 0x0004 << false << QString() << error << 9;
        QTest::newRow("0005 first overflow") << 0x0005 << false << QString() << error << 6;
        QTest::newRow("7FFF overflow") << 0x7FFF << true << QString() << error << 6;
    }

    void failureReport()
    {
        QFETCH(int, result);
        QFETCH(bool, restore);
        QFETCH(QString, text);
        QFETCH(int, icon);
        QFETCH(int, errorNumber);
        FakeIsh32 fake;
        fake.setResults({std::uint16_t(result)});
        auto window = shownWindow(fake);
        if (restore)
            control<QRadioButton>(*window, QStringLiteral("optSyori(1)"))->click();
        fake.clearCalls();
        ModalAnswerer answerer;
        answerer.press(QMessageBox::Ok);

        QString commandLine = QStringLiteral("/work/DATA.ISH /q");
        QCOMPARE(IshRunProbe::execIsh(*window, commandLine, false), errorNumber == 0);

        QCOMPARE(answerer.unexpected(), 0);
        QCOMPARE(answerer.seen().size(), 1);
        const SeenBox &box = answerer.seen().front();
        if (errorNumber == 0) {
            QCOMPARE(box.text, text);
            QCOMPARE(box.title, QStringLiteral("Error Or Warning"));
        } else {
            const QString description = errorNumber == 6 ? QStringLiteral("オーバーフローしました。")
                                                         : QStringLiteral("インデックスが有効範囲にありません。");
            QCOMPARE(box.text, ishtest::libraryReport(errorNumber, description));
            QCOMPARE(box.title, QStringLiteral("実行時エラー"));
        }
        QCOMPARE(int(box.icon), icon);
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(fake.commandLines(), QStringList{QStringLiteral("/work/DATA.ISH /q")});
        QCOMPARE(fake.cursors(), QStringList{QStringLiteral("wait")});
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    void runGoesOverTheWindow()
    {
        FakeIsh32 fake;
        auto window = shownWindow(fake);
        fake.clearCalls();
        QString commandLine = QStringLiteral("/work/DATA.LZH /n /m /s7");
        QVERIFY(IshRunProbe::execIsh(*window, commandLine, true));
        QCOMPARE(fake.windows(), QStringList{QString::number(window->winId())});
        QVERIFY(window->winId() != 0);
    }

    void successNamesTheFolder_data()
    {
        QTest::addColumn<bool>("restore");
        // The current directory during the run; empty: a folder of the test; "gone": a folder of the
        // test removed before the run.
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("output");
        QTest::addColumn<bool>("appendChecked");
        QTest::addColumn<QString>("appendFile");
        QTest::addColumn<QString>("folder"); // %1 stands for the current directory
        QTest::newRow("output without separator")
            << false << QString() << QStringLiteral("/out") << false << QString() << QStringLiteral("/out/");
        QTest::newRow("output with separator")
            << false << QString() << QStringLiteral("/out/") << false << QString() << QStringLiteral("/out/");
        QTest::newRow("empty output: current directory")
            << false << QString() << QString() << false << QString() << QStringLiteral("%1/");
        QTest::newRow("current directory is the root")
            << true << QStringLiteral("/") << QString() << false << QString() << QStringLiteral("/");
        QTest::newRow("append file's folder wins") << false << QString() << QStringLiteral("/out") << true
                                                   << QStringLiteral("/ish/a.ish") << QStringLiteral("/ish/");
        QTest::newRow("append checked, box empty")
            << false << QString() << QStringLiteral("/out") << true << QString() << QStringLiteral("/out/");
        QTest::newRow("append unchecked") << false << QString() << QStringLiteral("/out") << false
                                          << QStringLiteral("/ish/a.ish") << QStringLiteral("/out/");
        QTest::newRow("append file without folder")
            << false << QString() << QStringLiteral("/out") << true << QStringLiteral("a.ish") << QStringLiteral("/");
        QTest::newRow("restore ignores the append file") << true << QString() << QStringLiteral("/out") << true
                                                         << QStringLiteral("/ish/a.ish") << QStringLiteral("/out/");
        QTest::newRow("restore, empty output")
            << true << QString() << QString() << false << QString() << QStringLiteral("%1/");
        // The run succeeded; the folder is named by the path it had.
        QTest::newRow("current directory removed, create")
            << false << QStringLiteral("gone") << QString() << false << QString() << QStringLiteral("%1/gone/");
        QTest::newRow("current directory removed, restore")
            << true << QStringLiteral("gone") << QString() << false << QString() << QStringLiteral("%1/gone/");
    }

    void successNamesTheFolder()
    {
        QFETCH(bool, restore);
        QFETCH(QString, current);
        QFETCH(QString, output);
        QFETCH(bool, appendChecked);
        QFETCH(QString, appendFile);
        QFETCH(QString, folder);
        FakeIsh32 fake;
        QTemporaryDir here;
        const QString before = QDir::currentPath();
        if (current == QStringLiteral("gone")) {
            QVERIFY(QDir(here.path()).mkdir(current));
            QVERIFY(QDir::setCurrent(here.filePath(current)));
            QVERIFY(QDir(here.path()).rmdir(current));
        } else {
            QVERIFY(QDir::setCurrent(current.isEmpty() ? here.path() : current));
        }
        auto window = shownWindow(fake);
        if (restore)
            control<QRadioButton>(*window, QStringLiteral("optSyori(1)"))->click();
        control<QLineEdit>(*window, QStringLiteral("txtOutputFolder"))->setText(output);
        control<QCheckBox>(*window, QStringLiteral("chkAppendFile"))->setChecked(appendChecked);
        control<QLineEdit>(*window, QStringLiteral("txtAppendFile"))->setText(appendFile);
        ModalAnswerer answerer;
        answerer.press(QMessageBox::Ok);

        QString commandLine = QStringLiteral("x");
        const bool ran = IshRunProbe::execIsh(*window, commandLine, false);
        QDir::setCurrent(before);

        QVERIFY(ran);
        QCOMPARE(answerer.unexpected(), 0);
        QCOMPARE(answerer.seen().size(), 1);
        const SeenBox &box = answerer.seen().front();
        const QString job =
            restore ? QStringLiteral("ＩＳＨファイルからの復元") : QStringLiteral("ＩＳＨファイルの作成");
        QCOMPARE(box.text, job + QStringLiteral("が正常に終了しました。\r\n\r\n") + folder.arg(here.path()) +
                               QStringLiteral(" フォルダを確認してください。"));
        QCOMPARE(box.title, QStringLiteral("正常終了"));
        QCOMPARE(box.icon, QMessageBox::Information);
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    }

    void quietSuccessShowsNothing()
    {
        FakeIsh32 fake;
        fake.setResults({0});
        auto window = shownWindow(fake);
        ModalAnswerer answerer;
        QString commandLine = QStringLiteral("/work/DATA.LZH /n /m /s7");
        QVERIFY(IshRunProbe::execIsh(*window, commandLine, true));
        QCOMPARE(answerer.unexpected(), 0);
        QVERIFY(answerer.seen().isEmpty());
        QCOMPARE(fake.cursors(), QStringList{QStringLiteral("wait")});
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    void quietFailureStillReports()
    {
        FakeIsh32 fake;
        fake.setResults({0x8019, 0x7FFF});
        auto window = shownWindow(fake);
        ModalAnswerer answerer;
        answerer.press(QMessageBox::Ok);
        answerer.press(QMessageBox::Ok);
        QString commandLine = QStringLiteral("a");
        QVERIFY(IshRunProbe::execIsh(*window, commandLine, true));
        QVERIFY(!IshRunProbe::execIsh(*window, commandLine, true));
        QCOMPARE(answerer.seen().size(), 2);
        QCOMPARE(answerer.seen().at(0).title, QStringLiteral("Error Or Warning"));
        QCOMPARE(answerer.seen().at(1).title, QStringLiteral("実行時エラー"));
    }
};

QTEST_MAIN(IshRunTest)
#include "tst_ishrun.moc"

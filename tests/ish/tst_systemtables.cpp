#include "MainWindowFixture.h"
#include "ish/CommandLine.h"
#include "platform/Locale.h"

#include "codesystems.h"
#include "commandline.h"
#include "targets.h"

#include <QRadioButton>
#include <QTest>

// The window keeps its own switches and captions, as it may not link the codec's internals; each option
// button must still show the codec's name for its system and write the switch the codec reads as that one.
class SystemTablesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { platform::useUtf8Locale(); }

    void everySystemHasItsButton()
    {
        const SwitchTables switches = SwitchTables::standard();
        QCOMPARE(switches.mode.size(), ish::detail::kCodeSystems.size());
        QCOMPARE(switches.os.size(), ish::detail::kTargetSystems.size());
    }

    void buttonsAreTheCodecsSystems_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("windowSwitch");
        QTest::addColumn<QString>("codecSwitch");
        QTest::addColumn<int>("code"); // the header's value; -1: a target system's button
        QTest::addColumn<int>("os");
        const SwitchTables switches = SwitchTables::standard();
        for (std::size_t i = 0; i < ish::detail::kCodeSystems.size(); ++i) {
            const ish::detail::CodeSystemInfo &row = ish::detail::kCodeSystems[i];
            QTest::newRow(row.name.data())
                << QStringLiteral("optMode(%1)").arg(i) << QString::fromUtf8(row.name) << switches.mode.at(i)
                << QString::fromUtf8(row.switchText) << int(row.code) << -1;
        }
        for (std::size_t i = 0; i < ish::detail::kTargetSystems.size(); ++i) {
            const ish::detail::TargetSystem &row = ish::detail::kTargetSystems[i];
            QTest::newRow(row.name.data())
                << QStringLiteral("optOS(%1)").arg(i) << QString::fromUtf8(row.name) << switches.os.at(i)
                << QString::fromUtf8(row.switchText) << -1 << int(row.os);
        }
    }

    void buttonsAreTheCodecsSystems()
    {
        QFETCH(QString, button);
        QFETCH(QString, name);
        QFETCH(QString, windowSwitch);
        QFETCH(QString, codecSwitch);
        QFETCH(int, code);
        QFETCH(int, os);
        QCOMPARE(windowSwitch, u' ' + codecSwitch);
        frmMain window;
        QVERIFY(guitest::showExposed(window));
        auto *option = window.findChild<QRadioButton *>(button);
        QVERIFY(option);
        // "other OS" and "all OS" say what the codec's "other" and "all" stand for.
        QVERIFY2(code >= 0 ? option->text() == name : option->text().startsWith(name), qPrintable(option->text()));
        option->click();
        QVERIFY(option->isChecked());
        const QString line = window.MakeCommandLine();
        ish::detail::CommandLine cmd;
        std::string bad;
        QVERIFY2(ish::detail::parseCommandLine(line.toStdString(), cmd, bad), bad.c_str());
        if (code >= 0)
            QVERIFY2(cmd.code == static_cast<ish::CodeSystem>(code), qPrintable(line));
        else
            QVERIFY2(cmd.os == static_cast<ish::TargetOs>(os), qPrintable(line));
    }
};

QTEST_MAIN(SystemTablesTest)
#include "tst_systemtables.moc"

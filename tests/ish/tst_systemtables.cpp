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

    // What the codec reads from the command line the window writes now.
    static ish::detail::CommandLine parsedLine(const frmMain &window)
    {
        ish::detail::CommandLine cmd;
        std::string bad;
        const QString line = window.MakeCommandLine();
        if (!ish::detail::parseCommandLine(line.toStdString(), cmd, bad))
            qWarning() << "the codec refuses" << line << "at" << bad.c_str();
        return cmd;
    }

private slots:
    void initTestCase() { platform::useUtf8Locale(); }

    void codeSystemButtonsAreTheCodecsCodeSystems()
    {
        const SwitchTables switches = SwitchTables::standard();
        QCOMPARE(switches.mode.size(), ish::detail::kCodeSystems.size());
        frmMain window;
        QVERIFY(guitest::showExposed(window));
        for (std::size_t i = 0; i < ish::detail::kCodeSystems.size(); ++i) {
            const ish::detail::CodeSystemInfo &row = ish::detail::kCodeSystems[i];
            QCOMPARE(switches.mode[i], u' ' + QString::fromUtf8(row.switchText));
            auto *button = window.findChild<QRadioButton *>(QStringLiteral("optMode(%1)").arg(i));
            QVERIFY(button);
            QCOMPARE(button->text(), QString::fromUtf8(row.name));
            button->click();
            QVERIFY(button->isChecked());
            const ish::detail::CommandLine cmd = parsedLine(window);
            QVERIFY2(cmd.code == row.code, qPrintable(window.MakeCommandLine()));
        }
    }

    void targetSystemButtonsAreTheCodecsTargetSystems()
    {
        const SwitchTables switches = SwitchTables::standard();
        QCOMPARE(switches.os.size(), ish::detail::kTargetSystems.size());
        frmMain window;
        QVERIFY(guitest::showExposed(window));
        for (std::size_t i = 0; i < ish::detail::kTargetSystems.size(); ++i) {
            const ish::detail::TargetSystem &row = ish::detail::kTargetSystems[i];
            QCOMPARE(switches.os[i], u' ' + QString::fromUtf8(row.switchText));
            auto *button = window.findChild<QRadioButton *>(QStringLiteral("optOS(%1)").arg(i));
            QVERIFY(button);
            // "other OS" and "all OS" say what the codec's "other" and "all" stand for.
            QVERIFY2(button->text().startsWith(QString::fromUtf8(row.name)), qPrintable(button->text()));
            button->click();
            QVERIFY(button->isChecked());
            const ish::detail::CommandLine cmd = parsedLine(window);
            QVERIFY2(cmd.os == row.os, qPrintable(window.MakeCommandLine()));
        }
    }
};

QTEST_MAIN(SystemTablesTest)
#include "tst_systemtables.moc"

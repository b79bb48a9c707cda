#include "IshRunProbe.h"
#include "LibraryReport.h"
#include "MainWindowFixture.h"
#include "ModalAnswerer.h"
#include "StandInIsh32.h"
#include "platform/Locale.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

using guitest::control;

// A library that lacks Ish and IshGetRunning: each call that needs one is reported with the loader's words.
class IshMissingTest : public QObject
{
    Q_OBJECT

private:
    static void verifyReport(const SeenBox &box, const QString &symbol)
    {
        QVERIFY2(box.text.startsWith(ishtest::libraryReport(453, QString())), qPrintable(box.text));
        QVERIFY2(box.text.endsWith(QStringLiteral("undefined symbol: ") + symbol), qPrintable(box.text));
        QCOMPARE(box.title, QStringLiteral("実行時エラー"));
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    }

private slots:
    void initTestCase() { platform::useUtf8Locale(); }

    void checkIshDllReportsTheMissingFunction()
    {
        StandInIsh32 fake;
        auto window = guitest::shownWindow();
        fake.clearCalls();
        ModalAnswerer answerer;
        answerer.press(QMessageBox::Ok);
        QVERIFY(!IshRunProbe::checkIshDll(*window));
        QCOMPARE(answerer.unexpected(), 0);
        QCOMPARE(answerer.seen().size(), 1);
        verifyReport(answerer.seen().front(), QStringLiteral("IshGetRunning"));
        QCOMPARE(fake.calls(), QStringList{QStringLiteral("IshGetVersion")});
    }

    void executeReportsTheMissingFunction()
    {
        StandInIsh32 fake;
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("data.lzh"));
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("x") == 1);
        file.close();
        auto window = guitest::shownWindow();
        control<QLineEdit>(*window, QStringLiteral("txtInputFile"))->setText(target);
        ModalAnswerer answerer;
        answerer.press(QMessageBox::Ok);
        QTest::mouseClick(control<QPushButton>(*window, QStringLiteral("cmdExcute")), Qt::LeftButton);
        QCOMPARE(answerer.unexpected(), 0);
        QCOMPARE(answerer.seen().size(), 1);
        verifyReport(answerer.seen().front(), QStringLiteral("Ish"));
        QCOMPARE(QApplication::overrideCursor(), nullptr);

        QString commandLine = target;
        answerer.press(QMessageBox::Ok);
        QVERIFY(!IshRunProbe::execIsh(*window, commandLine, true));
        QCOMPARE(answerer.seen().size(), 2);
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }
};

QTEST_MAIN(IshMissingTest)
#include "tst_ishmissing.moc"

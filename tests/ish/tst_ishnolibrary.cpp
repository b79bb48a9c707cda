#include "IshRunProbe.h"
#include "LibraryReport.h"
#include "MainWindowFixture.h"
#include "ModalAnswerer.h"
#include "ish/basFumiba.h"
#include "platform/Locale.h"
#include "platform/RuntimeError.h"

#include <QApplication>

// No libish32.so anywhere the loader looks: every call is run-time error 48 with the loader's words.
class IshNoLibraryTest : public QObject
{
    Q_OBJECT

private:
    static void verifyReport(const SeenBox &box)
    {
        QVERIFY2(box.text.startsWith(
                     ishtest::libraryReport(48, QStringLiteral("libish32.so: cannot open shared object file"))),
                 qPrintable(box.text));
        QCOMPARE(box.title, QStringLiteral("実行時エラー"));
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    }

private slots:
    void initTestCase() { platform::useUtf8Locale(); }

    void callsThrowLoadError()
    {
        Ish32Library library;
        QString buffer(16, QLatin1Char(' '));
        const auto number = [](auto call) {
            try {
                call();
            } catch (const platform::RuntimeError &error) {
                return error.number();
            }
            return 0;
        };
        QCOMPARE(number([&] { library.run(0, QStringLiteral("a.lzh")); }), 48);
        QCOMPARE(number([&] { library.version(); }), 48);
        QCOMPARE(number([&] { library.running(); }), 48);
        QCOMPARE(number([&] { library.fileList(QStringLiteral("a.ish"), buffer, 15); }), 48);
        QCOMPARE(buffer, QString(16, QLatin1Char(' ')));
    }

    void checkIshDllReports()
    {
        auto window = guitest::shownWindow();
        ModalAnswerer answerer;
        answerer.press(QMessageBox::Ok);
        QVERIFY(!IshRunProbe::checkIshDll(*window));
        QCOMPARE(answerer.unexpected(), 0);
        QCOMPARE(answerer.seen().size(), 1);
        verifyReport(answerer.seen().front());
    }

    void execIshReportsAndRestoresThePointer()
    {
        auto window = guitest::shownWindow();
        ModalAnswerer answerer;
        answerer.press(QMessageBox::Ok);
        QString commandLine = QStringLiteral("a.lzh /n /m /s7");
        QVERIFY(!IshRunProbe::execIsh(*window, commandLine, false));
        QCOMPARE(answerer.unexpected(), 0);
        QCOMPARE(answerer.seen().size(), 1);
        verifyReport(answerer.seen().front());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }
};

QTEST_MAIN(IshNoLibraryTest)
#include "tst_ishnolibrary.moc"

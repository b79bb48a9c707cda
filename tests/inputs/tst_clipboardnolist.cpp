#include "FakeIsh32.h"
#include "InputsFixture.h"
#include "MainWindowFixture.h"
#include "ModalAnswerer.h"
#include "platform/Locale.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QRadioButton>

using guitest::control;

// A library that cannot be asked for the list: the clipboard check reports it under its own title
// and leaves done what it did before.
class ClipboardWithoutListTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { platform::useUtf8Locale(); }

    void aLibraryThatCannotListIsReported()
    {
        QGuiApplication::clipboard()->setText(QStringLiteral("ish text\r\n"));
        FakeIsh32 log;
        log.passThrough();
        log.leaveOut(QStringLiteral("IshFileList"));
        auto window = guitest::shownWindow(log);
        control<QRadioButton>(*window, QStringLiteral("optSyori(1)"))->click();
        log.clearCalls();
        ModalAnswerer answerer;
        answerer.press(QMessageBox::Ok);

        control<QCheckBox>(*window, QStringLiteral("chkClipboard"))->click();

        QCOMPARE(answerer.unexpected(), 0);
        QCOMPARE(answerer.seen().size(), 1);
        const SeenBox &report = answerer.seen().front();
        QVERIFY2(report.text.startsWith(QStringLiteral(
                     "クリップボードから復元オプションによる処理でエラーが発生しました。\r\n\r\n> ｴﾗｰｺｰﾄﾞ(453)")),
                 qPrintable(report.text));
        QCOMPARE(report.title, QStringLiteral("クリップボード処理エラー"));
        QCOMPARE(report.icon, QMessageBox::Critical);
        QVERIFY(control<QCheckBox>(*window, QStringLiteral("chkClipboard"))->isChecked());
        QCOMPARE(control<QLineEdit>(*window, QStringLiteral("txtInputFile"))->text(), window->clipboardLabel());
        QCOMPARE(inputs::readFile(window->tempFile()), QByteArray("ish text\r\n\r\n"));
        QCOMPARE(log.calls(), QStringList());
    }
};

QTEST_MAIN(ClipboardWithoutListTest)
#include "tst_clipboardnolist.moc"

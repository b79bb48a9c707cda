#include "FakeIsh32.h"
#include "InputsFixture.h"
#include "MainWindowFixture.h"
#include "ModalAnswerer.h"
#include "platform/Locale.h"

#include <QFileInfo>
#include <QTemporaryDir>

// A library that cannot list files stops the batch before anything is planned or run, and the
// window goes on working.
class DropWithoutListTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { platform::useUtf8Locale(); }

    void classificationFailureRunsNothing()
    {
        QTemporaryDir dir;
        const QStringList paths{dir.filePath(QStringLiteral("a.lzh")), dir.filePath(QStringLiteral("b.lzh"))};
        for (const QString &path : paths)
            QVERIFY(inputs::writeFile(path, inputs::randomBytes(7)));
        FakeIsh32 log;
        log.passThrough();
        log.leaveOut(QStringLiteral("IshFileList"));
        auto window = guitest::shownWindow(log);
        log.clearCalls();
        ModalAnswerer answerer;
        answerer.press(QMessageBox::Ok);
        answerer.press(QMessageBox::Ok);

        QVERIFY(inputs::dropFiles(window.get(), paths));
        QVERIFY(inputs::dropFiles(window.get(), paths));

        QCOMPARE(answerer.unexpected(), 0);
        QCOMPARE(answerer.seen().size(), 2);
        for (const SeenBox &report : answerer.seen()) {
            QVERIFY2(report.text.startsWith(QStringLiteral(
                         "ISH32.DLL へのアクセスに失敗しました。\r\nISH32.DLL が SYSTEMフォルダに存在しているかを確認"
                         "してください。\r\n\r\n> ｴﾗｰｺｰﾄﾞ(453)")),
                     qPrintable(report.text));
            QCOMPARE(report.title, QStringLiteral("実行時エラー"));
            QCOMPARE(report.icon, QMessageBox::Critical);
            QCOMPARE(report.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        }
        QCOMPARE(log.calls(), QStringList());
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("a.ish"))));
        QVERIFY(window->isVisible());
    }
};

QTEST_MAIN(DropWithoutListTest)
#include "tst_dropnolist.moc"

#include "ContentsWindow.h"
#include "ModalAnswerer.h"
#include "platform/Locale.h"

#include <QTemporaryDir>

#include <dlfcn.h>

using namespace contents;
using namespace guitest;

// Without the library, leaving the box and the list command report the run-time failure and put
// the pointer back; nothing the window remembers changes.
class NoLibraryTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_file;

    static void expectReport(const ModalAnswerer &answerer, const QString &context)
    {
        guitest::settle();
        QCOMPARE(answerer.seen().size(), 1);
        QCOMPARE(answerer.unexpected(), 0);
        const SeenBox &box = answerer.seen().front();
        QVERIFY2(box.text.startsWith(context + QStringLiteral("\r\n\r\n> ｴﾗｰｺｰﾄﾞ(48)")), qPrintable(box.text));
        QCOMPARE(box.title, QStringLiteral("実行時エラー"));
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

private slots:
    void initTestCase()
    {
        platform::useUtf8Locale();
        QVERIFY(m_dir.isValid());
        m_file = m_dir.filePath(QStringLiteral("some.ish"));
        QVERIFY(writeFile(m_file, "text\n"));
        void *found = dlopen("libish32.so", RTLD_NOW);
        QVERIFY2(!found, "a libish32.so is reachable; this test needs none");
    }

    void leavingTheBoxReportsTheMissingLibrary()
    {
        auto window = shownWindow(true);
        ModalAnswerer answerer;
        answerer.press(QMessageBox::Ok);
        enterTarget(*window, m_file);
        expectReport(answerer, QStringLiteral("実行時にエラーが発生しました。"));
        QCOMPARE(inputBox(*window)->text(), m_file);
        QCOMPARE(window->lastInputFile(1), QString());
        QCOMPARE(window->fileListText(), QString());
    }

    void theListCommandReportsTheMissingLibrary()
    {
        auto window = shownWindow(true);
        inputBox(*window)->setText(m_file);
        ModalAnswerer answerer;
        answerer.press(QMessageBox::Ok);
        QTest::mouseClick(control<QPushButton>(*window, QStringLiteral("cmdIshView")), Qt::LeftButton);
        expectReport(answerer, QStringLiteral("ISH32.DLL へのアクセスに失敗しました。\r\n"
                                              "ISH32.DLL が SYSTEMフォルダに存在しているかを確認してください。"));
        QVERIFY(!window->findChild<QDialog *>(QStringLiteral("frmIshView")));
    }
};

QTEST_MAIN(NoLibraryTest)
#include "tst_nolibrary.moc"

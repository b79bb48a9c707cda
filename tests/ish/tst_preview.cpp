#include "MainWindowFixture.h"
#include "ModalAnswerer.h"
#include "platform/Locale.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

// The preview shows the command line of the window's current settings and changes nothing.
class PreviewTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { platform::useUtf8Locale(); }

    void previewShowsTheCommandLine_data()
    {
        QTest::addColumn<bool>("restore");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty box") << false << QString() << QString() << QStringLiteral(" /n /m /s7");
        QTest::newRow("create") << false << QStringLiteral("/work/DATA.LZH") << QStringLiteral("/out")
                                << QStringLiteral("/work/DATA.LZH /f=/out /n /m /s7");
        QTest::newRow("restore") << true << QStringLiteral("/work/DATA.ISH") << QString()
                                 << QStringLiteral("/work/DATA.ISH /q");
    }

    void previewShowsTheCommandLine()
    {
        QFETCH(bool, restore);
        QFETCH(QString, target);
        QFETCH(QString, folder);
        QFETCH(QString, expected);
        frmMain window;
        QVERIFY(guitest::showExposed(window));
        if (restore)
            window.findChild<QRadioButton *>(QStringLiteral("optSyori(1)"))->click();
        window.findChild<QLineEdit *>(QStringLiteral("txtInputFile"))->setText(target);
        window.findChild<QLineEdit *>(QStringLiteral("txtOutputFolder"))->setText(folder);

        ModalAnswerer answerer;
        answerer.press(QMessageBox::Ok);
        QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("cmdCmdLine")), Qt::LeftButton);
        QTRY_COMPARE(answerer.seen().size(), 1);
        const SeenBox &box = answerer.seen().front();
        QCOMPARE(box.text, QStringLiteral("現在の設定のコマンド内容\r\n(") + expected + u')');
        QCOMPARE(box.title, QStringLiteral("Command Line"));
        QCOMPARE(box.icon, QMessageBox::Information);
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(window.MakeCommandLine(), expected);
    }
};

QTEST_MAIN(PreviewTest)
#include "tst_preview.moc"

#include "MainWindowFixture.h"
#include "ModalAnswerer.h"
#include "app/frmMain.h"
#include "platform/Locale.h"
#include "platform/Twips.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using guitest::control;

class StartupTest : public QObject
{
    Q_OBJECT

private:
    void writeTempFile(const frmMain &window)
    {
        QFile file(window.tempFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("ish text\r\n");
    }

private slots:
    void initTestCase() { platform::useUtf8Locale(); }

    void defaultsRightAfterStartup()
    {
        auto window = guitest::shownWindow();
        QCOMPARE(window->windowTitle(), QStringLiteral("Fumibako"));
        QVERIFY(control<QRadioButton>(*window, "optSyori(0)")->isChecked());
        QVERIFY(!control<QRadioButton>(*window, "optSyori(1)")->isChecked());
        for (int i = 0; i < 6; ++i)
            QCOMPARE(control<QRadioButton>(*window, qPrintable(QStringLiteral("optOS(%1)").arg(i)))->isChecked(),
                     i == 0);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(control<QRadioButton>(*window, qPrintable(QStringLiteral("optMode(%1)").arg(i)))->isChecked(),
                     i == 1);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(control<QRadioButton>(*window, qPrintable(QStringLiteral("optSameFile(%1)").arg(i)))->isChecked(),
                     i == 2);
        for (QCheckBox *box : window->findChildren<QCheckBox *>())
            QVERIFY2(!box->isChecked(), qPrintable(box->objectName()));
        for (QLineEdit *box : window->findChildren<QLineEdit *>())
            QVERIFY2(box->text().isEmpty(), qPrintable(box->objectName()));
        QVERIFY(control<QListWidget>(*window, "lstDecodeFile")->count() == 0);
        QVERIFY(!control<QCheckBox>(*window, "chkDecodeFile")->isEnabled());
        QVERIFY(!control<QPushButton>(*window, "cmdIshView")->isEnabled());
        QVERIFY(control<QPushButton>(*window, "cmdBrowseFile")->isEnabled());
        QCOMPARE(window->lastInputFile(0), QString());
        QCOMPARE(window->lastInputFile(1), QString());
        QCOMPARE(window->clipboardLabel(), QStringLiteral("[ｸﾘｯﾌﾟﾎﾞｰﾄﾞの内容]"));
    }

    void controlsStandAtTheirDesignPlaces_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("twips");
        QTest::newRow("txtInputFile") << QStringLiteral("txtInputFile") << QRect(1320, 360, 3435, 270);
        QTest::newRow("cmdExit") << QStringLiteral("cmdExit") << QRect(3720, 1320, 1035, 315);
        QTest::newRow("optOS(3) in its frame") << QStringLiteral("optOS(3)") << QRect(1560, 420, 975, 255);
        QTest::newRow("optMode(3)") << QStringLiteral("optMode(3)") << QRect(3360, 180, 1035, 255);
        QTest::newRow("chkClipboard lifted") << QStringLiteral("chkClipboard") << QRect(2880, 1860, 1875, 195);
        QTest::newRow("fraSameFile lifted") << QStringLiteral("fraSameFile") << QRect(180, 2100, 2415, 1155);
        QTest::newRow("fraDecodeFile lifted") << QStringLiteral("fraDecodeFile") << QRect(2700, 2400, 2055, 1935);
        QTest::newRow("cmdIshView lifted") << QStringLiteral("cmdIshView") << QRect(660, 3360, 1335, 315);
        QTest::newRow("lstDecodeFile in its frame") << QStringLiteral("lstDecodeFile") << QRect(120, 660, 1815, 1140);
    }

    void controlsStandAtTheirDesignPlaces()
    {
        QFETCH(QString, name);
        QFETCH(QRect, twips);
        auto window = guitest::shownWindow();
        auto *widget = window->findChild<QWidget *>(name);
        QVERIFY(widget);
        QCOMPARE(widget->geometry(), platform::twipsToPixels(twips.x(), twips.y(), twips.width(), twips.height()));
    }

    void everyIndexedControlIsNamed()
    {
        auto window = guitest::shownWindow();
        for (const char *name : {"mnuFileSelection(0)", "mnuFileSelection(3)", "mnuHelpSelection(2)"})
            QVERIFY2(window->findChild<QAction *>(QString::fromLatin1(name)), name);
        for (const char *name : {"linMenu(0)", "linMenu(1)", "fraSyori", "fraOS", "fraMode", "lblOption"})
            QVERIFY2(window->findChild<QWidget *>(QString::fromLatin1(name)), name);
    }

    void tempFileLiesInThePrivateRuntimeFolder()
    {
        auto window = guitest::shownWindow();
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        QVERIFY(!runtime.isEmpty());
        QCOMPARE(window->tempFile(), runtime + QStringLiteral("/~Fumiba.tmp"));
    }

    void tempFileIsTheBareNameWithoutASafeFolder()
    {
        // A runtime folder others can write into is refused, and so is a planted non-folder where
        // the private folder would be made.
        QTemporaryDir dir;
        const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
        const QByteArray oldTmp = qgetenv("TMPDIR");
        QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7777));
        QFile planted(dir.path() + QStringLiteral("/fumibako-%1").arg(::getuid()));
        QVERIFY(planted.open(QIODevice::WriteOnly));
        planted.close();
        qputenv("XDG_RUNTIME_DIR", dir.path().toLocal8Bit());
        qputenv("TMPDIR", dir.path().toLocal8Bit());
        auto window = guitest::shownWindow();
        qputenv("XDG_RUNTIME_DIR", oldRuntime);
        qputenv("TMPDIR", oldTmp);
        QCOMPARE(window->tempFile(), QStringLiteral("~Fumiba.tmp"));
    }

    void sizeHoldSnapsBack()
    {
        auto window = guitest::shownWindow();
        const QSize held = window->size();
        QCOMPARE(window->newHeight(), window->formHeight());
        QCOMPARE(window->newWidth(), window->formWidth());
        window->resize(held + QSize(60, 45));
        guitest::settle();
        QCOMPARE(window->size(), held);
        window->resize(held - QSize(30, 30));
        guitest::settle();
        QCOMPARE(window->size(), held);
        const QSize outer = window->frameGeometry().size();
        QCOMPARE(qRound(platform::pixelsToTwipsY(outer.height())), int(window->formHeight()));
    }

    void shutdownDeletesTheTempFile_data()
    {
        QTest::addColumn<int>("way");
        QTest::newRow("close box") << 0;
        QTest::newRow("exit button") << 1;
        QTest::newRow("exit menu item") << 2;
    }

    void shutdownDeletesTheTempFile()
    {
        QFETCH(int, way);
        auto window = guitest::shownWindow();
        writeTempFile(*window);
        QVERIFY(QFile::exists(window->tempFile()));
        switch (way) {
        case 0:
            window->close();
            break;
        case 1:
            QTest::mouseClick(control<QPushButton>(*window, "cmdExit"), Qt::LeftButton);
            break;
        default:
            window->findChild<QAction *>(QStringLiteral("mnuFileSelection(3)"))->trigger();
            break;
        }
        QVERIFY(!window->isVisible());
        QVERIFY(!QFile::exists(window->tempFile()));
    }

    void shutdownLeavesAFolderOfTheSameNameAlone()
    {
        auto window = guitest::shownWindow();
        QVERIFY(QDir().mkpath(window->tempFile()));
        window->close();
        QVERIFY(QFileInfo(window->tempFile()).isDir());
        QDir().rmdir(window->tempFile());
    }
};

QTEST_MAIN(StartupTest)
#include "tst_startup.moc"

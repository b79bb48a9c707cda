// The windows by keyboard: Enter presses the button that has the focus, Enter elsewhere presses
// nothing, and Tab into an option group lands on its selected button.
#include "MainWindowFixture.h"
#include "ModalAnswerer.h"
#include "app/frmMain.h"
#include "choosers/frmFolder.h"
#include "contents/frmIshView.h"
#include "info/frmAbout.h"
#include "platform/Locale.h"
#include "platform/Volumes.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

using guitest::control;

// Gives `widget` the keyboard in its active window.
bool focusOn(QWidget *widget)
{
    QWidget *window = widget->window();
    if (!QTest::qWaitForWindowExposed(window, 20000))
        return false;
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window, 20000))
        return false;
    widget->setFocus(Qt::TabFocusReason);
    return QApplication::focusWidget() == widget;
}

void pressKey(int key)
{
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key),
                    key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
}

QString focusName()
{
    const QWidget *focused = QApplication::focusWidget();
    return focused ? focused->objectName() : QString();
}

} // namespace

class KeyboardTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { platform::useUtf8Locale(); }

    void enterPressesTheFocusedButtonOfTheMainWindow_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("opens");
        for (const int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
            const char *keyName = key == Qt::Key_Return ? "Return" : "keypad Enter";
            QTest::addRow("実行, %s", keyName)
                << QStringLiteral("cmdExcute") << key << QStringLiteral("対象ファイルエラー");
            QTest::addRow("ｺﾏﾝﾄﾞ確認, %s", keyName)
                << QStringLiteral("cmdCmdLine") << key << QStringLiteral("Command Line");
            QTest::addRow("ﾌｧｲﾙ参照, %s", keyName)
                << QStringLiteral("cmdBrowseFile") << key << QStringLiteral("OpenFileDialog");
            QTest::addRow("ﾌｫﾙﾀﾞ参照, %s", keyName)
                << QStringLiteral("cmdBrowseFolder") << key << QStringLiteral("frmFolder");
        }
    }

    void enterPressesTheFocusedButtonOfTheMainWindow()
    {
        QFETCH(QString, button);
        QFETCH(int, key);
        QFETCH(QString, opens);
        auto window = guitest::shownWindow();
        QString opened;
        ModalAnswerer answerer;
        answerer.handle([&](QWidget *modal) {
            opened = qobject_cast<QMessageBox *>(modal) ? modal->windowTitle() : modal->objectName();
            qobject_cast<QDialog *>(modal)->reject();
        });
        QVERIFY(focusOn(control<QPushButton>(*window, button)));
        pressKey(key);
        QTRY_COMPARE(answerer.pending(), 0);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QCOMPARE(opened, opens);
        QCOMPARE(answerer.unexpected(), 0);
    }

    void enterOnTheExitButtonEndsTheWindow()
    {
        auto window = guitest::shownWindow();
        QVERIFY(focusOn(window->cmdExit));
        pressKey(Qt::Key_Return);
        QTRY_VERIFY(!window->isVisible());
    }

    // The window has no default button: Enter in a box, an option or a check box presses nothing.
    void enterElsewhereInTheMainWindowPressesNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("target box") << QStringLiteral("txtInputFile");
        QTest::newRow("output folder box") << QStringLiteral("txtOutputFolder");
        QTest::newRow("option") << QStringLiteral("optOS(0)");
        QTest::newRow("check box") << QStringLiteral("chkEscape");
    }

    void enterElsewhereInTheMainWindowPressesNothing()
    {
        QFETCH(QString, name);
        auto window = guitest::shownWindow();
        ModalAnswerer answerer;
        QVERIFY(focusOn(control<QWidget>(*window, name)));
        pressKey(Qt::Key_Return);
        pressKey(Qt::Key_Enter);
        QVERIFY(!QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 200));
        QVERIFY(answerer.seen().isEmpty());
        QCOMPARE(answerer.unexpected(), 0);
        QVERIFY(window->isVisible());
        QVERIFY(!window->chkEscape->isChecked());
        QCOMPARE(focusName(), name);
    }

    void enterOnTheListWindowsButtons_data()
    {
        QTest::addColumn<bool>("editor");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("box");
        QTest::newRow("viewer, 閉じる") << false << QStringLiteral("cmdClose") << int(QDialog::Rejected) << QString();
        QTest::newRow("viewer, コピー") << false << QStringLiteral("cmdCopy") << -1 << QStringLiteral("コピー成功");
        QTest::newRow("editor, OK") << true << QStringLiteral("cmdCopy") << int(QDialog::Accepted) << QString();
        QTest::newRow("editor, ｷｬﾝｾﾙ") << true << QStringLiteral("cmdClose") << int(QDialog::Rejected) << QString();
    }

    void enterOnTheListWindowsButtons()
    {
        QFETCH(bool, editor);
        QFETCH(QString, button);
        QFETCH(int, result);
        QFETCH(QString, box);
        auto window = guitest::shownWindow();
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        frmIshView view(window.get());
        view.setMode(editor ? IshViewMode::DecodeFile : IshViewMode::IshView);
        view.setDetailText(QStringLiteral(" A.LZH\r\n B.LZH"));
        QSignalSpy finished(&view, &QDialog::finished);
        view.show();
        ModalAnswerer answerer;
        answerer.press(QMessageBox::Ok);
        QVERIFY(focusOn(control<QPushButton>(view, button)));
        pressKey(Qt::Key_Return);
        if (result >= 0) {
            QTRY_COMPARE(finished.size(), 1);
            QCOMPARE(finished.front().front().toInt(), result);
            QVERIFY(!view.isVisible());
            QCOMPARE(answerer.pending(), 1);
        } else {
            QTRY_COMPARE(answerer.pending(), 0);
            QCOMPARE(answerer.seen().size(), 1);
            QCOMPARE(answerer.seen().front().title, box);
            QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral(" A.LZH\r\n B.LZH"));
            QVERIFY(view.isVisible());
        }
        QCOMPARE(answerer.unexpected(), 0);
    }

    // The viewer opens with the focus on 閉じる, so Enter closes it at once.
    void theViewerClosesOnEnterAsItOpens()
    {
        auto window = guitest::shownWindow();
        frmIshView view(window.get());
        view.setMode(IshViewMode::IshView);
        QSignalSpy finished(&view, &QDialog::finished);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view, 20000));
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view, 20000));
        QCOMPARE(focusName(), QStringLiteral("cmdClose"));
        pressKey(Qt::Key_Return);
        QTRY_COMPARE(finished.size(), 1);
    }

    void enterOnTheFolderChoosersButtons_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("chosen");
        QTest::addColumn<bool>("dialog");
        QTest::newRow("OK") << QStringLiteral("cmdOK") << true << false;
        QTest::newRow("ｷｬﾝｾﾙ") << QStringLiteral("cmdCancel") << false << false;
        QTest::newRow("ﾈｯﾄﾜｰｸ") << QStringLiteral("cmdNetwork") << false << true;
    }

    void enterOnTheFolderChoosersButtons()
    {
        QFETCH(QString, button);
        QFETCH(bool, chosen);
        QFETCH(bool, dialog);
        auto window = guitest::shownWindow();
        frmFolder folder(window->txtOutputFolder, window.get());
        QSignalSpy finished(&folder, &QDialog::finished);
        folder.show();
        ModalAnswerer answerer;
        bool sawDialog = false;
        answerer.handle([&](QWidget *modal) {
            sawDialog = modal->inherits("QFileDialog");
            qobject_cast<QDialog *>(modal)->reject();
        });
        QVERIFY(focusOn(control<QPushButton>(folder, button)));
        pressKey(Qt::Key_Return);
        if (dialog) {
            QTRY_COMPARE(answerer.pending(), 0);
            QTRY_VERIFY(!QApplication::activeModalWidget());
            QVERIFY(sawDialog);
            QVERIFY(folder.isVisible());
        } else {
            QTRY_COMPARE(finished.size(), 1);
            QCOMPARE(answerer.pending(), 1);
        }
        QCOMPARE(window->txtOutputFolder->text(), chosen ? platform::currentDirectory() : QString());
        QCOMPARE(answerer.unexpected(), 0);
    }

    void enterOnTheVersionBoxsOk()
    {
        auto window = guitest::shownWindow();
        frmAbout about(window.get());
        QSignalSpy finished(&about, &QDialog::finished);
        about.show();
        QVERIFY(focusOn(about.cmdOK));
        pressKey(Qt::Key_Enter);
        QTRY_COMPARE(finished.size(), 1);
    }

    // Tab and Shift+Tab into an option group land on the selected button and leave the group from
    // it; the order of the other controls stays the design's.
    void tabLandsOnTheSelectedOption_data()
    {
        QTest::addColumn<bool>("restore");
        QTest::addColumn<QString>("select");
        QTest::addColumn<QString>("from");
        QTest::addColumn<bool>("back");
        QTest::addColumn<QString>("lands");
        const QString none;
        QTest::newRow("into the OS group") << false << none << "chkAppendFile" << false << "optOS(0)";
        QTest::newRow("into the OS group, another chosen") << false << "optOS(3)"
                                                           << "chkAppendFile" << false << "optOS(3)";
        QTest::newRow("out of the OS group into the code group")
            << false << none << "optOS(0)" << false << "optMode(1)";
        QTest::newRow("back into the OS group") << false << none << "optMode(1)" << true << "optOS(0)";
        QTest::newRow("back into the code group") << false << none << "optSyori(0)" << true << "optMode(1)";
        QTest::newRow("out of the mode group") << false << none << "optSyori(0)" << false << "txtInputFile";
        QTest::newRow("back into the mode group") << false << none << "txtInputFile" << true << "optSyori(0)";
        QTest::newRow("into the same-file group") << true << none << "chkClipboard" << false << "optSameFile(2)";
        QTest::newRow("into the same-file group, another chosen") << true << "optSameFile(0)"
                                                                  << "chkClipboard" << false << "optSameFile(0)";
        QTest::newRow("back into the same-file group") << true << none << "chkDecodeFile" << true << "optSameFile(2)";
        QTest::newRow("out of the same-file group") << true << none << "optSameFile(2)" << false << "chkDecodeFile";
    }

    void tabLandsOnTheSelectedOption()
    {
        QFETCH(bool, restore);
        QFETCH(QString, select);
        QFETCH(QString, from);
        QFETCH(bool, back);
        QFETCH(QString, lands);
        auto window = guitest::shownWindow();
        if (restore)
            window->optSyori[1]->click();
        if (!select.isEmpty())
            control<QRadioButton>(*window, select)->click();
        // chkDecodeFile takes the focus only once a target enables it.
        if (restore)
            window->chkDecodeFile->setEnabled(true);
        QVERIFY(focusOn(control<QWidget>(*window, from)));
        pressKey(back ? Qt::Key_Backtab : Qt::Key_Tab);
        QCOMPARE(focusName(), lands);
        // A Space on the selected button changes nothing.
        const auto *selected = qobject_cast<QRadioButton *>(QApplication::focusWidget());
        if (selected) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
            QVERIFY(selected->isChecked());
        }
    }

    // The arrows still move the selection within the group, and Tab then lands on the new one.
    void arrowsMoveTheSelectionWithinTheGroup()
    {
        auto window = guitest::shownWindow();
        QVERIFY(focusOn(window->optMode[1]));
        pressKey(Qt::Key_Right);
        QCOMPARE(focusName(), QStringLiteral("optMode(2)"));
        QVERIFY(window->optMode[2]->isChecked());
        QVERIFY(focusOn(window->optOS[0]));
        pressKey(Qt::Key_Tab);
        QCOMPARE(focusName(), QStringLiteral("optMode(2)"));
        QVERIFY(window->MakeCommandLine().contains(QStringLiteral(" /ss")));
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    KeyboardTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_keyboard.moc"

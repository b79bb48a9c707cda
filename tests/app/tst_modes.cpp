#include "MainWindowFixture.h"
#include "ModalAnswerer.h"
#include "app/frmMain.h"
#include "ish/basFumiba.h"
#include "platform/Locale.h"
#include "platform/Twips.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <memory>

namespace {

const QStringList kAlwaysShown{"fraSyori",      "optSyori(0)",     "optSyori(1)",     "lblInputFile",    "txtInputFile",
                               "cmdBrowseFile", "lblOutputFolder", "txtOutputFolder", "cmdBrowseFolder", "cmdCmdLine",
                               "cmdExcute",     "cmdExit",         "lblOption",       "linMenu(0)",      "linMenu(1)"};
const QStringList kCreateOnly{"chkEscape",  "lblTitleLine", "txtTitleLine", "fraOS",        "optOS(0)", "optOS(1)",
                              "optOS(2)",   "optOS(3)",     "optOS(4)",     "optOS(5)",     "fraMode",  "optMode(0)",
                              "optMode(1)", "optMode(2)",   "optMode(3)",   "chkAppendFile"};
const QStringList kAppend{"cmdAppendFile", "txtAppendFile"};
const QStringList kRestoreOnly{"fraSameFile", "optSameFile(0)", "optSameFile(1)", "optSameFile(2)",
                               "cmdIshView",  "chkClipboard",   "chkDecodeFile"};
const QStringList kPanel{"fraDecodeFile", "lblDecodeFile", "txtDecodeFile", "lstDecodeFile"};

enum class State
{
    Create,
    CreateAppend,
    Restore,
    RestorePanel
};

} // namespace

Q_DECLARE_METATYPE(State)

class ModesTest : public QObject
{
    Q_OBJECT

private:
    static void enter(frmMain &window, State state)
    {
        switch (state) {
        case State::Create:
            QTest::mouseClick(window.optSyori[0], Qt::LeftButton);
            break;
        case State::CreateAppend:
            QTest::mouseClick(window.optSyori[0], Qt::LeftButton);
            QTest::mouseClick(window.chkAppendFile, Qt::LeftButton);
            break;
        case State::Restore:
            QTest::mouseClick(window.optSyori[1], Qt::LeftButton);
            break;
        case State::RestorePanel:
            QTest::mouseClick(window.optSyori[1], Qt::LeftButton);
            // A restore target would enable it; the panel is what is looked at here.
            window.chkDecodeFile->setEnabled(true);
            QTest::mouseClick(window.chkDecodeFile, Qt::LeftButton);
            break;
        }
    }

    // The window's outer height, compared in pixels: twips round to whole pixels on the way.
    static void checkHeight(const frmMain &window, int twips)
    {
        QCOMPARE(int(window.newHeight()), twips);
        QCOMPARE(int(window.newWidth()), int(window.formWidth()));
        QCOMPARE(window.frameGeometry().height(), platform::twipsToPixelsY(twips));
        QCOMPARE(window.frameGeometry().width(), platform::twipsToPixelsX(window.formWidth()));
    }

    // Ish text made by the library from a small file, as a user would copy it from a mail.
    // Restore mode with `text` on the clipboard and "ｸﾘｯﾌﾟﾎﾞｰﾄﾞから復元" clicked.
    static void enterClipboardMode(frmMain &window, const QString &text)
    {
        QGuiApplication::clipboard()->setText(text);
        enter(window, State::Restore);
        QTest::mouseClick(window.chkClipboard, Qt::LeftButton);
    }

    // A window in clipboard mode with ish text made in `dir` on the clipboard, also put in `text`;
    // none when the text cannot be made.
    static std::unique_ptr<frmMain> clipboardModeWindow(const QTemporaryDir &dir, QString *text)
    {
        *text = ishText(dir);
        if (text->isEmpty())
            return nullptr;
        auto window = guitest::shownWindow();
        enterClipboardMode(*window, *text);
        return window;
    }

    static QString ishText(const QTemporaryDir &dir)
    {
        QFile source(dir.filePath(QStringLiteral("note.txt")));
        if (!source.open(QIODevice::WriteOnly))
            return {};
        source.write("a note for the clipboard\n");
        source.close();
        const QString command = source.fileName() + QStringLiteral(" /f=") + dir.path() + QStringLiteral(" /n /m /s7");
        if (Ish32Library().run(0, command) != ish::Result::Ok)
            return {};
        QFile made(dir.filePath(QStringLiteral("note.ish")));
        if (!made.open(QIODevice::ReadOnly))
            return {};
        return QString::fromLatin1(made.readAll());
    }

    static QStringList visibleAmong(const frmMain &window, const QStringList &names)
    {
        QStringList visible;
        for (const QString &name : names) {
            auto *widget = window.findChild<QWidget *>(name);
            if (!widget)
                qFatal("no control %s", qPrintable(name));
            if (widget->isVisible())
                visible.append(name);
        }
        return visible;
    }

private slots:
    void initTestCase() { platform::useUtf8Locale(); }

    void startupCentresTheWindowByItsOuterSize()
    {
        auto window = guitest::shownWindow();
        const QRect screen(QPoint(0, 0), QGuiApplication::primaryScreen()->size());
        const QPoint offset = window->frameGeometry().center() - screen.center();
        QVERIFY2(qAbs(offset.x()) <= 1 && qAbs(offset.y()) <= 1,
                 qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));
        QCOMPARE(qRound(platform::pixelsToTwipsY(window->frameGeometry().height())), int(window->formHeight()));
    }

    // Every click of a mode button runs the switch once, the click on the mode already selected
    // too; a change made by code runs it once. With clipboard mode on each run looks at the
    // clipboard again, and asks about a clipboard that has changed.
    void everyClickOfAModeButtonSwitches_data()
    {
        QTest::addColumn<int>("way");
        QTest::newRow("click on the selected restore button") << 0;
        QTest::newRow("click from create mode") << 1;
        QTest::newRow("selected by code") << 2;
    }

    void everyClickOfAModeButtonSwitches()
    {
        QFETCH(int, way);
        QTemporaryDir dir;
        QString text;
        ModalAnswerer answerer;
        const auto window = clipboardModeWindow(dir, &text);
        QVERIFY(window && window->chkClipboard->isChecked());
        if (way != 0)
            enter(*window, State::Create);
        QCOMPARE(answerer.seen().size(), 0);

        QGuiApplication::clipboard()->setText(text + QStringLiteral("\r\n"));
        answerer.press(QMessageBox::No);
        if (way == 2)
            window->optSyori[1]->setChecked(true);
        else
            QTest::mouseClick(window->optSyori[1], Qt::LeftButton);
        guitest::settle();
        QCOMPARE(answerer.seen().size(), 1);
        QCOMPARE(answerer.seen().front().title, QStringLiteral("クリップボード内容確認"));
        QCOMPARE(answerer.unexpected(), 0);
        QCOMPARE(window->savedClipboard(), text);
        QVERIFY(window->optSyori[1]->isChecked());
        QCOMPARE(window->txtInputFile->text(), window->clipboardLabel());
        QFile::remove(window->tempFile());
    }

    // The option buttons of the OS and code frames have no tooltip of their own and show none,
    // not their frame's.
    void optionButtonsShowNoFrameTooltip_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("tip");
        QTest::newRow("optOS(0)") << QStringLiteral("optOS(0)") << QString();
        QTest::newRow("optOS(5)") << QStringLiteral("optOS(5)") << QString();
        QTest::newRow("optMode(1)") << QStringLiteral("optMode(1)") << QString();
        QTest::newRow("optMode(3)") << QStringLiteral("optMode(3)") << QString();
        QTest::newRow("fraOS itself") << QStringLiteral("fraOS") << QStringLiteral("作成･復元するOSの種類を指定します");
        QTest::newRow("optSyori(1), a tip of its own")
            << QStringLiteral("optSyori(1)") << QStringLiteral("復元する場合にﾁｪｯｸします");
    }

    void optionButtonsShowNoFrameTooltip()
    {
        QFETCH(QString, name);
        QFETCH(QString, tip);
        auto window = guitest::shownWindow();
        auto *widget = guitest::control<QWidget>(*window, name);
        QToolTip::hideText();
        const QPoint inside(4, 4);
        QHelpEvent help(QEvent::ToolTip, inside, widget->mapToGlobal(inside));
        QApplication::sendEvent(widget, &help);
        QCOMPARE(QToolTip::isVisible() ? QToolTip::text() : QString(), tip);
        QToolTip::hideText();
    }

    void linesUnderTheMenuBarSpanTheInnerWidth()
    {
        auto window = guitest::shownWindow();
        const int width = window->centralWidget()->width();
        QCOMPARE(window->linMenu[0]->geometry(), QRect(0, 0, width, 1));
        QCOMPARE(window->linMenu[1]->geometry(), QRect(0, 1, width, 1));
        QCOMPARE(window->linMenu[0]->palette().color(QPalette::Window), QColor(Qt::black));
        QCOMPARE(window->linMenu[1]->palette().color(QPalette::Window), QColor(Qt::white));
    }

    void panelsFollowTheMode_data()
    {
        QTest::addColumn<State>("state");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("heightChange");
        QTest::newRow("create") << State::Create << kAlwaysShown + kCreateOnly << QStringLiteral("作成オプション") << 0;
        QTest::newRow("create + append") << State::CreateAppend << kAlwaysShown + kCreateOnly + kAppend
                                         << QStringLiteral("作成オプション") << 0;
        QTest::newRow("restore") << State::Restore << kAlwaysShown + kRestoreOnly << QStringLiteral("復元オプション")
                                 << -400;
        QTest::newRow("restore + panel") << State::RestorePanel << kAlwaysShown + kRestoreOnly + kPanel
                                         << QStringLiteral("復元オプション") << 300;
    }

    void panelsFollowTheMode()
    {
        QFETCH(State, state);
        QFETCH(QStringList, shown);
        QFETCH(QString, caption);
        QFETCH(int, heightChange);
        auto window = guitest::shownWindow();
        enter(*window, state);
        const QStringList all = kAlwaysShown + kCreateOnly + kAppend + kRestoreOnly + kPanel;
        QCOMPARE(visibleAmong(*window, all), shown);
        QCOMPARE(window->lblOption->text(), caption);
        checkHeight(*window, window->formHeight() + heightChange);
    }

    void startupShowsTheCreatePanelsOnly()
    {
        auto window = guitest::shownWindow();
        const QStringList all = kAlwaysShown + kCreateOnly + kAppend + kRestoreOnly + kPanel;
        QCOMPARE(visibleAmong(*window, all), kAlwaysShown + kCreateOnly);
        checkHeight(*window, window->formHeight());
    }

    void heightsThroughASequenceOfSwitches()
    {
        auto window = guitest::shownWindow();
        const int create = window->formHeight();
        enter(*window, State::Restore);
        checkHeight(*window, create - 400);
        window->chkDecodeFile->setEnabled(true);
        QTest::mouseClick(window->chkDecodeFile, Qt::LeftButton);
        checkHeight(*window, create + 300);
        QTest::mouseClick(window->chkDecodeFile, Qt::LeftButton);
        checkHeight(*window, create - 400);
        QTest::mouseClick(window->chkDecodeFile, Qt::LeftButton);
        checkHeight(*window, create + 300);
        enter(*window, State::Create);
        checkHeight(*window, create);
        QVERIFY(!window->fraDecodeFile->isVisible());
        QVERIFY(!window->fraSameFile->isVisible());
        // Restore mode always starts again without the panel.
        enter(*window, State::Restore);
        QVERIFY(!window->chkDecodeFile->isChecked());
        QVERIFY(!window->fraDecodeFile->isVisible());
        checkHeight(*window, create - 400);
    }

    void appendControlsFollowTheCheckBoxAndTheMode()
    {
        auto window = guitest::shownWindow();
        QVERIFY(!window->cmdAppendFile->isVisible());
        QTest::mouseClick(window->chkAppendFile, Qt::LeftButton);
        QVERIFY(window->cmdAppendFile->isVisible());
        QVERIFY(window->txtAppendFile->isVisible());
        checkHeight(*window, window->formHeight());
        QTest::mouseClick(window->chkAppendFile, Qt::LeftButton);
        QVERIFY(!window->cmdAppendFile->isVisible());
        QVERIFY(!window->txtAppendFile->isVisible());

        QTest::mouseClick(window->chkAppendFile, Qt::LeftButton);
        window->txtAppendFile->setText(QStringLiteral("kept.ish"));
        enter(*window, State::Restore);
        QVERIFY(!window->chkAppendFile->isVisible());
        QVERIFY(!window->cmdAppendFile->isVisible());
        QVERIFY(!window->txtAppendFile->isVisible());
        QVERIFY(window->chkAppendFile->isChecked());
        enter(*window, State::Create);
        QVERIFY(window->chkAppendFile->isVisible());
        QVERIFY(window->cmdAppendFile->isVisible());
        QVERIFY(window->txtAppendFile->isVisible());
        QCOMPARE(window->txtAppendFile->text(), QStringLiteral("kept.ish"));
    }

    void switchingPutsTheModesRememberedTargetIntoTheBox()
    {
        ModalAnswerer answerer;
        auto window = guitest::shownWindow();
        enter(*window, State::Restore);
        QCOMPARE(window->txtInputFile->text(), window->lastInputFile(1));
        QVERIFY(window->cmdBrowseFile->isEnabled());
        window->txtInputFile->setText(QStringLiteral("typed but never accepted"));
        enter(*window, State::Create);
        QCOMPARE(window->txtInputFile->text(), window->lastInputFile(0));
        QVERIFY(window->cmdBrowseFile->isEnabled());
        QVERIFY(!window->txtInputFile->isReadOnly());
    }

    void clipboardModeLocksTheBoxAndCreateModeUnlocksIt()
    {
        QTemporaryDir dir;
        QString text;
        ModalAnswerer answerer;
        const auto window = clipboardModeWindow(dir, &text);
        QVERIFY(window && window->chkClipboard->isChecked());
        QCOMPARE(window->txtInputFile->text(), window->clipboardLabel());
        QVERIFY(window->txtInputFile->isReadOnly());
        QVERIFY(!window->cmdBrowseFile->isEnabled());

        // Create mode unlocks and whitens the box; back in restore mode, with the clipboard still
        // checked, browsing stays off.
        enter(*window, State::Create);
        QVERIFY(!window->txtInputFile->isReadOnly());
        QCOMPARE(window->txtInputFile->palette().color(QPalette::Base), QColor(255, 255, 255));
        QCOMPARE(window->txtInputFile->text(), window->lastInputFile(0));
        QVERIFY(window->cmdBrowseFile->isEnabled());
        enter(*window, State::Restore);
        QVERIFY(window->chkClipboard->isChecked());
        QVERIFY(!window->cmdBrowseFile->isEnabled());
        QCOMPARE(window->txtInputFile->text(), window->clipboardLabel());
        QCOMPARE(answerer.unexpected(), 0);
    }

    void browseItemCanFillTheLockedBoxInClipboardMode()
    {
        QTemporaryDir dir;
        const QString text = ishText(dir);
        QVERIFY(!text.isEmpty());
        ModalAnswerer answerer;
        auto window = guitest::shownWindow();
        enterClipboardMode(*window, text);
        QVERIFY(window->txtInputFile->isReadOnly());
        const QString chosen = dir.filePath(QStringLiteral("note.ish"));
        answerer.handle([chosen](QWidget *dialog) {
            auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            if (!edit) {
                qobject_cast<QDialog *>(dialog)->reject();
                return;
            }
            QTimer::singleShot(3000, dialog, [dialog] { qobject_cast<QDialog *>(dialog)->reject(); });
            edit->setText(chosen);
            QTest::keyClick(edit, Qt::Key_Return);
        });
        QTest::keyClick(window->txtOutputFolder, Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(answerer.pending(), 0);
        QCOMPARE(window->txtInputFile->text(), chosen);
        QCOMPARE(window->focusWidget(), window->txtInputFile);
    }

    void fileMenuItems_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QKeySequence>("shortcut");
        QTest::newRow("browse target") << 0 << QStringLiteral("対象ﾌｧｲﾙ参照(&F)") << QKeySequence(Qt::CTRL | Qt::Key_F);
        QTest::newRow("browse folder") << 1 << QStringLiteral("作成・復元先ﾌｫﾙﾀﾞ参照(&W)")
                                       << QKeySequence(Qt::CTRL | Qt::Key_W);
        QTest::newRow("separator") << 2 << QString() << QKeySequence();
        QTest::newRow("exit") << 3 << QStringLiteral("Fumibakoの終了(&X)") << QKeySequence();
    }

    void fileMenuItems()
    {
        QFETCH(int, index);
        QFETCH(QString, caption);
        QFETCH(QKeySequence, shortcut);
        auto window = guitest::shownWindow();
        QCOMPARE(window->mnuFile->title(), QStringLiteral("ﾌｧｲﾙ(&F)"));
        QCOMPARE(window->mnuFile->actions().at(index), window->mnuFileSelection[index]);
        QCOMPARE(window->mnuFileSelection[index]->text(), caption);
        QCOMPARE(window->mnuFileSelection[index]->isSeparator(), caption.isEmpty());
        QCOMPARE(window->mnuFileSelection[index]->shortcut(), shortcut);
    }

    void helpMenuItems()
    {
        auto window = guitest::shownWindow();
        QCOMPARE(window->mnuHelp->title(), QStringLiteral("ﾍﾙﾌﾟ(&H)"));
        QCOMPARE(window->mnuHelp->actions(), (QList<QAction *>{window->mnuHelpSelection[0], window->mnuHelpSelection[1],
                                                               window->mnuHelpSelection[2]}));
        QCOMPARE(window->mnuHelpSelection[0]->text(), QStringLiteral("Fumibakoのﾍﾙﾌﾟについて(&M)"));
        QVERIFY(window->mnuHelpSelection[1]->isSeparator());
        QCOMPARE(window->mnuHelpSelection[2]->text(), QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報(&A)"));
    }

    void shortcutsRunTheBrowseCommandsInEitherMode_data()
    {
        QTest::addColumn<bool>("restore");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QString>("opened");
        QTest::newRow("create, Ctrl+F") << false << int(Qt::Key_F) << QStringLiteral("txtInputFile")
                                        << QStringLiteral("ISH形式作成対象ファイルを選択");
        QTest::newRow("restore, Ctrl+F") << true << int(Qt::Key_F) << QStringLiteral("txtOutputFolder")
                                         << QStringLiteral("ISH形式復元対象ファイルを選択");
        QTest::newRow("create, Ctrl+W") << false << int(Qt::Key_W) << QStringLiteral("txtTitleLine")
                                        << QStringLiteral("frmFolder");
        QTest::newRow("restore, Ctrl+W") << true << int(Qt::Key_W) << QStringLiteral("txtInputFile")
                                         << QStringLiteral("frmFolder");
    }

    void shortcutsRunTheBrowseCommandsInEitherMode()
    {
        QFETCH(bool, restore);
        QFETCH(int, key);
        QFETCH(QString, focus);
        QFETCH(QString, opened);
        ModalAnswerer answerer;
        auto window = guitest::shownWindow();
        if (restore)
            enter(*window, State::Restore);
        auto *focused = window->findChild<QWidget *>(focus);
        focused->setFocus(Qt::TabFocusReason);
        QCOMPARE(window->focusWidget(), focused);

        QString seen;
        answerer.handle([&seen](QWidget *dialog) {
            seen = dialog->objectName() == QLatin1String("frmFolder") ? dialog->objectName() : dialog->windowTitle();
            if (auto *d = qobject_cast<QDialog *>(dialog))
                d->reject();
        });
        QTest::keyClick(focused, Qt::Key(key), Qt::ControlModifier);
        QCOMPARE(answerer.pending(), 0);
        QCOMPARE(answerer.unexpected(), 0);
        QCOMPARE(seen, opened);
    }

    void browseItemRunsWhileTheBrowseButtonIsDisabled()
    {
        // Clipboard mode disables the button; the menu still opens the dialog.
        ModalAnswerer answerer;
        auto window = guitest::shownWindow();
        enter(*window, State::Restore);
        window->cmdBrowseFile->setEnabled(false);
        QString seen;
        answerer.handle([&seen](QWidget *dialog) {
            seen = dialog->windowTitle();
            if (auto *d = qobject_cast<QDialog *>(dialog))
                d->reject();
        });
        QTest::keyClick(window->txtOutputFolder, Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(seen, QStringLiteral("ISH形式復元対象ファイルを選択"));
    }

    void fileMenuSeparatorDoesNothing()
    {
        ModalAnswerer answerer;
        auto window = guitest::shownWindow();
        window->txtOutputFolder->setText(QStringLiteral("/out"));
        window->mnuFileSelection[2]->trigger();
        guitest::settle();
        QCOMPARE(answerer.seen().size(), 0);
        QCOMPARE(answerer.unexpected(), 0);
        QVERIFY(window->isVisible());
        QCOMPARE(window->txtOutputFolder->text(), QStringLiteral("/out"));
        QCOMPARE(window->txtInputFile->text(), QString());
    }
};

QTEST_MAIN(ModesTest)
#include "tst_modes.moc"

#include "ContentsWindow.h"
#include "FakeIsh32.h"
#include "ModalAnswerer.h"
#include "platform/Locale.h"

#include <QClipboard>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QTemporaryDir>

using namespace contents;
using namespace guitest;

// Leaving the target box checks the target; in restore mode the library's list of it is kept and
// the restore-only commands follow the box. Runs against a library that answers from the target files.
class InputFileTest : public QObject
{
    Q_OBJECT

private:
    FakeIsh32 m_library;
    QTemporaryDir m_dir;

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // A target the fake library accepts, with names on lines 9 and 11.
    QString goodTarget(const QString &name, const QByteArray &first = "A.LZH", const QByteArray &second = "B.LZH")
    {
        const QString file = path(name);
        if (!writeFile(file, FakeIsh32::listedBy(header() + first + "\n1\n" + second + "\n2\n-----\n")))
            qFatal("cannot write %s", qPrintable(file));
        return file;
    }

    static void expectOneBox(const ModalAnswerer &answerer, const QString &text, const QString &title,
                             QMessageBox::Icon icon)
    {
        // A second box would mean the handler ran again when its own box took the focus.
        guitest::settle();
        QCOMPARE(answerer.seen().size(), 1);
        QCOMPARE(answerer.unexpected(), 0);
        QCOMPARE(answerer.seen().front().text, text);
        QCOMPARE(answerer.seen().front().title, title);
        QCOMPARE(answerer.seen().front().icon, icon);
        QCOMPARE(answerer.seen().front().buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    }

    static void expectNoBox(const ModalAnswerer &answerer)
    {
        guitest::settle();
        QCOMPARE(answerer.seen().size(), 0);
        QCOMPARE(answerer.unexpected(), 0);
    }

private slots:
    void initTestCase()
    {
        platform::useUtf8Locale();
        m_library.answerByFile();
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("folder")));
        QVERIFY(writeFile(path(QStringLiteral(".hidden.ish")), FakeIsh32::listedBy(header())));
        QVERIFY(writeFile(path(QStringLiteral("plain.txt")), "no ish data here\n"));
        QVERIFY(writeFile(path(QStringLiteral("broken.ish")), FakeIsh32::answeringCode(0x8021)));
    }

    void init() { QGuiApplication::clipboard()->clear(); }

    void aTargetThatIsNoPlainFileIsRefused_data()
    {
        QTest::addColumn<bool>("restore");
        QTest::addColumn<QString>("name");
        for (const bool restore : {false, true}) {
            const char *mode = restore ? "restore: " : "create: ";
            QTest::newRow(qPrintable(mode + QStringLiteral("missing"))) << restore << QStringLiteral("missing.ish");
            QTest::newRow(qPrintable(mode + QStringLiteral("folder"))) << restore << QStringLiteral("folder");
            QTest::newRow(qPrintable(mode + QStringLiteral("hidden"))) << restore << QStringLiteral(".hidden.ish");
            QTest::newRow(qPrintable(mode + QStringLiteral("pattern matching nothing")))
                << restore << QStringLiteral("*.none");
        }
    }

    void aTargetThatIsNoPlainFileIsRefused()
    {
        QFETCH(bool, restore);
        QFETCH(QString, name);
        auto window = shownWindow(m_library, restore);
        const QString good = goodTarget(QStringLiteral("good.ish"));
        ModalAnswerer answerer;
        enterTarget(*window, good);
        expectNoBox(answerer);
        const QString listBefore = window->fileListText();

        answerer.press(QMessageBox::Ok);
        const QString bad = path(name);
        enterTarget(*window, bad);
        expectOneBox(answerer, QStringLiteral("指定された対象ファイル\r\n") + bad + QStringLiteral(" は存在しません"),
                     QStringLiteral("ファイルエラー"), QMessageBox::Warning);
        QCOMPARE(inputBox(*window)->text(), bad);
        QVERIFY(focusIsBackIn(*window, inputBox(*window)));
        guitest::settle();
        QCOMPARE(answerer.seen().size(), 1);
        QCOMPARE(answerer.unexpected(), 0);
        QCOMPARE(window->lastInputFile(restore ? 1 : 0), good);
        QCOMPARE(window->fileListText(), listBefore);
    }

    // Another window taking the activation (a message box, a dialog) is no move out of the box.
    void losingTheWindowIsNotLeavingTheBox()
    {
        auto window = shownWindow(m_library, false);
        QLineEdit *box = inputBox(*window);
        activate(*window);
        box->setFocus(Qt::MouseFocusReason);
        box->setText(path(QStringLiteral("missing.ish")));
        QCOMPARE(QApplication::focusWidget(), box);

        ModalAnswerer answerer;
        QWidget other;
        other.show();
        activate(other);
        QTRY_COMPARE(QApplication::activeWindow(), &other);
        expectNoBox(answerer);
        activate(*window);
        QCOMPARE(QApplication::focusWidget(), box);
        expectNoBox(answerer);
        QCOMPARE(window->lastInputFile(0), QString());
    }

    // A press on a button that the box's check refuses leaves no button drawn down and runs
    // nothing when the mouse comes up.
    void aRefusedPressPressesNoButton_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");
        for (const char *button : {"cmdExcute", "cmdIshView"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1, missing").arg(QLatin1String(button))))
                << QString::fromLatin1(button) << QStringLiteral("missing.ish") << QStringLiteral("ファイルエラー");
            QTest::newRow(qPrintable(QStringLiteral("%1, no ish data").arg(QLatin1String(button))))
                << QString::fromLatin1(button) << QStringLiteral("plain.txt") << QStringLiteral("ISH Not Found");
        }
    }

    void aRefusedPressPressesNoButton()
    {
        QFETCH(QString, button);
        QFETCH(QString, name);
        QFETCH(QString, title);
        auto window = shownWindow(m_library, true);
        activate(*window);
        QLineEdit *box = inputBox(*window);
        box->setFocus(Qt::MouseFocusReason);
        QTest::keyClicks(box, path(name));
        auto *pressed = control<QPushButton>(*window, button);
        QVERIFY(pressed->isEnabled());
        ModalAnswerer answerer;
        answerer.press(QMessageBox::Ok);

        QTest::mousePress(pressed, Qt::LeftButton);
        QTRY_COMPARE(answerer.seen().size(), 1);
        QCOMPARE(answerer.seen().front().title, title);
        QVERIFY(!pressed->isDown());
        QTest::mouseRelease(pressed, Qt::LeftButton);
        guitest::settle();
        QVERIFY(!pressed->isDown());
        QCOMPARE(answerer.seen().size(), 1);
        QCOMPARE(answerer.unexpected(), 0);
        QCOMPARE(window->focusWidget(), box);
        // The next press is an ordinary one again.
        answerer.press(QMessageBox::Ok);
        QTest::mouseClick(control<QPushButton>(*window, QStringLiteral("cmdCmdLine")), Qt::LeftButton);
        QTRY_COMPARE(answerer.seen().size(), 2);
    }

    // The folder chooser holds the window's activation; the focus it sends into the output box on
    // closing leaves the target box all the same, and its check runs.
    void closingTheFolderChooserLeavesTheTargetBox_data()
    {
        QTest::addColumn<bool>("restore");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("name");
        for (const bool restore : {false, true}) {
            for (const char *button : {"cmdOK", "cmdCancel"}) {
                const QString mode = restore ? QStringLiteral("restore, ") : QStringLiteral("create, ");
                QTest::newRow(qPrintable(mode + QLatin1String(button) + QStringLiteral(", missing")))
                    << restore << QString::fromLatin1(button) << QStringLiteral("missing.ish");
                QTest::newRow(qPrintable(mode + QLatin1String(button) + QStringLiteral(", accepted")))
                    << restore << QString::fromLatin1(button) << QStringLiteral("chosen.ish");
            }
        }
    }

    void closingTheFolderChooserLeavesTheTargetBox()
    {
        QFETCH(bool, restore);
        QFETCH(QString, button);
        QFETCH(QString, name);
        const bool missing = name == QStringLiteral("missing.ish");
        const QString target = missing ? path(name) : goodTarget(name);
        auto window = shownWindow(m_library, restore);
        activate(*window);
        QLineEdit *box = inputBox(*window);
        box->setFocus(Qt::MouseFocusReason);
        QTest::keyClicks(box, target);
        ModalAnswerer answerer;
        answerer.handle([button](QWidget *dialog) { control<QPushButton>(*dialog, button)->click(); });
        if (missing)
            answerer.press(QMessageBox::Ok);

        QTest::keyClick(box, Qt::Key_W, Qt::ControlModifier);
        QCOMPARE(answerer.pending(), 0);
        QCOMPARE(answerer.unexpected(), 0);
        if (missing) {
            expectOneBox(answerer,
                         QStringLiteral("指定された対象ファイル\r\n") + target + QStringLiteral(" は存在しません"),
                         QStringLiteral("ファイルエラー"), QMessageBox::Warning);
            QCOMPARE(window->focusWidget(), box);
            QCOMPARE(window->lastInputFile(restore ? 1 : 0), QString());
        } else {
            expectNoBox(answerer);
            QCOMPARE(window->focusWidget(), control<QLineEdit>(*window, QStringLiteral("txtOutputFolder")));
            QCOMPARE(window->lastInputFile(restore ? 1 : 0), target);
            if (restore)
                QVERIFY(window->fileListText().contains(QStringLiteral("B.LZH")));
        }
    }

    void aTargetWithoutIshDataIsEmptied_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("no archive") << QStringLiteral("plain.txt");
        QTest::newRow("other failure") << QStringLiteral("broken.ish");
    }

    void aTargetWithoutIshDataIsEmptied()
    {
        QFETCH(QString, name);
        auto window = shownWindow(m_library, true);
        const QString good = goodTarget(QStringLiteral("good.ish"));
        enterTarget(*window, good);
        QVERIFY(!window->fileListText().isEmpty());

        ModalAnswerer answerer;
        answerer.press(QMessageBox::Ok);
        enterTarget(*window, path(name));
        expectOneBox(answerer, QStringLiteral("指定されたファイルに、ISHデータが含まれていません。"),
                     QStringLiteral("ISH Not Found"), QMessageBox::Information);
        QCOMPARE(inputBox(*window)->text(), QString());
        QVERIFY(!control<QCheckBox>(*window, QStringLiteral("chkDecodeFile"))->isEnabled());
        QVERIFY(!control<QPushButton>(*window, QStringLiteral("cmdIshView"))->isEnabled());
        QCOMPARE(window->fileListText(), QString());
        QVERIFY(focusIsBackIn(*window, inputBox(*window)));
        guitest::settle();
        QCOMPARE(answerer.seen().size(), 1);
        QCOMPARE(answerer.unexpected(), 0);
        QCOMPARE(window->lastInputFile(1), good);
    }

    void aNameTheFileSystemRefusesIsARunTimeError()
    {
        auto window = shownWindow(m_library, true);
        const QString good = goodTarget(QStringLiteral("good.ish"));
        ModalAnswerer answerer;
        enterTarget(*window, good);
        const QString list = window->fileListText();
        answerer.press(QMessageBox::Ok);
        const QString tooLong = path(QString(300, u'n'));
        enterTarget(*window, tooLong);
        guitest::settle();
        QCOMPARE(answerer.seen().size(), 1);
        QCOMPARE(answerer.unexpected(), 0);
        const SeenBox &box = answerer.seen().front();
        QVERIFY2(box.text.startsWith(QStringLiteral("実行時にエラーが発生しました。\r\n\r\n> ｴﾗｰｺｰﾄﾞ(")),
                 qPrintable(box.text));
        QCOMPARE(box.title, QStringLiteral("実行時エラー"));
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(inputBox(*window)->text(), tooLong);
        QCOMPARE(window->lastInputFile(1), good);
        QCOMPARE(window->fileListText(), list);
    }

    void anAcceptedTargetIsRemembered()
    {
        auto window = shownWindow(m_library, true);
        const QString good = goodTarget(QStringLiteral("good.ish"));
        ModalAnswerer answerer;
        enterTarget(*window, good);
        expectNoBox(answerer);
        QCOMPARE(window->lastInputFile(1), good);
        QCOMPARE(window->lastInputFile(0), QString());
        const QString list = QString::fromLatin1(header() + "A.LZH\n1\nB.LZH\n2\n-----\n");
        // The whole buffer comes back: the list, its NUL, and the spaces behind it.
        QCOMPARE(window->fileListText().size(), 1024);
        QCOMPARE(window->fileListText().left(list.size() + 1), list + QChar(u'\0'));
        QCOMPARE(window->fileListText().mid(list.size() + 1), QString(1024 - list.size() - 1, u' '));
        QVERIFY(control<QCheckBox>(*window, QStringLiteral("chkDecodeFile"))->isEnabled());
        QVERIFY(control<QPushButton>(*window, QStringLiteral("cmdIshView"))->isEnabled());
        QVERIFY(QApplication::focusWidget() != inputBox(*window));
    }

    void createModeRemembersWithoutAsking()
    {
        auto window = shownWindow(m_library, false);
        const qsizetype calls = m_library.listCalls().size();
        const QString file = path(QStringLiteral("plain.txt"));
        enterTarget(*window, file);
        QCOMPARE(window->lastInputFile(0), file);
        QCOMPARE(window->lastInputFile(1), QString());
        QCOMPARE(window->fileListText(), QString());
        QCOMPARE(m_library.listCalls().size(), calls);
    }

    void theQueryHandsOverSpacesAndShowsTheHourglass()
    {
        auto window = shownWindow(m_library, true);
        enterTarget(*window, goodTarget(QStringLiteral("good.ish")));
        const QList<FakeIsh32::ListCall> calls = m_library.listCalls();
        QVERIFY(!calls.isEmpty());
        QCOMPARE(calls.last().size, 1023);
        QCOMPARE(calls.last().spaces, 1024);
        QCOMPARE(calls.last().cursor, int(Qt::WaitCursor));
        QCOMPARE(QApplication::overrideCursor(), nullptr);

        ModalAnswerer answerer;
        answerer.press(QMessageBox::Ok);
        enterTarget(*window, path(QStringLiteral("plain.txt")));
        QTRY_COMPARE(answerer.seen().size(), 1);
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    void aMatchingPatternPasses_data()
    {
        QTest::addColumn<bool>("restore");
        QTest::newRow("create") << false;
        QTest::newRow("restore") << true;
    }

    void aMatchingPatternPasses()
    {
        QFETCH(bool, restore);
        auto window = shownWindow(m_library, restore);
        goodTarget(QStringLiteral("pattern1.ish"));
        const QString pattern = path(QStringLiteral("pattern?.i*"));
        ModalAnswerer answerer;
        // The fake cannot open a pattern and calls it no archive; what matters is what it was given.
        if (restore)
            answerer.press(QMessageBox::Ok);
        enterTarget(*window, pattern);
        if (restore) {
            expectOneBox(answerer, QStringLiteral("指定されたファイルに、ISHデータが含まれていません。"),
                         QStringLiteral("ISH Not Found"), QMessageBox::Information);
            QCOMPARE(m_library.lastListedFile(), pattern);
        } else {
            expectNoBox(answerer);
            QCOMPARE(window->lastInputFile(0), pattern);
        }
    }

    void anEmptyBoxIsRememberedWithoutAQuery_data()
    {
        QTest::addColumn<bool>("restore");
        QTest::newRow("create") << false;
        QTest::newRow("restore") << true;
    }

    void anEmptyBoxIsRememberedWithoutAQuery()
    {
        QFETCH(bool, restore);
        auto window = shownWindow(m_library, restore);
        const QString good = goodTarget(QStringLiteral("good.ish"));
        enterTarget(*window, good);
        QCOMPARE(window->lastInputFile(restore ? 1 : 0), good);
        const qsizetype calls = m_library.listCalls().size();
        ModalAnswerer answerer;
        enterTarget(*window, QString());
        expectNoBox(answerer);
        QCOMPARE(window->lastInputFile(restore ? 1 : 0), QString());
        QCOMPARE(m_library.listCalls().size(), calls);
    }

    void theBoxSwitchesTheRestoreCommands()
    {
        auto window = shownWindow(m_library, true);
        auto *decode = control<QCheckBox>(*window, QStringLiteral("chkDecodeFile"));
        auto *list = control<QPushButton>(*window, QStringLiteral("cmdIshView"));
        enterTarget(*window, goodTarget(QStringLiteral("good.ish")));
        decode->setChecked(true);
        QVERIFY(control<QGroupBox>(*window, QStringLiteral("fraDecodeFile"))->isVisible());
        QVERIFY(!window->fileListText().isEmpty());

        inputBox(*window)->setText(QString());
        QVERIFY(!decode->isEnabled());
        QVERIFY(!list->isEnabled());
        QVERIFY(!decode->isChecked());
        QVERIFY(!control<QGroupBox>(*window, QStringLiteral("fraDecodeFile"))->isVisible());
        QCOMPARE(window->newHeight(), window->formHeight() - 400);
        QCOMPARE(window->fileListText(), QString());

        inputBox(*window)->setText(QStringLiteral("x"));
        QVERIFY(decode->isEnabled());
        QVERIFY(list->isEnabled());
    }

    void createModeLeavesTheRestoreCommandsAndTheList()
    {
        auto window = shownWindow(m_library, true);
        enterTarget(*window, goodTarget(QStringLiteral("good.ish")));
        const QString list = window->fileListText();
        QVERIFY(!list.isEmpty());
        control<QRadioButton>(*window, QStringLiteral("optSyori(0)"))->click();
        inputBox(*window)->setText(path(QStringLiteral("plain.txt")));
        inputBox(*window)->setText(QString());
        QCOMPARE(window->fileListText(), list);
        QVERIFY(control<QCheckBox>(*window, QStringLiteral("chkDecodeFile"))->isEnabled());
        QVERIFY(control<QPushButton>(*window, QStringLiteral("cmdIshView"))->isEnabled());
    }

    void onlyANewTargetClosesThePanel()
    {
        auto window = shownWindow(m_library, true);
        auto *decode = control<QCheckBox>(*window, QStringLiteral("chkDecodeFile"));
        auto *panel = control<QGroupBox>(*window, QStringLiteral("fraDecodeFile"));
        const QString first = goodTarget(QStringLiteral("first.ish"));
        enterTarget(*window, first);
        decode->setChecked(true);
        QVERIFY(panel->isVisible());

        enterTarget(*window, first);
        QVERIFY(decode->isChecked());
        QVERIFY(panel->isVisible());

        enterTarget(*window, goodTarget(QStringLiteral("second.ish"), "C.LZH", "D.LZH"));
        QVERIFY(!decode->isChecked());
        QVERIFY(!panel->isVisible());
        QCOMPARE(window->newHeight(), window->formHeight() - 400);
        QVERIFY(window->fileListText().contains(QStringLiteral("C.LZH")));
    }

    // Clipboard mode: the box shows a label, not a path. Leaving it must keep the label, the
    // clipboard's list and the remembered restore target.
    void leavingTheClipboardLabelChangesNothing()
    {
        auto window = shownWindow(m_library, true);
        const QString good = goodTarget(QStringLiteral("good.ish"));
        enterTarget(*window, good);
        QGuiApplication::clipboard()->setText(QString::fromLatin1(FakeIsh32::listedBy(header() + "C.LZH\n1\n")));
        control<QCheckBox>(*window, QStringLiteral("chkClipboard"))->setChecked(true);
        QCOMPARE(inputBox(*window)->text(), window->clipboardLabel());
        const QString list = window->fileListText();
        QVERIFY(list.contains(QStringLiteral("C.LZH")));
        const qsizetype calls = m_library.listCalls().size();

        ModalAnswerer answerer;
        enterTarget(*window, window->clipboardLabel());
        expectNoBox(answerer);
        QCOMPARE(inputBox(*window)->text(), window->clipboardLabel());
        QCOMPARE(window->fileListText(), list);
        QCOMPARE(window->lastInputFile(1), good);
        QCOMPARE(m_library.listCalls().size(), calls);

        // A real file put into the box in clipboard mode is checked, but not remembered.
        const QString other = goodTarget(QStringLiteral("other.ish"), "E.LZH", "F.LZH");
        enterTarget(*window, other);
        expectNoBox(answerer);
        QVERIFY(window->fileListText().contains(QStringLiteral("E.LZH")));
        QCOMPARE(window->lastInputFile(1), good);
    }

    void theListCommandRefusesAnEmptyBox()
    {
        auto window = shownWindow(m_library, true);
        inputBox(*window)->setText(QStringLiteral("x"));
        // Switching modes with both targets empty puts the same empty text back into the box: the
        // commands still follow the box and are off.
        control<QRadioButton>(*window, QStringLiteral("optSyori(0)"))->click();
        inputBox(*window)->setText(QString());
        control<QRadioButton>(*window, QStringLiteral("optSyori(1)"))->click();
        auto *list = control<QPushButton>(*window, QStringLiteral("cmdIshView"));
        QCOMPARE(inputBox(*window)->text(), QString());
        QVERIFY(!list->isEnabled());
        QVERIFY(!control<QCheckBox>(*window, QStringLiteral("chkDecodeFile"))->isEnabled());

        const qsizetype calls = m_library.listCalls().size();
        ModalAnswerer answerer;
        QTest::mouseClick(list, Qt::LeftButton);
        expectNoBox(answerer);
        QCOMPARE(m_library.listCalls().size(), calls);
    }

    void theListCommandReportsTheLibrarysRefusal_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("icon");
        QTest::newRow("no archive") << QByteArray("plain\n")
                                    << QStringLiteral("対象ファイルに、ISHデータが含まれていません。")
                                    << QStringLiteral("ISH Not Found") << int(QMessageBox::Information);
        QTest::newRow("other failure") << FakeIsh32::answeringCode(0x8021)
                                       << QStringLiteral("ISHファイルリストの取得に失敗しました。")
                                       << QStringLiteral("FileList Abnormal Terminated") << int(QMessageBox::Warning);
        QTest::newRow("warning code") << FakeIsh32::answeringCode(0x8007)
                                      << QStringLiteral("ISHファイルリストの取得に失敗しました。")
                                      << QStringLiteral("FileList Abnormal Terminated") << int(QMessageBox::Warning);
    }

    void theListCommandReportsTheLibrarysRefusal()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, text);
        QFETCH(QString, title);
        QFETCH(int, icon);
        auto window = shownWindow(m_library, true);
        const QString good = goodTarget(QStringLiteral("good.ish"));
        enterTarget(*window, good);
        const QString list = window->fileListText();
        // The file changes behind the window's back; the list command asks again.
        QVERIFY(writeFile(good, content));

        ModalAnswerer answerer;
        answerer.press(QMessageBox::Ok);
        QTest::mouseClick(control<QPushButton>(*window, QStringLiteral("cmdIshView")), Qt::LeftButton);
        expectOneBox(answerer, text, title, QMessageBox::Icon(icon));
        QCOMPARE(window->fileListText(), list);
        QCOMPARE(window->lastInputFile(1), good);
        QCOMPARE(inputBox(*window)->text(), good);
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    void theListCommandShowsTheList()
    {
        auto window = shownWindow(m_library, true);
        const QString good = goodTarget(QStringLiteral("good.ish"));
        enterTarget(*window, good);
        const QString list = window->fileListText();

        QString shown;
        QString title;
        bool readOnly = false;
        QString focused;
        ModalAnswerer answerer;
        answerer.handle([&](QWidget *dialog) {
            shown = control<QPlainTextEdit>(*dialog, QStringLiteral("txtDetail"))->toPlainText();
            title = dialog->windowTitle();
            readOnly = control<QPlainTextEdit>(*dialog, QStringLiteral("txtDetail"))->isReadOnly();
            focused = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
            control<QPushButton>(*dialog, QStringLiteral("cmdClose"))->click();
        });
        QTest::mouseClick(control<QPushButton>(*window, QStringLiteral("cmdIshView")), Qt::LeftButton);
        QCOMPARE(answerer.pending(), 0);
        QCOMPARE(answerer.unexpected(), 0);
        QCOMPARE(shown, QStringLiteral(" h1\n h2\n h3\n h4\n h5\n h6\n h7\n h8\n A.LZH\n 1\n B.LZH\n 2\n -----\n "));
        QCOMPARE(title, QStringLiteral("ISHﾌｧｲﾙ確認"));
        QVERIFY(readOnly);
        QCOMPARE(focused, QStringLiteral("cmdClose"));
        QCOMPARE(window->fileListText(), list);
        QVERIFY(!window->findChild<QDialog *>(QStringLiteral("frmIshView")));
    }

    void theListCommandInClipboardModeAsksForTheTemporaryFile()
    {
        auto window = shownWindow(m_library, true);
        QGuiApplication::clipboard()->setText(QString::fromLatin1(FakeIsh32::listedBy(header() + "C.LZH\n1\n")));
        control<QCheckBox>(*window, QStringLiteral("chkClipboard"))->setChecked(true);
        QCOMPARE(inputBox(*window)->text(), window->clipboardLabel());
        ModalAnswerer answerer;
        answerer.handle([](QWidget *dialog) { qobject_cast<QDialog *>(dialog)->reject(); });
        QTest::mouseClick(control<QPushButton>(*window, QStringLiteral("cmdIshView")), Qt::LeftButton);
        QCOMPARE(answerer.pending(), 0);
        QCOMPARE(m_library.lastListedFile(), window->tempFile());
        QFile::remove(window->tempFile());
    }
};

QTEST_MAIN(InputFileTest)
#include "tst_inputfile.moc"

/*
 * Checks restoring from the clipboard by clicking chkClipboard in a real main window and comparing
 * the boxes shown, the target box, the temp file and the saved text. The ish files are made once,
 * before the first test, by the ish command; the clipboard is emptied before each test so that no
 * text carries over. A test puts the window in restore mode, queues its answers on a ModalAnswerer
 * and only then makes the click that raises the boxes. Most outcomes come down to two end states,
 * each with its own helper: clipboard mode is on, or the earlier target is back.
 */
#include "InputsFixture.h"
#include "MainWindowFixture.h"
#include "ModalAnswerer.h"
#include "platform/Locale.h"

#include <QCheckBox>
#include <QClipboard>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

using guitest::control;

namespace {

const QString kChanged = QStringLiteral("クリップボードの内容が、更新されています。\r\n新しい方の内容を採用しますか？");
const QString kNoText = QStringLiteral("クリップボード上にテキスト形式のオブジェクトはありません。");
// Built from kNoText, which must stay defined above it: constants in one source file are
// initialised in the order they are written.
const QString kCopyBack =
    kNoText + QStringLiteral("\r\n前回の内容を保持していますが、それをクリップボードにコピーして採用しますか？");
const QString kDiscard = QStringLiteral("前回保存している内容を破棄しますか？");
const QString kNoIsh = QStringLiteral("クリップボードに、ISHデータが含まれていません。");
const QString kConfirmTitle = QStringLiteral("クリップボード内容確認");

void setClipboard(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
}

bool clipboardHoldsText()
{
    // mimeData() may return null, so the pointer is tested before it is used.
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasText();
}

// The library keeps archive names as the target system writes them (upper case for MS-DOS).
bool listNames(const QString &list, const QString &name)
{
    return list.contains(name, Qt::CaseInsensitive);
}

void clearClipboard()
{
    QGuiApplication::clipboard()->clear();
}

// A failing QCOMPARE returns from this helper only. The test is marked as failed, but the caller
// carries on with its next line.
void expectBox(const SeenBox &box, const QString &text, const QString &title, QMessageBox::Icon icon,
               QMessageBox::StandardButtons buttons)
{
    QCOMPARE(box.text, text);
    QCOMPARE(box.title, title);
    QCOMPARE(box.icon, icon);
    QCOMPARE(box.buttons, buttons);
}

} // namespace

// The clipboard's ish text stands in for the restore target, through the real library.
class ClipboardTest : public QObject
{
    Q_OBJECT

private:
    // Removed with everything in it when the test object is destroyed, so the tests need not
    // delete their output folders.
    QTemporaryDir m_dir;
    // The bytes that went into a.lzh, kept so that a restored file can be compared with them.
    QByteArray m_archiveA;
    QByteArray m_archiveB;
    QString m_ishA; // text of an ish file holding a.lzh
    QString m_ishB; // text of an ish file holding b.lzh
    // Path of the ish file holding t.lzh, used as the ordinary target that clipboard mode has to
    // give back.
    QString m_target;
    QString m_targetList;

    // The caller owns the window, which is destroyed at the end of the test; text saved in one
    // window therefore does not reach the next.
    std::unique_ptr<frmMain> restoreWindow()
    {
        auto window = guitest::shownWindow();
        control<QRadioButton>(*window, QStringLiteral("optSyori(1)"))->click();
        return window;
    }

    QCheckBox *clipboardBox(const frmMain &window)
    {
        return control<QCheckBox>(window, QStringLiteral("chkClipboard"));
    }
    QLineEdit *targetBox(const frmMain &window) { return control<QLineEdit>(window, QStringLiteral("txtInputFile")); }

    // Accepts the real ish file as the restore target by leaving the box, as a user does.
    bool rememberTarget(frmMain &window)
    {
        // The focus moves as a user moves it, in the window that has the keyboard; on a desktop a
        // window has it only once the window manager has made it active.
        guitest::activate(window);
        QLineEdit *box = targetBox(window);
        // The box must have the focus before it can lose it, and it is losing it, not setText(),
        // that makes the window accept the path.
        box->setFocus();
        box->setText(m_target);
        control<QLineEdit>(window, QStringLiteral("txtOutputFolder"))->setFocus();
        // Keeps the event loop running for up to two seconds until the window has recorded the
        // path; false means that it never did.
        return QTest::qWaitFor([&] { return window.lastInputFile(1) == m_target; }, 2000);
    }

    // The end state while clipboard text is the target: a label in a grey, read-only box, browsing
    // disabled, and the adopted text both saved in the window and written to the temp file.
    void expectClipboardMode(const frmMain &window, const QString &adopted)
    {
        QVERIFY(clipboardBox(window)->isChecked());
        QCOMPARE(targetBox(window)->text(), QStringLiteral("[ｸﾘｯﾌﾟﾎﾞｰﾄﾞの内容]"));
        QVERIFY(targetBox(window)->isReadOnly());
        QCOMPARE(targetBox(window)->palette().color(QPalette::Base), QColor(192, 192, 192));
        QVERIFY(!control<QPushButton>(window, QStringLiteral("cmdBrowseFile"))->isEnabled());
        QCOMPARE(window.savedClipboard(), adopted);
        // The file holds the text in the local 8-bit encoding plus one more CR LF, even when the
        // text already ends with a line break.
        QCOMPARE(inputs::readFile(window.tempFile()), adopted.toLocal8Bit() + "\r\n");
    }

    // The opposite of expectClipboardMode(): the path is back in a white, editable box and
    // browsing works again. An empty target means that there was none before.
    void expectTargetBack(const frmMain &window, const QString &target)
    {
        QVERIFY(!clipboardBox(window)->isChecked());
        QCOMPARE(targetBox(window)->text(), target);
        QVERIFY(!targetBox(window)->isReadOnly());
        QCOMPARE(targetBox(window)->palette().color(QPalette::Base), QColor(255, 255, 255));
        QVERIFY(control<QPushButton>(window, QStringLiteral("cmdBrowseFile"))->isEnabled());
    }

private slots:
    void initTestCase()
    {
        platform::useUtf8Locale();
        QVERIFY(m_dir.isValid());
        m_archiveA = inputs::randomBytes(1);
        m_archiveB = inputs::randomBytes(2, 5000);
        const QString made = m_dir.filePath(QStringLiteral("made"));
        QVERIFY(QDir().mkpath(made));
        const QString ishA = inputs::makeIshFile(made, QStringLiteral("a.lzh"), m_archiveA);
        const QString ishB = inputs::makeIshFile(made, QStringLiteral("b.lzh"), m_archiveB);
        QVERIFY(!ishA.isEmpty() && !ishB.isEmpty());
        m_ishA = QString::fromLocal8Bit(inputs::readFile(ishA));
        m_ishB = QString::fromLocal8Bit(inputs::readFile(ishB));
        // Later tests tell the two texts apart by comparing them, so they must differ; the size
        // check catches a file that was read as empty.
        QVERIFY(m_ishA.size() > 100 && m_ishA != m_ishB);

        // A real restore target of its own, to see it come back after clipboard mode.
        const QString real = m_dir.filePath(QStringLiteral("real"));
        QVERIFY(QDir().mkpath(real));
        m_target = inputs::makeIshFile(real, QStringLiteral("t.lzh"), inputs::randomBytes(3, 800));
        QVERIFY(!m_target.isEmpty());
    }

    // Qt Test calls this before every test function and every data row. Text left by the row
    // before would change which question the window asks.
    void init() { clearClipboard(); }

    void adoptedTextIsRestored()
    {
        setClipboard(m_ishA);
        auto window = restoreWindow();
        ModalAnswerer answerer;
        clipboardBox(*window)->click();
        // No answer was queued, so adopting the first text has to go through without a box.
        QCOMPARE(answerer.seen().size(), 0);
        QCOMPARE(answerer.unexpected(), 0);
        expectClipboardMode(*window, m_ishA);
        // Masks out the owner's read and write bits and expects nothing to remain. Mode 0600
        // passes, while 0644 would leave the group and other read bits. Qt reports the current
        // user's rights as separate User flags, hence both pairs.
        QCOMPARE(QFileInfo(window->tempFile()).permissions() &
                     ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
                 QFile::Permissions());
        QVERIFY(listNames(window->fileListText(), QStringLiteral("a.lzh")));
        QVERIFY(window->MakeCommandLine().startsWith(window->tempFile() + u' '));
        QVERIFY(control<QCheckBox>(*window, QStringLiteral("chkDecodeFile"))->isEnabled());
        QVERIFY(control<QPushButton>(*window, QStringLiteral("cmdIshView"))->isEnabled());

        // A folder of its own, because onlyFileIn() returns nothing unless it finds exactly one
        // file.
        const QString out = m_dir.filePath(QStringLiteral("out-adopted"));
        QVERIFY(QDir().mkpath(out));
        control<QLineEdit>(*window, QStringLiteral("txtOutputFolder"))->setText(out);
        answerer.press(QMessageBox::Ok);
        control<QPushButton>(*window, QStringLiteral("cmdExcute"))->click();
        // Retries while events are processed, so the test also holds if the restore finishes after
        // click() has returned.
        QTRY_COMPARE(answerer.seen().size(), 1);
        QCOMPARE(answerer.seen().front().title, QStringLiteral("正常終了"));
        QCOMPARE(answerer.unexpected(), 0);
        // Closes the round trip: random bytes to ish text, to the clipboard, to the temp file and
        // back to the same bytes.
        QCOMPARE(inputs::onlyFileIn(out), m_archiveA);
    }

    void sameTextAgainIsAdoptedSilently()
    {
        setClipboard(m_ishA);
        auto window = restoreWindow();
        ModalAnswerer answerer;
        clipboardBox(*window)->click();
        // Unticks the box; the window keeps the text, and the third click compares the clipboard
        // with it.
        clipboardBox(*window)->click();
        // With the file gone, the check at the end passes only if adopting the same text writes it
        // again.
        QVERIFY(QFile::remove(window->tempFile()));
        clipboardBox(*window)->click();
        QCOMPARE(answerer.seen().size(), 0);
        QCOMPARE(answerer.unexpected(), 0);
        expectClipboardMode(*window, m_ishA);
    }

    void changedTextAsksWhichToAdopt_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("newer");
        QTest::newRow("yes takes the newer") << int(QMessageBox::Yes) << true;
        QTest::newRow("no keeps the older") << int(QMessageBox::No) << false;
    }
    void changedTextAsksWhichToAdopt()
    {
        QFETCH(int, answer);
        QFETCH(bool, newer);
        setClipboard(m_ishA);
        auto window = restoreWindow();
        ModalAnswerer answerer;
        clipboardBox(*window)->click();
        // On and off again leaves text A saved in the window. With B on the clipboard, the next
        // click finds two different texts and has to ask.
        clipboardBox(*window)->click();
        setClipboard(m_ishB);
        answerer.press(QMessageBox::StandardButton(answer));
        clipboardBox(*window)->click();

        QCOMPARE(answerer.seen().size(), 1);
        expectBox(answerer.seen().front(), kChanged, kConfirmTitle, QMessageBox::Question,
                  QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(answerer.unexpected(), 0);
        // Either answer ends in clipboard mode; it only decides whose text is used.
        expectClipboardMode(*window, newer ? m_ishB : m_ishA);
        QVERIFY(listNames(window->fileListText(), newer ? QStringLiteral("b.lzh") : QStringLiteral("a.lzh")));
        // The clipboard itself is left as the user put it.
        QCOMPARE(QGuiApplication::clipboard()->text(), m_ishB);
    }

    // The answers are given in order and texts lists the boxes expected in that same order. With a
    // kept text, Yes to the first question adopts it and ends there. No leads to the discard
    // question, where No keeps the text for later and Yes drops it; both of these give the real
    // target back.
    void emptyClipboard_data()
    {
        QTest::addColumn<bool>("kept");
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<bool>("adopted");
        QTest::addColumn<bool>("stillKept");
        QTest::newRow("nothing kept") << false << QList<int>{QMessageBox::Ok} << QStringList{kNoText} << false << false;
        QTest::newRow("kept, copied back")
            << true << QList<int>{QMessageBox::Yes} << QStringList{kCopyBack} << true << true;
        QTest::newRow("kept, not copied, kept") << true << QList<int>{QMessageBox::No, QMessageBox::No}
                                                << QStringList{kCopyBack, kDiscard} << false << true;
        QTest::newRow("kept, not copied, discarded") << true << QList<int>{QMessageBox::No, QMessageBox::Yes}
                                                     << QStringList{kCopyBack, kDiscard} << false << false;
    }
    void emptyClipboard()
    {
        QFETCH(bool, kept);
        QFETCH(QList<int>, answers);
        QFETCH(QStringList, texts);
        QFETCH(bool, adopted);
        QFETCH(bool, stillKept);
        auto window = restoreWindow();
        ModalAnswerer answerer;
        // Adopts A and leaves clipboard mode before clearing, so the window holds a text that the
        // clipboard no longer has.
        if (kept) {
            setClipboard(m_ishA);
            clipboardBox(*window)->click();
            clipboardBox(*window)->click();
            clearClipboard();
        }
        // Makes sure the clipboard really is without text, or the click would take another path.
        QVERIFY(!clipboardHoldsText());
        QVERIFY(rememberTarget(*window));
        // All answers are queued up front, because one click can raise both boxes before it
        // returns.
        for (int answer : answers)
            answerer.press(QMessageBox::StandardButton(answer));
        clipboardBox(*window)->click();

        QCOMPARE(answerer.unexpected(), 0);
        QCOMPARE(answerer.seen().size(), texts.size());
        for (int i = 0; i < texts.size(); ++i) {
            const SeenBox &box = answerer.seen().at(i);
            // With nothing kept there is no choice to offer, just a warning with an OK button.
            if (!kept) {
                expectBox(box, texts.at(i), QStringLiteral("クリップボードの確認"), QMessageBox::Warning,
                          QMessageBox::Ok);
                continue;
            }
            expectBox(box, texts.at(i), i == 0 ? kConfirmTitle : QStringLiteral("前回の内容確認"),
                      QMessageBox::Question, QMessageBox::Yes | QMessageBox::No);
            QCOMPARE(box.defaultButton, QMessageBox::Yes);
        }
        if (adopted) {
            expectClipboardMode(*window, m_ishA);
            // Yes also puts the kept text back on the clipboard; in the other rows the clipboard
            // stays without text.
            QCOMPARE(QGuiApplication::clipboard()->text(), m_ishA);
        } else {
            expectTargetBack(*window, m_target);
            QCOMPARE(window->savedClipboard(), stillKept ? m_ishA : QString());
            QVERIFY(!clipboardHoldsText());
        }
    }

    void textWithoutIshData_data()
    {
        QTest::addColumn<bool>("history");
        QTest::newRow("first use") << false;
        QTest::newRow("after a real target and a kept text") << true;
    }
    // On first use only the message about missing ish data appears. With history the window still
    // keeps A, so it first asks which text to adopt; Yes picks the new one, which then turns out
    // to hold no ish data. That makes two boxes instead of one.
    void textWithoutIshData()
    {
        QFETCH(bool, history);
        auto window = restoreWindow();
        ModalAnswerer answerer;
        QString listBefore;
        if (history) {
            QVERIFY(rememberTarget(*window));
            listBefore = window->fileListText();
            QVERIFY(listNames(listBefore, QStringLiteral("t.lzh")));
            setClipboard(m_ishA);
            clipboardBox(*window)->click();
            clipboardBox(*window)->click();
            // Leaving clipboard mode brings back the list of the real target, which is also the
            // list expected at the end.
            QCOMPARE(window->fileListText(), listBefore);
            answerer.press(QMessageBox::Yes);
        }
        setClipboard(QStringLiteral("お世話になっております。\nish のデータはありません。"));
        answerer.press(QMessageBox::Ok);
        clipboardBox(*window)->click();

        QCOMPARE(answerer.unexpected(), 0);
        QCOMPARE(answerer.seen().size(), history ? 2 : 1);
        expectBox(answerer.seen().last(), kNoIsh, QStringLiteral("ISH Not Found"), QMessageBox::Information,
                  QMessageBox::Ok);
        expectTargetBack(*window, history ? m_target : QString());
        // The refused text is not saved, and the older text A is not brought back either.
        QCOMPARE(window->savedClipboard(), QString());
        QVERIFY(!QFileInfo::exists(window->tempFile()));
        // Without history listBefore was never set; a null QString compares equal to an empty one,
        // so this expects an empty list.
        QCOMPARE(window->fileListText(), listBefore);
    }

    void uncheckingGivesBackTheTarget()
    {
        auto window = restoreWindow();
        ModalAnswerer answerer;
        QVERIFY(rememberTarget(*window));
        const QString targetList = window->fileListText();
        QVERIFY(listNames(targetList, QStringLiteral("t.lzh")));
        auto *decode = control<QCheckBox>(*window, QStringLiteral("chkDecodeFile"));
        auto *panel = control<QGroupBox>(*window, QStringLiteral("fraDecodeFile"));
        // Opened beforehand so that the test can see clipboard mode untick it and hide its panel.
        decode->click();
        QVERIFY(decode->isChecked());
        QVERIFY(panel->isVisible());

        setClipboard(m_ishB);
        clipboardBox(*window)->click();
        expectClipboardMode(*window, m_ishB);
        QVERIFY(listNames(window->fileListText(), QStringLiteral("b.lzh")));
        // The target's list is set aside while the clipboard's list is shown, and unticking puts
        // it back.
        QCOMPARE(window->savedFileListText(), targetList);
        QVERIFY(!decode->isChecked());
        QVERIFY(!panel->isVisible());

        clipboardBox(*window)->click();
        expectTargetBack(*window, m_target);
        QCOMPARE(window->fileListText(), targetList);
        // Clipboard mode must not overwrite the remembered path, since that path is what unticking
        // restores.
        QCOMPARE(window->lastInputFile(1), m_target);
        QCOMPARE(answerer.seen().size(), 0);
        QCOMPARE(answerer.unexpected(), 0);
    }

    void backToRestoreModeRereadsTheClipboard()
    {
        setClipboard(m_ishA);
        auto window = restoreWindow();
        ModalAnswerer answerer;
        clipboardBox(*window)->click();
        control<QRadioButton>(*window, QStringLiteral("optSyori(0)"))->click();
        QVERIFY(!targetBox(*window)->isReadOnly());
        setClipboard(m_ishB);
        answerer.press(QMessageBox::Yes);
        // The checkbox is not clicked again: choosing restore mode alone makes the window read the
        // clipboard and notice that B has replaced A.
        control<QRadioButton>(*window, QStringLiteral("optSyori(1)"))->click();

        QCOMPARE(answerer.seen().size(), 1);
        QCOMPARE(answerer.seen().front().text, kChanged);
        QCOMPARE(answerer.unexpected(), 0);
        expectClipboardMode(*window, m_ishB);
    }

    void aLinkInPlaceOfTheTempFileIsNotFollowed()
    {
        setClipboard(m_ishA);
        auto window = restoreWindow();
        const QString victim = m_dir.filePath(QStringLiteral("victim.txt"));
        QVERIFY(inputs::writeFile(victim, "not yours\n"));
        // QFile::link() fails when the name is taken, so any existing file has to go first.
        QFile::remove(window->tempFile());
        QVERIFY(QFile::link(victim, window->tempFile()));

        ModalAnswerer answerer;
        answerer.press(QMessageBox::Ok);
        clipboardBox(*window)->click();

        QCOMPARE(answerer.seen().size(), 1);
        const SeenBox &report = answerer.seen().front();
        // Compares only the text up to the error code, so the test does not depend on which code
        // is reported.
        QVERIFY2(report.text.startsWith(QStringLiteral(
                     "クリップボードから復元オプションによる処理でエラーが発生しました。\r\n\r\n> ｴﾗｰｺｰﾄﾞ(")),
                 qPrintable(report.text));
        QCOMPARE(report.title, QStringLiteral("クリップボード処理エラー"));
        QCOMPARE(report.icon, QMessageBox::Critical);
        QCOMPARE(answerer.unexpected(), 0);
        // Writing through the link would have changed this file, and replacing the link would fail
        // the check after it.
        QCOMPARE(inputs::readFile(victim), QByteArray("not yours\n"));
        QVERIFY(QFileInfo(window->tempFile()).isSymLink());
        // Removes the link, not the file it points to, and frees the name for other windows.
        QFile::remove(window->tempFile());
    }
};

QTEST_MAIN(ClipboardTest)
#include "tst_clipboard.moc"

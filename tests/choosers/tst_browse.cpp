#include "FileDialogDriver.h"
#include "MainWindowFixture.h"
#include "ModalAnswerer.h"
#include "app/frmMain.h"
#include "platform/Locale.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// What a file dialog showed while it was open.
struct SeenDialog
{
    QString title;
    QStringList captions;
    QStringList firstListing;
    QStringList allListing;
    bool listedFirst = false;
    bool listedAll = false;
};

class BrowseTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    const QStringList m_everything{QStringLiteral("B.LZH"), QStringLiteral("D.ISH"), QStringLiteral("a.lzh"),
                                   QStringLiteral("c.ish"), QStringLiteral("e.txt"), QStringLiteral("noext"),
                                   QStringLiteral("sub")};

    // Records the dialog, waits for its first and its last filter's listings, then chooses `name`.
    static void inspectAndChoose(ModalAnswerer &answerer, SeenDialog &seen, const QStringList &firstExpected,
                                 const QStringList &allExpected, const QString &name)
    {
        answerer.handle([&seen, firstExpected, allExpected, name](QWidget *window) {
            auto *dialog = qobject_cast<QFileDialog *>(window);
            if (!dialog) {
                window->close();
                return;
            }
            seen.title = dialog->windowTitle();
            seen.captions = FileDialogDriver::filterCaptions(dialog);
            seen.listedFirst = FileDialogDriver::waitForListing(dialog, firstExpected, &seen.firstListing);
            dialog->selectNameFilter(dialog->nameFilters().constLast());
            seen.listedAll = FileDialogDriver::waitForListing(dialog, allExpected, &seen.allListing);
            dialog->selectNameFilter(dialog->nameFilters().constFirst());
            FileDialogDriver::choose(dialog, name);
        });
    }

private slots:
    void initTestCase()
    {
        platform::useUtf8Locale();
        QVERIFY(m_dir.isValid());
        for (const QString &name : m_everything) {
            if (name == QLatin1String("sub")) {
                QVERIFY(QDir(m_dir.path()).mkdir(name));
                continue;
            }
            QFile file(m_dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("x");
        }
        // The dialog opens in the current folder.
        QVERIFY(QDir::setCurrent(m_dir.path()));
    }

    void targetDialogFollowsTheMode_data()
    {
        QTest::addColumn<bool>("restore");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<QStringList>("firstListing");
        QTest::addColumn<QString>("choice");
        QTest::newRow("create") << false << QStringLiteral("ISH形式作成対象ファイルを選択")
                                << QStringList{QStringLiteral("LHA圧縮ﾌｧｲﾙ (*.lzh)"), QStringLiteral("All Files (*.*)")}
                                << QStringList{QStringLiteral("B.LZH"), QStringLiteral("a.lzh"), QStringLiteral("sub")}
                                << QStringLiteral("B.LZH");
        QTest::newRow("restore") << true << QStringLiteral("ISH形式復元対象ファイルを選択")
                                 << QStringList{QStringLiteral("ISH形式ﾌｧｲﾙ (*.ish)"),
                                                QStringLiteral("All Files (*.*)")}
                                 << QStringList{QStringLiteral("D.ISH"), QStringLiteral("c.ish"), QStringLiteral("sub")}
                                 << QStringLiteral("D.ISH");
    }

    void targetDialogFollowsTheMode()
    {
        QFETCH(bool, restore);
        QFETCH(QString, title);
        QFETCH(QStringList, captions);
        QFETCH(QStringList, firstListing);
        QFETCH(QString, choice);
        ModalAnswerer answerer;
        auto window = guitest::shownWindow();
        if (restore)
            QTest::mouseClick(window->optSyori[1], Qt::LeftButton);
        QVERIFY(window->optSyori[restore ? 1 : 0]->isChecked());

        SeenDialog seen;
        inspectAndChoose(answerer, seen, firstListing, m_everything, choice);
        QTest::mouseClick(window->cmdBrowseFile, Qt::LeftButton);

        QCOMPARE(answerer.pending(), 0);
        QCOMPARE(answerer.unexpected(), 0);
        QCOMPARE(seen.title, title);
        QCOMPARE(seen.captions, captions);
        QVERIFY2(seen.listedFirst, qPrintable(seen.firstListing.join(u',')));
        QVERIFY2(seen.listedAll, qPrintable(seen.allListing.join(u',')));
        QCOMPARE(window->txtInputFile->text(), m_dir.filePath(choice));
        QCOMPARE(window->focusWidget(), window->txtInputFile);
        QCOMPARE(window->txtInputFile->cursorPosition(), int(window->txtInputFile->text().size()));
    }

    void appendDialogChoosesTheAppendFile()
    {
        ModalAnswerer answerer;
        auto window = guitest::shownWindow();
        QTest::mouseClick(window->chkAppendFile, Qt::LeftButton);
        QVERIFY(window->cmdAppendFile->isVisible());

        SeenDialog seen;
        inspectAndChoose(answerer, seen,
                         QStringList{QStringLiteral("D.ISH"), QStringLiteral("c.ish"), QStringLiteral("sub")},
                         m_everything, QStringLiteral("c.ish"));
        QTest::mouseClick(window->cmdAppendFile, Qt::LeftButton);

        QCOMPARE(answerer.unexpected(), 0);
        QCOMPARE(seen.title, QStringLiteral("ISH形式追加先ファイルを選択"));
        QCOMPARE(seen.captions,
                 (QStringList{QStringLiteral("ISH形式ﾌｧｲﾙ (*.ish)"), QStringLiteral("All Files (*.*)")}));
        QVERIFY2(seen.listedFirst, qPrintable(seen.firstListing.join(u',')));
        QVERIFY2(seen.listedAll, qPrintable(seen.allListing.join(u',')));
        QCOMPARE(window->txtAppendFile->text(), m_dir.filePath(QStringLiteral("c.ish")));
        QCOMPARE(window->txtInputFile->text(), QString());
        QCOMPARE(window->focusWidget(), window->txtAppendFile);
        QCOMPARE(window->txtAppendFile->cursorPosition(), int(window->txtAppendFile->text().size()));
    }

    void cancelLeavesTheTextButMovesTheFocus_data()
    {
        QTest::addColumn<bool>("append");
        QTest::newRow("target file") << false;
        QTest::newRow("append file") << true;
    }

    void cancelLeavesTheTextButMovesTheFocus()
    {
        QFETCH(bool, append);
        ModalAnswerer answerer;
        auto window = guitest::shownWindow();
        if (append)
            QTest::mouseClick(window->chkAppendFile, Qt::LeftButton);
        QLineEdit *box = append ? window->txtAppendFile : window->txtInputFile;
        QPushButton *button = append ? window->cmdAppendFile : window->cmdBrowseFile;
        const QString kept = m_dir.filePath(QStringLiteral("kept.ish"));
        box->setText(kept);
        box->setCursorPosition(0);
        window->txtTitleLine->setFocus(Qt::TabFocusReason);
        QCOMPARE(window->focusWidget(), window->txtTitleLine);

        QString title;
        answerer.handle([&title](QWidget *dialog) {
            title = dialog->windowTitle();
            FileDialogDriver::choose(qobject_cast<QFileDialog *>(dialog), QString());
        });
        QTest::mouseClick(button, Qt::LeftButton);

        QCOMPARE(answerer.unexpected(), 0);
        QVERIFY(!title.isEmpty());
        QCOMPARE(box->text(), kept);
        QCOMPARE(window->focusWidget(), box);
        QCOMPARE(box->cursorPosition(), int(kept.size()));
    }

    // The dialog gives back any name typed into it, one of a file that does not exist yet too:
    // the append file is created by the run.
    void aNewNameIsChosenToo_data()
    {
        QTest::addColumn<bool>("append");
        QTest::newRow("append file") << true;
        QTest::newRow("target file") << false;
    }

    void aNewNameIsChosenToo()
    {
        QFETCH(bool, append);
        ModalAnswerer answerer;
        auto window = guitest::shownWindow();
        if (append)
            QTest::mouseClick(window->chkAppendFile, Qt::LeftButton);
        const QString fresh = m_dir.filePath(QStringLiteral("fresh.ish"));
        QVERIFY(!QFile::exists(fresh));
        answerer.handle(
            [fresh](QWidget *dialog) { FileDialogDriver::choose(qobject_cast<QFileDialog *>(dialog), fresh); });
        QTest::mouseClick(append ? window->cmdAppendFile : window->cmdBrowseFile, Qt::LeftButton);
        QCOMPARE(answerer.unexpected(), 0);
        QCOMPARE(answerer.pending(), 0);
        QCOMPARE((append ? window->txtAppendFile : window->txtInputFile)->text(), fresh);
        QVERIFY(!QFile::exists(fresh));
    }

    // The dialog holds the window's activation; the focus it sends into the target box on closing
    // still leaves the append box, whose name gets its extension.
    void closingTheDialogLeavesTheAppendBox()
    {
        ModalAnswerer answerer;
        auto window = guitest::shownWindow();
        QTest::mouseClick(window->chkAppendFile, Qt::LeftButton);
        guitest::activate(*window);
        window->txtAppendFile->setFocus(Qt::MouseFocusReason);
        QTest::keyClicks(window->txtAppendFile, QStringLiteral("ALL"));
        answerer.handle([](QWidget *dialog) { FileDialogDriver::choose(qobject_cast<QFileDialog *>(dialog), {}); });
        QTest::keyClick(window->txtAppendFile, Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(answerer.pending(), 0);
        QCOMPARE(answerer.unexpected(), 0);
        QCOMPARE(window->focusWidget(), window->txtInputFile);
        QCOMPARE(window->txtAppendFile->text(), QStringLiteral("ALL.ish"));
    }

    void appendBoxAddsIshToANameWithoutExtension_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("bare name") << QStringLiteral("ALL") << QStringLiteral("ALL.ish");
        QTest::newRow("upper-case extension") << QStringLiteral("ALL.ISH") << QStringLiteral("ALL.ISH");
        QTest::newRow("other extension") << QStringLiteral("notes.txt") << QStringLiteral("notes.txt");
        QTest::newRow("ends in a dot") << QStringLiteral("name.") << QStringLiteral("name..ish");
        QTest::newRow("dot in a Windows folder")
            << QStringLiteral("C:\\OLD.V2\\ALL") << QStringLiteral("C:\\OLD.V2\\ALL");
        QTest::newRow("dot in a folder") << QStringLiteral("/tmp/old.v2/all") << QStringLiteral("/tmp/old.v2/all");
        QTest::newRow("path without a dot") << QStringLiteral("/tmp/archive") << QStringLiteral("/tmp/archive.ish");
        QTest::newRow("empty") << QString() << QString();
    }

    void appendBoxAddsIshToANameWithoutExtension()
    {
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        ModalAnswerer answerer;
        auto window = guitest::shownWindow();
        QTest::mouseClick(window->chkAppendFile, Qt::LeftButton);
        window->txtAppendFile->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(window->txtAppendFile, typed);
        QCOMPARE(window->txtAppendFile->text(), typed);
        // Leaving the box is what adds the extension.
        QTest::keyClick(window->txtAppendFile, Qt::Key_Tab);
        QVERIFY(window->focusWidget() != window->txtAppendFile);
        QCOMPARE(window->txtAppendFile->text(), expected);
        // Coming back and leaving again adds nothing more.
        window->txtAppendFile->setFocus(Qt::TabFocusReason);
        window->txtTitleLine->setFocus(Qt::TabFocusReason);
        QCOMPARE(window->txtAppendFile->text(), expected);
        QCOMPARE(answerer.unexpected(), 0);
    }
};

QTEST_MAIN(BrowseTest)
#include "tst_browse.moc"

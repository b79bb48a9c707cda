/*
 * Drives the folder chooser with real widget events over a temporary directory tree and checks
 * what the user would see and what the process keeps. Work is made the current directory before
 * each test, and a chooser opens there. A test then clicks or types in the chooser and compares
 * its path, its drive, the main window's output box and the process's current directory. Modal
 * dialogs block the call that opens them, so their answers are queued beforehand. The current
 * directory and the connected network folders are process-wide state that passes from test to
 * test; only the former is reset.
 */
#include "FileDialogDriver.h"
#include "MainWindowFixture.h"
#include "ModalAnswerer.h"
#include "app/frmMain.h"
#include "choosers/frmFolder.h"
#include "platform/Locale.h"
#include "platform/Twips.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <memory>

class FolderTest : public QObject
{
    Q_OBJECT

private:
    // Holds the folders that the tests open, and deletes them together with the test object.
    // Creation can fail without an exception, so initTestCase checks isValid first.
    QTemporaryDir m_dir;
    // Full path of work, set once in initTestCase; the tests compare against it as the folder a
    // chooser starts in.
    QString m_start;

    // The path is cleaned because the tests compare paths as plain strings. It need not exist: the
    // "gone" row uses this to name a missing volume.
    QString fixture(const QString &name) const { return QDir::cleanPath(m_dir.filePath(name)); }

    // Finds a folder by the full path stored in the item's user data, not by its visible text. The
    // match is exact. A null result means the folder is not listed, which some tests assert on
    // purpose.
    static QTreeWidgetItem *itemFor(QTreeWidget *list, const QString &path)
    {
        // The iterator descends into child items, so ancestors and nested folders are found as
        // well as top-level ones.
        for (QTreeWidgetItemIterator it(list); *it; ++it) {
            if ((*it)->data(0, Qt::UserRole).toString() == path)
                return *it;
        }
        return nullptr;
    }

    // Opening a folder changes what the list shows, so tests look items up again afterwards
    // instead of reusing pointers.
    static void doubleClick(QTreeWidget *list, QTreeWidgetItem *item)
    {
        const QPoint centre = list->visualItemRect(item).center();
        // The view accepts a double click only on the item that was pressed last, so a plain click
        // has to come first. Both go to the viewport, because visualItemRect gives viewport
        // coordinates.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, centre);
    }

    static QStringList driveRoots(const frmFolder &folder)
    {
        // Keeps the order of the drive box, since one test relies on the root being first, and
        // reads the item data that holds the path.
        QStringList roots;
        for (int i = 0; i < folder.drvOutputDrive->count(); ++i)
            roots.append(folder.drvOutputDrive->itemData(i).toString());
        return roots;
    }

private slots:
    void initTestCase()
    {
        platform::useUtf8Locale();
        QVERIFY(m_dir.isValid());
        // mkpath creates the parents too, so "work/beta/inner" also yields work and beta. The
        // folders volume and net/share lie outside work, so they can play a second drive and a
        // network folder.
        for (const char *name : {"work/alpha", "work/beta/inner", "volume/top", "net/share"})
            QVERIFY(QDir(m_dir.path()).mkpath(QString::fromLatin1(name)));
        // An existing path that is not a folder, for the row that expects error 76 rather than 53.
        QFile plain(fixture(QStringLiteral("plain-file")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        m_start = fixture(QStringLiteral("work"));
    }

    // Qt Test calls this before each test function and each data row. Choosers change the
    // process's current directory, so without the reset a test would start where the previous one
    // ended.
    void init() { QVERIFY(QDir::setCurrent(m_start)); }

    void designPlacesAndTexts()
    {
        auto window = guitest::shownWindow();
        frmFolder folder(window->txtOutputFolder, window.get());
        folder.show();
        QCOMPARE(folder.objectName(), QStringLiteral("frmFolder"));
        QCOMPARE(folder.windowTitle(), QStringLiteral("ﾌｫﾙﾀﾞ参照"));
        // Expected sizes pass through the same twips conversion as the design values, so no pixel
        // count is fixed here.
        QCOMPARE(folder.size(), platform::twipsToPixels(QSize(5025, 4575)));
        // Equal minimum and maximum sizes mean that the user cannot resize the window.
        QCOMPARE(folder.minimumSize(), folder.maximumSize());
        QVERIFY(!(folder.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QVERIFY(!folder.windowIcon().isNull());
        QCOMPARE(folder.lblOutputDrive->text(), QStringLiteral("ドライブ"));
        QCOMPARE(folder.lblOutputFolder->text(), QStringLiteral("フォルダ"));
        QCOMPARE(folder.cmdOK->text(), QStringLiteral("OK"));
        QCOMPARE(folder.cmdOK->toolTip(), QStringLiteral("選択されているﾌｫﾙﾀﾞを確定します"));
        QCOMPARE(folder.cmdCancel->text(), QStringLiteral("ｷｬﾝｾﾙ"));
        QCOMPARE(folder.cmdCancel->toolTip(), QStringLiteral("ﾌｫﾙﾀﾞを選択せずに閉じます"));
        QCOMPARE(folder.cmdNetwork->text(), QStringLiteral("ﾈｯﾄﾜｰｸ"));
        QCOMPARE(folder.cmdNetwork->toolTip(), QStringLiteral("ﾈｯﾄﾜｰｸﾄﾞﾗｲﾌﾞの割当ﾀﾞｲｱﾛｸﾞを表示します"));
        QCOMPARE(folder.drvOutputDrive->geometry(), platform::twipsToPixels(120, 360, 3315, 300));
        QCOMPARE(folder.dirOutputFolder->geometry(), platform::twipsToPixels(120, 960, 3315, 3450));
        QCOMPARE(folder.cmdNetwork->geometry(), platform::twipsToPixels(3720, 1500, 1095, 315));
        // Only the horizontal centre is compared; the vertical position is left open. The
        // rectangle starts at 0,0, so the check takes the primary screen to begin there.
        const QSize screen = QGuiApplication::primaryScreen()->size();
        QCOMPARE(folder.frameGeometry().center().x(), QRect(QPoint(), screen).center().x());
    }

    void drivesListTheRootFirstAndTheCurrentOne()
    {
        auto window = guitest::shownWindow();
        frmFolder folder(window->txtOutputFolder, window.get());
        const QStringList roots = driveRoots(folder);
        QVERIFY(!roots.isEmpty());
        QCOMPARE(roots.first(), QStringLiteral("/"));
        QCOMPARE(roots.count(QStringLiteral("/")), 1);
        // The mounts differ between machines, so the expected drive is worked out from the listed
        // roots: "/" unless a longer root holds work.
        QCOMPARE(folder.drive(), platform::volumeOf(m_start, roots));
        QCOMPARE(folder.path(), m_start);
    }

    void okWithoutTouchingChoosesTheCurrentDirectory()
    {
        auto window = guitest::shownWindow();
        // Focus starts in another box, so finding it in the output box later proves that OK moved
        // it.
        window->txtInputFile->setFocus(Qt::TabFocusReason);
        frmFolder folder(window->txtOutputFolder, window.get());
        folder.show();
        QTest::mouseClick(folder.cmdOK, Qt::LeftButton);
        QVERIFY(!folder.isVisible());
        QCOMPARE(window->txtOutputFolder->text(), m_start);
        QCOMPARE(window->focusWidget(), window->txtOutputFolder);
        QCOMPARE(window->txtOutputFolder->cursorPosition(), int(m_start.size()));
    }

    void doubleClickOpensAndOkChoosesTheOpenDirectory()
    {
        auto window = guitest::shownWindow();
        frmFolder folder(window->txtOutputFolder, window.get());
        folder.show();
        QTreeWidgetItem *beta = itemFor(folder.dirOutputFolder, fixture(QStringLiteral("work/beta")));
        QVERIFY(beta);
        doubleClick(folder.dirOutputFolder, beta);
        QCOMPARE(folder.path(), fixture(QStringLiteral("work/beta")));
        QVERIFY(itemFor(folder.dirOutputFolder, fixture(QStringLiteral("work/beta/inner"))));
        // Alpha is a sibling of beta. Once beta is open, the list shows the subfolders of beta and
        // no longer those of work.
        QVERIFY(!itemFor(folder.dirOutputFolder, fixture(QStringLiteral("work/alpha"))));
        // Only highlighting a folder does not open it: OK takes the open one.
        QTreeWidgetItem *inner = itemFor(folder.dirOutputFolder, fixture(QStringLiteral("work/beta/inner")));
        QTest::mouseClick(folder.dirOutputFolder->viewport(), Qt::LeftButton, {},
                          folder.dirOutputFolder->visualItemRect(inner).center());
        QCOMPARE(folder.dirOutputFolder->currentItem(), inner);
        QTest::mouseClick(folder.cmdOK, Qt::LeftButton);
        QCOMPARE(window->txtOutputFolder->text(), fixture(QStringLiteral("work/beta")));
        QCOMPARE(QDir::currentPath(), fixture(QStringLiteral("work/beta")));
    }

    void doubleClickOnAnAncestorGoesUp()
    {
        auto window = guitest::shownWindow();
        // This has to precede the constructor, because the chooser takes its starting folder from
        // the current directory.
        QVERIFY(QDir::setCurrent(fixture(QStringLiteral("work/beta/inner"))));
        frmFolder folder(window->txtOutputFolder, window.get());
        folder.show();
        QTreeWidgetItem *work = itemFor(folder.dirOutputFolder, m_start);
        QVERIFY(work);
        doubleClick(folder.dirOutputFolder, work);
        QCOMPARE(folder.path(), m_start);
        QVERIFY(itemFor(folder.dirOutputFolder, fixture(QStringLiteral("work/alpha"))));
    }

    void cancelLeavesTheBoxAndFocusesIt()
    {
        auto window = guitest::shownWindow();
        window->txtOutputFolder->setText(QStringLiteral("/kept"));
        // The cursor starts at 0 so that the later check for 5, the length of "/kept", shows that
        // Cancel moved it to the end.
        window->txtOutputFolder->setCursorPosition(0);
        window->txtInputFile->setFocus(Qt::TabFocusReason);
        frmFolder folder(window->txtOutputFolder, window.get());
        folder.show();
        doubleClick(folder.dirOutputFolder, itemFor(folder.dirOutputFolder, fixture(QStringLiteral("work/alpha"))));
        QTest::mouseClick(folder.cmdCancel, Qt::LeftButton);
        QVERIFY(!folder.isVisible());
        QCOMPARE(window->txtOutputFolder->text(), QStringLiteral("/kept"));
        QCOMPARE(window->focusWidget(), window->txtOutputFolder);
        QCOMPARE(window->txtOutputFolder->cursorPosition(), 5);
        // Alpha was opened before Cancel, yet the process must end up in work. After OK, by
        // contrast, the opened folder is the current directory.
        QCOMPARE(QDir::currentPath(), m_start);
    }

    void closeBoxWritesNothingAndMovesNoFocus()
    {
        auto window = guitest::shownWindow();
        window->txtOutputFolder->setText(QStringLiteral("/kept"));
        window->txtInputFile->setFocus(Qt::TabFocusReason);
        frmFolder folder(window->txtOutputFolder, window.get());
        folder.show();
        QVERIFY(folder.close());
        QCOMPARE(window->txtOutputFolder->text(), QStringLiteral("/kept"));
        // Unlike Cancel, closing the window leaves the focus where it was.
        QCOMPARE(window->focusWidget(), window->txtInputFile);
    }

    void changingTheDriveOpensItsFolderAndMakesItCurrent()
    {
        auto window = guitest::shownWindow();
        const QString volume = fixture(QStringLiteral("volume"));
        // The third argument supplies the drive list, which lets an ordinary temporary folder act
        // as a second drive. It is captured by value, so the function does not depend on the local
        // variable.
        frmFolder folder(window->txtOutputFolder, window.get(), [volume] {
            return QStringList{QStringLiteral("/"), volume};
        });
        folder.show();
        // Work is not inside volume, so of the two roots only "/" holds it.
        QCOMPARE(folder.drive(), QStringLiteral("/"));
        folder.drvOutputDrive->setFocus(Qt::TabFocusReason);
        folder.drvOutputDrive->setCurrentIndex(1);
        QCOMPARE(folder.drive(), volume);
        QCOMPARE(folder.path(), volume);
        QVERIFY(itemFor(folder.dirOutputFolder, fixture(QStringLiteral("volume/top"))));
        // A drive change moves the process's current directory at once, without waiting for OK.
        QCOMPARE(QDir::currentPath(), volume);
        // The root volume comes back at the folder last current on it.
        folder.drvOutputDrive->setCurrentIndex(0);
        QCOMPARE(folder.path(), m_start);
        QTest::mouseClick(folder.cmdOK, Qt::LeftButton);
        QCOMPARE(window->txtOutputFolder->text(), m_start);
    }

    void aVolumeThatCannotBeReadIsReportedAndThePreviousReturns_data()
    {
        // The test body fetches these columns by name and type, so the names and types must match
        // its QFETCH lines. The body runs once per row.
        QTest::addColumn<QString>("volume");
        QTest::addColumn<QString>("report");
        QTest::newRow("a file, not a folder")
            << QStringLiteral("plain-file")
            << QStringLiteral("ドライブの変更に失敗しました。\r\n\r\n> ｴﾗｰｺｰﾄﾞ(76)パスが見つかりません。");
        QTest::newRow("gone") << QStringLiteral("unmounted")
                              << QStringLiteral(
                                     "ドライブの変更に失敗しました。\r\n\r\n> ｴﾗｰｺｰﾄﾞ(53)ファイルが見つかりません。");
    }

    void aVolumeThatCannotBeReadIsReportedAndThePreviousReturns()
    {
        QFETCH(QString, volume);
        QFETCH(QString, report);
        const QString broken = fixture(volume);
        ModalAnswerer answerer;
        auto window = guitest::shownWindow();
        frmFolder folder(window->txtOutputFolder, window.get(), [broken] {
            return QStringList{QStringLiteral("/"), broken};
        });
        folder.show();
        folder.drvOutputDrive->setFocus(Qt::TabFocusReason);
        // The answer is queued first because the message box opens while setCurrentIndex is still
        // running.
        answerer.press(QMessageBox::Ok);
        folder.drvOutputDrive->setCurrentIndex(1);

        QCOMPARE(answerer.seen().size(), 1);
        QCOMPARE(answerer.seen().at(0).text, report);
        QCOMPARE(answerer.seen().at(0).title, QStringLiteral("実行時エラー"));
        QCOMPARE(answerer.seen().at(0).icon, QMessageBox::Critical);
        QCOMPARE(answerer.seen().at(0).buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(answerer.unexpected(), 0);
        // After the failed change the drive box, the path, the folder list and the current
        // directory must all agree on the old volume again; OK then still yields work.
        QCOMPARE(folder.drive(), QStringLiteral("/"));
        QCOMPARE(folder.path(), m_start);
        QVERIFY(itemFor(folder.dirOutputFolder, fixture(QStringLiteral("work/alpha"))));
        QCOMPARE(QDir::currentPath(), m_start);
        QTest::mouseClick(folder.cmdOK, Qt::LeftButton);
        QCOMPARE(window->txtOutputFolder->text(), m_start);
    }

    void networkAddsTheChosenFolderToTheDrives()
    {
        ModalAnswerer answerer;
        auto window = guitest::shownWindow();
        frmFolder folder(window->txtOutputFolder, window.get());
        folder.show();
        const QString share = fixture(QStringLiteral("net/share"));
        // Without this check the later one would prove nothing, since the share could have been
        // listed from the start.
        QVERIFY(!driveRoots(folder).contains(share));
        const QString before = folder.drive();

        answerer.handle(
            [share](QWidget *dialog) { FileDialogDriver::choose(qobject_cast<QFileDialog *>(dialog), share); });
        QTest::mouseClick(folder.cmdNetwork, Qt::LeftButton);
        QCOMPARE(answerer.unexpected(), 0);
        QVERIFY2(driveRoots(folder).contains(share), qPrintable(driveRoots(folder).join(u',')));
        // Connecting a folder only adds an entry; the selected drive stays the same.
        QCOMPARE(folder.drive(), before);

        // The connection lasts: the next opening lists it too, and it can be chosen.
        frmFolder again(window->txtOutputFolder, window.get());
        again.show();
        // The position of the share depends on the machine's other mounts, so it is looked up by
        // its path; findData gives -1 when it is absent.
        const int index = again.drvOutputDrive->findData(share);
        QVERIFY(index >= 0);
        again.drvOutputDrive->setCurrentIndex(index);
        QCOMPARE(again.path(), share);
    }

    void cancelledNetworkDialogStillRefreshes()
    {
        ModalAnswerer answerer;
        auto window = guitest::shownWindow();
        frmFolder folder(window->txtOutputFolder, window.get());
        folder.show();
        // The share connected by the preceding test may still be listed, so the comparison is with
        // the list as it stands now, not with a fixed one.
        const QStringList before = driveRoots(folder);
        answerer.handle([](QWidget *dialog) { FileDialogDriver::choose(qobject_cast<QFileDialog *>(dialog), {}); });
        QTest::mouseClick(folder.cmdNetwork, Qt::LeftButton);
        QCOMPARE(answerer.unexpected(), 0);
        // No handler left over means that the dialog really opened and used the answer.
        QCOMPARE(answerer.pending(), 0);
        QCOMPARE(driveRoots(folder), before);
    }

    // Enter in the folder list opens the highlighted folder, as a double click does; no button of
    // the chooser is a default button that Enter would press.
    void enterOpensTheHighlightedFolder()
    {
        auto window = guitest::shownWindow();
        frmFolder folder(window->txtOutputFolder, window.get());
        folder.show();
        QVERIFY(QTest::qWaitForWindowExposed(&folder));
        for (QPushButton *button : folder.findChildren<QPushButton *>())
            QVERIFY2(!button->isDefault() && !button->autoDefault(), qPrintable(button->objectName()));
        const QString beta = fixture(QStringLiteral("work/beta"));
        QTreeWidgetItem *item = itemFor(folder.dirOutputFolder, beta);
        QVERIFY(item);
        folder.dirOutputFolder->setFocus(Qt::TabFocusReason);
        // Making the item current only highlights it; the folder is opened by the key press that
        // follows.
        folder.dirOutputFolder->setCurrentItem(item);
        QTest::keyClick(folder.dirOutputFolder, Qt::Key_Return);
        QVERIFY(folder.isVisible());
        QCOMPARE(folder.path(), beta);
        QVERIFY(itemFor(folder.dirOutputFolder, fixture(QStringLiteral("work/beta/inner"))));
        // The empty box and the still visible chooser together show that Enter did not act as OK.
        QCOMPARE(window->txtOutputFolder->text(), QString());
    }

    // After the network dialog the drive list and the folder list show the same volume, also when
    // the one shown has gone meanwhile.
    void aVolumeGoneDuringTheNetworkDialogTakesTheFolderListAlong()
    {
        ModalAnswerer answerer;
        auto window = guitest::shownWindow();
        const QString volume = fixture(QStringLiteral("volume"));
        // Captured by reference below, so the drive list can change while the chooser is open. It
        // is declared before the chooser and therefore outlives it.
        bool gone = false;
        frmFolder folder(window->txtOutputFolder, window.get(), [volume, &gone] {
            return gone ? QStringList{QStringLiteral("/")} : QStringList{QStringLiteral("/"), volume};
        });
        folder.show();
        folder.drvOutputDrive->setCurrentIndex(1);
        QCOMPARE(folder.path(), volume);
        answerer.handle([&gone](QWidget *dialog) {
            // The flag flips while the dialog is open, so the drives read after it no longer
            // include the volume that was showing.
            gone = true;
            FileDialogDriver::choose(qobject_cast<QFileDialog *>(dialog), {});
        });
        QTest::mouseClick(folder.cmdNetwork, Qt::LeftButton);
        QCOMPARE(answerer.unexpected(), 0);
        QCOMPARE(folder.drive(), QStringLiteral("/"));
        // The folder list starts at the drive's root again; the folder stays the current one.
        QCOMPARE(folder.dirOutputFolder->topLevelItem(0)->data(0, Qt::UserRole).toString(), QStringLiteral("/"));
        // The volume has left only the drive list and still exists on disk, so it can remain the
        // current folder although the drive box shows "/".
        QCOMPARE(folder.path(), volume);
        QCOMPARE(QDir::currentPath(), volume);
    }

    void browseFolderButtonOpensTheChooserModally()
    {
        ModalAnswerer answerer;
        auto window = guitest::shownWindow();
        QString name;
        // The click on the browse button returns only after the chooser has closed, so this
        // handler has to note the name and press OK in the meantime.
        answerer.handle([&name](QWidget *dialog) {
            name = dialog->objectName();
            if (auto *ok = dialog->findChild<QPushButton *>(QStringLiteral("cmdOK")))
                ok->click();
        });
        QTest::mouseClick(window->cmdBrowseFolder, Qt::LeftButton);
        QCOMPARE(name, QStringLiteral("frmFolder"));
        QCOMPARE(window->txtOutputFolder->text(), m_start);
        QCOMPARE(window->focusWidget(), window->txtOutputFolder);
        // No chooser may remain as a child of the main window, or each use of the button would add
        // another one.
        QVERIFY(window->findChildren<frmFolder *>().isEmpty());
    }
};

// Creates the application object that widgets need and runs the private slots in order of
// declaration. The moc include below is required because a class with Q_OBJECT is defined in a
// source file.
QTEST_MAIN(FolderTest)
#include "tst_folder.moc"

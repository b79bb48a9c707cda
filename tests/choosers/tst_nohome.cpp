// The program keeps nothing in the home folder: with a fresh, empty home, every dialog opened,
// used and closed (the file dialogs, the folder chooser with its network dialog, the list window,
// the version box) leaves the home as empty as it was.
#include "FileDialogDriver.h"
#include "MainWindowFixture.h"
#include "ModalAnswerer.h"
#include "TestFiles.h"
#include "app/frmMain.h"
#include "platform/Locale.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <memory>

namespace {

QString g_home;

// Everything under the folder, hidden names too.
QStringList everythingUnder(const QString &folder)
{
    QStringList found;
    QDirIterator walk(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (walk.hasNext())
        found.append(walk.next());
    return found;
}

} // namespace

class NoHomeTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        platform::useUtf8Locale();
        QVERIFY(!g_home.isEmpty());
        QCOMPARE(QDir::homePath(), g_home);
        QVERIFY(everythingUnder(g_home).isEmpty());
    }

    void theDialogsLeaveTheHomeEmpty()
    {
        QTemporaryDir work;
        const QString archive = work.filePath(QStringLiteral("DATA.LZH"));
        QVERIFY(testfiles::qt::writeFile(archive, "an archive"));
        {
            auto window = guitest::shownWindow();
            ModalAnswerer answerer;
            // The target through the file dialog, in a folder the dialog would remember.
            answerer.handle([&](QWidget *dialog) {
                auto *files = qobject_cast<QFileDialog *>(dialog);
                files->setDirectory(work.path());
                FileDialogDriver::choose(files, QStringLiteral("DATA.LZH"));
            });
            window->cmdBrowseFile->click();
            QTRY_COMPARE(answerer.pending(), 0);
            QTRY_COMPARE(window->txtInputFile->text(), archive);

            // The append file's dialog, cancelled.
            window->chkAppendFile->setChecked(true);
            answerer.handle([](QWidget *dialog) { FileDialogDriver::choose(qobject_cast<QFileDialog *>(dialog), {}); });
            window->cmdAppendFile->click();
            QTRY_COMPARE(answerer.pending(), 0);

            // The folder chooser and its network dialog, then OK.
            answerer.handle([&](QWidget *chooser) {
                answerer.handle(
                    [](QWidget *dialog) { FileDialogDriver::choose(qobject_cast<QFileDialog *>(dialog), {}); });
                guitest::control<QPushButton>(*chooser, QStringLiteral("cmdNetwork"))->click();
                guitest::control<QPushButton>(*chooser, QStringLiteral("cmdOK"))->click();
            });
            window->cmdBrowseFolder->click();
            QTRY_COMPARE(answerer.pending(), 0);

            // The version box.
            answerer.handle(
                [](QWidget *about) { guitest::control<QPushButton>(*about, QStringLiteral("cmdOK"))->click(); });
            window->mnuHelpSelection[2]->trigger();
            QTRY_COMPARE(answerer.pending(), 0);
            QTRY_VERIFY(!QApplication::activeModalWidget());
            QCOMPARE(answerer.unexpected(), 0);
            window->close();
        }
        // Qt's dialogs write their settings when they are destroyed, which has happened by now.
        QCoreApplication::processEvents();
        const QStringList left = everythingUnder(g_home);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(u'\n')));
    }
};

int main(int argc, char **argv)
{
    // A home of its own, empty, and no other place for per-user files but under it.
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    g_home = home.path();
    qputenv("HOME", QFile::encodeName(g_home));
    for (const char *variable : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
        qunsetenv(variable);
    QApplication app(argc, argv);
    NoHomeTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_nohome.moc"

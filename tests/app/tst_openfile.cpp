// Starting with a file: the target box holds it, in the mode its contents call for, as though the
// user had typed it and left the box. The real library decides what holds ish data.
#include "MainWindowFixture.h"
#include "ModalAnswerer.h"
#include "TestFiles.h"
#include "app/frmMain.h"
#include "platform/Locale.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

using testfiles::qt::readFile;
using testfiles::qt::writeFile;

// An archive and the ish file the ish command makes of it.
bool makeFixtures(const QTemporaryDir &dir)
{
    QByteArray archive;
    for (int i = 0; i < 3000; ++i)
        archive.append(char((i * 131 + 7) % 251));
    if (!writeFile(dir.filePath(QStringLiteral("DATA.LZH")), archive))
        return false;
    return QProcess::execute(QStringLiteral(ISH_COMMAND),
                             {dir.filePath(QStringLiteral("DATA.LZH")), QStringLiteral("/f=") + dir.path(),
                              QStringLiteral("/n"), QStringLiteral("/u")}) == 0;
}

std::unique_ptr<frmMain> startedWith(const QString &file)
{
    auto window = std::make_unique<frmMain>();
    window->setStartFile(file);
    if (!guitest::showExposed(*window))
        qWarning("window not exposed");
    return window;
}

} // namespace

class OpenFileTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        platform::useUtf8Locale();
        QVERIFY(m_dir.isValid());
        QVERIFY(makeFixtures(m_dir));
    }

    void startsWithTheFileInTheModeItCallsFor_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("restore");
        QTest::newRow("ish file") << QStringLiteral("DATA.ish") << true;
        QTest::newRow("archive") << QStringLiteral("DATA.LZH") << false;
    }

    void startsWithTheFileInTheModeItCallsFor()
    {
        QFETCH(QString, name);
        QFETCH(bool, restore);
        const QString file = m_dir.filePath(name);
        ModalAnswerer answerer;
        auto window = startedWith(file);
        QTRY_COMPARE(window->txtInputFile->text(), file);
        QCOMPARE(window->optSyori[1]->isChecked(), restore);
        QCOMPARE(window->lastInputFile(restore ? 1 : 0), file);
        QCOMPARE(window->lastInputFile(restore ? 0 : 1), QString());
        if (restore) {
            // The list was read as leaving the box reads it.
            QVERIFY2(window->fileListText().contains(QStringLiteral("\nDATA.LZH\n")),
                     qPrintable(window->fileListText()));
            QVERIFY(window->chkDecodeFile->isEnabled());
            QVERIFY(window->cmdIshView->isEnabled());
            QVERIFY(window->fraSameFile->isVisible());
        } else {
            QVERIFY(window->fileListText().isEmpty());
            QVERIFY(window->fraOS->isVisible());
        }
        QCOMPARE(answerer.unexpected(), 0);
        QVERIFY(answerer.seen().isEmpty());
    }

    void aMissingFileIsReportedAsTheBoxWouldReportIt()
    {
        const QString file = m_dir.filePath(QStringLiteral("nothere.lzh"));
        ModalAnswerer answerer;
        answerer.press(QMessageBox::Ok);
        auto window = startedWith(file);
        QTRY_COMPARE(answerer.seen().size(), 1);
        QCOMPARE(answerer.seen()[0].text, QStringLiteral("指定された対象ファイル\r\n%1 は存在しません").arg(file));
        QCOMPARE(answerer.seen()[0].title, QStringLiteral("ファイルエラー"));
        QCOMPARE(answerer.seen()[0].icon, QMessageBox::Warning);
        QVERIFY(window->optSyori[0]->isChecked());
        QCOMPARE(window->txtInputFile->text(), file);
        QCOMPARE(window->lastInputFile(0), QString());
        QCOMPARE(answerer.unexpected(), 0);
    }

    // Opened from a file manager, the program works where the file lies: a restore without an
    // output folder writes beside the ish file, wherever the program was started. A target typed
    // afterwards leaves the folder as it is.
    void aRestoreWithoutAnOutputFolderWritesBesideTheIshFile()
    {
        QTemporaryDir beside;
        QTemporaryDir elsewhere;
        const QString ish = beside.filePath(QStringLiteral("DATA.ish"));
        QVERIFY(QFile::copy(m_dir.filePath(QStringLiteral("DATA.ish")), ish));
        const QString started = QDir::currentPath();
        QVERIFY(QDir::setCurrent(elsewhere.path()));
        const auto back = qScopeGuard([&started] { QDir::setCurrent(started); });
        ModalAnswerer answerer;
        answerer.letPass(QStringLiteral("ish32Progress"));
        answerer.press(QMessageBox::Ok);
        auto window = startedWith(ish);
        QTRY_COMPARE(window->txtInputFile->text(), ish);
        QVERIFY(window->optSyori[1]->isChecked());
        const QString workedIn = QDir::currentPath();

        window->cmdExcute->click();
        QTRY_COMPARE(answerer.seen().size(), 1);
        const QByteArray restored = readFile(beside.filePath(QStringLiteral("DATA.LZH")));
        const bool nothingElsewhere = QDir(elsewhere.path()).isEmpty();

        window->txtInputFile->setFocus();
        window->txtInputFile->setText(m_dir.filePath(QStringLiteral("DATA.ish")));
        window->txtOutputFolder->setFocus();
        const QString afterTyping = QDir::currentPath();

        QCOMPARE(workedIn, QDir(beside.path()).canonicalPath());
        QCOMPARE(answerer.seen().front().title, QStringLiteral("正常終了"));
        QVERIFY2(answerer.seen().front().text.contains(QDir(beside.path()).canonicalPath() + u'/'),
                 qPrintable(answerer.seen().front().text));
        QCOMPARE(restored, readFile(m_dir.filePath(QStringLiteral("DATA.LZH"))));
        QVERIFY(nothingElsewhere);
        QCOMPARE(window->lastInputFile(1), m_dir.filePath(QStringLiteral("DATA.ish")));
        QCOMPARE(afterTyping, workedIn);
        QCOMPARE(answerer.unexpected(), 0);
    }

    // A file named .ish that holds no ish data opens in create mode; its ish file would be the file
    // itself, so 実行 refuses it with a message instead of asking the library to replace it.
    void aFileNamedIshWithoutIshDataIsNotEncodedOverItself()
    {
        QTemporaryDir dir;
        // Started in the file's folder, as `fumibako note.ish` is typed.
        const QString started = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        const auto back = qScopeGuard([&started] { QDir::setCurrent(started); });
        const QString note = dir.filePath(QStringLiteral("note.ish"));
        const QByteArray text = "a note of my own, no ish data in it\n";
        QVERIFY(writeFile(note, text));
        ModalAnswerer answerer;
        answerer.letPass(QStringLiteral("ish32Progress"));
        answerer.press(QMessageBox::Ok);
        answerer.press(QMessageBox::Ok);
        auto window = startedWith(note);
        QTRY_COMPARE(window->txtInputFile->text(), note);
        QVERIFY(window->optSyori[0]->isChecked());

        window->cmdExcute->click();
        QTRY_COMPARE(answerer.seen().size(), 1);
        QCOMPARE(answerer.seen()[0].title, QStringLiteral("対象ファイルエラー"));
        QCOMPARE(answerer.seen()[0].icon, QMessageBox::Warning);
        QVERIFY2(answerer.seen()[0].text.contains(note), qPrintable(answerer.seen()[0].text));
        QCOMPARE(readFile(note), text);
        QTRY_COMPARE(window->focusWidget(), window->txtInputFile);

        // Into another folder it is encoded as any file is, and stays as it was.
        const QString out = dir.filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(out));
        window->txtOutputFolder->setText(out);
        window->cmdExcute->click();
        QTRY_COMPARE(answerer.seen().size(), 2);
        QCOMPARE(answerer.seen()[1].title, QStringLiteral("正常終了"));
        QVERIFY(QFile::exists(out + QStringLiteral("/note.ish")));
        QCOMPARE(readFile(note), text);
        QCOMPARE(answerer.unexpected(), 0);
    }

    void theProgramRefusesWhatIsNoFile_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("two files") << QStringList{QStringLiteral("a.ish"), QStringLiteral("b.ish")}
                                   << QStringLiteral("fumibako: takes one file; also given 'b.ish'\n");
        QTest::newRow("unknown option") << QStringList{QStringLiteral("--bogus")}
                                        << QStringLiteral("fumibako: unknown option '--bogus'\n");
    }

    void theProgramRefusesWhatIsNoFile()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        QProcess program;
        program.start(QStringLiteral(FUMIBAKO_PROGRAM), arguments);
        QVERIFY(program.waitForFinished(20000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 2);
        const QString error = QString::fromUtf8(program.readAllStandardError());
        QVERIFY2(error.startsWith(message), qPrintable(error));
        QVERIFY(error.contains(QStringLiteral("fumibako --help")));
    }

private:
    QTemporaryDir m_dir;
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    OpenFileTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_openfile.moc"

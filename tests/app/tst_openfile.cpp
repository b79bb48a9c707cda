// Starting with a file: the target box holds it, in the mode its contents call for, as though the
// user had typed it and left the box. The real library decides what holds ish data.
#include "MainWindowFixture.h"
#include "ModalAnswerer.h"
#include "TestFiles.h"
#include "app/frmMain.h"
#include "platform/Locale.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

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

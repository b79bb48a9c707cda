#include "MainWindowFixture.h"
#include "ModalAnswerer.h"
#include "TestFiles.h"
#include "app/frmMain.h"
#include "platform/Locale.h"

#include "platform/SingleInstance.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocalSocket>
#include <QProcess>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cstdio>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

// The second instance runs in a child process of this test: it answers its own message box,
// prints what the box said and must then end at once.
static int runSecondInstance(int argc, char **argv)
{
    QApplication app(argc, argv);
    platform::useUtf8Locale();
    ModalAnswerer answerer;
    answerer.handle([](QWidget *window) {
        auto *box = qobject_cast<QMessageBox *>(window);
        std::printf("text=%s\ntitle=%s\nicon=%d\nbuttons=%d\n", qPrintable(box->text()), qPrintable(box->windowTitle()),
                    int(box->icon()), int(box->standardButtons()));
        std::fflush(stdout);
        box->button(QMessageBox::Ok)->click();
    });
    frmMain window;
    window.show();
    // Reaching this line means the second start did not end.
    std::puts("still running");
    return 3;
}

namespace {

using testfiles::qt::writeFile;

// The program started a second time, from `folder`, with these arguments, while the event loop of
// this test keeps the first instance answering. Its exit code, or -1 when it did not end.
int startProgram(const QString &folder, const QStringList &arguments)
{
    QProcess second;
    second.setWorkingDirectory(folder);
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    QSignalSpy finished(&second, &QProcess::finished);
    second.start(QStringLiteral(FUMIBAKO_PROGRAM), arguments);
    if (!finished.wait(20000)) {
        second.kill();
        second.waitForFinished();
        return -1;
    }
    return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
}

QByteArray frame(const QByteArray &magic, quint32 length, const QByteArray &bytes)
{
    char size[4];
    qToBigEndian<quint32>(length, size);
    return magic + QByteArray(size, 4) + bytes;
}

} // namespace

class SingleInstanceTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        platform::useUtf8Locale();
        QVERIFY(m_dir.isValid());
        QVERIFY(writeFile(m_dir.filePath(QStringLiteral("DATA.LZH")), QByteArray(4000, 'L')));
        QCOMPARE(QProcess::execute(QStringLiteral(ISH_COMMAND),
                                   {m_dir.filePath(QStringLiteral("DATA.LZH")), QStringLiteral("/f=") + m_dir.path(),
                                    QStringLiteral("/n"), QStringLiteral("/u")}),
                 0);
    }

    void secondStartWithAFileHandsItOverAndRaisesTheWindow_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("restore");
        QTest::newRow("ish file") << QStringLiteral("DATA.ish") << true;
        QTest::newRow("archive") << QStringLiteral("DATA.LZH") << false;
    }

    void secondStartWithAFileHandsItOverAndRaisesTheWindow()
    {
        QFETCH(QString, name);
        QFETCH(bool, restore);
        ModalAnswerer answerer;
        frmMain first;
        QVERIFY(guitest::showExposed(first));
        first.showMinimized();
        QWidget other;
        QVERIFY(guitest::showExposed(other));
        guitest::activate(other);

        // The name is relative to where the second start was made.
        QCOMPARE(startProgram(m_dir.path(), {name}), 0);
        const QString file = m_dir.filePath(name);
        QTRY_COMPARE(first.txtInputFile->text(), file);
        QCOMPARE(first.optSyori[1]->isChecked(), restore);
        QCOMPARE(first.lastInputFile(restore ? 1 : 0), file);
        QVERIFY(!first.isMinimized());
        QTRY_COMPARE(QApplication::activeWindow(), &first);
        QVERIFY(answerer.seen().isEmpty());
        QCOMPARE(answerer.unexpected(), 0);
    }

    void anIshFileHandedOverLeavesClipboardMode()
    {
        QFile ish(m_dir.filePath(QStringLiteral("DATA.ish")));
        QVERIFY(ish.open(QIODevice::ReadOnly));
        QGuiApplication::clipboard()->setText(QString::fromLatin1(ish.readAll()));
        ModalAnswerer answerer;
        frmMain first;
        QVERIFY(guitest::showExposed(first));
        first.optSyori[1]->click();
        first.chkClipboard->click();
        QCOMPARE(first.txtInputFile->text(), first.clipboardLabel());

        QCOMPARE(startProgram(m_dir.path(), {ish.fileName()}), 0);
        QTRY_COMPARE(first.txtInputFile->text(), ish.fileName());
        QVERIFY(!first.chkClipboard->isChecked());
        QVERIFY(!first.txtInputFile->isReadOnly());
        QVERIFY(first.optSyori[1]->isChecked());
        QCOMPARE(first.lastInputFile(1), ish.fileName());
        QVERIFY(answerer.seen().isEmpty());
    }

    void aFileHandedOverWaitsForAnOpenDialogToClose()
    {
        ModalAnswerer answerer;
        frmMain first;
        QVERIFY(guitest::showExposed(first));
        const QString file = m_dir.filePath(QStringLiteral("DATA.LZH"));
        int exitCode = -2;
        QString boxWhileOpen = QStringLiteral("unset");
        auto *handOver = first.findChild<platform::FileHandOver *>();
        QVERIFY(handOver);
        QSignalSpy received(handOver, &platform::FileHandOver::fileHandedOver);
        answerer.handle([&](QWidget *dialog) {
            exitCode = startProgram(m_dir.path(), {file});
            // The window has taken the file by the time the signal is seen here.
            if (received.isEmpty())
                received.wait(5000);
            boxWhileOpen = first.txtInputFile->text();
            qobject_cast<QDialog *>(dialog)->reject();
        });
        first.mnuHelpSelection[2]->trigger();
        QCOMPARE(exitCode, 0);
        QCOMPARE(received.size(), 1);
        QCOMPARE(boxWhileOpen, QString());
        QTRY_COMPARE(first.txtInputFile->text(), file);
        QCOMPARE(first.lastInputFile(0), file);
    }

    void theSocketIsReachableOnlyByThisUser()
    {
        frmMain first;
        QVERIFY(guitest::showExposed(first));
        const QString path = platform::FileHandOver::socketPath();
        QCOMPARE(QFileInfo(path).absolutePath(), qEnvironmentVariable("XDG_RUNTIME_DIR"));
        struct stat st
        {
        };
        QCOMPARE(::lstat(QFile::encodeName(path).constData(), &st), 0);
        QVERIFY(S_ISSOCK(st.st_mode));
        QCOMPARE(st.st_uid, ::geteuid());
        QCOMPARE(st.st_mode & 077, 0u);
    }

    void aPeerThatSpeaksNonsenseOpensNothing_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QByteArray>("answer");
        const QByteArray path = QFile::encodeName(m_dir.filePath(QStringLiteral("DATA.LZH")));
        QTest::newRow("wrong magic") << frame("XXXX", quint32(path.size()), path) << QByteArray();
        QTest::newRow("length past any path") << frame("FMB1", 1u << 30, path) << QByteArray();
        QTest::newRow("relative path") << frame("FMB1", 8, "DATA.LZH") << QByteArray("0");
        QTest::newRow("NUL inside") << frame("FMB1", 9, QByteArray("/etc\0x/y", 9)) << QByteArray("0");
    }

    void aPeerThatSpeaksNonsenseOpensNothing()
    {
        QFETCH(QByteArray, message);
        QFETCH(QByteArray, answer);
        ModalAnswerer answerer;
        frmMain first;
        QVERIFY(guitest::showExposed(first));
        auto *handOver = first.findChild<platform::FileHandOver *>();
        QVERIFY(handOver);
        QSignalSpy received(handOver, &platform::FileHandOver::fileHandedOver);
        QLocalSocket peer;
        QSignalSpy gone(&peer, &QLocalSocket::disconnected);
        peer.connectToServer(platform::FileHandOver::socketPath());
        QTRY_COMPARE(peer.state(), QLocalSocket::ConnectedState);
        peer.write(message);
        QVERIFY(gone.wait(5000));
        QCOMPARE(peer.readAll(), answer);
        // A hand-over would have been posted before the peer saw the end.
        QCoreApplication::processEvents();
        QCOMPARE(received.size(), 0);
        QCOMPARE(first.txtInputFile->text(), QString());
        QVERIFY(answerer.seen().isEmpty());
    }
    void secondStartIsRefusedAndLeavesTheFirstAlone()
    {
        frmMain first;
        QVERIFY(guitest::showExposed(first));
        QFile temp(first.tempFile());
        QVERIFY(temp.open(QIODevice::WriteOnly));
        temp.write("kept");
        temp.close();

        QProcess second;
        second.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--second-instance")});
        QVERIFY(second.waitForFinished(20000));
        const QString out = QString::fromUtf8(second.readAllStandardOutput());
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QVERIFY2(out.contains(QStringLiteral("text=Fumibako は起動しています。\n")), qPrintable(out));
        QVERIFY(out.contains(QStringLiteral("title=起動中\n")));
        QVERIFY(out.contains(QStringLiteral("icon=%1\n").arg(int(QMessageBox::Information))));
        QVERIFY(out.contains(QStringLiteral("buttons=%1\n").arg(int(QMessageBox::Ok))));
        QVERIFY(!out.contains(QStringLiteral("still running")));

        QVERIFY(first.isVisible());
        QVERIFY(QFile::exists(first.tempFile()));
        first.close();
        QVERIFY(!QFile::exists(first.tempFile()));
    }

private:
    QTemporaryDir m_dir;
};

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--second-instance") == 0)
        return runSecondInstance(argc, argv);
    QApplication app(argc, argv);
    SingleInstanceTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_singleinstance.moc"

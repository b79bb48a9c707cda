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
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocalSocket>
#include <QMap>
#include <QProcess>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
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

// One of several starts made at the same moment, each with its own file: it waits for a line on
// its input before its window loads, so that all of them load at once. The one that becomes the
// running window prints what it was handed and what it opened, and ends once it has opened
// `count` files; the others end by themselves.
static int runStartWith(int argc, char **argv)
{
    const QString file = QString::fromLocal8Bit(argv[2]);
    const int count = std::atoi(argv[3]);
    QApplication app(argc, argv);
    platform::useUtf8Locale();
    ModalAnswerer answerer;
    answerer.handle([](QWidget *window) {
        std::printf("box %s\n", qPrintable(qobject_cast<QMessageBox *>(window)->text()));
        std::fflush(stdout);
        window->close();
    });
    frmMain window;
    window.setStartFile(file);
    int opened = 0;
    QObject::connect(window.txtInputFile, &QLineEdit::textChanged, [&](const QString &text) {
        std::printf("opened %s\n", qPrintable(text));
        std::fflush(stdout);
        if (++opened == count)
            QCoreApplication::exit(0);
    });
    std::puts("ready");
    std::fflush(stdout);
    char line[16];
    if (!std::fgets(line, sizeof line, stdin))
        return 5;
    window.show();
    std::puts("first");
    std::fflush(stdout);
    QObject::connect(window.findChild<platform::FileHandOver *>(), &platform::FileHandOver::fileHandedOver,
                     [](const QString &path) {
                         std::printf("handed %s\n", qPrintable(path));
                         std::fflush(stdout);
                     });
    QTimer::singleShot(120000, [] { QCoreApplication::exit(4); });
    return app.exec();
}

// Opens `count` connections to the socket and holds them without a word until its input closes.
// With "wait" it connects only after a line on its input.
static int runFlood(char **argv)
{
    const QByteArray socketPath = argv[2];
    const int count = std::atoi(argv[3]);
    const bool wait = std::strcmp(argv[4], "wait") == 0;
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
    char line[16];
    if (wait) {
        std::puts("ready");
        std::fflush(stdout);
        if (!std::fgets(line, sizeof line, stdin))
            return 5;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.constData(), sizeof address.sun_path - 1);
    int held = 0;
    for (int i = 0; i < count; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
            break;
        ++held;
    }
    std::printf("held %d\n", held);
    std::fflush(stdout);
    while (std::fgets(line, sizeof line, stdin)) {
    }
    return 0;
}

namespace {

using testfiles::qt::writeFile;

// Waits for a line from a child, the event loop running meanwhile (a window of this process may be
// what the child talks to); false when none comes in time.
bool readLine(QProcess &child, QByteArray *line, int timeoutMs = 60000)
{
    if (!QTest::qWaitFor([&child] { return child.canReadLine(); }, timeoutMs))
        return false;
    *line = child.readLine().trimmed();
    return true;
}

// A private runtime folder of its own: starts made there meet no lock of this test.
QString privateRuntime(const QTemporaryDir &dir, const QString &name)
{
    const QString folder = dir.filePath(name);
    if (!QDir().mkpath(folder))
        return QString();
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return folder;
}

// Descriptors of this process, lowered for a while and given back.
class DescriptorLimit
{
public:
    explicit DescriptorLimit(rlim_t soft)
    {
        ::getrlimit(RLIMIT_NOFILE, &m_was);
        rlimit lowered = m_was;
        lowered.rlim_cur = soft;
        ::setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &m_was); }
    DescriptorLimit(const DescriptorLimit &) = delete;
    DescriptorLimit &operator=(const DescriptorLimit &) = delete;

private:
    rlimit m_was{};
};

// The program started a second time, from `folder`, with these arguments, while the event loop of
// this test keeps the first instance answering. Its exit code, or -1 when it did not end.
int startProgram(const QString &folder, const QStringList &arguments,
                 const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess second;
    second.setProcessEnvironment(environment);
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
        // What the system cannot name is refused quietly, never shown as a failure of the window.
        const QByteArray tooLong = '/' + QByteArray(4095, 'a');
        QTest::newRow("path of 4096 bytes") << frame("FMB1", quint32(tooLong.size()), tooLong) << QByteArray();
        const QByteArray longName = QFile::encodeName(m_dir.path()) + '/' + QByteArray(256, 'n');
        QTest::newRow("name of 256 bytes") << frame("FMB1", quint32(longName.size()), longName) << QByteArray("0");
        QTest::newRow("frame with bytes after it")
            << frame("FMB1", quint32(path.size()), path) + "extra" << QByteArray();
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
    // A file manager opening several files starts the program once for each, at the same moment:
    // one start becomes the window, takes its own file first and then every other in the order
    // they were handed over; no start is refused.
    void startsAtTheSameMomentAllReachOneWindow_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("deep");
        for (const int count : {2, 5, 20})
            QTest::addRow("%d starts", count) << count << false;
        // A runtime folder too deep for a socket's address (a packager's build tree) still hands over.
        QTest::addRow("3 starts, deep runtime folder") << 3 << true;
    }

    void startsAtTheSameMomentAllReachOneWindow()
    {
        QFETCH(int, count);
        QFETCH(bool, deep);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const QString name = QStringLiteral("together-%1").arg(count);
        const QString runtime = privateRuntime(m_dir, deep ? name + QString(120, QLatin1Char('d')) : name);
        QVERIFY(!runtime.isEmpty());
        QVERIFY(!deep || QFile::encodeName(runtime).size() + 16 > 107);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        if (deep)
            environment.insert(QStringLiteral("TMPDIR"), m_dir.filePath(QStringLiteral("tmp-deep")));
        QVERIFY(!deep || QDir().mkpath(m_dir.filePath(QStringLiteral("tmp-deep"))));
        QStringList files;
        std::vector<std::unique_ptr<QProcess>> starts;
        for (int i = 0; i < count; ++i) {
            files.append(m_dir.filePath(QStringLiteral("together-%1-%2.txt").arg(count).arg(i)));
            QVERIFY(writeFile(files.back(), "not ish data\n"));
            auto start = std::make_unique<QProcess>();
            start->setProcessEnvironment(environment);
            start->start(QCoreApplication::applicationFilePath(),
                         {QStringLiteral("--start-with"), files.back(), QString::number(count)});
            starts.push_back(std::move(start));
        }
        for (auto &start : starts) {
            QByteArray line;
            QVERIFY(readLine(*start, &line));
            QCOMPARE(line, QByteArray("ready"));
        }
        for (auto &start : starts)
            start->write("go\n");
        for (auto &start : starts)
            start->waitForBytesWritten(10000);

        int firsts = 0;
        QStringList opened;
        QStringList handed;
        QString own;
        for (int i = 0; i < count; ++i) {
            QProcess &start = *starts[std::size_t(i)];
            QVERIFY2(start.waitForFinished(120000), qPrintable(files[i]));
            QCOMPARE(start.exitStatus(), QProcess::NormalExit);
            QCOMPARE(start.exitCode(), 0);
            const QList<QByteArray> lines = start.readAllStandardOutput().split('\n');
            for (const QByteArray &line : lines) {
                QVERIFY2(!line.startsWith("box "), line.constData());
                if (line == "first") {
                    ++firsts;
                    own = files[i];
                } else if (line.startsWith("opened ")) {
                    opened.append(QString::fromLocal8Bit(line.mid(7)));
                } else if (line.startsWith("handed ")) {
                    handed.append(QString::fromLocal8Bit(line.mid(7)));
                }
            }
        }
        QCOMPARE(firsts, 1);
        QCOMPARE(opened, QStringList{own} + handed);
        QStringList all = opened;
        all.sort();
        QStringList expected = files;
        expected.sort();
        QCOMPARE(all, expected);
    }

    // A flood of idle connections, more than the window has descriptors for, and then a start with
    // a file: the socket still takes it.
    void theHandOverOutlivesAFloodOfIdleConnections()
    {
        ModalAnswerer answerer;
        frmMain first;
        QVERIFY(guitest::showExposed(first));
        const DescriptorLimit limit(256);
        QProcess flood;
        flood.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--flood"), platform::FileHandOver::socketPath(), QStringLiteral("600"),
                     QStringLiteral("now")});
        QByteArray line;
        QVERIFY(readLine(flood, &line));
        QVERIFY2(line.startsWith("held "), line.constData());

        handOverWhilePeerRuns(first, flood);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(answerer.seen().isEmpty());
        QCOMPARE(answerer.unexpected(), 0);
    }

    // Descriptors run out elsewhere in the window while a peer comes: Qt closes the server and
    // removes its socket. Once descriptors are free again the window listens again.
    void theHandOverListensAgainAfterItsDescriptorsRanOut()
    {
        ModalAnswerer answerer;
        frmMain first;
        QVERIFY(guitest::showExposed(first));
        const QString socket = platform::FileHandOver::socketPath();
        QProcess peer;
        peer.start(QCoreApplication::applicationFilePath(),
                   {QStringLiteral("--flood"), socket, QStringLiteral("1"), QStringLiteral("wait")});
        QByteArray line;
        QVERIFY(readLine(peer, &line));
        QCOMPARE(line, QByteArray("ready"));
        {
            const DescriptorLimit limit(128);
            std::vector<int> taken;
            for (int fd; (fd = ::dup(STDIN_FILENO)) >= 0;)
                taken.push_back(fd);
            peer.write("go\n");
            const bool lost = QTest::qWaitFor([&socket] { return !QFile::exists(socket); }, 20000);
            for (const int fd : taken)
                ::close(fd);
            QVERIFY2(lost, "the server never met the lack of descriptors");
        }
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socket), 20000);

        handOverWhilePeerRuns(first, peer);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(answerer.seen().isEmpty());
    }

    // A peer that connects and says nothing is dropped after a short while.
    void aSilentPeerIsDropped()
    {
        frmMain first;
        QVERIFY(guitest::showExposed(first));
        QLocalSocket peer;
        QSignalSpy gone(&peer, &QLocalSocket::disconnected);
        peer.connectToServer(platform::FileHandOver::socketPath());
        QTRY_COMPARE(peer.state(), QLocalSocket::ConnectedState);
        QVERIFY(gone.wait(20000));
    }

    // The launcher's token of the second start reaches the running window, which hands the
    // Wayland one to Qt (its Wayland plugin reads XDG_ACTIVATION_TOKEN when the window asks for
    // the focus). A token that could steer what it is put into is left out.
    void theSecondStartsActivationTokenReachesTheWindow_data()
    {
        QTest::addColumn<QString>("wayland");
        QTest::addColumn<QString>("x11");
        QTest::addColumn<QByteArray>("handedWayland");
        QTest::addColumn<QByteArray>("handedX11");
        QTest::newRow("both") << "wl-token_0123"
                              << "fumibako-test-7_TIME4242" << QByteArray("wl-token_0123")
                              << QByteArray("fumibako-test-7_TIME4242");
        QTest::newRow("none") << QString() << QString() << QByteArray() << QByteArray();
        QTest::newRow("control characters") << "wl\x1b]0;x"
                                            << "id with space" << QByteArray() << QByteArray();
    }

    void theSecondStartsActivationTokenReachesTheWindow()
    {
        QFETCH(QString, wayland);
        QFETCH(QString, x11);
        QFETCH(QByteArray, handedWayland);
        QFETCH(QByteArray, handedX11);
        qunsetenv("XDG_ACTIVATION_TOKEN");
        ModalAnswerer answerer;
        frmMain first;
        QVERIFY(guitest::showExposed(first));
        auto *handOver = first.findChild<platform::FileHandOver *>();
        QVERIFY(handOver);
        QSignalSpy received(handOver, &platform::FileHandOver::fileHandedOver);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("XDG_ACTIVATION_TOKEN"));
        environment.remove(QStringLiteral("DESKTOP_STARTUP_ID"));
        if (!wayland.isEmpty())
            environment.insert(QStringLiteral("XDG_ACTIVATION_TOKEN"), wayland);
        if (!x11.isEmpty())
            environment.insert(QStringLiteral("DESKTOP_STARTUP_ID"), x11);
        const QString file = m_dir.filePath(QStringLiteral("DATA.LZH"));
        QCOMPARE(startProgram(m_dir.path(), {file}, environment), 0);
        QTRY_COMPARE(received.size(), 1);
        const auto token = received.front().at(1).value<platform::ActivationToken>();
        QCOMPARE(token.wayland, handedWayland);
        QCOMPARE(token.x11, handedX11);
        QTRY_COMPARE(first.txtInputFile->text(), file);
        QCOMPARE(qgetenv("XDG_ACTIVATION_TOKEN"), handedWayland);
        qunsetenv("XDG_ACTIVATION_TOKEN");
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
    // A later program's file reaches the first window while `peer` holds the hand-over, and the peer then ends.
    void handOverWhilePeerRuns(frmMain &first, QProcess &peer)
    {
        const QString file = m_dir.filePath(QStringLiteral("DATA.LZH"));
        QCOMPARE(startProgram(m_dir.path(), {file}), 0);
        QTRY_COMPARE(first.txtInputFile->text(), file);
        peer.closeWriteChannel();
        QVERIFY(peer.waitForFinished(20000));
    }

    QTemporaryDir m_dir;
};

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--second-instance") == 0)
        return runSecondInstance(argc, argv);
    if (argc > 3 && std::strcmp(argv[1], "--start-with") == 0)
        return runStartWith(argc, argv);
    if (argc > 4 && std::strcmp(argv[1], "--flood") == 0)
        return runFlood(argv);
    QApplication app(argc, argv);
    SingleInstanceTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_singleinstance.moc"

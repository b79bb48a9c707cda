// The program on a desktop with a window manager, driven by real pointer and key events through
// the X server: what the headless tests cannot show (activation moving between windows, frames
// that exist only once a window is mapped, a click split by a library call in between).

#include "DesktopSession.h"
#include "MainWindowFixture.h"
#include "ModalAnswerer.h"
#include "TestFiles.h"
#include "Xdo.h"
#include "app/frmMain.h"
#include "platform/Locale.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCursor>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QDrag>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

#include <unistd.h>

namespace {

using testfiles::qt::randomBytes;
using testfiles::qt::readFile;
using testfiles::qt::writeFile;

// Encodes folder/name into folder/<stem>.ish with the ish command; returns the ish file.
QString makeIshFile(const QString &folder, const QString &name, const QByteArray &bytes)
{
    const QString archive = folder + u'/' + name;
    if (!writeFile(archive, bytes))
        return QString();
    QProcess ish;
    ish.start(QStringLiteral(ISH_COMMAND), {archive + QStringLiteral(" /f=") + folder + QStringLiteral("/ /n /m /s7")});
    if (!ish.waitForFinished(60000) || ish.exitCode() != 0)
        return QString();
    return archive.left(archive.lastIndexOf(u'.')) + QStringLiteral(".ish");
}

// The one file of the folder, whatever the case of its name.
QByteArray onlyFileIn(const QString &folder)
{
    const QStringList names = QDir(folder).entryList(QDir::Files);
    return names.size() == 1 ? readFile(folder + u'/' + names.front()) : QByteArray();
}

// An answer for the next modal window: once the window manager has given it the keyboard, the
// user presses Return.
std::function<void(QWidget *)> pressReturn()
{
    return [](QWidget *window) {
        if (QTest::qWaitFor([window] { return QApplication::activeWindow() == window; }, 10000) &&
            xdo::key(QStringLiteral("Return")) && !QTest::qWaitFor([window] { return !window->isVisible(); }, 10000))
            qWarning("Return did not close %s", qPrintable(window->objectName()));
    };
}

// An answer that clicks the named button of the next modal window with the mouse.
std::function<void(QWidget *)> clickButton(const QString &name)
{
    return [name](QWidget *window) {
        if (QTest::qWaitFor([window] { return QApplication::activeWindow() == window; }, 10000) &&
            xdo::click(guitest::control<QPushButton>(*window, name)) &&
            !QTest::qWaitFor([window] { return !window->isVisible(); }, 10000))
            qWarning("%s did not close %s", qPrintable(name), qPrintable(window->objectName()));
    };
}

bool centredOnScreen(const QRect &outer)
{
    const QSize screen = QGuiApplication::primaryScreen()->size();
    return qAbs(outer.left() - (screen.width() - outer.width()) / 2) <= 1 &&
           qAbs(outer.top() - (screen.height() - outer.height()) / 2) <= 1;
}

// Asks the window manager, as a pager or a key binding does, to add states to a window's
// _NET_WM_STATE (EWMH: source 2, a pager's request).
bool requestStates(qulonglong window, const QByteArrayList &states)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return false;
    const auto atom = [connection](const QByteArray &name) {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, std::uint16_t(name.size()), name.constData()), nullptr);
        const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return found;
    };
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = xcb_window_t(window);
    event.type = atom("_NET_WM_STATE");
    event.data.data32[0] = 1; // add
    event.data.data32[1] = atom(states.value(0));
    event.data.data32[2] = states.size() > 1 ? atom(states.value(1)) : 0;
    event.data.data32[3] = 2;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    xcb_send_event(connection, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char *>(&event));
    xcb_flush(connection);
    return true;
}

// A property of a window, or of the root window for 0, as xprop shows it.
QByteArray propertyOf(qulonglong window, const QString &name)
{
    QByteArray out;
    const QStringList which = window == 0 ? QStringList{QStringLiteral("-root")}
                                          : QStringList{QStringLiteral("-id"), QString::number(window)};
    xdo::run(QStringLiteral("xprop"), which + QStringList{QStringLiteral("-notype"), name}, &out);
    return out;
}

// The startup notification messages sent to the root window while it lives, joined from their
// 20-byte pieces.
class StartupMessages : public QAbstractNativeEventFilter
{
public:
    StartupMessages()
    {
        auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        m_connection = x11->connection();
        m_begin = atom("_NET_STARTUP_INFO_BEGIN");
        m_more = atom("_NET_STARTUP_INFO");
        // Messages to the root window reach those that listen for its property changes.
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        xcb_get_window_attributes_reply_t *attributes = xcb_get_window_attributes_reply(
            m_connection, xcb_get_window_attributes(m_connection, screen->root), nullptr);
        const std::uint32_t mask = (attributes ? attributes->your_event_mask : 0) | XCB_EVENT_MASK_PROPERTY_CHANGE;
        std::free(attributes);
        xcb_change_window_attributes(m_connection, screen->root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~StartupMessages() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

    const QByteArrayList &received() const { return m_received; }

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            return false;
        const auto *client = static_cast<const xcb_client_message_event_t *>(message);
        if (client->type != m_begin && client->type != m_more)
            return false;
        if (client->type == m_begin)
            m_piece.clear();
        const char *bytes = reinterpret_cast<const char *>(client->data.data8);
        const qsizetype length = qsizetype(qstrnlen(bytes, 20));
        m_piece.append(bytes, length);
        if (length < 20)
            m_received.append(m_piece);
        return false;
    }

private:
    xcb_atom_t atom(const char *name) const
    {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, std::uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return found;
    }

    xcb_connection_t *m_connection = nullptr;
    xcb_atom_t m_begin = XCB_ATOM_NONE;
    xcb_atom_t m_more = XCB_ATOM_NONE;
    QByteArray m_piece;
    QByteArrayList m_received;
};

QString describe(const QRect &rect)
{
    return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

} // namespace

class DesktopTest : public QObject
{
    Q_OBJECT

public:
    explicit DesktopTest(const DesktopSession &desktop) : m_desktop(desktop) {}

private:
    const DesktopSession &m_desktop;
    QTemporaryDir m_dir;
    QByteArray m_smallBytes;
    QByteArray m_largeBytes;
    QString m_small;
    QString m_large;
    QString m_plain;

    QString freshFolder(const QString &name)
    {
        const QString folder = m_dir.filePath(name);
        QDir(folder).removeRecursively();
        return QDir().mkpath(folder) ? folder : QString();
    }

    // The main window, framed by the window manager and holding the keyboard.
    static std::unique_ptr<frmMain> activeWindow()
    {
        auto window = std::make_unique<frmMain>();
        window->show();
        if (!QTest::qWaitForWindowActive(window.get(), 20000))
            qWarning("the main window never became active");
        // It stands in the middle once the frame is known; clicks go to the places it has then. The
        // frame is asked of the X server, as for the real program: Qt's own may be the first it saw.
        if (!QTest::qWaitFor(
                [&] {
                    const QRect outer = xdo::outerGeometry(window->winId());
                    return outer.isValid() && outer != window->geometry() && centredOnScreen(outer);
                },
                10000))
            qWarning("the main window never stood framed in the middle");
        return window;
    }

    // The program, started as a user starts it, with its own runtime folder.
    std::unique_ptr<QProcess> startProgram(const QString &runtime, const QStringList &arguments = {},
                                           const QList<QPair<QString, QString>> &more = {})
    {
        auto program = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        for (const auto &[name, value] : more)
            environment.insert(name, value);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(m_desktop.display()));
        program->setProcessEnvironment(environment);
        program->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program->start(QStringLiteral(FUMIBAKO_PROGRAM), arguments);
        program->waitForStarted();
        return program;
    }

    QString privateFolder(const QString &name)
    {
        const QString folder = freshFolder(name);
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return folder;
    }

    // Waits until the window stands in the middle of the screen; its last place otherwise.
    static QRect waitUntilCentred(qulonglong window)
    {
        QRect outer;
        if (!QTest::qWaitFor(
                [&] {
                    outer = xdo::outerGeometry(window);
                    return outer.isValid() && centredOnScreen(outer);
                },
                5000))
            qWarning("window %llu never stood in the middle", window);
        return outer;
    }

    // Opens a window of the program with `keys` pressed in `from`, and closes it with `close`
    // pressed in it; false when it never comes or never goes.
    static bool openAndClose(qint64 pid, qulonglong from, const QString &keys, const QString &title,
                             const QString &close)
    {
        if (!xdo::xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(from)}) ||
            !xdo::key(keys))
            return false;
        const qulonglong window = xdo::waitForWindowNamed(pid, title);
        if (window == 0 ||
            !xdo::xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window)}) ||
            !xdo::key(close))
            return false;
        return QTest::qWaitFor([&] { return xdo::visibleWindowsOf(pid).key(title) == 0; }, 20000);
    }

    // Ends the program through its File menu, with the keys a user presses.
    static bool exitThroughTheMenu(QProcess &program, qulonglong window)
    {
        return xdo::xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window)}) &&
               xdo::key(QStringLiteral("alt+f")) && xdo::key(QStringLiteral("x")) && program.waitForFinished(20000);
    }

private slots:
    void initTestCase()
    {
        platform::useUtf8Locale();
        QVERIFY(m_dir.isValid());
        QVERIFY2(xdo::waitForWindowManager(),
                 qPrintable(QStringLiteral("no window manager; see %1").arg(m_desktop.logFolder())));
        const QString made = freshFolder(QStringLiteral("made"));
        m_smallBytes = randomBytes(1, 3000);
        m_small = makeIshFile(made, QStringLiteral("small.lzh"), m_smallBytes);
        // Large enough that checking it takes the library a while after the press.
        m_largeBytes = randomBytes(2, 24 * 1024 * 1024);
        m_large = makeIshFile(made, QStringLiteral("large.lzh"), m_largeBytes);
        QVERIFY(!m_small.isEmpty() && !m_large.isEmpty());
        m_plain = m_dir.filePath(QStringLiteral("plain.txt"));
        QVERIFY(writeFile(m_plain, "no ish data here\n"));
    }

    // A user types the restore target and clicks 実行 at once. The press moves the focus, so the
    // target's check (which asks the library for the file list) runs between press and release.
    void aTargetTypedAndExecuteClickedAtOnce_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("title");
        QTest::newRow("small ish file") << QStringLiteral("small") << QStringLiteral("正常終了");
        QTest::newRow("large ish file") << QStringLiteral("large") << QStringLiteral("正常終了");
        QTest::newRow("missing file") << QStringLiteral("missing") << QStringLiteral("ファイルエラー");
        QTest::newRow("no ish data") << QStringLiteral("plain") << QStringLiteral("ISH Not Found");
    }

    void aTargetTypedAndExecuteClickedAtOnce()
    {
        QFETCH(QString, which);
        QFETCH(QString, title);
        const QString target = which == QStringLiteral("small")   ? m_small
                               : which == QStringLiteral("large") ? m_large
                               : which == QStringLiteral("plain") ? m_plain
                                                                  : m_dir.filePath(QStringLiteral("missing.ish"));
        const bool runs = title == QStringLiteral("正常終了");
        auto window = activeWindow();
        QVERIFY(xdo::click(window->optSyori[1]));
        QTRY_VERIFY(window->optSyori[1]->isChecked());
        const QString out = freshFolder(QStringLiteral("out"));
        window->txtOutputFolder->setText(out);
        QVERIFY(xdo::click(window->txtInputFile));
        QTRY_COMPARE(QApplication::focusWidget(), window->txtInputFile);
        QVERIFY(xdo::type(target));
        QTRY_COMPARE(window->txtInputFile->text(), target);

        ModalAnswerer answerer;
        // A slow build or a busy machine shows the progress of the large file; the user waits.
        answerer.letPass(QStringLiteral("ish32Progress"));
        answerer.handle(pressReturn());
        QVERIFY(xdo::click(window->cmdExcute));
        QVERIFY2(QTest::qWaitFor([&] { return answerer.pending() == 0 && !QApplication::activeModalWidget(); }, 60000),
                 "no message came");
        QCOMPARE(answerer.seen().size(), 1);
        QCOMPARE(answerer.seen().front().title, title);
        if (runs) {
            QCOMPARE(onlyFileIn(out), which == QStringLiteral("small") ? m_smallBytes : m_largeBytes);
        } else {
            // The click was refused with the target: nothing runs and no button stays down.
            QVERIFY(!QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 300));
            QCOMPARE(answerer.unexpected(), 0);
            QCOMPARE(window->focusWidget(), window->txtInputFile);
            QVERIFY(QDir(out).isEmpty());
        }
        QVERIFY(!window->cmdExcute->isDown());
    }

    // Ctrl+W opens the folder chooser over the window; its OK or Cancel sends the focus into the
    // output box while the main window is not active yet. That leaves the target box, whose check
    // runs.
    void theFolderChooserClosedAfterAMissingTarget_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("OK") << QStringLiteral("cmdOK");
        QTest::newRow("Cancel") << QStringLiteral("cmdCancel");
    }

    void theFolderChooserClosedAfterAMissingTarget()
    {
        QFETCH(QString, button);
        auto window = activeWindow();
        const QString missing = m_dir.filePath(QStringLiteral("missing.lzh"));
        QVERIFY(xdo::click(window->txtInputFile));
        QTRY_COMPARE(QApplication::focusWidget(), window->txtInputFile);
        QVERIFY(xdo::type(missing));
        QTRY_COMPARE(window->txtInputFile->text(), missing);

        ModalAnswerer answerer;
        answerer.handle(clickButton(button));
        answerer.handle(pressReturn());
        QVERIFY(xdo::key(QStringLiteral("ctrl+w")));
        QVERIFY2(QTest::qWaitFor([&] { return answerer.pending() == 0 && !QApplication::activeModalWidget(); }, 30000),
                 "the target box's check did not run");
        QCOMPARE(answerer.unexpected(), 0);
        QCOMPARE(answerer.seen().size(), 1);
        QCOMPARE(answerer.seen().front().title, QStringLiteral("ファイルエラー"));
        QCOMPARE(answerer.seen().front().text,
                 QStringLiteral("指定された対象ファイル\r\n") + missing + QStringLiteral(" は存在しません"));
        QTRY_COMPARE(QApplication::focusWidget(), window->txtInputFile);
        QCOMPARE(window->lastInputFile(0), QString());
    }

    // The program starts in the middle of the screen, frame and caption included, and ends with
    // its window.
    void theProgramStartsInTheMiddle()
    {
        auto program = startProgram(privateFolder(QStringLiteral("runtime-centre")));
        const qulonglong window = xdo::waitForWindow(program->processId(), QStringLiteral("^Fumibako$"));
        QVERIFY(window != 0);
        const QRect outer = waitUntilCentred(window);
        QVERIFY2(centredOnScreen(outer), qPrintable(describe(outer)));
        QVERIFY(exitThroughTheMenu(*program, window));
        QCOMPARE(program->exitStatus(), QProcess::NormalExit);
        QCOMPARE(program->exitCode(), 0);
    }

    // The main window offers no maximise: the window manager allows none, and a request for one
    // (a pager's, a key binding's) leaves the window where and as large as it was.
    void theMainWindowCannotBeMaximised()
    {
        auto window = activeWindow();
        const qulonglong id = window->winId();
        const QRect before = xdo::outerGeometry(id);
        QVERIFY2(centredOnScreen(before), qPrintable(describe(before)));
        const QByteArray allowed = propertyOf(id, QStringLiteral("_NET_WM_ALLOWED_ACTIONS"));
        QVERIFY2(allowed.contains("_NET_WM_ACTION_CLOSE"), allowed.constData());
        QVERIFY2(!allowed.contains("MAXIMIZE"), allowed.constData());
        QVERIFY2(!allowed.contains("_NET_WM_ACTION_RESIZE"), allowed.constData());

        // The window manager takes requests in order: once the second shows, the first is done.
        QVERIFY(requestStates(id, {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"}));
        QVERIFY(requestStates(id, {"_NET_WM_STATE_ABOVE"}));
        QVERIFY(
            QTest::qWaitFor([&] { return propertyOf(id, QStringLiteral("_NET_WM_STATE")).contains("ABOVE"); }, 10000));
        QVERIFY(!propertyOf(id, QStringLiteral("_NET_WM_STATE")).contains("MAXIMIZED"));
        QCOMPARE(xdo::outerGeometry(id), before);
        QVERIFY(!window->isMaximized());
    }

    // The program started with a fresh home, its dialogs opened and closed by their keys, and the
    // program ended: the home is as empty as it was.
    void theProgramAndItsDialogsLeaveAFreshHomeEmpty()
    {
        const QString home = freshFolder(QStringLiteral("fresh-home"));
        QVERIFY(!home.isEmpty());
        auto program =
            startProgram(privateFolder(QStringLiteral("runtime-home")), {}, {{QStringLiteral("HOME"), home}});
        const qint64 pid = program->processId();
        const qulonglong window = xdo::waitForWindow(pid, QStringLiteral("^Fumibako$"));
        QVERIFY(window != 0);
        QVERIFY(openAndClose(pid, window, QStringLiteral("ctrl+f"), QStringLiteral("ISH形式作成対象ファイルを選択"),
                             QStringLiteral("Escape")));
        QVERIFY(
            openAndClose(pid, window, QStringLiteral("ctrl+w"), QStringLiteral("ﾌｫﾙﾀﾞ参照"), QStringLiteral("Escape")));
        QVERIFY(openAndClose(pid, window, QStringLiteral("alt+h a"), QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報"),
                             QStringLiteral("Return")));
        QVERIFY(exitThroughTheMenu(*program, window));
        QCOMPARE(program->exitCode(), 0);
        QStringList left;
        QDirIterator walk(home, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                          QDirIterator::Subdirectories);
        while (walk.hasNext())
            left.append(walk.next());
        QVERIFY2(left.isEmpty(), qPrintable(left.join(u'\n')));
    }

    // Files dragged from another program onto the main window: the pointer shows whether the
    // window takes them. It takes a copy; a drag that can only move or only link the files is
    // refused (a move would let the source delete them), and the pointer says so while the drag
    // is over the window.
    void aDragTheWindowRefusesShowsTheForbiddenPointer_data()
    {
        QTest::addColumn<int>("actions");
        QTest::addColumn<int>("pointer");
        QTest::addColumn<int>("result");
        QTest::newRow("copy or move") << int(Qt::CopyAction | Qt::MoveAction) << int(Qt::DragCopyCursor)
                                      << int(Qt::CopyAction);
        QTest::newRow("move only") << int(Qt::MoveAction) << int(Qt::ForbiddenCursor) << int(Qt::IgnoreAction);
        QTest::newRow("link only") << int(Qt::LinkAction) << int(Qt::ForbiddenCursor) << int(Qt::IgnoreAction);
    }

    void aDragTheWindowRefusesShowsTheForbiddenPointer()
    {
        QFETCH(int, actions);
        QFETCH(int, pointer);
        QFETCH(int, result);
        auto window = activeWindow();
        ModalAnswerer answerer;
        // A copy taken asks before it runs anything; the answer is No.
        answerer.press(QMessageBox::No);
        QProcess source;
        source.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--drag-source"), QString::number(actions), m_plain});
        QVERIFY(QTest::qWaitFor([&] { return source.canReadLine(); }, 20000));
        const QList<QByteArray> place = source.readLine().trimmed().split(' ');
        QCOMPARE(place.value(0), QByteArray("ready"));
        const QPoint from(place.value(1).toInt(), place.value(2).toInt());
        const QPoint to = window->mapToGlobal(window->rect().center());
        QVERIFY(xdo::xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(from.x()),
                              QString::number(from.y()), QStringLiteral("mousedown"), QStringLiteral("1")}));
        QByteArray seen;
        int shown = -1;
        // Over the window the pointer is what the window answers; the source reports each change.
        for (int step = 1; step <= 3; ++step) {
            const QPoint at = from + (to - from) * step / 3;
            QVERIFY(xdo::xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())}));
        }
        const bool answered = QTest::qWaitFor(
            [&] {
                while (source.canReadLine()) {
                    const QByteArray line = source.readLine().trimmed();
                    seen += line + ' ';
                    if (line.startsWith("cursor "))
                        shown = line.mid(7).toInt();
                }
                if (shown == pointer)
                    return true;
                // A wiggle over the window keeps its answers coming.
                xdo::xdotool(
                    {QStringLiteral("mousemove"), QString::number(to.x() + (shown & 1)), QString::number(to.y())});
                return false;
            },
            20000);
        QVERIFY(xdo::xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
        QVERIFY(QTest::qWaitFor(
            [&] {
                seen += source.readAll();
                return seen.contains("result ");
            },
            20000));
        QVERIFY2(answered, seen.constData());
        QVERIFY2(seen.contains("result " + QByteArray::number(result)), seen.constData());
        if (result == Qt::CopyAction) {
            QTRY_COMPARE_WITH_TIMEOUT(answerer.seen().size(), 1, 20000);
            QCOMPARE(answerer.seen().front().title, QStringLiteral("ドラッグファイルの処理"));
        } else {
            // Refused: nothing is asked and nothing runs.
            QVERIFY(!QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 300));
            QCOMPARE(answerer.pending(), 1);
        }
        QCOMPARE(answerer.unexpected(), 0);
        source.closeWriteChannel();
        QVERIFY(QTest::qWaitFor([&] { return source.state() == QProcess::NotRunning; }, 20000));
    }

    // A second start from a launcher that gave it a startup id (a file manager on X11): the
    // running window takes the file, carries the id, comes to the front and ends the launch's
    // busy feedback, which the second start, having no window, would leave running.
    void aSecondStartHandsOverTheLaunchersStartupId()
    {
        const QString runtime = privateFolder(QStringLiteral("runtime-token"));
        auto first = startProgram(runtime);
        const qulonglong window = xdo::waitForWindow(first->processId(), QStringLiteral("^Fumibako$"));
        QVERIFY(window != 0);
        QWidget other;
        other.setWindowTitle(QStringLiteral("other"));
        other.resize(200, 100);
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other, 20000));
        QVERIFY(
            xdo::xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(other.winId())}));

        StartupMessages messages;
        const QByteArray id = "fumibako-test-" + QByteArray::number(QCoreApplication::applicationPid()) + "_TIME" +
                              QByteArray::number(quint32(QDateTime::currentMSecsSinceEpoch()));
        auto second =
            startProgram(runtime, {m_small}, {{QStringLiteral("DESKTOP_STARTUP_ID"), QString::fromLatin1(id)}});
        QVERIFY(second->waitForFinished(20000));
        QCOMPARE(second->exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(propertyOf(window, QStringLiteral("_NET_STARTUP_ID")).contains('"' + id + '"'), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(messages.received().contains("remove: ID=" + id), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(
            propertyOf(0, QStringLiteral("_NET_ACTIVE_WINDOW")).contains("0x" + QByteArray::number(window, 16)), 10000);
        QVERIFY(exitThroughTheMenu(*first, window));
    }

    // The list window opens with the focus on 閉じる; Return pressed on the keyboard closes it, and
    // the focused 実行 of the main window runs on Return too.
    void returnPressesTheFocusedButton()
    {
        auto window = activeWindow();
        QVERIFY(xdo::click(window->optSyori[1]));
        QTRY_VERIFY(window->optSyori[1]->isChecked());
        window->txtInputFile->setText(m_small);
        QVERIFY(window->cmdIshView->isEnabled());

        ModalAnswerer answerer;
        QString focusedOnOpening;
        bool closedByReturn = false;
        answerer.handle([&](QWidget *list) {
            if (!QTest::qWaitFor([list] { return QApplication::activeWindow() == list; }, 10000))
                return;
            focusedOnOpening = list->focusWidget() ? list->focusWidget()->objectName() : QString();
            closedByReturn =
                xdo::key(QStringLiteral("Return")) && QTest::qWaitFor([list] { return !list->isVisible(); }, 10000);
        });
        QVERIFY(xdo::click(window->cmdIshView));
        QTRY_COMPARE_WITH_TIMEOUT(answerer.pending(), 0, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), 20000);
        QCOMPARE(focusedOnOpening, QStringLiteral("cmdClose"));
        QVERIFY(closedByReturn);

        // 実行 with the focus and no output folder's question: the run's message comes.
        const QString out = freshFolder(QStringLiteral("out-return"));
        window->txtOutputFolder->setText(out);
        QVERIFY(QTest::qWaitForWindowActive(window.get(), 10000));
        window->cmdExcute->setFocus(Qt::TabFocusReason);
        answerer.letPass(QStringLiteral("ish32Progress"));
        answerer.handle(pressReturn());
        QVERIFY(xdo::key(QStringLiteral("Return")));
        QTRY_COMPARE_WITH_TIMEOUT(answerer.pending(), 0, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), 20000);
        QCOMPARE(answerer.seen().size(), 1);
        QCOMPARE(answerer.seen().front().title, QStringLiteral("正常終了"));
        QCOMPARE(onlyFileIn(out), m_smallBytes);
        QCOMPARE(answerer.unexpected(), 0);
    }

    // A second start shows its message in the middle of the screen, ends after OK and leaves the
    // first alone.
    void aSecondStartIsRefused()
    {
        const QString runtime = privateFolder(QStringLiteral("runtime-second"));
        auto first = startProgram(runtime);
        const qulonglong window = xdo::waitForWindow(first->processId(), QStringLiteral("^Fumibako$"));
        QVERIFY(window != 0);
        auto second = startProgram(runtime);
        const qulonglong box = xdo::waitForWindow(second->processId(), QStringLiteral("^起動中$"));
        QVERIFY(box != 0);
        const QRect outer = waitUntilCentred(box);
        QVERIFY2(centredOnScreen(outer), qPrintable(describe(outer)));
        QVERIFY(xdo::xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(box)}));
        QVERIFY(xdo::key(QStringLiteral("Return")));
        QVERIFY(second->waitForFinished(20000));
        QCOMPARE(second->exitCode(), 0);
        QCOMPARE(first->state(), QProcess::Running);
        QVERIFY(exitThroughTheMenu(*first, window));
        QCOMPARE(first->exitCode(), 0);
    }
};

// Another program that drags a file: a small window that starts a drag with the given actions
// when the button goes down in it, prints the pointer it shows whenever that changes and, at the
// end, what the drop did.
static int runDragSource(int argc, char **argv)
{
    const Qt::DropActions actions = Qt::DropActions(std::atoi(argv[2]));
    const QString file = QString::fromLocal8Bit(argv[3]);
    QApplication app(argc, argv);
    class Source : public QWidget
    {
    public:
        Qt::DropActions actions;
        QString file;

    protected:
        void mousePressEvent(QMouseEvent *) override
        {
            QTimer::singleShot(0, this, [this] {
                auto *drag = new QDrag(this);
                auto *data = new QMimeData;
                data->setUrls({QUrl::fromLocalFile(file)});
                drag->setMimeData(data);
                int last = -2;
                QTimer watch;
                connect(&watch, &QTimer::timeout, this, [&last] {
                    const QCursor *cursor = QGuiApplication::overrideCursor();
                    const int now = cursor ? int(cursor->shape()) : -1;
                    if (now != last)
                        std::printf("cursor %d\n", now);
                    std::fflush(stdout);
                    last = now;
                });
                watch.start(10);
                const Qt::DropAction done = drag->exec(actions);
                std::printf("result %d\n", int(done));
                std::fflush(stdout);
                // The target asks for the files after the drop; the source serves them until its
                // input closes.
                auto *input = new QSocketNotifier(0, QSocketNotifier::Read, this);
                connect(input, &QSocketNotifier::activated, this, [] {
                    char byte;
                    if (::read(0, &byte, 1) <= 0)
                        QCoreApplication::quit();
                });
            });
        }
    } source;
    source.actions = actions;
    source.file = file;
    source.setWindowTitle(QStringLiteral("drag source"));
    source.setGeometry(20, 40, 120, 120);
    source.show();
    if (!QTest::qWaitForWindowExposed(&source, 20000))
        return 3;
    const QPoint centre = source.mapToGlobal(source.rect().center());
    std::printf("ready %d %d\n", centre.x(), centre.y());
    std::fflush(stdout);
    return app.exec();
}

int main(int argc, char **argv)
{
    if (argc > 3 && std::strcmp(argv[1], "--drag-source") == 0) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        return runDragSource(argc, argv);
    }
    DesktopSession desktop;
    if (!desktop.startForTests())
        return 1;
    QApplication app(argc, argv);
    DesktopTest test(desktop);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_desktop.moc"

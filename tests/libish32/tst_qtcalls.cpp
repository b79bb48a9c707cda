// The C functions through dlopen inside a Qt application, as the program calls them: the
// questions come up as the library's own boxes over the window whose handle the call carries,
// the library is busy for this and every other process while it works, and cancelling the
// progress window leaves nothing behind.

#include "Ish32Test.h"
#include "ModalWatcher.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <fcntl.h>

namespace {

using namespace ish32test;

const Library &lib()
{
    return Library::get();
}

// Pads to four digits and uppercases, so 0 becomes "0000" and 0x801F becomes "801F". Comparing
// these strings instead of numbers makes a failed check print the code in readable form.
QString hex(std::uint16_t code)
{
    return QStringLiteral("%1").arg(code, 4, 16, QLatin1Char('0')).toUpper();
}

// Looks the window up by object name among the top-level widgets and counts it only while visible,
// so null means that no progress window is up at this moment. The caller doesn't own the result.
QWidget *progressWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("ish32Progress") && widget->isVisible())
            return widget;
    return nullptr;
}

// Presses `button` on every box of the library until the call ends, and keeps what it saw.
struct BoxAnswerer
{
    // Has to be a button that the box offers: QMessageBox::button() returns null for others, and
    // the handler clicks through its result.
    QMessageBox::StandardButton button;
    QStringList titles{};
    // Kept for comparing addresses with the owner window; nothing is read through these pointers.
    QList<QWidget *> parents{};
    // Runs after the box has been recorded and before it is answered, so the library call is still
    // in progress while it executes.
    std::function<void()> whileOpen{};
    // QPointer turns null when its box is deleted, so a later box that happens to get the same
    // address isn't mistaken for one already answered.
    QList<QPointer<QMessageBox>> done{};

    ModalWatcher::Handler handler()
    {
        // The handler captures `this`, so the answerer has to outlive the watcher. The tests
        // declare it first, which makes it the last to be destroyed. Returning false even after a
        // click keeps the watcher looking, as one call may ask twice.
        return [this](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            if (!box || !box->isVisible() || done.contains(box))
                return false;
            // Recorded before `whileOpen` runs, so if the handler is entered again during that
            // callback it passes over this box and doesn't press it early.
            done << box;
            titles << box->windowTitle();
            parents << box->parentWidget();
            if (whileOpen)
                whileOpen();
            box->button(button)->click();
            return false;
        };
    }
};

} // namespace

class QtCallsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // One owner window serves all the tests. It is shown and exposed before the first of them,
        // so its winId() names a real window on screen.
        m_owner = std::make_unique<QWidget>();
        m_owner->setWindowTitle(QStringLiteral("Fumibako"));
        m_owner->resize(400, 300);
        m_owner->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_owner.get()));
        QCOMPARE(lib().IshGetVersion(), std::int16_t(36));
    }
    void cleanupTestCase() { m_owner.reset(); }

    void init()
    {
        m_dir = std::make_unique<TempFolder>();
        // Checked before and after each test, so a call left running is reported at the test that
        // caused it. The cast is there because QCOMPARE wants both sides of the same type.
        QCOMPARE(lib().IshGetRunning(), std::int16_t(0));
    }
    void cleanup()
    {
        // The folder goes first, because a failing QCOMPARE returns from the function and would
        // leave it behind.
        m_dir.reset();
        QCOMPARE(lib().IshGetRunning(), std::int16_t(0));
    }

    // Two files stand in the way. Yes and No each settle one file, so there are two questions;
    // YesToAll and Cancel settle everything at the first.
    void sameFileQuestion_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("questions");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("yes") << int(QMessageBox::Yes) << QStringLiteral("0000") << 2 << true;
        QTest::newRow("no") << int(QMessageBox::No) << QStringLiteral("8007") << 2 << false;
        QTest::newRow("all") << int(QMessageBox::YesToAll) << QStringLiteral("0000") << 1 << true;
        QTest::newRow("cancel") << int(QMessageBox::Cancel) << QStringLiteral("8020") << 1 << false;
    }
    void sameFileQuestion()
    {
        QFETCH(int, button);
        QFETCH(QString, result);
        QFETCH(int, questions);
        QFETCH(bool, replaced);
        const fs::path ish = twoSectionFile();
        const fs::path out = m_dir->path() / "out";
        // Both targets already exist with contents unlike the originals, so each section has
        // something to ask about, and a kept file can be told from a replaced one.
        fs::create_directories(out);
        writeFile(out / "a.lzh", "mine a");
        writeFile(out / "b.lzh", "mine b");

        BoxAnswerer answerer{static_cast<QMessageBox::StandardButton>(button)};
        // Has to be in place before the run: the call doesn't return until its boxes are answered.
        const ModalWatcher watcher(answerer.handler());
        const auto code = lib().run(ish.string() + " /f=" + out.string() + " /q", m_owner->winId());

        QCOMPARE(hex(code), result);
        QCOMPARE(answerer.titles.size(), questions);
        // The size check above has already left the function on a mismatch, so the indexes stay
        // within the lists.
        for (int i = 0; i < questions; ++i) {
            QCOMPARE(answerer.titles[i], QStringLiteral("ファイルの上書き確認"));
            QCOMPARE(answerer.parents[i], m_owner.get());
        }
        QCOMPARE(readFile(out / "a.lzh") == readFile(m_dir->path() / "a.lzh"), replaced);
        QCOMPARE(readFile(out / "b.lzh") == readFile(m_dir->path() / "b.lzh"), replaced);
        if (!replaced) {
            QCOMPARE(readFile(out / "a.lzh"), std::string("mine a"));
            QCOMPARE(readFile(out / "b.lzh"), std::string("mine b"));
        }
        // Compares the whole listing, so an extra file left by the run, such as a temporary one,
        // fails here too.
        QCOMPARE(listFolder(out), (std::vector<std::string>{"a.lzh", "b.lzh"}));
    }

    void overwriteQuestion_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("result");
        QTest::newRow("yes") << int(QMessageBox::Yes) << QStringLiteral("0000");
        QTest::newRow("no") << int(QMessageBox::No) << QStringLiteral("8030");
    }
    void overwriteQuestion()
    {
        QFETCH(int, button);
        QFETCH(QString, result);
        const fs::path data = m_dir->path() / "data.lzh";
        writeFile(data, randomBytes(3000, 2));
        const fs::path folder = m_dir->path() / "ish";
        fs::create_directories(folder);
        // This first run is there to learn the name that the library gives its output. The file is
        // then filled with other text, and the same command has to ask before replacing it.
        QCOMPARE(lib().run(data.string() + " /f=" + folder.string() + " /n /u"), std::uint16_t(0));
        const auto made = listFolder(folder);
        QCOMPARE(made.size(), std::size_t(1));
        const fs::path ish = folder / made[0];
        writeFile(ish, "an older ish file");

        BoxAnswerer answerer{static_cast<QMessageBox::StandardButton>(button)};
        const ModalWatcher watcher(answerer.handler());
        const auto code = lib().run(data.string() + " /f=" + folder.string() + " /n /u", m_owner->winId());

        QCOMPARE(hex(code), result);
        // Comparing the whole list also proves that there was exactly one box, which makes
        // parents[0] below valid.
        QCOMPARE(answerer.titles, QStringList{QStringLiteral("ISHファイルの上書き確認")});
        QCOMPARE(answerer.parents[0], m_owner.get());
        QCOMPARE(listFolder(folder), made);
        // After Yes the file must be a readable ish file again, listing data.lzh; after No the old
        // text must be untouched.
        if (code == 0) {
            std::string text;
            QCOMPARE(lib().list(ish, &text), std::uint16_t(0));
            QCOMPARE(readList(text).names, std::vector<std::string>{"data.lzh"});
        } else {
            QCOMPARE(readFile(ish), std::string("an older ish file"));
        }
    }

    // A question holds the call at work for as long as the test likes.
    void busyWhileAtWork()
    {
        const fs::path ish = twoSectionFile();
        const fs::path out = m_dir->path() / "out";
        fs::create_directories(out);
        // b.lzh is left out on purpose: with one existing target there is exactly one question, so
        // the calls inside it are made once.
        writeFile(out / "a.lzh", "mine a");

        // Collected while the box is open but checked after the call, because a failing QCOMPARE
        // inside the lambda would leave just the lambda and not the test.
        std::int16_t runningHere = 0;
        QString runningElsewhere, callHere, listHere, callElsewhere, listElsewhere;
        BoxAnswerer answerer{QMessageBox::Yes};
        answerer.whileOpen = [&] {
            runningHere = lib().IshGetRunning();
            // Made on the same thread, from within the outer run. It has to be refused at once:
            // the outer call can't go on until the box is clicked, and that click comes after this
            // returns.
            callHere = hex(lib().run(ish.string() + " /f=" + out.string() + " /a"));
            listHere = hex(lib().list(ish));
            runningElsewhere = QString::fromStdString(probe({"running"}));
            callElsewhere = QString::fromStdString(probe({"run", ish.string() + " /f=" + out.string() + " /a"}));
            listElsewhere = QString::fromStdString(probe({"list", ish.string()}));
        };
        const ModalWatcher watcher(answerer.handler());
        QCOMPARE(hex(lib().run(ish.string() + " /f=" + out.string() + " /q", m_owner->winId())),
                 QStringLiteral("0000"));

        QCOMPARE(answerer.titles.size(), 1);
        QVERIFY(runningHere != 0);
        QCOMPARE(callHere, QStringLiteral("801F"));
        QCOMPARE(listHere, QStringLiteral("801F"));
        QCOMPARE(runningElsewhere, QStringLiteral("1"));
        QCOMPARE(callElsewhere, QStringLiteral("801F"));
        QCOMPARE(listElsewhere, QStringLiteral("801F"));
        // The refused calls wrote nothing: only the answered question's file was replaced.
        QCOMPARE(listFolder(out), (std::vector<std::string>{"a.lzh", "b.lzh"}));
        QCOMPARE(lib().IshGetRunning(), std::int16_t(0));
        // The busy state must be lifted for other processes as well as for this one.
        QCOMPARE(QString::fromStdString(probe({"running"})), QStringLiteral("0"));
    }

    void cancelCreateLeavesNothing()
    {
        // 16 GiB, or 17179869184 bytes. The cast comes before the shift because 16 << 30 doesn't
        // fit in an int.
        const fs::path big = sparseFile("big.lzh", std::uint64_t(16) << 30);
        const fs::path folder = m_dir->path() / "ish";
        fs::create_directories(folder);

        const CancelSeen seen = cancelWhenShown(big.string() + " /f=" + folder.string() + " /n /u");

        QCOMPARE(seen.result, QStringLiteral("8020"));
        QCOMPARE(seen.parent, m_owner.get());
        QVERIFY(seen.busy);
        QVERIFY(!progressWindow());
        QVERIFY2(fs::is_empty(folder), "a cancelled run leaves no file behind");
    }

    void cancelRestoreKeepsTheOldFile()
    {
        const fs::path big = sparseFile("big.lzh", std::uint64_t(512) << 20);
        const fs::path folder = m_dir->path() / "ish";
        fs::create_directories(folder);
        QCOMPARE(hex(lib().run(big.string() + " /f=" + folder.string() + " /n /u")), QStringLiteral("0000"));
        fs::remove(big);
        // The folder was created empty for this test, so its first entry is the file that the run
        // above made.
        const fs::path ish = folder / listFolder(folder).at(0);
        const fs::path out = m_dir->path() / "out";
        fs::create_directories(out);
        writeFile(out / "big.lzh", "mine");

        // The watcher in cancelWhenShown answers no question boxes, so this run relies on /a to
        // get past the existing big.lzh without one.
        const CancelSeen seen = cancelWhenShown(ish.string() + " /f=" + out.string() + " /a");

        QCOMPARE(seen.result, QStringLiteral("8020"));
        QVERIFY(seen.busy);
        // The old file must keep both its name and its contents, and no partly restored file may
        // lie beside it.
        QCOMPARE(listFolder(out), std::vector<std::string>{"big.lzh"});
        QCOMPARE(readFile(out / "big.lzh"), std::string("mine"));
    }

private:
    // Filled in from inside the call. If the progress window doesn't show, `parent` stays null and
    // `busy` stays false.
    struct CancelSeen
    {
        QString result;
        QWidget *parent = nullptr;
        bool busy = false;
    };

    // Runs the command line and presses the progress window's cancel button as soon as it shows.
    CancelSeen cancelWhenShown(const std::string &commandLine)
    {
        CancelSeen seen;
        // Ignores the modal widget it is given and looks for the progress window itself; false
        // means try again later.
        const ModalWatcher watcher([&](QWidget *) {
            QWidget *window = progressWindow();
            if (!window)
                return false;
            // Both values are read before the click, while the window still exists and the work is
            // still going on.
            seen.parent = window->parentWidget();
            seen.busy = lib().IshGetRunning() != 0;
            QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("cancelButton")), Qt::LeftButton);
            return true;
        });
        // The window shows at once, so a fast machine cannot finish the work before it is there.
        qputenv("ISH32_PROGRESS_DELAY_MS", "0");
        seen.result = hex(lib().run(commandLine, m_owner->winId()));
        qunsetenv("ISH32_PROGRESS_DELAY_MS");
        // The added text makes the caller's comparison with "8020" fail with the reason in its
        // message.
        if (!watcher.done())
            seen.result += QStringLiteral(" (finished before the progress window showed)");
        return seen;
    }

    // Sparse, so that gigabytes of input cost no disk and keep the codec busy for seconds.
    fs::path sparseFile(const char *name, std::uint64_t size)
    {
        const fs::path path = m_dir->path() / name;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // ftruncate extends the new file to `size` without writing data, and the gap reads as
        // zeros. A failed open is tested first, so ftruncate isn't given a bad descriptor.
        if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(size)) != 0)
            qFatal("cannot make %s", path.c_str());
        ::close(fd);
        return path;
    }

    // An ish file holding a.lzh and b.lzh, whose originals stay in the test's folder.
    fs::path twoSectionFile()
    {
        // Both runs name the same ish file after /YA, and the second adds its section to the
        // first. The letter passed to randomBytes, 97 for 'a' and 98 for 'b', sets the two calls
        // apart.
        const fs::path ish = m_dir->path() / "two.ish";
        for (const char *name : {"a.lzh", "b.lzh"}) {
            writeFile(m_dir->path() / name, randomBytes(5000, name[0]));
            if (lib().run((m_dir->path() / name).string() + " /n /u /YA " + ish.string()) != 0)
                return {};
        }
        return ish;
    }

    std::unique_ptr<QWidget> m_owner;
    std::unique_ptr<TempFolder> m_dir;
};

QTEST_MAIN(QtCallsTest)
#include "tst_qtcalls.moc"

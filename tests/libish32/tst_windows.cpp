// The library's own windows, driven by scripted jobs so that every answer and every timing can be
// chosen: the questions, the progress window, cancelling it, and the program's windows held off.

#include "ModalWatcher.h"
#include "QtWindows.h"

#include "ish/result.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <functional>
#include <set>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr int kEscape = -1;

QWidget *progressWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("ish32Progress") && widget->isVisible())
            return widget;
    return nullptr;
}

struct SeenBox
{
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    QStringList buttonTexts;
    QWidget *parent = nullptr;
};

// Records the box and presses `button` (or Escape).
ModalWatcher::Handler answerBox(SeenBox &seen, int button)
{
    return [&seen, button](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (!box)
            return false;
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        seen.buttons = box->standardButtons();
        seen.defaultButton = box->standardButton(box->defaultButton());
        for (QAbstractButton *b : box->buttons())
            seen.buttonTexts << b->text();
        seen.parent = box->parentWidget();
        if (button == kEscape)
            QTest::keyClick(box, Qt::Key_Escape);
        else
            box->button(static_cast<QMessageBox::StandardButton>(button))->click();
        return true;
    };
}

// A job that reports progress on `what` every 10 ms for `length`, and stops when told to cancel.
ish32::Job steadyJob(std::chrono::milliseconds length, bool *sawCancel = nullptr, std::string what = "data.bin")
{
    return [length, sawCancel, what](ish::Interaction &ui) -> ish::Result {
        const auto start = std::chrono::steady_clock::now();
        const std::uint64_t total = length.count();
        for (;;) {
            const auto elapsed =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
            const std::uint64_t done = std::min<std::uint64_t>(elapsed.count(), total);
            if (!ui.progress(done, total, what)) {
                if (sawCancel)
                    *sawCancel = true;
                return ish::Result::UserCancel;
            }
            if (done == total)
                return ish::Result::Ok;
            std::this_thread::sleep_for(10ms);
        }
    };
}

// Runs `handler` whenever the watched widget loses the focus, as the program's box checks do.
class OnFocusOut : public QObject
{
public:
    OnFocusOut(QWidget *watched, std::function<void()> handler) : QObject(watched), m_handler(std::move(handler))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::FocusOut)
            m_handler();
        return false;
    }

private:
    std::function<void()> m_handler;
};

// A box and a button below it in the owner window, the box holding the keyboard; counts clicks.
struct BoxAndButton
{
    explicit BoxAndButton(QWidget *owner)
        : box(new QLineEdit(owner)), button(new QPushButton(QStringLiteral("実行"), owner))
    {
        button->move(0, 60);
        box->show();
        button->show();
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        owner->activateWindow();
        active = QTest::qWaitForWindowActive(owner);
        box->setFocus();
    }

    QLineEdit *box;
    QPushButton *button;
    int clicks = 0;
    bool active = false;
};

// A call whose work lasts until the mouse button has come up over `button` inside the call.
void callReleasedInside(QWidget *owner, QPushButton *button)
{
    std::atomic<bool> released{false};
    QTimer::singleShot(0, button, [&] {
        QTest::mouseRelease(button, Qt::LeftButton);
        released = true;
    });
    ish32::runWithWindows(owner->winId(), [&](ish::Interaction &) -> ish::Result {
        for (int i = 0; i < 1000 && !released; ++i)
            std::this_thread::sleep_for(10ms);
        return ish::Result::Ok;
    });
}

// Passes every call on to the windows' side and notes the thread it came from.
class ThreadNoting : public ish::Interaction
{
public:
    ThreadNoting(ish::Interaction &inner, std::set<std::thread::id> &threads) : m_inner(inner), m_threads(threads) {}
    ish::SameFileAnswer askSameFile(const std::string &path) override
    {
        m_threads.insert(std::this_thread::get_id());
        return m_inner.askSameFile(path);
    }
    bool askOverwrite(const std::string &path) override
    {
        m_threads.insert(std::this_thread::get_id());
        return m_inner.askOverwrite(path);
    }
    bool progress(std::uint64_t done, std::uint64_t total, const std::string &what) override
    {
        m_threads.insert(std::this_thread::get_id());
        return m_inner.progress(done, total, what);
    }

private:
    ish::Interaction &m_inner;
    std::set<std::thread::id> &m_threads;
};

std::size_t threadsOfThisProcess()
{
    return static_cast<std::size_t>(
        QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

} // namespace

class WindowsTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_owner = std::make_unique<QWidget>();
        m_owner->setWindowTitle(QStringLiteral("owner"));
        m_owner->resize(300, 200);
        m_owner->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_owner.get()));
    }
    void cleanup() { m_owner.reset(); }

    void sameFileQuestion_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("withOwner");
        QTest::newRow("yes") << int(QMessageBox::Yes) << int(ish::SameFileAnswer::Yes) << true;
        QTest::newRow("no") << int(QMessageBox::No) << int(ish::SameFileAnswer::No) << true;
        QTest::newRow("all") << int(QMessageBox::YesToAll) << int(ish::SameFileAnswer::All) << true;
        QTest::newRow("cancel") << int(QMessageBox::Cancel) << int(ish::SameFileAnswer::Cancel) << true;
        QTest::newRow("escape") << kEscape << int(ish::SameFileAnswer::Cancel) << true;
        QTest::newRow("unknown window") << int(QMessageBox::Yes) << int(ish::SameFileAnswer::Yes) << false;
    }
    void sameFileQuestion()
    {
        QFETCH(int, button);
        QFETCH(int, answer);
        QFETCH(bool, withOwner);
        SeenBox seen;
        const ModalWatcher watcher(answerBox(seen, button));
        auto got = ish::SameFileAnswer::No;
        const std::uintptr_t handle = withOwner ? m_owner->winId() : 0;
        const auto result = ish32::runWithWindows(handle, [&](ish::Interaction &ui) -> ish::Result {
            got = ui.askSameFile("/home/u/out/資料.txt");
            return ish::Result::Ok;
        });
        QCOMPARE(result, ish::Result::Ok);
        QVERIFY(watcher.done());
        QCOMPARE(int(got), answer);
        QCOMPARE(seen.title, QStringLiteral("ファイルの上書き確認"));
        QVERIFY(seen.text.contains(QStringLiteral("/home/u/out/資料.txt")));
        QVERIFY(seen.text.contains(QStringLiteral("置き換えますか？")));
        QCOMPARE(seen.icon, QMessageBox::Question);
        QCOMPARE(seen.buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::YesToAll | QMessageBox::Cancel);
        QCOMPARE(seen.defaultButton, QMessageBox::No);
        QCOMPARE(QSet<QString>(seen.buttonTexts.begin(), seen.buttonTexts.end()),
                 QSet<QString>({QStringLiteral("はい(&Y)"), QStringLiteral("いいえ(&N)"), QStringLiteral("すべて(&A)"),
                                QStringLiteral("キャンセル")}));
        QCOMPARE(seen.parent, withOwner ? m_owner.get() : nullptr);
    }

    void overwriteQuestion_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("answer");
        QTest::newRow("yes") << int(QMessageBox::Yes) << true;
        QTest::newRow("no") << int(QMessageBox::No) << false;
        QTest::newRow("escape") << kEscape << false;
    }
    void overwriteQuestion()
    {
        QFETCH(int, button);
        QFETCH(bool, answer);
        SeenBox seen;
        const ModalWatcher watcher(answerBox(seen, button));
        bool got = !answer;
        ish32::runWithWindows(m_owner->winId(), [&](ish::Interaction &ui) -> ish::Result {
            got = ui.askOverwrite("/home/u/out/data.ish");
            return ish::Result::Ok;
        });
        QCOMPARE(got, answer);
        QCOMPARE(seen.title, QStringLiteral("ISHファイルの上書き確認"));
        QVERIFY(seen.text.contains(QStringLiteral("/home/u/out/data.ish")));
        QCOMPARE(seen.icon, QMessageBox::Question);
        QCOMPARE(seen.buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(seen.defaultButton, QMessageBox::No);
        QCOMPARE(seen.parent, m_owner.get());
    }

    // Files that went under another name than their own are named in one box once the work is over,
    // the names as they stand (never read as markup), and a long list cut with the count of the rest.
    void renamedFilesAreNamedAfterTheWork_data()
    {
        QTest::addColumn<int>("restored");
        QTest::addColumn<QString>("last");
        QTest::newRow("a few") << 2 << QStringLiteral("src/写真.lzh を 写真~1.LZH としてISHファイルに入れました");
        QTest::newRow("many") << 24 << QStringLiteral("ほか 5 件");
    }
    void renamedFilesAreNamedAfterTheWork()
    {
        QFETCH(int, restored);
        QFETCH(QString, last);
        std::atomic<bool> workDone{false};
        bool doneWhenShown = false;
        Qt::TextFormat format = Qt::AutoText;
        SeenBox seen;
        const ModalWatcher watcher([&](QWidget *modal) {
            doneWhenShown = workDone;
            if (auto *box = qobject_cast<QMessageBox *>(modal))
                format = box->textFormat();
            return answerBox(seen, QMessageBox::Ok)(modal);
        });
        const auto result = ish32::runWithWindows(m_owner->winId(), [&](ish::Interaction &ui) -> ish::Result {
            ui.restoredAs("<b>a</b>.txt", "/out/<b>a</b>~1.txt");
            for (int i = 1; i < restored; ++i)
                ui.restoredAs("資料.TXT", "/out/資料~" + std::to_string(i) + ".TXT");
            ui.storedAs("src/写真.lzh", "写真~1.LZH");
            workDone = true;
            return ish::Result::Ok;
        });
        QCOMPARE(result, ish::Result::Ok);
        QVERIFY(watcher.done());
        QVERIFY(doneWhenShown);
        QCOMPARE(seen.title, QStringLiteral("ファイル名の変更"));
        QCOMPARE(seen.icon, QMessageBox::Information);
        QCOMPARE(seen.buttons, QMessageBox::Ok);
        QCOMPARE(seen.parent, m_owner.get());
        const QStringList lines = seen.text.split(u'\n');
        QCOMPARE(lines.at(0), QStringLiteral("同じ名前のファイルがあったため、次のファイルは別の名前にしました。"));
        QCOMPARE(lines.at(2), QStringLiteral("<b>a</b>.txt を /out/<b>a</b>~1.txt として復元しました"));
        QCOMPARE(lines.size(), 2 + std::min(restored + 1, 20) + (restored + 1 > 20 ? 1 : 0));
        QCOMPARE(lines.last(), last);
        QCOMPARE(format, Qt::PlainText);
    }

    // A split file that lacked parts is named with them once the work is over.
    void lackingPartsAreNamedAfterTheWork()
    {
        SeenBox seen;
        const ModalWatcher watcher(answerBox(seen, QMessageBox::Ok));
        const auto result = ish32::runWithWindows(m_owner->winId(), [&](ish::Interaction &ui) -> ish::Result {
            ui.partsMissing("/out/写真.lzh", {4, 7, 9}, 27, 25);
            return ish::Result::Uncorrectable;
        });
        QCOMPARE(result, ish::Result::Uncorrectable);
        QVERIFY(watcher.done());
        QCOMPARE(seen.title, QStringLiteral("分割ファイルの不足"));
        QCOMPARE(seen.icon, QMessageBox::Warning);
        QCOMPARE(seen.buttons, QMessageBox::Ok);
        QCOMPARE(seen.parent, m_owner.get());
        const QStringList lines = seen.text.split(u'\n');
        QCOMPARE(lines.size(), 3);
        QCOMPARE(
            lines.at(2),
            QStringLiteral("/out/写真.lzh: 全 27 個のうち 4, 7, 9 番目がありません（どの 25 個でも復元できます）"));
    }

    void nothingRenamedShowsNoBox()
    {
        int boxes = 0;
        const ModalWatcher watcher([&](QWidget *modal) {
            ++boxes;
            modal->close();
            return false;
        });
        ish32::runWithWindows(m_owner->winId(), [](ish::Interaction &ui) -> ish::Result {
            ui.progress(1, 1, "data.bin");
            return ish::Result::Ok;
        });
        QCoreApplication::processEvents();
        QCOMPARE(boxes, 0);
    }

    void progressOnlyForLongWork_data()
    {
        QTest::addColumn<int>("lengthMs");
        QTest::addColumn<bool>("withWindow");
        QTest::addColumn<QByteArray>("delaySetting");
        QTest::addColumn<bool>("shown");
        QTest::newRow("short") << 100 << true << QByteArray() << false;
        QTest::newRow("long") << 1500 << true << QByteArray() << true;
        QTest::newRow("long, nothing to show") << 1500 << false << QByteArray() << false;
        QTest::newRow("short, shown at once by the setting") << 400 << true << QByteArray("0") << true;
        QTest::newRow("long, held back by the setting") << 1500 << true << QByteArray("60000") << false;
        QTest::newRow("setting that is no number") << 100 << true << QByteArray("soon") << false;
    }
    void progressOnlyForLongWork()
    {
        QFETCH(int, lengthMs);
        QFETCH(bool, withWindow);
        QFETCH(QByteArray, delaySetting);
        QFETCH(bool, shown);
        if (delaySetting.isNull())
            qunsetenv("ISH32_PROGRESS_DELAY_MS");
        else
            qputenv("ISH32_PROGRESS_DELAY_MS", delaySetting);
        // The GUI thread must keep running: the bar is read from a timer while the job works.
        std::set<int> values;
        QWidget *seenParent = nullptr;
        QTimer poll;
        connect(&poll, &QTimer::timeout, [&] {
            if (QWidget *window = progressWindow()) {
                values.insert(window->findChild<QProgressBar *>(QStringLiteral("bar"))->value());
                seenParent = window->parentWidget();
            }
        });
        poll.start(20);
        int ticks = 0;
        connect(&poll, &QTimer::timeout, [&] { ++ticks; });
        const auto result = ish32::runWithWindows(m_owner->winId(), steadyJob(std::chrono::milliseconds(lengthMs)),
                                                  withWindow ? ish32::Progress::Window : ish32::Progress::None);
        qunsetenv("ISH32_PROGRESS_DELAY_MS");
        QCOMPARE(result, ish::Result::Ok);
        QVERIFY2(ticks >= lengthMs / 20 / 4, "the GUI thread's events kept going");
        QCOMPARE(!values.empty(), shown);
        if (shown) {
            QVERIFY2(values.size() >= 3, "the bar should move while the work runs");
            QCOMPARE(seenParent, m_owner.get());
        }
        QVERIFY(!progressWindow());
    }

    // A file's name comes from outside: one that reads as markup is shown as the letters it has.
    void aNameIsShownAsPlainText()
    {
        const std::string name = "<b>x</b><img src=y>.bin";
        QString shown;
        Qt::TextFormat format = Qt::AutoText;
        const ModalWatcher watcher([&](QWidget *) {
            QWidget *window = progressWindow();
            if (!window)
                return false;
            const auto *label = window->findChild<QLabel *>(QStringLiteral("label"));
            if (!label->text().contains(QStringLiteral("<b>")))
                return false;
            shown = label->text();
            format = label->textFormat();
            QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("cancelButton")), Qt::LeftButton);
            return true;
        });
        const auto result = ish32::runWithWindows(m_owner->winId(), steadyJob(20s, nullptr, name));
        QVERIFY(watcher.done());
        QCOMPARE(result, ish::Result::UserCancel);
        QCOMPARE(shown, QStringLiteral("処理しています: ") + QString::fromStdString(name));
        QCOMPARE(format, Qt::PlainText);
    }

    void cancel_data()
    {
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("button") << false;
        QTest::newRow("escape") << true;
    }
    void cancel()
    {
        QFETCH(bool, byEscape);
        bool sawCancel = false;
        const ModalWatcher watcher([byEscape](QWidget *) {
            QWidget *window = progressWindow();
            if (!window)
                return false;
            if (byEscape)
                QTest::keyClick(window, Qt::Key_Escape);
            else
                QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("cancelButton")), Qt::LeftButton);
            return true;
        });
        const auto result = ish32::runWithWindows(m_owner->winId(), steadyJob(20s, &sawCancel));
        QVERIFY(watcher.done());
        QVERIFY(sawCancel);
        QCOMPARE(result, ish::Result::UserCancel);
        QVERIFY(!progressWindow());
    }

    // The codec's worker threads never reach the windows: questions and progress come from the one
    // thread that runs the call, and none of the workers outlives it.
    void codecThreadsStayOffTheWindows()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const std::string folder = dir.path().toStdString();
        {
            QFile data(dir.filePath(QStringLiteral("d.bin")));
            QVERIFY(data.open(QIODevice::WriteOnly));
            QByteArray bytes(8 << 20, '\0');
            for (int i = 0; i < bytes.size(); ++i)
                bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
            data.write(bytes);
        }
        qputenv("ISH_THREADS", "4");
        qputenv("ISH32_PROGRESS_DELAY_MS", "0");
        const std::size_t before = threadsOfThisProcess();
        SeenBox seen;
        const ModalWatcher watcher(answerBox(seen, QMessageBox::Yes));
        std::set<std::thread::id> callers;
        std::thread::id runner;
        ish::Result results[2] = {};
        for (int restore = 0; restore < 2; ++restore)
            results[restore] = ish32::runWithWindows(m_owner->winId(), [&](ish::Interaction &ui) -> ish::Result {
                runner = std::this_thread::get_id();
                ThreadNoting noting(ui, callers);
                return ish::run(restore ? folder + "/d.ish /q /f=" + folder : folder + "/d.bin /u /f=" + folder,
                                noting);
            });
        qunsetenv("ISH32_PROGRESS_DELAY_MS");
        qunsetenv("ISH_THREADS");
        QCOMPARE(results[0], ish::Result::Ok);
        QCOMPARE(results[1], ish::Result::Ok);
        QVERIFY2(watcher.done(), "the restore asked whether to replace d.bin");
        QCOMPARE(callers, std::set<std::thread::id>{runner});
        // A joined thread stays listed until the kernel has reaped it.
        QTRY_COMPARE_WITH_TIMEOUT(threadsOfThisProcess(), before, 10000);
        QVERIFY(!progressWindow());
    }

    // A progress window shown over an open question would block the question and so the work.
    void noProgressWindowOverAQuestion()
    {
        bool progressWhileAsked = false;
        bool progressAfterAnswer = false;
        QPointer<QMessageBox> asked;
        const ModalWatcher watcher([&](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            if (!box)
                return false;
            asked = box;
            // A slow user: the answer comes well after the progress window's delay.
            QTimer::singleShot(900, box, [&] {
                progressWhileAsked = progressWindow() != nullptr;
                asked->button(QMessageBox::Yes)->click();
            });
            return true;
        });
        QTimer poll;
        connect(&poll, &QTimer::timeout, [&] {
            if (!asked && progressWindow())
                progressAfterAnswer = true;
        });
        poll.start(20);
        ish32::Job job = [](ish::Interaction &ui) -> ish::Result {
            if (ui.askSameFile("/out/a.txt") != ish::SameFileAnswer::Yes)
                return ish::Result::Skipped;
            return steadyJob(1200ms)(ui);
        };
        QCOMPARE(ish32::runWithWindows(m_owner->winId(), job), ish::Result::Ok);
        QVERIFY(!progressWhileAsked);
        QVERIFY(progressAfterAnswer);
    }

    // Once the progress window is up, a question still comes out on top and takes the mouse.
    void questionOverTheProgressWindowTakesTheMouse()
    {
        bool progressShown = false;
        bool blocked = false;
        const ModalWatcher watcher([&](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            if (!box)
                return false;
            progressShown = progressWindow() != nullptr;
            QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
            // Should the click not reach the box, answer it anyway so the test ends.
            QTimer::singleShot(300, box, [box, &blocked] {
                blocked = true;
                box->button(QMessageBox::No)->click();
            });
            return true;
        });
        auto answer = ish::SameFileAnswer::No;
        ish32::Job job = [&answer](ish::Interaction &ui) -> ish::Result {
            steadyJob(800ms)(ui);
            answer = ui.askSameFile("/out/a.txt");
            return ish::Result::Ok;
        };
        ish32::runWithWindows(m_owner->winId(), job);
        QVERIFY(progressShown);
        QVERIFY(!blocked);
        QCOMPARE(int(answer), int(ish::SameFileAnswer::Yes));
    }

    void programWindowsTakeNoInput()
    {
        auto *button = new QPushButton(QStringLiteral("実行"), m_owner.get());
        button->setFocus();
        button->show();
        int clicks = 0;
        connect(button, &QPushButton::clicked, [&] { ++clicks; });
        std::atomic<bool> tried{false};
        QTimer::singleShot(50, [&] {
            QTest::mouseClick(button, Qt::LeftButton);
            QTest::keyClick(button, Qt::Key_Space);
            tried = true;
        });
        // The work lasts until the user has tried, however slowly the test machine runs.
        ish32::runWithWindows(m_owner->winId(), [&](ish::Interaction &ui) -> ish::Result {
            for (int i = 0; i < 1000 && !tried; ++i) {
                ui.progress(0, 1, "data.bin");
                std::this_thread::sleep_for(10ms);
            }
            return ish::Result::Ok;
        });
        QVERIFY(tried);
        QCOMPARE(clicks, 0);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(clicks, 1);
    }

    // The press that moves the focus out of a box whose check calls the library is a click all the
    // same when the mouse comes up during the call: the release waits for the call to end.
    void aClickBegunBeforeTheCallEndsAfterIt()
    {
        BoxAndButton controls(m_owner.get());
        QVERIFY(controls.active);
        bool called = false;
        new OnFocusOut(controls.box, [&] {
            callReleasedInside(m_owner.get(), controls.button);
            called = true;
        });

        QTest::mousePress(controls.button, Qt::LeftButton);
        QVERIFY(called);
        QTRY_COMPARE(controls.clicks, 1);
        QVERIFY(!controls.button->isDown());
    }

    // A window that comes up after the call over the program's ones keeps the held release from
    // them: it clicks nothing behind the window.
    void aHeldReleaseClicksNothingBehindAModalWindow()
    {
        BoxAndButton controls(m_owner.get());
        QVERIFY(controls.active);
        int clicksUnderTheBox = -1;
        const ModalWatcher watcher([&](QWidget *modal) {
            auto *shown = qobject_cast<QMessageBox *>(modal);
            if (!shown)
                return false;
            QCoreApplication::sendPostedEvents();
            clicksUnderTheBox = controls.clicks;
            shown->button(QMessageBox::Ok)->click();
            return true;
        });
        new OnFocusOut(controls.box, [&] {
            callReleasedInside(m_owner.get(), controls.button);
            QMessageBox::warning(m_owner.get(), QStringLiteral("check"), QStringLiteral("refused"));
        });

        QTest::mousePress(controls.button, Qt::LeftButton);
        QCOMPARE(clicksUnderTheBox, 0);
        QTest::qWait(20);
        QCOMPARE(controls.clicks, 0);
        QTest::mouseRelease(controls.button, Qt::LeftButton);
        QCOMPARE(controls.clicks, 1);
    }

    // The program shows the hourglass while it waits; the library's box must not inherit it.
    void questionsShowTheArrowOverTheHourglass()
    {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        Qt::CursorShape during = Qt::WaitCursor;
        const ModalWatcher watcher([&](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            if (!box)
                return false;
            during = QGuiApplication::overrideCursor()->shape();
            box->button(QMessageBox::No)->click();
            return true;
        });
        ish32::runWithWindows(m_owner->winId(), [](ish::Interaction &ui) -> ish::Result {
            ui.askOverwrite("/x.ish");
            return ish::Result::Ok;
        });
        const Qt::CursorShape after = QGuiApplication::overrideCursor()->shape();
        QGuiApplication::restoreOverrideCursor();
        QCOMPARE(during, Qt::ArrowCursor);
        QCOMPARE(after, Qt::WaitCursor);
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    void jobExceptionBecomesResult()
    {
        const auto result = ish32::runWithWindows(0, [](ish::Interaction &) -> ish::Result { throw std::bad_alloc(); });
        QCOMPARE(result, ish::Result::EnoughMemory);
    }

private:
    std::unique_ptr<QWidget> m_owner;
};

QTEST_MAIN(WindowsTest)
#include "tst_windows.moc"

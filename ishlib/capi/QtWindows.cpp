#include "QtWindows.h"

#include "ish/result.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace ish32 {

namespace {

// Marks the windows of the library, the only ones that take input while a call runs.
constexpr const char *kOwnWindow = "ish32Window";
constexpr int kProgressDelayMs = 500;
constexpr int kTickMs = 50;
constexpr int kBarSteps = 1000;

// How long work runs before its progress window shows; ISH32_PROGRESS_DELAY_MS sets it.
int progressDelayMs()
{
    bool ok = false;
    const int delay = qEnvironmentVariableIntValue("ISH32_PROGRESS_DELAY_MS", &ok);
    return ok && delay >= 0 ? delay : kProgressDelayMs;
}

bool isOwnWindow(const QObject *object)
{
    const auto *widget = qobject_cast<const QWidget *>(object);
    return widget && widget->window()->property(kOwnWindow).toBool();
}

// The program's windows keep painting during the call but must not take clicks or keys, or a
// handler of the program would run inside its own call of the library. A click that began before
// the call (the press that moved the focus and so made the call) is not lost, though: the release
// of a button already down reaches its widget once the call is over, as it would have waited in the
// queue of a call that kept no events going.
class InputBlocker : public QObject
{
public:
    InputBlocker() : m_buttonsDown(QGuiApplication::mouseButtons()) { qApp->installEventFilter(this); }
    ~InputBlocker() override { qApp->removeEventFilter(this); }
    InputBlocker(const InputBlocker &) = delete;
    InputBlocker &operator=(const InputBlocker &) = delete;

    // Hands the held releases to the event loop; each reaches its widget unless a modal window
    // has come up over it meanwhile.
    void releaseHeld()
    {
        for (Held &held : m_held) {
            QMetaObject::invokeMethod(
                qApp,
                [target = held.target, event = held.event] {
                    if (target && !blockedByModal(target))
                        QCoreApplication::sendEvent(target, event.get());
                },
                Qt::QueuedConnection);
        }
        m_held.clear();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::Drop:
        case QEvent::Close:
            if (watched->isWidgetType() || event->type() == QEvent::Shortcut) {
                if (isOwnWindow(watched))
                    return false;
                if (event->type() == QEvent::MouseButtonRelease && watched->isWidgetType())
                    hold(static_cast<QWidget *>(watched), static_cast<const QMouseEvent *>(event));
                event->ignore();
                return true;
            }
            return false;
        default:
            return false;
        }
    }

private:
    struct Held
    {
        QPointer<QWidget> target;
        std::shared_ptr<QMouseEvent> event;
    };

    static bool blockedByModal(const QWidget *target)
    {
        const QWidget *modal = QApplication::activeModalWidget();
        return modal && target->window() != modal && !modal->isAncestorOf(target);
    }

    void hold(QWidget *target, const QMouseEvent *release)
    {
        if (!(m_buttonsDown & release->button()))
            return;
        m_buttonsDown &= ~release->button();
        m_held.push_back({target, std::shared_ptr<QMouseEvent>(release->clone())});
    }

    Qt::MouseButtons m_buttonsDown;
    std::vector<Held> m_held;
};

// The program shows the hourglass while it waits for us; our own windows want the arrow.
class ArrowCursor
{
public:
    ArrowCursor() : m_pushed(QGuiApplication::overrideCursor() != nullptr)
    {
        if (m_pushed)
            QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    }
    ~ArrowCursor()
    {
        if (m_pushed)
            QGuiApplication::restoreOverrideCursor();
    }
    ArrowCursor(const ArrowCursor &) = delete;
    ArrowCursor &operator=(const ArrowCursor &) = delete;

private:
    bool m_pushed;
};

// What the worker reports and the GUI thread shows.
struct SharedState
{
    std::mutex mutex;
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    std::string what;
    std::vector<QString> renamed; // a line for each file that did not go under its own name
    std::vector<QString> lacking; // a line for each split file that lacked parts
    std::atomic<bool> cancelled{false};
    std::atomic<bool> finished{false};
};

class ProgressWindow : public QDialog
{
public:
    ProgressWindow(QWidget *owner, SharedState &state) : QDialog(owner), m_state(state)
    {
        setObjectName(QStringLiteral("ish32Progress"));
        setProperty(kOwnWindow, true);
        setWindowTitle(QStringLiteral("ISH32"));
        setWindowModality(Qt::ApplicationModal);
        auto *layout = new QVBoxLayout(this);
        m_label = new QLabel(QStringLiteral("処理しています…"), this);
        m_label->setObjectName(QStringLiteral("label"));
        // The name of the file at work comes from outside and is never markup.
        m_label->setTextFormat(Qt::PlainText);
        m_label->setMinimumWidth(360);
        m_bar = new QProgressBar(this);
        m_bar->setObjectName(QStringLiteral("bar"));
        m_bar->setRange(0, kBarSteps);
        m_cancel = new QPushButton(QStringLiteral("キャンセル"), this);
        m_cancel->setObjectName(QStringLiteral("cancelButton"));
        layout->addWidget(m_label);
        layout->addWidget(m_bar);
        layout->addWidget(m_cancel, 0, Qt::AlignHCenter);
        connect(m_cancel, &QPushButton::clicked, this, [this] { requestCancel(); });
    }

    void refresh()
    {
        std::uint64_t done;
        std::uint64_t total;
        std::string what;
        {
            const std::lock_guard lock(m_state.mutex);
            done = m_state.done;
            total = m_state.total;
            what = m_state.what;
        }
        if (total == 0 || done > total)
            done = total;
        m_bar->setValue(total == 0 ? 0 : static_cast<int>(static_cast<long double>(done) * kBarSteps / total));
        if (!m_state.cancelled && !what.empty())
            m_label->setText(QStringLiteral("処理しています: ") + QString::fromStdString(what));
    }

    // Escape and the window's close button cancel too; the window goes when the work has stopped.
    void reject() override { requestCancel(); }

private:
    void requestCancel()
    {
        m_state.cancelled = true;
        m_cancel->setEnabled(false);
        m_label->setText(QStringLiteral("キャンセルしています…"));
    }

    SharedState &m_state;
    QLabel *m_label;
    QProgressBar *m_bar;
    QPushButton *m_cancel;
};

// Lives on the GUI thread; the worker reaches it through blocking queued calls.
class Windows : public QObject
{
public:
    Windows(QWidget *owner, SharedState &state) : m_owner(owner), m_state(state) { m_sinceAnswer.start(); }

    ish::SameFileAnswer askSameFile(const std::string &path)
    {
        QMessageBox box(QMessageBox::Question, QStringLiteral("ファイルの上書き確認"),
                        QStringLiteral("同じ名前のファイルがすでにあります。\n\n") + QString::fromStdString(path) +
                            QStringLiteral("\n\n置き換えますか？"),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::YesToAll | QMessageBox::Cancel, m_owner);
        box.button(QMessageBox::Yes)->setText(QStringLiteral("はい(&Y)"));
        box.button(QMessageBox::No)->setText(QStringLiteral("いいえ(&N)"));
        box.button(QMessageBox::YesToAll)->setText(QStringLiteral("すべて(&A)"));
        box.button(QMessageBox::Cancel)->setText(QStringLiteral("キャンセル"));
        box.setDefaultButton(QMessageBox::No);
        box.setEscapeButton(QMessageBox::Cancel);
        switch (ask(box)) {
        case QMessageBox::Yes:
            return ish::SameFileAnswer::Yes;
        case QMessageBox::YesToAll:
            return ish::SameFileAnswer::All;
        case QMessageBox::Cancel:
            return ish::SameFileAnswer::Cancel;
        default:
            return ish::SameFileAnswer::No;
        }
    }

    bool askOverwrite(const std::string &path)
    {
        QMessageBox box(QMessageBox::Question, QStringLiteral("ISHファイルの上書き確認"),
                        QStringLiteral("ISHファイルがすでにあります。\n\n") + QString::fromStdString(path) +
                            QStringLiteral("\n\n上書きしますか？"),
                        QMessageBox::Yes | QMessageBox::No, m_owner);
        box.button(QMessageBox::Yes)->setText(QStringLiteral("はい(&Y)"));
        box.button(QMessageBox::No)->setText(QStringLiteral("いいえ(&N)"));
        box.setDefaultButton(QMessageBox::No);
        box.setEscapeButton(QMessageBox::No);
        return ask(box) == QMessageBox::Yes;
    }

    // After the work: one box that names every file that went under another name than its own.
    void tellRenamed(const std::vector<QString> &renamed)
    {
        constexpr std::size_t kMostLines = 20;
        if (renamed.empty())
            return;
        m_progress.reset();
        m_progressCursor.reset();
        QString text = QStringLiteral("同じ名前のファイルがあったため、次のファイルは別の名前にしました。\n");
        for (std::size_t i = 0; i < renamed.size() && i < kMostLines; ++i)
            text += u'\n' + renamed[i];
        if (renamed.size() > kMostLines)
            text += QStringLiteral("\nほか %1 件").arg(renamed.size() - kMostLines);
        QMessageBox box(QMessageBox::Information, QStringLiteral("ファイル名の変更"), text, QMessageBox::Ok, m_owner);
        // Stored names come from outside: never taken for markup.
        box.setTextFormat(Qt::PlainText);
        ask(box);
    }

    // After the work: one box that names the parts each split file lacked.
    void tellLacking(const std::vector<QString> &lacking)
    {
        if (lacking.empty())
            return;
        m_progress.reset();
        m_progressCursor.reset();
        QString text =
            QStringLiteral("次のファイルは分割の一部が届いていないか壊れているため、復元できませんでした。\n");
        for (const QString &line : lacking)
            text += u'\n' + line;
        QMessageBox box(QMessageBox::Warning, QStringLiteral("分割ファイルの不足"), text, QMessageBox::Ok, m_owner);
        box.setTextFormat(Qt::PlainText);
        ask(box);
    }

    void tick()
    {
        // Not while a question waits: a modal window shown over the question would block it.
        if (!m_progress && !m_asking && m_sinceAnswer.elapsed() >= m_progressDelayMs && !m_state.finished) {
            m_progress = std::make_unique<ProgressWindow>(m_owner, m_state);
            m_progressCursor = std::make_unique<ArrowCursor>();
            m_progress->show();
        }
        if (m_progress)
            m_progress->refresh();
    }

    ~Windows() override
    {
        m_progress.reset();
        m_progressCursor.reset();
    }

private:
    // exec() gives the standard button pressed; Escape and the close button give the escape button.
    int ask(QMessageBox &box)
    {
        box.setProperty(kOwnWindow, true);
        const ArrowCursor arrow;
        m_asking = true;
        const int answer = box.exec();
        m_asking = false;
        // Time spent answering is not work: the progress window waits for half a second of work.
        m_sinceAnswer.restart();
        return answer;
    }

    QPointer<QWidget> m_owner;
    SharedState &m_state;
    std::unique_ptr<ProgressWindow> m_progress;
    std::unique_ptr<ArrowCursor> m_progressCursor;
    QElapsedTimer m_sinceAnswer;
    const int m_progressDelayMs = progressDelayMs();
    bool m_asking = false;
};

// The worker's side: questions go to the GUI thread and wait there; progress is only recorded,
// so the work never waits for painting.
class Bridge final : public ish::Interaction
{
public:
    Bridge(Windows &windows, SharedState &state) : m_windows(windows), m_state(state) {}

    ish::SameFileAnswer askSameFile(const std::string &path) override
    {
        auto answer = ish::SameFileAnswer::No;
        QMetaObject::invokeMethod(
            &m_windows, [&] { answer = m_windows.askSameFile(path); }, Qt::BlockingQueuedConnection);
        return answer;
    }

    bool askOverwrite(const std::string &path) override
    {
        bool answer = false;
        QMetaObject::invokeMethod(
            &m_windows, [&] { answer = m_windows.askOverwrite(path); }, Qt::BlockingQueuedConnection);
        return answer;
    }

    void restoredAs(const std::string &stored, const std::string &path) override
    {
        const std::lock_guard lock(m_state.mutex);
        m_state.renamed.push_back(QString::fromStdString(stored) + QStringLiteral(" を ") +
                                  QString::fromStdString(path) + QStringLiteral(" として復元しました"));
    }

    void storedAs(const std::string &file, const std::string &name) override
    {
        const std::lock_guard lock(m_state.mutex);
        m_state.renamed.push_back(QString::fromStdString(file) + QStringLiteral(" を ") + QString::fromStdString(name) +
                                  QStringLiteral(" としてISHファイルに入れました"));
    }

    void partsMissing(const std::string &path, const std::vector<std::uint32_t> &missing, std::uint32_t parts,
                      std::uint32_t needed) override
    {
        // A text that lacks many parts names the first of them: the count says the rest.
        constexpr std::size_t kNamed = 20;
        QStringList numbers;
        for (std::size_t i = 0; i < missing.size() && i < kNamed; ++i)
            numbers << QString::number(missing[i]);
        if (missing.size() > kNamed)
            numbers << QStringLiteral("ほか %1 個").arg(missing.size() - kNamed);
        const std::lock_guard lock(m_state.mutex);
        m_state.lacking.push_back(QStringLiteral("%1: 全 %2 個のうち %3 番目がありません（どの %4 個でも復元できます）")
                                      .arg(QString::fromStdString(path))
                                      .arg(parts)
                                      .arg(numbers.join(QStringLiteral(", ")))
                                      .arg(needed));
    }

    bool progress(std::uint64_t done, std::uint64_t total, const std::string &what) override
    {
        const std::lock_guard lock(m_state.mutex);
        m_state.done = done;
        m_state.total = total;
        if (what != m_state.what)
            m_state.what = what;
        return !m_state.cancelled;
    }

private:
    Windows &m_windows;
    SharedState &m_state;
};

QWidget *ownerOf(std::uintptr_t window)
{
    if (window == 0)
        return nullptr;
    QWidget *widget = QWidget::find(static_cast<WId>(window));
    return widget ? widget->window() : nullptr;
}

} // namespace

bool qtWindowsAvailable()
{
    const auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    return app && QThread::currentThread() == app->thread();
}

ish::Result runWithWindows(std::uintptr_t window, const Job &job, Progress progress)
{
    SharedState state;
    Windows windows(ownerOf(window), state);
    Bridge bridge(windows, state);
    InputBlocker blocker;
    QEventLoop loop;
    ish::Result result = ish::Result::Ok;

    std::thread worker([&] {
        try {
            result = job(bridge);
        } catch (...) {
            result = ish::Result::EnoughMemory;
        }
        state.finished = true;
        QMetaObject::invokeMethod(
            &windows, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });

    QTimer ticker;
    ticker.setInterval(kTickMs);
    QObject::connect(&ticker, &QTimer::timeout, &windows, [&] {
        if (state.finished)
            loop.quit();
        else if (progress == Progress::Window)
            windows.tick();
    });
    ticker.start();
    if (!state.finished)
        loop.exec();
    worker.join();
    windows.tellRenamed(state.renamed);
    windows.tellLacking(state.lacking);
    blocker.releaseHeld();
    return result;
}

} // namespace ish32

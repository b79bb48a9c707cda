#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

// Answers the library's windows from the event loop, the way a user would: every few milliseconds
// it offers the active modal window to `handler`, which returns true once it has dealt with it.
class ModalWatcher
{
public:
    using Handler = std::function<bool(QWidget *)>;

    explicit ModalWatcher(Handler handler) : m_handler(std::move(handler))
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            if (modal && m_handler(modal))
                m_timer.stop();
        });
        m_timer.start();
    }

    bool done() const { return !m_timer.isActive(); }

private:
    Handler m_handler;
    QTimer m_timer;
};

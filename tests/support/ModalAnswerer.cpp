/*
 * Watches for modal windows with a timer, which keeps firing inside the event loop of a blocking
 * exec(), so a test queues its answers before the call that opens the window. Each poll takes at
 * most one new window, records it if it is a message box, and schedules the next answer. The
 * window stays in m_handling until that answer has returned.
 */
#include "ModalAnswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QTest>

ModalAnswerer::ModalAnswerer()
{
    m_timer.setInterval(5);
    connect(&m_timer, &QTimer::timeout, this, &ModalAnswerer::poll);
    m_timer.start();
}

ModalAnswerer::~ModalAnswerer() = default;

void ModalAnswerer::press(QMessageBox::StandardButton button)
{
    m_answers.push_back([button](QWidget *window) {
        auto *box = qobject_cast<QMessageBox *>(window);
        // A box without this button, or another kind of dialog, is rejected so that it still
        // closes.
        if (box && box->button(button))
            box->button(button)->click();
        else if (auto *dialog = qobject_cast<QDialog *>(window))
            dialog->reject();
    });
}

void ModalAnswerer::pressEnter()
{
    m_answers.push_back([](QWidget *window) { QTest::keyClick(window, Qt::Key_Return); });
}

void ModalAnswerer::handle(std::function<void(QWidget *)> handler)
{
    m_answers.push_back(std::move(handler));
}

void ModalAnswerer::letPass(const QString &objectName)
{
    m_passing.append(objectName);
}

// The names given to letPass stay, as do windows still being answered.
void ModalAnswerer::clear()
{
    m_seen.clear();
    m_answers.clear();
    m_unexpected = 0;
}

void ModalAnswerer::poll()
{
    QWidget *window = QApplication::activeModalWidget();
    if (!window || m_handling.contains(window) || !window->isVisible() || m_passing.contains(window->objectName()))
        return;
    m_handling.append(window);
    if (auto *box = qobject_cast<QMessageBox *>(window)) {
        SeenBox seen;
        seen.text = box->text();
        seen.title = box->windowTitle();
        seen.icon = box->icon();
        seen.buttons = box->standardButtons();
        seen.defaultButton = box->defaultButton() ? box->standardButton(box->defaultButton()) : QMessageBox::NoButton;
        m_seen.append(seen);
    }
    std::function<void(QWidget *)> answer;
    if (m_answers.empty()) {
        ++m_unexpected;
        qWarning("ModalAnswerer: no answer for %s \"%s\"; closing it", window->metaObject()->className(),
                 qPrintable(window->windowTitle()));
        answer = [](QWidget *w) {
            if (auto *dialog = qobject_cast<QDialog *>(w))
                dialog->reject();
            else
                w->close();
        };
    } else {
        // Taken off the queue before it runs, so a window opened by this answer gets the next one.
        answer = std::move(m_answers.front());
        m_answers.pop_front();
    }
    // The answer may open a window of its own; Qt does not re-enter a timer whose slot is running.
    QPointer<QWidget> target(window);
    // Run from a timer of its own, the answer leaves poll free to fire again. A window deleted
    // before then is skipped, though its answer is used up.
    QTimer::singleShot(0, this, [this, target, answer] {
        if (target)
            answer(target);
        m_handling.removeAll(target);
        // A window deleted meanwhile leaves a null entry behind.
        m_handling.removeAll(nullptr);
    });
}

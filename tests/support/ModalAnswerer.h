#pragma once

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <functional>

// What a message box showed, read while it was open.
struct SeenBox
{
    QString text;
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

// Answers the modal windows that the code under test opens, in order: each queued answer handles
// the next one. Message boxes are recorded before they are answered. A window that arrives with no
// answer queued is recorded as unexpected and closed, so a test never hangs on it. A window whose
// answer is still running (it opened a box of its own, which has closed) is not a new window.
class ModalAnswerer : public QObject
{
    Q_OBJECT

public:
    ModalAnswerer();
    ~ModalAnswerer() override;

    // Press this button of the next message box.
    void press(QMessageBox::StandardButton button);
    // Press Enter in the next message box (takes its default button).
    void pressEnter();
    // Hand the next modal window (of any kind) to a function of the test.
    void handle(std::function<void(QWidget *)> handler);
    // Leave the modal windows of this object name alone: they close by themselves, as the
    // library's progress window does, and show only when a run takes long enough.
    void letPass(const QString &objectName);

    const QList<SeenBox> &seen() const { return m_seen; }
    int unexpected() const { return m_unexpected; }
    int pending() const { return int(m_answers.size()); }
    void clear();

private:
    void poll();

    QTimer m_timer;
    std::deque<std::function<void(QWidget *)>> m_answers;
    QList<SeenBox> m_seen;
    // The windows whose answers are running: a box opened inside an answer closes before the
    // window that answer handles, which must not then be taken for a new one.
    QList<QPointer<QWidget>> m_handling;
    QStringList m_passing;
    int m_unexpected = 0;
};

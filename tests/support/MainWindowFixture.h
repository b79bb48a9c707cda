#pragma once

// What the window tests of every area share: the main window shown and exposed, its controls (or
// any window's) by objectName, and activation offscreen. Header only; the test links fumibako_gui.

#include "app/frmMain.h"
#include "ish/basFumiba.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QString>
#include <QTest>
#include <QWidget>

#include <memory>

namespace guitest {

// The child of `window` with this objectName; a missing control ends the test run, as no check
// after it could mean anything.
template <typename T>
T *control(const QWidget &window, const QString &name)
{
    T *found = window.findChild<T *>(name);
    if (!found)
        qFatal("no control %s", qPrintable(name));
    return found;
}

// Shows the window and waits until it is exposed; false when it never is.
inline bool showExposed(QWidget &window)
{
    window.show();
    return QTest::qWaitForWindowExposed(&window);
}

inline std::unique_ptr<frmMain> exposed(std::unique_ptr<frmMain> window)
{
    if (!showExposed(*window))
        qWarning("window not exposed");
    return window;
}

// The window over the real library, as the program makes it.
inline std::unique_ptr<frmMain> shownWindow()
{
    return exposed(std::make_unique<frmMain>());
}

// The window over a library the test holds (a FakeIsh32), which must outlive it.
inline std::unique_ptr<frmMain> shownWindow(Ish32 &library)
{
    return exposed(std::make_unique<frmMain>(library));
}

// Delivers what the events so far have left queued (the window system's events, posted events and
// queued calls), and what those queue in turn, a few rounds deep; timers that are not due are not
// waited for. Every handler they run has run when this returns: a box one opens has been shown and
// answered, a size one sets is the window's. A check that nothing came needs no wait beyond this.
inline void settle()
{
    for (int round = 0; round < 4; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

// Offscreen, a window does not become active again by itself when a message box over it closes.
inline void activate(QWidget &window)
{
    if (QApplication::activeWindow() == &window)
        return;
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window))
        qWarning("window not active");
}

} // namespace guitest

#pragma once

// What the window tests of the contents share: the shown main window, its controls by name, and
// small target files made on the spot.

#include "app/frmMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <memory>

namespace contents {

template <typename T>
T *control(const QWidget &window, const QString &name)
{
    T *found = window.findChild<T *>(name);
    if (!found)
        qFatal("no control %s", qPrintable(name));
    return found;
}

inline std::unique_ptr<frmMain> shownWindow(bool restore)
{
    auto window = std::make_unique<frmMain>();
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        qWarning("window not exposed");
    if (restore)
        control<QRadioButton>(*window, QStringLiteral("optSyori(1)"))->click();
    return window;
}

inline QLineEdit *inputBox(const frmMain &window)
{
    return control<QLineEdit>(window, QStringLiteral("txtInputFile"));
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

// The focus the window gives its control when it is active again, as after a message box.
inline bool focusIsBackIn(QWidget &window, QWidget *control)
{
    if (window.focusWidget() != control)
        return false;
    activate(window);
    return QApplication::focusWidget() == control;
}

// Types the target into the box and tabs out of it, as a user leaves it.
inline void enterTarget(frmMain &window, const QString &target)
{
    activate(window);
    QLineEdit *box = inputBox(window);
    box->setFocus(Qt::MouseFocusReason);
    box->setText(target);
    QTest::keyClick(box, Qt::Key_Tab);
}

inline bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

inline QByteArray header()
{
    return "h1\nh2\nh3\nh4\nh5\nh6\nh7\nh8\n";
}

} // namespace contents

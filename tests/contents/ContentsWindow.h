#pragma once

// What the window tests of the contents share: the main window shown in either mode, leaving the
// target box as a user does, and small target files made on the spot.

#include "MainWindowFixture.h"
#include "TestFiles.h"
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

inline std::unique_ptr<frmMain> inMode(std::unique_ptr<frmMain> window, bool restore)
{
    if (restore)
        guitest::control<QRadioButton>(*window, QStringLiteral("optSyori(1)"))->click();
    return window;
}

// Over the real library.
inline std::unique_ptr<frmMain> shownWindow(bool restore)
{
    return inMode(guitest::shownWindow(), restore);
}

inline std::unique_ptr<frmMain> shownWindow(Ish32 &library, bool restore)
{
    return inMode(guitest::shownWindow(library), restore);
}

inline QLineEdit *inputBox(const frmMain &window)
{
    return guitest::control<QLineEdit>(window, QStringLiteral("txtInputFile"));
}

// The focus the window gives its control when it is active again, as after a message box.
inline bool focusIsBackIn(QWidget &window, QWidget *control)
{
    if (window.focusWidget() != control)
        return false;
    guitest::activate(window);
    return QApplication::focusWidget() == control;
}

// Types the target into the box and tabs out of it, as a user leaves it.
inline void enterTarget(frmMain &window, const QString &target)
{
    guitest::activate(window);
    QLineEdit *box = inputBox(window);
    box->setFocus(Qt::MouseFocusReason);
    box->setText(target);
    QTest::keyClick(box, Qt::Key_Tab);
}

using testfiles::qt::readFile;
using testfiles::qt::writeFile;

inline QByteArray header()
{
    return "h1\nh2\nh3\nh4\nh5\nh6\nh7\nh8\n";
}

} // namespace contents

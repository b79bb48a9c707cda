#pragma once

#include <QMessageBox>
#include <QString>

namespace platform {

class RuntimeError;

// Every message of the program goes through here: a real modal box, answered by the user (or a
// test) through its buttons. Returns the button pressed.
QMessageBox::StandardButton showMessage(QWidget *parent, const QString &text, const QString &title,
                                        QMessageBox::Icon icon, QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

// A box with an OK button and no window under it, in the middle of the screen.
void showCentredMessage(const QString &text, const QString &title, QMessageBox::Icon icon);

// The report a handler shows when the platform fails under it: its context sentence, an empty line,
// then the error number and the platform's description.
QString runtimeErrorText(const QString &context, const RuntimeError &error);
void showRuntimeErrorReport(QWidget *parent, const QString &context, const RuntimeError &error, const QString &title);

} // namespace platform

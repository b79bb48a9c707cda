#include "platform/Messages.h"

#include "platform/Centring.h"
#include "platform/RuntimeError.h"

using namespace Qt::StringLiterals;

namespace platform {

QMessageBox::StandardButton showMessage(QWidget *parent, const QString &text, const QString &title,
                                        QMessageBox::Icon icon, QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, title, text, buttons, parent);
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void showCentredMessage(const QString &text, const QString &title, QMessageBox::Icon icon)
{
    QMessageBox box(icon, title, text, QMessageBox::Ok);
    centreOnScreenWhenExposed(&box);
    box.exec();
}

QString runtimeErrorText(const QString &context, const RuntimeError &error)
{
    return context + u"\r\n\r\n> ｴﾗｰｺｰﾄﾞ("_s + QString::number(error.number()) + u")"_s + error.description();
}

void showRuntimeErrorReport(QWidget *parent, const QString &context, const RuntimeError &error, const QString &title)
{
    showMessage(parent, runtimeErrorText(context, error), title, QMessageBox::Critical);
}

} // namespace platform

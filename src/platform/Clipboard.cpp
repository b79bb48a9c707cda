#include "platform/Clipboard.h"

#include "platform/RuntimeError.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace platform {

namespace {

QClipboard &clipboard()
{
    QClipboard *board = qGuiApp ? QGuiApplication::clipboard() : nullptr;
    if (!board)
        throw RuntimeError::fromNumber(ErrorNumber::DeviceUnavailable);
    return *board;
}

} // namespace

bool clipboardHasText()
{
    const QMimeData *data = clipboard().mimeData();
    return data && data->hasText();
}

QString clipboardText()
{
    return clipboard().text();
}

void setClipboardText(const QString &text)
{
    clipboard().setText(text);
}

} // namespace platform

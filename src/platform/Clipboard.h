#pragma once

#include <QString>

namespace platform {

// The system clipboard in its text format. Each throws RuntimeError when the program has no
// clipboard to reach (no GUI application object).
bool clipboardHasText();
QString clipboardText();
void setClipboardText(const QString &text);

} // namespace platform

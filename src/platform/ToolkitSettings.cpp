#include "platform/ToolkitSettings.h"

#include <QSettings>

namespace platform {

void keepNoToolkitSettings()
{
    // A folder that cannot exist: reading finds nothing and writing fails quietly, leaving no file
    // anywhere.
    static const bool redirected = [] {
        for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
            QSettings::setPath(format, QSettings::UserScope, QStringLiteral("/dev/null/no-settings"));
        return true;
    }();
    Q_UNUSED(redirected);
}

} // namespace platform

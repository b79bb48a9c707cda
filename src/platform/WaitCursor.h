#pragma once

#include <QApplication>

namespace platform {

// The hourglass while the library works; it goes away on every way out of the scope, a throw too.
class WaitCursor
{
public:
    WaitCursor()
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ++depth();
    }
    ~WaitCursor()
    {
        --depth();
        QApplication::restoreOverrideCursor();
    }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;

    // True while a library call runs; the library keeps the window's events going meanwhile.
    static bool active() { return depth() > 0; }

private:
    static int &depth()
    {
        static int calls = 0;
        return calls;
    }
};

} // namespace platform

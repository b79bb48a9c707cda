#include "platform/SingleInstance.h"

#include "platform/TempFolder.h"

#include <QLockFile>
#include <QString>

#include <cstdlib>
#include <memory>

namespace platform {

bool claimSingleInstance()
{
    static std::unique_ptr<QLockFile> held;
    if (held)
        return true;
    const QByteArray folder = privateTempFolder();
    // Without a private folder there is nowhere safe to keep the lock; run rather than refuse.
    if (folder.isEmpty())
        return true;
    auto lock = std::make_unique<QLockFile>(QString::fromLocal8Bit(folder) + QStringLiteral("/fumibako.lock"));
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return false;
    held = std::move(lock);
    return true;
}

void endProgramNow()
{
    std::_Exit(0);
}

} // namespace platform

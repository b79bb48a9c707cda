#pragma once

#include <string>

namespace ish32 {

// The file whose lock says "a call of the library is at work" for every process of this user:
// in $XDG_RUNTIME_DIR when that is a private folder of ours, else in a private folder of ours in
// the temporary folder. Empty when neither can be had; the busy state is then only this process's.
std::string lockFilePath();

// Whether a call of the library is at work in this process or in another process of this user.
// Never blocks and never takes the lock itself, so asking cannot make a starting call fail.
bool isRunning();

// Held for the whole of one call. A call that cannot take it must not run.
class BusyLock
{
public:
    BusyLock();
    ~BusyLock();
    BusyLock(const BusyLock &) = delete;
    BusyLock &operator=(const BusyLock &) = delete;

    bool acquired() const { return m_acquired; }

private:
    bool m_acquired = false;
    int m_fd = -1;
};

} // namespace ish32

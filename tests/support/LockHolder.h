#pragma once

#include <QProcess>
#include <QString>

namespace TestSupport {

// Another process that holds a lock on an SQLite file for a while, as a second running program
// would: "exclusive" keeps even readers out, "write" holds the write lock with a pending write.
class LockHolder
{
public:
    LockHolder(const QString& path, const QString& mode, double seconds);
    ~LockHolder();
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    // Whether the lock was taken; false when the helper could not start or failed.
    bool locked() const { return held; }
    // Whether the helper still holds the lock (it lets go only when it ends). Asks the process
    // now, also right after a call that kept the event loop from running.
    bool holding();
    // Waits until the helper has let go of the lock and ended.
    bool waitReleased(int timeoutMs = 15000);

private:
    QProcess process;
    bool held = false;
};

} // namespace TestSupport

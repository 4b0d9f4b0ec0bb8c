#include "NoLockWait.h"

#include "StoreHelpers.h"
#include "TmCandidateIndex.h"

#include <sqlite3.h>

namespace Marlovex {

NoLockWait::NoLockWait(const QList<QSqlDatabase>& connections)
{
    for (const QSqlDatabase& connection : connections) {
        sqlite3* handle = TmCandidateIndex::sqliteHandle(connection);
        if (!handle)
            continue;
        handles.append(handle);
        sqlite3_busy_handler(handle, &NoLockWait::refuse, this);
    }
}

NoLockWait::~NoLockWait()
{
    for (sqlite3* handle : std::as_const(handles))
        sqlite3_busy_timeout(handle, ProjectInternal::kLockWaitMs);
}

int NoLockWait::refuse(void* self, int)
{
    ++static_cast<NoLockWait*>(self)->refusals;
    return 0;
}

bool NoLockWait::readable()
{
    for (sqlite3* handle : std::as_const(handles)) {
        // Any read takes the shared lock that a writer about to commit keeps out.
        if (sqlite3_exec(handle, "SELECT 1 FROM sqlite_master LIMIT 1", nullptr, nullptr, nullptr) != SQLITE_OK) {
            const int code = sqlite3_errcode(handle) & 0xff;
            if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
                ++refusals;
            return false;
        }
    }
    return true;
}

} // namespace Marlovex

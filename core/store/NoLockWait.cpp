#include "NoLockWait.h"

#include "StoreHelpers.h"
#include "TmCandidateIndex.h"

#include <sqlite3.h>

#include <map>

namespace Marlovex {

namespace {

// A connection that statements of this thread may not make wait: how many NoLockWait hold it
// (only the last one gives the wait back) and how often a lock refused a statement.
struct Refusing
{
    int holders = 0;
    int refusals = 0;
};

// Nodes stay put, so the handler can be handed a pointer to one.
std::map<sqlite3*, Refusing>& refusing()
{
    thread_local std::map<sqlite3*, Refusing> connections;
    return connections;
}

int refuse(void* connection, int)
{
    ++static_cast<Refusing*>(connection)->refusals;
    return 0;
}

} // namespace

NoLockWait::NoLockWait(const QList<QSqlDatabase>& connections)
{
    for (const QSqlDatabase& connection : connections) {
        sqlite3* handle = TmCandidateIndex::sqliteHandle(connection);
        if (!handle)
            continue;
        Refusing& state = refusing()[handle];
        if (state.holders++ == 0)
            sqlite3_busy_handler(handle, &refuse, &state);
        handles.append({handle, state.refusals});
    }
}

NoLockWait::~NoLockWait()
{
    for (const auto& [handle, refusalsBefore] : std::as_const(handles)) {
        Refusing& state = refusing()[handle];
        if (--state.holders > 0)
            continue;
        refusing().erase(handle);
        sqlite3_busy_timeout(handle, ProjectInternal::kLockWaitMs);
    }
}

bool NoLockWait::lockedOut() const
{
    if (probeRefused)
        return true;
    for (const auto& [handle, refusalsBefore] : std::as_const(handles)) {
        if (refusing()[handle].refusals > refusalsBefore)
            return true;
    }
    return false;
}

bool NoLockWait::readable()
{
    for (const auto& [handle, refusalsBefore] : std::as_const(handles)) {
        // Any read takes the shared lock that a writer about to commit keeps out.
        if (sqlite3_exec(handle, "SELECT 1 FROM sqlite_master LIMIT 1", nullptr, nullptr, nullptr) != SQLITE_OK) {
            const int code = sqlite3_errcode(handle) & 0xff;
            probeRefused = probeRefused || code == SQLITE_BUSY || code == SQLITE_LOCKED;
            return false;
        }
    }
    return true;
}

} // namespace Marlovex

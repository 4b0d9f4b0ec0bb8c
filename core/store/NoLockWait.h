#pragma once

#include <QList>
#include <QSqlDatabase>

#include <utility>

struct sqlite3;

namespace Marlovex {

// While it lives, statements of this thread on the connections do not wait for a lock that
// another program holds: they fail at once, and lockedOut() tells. One may live inside another. The window asks for a row's suggestions so, and
// asks again later, instead of freezing for the whole lock wait.
class NoLockWait
{
public:
    explicit NoLockWait(const QList<QSqlDatabase>& connections);
    // The connections wait for locks again, as long as they did before.
    ~NoLockWait();
    NoLockWait(const NoLockWait&) = delete;
    NoLockWait& operator=(const NoLockWait&) = delete;

    // Whether one of the files can be read now: false when another program holds it locked, which
    // lockedOut() then tells too. Nothing is logged.
    bool readable();
    // Whether a statement met another program's lock since the start.
    bool lockedOut() const;

private:
    // Each connection, with the refusals it had met when this one began.
    QList<std::pair<sqlite3*, int>> handles;
    bool probeRefused = false;
};

} // namespace Marlovex

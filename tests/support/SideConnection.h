#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace TestSupport {

// A second, raw SQLite connection on a database file, as another program would have it: used to
// inspect what the store wrote and to make the store's own statements fail.
class SideConnection
{
public:
    explicit SideConnection(const QString& path);
    ~SideConnection();
    SideConnection(const SideConnection&) = delete;
    SideConnection& operator=(const SideConnection&) = delete;

    QSqlDatabase db() const;

    // Runs one statement; on failure the driver's message is kept in lastError.
    bool run(const QString& statement);

    // Installs a trigger named "refuse" that aborts with "refused by test"; `when` is the trigger's
    // timing and event, such as "BEFORE INSERT ON tm".
    bool refuse(const QString& when);

    // The first column of every row the query returns.
    QStringList column(const QString& statement) const;

    const QString name;
    QString lastError;
};

// Lets the database on this connection grow by only `pages` more pages, so that a larger write
// fails with "database or disk is full" exactly as on a full disk. The limit holds for this one
// connection until it is lifted with a negative number or the connection closes.
bool capDatabaseSize(const QSqlDatabase& connection, int pages);

} // namespace TestSupport

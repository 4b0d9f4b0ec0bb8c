/*
 * Opens its own named Qt SQL connection to a file and runs raw statements on it, among them ones
 * that make later writes fail. The object keeps only the name, and each call looks the connection
 * up by it.
 */
#include "SideConnection.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace TestSupport {

SideConnection::SideConnection(const QString& path)
    : name(QStringLiteral("side_") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(path);
    db.open();
}

SideConnection::~SideConnection()
{
    {
        // Passing false avoids reopening the connection just to close it. The inner scope destroys
        // this handle before removeDatabase, which warns when a connection is still in use.
        QSqlDatabase db = QSqlDatabase::database(name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

QSqlDatabase SideConnection::db() const
{
    return QSqlDatabase::database(name);
}

bool SideConnection::run(const QString& statement)
{
    QSqlQuery query(db());
    if (query.exec(statement))
        return true;
    lastError = query.lastError().text();
    return false;
}

bool SideConnection::refuse(const QString& when)
{
    return run(QStringLiteral("CREATE TRIGGER refuse ") + when +
               QStringLiteral(" BEGIN SELECT RAISE(ABORT, 'refused by test'); END"));
}

QStringList SideConnection::column(const QString& statement) const
{
    QStringList values;
    QSqlQuery query(db());
    query.exec(statement);
    while (query.next())
        values << query.value(0).toString();
    return values;
}

bool capDatabaseSize(const QSqlDatabase& connection, int pages)
{
    QSqlQuery query(connection);
    if (pages < 0)
        return query.exec(QStringLiteral("PRAGMA max_page_count=1073741823"));
    if (!query.exec(QStringLiteral("PRAGMA page_count")) || !query.next())
        return false;
    const qint64 used = query.value(0).toLongLong();
    // Ends the page_count read before the same query object sets the limit.
    query.finish();
    // With 12 pages in use and pages at 3 the limit becomes 15; 0 allows no growth at all.
    return query.exec(QStringLiteral("PRAGMA max_page_count=%1").arg(used + pages));
}

} // namespace TestSupport

/*
 * Gives the store its common helpers: user name and time texts for rows, digests, the closing of
 * named connections and the sorting of SQLite failures. The error tests compare the primary result
 * code, whereas inTransaction asks the SQLite handle itself.
 */
#include "StoreHelpers.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>

#include <sqlite3.h>

namespace Marlovex::ProjectInternal {

namespace {

// SQLite's primary result code of a failure; 0 when the driver gave none.
int primaryCode(const QSqlError& error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    // Extended codes carry the primary one in their low byte: 266 (SQLITE_IOERR_READ) & 0xff gives
    // 10, SQLITE_IOERR.
    return ok ? (code & 0xff) : 0;
}

} // namespace

QString currentUser()
{
    static const QString user = [] {
        QString value = qEnvironmentVariable("USERNAME");
        if (value.isEmpty())
            value = qEnvironmentVariable("USER");
        return value.isEmpty() ? QStringLiteral("unknown") : value;
    }();
    return user;
}

QString hexHash(const QByteArray& data, QCryptographicHash::Algorithm algorithm)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, algorithm).toHex());
}

QString nowText()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
}

QDateTime fromStoredTime(const QString& text)
{
    return QDateTime::fromString(text, Qt::ISODate).toLocalTime();
}

void removeConnection(const QString& connectionName)
{
    if (connectionName.isEmpty())
        return;
    {
        // The inner block destroys this handle before removeDatabase, which warns about a
        // connection still in use otherwise.
        QSqlDatabase connection = QSqlDatabase::database(connectionName, false);
        if (connection.isValid())
            connection.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
}

bool inTransaction(const QSqlDatabase& connection)
{
    const QSqlDriver* driver = connection.driver();
    const QVariant handle = driver ? driver->handle() : QVariant();
    // The cast below holds only for a handle of exactly this type.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return true;
    sqlite3* database = *static_cast<sqlite3* const*>(handle.constData());
    // SQLite leaves autocommit mode at BEGIN and returns to it at COMMIT or ROLLBACK, its own
    // rollbacks included.
    return database && sqlite3_get_autocommit(database) == 0;
}

bool spoilsTransaction(const QSqlError& error)
{
    // An error without a native code counts as 0 and so spoils nothing.
    switch (primaryCode(error)) {
    case SQLITE_FULL:
    case SQLITE_IOERR:
    case SQLITE_NOMEM:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_CANTOPEN:
    case SQLITE_READONLY:
        return true;
    default:
        return false;
    }
}

bool isLockedOut(const QSqlError& error)
{
    const int code = primaryCode(error);
    return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

bool isReadOnly(const QSqlError& error)
{
    return primaryCode(error) == SQLITE_READONLY;
}

} // namespace Marlovex::ProjectInternal

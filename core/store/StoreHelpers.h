#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QDateTime>
#include <QString>

class QSqlDatabase;
class QSqlError;

// Helpers shared by the source files of the store: the project file and the global memory file.
namespace Marlovex::ProjectInternal {

// Author of versions, history rows and image replacements: USERNAME, else USER, else "unknown";
// read once per process.
QString currentUser();

// Lower-case hexadecimal digest of the bytes.
QString hexHash(const QByteArray& data, QCryptographicHash::Algorithm algorithm);

// The current UTC time as stored in every time column (ISO 8601 with "Z").
QString nowText();

// A stored time text converted to local time; invalid when the text does not parse.
QDateTime fromStoredTime(const QString& text);

// Closes and removes a named database connection without opening it; nothing for an empty name.
void removeConnection(const QString& connectionName);

// How long a connection waits for a lock that another connection or program holds; the option
// says the same to the driver.
inline constexpr int kLockWaitMs = 5000;
inline constexpr char kBusyTimeoutOption[] = "QSQLITE_BUSY_TIMEOUT=5000";

// Whether a transaction is open on the connection. After a full disk, an I/O error or a lack of
// memory SQLite may roll the whole transaction back by itself; the next statements would then
// each be committed on their own. True when the connection cannot tell.
bool inTransaction(const QSqlDatabase& connection);

// Whether a failed statement leaves the rest of its transaction unable to stand: a full disk, an
// I/O error, no memory, a lock that did not come free, a damaged file. A refused row (a
// constraint, a trigger's refusal) is none of these: the transaction goes on without it.
bool spoilsTransaction(const QSqlError& error);

// Whether the statement failed because another connection or program holds the file locked.
bool isLockedOut(const QSqlError& error);

// Whether the statement failed because the file cannot be written where it lies, such as the
// rollback of an unfinished change on read-only media.
bool isReadOnly(const QSqlError& error);

} // namespace Marlovex::ProjectInternal

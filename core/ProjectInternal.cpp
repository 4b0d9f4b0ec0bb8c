/*
 * Helpers for the project database: user name, hashes, time stamps and closing a connection.
 */
#include "ProjectInternal.h"

#include <QSqlDatabase>

namespace Marlovex::ProjectInternal {

QString currentUser()
{
    // Read once; later changes to the environment go unnoticed.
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
    // Text from nowText ends in Z and is parsed as UTC, then shown as local time.
    return QDateTime::fromString(text, Qt::ISODate).toLocalTime();
}

void removeConnection(const QString& connectionName)
{
    if (connectionName.isEmpty())
        return;
    {
        // This handle must be gone before removeDatabase, or Qt warns that the connection is still
        // in use. Passing false avoids opening it.
        QSqlDatabase connection = QSqlDatabase::database(connectionName, false);
        if (connection.isValid())
            connection.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
}

} // namespace Marlovex::ProjectInternal

#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QDateTime>
#include <QString>

// Helpers shared by the source files of the project store.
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

} // namespace Marlovex::ProjectInternal

#pragma once

#include <QByteArray>
#include <QString>

namespace Marlovex {

// Writes the bytes to a new file beside `path` that takes its place only once every byte is
// written: a failure (a full disk, a folder that cannot be written) leaves an existing file as it
// was. False with the file's error text in *error.
bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// Whether writing `path` that way would replace the file `other`: symbolic links are followed,
// as the write follows them, and folders compare by their canonical paths. Neither file needs
// to exist.
bool replacesFile(const QString& path, const QString& other);

} // namespace Marlovex

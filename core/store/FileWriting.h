#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>

namespace Marlovex {

// Writes the bytes to a new file beside `path` that takes its place only once every byte is
// written: a failure (a full disk, a folder that cannot be written) leaves an existing file as it
// was. False with the file's error text in *error.
bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// Hands a sink for the bytes of a file to its caller, which passes them in chunks and returns
// whether it could produce them all.
using ChunkSource = std::function<bool(const std::function<void(QByteArrayView chunk)>& sink)>;

// The same for bytes that are never held whole: `source` writes them chunk by chunk. When it
// fails the file is left as it was too, with `sourceError` in *error; after a failed write the
// remaining chunks are ignored.
bool writeFileAtomically(const QString& path, const ChunkSource& source, const QString& sourceError,
                         QString* error = nullptr);

// Whether writing `path` that way would replace the file `other`: symbolic links are followed,
// as the write follows them, and folders compare by their canonical paths. Neither file needs
// to exist.
bool replacesFile(const QString& path, const QString& other);

} // namespace Marlovex

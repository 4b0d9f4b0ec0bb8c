#include "FileWriting.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace Marlovex {

namespace {

// The kernel's limit on links followed in one path.
constexpr int kMaxLinkDepth = 40;

// The folder entry that a save file opened on the path replaces in the end.
QString replacedEntry(const QString& path)
{
    QFileInfo info(path);
    for (int depth = 0; depth < kMaxLinkDepth && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return QDir(folder.isEmpty() ? info.absolutePath() : folder).filePath(info.fileName());
}

bool failed(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// Qt reports a write that the disk cut short without a reason (its error text is "Unknown error");
// writing the rest fails at once, with the system's reason.
bool writeAll(QSaveFile& file, QByteArrayView bytes)
{
    qint64 written = 0;
    while (written < bytes.size()) {
        const qint64 count = file.write(bytes.data() + written, bytes.size() - written);
        if (count <= 0)
            return false;
        written += count;
    }
    return true;
}

} // namespace

bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error)
{
    QSaveFile file(path);
    // Unbuffered: Qt 6.4 keeps a write smaller than its buffer in memory, and commit() puts the
    // file in place even when writing that buffer out fails, so an empty or cut file would
    // replace a good one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return failed(error, file.errorString());
    if (!writeAll(file, bytes)) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return failed(error, reason);
    }
    if (!file.commit())
        return failed(error, file.errorString());
    return true;
}

bool writeFileAtomically(const QString& path, const ChunkSource& source, const QString& sourceError, QString* error)
{
    QSaveFile file(path);
    // Unbuffered for the reason above.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return failed(error, file.errorString());
    bool written = true;
    QString reason;
    const bool produced = source([&](QByteArrayView chunk) {
        if (written && !writeAll(file, chunk)) {
            written = false;
            reason = file.errorString();
        }
    });
    if (!written || !produced) {
        file.cancelWriting();
        return failed(error, written ? sourceError : reason);
    }
    if (!file.commit())
        return failed(error, file.errorString());
    return true;
}

bool replacesFile(const QString& path, const QString& other)
{
    return replacedEntry(path) == replacedEntry(other);
}

} // namespace Marlovex

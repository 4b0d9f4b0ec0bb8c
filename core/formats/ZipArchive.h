#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <utility>

namespace Marlovex {

// Where the bytes of an entry that was not inflated are: its package and its place in it.
struct ZipStoredEntry;

// One entry of a package. A name ending in "/" is a directory entry (empty data); it is kept
// so that a rewritten package has the same folders as the original.
struct ZipEntry
{
    ZipEntry() = default;
    ZipEntry(QString entryName, QByteArray entryData)
        : name(std::move(entryName))
        , data(std::move(entryData))
    {
    }

    QString name;
    QByteArray data;
    // Set while the entry's bytes were not inflated (ZipArchive::open): `data` is then empty and
    // write() copies the compressed bytes from the package they came from. Whoever gives such an
    // entry bytes of its own clears it.
    std::shared_ptr<const ZipStoredEntry> stored;
};

// A ZIP package as a plain list of entries in archive order.
class ZipArchive
{
public:
    ZipArchive() = delete;

    // Appends the package's entries; false with "The file is not a valid ZIP container." when the
    // bytes are no archive, are damaged, encrypted, hold duplicate names or exceed the size limits.
    static bool read(const QByteArray& data, QList<ZipEntry>* entries, QString* error);
    // Appends the package's entries without inflating any of them: each keeps `stored`. Refuses
    // what read() refuses from the directory alone (damage, encryption, duplicate names, declared
    // sizes over the limits); the data itself is checked by inflate().
    static bool open(const QByteArray& data, QList<ZipEntry>* entries, QString* error);
    // Checks every entry that is still stored (its real size against the declared one, and its
    // CRC) by inflating it in small chunks; the bytes of the entries that `keep` selects, and of
    // "mimetype", stay in `data`, all others stay stored and are never held whole. False with the
    // message of read() when an entry is damaged; the list is then not to be used.
    static bool inflate(QList<ZipEntry>& entries, const std::function<bool(const QString& name)>& keep,
                        QString* error);
    // Inflates only the entries that `keep` selects, and "mimetype", into `data`; all others stay
    // stored and unchecked, for the caller to check (stream() fails on damage). False with the
    // message of read() when a selected entry is damaged.
    static bool inflateSelected(QList<ZipEntry>& entries, const std::function<bool(const QString& name)>& keep,
                                QString* error);
    // The uncompressed size of an entry, stored or not (the declared size until it is inflated).
    static qint64 size(const ZipEntry& entry);
    // Hands the entry's bytes to `sink` in chunks, inflating a stored entry on the way; false when
    // the stored bytes are damaged.
    static bool stream(const ZipEntry& entry, const std::function<void(QByteArrayView chunk)>& sink);
    // A new archive of the entries in list order: "mimetype" stored, everything else deflated;
    // an entry that is still stored is copied as it was compressed. Empty when the list cannot
    // form an archive (an empty or repeated name).
    static QByteArray write(const QList<ZipEntry>& entries);
    // Index of the first entry named exactly `name`, or -1.
    static int indexOf(const QList<ZipEntry>& entries, const QString& name);

    static constexpr int kMaxEntries = 10000;
    static constexpr qint64 kMaxEntrySize = qint64(256) * 1024 * 1024;
    static constexpr qint64 kMaxTotalSize = qint64(1024) * 1024 * 1024;
};

} // namespace Marlovex

#include "PackageFormatHandler.h"

#include "PackageImages.h"

#include <QCryptographicHash>

namespace Marlovex {

namespace {

const QString kNotWritten = QStringLiteral("The package could not be written.");

bool failWith(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

bool writePackage(const QList<ZipEntry>& entries, QByteArray* out, QString* error)
{
    const QByteArray written = ZipArchive::write(entries);
    if (written.isEmpty())
        return failWith(error, kNotWritten);
    *out = written;
    return true;
}

// SHA-1 of an entry's bytes, inflated on the way; empty when they are damaged.
QString contentHash(const ZipEntry& entry)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    if (!ZipArchive::stream(entry, [&hash](QByteArrayView chunk) { hash.addData(chunk); }))
        return {};
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace

// Refuses, before anything is inflated, a package whose parsed parts would not fit in memory
// as a DOM; then checks every entry and keeps the bytes of the parsed parts (and, for the image
// operations, of the parts that list and patch images).
bool PackageFormatHandler::openPackage(const QByteArray& data, QList<ZipEntry>* entries, bool withImages,
                                       QString* error) const
{
    if (!ZipArchive::open(data, entries, error))
        return false;
    qint64 parsed = 0;
    for (const ZipEntry& entry : qAsConst(*entries)) {
        if (parsesEntry(entry.name))
            parsed += ZipArchive::size(entry);
    }
    if (parsed > kMaxParsedXml) {
        return failWith(error, QStringLiteral("The document is too large: its text parts hold more than %1 MiB of XML.")
                                   .arg(kMaxParsedXml / (1024 * 1024)));
    }
    const bool openDocument = isOpenDocument();
    return ZipArchive::inflate(
        *entries,
        [this, withImages, openDocument](const QString& name) {
            return parsesEntry(name) || (withImages && PackageImages::readsEntry(name, openDocument));
        },
        error);
}

QList<ImageInfo> PackageFormatHandler::images(const QByteArray& data) const
{
    QList<ZipEntry> entries;
    if (!ZipArchive::read(data, &entries, nullptr))
        return {};
    return packageImages(entries);
}

// The listing of images() on the opened package, whose pictures stay stored. Every entry is
// checked, as images() checks it, before anything is visited; a picture too large to be held is
// hashed during that check, so that it is inflated only once, and each other one is inflated
// again for its visit, hashed and copied on the way.
bool PackageFormatHandler::visitImages(const QByteArray& data, qint64 maxHeld, const ImageVisitor& visit) const
{
    QList<ZipEntry> entries;
    const bool openDocument = isOpenDocument();
    if (!ZipArchive::open(data, &entries, nullptr)
        || !ZipArchive::inflateSelected(
            entries, [openDocument](const QString& name) { return PackageImages::readsEntry(name, openDocument); },
            nullptr))
        return false;
    const QList<ImageInfo> listed = packageImages(entries);
    QHash<QString, QString> largeHashes;
    for (const ImageInfo& image : listed) {
        const int index = ZipArchive::indexOf(entries, image.path);
        if (index >= 0 && ZipArchive::size(entries.at(index)) > maxHeld)
            largeHashes.insert(image.path, QString());
    }
    for (const ZipEntry& entry : qAsConst(entries)) {
        const auto large = largeHashes.find(entry.name);
        if (large != largeHashes.end()) {
            *large = contentHash(entry);
            if (large->isEmpty())
                return false;
        } else if (!ZipArchive::stream(entry, {})) {
            return false;
        }
    }
    for (const ImageInfo& image : listed) {
        const int index = ZipArchive::indexOf(entries, image.path);
        if (index < 0)
            continue;
        const ZipEntry& entry = entries.at(index);
        const qint64 size = ZipArchive::size(entry);
        if (size > maxHeld) {
            if (visit)
                visit({image.path, image.usedIn, {}}, size, largeHashes.value(image.path));
            continue;
        }
        ImageInfo held{image.path, image.usedIn, {}};
        held.data.reserve(qsizetype(size));
        QCryptographicHash hash(QCryptographicHash::Sha1);
        // Checked above: a failure here is one of the system, not of the package.
        if (!ZipArchive::stream(entry, [&](QByteArrayView chunk) {
                hash.addData(chunk);
                held.data.append(chunk);
            }))
            return false;
        if (visit)
            visit(held, size, QString::fromLatin1(hash.result().toHex()));
    }
    return true;
}

bool PackageFormatHandler::replaceImages(const QByteArray& data, const QHash<QString, ImageReplacement>& replacements,
                                         QByteArray* out, QString* error) const
{
    if (!out)
        return false;
    QList<ZipEntry> entries;
    const bool openDocument = isOpenDocument();
    if (!ZipArchive::open(data, &entries, error)
        || !ZipArchive::inflate(
            entries, [openDocument](const QString& name) { return PackageImages::readsEntry(name, openDocument); },
            error))
        return false;
    PackageImages::replace(entries, replacements, openDocument);
    return writePackage(entries, out, error);
}

bool PackageFormatHandler::process(const QByteArray& data, QList<Segment>* segments, const QStringList* translations,
                                   QByteArray* out, QString* error) const
{
    QList<ZipEntry> entries;
    if (!openPackage(data, &entries, false, error) || !processEntries(entries, segments, translations, error))
        return false;
    return !out || writePackage(entries, out, error);
}

bool PackageFormatHandler::buildWithImages(const QByteArray& data, const QStringList& translations,
                                           const QHash<QString, ImageReplacement>& byContentHash, QByteArray* out,
                                           QString* error, QList<Segment>* segments) const
{
    if (!out)
        return false;
    QList<ZipEntry> entries;
    if (!openPackage(data, &entries, !byContentHash.isEmpty(), error))
        return false;
    // The images are those of the original parts, as a separate image pass over the stored file
    // would list them; their bytes are hashed as they are inflated, never held whole.
    QHash<QString, ImageReplacement> replacements;
    if (!byContentHash.isEmpty()) {
        for (const ImageInfo& image : packageImages(entries)) {
            const int index = ZipArchive::indexOf(entries, image.path);
            if (index < 0)
                continue;
            const auto it = byContentHash.constFind(contentHash(entries.at(index)));
            if (it != byContentHash.cend())
                replacements.insert(image.path, it.value());
        }
    }
    if (!processEntries(entries, segments, &translations, error))
        return false;
    if (!replacements.isEmpty())
        PackageImages::replace(entries, replacements, isOpenDocument());
    return writePackage(entries, out, error);
}

QByteArray FormatHandler::packageEntry(const QByteArray& data, const QString& name)
{
    QList<ZipEntry> entries;
    if (!ZipArchive::open(data, &entries, nullptr)
        || !ZipArchive::inflate(entries, [&name](const QString& entryName) { return entryName == name; }, nullptr))
        return {};
    const int index = ZipArchive::indexOf(entries, name);
    return index < 0 ? QByteArray() : entries.at(index).data;
}

bool FormatHandler::streamPackageEntry(const QByteArray& data, const QString& name,
                                       const std::function<void(QByteArrayView)>& sink)
{
    QList<ZipEntry> entries;
    if (!ZipArchive::open(data, &entries, nullptr))
        return false;
    const int index = ZipArchive::indexOf(entries, name);
    // Reading to the end checks the entry's size and CRC.
    return index >= 0 && !name.endsWith(QLatin1Char('/')) && ZipArchive::stream(entries.at(index), sink);
}

} // namespace Marlovex

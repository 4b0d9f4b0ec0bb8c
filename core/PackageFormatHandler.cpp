/*
 * Lists and replaces the images of a ZIP package, opening it anew from its bytes for each call;
 * the subclass supplies the listing and the kind of patching.
 */
#include "PackageFormatHandler.h"

#include "PackageImages.h"

namespace Marlovex {

QList<ImageInfo> PackageFormatHandler::images(const QByteArray& data) const
{
    QList<ZipEntry> entries;
    // An unreadable package counts as one without images.
    if (!ZipArchive::read(data, &entries, nullptr))
        return {};
    return packageImages(entries);
}

bool PackageFormatHandler::replaceImages(const QByteArray& data, const QHash<QString, ImageReplacement>& replacements,
                                         QByteArray* out, QString* error) const
{
    if (!out)
        return false;
    QList<ZipEntry> entries;
    if (!ZipArchive::read(data, &entries, error))
        return false;
    PackageImages::replace(entries, replacements, isOpenDocument());
    const QByteArray written = ZipArchive::write(entries);
    // out is assigned only after this check, so a failure leaves it untouched.
    if (written.isEmpty()) {
        if (error)
            *error = QStringLiteral("The package could not be written.");
        return false;
    }
    *out = written;
    return true;
}

QByteArray FormatHandler::packageEntry(const QByteArray& data, const QString& name)
{
    QList<ZipEntry> entries;
    if (!ZipArchive::read(data, &entries, nullptr))
        return {};
    // A missing entry and an unreadable package both give empty bytes.
    const int index = ZipArchive::indexOf(entries, name);
    return index < 0 ? QByteArray() : entries.at(index).data;
}

} // namespace Marlovex

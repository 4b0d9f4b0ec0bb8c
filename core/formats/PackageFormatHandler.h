#pragma once

#include "FormatHandler.h"
#include "ZipArchive.h"

namespace Marlovex {

// The base of the ZIP-packaged formats: opens the package, inflates only the parts that are read
// as text, and writes it back with every other entry (pictures, fonts, embedded objects) copied
// as it was compressed.
class PackageFormatHandler : public FormatHandler
{
public:
    QList<ImageInfo> images(const QByteArray& data) const override;
    bool visitImages(const QByteArray& data, qint64 maxHeld, const ImageVisitor& visit) const override;
    bool replaceImages(const QByteArray& data, const QHash<QString, ImageReplacement>& replacements, QByteArray* out,
                       QString* error) const override;
    bool process(const QByteArray& data, QList<Segment>* segments, const QStringList* translations,
                 QByteArray* out, QString* error) const override;
    bool buildWithImages(const QByteArray& data, const QStringList& translations,
                         const QHash<QString, ImageReplacement>& byContentHash, QByteArray* out, QString* error,
                         QList<Segment>* segments = nullptr) const override;

    // The images of an opened package.
    virtual QList<ImageInfo> packageImages(const QList<ZipEntry>& entries) const = 0;
    // Which way renamed images are patched: OpenDocument (true) or Word (false).
    virtual bool isOpenDocument() const = 0;

    // Most XML that one package may hold in the parts parsed into a DOM. The densest parts (an
    // OpenDocument paragraph of one letter every 9 bytes) take about 48 bytes of memory per byte
    // of XML at export, DOM, segments and translations together: 16 MiB stays well within 1 GB.
    static constexpr qint64 kMaxParsedXml = qint64(16) * 1024 * 1024;

protected:
    // Whether processEntries() parses the entry of this name.
    virtual bool parsesEntry(const QString& name) const = 0;
    // The format's walk over an opened package whose parsed parts are inflated: appends the
    // segments, writes the translations into the entries.
    virtual bool processEntries(QList<ZipEntry>& entries, QList<Segment>* segments, const QStringList* translations,
                                QString* error) const = 0;

private:
    bool openPackage(const QByteArray& data, QList<ZipEntry>* entries, bool withImages, QString* error) const;
};

} // namespace Marlovex

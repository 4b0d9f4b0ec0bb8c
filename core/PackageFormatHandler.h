#pragma once

#include "FormatHandler.h"
#include "ZipArchive.h"

namespace Marlovex {

// The base of the ZIP-packaged formats: opens the package for the image operations.
class PackageFormatHandler : public FormatHandler
{
public:
    QList<ImageInfo> images(const QByteArray& data) const override;
    bool replaceImages(const QByteArray& data, const QHash<QString, ImageReplacement>& replacements, QByteArray* out,
                       QString* error) const override;

    // The images of an opened package.
    virtual QList<ImageInfo> packageImages(const QList<ZipEntry>& entries) const = 0;
    // Which way renamed images are patched: OpenDocument (true) or Word (false).
    virtual bool isOpenDocument() const = 0;
};

} // namespace Marlovex

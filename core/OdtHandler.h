#pragma once

#include "PackageFormatHandler.h"

namespace Marlovex {

// OpenDocument text packages: one segment per paragraph or heading of content.xml (with inline
// tags), then one per translatable property of meta.xml.
class OdtHandler : public PackageFormatHandler
{
public:
    QString id() const override;
    QString displayName() const override;
    QStringList extensions() const override;
    bool process(const QByteArray& data, QList<Segment>* segments, const QStringList* translations,
                 QByteArray* out, QString* error) const override;
    QList<ImageInfo> packageImages(const QList<ZipEntry>& entries) const override;
    bool isOpenDocument() const override;
};

} // namespace Marlovex

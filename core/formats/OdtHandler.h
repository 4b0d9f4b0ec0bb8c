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
    QList<ImageInfo> packageImages(const QList<ZipEntry>& entries) const override;
    bool isOpenDocument() const override;

protected:
    bool parsesEntry(const QString& name) const override;
    bool processEntries(QList<ZipEntry>& entries, QList<Segment>* segments, const QStringList* translations,
                        QString* error) const override;
};

} // namespace Marlovex

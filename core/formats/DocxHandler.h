#pragma once

#include "PackageFormatHandler.h"

namespace Marlovex {

// Word packages (WordprocessingML in a ZIP package): one segment per paragraph with text in the
// body, headers, footers, footnotes and endnotes, then the translatable document properties.
class DocxHandler : public PackageFormatHandler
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

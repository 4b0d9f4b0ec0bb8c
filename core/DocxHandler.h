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
    bool process(const QByteArray& data, QList<Segment>* segments, const QStringList* translations,
                 QByteArray* out, QString* error) const override;

    QList<ImageInfo> packageImages(const QList<ZipEntry>& entries) const override;
    bool isOpenDocument() const override;
};

} // namespace Marlovex

#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QSize>
#include <QString>

namespace TestSupport {

// Encoded bytes of a filled image of this size; format is a Qt writer name such as "PNG" or "JPEG".
QByteArray imageBytes(const QSize& size, const QColor& color = Qt::red, const char* format = "PNG");

// One picture of a generated OpenDocument text package.
struct OdtPicture
{
    QString path; // entry name, such as "Pictures/a.png"
    QByteArray data;
};

// A small OpenDocument text package with one paragraph of `text` and one draw:image per picture,
// each declared in the manifest.
QByteArray odtWithPictures(const QString& text, const QList<OdtPicture>& pictures);

} // namespace TestSupport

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

// Writes a Word package of one paragraph that shows `count` pictures (word/media/image1.png and
// so on) of `size` zero bytes each, deflated by libzip from a sparse file in the same folder, so
// that nothing holds a picture whole: three of 250 MiB take about 750 KB on disk.
bool writeZeroPicturesDocx(const QString& path, int count, qint64 size);
// SHA-1 (lower-case hexadecimal) of `size` zero bytes, computed in chunks.
QString zerosSha1(qint64 size);

} // namespace TestSupport

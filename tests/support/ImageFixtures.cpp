/*
 * Builds test documents in memory, without files on disk. Images are drawn in one colour and
 * encoded by Qt. An OpenDocument package is put together from XML text, in which each picture
 * appears three times under the same path: as a frame in the content, as a manifest entry and as a
 * ZIP entry.
 */
#include "ImageFixtures.h"

#include "ZipArchive.h"

#include <QBuffer>
#include <QImage>

namespace TestSupport {

QByteArray imageBytes(const QSize& size, const QColor& color, const char* format)
{
    // RGB32 has no transparency, so the same image suits formats without an alpha channel, such as
    // JPEG.
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // For a format Qt cannot write, the returned array stays empty.
    image.save(&buffer, format);
    return bytes;
}

QByteArray odtWithPictures(const QString& text, const QList<OdtPicture>& pictures)
{
    QString frames;
    QString manifestEntries;
    for (const OdtPicture& picture : pictures) {
        // The path goes into the XML unescaped, so it must not contain characters such as & or a
        // quote.
        frames += QStringLiteral("<text:p><draw:frame draw:name=\"%1\" text:anchor-type=\"as-char\" svg:width=\"4cm\" "
                                 "svg:height=\"2cm\"><draw:image xlink:href=\"%1\" xlink:type=\"simple\" "
                                 "xlink:show=\"embed\" xlink:actuate=\"onLoad\"/></draw:frame></text:p>")
                      .arg(picture.path);
        manifestEntries += QStringLiteral("<manifest:file-entry manifest:full-path=\"%1\" "
                                          "manifest:media-type=\"image/png\"/>")
                               .arg(picture.path);
    }
    // Both values are filled in by one arg call, so a "%2" inside the text is not mistaken for the
    // second placeholder.
    const QString content = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
        "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
        "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" "
        "xmlns:xlink=\"http://www.w3.org/1999/xlink\" office:version=\"1.3\">"
        "<office:body><office:text><text:p>%1</text:p>%2</office:text></office:body></office:document-content>")
                                .arg(text.toHtmlEscaped(), frames);
    const QString manifest = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
        "manifest:version=\"1.3\">"
        "<manifest:file-entry manifest:full-path=\"/\" manifest:media-type=\"application/vnd.oasis.opendocument.text\"/>"
        "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>%1"
        "</manifest:manifest>")
                                 .arg(manifestEntries);

    // OpenDocument wants mimetype as the first entry, so that the type can be recognised from the
    // start of the file.
    QList<Marlovex::ZipEntry> entries{
        {QStringLiteral("mimetype"), QByteArrayLiteral("application/vnd.oasis.opendocument.text")},
        {QStringLiteral("content.xml"), content.toUtf8()},
        {QStringLiteral("META-INF/manifest.xml"), manifest.toUtf8()}};
    for (const OdtPicture& picture : pictures)
        entries.append({picture.path, picture.data});
    return Marlovex::ZipArchive::write(entries);
}

} // namespace TestSupport

/*
 * Builds pictures and the office packages that carry them, as input for import and export tests.
 * Small packages are put together in memory and returned as bytes, while the one with very large
 * pictures is streamed to disk through libzip. The digest of a run of zero bytes can be computed
 * on its own, to compare with a picture from the large package without loading it.
 */
#include "ImageFixtures.h"

#include "ZipArchive.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QImage>

#include <zip.h>

namespace TestSupport {

QByteArray imageBytes(const QSize& size, const QColor& color, const char* format)
{
    // This pixel format has no alpha channel, so the picture is opaque whatever the colour's
    // alpha.
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// The path of a picture serves as frame name, link target, manifest entry and package entry, so
// the four agree. It goes into the XML as it is and must hold no markup characters; the text is
// escaped.
QByteArray odtWithPictures(const QString& text, const QList<OdtPicture>& pictures)
{
    QString frames;
    QString manifestEntries;
    for (const OdtPicture& picture : pictures) {
        frames += QStringLiteral("<text:p><draw:frame draw:name=\"%1\" text:anchor-type=\"as-char\" svg:width=\"4cm\" "
                                 "svg:height=\"2cm\"><draw:image xlink:href=\"%1\" xlink:type=\"simple\" "
                                 "xlink:show=\"embed\" xlink:actuate=\"onLoad\"/></draw:frame></text:p>")
                      .arg(picture.path);
        manifestEntries += QStringLiteral("<manifest:file-entry manifest:full-path=\"%1\" "
                                          "manifest:media-type=\"image/png\"/>")
                               .arg(picture.path);
    }
    // Both values go into one arg call, which replaces them in a single pass: a text that itself
    // contains %2 stays as it is instead of receiving the frames.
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

    // The OpenDocument package format wants mimetype as the first entry, so the order of this list
    // matters.
    QList<Marlovex::ZipEntry> entries{
        {QStringLiteral("mimetype"), QByteArrayLiteral("application/vnd.oasis.opendocument.text")},
        {QStringLiteral("content.xml"), content.toUtf8()},
        {QStringLiteral("META-INF/manifest.xml"), manifest.toUtf8()}};
    for (const OdtPicture& picture : pictures)
        entries.append({picture.path, picture.data});
    return Marlovex::ZipArchive::write(entries);
}

// The body and the relationships are numbered alike: with a count of 2, rId1 leads to
// media/image1.png and rId2 to media/image2.png. The pictures share one temporary file of zeros
// next to the target.
bool writeZeroPicturesDocx(const QString& path, int count, qint64 size)
{
    const QString zerosPath = path + QStringLiteral(".zeros");
    QFile zeros(zerosPath);
    // Resizing sets the length without writing any data; the file then reads as zeros.
    if (!zeros.open(QIODevice::WriteOnly) || !zeros.resize(size))
        return false;
    zeros.close();
    QByteArray body;
    QByteArray rels;
    for (int i = 1; i <= count; ++i) {
        body += QStringLiteral("<w:drawing><a:blip xmlns:a=\"urn:a\" r:embed=\"rId%1\"/></w:drawing>").arg(i).toUtf8();
        rels += QStringLiteral("<Relationship Id=\"rId%1\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
                               "2006/relationships/image\" Target=\"media/image%1.png\"/>")
                    .arg(i)
                    .toUtf8();
    }
    const QByteArray document =
        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><w:body><w:p><w:r>"
        + body + "<w:t>Large pictures</w:t></w:r></w:p></w:body></w:document>";
    const QByteArray relationships =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + rels
        + "</Relationships>";
    const QByteArray types =
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"png\" "
        "ContentType=\"image/png\"/></Types>";
    int err = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!archive)
        return false;
    // The last argument 0 leaves the bytes with the caller: libzip neither copies nor frees them.
    // They are read only in zip_close, so the arrays passed here must live until then.
    const auto addBuffer = [archive](const char* name, const QByteArray& bytes) {
        zip_source_t* source = zip_source_buffer(archive, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        return source && zip_file_add(archive, name, source, 0) >= 0;
    };
    bool added = addBuffer("[Content_Types].xml", types) && addBuffer("word/document.xml", document)
        && addBuffer("word/_rels/document.xml.rels", relationships);
    for (int i = 1; added && i <= count; ++i) {
        // A successful zip_file_add takes over its source, so each entry needs a new one. Start 0
        // and length -1 mean the whole file.
        zip_source_t* source = zip_source_file(archive, QFile::encodeName(zerosPath).constData(), 0, -1);
        added = source && zip_file_add(archive, QStringLiteral("word/media/image%1.png").arg(i).toUtf8().constData(),
                                       source, 0) >= 0;
    }
    // Compression and writing happen in zip_close. When it fails the archive stays open, and
    // zip_discard must release it; after a failed add, discarding also drops the changes without
    // writing them.
    const bool written = added && zip_close(archive) == 0;
    if (!written)
        zip_discard(archive);
    // The zeros can go only now, since zip_close reads them once for every picture.
    QFile::remove(zerosPath);
    return written;
}

QString zerosSha1(qint64 size)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    const QByteArray chunk(1024 * 1024, '\0');
    // The last chunk is cut to what remains: 1.5 MiB is hashed as 1 MiB and then 512 KiB. A size
    // of 0 gives the digest of empty input.
    for (qint64 done = 0; done < size; done += chunk.size())
        hash.addData(QByteArrayView(chunk).first(qsizetype(qMin<qint64>(chunk.size(), size - done))));
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace TestSupport

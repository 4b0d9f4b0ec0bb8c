/*
 * Runs the DOCX and ODT handlers over packages built by the tests themselves and checks copied
 * pictures, replaced pictures, refused damage, picture listing, streaming and the bound on parsed
 * XML. Where compression matters the package comes from libzip, so that a test sets the method and
 * level of an entry, and patchField() can then falsify single header fields. runOperation() puts
 * the four package operations behind a name, which lets one table cross formats, damage and
 * operations. Qt Test fills the table from the _data() function and runs the test of the same name
 * once per row, so column types and QFETCH types must agree.
 */
#include "DocxHandler.h"
#include "OdtHandler.h"
#include "TestSupport.h"
#include "ZipArchive.h"

#include <QCryptographicHash>
#include <QtEndian>
#include <QtTest>

#include <zip.h>

#include <functional>

using namespace Marlovex;

namespace {

// Both messages are compared with what the handlers report, so a change of wording there has to be
// made here too.
const QString kTooMuchXml = QStringLiteral("The document is too large: its text parts hold more than 16 MiB of XML.");
const QString kInvalidZip = QStringLiteral("The file is not a valid ZIP container.");
const char kW[] = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// One entry of a package made by libzip directly: method and level as given.
struct RawEntry
{
    QByteArray name;
    QByteArray data;
    int method = ZIP_CM_DEFLATE;
    // For deflate, 0 leaves the choice to libzip's default level and 1 is the fastest. A stored
    // entry has no use for it.
    int level = 0;
};

// Adds the entries in list order, lets libzip write them to a scratch file and returns the bytes
// of that file. The result is empty if the archive cannot be opened or written. ZIP_TRUNCATE drops
// whatever an earlier call left at the same path.
QByteArray libzipPackage(const QList<RawEntry>& entries)
{
    const QString path = TestSupport::tempFolder() + QStringLiteral("/made.zip");
    int err = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!archive)
        return {};
    for (const RawEntry& entry : entries) {
        // The final 0 tells libzip not to free the buffer. libzip does not copy it either and
        // reads it as late as zip_close(), so the entries must stay alive and unchanged until
        // then.
        zip_source_t* source = zip_source_buffer(archive, entry.data.constData(), zip_uint64_t(entry.data.size()), 0);
        const zip_int64_t index = zip_file_add(archive, entry.name.constData(), source, 0);
        zip_set_file_compression(archive, zip_uint64_t(index), entry.method, zip_uint32_t(entry.level));
    }
    // The compressing and writing happen here, not in zip_file_add(). After a failure the handle
    // is still open, and zip_discard() has to release it.
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        return {};
    }
    return TestSupport::readFile(path);
}

// The compression method and the compressed bytes of one entry, as the package holds them.
QPair<int, QByteArray> rawEntry(const QByteArray& package, const char* name)
{
    zip_error_t zerror;
    zip_error_init(&zerror);
    // The source reads from the package's own memory, so the package must outlive the archive
    // opened on it.
    zip_source_t* source = zip_source_buffer_create(package.constData(), zip_uint64_t(package.size()), 0, &zerror);
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &zerror);
    zip_error_fini(&zerror);
    if (!archive)
        return {-1, {}};
    // Method -1 stands for an archive or entry that could not be read. It cannot be mistaken for a
    // real entry, since stored is 0 and deflated is 8.
    QPair<int, QByteArray> result{-1, {}};
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(archive, name, 0, &st) == 0) {
        // ZIP_FL_COMPRESSED makes zip_fread() return the bytes as they lie in the package, without
        // inflating them. Their number is therefore comp_size and not the uncompressed size.
        zip_file_t* file = zip_fopen(archive, name, ZIP_FL_COMPRESSED);
        QByteArray bytes(qsizetype(st.comp_size), '\0');
        if (file && zip_fread(file, bytes.data(), st.comp_size) == zip_int64_t(st.comp_size))
            result = {int(st.comp_method), bytes};
        if (file)
            zip_fclose(file);
    }
    // Closes the archive without writing anything back, which is all a read-only archive needs.
    zip_discard(archive);
    return result;
}

// Picture bytes that deflate well, so that levels and methods give different compressed bytes.
QByteArray pictureBytes(char seed, int size)
{
    QByteArray bytes;
    bytes.reserve(size);
    // Each step adds a number and a letter. With seed 'a' (97) the bytes start "97a98b99c100d";
    // the letters repeat after 7 steps and the numbers after 977. The same seed and size give the
    // same bytes again, so tests call this function anew for the expected value instead of keeping
    // a copy.
    for (int i = 0; bytes.size() < size; ++i)
        bytes += QByteArray::number(i % 977 + seed) + char(seed + i % 7);
    // The last number and letter can reach past the wanted size, so the surplus is cut off.
    bytes.resize(size);
    return bytes;
}

// The body goes in as it is, without escaping. Callers pass finished markup, and the XML limit
// test passes a broken body on purpose.
QByteArray docxDocument(const QByteArray& body)
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:document xmlns:w=\"") + kW
        + "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><w:body>" + body
        + "</w:body></w:document>";
}

// A Word package whose document uses two pictures; `method` and `level` apply to the pictures.
QList<RawEntry> docxEntries(int method, int level)
{
    // There is a default for png and xml but none for gif or jpg, the suffixes that the
    // replacement pictures bring.
    const QByteArray types =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"png\" "
        "ContentType=\"image/png\"/><Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>";
    // The ids match the r:embed values in the body below, and the targets are relative to the
    // word/ folder, so rId5 leads to word/media/image1.png.
    const QByteArray rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId5\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
        "Target=\"media/image1.png\"/><Relationship Id=\"rId6\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
        "Target=\"media/image2.png\"/></Relationships>";
    // Two paragraphs, and so two segments for the handler. The second one holds both pictures in a
    // run before its text, so building has to change the text next to a drawing.
    const QByteArray body = "<w:p><w:r><w:t>First paragraph</w:t></w:r></w:p><w:p><w:r><w:drawing><a:blip "
                            "xmlns:a=\"urn:a\" r:embed=\"rId5\"/><a:blip xmlns:a=\"urn:a\" "
                            "r:embed=\"rId6\"/></w:drawing></w:r><w:r><w:t>Second paragraph</w:t></w:r></w:p>";
    // The pictures have different seeds, and so different hashes, and different sizes: a limit of
    // 250000 bytes separates them. The XML parts use the defaults of RawEntry, deflate at level 0.
    return {{"[Content_Types].xml", types},
            {"word/document.xml", docxDocument(body)},
            {"word/_rels/document.xml.rels", rels},
            {"word/media/image1.png", pictureBytes('a', 300000), method, level},
            {"word/media/image2.png", pictureBytes('k', 200000), method, level}};
}

QList<RawEntry> odtEntries(int method, int level)
{
    const QByteArray content =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content "
        "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
        "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
        "xmlns:xlink=\"http://www.w3.org/1999/xlink\"><office:body><office:text><text:p>First paragraph</text:p>"
        "<text:p><draw:frame><draw:image xlink:href=\"Pictures/image1.png\"/></draw:frame><draw:frame><draw:image "
        "xlink:href=\"Pictures/image2.png\"/></draw:frame>Second paragraph</text:p></office:text></office:body>"
        "</office:document-content>";
    // Only image2 has a line here. Replacing image2 therefore meets an existing manifest line,
    // while replacing image1 meets none.
    const QByteArray manifest =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><manifest:manifest "
        "xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\"><manifest:file-entry "
        "manifest:full-path=\"/\" manifest:media-type=\"application/vnd.oasis.opendocument.text\"/>"
        "<manifest:file-entry manifest:full-path=\"Pictures/image2.png\" manifest:media-type=\"image/png\"/>"
        "</manifest:manifest>";
    // OpenDocument wants the mimetype entry first and uncompressed, so it is stored whatever
    // method the pictures get.
    return {{"mimetype", "application/vnd.oasis.opendocument.text", ZIP_CM_STORE},
            {"content.xml", content},
            {"META-INF/manifest.xml", manifest},
            {"Pictures/image1.png", pictureBytes('a', 300000), method, level},
            {"Pictures/image2.png", pictureBytes('k', 200000), method, level}};
}

// Returns the handler for "odt", and the Word handler for any other format name. The handlers are
// function statics, so the reference stays valid after the call and the tests share the two
// objects.
const PackageFormatHandler& handlerFor(const QString& format)
{
    static const DocxHandler docx;
    static const OdtHandler odt;
    if (format == QLatin1String("odt"))
        return odt;
    return docx;
}

// The folder ends in a slash, so a file name can be appended directly.
QString pictureFolder(const QString& format)
{
    return format == QLatin1String("odt") ? QStringLiteral("Pictures/") : QStringLiteral("word/media/");
}

// Lowercase hex digits, the form in which buildWithImages() gets its keys and visitImages()
// reports a hash.
QString sha1(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
}

// Runs one of the package operations with both paragraphs translated (where it builds) and the
// second picture replaced by a GIF (where it replaces).
bool runOperation(const PackageFormatHandler& handler, const QString& operation, const QString& format,
                  const QByteArray& package, QByteArray* out, QString* error)
{
    const QStringList translations{QStringLiteral("Erster Absatz"), QStringLiteral("Zweiter Absatz")};
    const QString second = pictureFolder(format) + QStringLiteral("image2.png");
    // The bytes only begin like a GIF. A test can use them because they are passed through as data
    // and not decoded here.
    const ImageReplacement gif{QByteArray("GIF89a replacement"), QStringLiteral("gif")};
    // Extracting writes no package, so *out keeps its value. The segments are dropped, as callers
    // of this branch look at the result and the error.
    if (operation == QLatin1String("extract")) {
        QList<Segment> segments;
        return handler.extract(package, &segments, error);
    }
    if (operation == QLatin1String("build"))
        return handler.build(package, translations, out, error);
    // replaceImages() finds a picture by its entry name, buildWithImages() by the SHA-1 of its old
    // bytes. Both keys name image2 here, which leaves image1 as the picture that has to be copied
    // unchanged.
    if (operation == QLatin1String("replaceImages"))
        return handler.replaceImages(package, {{second, gif}}, out, error);
    return handler.buildWithImages(package, translations, {{sha1(pictureBytes('k', 200000)), gif}}, out, error);
}

// Offsets of the local and central headers of the entry named `name`.
QList<QPair<int, bool>> headers(const QByteArray& zip, const QByteArray& name)
{
    // Scans every byte position instead of following the central directory, which is enough for
    // small test packages. A signature that turns up inside compressed data is dropped unless the
    // length and the name after it match too.
    QList<QPair<int, bool>> found;
    // 46 bytes is the fixed part of a central header, the longer of the two kinds. The bound keeps
    // the reads below inside the array for both, and a local header still fits because the central
    // directory follows it.
    for (int i = 0; i + 46 + name.size() <= zip.size(); ++i) {
        const quint32 signature = qFromLittleEndian<quint32>(zip.constData() + i);
        const bool central = signature == 0x02014b50;
        if (!central && signature != 0x04034b50)
            continue;
        // The name follows the fixed part, at 30 in a local header and at 46 in a central one. Its
        // length is a 16-bit field at 26 or 28.
        const int nameAt = central ? 46 : 30;
        const quint16 nameLen = qFromLittleEndian<quint16>(zip.constData() + i + (central ? 28 : 26));
        if (nameLen == name.size() && zip.mid(i + nameAt, nameLen) == name)
            found.append({i, central});
    }
    return found;
}

// Overwrites a 32-bit field of both headers of an entry; `localAt` is its offset in the local
// header (14 CRC, 22 uncompressed size); the central header has it 2 bytes further.
void patchField(QByteArray* zip, const QByteArray& name, int localAt, quint32 value)
{
    // Both headers get the same value, so a reader sees no contradiction between them, only one
    // between header and data. For the CRC the offsets are 14 and 16, for the uncompressed size 22
    // and 24. The package keeps its length, so other offsets stay right.
    for (const auto& [at, central] : headers(*zip, name))
        qToLittleEndian<quint32>(value, zip->data() + at + localAt + (central ? 2 : 0));
}

// Appends blanks until the part has the given size. Blanks after the root element are legal in
// XML, so they add to the size without adding an error of their own.
QByteArray padded(const QByteArray& start, qint64 size)
{
    return start + QByteArray(qsizetype(size - start.size()), ' ');
}

} // namespace

// Each slot builds its own package and shares no state with the others, so single tests can be run
// alone. Q_OBJECT in a .cpp file is why the generated .moc is included at the end.
class TestPackageFormatHandler : public QObject
{
    Q_OBJECT

private slots:
    // Pictures are never inflated to be written again: they go into the new package with the
    // method and the compressed bytes they had.
    void picturesGoOverAsTheyWereCompressed_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("method");
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("operation");
        // Two formats, three operations and two compressions make 12 rows. "extract" is left out
        // because it writes no package to compare.
        for (const char* format : {"docx", "odt"}) {
            for (const char* operation : {"build", "replaceImages", "buildWithImages"}) {
                QTest::addRow("%s stored %s", format, operation) << format << int(ZIP_CM_STORE) << 0 << operation;
                // Level 1 is what makes this row strict: a picture inflated and deflated again at
                // another level would come out with other bytes, although its content was the
                // same.
                QTest::addRow("%s deflated fast %s", format, operation)
                    << format << int(ZIP_CM_DEFLATE) << 1 << operation;
            }
        }
    }
    void picturesGoOverAsTheyWereCompressed()
    {
        QFETCH(QString, format);
        QFETCH(int, method);
        QFETCH(int, level);
        QFETCH(QString, operation);
        const QByteArray package = libzipPackage(format == QLatin1String("odt") ? odtEntries(method, level)
                                                                                : docxEntries(method, level));
        QVERIFY(!package.isEmpty());
        const QByteArray first = (pictureFolder(format) + QStringLiteral("image1.png")).toUtf8();
        const QPair<int, QByteArray> before = rawEntry(package, first.constData());
        // Makes sure that libzip really used the requested method. Otherwise the comparison below
        // could pass for a package that does not test the row's case.
        QCOMPARE(before.first, method);

        const PackageFormatHandler& handler = handlerFor(format);
        QByteArray out;
        QString error;
        QVERIFY2(runOperation(handler, operation, format, package, &out, &error), qPrintable(error));
        const QPair<int, QByteArray> after = rawEntry(out, first.constData());
        // image1 is neither translated nor replaced by any of the operations, so its method and
        // its compressed bytes have to be identical before and after.
        QCOMPARE(after.first, before.first);
        QVERIFY(after.second == before.second);

        // The package still reads back whole: the copied picture, and the operation's own work.
        QList<ZipEntry> entries;
        QVERIFY(ZipArchive::read(out, &entries, &error));
        QCOMPARE(entries.at(ZipArchive::indexOf(entries, QString::fromUtf8(first))).data, pictureBytes('a', 300000));
        QList<Segment> segments;
        QVERIFY(handler.extract(out, &segments, &error));
        QCOMPARE(segments.size(), 2);
        // The second segment shows whether the translations went in: "Zweiter Absatz" after both
        // building operations, and still "Second paragraph" after replaceImages().
        QCOMPARE(segments.at(1).source.contains(QLatin1String("Zweiter")), operation != QLatin1String("replaceImages"));
        const bool replaced = operation != QLatin1String("build");
        // The replacement has another suffix, so image2.png must turn up as image2.gif, and must
        // not after a plain build.
        QCOMPARE(ZipArchive::indexOf(entries, pictureFolder(format) + QStringLiteral("image2.gif")) >= 0, replaced);
    }

    // The export's single pass gives what building and then replacing the images gives.
    void buildWithImagesEqualsBuildThenReplace_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("knownHash");
        QTest::newRow("docx") << "docx" << true;
        QTest::newRow("odt") << "odt" << true;
        QTest::newRow("docx, no image has the hash") << "docx" << false;
    }
    void buildWithImagesEqualsBuildThenReplace()
    {
        QFETCH(QString, format);
        QFETCH(bool, knownHash);
        const QByteArray package = libzipPackage(format == QLatin1String("odt") ? odtEntries(ZIP_CM_DEFLATE, 0)
                                                                                : docxEntries(ZIP_CM_DEFLATE, 0));
        const PackageFormatHandler& handler = handlerFor(format);
        // Covers the odd cases of a translation list: an empty text for the second paragraph and a
        // third text for a document with two. Whatever build() makes of them, the single pass has
        // to make the same.
        const QStringList translations{QStringLiteral("Eins"), QString(), QStringLiteral("beyond the last")};
        // The uppercase suffix has to end up as .jpg in the entry name, which the last check looks
        // for.
        const ImageReplacement jpeg{QByteArray("\xff\xd8\xff new picture"), QStringLiteral("JPG")};
        const QString first = pictureFolder(format) + QStringLiteral("image1.png");
        // The hash of other bytes matches neither picture. The single pass must then succeed and
        // equal a plain build, which is why the replacing step is skipped for that row.
        const QString hash = knownHash ? sha1(pictureBytes('a', 300000)) : sha1("no such picture");

        QByteArray separate;
        QString error;
        QVERIFY(handler.build(package, translations, &separate, &error));
        // The package is both input and output of this call, so replaceImages() has to be finished
        // with its input before it stores the result.
        if (knownHash)
            QVERIFY(handler.replaceImages(separate, {{first, jpeg}}, &separate, &error));
        QByteArray single;
        QVERIFY2(handler.buildWithImages(package, translations, {{hash, jpeg}}, &single, &error), qPrintable(error));

        QList<ZipEntry> expected;
        QList<ZipEntry> got;
        QVERIFY(ZipArchive::read(separate, &expected, &error));
        QVERIFY(ZipArchive::read(single, &got, &error));
        // Names, order and inflated data are compared, not the raw package bytes, so the two ways
        // may differ in how they compress a part.
        QCOMPARE(got.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i) {
            QCOMPARE(got.at(i).name, expected.at(i).name);
            QCOMPARE(got.at(i).data, expected.at(i).data);
        }
        QCOMPARE(ZipArchive::indexOf(got, pictureFolder(format) + QStringLiteral("image1.jpg")) >= 0, knownHash);
    }

    // Entries that are copied without being kept are still checked: the limits of the directory
    // and, by inflating them in chunks, their real size and CRC.
    void damagedOrOversizedPicturesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("package");
        QTest::addColumn<QString>("operation");
        // Copies of one intact package are patched, so a row differs from a readable package only
        // in the header fields named here.
        const QByteArray good = libzipPackage(docxEntries(ZIP_CM_DEFLATE, 0));
        const QByteArray picture = "word/media/image1.png";

        QByteArray declaredOver = good;
        // One byte over the limit for a single entry. The directory alone is enough to refuse
        // this, before any data is inflated.
        patchField(&declaredOver, picture, 22, quint32(ZipArchive::kMaxEntrySize + 1));
        QByteArray realOver = good;
        // The header promises 1000 bytes but the data inflates to 300000. The next package is the
        // opposite case, 301000 promised for the same data. Neither shows in the directory, so the
        // data has to be inflated to find out.
        patchField(&realOver, picture, 22, 1000);
        QByteArray realUnder = good;
        patchField(&realUnder, picture, 22, 300000 + 1000);
        QByteArray crc = good;
        patchField(&crc, picture, 14, 0x12345678);

        // Four small extra entries and image1 will each declare exactly the largest allowed size.
        // Going by the row names that is 5 times 256 MiB, or 1.25 GiB, which breaks the 1 GiB
        // total while no entry breaks its own limit.
        QList<RawEntry> many = docxEntries(ZIP_CM_DEFLATE, 0);
        for (int i = 0; i < 4; ++i)
            many.append({"word/media/extra" + QByteArray::number(i) + ".bin", "x"});
        QByteArray totalOver = libzipPackage(many);
        for (int i = 0; i < 4; ++i)
            patchField(&totalOver, "word/media/extra" + QByteArray::number(i) + ".bin", 22, quint32(ZipArchive::kMaxEntrySize));
        patchField(&totalOver, picture, 22, quint32(ZipArchive::kMaxEntrySize));

        const struct {
            const char* name;
            QByteArray bytes;
        } cases[] = {{"declared over 256 MiB", declaredOver},
                     {"more than declared", realOver},
                     {"less than declared", realUnder},
                     {"wrong CRC", crc},
                     {"over 1 GiB in all", totalOver}};
        // Five packages and four operations make 20 rows. "extract" belongs here too: it needs no
        // picture, yet must refuse a package with a damaged one.
        for (const auto& c : cases) {
            for (const char* operation : {"extract", "build", "replaceImages", "buildWithImages"})
                QTest::addRow("%s, %s", c.name, operation) << c.bytes << operation;
        }
    }
    void damagedOrOversizedPicturesAreRefused()
    {
        QFETCH(QByteArray, package);
        QFETCH(QString, operation);
        // A preset value shows that a failing operation leaves the caller's output alone instead
        // of clearing it or storing half a package.
        QByteArray out("untouched");
        QString error;
        QVERIFY(!runOperation(handlerFor(QStringLiteral("docx")), operation, QStringLiteral("docx"), package, &out,
                              &error));
        QCOMPARE(error, kInvalidZip);
        QCOMPARE(out, QByteArray("untouched"));
    }

    // visitImages() lists what images() lists, in the same order, with each picture's size and
    // SHA-1, and its bytes only up to the limit.
    void visitImagesListsAsImagesDoes_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("method");
        QTest::addColumn<qint64>("maxHeld");
        for (const char* format : {"docx", "odt"}) {
            for (const int method : {int(ZIP_CM_STORE), int(ZIP_CM_DEFLATE)}) {
                const char* methodName = method == ZIP_CM_STORE ? "stored" : "deflated";
                // A limit of -1 is below any size, so even an empty picture would be passed
                // without its bytes. 250000 lies between the 200000 and 300000 bytes of the two
                // pictures, and 300000 tests that a picture of exactly the limit is still held.
                QTest::addRow("%s %s, none held", format, methodName) << format << method << qint64(-1);
                QTest::addRow("%s %s, the smaller held", format, methodName) << format << method << qint64(250000);
                QTest::addRow("%s %s, both held", format, methodName) << format << method << qint64(300000);
            }
        }
    }
    void visitImagesListsAsImagesDoes()
    {
        QFETCH(QString, format);
        QFETCH(int, method);
        QFETCH(qint64, maxHeld);
        const QByteArray package = libzipPackage(format == QLatin1String("odt") ? odtEntries(method, 0)
                                                                                : docxEntries(method, 0));
        const PackageFormatHandler& handler = handlerFor(format);
        const QList<ImageInfo> expected = handler.images(package);
        QCOMPARE(expected.size(), 2);

        int visited = 0;
        // QVERIFY and QCOMPARE return from the lambda only, not from the test. The first check
        // keeps at() inside the list if there are too many visits, and the count after the call
        // catches too few.
        QVERIFY(handler.visitImages(package, maxHeld, [&](const ImageInfo& image, qint64 size, const QString& hash) {
            QVERIFY(visited < expected.size());
            const ImageInfo& listed = expected.at(visited++);
            QCOMPARE(image.path, listed.path);
            QCOMPARE(image.usedIn, listed.usedIn);
            QCOMPARE(size, qint64(listed.data.size()));
            QCOMPARE(hash, sha1(listed.data));
            // Over the limit the data must be empty rather than cut short, while the size and hash
            // still describe the whole picture.
            QCOMPARE(image.data, size <= maxHeld ? listed.data : QByteArray());
        }));
        QCOMPARE(visited, expected.size());
    }

    // A package that images() refuses as a whole, also for a damaged entry that is no picture,
    // visits nothing.
    void visitImagesRefusesDamagedPackages_data()
    {
        QTest::addColumn<QByteArray>("package");
        QTest::addColumn<qint64>("maxHeld");
        QList<RawEntry> entries = docxEntries(ZIP_CM_DEFLATE, 0);
        // The font comes last, after both pictures. A handler that called the visitor while still
        // reading would have reported pictures before it reached the damage, so all entries have
        // to be checked before the first visit.
        entries.append({"word/fonts/font1.odttf", pictureBytes('f', 100000)});
        const QByteArray good = libzipPackage(entries);
        QByteArray pictureCrc = good;
        patchField(&pictureCrc, "word/media/image1.png", 14, 0x12345678);
        QByteArray fontCrc = good;
        patchField(&fontCrc, "word/fonts/font1.odttf", 14, 0x12345678);
        QByteArray fontShort = good;
        patchField(&fontShort, "word/fonts/font1.odttf", 22, 1000);
        // The limit must not matter for the checks: a picture whose bytes are not kept still has
        // to be inflated and compared with its CRC.
        for (const qint64 maxHeld : {qint64(-1), qint64(1) << 30}) {
            const char* held = maxHeld < 0 ? "none held" : "all held";
            QTest::addRow("picture with a wrong CRC, %s", held) << pictureCrc << maxHeld;
            QTest::addRow("font with a wrong CRC, %s", held) << fontCrc << maxHeld;
            QTest::addRow("font longer than declared, %s", held) << fontShort << maxHeld;
            QTest::addRow("no package, %s", held) << QByteArray("not a package") << maxHeld;
        }
    }
    void visitImagesRefusesDamagedPackages()
    {
        QFETCH(QByteArray, package);
        QFETCH(qint64, maxHeld);
        const PackageFormatHandler& handler = handlerFor(QStringLiteral("docx"));
        QVERIFY(handler.images(package).isEmpty());
        int visited = 0;
        // Failure shows in two ways, the false result and a count that stays 0.
        QVERIFY(!handler.visitImages(package, maxHeld,
                                     [&visited](const ImageInfo&, qint64, const QString&) { ++visited; }));
        QCOMPARE(visited, 0);
    }

    // One entry's bytes in chunks, exactly; nothing for a name that is not there or bytes that
    // are damaged.
    void streamPackageEntryHandsOverTheBytes()
    {
        for (const int method : {int(ZIP_CM_STORE), int(ZIP_CM_DEFLATE)}) {
            const QByteArray package = libzipPackage(docxEntries(method, 0));
            QByteArray streamed;
            int chunks = 0;
            QVERIFY(FormatHandler::streamPackageEntry(package, QStringLiteral("word/media/image1.png"),
                                                      [&](QByteArrayView chunk) {
                                                          streamed += chunk;
                                                          ++chunks;
                                                      }));
            QCOMPARE(streamed, pictureBytes('a', 300000));
            // 300000 bytes must arrive in more than one piece, stored or deflated. Together with
            // the comparison above this shows that the pieces are in order and complete.
            QVERIFY(chunks > 1);
            QVERIFY(!FormatHandler::streamPackageEntry(package, QStringLiteral("word/media/gone.png"), {}));
            // A folder prefix of existing entries is not an entry itself, so it is treated like a
            // missing name.
            QVERIFY(!FormatHandler::streamPackageEntry(package, QStringLiteral("word/media/"), {}));
            QByteArray damaged = package;
            // Only the requested entry is checked: the wrong CRC of image2 fails a request for
            // image2, but image1 of the same package can still be read. An empty callback is
            // accepted, so a call can serve as a check alone.
            patchField(&damaged, "word/media/image2.png", 14, 0x12345678);
            QVERIFY(!FormatHandler::streamPackageEntry(damaged, QStringLiteral("word/media/image2.png"), {}));
            QVERIFY(FormatHandler::streamPackageEntry(damaged, QStringLiteral("word/media/image1.png"), {}));
        }
        QVERIFY(!FormatHandler::streamPackageEntry("not a package", QStringLiteral("word/media/image1.png"), {}));
    }

    // The parts that are parsed into a DOM may hold 16 MiB of XML in all; beyond that the
    // package is refused before any of it is parsed. Every part here is broken right after its
    // root tag, so a part that does get parsed fails with an XML error instead.
    void parsedXmlIsBounded_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QList<ZipEntry>>("entries");
        QTest::addColumn<QString>("expected");
        const qint64 limit = PackageFormatHandler::kMaxParsedXml;
        const QByteArray broken = docxDocument("< ");
        const QByteArray brokenOdt = "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\">< ";

        QTest::newRow("docx document at the limit")
            << "docx" << QList<ZipEntry>{{QStringLiteral("word/document.xml"), padded(broken, limit)}}
            << "XML error in line 1: ";
        QTest::newRow("docx document over it")
            << "docx" << QList<ZipEntry>{{QStringLiteral("word/document.xml"), padded(broken, limit + 1)}} << kTooMuchXml;
        // One half, one quarter and one quarter plus 1 byte make the limit plus 1. No part is too
        // large alone, so the row fails unless the sizes are added up, with footnotes and document
        // properties included.
        QTest::newRow("docx parts over it together")
            << "docx"
            << QList<ZipEntry>{{QStringLiteral("word/document.xml"), padded(broken, limit / 2)},
                               {QStringLiteral("word/footnotes.xml"), padded(broken, limit / 4)},
                               {QStringLiteral("docProps/core.xml"), padded(broken, limit / 4 + 1)}}
            << kTooMuchXml;
        // The broken styles part would raise an XML error if it were parsed, and the picture alone
        // has the size of the whole limit. Success shows that neither is parsed or counted.
        QTest::newRow("docx unparsed parts and pictures do not count")
            << "docx"
            << QList<ZipEntry>{{QStringLiteral("word/document.xml"), docxDocument("<w:p><w:r><w:t>Text</w:t></w:r></w:p>")},
                               {QStringLiteral("word/styles.xml"), padded(broken, limit / 2)},
                               {QStringLiteral("word/media/image1.png"), QByteArray(limit, '\0')}}
            << "";
        QTest::newRow("odt content over it")
            << "odt" << QList<ZipEntry>{{QStringLiteral("content.xml"), padded(brokenOdt, limit + 1)}} << kTooMuchXml;
        QTest::newRow("odt content and meta over it together")
            << "odt"
            << QList<ZipEntry>{{QStringLiteral("content.xml"), padded(brokenOdt, limit - 10)},
                               {QStringLiteral("meta.xml"), padded(brokenOdt, 11)}}
            << kTooMuchXml;
    }
    void parsedXmlIsBounded()
    {
        QFETCH(QString, format);
        QFETCH(QList<ZipEntry>, entries);
        QFETCH(QString, expected);
        const QByteArray package = ZipArchive::write(entries);
        QVERIFY(!package.isEmpty());
        entries.clear();
        const PackageFormatHandler& handler = handlerFor(format);

        QList<Segment> segments;
        QString error;
        const bool extracted = handler.extract(package, &segments, &error);
        QByteArray out;
        QString buildError;
        // Building parses the same parts as extracting, so it has to stop at the same bound with
        // the same message.
        const bool built = handler.build(package, {QStringLiteral("x")}, &out, &buildError);
        if (expected.isEmpty()) {
            QVERIFY2(extracted && built, qPrintable(error + buildError));
            return;
        }
        QVERIFY(!extracted && !built);
        QVERIFY2(error.startsWith(expected), qPrintable(error));
        QCOMPARE(buildError, error);
    }
};

MARLOVEX_TEST_MAIN(TestPackageFormatHandler)
#include "tst_packageformathandler.moc"

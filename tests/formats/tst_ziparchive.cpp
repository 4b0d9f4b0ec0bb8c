/*
 * Checks ZipArchive by sending entries through its own write and read, and by feeding it archives
 * that write does not make: ones with patched headers, one encrypted through libzip and ones put
 * together byte by byte around a hand-made deflate stream. The helpers find headers by signature
 * and name and change them in place, in the local and the central copy alike, so that the two keep
 * agreeing. A container that cannot be read has to fail with one fixed message and leave the
 * caller's list as it was. The later tests follow entries from open, where they are still
 * compressed, through inflate or stream and back into write.
 */
#include "TestSupport.h"
#include "ZipArchive.h"

#include <QElapsedTimer>
#include <QtEndian>
#include <QtTest>

#include <zip.h>

#include <functional>

using Marlovex::ZipArchive;
using Marlovex::ZipEntry;

namespace {

// Read as little-endian numbers, these are the bytes PK 03 04 and PK 01 02 that start a local
// header and a central directory record.
constexpr quint32 kLocalSig = 0x04034b50;
constexpr quint32 kCentralSig = 0x02014b50;

// A mix that a round trip can easily get wrong: directories with no data, a name with a space and
// a non-ASCII letter, a leading dot, binary bytes, and 5011 bytes of XML that compress well. The
// tests refer to these names, and the order matters because results are compared by index.
QList<ZipEntry> sampleEntries()
{
    return {{QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.text"},
            {QStringLiteral("Configurations2/"), {}},
            {QStringLiteral("Configurations2/toolbar/"), {}},
            {QStringLiteral("content.xml"), QByteArray("<doc>").append(QByteArray(5000, 'x')).append("</doc>")},
            {QStringLiteral(".hidden"), "dot"},
            {QStringLiteral("Pictures/a b\u00e4.png"), QByteArray("\x89PNG\r\n\x1a\n", 8)}};
}

// Offsets of the local and central headers of every entry named `name`.
QList<int> headerOffsets(const QByteArray& zip, const QByteArray& name, quint32 signature)
{
    // The name follows the fixed part of the header, which is 30 bytes long in a local header and
    // 46 in a central one.
    const int nameAt = signature == kLocalSig ? 30 : 46;
    QList<int> found;
    // Tries each byte offset and does not follow the directory. The bound leaves room for a whole
    // header and the name, so the reads below stay inside the array.
    for (int i = 0; i + nameAt + name.size() <= zip.size(); ++i) {
        if (qFromLittleEndian<quint32>(zip.constData() + i) != signature)
            continue;
        // The stored length has to match as well; otherwise mimetype would also be found at the
        // start of mimetype.xml.
        const quint16 nameLen = qFromLittleEndian<quint16>(zip.constData() + i + (signature == kLocalSig ? 26 : 28));
        if (nameLen == name.size() && zip.mid(i + nameAt, nameLen) == name)
            found << i;
    }
    return found;
}

// Writes over two bytes in place, least significant first, as ZIP stores its numbers. data()
// detaches the array, so a copy made from a shared original can be patched without changing that
// original. The caller has to keep at + 2 within the size.
void patch16(QByteArray* zip, int at, quint16 value)
{
    qToLittleEndian<quint16>(value, zip->data() + at);
}

void patch32(QByteArray* zip, int at, quint32 value)
{
    qToLittleEndian<quint32>(value, zip->data() + at);
}

// Sets the compression method of an entry in both headers.
void setMethod(QByteArray* zip, const QByteArray& name, quint16 method)
{
    // The method is at 8 in a local header and at 10 in a central one, which has one more two-byte
    // field in front. The other offsets in these helpers differ by 2 for the same reason.
    for (int at : headerOffsets(*zip, name, kLocalSig))
        patch16(zip, at + 8, method);
    for (int at : headerOffsets(*zip, name, kCentralSig))
        patch16(zip, at + 10, method);
}

// Sets the uncompressed size of an entry in both headers.
void setSize(QByteArray* zip, const QByteArray& name, quint32 size)
{
    for (int at : headerOffsets(*zip, name, kLocalSig))
        patch32(zip, at + 22, size);
    for (int at : headerOffsets(*zip, name, kCentralSig))
        patch32(zip, at + 24, size);
}

// Both names need the same length, because the length fields and the offsets in the directory are
// not adjusted. The file data is left alone, so its CRC still fits.
void renameEntry(QByteArray* zip, const QByteArray& from, const QByteArray& to)
{
    Q_ASSERT(from.size() == to.size());
    for (int at : headerOffsets(*zip, from, kLocalSig))
        zip->replace(at + 30, to.size(), to);
    for (int at : headerOffsets(*zip, from, kCentralSig))
        zip->replace(at + 46, to.size(), to);
}

// Gives 0xffff when the entry is not there, which equals neither 0 (stored) nor 8 (deflated), so a
// comparison with either fails.
quint16 localMethod(const QByteArray& zip, const QByteArray& name)
{
    const QList<int> at = headerOffsets(zip, name, kLocalSig);
    return at.isEmpty() ? 0xffff : qFromLittleEndian<quint16>(zip.constData() + at.first() + 8);
}

// Appends `count` bits of `value`, least significant first, as deflate packs them.
struct BitWriter
{
    QByteArray bytes;
    // Bits already taken in the last byte. Starting at 8 makes the first put() append a byte
    // before it writes.
    int used = 8;

    void put(quint32 value, int count)
    {
        for (int i = 0; i < count; ++i) {
            if (used == 8) {
                bytes.append('\0');
                used = 0;
            }
            // Fills each byte from its lowest bit up: put(1, 1) and then put(1, 2) set the bits 1,
            // 1, 0 and leave 0x03 with three bits used.
            if (value & (1u << i))
                bytes.data()[bytes.size() - 1] |= char(1 << used);
            ++used;
        }
    }
    // Huffman codes go most significant bit first.
    void code(quint32 value, int count)
    {
        // code(0x30, 8) sends 0, 0, 1, 1, 0, 0, 0, 0. After the 0x03 of a block start, five of
        // these bits complete the byte to 0x63 and three go to the next one.
        for (int i = count - 1; i >= 0; --i)
            put((value >> i) & 1, 1);
    }
};

// A deflate stream of 1 + 258 * matches zero bytes: one literal, then maximal back-references.
QByteArray zeroDeflate(int matches)
{
    // The stream takes 18 bits plus 13 for each match, so 1000 matches give 258001 zero bytes from
    // 1628 bytes.
    BitWriter bits;
    bits.put(1, 1); // final block
    bits.put(1, 2); // fixed Huffman codes
    // The literal has to come first: a back-reference copies from earlier output, and without it
    // there would be no byte to copy.
    bits.code(0x30, 8); // literal 0
    for (int i = 0; i < matches; ++i) {
        // Length 258 is the longest that deflate has and takes no extra bits. With distance 1 it
        // repeats the last byte 258 times.
        bits.code(0xc5, 8); // length 258
        bits.code(0, 5); // distance 1
    }
    bits.code(0, 7); // end of block
    return bits.bytes;
}

quint32 crc32(const QByteArray& data)
{
    // The usual CRC-32 of ZIP, worked out bit by bit: it starts with all bits set and is inverted
    // at the end, so empty data gives 0.
    quint32 crc = 0xffffffffu;
    for (const char c : data) {
        // Without the cast a char above 0x7f could be negative and spill ones into the upper 24
        // bits.
        crc ^= quint8(c);
        // 0 minus the low bit is a mask of all ones or of zeros, so the polynomial is applied only
        // when the bit shifted out was 1.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// An archive written by libzip directly, for entries ZipArchive::write never produces.
QByteArray libzipArchive(const std::function<void(zip_t*)>& fill)
{
    const QString path = TestSupport::tempFolder() + QStringLiteral("/made.zip");
    int err = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!archive)
        return {};
    // libzip reads the sources only in zip_close(), so whatever buffers fill() hands over have to
    // live beyond its return.
    fill(archive);
    // A failed zip_close() leaves the archive open, and zip_discard() then has to free it. Every
    // failure here ends in an empty array, which the caller must check.
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        return {};
    }
    return TestSupport::readFile(path);
}

// A one-entry archive around already deflated data, with the sizes and CRC it is told.
QByteArray deflatedArchive(const QByteArray& name, const QByteArray& deflated, quint32 size, quint32 crc)
{
    // Builds either header from one set of offsets. Fields not written stay zero, among them the
    // central record's offset of the local header, which is right because that header starts the
    // archive.
    auto header = [&](bool central) {
        QByteArray h(central ? 46 : 30, '\0');
        char* p = h.data();
        qToLittleEndian<quint32>(central ? kCentralSig : kLocalSig, p);
        const int o = central ? 2 : 0; // the central record has "version made by" first
        // Version 2.0 is what an entry needs for deflate, and method 8 is deflate itself.
        qToLittleEndian<quint16>(20, p + 4 + o);
        qToLittleEndian<quint16>(8, p + 8 + o);
        qToLittleEndian<quint32>(crc, p + 14 + o);
        qToLittleEndian<quint32>(quint32(deflated.size()), p + 18 + o);
        qToLittleEndian<quint32>(size, p + 22 + o);
        qToLittleEndian<quint16>(quint16(name.size()), p + 26 + o);
        return h + name;
    };
    QByteArray zip = header(false) + deflated;
    // Taken before the central record is added, as the end record needs both where the directory
    // starts and how long it is.
    const int centralAt = zip.size();
    zip += header(true);
    // The end record has 22 bytes when it carries no comment. It holds the entry count twice, for
    // this disk and in total, then the size and the offset of the directory.
    QByteArray end(22, '\0');
    qToLittleEndian<quint32>(0x06054b50, end.data());
    qToLittleEndian<quint16>(1, end.data() + 8);
    qToLittleEndian<quint16>(1, end.data() + 10);
    qToLittleEndian<quint32>(quint32(zip.size() - centralAt), end.data() + 12);
    qToLittleEndian<quint32>(quint32(centralAt), end.data() + 16);
    return zip + end;
}

} // namespace

class TestZipArchive : public QObject
{
    Q_OBJECT

private slots:
    void roundTripKeepsOrderNamesAndBytes()
    {
        const QList<ZipEntry> entries = sampleEntries();
        const QByteArray zip = ZipArchive::write(entries);
        // read() appends, so the entry already there stays first and the ones read are found at i
        // + 1.
        QList<ZipEntry> back{{QStringLiteral("already"), "there"}};
        QString error;
        QVERIFY(ZipArchive::read(zip, &back, &error));
        QCOMPARE(back.size(), entries.size() + 1);
        QCOMPARE(back.first().name, QStringLiteral("already"));
        for (int i = 0; i < entries.size(); ++i) {
            QCOMPARE(back.at(i + 1).name, entries.at(i).name);
            QCOMPARE(back.at(i + 1).data, entries.at(i).data);
        }
    }

    void emptyListIsAnEmptyArchive()
    {
        QList<ZipEntry> entries;
        QString error;
        // An archive without entries is still an archive: write() has to return bytes for it,
        // because read() refuses an empty array.
        QVERIFY(ZipArchive::read(ZipArchive::write({}), &entries, &error));
        QVERIFY(entries.isEmpty());
    }

    // Looks at the archive through libzip, since the name and data of a ZipEntry do not show the
    // file attributes.
    void directoryEntriesStayDirectories()
    {
        const QByteArray zip = ZipArchive::write(sampleEntries());
        zip_error_t zerror;
        zip_error_init(&zerror);
        // The 0 tells libzip not to free the buffer. It still belongs to zip, which therefore has
        // to outlive the archive.
        zip_source_t* source = zip_source_buffer_create(zip.constData(), zip_uint64_t(zip.size()), 0, &zerror);
        zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &zerror);
        zip_error_fini(&zerror);
        QVERIFY(archive);
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        const zip_int64_t index = zip_name_locate(archive, "Configurations2/toolbar/", 0);
        // Everything needed is fetched before the archive is discarded, and compared only then: a
        // failing QCOMPARE returns at once and would leave the archive open.
        const int got = index < 0 ? -1 : zip_file_get_external_attributes(archive, zip_uint64_t(index), 0, &opsys, &attributes);
        zip_discard(archive);
        QCOMPARE(got, 0);
        // A Unix directory mode, as LibreOffice writes them.
        QCOMPARE(int(opsys), int(ZIP_OPSYS_UNIX));
        // The upper 16 bits hold the Unix mode. 0170000 masks out its file type, and 0040000 means
        // directory.
        QCOMPARE((attributes >> 16) & 0170000, 0040000u);
    }

    void onlyExactMimetypeIsStored_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("method");
        QTest::newRow("mimetype") << QStringLiteral("mimetype") << 0;
        QTest::newRow("Mimetype") << QStringLiteral("Mimetype") << 8;
        QTest::newRow("mimetype.xml") << QStringLiteral("mimetype.xml") << 8;
    }
    void onlyExactMimetypeIsStored()
    {
        QFETCH(QString, name);
        QFETCH(int, method);
        // 200 equal bytes compress well, so leaving them stored cannot be a matter of size. The
        // entry also comes second in the list, which shows that its name decides and not its
        // position.
        const QByteArray data = QByteArray(200, 'a');
        const QByteArray zip = ZipArchive::write({{QStringLiteral("first.xml"), data}, {name, data}});
        QCOMPARE(int(localMethod(zip, name.toUtf8())), method);
        QCOMPARE(int(localMethod(zip, "first.xml")), 8);
    }

    void writeRefusesListsThatFormNoArchive_data()
    {
        QTest::addColumn<QList<ZipEntry>>("entries");
        QTest::newRow("repeated name") << QList<ZipEntry>{{QStringLiteral("a"), "1"}, {QStringLiteral("a"), "2"}};
        QTest::newRow("empty name") << QList<ZipEntry>{{QString(), "1"}};
    }
    void writeRefusesListsThatFormNoArchive()
    {
        QFETCH(QList<ZipEntry>, entries);
        // write() reports a refusal as an empty array.
        QVERIFY(ZipArchive::write(entries).isEmpty());
    }

    void indexOfIsExactAndFirst()
    {
        const QList<ZipEntry> entries{{QStringLiteral("word/document.xml"), "1"},
                                      {QStringLiteral("b"), "2"},
                                      {QStringLiteral("b"), "3"}};
        QCOMPARE(ZipArchive::indexOf(entries, QStringLiteral("word/document.xml")), 0);
        QCOMPARE(ZipArchive::indexOf(entries, QStringLiteral("Word/Document.xml")), -1);
        QCOMPARE(ZipArchive::indexOf(entries, QStringLiteral("b")), 1);
        QCOMPARE(ZipArchive::indexOf(entries, QStringLiteral("missing")), -1);
    }

    void brokenContainersFailAsAWhole_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // The mimetype entry is stored uncompressed, so its text can be found and damaged in the
        // finished bytes; a1 is compressed.
        const QByteArray good = ZipArchive::write({{QStringLiteral("a1"), "hello hello hello"},
                                                   {QStringLiteral("mimetype"), "stored plain text"}});

        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text file") << QByteArray("just some text, no archive\n");
        // Half the file is without the end record, which is at the very end.
        QTest::newRow("truncated") << good.left(good.size() / 2);

        QByteArray crc = good;
        // The length stays the same and one letter differs, so sizes and offsets still fit and
        // only the CRC is wrong.
        crc.replace("stored plain text", "stored plain tExt");
        QTest::newRow("crc error") << crc;

        QByteArray method = good;
        setMethod(&method, "a1", 6); // implode
        QTest::newRow("unsupported method") << method;

        // write() refuses repeated names, so the second entry gets its double name afterwards.
        QByteArray duplicate = ZipArchive::write({{QStringLiteral("a1"), "one"}, {QStringLiteral("a2"), "two"}});
        renameEntry(&duplicate, "a2", "a1");
        QTest::newRow("duplicate names") << duplicate;

        const QByteArray encrypted = libzipArchive([](zip_t* archive) {
            // Static because libzip reads the text after the lambda has returned.
            static const char text[] = "secret text";
            zip_source_t* source = zip_source_buffer(archive, text, sizeof text - 1, 0);
            const zip_int64_t index = zip_file_add(archive, "secret.txt", source, 0);
            zip_file_set_encryption(archive, zip_uint64_t(index), ZIP_EM_TRAD_PKWARE, "pass");
        });
        QVERIFY(!encrypted.isEmpty());
        QTest::newRow("encrypted entry") << encrypted;

        QList<ZipEntry> many;
        // The <= makes one entry more than the limit. The names are numbers, as write() would
        // refuse repeated ones.
        for (int i = 0; i <= ZipArchive::kMaxEntries; ++i)
            many.append({QString::number(i), {}});
        QTest::newRow("too many entries") << ZipArchive::write(many);

        QByteArray bigEntry = good;
        // Only the headers claim one byte too many; the entry really holds 17 bytes.
        setSize(&bigEntry, "a1", quint32(ZipArchive::kMaxEntrySize + 1));
        QTest::newRow("entry over 256 MiB") << bigEntry;

        QList<ZipEntry> parts;
        // Each part claims exactly the size allowed for one entry, so only the sum is too large:
        // five times 256 MiB is 1280 MiB, while four would be just 1 GiB.
        for (int i = 0; i < 5; ++i)
            parts.append({QStringLiteral("p%1").arg(i), "x"});
        QByteArray bigTotal = ZipArchive::write(parts);
        for (int i = 0; i < 5; ++i)
            setSize(&bigTotal, QStringLiteral("p%1").arg(i).toUtf8(), quint32(ZipArchive::kMaxEntrySize));
        QTest::newRow("over 1 GiB in all") << bigTotal;
    }
    void brokenContainersFailAsAWhole()
    {
        QFETCH(QByteArray, bytes);
        QList<ZipEntry> entries{{QStringLiteral("kept"), "kept"}};
        QString error;
        QVERIFY(!ZipArchive::read(bytes, &entries, &error));
        QCOMPARE(error, QStringLiteral("The file is not a valid ZIP container."));
        // A failed read must neither add to the list nor clear it.
        QCOMPARE(entries.size(), 1);
        // The error pointer may be null.
        QVERIFY(!ZipArchive::read(bytes, &entries, nullptr));
    }

    // Entries opened and not inflated are written back from their compressed bytes; inflated
    // ones, and ones given new bytes, from their data.
    void openedEntriesGoOverAsTheyWere_data()
    {
        // kept names the entry to inflate and replaced the one that gets new bytes afterwards; an
        // empty string matches no entry.
        QTest::addColumn<QString>("kept");
        QTest::addColumn<QString>("replaced");
        QTest::newRow("nothing kept") << QString() << QString();
        QTest::newRow("content kept") << "content.xml" << QString();
        QTest::newRow("content given new bytes") << "content.xml" << "content.xml";
        QTest::newRow("stored picture given new bytes") << QString() << QString::fromUtf8("Pictures/a b\u00e4.png");
    }
    void openedEntriesGoOverAsTheyWere()
    {
        QFETCH(QString, kept);
        QFETCH(QString, replaced);
        const QList<ZipEntry> original = sampleEntries();
        QList<ZipEntry> opened;
        QString error;
        QVERIFY(ZipArchive::open(ZipArchive::write(original), &opened, &error));
        QCOMPARE(opened.size(), original.size());
        for (int i = 0; i < original.size(); ++i) {
            QCOMPARE(opened.at(i).name, original.at(i).name);
            // The size is known right after open(), although data is still empty.
            QCOMPARE(ZipArchive::size(opened.at(i)), qint64(original.at(i).data.size()));
            QVERIFY(opened.at(i).data.isEmpty());
        }
        QVERIFY(ZipArchive::inflate(opened, [&kept](const QString& name) { return name == kept; }, &error));
        QList<ZipEntry> expected = original;
        for (int i = 0; i < opened.size(); ++i) {
            // mimetype is inflated whether or not the predicate asks for it.
            const bool inflated = opened.at(i).name == kept || opened.at(i).name == QLatin1String("mimetype");
            // An entry without bytes looks the same inflated or not, so the second condition
            // allows for it.
            QCOMPARE(opened.at(i).data.isEmpty(), !inflated || original.at(i).data.isEmpty());
            QByteArray streamed;
            // stream() has to deliver the full content both for inflated entries and for ones
            // still compressed.
            QVERIFY(ZipArchive::stream(opened.at(i), [&streamed](QByteArrayView chunk) { streamed += chunk; }));
            QCOMPARE(streamed, original.at(i).data);
            if (opened.at(i).name == replaced) {
                opened[i].data = "new bytes";
                // New bytes take two steps: in the picture row the entry has not been inflated,
                // and stored still stands for its old content.
                opened[i].stored.reset();
                expected[i].data = "new bytes";
            }
        }
        QList<ZipEntry> back;
        QVERIFY(ZipArchive::read(ZipArchive::write(opened), &back, &error));
        QCOMPARE(back.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i) {
            QCOMPARE(back.at(i).name, expected.at(i).name);
            QCOMPARE(back.at(i).data, expected.at(i).data);
        }
        QCOMPARE(int(localMethod(ZipArchive::write(opened), "mimetype")), 0);
    }

    // inflateSelected() inflates the chosen entries (and "mimetype") and leaves every other one
    // stored and unchecked: a damaged one shows only when it is streamed.
    void inflateSelectedChecksOnlyTheChosen()
    {
        const QList<ZipEntry> original = sampleEntries();
        QByteArray zip = ZipArchive::write(original);
        const QByteArray picture = QStringLiteral("Pictures/a b\u00e4.png").toUtf8();
        // The same wrong CRC goes into both headers, at 14 and at 16, so they agree with each
        // other and only the data contradicts them.
        for (int at : headerOffsets(zip, picture, kLocalSig))
            patch32(&zip, at + 14, 0x12345678);
        for (int at : headerOffsets(zip, picture, kCentralSig))
            patch32(&zip, at + 16, 0x12345678);
        const QString kInvalid = QStringLiteral("The file is not a valid ZIP container.");

        QList<ZipEntry> entries;
        QString error;
        QVERIFY(ZipArchive::open(zip, &entries, &error));
        // A copy, so that the failing call cannot change the entries used further down.
        QList<ZipEntry> checked = entries;
        // inflate() checks every entry, even with no predicate to choose one, and so comes across
        // the damaged picture. inflateSelected() succeeds on the same archive.
        QVERIFY(!ZipArchive::inflate(checked, {}, &error));
        QCOMPARE(error, kInvalid);

        error.clear();
        QVERIFY(ZipArchive::inflateSelected(
            entries, [](const QString& name) { return name == QLatin1String("content.xml"); }, &error));
        QVERIFY(error.isEmpty());
        for (int i = 0; i < entries.size(); ++i) {
            const ZipEntry& entry = entries.at(i);
            const bool inflated = entry.name == QLatin1String("content.xml") || entry.name == QLatin1String("mimetype");
            // Directories have no stored part at all, so a missing one does not mean that an entry
            // was inflated.
            QCOMPARE(bool(entry.stored), !inflated && !entry.name.endsWith(QLatin1Char('/')));
            QCOMPARE(entry.data, inflated ? original.at(i).data : QByteArray());
        }
        const int index = ZipArchive::indexOf(entries, QString::fromUtf8(picture));
        QVERIFY(index >= 0);
        // With no receiver, stream() still checks the content: the picture fails on its CRC and
        // the undamaged entry passes.
        QVERIFY(!ZipArchive::stream(entries.at(index), {}));
        QVERIFY(ZipArchive::stream(entries.at(ZipArchive::indexOf(entries, QStringLiteral(".hidden"))), {}));

        // A damaged entry that is chosen fails.
        QList<ZipEntry> again;
        // open() succeeds because it does not compare the data with the CRC.
        QVERIFY(ZipArchive::open(zip, &again, &error));
        QVERIFY(!ZipArchive::inflateSelected(
            again, [&picture](const QString& name) { return name.toUtf8() == picture; }, &error));
        QCOMPARE(error, kInvalid);
    }

    void nullListFails()
    {
        QString error;
        QVERIFY(!ZipArchive::read(ZipArchive::write({{QStringLiteral("a"), "b"}}), nullptr, &error));
        QCOMPARE(error, QStringLiteral("The file is not a valid ZIP container."));
    }

    void handMadeDeflateStreamIsRead()
    {
        // One literal and 1000 matches of 258 make 258001 bytes. Size and CRC are the real ones,
        // so this also shows that the hand-made archive is sound before the next test relies on
        // it.
        const QByteArray zeros(1 + 258 * 1000, '\0');
        QList<ZipEntry> entries;
        QString error;
        QVERIFY(ZipArchive::read(deflatedArchive("zeros", zeroDeflate(1000), quint32(zeros.size()), crc32(zeros)),
                                 &entries, &error));
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first().data, zeros);
    }

    // Over a gigabyte of zeros in under 7 MB: refused from its directory record, and refused
    // after a few bytes when the record lies about the size.
    void zipBombFailsQuickly()
    {
        // The division rounds down, so one more match is needed to pass the limit: for 1 GiB it
        // gives 4161790, and 4161791 matches yield 1073742079 bytes, 255 too many.
        const int matches = int(ZipArchive::kMaxTotalSize / 258) + 1;
        const QByteArray deflated = zeroDeflate(matches);
        const quint32 size = quint32(1 + 258 * qint64(matches));
        const QByteArray bomb = deflatedArchive("bomb", deflated, size, 0);
        // The same data, but the headers claim 1000 bytes, so the size in the directory gives no
        // reason to refuse it.
        const QByteArray lying = deflatedArchive("bomb", deflated, 1000, 0);
        for (const QByteArray& bytes : {bomb, lying}) {
            // Each archive gets its own timer, so a slow first one cannot use up the second one's
            // time.
            QElapsedTimer timer;
            timer.start();
            QList<ZipEntry> entries;
            QString error;
            QVERIFY(!ZipArchive::read(bytes, &entries, &error));
            QCOMPARE(error, QStringLiteral("The file is not a valid ZIP container."));
            QVERIFY(entries.isEmpty());
            // Below one second, which leaves little room for inflating the whole gigabyte first
            // and refusing it afterwards.
            QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
        }
    }
};

MARLOVEX_TEST_MAIN(TestZipArchive)
#include "tst_ziparchive.moc"

#include "ZipArchive.h"

#include <QDomDocument>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>

#include <zip.h>

#include <algorithm>
#include <memory>

namespace Marlovex {

// An opened package that entries which were not inflated still point into. libzip reads the
// bytes in place, so they are kept here as long as any such entry lives.
struct ZipStoredEntry
{
    // Owns both the bytes and the archive opened over them. The destructor body runs before the
    // members are destroyed, so the archive is discarded while `bytes` is still there.
    struct Package
    {
        QByteArray bytes;
        zip_t* archive = nullptr;
        ~Package()
        {
            if (archive)
                zip_discard(archive);
        }
    };
    // Shared by the file entries of one package; the archive closes when the last of them lets go.
    std::shared_ptr<Package> package;
    zip_uint64_t index = 0;
    qint64 size = 0;
    zip_int32_t method = ZIP_CM_STORE;
};

namespace {

// The one message for whatever goes wrong with a package; the cause is not told apart.
const QString kInvalidZip = QStringLiteral("The file is not a valid ZIP container.");
const QString kXmlNamespace = QStringLiteral("http://www.w3.org/XML/1998/namespace");
// Upper bound for one zip_fread, and so for the buffer used when an entry is checked or streamed
// without being kept.
constexpr qint64 kReadChunk = 64 * 1024;
constexpr zip_uint32_t kDeflateLevel = 6;

// Archives held by ArchivePtr are opened read-only, so there is nothing to commit and discarding
// is enough.
struct ArchiveCloser
{
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct FileCloser
{
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ArchivePtr = std::unique_ptr<zip_t, ArchiveCloser>;
using FilePtr = std::unique_ptr<zip_file_t, FileCloser>;

// Returns false in every case, so that callers can write `return fail(error)`; a null `error` is
// allowed.
bool fail(QString* error)
{
    if (error)
        *error = kInvalidZip;
    return false;
}

// Opens the bytes without copying them: the 0 passed as the free flag leaves ownership with the
// caller, so `data` must outlive the returned archive. Null on failure.
ArchivePtr openArchive(const QByteArray& data)
{
    zip_error_t zerror;
    zip_error_init(&zerror);
    zip_source_t* source = zip_source_buffer_create(data.constData(), zip_uint64_t(data.size()), 0, &zerror);
    zip_error_fini(&zerror);
    if (!source)
        return nullptr;
    zip_error_init(&zerror);
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &zerror);
    zip_error_fini(&zerror);
    if (!archive) {
        // Only a successful open hands the source to the archive; after a failure it still belongs
        // to this function.
        zip_source_free(source);
        return nullptr;
    }
    return ArchivePtr(archive);
}

// What the directory says about one entry, collected before a ZipEntry is made so that a bad entry
// further on leaves nothing half built.
struct EntryInfo
{
    zip_uint64_t index = 0;
    QString name;
    qint64 size = 0;
    zip_int32_t method = ZIP_CM_STORE;
};

// Everything that can be judged from the directory alone, before any data is inflated.
bool collectEntries(zip_t* archive, QList<EntryInfo>* infos)
{
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    // Checked before the loop, so that an excessive count costs no work per entry.
    if (count < 0 || count > ZipArchive::kMaxEntries)
        return false;
    QSet<QString> names;
    qint64 total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive, zip_uint64_t(i), 0, &st) != 0)
            return false;
        const zip_uint64_t needed = ZIP_STAT_NAME | ZIP_STAT_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
        // libzip marks in `valid` which fields it filled in; the others must not be read.
        if ((st.valid & needed) != needed)
            return false;
        if (st.encryption_method != ZIP_EM_NONE)
            return false;
        if (!zip_compression_method_supported(st.comp_method, 0))
            return false;
        // Compared as unsigned before the cast below, so that a huge declared size cannot turn
        // negative and slip under the limit.
        if (st.size > zip_uint64_t(ZipArchive::kMaxEntrySize))
            return false;
        // Testing the sum after every addition keeps it within one entry's limit of kMaxTotalSize.
        total += qint64(st.size);
        if (total > ZipArchive::kMaxTotalSize)
            return false;
        const QString name = QString::fromUtf8(st.name);
        // Names are unique from here on, which lets indexOf identify an entry of an opened package
        // by its name alone.
        if (name.isEmpty() || names.contains(name))
            return false;
        names.insert(name);
        infos->append({zip_uint64_t(i), name, qint64(st.size), st.comp_method});
    }
    return true;
}

// Inflates a stored entry in chunks; `target` (when given, room for the declared size) receives
// the bytes in place, otherwise one chunk buffer is reused. An entry whose directory record
// understates its size fails after the declared size instead of growing without bound.
bool inflateEntry(const ZipStoredEntry& stored, char* target, const std::function<void(QByteArrayView)>& sink)
{
    FilePtr file(zip_fopen_index(stored.package->archive, stored.index, 0));
    if (!file)
        return false;
    QByteArray chunk;
    // The buffer is never larger than the entry needs. With 200000 declared bytes it holds 65536,
    // and the loop reads 65536 three times and then 3392; with 100 declared bytes it holds 100.
    if (!target)
        chunk.resize(qMin(kReadChunk, qMax<qint64>(stored.size, 1)));
    qint64 done = 0;
    while (done < stored.size) {
        char* at = target ? target + done : chunk.data();
        const zip_int64_t n = zip_fread(file.get(), at, zip_uint64_t(qMin(kReadChunk, stored.size - done)));
        // Zero here means that the data ended before the declared size, which is as much a failure
        // as a negative result.
        if (n <= 0)
            return false;
        // The sink sees bytes before the checksum is verified, so when this function returns
        // false, what was already delivered must be thrown away.
        if (sink)
            sink(QByteArrayView(at, qsizetype(n)));
        done += n;
    }
    // Reading past the end checks the CRC and that no data follows the declared size.
    char probe[1];
    return zip_fread(file.get(), probe, 1) == 0;
}

// Adds one entry; the data must stay alive until the archive is closed.
bool addEntry(zip_t* archive, const ZipEntry& entry)
{
    const QByteArray name = entry.name.toUtf8();
    if (name.isEmpty())
        return false;
    // A trailing slash alone makes an entry a directory; its data is then ignored.
    const bool directory = name.endsWith('/');
    // Bytes in `data` take precedence over `stored`, so an entry that was given new content is
    // written from that content and not copied from the old package.
    const bool copied = !directory && entry.stored && entry.data.isEmpty();
    zip_int64_t index = -1;
    if (directory) {
        index = zip_dir_add(archive, name.constData(), ZIP_FL_ENC_UTF_8);
    } else {
        // A stored entry goes over with its compressed bytes: it is never inflated here.
        zip_source_t* source = copied ? zip_source_zip(archive, entry.stored->package->archive, entry.stored->index,
                                                       ZIP_FL_COMPRESSED, 0, -1)
                                      : zip_source_buffer(archive, entry.data.constData(),
                                                          zip_uint64_t(entry.data.size()), 0);
        if (!source)
            return false;
        // On success the archive takes over the source. On failure it does not, hence the free
        // below; freeing it in both cases would release it twice.
        index = zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0)
            zip_source_free(source);
    }
    if (index < 0)
        return false;
    // Left at the default, libzip keeps a copied entry's method; only stored ones need saying.
    if (copied)
        return entry.stored->method != ZIP_CM_STORE || zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0) == 0;
    // OpenDocument wants its "mimetype" entry stored, so that it can be read at a fixed offset.
    // Everything else at zlib's default level: libzip's own (9) takes three times as long on a
    // document's XML for 5 % fewer bytes.
    const bool store = directory || entry.name == QLatin1String("mimetype");
    return zip_set_file_compression(archive, zip_uint64_t(index), store ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                    store ? 0 : kDeflateLevel) == 0;
}

// Reads a whole source back into memory. Any failure, including a short read, gives an empty
// array, which ZipArchive::write passes on as its own failure value.
QByteArray sourceBytes(zip_source_t* source)
{
    zip_stat_t st;
    zip_stat_init(&st);
    // The size must be known before the buffer is allocated, and a source can only be read between
    // open and close.
    if (zip_source_stat(source, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || zip_source_open(source) != 0)
        return {};
    QByteArray bytes(qsizetype(st.size), Qt::Uninitialized);
    const zip_int64_t n = zip_source_read(source, bytes.data(), st.size);
    zip_source_close(source);
    return n == zip_int64_t(st.size) ? bytes : QByteArray();
}

} // namespace

// Opens the package and inflates all of its file entries. The work is done on a local list, so
// `entries` gains either the whole package or nothing.
bool ZipArchive::read(const QByteArray& data, QList<ZipEntry>* entries, QString* error)
{
    if (!entries)
        return fail(error);
    QList<ZipEntry> read;
    if (!open(data, &read, error) || !inflate(read, [](const QString&) { return true; }, error))
        return false;
    entries->append(read);
    return true;
}

// Lists the entries without inflating any. The new ones are appended to `entries` only after the
// whole directory has passed.
bool ZipArchive::open(const QByteArray& data, QList<ZipEntry>* entries, QString* error)
{
    if (!entries || data.isEmpty())
        return fail(error);
    // The package holds its own reference to the bytes, and libzip is given that copy's pointer.
    // If the caller later changes or drops `data`, Qt's implicit sharing leaves these bytes in
    // place.
    const auto package = std::make_shared<ZipStoredEntry::Package>();
    package->bytes = data;
    // Declared after `package`, so on an early return the archive is discarded first and the bytes
    // go second. Once released into the package, its destructor takes over that duty.
    ArchivePtr archive = openArchive(package->bytes);
    if (!archive)
        return fail(error);
    QList<EntryInfo> infos;
    if (!collectEntries(archive.get(), &infos))
        return fail(error);
    package->archive = archive.release();
    QList<ZipEntry> opened;
    opened.reserve(infos.size());
    for (const EntryInfo& info : qAsConst(infos)) {
        ZipEntry entry(info.name, {});
        // Directories get no stored reference, so inflate skips them and their size is 0. One that
        // declares content is rejected.
        if (info.name.endsWith(QLatin1Char('/'))) {
            if (info.size != 0)
                return fail(error);
        } else {
            entry.stored = std::make_shared<const ZipStoredEntry>(ZipStoredEntry{package, info.index, info.size, info.method});
        }
        opened.append(entry);
    }
    entries->append(opened);
    return true;
}

// Every stored entry is read to its end, so damage is found even in entries that `keep` declines;
// those stay stored and can be copied on writing. An empty `keep` keeps only "mimetype". On
// failure, entries handled earlier in the list remain inflated.
bool ZipArchive::inflate(QList<ZipEntry>& entries, const std::function<bool(const QString&)>& keep, QString* error)
{
    for (ZipEntry& entry : entries) {
        // Directories and entries that already hold their bytes have nothing left to do, so
        // calling this again is harmless.
        if (!entry.stored)
            continue;
        // The writer needs the bytes of "mimetype" to store it uncompressed.
        if (entry.name == QLatin1String("mimetype") || (keep && keep(entry.name))) {
            QByteArray bytes(qsizetype(entry.stored->size), Qt::Uninitialized);
            if (!inflateEntry(*entry.stored, bytes.data(), {}))
                return fail(error);
            // Assigned only after the checksum has passed, so a failed entry keeps its reference
            // and never shows partial data.
            entry.data = bytes;
            // Gives up this entry's share of the package and makes addEntry compress from `data`.
            // It also matters for an entry of zero bytes, whose empty `data` would otherwise be
            // taken for a copy.
            entry.stored.reset();
        } else if (!inflateEntry(*entry.stored, nullptr, {})) {
            return fail(error);
        }
    }
    return true;
}

// For a stored entry this is the size from the directory, available without inflating anything.
qint64 ZipArchive::size(const ZipEntry& entry)
{
    return entry.stored ? entry.stored->size : qint64(entry.data.size());
}

// Stored entries arrive in pieces of at most 64 KiB, inflated data in a single call, and empty
// content in none. The view passed to `sink` is only good during the call, since the chunk buffer
// is reused. An empty `sink` merely verifies a stored entry.
bool ZipArchive::stream(const ZipEntry& entry, const std::function<void(QByteArrayView)>& sink)
{
    if (entry.stored)
        return inflateEntry(*entry.stored, nullptr, sink);
    if (sink && !entry.data.isEmpty())
        sink(QByteArrayView(entry.data));
    return true;
}

// Returns the finished archive, or an empty array on failure. An empty list is not a failure: it
// yields the 22-byte end record, 4 bytes of signature and 18 zeros.
QByteArray ZipArchive::write(const QList<ZipEntry>& entries)
{
    // libzip writes nothing at all for an archive without entries; an empty archive is just the
    // end-of-directory record.
    if (entries.isEmpty())
        return QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0');
    zip_error_t zerror;
    zip_error_init(&zerror);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &zerror);
    zip_error_fini(&zerror);
    if (!target)
        return {};
    // The archive frees its source on close; keep it to read the bytes back.
    zip_source_keep(target);
    zip_error_init(&zerror);
    zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &zerror);
    zip_error_fini(&zerror);
    if (!archive) {
        // Two references are open at this point, the one from creation, which the archive did not
        // take over, and the one from zip_source_keep.
        zip_source_free(target);
        zip_source_free(target);
        return {};
    }
    const bool added = std::all_of(entries.cbegin(), entries.cend(),
                                   [archive](const ZipEntry& entry) { return addEntry(archive, entry); });
    // libzip reads the entry sources during zip_close, so `entries` and the packages they refer to
    // must live until then. A failed close leaves the archive allocated, so both failures need the
    // discard.
    if (!added || zip_close(archive) != 0) {
        zip_discard(archive);
        zip_source_free(target);
        return {};
    }
    // The output is complete only after a successful close; the kept reference is what still makes
    // it readable here.
    const QByteArray bytes = sourceBytes(target);
    zip_source_free(target);
    return bytes;
}

// Linear search with an exact, case-sensitive comparison; gives the first match, or -1.
int ZipArchive::indexOf(const QList<ZipEntry>& entries, const QString& name)
{
    for (int i = 0; i < entries.size(); ++i) {
        if (entries.at(i).name == name)
            return i;
    }
    return -1;
}

// ---------------------------------------------------------------------------------------------
// XML helpers

namespace {

// Hands QDom a null string rather than an empty one where a node has no namespace.
QString nullIfEmpty(QStringView text)
{
    return text.isEmpty() ? QString() : text.toString();
}

// The XML declaration as the DOM keeps it: a processing instruction named xml.
QString declarationData(const QXmlStreamReader& reader, const QByteArray& data)
{
    QString value = QStringLiteral("version='%1'").arg(reader.documentVersion());
    if (!reader.documentEncoding().isEmpty())
        value += QStringLiteral(" encoding='UTF-8'"); // the part is always written back as UTF-8
    const int end = data.indexOf("?>");
    if (reader.isStandaloneDocument())
        value += QStringLiteral(" standalone='yes'");
    else if (end > 0 && data.left(end).contains("standalone"))
        value += QStringLiteral(" standalone='no'");
    return value;
}

void appendText(QDomNode* parent, QDomDocument* doc, const QXmlStreamReader& reader)
{
    if (reader.isCDATA()) {
        parent->appendChild(doc->createCDATASection(reader.text().toString()));
        return;
    }
    QDomNode last = parent->lastChild();
    if (last.isText() && !last.isCDATASection()) {
        QDomText text = last.toText();
        text.setData(text.data() + reader.text().toString());
        return;
    }
    parent->appendChild(doc->createTextNode(reader.text().toString()));
}

QDomElement createElement(QDomDocument* doc, const QXmlStreamReader& reader)
{
    QDomElement element = doc->createElementNS(nullIfEmpty(reader.namespaceUri()), reader.qualifiedName().toString());
    const QXmlStreamAttributes attributes = reader.attributes();
    for (const QXmlStreamAttribute& attribute : attributes) {
        element.setAttributeNS(nullIfEmpty(attribute.namespaceUri()), attribute.qualifiedName().toString(),
                               attribute.value().toString());
    }
    return element;
}

// Index just past the ">" that ends the tag starting at `from`, ignoring ">" inside quoted values;
// -1 when the tag does not end.
int tagEnd(const QString& text, int from)
{
    QChar quote;
    for (int i = from; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if (c == QLatin1Char('>')) {
            return i + 1;
        }
    }
    return -1;
}

int afterDeclaration(const QString& text)
{
    if (!text.startsWith(QLatin1String("<?xml")))
        return 0;
    const int end = text.indexOf(QLatin1String("?>"));
    return end < 0 ? 0 : end + 2;
}

// Start and length of the first start tag after the XML declaration; length 0 when none.
QPair<int, int> rootTag(const QString& text)
{
    static const QRegularExpression firstElement(QStringLiteral("<[A-Za-z_]"));
    const QRegularExpressionMatch match = firstElement.match(text, afterDeclaration(text));
    if (!match.hasMatch())
        return {0, 0};
    const int end = tagEnd(text, match.capturedStart());
    if (end < 0)
        return {0, 0};
    return {match.capturedStart(), end - match.capturedStart()};
}

// One namespace declaration of a start tag: the prefix (empty for the default namespace), the
// value as written, and the stretch it takes from its leading blank to its closing quote. The
// views point into the tag's text.
struct Declaration
{
    QStringView prefix;
    QStringView value;
    int start = 0;
    int end = 0;
};

// The length of the qualified name of a start tag (the text from "<" to ">") and its namespace
// declarations.
int parseStartTag(QStringView tag, QList<Declaration>* declarations)
{
    const auto isSpace = [&](int i) { return i < tag.size() && tag.at(i).isSpace(); };
    const auto endsName = [&](int i) {
        const QChar c = tag.at(i);
        return c.isSpace() || c == QLatin1Char('=') || c == QLatin1Char('/') || c == QLatin1Char('>');
    };
    int i = 1;
    while (i < tag.size() && !endsName(i))
        ++i;
    const int nameLength = i - 1;
    while (i < tag.size()) {
        const int start = i;
        while (isSpace(i))
            ++i;
        const int nameStart = i;
        while (i < tag.size() && !endsName(i))
            ++i;
        const QStringView attribute = tag.mid(nameStart, i - nameStart);
        while (isSpace(i))
            ++i;
        if (attribute.isEmpty() || i >= tag.size() || tag.at(i) != QLatin1Char('='))
            break;
        ++i;
        while (isSpace(i))
            ++i;
        if (i >= tag.size() || (tag.at(i) != QLatin1Char('"') && tag.at(i) != QLatin1Char('\'')))
            break;
        const int close = int(tag.indexOf(tag.at(i), i + 1));
        if (close < 0)
            break;
        if (attribute.startsWith(QLatin1String("xmlns"))
            && (attribute.size() == 5 || attribute.at(5) == QLatin1Char(':'))) {
            declarations->append({attribute.mid(qMin<qsizetype>(attribute.size(), 6)), tag.mid(i + 1, close - i - 1),
                                  start, close + 1});
        }
        i = close + 1;
    }
    return nameLength;
}

// Prefix to namespace value, as the declarations in scope bind them.
using Bindings = QHash<QString, QString>;

bool binds(const Bindings& bindings, QStringView prefix, QStringView value)
{
    const auto it = bindings.constFind(prefix.toString());
    return it != bindings.cend() && *it == value;
}

// Drops from a start tag the declarations that repeat one of the root's (`removable`) and say what
// the prefix already means there; records the others in `scope`. An unprefixed element without a
// declaration is in no namespace (the writer declares every namespace it uses), so below a
// default namespace it gets xmlns="" back.
QString cleanStartTag(const QString& tag, const Bindings& removable, Bindings* scope)
{
    QList<Declaration> declarations;
    const int nameLength = parseStartTag(tag, &declarations);
    QString out = tag;
    bool declaresDefault = false;
    for (auto it = declarations.crbegin(); it != declarations.crend(); ++it) {
        declaresDefault = declaresDefault || it->prefix.isEmpty();
        const bool redundant = (it->prefix == QLatin1String("xml") && it->value == kXmlNamespace)
            || (binds(*scope, it->prefix, it->value) && binds(removable, it->prefix, it->value));
        if (redundant)
            out.remove(it->start, it->end - it->start);
        else if (!binds(*scope, it->prefix, it->value))
            scope->insert(it->prefix.toString(), it->value.toString());
    }
    const bool prefixed = QStringView(tag).mid(1, nameLength).contains(QLatin1Char(':'));
    if (!prefixed && !declaresDefault && !scope->value(QString()).isEmpty()) {
        out.insert(1 + nameLength, QLatin1String(" xmlns=\"\""));
        scope->insert(QString(), QString());
    }
    return out;
}

// Cleans what the DOM writer produced after the root start tag: drops the repeated declarations
// of the root's namespaces from element start tags where they do not rebind a prefix, and the
// line break the writer puts after each processing instruction. Text, comments and CDATA
// sections stay as they are.
QString cleanRest(const QString& rest, const Bindings& removable)
{
    QString out;
    out.reserve(rest.size());
    const QStringView view(rest);
    QList<Bindings> scopes{removable};
    int pos = 0;
    while (pos < rest.size()) {
        const int open = rest.indexOf(QLatin1Char('<'), pos);
        if (open < 0)
            break;
        out += view.mid(pos, open - pos);
        const QStringView at = view.mid(open);
        int end = -1;
        bool startTag = false;
        bool endTag = false;
        bool instruction = false;
        if (at.startsWith(QLatin1String("<!--"))) {
            end = rest.indexOf(QLatin1String("-->"), open + 4);
            end = end < 0 ? -1 : end + 3;
        } else if (at.startsWith(QLatin1String("<![CDATA["))) {
            end = rest.indexOf(QLatin1String("]]>"), open + 9);
            end = end < 0 ? -1 : end + 3;
        } else if (at.startsWith(QLatin1String("<?"))) {
            end = rest.indexOf(QLatin1String("?>"), open + 2);
            end = end < 0 ? -1 : end + 2;
            instruction = true;
        } else {
            end = tagEnd(rest, open);
            endTag = at.size() > 1 && at.at(1) == QLatin1Char('/');
            startTag = at.size() > 1 && !endTag && at.at(1) != QLatin1Char('!');
        }
        if (end < 0) {
            pos = open;
            break;
        }
        QString piece = rest.mid(open, end - open);
        if (startTag) {
            Bindings scope = scopes.last();
            piece = cleanStartTag(piece, removable, &scope);
            if (!piece.endsWith(QLatin1String("/>")))
                scopes.append(scope);
        } else if (endTag && scopes.size() > 1) {
            scopes.removeLast();
        }
        out += piece;
        pos = end;
        if (instruction && pos < rest.size() && rest.at(pos) == QLatin1Char('\n'))
            ++pos;
    }
    out += view.mid(pos);
    return out;
}

// The DOM writer puts a line break after a comment unless text follows it, which would add text
// inside the element. An empty text node after each such comment keeps the writer from doing so.
QList<QDomNode> guardComments(const QDomElement& root)
{
    QList<QDomNode> guards;
    QList<QDomNode> pending{root};
    while (!pending.isEmpty()) {
        QDomNode node = pending.takeLast();
        for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling()) {
            if (child.isElement()) {
                pending.append(child);
            } else if (child.isComment() && !child.nextSibling().isText()) {
                QDomNode guard = node.insertAfter(child.ownerDocument().createTextNode(QString()), child);
                guards.append(guard);
                child = guard;
            }
        }
    }
    return guards;
}

// Puts back the root start tag of the parsed text, with the attributes, declarations, prefixes
// and quoting the file had. An empty root element keeps the tag the writer made.
void restoreRootTag(QString* result, const QString& parsed)
{
    const QPair<int, int> from = rootTag(parsed);
    const QPair<int, int> to = rootTag(*result);
    if (from.second == 0 || to.second == 0)
        return;
    const QString original = parsed.mid(from.first, from.second);
    if (original.endsWith(QLatin1String("/>")) || QStringView(*result).mid(to.first, to.second).endsWith(QLatin1String("/>")))
        return;
    result->replace(to.first, to.second, original);
}

// The writer quotes the XML declaration with single quotes.
void doubleQuoteDeclaration(QString* result)
{
    if (!result->startsWith(QLatin1String("<?xml")))
        return;
    const int end = result->indexOf(QLatin1String("?>"));
    for (int i = 0; i < end; ++i) {
        if (result->at(i) == QLatin1Char('\''))
            (*result)[i] = QLatin1Char('"');
    }
}

} // namespace

bool parseXml(const QByteArray& data, QDomDocument* doc, QString* error)
{
    if (!doc)
        return false;
    QDomDocument result;
    QXmlStreamReader reader(data);
    reader.setNamespaceProcessing(true);
    // A document has no implementation until it creates its first node; a cursor copied from it
    // before that would stay null.
    result.createTextNode(QString());
    QDomNode current = result;
    QList<QDomNode> open;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        switch (token) {
        case QXmlStreamReader::StartDocument:
            if (!reader.documentVersion().isEmpty())
                current.appendChild(result.createProcessingInstruction(QStringLiteral("xml"), declarationData(reader, data)));
            break;
        case QXmlStreamReader::StartElement: {
            if (open.size() >= kMaxXmlDepth) {
                reader.raiseError(QStringLiteral("Elements are nested more than %1 levels deep.").arg(kMaxXmlDepth));
                break;
            }
            QDomElement element = createElement(&result, reader);
            current.appendChild(element);
            open.append(current);
            current = element;
            break;
        }
        case QXmlStreamReader::EndElement:
            current = open.takeLast();
            break;
        case QXmlStreamReader::Characters:
            // Text outside the root element is only white space; the DOM does not keep it.
            if (!open.isEmpty())
                appendText(&current, &result, reader);
            break;
        case QXmlStreamReader::Comment:
            current.appendChild(result.createComment(reader.text().toString()));
            break;
        case QXmlStreamReader::ProcessingInstruction:
            current.appendChild(result.createProcessingInstruction(reader.processingInstructionTarget().toString(),
                                                                   reader.processingInstructionData().toString()));
            break;
        default:
            break;
        }
    }
    if (reader.hasError()) {
        if (error)
            *error = QStringLiteral("XML error in line %1: %2").arg(reader.lineNumber()).arg(reader.errorString());
        return false;
    }
    *doc = result;
    return true;
}

QByteArray serializeXml(const QDomDocument& doc, const QByteArray& parsedBytes)
{
    const QList<QDomNode> guards = guardComments(doc.documentElement());
    QString result = QString::fromUtf8(doc.toByteArray(-1));
    for (QDomNode guard : guards)
        guard.parentNode().removeChild(guard);

    if (!parsedBytes.isEmpty())
        restoreRootTag(&result, QString::fromUtf8(parsedBytes));
    doubleQuoteDeclaration(&result);

    const QPair<int, int> root = rootTag(result);
    if (root.second == 0)
        return result.toUtf8();
    // The prefix xml is bound by XML itself; the writer declares it all the same.
    Bindings rootScope{{QStringLiteral("xml"), kXmlNamespace}};
    const QString rootText = cleanStartTag(result.mid(root.first, root.second), {}, &rootScope);
    const QString rest = cleanRest(result.mid(root.first + root.second), rootScope);
    return (result.left(root.first) + rootText + rest).toUtf8();
}

// Compares the namespace and local name, not the prefix, so a document may choose its prefixes
// freely.
bool isElement(const QDomNode& node, const QString& namespaceUri, const char* localName)
{
    if (!node.isElement())
        return false;
    return node.namespaceURI() == namespaceUri && node.localName() == QLatin1String(localName);
}

// True for text with at least one letter that is not, as a whole, a GUID, a hexadecimal number, an
// e-mail address or a web address. "2024" fails for want of a letter and "0x1F" matches the
// pattern, so both give false; "Draft 2" gives true. An address inside a longer sentence does not
// match, as the pattern is anchored at both ends.
bool isTranslatablePropertyValue(const QString& value)
{
    // Static, so that the pattern is set up once and not for every value.
    static const QRegularExpression technical(QStringLiteral(
        "^\\s*(\\{?[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\}?"
        "|0[xX][0-9A-Fa-f]+|[\\w.+-]+@[\\w.-]+|https?://\\S+)\\s*$"));
    const bool hasLetter = std::any_of(value.cbegin(), value.cend(), [](QChar c) { return c.isLetter(); });
    return hasLetter && !technical.match(value).hasMatch();
}

// Drops the same characters as DomWriter::write, but on a QString, so a caller can obtain the text
// as it would be after writing. "a", U+0001, "b" gives "ab".
QString withoutXmlForbidden(const QString& text)
{
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        // A complete surrogate pair is kept whole, and the extra increment steps over its second
        // half. Any surrogate that gets past this test is unpaired and is left out.
        if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            out.append(c);
            out.append(text.at(++i));
            continue;
        }
        if (c.isSurrogate())
            continue;
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D) || u == 0xFFFE || u == 0xFFFF)
            continue;
        out.append(c);
    }
    return out;
}

} // namespace Marlovex

#include "ZipArchive.h"

#include "XmlDocument.h"
#include "XmlParser.h"

#include <QDomDocument>
#include <QRegularExpression>
#include <QSet>
#include <QVarLengthArray>
#include <QXmlStreamReader>

#include <zip.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace Marlovex {

// An opened package that entries which were not inflated still point into. libzip reads the
// bytes in place, so they are kept here as long as any such entry lives.
struct ZipStoredEntry
{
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
    std::shared_ptr<Package> package;
    zip_uint64_t index = 0;
    qint64 size = 0;
    zip_int32_t method = ZIP_CM_STORE;
};

namespace {

const QString kInvalidZip = QStringLiteral("The file is not a valid ZIP container.");
const QString kXmlNamespace = QStringLiteral("http://www.w3.org/XML/1998/namespace");
constexpr qint64 kReadChunk = 64 * 1024;
constexpr zip_uint32_t kDeflateLevel = 6;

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

bool fail(QString* error)
{
    if (error)
        *error = kInvalidZip;
    return false;
}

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
        zip_source_free(source);
        return nullptr;
    }
    return ArchivePtr(archive);
}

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
        if ((st.valid & needed) != needed)
            return false;
        if (st.encryption_method != ZIP_EM_NONE)
            return false;
        if (!zip_compression_method_supported(st.comp_method, 0))
            return false;
        if (st.size > zip_uint64_t(ZipArchive::kMaxEntrySize))
            return false;
        total += qint64(st.size);
        if (total > ZipArchive::kMaxTotalSize)
            return false;
        const QString name = QString::fromUtf8(st.name);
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
    if (!target)
        chunk.resize(qMin(kReadChunk, qMax<qint64>(stored.size, 1)));
    qint64 done = 0;
    while (done < stored.size) {
        char* at = target ? target + done : chunk.data();
        const zip_int64_t n = zip_fread(file.get(), at, zip_uint64_t(qMin(kReadChunk, stored.size - done)));
        if (n <= 0)
            return false;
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
    const bool directory = name.endsWith('/');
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

QByteArray sourceBytes(zip_source_t* source)
{
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_source_stat(source, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || zip_source_open(source) != 0)
        return {};
    QByteArray bytes(qsizetype(st.size), Qt::Uninitialized);
    const zip_int64_t n = zip_source_read(source, bytes.data(), st.size);
    zip_source_close(source);
    return n == zip_int64_t(st.size) ? bytes : QByteArray();
}

} // namespace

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

bool ZipArchive::open(const QByteArray& data, QList<ZipEntry>* entries, QString* error)
{
    if (!entries || data.isEmpty())
        return fail(error);
    const auto package = std::make_shared<ZipStoredEntry::Package>();
    package->bytes = data;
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

bool ZipArchive::inflate(QList<ZipEntry>& entries, const std::function<bool(const QString&)>& keep, QString* error)
{
    for (ZipEntry& entry : entries) {
        if (!entry.stored)
            continue;
        // The writer needs the bytes of "mimetype" to store it uncompressed.
        if (entry.name == QLatin1String("mimetype") || (keep && keep(entry.name))) {
            QByteArray bytes(qsizetype(entry.stored->size), Qt::Uninitialized);
            if (!inflateEntry(*entry.stored, bytes.data(), {}))
                return fail(error);
            entry.data = bytes;
            entry.stored.reset();
        } else if (!inflateEntry(*entry.stored, nullptr, {})) {
            return fail(error);
        }
    }
    return true;
}

qint64 ZipArchive::size(const ZipEntry& entry)
{
    return entry.stored ? entry.stored->size : qint64(entry.data.size());
}

bool ZipArchive::stream(const ZipEntry& entry, const std::function<void(QByteArrayView)>& sink)
{
    if (entry.stored)
        return inflateEntry(*entry.stored, nullptr, sink);
    if (sink && !entry.data.isEmpty())
        sink(QByteArrayView(entry.data));
    return true;
}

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
        zip_source_free(target);
        zip_source_free(target);
        return {};
    }
    const bool added = std::all_of(entries.cbegin(), entries.cend(),
                                   [archive](const ZipEntry& entry) { return addEntry(archive, entry); });
    if (!added || zip_close(archive) != 0) {
        zip_discard(archive);
        zip_source_free(target);
        return {};
    }
    const QByteArray bytes = sourceBytes(target);
    zip_source_free(target);
    return bytes;
}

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

QString nullIfEmpty(QStringView text)
{
    return text.isEmpty() ? QString() : text.toString();
}

// Builds a QDomDocument from the reader's nodes.
class DomReaderTree
{
public:
    explicit DomReaderTree(QDomDocument& doc)
        : doc(doc)
    {
        // A document has no implementation until it creates its first node; a cursor copied
        // from it before that would stay null.
        doc.createTextNode(QString());
        current = doc;
    }

    void instruction(const QString& target, const QString& data)
    {
        current.appendChild(doc.createProcessingInstruction(target, data));
    }
    void startElement(const QXmlStreamReader& reader)
    {
        QDomElement element = doc.createElementNS(nullIfEmpty(reader.namespaceUri()), reader.qualifiedName().toString());
        const QXmlStreamAttributes attributes = reader.attributes();
        for (const QXmlStreamAttribute& attribute : attributes) {
            element.setAttributeNS(nullIfEmpty(attribute.namespaceUri()), attribute.qualifiedName().toString(),
                                   attribute.value().toString());
        }
        current.appendChild(element);
        open.append(current);
        current = element;
    }
    void endElement() { current = open.takeLast(); }
    void characters(const QXmlStreamReader& reader)
    {
        if (reader.isCDATA()) {
            current.appendChild(doc.createCDATASection(reader.text().toString()));
            return;
        }
        QDomNode last = current.lastChild();
        if (last.isText() && !last.isCDATASection()) {
            QDomText text = last.toText();
            text.setData(text.data() + reader.text().toString());
            return;
        }
        current.appendChild(doc.createTextNode(reader.text().toString()));
    }
    void comment(const QString& text) { current.appendChild(doc.createComment(text)); }

private:
    QDomDocument& doc;
    QDomNode current;
    QList<QDomNode> open;
};

// Index just past the ">" that ends the tag starting at `from`, ignoring ">" inside quoted values;
// -1 when the tag does not end.
qsizetype tagEnd(QByteArrayView text, qsizetype from)
{
    char quote = 0;
    for (qsizetype i = from; i < text.size(); ++i) {
        const char c = text.at(i);
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i + 1;
        }
    }
    return -1;
}

bool isNameStart(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// The first start tag after the XML declaration, or an empty view.
QByteArrayView rootTag(QByteArrayView text)
{
    qsizetype from = 0;
    if (text.startsWith("<?xml")) {
        const qsizetype end = text.indexOf(QByteArrayView("?>"));
        from = end < 0 ? 0 : end + 2;
    }
    for (qsizetype i = text.indexOf('<', from); i >= 0 && i + 1 < text.size(); i = text.indexOf('<', i + 1)) {
        if (!isNameStart(text.at(i + 1)))
            continue;
        const qsizetype end = tagEnd(text, i);
        return end < 0 ? QByteArrayView() : text.sliced(i, end - i);
    }
    return QByteArrayView();
}

// Prefix (empty for the default namespace) and namespace of one declaration in scope.
struct Binding
{
    QString prefix;
    QString uri;
};

// The namespace declarations in scope, innermost last; an element's own declarations are
// dropped again after its end tag.
class Scope
{
public:
    const QString* find(const QString& prefix) const
    {
        for (auto it = m_bindings.crbegin(); it != m_bindings.crend(); ++it) {
            if (it->prefix == prefix)
                return &it->uri;
        }
        return nullptr;
    }
    bool binds(const QString& prefix, const QString& uri) const
    {
        const QString* bound = find(prefix);
        return bound && *bound == uri;
    }
    void add(const QString& prefix, const QString& uri) { m_bindings.push_back({prefix, uri}); }
    size_t mark() const { return m_bindings.size(); }
    void reset(size_t mark) { m_bindings.resize(mark); }

private:
    std::vector<Binding> m_bindings;
};

bool isXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The root start tag of the parsed bytes without a declaration of the prefix xml (XML binds it
// itself); `scope` receives the tag's declarations. Values are taken as written.
QByteArray cleanRootTag(QByteArrayView tag, Scope* scope)
{
    QByteArray out;
    out.reserve(tag.size());
    qsizetype i = 1;
    const auto endsName = [&](qsizetype at) {
        const char c = tag.at(at);
        return isXmlSpace(c) || c == '=' || c == '/' || c == '>';
    };
    while (i < tag.size() && !endsName(i))
        ++i;
    qsizetype copied = 0;
    while (i < tag.size()) {
        const qsizetype start = i;
        while (i < tag.size() && isXmlSpace(tag.at(i)))
            ++i;
        const qsizetype nameStart = i;
        while (i < tag.size() && !endsName(i))
            ++i;
        const QByteArrayView attribute = tag.sliced(nameStart, i - nameStart);
        while (i < tag.size() && isXmlSpace(tag.at(i)))
            ++i;
        if (attribute.isEmpty() || i >= tag.size() || tag.at(i) != '=')
            break;
        ++i;
        while (i < tag.size() && isXmlSpace(tag.at(i)))
            ++i;
        if (i >= tag.size() || (tag.at(i) != '"' && tag.at(i) != '\''))
            break;
        const qsizetype close = tag.indexOf(tag.at(i), i + 1);
        if (close < 0)
            break;
        if (attribute.startsWith("xmlns") && (attribute.size() == 5 || attribute.at(5) == ':')) {
            const QString prefix = QString::fromUtf8(attribute.sliced(qMin<qsizetype>(attribute.size(), 6)));
            const QString uri = QString::fromUtf8(tag.sliced(i + 1, close - i - 1));
            if (prefix == QLatin1String("xml") && uri == kXmlNamespace) {
                out.append(tag.sliced(copied, start - copied));
                copied = close + 1;
            } else if (!scope->binds(prefix, uri)) {
                scope->add(prefix, uri);
            }
        }
        i = close + 1;
    }
    out.append(tag.sliced(copied));
    return out;
}

// Writes a DOM as UTF-8 in one walk. Every element declares the namespaces of its name and of its
// prefixed attributes unless the declaration repeats one of the root's in a place where the
// prefix still means the same; an unprefixed element in no namespace below a default namespace
// gets xmlns="". Characters that XML forbids are never written.
template<typename Document, typename Node, typename Element>
class DomWriter
{
public:
    explicit DomWriter(qsizetype sizeHint) { m_out.reserve(size_t(sizeHint + sizeHint / 8 + 256)); }

    void document(const Document& doc, const QByteArray& parsedBytes)
    {
        const Element root = doc.documentElement();
        for (Node node = doc.firstChild(); !node.isNull(); node = node.nextSibling()) {
            if (node == root) {
                writeRoot(root, parsedBytes);
                continue;
            }
            if (node.isProcessingInstruction() && node.nodeName() == QLatin1String("xml")) {
                QString data = node.nodeValue();
                data.replace(QLatin1Char('\''), QLatin1Char('"'));
                m_out += "<?xml ";
                write(data);
                m_out += "?>";
            } else {
                child(node);
            }
            m_out += '\n';
        }
    }

    QByteArray result() const { return QByteArray(m_out.data(), qsizetype(m_out.size())); }

private:
    enum class Escape { None, Text, Attribute };

    void writeRoot(const Element& root, const QByteArray& parsedBytes)
    {
        m_scope.add(QStringLiteral("xml"), kXmlNamespace);
        const QByteArrayView original = parsedBytes.isEmpty() ? QByteArrayView() : rootTag(parsedBytes);
        if (original.isEmpty() || original.endsWith("/>") || !root.hasChildNodes()) {
            element(root);
            return;
        }
        const QByteArray tag = cleanRootTag(original, &m_scope);
        m_out.append(tag.constData(), size_t(tag.size()));
        m_removable = m_scope;
        children(root);
        m_out += "</";
        write(root.nodeName());
        m_out += '>';
    }

    void declare(const QString& prefix, const QString& uri, bool* declaresDefault)
    {
        if (prefix.isEmpty())
            *declaresDefault = true;
        const bool bound = m_scope.binds(prefix, uri);
        if ((prefix == QLatin1String("xml") && uri == kXmlNamespace) || (bound && m_removable.binds(prefix, uri)))
            return;
        m_out += " xmlns";
        if (!prefix.isEmpty()) {
            m_out += ':';
            write(prefix);
        }
        m_out += "=\"";
        write(uri, Escape::Attribute);
        m_out += '"';
        if (!bound)
            m_scope.add(prefix, uri);
    }

    void element(const Element& e)
    {
        const size_t mark = m_scope.mark();
        const bool isRoot = m_depth == 0;
        const QString name = e.nodeName();
        const QString prefix = e.prefix();
        const QString uri = e.namespaceURI();
        m_out += '<';
        write(name);
        bool declaresDefault = false;
        if (!uri.isEmpty())
            declare(prefix, uri, &declaresDefault);
        const auto attributes = e.attributes();
        const int count = attributes.count();
        QVarLengthArray<QString, 4> declared;
        for (int i = 0; i < count; ++i) {
            const auto attribute = attributes.item(i).toAttr();
            m_out += ' ';
            write(attribute.nodeName());
            m_out += "=\"";
            write(attribute.value(), Escape::Attribute);
            m_out += '"';
            const QString attributePrefix = attribute.prefix();
            if (attribute.namespaceURI().isEmpty() || attributePrefix.isEmpty() || attributePrefix == prefix
                || declared.contains(attributePrefix))
                continue;
            declared.append(attributePrefix);
            declare(attributePrefix, attribute.namespaceURI(), &declaresDefault);
        }
        if (!declaresDefault && prefix.isEmpty() && !name.contains(QLatin1Char(':'))) {
            const QString* defaultUri = m_scope.find(QString());
            if (defaultUri && !defaultUri->isEmpty()) {
                m_out += " xmlns=\"\"";
                m_scope.add(QString(), QString());
            }
        }
        if (isRoot)
            m_removable = m_scope;
        if (!e.hasChildNodes()) {
            m_out += "/>";
        } else {
            m_out += '>';
            children(e);
            m_out += "</";
            write(name);
            m_out += '>';
        }
        m_scope.reset(mark);
    }

    void children(const Node& parent)
    {
        ++m_depth;
        for (Node node = parent.firstChild(); !node.isNull(); node = node.nextSibling())
            child(node);
        --m_depth;
    }

    void child(const Node& node)
    {
        switch (node.nodeType()) {
        case Node::ElementNode:
            element(node.toElement());
            break;
        case Node::TextNode:
            write(node.nodeValue(), Escape::Text);
            break;
        case Node::CDATASectionNode:
            m_out += "<![CDATA[";
            write(node.nodeValue());
            m_out += "]]>";
            break;
        case Node::CommentNode: {
            const QString value = node.nodeValue();
            m_out += "<!--";
            write(value);
            // A comment may not end in "--->".
            m_out += value.endsWith(QLatin1Char('-')) ? " -->" : "-->";
            break;
        }
        case Node::ProcessingInstructionNode:
            m_out += "<?";
            write(node.nodeName());
            m_out += ' ';
            write(node.nodeValue());
            m_out += "?>";
            break;
        case Node::EntityReferenceNode:
            m_out += '&';
            write(node.nodeName());
            m_out += ';';
            break;
        default:
            break;
        }
    }

    // UTF-8 of the text, escaped as `escape` says, without the characters XML forbids.
    void write(const QString& text, Escape escape = Escape::None)
    {
        const char16_t* p = reinterpret_cast<const char16_t*>(text.constData());
        const char16_t* end = p + text.size();
        for (; p < end; ++p) {
            const char16_t c = *p;
            if (c < 0x80) {
                if (c >= 0x20 && c != '&' && c != '<' && c != '>' && c != '"') {
                    m_out += char(c);
                    continue;
                }
                if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
                    continue;
                if (escape == Escape::None) {
                    m_out += char(c);
                } else if (c == '&') {
                    m_out += "&amp;";
                } else if (c == '<') {
                    m_out += "&lt;";
                } else if (c == '>') {
                    m_out += "&gt;";
                } else if (c == '\r') {
                    m_out += "&#xd;";
                } else if (escape == Escape::Attribute && c == '"') {
                    m_out += "&quot;";
                } else if (escape == Escape::Attribute && c == '\n') {
                    m_out += "&#xa;";
                } else if (escape == Escape::Attribute && c == '\t') {
                    m_out += "&#x9;";
                } else {
                    m_out += char(c);
                }
            } else if (c < 0x800) {
                m_out += char(0xC0 | (c >> 6));
                m_out += char(0x80 | (c & 0x3F));
            } else if (QChar::isHighSurrogate(c)) {
                if (p + 1 == end || !QChar::isLowSurrogate(p[1]))
                    continue;
                const char32_t u = QChar::surrogateToUcs4(c, p[1]);
                ++p;
                m_out += char(0xF0 | (u >> 18));
                m_out += char(0x80 | ((u >> 12) & 0x3F));
                m_out += char(0x80 | ((u >> 6) & 0x3F));
                m_out += char(0x80 | (u & 0x3F));
            } else if (QChar::isLowSurrogate(c) || c == 0xFFFE || c == 0xFFFF) {
                continue;
            } else {
                m_out += char(0xE0 | (c >> 12));
                m_out += char(0x80 | ((c >> 6) & 0x3F));
                m_out += char(0x80 | (c & 0x3F));
            }
        }
    }

    std::string m_out;
    Scope m_scope;
    Scope m_removable;
    int m_depth = 0;
};

} // namespace

bool parseXml(const QByteArray& data, QDomDocument* doc, QString* error)
{
    if (!doc)
        return false;
    QDomDocument result;
    DomReaderTree tree(result);
    if (!XmlParser::read(data, tree, error))
        return false;
    *doc = result;
    return true;
}

bool parseXml(const QByteArray& data, XmlDocument& doc, QString* error)
{
    // The reader sees again whatever the fast path gives up on, so its results and messages stand.
    return XmlParser::parseFast(data, doc) || XmlParser::parseWithReader(data, doc, error);
}

QByteArray serializeXml(const QDomDocument& doc, const QByteArray& parsedBytes)
{
    DomWriter<QDomDocument, QDomNode, QDomElement> writer(parsedBytes.size());
    writer.document(doc, parsedBytes);
    return writer.result();
}

QByteArray serializeXml(const XmlDocument& doc, const QByteArray& parsedBytes)
{
    DomWriter<XmlDocument, XmlNode, XmlElement> writer(parsedBytes.size());
    writer.document(doc, parsedBytes);
    return writer.result();
}

bool isElement(const QDomNode& node, const QString& namespaceUri, const char* localName)
{
    if (!node.isElement())
        return false;
    return node.namespaceURI() == namespaceUri && node.localName() == QLatin1String(localName);
}

bool isElement(const XmlNode& node, const QString& namespaceUri, const char* localName)
{
    return node.isElementNamed(namespaceUri, QLatin1StringView(localName));
}

bool isTranslatablePropertyValue(const QString& value)
{
    static const QRegularExpression technical(QStringLiteral(
        "^\\s*(\\{?[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\}?"
        "|0[xX][0-9A-Fa-f]+|[\\w.+-]+@[\\w.-]+|https?://\\S+)\\s*$"));
    const bool hasLetter = std::any_of(value.cbegin(), value.cend(), [](QChar c) { return c.isLetter(); });
    return hasLetter && !technical.match(value).hasMatch();
}

QString withoutXmlForbidden(const QString& text)
{
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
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

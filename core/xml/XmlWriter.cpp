#include "XmlWriter.h"

#include "XmlDocument.h"

#include <QDomDocument>
#include <QVarLengthArray>

#include <string>
#include <vector>

namespace Marlovex {

namespace {

const QString kXmlNamespace = QStringLiteral("http://www.w3.org/XML/1998/namespace");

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

} // namespace Marlovex

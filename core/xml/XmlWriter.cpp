#include "XmlWriter.h"

#include "XmlDocument.h"
#include "XmlMarkup.h"

#include <QDomDocument>
#include <QVarLengthArray>

#include <string>
#include <vector>

namespace Marlovex {

namespace {

const QString kXmlNamespace = QStringLiteral("http://www.w3.org/XML/1998/namespace");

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

    // The root start tag of the parsed bytes, found after their prolog and decoded as they are,
    // is copied when it still says what the tree's root is and the root has content; else the
    // root is written from the tree with the namespace declarations of that tag, so that none is
    // lost (mc:Ignorable names prefixes that nothing else uses). The work is done out of this
    // template (XmlMarkup), so that the hot path of every export stays as the compiler had it.
    Q_NEVER_INLINE void writeRoot(const Element& root, const QByteArray& parsedBytes)
    {
        m_scope.add(QStringLiteral("xml"), kXmlNamespace);
        XmlMarkup::StartTag tag;
        const bool read = !parsedBytes.isEmpty() && XmlMarkup::readStartTag(XmlMarkup::rootStartTag(parsedBytes), &tag);
        const XmlMarkup::TreeRoot described = treeRoot(root);
        if (!read || tag.empty || !root.hasChildNodes() || !XmlMarkup::describes(tag, described)) {
            writeRootFromTree(root, XmlMarkup::declarationsFor(tag, described));
            return;
        }
        for (const XmlMarkup::StartTag::Declaration& declaration : qAsConst(tag.declarations)) {
            if (!m_scope.binds(declaration.prefix, declaration.uri))
                m_scope.add(declaration.prefix, declaration.uri);
        }
        write(XmlMarkup::withoutXmlDeclaration(tag));
        m_removable = m_scope;
        children(root);
        m_out += "</";
        write(root.nodeName());
        m_out += '>';
    }

    static XmlMarkup::TreeRoot treeRoot(const Element& root)
    {
        XmlMarkup::TreeRoot described{root.nodeName(), root.prefix(), root.namespaceURI(), {}};
        const auto attributes = root.attributes();
        for (int i = 0; i < attributes.count(); ++i) {
            const auto attribute = attributes.item(i).toAttr();
            described.attributes.append(
                {attribute.nodeName(), attribute.prefix(), attribute.namespaceURI(), attribute.value()});
        }
        return described;
    }

    // The root written from the tree, with `declarations` right after its name. They are in
    // scope before element() writes the root, so that it does not repeat them; element() stays
    // as it is.
    Q_NEVER_INLINE void writeRootFromTree(const Element& root,
                                          const QList<XmlMarkup::StartTag::Declaration>& declarations)
    {
        std::string text;
        std::swap(text, m_out);
        for (const XmlMarkup::StartTag::Declaration& declaration : declarations) {
            m_out += " xmlns";
            if (!declaration.prefix.isEmpty()) {
                m_out += ':';
                write(declaration.prefix);
            }
            m_out += "=\"";
            write(declaration.uri, Escape::Attribute);
            m_out += '"';
            m_scope.add(declaration.prefix, declaration.uri);
        }
        std::swap(text, m_out);
        m_removable = m_scope;
        const size_t start = m_out.size();
        element(root);
        m_out.insert(m_out.find_first_of(" \t\n\r/>", start + 1), text);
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

#pragma once

#include <QString>
#include <QStringView>

#include <memory>

namespace Marlovex {

struct XmlNodeData;
struct XmlDocumentData;
class XmlElement;
class XmlAttributes;

// A compact DOM for the parts the package handlers parse: nodes live in blocks owned by their
// document, names are shared per document, and a handle is one pointer. The interface is the part
// of QDomNode's that the handlers use, with the same meaning. Handles must not outlive their
// document; a removed node stays valid (and can be inserted again) as long as the document lives.
class XmlNode
{
public:
    enum NodeType {
        ElementNode = 1,
        TextNode = 3,
        CDATASectionNode = 4,
        EntityReferenceNode = 5,
        ProcessingInstructionNode = 7,
        CommentNode = 8,
        DocumentNode = 9,
        BaseNode = 21,
    };

    XmlNode() = default;

    bool isNull() const { return !d; }
    NodeType nodeType() const;
    bool isElement() const { return d && nodeType() == ElementNode; }
    // True for text and CDATA sections, as in QDom.
    bool isText() const { return d && (nodeType() == TextNode || nodeType() == CDATASectionNode); }
    bool isCDATASection() const { return d && nodeType() == CDATASectionNode; }
    bool isComment() const { return d && nodeType() == CommentNode; }
    bool isProcessingInstruction() const { return d && nodeType() == ProcessingInstructionNode; }

    // Qualified name of an element, target of a processing instruction, "#text" and so on.
    QString nodeName() const;
    QString localName() const;
    QString prefix() const;
    QString namespaceURI() const;
    QString nodeValue() const;

    XmlNode parentNode() const;
    XmlNode firstChild() const;
    XmlNode lastChild() const;
    XmlNode nextSibling() const;
    XmlNode previousSibling() const;
    XmlElement firstChildElement() const;
    XmlElement nextSiblingElement() const;
    bool hasChildNodes() const;
    XmlAttributes attributes() const;

    // Moving a node that already has a parent takes it out of that parent first.
    XmlNode appendChild(const XmlNode& newChild);
    XmlNode insertBefore(const XmlNode& newChild, const XmlNode& refChild);
    XmlNode removeChild(const XmlNode& oldChild);
    XmlNode cloneNode(bool deep = true) const;

    XmlElement toElement() const;
    // Whether this is an element with exactly this namespace URI and local name (no copies).
    bool isElementNamed(const QString& namespaceUri, QLatin1StringView localName) const;

    bool operator==(const XmlNode& other) const { return d == other.d; }
    bool operator!=(const XmlNode& other) const { return d != other.d; }

protected:
    explicit XmlNode(XmlNodeData* data)
        : d(data)
    {
    }

    XmlNodeData* d = nullptr;

    friend class XmlDocument;
    friend class XmlAttributes;
    friend struct XmlDocumentData;
};

class XmlElement : public XmlNode
{
public:
    XmlElement() = default;

    // The attribute with this qualified name.
    QString attribute(const QString& name, const QString& defaultValue = QString()) const;
    QString attributeNS(const QString& namespaceUri, const QString& localName,
                        const QString& defaultValue = QString()) const;
    void setAttributeNS(const QString& namespaceUri, const QString& qualifiedName, const QString& value);
    // All text and CDATA below the element, joined.
    QString text() const;

private:
    explicit XmlElement(XmlNodeData* data)
        : XmlNode(data)
    {
    }

    friend class XmlNode;
    friend class XmlDocument;
};

// One attribute, read only. name() is the local name, as QDomAttr::name() gives it for
// attributes read with namespace processing.
class XmlAttr
{
public:
    QString name() const;
    QString nodeName() const;
    QString localName() const;
    QString prefix() const;
    QString namespaceURI() const;
    QString value() const;
    QString nodeValue() const { return value(); }
    XmlAttr toAttr() const { return *this; }

private:
    XmlAttr(const XmlNodeData* owner, int index)
        : m_owner(owner)
        , m_index(index)
    {
    }

    const XmlNodeData* m_owner = nullptr;
    int m_index = 0;

    friend class XmlAttributes;
};

class XmlAttributes
{
public:
    int count() const;
    XmlAttr item(int index) const { return XmlAttr(m_owner, index); }

private:
    explicit XmlAttributes(const XmlNodeData* owner)
        : m_owner(owner)
    {
    }

    const XmlNodeData* m_owner = nullptr;

    friend class XmlNode;
};

class XmlDocument : public XmlNode
{
public:
    // A document with no nodes but its own.
    XmlDocument();

    XmlElement documentElement() const;
    XmlElement createElementNS(const QString& namespaceUri, const QString& qualifiedName);
    XmlNode createTextNode(const QString& value);
    XmlNode createCDATASection(const QString& value);
    XmlNode createComment(const QString& value);
    XmlNode createProcessingInstruction(const QString& target, const QString& data);

    // Building from a parser: names and short attribute values are shared.
    // The new element is appended to `parent`.
    XmlElement createElement(XmlNode& parent, QStringView namespaceUri, QStringView qualifiedName, int attributeCount);
    void setParsedAttribute(XmlElement& element, int index, QStringView namespaceUri, QStringView qualifiedName,
                            QStringView value);
    // Appends to the last child of `parent` when that is a text node, else appends a new one.
    void appendParsedText(XmlNode& parent, QStringView text);

private:
    std::shared_ptr<XmlDocumentData> m_data;
};

} // namespace Marlovex

#pragma once

#include "XmlAttributes.h"

#include <QString>

namespace Marlovex {

struct XmlNodeData;
struct XmlDocumentData;
class XmlElement;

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

} // namespace Marlovex

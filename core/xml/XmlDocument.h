#pragma once

#include "XmlElement.h"
#include "XmlNode.h"

#include <QString>
#include <QStringView>

#include <memory>

namespace Marlovex {

struct XmlDocumentData;
struct XmlName;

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
    // Takes the node and its descendants out of the tree for good: the nodes created next reuse
    // their memory, so no handle to any of them may be used again. Does nothing for the document
    // itself or a node of another document.
    void discard(const XmlNode& node);

    // Building from a parser: names and short attribute values are shared.
    // The new element is appended to `parent`.
    XmlElement createElement(XmlNode& parent, QStringView namespaceUri, QStringView qualifiedName, int attributeCount);
    void setParsedAttribute(XmlElement& element, int index, QStringView namespaceUri, QStringView qualifiedName,
                            QStringView value);
    // The shared name itself, for a parser that keeps the names it has seen.
    const XmlName* parsedName(QStringView namespaceUri, QStringView qualifiedName);
    XmlElement createElement(XmlNode& parent, const XmlName* name, int attributeCount);
    void setParsedAttribute(XmlElement& element, int index, const XmlName* name, QStringView value);
    // Appends to the last child of `parent` when that is a text node, else appends a new one.
    void appendParsedText(XmlNode& parent, QStringView text);

private:
    std::shared_ptr<XmlDocumentData> m_data;
};

} // namespace Marlovex

/*
 * Creates nodes in storage that the document's shared data holds and hands them out as handles.
 * The factory functions return detached nodes for the caller to insert, while the parser functions
 * append to a parent at once and then fill attribute slots reserved beforehand. Names come from
 * that shared data, so a parser can keep the pointer it gets from parsedName and pass it back.
 */
#include "XmlDocument.h"

#include "XmlNodeData.h"

namespace Marlovex {

XmlDocument::XmlDocument()
    : m_data(std::make_shared<XmlDocumentData>())
{
    // The root belongs to the shared data, so the inherited pointer stays valid in copies of this
    // document, which hold the same data.
    d = &m_data->root;
}

XmlElement XmlDocument::documentElement() const
{
    return firstChildElement();
}

XmlElement XmlDocument::createElementNS(const QString& namespaceUri, const QString& qualifiedName)
{
    return XmlElement(m_data->node(ElementNode, m_data->name(namespaceUri, qualifiedName)));
}

XmlNode XmlDocument::createTextNode(const QString& value)
{
    return XmlNode(m_data->valueNode(TextNode, m_data->textName, value));
}

XmlNode XmlDocument::createCDATASection(const QString& value)
{
    return XmlNode(m_data->valueNode(CDATASectionNode, m_data->cdataName, value));
}

XmlNode XmlDocument::createComment(const QString& value)
{
    return XmlNode(m_data->valueNode(CommentNode, m_data->commentName, value));
}

XmlNode XmlDocument::createProcessingInstruction(const QString& target, const QString& data)
{
    return XmlNode(m_data->valueNode(ProcessingInstructionNode, m_data->name(QStringView(), target), data));
}

void XmlDocument::discard(const XmlNode& node)
{
    // A node's name records the document that made it, which is how a foreign node is told apart.
    if (!node.d || node.d->type == DocumentNode || node.d->name->document != m_data.get())
        return;
    // Unlink before releasing, or the tree would still point at memory that gets reused.
    if (node.d->parent)
        XmlNode(node.d->parent).removeChild(node);
    m_data->release(node.d);
}

XmlElement XmlDocument::createElement(XmlNode& parent, QStringView namespaceUri, QStringView qualifiedName,
                                      int attributeCount)
{
    return createElement(parent, parsedName(namespaceUri, qualifiedName), attributeCount);
}

void XmlDocument::setParsedAttribute(XmlElement& element, int index, QStringView namespaceUri,
                                     QStringView qualifiedName, QStringView value)
{
    setParsedAttribute(element, index, parsedName(namespaceUri, qualifiedName), value);
}

const XmlName* XmlDocument::parsedName(QStringView namespaceUri, QStringView qualifiedName)
{
    return m_data->name(namespaceUri, qualifiedName);
}

XmlElement XmlDocument::createElement(XmlNode& parent, const XmlName* name, int attributeCount)
{
    XmlNodeData* node = m_data->node(ElementNode, name);
    if (attributeCount > 0) {
        // Each slot has to be filled through setParsedAttribute, since the getters read through
        // its name without a null check.
        node->attributes = m_data->attributes.take(size_t(attributeCount));
        node->attributeCount = attributeCount;
    }
    insertInto(parent.d, node, nullptr);
    return XmlElement(node);
}

void XmlDocument::setParsedAttribute(XmlElement& element, int index, const XmlName* name, QStringView value)
{
    XmlAttrData& attribute = element.d->attributes[index];
    attribute.name = name;
    attribute.value = m_data->sharedValue(value);
}

void XmlDocument::appendParsedText(XmlNode& parent, QStringView text)
{
    // Text that arrives in pieces ends up in one node; a CDATA section has a type of its own and
    // is not joined.
    XmlNodeData* last = parent.d->last;
    if (last && last->type == TextNode) {
        m_data->appendText(last, text);
        return;
    }
    insertInto(parent.d, m_data->valueNode(TextNode, m_data->textName, text), nullptr);
}

} // namespace Marlovex

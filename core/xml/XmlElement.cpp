/*
 * Reads and writes attributes in a flat array that is searched from the front, and gathers text by
 * walking the children. A lookup compares either the qualified name or the namespace URI with the
 * local name; the second finds an attribute whatever its prefix. A null element gives the default
 * value or empty text, and ignores writes.
 */
#include "XmlElement.h"

#include "XmlNodeData.h"

#include <algorithm>

namespace Marlovex {

namespace {

void appendText(const XmlNodeData* node, QString& out)
{
    for (const XmlNodeData* child = node->first; child; child = child->next) {
        // Comments and processing instructions match neither test and add nothing.
        if (child->type == XmlNode::TextNode || child->type == XmlNode::CDATASectionNode)
            out += child->textView();
        else if (child->type == XmlNode::ElementNode)
            appendText(child, out);
    }
}

const XmlAttrData* findAttribute(const XmlNodeData* node, const QString& uri, const QString& localName)
{
    for (int i = 0; i < node->attributeCount; ++i) {
        const XmlAttrData& attribute = node->attributes[i];
        if (attribute.name->local == localName && attribute.name->uri == uri)
            return &attribute;
    }
    return nullptr;
}

} // namespace

QString XmlElement::attribute(const QString& name, const QString& defaultValue) const
{
    if (!d)
        return defaultValue;
    for (int i = 0; i < d->attributeCount; ++i) {
        if (d->attributes[i].name->qualified == name)
            return d->attributes[i].value;
    }
    return defaultValue;
}

QString XmlElement::attributeNS(const QString& namespaceUri, const QString& localName, const QString& defaultValue) const
{
    if (!d)
        return defaultValue;
    const XmlAttrData* attribute = findAttribute(d, namespaceUri, localName);
    return attribute ? attribute->value : defaultValue;
}

void XmlElement::setAttributeNS(const QString& namespaceUri, const QString& qualifiedName, const QString& value)
{
    if (!d)
        return;
    // The document is reached through the element's own name, so the handle need not carry it.
    XmlDocumentData* document = d->name->document;
    const XmlName* name = document->name(namespaceUri, qualifiedName);
    for (int i = 0; i < d->attributeCount; ++i) {
        XmlAttrData& attribute = d->attributes[i];
        // A match keeps its slot but takes the new name, so another prefix for the same URI
        // replaces the old one instead of adding a duplicate.
        if (attribute.name->local == name->local && attribute.name->uri == name->uri) {
            attribute.name = name;
            attribute.value = value;
            return;
        }
    }
    // The array has no spare room: adding a third attribute takes three new slots, copies two and
    // fills the last.
    XmlAttrData* grown = document->attributes.take(size_t(d->attributeCount + 1));
    std::copy(d->attributes, d->attributes + d->attributeCount, grown);
    grown[d->attributeCount] = {name, value};
    d->attributes = grown;
    ++d->attributeCount;
}

QString XmlElement::text() const
{
    QString out;
    if (d)
        appendText(d, out);
    return out;
}

} // namespace Marlovex

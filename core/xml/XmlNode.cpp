/*
 * Answers queries and makes edits by following the node pointer in each handle. Navigating from a
 * null handle gives another null handle, so lookups can be chained without checks. Inserting and
 * removing only relink pointers; the nodes stay in their document's blocks. An insertion checks
 * its arguments, takes the node out of its old place with detach, then links it with insertInto,
 * in that order.
 */
#include "XmlNode.h"

#include "XmlElement.h"
#include "XmlNodeData.h"

#include <algorithm>

namespace Marlovex {

namespace {

void detach(XmlNodeData* node)
{
    XmlNodeData* parent = node->parent;
    if (!parent)
        return;
    if (node->prev)
        node->prev->next = node->next;
    else
        parent->first = node->next;
    if (node->next)
        node->next->prev = node->prev;
    else
        parent->last = node->prev;
    // A node without a parent has no siblings either: the early return above relies on this, and
    // insertInto requires a node with no parent.
    node->parent = nullptr;
    node->prev = nullptr;
    node->next = nullptr;
}

bool isAncestorOrSelf(const XmlNodeData* node, const XmlNodeData* of)
{
    for (const XmlNodeData* current = of; current; current = current->parent) {
        if (current == node)
            return true;
    }
    return false;
}

// The copy belongs to the source's document, reached through the name, and has no parent until
// someone inserts it.
XmlNodeData* clone(const XmlNodeData* source, bool deep)
{
    XmlDocumentData* document = source->name->document;
    XmlNodeData* copy = document->node(source->type, source->name);
    if (source->type != XmlNode::ElementNode) {
        // Stored texts never change: the copy shares the characters.
        copy->text = source->text;
        copy->length = source->length;
    } else if (source->attributeCount > 0) {
        // The copy gets its own array, so replacing a value in one element leaves the other
        // unchanged; the names stay shared.
        copy->attributes = document->attributes.take(size_t(source->attributeCount));
        std::copy(source->attributes, source->attributes + source->attributeCount, copy->attributes);
        copy->attributeCount = source->attributeCount;
    }
    if (deep) {
        for (const XmlNodeData* child = source->first; child; child = child->next)
            insertInto(copy, clone(child, true), nullptr);
    }
    return copy;
}

} // namespace

XmlNode::NodeType XmlNode::nodeType() const
{
    return d ? d->type : BaseNode;
}

QString XmlNode::nodeName() const
{
    return d ? d->name->qualified : QString();
}

QString XmlNode::localName() const
{
    return d && d->type == ElementNode ? d->name->local : QString();
}

QString XmlNode::prefix() const
{
    return d ? d->name->prefix : QString();
}

QString XmlNode::namespaceURI() const
{
    return d ? d->name->uri : QString();
}

QString XmlNode::nodeValue() const
{
    if (!d)
        return QString();
    // An element has a null view. A stored empty text is not null, so it gives an empty but
    // non-null string.
    const QStringView value = d->textView();
    return value.isNull() ? QString() : value.toString();
}

XmlNode XmlNode::parentNode() const
{
    return XmlNode(d ? d->parent : nullptr);
}

XmlNode XmlNode::firstChild() const
{
    return XmlNode(d ? d->first : nullptr);
}

XmlNode XmlNode::lastChild() const
{
    return XmlNode(d ? d->last : nullptr);
}

XmlNode XmlNode::nextSibling() const
{
    return XmlNode(d ? d->next : nullptr);
}

XmlNode XmlNode::previousSibling() const
{
    return XmlNode(d ? d->prev : nullptr);
}

XmlElement XmlNode::firstChildElement() const
{
    XmlNodeData* child = d ? d->first : nullptr;
    while (child && child->type != ElementNode)
        child = child->next;
    return XmlElement(child);
}

XmlElement XmlNode::nextSiblingElement() const
{
    XmlNodeData* sibling = d ? d->next : nullptr;
    while (sibling && sibling->type != ElementNode)
        sibling = sibling->next;
    return XmlElement(sibling);
}

bool XmlNode::hasChildNodes() const
{
    return d && d->first;
}

XmlAttributes XmlNode::attributes() const
{
    return XmlAttributes(d);
}

XmlNode XmlNode::appendChild(const XmlNode& newChild)
{
    return insertBefore(newChild, XmlNode());
}

XmlNode XmlNode::insertBefore(const XmlNode& newChild, const XmlNode& refChild)
{
    // Inserting a node into itself or its own descendant would close a loop in the parent chain,
    // so it is refused before anything changes.
    if (!d || !newChild.d || newChild.d == refChild.d || isAncestorOrSelf(newChild.d, d))
        return XmlNode();
    if (refChild.d && refChild.d->parent != d)
        return XmlNode();
    // Must come before linking. With children A, B and insertBefore(A, B), detaching first clears
    // B's prev; otherwise A would become its own previous sibling.
    detach(newChild.d);
    insertInto(d, newChild.d, refChild.d);
    return newChild;
}

XmlNode XmlNode::removeChild(const XmlNode& oldChild)
{
    if (!d || !oldChild.d || oldChild.d->parent != d)
        return XmlNode();
    detach(oldChild.d);
    return oldChild;
}

XmlNode XmlNode::cloneNode(bool deep) const
{
    if (!d || d->type == DocumentNode)
        return XmlNode();
    return XmlNode(clone(d, deep));
}

XmlElement XmlNode::toElement() const
{
    return XmlElement(isElement() ? d : nullptr);
}

bool XmlNode::isElementNamed(const QString& namespaceUri, QLatin1StringView localName) const
{
    // An element without a namespace matches a null or an empty namespaceUri, as QString compares
    // the two equal.
    return d && d->type == ElementNode && d->name->local == localName && d->name->uri == namespaceUri;
}

} // namespace Marlovex

/*
 * Keeps an XML tree as linked records that small handle classes read and change through one
 * pointer. XmlDocumentData owns the records and hands them out from blocks released only together
 * with it, so removing a node merely unlinks it. Each node points back to that owner, which lets a
 * handle allocate more records by itself. Parent and sibling links change only in detach and
 * insertInto; the public edits check their arguments first, while the calls for a parser link
 * directly and rely on the caller.
 */
#include "XmlDocument.h"

#include <QHash>

#include <algorithm>
#include <vector>

namespace Marlovex {

// A name as the document uses it; shared by every node and attribute with that name.
struct XmlName
{
    QString qualified;
    QString prefix;
    QString local;
    QString uri;
};

struct XmlAttrData
{
    const XmlName* name = nullptr;
    QString value;
};

struct XmlNodeData
{
    XmlNode::NodeType type = XmlNode::ElementNode;
    int attributeCount = 0;
    XmlNodeData* parent = nullptr;
    XmlNodeData* first = nullptr;
    XmlNodeData* last = nullptr;
    XmlNodeData* prev = nullptr;
    XmlNodeData* next = nullptr;
    // Elements and processing instructions; for other nodes the fixed name of their kind.
    const XmlName* name = nullptr;
    XmlAttrData* attributes = nullptr;
    XmlDocumentData* document = nullptr;
    // Text, CDATA, comment or processing-instruction data.
    QString value;
};

namespace {

constexpr size_t kBlock = 4096;
constexpr qsizetype kSharedValueLength = 64;

// Hands out objects one run after another and never takes one back. The vector may move its
// pointers when it grows, but the arrays themselves stay put, which lets nodes, names and
// attributes refer to each other by raw pointer.
template<typename T>
class Blocks
{
public:
    // `count` adjacent objects, valid as long as the owner lives.
    T* take(size_t count)
    {
        // A run never spans two blocks: with 4090 of 4096 used, a request for 10 starts a new
        // block and leaves 6 objects unused; a request for 5000 gets a block of exactly 5000.
        if (m_blocks.empty() || m_used + count > m_size) {
            m_size = std::max(kBlock, count);
            m_blocks.emplace_back(new T[m_size]);
            m_used = 0;
        }
        T* result = m_blocks.back().get() + m_used;
        m_used += count;
        return result;
    }

private:
    std::vector<std::unique_ptr<T[]>> m_blocks;
    size_t m_used = 0;
    size_t m_size = 0;
};

} // namespace

struct XmlDocumentData
{
    XmlDocumentData()
    {
        root.type = XmlNode::DocumentNode;
        root.document = this;
        root.name = fixedName(QStringLiteral("#document"));
    }

    // Bypasses the lookup table and fills in only the qualified name; prefix, local name and URI
    // stay null.
    const XmlName* fixedName(const QString& name)
    {
        XmlName* result = names.take(1);
        result->qualified = name;
        return result;
    }

    // Returns the one record for this pair of URI and qualified name, creating it on first use.
    // The same URI under two prefixes gives two records, so attributes are matched by URI and
    // local name, not by pointer.
    const XmlName* name(QStringView uri, QStringView qualified)
    {
        auto it = namesByQualified.find(qualified);
        if (it != namesByQualified.end()) {
            for (const XmlName* candidate : qAsConst(*it)) {
                if (candidate->uri == uri)
                    return candidate;
            }
        }
        XmlName* result = names.take(1);
        result->qualified = qualified.toString();
        result->uri = uri.isEmpty() ? QString() : uri.toString();
        // For w:p the prefix is w and the local name p; without a colon the prefix stays null.
        const qsizetype colon = qualified.indexOf(QLatin1Char(':'));
        if (colon >= 0) {
            result->prefix = qualified.left(colon).toString();
            result->local = qualified.mid(colon + 1).toString();
        } else {
            result->local = result->qualified;
        }
        // The key views the stored name, which lives as long as the table.
        if (it == namesByQualified.end())
            it = namesByQualified.insert(QStringView(result->qualified), {});
        it->append(result);
        return result;
    }

    // Repeated values of up to 64 characters share one buffer; longer ones are copied each time
    // and not remembered.
    QString sharedValue(QStringView value)
    {
        if (value.size() > kSharedValueLength)
            return value.toString();
        const auto it = values.constFind(value);
        if (it != values.cend())
            return *it;
        const QString stored = value.toString();
        // The key views the buffer of the string stored as its value. The table's own reference
        // keeps that buffer alive, and a caller who changes a returned copy detaches from it
        // first.
        values.insert(QStringView(stored), stored);
        return stored;
    }

    XmlNodeData* node(XmlNode::NodeType type, const XmlName* nodeName)
    {
        XmlNodeData* result = nodes.take(1);
        result->type = type;
        result->name = nodeName;
        result->document = this;
        return result;
    }

    XmlNodeData root;
    Blocks<XmlNodeData> nodes;
    Blocks<XmlAttrData> attributes;
    Blocks<XmlName> names;
    QHash<QStringView, QList<const XmlName*>> namesByQualified;
    QHash<QStringView, QString> values;
    // Members are initialised in declaration order, so names has to stand above these three, whose
    // initialisers already take records from it.
    const XmlName* textName = fixedName(QStringLiteral("#text"));
    const XmlName* cdataName = fixedName(QStringLiteral("#cdata-section"));
    const XmlName* commentName = fixedName(QStringLiteral("#comment"));
};

namespace {

// Closes the gap between the neighbours or moves the parent's first or last pointer. The node
// keeps its children, and with its own links cleared it can be inserted again; without a parent
// nothing happens.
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
    node->parent = nullptr;
    node->prev = nullptr;
    node->next = nullptr;
}

// Expects an unlinked node, and as the last argument either null, which appends, or a child of
// parent; neither is checked here.
void insertInto(XmlNodeData* parent, XmlNodeData* node, XmlNodeData* before)
{
    node->parent = parent;
    node->next = before;
    // This has to read before->prev ahead of the overwrite below: putting B in front of C in A, C
    // links A to B and B to C.
    node->prev = before ? before->prev : parent->last;
    if (node->prev)
        node->prev->next = node;
    else
        parent->first = node;
    if (before)
        before->prev = node;
    else
        parent->last = node;
}

bool isAncestorOrSelf(const XmlNodeData* node, const XmlNodeData* of)
{
    for (const XmlNodeData* current = of; current; current = current->parent) {
        if (current == node)
            return true;
    }
    return false;
}

// The copy has no parent and shares the name records, but gets its own attribute array, so
// changing an attribute on one leaves the other as it was. Attributes are copied even when deep is
// false. A deep copy recurses once per level.
XmlNodeData* clone(const XmlNodeData* source, bool deep)
{
    XmlDocumentData* document = source->document;
    XmlNodeData* copy = document->node(source->type, source->name);
    copy->value = source->value;
    if (source->attributeCount > 0) {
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

void appendText(const XmlNodeData* node, QString& out)
{
    for (const XmlNodeData* child = node->first; child; child = child->next) {
        if (child->type == XmlNode::TextNode || child->type == XmlNode::CDATASectionNode)
            out += child->value;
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

// -- XmlNode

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
    return d ? d->value : QString();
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
    // Refusing a child that is the target itself or one of its ancestors prevents a cycle, which
    // would make walks through the tree endless.
    if (!d || !newChild.d || newChild.d == refChild.d || isAncestorOrSelf(newChild.d, d))
        return XmlNode();
    // Checked before anything is unlinked, so a refused insertion leaves the tree unchanged.
    if (refChild.d && refChild.d->parent != d)
        return XmlNode();
    // Detaching first also corrects the links around refChild: moving A before C in A, B, C gives
    // B, C and then B, A, C.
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
    return d && d->type == ElementNode && d->name->local == localName && d->name->uri == namespaceUri;
}

// -- XmlElement

QString XmlElement::attribute(const QString& name, const QString& defaultValue) const
{
    if (!d)
        return defaultValue;
    // Compares the name as written, prefix included, unlike attributeNS.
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
    XmlDocumentData* document = d->document;
    const XmlName* name = document->name(namespaceUri, qualifiedName);
    for (int i = 0; i < d->attributeCount; ++i) {
        XmlAttrData& attribute = d->attributes[i];
        // The same URI and local name count as the same attribute: setting b:id over a:id, both
        // prefixes bound to one URI, replaces the name as well as the value.
        if (attribute.name->local == name->local && attribute.name->uri == name->uri) {
            attribute.name = name;
            attribute.value = value;
            return;
        }
    }
    // A run cannot grow in place, so each added attribute copies all the earlier ones, and the old
    // array stays allocated until the document goes.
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

// -- XmlAttr and XmlAttributes

QString XmlAttr::name() const
{
    // The index is not checked; it must be below count() of the list the attribute came from. The
    // owner is read on each call, so later changes show.
    return m_owner->attributes[m_index].name->local;
}

QString XmlAttr::nodeName() const
{
    return m_owner->attributes[m_index].name->qualified;
}

QString XmlAttr::localName() const
{
    return m_owner->attributes[m_index].name->local;
}

QString XmlAttr::prefix() const
{
    return m_owner->attributes[m_index].name->prefix;
}

QString XmlAttr::namespaceURI() const
{
    return m_owner->attributes[m_index].name->uri;
}

QString XmlAttr::value() const
{
    return m_owner->attributes[m_index].value;
}

int XmlAttributes::count() const
{
    return m_owner ? m_owner->attributeCount : 0;
}

// -- XmlDocument

XmlDocument::XmlDocument()
    : m_data(std::make_shared<XmlDocumentData>())
{
    // The handle points into m_data, so copies of an XmlDocument share one tree and keep it alive,
    // whereas a plain XmlNode does not.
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
    XmlNodeData* node = m_data->node(TextNode, m_data->textName);
    node->value = value;
    return XmlNode(node);
}

XmlNode XmlDocument::createCDATASection(const QString& value)
{
    XmlNodeData* node = m_data->node(CDATASectionNode, m_data->cdataName);
    node->value = value;
    return XmlNode(node);
}

XmlNode XmlDocument::createComment(const QString& value)
{
    XmlNodeData* node = m_data->node(CommentNode, m_data->commentName);
    node->value = value;
    return XmlNode(node);
}

XmlNode XmlDocument::createProcessingInstruction(const QString& target, const QString& data)
{
    XmlNodeData* node = m_data->node(ProcessingInstructionNode, m_data->name(QStringView(), target));
    node->value = data;
    return XmlNode(node);
}

// The attribute slots start without names, and lookups follow the name pointer, so each index from
// 0 to attributeCount - 1 has to be filled with setParsedAttribute before the attributes are read.
XmlElement XmlDocument::createElement(XmlNode& parent, QStringView namespaceUri, QStringView qualifiedName,
                                      int attributeCount)
{
    XmlNodeData* node = m_data->node(ElementNode, m_data->name(namespaceUri, qualifiedName));
    if (attributeCount > 0) {
        node->attributes = m_data->attributes.take(size_t(attributeCount));
        node->attributeCount = attributeCount;
    }
    insertInto(parent.d, node, nullptr);
    return XmlElement(node);
}

void XmlDocument::setParsedAttribute(XmlElement& element, int index, QStringView namespaceUri,
                                     QStringView qualifiedName, QStringView value)
{
    // The caller keeps index below the count given to createElement and passes each attribute
    // once; neither is checked here.
    XmlAttrData& attribute = element.d->attributes[index];
    attribute.name = m_data->name(namespaceUri, qualifiedName);
    attribute.value = m_data->sharedValue(value);
}

void XmlDocument::appendParsedText(XmlNode& parent, QStringView text)
{
    XmlNodeData* last = parent.d->last;
    // Text split over several calls becomes one node: "a" then "b" gives "ab". A CDATA section has
    // its own type, so text after it starts a new node.
    if (last && last->type == TextNode) {
        last->value += text;
        return;
    }
    XmlNodeData* node = m_data->node(TextNode, m_data->textName);
    node->value = text.toString();
    insertInto(parent.d, node, nullptr);
}

} // namespace Marlovex

#pragma once

// The storage behind the compact DOM's handles; only the Xml*.cpp sources include it.

#include "XmlNode.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

#include <algorithm>
#include <memory>
#include <vector>

namespace Marlovex {

struct XmlDocumentData;

// A name as the document uses it; shared by every node and attribute with that name.
struct XmlName
{
    QString qualified;
    QString prefix;
    QString local;
    QString uri;
    XmlDocumentData* document = nullptr;
};

struct XmlAttrData
{
    const XmlName* name = nullptr;
    QString value;
};

// 64 bytes: a part of tiny paragraphs is mostly nodes. The document is reached through the name,
// and the characters of a text, CDATA, comment or processing-instruction node sit in the
// document's text pool.
struct XmlNodeData
{
    XmlNodeData* parent = nullptr;
    XmlNodeData* first = nullptr;
    XmlNodeData* last = nullptr;
    XmlNodeData* prev = nullptr;
    XmlNodeData* next = nullptr;
    // Elements and processing instructions; for other nodes the fixed name of their kind.
    const XmlName* name = nullptr;
    union {
        XmlAttrData* attributes = nullptr; // elements
        const char16_t* text;              // all other nodes; null for a null value
    };
    union {
        int attributeCount = 0;
        int length;
    };
    XmlNode::NodeType type = XmlNode::ElementNode;

    QStringView textView() const { return type == XmlNode::ElementNode ? QStringView() : QStringView(text, length); }
};
static_assert(sizeof(void*) != 8 || sizeof(XmlNodeData) == 64, "a node takes one cache line");

constexpr size_t kBlock = 4096;
constexpr qsizetype kSharedValueLength = 64;

template<typename T>
class Blocks
{
public:
    // `count` adjacent objects, valid as long as the owner lives.
    T* take(size_t count)
    {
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

// The characters of the document's texts, back to back in large blocks: no allocation and no
// header per text. A stored text never moves and never changes, so clones share it.
class TextPool
{
public:
    // A copy of `text`; null for a null text.
    const char16_t* store(QStringView text)
    {
        if (text.isNull())
            return nullptr;
        if (text.isEmpty())
            return u"";
        char16_t* result = room(text.size());
        std::copy(text.utf16(), text.utf16() + text.size(), result);
        return result;
    }

    // The text of `length` characters at `text` followed by `more`: extended where it is when it
    // is the last text stored and the block has room, copied otherwise.
    const char16_t* append(const char16_t* text, qsizetype length, QStringView more)
    {
        if (text && text + length == m_next && m_left >= more.size()) {
            std::copy(more.utf16(), more.utf16() + more.size(), m_next);
            m_next += more.size();
            m_left -= more.size();
            return text;
        }
        char16_t* result = room(length + more.size());
        std::copy(text, text + length, result);
        std::copy(more.utf16(), more.utf16() + more.size(), result + length);
        return result;
    }

private:
    static constexpr qsizetype kTextBlock = 64 * 1024;

    char16_t* room(qsizetype size)
    {
        if (size > kTextBlock / 4) {
            // A long text gets a block of its own; the current one stays open for short texts.
            m_blocks.emplace_back(new char16_t[size_t(std::max<qsizetype>(size, 1))]);
            return m_blocks.back().get();
        }
        if (m_left < size) {
            m_blocks.emplace_back(new char16_t[kTextBlock]);
            m_next = m_blocks.back().get();
            m_left = kTextBlock;
        }
        char16_t* result = m_next;
        m_next += size;
        m_left -= size;
        return result;
    }

    std::vector<std::unique_ptr<char16_t[]>> m_blocks;
    char16_t* m_next = nullptr;
    qsizetype m_left = 0;
};

struct XmlDocumentData
{
    XmlDocumentData()
    {
        root.type = XmlNode::DocumentNode;
        root.name = fixedName(QStringLiteral("#document"));
    }

    const XmlName* fixedName(const QString& name)
    {
        XmlName* result = names.take(1);
        result->qualified = name;
        result->document = this;
        return result;
    }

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
        result->document = this;
        result->qualified = qualified.toString();
        result->uri = uri.isEmpty() ? QString() : uri.toString();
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

    QString sharedValue(QStringView value)
    {
        if (value.size() > kSharedValueLength)
            return value.toString();
        const auto it = values.constFind(value);
        if (it != values.cend())
            return *it;
        const QString stored = value.toString();
        values.insert(QStringView(stored), stored);
        return stored;
    }

    XmlNodeData* node(XmlNode::NodeType type, const XmlName* nodeName)
    {
        XmlNodeData* result = freeNodes;
        if (result) {
            freeNodes = result->next;
            result->next = nullptr;
        } else {
            result = nodes.take(1);
        }
        result->type = type;
        result->name = nodeName;
        return result;
    }

    // A node of another kind than an element, holding a copy of `value`.
    XmlNodeData* valueNode(XmlNode::NodeType type, const XmlName* nodeName, QStringView value)
    {
        XmlNodeData* result = node(type, nodeName);
        setText(result, value);
        return result;
    }

    void setText(XmlNodeData* target, QStringView value)
    {
        target->text = texts.store(value);
        target->length = int(value.size());
    }

    void appendText(XmlNodeData* target, QStringView more)
    {
        target->text = texts.append(target->text, target->length, more);
        target->length += int(more.size());
    }

    // Puts `top`, which has no parent, and its descendants on the free list; children are unlinked
    // on the way down, so the walk needs neither recursion nor a stack.
    void release(XmlNodeData* top)
    {
        XmlNodeData* current = top;
        while (current) {
            if (XmlNodeData* child = current->first) {
                current->first = child->next;
                current = child;
                continue;
            }
            XmlNodeData* up = current == top ? nullptr : current->parent;
            *current = XmlNodeData();
            current->next = freeNodes;
            freeNodes = current;
            current = up;
        }
    }

    XmlNodeData root;
    Blocks<XmlNodeData> nodes;
    // Discarded nodes, linked through `next`.
    XmlNodeData* freeNodes = nullptr;
    Blocks<XmlAttrData> attributes;
    Blocks<XmlName> names;
    TextPool texts;
    QHash<QStringView, QList<const XmlName*>> namesByQualified;
    QHash<QStringView, QString> values;
    const XmlName* textName = fixedName(QStringLiteral("#text"));
    const XmlName* cdataName = fixedName(QStringLiteral("#cdata-section"));
    const XmlName* commentName = fixedName(QStringLiteral("#comment"));
};

// Links `node` into `parent` before `before`, or last; `node` must have no parent. Inline because
// both the node edits and the parser's appends go through it.
inline void insertInto(XmlNodeData* parent, XmlNodeData* node, XmlNodeData* before)
{
    node->parent = parent;
    node->next = before;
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

} // namespace Marlovex

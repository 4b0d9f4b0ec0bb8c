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

struct XmlDocumentData;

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

struct XmlDocumentData
{
    XmlDocumentData()
    {
        root.type = XmlNode::DocumentNode;
        root.document = this;
        root.name = fixedName(QStringLiteral("#document"));
    }

    const XmlName* fixedName(const QString& name)
    {
        XmlName* result = names.take(1);
        result->qualified = name;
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

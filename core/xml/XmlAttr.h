#pragma once

#include <QString>

namespace Marlovex {

struct XmlNodeData;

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

} // namespace Marlovex

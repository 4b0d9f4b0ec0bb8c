/*
 * Pairs a node pointer with an index to hand out attributes; item() checks nothing, so stay below
 * count().
 */
#pragma once

#include "XmlAttr.h"

namespace Marlovex {

struct XmlNodeData;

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

} // namespace Marlovex

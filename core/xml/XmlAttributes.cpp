/*
 * Counts zero for a null owner and for non-element nodes.
 */
#include "XmlAttributes.h"

#include "XmlNodeData.h"

namespace Marlovex {

int XmlAttributes::count() const
{
    return m_owner && m_owner->type == XmlNode::ElementNode ? m_owner->attributeCount : 0;
}

} // namespace Marlovex

/*
 * Each getter looks the attribute up again by index in the owner's array, without a bounds check,
 * so a handle needs a live owner and an index below its attribute count.
 */
#include "XmlAttr.h"

#include "XmlNodeData.h"

namespace Marlovex {

QString XmlAttr::name() const
{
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

} // namespace Marlovex

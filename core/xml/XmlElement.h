#pragma once

#include "XmlNode.h"

#include <QString>

namespace Marlovex {

class XmlElement : public XmlNode
{
public:
    XmlElement() = default;

    // The attribute with this qualified name.
    QString attribute(const QString& name, const QString& defaultValue = QString()) const;
    QString attributeNS(const QString& namespaceUri, const QString& localName,
                        const QString& defaultValue = QString()) const;
    void setAttributeNS(const QString& namespaceUri, const QString& qualifiedName, const QString& value);
    // All text and CDATA below the element, joined.
    QString text() const;

private:
    explicit XmlElement(XmlNodeData* data)
        : XmlNode(data)
    {
    }

    friend class XmlNode;
    friend class XmlDocument;
};

} // namespace Marlovex

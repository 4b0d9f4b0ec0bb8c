/*
 * Turns XML bytes into a QDomDocument or the compact DOM, and answers small questions about nodes
 * and text. For the Qt tree, XmlParser drives a handler that keeps a cursor on the open element
 * and a stack of the nodes above it. The compact tree is tried with a fast parser first and with
 * the reader when that gives up.
 */
#include "XmlHelpers.h"

#include "XmlDocument.h"
#include "XmlParser.h"

#include <QDomDocument>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <algorithm>

namespace Marlovex {

namespace {

// Lets a name without a namespace reach QDom with a null URI rather than an empty one.
QString nullIfEmpty(QStringView text)
{
    return text.isEmpty() ? QString() : text.toString();
}

// Builds a QDomDocument from the reader's nodes.
class DomReaderTree
{
public:
    explicit DomReaderTree(QDomDocument& doc)
        : doc(doc)
    {
        // A document has no implementation until it creates its first node; a cursor copied
        // from it before that would stay null.
        doc.createTextNode(QString());
        current = doc;
    }

    void instruction(const QString& target, const QString& data)
    {
        current.appendChild(doc.createProcessingInstruction(target, data));
    }
    void startElement(const QXmlStreamReader& reader)
    {
        QDomElement element = doc.createElementNS(nullIfEmpty(reader.namespaceUri()), reader.qualifiedName().toString());
        const QXmlStreamAttributes attributes = reader.attributes();
        for (const QXmlStreamAttribute& attribute : attributes) {
            element.setAttributeNS(nullIfEmpty(attribute.namespaceUri()), attribute.qualifiedName().toString(),
                                   attribute.value().toString());
        }
        current.appendChild(element);
        // The parent is pushed before the cursor moves down, and endElement pops it; starts and
        // ends must balance, as takeLast needs a non-empty list.
        open.append(current);
        current = element;
    }
    void endElement() { current = open.takeLast(); }
    void characters(const QXmlStreamReader& reader)
    {
        if (reader.isCDATA()) {
            current.appendChild(doc.createCDATASection(reader.text().toString()));
            return;
        }
        QDomNode last = current.lastChild();
        // QDom counts a CDATA section as text too, so it is ruled out here; otherwise plain text
        // after it would be merged into the section.
        if (last.isText() && !last.isCDATASection()) {
            QDomText text = last.toText();
            text.setData(text.data() + reader.text().toString());
            return;
        }
        current.appendChild(doc.createTextNode(reader.text().toString()));
    }
    void comment(const QString& text) { current.appendChild(doc.createComment(text)); }

private:
    QDomDocument& doc;
    QDomNode current;
    QList<QDomNode> open;
};

} // namespace

bool parseXml(const QByteArray& data, QDomDocument* doc, QString* error)
{
    if (!doc)
        return false;
    // Built aside, so a failed read leaves the caller's document as it was.
    QDomDocument result;
    DomReaderTree tree(result);
    if (!XmlParser::read(data, tree, error))
        return false;
    *doc = result;
    return true;
}

bool parseXml(const QByteArray& data, XmlDocument& doc, QString* error)
{
    // The reader sees again whatever the fast path gives up on, so its results and messages stand.
    return XmlParser::parseFast(data, doc) || XmlParser::parseWithReader(data, doc, error);
}

bool isElement(const QDomNode& node, const QString& namespaceUri, const char* localName)
{
    if (!node.isElement())
        return false;
    return node.namespaceURI() == namespaceUri && node.localName() == QLatin1String(localName);
}

bool isElement(const XmlNode& node, const QString& namespaceUri, const char* localName)
{
    return node.isElementNamed(namespaceUri, QLatin1StringView(localName));
}

bool hasDescendantElement(const XmlNode& node, const std::function<bool(const XmlElement&)>& test)
{
    for (XmlElement child = node.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        // Goes depth first and stops at the first match; the starting node itself is not tested.
        if (test(child) || hasDescendantElement(child, test))
            return true;
    }
    return false;
}

bool isTranslatablePropertyValue(const QString& value)
{
    // Anchored at both ends, so only a value that is wholly an id, a hex number, a mail address or
    // a web address counts: "0x1F" does, "see 0x1F" does not.
    static const QRegularExpression technical(QStringLiteral(
        "^\\s*(\\{?[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\}?"
        "|0[xX][0-9A-Fa-f]+|[\\w.+-]+@[\\w.-]+|https?://\\S+)\\s*$"));
    // Digits and punctuation alone, such as "12.5", give a translator nothing to do.
    const bool hasLetter = std::any_of(value.cbegin(), value.cend(), [](QChar c) { return c.isLetter(); });
    return hasLetter && !technical.match(value).hasMatch();
}

QString withoutXmlForbidden(const QString& text)
{
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        // A valid pair is kept whole; the index steps over its second half, which would otherwise
        // be dropped below as unpaired.
        if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            out.append(c);
            out.append(text.at(++i));
            continue;
        }
        // A surrogate that gets this far has no partner.
        if (c.isSurrogate())
            continue;
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D) || u == 0xFFFE || u == 0xFFFF)
            continue;
        out.append(c);
    }
    return out;
}

} // namespace Marlovex

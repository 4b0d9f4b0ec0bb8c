/*
 * Turns XML trees into comparable text and supplies well-formed and broken XML parts for tests.
 * One template walks either DOM, so the same document read by both gives equal strings, with or
 * without the qualified names. The remaining functions build nested or refused input and read a
 * part's root declarations with Qt's stream reader, independently of both DOMs.
 */
#include "XmlFixtures.h"

#include "XmlDocument.h"
#include "XmlHelpers.h"

#include <QDomDocument>
#include <QDomNode>
#include <QStringList>
#include <QXmlStreamReader>
#include <QtTest>

namespace TestSupport {

namespace {

// Prints the children of the node, not the node itself, and recurses into elements. A
// namespace-aware document <a>t</a> gives "<{}a >[text:t]</>" without qualified names; the blank
// stays even when there are no attributes.
template<typename Node>
QString dumpTree(const Node& node, bool qualified)
{
    QString out;
    for (Node child = node.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (child.isElement()) {
            const auto map = child.attributes();
            QStringList attributes;
            for (int i = 0; i < map.count(); ++i) {
                const auto a = map.item(i).toAttr();
                // name(): the local name, or the whole name of an attribute made without a namespace.
                QString attribute = QStringLiteral("{%1}%2").arg(a.namespaceURI(), a.name());
                if (qualified)
                    attribute += QStringLiteral("[%1]").arg(a.nodeName());
                attributes << attribute + QLatin1Char('=') + a.value();
            }
            // An attribute map promises no order, so without sorting equal elements could give
            // different text.
            attributes.sort();
            QString element = QStringLiteral("<{%1}%2").arg(child.namespaceURI(), child.localName());
            if (qualified)
                element += QStringLiteral("[%1]").arg(child.nodeName());
            out += element + QLatin1Char(' ') + attributes.join(QLatin1Char(' ')) + QLatin1Char('>');
            out += dumpTree(child, qualified) + QStringLiteral("</>");
        } else if (child.isCDATASection()) {
            // CDATA is tested before text because a CDATA section also answers true to isText().
            out += QStringLiteral("[cdata:%1]").arg(child.nodeValue());
        } else if (child.isText()) {
            out += QStringLiteral("[text:%1]").arg(child.nodeValue());
        } else if (child.isComment()) {
            out += QStringLiteral("[comment:%1]").arg(child.nodeValue());
        } else if (child.isProcessingInstruction()) {
            out += QStringLiteral("[pi:%1 %2]").arg(child.nodeName(), child.nodeValue());
        }
    }
    // Node kinds that no branch names, such as a document type, leave no trace in the text.
    return out;
}

} // namespace

QString xmlTree(const QDomNode& node)
{
    return dumpTree(node, true);
}

QString xmlTree(const Marlovex::XmlNode& node)
{
    return dumpTree(node, true);
}

QString xmlTreeByNamespace(const QDomNode& node)
{
    return dumpTree(node, false);
}

QByteArray nestedElements(int depth)
{
    // A depth of 2 gives <a><a>x</a></a>.
    return QByteArray("<a>").repeated(depth) + "x" + QByteArray("</a>").repeated(depth);
}

void addRefusedPartRows()
{
    QTest::newRow("empty") << QByteArray() << QStringLiteral("XML error in line 1: ");
    QTest::newRow("mismatched tag") << QByteArray("<a>\n<b>\n</a>") << QStringLiteral("XML error in line 3: ");
    QTest::newRow("unbound prefix") << QByteArray("<x:a/>") << QStringLiteral("XML error in line 1: ");
    QTest::newRow("too deep") << nestedElements(Marlovex::kMaxXmlDepth + 1) << QStringLiteral("XML error in line 1: ");
    // Each entity from b to e repeats the one before it 16 times, so &e; would expand to 16 × 16 ×
    // 16 × 16 = 65,536 copies of a.
    QTest::newRow("entity bomb")
        << QByteArray("<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">"
                      "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                      "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
                      "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
                      "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">]><r>&e;</r>")
        << QStringLiteral("XML error in line 1: ");
}

QStringList rootDeclarations(const QByteArray& part)
{
    QXmlStreamReader reader(part);
    while (!reader.atEnd()) {
        // Skips the prolog and stops at the first start tag, which is the root. A default
        // namespace has an empty prefix and shows up as "=uri".
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        QStringList declarations;
        for (const QXmlStreamNamespaceDeclaration& declaration : reader.namespaceDeclarations())
            declarations << declaration.prefix().toString() + QLatin1Char('=') + declaration.namespaceUri().toString();
        declarations.sort();
        return declarations;
    }
    // Reached when the input ends or fails before any start tag.
    return {QStringLiteral("error: ") + reader.errorString()};
}

QDomDocument qdom(const QByteArray& bytes)
{
    QDomDocument doc;
    QString error;
    if (!Marlovex::parseXml(bytes, &doc, &error))
        qWarning("%s", qPrintable(error));
    return doc;
}

} // namespace TestSupport

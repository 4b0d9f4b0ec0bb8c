/*
 * Tests parseXml, serializeXml, isElement, isTranslatablePropertyValue and withoutXmlForbidden on
 * QDomDocument. The writing tests share one path: bytes are parsed with qdom, written with
 * serializeXml, parsed again, and both trees are compared as text from xmlTreeByNamespace. Equal
 * trees do not show how the output is spelled, so searches and counts on the written bytes stand
 * beside them. The second argument of serializeXml is the bytes the document came from; an empty
 * array there tests writing without them. Table tests take their rows from the slot of the same
 * name ending in _data.
 */
#include "TestSupport.h"
#include "XmlFixtures.h"
#include "XmlHelpers.h"

#include <QDomDocument>
#include <QtTest>

using namespace Marlovex;
using TestSupport::qdom;
using TestSupport::xmlTreeByNamespace;

namespace {

const QString kW = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");

// The root mixes single and double quotes, so a start tag rebuilt from the tree would not match it
// character by character. One text looks like two namespace declarations, which catches a writer
// that edits its output by plain search. The tests address the w:t elements by index, so a new one
// changes the count and may shift the indexes.
const QByteArray kWordPart =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<w:document xmlns:w='http://schemas.openxmlformats.org/wordprocessingml/2006/main' "
    "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
    "xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\" mc:Ignorable=\"w14\">"
    "<w:body><w:p><w:r><w:rPr><w:b/></w:rPr><w:t>Annual</w:t></w:r>"
    "<w:r><w:t xml:space=\"preserve\"> </w:t></w:r>"
    "<w:r><w:rPr><w:i/></w:rPr><w:t>report</w:t></w:r>"
    "<w:r><w:t> xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:xml=\"http://www.w3.org/XML/1998/namespace\"</w:t></w:r></w:p>"
    "<!-- a comment --><?app some data?><w:p><w:r><w:t><![CDATA[a <b> & c]]></w:t></w:r></w:p>"
    "<w:p w14:paraId=\"1A2B\"><w:r><w:t>\n\t</w:t></w:r><w:r><w:t>end<!--x--></w:t></w:r></w:p>"
    "</w:body></w:document>";

// Cuts from "<w:document" up to and including the next ">". This holds as long as no attribute
// value in the root contains a ">", which XML would permit.
QString rootStartTag(const QByteArray& bytes)
{
    const QString text = QString::fromUtf8(bytes);
    const int start = text.indexOf(QLatin1String("<w:document"));
    return text.mid(start, text.indexOf(QLatin1Char('>'), start) + 1 - start);
}

} // namespace

class TestXmlHelpers : public QObject
{
    Q_OBJECT

private slots:
    void parseKeepsEveryNode()
    {
        QDomDocument doc = qdom(kWordPart);
        const QDomNodeList texts = doc.elementsByTagNameNS(kW, QStringLiteral("t"));
        // In document order: Annual, a blank, report, the text that looks like declarations, the
        // CDATA section, LF with tab, and end. Counting from zero, index 4 is the CDATA section
        // and 5 the white space.
        QCOMPARE(texts.count(), 7);
        // The blank stands alone in its element; if it were dropped as formatting, Annual and
        // report would run together.
        QCOMPARE(texts.at(1).firstChild().nodeValue(), QStringLiteral(" "));
        QVERIFY(texts.at(4).firstChild().isCDATASection());
        QCOMPARE(texts.at(4).firstChild().nodeValue(), QStringLiteral("a <b> & c"));
        QCOMPARE(texts.at(5).firstChild().nodeValue(), QStringLiteral("\n\t"));
        const QString tree = xmlTreeByNamespace(doc);
        QVERIFY(tree.contains(QStringLiteral("[comment: a comment ]")));
        QVERIFY(tree.contains(QStringLiteral("[pi:app some data]")));
        // The part never declares the xml prefix, which XML binds to this namespace by itself.
        QVERIFY(tree.contains(QStringLiteral("{http://www.w3.org/XML/1998/namespace}space=preserve")));
    }

    void parseFailsWithLineAndMessage_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("prefix");
        TestSupport::addRefusedPartRows();
    }
    void parseFailsWithLineAndMessage()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, prefix);
        QDomDocument doc;
        QString error;
        QVERIFY(!parseXml(bytes, &doc, &error));
        // The size check rejects an error that is just the prefix: a message has to follow it.
        QVERIFY2(error.startsWith(prefix) && error.size() > prefix.size(), qPrintable(error));
        // Both outputs may be null; the result alone must still report the failure.
        QVERIFY(!parseXml(bytes, nullptr, nullptr));
    }

    void deepButAllowedNestingSurvivesWriting()
    {
        const QByteArray bytes = TestSupport::nestedElements(kMaxXmlDepth);
        const QDomDocument doc = qdom(bytes);
        // Checked first, because two empty documents would have equal trees and the comparison
        // below would pass.
        QVERIFY(!doc.documentElement().isNull());
        QCOMPARE(xmlTreeByNamespace(qdom(serializeXml(doc, bytes))), xmlTreeByNamespace(doc));
    }

    void serializeRestoresRootAndDropsRepeatedDeclarations()
    {
        QDomDocument doc = qdom(kWordPart);
        // A node made through createElementNS carries its own namespace, which tempts a writer to
        // declare it again on the element. The search for "<w:p xmlns" below would find that.
        QDomElement extra = doc.createElementNS(kW, QStringLiteral("w:p"));
        doc.documentElement().firstChildElement().appendChild(extra);
        const QByteArray out = serializeXml(doc, kWordPart);
        QCOMPARE(xmlTreeByNamespace(qdom(out)), xmlTreeByNamespace(doc));
        QCOMPARE(rootStartTag(out), rootStartTag(kWordPart));
        QVERIFY(out.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"));
        // The byte offset also works as a character index here, because everything before the body
        // is ASCII.
        const QString rest = QString::fromUtf8(out).mid(out.indexOf("<w:body"));
        // The closing ">" in the pattern matters: in the text the same characters are followed by
        // a blank, so this search matches a declaration that ends a tag and not the content.
        QVERIFY(!rest.contains(QLatin1String(" xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">")));
        QCOMPARE(rest.count(QLatin1String("xmlns:xml=")), 1); // the text
        QVERIFY(!rest.contains(QLatin1String("<w:p xmlns")));
        // The same characters as text content are content, not a declaration.
        QVERIFY(rest.contains(QLatin1String(
            "<w:t> xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" xmlns:xml=")));
    }

    void foreignDeclarationsStay()
    {
        const QByteArray bytes = "<r xmlns=\"urn:a\"><x:e xmlns:x=\"urn:b\"/><e/></r>";
        const QDomDocument doc = qdom(bytes);
        const QByteArray out = serializeXml(doc, bytes);
        // The prefix x is declared below the root, not repeated from it, so removing the
        // declaration would leave x:e unbound.
        QVERIFY(out.contains("xmlns:x=\"urn:b\""));
        QCOMPARE(xmlTreeByNamespace(qdom(out)), xmlTreeByNamespace(doc));
        QVERIFY(isElement(doc.documentElement().firstChild(), QStringLiteral("urn:b"), "e"));
    }

    // A declaration repeated from the root goes only where it does not rebind the prefix.
    void namespacesSurviveRebinding_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // The number of times "xmlns" occurs in the output. No row has a redundant declaration, so
        // it equals the number in the input.
        QTest::addColumn<int>("declarations");
        // The inner g repeats the root's urn:a, but c has bound the default to urn:b in between.
        // Without its own declaration, g and h would fall into urn:b.
        QTest::newRow("default namespace back below another")
            << QByteArray("<r xmlns=\"urn:a\"><c xmlns=\"urn:b\"><g xmlns=\"urn:a\"><h>t</h></g></c><d/></r>") << 3;
        QTest::newRow("prefix back below another binding")
            << QByteArray("<a:r xmlns:a=\"urn:a\"><a:c xmlns:a=\"urn:b\"><a:g xmlns:a=\"urn:a\"><a:h/></a:g>"
                          "</a:c><a:d/></a:r>")
            << 3;
        // Here the binding matters for an attribute: without the declaration on g, p:x would move
        // from urn:a to urn:b.
        QTest::newRow("attribute prefix back below another binding")
            << QByteArray("<r xmlns=\"urn:r\" xmlns:p=\"urn:a\"><c xmlns:p=\"urn:b\" p:y=\"2\">"
                          "<g xmlns:p=\"urn:a\" p:x=\"1\"/></c><d p:z=\"3\"/></r>")
            << 4;
        // The empty declaration takes e and f out of urn:a; dropping it would put them back in.
        QTest::newRow("no namespace below a default namespace")
            << QByteArray("<r xmlns=\"urn:a\"><e xmlns=\"\"><f/></e><d/></r>") << 2;
        QTest::newRow("single-quoted root declarations")
            << QByteArray("<r xmlns='urn:a' xmlns:p='urn:p'><p:c xmlns='urn:b'><b><g xmlns='urn:a'/></b><p:h/></p:c></r>")
            << 4;
    }
    void namespacesSurviveRebinding()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, declarations);
        const QDomDocument doc = qdom(bytes);
        const QByteArray out = serializeXml(doc, bytes);
        QCOMPARE(xmlTreeByNamespace(qdom(out)), xmlTreeByNamespace(doc));
        QVERIFY2(out.count("xmlns") == declarations, out.constData());
        // Without the original bytes just the tree must match; the number of declarations is left
        // open.
        QCOMPARE(xmlTreeByNamespace(qdom(serializeXml(doc, QByteArray()))), xmlTreeByNamespace(doc));
    }

    void emptyRootKeepsWrittenTag()
    {
        const QByteArray bytes = "<w:document xmlns:w='http://schemas.openxmlformats.org/wordprocessingml/2006/main'/>";
        QDomDocument doc = qdom(bytes);
        // The attribute is added after parsing, so copying the root's original tag unchanged would
        // lose it. The root is also self-closing, so its tag ends in "/>" and not in ">".
        doc.documentElement().setAttribute(QStringLiteral("added"), QStringLiteral("1"));
        const QByteArray out = serializeXml(doc, bytes);
        QVERIFY(out.contains("added=\"1\""));
        QCOMPARE(xmlTreeByNamespace(qdom(out)), xmlTreeByNamespace(doc));
    }

    void serializeWithoutParsedBytes()
    {
        const QDomDocument doc = qdom(kWordPart);
        const QByteArray out = serializeXml(doc, QByteArray());
        QCOMPARE(xmlTreeByNamespace(qdom(out)), xmlTreeByNamespace(doc));
        QCOMPARE(QString::fromUtf8(out).count(QLatin1String("xmlns:xml=")), 1); // the text
        QVERIFY(out.startsWith("<?xml version=\"1.0\""));
        QCOMPARE(QString::fromUtf8(out).count(QLatin1String("xmlns:w=")), 2); // root and the text
    }

    void isElementComparesNamespaceAndLocalName()
    {
        // The prefix is x and not w, which shows that the comparison goes by namespace and local
        // name.
        const QDomDocument doc = qdom("<x:p xmlns:x=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">t</x:p>");
        const QDomElement root = doc.documentElement();
        QVERIFY(isElement(root, kW, "p"));
        QVERIFY(!isElement(root, kW, "r"));
        QVERIFY(!isElement(root, QStringLiteral("urn:other"), "p"));
        // The first child is a text node, and the next check passes a null node; both must give
        // false.
        QVERIFY(!isElement(root.firstChild(), kW, "p"));
        QVERIFY(!isElement(QDomNode(), kW, "p"));
    }

    void translatablePropertyValues_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("translatable");
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("number") << QStringLiteral("2024") << false;
        QTest::newRow("punctuation") << QStringLiteral(" -- 1.2 ") << false;
        // This row and the next two contain letters, so a plain search for a letter would wrongly
        // call them translatable.
        QTest::newRow("braced guid") << QStringLiteral("{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}") << false;
        QTest::newRow("bare guid") << QStringLiteral("0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9") << false;
        QTest::newRow("hex") << QStringLiteral("0x1F") << false;
        QTest::newRow("mail") << QStringLiteral("jane.doe@example.com") << false;
        QTest::newRow("address in blanks") << QStringLiteral("  https://example.com/a?b=c  ") << false;
        QTest::newRow("words") << QStringLiteral("Annual report") << true;
        // An address blocks translation when it is the whole value apart from blanks, not when
        // words stand around it.
        QTest::newRow("sentence with address") << QStringLiteral("See https://example.com for more") << true;
        QTest::newRow("non-latin") << QStringLiteral("\u5e74\u5ea6\u62a5\u544a") << true;
    }
    void translatablePropertyValues()
    {
        QFETCH(QString, value);
        QFETCH(bool, translatable);
        QCOMPARE(isTranslatablePropertyValue(value), translatable);
    }
    void forbiddenCharactersAreDropped_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << QStringLiteral("Hello world") << QStringLiteral("Hello world");
        QTest::newRow("tab, lf, cr stay") << QStringLiteral("a\tb\nc\rd") << QStringLiteral("a\tb\nc\rd");
        QTest::newRow("nul") << QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b")) << QStringLiteral("ab");
        QTest::newRow("u+0008") << QStringLiteral("a\u0008b") << QStringLiteral("ab");
        QTest::newRow("vertical tab") << QStringLiteral("a\u000Bb") << QStringLiteral("ab");
        QTest::newRow("form feed") << QStringLiteral("a\u000Cb") << QStringLiteral("ab");
        QTest::newRow("u+001f") << QStringLiteral("a\u001Fb") << QStringLiteral("ab");
        QTest::newRow("u+fffe") << QStringLiteral("a\uFFFEb") << QStringLiteral("ab");
        QTest::newRow("u+ffff") << QStringLiteral("a\uFFFFb") << QStringLiteral("ab");
        QTest::newRow("paired surrogates stay") << QStringLiteral("a\U0001F600b") << QStringLiteral("a\U0001F600b");
        // The unit after the high surrogate is an ordinary b, which must survive when the
        // surrogate is dropped.
        QTest::newRow("lone high surrogate") << QString(QStringLiteral("a") + QChar(0xD83D) + QStringLiteral("b"))
                                             << QStringLiteral("ab");
        QTest::newRow("lone low surrogate at end") << QString(QStringLiteral("a") + QChar(0xDE00)) << QStringLiteral("a");
        // Low before high is no pair, so both units go and just the a remains.
        QTest::newRow("reversed pair") << QString(QStringLiteral("a") + QChar(0xDE00) + QChar(0xD83D))
                                       << QStringLiteral("a");
        // U+E000 is the first code unit after the surrogate range D800 to DFFF, so this row pins
        // its upper edge.
        QTest::newRow("u+e000 stays") << QStringLiteral("a\uE000b") << QStringLiteral("a\uE000b");
    }
    void forbiddenCharactersAreDropped()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(withoutXmlForbidden(text), expected);
    }
};

MARLOVEX_TEST_MAIN(TestXmlHelpers)
#include "tst_xmlhelpers.moc"

/*
 * Checks the compact XmlDocument tree, its parser and its writer, mostly by comparing them with
 * QDomDocument. Parsing tests turn both trees into text with xmlTree and compare the strings;
 * writing tests serialize, parse the output again and compare once more. Because xmlTree says
 * nothing about surplus or lost namespace declarations, those are checked separately, by counting
 * them or through rootDeclarations. The remaining tests edit trees directly to pin down moving,
 * discarding, cloning and attribute rules. Documents are local to each test, so the tests can run
 * in any order.
 */
#include "TestSupport.h"
#include "XmlDocument.h"
#include "XmlFixtures.h"
#include "XmlHelpers.h"

#include <QDomDocument>
#include <QXmlStreamReader>
#include <QtTest>

using namespace Marlovex;
using TestSupport::qdom;
using TestSupport::rootDeclarations;
using TestSupport::xmlTree;

namespace {

// The same URI that the test parts bind to the prefix w, so elements created with it find their
// namespace already declared at the root.
const QString kW = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
const QString kXml = QStringLiteral("http://www.w3.org/XML/1998/namespace");

// Gathers cases that are easily lost in a round trip: a comment before the root, both quote
// styles, a character reference (&#x41; reads as A), text made only of white space, CDATA, an
// instruction, and a default namespace that is set and then cleared again. The prefix w14 is also
// named inside mc:Ignorable, where it is plain text to an XML parser.
const QByteArray kWordPart =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<!-- before the root -->\n"
    "<w:document xmlns:w='http://schemas.openxmlformats.org/wordprocessingml/2006/main' "
    "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
    "xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\" mc:Ignorable=\"w14\">"
    "<w:body><w:p w14:paraId=\"1A2B\"><w:r><w:rPr><w:b/></w:rPr><w:t>Annual &amp; &#x41;</w:t></w:r>"
    "<w:r><w:t xml:space=\"preserve\"> </w:t></w:r><w:r><w:t>\n\t</w:t></w:r>"
    "<!-- a comment --><?app some data?><w:r><w:t><![CDATA[a <b> & c]]></w:t></w:r></w:p>"
    "<x:p xmlns:x=\"urn:x\" xmlns=\"urn:d\" x:a=\"1\" b=\"q&quot;&#10;\"><e/><f xmlns=\"\"/></x:p>"
    "</w:body></w:document>";

// A failed parse only logs a warning and the document comes back without a root, so a test relying
// on the result has to notice that itself.
XmlDocument compact(const QByteArray& bytes)
{
    XmlDocument doc;
    QString error;
    if (!parseXml(bytes, doc, &error))
        qWarning("%s", qPrintable(error));
    return doc;
}

// The text content of the whole part as a conforming parser reads it; "error" when it cannot.
QString readBack(const QByteArray& bytes)
{
    // Text and CDATA both arrive as Characters and are joined in document order; comments,
    // instructions and attribute values add nothing. An attribute can still turn the result into
    // an error, since the reader has to accept the whole part.
    QXmlStreamReader reader(bytes);
    QString text;
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::Characters)
            text += reader.text();
    }
    return reader.hasError() ? QStringLiteral("error: ") + reader.errorString() : text;
}



// UTF-16 of a part whose declaration names UTF-8, naming UTF-16 instead.
QByteArray utf16(const QByteArray& utf8, bool bom, bool bigEndian = false)
{
    QByteArray source = utf8;
    // The declared name has to agree with the bytes produced below. The replacement needs this
    // exact spelling with double quotes; a part without it is converted with its text unchanged.
    source.replace("encoding=\"UTF-8\"", "encoding=\"UTF-16\"");
    const QString text = QString::fromUtf8(source);
    QByteArray out;
    // The length is given explicitly so that exactly the two mark bytes are taken.
    if (bom)
        out = bigEndian ? QByteArray("\xFE\xFF", 2) : QByteArray("\xFF\xFE", 2);
    for (const QChar c : text) {
        // Works on UTF-16 code units, so a surrogate pair is written as two units. For U+00E9 the
        // high byte is 00 and the low byte E9: little endian writes E9 00, big endian 00 E9.
        const char high = char(c.unicode() >> 8);
        const char low = char(c.unicode() & 0xFF);
        out += bigEndian ? high : low;
        out += bigEndian ? low : high;
    }
    return out;
}

// A Word part whose root declares a prefix that only mc:Ignorable names.
QByteArray wordPart(const QByteArray& prolog, const QByteArray& rootAttributes = {}, const QByteArray& text = "Text")
{
    // rootAttributes lands directly before the closing bracket, so it must begin with a space. The
    // line break and the mixed quotes inside the tag are deliberate input for the writer, and the
    // root carries three declarations: w, mc and w14.
    return prolog
        + "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"\r\n"
          "  xmlns:mc='http://schemas.openxmlformats.org/markup-compatibility/2006'"
          " xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\" mc:Ignorable=\"w14\""
        + rootAttributes + "><w:body><w:p><w:r><w:t>" + text + "</w:t></w:r></w:p></w:body></w:document>";
}

// Spelled exactly as utf16() expects, so parts built from it can be converted.
const QByteArray kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

} // namespace

class TestXmlDocument : public QObject
{
    Q_OBJECT

private slots:
    // QDomDocument, filled by the same reader, is the reference for every node kept.
    void parsesWhatTheDomKeeps_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("word part") << kWordPart;
        // The prefix a means urn:a, then urn:b, then urn:a again, so a:h and its attribute must
        // resolve through the innermost binding and not the first one found.
        QTest::newRow("rebinding") << QByteArray(
            "<a:r xmlns:a=\"urn:a\"><a:c xmlns:a=\"urn:b\"><a:g xmlns:a=\"urn:a\"><a:h a:x=\"1\"/></a:g></a:c></a:r>");
        // References must not split the text: the first node reads "a<b >c", followed by a CDATA
        // node "d" and a text node "e".
        QTest::newRow("text split by references") << QByteArray("<r>a&lt;b&#x20;&gt;c<![CDATA[d]]>e</r>");
        // Sits exactly on the depth limit, which has to be accepted.
        QTest::newRow("deepest nesting allowed") << TestSupport::nestedElements(kMaxXmlDepth);
    }
    void parsesWhatTheDomKeeps()
    {
        QFETCH(QByteArray, bytes);
        const QDomDocument reference = qdom(bytes);
        const XmlDocument doc = compact(bytes);
        // Two empty trees would compare equal, so the reference must have a root.
        QVERIFY(!reference.documentElement().isNull());
        QCOMPARE(xmlTree(doc), xmlTree(reference));
    }

    void writesWhatTheDomWriterMeans_data()
    {
        // Takes over the parsing rows as well, so a part added there is also tested for writing.
        parsesWhatTheDomKeeps_data();
        QTest::newRow("default namespace back below another")
            << QByteArray("<r xmlns=\"urn:a\"><c xmlns=\"urn:b\"><g xmlns=\"urn:a\"><h>t</h></g></c><d/></r>");
        // On g the prefix p returns to urn:a. The root already binds it that way, but c hides that
        // binding, so p must be declared again on g; d sees the root's binding and needs none.
        QTest::newRow("attribute prefix back below another binding")
            << QByteArray("<r xmlns=\"urn:r\" xmlns:p=\"urn:a\"><c xmlns:p=\"urn:b\" p:y=\"2\">"
                          "<g xmlns:p=\"urn:a\" p:x=\"1\"/></c><d p:z=\"3\"/></r>");
        // Leaving the default namespace takes an explicit xmlns="" on e. Its child f inherits
        // that, while d is in urn:a again, which makes two declarations in the whole part.
        QTest::newRow("no namespace below a default namespace")
            << QByteArray("<r xmlns=\"urn:a\"><e xmlns=\"\"><f/></e><d/></r>");
        QTest::newRow("empty root") << QByteArray("<w:document xmlns:w='urn:w' a='1'/>");
    }
    // Written back, with and without the parsed bytes, a part reads as the same tree, and the
    // same namespace declarations stay as with QDomDocument.
    void writesWhatTheDomWriterMeans()
    {
        QFETCH(QByteArray, bytes);
        const QDomDocument reference = qdom(bytes);
        const XmlDocument doc = compact(bytes);
        // With the original bytes the writer can reuse the root's start tag; with an empty array
        // it has to build everything from the tree.
        for (const QByteArray& parsed : {bytes, QByteArray()}) {
            const QByteArray out = serializeXml(doc, parsed);
            QCOMPARE(xmlTree(qdom(out)), xmlTree(reference));
            // Repeated declarations would not change the tree, so they are counted in the output
            // of both writers.
            QCOMPARE(out.count("xmlns"), serializeXml(reference, parsed).count("xmlns"));
        }
    }

    void rootStartTagComesBack()
    {
        XmlDocument doc = compact(kWordPart);
        XmlElement body = doc.documentElement().firstChildElement();
        XmlElement added = doc.createElementNS(kW, QStringLiteral("w:p"));
        body.appendChild(added);
        // Appended after its parent is in the tree, so the element sits two levels below body when
        // it is written.
        added.appendChild(doc.createElementNS(QStringLiteral("urn:new"), QStringLiteral("n:x")));
        const QByteArray out = serializeXml(doc, kWordPart);
        const qsizetype start = kWordPart.indexOf("<w:document");
        // No attribute value in this root contains '>', so the first one after the name ends the
        // tag; the + 1 includes it in the slice.
        const QByteArray rootTag = kWordPart.mid(start, kWordPart.indexOf('>', start) + 1 - start);
        QVERIFY(out.contains(rootTag));
        QVERIFY(out.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"));
        // The prefix w is bound at the root, so the added paragraph must not declare it again,
        // while urn:new is bound nowhere above and has to be declared on its own element.
        QVERIFY(!out.contains("<w:p xmlns"));
        QVERIFY(out.contains("<n:x xmlns:n=\"urn:new\"/>"));
        QCOMPARE(xmlTree(qdom(out)).count(QLatin1String("{urn:new}x[n:x]")), 1);
    }

    // The root start tag comes back from the part's own text: found after the prolog (the
    // declaration, comments, instructions) and decoded as the part is, so a "<name" in a
    // comment or an instruction is never taken for it, and a part in another encoding keeps its
    // root's characters and every namespace declaration of it.
    void rootTagAfterTheProlog_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("comment naming an element")
            << wordPart(kDeclaration + "<!-- converted from <old> format -->\n");
        // The comment holds a complete start tag of the same name, with a '>' inside quotes, so
        // neither the name nor the first bracket is enough to find the real root.
        QTest::newRow("comment holding a root tag")
            << wordPart(kDeclaration + "<!--<w:document xmlns:w=\"urn:old\" a='>'>-->");
        QTest::newRow("instruction holding a start tag")
            << wordPart(kDeclaration + "<?converter from <w:old a=\"1\"> to Word?>\r\n");
        QTest::newRow("comment and instruction without a declaration")
            << wordPart("<!-- <x> --><?p <y>?>\n\n");
        // The attribute value is the two-byte UTF-8 form of U+00E9, placed after a byte order mark
        // that is not part of the text.
        QTest::newRow("byte order mark and a comment")
            << wordPart("\xEF\xBB\xBF" + kDeclaration + "<!--<old>-->", " w:x=\"\xC3\xA9\"");
        QTest::newRow("ISO-8859-1")
            << wordPart("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<!-- <old> -->",
                        " w:name=\"Caf\xE9 \xBD\"", "Caf\xE9");
        // Byte 80 is the euro sign in windows-1252 but a control character in ISO-8859-1, so
        // decoding with the wrong one of the two shows up.
        QTest::newRow("windows-1252")
            << wordPart("<?xml version='1.0' encoding='windows-1252'?>", " w:price=\"5 \x80\"", "\x80");
        QTest::newRow("UTF-16 with a byte order mark")
            << utf16(wordPart(kDeclaration + "<!-- <old> -->", " w:x=\"\xC3\xA9\""), true);
        // Without a mark, the zero byte after each ASCII character is the clue to the encoding:
        // the part starts 3C 00 3F 00.
        QTest::newRow("UTF-16 without one") << utf16(wordPart(kDeclaration), false);
        QTest::newRow("UTF-16 big endian") << utf16(wordPart(kDeclaration), true, true);
    }
    void rootTagAfterTheProlog()
    {
        QFETCH(QByteArray, bytes);
        XmlDocument doc = compact(bytes);
        QVERIFY(!doc.documentElement().isNull());
        XmlElement body = doc.documentElement().firstChildElement();
        // The body changes while the root stays as parsed, so the root's tag may still be copied
        // although the tree is no longer the one in the bytes.
        body.appendChild(doc.createElementNS(kW, QStringLiteral("w:p")));
        QDomDocument reference = qdom(bytes);
        reference.documentElement().firstChildElement().appendChild(
            reference.createElementNS(kW, QStringLiteral("w:p")));
        QCOMPARE(xmlTree(doc), xmlTree(reference));
        // wordPart declares three prefixes; checking the count here keeps the later comparison
        // from passing on two empty lists.
        QVERIFY(rootDeclarations(bytes).size() == 3);
        for (const QByteArray& out : {serializeXml(doc, bytes), serializeXml(reference, bytes)}) {
            QDomDocument back;
            QString error;
            QVERIFY2(parseXml(out, &back, &error), qPrintable(error + QLatin1Char('\n') + QString::fromUtf8(out)));
            QCOMPARE(xmlTree(back), xmlTree(reference));
            QCOMPARE(rootDeclarations(out), rootDeclarations(bytes));
            // Output is declared as UTF-8 whatever the input encoding was. Parts without a
            // declaration are exempt, and so are the UTF-16 rows: the zero bytes between their
            // characters keep "<?xml" from being found in the raw bytes.
            QVERIFY(out.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"") || !bytes.contains("<?xml"));
        }
    }

    // Where the root cannot be copied (the part's root was empty, or the tree's root differs
    // from the one in the bytes), it is written from the tree, still with every declaration
    // of the part's root.
    void rootFromTheTreeKeepsItsDeclarations_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("change");
        // The root closes itself with "/>", so once it has a child its tag no longer fits as it
        // stands.
        const QByteArray empty = kDeclaration
            + "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
              "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
              "xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\" mc:Ignorable=\"w14\"/>";
        QTest::newRow("empty root given a child") << empty << 0;
        QTest::newRow("empty UTF-16 root given a child") << utf16(empty, true) << 0;
        // Codes 1 and 2 make the same call. Here w:x exists and is overwritten; in the next row it
        // is missing and gets added.
        QTest::newRow("root attribute changed") << wordPart(kDeclaration, " w:x=\"1\"") << 1;
        QTest::newRow("root attribute added") << wordPart(kDeclaration) << 2;
        QTest::newRow("root emptied") << wordPart(kDeclaration) << 3;
    }
    void rootFromTheTreeKeepsItsDeclarations()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, change);
        XmlDocument doc = compact(bytes);
        XmlElement root = doc.documentElement();
        QVERIFY(!root.isNull());
        // 0 adds a child, 1 and 2 set w:x, and anything else, here 3, empties the root.
        switch (change) {
        case 0:
            root.appendChild(doc.createElementNS(kW, QStringLiteral("w:body")));
            break;
        case 1:
        case 2:
            // The value contains characters that must be escaped, so the rebuilt tag is also
            // tested for quoting.
            root.setAttributeNS(kW, QStringLiteral("w:x"), QStringLiteral("2 & <3>"));
            break;
        default:
            // Each removal makes the next sibling the first child, so the loop ends when none is
            // left.
            while (root.hasChildNodes())
                root.removeChild(root.firstChild());
            break;
        }
        const QByteArray out = serializeXml(doc, bytes);
        QDomDocument back;
        QString error;
        QVERIFY2(parseXml(out, &back, &error), qPrintable(error + QLatin1Char('\n') + QString::fromUtf8(out)));
        QCOMPARE(xmlTree(back), xmlTree(doc));
        // Nothing in the tree uses w14 as a prefix, so a writer that declares only what it meets
        // in use would lose it.
        QCOMPARE(rootDeclarations(out), rootDeclarations(bytes));
    }

    // The tree of a part with a document type cannot come from parseXml; were the bytes given
    // all the same, its declaration and entity references are not copied with the root tag.
    void documentTypeOfTheParsedBytesStaysOut()
    {
        // The entity value and the comment in the document type both contain "<r>", which must not
        // be taken for the root. Expanded, the attribute reads v<r>, the value the second document
        // spells out with &lt;.
        const QByteArray parsed = "<?xml version=\"1.0\"?>\n<!DOCTYPE r [\n<!ENTITY e \"v<r>\">\n<!-- <r> -->\n]>\n"
                                  "<r xmlns:p=\"urn:p\" a=\"&e;\"><x/></r>";
        const XmlDocument doc = compact("<?xml version=\"1.0\"?>\n<r xmlns:p=\"urn:p\" a=\"v&lt;r>\"><x/></r>");
        QVERIFY(!doc.documentElement().isNull());
        const QByteArray out = serializeXml(doc, parsed);
        QDomDocument back;
        QString error;
        QVERIFY2(parseXml(out, &back, &error), qPrintable(error + QLatin1Char('\n') + QString::fromUtf8(out)));
        QCOMPARE(xmlTree(back), xmlTree(doc));
        // Without its document type the reference would be undefined and the output could not be
        // parsed.
        QVERIFY(!out.contains("&e;"));
        QCOMPARE(rootDeclarations(out), QStringList{QStringLiteral("p=urn:p")});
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
        // Filled beforehand, so the last check can show that a failed parse leaves the old content
        // in place.
        XmlDocument doc = compact("<kept/>");
        QString error;
        QVERIFY(!parseXml(bytes, doc, &error));
        // The message must go on after the expected prefix; the prefix alone is not enough.
        QVERIFY2(error.startsWith(prefix) && error.size() > prefix.size(), qPrintable(error));
        QCOMPARE(doc.documentElement().nodeName(), QStringLiteral("kept"));
    }

    void movingNodes()
    {
        XmlDocument doc = compact("<r><a><x/></a><b/>t</r>");
        XmlElement root = doc.documentElement();
        XmlElement a = root.firstChildElement();
        XmlElement b = a.nextSiblingElement();
        XmlElement x = a.firstChildElement();

        // Inserting a node that has a parent moves it.
        QCOMPARE(root.insertBefore(x, b), XmlNode(x));
        QVERIFY(!a.hasChildNodes());
        // In this notation {} holds the namespace, followed by the local name and the qualified
        // name in brackets. x now stands between a and b, and a is left empty.
        QCOMPARE(xmlTree(doc), QStringLiteral("<{}r[r] ><{}a[a] ></><{}x[x] ></><{}b[b] ></>[text:t]</>"));
        QCOMPARE(x.parentNode(), XmlNode(root));
        QCOMPARE(b.previousSibling(), XmlNode(x));

        // A removed node stays usable and can go back in.
        QCOMPARE(root.removeChild(a), XmlNode(a));
        QVERIFY(a.parentNode().isNull());
        QVERIFY(root.removeChild(a).isNull()); // no longer its child
        QCOMPARE(b.appendChild(a), XmlNode(a));
        QCOMPARE(xmlTree(doc), QStringLiteral("<{}r[r] ><{}x[x] ></><{}b[b] ><{}a[a] ></></>[text:t]</>"));
        QCOMPARE(root.lastChild().nodeValue(), QStringLiteral("t"));

        // Refused: a node into itself or its own descendant, a reference that is no child.
        QVERIFY(a.appendChild(b).isNull());
        QVERIFY(a.appendChild(a).isNull());
        // By now a is a child of b, so it cannot serve as a reference position directly under
        // root.
        QVERIFY(root.insertBefore(doc.createComment(QString()), a).isNull());
        // Refused calls must leave the tree exactly as it was, not half moved.
        QCOMPARE(xmlTree(doc), QStringLiteral("<{}r[r] ><{}x[x] ></><{}b[b] ><{}a[a] ></></>[text:t]</>"));

        // insertBefore with a null reference appends.
        XmlNode comment = root.insertBefore(doc.createComment(QStringLiteral("c")), XmlNode());
        QCOMPARE(root.lastChild(), comment);
    }

    // A discarded node leaves the tree with its descendants, and the nodes created next take their
    // place in memory: a rewrite that replaces every paragraph's text does not grow the document.
    void discardedNodesAreReused()
    {
        XmlDocument doc = compact("<r><a x=\"1\"><b>t</b><!--c--></a><d/></r>");
        XmlElement root = doc.documentElement();
        const XmlElement a = root.firstChildElement();
        XmlElement d = a.nextSiblingElement();
        const XmlElement b = a.firstChildElement();
        // Handles to the four nodes about to go: the element a, its child b, the text t and the
        // comment. They are kept only to compare identity with the nodes created later.
        const QList<XmlNode> discarded{a, b, b.firstChild(), b.nextSibling()};

        doc.discard(a);
        QCOMPARE(xmlTree(doc), QStringLiteral("<{}r[r] ><{}d[d] ></></>"));
        QCOMPARE(root.firstChild(), XmlNode(d));
        QVERIFY(d.previousSibling().isNull());

        // Four nodes of four different kinds, so a place can be taken over by a node of another
        // kind than the one it held.
        const QList<XmlNode> created{doc.createTextNode(QStringLiteral("n")),
                                     doc.createElementNS(QStringLiteral("urn:e"), QStringLiteral("e:e")),
                                     doc.createComment(QStringLiteral("m")),
                                     doc.createProcessingInstruction(QStringLiteral("p"), QStringLiteral("q"))};
        for (const XmlNode& node : created) {
            QVERIFY(discarded.contains(node));
            // A reused place must not bring along old links, children or attributes; the discarded
            // a had the attribute x.
            QVERIFY(node.parentNode().isNull() && node.nextSibling().isNull() && node.previousSibling().isNull());
            QVERIFY(!node.hasChildNodes());
            QCOMPARE(node.attributes().count(), 0);
        }
        // The four free places are used up, so the fifth node has to be a new one.
        QVERIFY(!discarded.contains(doc.createTextNode(QStringLiteral("fifth"))));
        for (const XmlNode& node : created)
            d.appendChild(node);
        QCOMPARE(xmlTree(doc), QStringLiteral("<{}r[r] ><{}d[d] >[text:n]<{urn:e}e[e:e] ></>[comment:m][pi:p q]</></>"));
        QCOMPARE(readBack(serializeXml(doc, QByteArray())), QStringLiteral("n"));
    }

    // Nothing happens to the document node, a null node or a node of another document.
    void discardLeavesWhatIsNotItsOwn()
    {
        XmlDocument doc = compact("<r><a/></r>");
        XmlDocument other = compact("<o><p/></o>");
        doc.discard(XmlNode());
        doc.discard(doc);
        // The handle belongs to the other document, so neither tree may change.
        doc.discard(other.documentElement().firstChild());
        QCOMPARE(xmlTree(doc), QStringLiteral("<{}r[r] ><{}a[a] ></></>"));
        QCOMPARE(xmlTree(other), QStringLiteral("<{}o[o] ><{}p[p] ></></>"));
    }

    void cloningAndAttributes()
    {
        XmlDocument doc = compact("<w:r xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
                                  "w:val=\"1\" plain=\"p\"><w:t>a</w:t><!--c--><w:t><![CDATA[b]]></w:t></w:r>");
        XmlElement run = doc.documentElement();
        QCOMPARE(run.attributeNS(kW, QStringLiteral("val")), QStringLiteral("1"));
        // attribute() looks up the name as written, prefix included, whereas attributeNS() goes by
        // namespace and local name. A bare "val" therefore matches neither here and yields the
        // given default.
        QCOMPARE(run.attribute(QStringLiteral("w:val")), QStringLiteral("1"));
        QCOMPARE(run.attribute(QStringLiteral("plain")), QStringLiteral("p"));
        QCOMPARE(run.attribute(QStringLiteral("val"), QStringLiteral("none")), QStringLiteral("none"));
        QCOMPARE(run.attributeNS(QString(), QStringLiteral("val"), QStringLiteral("none")), QStringLiteral("none"));
        QCOMPARE(run.text(), QStringLiteral("ab"));

        XmlElement shallow = run.cloneNode(false).toElement();
        QVERIFY(shallow.parentNode().isNull());
        QVERIFY(!shallow.hasChildNodes());
        // The namespace declaration is not counted as an attribute, which leaves w:val and plain.
        QCOMPARE(shallow.attributes().count(), 2);
        XmlElement deep = run.cloneNode(true).toElement();
        QCOMPARE(xmlTree(deep), xmlTree(run));

        // The same namespace and local name under another prefix is the same attribute.
        deep.setAttributeNS(kW, QStringLiteral("x:val"), QStringLiteral("2"));
        deep.setAttributeNS(kXml, QStringLiteral("xml:space"), QStringLiteral("preserve"));
        deep.firstChildElement().appendChild(doc.createTextNode(QStringLiteral("c")));
        // Two copied attributes plus xml:space make three, because x:val replaced w:val instead of
        // joining it.
        QCOMPARE(deep.attributes().count(), 3);
        QCOMPARE(deep.attributeNS(kW, QStringLiteral("val")), QStringLiteral("2"));
        QCOMPARE(deep.attributeNS(kXml, QStringLiteral("space")), QStringLiteral("preserve"));
        // The new text goes into the first w:t, after "a" and before the "b" of the second one.
        QCOMPARE(deep.text(), QStringLiteral("acb"));
        // Changes to the deep copy must reach neither the original nor the shallow copy.
        QCOMPARE(run.attributeNS(kW, QStringLiteral("val")), QStringLiteral("1"));
        QCOMPARE(shallow.attributes().count(), 2);
        QCOMPARE(run.text(), QStringLiteral("ab"));
    }

    void nodeKinds()
    {
        const XmlDocument doc = compact("<r xmlns=\"urn:d\">a<![CDATA[b]]><!--c--><?p d?><e/></r>");
        const XmlElement root = doc.documentElement();
        XmlNode node = root.firstChild();
        // CDATA also answers yes to isText(), so telling the two apart takes isCDATASection().
        QVERIFY(node.isText() && !node.isCDATASection());
        QCOMPARE(node.nodeName(), QStringLiteral("#text"));
        QVERIFY(node.localName().isNull());
        node = node.nextSibling();
        QVERIFY(node.isText() && node.isCDATASection());
        node = node.nextSibling();
        QVERIFY(node.isComment());
        node = node.nextSibling();
        QVERIFY(node.isProcessingInstruction());
        QCOMPARE(node.nodeName(), QStringLiteral("p"));
        QCOMPARE(node.nodeValue(), QStringLiteral("d"));
        // Steps over the text, CDATA, comment and instruction that come before e.
        QCOMPARE(root.firstChildElement().nodeName(), QStringLiteral("e"));
        QCOMPARE(root.firstChildElement().namespaceURI(), QStringLiteral("urn:d"));
        QVERIFY(isElement(root.firstChildElement(), QStringLiteral("urn:d"), "e"));
        QVERIFY(!isElement(root.firstChildElement(), QString(), "e"));
        QVERIFY(!isElement(root.firstChild(), QStringLiteral("urn:d"), "e"));
        // A null node is a valid argument, and calls on one give null results, so chains of
        // lookups need no check at each step.
        QVERIFY(!isElement(XmlNode(), QStringLiteral("urn:d"), "e"));
        QVERIFY(root.firstChildElement().nextSiblingElement().isNull());
        QVERIFY(XmlNode().toElement().isNull());
        QVERIFY(XmlNode().firstChild().isNull());
    }

    // Characters that XML 1.0 forbids would make the part unreadable: neither writer puts
    // them out, whatever a node holds.
    void forbiddenCharactersAreNeverWritten()
    {
        // U+0001, U+000B, U+FFFE and the lone surrogate D800 are forbidden; the tab and U+1F600
        // are allowed. The latter is a surrogate pair in UTF-16, so surrogates have to be judged
        // in pairs and not one by one. What remains is "ab", a tab and the emoji.
        const QString value = QStringLiteral("a") + QChar(0x01) + QChar(0x0B) + QChar(0xFFFE) + QChar(0xD800)
            + QStringLiteral("b\t\U0001F600");
        const QByteArray bytes = "<r a=\"\">x</r>";

        XmlDocument doc = compact(bytes);
        doc.documentElement().appendChild(doc.createTextNode(value));
        // readBack returns no attribute values, but a forbidden character left in this one would
        // make it report an error.
        doc.documentElement().setAttributeNS(QString(), QStringLiteral("a"), value);
        QCOMPARE(readBack(serializeXml(doc, bytes)), QStringLiteral("xab\t\U0001F600"));

        QDomDocument reference = qdom(bytes);
        reference.documentElement().appendChild(reference.createTextNode(value));
        QCOMPARE(readBack(serializeXml(reference, bytes)), QStringLiteral("xab\t\U0001F600"));
    }
};

MARLOVEX_TEST_MAIN(TestXmlDocument)
#include "tst_xmldocument.moc"

/*
 * Checks how DocxHandler reads the translatable texts of a Word package and writes translations
 * back. The usual path is a round trip: a package is built in memory or loaded as a fixture,
 * sources() lists its segments, rebuilt() puts translations in by position, and the result is
 * extracted again or examined as a DOM. Formatting inside a paragraph appears as numbered tags
 * such as <1>bold</1>, which the write-back turns into runs again. An empty translation, or a list
 * that ends early, leaves the original text in place.
 */
#include "DocxHandler.h"
#include "FormatRegistry.h"
#include "TestSupport.h"
#include "XmlFixtures.h"
#include "XmlHelpers.h"
#include "ZipArchive.h"

#include <QDomDocument>
#include <QElapsedTimer>
#include <QXmlStreamReader>
#include <QtTest>

using namespace Marlovex;

using TestSupport::rootDeclarations;

namespace {

// The DOM checks look elements up by namespace and local name, so they do not depend on the prefix
// a part uses.
const QString kWordNs = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
const QString kXmlNs = QStringLiteral("http://www.w3.org/XML/1998/namespace");
const QString kRelNs = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");

QByteArray fixture(const QString& name)
{
    return TestSupport::readFile(QStringLiteral(MARLOVEX_TEST_DATA_DIR "/") + name);
}

// Wraps raw XML in a part with the given root, "document" or "hdr" in these tests. The root
// declares the prefixes that the test bodies use; the caller must supply well-formed content.
QByteArray wordPart(const char* root, const QByteArray& body)
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:") + root
        + " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\""
          " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
          " xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\""
          " xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\">"
        + body + "</w:" + root + ">";
}

// A minimal Word package; extra entries are added as they are.
QByteArray package(const QByteArray& body, const QList<ZipEntry>& extra = {})
{
    QList<ZipEntry> entries;
    entries.append({QStringLiteral("[Content_Types].xml"),
                    "<?xml version=\"1.0\"?><Types "
                    "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                    "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>"});
    // The body goes in unescaped, and the extra entries follow it. Properties parts passed as
    // extras therefore stand after the document in the package.
    entries.append({QStringLiteral("word/document.xml"), wordPart("document", "<w:body>" + body + "</w:body>")});
    entries.append(extra);
    return ZipArchive::write(entries);
}

QList<ZipEntry> entriesOf(const QByteArray& data)
{
    QList<ZipEntry> entries;
    ZipArchive::read(data, &entries, nullptr);
    return entries;
}

// A missing entry and an empty one both give an empty array, which is how imagesListedAndReplaced
// checks that a file has gone.
QByteArray entryData(const QByteArray& data, const QString& name)
{
    const QList<ZipEntry> entries = entriesOf(data);
    const int index = ZipArchive::indexOf(entries, name);
    return index < 0 ? QByteArray() : entries.at(index).data;
}

// A failed extraction comes back as a single "error: ..." text, so a comparison with the expected
// list fails and shows the reason in the log.
QStringList sources(const QByteArray& data)
{
    QList<Segment> segments;
    QString error;
    if (!DocxHandler().extract(data, &segments, &error))
        return {QStringLiteral("error: ") + error};
    QStringList result;
    for (const Segment& segment : segments)
        result << segment.source;
    return result;
}

// Joins location and text, as in "footer1:Footer text", for tests that care which part a segment
// came from.
QStringList locatedSources(const QByteArray& data)
{
    QList<Segment> segments;
    DocxHandler().extract(data, &segments, nullptr);
    QStringList result;
    for (const Segment& segment : segments)
        result << segment.location + QLatin1Char(':') + segment.source;
    return result;
}

// A failure is logged and the result stays empty, so the comparison that follows in the calling
// test fails too.
QByteArray rebuilt(const QByteArray& data, const QStringList& translations)
{
    QByteArray out;
    QString error;
    if (!DocxHandler().build(data, translations, &out, &error))
        qWarning() << "build failed:" << error;
    return out;
}

QDomDocument documentDom(const QByteArray& packageData)
{
    QDomDocument doc;
    parseXml(entryData(packageData, QStringLiteral("word/document.xml")), &doc, nullptr);
    return doc;
}

// The first paragraph in document order. Without any paragraph the element is null, and childNames
// then returns an empty list.
QDomElement firstParagraph(QDomDocument doc)
{
    return doc.elementsByTagNameNS(kWordNs, QStringLiteral("p")).item(0).toElement();
}

// Local names of the paragraph's children, without the paragraph properties.
QStringList childNames(const QDomElement& element)
{
    QStringList names;
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        if (child.localName() != QLatin1String("pPr"))
            names << child.localName();
    }
    return names;
}

const char* const kBold = "<w:rPr><w:b/></w:rPr>";
const char* const kItalic = "<w:rPr><w:i/></w:rPr>";

// The text is inserted as raw XML, which lets a test pass an entity reference such as &e;.
// xml:space="preserve" keeps blanks at the edges, on which many expected texts depend.
QByteArray run(const QByteArray& text, const QByteArray& props = {})
{
    return "<w:r>" + props + "<w:t xml:space=\"preserve\">" + text + "</w:t></w:r>";
}

// Every paragraph made here starts with properties; childNames leaves them out, so expected child
// lists name the content alone.
QByteArray para(const QByteArray& content)
{
    return "<w:p><w:pPr><w:jc w:val=\"left\"/></w:pPr>" + content + "</w:p>";
}



// A document part as Word writes it (prefixes that only mc:Ignorable names), after `prolog`.
QByteArray ignorableDocument(const QByteArray& prolog, const QByteArray& body)
{
    // The root carries four namespace declarations: w, mc, w14 and wp14. The last two are named by
    // mc:Ignorable alone, so losing them would leave that attribute pointing at undeclared
    // prefixes; rootTagAfterTheProlog counts all four.
    return prolog
        + "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
          "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
          "xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\" "
          "xmlns:wp14=\"http://schemas.microsoft.com/office/word/2010/wordprocessingDrawing\" "
          "mc:Ignorable=\"w14 wp14\"><w:body>"
        + body + "</w:body></w:document>";
}

// The package with this document part and a content-type part.
QByteArray packageWithDocument(const QByteArray& document)
{
    // Takes the document bytes as they are, prolog and encoding included, whereas package() writes
    // its own UTF-8 declaration and root.
    return ZipArchive::write({{QStringLiteral("[Content_Types].xml"),
                               "<?xml version=\"1.0\"?><Types "
                               "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
                              {QStringLiteral("word/document.xml"), document}});
}

// The UTF-8 part in ISO-8859-1, its declaration naming that encoding.
QByteArray latin1(const QByteArray& utf8)
{
    // Characters outside Latin-1 would be lost here, so the input must keep to that range. The
    // declaration is plain ASCII and can still be replaced as bytes after the conversion.
    QByteArray out = QString::fromUtf8(utf8).toLatin1();
    out.replace("encoding=\"UTF-8\"", "encoding=\"ISO-8859-1\"");
    return out;
}

// The UTF-8 part in UTF-16 with a byte order mark, its declaration naming UTF-16.
QByteArray utf16(const QByteArray& utf8)
{
    // The declaration is changed before the conversion, since the one-byte pattern would not be
    // found among two-byte units.
    const QString text = QString::fromUtf8(QByteArray(utf8).replace("encoding=\"UTF-8\"", "encoding=\"UTF-16\""));
    // The mark announces little-endian order, while the units are copied in the order of the host,
    // so the two agree on a little-endian machine. size() counts 16-bit units, hence the factor of
    // 2.
    return QByteArray("\xFF\xFE", 2) + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

const QByteArray kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

} // namespace

class TestDocxHandler : public QObject
{
    Q_OBJECT

private slots:
    void identityAndRegistry();
    void extractsEveryPlaceInOrder();
    void headerWithoutBody();
    void rebuildWithoutTranslationsKeepsEveryEntry();
    void translationsGoIntoEveryPart();
    void paragraphText_data();
    void paragraphText();
    void writeBack_data();
    void writeBack();
    void breaksComeBackAsElements();
    void hyphensStayInPlace();
    void reorderedTagsMoveTheHyperlink();
    void containerUsedTwice();
    void nonTextContentStays();
    void newTextTakesThePrefixOfItsRun_data();
    void newTextTakesThePrefixOfItsRun();
    void paragraphInsideReplacedRun_data();
    void paragraphInsideReplacedRun();
    void properties_data();
    void properties();
    void propertyTranslationIsLiteral();
    void forbiddenCharactersNeverBreakTheFile_data();
    void forbiddenCharactersNeverBreakTheFile();
    void rootTagAfterTheProlog_data();
    void rootTagAfterTheProlog();
    void failures_data();
    void failures();
    void imagesListedAndReplaced();
};

void TestDocxHandler::identityAndRegistry()
{
    // The last suffix decides, whatever its case: "Report.final.DOCX" is a Word document.
    const FormatHandler* handler = FormatRegistry::forFile(QStringLiteral("Report.final.DOCX"));
    QVERIFY(handler);
    QCOMPARE(handler->id(), QStringLiteral("docx"));
    QCOMPARE(handler->displayName(), QStringLiteral("Word document"));
    // Both lookups must return the same object, not just an equal one.
    QCOMPARE(FormatRegistry::byId(QStringLiteral("docx")), handler);
    // static_cast does not check the type; the id compared above is what vouches for it.
    QVERIFY(!static_cast<const PackageFormatHandler*>(handler)->isOpenDocument());
    QVERIFY(FormatRegistry::openFileFilter().contains(QStringLiteral("Word document (*.docx)")));
}

void TestDocxHandler::extractsEveryPlaceInOrder()
{
    // The body comes first, with a text box after the paragraph that hosts it, then footer,
    // footnotes and header, then the core and custom properties. Other tests build on this order:
    // the sentence with the link is the second segment.
    const QStringList expected{
        QStringLiteral("document:Annual report"),
        QStringLiteral("document:Plain <1>bold</1> <2>italic</2> and a <3>link</3> here."),
        QStringLiteral("document:Cell text"),
        QStringLiteral("document:Box host"),
        QStringLiteral("document:Text box text"),
        QStringLiteral("document:Picture"),
        QStringLiteral("footer1:Footer text"),
        QStringLiteral("footnotes:Footnote text"),
        QStringLiteral("header1:Header text"),
        QStringLiteral("properties/description:Figures of the third quarter"),
        QStringLiteral("properties/keywords:sales"),
        QStringLiteral("properties/subject:Sales figures"),
        QStringLiteral("properties/title:Quarterly report"),
        QStringLiteral("properties/Department:Sales department"),
    };
    QCOMPARE(locatedSources(fixture(QStringLiteral("report.docx"))), expected);
}

void TestDocxHandler::headerWithoutBody()
{
    // The package has no word/document.xml, yet its headers are read. Names sort as text, so
    // header10 comes before header2, and "Header3.xml" is passed over because case counts.
    const QByteArray data = ZipArchive::write(
        {{QStringLiteral("word/header2.xml"), wordPart("hdr", para(run("Top")))},
         {QStringLiteral("word/header10.xml"), wordPart("hdr", para(run("Ten")))},
         {QStringLiteral("word/Header3.xml"), wordPart("hdr", para(run("ignored")))}});
    QCOMPARE(locatedSources(data), (QStringList{"header10:Ten", "header2:Top"}));
    // Translations follow the extraction order: the empty first one leaves "Ten" alone and the
    // second goes to header2.
    QCOMPARE(sources(rebuilt(data, {QString(), QStringLiteral("Oben")})), (QStringList{"Ten", "Oben"}));
}

void TestDocxHandler::rebuildWithoutTranslationsKeepsEveryEntry()
{
    const QByteArray data = fixture(QStringLiteral("report.docx"));
    // An empty list and a list of two empty strings both mean that nothing is translated, even
    // though the document has more segments than either covers.
    const QList<QStringList> runs{{}, {QString(), QString()}};
    for (const QStringList& translations : runs) {
        const QList<ZipEntry> before = entriesOf(data);
        const QList<ZipEntry> after = entriesOf(rebuilt(data, translations));
        QCOMPARE(after.size(), before.size());
        for (int i = 0; i < before.size(); ++i) {
            QCOMPARE(after[i].name, before[i].name);
            // Bytes are compared, not parsed content: an untouched part must not even be written
            // anew with a different layout.
            QVERIFY2(after[i].data == before[i].data, qPrintable(before[i].name));
        }
    }
}

void TestDocxHandler::translationsGoIntoEveryPart()
{
    const QByteArray data = fixture(QStringLiteral("report.docx"));
    const QStringList source = sources(data);
    QStringList translations;
    // toUpper() leaves tags such as <1> as they are, since they hold no letters, so the upper-case
    // texts remain valid translations.
    for (const QString& text : source)
        translations << text.toUpper();
    // One entry more than there are segments: the build must ignore it, and it is taken off again
    // before the comparison.
    translations << QStringLiteral("beyond the last segment");

    const QByteArray out = rebuilt(data, translations);
    translations.removeLast();
    QCOMPARE(sources(out), translations);

    // Only the header changes: every other part keeps its bytes.
    QStringList headerOnly(source.size());
    // The list starts with one null string per segment, so setting a single entry translates that
    // segment and no other.
    headerOnly[source.indexOf(QStringLiteral("Header text"))] = QStringLiteral("Kopfzeile");
    const QList<ZipEntry> before = entriesOf(data);
    const QList<ZipEntry> after = entriesOf(rebuilt(data, headerOnly));
    QCOMPARE(after.size(), before.size());
    for (int i = 0; i < before.size(); ++i) {
        QCOMPARE(after[i].name, before[i].name);
        // Works in both directions: the header part has to differ, and every other part has to be
        // identical.
        QCOMPARE(after[i].data == before[i].data, before[i].name != QLatin1String("word/header1.xml"));
    }
    QStringList expected = source;
    expected[source.indexOf(QStringLiteral("Header text"))] = QStringLiteral("Kopfzeile");
    QCOMPARE(sources(ZipArchive::write(after)), expected);
}

void TestDocxHandler::paragraphText_data()
{
    // The formatting of the first run is the base and gets no tag. Other formattings are numbered
    // in the order in which they first appear.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("drawing only") << para("<w:r><w:drawing/></w:r>") << QStringList();
    // A paragraph of nothing but blanks, tabs and breaks gives no segment, so "next" becomes the
    // first one.
    QTest::newRow("blank, tab and break only")
        << para(run("  ") + "<w:r><w:tab/><w:br/></w:r>") + para(run("next")) << QStringList{"next"};
    // Three runs with equal properties read as one text; an editor may split a word anywhere.
    QTest::newRow("split runs of one formatting")
        << para(run("One ", kBold) + run("para", kBold) + run("graph", kBold)) << QStringList{"One paragraph"};
    QTest::newRow("bold word inside plain text")
        << para(run("plain ") + run("bold word", kBold) + run(" plain")) << QStringList{"plain <1>bold word</1> plain"};
    QTest::newRow("blank between two formatted words")
        << para(run("An ") + run("annual", kBold) + run(" ") + run("report", kItalic))
        << QStringList{"An <1>annual</1> <2>report</2>"};
    // The base is not always plain text. Here it is bold, so the italic word is the one in a tag
    // and the closing bold run needs none.
    QTest::newRow("first bold run is the base")
        << para(run("Bold ", kBold) + run("italic", kItalic) + run(" bold", kBold))
        << QStringList{"Bold <1>italic</1> bold"};
    // The run in the link is formatted like its surroundings but still gets a tag, because the
    // translation must be able to say which words belong to the link.
    QTest::newRow("hyperlink has its own tag")
        << para(run("see ") + "<w:hyperlink r:id=\"rId9\">" + run("here") + "</w:hyperlink>" + run(" now"))
        << QStringList{"see <1>here</1> now"};
    QTest::newRow("equal formatting shares a tag")
        << para(run("a ") + run("b", kBold) + run(" c ") + run("d", kBold)) << QStringList{"a <1>b</1> c <1>d</1>"};
    // Inserted text gets a tag for its container, as a link does. Deleted text is skipped even
    // where it stands in an ordinary w:t element.
    QTest::newRow("deleted text is left out, inserted text is read")
        << para(run("keep ") + "<w:del><w:r><w:delText>gone</w:delText></w:r><w:r><w:t>gone</w:t></w:r></w:del>"
                + "<w:ins>" + run("new") + "</w:ins>")
        << QStringList{"keep <1>new</1>"};
    // A tab element gives \t; a carriage return, a plain break and a text-wrapping break each give
    // \n.
    QTest::newRow("tabs and breaks")
        << para("<w:r><w:t>a</w:t><w:tab/><w:t>b</w:t><w:cr/><w:t>c</w:t><w:br/><w:t>d</w:t>"
                "<w:br w:type=\"textWrapping\"/><w:t>e</w:t></w:r>")
        << QStringList{"a\tb\nc\nd\ne"};
    // A page break leaves no character behind, so the two runs join as "before after" with the
    // blank that the second run brings along.
    QTest::newRow("page break adds nothing")
        << para(run("before") + "<w:r><w:br w:type=\"page\"/></w:r>" + run(" after")) << QStringList{"before after"};
    // The field instruction PAGE is not text for translation, while the field's last result, 3,
    // is.
    QTest::newRow("fields and symbols add nothing")
        << para("<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText>PAGE</w:instrText></w:r>"
                "<w:r><w:t>3</w:t><w:sym w:char=\"F020\"/></w:r>")
        << QStringList{"3"};
    // The host paragraph is read to its end first ("host end"), then the box inside it. Choice and
    // fallback hold the same box, and reading both would offer the text twice.
    QTest::newRow("text box read once from the choice, after its host")
        << para(run("host ") + "<w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing><w:txbxContent>"
                + para(run("in the box")) + "</w:txbxContent></w:drawing></mc:Choice><mc:Fallback><w:pict>"
                + para(run("in the box")) + "</w:pict></mc:Fallback></mc:AlternateContent></w:r>" + run("end"))
                + para(run("after"))
        << QStringList{"host end", "in the box", "after"};
    QTest::newRow("runs of the fallback are not read")
        << para(run("a") + "<mc:AlternateContent><mc:Choice>" + run("b") + "</mc:Choice><mc:Fallback>" + run("c")
                + "</mc:Fallback></mc:AlternateContent>")
        << QStringList{"a<1>b</1>"};
    // The two hyphen elements become U+2011 and U+00AD. The soft hyphen sits in a bold run of its
    // own, which joins its bold neighbours under one tag.
    QTest::newRow("non-breaking and soft hyphens")
        << para("<w:r><w:t>e</w:t><w:noBreakHyphen/><w:t>mail</w:t></w:r>" + run(" help", kBold)
                + "<w:r><w:rPr><w:b/></w:rPr><w:softHyphen/></w:r>" + run("desk", kBold))
        << QStringList{"e\u2011mail<1> help\u00addesk</1>"};
    // A run without text still yields <1></1>, so tag numbers depend on the runs present and not
    // on their text.
    QTest::newRow("empty text run still opens its tag")
        << para(run("x") + run("", kBold)) << QStringList{"x<1></1>"};
}

void TestDocxHandler::paragraphText()
{
    QFETCH(QByteArray, body);
    QFETCH(QStringList, expected);
    QCOMPARE(sources(package(body)), expected);
}

void TestDocxHandler::writeBack_data()
{
    // "expected" is what a second extraction reads from the first paragraph, and "runs" lists the
    // local names of that paragraph's children after the build.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("translation");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QStringList>("runs");

    QTest::newRow("split runs become one")
        << para(run("One ", kBold) + run("para", kBold) + run("graph", kBold)) << QStringLiteral("Ein Absatz")
        << QStringLiteral("Ein Absatz") << QStringList{"r"};
    // \r\n counts as one break, so the text reads back with a single \n.
    QTest::newRow("tabs, breaks and carriage returns")
        << para(run("a b")) << QStringLiteral("x\ty\r\nz") << QStringLiteral("x\ty\nz") << QStringList{"r"};
    QTest::newRow("edge blanks survive")
        << para(run("a ") + run("b", kBold) + run(" c")) << QStringLiteral("  x <1> y </1> z  ")
        << QStringLiteral("  x <1> y </1> z  ") << QStringList{"r", "r", "r"};
    // The source has no tag 7, so the marks vanish and "y" is written in the base formatting. The
    // pieces "x ", "y", " " and "z" each become a run, four in all.
    QTest::newRow("unknown tag takes the base formatting")
        << para(run("a ") + run("b", kBold) + run(" c")) << QStringLiteral("x <7>y</7> <1>z</1>")
        << QStringLiteral("x y <1>z</1>") << QStringList{"r", "r", "r", "r"};
    // The source reads "\ntext". The translation lacks the leading break, and the build puts it
    // back.
    QTest::newRow("leading break of the source is kept")
        << para("<w:r><w:br/><w:t>text</w:t></w:r>") << QStringLiteral("Text") << QStringLiteral("\nText")
        << QStringList{"r"};
    // With nothing between the tags no run is written and the paragraph no longer gives a segment.
    // The bookmark is not text and stays.
    QTest::newRow("tags only remove the text")
        << para(run("a") + run("b", kBold) + "<w:bookmarkStart w:id=\"1\" w:name=\"m\"/>")
        << QStringLiteral("<1></1>") << QString() << QStringList{"bookmarkStart"};
    // The new text goes in where the first text run stood, so all of it ends up before the
    // drawing, whose run is kept.
    QTest::newRow("text after a drawing moves before it")
        << para(run("a") + "<w:r><w:drawing/></w:r>" + run("b")) << QStringLiteral("b a") << QStringLiteral("b a")
        << QStringList{"r", "r"};
    QTest::newRow("page break stays after the new text")
        << para(run("before") + "<w:r><w:br w:type=\"page\"/></w:r>" + run(" after"))
        << QStringLiteral("vorher nachher") << QStringLiteral("vorher nachher") << QStringList{"r", "r"};
    // U+000B is treated as a line break before the leading break is compared, so the result has
    // one break and not two.
    QTest::newRow("vertical tab of a pasted break counts as the leading break")
        << para("<w:r><w:br/><w:t>text</w:t></w:r>") << QStringLiteral("\u000BText") << QStringLiteral("\nText")
        << QStringList{"r"};
    // The tagged text goes back into the existing w:ins element, and the deleted run stays where
    // it was.
    QTest::newRow("inserted text is rewritten, deleted text kept")
        << para(run("a ") + "<w:ins>" + run("b") + "</w:ins><w:del><w:r><w:delText>c</w:delText></w:r></w:del>")
        << QStringLiteral("x <1>y</1>") << QStringLiteral("x <1>y</1>") << QStringList{"r", "ins", "del"};
}

void TestDocxHandler::writeBack()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, translation);
    QFETCH(QString, expected);
    QFETCH(QStringList, runs);

    // The second paragraph shows that the translations stay in step: "Weiter" must reach it
    // whatever becomes of the first one.
    const QByteArray out = rebuilt(package(body + para(run("next"))), {translation, QStringLiteral("Weiter")});
    // An empty expected text means that the first paragraph has dropped out of the segments.
    const QStringList all = expected.isEmpty() ? QStringList{"Weiter"} : QStringList{expected, "Weiter"};
    QCOMPARE(sources(out), all);

    const QDomElement paragraph = firstParagraph(documentDom(out));
    QCOMPARE(childNames(paragraph), runs);
    // Text nodes directly under the paragraph would be stray characters outside any run.
    for (QDomNode child = paragraph.firstChild(); !child.isNull(); child = child.nextSibling())
        QVERIFY(child.isElement());
    // Every new text element keeps its blanks.
    const QDomNodeList texts = paragraph.elementsByTagNameNS(kWordNs, QStringLiteral("t"));
    // Without this attribute a reader may trim the blanks at the edges, and "x " followed by "y"
    // would run together.
    for (int i = 0; i < texts.size(); ++i)
        QCOMPARE(texts.item(i).toElement().attributeNS(kXmlNs, QStringLiteral("space")), QStringLiteral("preserve"));
}

// The text, tab and break elements of a translation are named with the prefix their run has, so
// that a part with Word's namespace as the default one (or under another prefix) gets no
// declaration on each of them.
void TestDocxHandler::newTextTakesThePrefixOfItsRun_data()
{
    QTest::addColumn<QByteArray>("prefix");
    QTest::newRow("default namespace") << QByteArray();
    QTest::newRow("another prefix") << QByteArray("o:");
}

void TestDocxHandler::newTextTakesThePrefixOfItsRun()
{
    QFETCH(QByteArray, prefix);
    // The prefix is passed with its colon, so "o:" loses one character to give xmlns:o, and an
    // empty prefix gives a plain xmlns.
    const QByteArray declaration = prefix.isEmpty() ? QByteArray("xmlns") : "xmlns:" + prefix.chopped(1);
    const auto open = [&prefix](const char* name) { return "<" + prefix + name + ">"; };
    const auto close = [&prefix](const char* name) { return "</" + prefix + name + ">"; };
    QByteArray document = "<" + prefix + "document " + declaration + "=\"" + kWordNs.toUtf8() + "\">" + open("body");
    for (const char* text : {"one", "two"})
        document += open("p") + open("r") + open("t") + text + close("t") + close("r") + close("p");
    document += close("body") + close("document");
    const QByteArray data = ZipArchive::write({{QStringLiteral("word/document.xml"), document}});

    // Holds a tab and a break so that the build has to create elements beyond those the source
    // contains.
    const QByteArray out = rebuilt(data, {QStringLiteral("eins\tx\ny"), QStringLiteral("zwei")});
    QCOMPARE(sources(out), (QStringList{"eins\tx\ny", "zwei"}));
    const QByteArray part = entryData(out, QStringLiteral("word/document.xml"));
    // The one permitted xmlns is that of the root; a second would mean that a new element carries
    // its own declaration.
    QCOMPARE(part.count("xmlns"), 1);
    QVERIFY2(part.contains("<" + prefix + "tab/>") && part.contains("<" + prefix + "br/>"), part.constData());
}

// Only a damaged part holds a paragraph inside a run's text or properties. Such a paragraph is
// read in turn although the rewrite of the outer paragraph has taken the run out, and the build
// reads what the extraction read.
void TestDocxHandler::paragraphInsideReplacedRun_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("extracted");
    QTest::addColumn<QStringList>("written");

    // The text element also yields the text of the paragraph inside it, hence "outerinner".
    // Replacing the outer run removes the inner paragraph, so translation B has no place in the
    // result, yet it is used up and C still goes to "next".
    QTest::newRow("inside a text element")
        << para("<w:r><w:t>outer" + para(run("inner")) + "</w:t></w:r>") << QStringList{"outerinner", "inner", "next"}
        << QStringList{"A", "C"};
    // The properties are copied into the new run together with the paragraph they hold, so "inner"
    // survives untranslated.
    QTest::newRow("inside the run properties")
        << para("<w:r><w:rPr>" + para(run("inner")) + "</w:rPr><w:t>outer</w:t></w:r>")
        << QStringList{"outer", "inner", "next"} << QStringList{"A", "inner", "C"};
}

void TestDocxHandler::paragraphInsideReplacedRun()
{
    QFETCH(QByteArray, body);
    QFETCH(QStringList, extracted);
    QFETCH(QStringList, written);

    const QByteArray data = package(body + para(run("next")));
    QCOMPARE(sources(data), extracted);
    QByteArray out;
    QString error;
    QList<Segment> read;
    // The last argument receives the segments that the build itself read. They must equal the
    // extracted ones, because translations are matched by position alone.
    QVERIFY2(DocxHandler().buildWithImages(data, {"A", "B", "C"}, {}, &out, &error, &read), qPrintable(error));
    QStringList readSources;
    for (const Segment& segment : std::as_const(read))
        readSources << segment.source;
    QCOMPARE(readSources, extracted);
    QCOMPARE(sources(out), written);
}

void TestDocxHandler::breaksComeBackAsElements()
{
    const QByteArray body = para("<w:r><w:rPr><w:b/></w:rPr><w:t>a</w:t><w:cr/><w:t>b</w:t></w:r>");
    QCOMPARE(sources(package(body)), QStringList{"a\nb"});
    // The trailing \r\n must give one closing break. The source used w:cr, but new breaks are
    // written as w:br.
    const QByteArray out = rebuilt(package(body), {QStringLiteral("x\ny\tz\r\n")});
    const QDomElement paragraph = firstParagraph(documentDom(out));
    QCOMPARE(childNames(paragraph), QStringList{"r"});
    const QDomElement newRun = paragraph.firstChildElement(QStringLiteral("r"), kWordNs);
    // The run keeps its properties in front, and each tab or break splits the text into separate
    // w:t elements.
    QCOMPARE(childNames(newRun), (QStringList{"rPr", "t", "br", "t", "tab", "t", "br"}));
    QCOMPARE(newRun.text(), QStringLiteral("xyz"));
}

void TestDocxHandler::hyphensStayInPlace()
{
    // Made by LibreOffice from hyphens.fodt.
    const QByteArray data = fixture(QStringLiteral("hyphens.docx"));
    const QStringList source{"Send an e\u2011mail to the help\u00addesk.",
                             "A <1>well\u2011known</1> term, hyphen\u00adated twice: re\u2011en\u00adter."};
    QCOMPARE(sources(data), source);

    const QStringList translations{"Schick eine E\u2011Mail an den Help\u00addesk.",
                                   "Ein <1>viel\u2011zitierter</1> Be\u00adgriff."};
    const QByteArray out = rebuilt(data, translations);
    QCOMPARE(sources(out), translations);

    const QDomNodeList paragraphs = documentDom(out).elementsByTagNameNS(kWordNs, QStringLiteral("p"));
    const QDomElement first = paragraphs.item(0).toElement();
    QCOMPARE(childNames(first), QStringList{"r"});
    // Each hyphen character is turned back into its element and splits the text around it, so two
    // hyphens give three text elements.
    QCOMPARE(childNames(first.firstChildElement(QStringLiteral("r"), kWordNs)),
             (QStringList{"rPr", "t", "noBreakHyphen", "t", "softHyphen", "t"}));
    const QDomElement second = paragraphs.item(1).toElement();
    QCOMPARE(childNames(second), (QStringList{"r", "r", "r"}));
    QStringList runs;
    for (QDomElement r = second.firstChildElement(QStringLiteral("r"), kWordNs); !r.isNull();
         r = r.nextSiblingElement(QStringLiteral("r"), kWordNs))
        runs << childNames(r).join(QLatin1Char(' '));
    // One run for each tagged or untagged stretch: "Ein ", the word in <1>, and the rest with its
    // soft hyphen.
    QCOMPARE(runs, (QStringList{"rPr t", "rPr t noBreakHyphen t", "rPr t softHyphen t"}));
    // text() collects characters only, and the hyphens are elements now, so the words appear
    // without them.
    QCOMPARE(second.text(), QStringLiteral("Ein vielzitierter Begriff."));
}

void TestDocxHandler::reorderedTagsMoveTheHyperlink()
{
    const QByteArray data = fixture(QStringLiteral("report.docx"));
    // The first entry stays null, so the heading is left alone; index 1 is the sentence with two
    // formatted words and the link.
    QStringList translations(2);
    translations[1] = QStringLiteral("<3>Verweis</3> zuerst, <1>fett</1> <2>kursiv</2>.");
    const QByteArray out = rebuilt(data, translations);

    const QDomNodeList paragraphs = documentDom(out).elementsByTagNameNS(kWordNs, QStringLiteral("p"));
    const QDomElement paragraph = paragraphs.item(1).toElement();
    const QDomElement link = paragraph.firstChildElement(QStringLiteral("hyperlink"), kWordNs);
    QVERIFY(!link.isNull());
    // The link element itself has moved, with its relationship id; a new one without the id would
    // lead nowhere.
    QCOMPARE(link.attributeNS(kRelNs, QStringLiteral("id")), QStringLiteral("rId2"));
    QCOMPARE(link.text(), QStringLiteral("Verweis"));
    QCOMPARE(childNames(paragraph).first(), QStringLiteral("hyperlink"));
    // The link must be moved and not copied.
    QCOMPARE(paragraph.elementsByTagNameNS(kWordNs, QStringLiteral("hyperlink")).size(), 1);
    // The footnote reference keeps its run.
    QCOMPARE(paragraph.elementsByTagNameNS(kWordNs, QStringLiteral("footnoteReference")).size(), 1);
    QCOMPARE(paragraph.text(), QStringLiteral("Verweis zuerst, fett kursiv."));

    // The relationship that the link names is untouched.
    QCOMPARE(entryData(out, QStringLiteral("word/_rels/document.xml.rels")),
             entryData(data, QStringLiteral("word/_rels/document.xml.rels")));
}

void TestDocxHandler::containerUsedTwice()
{
    const QByteArray body =
        para(run("a ") + "<w:hyperlink r:id=\"rId1\">" + run("link") + "</w:hyperlink>" + run(" b"));
    // The translation uses tag 1 twice, but there is one link element to fill. Both pieces go into
    // it at the place of the first, so the text reads "xz y " rather than "x y z".
    const QByteArray out = rebuilt(package(body), {QStringLiteral("<1>x</1> y <1>z</1>")});
    const QDomElement paragraph = firstParagraph(documentDom(out));
    QCOMPARE(childNames(paragraph), (QStringList{"hyperlink", "r"}));
    QCOMPARE(paragraph.firstChildElement(QStringLiteral("hyperlink"), kWordNs).text(), QStringLiteral("xz"));
    QCOMPARE(paragraph.text(), QStringLiteral("xz y "));
}

void TestDocxHandler::nonTextContentStays()
{
    // A content control: the new run goes inside its content, its properties stay.
    const QByteArray body = para(run("a ") + "<w:sdt><w:sdtPr><w:alias w:val=\"x\"/></w:sdtPr><w:sdtContent>"
                                 + run("ctl", kBold) + "</w:sdtContent></w:sdt>"
                                 + "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>");
    const QByteArray data = package(body);
    QCOMPARE(sources(data), QStringList{"a <1>ctl</1>"});
    const QByteArray out = rebuilt(data, {QStringLiteral("<1>Feld</1> b")});
    QCOMPARE(sources(out), QStringList{"<1>Feld</1> b"});
    const QDomElement paragraph = firstParagraph(documentDom(out));
    // The content control moves to the front with its tag, the run for " b" follows, and the field
    // run, which holds no text, stays at the end.
    QCOMPARE(childNames(paragraph), (QStringList{"sdt", "r", "r"}));
    const QDomElement sdt = paragraph.firstChildElement(QStringLiteral("sdt"), kWordNs);
    QCOMPARE(childNames(sdt), (QStringList{"sdtPr", "sdtContent"}));
    QCOMPARE(paragraph.elementsByTagNameNS(kWordNs, QStringLiteral("fldChar")).size(), 1);
    // The run inside the control is new but has taken over the bold property of the run it
    // replaces.
    QCOMPARE(sdt.elementsByTagNameNS(kWordNs, QStringLiteral("b")).size(), 1);
}

void TestDocxHandler::properties_data()
{
    QTest::addColumn<QByteArray>("core");
    QTest::addColumn<QByteArray>("custom");
    QTest::addColumn<QStringList>("expected");

    const QByteArray coreHead = "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/"
                                "metadata/core-properties\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
                                "xmlns:dcterms=\"http://purl.org/dc/terms/\">";
    const QByteArray customHead =
        "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/custom-properties\" "
        "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">";
    // Subject and category are offered. A title of digits, a hexadecimal number between blanks and
    // a mail address hold nothing to translate, and the creator and the creation date are not
    // offered at all.
    QTest::newRow("core")
        << coreHead + "<dc:title>2024</dc:title><dc:subject>Quarterly report</dc:subject><dc:creator>Anna</dc:creator>"
                      "<cp:category>Finance</cp:category><dcterms:created>2024-01-01</dcterms:created>"
                      "<cp:keywords> 0x1F </cp:keywords><dc:description>mail@example.org</dc:description>"
                      "</cp:coreProperties>"
        << QByteArray() << QStringList{"properties/subject:Quarterly report", "properties/category:Finance"};
    // _PID_HLINKS is skipped, and so are integer and bstr values. Of two lpwstr values in one
    // property the last counts ("New client"). A value that is just a link is left out, but a
    // sentence with a link in it is kept.
    QTest::newRow("custom")
        << QByteArray()
        << customHead + "<property name=\"_PID_HLINKS\"><vt:lpwstr>Hidden text</vt:lpwstr></property>"
                        "<property name=\"Client\"><vt:lpwstr>Old</vt:lpwstr>"
                        "<vt:lpwstr>New client</vt:lpwstr></property>"
                        "<property name=\"Count\"><vt:i4>3</vt:i4></property>"
                        "<property name=\"Flag\"><vt:bstr>Basic text</vt:bstr></property>"
                        "<property name=\"Link\"><vt:lpwstr> https://example.org/a </vt:lpwstr></property>"
                        "<property name=\"Note\"><vt:lpwstr>See https://example.org</vt:lpwstr></property></Properties>"
        << QStringList{"properties/Client:New client", "properties/Note:See https://example.org"};
}

void TestDocxHandler::properties()
{
    QFETCH(QByteArray, core);
    QFETCH(QByteArray, custom);
    QFETCH(QStringList, expected);
    QList<ZipEntry> extra;
    if (!custom.isEmpty())
        extra.append({QStringLiteral("docProps/custom.xml"), custom});
    if (!core.isEmpty())
        extra.append({QStringLiteral("docProps/core.xml"), core});
    // Both rows share the paragraph "Body", which comes before any property.
    expected.prepend(QStringLiteral("document:Body"));
    QCOMPARE(locatedSources(package(para(run("Body")), extra)), expected);
}

void TestDocxHandler::propertyTranslationIsLiteral()
{
    const QByteArray data = fixture(QStringLiteral("report.docx"));
    const QStringList source = sources(data);
    QStringList translations(source.size());
    // Properties have no formatting, so <1> is ordinary text here. It must be escaped on writing,
    // like the ampersand, and read back unchanged.
    translations[source.indexOf(QStringLiteral("Quarterly report"))] = QStringLiteral("<1>Quartal</1> & Bericht");
    translations[source.indexOf(QStringLiteral("Sales department"))] = QStringLiteral("Vertrieb\n");
    const QByteArray out = rebuilt(data, translations);
    QStringList expected = source;
    expected[source.indexOf(QStringLiteral("Quarterly report"))] = QStringLiteral("<1>Quartal</1> & Bericht");
    expected[source.indexOf(QStringLiteral("Sales department"))] = QStringLiteral("Vertrieb\n");
    QCOMPARE(sources(out), expected);
}

// Characters that XML 1.0 forbids reach translations by paste, from memories and from the engine.
void TestDocxHandler::forbiddenCharactersNeverBreakTheFile_data()
{
    QTest::addColumn<int>("place");
    QTest::addColumn<QString>("character");
    QTest::addColumn<QString>("expected");

    // The position in this list is also the index of the segment to translate, so its order must
    // match the source list in forbiddenCharactersNeverBreakTheFile.
    const QStringList places{"paragraph", "link", "core property", "custom property"};
    const QList<QPair<const char*, QString>> characters{
        {"U+0000", QString(QChar(0))},       {"U+0001", QStringLiteral("\u0001")},
        {"U+0008", QStringLiteral("\u0008")}, {"U+000E", QStringLiteral("\u000E")},
        {"U+001F", QStringLiteral("\u001F")}, {"U+FFFE", QStringLiteral("\uFFFE")},
        {"U+FFFF", QStringLiteral("\uFFFF")}, {"high surrogate", QString(QChar(0xD800))},
        {"low surrogate", QString(QChar(0xDC00))},
    };
    // Four places with nine dropped characters make 36 rows; the two characters that turn into
    // line breaks add eight more.
    for (int place = 0; place < places.size(); ++place) {
        for (const auto& [name, character] : characters) {
            QTest::addRow("%s in %s", name, qPrintable(places[place])) << place << character << QStringLiteral("ab");
        }
        // Word puts U+000B on the clipboard for a line break inside a paragraph.
        QTest::addRow("U+000B in %s", qPrintable(places[place])) << place << QStringLiteral("\u000B")
                                                                  << QStringLiteral("a\nb");
        QTest::addRow("U+000C in %s", qPrintable(places[place])) << place << QStringLiteral("\u000C")
                                                                  << QStringLiteral("a\nb");
    }
}

void TestDocxHandler::forbiddenCharactersNeverBreakTheFile()
{
    QFETCH(int, place);
    QFETCH(QString, character);
    QFETCH(QString, expected);

    const QByteArray core = "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/"
                            "metadata/core-properties\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
                            "<dc:title>Title</dc:title></cp:coreProperties>";
    const QByteArray custom =
        "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/custom-properties\" "
        "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
        "<property name=\"Client\"><vt:lpwstr>Client name</vt:lpwstr></property></Properties>";
    const QByteArray data = package(para(run("Body")) + para(run("see ") + "<w:hyperlink r:id=\"rId1\">" + run("here")
                                                              + "</w:hyperlink>"),
                                    {{QStringLiteral("docProps/core.xml"), core},
                                     {QStringLiteral("docProps/custom.xml"), custom}});
    QStringList expectedSources{"Body", "see <1>here</1>", "Title", "Client name"};
    QCOMPARE(sources(data), expectedSources);

    QStringList translations(expectedSources.size());
    const QString translation = QStringLiteral("a") + character + QStringLiteral("b");
    // The second segment is the paragraph with the link, so the character is placed inside the tag
    // there to reach the text written into the link.
    translations[place] = place == 1 ? QStringLiteral("x <1>%1</1>").arg(translation) : translation;
    expectedSources[place] = place == 1 ? QStringLiteral("x <1>%1</1>").arg(expected) : expected;

    QByteArray out;
    QString error;
    // The build has to succeed: such a character is cleaned out of the text and never makes the
    // export fail.
    QVERIFY2(DocxHandler().build(data, translations, &out, &error), qPrintable(error));
    QCOMPARE(sources(out), expectedSources);
}

// The root start tag of a changed part is the part's own, found after the prolog and decoded as
// the part is: the rebuilt document reads again with every declaration of its root.
void TestDocxHandler::rootTagAfterTheProlog_data()
{
    QTest::addColumn<QByteArray>("document");
    // The é shows whether the part was decoded properly: it is two bytes in UTF-8, one in
    // ISO-8859-1 and a 16-bit unit in UTF-16.
    const QByteArray body = para(run("Caf\xC3\xA9 au lait")) + para(run("Second"));
    // A search for the first tag-like text would stop at <old> inside the comment.
    QTest::newRow("comment naming an element")
        << ignorableDocument(kXmlDeclaration + "<!-- converted from <old> format -->\n", body);
    // Here the false hit looks like the real root, but binds w to another namespace.
    QTest::newRow("instruction holding a start tag")
        << ignorableDocument(kXmlDeclaration + "<?converter from <w:document xmlns:w=\"urn:old\"> on?>", body);
    QTest::newRow("ISO-8859-1") << latin1(ignorableDocument(kXmlDeclaration + "<!--<old>-->", body));
    // In this encoding a search for one-byte text finds no tag at all, so the part has to be
    // decoded first.
    QTest::newRow("UTF-16") << utf16(ignorableDocument(kXmlDeclaration, body));
}

void TestDocxHandler::rootTagAfterTheProlog()
{
    QFETCH(QByteArray, document);
    const QByteArray data = packageWithDocument(document);
    QCOMPARE(sources(data), (QStringList{QStringLiteral("Caf\u00e9 au lait"), QStringLiteral("Second")}));
    const QStringList translations{QStringLiteral("Milchkaff\u00e9e"), QStringLiteral("Zweite")};
    const QByteArray out = rebuilt(data, translations);
    QCOMPARE(sources(out), translations);
    const QByteArray part = entryData(out, QStringLiteral("word/document.xml"));
    QCOMPARE(rootDeclarations(part), rootDeclarations(document));
    // Guards the comparison above, which two empty lists would pass as well.
    QCOMPARE(rootDeclarations(part).size(), 4);
}

void TestDocxHandler::failures_data()
{
    // "error" holds the start of the message, because some messages go on with the parser's own
    // words.
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("error");

    QTest::newRow("empty") << QByteArray() << QStringLiteral("The file is not a valid ZIP container.");
    QTest::newRow("text") << QByteArray("just text") << QStringLiteral("The file is not a valid ZIP container.");
    QTest::newRow("no document")
        << ZipArchive::write({{QStringLiteral("word/styles.xml"), "<x/>"}})
        << QStringLiteral("No Word document content found (word/document.xml missing).");
    // The root is never closed, so the part cannot be parsed to its end; the parser's reason
    // follows the line number.
    QTest::newRow("broken body") << ZipArchive::write({{QStringLiteral("word/document.xml"), "<w:document>"}})
                                 << QStringLiteral("XML error in line 1: ");
    QTest::newRow("broken custom properties")
        << package(para(run("fine")), {{QStringLiteral("docProps/custom.xml"), "<Properties>\n<property>"}})
        << QStringLiteral("XML error in line 2: ");
    // Word parts never hold a document type declaration; a part with one is refused before it is
    // read, so that no entity is expanded: one entity of 4,000 characters used 100,000 times is
    // 400 million characters, used a million times more than the memory holds.
    const QString noDoctype = QStringLiteral("XML error in line 2: The document contains a document type declaration, "
                                             "which Word and OpenDocument files never have.");
    QTest::newRow("document type")
        << packageWithDocument(kXmlDeclaration + "<!DOCTYPE w:document>" + ignorableDocument({}, para(run("x"))))
        << noDoctype;
    for (const int uses : {100000, 1000000}) {
        // The entity holds 4,000 characters and each &e; stands for all of them, so a small part
        // would grow enormously if it were expanded.
        const QByteArray bomb = kXmlDeclaration + "<!DOCTYPE w:document [<!ENTITY e \"" + QByteArray(4000, 'x')
            + "\">]>" + ignorableDocument({}, para(run(QByteArray("&e;").repeated(uses))));
        QTest::addRow("one entity used %d times", uses) << packageWithDocument(bomb) << noDoctype;
    }
    // 200,000 attributes on one element took a minute to read.
    QByteArray attributes;
    // The names differ (a0, a1 and so on), because repeating one attribute name would already be
    // an error of its own.
    for (int i = 0; i < 200000; ++i)
        attributes += " w:a" + QByteArray::number(i) + "=\"0\"";
    QTest::newRow("200,000 attributes")
        << packageWithDocument(ignorableDocument(kXmlDeclaration, "<w:p" + attributes + ">" + run("x") + "</w:p>"))
        << QStringLiteral("XML error in line 2: An element has more than %1 attributes, which Word and OpenDocument "
                          "files never have.")
               .arg(kMaxXmlAttributes);
    // Names that XML forbids, which the writer would turn into other names.
    QTest::newRow("control character in an attribute name")
        << packageWithDocument(ignorableDocument(kXmlDeclaration, "<w:p><w:pPr><w:jc w:v\x01" "al=\"left\"/></w:pPr>"
                                                                  + run("x") + "</w:p>"))
        << QStringLiteral("XML error in line 2: The document contains a name with a character that XML does not allow "
                          "in names.");
    // Both declarations sit on the root, and keeping either one would silently change what the w
    // elements mean.
    QTest::newRow("prefix declared twice")
        << packageWithDocument(kXmlDeclaration + "<w:document xmlns:w=\"http://schemas.openxmlformats.org/"
                                                 "wordprocessingml/2006/main\" xmlns:w=\"urn:other\"><w:body>"
                               + para(run("x")) + "</w:body></w:document>")
        << QStringLiteral("XML error in line 2: The namespace prefix \"w\" is declared twice on one element.");
}

void TestDocxHandler::failures()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, error);
    QElapsedTimer timer;
    // The time covers extraction and build together, so neither may expand entities or work
    // through a huge attribute list before refusing.
    timer.start();
    QList<Segment> segments;
    QString message;
    QVERIFY(!DocxHandler().extract(data, &segments, &message));
    QVERIFY2(message.startsWith(error), qPrintable(message));
    // Filled beforehand to show that a failed build leaves the caller's output alone.
    QByteArray out("untouched");
    message.clear();
    // The build reads the package on its own and must stop with the same message as the
    // extraction.
    QVERIFY(!DocxHandler().build(data, {QStringLiteral("x")}, &out, &message));
    QVERIFY2(message.startsWith(error), qPrintable(message));
    QCOMPARE(out, QByteArray("untouched"));
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
}

void TestDocxHandler::imagesListedAndReplaced()
{
    const QByteArray data = fixture(QStringLiteral("report.docx"));
    const DocxHandler handler;
    const QList<ImageInfo> images = handler.images(data);
    QCOMPARE(images.size(), 1);
    QCOMPARE(images[0].path, QStringLiteral("word/media/image1.png"));
    // Names the part that shows the image in the same form as a segment's location.
    QCOMPARE(images[0].usedIn, QStringLiteral("document"));
    QVERIFY(images[0].data.startsWith("\x89PNG"));

    // The length is given because the data holds zero bytes, at which a plain C string would end.
    const QByteArray gif("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01\x00\x00\x00\x00,"
                         "\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
                         43);
    QByteArray out;
    QString error;
    // Replacements are keyed by the path that images() reported and carry the new bytes with their
    // format name.
    const QHash<QString, ImageReplacement> replacements{{images[0].path, {gif, QStringLiteral("GIF")}}};
    QVERIFY(handler.replaceImages(data, replacements, &out, &error));
    const QList<ImageInfo> after = handler.images(out);
    QCOMPARE(after.size(), 1);
    // The suffix follows the new format, so the entry is renamed from image1.png to image1.gif.
    QCOMPARE(after[0].path, QStringLiteral("word/media/image1.gif"));
    QCOMPARE(after[0].data, gif);
    QVERIFY(entryData(out, QStringLiteral("word/media/image1.png")).isEmpty());
    // The content-type part must know the new suffix and may no longer name the old path, or the
    // package would describe a file it does not hold.
    QVERIFY(entryData(out, QStringLiteral("[Content_Types].xml")).contains("Extension=\"gif\""));
    QVERIFY(!entryData(out, QStringLiteral("[Content_Types].xml")).contains("/word/media/image1.png"));
    // Swapping an image must leave every text segment as it was.
    QCOMPARE(sources(out), sources(data));
}

MARLOVEX_TEST_MAIN(TestDocxHandler)

#include "tst_docxhandler.moc"

/*
 * Builds small OpenDocument packages in memory, or loads prepared ones, runs them through
 * OdtHandler and checks what comes back. A body string is wrapped into a content part, zipped with
 * a mimetype entry and optionally a meta part, and then extracted or rebuilt with translations.
 * Results are judged in two ways: extractSources reads the text back as segments, and describe
 * prints the node structure of the rebuilt XML as a compact string. Translations are matched to
 * segments by position, so the order of extraction matters throughout. The tests share no state,
 * and every handler is a temporary or comes from the registry.
 */
#include "FormatRegistry.h"
#include "OdtHandler.h"
#include "XmlHelpers.h"
#include "ZipArchive.h"

#include "TestSupport.h"
#include "XmlFixtures.h"

#include <QDomDocument>
#include <QFile>
#include <QXmlStreamReader>
#include <QtTest>

using namespace Marlovex;

using TestSupport::rootDeclarations;

namespace {

// The XML helpers compare by namespace and local name, so the prefixes chosen in a part make no
// difference to the checks. The two addresses have to match the ones declared in contentXml
// exactly, or describe would treat spans and links as foreign elements.
const QString kTextNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:text:1.0");
const QString kXlinkNs = QStringLiteral("http://www.w3.org/1999/xlink");

// Gives an empty array when the file cannot be opened. The calling test then fails at its first
// check of the handler's result and not here.
QByteArray fixture(const QString& name)
{
    QFile file(QStringLiteral(MARLOVEX_TEST_DATA_DIR "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Puts the body into the part unescaped, so it has to be well-formed XML that uses no prefix
// beyond office, text, draw and xlink. rootTagAfterTheProlog counts these four declarations;
// adding one here changes the number it expects.
QByteArray contentXml(const QString& body)
{
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
               "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
               " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
               " xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\""
               " xmlns:xlink=\"http://www.w3.org/1999/xlink\" office:version=\"1.3\">"
               "<office:body><office:text>%1</office:text></office:body></office:document-content>")
        .arg(body)
        .toUtf8();
}

// Like contentXml, takes raw markup, here with the prefixes office, meta and dc. The result is the
// optional second argument of package.
QByteArray metaXml(const QString& meta)
{
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
               "<office:document-meta xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
               " xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\""
               " xmlns:dc=\"http://purl.org/dc/elements/1.1/\" office:version=\"1.3\">"
               "<office:meta>%1</office:meta></office:document-meta>")
        .arg(meta)
        .toUtf8();
}

// Writes the mimetype entry first, as the OpenDocument package format asks. An empty meta leaves
// meta.xml out altogether, which differs from a package with an empty or broken one. The parts are
// not checked, so failures_data can pass damaged XML through here.
QByteArray package(const QByteArray& content, const QByteArray& meta = {})
{
    QList<ZipEntry> entries{{QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.text"},
                            {QStringLiteral("content.xml"), content}};
    if (!meta.isEmpty())
        entries.append({QStringLiteral("meta.xml"), meta});
    return ZipArchive::write(entries);
}

// A package that cannot be read and a name that is not in it both give a null array. The images
// test relies on this to show that a replaced picture is gone.
QByteArray entry(const QByteArray& pkg, const QString& name)
{
    QList<ZipEntry> entries;
    if (!ZipArchive::read(pkg, &entries, nullptr))
        return {};
    const int index = ZipArchive::indexOf(entries, name);
    return index < 0 ? QByteArray() : entries.at(index).data;
}

QStringList sources(const QList<Segment>& segments)
{
    QStringList list;
    for (const Segment& segment : segments)
        list << segment.source;
    return list;
}

// Reports a failed extraction as a list with one "error: " entry. A comparison with the expected
// sources then fails and prints the reason, with no separate check in the tests.
QStringList extractSources(const QByteArray& pkg)
{
    QList<Segment> segments;
    QString error;
    if (!OdtHandler().extract(pkg, &segments, &error))
        return {QStringLiteral("error: ") + error};
    return sources(segments);
}

// A stable picture of a node: text in quotes, text:s with its count, spans and links with their
// style or target and their children, other elements by local name only.
QString describe(const QDomNode& node)
{
    // Quotes mark where a text node begins and ends, so blanks at its edges can be seen: "a "
    // followed by s:1 is one typed blank and one blank element.
    if (node.isText())
        return QLatin1Char('"') + node.nodeValue() + QLatin1Char('"');
    const QDomElement element = node.toElement();
    QString text = element.localName();
    if (element.namespaceURI() != kTextNs)
        return text;
    // Takes the count as it stands in the attribute, without a default. An element without text:c
    // would print as "s:", so an expected "s:1" also demands that the writer states the count.
    if (text == QLatin1String("s"))
        return text + QLatin1Char(':') + element.attributeNS(kTextNs, QStringLiteral("c"));
    // Spans and links are opened up because the tests check how they nest. Other elements, such as
    // note and frame, end the description with their name, so the paragraphs inside them have to
    // be checked through extractSources.
    if (text == QLatin1String("span"))
        text += QLatin1Char('[') + element.attributeNS(kTextNs, QStringLiteral("style-name")) + QLatin1Char(']');
    else if (text == QLatin1String("a"))
        text += QLatin1Char('[') + element.attributeNS(kXlinkNs, QStringLiteral("href")) + QLatin1Char(']');
    else
        return text;
    QStringList children;
    for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling())
        children << describe(child);
    return text + QLatin1Char('{') + children.join(QLatin1Char('|')) + QLatin1Char('}');
}

// Leaves out the paragraph's own name and attributes and joins its children with a bar. An empty
// or null node gives an empty string.
QString describeChildren(const QDomNode& node)
{
    QStringList children;
    for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling())
        children << describe(child);
    return children.join(QLatin1Char('|'));
}

// describeChildren of every paragraph in a package's content part.
QStringList describeParagraphs(const QByteArray& pkg)
{
    QDomDocument doc;
    QString error;
    if (!parseXml(entry(pkg, QStringLiteral("content.xml")), &doc, &error))
        return {QStringLiteral("error: ") + error};
    // Collects text:p elements in document order, those nested in notes and frames included.
    // Headings and properties are not in the list, so it can be shorter than the list of sources:
    // the links fixture has five sources but four described paragraphs.
    const QDomNodeList paragraphs = doc.elementsByTagNameNS(kTextNs, QStringLiteral("p"));
    QStringList described;
    for (int i = 0; i < paragraphs.count(); ++i)
        described << describeChildren(paragraphs.item(i));
    return described;
}

// The first paragraph of the body of a content part.
QDomElement firstParagraph(const QDomDocument& doc)
{
    // The list is in document order, so a host paragraph comes before one nested in it. Without a
    // paragraph the result is a null element, which describeChildren turns into an empty string.
    return doc.documentElement().elementsByTagNameNS(kTextNs, QStringLiteral("p")).item(0).toElement();
}



// A content part whose prolog after the XML declaration is `prolog`.
QByteArray contentWithProlog(const QByteArray& prolog, const QString& body)
{
    QByteArray content = contentXml(body);
    content.insert(content.indexOf("?>") + 2, prolog);
    return content;
}

const QString kNoDoctype = QStringLiteral(
    "The document contains a document type declaration, which Word and OpenDocument files never have.");

} // namespace

// Qt Test runs a slot named with _data first and then calls the matching slot once for each row,
// where QFETCH reads the columns by name and type. The column names and types in such a pair have
// to agree. There are no fields, so a slot or a single row can also be run alone.
class TestOdtHandler : public QObject
{
    Q_OBJECT

private slots:
    void identity();
    void fixtureSegments();
    void rebuildUnchanged();
    void rebuildTranslated();
    void extractParagraphs_data();
    void extractParagraphs();
    void writeBack_data();
    void writeBack();
    void translationRoundTrip_data();
    void translationRoundTrip();
    void forbiddenCharacters_data();
    void forbiddenCharacters();
    void rebuiltStructure_data();
    void rebuiltStructure();
    void indentedContent();
    void paragraphInsideReplacedContent_data();
    void paragraphInsideReplacedContent();
    void metaProperties_data();
    void metaProperties();
    void metaTranslationIsLiteral();
    void mimetypeFirstAndStored_data();
    void mimetypeFirstAndStored();
    void rootTagAfterTheProlog_data();
    void rootTagAfterTheProlog();
    void failures_data();
    void failures();
    void images();
};

void TestOdtHandler::identity()
{
    const FormatHandler* handler = FormatRegistry::byId(QStringLiteral("odt"));
    QVERIFY(handler);
    // The upper-case extension shows that the lookup ignores case. Comparing pointers also demands
    // that both lookups give the same handler object, not two equal ones.
    QCOMPARE(FormatRegistry::forFile(QStringLiteral("Report.ODT")), handler);
    QCOMPARE(handler->displayName(), QStringLiteral("OpenDocument text"));
    QCOMPARE(handler->extensions(), QStringList{QStringLiteral("odt")});
}

void TestOdtHandler::fixtureSegments()
{
    QList<Segment> segments;
    QString error;
    QVERIFY2(OdtHandler().extract(fixture(QStringLiteral("odt-basic.odt")), &segments, &error), qPrintable(error));

    // The order is part of what is checked, because build takes translations by position:
    // paragraphs in document order, a nested one after its host, then the properties. "Picture
    // shown." has two blanks since the frame between them counts as a character and keeps them
    // from collapsing into one.
    const QList<QPair<QString, QString>> expected{
        {"content", "Removed words"}, // kept by change tracking as deleted text
        {"content", "Annual overview"},
        {"content", "Plain <1>bold</1> <2>italic</2> end."},
        {"content", "Visit <1>our site</1> today."},
        {"content", "Note <1>here</1> after."},
        {"content", "Footnote body text."},
        {"content", "Frame <1>box</1> done."},
        {"content", "Inside the frame."},
        {"content", "Gap   wide\ttabbed\nbroken"},
        {"content", "Mark <1>one two</1> and <2>page </2> end."},
        {"content", "Cell text"},
        {"content", "Picture  shown."},
        {"properties/title", "Quarterly report"},
        {"properties/subject", "Sales figures"},
        {"properties/description", "A short test document"},
        {"properties/keyword", "budget"},
        {"properties/keyword", "forecast"},
        {"properties/Department", "Accounting"},
    };
    QList<QPair<QString, QString>> actual;
    for (const Segment& segment : segments)
        actual.append({segment.location, segment.source});
    QCOMPARE(actual, expected);
}

// An empty translation list has to leave the text parts as they were. Content and meta are
// compared byte by byte, so even a harmless rewrite, such as another attribute order or quote
// style, would fail.
void TestOdtHandler::rebuildUnchanged()
{
    const QByteArray original = fixture(QStringLiteral("odt-basic.odt"));
    QByteArray rebuilt;
    QString error;
    QVERIFY2(OdtHandler().build(original, {}, &rebuilt, &error), qPrintable(error));
    QVERIFY(!rebuilt.isEmpty());
    QCOMPARE(entry(rebuilt, QStringLiteral("content.xml")), entry(original, QStringLiteral("content.xml")));
    QCOMPARE(entry(rebuilt, QStringLiteral("meta.xml")), entry(original, QStringLiteral("meta.xml")));
    QCOMPARE(extractSources(rebuilt), extractSources(original));
}

void TestOdtHandler::rebuildTranslated()
{
    const QByteArray original = fixture(QStringLiteral("odt-basic.odt"));
    QList<Segment> segments;
    QVERIFY(OdtHandler().extract(original, &segments, nullptr));
    // The prefix goes before the whole source, tags included, so it lands outside the first tag.
    // Properties get it as well, so a segment that build skipped would show up as lacking "[de] ".
    QStringList translations;
    for (const Segment& segment : segments)
        translations << QStringLiteral("[de] ") + segment.source;

    QByteArray rebuilt;
    QString error;
    QVERIFY2(OdtHandler().build(original, translations, &rebuilt, &error), qPrintable(error));
    // The footnote and the text frame sat inside formatted spans; their bodies must come back
    // translated, right after their host paragraph.
    QCOMPARE(extractSources(rebuilt), translations);

    const QStringList described = describeParagraphs(rebuilt);
    // The piece after the span starts with a blank, which is expected as a text:s element, while
    // blanks inside a piece stay in its text. The note stays in the span T1 that held it, behind
    // the translated words.
    QVERIFY2(described.contains(QStringLiteral("\"[de] Note \"|span[T1]{\"here\"|note}|s:1|\"after.\"")),
             qPrintable(described.join(QLatin1Char('\n'))));
    QVERIFY2(described.contains(QStringLiteral("\"[de] Frame \"|span[T2]{\"box\"|frame}|s:1|\"done.\"")),
             qPrintable(described.join(QLatin1Char('\n'))));
    // The page number stays in its span T1, while the bookmark and the change mark, which belong
    // to no numbered tag, move behind the last piece of text.
    QVERIFY2(described.contains(
                 QStringLiteral("\"[de] Mark \"|span[T2]{\"one two\"}|s:1|\"and \"|span[T1]{\"page \"|page-number}"
                                "|s:1|\"end.\"|bookmark|change")),
             qPrintable(described.join(QLatin1Char('\n'))));
}

void TestOdtHandler::extractParagraphs_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("expected");

    // Tag numbers are given at the first text with a certain formatting and used again for the
    // same formatting. T1 gets 1 at "a" and again at "b"; T2 is new at "c" and gets 2.
    QTest::newRow("same style shares a number")
        << "<text:p>x <text:span text:style-name=\"T1\">a</text:span> y <text:span text:style-name=\"T1\">b</text:span>"
           "<text:span text:style-name=\"T2\">c</text:span></text:p>"
        << QStringList{"x <1>a</1> y <1>b</1><2>c</2>"};
    // Links and spans draw from one series of numbers, and a link is told apart by its target: the
    // two targets get 1 and 2, so the span gets 3.
    QTest::newRow("links by target")
        << "<text:p><text:a xlink:href=\"http://a/\">A</text:a> <text:a xlink:href=\"http://b/\">B</text:a> "
           "<text:span text:style-name=\"T1\">C</text:span></text:p>"
        << QStringList{"<1>A</1> <2>B</2> <3>C</3>"};
    // A span without a style adds no tag, and nested spans come out side by side, not nested: text
    // in T1 alone is 1, text in T2 within T1 is 2.
    QTest::newRow("unstyled and nested spans")
        << "<text:p><text:span>plain</text:span> <text:span text:style-name=\"T1\">out"
           "<text:span text:style-name=\"T2\">in</text:span></text:span></text:p>"
        << QStringList{"plain <1>out</1><2>in</2>"};
    QTest::newRow("link inside a styled span")
        << "<text:p><text:span text:style-name=\"T1\">see <text:a xlink:href=\"https://e.org/\">the site</text:a>"
           "</text:span></text:p>"
        << QStringList{"<1>see </1><2>the site</2>"};
    // A number stands for the whole chain of elements around the text, in order of first
    // appearance and not of depth. "this" has the chain link and T1 and gets 1, "the " has the
    // link alone and gets 2, and "full" has the first chain again and so goes back to 1.
    QTest::newRow("formatting inside a link")
        << "<text:p>Read <text:a xlink:href=\"https://e.org/\"><text:span text:style-name=\"T1\">this</text:span>"
           "</text:a> and <text:a xlink:href=\"https://e.org/\">the <text:span text:style-name=\"T1\">full</text:span>"
           " text</text:a></text:p>"
        << QStringList{"Read <1>this</1> and <2>the </2><1>full</1><2> text</2>"};
    // The chains are T1 for 1, T1 with link x for 2, and T1 with link y for 3. "d" shares 2 with
    // "b" although it sits in other elements, because styles and target are the same.
    QTest::newRow("same chain shares a number")
        << "<text:p><text:span text:style-name=\"T1\">a<text:a xlink:href=\"x\">b</text:a></text:span> c "
           "<text:span text:style-name=\"T1\"><text:a xlink:href=\"x\">d</text:a></text:span>"
           "<text:span text:style-name=\"T1\"><text:a xlink:href=\"y\">e</text:a></text:span></text:p>"
        << QStringList{"<1>a</1><2>b</2> c <2>d</2><3>e</3>"};
    QTest::newRow("unstyled span inside a link adds no tag")
        << "<text:p><text:a xlink:href=\"x\">a <text:span>b</text:span></text:a></text:p>"
        << QStringList{"<1>a b</1>"};
    // Indentation is not text: the run at the start is dropped, the one between the words becomes
    // one blank, and the one at the end, which holds a line feed, is dropped.
    QTest::newRow("indented paragraph")
        << "<text:p>\n  Hello\n  world\n</text:p>" << QStringList{"Hello world"};
    QTest::newRow("tab, carriage return and line feed in text are blanks")
        << "<text:p>o\tp\nq\rr \t\n s</text:p>" << QStringList{"o p q r s"};
    // Contrast with the indented paragraph: a plain blank at the end was typed and has to survive,
    // while a final run with a line feed goes.
    QTest::newRow("leading blanks dropped, typed trailing blank kept")
        << "<text:p>  Lead and trail </text:p>" << QStringList{"Lead and trail "};
    // A run counts as one across element borders, and its first blank is the one kept. The blank
    // before the span survives and the one that opens the span is dropped; the one that ends the
    // span survives and the one after it is dropped, giving "a <1>b </1>c".
    QTest::newRow("runs collapse across spans")
        << "<text:p>a <text:span text:style-name=\"T1\"> b </text:span> c</text:p>"
        << QStringList{"a <1>b </1>c"};
    QTest::newRow("indentation around spans")
        << "<text:p>\n  <text:span text:style-name=\"T1\">Hello</text:span>\n  world\n</text:p>"
        << QStringList{"<1>Hello</1> world"};
    // Blank, tab and break elements stand for characters of their own and do not merge with typed
    // blanks beside them. So text:s followed by a typed blank gives two blanks, and a blank after
    // a tab or break is kept.
    QTest::newRow("explicit forms are not collapsed")
        << "<text:p>a<text:s/> b c<text:tab/> d e<text:line-break/> f <text:s/></text:p>"
        << QStringList{"a  b c\t d e\n f  "};
    QTest::newRow("explicit form at the start keeps the blank after it")
        << "<text:p><text:s/> k</text:p>" << QStringList{"  k"};
    // These marks are transparent to collapsing: the blanks on both sides of one form a single run
    // and give one blank. The next row is the opposite case, where a field or a frame splits the
    // run and both blanks stay.
    QTest::newRow("bookmarks and marks carry no character")
        << "<text:p>i <text:bookmark text:name=\"b\"/> j <text:reference-mark text:name=\"r\"/> k "
           "<text:toc-mark text:string-value=\"t\"/> l</text:p>"
        << QStringList{"i j k l"};
    QTest::newRow("fields and frames count as characters")
        << "<text:p>a <text:page-number>1</text:page-number> b <draw:frame draw:name=\"f\"/> c</text:p>"
        << QStringList{"a  b  c"};
    // Together with the next row this shows the same rule at the start: after a bookmark the
    // paragraph has not really begun, so the blank is leading and goes, while a field has already
    // begun it and the blank stays.
    QTest::newRow("blank after a leading bookmark is leading")
        << "<text:p><text:bookmark text:name=\"b\"/> x</text:p>" << QStringList{"x"};
    QTest::newRow("blank after a leading field is kept")
        << "<text:p><text:page-number>1</text:page-number> x</text:p>" << QStringList{" x"};
    QTest::newRow("indentation before a field stays a blank")
        << "<text:p>Page\n  <text:page-number>1</text:page-number>\n</text:p>" << QStringList{"Page "};
    QTest::newRow("white space only paragraph skipped")
        << "<text:p>\n   \n</text:p><text:p>x</text:p>" << QStringList{"x"};
    // A count of 3 gives three blanks and no count gives one. Zero and negative counts give none,
    // which is why c, d and e touch. A count that is not a number, or too large for an integer,
    // falls back to one blank.
    QTest::newRow("blank counts")
        << "<text:p>a<text:s text:c=\"3\"/>b<text:s/>c<text:s text:c=\"0\"/>d<text:s text:c=\"-2\"/>e"
           "<text:s text:c=\"x\"/>f<text:s text:c=\"99999999999\"/>g</text:p>"
        << QStringList{"a   b cde f g"};
    // One blank element stands for at most 100 blanks: a part made of little more than them
    // costs no more memory per byte than one of tiny paragraphs.
    QTest::newRow("blank count clamped")
        << "<text:p>a<text:s text:c=\"2000000000\"/>b</text:p>"
        << QStringList{"a" + QString(100, QLatin1Char(' ')) + "b"};
    // Both sides of the limit: 100 is taken as it is, and 101 is cut to 100.
    QTest::newRow("blank count at the clamp")
        << "<text:p>a<text:s text:c=\"100\"/>b<text:s text:c=\"101\"/>c</text:p>"
        << QStringList{"a" + QString(100, QLatin1Char(' ')) + "b" + QString(100, QLatin1Char(' ')) + "c"};
    // A paragraph of nothing but blanks and tabs gives no segment, even when the tab is an
    // explicit element and the blank sits in a styled span. The heading shows that text:h is read
    // like text:p.
    QTest::newRow("empty paragraphs skipped")
        << "<text:p/><text:p> <text:span text:style-name=\"T1\"> </text:span><text:tab/></text:p>"
           "<text:h text:outline-level=\"1\">Title</text:h>"
        << QStringList{"Title"};
    // The note's number "1" is not part of the host's text, and the note's paragraph comes before
    // the next one in the body. A translation list has to follow this order.
    QTest::newRow("nested paragraph after its host")
        << "<text:p>Host<text:note text:id=\"n1\"><text:note-citation>1</text:note-citation><text:note-body>"
           "<text:p>Inner</text:p></text:note-body></text:note></text:p><text:p>Next</text:p>"
        << QStringList{"Host", "Inner", "Next"};
}

void TestOdtHandler::extractParagraphs()
{
    QFETCH(QString, body);
    QFETCH(QStringList, expected);
    QCOMPARE(extractSources(package(contentXml(body))), expected);
}

void TestOdtHandler::writeBack_data()
{
    QTest::addColumn<QString>("paragraph");
    QTest::addColumn<QString>("translation");
    QTest::addColumn<QString>("expected");

    // The note holds a paragraph of its own, so rows that use it have a second segment. writeBack
    // passes one translation, which leaves that segment without one.
    const QString note = QStringLiteral(
        "<text:note text:id=\"n1\" text:note-class=\"footnote\"><text:note-citation>1</text:note-citation>"
        "<text:note-body><text:p>N</text:p></text:note-body></text:note>");

    // Readers collapse runs of typed blanks, so of two blanks the first is written as text and the
    // second as text:s with a count of 1.
    QTest::newRow("blanks") << "<text:p>a b</text:p>" << "a  b  c"
                            << "\"a \"|s:1|\"b \"|s:1|\"c\"";
    // A blank that opens a piece is written as an element, because as plain text it could be
    // dropped or merged with a blank before it.
    QTest::newRow("blank at piece start")
        << "<text:p>x<text:span text:style-name=\"T1\">y</text:span></text:p>" << "x<1> y</1>"
        << "\"x\"|span[T1]{s:1|\"y\"}";
    // A carriage return with a line feed gives one break, not two.
    QTest::newRow("tab, line feed, carriage return")
        << "<text:p>a</text:p>" << "a\tb\r\nc" << "\"a\"|tab|\"b\"|line-break|\"c\"";
    // The source has no tag 4, so there is nothing to rebuild the formatting from. The words are
    // kept as plain text.
    QTest::newRow("unknown tag loses its formatting") << "<text:p>a</text:p>" << "<4>b</4>" << "\"b\"";
    QTest::newRow("link reordered")
        << "<text:p>Visit <text:a xlink:href=\"https://e.org/\">site</text:a> now</text:p>"
        << "<1>Seite</1> jetzt besuchen" << "a[https://e.org/]{\"Seite\"}|s:1|\"jetzt besuchen\"";
    // Elements without text have no place in the translation, so their position follows one rule:
    // what stood before the first text stays in front, and what stood between or after words goes
    // behind the text. The next row shows the first half.
    QTest::newRow("bookmark between words follows the text")
        << "<text:p>one <text:bookmark text:name=\"b\"/>two</text:p>" << "eins zwei"
        << "\"eins zwei\"|bookmark";
    QTest::newRow("field in front stays in front")
        << "<text:p><text:bookmark text:name=\"b\"/>one</text:p>" << "eins" << "bookmark|\"eins\"";
    // Tag 1 is used twice in the translation. The note goes with its first use, so it comes once
    // and not again behind "C".
    QTest::newRow("note moves into the first piece of its tag")
        << "<text:p>a <text:span text:style-name=\"T1\">b" + note + "</text:span> c</text:p>" << "<1>B</1> A <1>C</1>"
        << "span[T1]{\"B\"|note}|s:1|\"A \"|span[T1]{\"C\"}";
    // The translation no longer has tag 1, so its note cannot go back into the span. It is kept
    // behind the text, ahead of the bookmark as in the source.
    QTest::newRow("note of a dropped tag follows the text")
        << "<text:p>a <text:span text:style-name=\"T1\">b" + note + "</text:span> c<text:bookmark text:name=\"z\"/></text:p>"
        << "A B C" << "\"A B C\"|note|bookmark";
    // The unstyled span gave no tag, so its note belongs to the untagged text and follows the
    // first untagged piece, "A B ", and not the end of the paragraph.
    QTest::newRow("note of an unstyled span follows the first untagged piece")
        << "<text:p>a <text:span>b" + note + "</text:span> <text:span text:style-name=\"T1\">c</text:span></text:p>"
        << "A B <1>C</1>" << "\"A B \"|note|span[T1]{\"C\"}";
    // T3 holds a field but no text and so gets no number, which makes T2 tag 2. On writing, the
    // field still returns wrapped in T3, inside the piece of the enclosing tag 1, and the frame
    // follows its own tag when the pieces change places.
    QTest::newRow("field and frame in nested spans")
        << "<text:p><text:span text:style-name=\"T1\">p <text:span text:style-name=\"T3\">"
           "<text:page-number>1</text:page-number></text:span></text:span><text:span text:style-name=\"T2\">x"
           "<draw:frame draw:name=\"f\"><draw:text-box><text:p>F</text:p></draw:text-box></draw:frame></text:span></text:p>"
        << "<2>X</2> <1>P</1>" << "span[T2]{\"X\"|frame}|s:1|span[T1]{\"P\"|span[T3]{page-number}}";

    const QString linkInSpan = QStringLiteral(
        "<text:p><text:span text:style-name=\"T1\">see <text:a xlink:href=\"https://e.org/\">the site</text:a>"
        "</text:span></text:p>");
    // Tags 1 and 2 both lie in the span T1. Neighbouring pieces share the outer elements they have
    // in common, so one T1 is written around both and not one for each piece.
    QTest::newRow("link inside a span keeps both")
        << linkInSpan << "<1>siehe </1><2>die Seite</2>" << "span[T1]{\"siehe \"|a[https://e.org/]{\"die Seite\"}}";
    QTest::newRow("link inside a span, reordered")
        << linkInSpan << "<2>Die Seite</2><1> ansehen</1>"
        << "span[T1]{a[https://e.org/]{\"Die Seite\"}|s:1|\"ansehen\"}";
    QTest::newRow("link inside a span, link alone")
        << linkInSpan << "Dort: <2>Seite</2>" << "\"Dort: \"|span[T1]{a[https://e.org/]{\"Seite\"}}";
    // Here the untagged blank between the pieces interrupts the shared T1, so the span is closed
    // and written a second time. Compare the reordered link above, where the pieces touch and one
    // span is enough.
    QTest::newRow("span inside span")
        << "<text:p><text:span text:style-name=\"T1\">out<text:span text:style-name=\"T2\">in</text:span></text:span></text:p>"
        << "<2>innen</2> <1>aussen</1>" << "span[T1]{span[T2]{\"innen\"}}|s:1|span[T1]{\"aussen\"}";
    QTest::newRow("formatting inside a link")
        << "<text:p>Read <text:a xlink:href=\"https://e.org/\"><text:span text:style-name=\"T1\">bold link</text:span>"
           "</text:a></text:p>"
        << "Lies den <1>fetten Link</1>" << "\"Lies den \"|a[https://e.org/]{span[T1]{\"fetten Link\"}}";
    // Three pieces with the numbers 1, 2 and 1 have to come back as one link. Were each piece to
    // get its own, the reader would see three links in place of one.
    QTest::newRow("formatting inside a link, one link rebuilt")
        << "<text:p><text:a xlink:href=\"https://e.org/\">the <text:span text:style-name=\"T1\">full</text:span>"
           " text</text:a></text:p>"
        << "<1>der </1><2>ganze</2><1> Text</1>"
        << "a[https://e.org/]{\"der \"|span[T1]{\"ganze\"}|s:1|\"Text\"}";
    QTest::newRow("note inside a nested span stays in its chain")
        << "<text:p><text:span text:style-name=\"T1\">a<text:span text:style-name=\"T2\">b" + note
               + "</text:span></text:span></text:p>"
        << "<2>B</2><1>A</1>" << "span[T1]{span[T2]{\"B\"|note}|\"A\"}";
    // The link has text and is tag 1; T3 holds just the field and has no number. The field
    // therefore follows the piece of tag 1, inside the link but still in a T3 of its own.
    QTest::newRow("field in a textless nested span goes to the enclosing tag in its span")
        << "<text:p><text:a xlink:href=\"x\">p <text:span text:style-name=\"T3\">"
           "<text:page-number>1</text:page-number></text:span></text:a> q</text:p>"
        << "Q <1>P</1>" << "\"Q \"|a[x]{\"P\"|span[T3]{page-number}}";

    const QString picture = QStringLiteral("<draw:frame draw:name=\"f\"/>");
    // A link that holds nothing but a picture has no text and so no tag, and a translation cannot
    // mention it. The link and the inner span have to be rebuilt around the frame, or the picture
    // would stay but stop being a link.
    QTest::newRow("picture link keeps its link")
        << "<text:p>See <text:a xlink:href=\"x\"><text:span text:style-name=\"Definition\">" + picture
               + "</text:span></text:a> here</text:p>"
        << "Hier sehen" << "\"Hier sehen\"|a[x]{span[Definition]{frame}}";
    QTest::newRow("picture link inside formatted text")
        << "<text:p><text:span text:style-name=\"T1\">Bold <text:a xlink:href=\"x\">"
           "<text:span text:style-name=\"Definition\">" + picture + "</text:span></text:a> text</text:span> ends.</text:p>"
        << "<1>Fett Text</1> endet." << "span[T1]{\"Fett Text\"|a[x]{span[Definition]{frame}}}|s:1|\"endet.\"";
    // Both frames come from the same link element and so return in one link. The next row has two
    // elements with an equal target, which have to stay apart: for pictures it is the element that
    // counts, not the target as with tag numbers.
    QTest::newRow("two pictures in one link stay in one link")
        << "<text:p>See <text:a xlink:href=\"x\">" + picture + picture + "</text:a> here</text:p>" << "Hier"
        << "\"Hier\"|a[x]{frame|frame}";
    QTest::newRow("two links to one target stay two links")
        << "<text:p>See <text:a xlink:href=\"x\">" + picture + "</text:a> and <text:a xlink:href=\"x\">" + picture
               + "</text:a></text:p>"
        << "Siehe und" << "\"Siehe und\"|a[x]{frame}|a[x]{frame}";
    QTest::newRow("picture link before the text stays in front")
        << "<text:p><text:a xlink:href=\"x\">" + picture + "</text:a> Caption <text:a xlink:href=\"y\">" + picture
               + "</text:a> end</text:p>"
        << "Legende Ende" << "a[x]{frame}|\"Legende Ende\"|a[y]{frame}";
    // The frame is in the link but outside T1, so it belongs in the link that is rebuilt for tag
    // 1, next to the span and not in it.
    QTest::newRow("picture beside the formatted text of a link")
        << "<text:p><text:a xlink:href=\"x\"><text:span text:style-name=\"T1\">bold</text:span>" + picture
               + "</text:a> after</text:p>"
        << "<1>fett</1> danach" << "a[x]{span[T1]{\"fett\"}|frame}|s:1|\"danach\"";
    // The line feeds of the source are indentation. None of them may come back as a line-break
    // element when the paragraph is written anew.
    QTest::newRow("indented paragraph gets no extra line break")
        << "<text:p>\n  Hello\n  world\n</text:p>" << "Hallo Welt" << "\"Hallo Welt\"";
}

// Checks the written nodes themselves, since a reading through extract would hide where elements
// went. One translation is passed and the first paragraph compared, so nested paragraphs appear
// just as part of a note or frame.
void TestOdtHandler::writeBack()
{
    QFETCH(QString, paragraph);
    QFETCH(QString, translation);
    QFETCH(QString, expected);

    const QByteArray pkg = package(contentXml(paragraph));
    QByteArray rebuilt;
    QString error;
    QVERIFY2(OdtHandler().build(pkg, {translation}, &rebuilt, &error), qPrintable(error));
    QDomDocument doc;
    QVERIFY2(parseXml(entry(rebuilt, QStringLiteral("content.xml")), &doc, &error), qPrintable(error));
    QCOMPARE(describeChildren(firstParagraph(doc)), expected);
}

// Whatever the writer produces must read back as the same text under white-space collapsing.
void TestOdtHandler::translationRoundTrip_data()
{
    QTest::addColumn<QString>("translation");
    QTest::newRow("trailing blank") << "x ";
    QTest::newRow("leading blanks") << "  x";
    QTest::newRow("inner run") << "x   y";
    QTest::newRow("blank at the end of a tag and after it") << "<1>a </1> b";
    QTest::newRow("blank only in a tag") << "<1> </1>x";
    QTest::newRow("blank after a line break") << "a\n b";
    QTest::newRow("blank before a line break") << "a \nb";
    QTest::newRow("blank after a tab") << "a\t b";
    // A no-break space is not white space to XML, so two of them must neither collapse nor turn
    // into blank elements with another meaning.
    QTest::newRow("no-break spaces") << QStringLiteral("a\u00A0\u00A0b");
    QTest::newRow("leading line breaks and blanks") << "\n\n  a";
}

void TestOdtHandler::translationRoundTrip()
{
    QFETCH(QString, translation);
    // The styled span makes tag 1 known. Without it the tagged rows would lose their formatting as
    // unknown tags and could not read back the same.
    const QByteArray pkg = package(contentXml("<text:p>a <text:span text:style-name=\"T1\">b</text:span></text:p>"));
    QByteArray rebuilt;
    QString error;
    QVERIFY2(OdtHandler().build(pkg, {translation}, &rebuilt, &error), qPrintable(error));
    QCOMPARE(extractSources(rebuilt), QStringList{translation});
}

void TestOdtHandler::forbiddenCharacters_data()
{
    QTest::addColumn<int>("place"); // index of the segment that gets the translation
    QTest::addColumn<QString>("translation");
    QTest::addColumn<QString>("expected");

    // XML cannot hold these characters. The vertical tab and the form feed act as line breaks and
    // become a line feed; the others are removed without a trace. They are built from QChar values
    // so that the zero character and lone surrogates reach the handler as single UTF-16 units.
    const struct
    {
        const char* name;
        QString character;
        QString replacement;
    } characters[] = {
        {"U+0000", QString(QChar(0x0000)), {}},
        {"U+0001", QString(QChar(0x0001)), {}},
        {"U+0008", QString(QChar(0x0008)), {}},
        {"U+000B", QString(QChar(0x000B)), QStringLiteral("\n")},
        {"U+000C", QString(QChar(0x000C)), QStringLiteral("\n")},
        {"U+000E", QString(QChar(0x000E)), {}},
        {"U+001F", QString(QChar(0x001F)), {}},
        {"U+FFFE", QString(QChar(0xFFFE)), {}},
        {"U+FFFF", QString(QChar(0xFFFF)), {}},
        {"lone high surrogate", QString(QChar(0xD800)), {}},
        {"lone low surrogate", QString(QChar(0xDC00)), {}},
    };
    // Three rows for each character, since plain paragraphs, tagged text and properties are
    // separate targets. The numbers 0, 1 and 2 are positions in the package that
    // forbiddenCharacters builds, so both places have to change together.
    for (const auto& c : characters) {
        QTest::addRow("%s in a paragraph", c.name) << 0 << "a" + c.character + "b" << "a" + c.replacement + "b";
        QTest::addRow("%s in a tag", c.name) << 1 << "<1>a" + c.character + "b</1>"
                                            << "<1>a" + c.replacement + "b</1>";
        QTest::addRow("%s in a property", c.name) << 2 << "a" + c.character + "b" << "a" + c.replacement + "b";
    }
}

void TestOdtHandler::forbiddenCharacters()
{
    QFETCH(int, place);
    QFETCH(QString, translation);
    QFETCH(QString, expected);

    const QByteArray pkg = package(contentXml("<text:p>Plain</text:p><text:p><text:span text:style-name=\"T1\">Styled"
                                              "</text:span></text:p>"),
                                   metaXml("<dc:title>Title</dc:title>"));
    // A null translation leaves its segment as it is. The two segments not under test therefore
    // have to read back with their source text, which also shows that a bad character does no harm
    // next door.
    QStringList translations{QString(), QString(), QString()};
    translations[place] = translation;
    QByteArray rebuilt;
    QString error;
    QVERIFY2(OdtHandler().build(pkg, translations, &rebuilt, &error), qPrintable(error));
    QStringList expectedSources{"Plain", "<1>Styled</1>", "Title"};
    expectedSources[place] = expected;
    QCOMPARE(extractSources(rebuilt), expectedSources);
}

// Fixtures rebuilt with "[de] " before each segment: the text reads back as translated and the
// paragraphs keep their spans, links and pictures.
void TestOdtHandler::rebuiltStructure_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("expectedStructure");

    // LibreOffice writes a bold link as a span inside the link, and a link inside italic text as
    // italic spans around a link that holds an italic span of its own.
    QTest::newRow("LibreOffice links")
        << "odt-links.odt"
        << QStringList{
               "Read the <1>bold link</1> now.",
               "<1>Please see </1><2>the site</2><1> first.</1>",
               "Mixed <1>italic </1><2>bold</2><1> again</1> end.",
               "Open <1>the </1><2>full</2><1> manual</1> today.",
               "Links",
           }
        << QStringList{
               "\"[de] Read the \"|a[https://example.org/bold]{span[T1]{\"bold link\"}}|s:1|\"now.\"",
               "\"[de] \"|span[T2]{\"Please see \"}|a[https://example.org/site]{span[T2]{\"the site\"}}"
               "|span[T2]{s:1|\"first.\"}",
               "\"[de] Mixed \"|span[T2]{\"italic \"}|span[T3]{\"bold\"}|span[T2]{s:1|\"again\"}|s:1|\"end.\"",
               "\"[de] Open \"|a[https://example.org/part]{\"the \"|span[T1]{\"full\"}|s:1|\"manual\"}|s:1|\"today.\"",
           };
    // pandoc writes a linked picture as a link holding a span holding the frame, and LibreOffice
    // keeps that form; the link has no text of its own.
    QTest::newRow("picture links")
        << "odt-picture-links.odt"
        << QStringList{
               "Before the  picture.",
               " Green comes first.",
               "Read <1>the  blue page</1> today.",
           }
        << QStringList{
               "\"[de] Before the \"|s:1|\"picture.\"|a[https://example.org/red]{span[Definition]{frame}}",
               "a[https://example.org/green]{span[Definition]{frame}}|\"[de] \"|s:1|\"Green comes first.\"",
               "\"[de] Read \"|a[https://example.org/blue]{\"the \"|s:1|\"blue page\"|span[Definition]{frame}}"
               "|s:1|\"today.\"",
           };
}

void TestOdtHandler::rebuiltStructure()
{
    QFETCH(QString, name);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, expectedStructure);

    const QByteArray original = fixture(name);
    // The expected sources are checked first because the translations are made from them. A wrong
    // list would otherwise surface later as a puzzling mismatch in the rebuilt file.
    QCOMPARE(extractSources(original), expected);

    QStringList translations;
    for (const QString& source : expected)
        translations << QStringLiteral("[de] ") + source;
    QByteArray rebuilt;
    QString error;
    QVERIFY2(OdtHandler().build(original, translations, &rebuilt, &error), qPrintable(error));
    QCOMPARE(extractSources(rebuilt), translations);
    QCOMPARE(describeParagraphs(rebuilt), expectedStructure);
}

// content.xml written with indentation reads as LibreOffice shows it and is written back
// without the source's line feeds turning into breaks.
// A paragraph inside a blank or a tab (only a damaged part holds one) goes with the old content
// when its paragraph is rewritten, one inside a span moves into the new content; either way it is
// read in turn, and the build reads what the extraction read.
void TestOdtHandler::paragraphInsideReplacedContent_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("extracted");
    QTest::addColumn<QStringList>("written");

    // The translations are A, B and C. The rewrite of the first paragraph discards the inner one
    // and B with it, yet C still has to reach "next": a lost paragraph uses up its translation and
    // does not shift the ones after it.
    QTest::newRow("inside a blank") << "<text:p>a<text:s><text:p>inner</text:p></text:s>b</text:p>"
                                    << QStringList{"a b", "inner", "next"} << QStringList{"A", "C"};
    QTest::newRow("inside a tab") << "<text:p>a<text:tab><text:p>inner</text:p></text:tab>b</text:p>"
                                  << QStringList{"a\tb", "inner", "next"} << QStringList{"A", "C"};
    // A span's paragraph is moved along with the other content, so it is still there to take B and
    // all three translations appear.
    QTest::newRow("inside a span") << "<text:p><text:span text:style-name=\"T1\">a<text:p>inner</text:p></text:span></text:p>"
                                   << QStringList{"<1>a</1>", "inner", "next"} << QStringList{"A", "B", "C"};
}

void TestOdtHandler::paragraphInsideReplacedContent()
{
    QFETCH(QString, body);
    QFETCH(QStringList, extracted);
    QFETCH(QStringList, written);

    const QByteArray pkg = package(contentXml(body + QStringLiteral("<text:p>next</text:p>")));
    QCOMPARE(extractSources(pkg), extracted);
    QByteArray out;
    QString error;
    QList<Segment> read;
    // No images are passed. The last argument receives the segments that the build found itself,
    // so a difference between its reading and that of extract shows up directly and not just as
    // text in the wrong place.
    QVERIFY2(OdtHandler().buildWithImages(pkg, {"A", "B", "C"}, {}, &out, &error, &read), qPrintable(error));
    QCOMPARE(sources(read), extracted);
    QCOMPARE(extractSources(out), written);
}

void TestOdtHandler::indentedContent()
{
    // The fixture is a bare content part, not a zip file, and needs package around it.
    const QByteArray pkg = package(fixture(QStringLiteral("odt-indented-content.xml")));
    const QStringList expected{
        "Indented heading",
        "Hello world",
        "Some <1>bold</1> words and a <2>link</2>.",
        "First item, tabbed in the source",
        "Two  blanks, a\ttab and a\nbreak",
    };
    QCOMPARE(extractSources(pkg), expected);

    QByteArray same;
    QString error;
    // The sources serve as their own translations, so the text stays equal while the source's
    // indentation is put to the test.
    QVERIFY2(OdtHandler().build(pkg, expected, &same, &error), qPrintable(error));
    QCOMPARE(extractSources(same), expected);
    QDomDocument doc;
    QVERIFY(parseXml(entry(same, QStringLiteral("content.xml")), &doc, &error));
    // The one break is the explicit one in the last paragraph. A higher count would mean that line
    // feeds from the indentation had been written as breaks.
    QCOMPARE(doc.elementsByTagNameNS(kTextNs, QStringLiteral("line-break")).count(), 1);
    QCOMPARE(describeChildren(doc.elementsByTagNameNS(kTextNs, QStringLiteral("p")).item(0)),
             QStringLiteral("\"Hello world\""));
}

void TestOdtHandler::metaProperties_data()
{
    QTest::addColumn<QString>("meta");
    QTest::addColumn<QStringList>("expected"); // location, then source, for each segment

    QTest::newRow("keywords in order")
        << "<meta:keyword>one</meta:keyword><meta:keyword>two</meta:keyword><meta:keyword>three</meta:keyword>"
        << QStringList{"properties/keyword", "one", "properties/keyword", "two", "properties/keyword", "three"};
    // A user-defined property counts as text when it has no value type or the type string. C is a
    // float and gives no segment, since a translated number would no longer fit its type.
    QTest::newRow("user-defined by value type")
        << "<meta:user-defined meta:name=\"A\">alpha</meta:user-defined>"
           "<meta:user-defined meta:name=\"B\" meta:value-type=\"string\">beta</meta:user-defined>"
           "<meta:user-defined meta:name=\"C\" meta:value-type=\"float\">gamma</meta:user-defined>"
        << QStringList{"properties/A", "alpha", "properties/B", "beta"};
    // An address and a bare year have nothing to translate and are skipped, and the generator is
    // not offered as a property at all. Skipped values take no position in the translation list.
    QTest::newRow("technical values skipped")
        << "<dc:title>someone@example.org</dc:title><dc:subject>2024</dc:subject>"
           "<dc:description>Plain words</dc:description><meta:generator>Writer</meta:generator>"
        << QStringList{"properties/description", "Plain words"};
}

void TestOdtHandler::metaProperties()
{
    QFETCH(QString, meta);
    QFETCH(QStringList, expected);

    QList<Segment> segments;
    QString error;
    QVERIFY2(OdtHandler().extract(package(contentXml("<text:p>Body</text:p>"), metaXml(meta)), &segments, &error),
             qPrintable(error));
    QStringList actual;
    // The first segment is the body paragraph that the package was given, so the properties start
    // at index 1.
    for (const Segment& segment : segments.mid(1))
        actual << segment.location << segment.source;
    QCOMPARE(actual, expected);
}

void TestOdtHandler::metaTranslationIsLiteral()
{
    // The title has an element inside it so that the test can tell replacing the content from
    // merely changing a text node.
    const QByteArray pkg = package(contentXml("<text:p>Body</text:p>"),
                                   metaXml("<dc:title>Old <b>title</b></dc:title><meta:keyword>kw</meta:keyword>"));
    QByteArray rebuilt;
    QString error;
    // The list is one short: the null entry keeps the body, the second goes to the title, and the
    // keyword has no entry and stays "kw".
    QVERIFY2(OdtHandler().build(pkg, {QString(), "Neu <1>x</1>"}, &rebuilt, &error), qPrintable(error));
    QDomDocument doc;
    QVERIFY(parseXml(entry(rebuilt, QStringLiteral("meta.xml")), &doc, &error));
    const QDomElement title =
        doc.elementsByTagNameNS(QStringLiteral("http://purl.org/dc/elements/1.1/"), QStringLiteral("title")).item(0).toElement();
    QCOMPARE(title.text(), QStringLiteral("Neu <1>x</1>"));
    // One child means that the old inner element is gone and that "<1>" was stored as escaped
    // text. Properties have no inline formatting, so tags in them are plain characters.
    QCOMPARE(title.childNodes().count(), 1);
    QCOMPARE(extractSources(rebuilt), (QStringList{"Body", "Neu <1>x</1>", "kw"}));
}

void TestOdtHandler::mimetypeFirstAndStored_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::newRow("fixture") << fixture(QStringLiteral("odt-basic.odt"));
    QTest::newRow("mimetype last")
        << ZipArchive::write({{QStringLiteral("content.xml"), contentXml("<text:p>x</text:p>")},
                              {QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.text"}});
}

void TestOdtHandler::mimetypeFirstAndStored()
{
    QFETCH(QByteArray, input);
    QByteArray rebuilt;
    QVERIFY(OdtHandler().build(input, {"y"}, &rebuilt, nullptr));
    // First local file header: stored (method 0), no extra field, name "mimetype", then its text.
    const auto le16 = [&](int at) { return quint8(rebuilt.at(at)) | (quint8(rebuilt.at(at + 1)) << 8); };
    QVERIFY(rebuilt.startsWith("PK\x03\x04"));
    // The offsets follow from the fixed 30 bytes of a local file header: method at 8, name length
    // at 26, extra length at 28. The name starts at 30 and, being 8 bytes long with no extra
    // field, puts the data at 38; the media type is 39 characters. A stored entry lets tools read
    // the type at this place without unpacking.
    QCOMPARE(le16(8), 0);
    QCOMPARE(le16(26), 8);
    QCOMPARE(le16(28), 0);
    QCOMPARE(rebuilt.mid(30, 8), QByteArray("mimetype"));
    QCOMPARE(rebuilt.mid(38, 39), QByteArray("application/vnd.oasis.opendocument.text"));
}

// The root start tag of a changed part is the part's own, found after the prolog and decoded as
// the part is: the rebuilt content reads again with every declaration of its root.
void TestOdtHandler::rootTagAfterTheProlog_data()
{
    QTest::addColumn<QByteArray>("content");
    const QString body = QStringLiteral("<text:p>Caf\u00e9 au lait</text:p><text:p>Second</text:p>");
    QTest::newRow("comment naming an element") << contentWithProlog("\n<!-- converted from <old> format -->\n", body);
    // The instruction holds a start tag with the very name of the root but another namespace. A
    // plain search for that name would find this one first and take the wrong declarations.
    QTest::newRow("instruction holding a start tag")
        << contentWithProlog("<?converter <office:document-content xmlns:office=\"urn:old\">?>", body);
    QByteArray latin1 = contentWithProlog("<!-- <old> -->", body);
    // Each character of the part fits into ISO-8859-1, so toLatin1 loses nothing. The accented
    // letter becomes one byte that is not valid UTF-8 in its place, so ignoring the declared
    // encoding would be noticed.
    latin1 = QString::fromUtf8(latin1).toLatin1().replace("encoding=\"UTF-8\"", "encoding=\"ISO-8859-1\"");
    QTest::newRow("ISO-8859-1") << latin1;
    const QString text = QString::fromUtf8(contentXml(body)).replace(QLatin1String("UTF-8"), QLatin1String("UTF-16"));
    // The mark FF FE announces little-endian text, while utf16 gives the host's byte order, so
    // this row presumes a little-endian machine. The size is doubled because it counts 16-bit
    // units, not bytes.
    QTest::newRow("UTF-16")
        << QByteArray("\xFF\xFE", 2) + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

void TestOdtHandler::rootTagAfterTheProlog()
{
    QFETCH(QByteArray, content);
    const QByteArray pkg = package(content);
    QCOMPARE(extractSources(pkg), (QStringList{QStringLiteral("Caf\u00e9 au lait"), QStringLiteral("Second")}));
    const QStringList translations{QStringLiteral("Milchkaff\u00e9e"), QStringLiteral("Zweite")};
    QByteArray out;
    QString error;
    QVERIFY2(OdtHandler().build(pkg, translations, &out, &error), qPrintable(error));
    QCOMPARE(extractSources(out), translations);
    const QByteArray part = entry(out, QStringLiteral("content.xml"));
    QCOMPARE(rootDeclarations(part), rootDeclarations(content));
    // The four are office, text, draw and xlink from contentXml. The fixed number keeps the
    // comparison above from passing on two empty lists.
    QCOMPARE(rootDeclarations(part).size(), 4);
}

void TestOdtHandler::failures_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("message");
    QTest::newRow("no zip") << QByteArray("plain text") << "The file is not a valid ZIP container.";
    QTest::newRow("no content")
        << ZipArchive::write({{QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.text"}})
        << "No OpenDocument content found (content.xml missing).";
    // The exact line and wording come from the XML parser, so the message is given up to there;
    // failures compares it as a prefix.
    QTest::newRow("broken content") << package("<office:document-content>") << "XML error in line";
    QTest::newRow("broken meta") << package(contentXml("<text:p>x</text:p>"), "<office:document-meta><a>")
                                 << "XML error in line";

    // OpenDocument parts never hold a document type declaration: refused before reading, so that
    // no entity is expanded.
    QTest::newRow("document type") << package(contentWithProlog("\n<!DOCTYPE office:document-content>", "<text:p>x</text:p>"))
                                   << "XML error in line 2: " + kNoDoctype;
    QTest::newRow("entity used 100,000 times")
        << package(contentWithProlog("<!DOCTYPE r [<!ENTITY e \"" + QByteArray(4000, 'x') + "\">]>",
                                     "<text:p>" + QString(QStringLiteral("&e;")).repeated(100000) + "</text:p>"))
        << "XML error in line 1: " + kNoDoctype;
    // The content part is fine here, so the error can come from meta.xml alone: one bad part makes
    // the whole file fail, and its readable paragraphs are not returned as a success.
    QByteArray meta = metaXml("<dc:title>T</dc:title>");
    meta.insert(meta.indexOf("?>") + 2, "<!DOCTYPE office:document-meta>");
    QTest::newRow("meta with a document type") << package(contentXml("<text:p>x</text:p>"), meta)
                                               << "XML error in line 1: " + kNoDoctype;
    // A control character in a name: the writer would have made text:style-name of it.
    QTest::newRow("control character in an attribute name")
        << package(contentWithProlog({}, QStringLiteral("<text:p text:style\u0001-name=\"P1\">x</text:p>")))
        << "XML error in line 1: The document contains a name with a character that XML does not allow in names.";
}

void TestOdtHandler::failures()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, message);
    QList<Segment> segments;
    QString error;
    QVERIFY(!OdtHandler().extract(input, &segments, &error));
    QVERIFY2(error.startsWith(message), qPrintable(error));
    // The output starts with a known value to show that a failed build leaves the caller's data as
    // it was. The null error pointer also demands that failing works without a place for the
    // message.
    QByteArray out("untouched");
    QVERIFY(!OdtHandler().build(input, {}, &out, nullptr));
    QCOMPARE(out, QByteArray("untouched"));
}

void TestOdtHandler::images()
{
    const QByteArray original = fixture(QStringLiteral("odt-basic.odt"));
    const QString picture = QStringLiteral("Pictures/100000000000000400000004A637A6154BAE1C10.png");
    const QList<ImageInfo> list = OdtHandler().images(original);
    QCOMPARE(list.size(), 1);
    QCOMPARE(list.first().path, picture);
    QCOMPARE(list.first().usedIn, QStringLiteral("content"));
    QVERIFY(list.first().data.startsWith("\x89PNG"));

    QByteArray replaced;
    QString error;
    // The map goes from the path in the package to the new bytes and their file extension. The
    // bytes are no real picture, so the handler is expected to store them as given.
    QVERIFY2(OdtHandler().replaceImages(original, {{picture, {"JPEGDATA", "jpg"}}}, &replaced, &error), qPrintable(error));
    const QString renamed = QStringLiteral("Pictures/100000000000000400000004A637A6154BAE1C10.jpg");
    QCOMPARE(entry(replaced, renamed), QByteArray("JPEGDATA"));
    // A changed extension means a new entry name. The old entry has to disappear, and both the
    // link in the content and the manifest have to follow, or readers would look for a picture
    // that is no longer there.
    QVERIFY(entry(replaced, picture).isNull());
    QVERIFY(entry(replaced, "content.xml").contains(QString("xlink:href=\"" + renamed + "\"").toUtf8()));
    const QByteArray manifest = entry(replaced, "META-INF/manifest.xml");
    // The media type has to change with the path, from the extension jpg to image/jpeg. The check
    // expects the two attributes side by side in this order.
    QVERIFY(manifest.contains(
        QString("manifest:full-path=\"" + renamed + "\" manifest:media-type=\"image/jpeg\"").toUtf8()));
    QVERIFY(!manifest.contains(picture.toUtf8()));
    QCOMPARE(OdtHandler().images(replaced).first().path, renamed);
}

MARLOVEX_TEST_MAIN(TestOdtHandler)

#include "tst_odthandler.moc"

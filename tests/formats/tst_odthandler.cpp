#include "FormatRegistry.h"
#include "OdtHandler.h"
#include "ZipArchive.h"

#include "TestSupport.h"

#include <QDomDocument>
#include <QFile>
#include <QtTest>

using namespace Marlovex;

namespace {

const QString kTextNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:text:1.0");
const QString kXlinkNs = QStringLiteral("http://www.w3.org/1999/xlink");

QByteArray fixture(const QString& name)
{
    QFile file(QStringLiteral(MARLOVEX_TEST_DATA_DIR "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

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

QByteArray package(const QByteArray& content, const QByteArray& meta = {})
{
    QList<ZipEntry> entries{{QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.text"},
                            {QStringLiteral("content.xml"), content}};
    if (!meta.isEmpty())
        entries.append({QStringLiteral("meta.xml"), meta});
    return ZipArchive::write(entries);
}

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
    if (node.isText())
        return QLatin1Char('"') + node.nodeValue() + QLatin1Char('"');
    const QDomElement element = node.toElement();
    QString text = element.localName();
    if (element.namespaceURI() != kTextNs)
        return text;
    if (text == QLatin1String("s"))
        return text + QLatin1Char(':') + element.attributeNS(kTextNs, QStringLiteral("c"));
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

QString describeChildren(const QDomNode& node)
{
    QStringList children;
    for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling())
        children << describe(child);
    return children.join(QLatin1Char('|'));
}

// The first paragraph of the body of a content part.
QDomElement firstParagraph(const QDomDocument& doc)
{
    return doc.documentElement().elementsByTagNameNS(kTextNs, QStringLiteral("p")).item(0).toElement();
}

} // namespace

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
    void metaProperties_data();
    void metaProperties();
    void metaTranslationIsLiteral();
    void mimetypeFirstAndStored_data();
    void mimetypeFirstAndStored();
    void failures_data();
    void failures();
    void images();
};

void TestOdtHandler::identity()
{
    const FormatHandler* handler = FormatRegistry::byId(QStringLiteral("odt"));
    QVERIFY(handler);
    QCOMPARE(FormatRegistry::forFile(QStringLiteral("Report.ODT")), handler);
    QCOMPARE(handler->displayName(), QStringLiteral("OpenDocument text"));
    QCOMPARE(handler->extensions(), QStringList{QStringLiteral("odt")});
}

void TestOdtHandler::fixtureSegments()
{
    QList<Segment> segments;
    QString error;
    QVERIFY2(OdtHandler().extract(fixture(QStringLiteral("odt-basic.odt")), &segments, &error), qPrintable(error));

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
    QStringList translations;
    for (const Segment& segment : segments)
        translations << QStringLiteral("[de] ") + segment.source;

    QByteArray rebuilt;
    QString error;
    QVERIFY2(OdtHandler().build(original, translations, &rebuilt, &error), qPrintable(error));
    // The footnote and the text frame sat inside formatted spans; their bodies must come back
    // translated, right after their host paragraph.
    QCOMPARE(extractSources(rebuilt), translations);

    QDomDocument doc;
    QVERIFY(parseXml(entry(rebuilt, QStringLiteral("content.xml")), &doc, &error));
    const QDomNodeList paragraphs = doc.elementsByTagNameNS(kTextNs, QStringLiteral("p"));
    QStringList described;
    for (int i = 0; i < paragraphs.count(); ++i)
        described << describeChildren(paragraphs.item(i));
    QVERIFY2(described.contains(QStringLiteral("\"[de] Note \"|span[T1]{\"here\"|note}|s:1|\"after.\"")),
             qPrintable(described.join(QLatin1Char('\n'))));
    QVERIFY2(described.contains(QStringLiteral("\"[de] Frame \"|span[T2]{\"box\"|frame}|s:1|\"done.\"")),
             qPrintable(described.join(QLatin1Char('\n'))));
    QVERIFY2(described.contains(
                 QStringLiteral("\"[de] Mark \"|span[T2]{\"one two\"}|s:1|\"and \"|span[T1]{\"page \"|page-number}"
                                "|s:1|\"end.\"|bookmark|change")),
             qPrintable(described.join(QLatin1Char('\n'))));
}

void TestOdtHandler::extractParagraphs_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("same style shares a number")
        << "<text:p>x <text:span text:style-name=\"T1\">a</text:span> y <text:span text:style-name=\"T1\">b</text:span>"
           "<text:span text:style-name=\"T2\">c</text:span></text:p>"
        << QStringList{"x <1>a</1> y <1>b</1><2>c</2>"};
    QTest::newRow("links by target")
        << "<text:p><text:a xlink:href=\"http://a/\">A</text:a> <text:a xlink:href=\"http://b/\">B</text:a> "
           "<text:span text:style-name=\"T1\">C</text:span></text:p>"
        << QStringList{"<1>A</1> <2>B</2> <3>C</3>"};
    QTest::newRow("unstyled and nested spans")
        << "<text:p><text:span>plain</text:span> <text:span text:style-name=\"T1\">out"
           "<text:span text:style-name=\"T2\">in</text:span></text:span></text:p>"
        << QStringList{"plain <1>outin</1>"};
    QTest::newRow("blank counts")
        << "<text:p>a<text:s text:c=\"3\"/>b<text:s/>c<text:s text:c=\"0\"/>d<text:s text:c=\"-2\"/>e"
           "<text:s text:c=\"x\"/>f<text:s text:c=\"99999999999\"/>g</text:p>"
        << QStringList{"a   b cde f g"};
    QTest::newRow("blank count clamped")
        << "<text:p>a<text:s text:c=\"2000000000\"/>b</text:p>"
        << QStringList{"a" + QString(1000, QLatin1Char(' ')) + "b"};
    QTest::newRow("empty paragraphs skipped")
        << "<text:p/><text:p> <text:span text:style-name=\"T1\"> </text:span><text:tab/></text:p>"
           "<text:h text:outline-level=\"1\">Title</text:h>"
        << QStringList{"Title"};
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

    const QString note = QStringLiteral(
        "<text:note text:id=\"n1\" text:note-class=\"footnote\"><text:note-citation>1</text:note-citation>"
        "<text:note-body><text:p>N</text:p></text:note-body></text:note>");

    QTest::newRow("blanks") << "<text:p>a b</text:p>" << "a  b  c"
                            << "\"a \"|s:1|\"b \"|s:1|\"c\"";
    QTest::newRow("blank at piece start")
        << "<text:p>x<text:span text:style-name=\"T1\">y</text:span></text:p>" << "x<1> y</1>"
        << "\"x\"|span[T1]{s:1|\"y\"}";
    QTest::newRow("tab, line feed, carriage return")
        << "<text:p>a</text:p>" << "a\tb\r\nc" << "\"a\"|tab|\"b\"|line-break|\"c\"";
    QTest::newRow("unknown tag loses its formatting") << "<text:p>a</text:p>" << "<4>b</4>" << "\"b\"";
    QTest::newRow("link reordered")
        << "<text:p>Visit <text:a xlink:href=\"https://e.org/\">site</text:a> now</text:p>"
        << "<1>Seite</1> jetzt besuchen" << "a[https://e.org/]{\"Seite\"}|s:1|\"jetzt besuchen\"";
    QTest::newRow("bookmark between words follows the text")
        << "<text:p>one <text:bookmark text:name=\"b\"/>two</text:p>" << "eins zwei"
        << "\"eins zwei\"|bookmark";
    QTest::newRow("field in front stays in front")
        << "<text:p><text:bookmark text:name=\"b\"/>one</text:p>" << "eins" << "bookmark|\"eins\"";
    QTest::newRow("note moves into the first piece of its tag")
        << "<text:p>a <text:span text:style-name=\"T1\">b" + note + "</text:span> c</text:p>" << "<1>B</1> A <1>C</1>"
        << "span[T1]{\"B\"|note}|s:1|\"A \"|span[T1]{\"C\"}";
    QTest::newRow("note of a dropped tag follows the text")
        << "<text:p>a <text:span text:style-name=\"T1\">b" + note + "</text:span> c<text:bookmark text:name=\"z\"/></text:p>"
        << "A B C" << "\"A B C\"|note|bookmark";
    QTest::newRow("note of an unstyled span follows the first untagged piece")
        << "<text:p>a <text:span>b" + note + "</text:span> <text:span text:style-name=\"T1\">c</text:span></text:p>"
        << "A B <1>C</1>" << "\"A B \"|note|span[T1]{\"C\"}";
    QTest::newRow("field and frame in nested spans")
        << "<text:p><text:span text:style-name=\"T1\">p <text:span text:style-name=\"T3\">"
           "<text:page-number>1</text:page-number></text:span></text:span><text:span text:style-name=\"T2\">x"
           "<draw:frame draw:name=\"f\"><draw:text-box><text:p>F</text:p></draw:text-box></draw:frame></text:span></text:p>"
        << "<2>X</2> <1>P</1>" << "span[T2]{\"X\"|frame}|s:1|span[T1]{\"P\"|page-number}";
}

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

void TestOdtHandler::metaProperties_data()
{
    QTest::addColumn<QString>("meta");
    QTest::addColumn<QStringList>("expected"); // location, then source, for each segment

    QTest::newRow("keywords in order")
        << "<meta:keyword>one</meta:keyword><meta:keyword>two</meta:keyword><meta:keyword>three</meta:keyword>"
        << QStringList{"properties/keyword", "one", "properties/keyword", "two", "properties/keyword", "three"};
    QTest::newRow("user-defined by value type")
        << "<meta:user-defined meta:name=\"A\">alpha</meta:user-defined>"
           "<meta:user-defined meta:name=\"B\" meta:value-type=\"string\">beta</meta:user-defined>"
           "<meta:user-defined meta:name=\"C\" meta:value-type=\"float\">gamma</meta:user-defined>"
        << QStringList{"properties/A", "alpha", "properties/B", "beta"};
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
    for (const Segment& segment : segments.mid(1))
        actual << segment.location << segment.source;
    QCOMPARE(actual, expected);
}

void TestOdtHandler::metaTranslationIsLiteral()
{
    const QByteArray pkg = package(contentXml("<text:p>Body</text:p>"),
                                   metaXml("<dc:title>Old <b>title</b></dc:title><meta:keyword>kw</meta:keyword>"));
    QByteArray rebuilt;
    QString error;
    QVERIFY2(OdtHandler().build(pkg, {QString(), "Neu <1>x</1>"}, &rebuilt, &error), qPrintable(error));
    QDomDocument doc;
    QVERIFY(parseXml(entry(rebuilt, QStringLiteral("meta.xml")), &doc, &error));
    const QDomElement title =
        doc.elementsByTagNameNS(QStringLiteral("http://purl.org/dc/elements/1.1/"), QStringLiteral("title")).item(0).toElement();
    QCOMPARE(title.text(), QStringLiteral("Neu <1>x</1>"));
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
    QCOMPARE(le16(8), 0);
    QCOMPARE(le16(26), 8);
    QCOMPARE(le16(28), 0);
    QCOMPARE(rebuilt.mid(30, 8), QByteArray("mimetype"));
    QCOMPARE(rebuilt.mid(38, 39), QByteArray("application/vnd.oasis.opendocument.text"));
}

void TestOdtHandler::failures_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("message");
    QTest::newRow("no zip") << QByteArray("plain text") << "The file is not a valid ZIP container.";
    QTest::newRow("no content")
        << ZipArchive::write({{QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.text"}})
        << "No OpenDocument content found (content.xml missing).";
    QTest::newRow("broken content") << package("<office:document-content>") << "XML error in line";
    QTest::newRow("broken meta") << package(contentXml("<text:p>x</text:p>"), "<office:document-meta><a>")
                                 << "XML error in line";
}

void TestOdtHandler::failures()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, message);
    QList<Segment> segments;
    QString error;
    QVERIFY(!OdtHandler().extract(input, &segments, &error));
    QVERIFY2(error.startsWith(message), qPrintable(error));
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
    QVERIFY2(OdtHandler().replaceImages(original, {{picture, {"JPEGDATA", "jpg"}}}, &replaced, &error), qPrintable(error));
    const QString renamed = QStringLiteral("Pictures/100000000000000400000004A637A6154BAE1C10.jpg");
    QCOMPARE(entry(replaced, renamed), QByteArray("JPEGDATA"));
    QVERIFY(entry(replaced, picture).isNull());
    QVERIFY(entry(replaced, "content.xml").contains(QString("xlink:href=\"" + renamed + "\"").toUtf8()));
    const QByteArray manifest = entry(replaced, "META-INF/manifest.xml");
    QVERIFY(manifest.contains(
        QString("manifest:full-path=\"" + renamed + "\" manifest:media-type=\"image/jpeg\"").toUtf8()));
    QVERIFY(!manifest.contains(picture.toUtf8()));
    QCOMPARE(OdtHandler().images(replaced).first().path, renamed);
}

MARLOVEX_TEST_MAIN(TestOdtHandler)

#include "tst_odthandler.moc"

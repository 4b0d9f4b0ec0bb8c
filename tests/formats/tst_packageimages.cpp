/*
 * Checks how pictures are found in DOCX and ODT packages and how replacing one carries through to
 * the parts that refer to it. Most tests work on plain lists of ZipEntry and call PackageImages
 * directly; the last two go through real ZIP bytes with a small handler. The typical path is to
 * build a list, replace a picture in place, and read names, bytes and XML attributes back with the
 * helpers at the top. The XML is parsed again for this, so the checks do not depend on quoting or
 * spacing.
 */
#include "PackageFormatHandler.h"
#include "PackageImages.h"
#include "TestSupport.h"
#include "XmlHelpers.h"
#include "ZipArchive.h"

#include <QDomDocument>
#include <QtTest>

using namespace Marlovex;

namespace {

const QByteArray kRelsHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                             "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
// Two short, different markers for the old and the new picture. They are compared as bytes and
// need not be decodable images. The P ends the hex escape, as it is no hex digit.
const QByteArray kPng = "\x89PNG-old";
const QByteArray kGif = "GIF89a-new";

QByteArray rels(const QByteArray& body)
{
    return kRelsHead + body + "</Relationships>";
}

// Makes one relationship of the image type. The extra text is placed right behind the closing
// quote of Target, so it has to start with a blank, as in " TargetMode=\"External\"".
QByteArray rel(const QByteArray& id, const QByteArray& target, const QByteArray& extra = QByteArray())
{
    return "<Relationship Id=\"" + id + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
           "relationships/image\" Target=\"" + target + "\"" + extra + "/>";
}

// The prefix r is bound to a stand-alone namespace, not the one Word uses. Finding pictures in
// these parts therefore cannot depend on the real namespace address.
QByteArray docxPart(const QByteArray& body)
{
    return "<w:document xmlns:w=\"urn:w\" xmlns:r=\"urn:r\"><w:body>" + body + "</w:body></w:document>";
}

QByteArray blip(const QByteArray& id)
{
    return "<w:p><w:r><w:drawing><a:blip xmlns:a=\"urn:a\" r:embed=\"" + id + "\"/></w:drawing></w:r></w:p>";
}

// The old picture is covered twice, by the default for png and by an override of its own.
// Replacing it with another type has to deal with both.
const QByteArray kContentTypes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
    "content-types\"><Default Extension=\"png\" ContentType=\"image/png\"/>"
    "<Override PartName=\"/word/media/image1.png\" ContentType=\"image/png\"/>"
    "<Override PartName=\"/word/document.xml\" ContentType=\"application/main+xml\"/></Types>";

// One picture is linked in three ways: relative to word/, from the package root, and with a step
// up from word/glossary/. The part in word/other/ has the same link text as the document but means
// word/other/media/image1.png, so links must be resolved against the folder of their part and not
// compared as text.
QList<ZipEntry> wordPackage()
{
    return {{QStringLiteral("[Content_Types].xml"), kContentTypes},
            {QStringLiteral("word/document.xml"), docxPart(blip("rId5"))},
            {QStringLiteral("word/_rels/document.xml.rels"), rels(rel("rId5", "media/image1.png"))},
            {QStringLiteral("word/header1.xml"), docxPart(blip("rId1"))},
            {QStringLiteral("word/_rels/header1.xml.rels"), rels(rel("rId1", "/word/media/image1.png"))},
            {QStringLiteral("word/glossary/_rels/document.xml.rels"), rels(rel("rId2", "../media/image1.png"))},
            {QStringLiteral("word/other/_rels/document.xml.rels"), rels(rel("rId3", "media/image1.png"))},
            {QStringLiteral("word/media/image1.png"), kPng},
            {QStringLiteral("word/other/media/image1.png"), kPng}};
}

// One file entry per line, with fixed spacing. A test below removes the picture's line by its
// exact text, so changes here have to be made there too.
const QByteArray kManifest =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:"
    "xmlns:manifest:1.0\" manifest:version=\"1.3\">\n"
    " <manifest:file-entry manifest:full-path=\"/\" manifest:media-type=\"application/vnd.oasis.opendocument.text\"/>\n"
    " <manifest:file-entry manifest:full-path=\"Pictures/a.png\" manifest:media-type=\"image/png\"/>\n"
    " <manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>\n"
    "</manifest:manifest>";

QByteArray odtContent(const QByteArray& links)
{
    // The links are separated by single blanks, so a link cannot contain one. They go into the
    // attribute without escaping; a name with an ampersand has to be passed as &amp;.
    QByteArray body;
    for (const QByteArray& link : links.split(' '))
        body += "<draw:frame><draw:image xlink:type=\"simple\" xlink:href=\"" + link + "\"/></draw:frame>";
    return "<office:document-content xmlns:office=\"urn:o\" xmlns:draw=\"urn:d\" xmlns:xlink=\"http://www.w3.org/1999/"
           "xlink\"><office:body>" + body + "</office:body></office:document-content>";
}

// The picture is linked with and without "./", from the content and from the styles. The settings
// hold the same path in quotes as plain text, which a replacement must not touch. The picture is
// entry 5, counted from 0, and a test relies on that position.
QList<ZipEntry> odtPackage()
{
    return {{QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.text"},
            {QStringLiteral("Configurations2/"), {}},
            {QStringLiteral("content.xml"), odtContent("Pictures/a.png ./Pictures/a.png")},
            {QStringLiteral("styles.xml"), odtContent("./Pictures/a.png")},
            {QStringLiteral("settings.xml"), "<s>\"Pictures/a.png\"</s>"},
            {QStringLiteral("Pictures/a.png"), kPng},
            {QStringLiteral("META-INF/manifest.xml"), kManifest}};
}

// Puts a list of pictures into one string, such as
// "Pictures/b.pcx@content|Pictures/a.png@content", so that one comparison covers paths, parts and
// order. An empty list gives an empty string.
QString describe(const QList<ImageInfo>& images)
{
    QStringList parts;
    for (const ImageInfo& image : images)
        parts << image.path + QLatin1Char('@') + image.usedIn;
    return parts.join(QLatin1Char('|'));
}

QByteArray entry(const QList<ZipEntry>& entries, const QString& name)
{
    const int index = ZipArchive::indexOf(entries, name);
    // The marker keeps a missing entry apart from one that is there but empty, and it shows in the
    // output of a failed comparison.
    return index < 0 ? QByteArray("<missing>") : entries.at(index).data;
}

QStringList names(const QList<ZipEntry>& entries)
{
    QStringList list;
    for (const ZipEntry& e : entries)
        list << e.name;
    return list;
}

QString localName(const QDomNode& node)
{
    // QDom leaves the local name empty for nodes made without namespace processing, so the node
    // name takes its place.
    return node.localName().isEmpty() ? node.nodeName() : node.localName();
}

// Values of one attribute (by local name) of every element with this local name, in document order.
QStringList attributeValues(const QByteArray& xml, const QString& element, const QString& attribute)
{
    QDomDocument doc;
    QString error;
    // A parse error becomes the only item of the list. The comparison in the test then fails and
    // shows the parser's message, so callers need no check of their own.
    if (!parseXml(xml, &doc, &error))
        return {error};
    QStringList values;
    QList<QDomNode> pending{doc.documentElement()};
    while (!pending.isEmpty()) {
        const QDomNode node = pending.takeFirst();
        if (localName(node) == element) {
            // An element without the attribute still adds an item, so positions in the result
            // match positions of the elements.
            QString value = QStringLiteral("<none>");
            const QDomNamedNodeMap map = node.attributes();
            for (int i = 0; i < map.count(); ++i) {
                if (localName(map.item(i)) == attribute)
                    value = map.item(i).nodeValue();
            }
            values << value;
        }
        QList<QDomNode> children;
        for (QDomNode child = node.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
            children << child;
        // Children go in front of the nodes still waiting, which gives document order without
        // recursion. For a root with a and c, where a contains b, the list runs from root to a, c,
        // then b, c, then c.
        pending = children + pending;
    }
    return values;
}

// A table with one replacement, with the GIF marker as the new bytes whatever suffix is given. The
// key is the entry name of the old picture.
QHash<QString, ImageReplacement> one(const QString& key, const QString& ext)
{
    return {{key, {kGif, ext}}};
}

// The least that makes PackageFormatHandler concrete, for testing its picture functions apart from
// any real format. Pictures are listed by the OpenDocument rules, and isOpenDocument() agrees with
// that.
class TestHandler : public PackageFormatHandler
{
public:
    QString id() const override { return QStringLiteral("test"); }
    QString displayName() const override { return QStringLiteral("Test"); }
    QStringList extensions() const override { return {QStringLiteral("tst")}; }
    QList<ImageInfo> packageImages(const QList<ZipEntry>& entries) const override
    {
        return PackageImages::odtImages(entries);
    }
    bool isOpenDocument() const override { return true; }

protected:
    bool parsesEntry(const QString&) const override { return false; }
    // Text is not the subject here, so processing always reports failure. The tests use this
    // handler for listing and replacing pictures only, not for extracting or building.
    bool processEntries(QList<ZipEntry>&, QList<Segment>*, const QStringList*, QString*) const override
    {
        return false;
    }
};

} // namespace

class TestPackageImages : public QObject
{
    Q_OBJECT

private slots:
    void contentPartsInOrder()
    {
        // The names are out of order, and four of them must be left out: comments, a folder in
        // other case, a part in a subfolder and a name with something after .xml.
        QList<ZipEntry> entries;
        for (const char* name : {"word/header1.xml", "word/footer10.xml", "word/document.xml", "word/footer2.xml",
                                 "word/endnotes.xml", "word/comments.xml", "Word/document.xml", "word/footnotes.xml",
                                 "word/sub/header1.xml", "word/header.xml", "word/header1.xml.bak", "word/footer1.xml"})
            entries.append({QString::fromLatin1(name), {}});
        QStringList ordered;
        for (int index : PackageImages::docxContentParts(entries))
            ordered << entries.at(index).name;
        // The order is that of the characters, not of the numbers: footer10 comes before footer2.
        // A header without a number counts, and comes before header1 because the dot sorts before
        // digits.
        QCOMPARE(ordered, QStringList({"word/document.xml", "word/endnotes.xml", "word/footer1.xml",
                                       "word/footer10.xml", "word/footer2.xml", "word/footnotes.xml",
                                       "word/header.xml", "word/header1.xml"}));
    }

    void docxImages_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QByteArray>("documentRels");
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QString>("expected");
        const QByteArray image1 = rel("rId1", "media/image1.png");
        // The picture is used in both parts but listed once, under the first part in content
        // order.
        QTest::newRow("body and header") << docxPart(blip("rId1")) << rels(image1) << docxPart(blip("rId1"))
                                         << QStringLiteral("word/media/image1.png@document");
        // A relationship alone is no use of the picture. The document has one here but no blip for
        // it, so the header is named.
        QTest::newRow("header only") << docxPart("<w:p/>") << rels(image1) << docxPart(blip("rId1"))
                                     << QStringLiteral("word/media/image1.png@header1");
        QTest::newRow("external any case")
            << docxPart(blip("rId1")) << rels(rel("rId1", "media/image1.png", " TargetMode=\"external\""))
            << QByteArray() << QString();
        // The step up leads from word/ to the package root. Both media/pic.png and
        // word/media/pic.png are in the package with different bytes, so resolving to the wrong
        // one would be noticed.
        QTest::newRow("parent step") << docxPart(blip("rId1")) << rels(rel("rId1", "../media/pic.png"))
                                     << QByteArray() << QStringLiteral("media/pic.png@document");
        QTest::newRow("from root") << docxPart(blip("rId1")) << rels(rel("rId1", "/word/media/pic.png"))
                                   << QByteArray() << QStringLiteral("word/media/pic.png@document");
        // Four links and one picture: the first goes to a chart, the second has a suffix that does
        // not count as a picture, the third is an external hyperlink. The fourth stays, as the
        // suffix is compared without regard to case and the name is reported as written.
        QTest::newRow("not pictures")
            << docxPart(blip("rId1") + blip("rId2") + "<w:hyperlink r:id=\"rId3\"/>" + blip("rId4"))
            << rels(rel("rId1", "charts/chart1.xml") + rel("rId2", "media/x.pcx")
                    + rel("rId3", "media/image1.png", " TargetMode=\"External\"") + rel("rId4", "media/image.PNG"))
            << QByteArray() << QStringLiteral("word/media/image.PNG@document");
        QTest::newRow("unknown id") << docxPart(blip("rId9")) << rels(image1) << QByteArray() << QString();
        QTest::newRow("missing entry") << docxPart(blip("rId1")) << rels(rel("rId1", "media/gone.png"))
                                       << QByteArray() << QString();
        // Two relationships share an id. The first target is not in the package, so the listed
        // picture can only come from the second.
        QTest::newRow("later id wins") << docxPart(blip("rId1")) << rels(rel("rId1", "media/x.png") + image1)
                                       << QByteArray() << QStringLiteral("word/media/image1.png@document");
        QTest::newRow("unused") << docxPart("<w:p/>") << rels(image1) << QByteArray() << QString();
        // The attribute is looked for as r:embed. Another prefix is not recognised, even when
        // bound to the same namespace.
        QTest::newRow("other prefix") << QByteArray("<w:document xmlns:w=\"urn:w\" xmlns:rel=\"urn:r\">"
                                                    "<a:blip rel:embed=\"rId1\"/></w:document>")
                                      << rels(image1) << QByteArray() << QString();
    }
    void docxImages()
    {
        QFETCH(QByteArray, document);
        QFETCH(QByteArray, documentRels);
        QFETCH(QByteArray, header);
        QFETCH(QString, expected);
        QList<ZipEntry> entries{{QStringLiteral("word/document.xml"), document},
                                {QStringLiteral("word/_rels/document.xml.rels"), documentRels},
                                {QStringLiteral("word/media/image1.png"), kPng},
                                {QStringLiteral("word/media/pic.png"), "pic"},
                                {QStringLiteral("media/pic.png"), "root pic"},
                                {QStringLiteral("word/media/x.pcx"), "pcx"},
                                {QStringLiteral("word/media/image.PNG"), "upper"},
                                {QStringLiteral("word/charts/chart1.xml"), "<c/>"}};
        // An empty header column means a package without a header part. Otherwise the header gets
        // the same relationships as the document, so both resolve rId1 to the same target.
        if (!header.isEmpty()) {
            entries.append({QStringLiteral("word/header1.xml"), header});
            entries.append({QStringLiteral("word/_rels/header1.xml.rels"), documentRels});
        }
        const QList<ImageInfo> images = PackageImages::docxImages(entries);
        QCOMPARE(describe(images), expected);
        // The path and the bytes must belong to the same entry, which matters for the two files
        // named pic.png.
        for (const ImageInfo& image : images)
            QCOMPARE(image.data, entry(entries, image.path));
    }

    void odtImages_data()
    {
        QTest::addColumn<QByteArray>("links");
        QTest::addColumn<QString>("expected");
        // Both spellings lead to the same entry, so it is listed once and without the "./".
        QTest::newRow("dot slash and repeat") << QByteArray("./Pictures/a.png Pictures/a.png") << "Pictures/a.png@content";
        QTest::newRow("external") << QByteArray("https://example.com/a.png") << QString();
        QTest::newRow("missing") << QByteArray("Pictures/gone.png") << QString();
        // Unlike in the Word list, the suffix does not matter here. The order is that of the
        // links, as the package itself holds a.png before b.pcx.
        QTest::newRow("any suffix") << QByteArray("Pictures/b.pcx Pictures/a.png")
                                    << "Pictures/b.pcx@content|Pictures/a.png@content";
    }
    void odtImages()
    {
        QFETCH(QByteArray, links);
        QFETCH(QString, expected);
        const QList<ZipEntry> entries{{QStringLiteral("content.xml"), odtContent(links)},
                                      {QStringLiteral("Pictures/a.png"), kPng},
                                      {QStringLiteral("Pictures/b.pcx"), "pcx"}};
        QCOMPARE(describe(PackageImages::odtImages(entries)), expected);
        // Without content.xml there are no links, and pictures lying in the package are not listed
        // for their own sake.
        QVERIFY(PackageImages::odtImages(entries.mid(1)).isEmpty());
    }

    void odtReplacementWithOtherSuffix()
    {
        QList<ZipEntry> entries = odtPackage();
        const QByteArray settings = entry(entries, QStringLiteral("settings.xml"));
        // The suffix is given in capitals and arrives in lowercase, in the entry name, the links
        // and the manifest alike.
        PackageImages::replace(entries, one(QStringLiteral("Pictures/a.png"), QStringLiteral("JPG")), true);
        // The renamed picture keeps its place in the list, so the order of the package does not
        // change.
        QCOMPARE(names(entries).at(5), QStringLiteral("Pictures/a.jpg"));
        QCOMPARE(entry(entries, QStringLiteral("Pictures/a.jpg")), kGif);
        // The link that began with "./" is rewritten to the plain path, so both come out the same.
        QCOMPARE(attributeValues(entry(entries, QStringLiteral("content.xml")), "image", "href"),
                 QStringList({"Pictures/a.jpg", "Pictures/a.jpg"}));
        QCOMPARE(attributeValues(entry(entries, QStringLiteral("styles.xml")), "image", "href"),
                 QStringList({"Pictures/a.jpg"}));
        QCOMPARE(entry(entries, QStringLiteral("settings.xml")), settings);
        const QByteArray manifest = entry(entries, QStringLiteral("META-INF/manifest.xml"));
        // The existing line is changed in place, path and media type together. The order of the
        // lines stays as it was.
        QCOMPARE(attributeValues(manifest, "file-entry", "full-path"),
                 QStringList({"/", "Pictures/a.jpg", "content.xml"}));
        QCOMPARE(attributeValues(manifest, "file-entry", "media-type").at(1),
                 QStringLiteral("image/jpeg"));
    }

    void odtManifestWithoutImageGetsLine()
    {
        QList<ZipEntry> entries = odtPackage();
        const int manifest = ZipArchive::indexOf(entries, QStringLiteral("META-INF/manifest.xml"));
        // Takes out the picture's line, including its line end, so that the manifest stays well
        // formed but does not know the picture.
        entries[manifest].data.replace(
            " <manifest:file-entry manifest:full-path=\"Pictures/a.png\" manifest:media-type=\"image/png\"/>\n", "");
        PackageImages::replace(entries, one(QStringLiteral("Pictures/a.png"), QStringLiteral("gif")), true);
        const QByteArray patched = entry(entries, QStringLiteral("META-INF/manifest.xml"));
        // With no line to change, one for the new name is added after the existing ones.
        QCOMPARE(attributeValues(patched, "file-entry", "full-path"),
                 QStringList({"/", "content.xml", "Pictures/a.gif"}));
        QCOMPARE(attributeValues(patched, "file-entry", "media-type").last(),
                 QStringLiteral("image/gif"));
    }

    void namesAreEscapedInParts()
    {
        // The entry name has a bare ampersand, the link in the XML an escaped one. They have to be
        // matched in spite of that, and the new name must be escaped again when written.
        QList<ZipEntry> entries{{QStringLiteral("content.xml"), odtContent("Pictures/a&amp;b.png")},
                                {QStringLiteral("Pictures/a&b.png"), kPng},
                                {QStringLiteral("META-INF/manifest.xml"), kManifest}};
        PackageImages::replace(entries, one(QStringLiteral("Pictures/a&b.png"), QStringLiteral("gif")), true);
        QCOMPARE(entry(entries, QStringLiteral("Pictures/a&b.gif")), kGif);
        // A bare ampersand in the attribute would make the part unreadable, and attributeValues()
        // would return the parse error here instead of the name.
        QCOMPARE(attributeValues(entry(entries, QStringLiteral("content.xml")), "image", "href"),
                 QStringList({"Pictures/a&b.gif"}));
        QVERIFY(attributeValues(entry(entries, QStringLiteral("META-INF/manifest.xml")), "file-entry",
                                "full-path")
                    .contains(QStringLiteral("Pictures/a&b.gif")));
    }

    void wordReplacementWithOtherSuffix()
    {
        QList<ZipEntry> entries = wordPackage();
        PackageImages::replace(entries, one(QStringLiteral("word/media/image1.png"), QStringLiteral("gif")), false);
        QCOMPARE(names(entries).at(7), QStringLiteral("word/media/image1.gif"));
        QCOMPARE(entry(entries, QStringLiteral("word/media/image1.gif")), kGif);
        QCOMPARE(entry(entries, QStringLiteral("word/other/media/image1.png")), kPng);
        const auto target = [&](const char* name) {
            return attributeValues(entry(entries, QString::fromLatin1(name)), "Relationship", "Target");
        };
        // Each link keeps its form, relative, from the root or with a step up, and only the file
        // name changes.
        QCOMPARE(target("word/_rels/document.xml.rels"), QStringList({"media/image1.gif"}));
        QCOMPARE(target("word/_rels/header1.xml.rels"), QStringList({"/word/media/image1.gif"}));
        QCOMPARE(target("word/glossary/_rels/document.xml.rels"), QStringList({"../media/image1.gif"}));
        // Another picture of the same file name in another folder keeps its link.
        QCOMPARE(target("word/other/_rels/document.xml.rels"), QStringList({"media/image1.png"}));
        const QByteArray types = entry(entries, QStringLiteral("[Content_Types].xml"));
        // The default for png has to stay, since word/other/media/image1.png still needs it. One
        // for gif is added.
        QCOMPARE(attributeValues(types, "Default", "Extension"), QStringList({"png", "gif"}));
        QCOMPARE(attributeValues(types, "Default", "ContentType").last(), QStringLiteral("image/gif"));
        // The override for the old name is gone and the one for the document is kept. The new
        // default covers the renamed picture.
        QCOMPARE(attributeValues(types, "Override", "PartName"), QStringList({"/word/document.xml"}));
        // The package is still consistent after the change: the picture is found through the
        // rewritten relationship.
        QCOMPARE(describe(PackageImages::docxImages(entries)),
                 QStringLiteral("word/media/image1.gif@document"));
    }

    void wordExistingDefaultInOtherCaseCounts()
    {
        QList<ZipEntry> entries = wordPackage();
        // Entry 0 is the content types part. It gets a default for the new suffix in capitals,
        // which must be recognised so that no second one for the same suffix is added.
        entries[0].data.replace("</Types>", "<Default Extension=\"GIF\" ContentType=\"image/gif\"/></Types>");
        PackageImages::replace(entries, one(QStringLiteral("word/media/image1.png"), QStringLiteral("gif")), false);
        QCOMPARE(attributeValues(entry(entries, QStringLiteral("[Content_Types].xml")), "Default", "Extension"),
                 QStringList({"png", "GIF"}));
    }

    void bytesOnlyReplacements_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("ext");
        // In these rows the bytes are replaced but the entry keeps its name. Here the suffix
        // differs only in case, so there is nothing to rename; in the others it is not usable as
        // one.
        QTest::newRow("same suffix other case") << QStringLiteral("Pictures/b.PNG") << QStringLiteral("png");
        QTest::newRow("empty suffix") << QStringLiteral("Pictures/a.png") << QString();
        QTest::newRow("quote") << QStringLiteral("Pictures/a.png") << QStringLiteral("gif\"");
        QTest::newRow("path") << QStringLiteral("Pictures/a.png") << QStringLiteral("../x");
        QTest::newRow("blank") << QStringLiteral("Pictures/a.png") << QStringLiteral("g f");
        // Eleven letters, which is more than a suffix may have.
        QTest::newRow("too long") << QStringLiteral("Pictures/a.png") << QStringLiteral("abcdefghijk");
        QTest::newRow("non-ascii") << QStringLiteral("Pictures/a.png") << QStringLiteral("g\u00eff");
    }
    void bytesOnlyReplacements()
    {
        QFETCH(QString, key);
        QFETCH(QString, ext);
        QList<ZipEntry> entries = odtPackage();
        entries.append({QStringLiteral("Pictures/b.PNG"), kPng});
        const QList<ZipEntry> before = entries;
        PackageImages::replace(entries, one(key, ext), true);
        QCOMPARE(names(entries), names(before));
        // Entries other than the replaced picture must keep their bytes. As no name changes, the
        // links and the manifest have no reason to change either.
        for (int i = 0; i < entries.size(); ++i)
            QCOMPARE(entries.at(i).data, entries.at(i).name == key ? kGif : before.at(i).data);
    }

    void missingKeyChangesNothing()
    {
        QList<ZipEntry> entries = wordPackage();
        const QList<ZipEntry> before = entries;
        // Entry names are compared with case, so IMAGE1.png is not image1.png, and a key that
        // matches nothing leaves the package as it was.
        PackageImages::replace(entries, one(QStringLiteral("word/media/IMAGE1.png"), QStringLiteral("gif")), false);
        QCOMPARE(names(entries), names(before));
        for (int i = 0; i < entries.size(); ++i)
            QCOMPARE(entries.at(i).data, before.at(i).data);
    }

    void newNamesNeverClash()
    {
        // Neither a content part nor a manifest is in the list, so this also shows that replacing
        // works without parts to update.
        QList<ZipEntry> entries{{QStringLiteral("Pictures/image"), "none"},
                                {QStringLiteral("Pictures/a.png"), kPng},
                                {QStringLiteral("Pictures/a.jpg"), "jpg"},
                                {QStringLiteral("Pictures/c.png"), kPng},
                                {QStringLiteral("Pictures/c.gif"), "gif"}};
        // Both a.png and a.jpg want to become a.gif, and c.png wants the name of an existing entry
        // that is not replaced. The file without a suffix simply gets one.
        const QHash<QString, ImageReplacement> table{{QStringLiteral("Pictures/image"), {kGif, QStringLiteral("png")}},
                                                     {QStringLiteral("Pictures/a.png"), {kGif, QStringLiteral("gif")}},
                                                     {QStringLiteral("Pictures/a.jpg"), {kGif, QStringLiteral("gif")}},
                                                     {QStringLiteral("Pictures/c.png"), {kGif, QStringLiteral("gif")}}};
        PackageImages::replace(entries, table, true);
        // a.jpg gets a.gif although it comes after a.png in the package, and a.png moves on to
        // a_.gif. A QHash has no fixed order, so for this result to be repeatable the names must
        // not be handed out in the table's own order.
        QCOMPARE(names(entries), QStringList({"Pictures/image.png", "Pictures/a_.gif", "Pictures/a.gif",
                                              "Pictures/c_.gif", "Pictures/c.gif"}));
        // The entry that already had the name c.gif keeps its bytes; the new picture went to
        // c_.gif.
        QCOMPARE(entries.last().data, QByteArray("gif"));
    }

    void mimeTypes_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("mime");
        QTest::newRow("png") << "png" << "image/png";
        // Suffixes are matched without regard to case. Those not known, webp and the empty one
        // among them, get the general type for binary data.
        QTest::newRow("JPG") << "JPG" << "image/jpeg";
        QTest::newRow("jpeg") << "jpeg" << "image/jpeg";
        QTest::newRow("gif") << "gif" << "image/gif";
        QTest::newRow("bmp") << "bmp" << "image/bmp";
        QTest::newRow("tif") << "tif" << "image/tiff";
        QTest::newRow("Tiff") << "Tiff" << "image/tiff";
        QTest::newRow("svg") << "svg" << "image/svg+xml";
        QTest::newRow("emf") << "emf" << "image/x-emf";
        QTest::newRow("wmf") << "wmf" << "image/x-wmf";
        QTest::newRow("webp") << "webp" << "application/octet-stream";
        QTest::newRow("empty") << "" << "application/octet-stream";
    }
    void mimeTypes()
    {
        QFETCH(QString, suffix);
        QFETCH(QString, mime);
        QCOMPARE(PackageImages::mimeForExtension(suffix), mime);
    }

    void handlerOnBytesThatAreNoPackage()
    {
        const TestHandler handler;
        const QByteArray text = "no archive at all";
        // Listing pictures has no error to report, so bytes that cannot be read give an empty
        // list, just like a package without pictures.
        QVERIFY(handler.images(text).isEmpty());
        QByteArray out = "untouched";
        QString error;
        QVERIFY(!handler.replaceImages(text, one(QStringLiteral("Pictures/a.png"), QStringLiteral("gif")), &out, &error));
        QCOMPARE(error, QStringLiteral("The file is not a valid ZIP container."));
        QCOMPARE(out, QByteArray("untouched"));
        QVERIFY(FormatHandler::packageEntry(text, QStringLiteral("content.xml")).isEmpty());
    }

    void handlerReplacesThroughThePackage()
    {
        const TestHandler handler;
        const QByteArray package = ZipArchive::write(odtPackage());
        QCOMPARE(describe(handler.images(package)), QStringLiteral("Pictures/a.png@content"));

        QByteArray out;
        QString error;
        // An empty table is no error: a package is still written, with the same entries in the
        // same order, the folder entry included.
        QVERIFY(handler.replaceImages(package, {}, &out, &error));
        QList<ZipEntry> same;
        QVERIFY(ZipArchive::read(out, &same, &error));
        QCOMPARE(names(same), names(odtPackage()));

        QVERIFY(handler.replaceImages(package, one(QStringLiteral("Pictures/a.png"), QStringLiteral("gif")), &out, &error));
        QCOMPARE(FormatHandler::packageEntry(out, QStringLiteral("Pictures/a.gif")), kGif);
        QVERIFY(FormatHandler::packageEntry(out, QStringLiteral("Pictures/a.png")).isEmpty());
        // Looking up an entry is sensitive to case as well, so a name in lowercase does not find
        // the picture.
        QVERIFY(FormatHandler::packageEntry(out, QStringLiteral("pictures/a.gif")).isEmpty());
        // Without a place for the result the call has to report failure, even though the package
        // and the empty table are valid.
        QVERIFY(!handler.replaceImages(package, {}, nullptr, &error));
    }
};

MARLOVEX_TEST_MAIN(TestPackageImages)
#include "tst_packageimages.moc"

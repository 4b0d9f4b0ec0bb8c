// Rebuilds every committed Word and OpenDocument fixture, and variants of them made in the
// temporary folder, with all segments translated and has LibreOffice read the results: what it
// shows must hold every translation.

#include "FormatHandler.h"
#include "FormatRegistry.h"
#include "InlineTags.h"
#include "TestSupport.h"
#include "XmlFixtures.h"
#include "XmlHelpers.h"
#include "ZipArchive.h"

#include <QDir>
#include <QDomDocument>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>
#include <QXmlStreamReader>
#include <QtTest>

#include <algorithm>

using namespace Marlovex;

namespace {

const QString kTextNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:text:1.0");
const QString kOfficeNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
const QString kMetaNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:meta:1.0");
const QString kDrawNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:drawing:1.0");
const QString kXlinkNs = QStringLiteral("http://www.w3.org/1999/xlink");

// A translation that keeps the source's tags, blanks, tabs and breaks, and whose text occurs
// nowhere in the source: every piece is marked with the segment and piece number and upper-cased.
QString translationOf(const Segment& segment, int index)
{
    const QString mark = QStringLiteral("\u00dc%1.%2 ");
    if (segment.location.startsWith(QLatin1String("properties/")))
        return mark.arg(index).arg(0) + segment.source.toUpper();
    QString out;
    const QList<InlineTags::Piece> pieces = InlineTags::parse(segment.source);
    for (int j = 0; j < pieces.size(); ++j) {
        const QString text =
            (j == 0 ? QString() : QStringLiteral(" ")) + mark.arg(index).arg(j) + pieces[j].text.toUpper();
        out += pieces[j].tag == 0 ? text : QStringLiteral("<%1>%2</%1>").arg(pieces[j].tag).arg(text);
    }
    return out;
}

bool isBody(const Segment& segment)
{
    return segment.location == QLatin1String("document") || segment.location == QLatin1String("content");
}

// Whether the text holds a translation. LibreOffice reads Word's keywords as a list, split at
// blanks and separators, and writes each keyword on its own.
bool isShown(const QString& text, const Segment& segment, const QString& translation)
{
    if (segment.location != QLatin1String("properties/keywords"))
        return text.contains(translation);
    static const QRegularExpression separators(QStringLiteral("[\\s,;]+"));
    const QStringList words = translation.split(separators, Qt::SkipEmptyParts);
    return std::all_of(words.cbegin(), words.cend(), [&](const QString& word) { return text.contains(word); });
}

// Text inside a paragraph that the reader makes up: note numbers and the values of fields.
bool isGenerated(const QDomElement& element)
{
    static const QStringList containers{"span", "a", "note", "note-body", "p", "h", "list", "list-item",
                                        "list-header", "section", "meta", "ruby", "ruby-base", "s", "tab",
                                        "line-break"};
    return element.namespaceURI() == kTextNs && !containers.contains(element.localName());
}

// The text of a flat OpenDocument file as a reader shows it: each paragraph and property value
// on a line of its own (the keywords of a list on one), text:s, text:tab and text:line-break as
// their characters, generated text left out; paragraphs nested in a paragraph (notes, text boxes) go to `aside`.
void appendShownText(const QDomNode& node, QString* out, QString* aside, bool inParagraph)
{
    for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (child.isText()) {
            // Blanks between the elements of a note or frame are the writer's indentation.
            if (!inParagraph || !child.nodeValue().trimmed().isEmpty() || isElement(node, kTextNs, "p")
                || isElement(node, kTextNs, "h") || isElement(node, kTextNs, "span") || isElement(node, kTextNs, "a"))
                *out += child.nodeValue();
            continue;
        }
        if (!child.isElement())
            continue;
        const QDomElement element = child.toElement();
        // A picture's own bytes, which a flat file holds in base64.
        if ((inParagraph && isGenerated(element)) || isElement(element, kOfficeNs, "binary-data"))
            continue;
        if (isElement(element, kTextNs, "s")) {
            const QString count = element.attributeNS(kTextNs, QStringLiteral("c"));
            *out += QString(count.isEmpty() ? 1 : qMax(0, count.toInt()), QLatin1Char(' '));
        } else if (isElement(element, kTextNs, "tab")) {
            *out += QLatin1Char('\t');
        } else if (isElement(element, kTextNs, "line-break")) {
            *out += QLatin1Char('\n');
        } else if (isElement(element, kTextNs, "p") || isElement(element, kTextNs, "h")) {
            QString own;
            appendShownText(element, &own, aside, true);
            *(inParagraph ? aside : out) += own + QLatin1Char('\n');
        } else if (isElement(element, kMetaNs, "keyword")) {
            appendShownText(element, out, aside, inParagraph);
            *out += QLatin1Char(' ');
        } else {
            appendShownText(element, out, aside, inParagraph);
            if (isElement(element.parentNode(), kOfficeNs, "meta"))
                *out += QLatin1Char('\n');
        }
    }
}

QString shownText(const QString& path)
{
    const QByteArray bytes = TestSupport::readFile(path);
    if (path.endsWith(QLatin1String(".txt")))
        return QString::fromUtf8(bytes).remove(QChar(0xFEFF));
    QDomDocument doc;
    QString error;
    if (!parseXml(bytes, &doc, &error))
        return QString();
    QString out;
    QString aside;
    appendShownText(doc.documentElement(), &out, &aside, false);
    return out + QLatin1Char('\n') + aside;
}

// Every link of a flat OpenDocument file as a reader sees it: its target and the names of the
// frames (pictures, text boxes) inside it, sorted, so that moved text does not count.
QStringList links(const QString& path)
{
    QDomDocument doc;
    QString error;
    if (!parseXml(TestSupport::readFile(path), &doc, &error))
        return {QStringLiteral("error: ") + error};
    QStringList list;
    for (const QString& ns : {kTextNs, kDrawNs}) {
        const QDomNodeList found = doc.elementsByTagNameNS(ns, QStringLiteral("a"));
        for (int i = 0; i < found.count(); ++i) {
            const QDomElement link = found.item(i).toElement();
            QStringList frames;
            const QDomNodeList inside = link.elementsByTagNameNS(kDrawNs, QStringLiteral("frame"));
            for (int j = 0; j < inside.count(); ++j)
                frames << inside.item(j).toElement().attributeNS(kDrawNs, QStringLiteral("name"));
            list << link.attributeNS(kXlinkNs, QStringLiteral("href")) + QLatin1Char(' ') + frames.join(QLatin1Char(','));
        }
    }
    list.sort();
    return list;
}

// A variant of a committed fixture: its main part (word/document.xml, content.xml) with
// something before the root that holds a start tag, or in another encoding.
struct Variant
{
    const char* name;
    QByteArray (*change)(const QByteArray& part);
};

QByteArray afterDeclaration(QByteArray part, const QByteArray& prolog)
{
    return part.insert(part.startsWith("<?xml") ? part.indexOf("?>") + 2 : 0, prolog);
}

// ISO-8859-1, with character references for what it cannot hold (text and values only have such).
QByteArray inLatin1(const QByteArray& part)
{
    QByteArray out;
    for (const QChar c : QString::fromUtf8(part)) {
        if (c.unicode() < 0x100)
            out += char(c.unicode());
        else
            out += "&#" + QByteArray::number(c.unicode()) + ";";
    }
    return out.replace("encoding=\"UTF-8\"", "encoding=\"ISO-8859-1\"");
}

QByteArray inUtf16(const QByteArray& part)
{
    const QString text = QString::fromUtf8(QByteArray(part).replace("encoding=\"UTF-8\"", "encoding=\"UTF-16\""));
    return QByteArray("\xFF\xFE", 2) + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

const Variant kVariants[] = {
    {"comment", [](const QByteArray& part) { return afterDeclaration(part, "\n<!-- converted from <old> format -->\n"); }},
    {"instruction",
     [](const QByteArray& part) { return afterDeclaration(part, "<?converter from <w:old a=\"1\"> format?>"); }},
    {"latin1", [](const QByteArray& part) { return inLatin1(afterDeclaration(part, "<!-- <old> -->")); }},
    {"utf16", inUtf16},
};

const char* const kVariantFixtures[] = {"report.docx", "odt-basic.odt"};

QString mainPart(const QString& fixture)
{
    return fixture.endsWith(QLatin1String(".docx")) ? QStringLiteral("word/document.xml") : QStringLiteral("content.xml");
}

// The package with its main part changed; empty when it has none.
QByteArray withMainPart(const QByteArray& package, const QString& fixture, QByteArray (*change)(const QByteArray&))
{
    QList<ZipEntry> entries;
    if (!ZipArchive::read(package, &entries, nullptr))
        return {};
    const int index = ZipArchive::indexOf(entries, mainPart(fixture));
    if (index < 0)
        return {};
    entries[index].data = change(entries[index].data);
    return ZipArchive::write(entries);
}

// The namespace declarations of the root of the package's main part, as a conforming reader
// reads them; Word takes a prefix named by mc:Ignorable without its declaration for damage.
QStringList mainRootDeclarations(const QByteArray& package, const QString& fixture)
{
    QList<ZipEntry> entries;
    ZipArchive::read(package, &entries, nullptr);
    const int index = ZipArchive::indexOf(entries, mainPart(fixture));
    if (index < 0)
        return {QStringLiteral("error: no main part")};
    return TestSupport::rootDeclarations(entries.at(index).data);
}

// The variants of the fixtures named in kVariantFixtures, each named after its fixture and
// variant (report-comment.docx).
QList<QPair<QString, QByteArray>> variantPackages(const QDir& data)
{
    QList<QPair<QString, QByteArray>> packages;
    for (const char* base : kVariantFixtures) {
        const QString name = QString::fromLatin1(base);
        const QByteArray bytes = TestSupport::readFile(data.filePath(name));
        for (const Variant& variant : kVariants) {
            const QString variantName = QStringLiteral("%1-%2.%3")
                                            .arg(QFileInfo(name).completeBaseName(), QLatin1String(variant.name),
                                                 QFileInfo(name).suffix());
            packages.append({variantName, withMainPart(bytes, name, variant.change)});
        }
    }
    return packages;
}

// One fixture as it went through the round trip.
struct Fixture
{
    QString name;
    QList<Segment> segments;
    QStringList translations;
    QStringList shown; // the text of each translation as a reader shows it
    QString error;
    QByteArray source;
    QByteArray rebuilt;
};

} // namespace

class TestLibreOfficeRoundTrip : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void translationsAreShown_data();
    void translationsAreShown();
    void linksAreKept_data();
    void linksAreKept();
    void documentTypeIsRefused_data();
    void documentTypeIsRefused();

private:
    bool convert(const QString& format, const QStringList& files);
    QString input(const QString& fixture, const QString& role) const;
    QString output(const QString& file, const QString& suffix) const;

    QString folder;
    QList<Fixture> fixtures;
    QString convertError;
};

// Converts all files with one LibreOffice run, into the folder's "out" folder.
bool TestLibreOfficeRoundTrip::convert(const QString& format, const QStringList& files)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    QStringList arguments{
        QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(folder + QStringLiteral("/profile")).toString(),
        QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--convert-to"), format,
        QStringLiteral("--outdir"), folder + QStringLiteral("/out")};
    arguments += files;
    process.start(soffice, arguments);
    if (!process.waitForFinished(300000)) {
        process.kill();
        process.waitForFinished();
        convertError = QStringLiteral("LibreOffice did not finish converting to %1").arg(format);
        return false;
    }
    const QByteArray log = process.readAll();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        convertError =
            QStringLiteral("LibreOffice failed converting to %1: %2").arg(format, QString::fromLocal8Bit(log));
        return false;
    }
    return true;
}

// The file handed to LibreOffice for a fixture's source or translation, named so that no two
// outputs clash.
QString TestLibreOfficeRoundTrip::input(const QString& fixture, const QString& role) const
{
    const QFileInfo info(fixture);
    return QStringLiteral("%1/in/%2-%3-%4.%3").arg(folder, info.completeBaseName(), info.suffix(), role);
}

QString TestLibreOfficeRoundTrip::output(const QString& file, const QString& suffix) const
{
    return folder + QStringLiteral("/out/") + QFileInfo(file).completeBaseName() + QLatin1Char('.') + suffix;
}

void TestLibreOfficeRoundTrip::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
        QFAIL("soffice not found on the search path (scripts/install-deps.sh installs libreoffice-writer-nogui)");
    folder = TestSupport::tempFolder();

    QStringList files;
    const QDir data(QStringLiteral(MARLOVEX_TEST_DATA_DIR));
    const QStringList names =
        data.entryList({QStringLiteral("*.docx"), QStringLiteral("*.odt")}, QDir::Files, QDir::Name);
    QVERIFY(!names.isEmpty());
    QList<QPair<QString, QByteArray>> packages;
    for (const QString& name : names)
        packages.append({name, TestSupport::readFile(data.filePath(name))});
    packages += variantPackages(data);
    for (const auto& [name, bytes] : qAsConst(packages)) {
        Fixture fixture;
        fixture.name = name;
        const FormatHandler* handler = FormatRegistry::forFile(name);
        QByteArray rebuilt;
        if (!handler || !handler->extract(bytes, &fixture.segments, &fixture.error)) {
            fixtures.append(fixture);
            continue;
        }
        for (int i = 0; i < fixture.segments.size(); ++i) {
            QString translation = translationOf(fixture.segments[i], i);
            QString shown = InlineTags::stripped(translation);
            // Translations also carry what a paste from Word brings: a line break as U+000B, and
            // control characters that have no place in a document.
            translation += QStringLiteral("\u000B\u0001\uFFFFend");
            shown += QStringLiteral("\nend");
            fixture.translations << translation;
            fixture.shown << shown;
        }
        if (!handler->build(bytes, fixture.translations, &rebuilt, &fixture.error)) {
            fixtures.append(fixture);
            continue;
        }
        const QString source = input(name, QStringLiteral("source"));
        const QString translated = input(name, QStringLiteral("translated"));
        QVERIFY(TestSupport::writeFile(source, bytes));
        QVERIFY(TestSupport::writeFile(translated, rebuilt));
        fixture.source = bytes;
        fixture.rebuilt = rebuilt;
        files << source << translated;
        fixtures.append(fixture);
    }
    if (!files.isEmpty() && convert(QStringLiteral("txt:Text (encoded):UTF8"), files))
        convert(QStringLiteral("fodt"), files);
}

void TestLibreOfficeRoundTrip::translationsAreShown_data()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < fixtures.size(); ++i)
        QTest::newRow(qPrintable(fixtures[i].name)) << i;
}

void TestLibreOfficeRoundTrip::translationsAreShown()
{
    QFETCH(int, index);
    QVERIFY2(convertError.isEmpty(), qPrintable(convertError));
    const Fixture& fixture = fixtures.at(index);
    QVERIFY2(fixture.error.isEmpty(), qPrintable(fixture.error));
    QVERIFY(!fixture.segments.isEmpty());

    // Our own reading of the rebuilt file finds a segment for each one of the source.
    QList<Segment> again;
    QString error;
    QVERIFY2(FormatRegistry::forFile(fixture.name)->extract(fixture.rebuilt, &again, &error), qPrintable(error));
    QCOMPARE(again.size(), fixture.segments.size());
    const QStringList declarations = mainRootDeclarations(fixture.source, fixture.name);
    QVERIFY(declarations.size() > 3);
    QCOMPARE(mainRootDeclarations(fixture.rebuilt, fixture.name), declarations);

    const QString sourceFile = input(fixture.name, QStringLiteral("source"));
    const QString translatedFile = input(fixture.name, QStringLiteral("translated"));
    for (const QString& file : {sourceFile, translatedFile}) {
        for (const QString& format : {QStringLiteral("txt"), QStringLiteral("fodt")}) {
            QVERIFY2(QFileInfo::exists(output(file, format)),
                     qPrintable(QStringLiteral("LibreOffice could not read %1 (no %2 written)").arg(file, format)));
        }
    }

    // The full reading (flat OpenDocument) holds every translation; the plain text, which shows
    // the body only (no notes, text boxes or frames), holds the translation of every body
    // paragraph whose source it shows as often as the body has it.
    const QString sourceText = shownText(output(sourceFile, QStringLiteral("txt")));
    const QString translatedText = shownText(output(translatedFile, QStringLiteral("txt")));
    const QString translatedFull = shownText(output(translatedFile, QStringLiteral("fodt")));
    QVERIFY(!translatedFull.isEmpty());
    QHash<QString, int> bodyCount;
    for (const Segment& segment : fixture.segments) {
        if (isBody(segment))
            ++bodyCount[InlineTags::stripped(segment.source)];
    }
    for (int i = 0; i < fixture.segments.size(); ++i) {
        const Segment& segment = fixture.segments[i];
        const QString& shown = fixture.shown[i];
        QVERIFY2(isShown(translatedFull, segment, shown),
                 qPrintable(QStringLiteral("%1: translation of %2 \"%3\" missing")
                                .arg(fixture.name, segment.location, segment.source)));
        const QString source = InlineTags::stripped(segment.source);
        if (isBody(segment) && sourceText.count(source) >= bodyCount.value(source)) {
            QVERIFY2(translatedText.contains(shown),
                     qPrintable(QStringLiteral("%1: text misses \"%2\"").arg(fixture.name, shown)));
        }
    }
}

void TestLibreOfficeRoundTrip::linksAreKept_data()
{
    translationsAreShown_data();
}

// Translated text moves, but every link stays, with the pictures it held.
void TestLibreOfficeRoundTrip::linksAreKept()
{
    QFETCH(int, index);
    QVERIFY2(convertError.isEmpty(), qPrintable(convertError));
    const Fixture& fixture = fixtures.at(index);
    QVERIFY2(fixture.error.isEmpty(), qPrintable(fixture.error));
    const QString sourceFile = output(input(fixture.name, QStringLiteral("source")), QStringLiteral("fodt"));
    const QString translatedFile = output(input(fixture.name, QStringLiteral("translated")), QStringLiteral("fodt"));
    QCOMPARE(links(translatedFile), links(sourceFile));
}

// Word and OpenDocument parts never hold a document type declaration: a fixture whose main part
// has one before its root is refused at import with a clear message, and nothing is rebuilt.
void TestLibreOfficeRoundTrip::documentTypeIsRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    const QDir data(QStringLiteral(MARLOVEX_TEST_DATA_DIR));
    for (const char* base : kVariantFixtures) {
        const QString name = QString::fromLatin1(base);
        const QByteArray bytes = withMainPart(TestSupport::readFile(data.filePath(name)), name, [](const QByteArray& part) {
            return afterDeclaration(part, "\n<!DOCTYPE root [<!ENTITY e \"text\">]>\n");
        });
        QTest::newRow(base) << name << bytes;
    }
}

void TestLibreOfficeRoundTrip::documentTypeIsRefused()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    const FormatHandler* handler = FormatRegistry::forFile(name);
    QVERIFY(handler);
    const QString expected = QStringLiteral("XML error in line 2: The document contains a document type declaration, "
                                            "which Word and OpenDocument files never have.");
    QList<Segment> segments;
    QString error;
    QVERIFY(!handler->extract(bytes, &segments, &error));
    QCOMPARE(error, expected);
    QByteArray out("untouched");
    error.clear();
    QVERIFY(!handler->build(bytes, {QStringLiteral("x")}, &out, &error));
    QCOMPARE(error, expected);
    QCOMPARE(out, QByteArray("untouched"));
}

MARLOVEX_TEST_MAIN(TestLibreOfficeRoundTrip)

#include "tst_libreofficeroundtrip.moc"

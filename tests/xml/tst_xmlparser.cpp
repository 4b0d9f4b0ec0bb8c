/*
 * Holds the fast path of XmlParser to the tree that its reader-based path builds.
 * compareWithReader() parses the same bytes with parseWithReader, parseFast and parseXml, turns
 * the trees into text with describe() and reports the first difference; a fast path that gives up
 * is no difference, since parseXml then has to match the reader. Inputs that must fail go through
 * refusal() instead, which also covers parseXml into QDomDocument and demands one error text. The
 * inputs are hand-written rows, the fixture files and randomly damaged copies of both.
 */
#include "XmlDocument.h"
#include "XmlFixtures.h"
#include "XmlParser.h"
#include "XmlHelpers.h"
#include "ZipArchive.h"

#include <QDir>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QtTest>

using namespace Marlovex;

namespace {

// Control characters and everything outside ASCII made visible, so that a difference shows.
QString escaped(const QString& text)
{
    QString out;
    for (const QChar c : text) {
        if (c.unicode() >= 0x20 && c.unicode() < 0x7F && c != u'\\')
            out += c;
        else
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    return out;
}

// Every node in order with its kind, names, namespace, attributes in their order and value.
void describe(const XmlNode& node, QString& out)
{
    // Starts with the children, so the document itself can be passed in and is not printed. Text
    // nodes are printed one by one, which makes a text split in two differ from a single node with
    // the same characters.
    for (XmlNode child = node.firstChild(); !child.isNull(); child = child.nextSibling()) {
        switch (child.nodeType()) {
        case XmlNode::ElementNode: {
            out += QStringLiteral("<%1 {%2} %3|%4").arg(child.nodeName(), child.namespaceURI(), child.prefix(),
                                                         child.localName());
            const XmlAttributes attributes = child.attributes();
            for (int i = 0; i < attributes.count(); ++i) {
                const XmlAttr a = attributes.item(i);
                // The arg() call with several strings fills all places in one pass, so a "%1"
                // inside a value is not taken for a place to fill.
                out += QStringLiteral(" %1 {%2} %3|%4=\"%5\"")
                           .arg(a.nodeName(), a.namespaceURI(), a.prefix(), a.localName(), escaped(a.value()));
            }
            out += u'>';
            describe(child, out);
            out += QStringLiteral("</>");
            break;
        }
        case XmlNode::TextNode:
            out += QStringLiteral("[text %1]").arg(escaped(child.nodeValue()));
            break;
        case XmlNode::CDATASectionNode:
            out += QStringLiteral("[cdata %1]").arg(escaped(child.nodeValue()));
            break;
        case XmlNode::CommentNode:
            out += QStringLiteral("[comment %1]").arg(escaped(child.nodeValue()));
            break;
        case XmlNode::ProcessingInstructionNode:
            out += QStringLiteral("[pi %1 %2]").arg(escaped(child.nodeName()), escaped(child.nodeValue()));
            break;
        default:
            out += QStringLiteral("[node %1]").arg(int(child.nodeType()));
            break;
        }
    }
}

QString described(const XmlDocument& doc)
{
    QString out;
    describe(doc, out);
    return out;
}

// The tree the reader's loop builds, or its error text.
QString byReader(const QByteArray& bytes)
{
    // A tree's text starts with "<" or "[" or is empty, so it cannot be confused with a result
    // that starts with "error: ". That lets callers compare success and failure as plain strings.
    XmlDocument doc;
    QString error;
    if (!XmlParser::parseWithReader(bytes, doc, &error))
        return QStringLiteral("error: ") + error;
    return described(doc);
}

struct Outcome
{
    // True when parseFast accepted the input. False is a normal result and does not mean that the
    // input is malformed.
    bool fast = false;
    // Empty when both paths agree.
    QString difference;
};

// Runs both paths (and parseXml, which combines them) and says where they differ.
Outcome compareWithReader(const QByteArray& bytes)
{
    Outcome outcome;
    const QString reference = byReader(bytes);
    XmlDocument fast;
    outcome.fast = XmlParser::parseFast(bytes, fast);
    // When the reader refused the input, the reference is its error text, so a fast path that
    // accepts too much is reported here as well.
    if (outcome.fast && described(fast) != reference) {
        outcome.difference = QStringLiteral("fast path:\n%1\nreader:\n%2").arg(described(fast), reference);
        return outcome;
    }
    // parseXml is checked even if the fast path gave up: it then has to end with the reader's
    // tree, or with the reader's exact error text.
    XmlDocument combined;
    QString error;
    const QString viaParseXml =
        parseXml(bytes, combined, &error) ? described(combined) : QStringLiteral("error: ") + error;
    if (viaParseXml != reference)
        outcome.difference = QStringLiteral("parseXml:\n%1\nreader:\n%2").arg(viaParseXml, reference);
    return outcome;
}

QString hex(const QByteArray& bytes)
{
    // The listed characters stay readable and other bytes outside the URL-unreserved set become
    // %XX, for instance %01. The percent sign is encoded too, so the exact bytes of a failing case
    // can be recovered from the message.
    return QString::fromLatin1(bytes.toPercentEncoding("<>/=\"' :!?[]-&#;"));
}

struct Part
{
    QString name;
    QByteArray bytes;
};

// The XML of every committed fixture: the parts of each package, flat documents as they are.
QList<Part> fixtureParts()
{
    QList<Part> parts;
    const QDir data(QStringLiteral(MARLOVEX_SOURCE_DIR "/tests/formats/data"));
    QStringList files;
    // Sorting by name keeps the list in a stable order, which the mutation test needs to draw the
    // same parts for the same seed.
    for (const QString& name : data.entryList({"*.docx", "*.odt", "*.fodt", "*.xml"}, QDir::Files, QDir::Name))
        files << data.filePath(name);
    const QString realistic = QStringLiteral(MARLOVEX_SOURCE_DIR "/bench/data/realistic.docx");
    if (QFile::exists(realistic))
        files << realistic;
    for (const QString& path : files) {
        QFile file(path);
        // Files that cannot be opened, and below them packages that cannot be read, are skipped
        // silently. The callers therefore check how many parts came back.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        const QString base = QFileInfo(path).fileName();
        if (!path.endsWith(QLatin1String(".docx")) && !path.endsWith(QLatin1String(".odt"))) {
            parts.append({base, bytes});
            continue;
        }
        QList<ZipEntry> entries;
        if (!ZipArchive::read(bytes, &entries, nullptr))
            continue;
        for (const ZipEntry& entry : entries) {
            // The name joins file and entry, as in "file.docx:word/document.xml", because many
            // packages share the same entry names.
            if (entry.name.endsWith(QLatin1String(".xml")) || entry.name.endsWith(QLatin1String(".rels")))
                parts.append({base + QLatin1Char(':') + entry.name, entry.data});
        }
    }
    return parts;
}

// The pieces are made from C strings, so "\x00" ends at once and gives an empty array. mutated()
// turns that empty piece into a single NUL byte; another empty entry would do the same.
const QByteArray kMarkup[] = {
    "<", ">", "&", "/", "=", "\"", "'", ":", "]]>", "]]", "]>", "<!--", "--", "-->", "<?", "?>", "<![CDATA[", "</",
    "/>", "\r", "\r\n", "\n", "\t", " ", "&#13;", "&#x9;", "&#0;", "&#x1F600;", "&amp;", "&lt;", "&nbsp;", "&#",
    "\xEF\xBB\xBF", "\xC3", "\xC3\xA4", "\xEF\xBF\xBE", "\xF0\x9F\x98\x80", "\xED\xA0\x80", "\x01", "\x00",
    " xmlns=\"\"", " xmlns:w=\"urn:other\"", " xmlns:x=\"\"", " x:a=\"1\"", " a=\"1\"", " w:val=\"2\"",
    " xml:space=\"preserve\"", "<!DOCTYPE a>", "<?xml version=\"1.0\"?>", "<a>", "</a>", "<w:t>", "</w:t>", "<b/>"};

// Takes the bytes by value, so the caller's part stays intact for later cases. All choices come
// from the generator passed in; adding, removing or reordering a draw changes every case that
// follows.
QByteArray mutated(QByteArray bytes, QRandomGenerator& random)
{
    // bounded(3) gives 0 to 2, so a case has one to three steps. Each step works on the result of
    // the one before, which may already be empty.
    const int steps = 1 + int(random.bounded(3));
    for (int step = 0; step < steps; ++step) {
        // The position lies before an existing byte, or is 0 for empty input, where there is no
        // size to draw from. An insertion therefore never lands behind the last byte unless the
        // input is empty.
        const qsizetype at = bytes.isEmpty() ? 0 : qsizetype(random.bounded(quint32(bytes.size())));
        switch (random.bounded(5)) {
        case 0: // one byte becomes any byte
            if (!bytes.isEmpty())
                bytes[at] = char(random.bounded(256));
            break;
        case 1:
        case 2: { // markup inserted
            const QByteArray& piece = kMarkup[random.bounded(quint32(std::size(kMarkup)))];
            bytes.insert(at, piece.isEmpty() ? QByteArray(1, '\0') : piece);
            break;
        }
        case 3: // a short stretch removed
            // Removes one to eight bytes; QByteArray::remove stops at the end when fewer are left.
            bytes.remove(at, 1 + qsizetype(random.bounded(8)));
            break;
        default: // truncated
            bytes.truncate(at);
            break;
        }
    }
    return bytes;
}

// The part in UTF-16 (little endian, with a byte order mark when asked), its declaration naming
// UTF-16 when it names an encoding.
QByteArray utf16(QByteArray utf8, bool bom)
{
    // Matches just this spelling with double quotes; a part without it goes through unchanged.
    utf8.replace("encoding=\"UTF-8\"", "encoding=\"UTF-16\"");
    const QString text = QString::fromUtf8(utf8);
    QByteArray out = bom ? QByteArray("\xFF\xFE", 2) : QByteArray();
    for (const QChar c : text) {
        // The low byte goes first, so "<" (U+003C) becomes 3C 00. Surrogate pairs need no special
        // care, since the loop already runs over UTF-16 units.
        out += char(c.unicode() & 0xFF);
        out += char(c.unicode() >> 8);
    }
    return out;
}

// One element <r> with `count` attributes a0, a1, ... (each prefixed with `prefix` when given)
// after `declarations`, and a text inside; `declaration` goes first.
QByteArray manyAttributes(int count, const QByteArray& declarations = {}, const QByteArray& prefix = {},
                          const QByteArray& declaration = {})
{
    // A count of 2 with no other arguments gives <r a0="0" a1="1">x</r>. The names differ by their
    // number, so the result has no duplicates unless the caller adds one.
    QByteArray out = declaration + "<r" + declarations;
    out.reserve(out.size() + qsizetype(count) * 12 + 16);
    for (int i = 0; i < count; ++i)
        out += " " + prefix + "a" + QByteArray::number(i) + "=\"" + QByteArray::number(i % 7) + "\"";
    return out + ">x</r>";
}

// parseXml's error for a part that every path must refuse: the fast path gives up, and the
// reader's loop, parseXml on the compact DOM and parseXml on QDomDocument fail with one text.
QString refusal(const QByteArray& bytes)
{
    // An "accepted by" result never equals the expected error, so the caller's comparison fails
    // and names the path that let the part through.
    XmlDocument fast;
    if (XmlParser::parseFast(bytes, fast))
        return QStringLiteral("accepted by the fast path");
    XmlDocument doc;
    QString reader;
    if (XmlParser::parseWithReader(bytes, doc, &reader))
        return QStringLiteral("accepted by the reader");
    XmlDocument combined;
    QString compact;
    if (parseXml(bytes, combined, &compact))
        return QStringLiteral("accepted by parseXml");
    QDomDocument dom;
    QString viaDom;
    if (parseXml(bytes, &dom, &viaDom))
        return QStringLiteral("accepted by parseXml into QDomDocument");
    // The three texts must be identical, line number included, so that a user sees the same
    // message whichever path or document type was used.
    if (compact != reader || viaDom != reader)
        return QStringLiteral("different texts: %1 | %2 | %3").arg(reader, compact, viaDom);
    return reader;
}

// These texts repeat the parser's messages word for word and must change together with them.
const QString kNoDoctype = QStringLiteral(
    "The document contains a document type declaration, which Word and OpenDocument files never have.");
const QString kBadName = QStringLiteral("The document contains a name with a character that XML does not allow in names.");

QString tooManyAttributes()
{
    // Builds the number from the constant, so the expected text follows when the bound changes.
    return QStringLiteral("An element has more than %1 attributes, which Word and OpenDocument files never have.")
        .arg(kMaxXmlAttributes);
}


// Hand-written inputs around every construct the fast path handles or leaves to the reader, and
// whether the fast path should take them.
struct Tricky
{
    const char* name;
    QByteArray bytes;
    // False covers two kinds of input: malformed ones, and well-formed ones such as Latin-1 parts
    // or non-ASCII names that the fast path leaves to the reader.
    bool fast;
};

void addAttributeInputs(QList<Tricky>& rows);

QList<Tricky> trickyInputs()
{
    QList<Tricky> rows;
    const auto add = [&rows](const char* name, const QByteArray& bytes, bool fast) { rows.append({name, bytes, fast}); };
    const QByteArray decl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";

    // Line ends and white space
    add("CR LF and lone CR in text", QByteArray("<a>x\r\ny\rz\r\r\n</a>"), true);
    add("CR LF between elements", decl + "\r\n<a>\r\n<b/>\r\n</a>\r\n", true);
    // Literal tabs and line ends in an attribute value become blanks, and CR LF becomes one blank,
    // not two. The two blanks before u stay two, as the value is not collapsed.
    add("attribute white space", QByteArray("<a b=\"x\ty\nz\r\nw\rv  u \"/>"), true);
    add("white space only text", QByteArray("<a> <b>\t</b>\n<c xml:space=\"preserve\"> </c></a>"), true);
    add("white space around the root", QByteArray("\n\t <a/>\n \r\n"), true);
    add("lone CR at the end", QByteArray("<a/>\r"), true);
    // NEL and U+2028 count as line ends in XML 1.1 but not in 1.0, so they must come through
    // unchanged.
    add("NEL and line separator are no line ends", QByteArray("<a b=\"x\xC2\x85y\xE2\x80\xA8\">\xC2\x85\xE2\x80\xA8\r\xC2\x85</a>"), true);
    add("noncharacters other than U+FFFE and U+FFFF", QByteArray("<a>\xEF\xB7\x90\xF4\x8F\xBF\xBF</a>"), true);

    // References
    add("character references in attributes", QByteArray("<a b=\"&#x9;&#10;&#13;&#xD;&#32;x&#x1F600;\"/>"), true);
    add("character references in text", QByteArray("<a>&#x9;&#13;&#xD;&#65;&#x1F600;&#0065;</a>"), true);
    add("predefined entities", QByteArray("<a b=\"&lt;&gt;&amp;&apos;&quot;\">&lt;&gt;&amp;&apos;&quot;</a>"), true);
    // The references stand for & and A, so the text before the CDATA section is x&y and the text
    // after it wAv. A node split at a reference on just one path would show as a difference.
    add("text merged across references", QByteArray("<a>x&amp;y<![CDATA[z]]>w&#x41;v</a>"), true);
    add("upper-case hex digits", QByteArray("<a>&#x4A;&#x4a;</a>"), true);
    // XML allows just a lower-case x in a hexadecimal reference, while the digits after it may
    // have either case.
    add("upper-case X", QByteArray("<a>&#X41;</a>"), false);
    add("reference to a forbidden character", QByteArray("<a>&#1;</a>"), false);
    add("reference to NUL", QByteArray("<a b=\"&#0;\"/>"), false);
    add("reference to a surrogate", QByteArray("<a>&#xD800;</a>"), false);
    // One above U+10FFFF, the last code point.
    add("reference beyond Unicode", QByteArray("<a>&#x110000;</a>"), false);
    add("reference to U+FFFE", QByteArray("<a>&#xFFFE;</a>"), false);
    add("empty reference", QByteArray("<a>&#;</a>"), false);
    add("unknown entity", QByteArray("<a>&nbsp;</a>"), false);
    add("entity without semicolon", QByteArray("<a>&amp</a>"), false);
    add("bare ampersand", QByteArray("<a>a & b</a>"), false);
    add("reference outside the root", QByteArray("<a/>&#32;"), false);

    // CDATA, comments, processing instructions
    add("CDATA with brackets near its end", QByteArray("<a><![CDATA[x]]]]><![CDATA[]]]><![CDATA[a]]b]]]></a>"), true);
    add("CDATA holding markup", QByteArray("<a><![CDATA[<b>&amp;</b>]]></a>"), true);
    add("CDATA with CR LF", QByteArray("<a><![CDATA[x\r\ny\rz]]></a>"), true);
    // Well-formed, but the fast path still gives up, and the reader decides what an empty section
    // leaves in the tree.
    add("empty CDATA", QByteArray("<a>x<![CDATA[]]>y</a>"), false);
    add("CDATA outside the root", QByteArray("<![CDATA[x]]><a/>"), false);
    add("unterminated CDATA", QByteArray("<a><![CDATA[x]]</a>"), false);
    add("comments", QByteArray("<!--c1--><a><!-- x - y --><!----></a><!--after-->"), true);
    add("comment with CR LF", QByteArray("<a><!--x\r\ny\rz--></a>"), true);
    add("double hyphen in a comment", QByteArray("<a><!-- x -- y --></a>"), false);
    // The text before "-->" ends in a hyphen here, which XML forbids just like "--" inside a
    // comment.
    add("comment ending in three hyphens", QByteArray("<a><!-- x ---></a>"), false);
    add("processing instructions", QByteArray("<?pi data?><a><?t  x y ?><?e?><?f\t\nz?></a><?after x?>"), true);
    add("instruction with CR LF", QByteArray("<a><?t x\r\ny\rz?></a>"), true);
    // Just the exact target xml, in any mix of case, is reserved; a longer name that starts with
    // it is an ordinary instruction.
    add("instruction named like xml", QByteArray("<?xml-stylesheet href=\"a\"?><a/>"), true);
    add("instruction named XML", QByteArray("<a><?XML x?></a>"), false);
    add("instruction target with a colon", QByteArray("<a><?p:q x?></a>"), false);
    add("declaration not at the start", QByteArray("\n<?xml version=\"1.0\"?><a/>"), false);
    add("second declaration", QByteArray("<?xml version=\"1.0\"?><a><?xml version=\"1.0\"?></a>"), false);

    // Declaration, encoding, byte order mark
    add("full declaration", decl + "<a/>", true);
    add("declaration with version only", QByteArray("<?xml version=\"1.0\"?><a/>"), true);
    add("declaration with blanks", QByteArray("<?xml  version = '1.0'  encoding = 'utf-8' ?><a/>"), true);
    add("standalone no", QByteArray("<?xml version=\"1.0\" standalone=\"no\"?><a/>"), true);
    // XML fixes the order version, encoding, standalone, so this one is malformed although each of
    // its parts is fine.
    add("standalone before encoding", QByteArray("<?xml version=\"1.0\" standalone=\"yes\" encoding=\"UTF-8\"?><a/>"), false);
    add("BOM and declaration", QByteArray("\xEF\xBB\xBF") + decl + "<a>\xC3\xA4</a>", true);
    add("BOM without declaration", QByteArray("\xEF\xBB\xBF<a>x</a>"), true);
    add("two BOMs", QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF<a>x</a>"), false);
    add("Latin-1 declared", QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xE9</a>"), false);
    // The content would read the same as UTF-8, but the declared encoding alone is enough for the
    // fast path to give up.
    add("Latin-1 declared, ASCII only", QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>e</a>"), false);
    add("UTF-16 declared", QByteArray("<?xml version=\"1.0\" encoding=\"UTF-16\"?><a/>"), false);
    add("UTF8 without hyphen", QByteArray("<?xml version=\"1.0\" encoding=\"UTF8\"?><a/>"), false);
    add("version 1.1", QByteArray("<?xml version=\"1.1\"?><a/>"), false);
    add("declaration without version", QByteArray("<?xml encoding=\"UTF-8\"?><a/>"), false);
    add("empty declaration", QByteArray("<?xml?><a/>"), false);
    // The length is given because the literal contains NUL bytes: two for the byte order mark and
    // two for each of the four characters make 10.
    add("UTF-16 bytes", QByteArray("\xFF\xFE<\0a\0/\0>\0", 10), false);

    // Namespaces
    add("prefix rebinding", QByteArray("<p:a xmlns:p=\"urn:1\"><p:b xmlns:p=\"urn:2\" p:x=\"1\"><p:c/></p:b><p:d p:y=\"2\"/></p:a>"), true);
    add("default namespace undeclared", QByteArray("<a xmlns=\"urn:d\"><b xmlns=\"\"><c/></b><d/></a>"), true);
    add("xml prefix", QByteArray("<a xml:space=\"preserve\" xml:lang=\"de\"> </a>"), true);
    add("xml prefix declared", QByteArray("<a xmlns:xml=\"http://www.w3.org/XML/1998/namespace\" xml:space=\"preserve\"/>"), true);
    add("xml prefix bound elsewhere", QByteArray("<a xmlns:xml=\"urn:x\"/>"), false);
    add("prefix bound to the xml namespace", QByteArray("<a xmlns:p=\"http://www.w3.org/XML/1998/namespace\"/>"), false);
    add("default bound to the xml namespace", QByteArray("<a xmlns=\"http://www.w3.org/XML/1998/namespace\"/>"), false);
    add("prefix bound to the xmlns namespace", QByteArray("<a xmlns:p=\"http://www.w3.org/2000/xmlns/\"/>"), false);
    add("empty prefixed declaration", QByteArray("<a xmlns:p=\"\"/>"), false);
    add("xmlns declared as a prefix", QByteArray("<a xmlns:xmlns=\"urn:x\"/>"), false);
    add("element in the xmlns prefix", QByteArray("<xmlns:a/>"), false);
    // A declaration applies to the whole tag it stands in, so prefixes can be resolved only after
    // all attributes have been read.
    add("declaration after its use", QByteArray("<p:a p:x=\"1\" xmlns:p=\"urn:p\" y=\"2\"/>"), true);
    add("declaration with a reference", QByteArray("<p:a xmlns:p=\"urn:&amp;\"/>"), false);
    add("undeclared element prefix", QByteArray("<p:a/>"), false);
    add("undeclared attribute prefix", QByteArray("<a p:x=\"1\"/>"), false);
    add("prefix out of scope", QByteArray("<a><b xmlns:p=\"urn:p\"/><p:c/></a>"), false);
    add("duplicate attribute", QByteArray("<a x=\"1\" x=\"2\"/>"), false);
    // Duplicates are judged by namespace and local name: p:x and q:x are both x in urn:1, though
    // they are spelled differently.
    add("duplicate through two prefixes", QByteArray("<a xmlns:p=\"urn:1\" xmlns:q=\"urn:1\" p:x=\"1\" q:x=\"2\"/>"), false);
    // The three are x in urn:1, x in urn:2 and x in no namespace. The default namespace never
    // applies to attributes.
    add("same local name in two namespaces", QByteArray("<a xmlns:p=\"urn:1\" xmlns:q=\"urn:2\" p:x=\"1\" q:x=\"2\" x=\"3\"/>"), true);
    add("same prefix declared twice", QByteArray("<a xmlns:p=\"urn:1\" xmlns:p=\"urn:2\"/>"), false);
    add("default declared twice", QByteArray("<a xmlns=\"urn:1\" xmlns=\"urn:1\"/>"), false);
    add("two colons", QByteArray("<a:b:c xmlns:a=\"urn:a\"/>"), false);
    add("leading colon", QByteArray("<:a/>"), false);
    add("trailing colon", QByteArray("<a: b=\"1\"/>"), false);

    // Names, characters, encodings
    add("empty elements", QByteArray("<a><b/><c></c><d /><e\n/></a>"), true);
    add("names with dots, hyphens and digits", QByteArray("<a.b-c_1 d.e-2=\"1\"><_x/></a.b-c_1>"), true);
    add("unicode names", QByteArray("<\xC3\xA4:\xC3\xB6 xmlns:\xC3\xA4=\"urn:\xC3\xBC\" \xC3\x9F=\"1\"><\xE6\x97\xA5\xE6\x9C\xAC>x"
                      "</\xE6\x97\xA5\xE6\x9C\xAC></\xC3\xA4:\xC3\xB6>"), false);
    // The literal is split because a hexadecimal escape takes all hex digits that follow, so
    // "\xBFb" would be read as one escape.
    add("BOM character inside a name", QByteArray("<a\xEF\xBB\xBF" "b/>"), false);
    add("name starting with a digit", QByteArray("<1a/>"), false);
    add("name starting with a hyphen", QByteArray("<a -b=\"1\"/>"), false);
    add("astral name character", QByteArray("<a\xF0\x90\x80\x80/>"), false);
    add("very long name", QByteArray("<") + QByteArray(5000, 'n') + "/>", false);
    add("astral characters", QByteArray("<a b=\"\xF0\x9F\x98\x80\">\xF0\x9F\x98\x80</a>"), true);
    // The last character has the same bytes as a byte order mark. Inside text it is ordinary
    // content and must not be dropped.
    add("non-ASCII text", QByteArray("<a>\xC2\xA0\xE2\x80\x94\xEF\xBF\xBD\xEF\xBB\xBF</a>"), true);
    add("forbidden control character", QByteArray("<a>\x01</a>"), false);
    add("NUL", QByteArray("<a>\0</a>", 8), false);
    add("U+FFFE", QByteArray("<a>\xEF\xBF\xBE</a>"), false);
    add("truncated UTF-8", QByteArray("<a>\xC3</a>"), false);
    add("overlong UTF-8", QByteArray("<a>\xC0\xAF</a>"), false);
    add("encoded surrogate", QByteArray("<a>\xED\xA0\x80</a>"), false);
    add("beyond U+10FFFF", QByteArray("<a>\xF4\x90\x80\x80</a>"), false);

    // Structure
    add("document type", QByteArray("<!DOCTYPE a><a/>"), false);
    add("document type with an entity", QByteArray("<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>"), false);
    add("bad nesting", QByteArray("<a><b></a></b>"), false);
    // Both prefixes mean urn:1, but an end tag must repeat the name as written, so comparing
    // resolved names would wrongly accept this.
    add("end tag in another prefix", QByteArray("<p:a xmlns:p=\"urn:1\" xmlns:q=\"urn:1\"></q:a>"), false);
    add("end tag with blanks", QByteArray("<a></a \n>"), true);
    add("text after the root", QByteArray("<a/>x"), false);
    add("text before the root", QByteArray("x<a/>"), false);
    add("two roots", QByteArray("<a/><b/>"), false);
    add("no root", decl, false);
    add("empty input", QByteArray(), false);
    add("truncated", QByteArray("<a><b>x</b"), false);
    add("unclosed root", QByteArray("<a>x"), false);
    add("close without open", QByteArray("</a>"), false);
    // This row and the next pin the limit from both sides: kMaxXmlDepth levels pass and one more
    // does not.
    add("deepest nesting allowed", TestSupport::nestedElements(kMaxXmlDepth), true);
    add("too deep", TestSupport::nestedElements(kMaxXmlDepth + 1), false);
    // XML forbids "]]>" in text. The next row is well-formed and still left to the reader.
    add("]]> in text", QByteArray("<a>x]]>y</a>"), false);
    add("]> in text", QByteArray("<a>x]>y</a>"), false);
    // The reference stands for "]", so the text becomes "x]]>y" once resolved, although those
    // three characters never stand together in the source.
    add("bracket from a reference before ]>", QByteArray("<a>x&#93;]>y</a>"), false);
    add("> in text", QByteArray("<a>x>y]</a>"), true);
    add("< in an attribute", QByteArray("<a b=\"<\"/>"), false);
    add("> in an attribute", QByteArray("<a b=\">\"/>"), true);
    add("attributes without a blank", QByteArray("<a b=\"1\"c=\"2\"/>"), false);
    add("quotes", QByteArray("<a b='\"x\"' c=\"'y'\"/>"), true);
    add("blanks around =", QByteArray("<a b = \"1\"\nc\t=\t'2'/>"), true);
    add("attribute without a value", QByteArray("<a b/>"), false);
    add("unquoted value", QByteArray("<a b=1/>"), false);
    add("slash inside a tag", QByteArray("<a / >"), false);
    addAttributeInputs(rows);
    return rows;
}

// Many attributes and declarations: the duplicate checks beyond a few, and the bound.
void addAttributeInputs(QList<Tricky>& rows)
{
    const auto add = [&rows](const char* name, const QByteArray& bytes, bool fast) { rows.append({name, bytes, fast}); };
    // Left without its closing "/>", so that rows can append further attributes. It holds x0="0"
    // to x39="39".
    QByteArray many = "<a";
    for (int i = 0; i < 40; ++i)
        many += " x" + QByteArray::number(i) + "=\"" + QByteArray::number(i) + "\"";
    add("many attributes", many + "/>", true);
    add("duplicate among many attributes", many + " x17=\"again\"/>", false);
    // mid(2) cuts off the leading "<a", and since each attribute starts with " x", the replacement
    // prefixes them all. Each local name then occurs three times, in urn:1, in urn:2 and without a
    // namespace, which is no duplicate.
    add("many attributes in two namespaces",
        "<a xmlns:p=\"urn:1\" xmlns:q=\"urn:2\"" + many.mid(2).replace(" x", " p:x") + many.mid(2).replace(" x", " q:x")
            + many.mid(2) + "/>",
        true);
    // Both prefixes are bound to urn:1 here, so q:x39 repeats p:x39, the last of the forty.
    add("duplicate through two prefixes among many",
        "<a xmlns:p=\"urn:1\" xmlns:q=\"urn:1\"" + many.mid(2).replace(" x", " p:x") + " q:x39=\"2\"/>", false);
    QByteArray declarations = "<a";
    for (int i = 0; i < 40; ++i)
        declarations += " xmlns:p" + QByteArray::number(i) + "=\"urn:" + QByteArray::number(i) + "\"";
    add("many declarations", declarations + " p3:x=\"1\"/>", true);
    add("prefix declared twice among many", declarations + " xmlns:p21=\"urn:x\"/>", false);
    add("attributes at the bound", manyAttributes(kMaxXmlAttributes), true);
    // One declaration and kMaxXmlAttributes - 1 attributes add up to exactly the bound. Two rows
    // below, a declaration on top of the full number goes one over it.
    add("attributes at the bound with a declaration", manyAttributes(kMaxXmlAttributes - 1, " xmlns=\"urn:d\""), true);
    add("one attribute over the bound", manyAttributes(kMaxXmlAttributes + 1), false);
    add("declarations count toward the bound", manyAttributes(kMaxXmlAttributes, " xmlns:p=\"urn:p\""), false);
}


} // namespace

class TestXmlParser : public QObject
{
    Q_OBJECT

private slots:
    // Each row: the fast path either gives up or builds exactly the reader's tree; `fast` says
    // which the row expects, so the common forms are shown to take the fast path.
    void sameTreeAsTheReader_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("fast");
        for (const Tricky& row : trickyInputs())
            QTest::newRow(row.name) << row.bytes << row.fast;
    }
    void sameTreeAsTheReader()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, fast);
        const Outcome outcome = compareWithReader(bytes);
        // The difference comes first, since a wrong tree tells more than a wrong flag.
        QVERIFY2(outcome.difference.isEmpty(), qPrintable(outcome.difference));
        QCOMPARE(outcome.fast, fast);
    }

    // Real parts, as Word and LibreOffice write them, all take the fast path.
    void fixturePartsTakeTheFastPath_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QList<Part> parts = fixtureParts();
        // fixtureParts() skips what it cannot read, so a wrong path or a broken archive reader
        // would otherwise leave few rows or none, and the test would pass without checking much.
        QVERIFY(parts.size() > 20);
        for (const Part& part : parts)
            QTest::newRow(qPrintable(part.name)) << part.bytes;
    }
    void fixturePartsTakeTheFastPath()
    {
        QFETCH(QByteArray, bytes);
        const Outcome outcome = compareWithReader(bytes);
        QVERIFY2(outcome.difference.isEmpty(), qPrintable(outcome.difference));
        QVERIFY(outcome.fast);
    }

    // Word and OpenDocument parts never hold a document type declaration. One is refused before
    // the part is read, wherever it stands and however the part is encoded, so no entity is
    // ever expanded.
    void documentTypeIsRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("line");
        const QByteArray decl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
        QTest::newRow("before the root") << decl + "<!DOCTYPE r>\n<r/>" << 2;
        QTest::newRow("with an entity") << QByteArray("<!DOCTYPE r [<!ENTITY e \"x\">]><r>&e;</r>") << 1;
        QTest::newRow("with a system identifier")
            << QByteArray("<!-- c -->\n<!DOCTYPE r SYSTEM \"file:///etc/passwd\">\n<r/>") << 2;
        QTest::newRow("inside the root")
            << QByteArray("<r>\n<p>a</p>\n<!DOCTYPE r [<!ENTITY e \"x\">]>&e;&e;</r>") << 3;
        QTest::newRow("in UTF-16 with a byte order mark")
            << utf16(decl + "<!DOCTYPE r [<!ENTITY e \"x\">]><r>&e;</r>", true) << 2;
        QTest::newRow("in UTF-16 without one") << utf16(decl + "<!DOCTYPE r [<!ENTITY e \"x\">]><r>&e;</r>", false) << 2;
        QTest::newRow("in ISO-8859-1")
            << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><!DOCTYPE r [<!ENTITY e \"\xE9\">]><r>&e;</r>")
            << 1;
        // One entity of 4,000 characters used 100,000 times: 400 million characters once expanded.
        const QByteArray bomb = "<!DOCTYPE r [<!ENTITY e \"" + QByteArray(4000, 'x') + "\">]>\n<r>"
            + QByteArray("&e;").repeated(100000) + "</r>";
        QTest::newRow("one entity used 100,000 times") << bomb << 1;
        // "<!DOCTYPE" inside comments, instructions, CDATA and values is no declaration.
        QTest::newRow("only mentioned") << QByteArray("<!-- <!DOCTYPE r> --><?p <!DOCTYPE r>?><r a=\"&lt;!DOCTYPE\">"
                                                      "<![CDATA[<!DOCTYPE r>]]>&lt;!DOCTYPE r></r>")
                                        << 0;
    }
    void documentTypeIsRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, line);
        QElapsedTimer timer;
        timer.start();
        if (line == 0) {
            const Outcome outcome = compareWithReader(bytes);
            QVERIFY2(outcome.difference.isEmpty(), qPrintable(outcome.difference));
            QVERIFY(outcome.fast);
            return;
        }
        QCOMPARE(refusal(bytes), QStringLiteral("XML error in line %1: %2").arg(line).arg(kNoDoctype));
        // The time covers all four parses in refusal(). Expanding the entity in the 100,000-use
        // row would show up here.
        QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    }

    // An element holds at most kMaxXmlAttributes attributes, namespace declarations included;
    // beyond that the part is refused at once, whichever path would read it.
    void attributesAreBounded_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("line");
        QTest::newRow("one over the bound") << manyAttributes(kMaxXmlAttributes + 1) << 1;
        // kMaxXmlAttributes - 1 attributes and two declarations make one more than the bound, so
        // the row fails only if both kinds are counted together.
        QTest::newRow("declarations count")
            << manyAttributes(kMaxXmlAttributes - 1, " xmlns:p=\"urn:p\" xmlns=\"urn:d\"", "p:") << 1;
        QTest::newRow("on the reader's path")
            << manyAttributes(kMaxXmlAttributes + 1, {}, {}, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n") << 2;
        QTest::newRow("in UTF-16") << utf16(manyAttributes(kMaxXmlAttributes + 1), true) << 1;
        QTest::newRow("below other elements")
            << "<w xmlns:p=\"urn:p\">\n<q/>\n" + manyAttributes(kMaxXmlAttributes + 1, {}, "p:") + "</w>" << 3;
        // 200,000 attributes took a minute on both paths when every pair was compared.
        QTest::newRow("200,000 attributes") << manyAttributes(200000) << 1;
    }
    void attributesAreBounded()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, line);
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(refusal(bytes), QStringLiteral("XML error in line %1: %2").arg(line).arg(tooManyAttributes()));
        QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    }

    // Elements with as many attributes as allowed cost the fast path linear time (comparing
    // every pair, 400 elements at the bound took 17 s in a debug build).
    void duplicateCheckTakesLinearTime()
    {
        QByteArray bytes = "<w xmlns:p=\"urn:p\" xmlns:q=\"urn:p2\">";
        for (int i = 0; i < 400; ++i) {
            // Rotates between no prefix, p: and q:, so elements with plain names and with names in
            // two namespaces are all measured.
            const QByteArray prefix = i % 3 == 0 ? QByteArray() : i % 3 == 1 ? QByteArray("p:") : QByteArray("q:");
            bytes += manyAttributes(kMaxXmlAttributes, {}, prefix);
        }
        bytes += "</w>";
        QElapsedTimer timer;
        // Started after the input is built, so the limit applies to parsing alone.
        timer.start();
        XmlDocument doc;
        QVERIFY(XmlParser::parseFast(bytes, doc));
        QVERIFY2(timer.elapsed() < 4000, qPrintable(QString::number(timer.elapsed())));
        // Shows that the first element kept all its attributes, so the speed does not come from
        // dropping some.
        QCOMPARE(doc.documentElement().firstChildElement().attributes().count(), kMaxXmlAttributes);
        // A duplicate at the end of many is found on both paths.
        QByteArray duplicate = manyAttributes(kMaxXmlAttributes - 1, {}, "p:", {});
        // The copy of p:a17 goes in as the last attribute, far from the first one, which a check
        // of neighbours would miss.
        duplicate.insert(duplicate.lastIndexOf(">x</r>"), " p:a17=\"x\"");
        duplicate.insert(2, " xmlns:p=\"urn:p\"");
        // kMaxXmlAttributes - 1 generated attributes, the copy and the declaration are one too
        // many. Removing the nine characters of p:a0 with its blank brings the element back to the
        // bound; otherwise the part would be refused for its size and the duplicate never tested.
        QCOMPARE(duplicate.count("=\""), kMaxXmlAttributes + 1);
        duplicate.remove(duplicate.indexOf(" p:a0=\"0\""), 9);
        QVERIFY(!XmlParser::parseFast(duplicate, doc));
        QString error;
        QVERIFY(!parseXml(duplicate, doc, &error));
        QVERIFY2(error.contains(QLatin1String("p:a17")), qPrintable(error));
    }

    // QXmlStreamReader lets through some names and declarations that XML forbids; the writer
    // would then drop the control characters and turn a name into another. Such parts are
    // refused on the reader's path as well.
    void forbiddenNamesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        const QString twice = QStringLiteral("The namespace prefix \"%1\" is declared twice on one element.");
        QTest::newRow("U+0001 in an attribute name")
            << QByteArray("<text:p xmlns:text=\"urn:t\" text:style\x01-name=\"P1\"/>") << kBadName;
        // The explicit length of 14 keeps the bytes after the NUL; without it the array would end
        // there.
        QTest::newRow("U+0000 in an attribute name") << QByteArray("<a xm\0lns=\"\"/>", 14) << kBadName;
        QTest::newRow("U+000B in an attribute name") << QByteArray("<a b\x0B=\"1\"/>") << kBadName;
        QTest::newRow("U+001F in a declared prefix") << QByteArray("<a xmlns:p\x1F=\"urn:p\"/>") << kBadName;
        QTest::newRow("U+0001 in an instruction target") << QByteArray("<a><?h\x01i?></a>") << kBadName;
        QTest::newRow("U+0001 ending an instruction target") << QByteArray("<a><?hi\x01?></a>") << kBadName;
        // Read as a whole, p:-b starts with a letter. The local name after the colon has to be
        // checked by itself to find the hyphen.
        QTest::newRow("local name starting with a hyphen") << QByteArray("<a xmlns:p=\"urn:p\" p:-b=\"1\"/>") << kBadName;
        QTest::newRow("local name starting with a digit") << QByteArray("<a xmlns:p=\"urn:p\" p:1b=\"1\"/>") << kBadName;
        // A middle dot may stand inside a name but not begin one; the rows of allowed names have
        // it in second place.
        QTest::newRow("local name starting with a middle dot")
            << QByteArray("<a xmlns:p=\"urn:p\" p:\xC2\xB7" "b=\"1\"/>") << kBadName;
        QTest::newRow("declared prefix starting with a hyphen") << QByteArray("<a xmlns:-p=\"urn:p\"/>") << kBadName;
        QTest::newRow("prefix declared twice")
            << QByteArray("<a xmlns:p=\"urn:1\" xmlns:p=\"urn:2\"/>") << twice.arg(QLatin1String("p"));
        // Both declarations give the same URI and another one stands between them. The repeat
        // counts even though it changes no binding.
        QTest::newRow("prefix declared twice alike")
            << QByteArray("<a><b xmlns:p=\"urn:1\" xmlns:q=\"urn:2\" xmlns:p=\"urn:1\"/></a>") << twice.arg(QLatin1String("p"));
        QTest::newRow("default namespace declared twice")
            << QByteArray("<a xmlns=\"urn:1\" xmlns=\"urn:1\"/>")
            << QStringLiteral("The default namespace is declared twice on one element.");
        QTest::newRow("in UTF-16") << utf16("<a xmlns:p=\"urn:p\" p:b\x01=\"1\"/>", true) << kBadName;
    }
    void forbiddenNamesAreRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        QCOMPARE(refusal(bytes), QStringLiteral("XML error in line 1: ") + message);
    }

    // Names that XML allows still read, on the reader's path too.
    void allowedNamesStay_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("non-ASCII names")
            << QByteArray("<\xC3\xA4:\xC3\xB6 xmlns:\xC3\xA4=\"urn:\xC3\xBC\" \xC3\xA4:\xC3\x9F=\"1\" \xC3\x9F=\"2\">"
                          "<\xE6\x97\xA5\xE6\x9C\xAC/><?\xC3\xA9t x?></\xC3\xA4:\xC3\xB6>");
        QTest::newRow("middle dot, digits and combining marks inside names")
            << QByteArray("<a xmlns:p=\"urn:p\" p:b\xC2\xB7" "c=\"1\" p:d1-2.3=\"2\" e\xCC\x81=\"3\"/>");
        QTest::newRow("astral name characters") << QByteArray("<a \xF0\x90\x80\x80=\"1\"/>");
        // Only "xmlns" itself, or "xmlns:" before a name, makes a declaration; a longer name with
        // that beginning is an ordinary prefix or attribute.
        QTest::newRow("prefixes like xmlns") << QByteArray("<a xmlns:xmlnsx=\"urn:x\" xmlnsx:b=\"1\" xmlnsy=\"2\"/>");
        QTest::newRow("one prefix on two elements")
            << QByteArray("<a xmlns:p=\"urn:1\"><b xmlns:p=\"urn:2\"/><c xmlns:p=\"urn:1\" xmlns=\"urn:d\"/></a>");
        QTest::newRow("in UTF-16") << utf16("<a xmlns:p=\"urn:p\" p:b=\"1\"><?t x?></a>", true);
    }
    void allowedNamesStay()
    {
        QFETCH(QByteArray, bytes);
        const Outcome outcome = compareWithReader(bytes);
        QVERIFY2(outcome.difference.isEmpty(), qPrintable(outcome.difference));
        XmlDocument doc;
        QString error;
        // Needed besides the comparison: if both paths refused the part with the same text, the
        // difference would be empty and the test would pass. Which path took the part is left
        // open, as non-ASCII names go to the reader.
        QVERIFY2(parseXml(bytes, doc, &error), qPrintable(error));
    }

    // Damaged copies of the fixture parts and the inputs above: whatever the fast path accepts, the reader reads alike.
    void mutatedPartsMatchTheReader()
    {
        QList<Part> parts = fixtureParts();
        // Each of the 6000 cases parses its part three times and prints the trees, so a large part
        // would cost that much over and over.
        parts.erase(std::remove_if(parts.begin(), parts.end(), [](const Part& p) { return p.bytes.size() > 20000; }),
                    parts.end());
        QVERIFY(!parts.isEmpty());
        for (const Tricky& row : trickyInputs()) {
            // Takes just the inputs that the fast path is expected to accept. Copies of the others
            // would mostly be refused again and pull down the count checked at the end.
            if (row.fast && row.bytes.size() <= 20000)
                parts.append({QString::fromLatin1(row.name), row.bytes});
        }
        // The fixed seed gives the same sequence in each run, so a case number names the same
        // mutant again as long as the list of parts and the draws in mutated() stay the same.
        QRandomGenerator random(19);
        int fast = 0;
        const int cases = 6000;
        for (int i = 0; i < cases; ++i) {
            const Part& part = parts.at(int(random.bounded(quint32(parts.size()))));
            const QByteArray bytes = mutated(part.bytes, random);
            const Outcome outcome = compareWithReader(bytes);
            // The number is filled in first and the three strings in one pass after it. The
            // percent signs in the output of hex() are thus not taken for places to fill.
            if (!outcome.difference.isEmpty())
                QFAIL(qPrintable(QStringLiteral("case %1 from %2: %3\n%4").arg(i).arg(part.name, hex(bytes), outcome.difference)));
            fast += outcome.fast ? 1 : 0;
        }
        // Many mutants stay well-formed, so the fast path's own trees are compared too.
        QVERIFY2(fast > cases / 20, qPrintable(QString::number(fast)));
    }
};

// Runs with a QCoreApplication, so no display is needed. The include after it brings in the moc
// output, which a Q_OBJECT class defined in a .cpp file needs in order to link.
QTEST_GUILESS_MAIN(TestXmlParser)
#include "tst_xmlparser.moc"

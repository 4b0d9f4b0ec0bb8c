#include "OdtHandler.h"

#include "InlineTags.h"
#include "PackageImages.h"
#include "XmlDocument.h"
#include "XmlHelpers.h"
#include "ZipArchive.h"

#include <QHash>
#include <QMap>

#include <algorithm>

namespace Marlovex {

namespace {

const QString kText = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:text:1.0");
const QString kMetaNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:meta:1.0");
const QString kDcNs = QStringLiteral("http://purl.org/dc/elements/1.1/");

// A crafted blank count must not make one paragraph's text arbitrarily large. With 1000, a part
// of little more than blank elements (13 bytes each) took four times the memory per byte of one
// of tiny paragraphs; at 100 they cost about the same.
constexpr int kMaxBlanks = 100;

// Styled spans and links nested in each other, outermost first, with the key of each prefix
// (the span keys of the containers up to that one, joined by U+0000).
struct Chain
{
    QList<XmlElement> elements;
    QStringList keys;
};

// A descendant of an old span or link that carries no text of its own (note, frame, field,
// bookmark, ...), with the containers it sits in; the first `numberedDepth` of them are the
// chain of a tag. A leading one comes before all text of the paragraph.
struct KeptNode
{
    XmlNode node;
    Chain chain;
    qsizetype numberedDepth;
    bool leading;
};

struct ParagraphModel
{
    QList<XmlNode> nodes;
    // Per tag number, the chain whose text carries it; the first chain that received the number
    // is the template. Entry 0 is the untagged text.
    QList<Chain> chains;
    QString text;
    QList<KeptNode> kept;
};

struct PropertyRef
{
    XmlElement element;
    QString location;
};

bool isParagraph(const XmlNode& node)
{
    return isElement(node, kText, "p") || isElement(node, kText, "h");
}

bool isFormattingElement(const XmlNode& node)
{
    return isElement(node, kText, "span") || isElement(node, kText, "a");
}

bool isContentChild(const XmlNode& node)
{
    if (node.isText() || node.isCDATASection())
        return true;
    return isFormattingElement(node) || isElement(node, kText, "s") || isElement(node, kText, "tab")
        || isElement(node, kText, "line-break");
}

bool isTaggedChild(const XmlNode& node)
{
    if (isElement(node, kText, "a"))
        return true;
    return isElement(node, kText, "span") && !node.toElement().attributeNS(kText, QStringLiteral("style-name")).isEmpty();
}

QString spanKey(const XmlElement& element)
{
    QStringList parts;
    const XmlAttributes attributes = element.attributes();
    for (int i = 0; i < attributes.count(); ++i) {
        const XmlAttr attr = attributes.item(i).toAttr();
        parts << attr.name() + QLatin1Char('=') + attr.value();
    }
    std::sort(parts.begin(), parts.end());
    return element.localName() + QLatin1Char(':') + parts.join(QLatin1Char(';'));
}

// Pre-order walk without recursion, so deeply nested parts cannot exhaust the stack.
void collectParagraphs(const XmlNode& node, QList<XmlElement>* list)
{
    XmlElement current = node.firstChildElement();
    while (!current.isNull()) {
        if (isParagraph(current))
            list->append(current);
        XmlElement next = current.firstChildElement();
        XmlNode up = current;
        while (next.isNull() && !up.isNull() && up != node) {
            next = up.nextSiblingElement();
            up = up.parentNode();
        }
        current = next;
    }
}

XmlElement textElement(XmlDocument& doc, const QString& localName)
{
    return doc.createElementNS(kText, QStringLiteral("text:") + localName);
}

// Elements that mark a place or range and hold no character of the paragraph: white space
// collapses across them as if they were not there.
bool isMark(const XmlNode& node)
{
    if (node.namespaceURI() != kText)
        return false;
    static const QStringList marks{
        QStringLiteral("bookmark"), QStringLiteral("bookmark-start"), QStringLiteral("bookmark-end"),
        QStringLiteral("reference-mark"), QStringLiteral("reference-mark-start"), QStringLiteral("reference-mark-end"),
        QStringLiteral("toc-mark"), QStringLiteral("toc-mark-start"), QStringLiteral("toc-mark-end"),
        QStringLiteral("alphabetical-index-mark"), QStringLiteral("alphabetical-index-mark-start"),
        QStringLiteral("alphabetical-index-mark-end"), QStringLiteral("user-index-mark"),
        QStringLiteral("user-index-mark-start"), QStringLiteral("user-index-mark-end"),
    };
    return marks.contains(node.localName());
}

bool isCollapsible(QChar ch)
{
    return ch == QLatin1Char(' ') || ch == QLatin1Char('\t') || ch == QLatin1Char('\n') || ch == QLatin1Char('\r');
}

int blankCount(const XmlElement& element)
{
    bool ok = false;
    const int count = element.attributeNS(kText, QStringLiteral("c")).toInt(&ok);
    return ok ? std::min(count, kMaxBlanks) : 1;
}

// Reads one paragraph into its tagged text. Text nodes are white-space processed the way
// OpenDocument consumers do: tab, CR and LF count as blanks, a run of blanks is one blank, blanks
// at the paragraph's start go; text:s, text:tab and text:line-break are taken as written. A
// trailing blank that came from a line feed or tab is the XML's indentation and goes as well; a
// typed one stays, as LibreOffice keeps it. Each chain of spans and links that holds text gets
// its own tag number, in the order in which their text first appears.
class ParagraphReader
{
public:
    ParagraphModel read(const XmlElement& paragraph)
    {
        model.chains.append(Chain());
        for (XmlNode child = paragraph.firstChild(); !child.isNull(); child = child.nextSibling()) {
            if (isContentChild(child)) {
                model.nodes.append(child);
                readContent(child);
            } else if (child.isElement() && !isMark(child)) {
                characterElement();
            }
        }
        if (blank.pending && !blank.fromBreak)
            flushBlank();
        switchTo(0);
        for (const PendingKept& item : std::as_const(kept))
            model.kept.append({item.node, item.chain, numberedDepth(item.chain.keys), item.leading});
        return model;
    }

private:
    struct Blank
    {
        bool pending = false;
        bool fromBreak = false;
        Chain chain;
    };
    struct PendingKept
    {
        XmlNode node;
        Chain chain;
        bool leading;
    };

    void readContent(const XmlNode& node)
    {
        if (node.isText() || node.isCDATASection()) {
            readCharacters(node.nodeValue());
            return;
        }
        const XmlElement element = node.toElement();
        if (isElement(element, kText, "s")) {
            const int count = blankCount(element);
            if (count > 0)
                emitText(QString(count, QLatin1Char(' ')));
            return;
        }
        if (isElement(element, kText, "tab")) {
            emitText(QStringLiteral("\t"));
            return;
        }
        if (isElement(element, kText, "line-break")) {
            emitText(QStringLiteral("\n"));
            return;
        }
        const bool tagged = isTaggedChild(element);
        if (tagged) {
            const QString key = spanKey(element);
            chain.keys.append(chain.keys.isEmpty() ? key : chain.keys.last() + QChar(0) + key);
            chain.elements.append(element);
        }
        for (XmlNode child = element.firstChild(); !child.isNull(); child = child.nextSibling()) {
            if (isContentChild(child)) {
                readContent(child);
                continue;
            }
            kept.append({child, chain, model.text.isEmpty()});
            if (child.isElement() && !isMark(child))
                characterElement();
        }
        if (tagged) {
            chain.keys.removeLast();
            chain.elements.removeLast();
        }
    }

    void readCharacters(const QString& value)
    {
        QString word;
        for (const QChar ch : value) {
            if (!isCollapsible(ch)) {
                word += ch;
                continue;
            }
            if (!word.isEmpty()) {
                emitText(word);
                word.clear();
            }
            if (atStart)
                continue;
            if (blank.pending) {
                blank.fromBreak = blank.fromBreak || ch != QLatin1Char(' ');
                continue;
            }
            blank = {true, ch != QLatin1Char(' '), chain};
        }
        if (!word.isEmpty())
            emitText(word);
    }

    // A field, note, frame or other element that stands for characters of the paragraph.
    void characterElement()
    {
        flushBlank();
        atStart = false;
    }

    void emitText(const QString& text)
    {
        flushBlank();
        switchTo(tagOf(chain));
        model.text += text;
        atStart = false;
    }

    void flushBlank()
    {
        if (!blank.pending)
            return;
        blank.pending = false;
        switchTo(tagOf(blank.chain));
        model.text += QLatin1Char(' ');
    }

    // The tag of text inside these containers; numbered when their text first appears.
    int tagOf(const Chain& containers)
    {
        if (containers.keys.isEmpty())
            return 0;
        int& number = numbers[containers.keys.last()];
        if (number == 0) {
            number = model.chains.size();
            model.chains.append(containers);
        }
        return number;
    }

    // The length of the longest prefix of these containers that holds text directly somewhere in
    // the paragraph, and so has a tag.
    qsizetype numberedDepth(const QStringList& prefixKeys) const
    {
        for (qsizetype i = prefixKeys.size() - 1; i >= 0; --i) {
            if (numbers.value(prefixKeys.at(i)) > 0)
                return i + 1;
        }
        return 0;
    }

    void switchTo(int tag)
    {
        if (tag == openTag)
            return;
        if (openTag != 0)
            model.text += QStringLiteral("</%1>").arg(openTag);
        openTag = tag;
        if (openTag != 0)
            model.text += QStringLiteral("<%1>").arg(openTag);
    }

    ParagraphModel model;
    Chain chain; // the styled spans and links open at this point
    QHash<QString, int> numbers;
    QList<PendingKept> kept;
    Blank blank;
    bool atStart = true;
    int openTag = 0;
};

ParagraphModel analyzeParagraph(const XmlElement& paragraph)
{
    return ParagraphReader().read(paragraph);
}

QList<XmlNode> pieceNodes(XmlDocument& doc, const QString& text)
{
    QList<XmlNode> nodes;
    QString pending;
    const auto flush = [&]() {
        if (pending.isEmpty())
            return;
        nodes.append(doc.createTextNode(pending));
        pending.clear();
    };
    for (int i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (ch == QLatin1Char('\t')) {
            flush();
            nodes.append(textElement(doc, QStringLiteral("tab")));
        } else if (ch == QLatin1Char('\n')) {
            flush();
            nodes.append(textElement(doc, QStringLiteral("line-break")));
        } else if (ch == QLatin1Char('\r')) {
            continue;
        } else if (ch == QLatin1Char(' ')) {
            int run = 1;
            while (i + run < text.size() && text.at(i + run) == QLatin1Char(' '))
                ++run;
            i += run - 1;
            if (!pending.isEmpty() || !nodes.isEmpty()) {
                pending += QLatin1Char(' ');
                --run;
            }
            if (run > 0) {
                flush();
                XmlElement blanks = textElement(doc, QStringLiteral("s"));
                blanks.setAttributeNS(kText, QStringLiteral("text:c"), QString::number(run));
                nodes.append(blanks);
            }
        } else {
            pending += ch;
        }
    }
    flush();
    return nodes;
}

// The new content of a paragraph, built from a translation's pieces.
struct NewContent
{
    QList<XmlNode> nodes;
    QHash<QString, XmlElement> copies; // prefix key -> the first new container made for it
    int untaggedEnd = -1;              // where the first untagged piece's nodes end in nodes
    int leadingEnd = 0;                // where the kept nodes that lead the paragraph end in nodes
};

NewContent buildNewContent(XmlDocument& doc, const ParagraphModel& model, const QString& tagged)
{
    const QList<InlineTags::Piece> pieces = InlineTags::parse(tagged);
    NewContent content;
    // The containers built for the previous piece (prefix key, copy), outermost first; the next
    // piece goes on inside them as far as its own chain starts with the same containers.
    QList<QPair<QString, XmlElement>> open;
    for (const InlineTags::Piece& piece : pieces) {
        const QList<XmlNode> nodes = pieceNodes(doc, piece.text);
        const bool hasTemplate = piece.tag >= 1 && piece.tag < model.chains.size();
        const Chain chain = hasTemplate ? model.chains.at(piece.tag) : Chain();
        qsizetype common = 0;
        while (common < open.size() && common < chain.keys.size() && open.at(common).first == chain.keys.at(common))
            ++common;
        open.resize(common);
        for (qsizetype i = common; i < chain.elements.size(); ++i) {
            XmlElement copy = chain.elements.at(i).cloneNode(false).toElement();
            if (open.isEmpty())
                content.nodes.append(copy);
            else
                open.last().second.appendChild(copy);
            open.append({chain.keys.at(i), copy});
            if (!content.copies.contains(chain.keys.at(i)))
                content.copies.insert(chain.keys.at(i), copy);
        }
        if (open.isEmpty()) {
            content.nodes.append(nodes);
            if (piece.tag == 0 && content.untaggedEnd < 0)
                content.untaggedEnd = content.nodes.size();
            continue;
        }
        XmlElement inner = open.last().second;
        for (const XmlNode& node : nodes)
            inner.appendChild(node);
    }
    return content;
}

// Puts one kept node into the new content. It goes into the deepest new copy of its containers,
// else among the paragraph's new nodes: in front when it led the paragraph, as a picture
// directly in the paragraph stays in front, else after the first untagged text. The containers around it that hold no text (a link
// around a picture) have no tag and no copy: they are rebuilt around it, once per old container,
// so that two pictures of one link stay in one link. Containers whose tag the translation
// dropped are not rebuilt.
void placeKeptNode(const KeptNode& item, NewContent& content, QList<QPair<XmlNode, XmlElement>>& wrappers)
{
    qsizetype depth = item.chain.keys.size(); // how many of the containers have a new copy
    while (depth > 0 && !content.copies.contains(item.chain.keys.at(depth - 1)))
        --depth;
    XmlElement parent = depth > 0 ? content.copies.value(item.chain.keys.at(depth - 1)) : XmlElement();
    const qsizetype textless = std::max(depth, item.numberedDepth);
    XmlNode child = item.node;
    for (qsizetype i = item.chain.elements.size() - 1; i >= textless; --i) {
        const XmlNode original = item.chain.elements.at(i);
        const auto known = std::find_if(wrappers.cbegin(), wrappers.cend(),
                                        [&](const QPair<XmlNode, XmlElement>& w) { return w.first == original; });
        if (known != wrappers.cend()) {
            XmlElement wrapper = known->second;
            wrapper.appendChild(child);
            return;
        }
        XmlElement copy = original.cloneNode(false).toElement();
        copy.appendChild(child);
        wrappers.append({original, copy});
        child = copy;
    }
    if (!parent.isNull()) {
        parent.appendChild(child);
    } else if (item.numberedDepth == 0 && item.leading) {
        content.nodes.insert(content.leadingEnd++, child);
        if (content.untaggedEnd >= 0)
            ++content.untaggedEnd;
    } else if (item.numberedDepth == 0 && content.untaggedEnd >= 0) {
        content.nodes.insert(content.untaggedEnd++, child);
    } else {
        content.nodes.append(child);
    }
}

// Notes, frames, fields and bookmarks inside the old spans would go with them (and notes
// hold paragraphs still to be translated): they move into the new content first.
void moveKeptNodes(const ParagraphModel& model, NewContent& content)
{
    QList<QPair<XmlNode, XmlElement>> wrappers;
    for (const KeptNode& item : model.kept)
        placeKeptNode(item, content, wrappers);
}

void replaceParagraphText(XmlDocument& doc, XmlElement& paragraph, const QString& tagged)
{
    const ParagraphModel model = analyzeParagraph(paragraph);
    NewContent content = buildNewContent(doc, model, tagged);
    moveKeptNodes(model, content);

    if (model.nodes.isEmpty()) {
        for (const XmlNode& node : std::as_const(content.nodes))
            paragraph.appendChild(node);
        return;
    }
    const XmlNode first = model.nodes.first();
    for (const XmlNode& node : std::as_const(content.nodes))
        paragraph.insertBefore(node, first);
    // The old content goes for good, so that the next paragraph's new nodes reuse its memory;
    // what holds a paragraph (only a damaged part) is just removed, as that one is still to be read.
    for (const XmlNode& old : model.nodes) {
        if (hasDescendantElement(old, [](const XmlElement& element) { return isParagraph(element); }))
            paragraph.removeChild(old);
        else
            doc.discard(old);
    }
}

QString metaLocation(const XmlElement& element)
{
    if (element.namespaceURI() == kDcNs) {
        const QString name = element.localName();
        if (name == QLatin1String("title") || name == QLatin1String("subject") || name == QLatin1String("description"))
            return QStringLiteral("properties/") + name;
        return {};
    }
    if (isElement(element, kMetaNs, "keyword"))
        return QStringLiteral("properties/keyword");
    if (isElement(element, kMetaNs, "user-defined")) {
        const QString type = element.attributeNS(kMetaNs, QStringLiteral("value-type"));
        if (type.isEmpty() || type == QLatin1String("string"))
            return QStringLiteral("properties/") + element.attributeNS(kMetaNs, QStringLiteral("name"));
    }
    return {};
}

void collectMetaProperties(const XmlNode& node, QList<PropertyRef>* list)
{
    for (XmlElement child = node.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        const QString location = metaLocation(child);
        if (location.isEmpty()) {
            collectMetaProperties(child, list);
            continue;
        }
        if (isTranslatablePropertyValue(child.text()))
            list->append({child, location});
    }
}

// A translation may hold characters XML 1.0 forbids (pasted from Word, which puts U+000B on the
// clipboard for a line break, or given by a memory or the engine): vertical tab and form feed
// become line feeds, the others go, so the written part always parses.
QString xmlSafe(const QString& text)
{
    QString result = text;
    result.replace(QChar(0x0B), QLatin1Char('\n')).replace(QChar(0x0C), QLatin1Char('\n'));
    return withoutXmlForbidden(result);
}

const QString* translationAt(const QStringList* translations, int index)
{
    if (!translations || index >= translations->size() || translations->at(index).isEmpty())
        return nullptr;
    return &translations->at(index);
}

// The paragraphs of content.xml: each one with text is segment *index onwards, and is replaced
// by its translation when there is one.
bool processContent(QList<ZipEntry>& entries, QList<Segment>* segments, const QStringList* translations, int* index,
                    QString* error)
{
    const int contentIndex = ZipArchive::indexOf(entries, QStringLiteral("content.xml"));
    if (contentIndex < 0) {
        if (error)
            *error = QStringLiteral("No OpenDocument content found (content.xml missing).");
        return false;
    }
    const QByteArray contentBytes = entries.at(contentIndex).data;
    XmlDocument content;
    if (!parseXml(contentBytes, content, error))
        return false;

    QList<XmlElement> paragraphs;
    collectParagraphs(content, &paragraphs);
    bool contentChanged = false;
    for (XmlElement& paragraph : paragraphs) {
        const ParagraphModel model = analyzeParagraph(paragraph);
        if (InlineTags::stripped(model.text).trimmed().isEmpty())
            continue;
        if (segments)
            segments->append({QStringLiteral("content"), model.text});
        if (const QString* translation = translationAt(translations, *index)) {
            replaceParagraphText(content, paragraph, InlineTags::keepEdgeBreaks(model.text, xmlSafe(*translation)));
            contentChanged = true;
        }
        ++*index;
    }
    if (contentChanged)
        entries[contentIndex].data = serializeXml(content, contentBytes);
    return true;
}

// The properties of meta.xml, if there is one, as the segments from index on.
bool processMeta(QList<ZipEntry>& entries, QList<Segment>* segments, const QStringList* translations, int index,
                 QString* error)
{
    const int metaIndex = ZipArchive::indexOf(entries, QStringLiteral("meta.xml"));
    if (metaIndex < 0)
        return true;
    const QByteArray metaBytes = entries.at(metaIndex).data;
    XmlDocument meta;
    if (!parseXml(metaBytes, meta, error))
        return false;
    QList<PropertyRef> properties;
    collectMetaProperties(meta, &properties);
    bool metaChanged = false;
    for (PropertyRef& property : properties) {
        if (segments)
            segments->append({property.location, property.element.text()});
        if (const QString* translation = translationAt(translations, index)) {
            while (!property.element.firstChild().isNull())
                property.element.removeChild(property.element.firstChild());
            property.element.appendChild(meta.createTextNode(xmlSafe(*translation)));
            metaChanged = true;
        }
        ++index;
    }
    if (metaChanged)
        entries[metaIndex].data = serializeXml(meta, metaBytes);
    return true;
}

// Readers expect "mimetype" as the first entry of an OpenDocument package.
void putMimetypeFirst(QList<ZipEntry>* entries)
{
    const int index = ZipArchive::indexOf(*entries, QStringLiteral("mimetype"));
    if (index > 0)
        entries->move(index, 0);
}

} // namespace

QString OdtHandler::id() const
{
    return QStringLiteral("odt");
}

QString OdtHandler::displayName() const
{
    return QStringLiteral("OpenDocument text");
}

QStringList OdtHandler::extensions() const
{
    return {QStringLiteral("odt")};
}

bool OdtHandler::isOpenDocument() const
{
    return true;
}

QList<ImageInfo> OdtHandler::packageImages(const QList<ZipEntry>& entries) const
{
    return PackageImages::odtImages(entries);
}

bool OdtHandler::parsesEntry(const QString& name) const
{
    return name == QLatin1String("content.xml") || name == QLatin1String("meta.xml");
}

bool OdtHandler::processEntries(QList<ZipEntry>& entries, QList<Segment>* segments, const QStringList* translations,
                                QString* error) const
{
    int index = 0;
    if (!processContent(entries, segments, translations, &index, error)
        || !processMeta(entries, segments, translations, index, error))
        return false;
    // Only the written package sees the order; extraction does not depend on it.
    putMimetypeFirst(&entries);
    return true;
}

} // namespace Marlovex

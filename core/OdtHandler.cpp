/*
 * Turns an OpenDocument text package into a flat list of segments and writes translations back by
 * the same numbering. Both directions run through processEntries, which walks the paragraphs of
 * content.xml and then the properties of meta.xml, counting one index across both.
 * analyzeParagraph flattens a paragraph into text with numbered tags; replaceParagraphText
 * analyses it again, builds nodes from the tagged translation and swaps them in. This works only
 * while the numbering depends on the source alone, so that segment n and translation n meet at the
 * same place.
 */
#include "OdtHandler.h"

#include "InlineTags.h"
#include "PackageImages.h"
#include "ZipArchive.h"

#include <QDomDocument>
#include <QDomElement>
#include <QDomNamedNodeMap>
#include <QHash>
#include <QMap>

#include <algorithm>

namespace Marlovex {

namespace {

const QString kText = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:text:1.0");
const QString kMetaNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:meta:1.0");
const QString kDcNs = QStringLiteral("http://purl.org/dc/elements/1.1/");

// A crafted blank count must not make one paragraph's text arbitrarily large.
constexpr int kMaxBlanks = 1000;

// A paragraph's direct content children and the tagged text made from them. nodes and nodeTags run
// in parallel, while spans is indexed by tag number: entry 0 is a null element for untagged text,
// so real tags start at 1.
struct ParagraphModel
{
    QList<QDomNode> nodes;
    QList<QDomElement> spans;
    QString text;
    QList<int> nodeTags; // the tag of each entry of nodes
};

struct PropertyRef
{
    // A handle that shares its node with the parsed meta.xml, so editing it edits the document.
    QDomElement element;
    QString location;
};

bool isParagraph(const QDomNode& node)
{
    return isElement(node, kText, "p") || isElement(node, kText, "h");
}

bool isFormattingElement(const QDomNode& node)
{
    return isElement(node, kText, "span") || isElement(node, kText, "a");
}

// Decides which children become segment text and are replaced by a translation. A direct child
// that fails this test, such as a note, is neither read nor removed.
bool isContentChild(const QDomNode& node)
{
    if (node.isText() || node.isCDATASection())
        return true;
    return isFormattingElement(node) || isElement(node, kText, "s") || isElement(node, kText, "tab")
        || isElement(node, kText, "line-break");
}

// A link gets a tag even without a style, as its target must survive. A span without a style name
// counts as plain text and gets tag 0.
bool isTaggedChild(const QDomNode& node)
{
    if (isElement(node, kText, "a"))
        return true;
    return isElement(node, kText, "span") && !node.toElement().attributeNS(kText, QStringLiteral("style-name")).isEmpty();
}

// Equal keys make two spans share one tag number. The attributes are sorted because their order in
// the map carries no meaning and must not split equal spans.
QString spanKey(const QDomElement& element)
{
    QStringList parts;
    const QDomNamedNodeMap attributes = element.attributes();
    for (int i = 0; i < attributes.count(); ++i) {
        const QDomAttr attr = attributes.item(i).toAttr();
        parts << attr.name() + QLatin1Char('=') + attr.value();
    }
    std::sort(parts.begin(), parts.end());
    return element.localName() + QLatin1Char(':') + parts.join(QLatin1Char(';'));
}

// Pre-order walk without recursion, so deeply nested parts cannot exhaust the stack.
void collectParagraphs(const QDomNode& node, QList<QDomElement>* list)
{
    // Children come before siblings, and the walk goes on inside a paragraph too, so a paragraph
    // within a note is listed after the one that holds it and before that one's next sibling.
    QDomElement current = node.firstChildElement();
    while (!current.isNull()) {
        if (isParagraph(current))
            list->append(current);
        QDomElement next = current.firstChildElement();
        QDomNode up = current;
        // Climbs until an ancestor has a following sibling; the test against node keeps the walk
        // inside the starting subtree.
        while (next.isNull() && !up.isNull() && up != node) {
            next = up.nextSiblingElement();
            up = up.parentNode();
        }
        current = next;
    }
}

void appendNodeText(const QDomNode& node, QString* text)
{
    if (node.isText() || node.isCDATASection()) {
        text->append(node.nodeValue());
        return;
    }
    if (isElement(node, kText, "s")) {
        // Without a readable count the element stands for one blank; zero or a negative count adds
        // nothing.
        bool ok = false;
        int count = node.toElement().attributeNS(kText, QStringLiteral("c")).toInt(&ok);
        if (!ok)
            count = 1;
        count = std::min(count, kMaxBlanks);
        if (count > 0)
            text->append(QString(count, QLatin1Char(' ')));
        return;
    }
    if (isElement(node, kText, "tab")) {
        text->append(QLatin1Char('\t'));
        return;
    }
    if (isElement(node, kText, "line-break")) {
        text->append(QLatin1Char('\n'));
        return;
    }
    // Notes, frames and fields inside a span add no text. collectKeptNodes finds them later, so
    // that a rewrite does not lose them.
    if (!isFormattingElement(node))
        return;
    for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling())
        appendNodeText(child, text);
}

QDomElement textElement(QDomDocument& doc, const QString& localName)
{
    return doc.createElementNS(kText, QStringLiteral("text:") + localName);
}

// Numbers the distinct spans in order of appearance and joins neighbours with the same number
// under one pair of tags. Plain "A", two spans "b" and "c" of one style, then plain "d" give node
// tags 0, 1, 1, 0 and the text A, opening tag 1, bc, closing tag 1, d. An unchanged paragraph
// gives the same numbers each time, which replaceParagraphText relies on.
ParagraphModel analyzeParagraph(const QDomElement& paragraph)
{
    ParagraphModel model;
    // Fills index 0, so that the first real span lands at index 1.
    model.spans.append(QDomElement());
    QHash<QString, int> numbers;
    int current = 0;
    for (QDomNode child = paragraph.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (!isContentChild(child))
            continue;
        int tag = 0;
        if (isTaggedChild(child)) {
            const QString key = spanKey(child.toElement());
            tag = numbers.value(key);
            // value() returns 0 for a key not seen yet, which cannot clash with a real tag.
            if (tag == 0) {
                tag = numbers.size() + 1;
                numbers.insert(key, tag);
                model.spans.append(child.toElement());
            }
        }
        model.nodes.append(child);
        model.nodeTags.append(tag);
        if (tag != current) {
            if (current != 0)
                model.text += QStringLiteral("</%1>").arg(current);
            current = tag;
            if (current != 0)
                model.text += QStringLiteral("<%1>").arg(current);
        }
        appendNodeText(child, &model.text);
    }
    // Closes the tag still open when the paragraph ends inside a span.
    if (current != 0)
        model.text += QStringLiteral("</%1>").arg(current);
    return model;
}

// A descendant of an old span or link that carries no text of its own (note, frame, field,
// bookmark, ...), with the tag of the paragraph child it sits in.
struct KeptNode
{
    QDomNode node;
    int tag;
};

// Goes down through spans and links only; anything else that is not content is taken whole, with
// its subtree. The nodes are just listed here, because moving one during the walk would break the
// nextSibling chain.
void collectKeptNodes(const QDomNode& parent, int tag, QList<KeptNode>* kept)
{
    for (QDomNode child = parent.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (isFormattingElement(child))
            collectKeptNodes(child, tag, kept);
        else if (!isContentChild(child))
            kept->append({child, tag});
    }
}

// The reverse of appendNodeText for one piece. OpenDocument collapses runs of blanks, so only the
// first blank of a run stays in the text and the others become a counted element: "a", three
// blanks and "b" give the text "a" with one blank, an s element with count 2, and the text "b".
QList<QDomNode> pieceNodes(QDomDocument& doc, const QString& text)
{
    QList<QDomNode> nodes;
    QString pending;
    // Pending text has to become a node before an element is added, or the two would change
    // places.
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
            // Dropped, so that a carriage return with a line feed gives one line break.
            continue;
        } else if (ch == QLatin1Char(' ')) {
            int run = 1;
            while (i + run < text.size() && text.at(i + run) == QLatin1Char(' '))
                ++run;
            // Stops on the last blank of the run; the loop's own increment steps past it.
            i += run - 1;
            // At the very start of a piece the whole run goes into the counted element, since a
            // leading blank in plain text could be collapsed.
            if (!pending.isEmpty() || !nodes.isEmpty()) {
                pending += QLatin1Char(' ');
                --run;
            }
            if (run > 0) {
                flush();
                QDomElement blanks = textElement(doc, QStringLiteral("s"));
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

// The old nodes serve as templates, as the source of kept nodes and as the insertion point, so
// they are removed last.
void replaceParagraphText(QDomDocument& doc, QDomElement& paragraph, const QString& tagged)
{
    const ParagraphModel model = analyzeParagraph(paragraph);
    const QList<InlineTags::Piece> pieces = InlineTags::parse(tagged);

    QList<QDomNode> newNodes;
    QHash<int, QDomElement> firstCopy; // tag -> new node of the first piece with that tag
    int untaggedEnd = -1;              // where the first untagged piece's nodes end in newNodes
    for (const InlineTags::Piece& piece : pieces) {
        const QList<QDomNode> nodes = pieceNodes(doc, piece.text);
        // A tag the paragraph does not have loses its formatting but not its text. With two
        // distinct spans the list has size 3, so tags 1 and 2 find a template and a piece with tag
        // 3 is added as plain nodes.
        const bool hasTemplate = piece.tag >= 1 && piece.tag < model.spans.size()
            && !model.spans.at(piece.tag).isNull();
        if (!hasTemplate) {
            newNodes.append(nodes);
            if (piece.tag == 0 && untaggedEnd < 0)
                untaggedEnd = newNodes.size();
            continue;
        }
        // The shallow clone takes the name and attributes, such as style or link target, without
        // the old children. A tag used twice in the translation gets two clones.
        QDomElement copy = model.spans.at(piece.tag).cloneNode(false).toElement();
        for (const QDomNode& node : nodes)
            copy.appendChild(node);
        if (!firstCopy.contains(piece.tag))
            firstCopy.insert(piece.tag, copy);
        newNodes.append(copy);
    }

    // Notes, frames, fields and bookmarks inside the old spans would go with them (and notes
    // hold paragraphs still to be translated): move them into the new content first.
    QList<KeptNode> kept;
    for (int i = 0; i < model.nodes.size(); ++i)
        collectKeptNodes(model.nodes.at(i), model.nodeTags.at(i), &kept);
    // A kept node goes to the end of the first new piece with its old tag, or behind the first
    // untagged piece if it had tag 0. If the translation has no such piece, it goes to the end of
    // the new content.
    for (const KeptNode& item : kept) {
        if (item.tag > 0 && firstCopy.contains(item.tag)) {
            // appendChild takes the node out of its old parent. The map holds a handle to the same
            // element as newNodes, so the new content receives it.
            firstCopy[item.tag].appendChild(item.node);
        } else if (item.tag == 0 && untaggedEnd >= 0) {
            // Advancing the position keeps several untagged nodes in their old order.
            newNodes.insert(untaggedEnd++, item.node);
        } else {
            newNodes.append(item.node);
        }
    }

    // With no old content node there is nothing to insert before.
    if (model.nodes.isEmpty()) {
        for (const QDomNode& node : std::as_const(newNodes))
            paragraph.appendChild(node);
        return;
    }
    const QDomNode first = model.nodes.first();
    for (const QDomNode& node : std::as_const(newNodes))
        paragraph.insertBefore(node, first);
    for (const QDomNode& old : model.nodes)
        paragraph.removeChild(old);
}

// Gives the location shown for a translatable property, for example properties/title. An empty
// result marks any other element, which collectMetaProperties then searches for properties inside
// it.
QString metaLocation(const QDomElement& element)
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
        // A field without a value type counts as a string; numbers, dates and other typed values
        // are left out. The location ends in the field's own name.
        if (type.isEmpty() || type == QLatin1String("string"))
            return QStringLiteral("properties/") + element.attributeNS(kMetaNs, QStringLiteral("name"));
    }
    return {};
}

void collectMetaProperties(const QDomNode& node, QList<PropertyRef>* list)
{
    for (QDomElement child = node.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        const QString location = metaLocation(child);
        if (location.isEmpty()) {
            collectMetaProperties(child, list);
            continue;
        }
        // Values that fail this test take no index, in extraction and building alike.
        if (isTranslatablePropertyValue(child.text()))
            list->append({child, location});
    }
}

// Null means that the source text stays: there is no list, the list is too short, or its entry is
// empty. The result points into the list, which must outlive it.
const QString* translationAt(const QStringList* translations, int index)
{
    if (!translations || index >= translations->size() || translations->at(index).isEmpty())
        return nullptr;
    return &translations->at(index);
}

// Readers expect "mimetype" as the first entry of an OpenDocument package.
void putMimetypeFirst(QList<ZipEntry>* entries)
{
    const int index = ZipArchive::indexOf(*entries, QStringLiteral("mimetype"));
    // Index 0 is already in place and -1 means there is no such entry.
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

// Works on the entries in place. The index counts segments, not paragraphs: with three paragraphs
// of text and a title, the title is segment 3, however many blank paragraphs lie between. On
// failure in meta.xml the entries may already hold the new content.xml.
bool OdtHandler::processEntries(QList<ZipEntry>& entries, QList<Segment>* segments, const QStringList* translations,
                                QString* error) const
{
    const int contentIndex = ZipArchive::indexOf(entries, QStringLiteral("content.xml"));
    if (contentIndex < 0) {
        if (error)
            *error = QStringLiteral("No OpenDocument content found (content.xml missing).");
        return false;
    }
    // The original bytes are kept because serializeXml takes them along with the changed document.
    const QByteArray contentBytes = entries.at(contentIndex).data;
    QDomDocument content;
    if (!parseXml(contentBytes, &content, error))
        return false;

    // Listed in full before the first edit, so that replacing nodes cannot disturb the walk.
    QList<QDomElement> paragraphs;
    collectParagraphs(content, &paragraphs);
    int index = 0;
    bool contentChanged = false;
    // A paragraph is rewritten before those of the notes inside it. Their handles stay valid
    // because kept nodes are moved, not copied.
    for (QDomElement& paragraph : paragraphs) {
        const ParagraphModel model = analyzeParagraph(paragraph);
        // A paragraph with only blanks or bare tags takes no index. The test looks at the source
        // text, so building skips the same paragraphs as extraction.
        if (InlineTags::stripped(model.text).trimmed().isEmpty())
            continue;
        if (segments)
            segments->append({QStringLiteral("content"), model.text});
        if (const QString* translation = translationAt(translations, index)) {
            replaceParagraphText(content, paragraph, InlineTags::keepEdgeBreaks(model.text, *translation));
            contentChanged = true;
        }
        ++index;
    }
    // Without a translation the entry keeps its original bytes.
    if (contentChanged)
        entries[contentIndex].data = serializeXml(content, contentBytes);

    // Properties are optional: a package without meta.xml still succeeds.
    const int metaIndex = ZipArchive::indexOf(entries, QStringLiteral("meta.xml"));
    if (metaIndex >= 0) {
        const QByteArray metaBytes = entries.at(metaIndex).data;
        QDomDocument meta;
        if (!parseXml(metaBytes, &meta, error))
            return false;
        QList<PropertyRef> properties;
        collectMetaProperties(meta, &properties);
        bool metaChanged = false;
        for (PropertyRef& property : properties) {
            if (segments)
                segments->append({property.location, property.element.text()});
            if (const QString* translation = translationAt(translations, index)) {
                // The value may be spread over several child nodes, so all of them go before the
                // new text is added.
                while (!property.element.firstChild().isNull())
                    property.element.removeChild(property.element.firstChild());
                property.element.appendChild(meta.createTextNode(*translation));
                metaChanged = true;
            }
            ++index;
        }
        if (metaChanged)
            entries[metaIndex].data = serializeXml(meta, metaBytes);
    }

    // Only the written package sees the order; extraction does not depend on it.
    putMimetypeFirst(&entries);
    return true;
}

} // namespace Marlovex

#include "DocxHandler.h"

#include "InlineTags.h"
#include "PackageImages.h"
#include "XmlDocument.h"
#include "XmlHelpers.h"
#include "ZipArchive.h"

#include <QFileInfo>

namespace Marlovex {

namespace {

const QString kW = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
const QString kMc = QStringLiteral("http://schemas.openxmlformats.org/markup-compatibility/2006");
const QString kXml = QStringLiteral("http://www.w3.org/XML/1998/namespace");
const QString kDc = QStringLiteral("http://purl.org/dc/elements/1.1/");
const QString kCoreProps =
    QStringLiteral("http://schemas.openxmlformats.org/package/2006/metadata/core-properties");
const QString kCustomProps =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/custom-properties");
const QString kVt = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes");

const QString kCorePropsName = QStringLiteral("docProps/core.xml");
const QString kCustomPropsName = QStringLiteral("docProps/custom.xml");

// The analysis of one paragraph: its text runs, per tag number the first run of that formatting
// and the paragraph child holding it, and the tagged text.
struct ParagraphModel
{
    QList<XmlElement> runs;
    QList<XmlElement> templates;
    QList<XmlNode> containers;
    QString text;
};

// One translatable document property.
struct PropertyRef
{
    XmlElement element;
    QString location;
};

void collectParagraphs(const XmlNode& node, QList<XmlElement>& out)
{
    for (XmlElement child = node.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        if (isElement(child, kMc, "Fallback"))
            continue;
        if (isElement(child, kW, "p"))
            out.append(child);
        collectParagraphs(child, out);
    }
}

void collectRuns(const XmlNode& node, QList<XmlElement>& out)
{
    for (XmlElement child = node.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        if (isElement(child, kW, "r")) {
            out.append(child);
            continue;
        }
        if (isElement(child, kW, "p") || isElement(child, kW, "pPr") || isElement(child, kW, "del")
            || isElement(child, kMc, "Fallback"))
            continue;
        collectRuns(child, out);
    }
}

constexpr char16_t kNoBreakHyphen = 0x2011;
constexpr char16_t kSoftHyphen = 0x00AD;

bool isTextChild(const XmlElement& element)
{
    if (isElement(element, kW, "t") || isElement(element, kW, "tab") || isElement(element, kW, "cr")
        || isElement(element, kW, "noBreakHyphen") || isElement(element, kW, "softHyphen"))
        return true;
    if (!isElement(element, kW, "br"))
        return false;
    const QString type = element.attributeNS(kW, QStringLiteral("type"));
    return type.isEmpty() || type == QLatin1String("textWrapping");
}

QList<XmlElement> textChildren(const XmlElement& run)
{
    QList<XmlElement> result;
    for (XmlElement child = run.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        if (isTextChild(child))
            result.append(child);
    }
    return result;
}

XmlNode topLevelChild(const XmlElement& paragraph, const XmlNode& node)
{
    XmlNode current = node;
    while (!current.parentNode().isNull() && current.parentNode() != paragraph)
        current = current.parentNode();
    return current;
}

int childIndex(const XmlNode& parent, const XmlNode& child)
{
    int index = 0;
    for (XmlNode node = parent.firstChild(); !node.isNull(); node = node.nextSibling(), ++index) {
        if (node == child)
            return index;
    }
    return -1;
}

// Appends a text that is equal for two subtrees exactly when they have the same names,
// namespaces, attributes (in any order) and content, which is when a writer writes them alike.
// The separators are characters that XML does not allow in a document, so no parsed value can
// imitate them.
void appendSubtreeKey(const XmlNode& node, QString& key)
{
    switch (node.nodeType()) {
    case XmlNode::ElementNode: {
        key += QChar(0x01);
        key += node.nodeName();
        key += QChar(0x02);
        key += node.namespaceURI();
        const XmlAttributes attributes = node.attributes();
        const int count = attributes.count();
        if (count == 1) {
            const XmlAttr attribute = attributes.item(0);
            key += QChar(0x03) + attribute.nodeName() + QChar(0x02) + attribute.namespaceURI() + QChar(0x02)
                + attribute.nodeValue();
        } else if (count > 1) {
            QStringList written;
            for (int i = 0; i < count; ++i) {
                const XmlAttr attribute = attributes.item(i);
                written.append(attribute.nodeName() + QChar(0x02) + attribute.namespaceURI() + QChar(0x02)
                               + attribute.nodeValue());
            }
            written.sort();
            for (const QString& attribute : qAsConst(written))
                key += QChar(0x03) + attribute;
        }
        key += QChar(0x04);
        for (XmlNode child = node.firstChild(); !child.isNull(); child = child.nextSibling())
            appendSubtreeKey(child, key);
        key += QChar(0x05);
        break;
    }
    case XmlNode::TextNode:
    case XmlNode::CDATASectionNode:
    case XmlNode::CommentNode:
    case XmlNode::ProcessingInstructionNode:
        key += QChar(0x10 + int(node.nodeType()));
        key += node.nodeName();
        key += QChar(0x02);
        key += node.nodeValue();
        key += QChar(0x05);
        break;
    default:
        break;
    }
}

// Runs with equal keys share one tag: same run properties in the same paragraph child.
QString formattingKey(const XmlElement& paragraph, const XmlElement& run)
{
    QString key;
    key.reserve(160);
    for (XmlElement child = run.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        if (isElement(child, kW, "rPr"))
            appendSubtreeKey(child, key);
    }
    if (run.parentNode() == paragraph)
        return key + QStringLiteral("|-");
    return key + QLatin1Char('|') + QString::number(childIndex(paragraph, topLevelChild(paragraph, run)));
}

void appendTag(QString& text, int number, bool closing)
{
    text += closing ? QLatin1String("</") : QLatin1String("<");
    text += QString::number(number);
    text += QLatin1Char('>');
}

// The tag number of each run: 0 for the direct formatting (or the first run's, when no run is
// directly in the paragraph), the others in order of first use. *count gets how many there are.
QList<int> tagNumbers(const XmlElement& paragraph, const QList<XmlElement>& runs, int* count)
{
    QStringList keys;
    keys.reserve(runs.size());
    for (const XmlElement& run : runs)
        keys.append(formattingKey(paragraph, run));

    const QString direct = QStringLiteral("|-");
    const QString baseKey = keys.contains(direct) ? direct : keys.first();
    QStringList numbered{baseKey};
    QList<int> tags;
    tags.reserve(keys.size());
    for (const QString& key : qAsConst(keys)) {
        int number = int(numbered.indexOf(key));
        if (number < 0) {
            number = int(numbered.size());
            numbered.append(key);
        }
        tags.append(number);
    }
    *count = int(numbered.size());
    return tags;
}

// The first run of each tag is its template, inside its top-level child of the paragraph.
void pickTemplates(const XmlElement& paragraph, const QList<int>& tags, int count, ParagraphModel& model)
{
    model.templates.resize(count);
    model.containers.resize(count);
    QList<bool> found(count, false);
    for (int i = 0; i < model.runs.size(); ++i) {
        if (found[tags[i]])
            continue;
        found[tags[i]] = true;
        model.templates[tags[i]] = model.runs[i];
        model.containers[tags[i]] = topLevelChild(paragraph, model.runs[i]);
    }
}

void appendRunText(const QList<XmlElement>& children, QString& text)
{
    for (const XmlElement& child : children) {
        const QString name = child.localName();
        if (name == QLatin1String("t"))
            text += child.text();
        else if (name == QLatin1String("tab"))
            text += QLatin1Char('\t');
        else if (name == QLatin1String("noBreakHyphen"))
            text += QChar(kNoBreakHyphen);
        else if (name == QLatin1String("softHyphen"))
            text += QChar(kSoftHyphen);
        else
            text += QLatin1Char('\n');
    }
}

// The runs' text with a tag around each stretch of runs of one tag other than 0.
QString taggedText(const QList<int>& tags, const QList<QList<XmlElement>>& texts)
{
    QString text;
    int current = 0;
    for (int i = 0; i < tags.size(); ++i) {
        if (tags[i] != current) {
            if (current != 0)
                appendTag(text, current, true);
            if (tags[i] != 0)
                appendTag(text, tags[i], false);
            current = tags[i];
        }
        appendRunText(texts[i], text);
    }
    if (current != 0)
        appendTag(text, current, true);
    return text;
}

ParagraphModel analyzeParagraph(const XmlElement& paragraph)
{
    ParagraphModel model;
    QList<XmlElement> all;
    collectRuns(paragraph, all);
    QList<QList<XmlElement>> texts;
    for (const XmlElement& run : qAsConst(all)) {
        QList<XmlElement> children = textChildren(run);
        if (children.isEmpty())
            continue;
        model.runs.append(run);
        texts.append(std::move(children));
    }
    if (model.runs.isEmpty())
        return model;

    int count = 0;
    const QList<int> tags = tagNumbers(paragraph, model.runs, &count);
    pickTemplates(paragraph, tags, count, model);
    model.text = taggedText(tags, texts);
    return model;
}

// A new element for `run` under the prefix the run has: a part that binds Word's namespace to
// another prefix, or makes it the default, gets no declaration on every new element.
XmlElement runChild(XmlDocument& doc, const XmlElement& run, QLatin1StringView localName)
{
    const QString prefix = run.prefix();
    return doc.createElementNS(kW, prefix.isEmpty() ? QString(localName) : prefix + QLatin1Char(':') + localName);
}

void appendText(XmlDocument& doc, XmlElement& run, const QString& text)
{
    const QStringView view(text);
    QString buffer;
    const auto flush = [&]() {
        if (buffer.isEmpty())
            return;
        XmlElement t = runChild(doc, run, QLatin1StringView("t"));
        t.setAttributeNS(kXml, QStringLiteral("xml:space"), QStringLiteral("preserve"));
        t.appendChild(doc.createTextNode(buffer));
        run.appendChild(t);
        buffer.clear();
    };
    qsizetype start = 0;
    for (qsizetype i = 0; i < view.size(); ++i) {
        const QChar c = view.at(i);
        const bool special = c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r')
            || c == kNoBreakHyphen || c == kSoftHyphen;
        if (!special)
            continue;
        buffer += view.mid(start, i - start);
        start = i + 1;
        if (c == QLatin1Char('\r'))
            continue;
        flush();
        if (c == QLatin1Char('\t'))
            run.appendChild(runChild(doc, run, QLatin1StringView("tab")));
        else if (c == QLatin1Char('\n'))
            run.appendChild(runChild(doc, run, QLatin1StringView("br")));
        else if (c == kNoBreakHyphen)
            run.appendChild(runChild(doc, run, QLatin1StringView("noBreakHyphen")));
        else
            run.appendChild(runChild(doc, run, QLatin1StringView("softHyphen")));
    }
    buffer += view.mid(start);
    flush();
}

bool holdsOnlyRunProperties(const XmlElement& run)
{
    for (XmlNode child = run.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (!isElement(child, kW, "rPr"))
            return false;
    }
    return true;
}

// Takes a node out of the paragraph for good: the nodes written next reuse its memory. A subtree
// that holds a paragraph (only a damaged part has one) is just removed, as that paragraph is still
// to be read.
void dropNode(XmlDocument& doc, const XmlNode& node)
{
    if (hasDescendantElement(node, [](const XmlElement& element) { return isElement(element, kW, "p"); }))
        node.parentNode().removeChild(node);
    else
        doc.discard(node);
}

// After the new runs are in: the old runs left with nothing but their properties go, and so do
// the containers (hyperlinks, smart tags, ...) left empty.
void removeEmptiedRuns(XmlDocument& doc, const ParagraphModel& model)
{
    QList<XmlElement> emptied;
    for (const XmlElement& run : model.runs) {
        if (holdsOnlyRunProperties(run) && !run.parentNode().isNull()) {
            run.parentNode().removeChild(run);
            emptied.append(run);
        }
    }
    for (const XmlNode& container : model.containers) {
        if (container.isNull() || container.parentNode().isNull() || !container.isElement()
            || isElement(container, kW, "r") || container.hasChildNodes())
            continue;
        container.parentNode().removeChild(container);
    }
    // Only now, as the containers may be among them.
    for (const XmlElement& run : std::as_const(emptied))
        dropNode(doc, run);
}

// `model` is the paragraph's analysis, taken while the paragraph is as it is now.
void replaceParagraphText(XmlDocument& doc, XmlElement paragraph, const ParagraphModel& model, const QString& text)
{
    if (model.runs.isEmpty())
        return;

    // New text goes where the paragraph's first text stood.
    XmlNode marker = doc.createComment(QString());
    paragraph.insertBefore(marker, topLevelChild(paragraph, model.runs.first()));

    for (const XmlElement& run : model.runs) {
        for (const XmlElement& child : textChildren(run))
            dropNode(doc, child);
    }

    QList<XmlNode> moved;
    for (const InlineTags::Piece& piece : InlineTags::parse(text)) {
        int number = piece.tag;
        if (number < 0 || number >= model.templates.size() || model.templates[number].isNull())
            number = 0;
        const XmlElement templ = model.templates[number];
        XmlElement run = templ.cloneNode(false).toElement();
        for (XmlElement child = templ.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
            if (isElement(child, kW, "rPr"))
                run.appendChild(child.cloneNode(true));
        }
        appendText(doc, run, piece.text);

        const XmlNode container = model.containers[number];
        if (container == templ) {
            paragraph.insertBefore(run, marker);
            continue;
        }
        if (!moved.contains(container)) {
            paragraph.insertBefore(container, marker);
            moved.append(container);
        }
        templ.parentNode().appendChild(run);
    }

    doc.discard(marker);
    removeEmptiedRuns(doc, model);
}

QList<PropertyRef> documentProperties(const XmlDocument& doc, bool custom)
{
    static const QStringList dc{QStringLiteral("title"), QStringLiteral("subject"), QStringLiteral("description")};
    static const QStringList cp{QStringLiteral("keywords"), QStringLiteral("category")};
    const QString prefix = QStringLiteral("properties/");

    QList<PropertyRef> result;
    const XmlElement root = doc.documentElement();
    for (XmlElement child = root.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        PropertyRef ref;
        if (!custom) {
            const QString name = child.localName();
            if ((child.namespaceURI() == kDc && dc.contains(name))
                || (child.namespaceURI() == kCoreProps && cp.contains(name))) {
                ref.element = child;
                ref.location = prefix + name;
            }
        } else if (isElement(child, kCustomProps, "property")) {
            const QString name = child.attribute(QStringLiteral("name"));
            if (name.startsWith(QLatin1Char('_')))
                continue;
            for (XmlElement value = child.firstChildElement(); !value.isNull(); value = value.nextSiblingElement()) {
                if (isElement(value, kVt, "lpwstr"))
                    ref.element = value;
            }
            ref.location = prefix + name;
        }
        if (!ref.element.isNull() && isTranslatablePropertyValue(ref.element.text()))
            result.append(ref);
    }
    return result;
}

// The translation of segment `index` as it can be written into XML: a vertical tab or form feed
// (Word puts U+000B on the clipboard for a line break) becomes a line feed, the other characters
// that XML forbids go. Empty when the segment keeps its text.
QString translationAt(const QStringList* translations, int index)
{
    if (!translations || index >= translations->size())
        return QString();
    QString text = translations->at(index);
    text.replace(QLatin1Char('\v'), QLatin1Char('\n')).replace(QLatin1Char('\f'), QLatin1Char('\n'));
    return withoutXmlForbidden(text);
}

// Takes the paragraphs of one content part as segments and writes their translations;
// `index` runs on across parts. A part without changes keeps its bytes.
bool processContentPart(ZipEntry& entry, QList<Segment>* segments, const QStringList* translations, int& index,
                        QString* error)
{
    XmlDocument doc;
    if (!parseXml(entry.data, doc, error))
        return false;
    const QString location = QFileInfo(entry.name).completeBaseName();
    QList<XmlElement> paragraphs;
    collectParagraphs(doc, paragraphs);
    bool changed = false;
    for (const XmlElement& paragraph : qAsConst(paragraphs)) {
        const ParagraphModel model = analyzeParagraph(paragraph);
        if (InlineTags::stripped(model.text).trimmed().isEmpty())
            continue;
        if (segments)
            segments->append({location, model.text});
        const QString translation = translationAt(translations, index);
        if (!translation.isEmpty()) {
            replaceParagraphText(doc, paragraph, model, InlineTags::keepEdgeBreaks(model.text, translation));
            changed = true;
        }
        ++index;
    }
    if (changed)
        entry.data = serializeXml(doc, entry.data);
    return true;
}

// The same for a property part; property values are literal text.
bool processPropertyPart(ZipEntry& entry, bool custom, QList<Segment>* segments, const QStringList* translations,
                         int& index, QString* error)
{
    XmlDocument doc;
    if (!parseXml(entry.data, doc, error))
        return false;
    bool changed = false;
    for (const PropertyRef& ref : documentProperties(doc, custom)) {
        if (segments)
            segments->append({ref.location, ref.element.text()});
        const QString translation = translationAt(translations, index);
        if (!translation.isEmpty()) {
            XmlElement element = ref.element;
            while (element.hasChildNodes())
                element.removeChild(element.firstChild());
            element.appendChild(doc.createTextNode(translation));
            changed = true;
        }
        ++index;
    }
    if (changed)
        entry.data = serializeXml(doc, entry.data);
    return true;
}

} // namespace

QString DocxHandler::id() const
{
    return QStringLiteral("docx");
}

QString DocxHandler::displayName() const
{
    return QStringLiteral("Word document");
}

QStringList DocxHandler::extensions() const
{
    return {QStringLiteral("docx")};
}

bool DocxHandler::isOpenDocument() const
{
    return false;
}

QList<ImageInfo> DocxHandler::packageImages(const QList<ZipEntry>& entries) const
{
    return PackageImages::docxImages(entries);
}

bool DocxHandler::parsesEntry(const QString& name) const
{
    return PackageImages::isDocxContentPart(name) || name == kCorePropsName || name == kCustomPropsName;
}

bool DocxHandler::processEntries(QList<ZipEntry>& entries, QList<Segment>* segments, const QStringList* translations,
                                 QString* error) const
{
    const QList<int> parts = PackageImages::docxContentParts(entries);
    if (parts.isEmpty()) {
        if (error)
            *error = QStringLiteral("No Word document content found (word/document.xml missing).");
        return false;
    }

    int index = 0;
    for (const int part : parts) {
        if (!processContentPart(entries[part], segments, translations, index, error))
            return false;
    }
    for (const QString& name : {kCorePropsName, kCustomPropsName}) {
        const int part = ZipArchive::indexOf(entries, name);
        if (part < 0)
            continue;
        if (!processPropertyPart(entries[part], name == kCustomPropsName, segments, translations, index, error))
            return false;
    }
    return true;
}

} // namespace Marlovex

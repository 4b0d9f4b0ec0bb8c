/*
 * Scans raw markup without building a tree. acceptable() looks through a whole part for what is
 * refused outright, while rootStartTag() cuts out the root's start tag, readStartTag() splits it
 * into name, declarations and attributes, and describes() and declarationsFor() compare the result
 * with the root of a tree. The scanners are templates over the character type: they run on bytes
 * for UTF-8 and on UTF-16 for text that had to be decoded.
 */
#include "XmlMarkup.h"

#include "XmlHelpers.h"

#include <QHash>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <optional>

namespace Marlovex::XmlMarkup {

namespace {

QString xmlNamespace()
{
    return QStringLiteral("http://www.w3.org/XML/1998/namespace");
}

// The encoding that the XML declaration at the start of ASCII-compatible bytes names, or empty.
QByteArray declaredEncoding(QByteArrayView data)
{
    if (data.startsWith("\xEF\xBB\xBF"))
        data = data.sliced(3);
    // Six bytes are needed to look at the one after "<?xml". It must be white space, since
    // "<?xml-stylesheet" starts an ordinary instruction.
    if (!data.startsWith("<?xml") || data.size() < 6 || !QChar::isSpace(uchar(data.at(5))))
        return {};
    const qsizetype end = data.indexOf(QByteArrayView("?>"));
    // Without a closing "?>", all the remaining data is searched as the declaration.
    const QByteArrayView declaration = data.first(end < 0 ? data.size() : end);
    qsizetype at = declaration.indexOf(QByteArrayView("encoding"));
    if (at < 0)
        return {};
    // Steps past the eight letters of the word; an equals sign and a quoted name must follow, with
    // white space allowed on both sides of the sign.
    at += 8;
    const auto skipSpace = [&] {
        while (at < declaration.size() && QChar::isSpace(uchar(declaration.at(at))))
            ++at;
    };
    skipSpace();
    if (at >= declaration.size() || declaration.at(at) != '=')
        return {};
    ++at;
    skipSpace();
    if (at >= declaration.size() || (declaration.at(at) != '"' && declaration.at(at) != '\''))
        return {};
    // The name ends at the same kind of quote that opened it.
    const qsizetype close = declaration.indexOf(declaration.at(at), at + 1);
    return close < 0 ? QByteArray() : declaration.sliced(at + 1, close - at - 1).toByteArray();
}

// The decoder QXmlStreamReader ends up with for a part it accepts; none for UTF-8, whose markup
// can be scanned as bytes (no byte of a multi-byte sequence is ASCII).
std::optional<QStringDecoder> decoderFor(QByteArrayView data)
{
    // A byte order mark or the byte pattern of a leading "<" is consulted first; the declaration
    // matters only when these show nothing but UTF-8 or nothing at all.
    const auto detected = QStringConverter::encodingForData(data, u'<');
    if (detected && *detected != QStringConverter::Utf8)
        return QStringDecoder(*detected);
    const QByteArray name = declaredEncoding(data);
    if (name.isEmpty() || name.compare("UTF-8", Qt::CaseInsensitive) == 0)
        return std::nullopt;
    QStringDecoder decoder(name.constData());
    // An encoding that Qt cannot decode falls back to the scan of bytes.
    if (!decoder.isValid())
        return std::nullopt;
    return decoder;
}

// Text that ends inside the literal does not match, so callers may test near the end without a
// bounds check of their own.
template<typename Char>
bool startsWithAt(const Char* text, qsizetype size, qsizetype at, const char* literal)
{
    for (qsizetype i = 0; literal[i]; ++i) {
        if (at + i >= size || text[at + i] != Char(literal[i]))
            return false;
    }
    return true;
}

// Gives the index where the literal starts, not where it ends; callers add its length to get past
// it.
template<typename Char>
qsizetype find(const Char* text, qsizetype size, qsizetype from, const char* literal)
{
    for (qsizetype i = from; i < size; ++i) {
        if (text[i] == Char(literal[0]) && startsWithAt(text, size, i, literal))
            return i;
    }
    return -1;
}

// Only the four white space characters of XML; QChar::isSpace would let in others, such as the
// no-break space.
template<typename Char>
bool isSpace(Char c)
{
    return c == Char(' ') || c == Char('\t') || c == Char('\n') || c == Char('\r');
}

// Index just past the ">" that ends the tag starting at `from`, ignoring ">" inside quoted values;
// -1 when the text ends first. Counts the "=" outside quotes (one per attribute of a
// well-formed start tag) into `equals`.
template<typename Char>
qsizetype tagEnd(const Char* text, qsizetype size, qsizetype from, qsizetype* equals = nullptr)
{
    // Zero outside quotes, else the quote that closes the value. An apostrophe within double
    // quotes is thus plain text.
    Char quote = 0;
    for (qsizetype i = from; i < size; ++i) {
        const Char c = text[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == Char('"') || c == Char('\'')) {
            quote = c;
        } else if (c == Char('=')) {
            if (equals)
                ++*equals;
        } else if (c == Char('>')) {
            return i + 1;
        }
    }
    return -1;
}

// Index just past a document type declaration starting at `from` (at "<!DOCTYPE"): quoted
// literals, and an internal subset in brackets with its comments, instructions and
// declarations; -1 when the text ends first.
template<typename Char>
qsizetype doctypeEnd(const Char* text, qsizetype size, qsizetype from)
{
    bool subset = false;
    // Nine is the length of "<!DOCTYPE".
    for (qsizetype i = from + 9; i < size; ++i) {
        const Char c = text[i];
        if (c == Char('"') || c == Char('\'')) {
            qsizetype close = i + 1;
            while (close < size && text[close] != c)
                ++close;
            if (close >= size)
                return -1;
            i = close;
        } else if (subset && startsWithAt(text, size, i, "<!--")) {
            // Skipped whole, since a quote or bracket in a comment is not syntax: the apostrophe
            // in "don't" would otherwise open a literal.
            const qsizetype end = find(text, size, i + 4, "-->");
            if (end < 0)
                return -1;
            // Leaves the index on the last character of "-->", because the loop's increment then
            // moves past it. The instruction below adds one for the same reason.
            i = end + 2;
        } else if (subset && startsWithAt(text, size, i, "<?")) {
            const qsizetype end = find(text, size, i + 2, "?>");
            if (end < 0)
                return -1;
            i = end + 1;
        } else if (c == Char('[')) {
            subset = true;
        } else if (c == Char(']')) {
            subset = false;
        } else if (c == Char('>') && !subset) {
            // Declarations in the internal subset end with ">" too, so only one outside the
            // brackets closes the whole.
            return i + 1;
        }
    }
    return -1;
}

// None ends the search, while TextEnds says that a longer text might still show the tag;
// rootStartTag then decodes more.
enum class Search { Found, None, TextEnds };

// Where the root start tag stands after the prolog: [*start, *end).
template<typename Char>
Search findRootTag(const Char* text, qsizetype size, qsizetype* start, qsizetype* end)
{
    qsizetype i = 0;
    // A single byte cannot hold U+FEFF; for bytes, rootStartTag steps over the three-byte form
    // before calling.
    if constexpr (sizeof(Char) > 1) {
        if (size > 0 && text[0] == Char(0xFEFF)) // a byte order mark that a decoder kept
            i = 1;
    }
    for (;;) {
        while (i < size && isSpace(text[i]))
            ++i;
        // Two characters are needed below, as the one after "<" decides what kind of markup this
        // is.
        if (i + 1 >= size)
            return Search::TextEnds;
        if (text[i] != Char('<'))
            return Search::None;
        qsizetype next = -1;
        if (startsWithAt(text, size, i, "<?")) {
            next = find(text, size, i + 2, "?>");
            // A miss has to stay -1: adding the length of the terminator to it would give 1, a
            // valid index.
            next = next < 0 ? -1 : next + 2;
        } else if (startsWithAt(text, size, i, "<!--")) {
            next = find(text, size, i + 4, "-->");
            next = next < 0 ? -1 : next + 3;
        } else if (startsWithAt(text, size, i, "<!DOCTYPE")) {
            next = doctypeEnd(text, size, i);
        } else if (text[i + 1] == Char('!') || text[i + 1] == Char('/') || isSpace(text[i + 1])) {
            return Search::None;
        } else {
            *start = i;
            *end = tagEnd(text, size, i);
            return *end < 0 ? Search::TextEnds : Search::Found;
        }
        if (next < 0)
            return Search::TextEnds;
        i = next;
    }
}

qint64 lineAt(QStringView text, qsizetype at)
{
    qint64 line = 1;
    for (qsizetype i = 0; i < at; ++i) {
        if (text[i] == u'\n' || (text[i] == u'\r' && (i + 1 >= text.size() || text[i + 1] != u'\n')))
            ++line;
    }
    return line;
}

// The same count on bytes; it holds for UTF-8, where both line break characters are single bytes.
qint64 lineAt(QByteArrayView text, qsizetype at)
{
    qint64 line = 1;
    for (qsizetype i = 0; i < at; ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')))
            ++line;
    }
    return line;
}

// Where the scan refuses the markup, or -1; `message` says why.
template<typename Char>
qsizetype refusedAt(const Char* text, qsizetype size, QString* message)
{
    for (qsizetype i = 0; i < size;) {
        while (i < size && text[i] != Char('<'))
            ++i;
        // Cut-off markup is no ground for refusal, neither here nor where the end is negative
        // below; -1 means no objection.
        if (i + 1 >= size)
            return -1;
        const Char next = text[i + 1];
        qsizetype end = -1;
        // Comments, CDATA sections and instructions are skipped whole, so that "<!DOCTYPE" or "="
        // inside them is not taken for markup.
        if (startsWithAt(text, size, i, "<!--")) {
            end = find(text, size, i + 4, "-->");
            end = end < 0 ? -1 : end + 3;
        } else if (startsWithAt(text, size, i, "<![CDATA[")) {
            end = find(text, size, i + 9, "]]>");
            end = end < 0 ? -1 : end + 3;
        } else if (startsWithAt(text, size, i, "<!DOCTYPE")) {
            *message = documentTypeMessage();
            return i;
        } else if (next == Char('?')) {
            end = find(text, size, i + 2, "?>");
            end = end < 0 ? -1 : end + 2;
        } else if (next == Char('!') || next == Char('/')) {
            end = i + 2; // the reader judges it
        } else {
            qsizetype equals = 0;
            end = tagEnd(text, size, i + 1, &equals);
            // Exactly 1,000 equals signs pass and the 1,001st refuses the tag; namespace
            // declarations count as well. The test comes before the one for a missing end, so an
            // unclosed tag above the bound is refused too.
            if (equals > kMaxXmlAttributes) {
                *message = tooManyAttributesMessage();
                return i;
            }
        }
        if (end < 0)
            return -1;
        i = end;
    }
    return -1;
}

// Works on code points, not UTF-16 units, as names may use characters up to U+EFFFF; a caller has
// to join surrogate pairs first.
bool isNameStartChar(char32_t c)
{
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
    return (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF)
        || (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D)
        || (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF)
        || (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

// Digits, "-" and "." may continue a name but not begin it: "a1" is a name, "1a" is not.
bool isNameChar(char32_t c)
{
    return isNameStartChar(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7
        || (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// With `colons` false a colon is refused anywhere in the name, although the character tests accept
// it. An empty name fails in both modes.
bool isNameWith(QStringView name, bool colons)
{
    if (name.isEmpty())
        return false;
    bool first = true;
    for (qsizetype i = 0; i < name.size(); ++i) {
        char32_t c = name[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            // The pair is judged as one code point, so the index moves over its second half; a
            // surrogate without a partner fails the name.
            c = QChar::surrogateToUcs4(name[i], name[i + 1]);
            ++i;
        } else if (QChar::isSurrogate(c)) {
            return false;
        }
        if ((c == ':' && !colons) || !(first ? isNameStartChar(c) : isNameChar(c)))
            return false;
        first = false;
    }
    return true;
}

bool isSpaceChar(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// The value of an attribute as a reader reads it from its quoted text: references to the
// predefined entities and to characters resolved, white space as blanks. False for a reference
// to any other entity (which only a document type declaration defines) and for a "<".
bool attributeValue(QStringView raw, QString* value)
{
    value->clear();
    value->reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw[i];
        if (c == u'<')
            return false;
        // Drops the "\r" and leaves the blank to the "\n" after it, so a "\r\n" becomes one blank
        // instead of two.
        if (c == u'\r' && i + 1 < raw.size() && raw[i + 1] == u'\n')
            continue;
        if (isSpaceChar(c)) {
            value->append(u' ');
            continue;
        }
        if (c != u'&') {
            value->append(c);
            continue;
        }
        const qsizetype semicolon = raw.indexOf(u';', i + 1);
        if (semicolon < 0)
            return false;
        const QStringView name = raw.sliced(i + 1, semicolon - i - 1);
        // Moves to the semicolon so that the loop goes on after the reference. The character it
        // gives is not looked at again, so an escaped ampersand followed by "lt;" stays those four
        // characters and does not become "<".
        i = semicolon;
        static constexpr struct
        {
            QStringView name;
            char16_t character;
        } kEntities[] = {{u"lt", u'<'}, {u"gt", u'>'}, {u"amp", u'&'}, {u"apos", u'\''}, {u"quot", u'"'}};
        bool known = false;
        for (const auto& entity : kEntities) {
            if (name == entity.name) {
                value->append(QChar(entity.character));
                known = true;
            }
        }
        if (known)
            continue;
        // What is left must be a numeric reference; a bare "#" has no number.
        if (!name.startsWith(u'#') || name.size() < 2)
            return false;
        bool ok = false;
        // "#x41" and "#65" both give "A". A lone "#x" passes the length test above but fails here,
        // as there are no digits to convert.
        const uint code = name[1] == u'x' ? name.sliced(2).toUInt(&ok, 16) : name.sliced(1).toUInt(&ok, 10);
        if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        const char32_t ucs4 = code;
        // Above U+FFFF this appends two UTF-16 units, so the value can be longer than one unit per
        // reference.
        value->append(QString::fromUcs4(&ucs4, 1));
    }
    return true;
}

} // namespace

// Returns the tag's text from "<" to ">", or an empty string when the prolog leads to no complete
// start tag.
QString rootStartTag(QByteArrayView data)
{
    qsizetype start = 0;
    qsizetype end = 0;
    std::optional<QStringDecoder> decoder = decoderFor(data);
    if (!decoder) {
        const auto bytes = reinterpret_cast<const unsigned char*>(data.data());
        // findRootTag counts from behind the byte order mark, so this offset is added back when
        // the tag is cut out of the data.
        qsizetype from = data.startsWith("\xEF\xBB\xBF") ? 3 : 0;
        if (findRootTag(bytes + from, data.size() - from, &start, &end) != Search::Found)
            return {};
        return QString::fromUtf8(data.sliced(from + start, end - start));
    }
    // The prolog is short as a rule: decode a growing start of the part until the tag is in it.
    for (qsizetype length = 4096;; length *= 4) {
        const bool whole = length >= data.size();
        // Each round decodes from the beginning again, with a new decoder because a used one
        // carries state over from the last call. The lengths run 4096, 16384, 65536 and so on.
        QStringDecoder fresh(decoder->name());
        const QString text = fresh(whole ? data : data.first(length));
        const auto chars = reinterpret_cast<const char16_t*>(text.constData());
        switch (findRootTag(chars, text.size(), &start, &end)) {
        case Search::Found:
            return text.sliced(start, end - start);
        case Search::None:
            return {};
        case Search::TextEnds:
            // With all data decoded there is no longer text to try, and the loop has to end here.
            if (whole)
                return {};
            break;
        }
    }
}

// Sets `message` and `line` only when it returns false; on success both keep what the caller had
// in them.
bool acceptable(QByteArrayView data, QString* message, qint64* line)
{
    std::optional<QStringDecoder> decoder = decoderFor(data);
    qsizetype at = -1;
    if (!decoder) {
        at = refusedAt(reinterpret_cast<const unsigned char*>(data.data()), data.size(), message);
        if (at >= 0)
            *line = lineAt(data, at);
    } else {
        // Decodes the whole part, unlike rootStartTag, as any element in it can be the one to
        // refuse.
        const QString text = (*decoder)(data);
        at = refusedAt(reinterpret_cast<const char16_t*>(text.constData()), text.size(), message);
        if (at >= 0)
            *line = lineAt(text, at);
    }
    return at < 0;
}

// Needs a fresh tag: declarations and attributes are appended, `empty` is only ever set and
// `copyable` only ever cleared, so a used one would mix two tags. When it returns false, the tag
// may be partly filled.
bool readStartTag(const QString& text, StartTag* tag)
{
    const QStringView view(text);
    if (!view.startsWith(u'<') || !view.endsWith(u'>'))
        return false;
    tag->text = text;
    const auto endsName = [&](qsizetype at) {
        const QChar c = view[at];
        return isSpaceChar(c) || c == u'=' || c == u'/' || c == u'>';
    };
    qsizetype i = 1;
    while (i < view.size() && !endsName(i))
        ++i;
    tag->name = view.sliced(1, i - 1).toString();
    if (tag->name.isEmpty())
        return false;
    for (;;) {
        // Taken before the white space, so a declaration's range includes the blanks in front of
        // it and can be cut out without leaving a gap.
        const qsizetype start = i;
        while (i < view.size() && isSpaceChar(view[i]))
            ++i;
        if (i == view.size() - 1 && view[i] == u'>')
            return true;
        // A "/" ends the tag only directly before the closing ">"; anywhere else the checks below
        // reject it.
        if (i == view.size() - 2 && view[i] == u'/') {
            tag->empty = true;
            return true;
        }
        // No white space since the name or the last value, as in a="1"b="2", which is not well
        // formed.
        if (i == start)
            return false;
        const qsizetype nameStart = i;
        while (i < view.size() && !endsName(i))
            ++i;
        const QStringView name = view.sliced(nameStart, i - nameStart);
        while (i < view.size() && isSpaceChar(view[i]))
            ++i;
        if (name.isEmpty() || i >= view.size() || view[i] != u'=')
            return false;
        ++i;
        while (i < view.size() && isSpaceChar(view[i]))
            ++i;
        if (i >= view.size() || (view[i] != u'"' && view[i] != u'\''))
            return false;
        const qsizetype close = view.indexOf(view[i], i + 1);
        if (close < 0)
            return false;
        QString value;
        // A value that cannot be resolved does not fail the tag. It clears `copyable` instead,
        // which makes describes() return false.
        const bool readable = attributeValue(view.sliced(i + 1, close - i - 1), &value);
        tag->copyable = tag->copyable && readable;
        // "xmlns" alone declares the default namespace, and "xmlnsfoo" is an ordinary attribute.
        // Cutting six characters turns "xmlns:a" into "a"; qMin limits the cut to five for the
        // bare form, which leaves an empty prefix.
        if (name.startsWith(u"xmlns") && (name.size() == 5 || name[5] == u':')) {
            if (readable)
                tag->declarations.append(
                    {name.sliced(qMin<qsizetype>(name.size(), 6)).toString(), value, start, close + 1});
        } else {
            tag->attributes.append({name.toString(), value});
        }
        i = close + 1;
    }
}

// True when the tag says the same as the root of the tree: the same qualified name, the same
// namespaces behind the prefixes, and the same attributes in whatever order.
bool describes(const StartTag& tag, const TreeRoot& root)
{
    if (!tag.copyable || tag.name != root.name || tag.attributes.size() != root.attributes.size())
        return false;
    // XML binds this prefix without a declaration, so an attribute such as xml:space resolves even
    // if the tag declares nothing.
    QHash<QString, QString> bound{{QStringLiteral("xml"), xmlNamespace()}};
    for (const StartTag::Declaration& declaration : tag.declarations) {
        // Refuses a prefix declared twice and a named prefix bound to an empty URI. Only "xml" may
        // be declared although it is bound already.
        if ((bound.contains(declaration.prefix) && declaration.prefix != QLatin1String("xml"))
            || (!declaration.prefix.isEmpty() && declaration.uri.isEmpty()))
            return false;
        bound.insert(declaration.prefix, declaration.uri);
    }
    // An unbound prefix gives "\n", which no namespace is.
    const auto uriOf = [&bound](const QString& qualifiedName, bool isAttribute) {
        const qsizetype colon = qualifiedName.indexOf(QLatin1Char(':'));
        // The default namespace applies to elements only; an attribute without a prefix is in no
        // namespace.
        if (colon < 0)
            return isAttribute ? QString() : bound.value(QString());
        return bound.value(qualifiedName.left(colon), QStringLiteral("\n"));
    };
    if (uriOf(tag.name, false) != root.namespaceUri)
        return false;
    QList<std::pair<QString, QString>> fromTree;
    QList<std::pair<QString, QString>> fromTag;
    fromTree.reserve(root.attributes.size());
    fromTag.reserve(tag.attributes.size());
    for (const TreeRoot::Attribute& attribute : root.attributes) {
        // Comparing names and values alone would miss a prefix that the tree and the tag bind to
        // different URIs.
        if (uriOf(attribute.name, true) != attribute.namespaceUri)
            return false;
        fromTree.append({attribute.name, attribute.value});
    }
    for (const StartTag::Attribute& attribute : tag.attributes)
        fromTag.append({attribute.name, attribute.value});
    // Both lists are sorted because the order of attributes carries no meaning; a="1" b="2" equals
    // b="2" a="1".
    std::sort(fromTree.begin(), fromTree.end());
    std::sort(fromTag.begin(), fromTag.end());
    return fromTree == fromTag;
}

// Picks the declarations of the tag that can stand on the tree's root. If the root uses "w" for
// one URI, a "w" bound to another is left out, while a prefix the root does not use is kept. Of a
// prefix declared more than once, the first one that fits is taken.
QList<StartTag::Declaration> declarationsFor(const StartTag& tag, const TreeRoot& root)
{
    // The root's prefix goes in even when empty, since an unprefixed root depends on the default
    // namespace: for a root in no namespace, a default declaration is left out. Attributes without
    // a prefix do not depend on it and are passed over below.
    QHash<QString, QString> used{{root.prefix, root.namespaceUri}};
    for (const TreeRoot::Attribute& attribute : root.attributes) {
        if (!attribute.prefix.isEmpty())
            used.insert(attribute.prefix, attribute.namespaceUri);
    }
    QList<StartTag::Declaration> declarations;
    QSet<QString> declared;
    for (const StartTag::Declaration& declaration : tag.declarations) {
        const auto use = used.constFind(declaration.prefix);
        if ((use != used.constEnd() && *use != declaration.uri) || declaration.prefix == QLatin1String("xml")
            || declaration.uri.isEmpty() || declared.contains(declaration.prefix))
            continue;
        declared.insert(declaration.prefix);
        declarations.append(declaration);
    }
    return declarations;
}

// Joins the stretches between the declarations it cuts, which works only while these are in the
// order of the text, as readStartTag appends them. Their offsets refer to the tag's own text, so
// that must be unchanged since.
QString withoutXmlDeclaration(const StartTag& tag)
{
    QString text;
    qsizetype copied = 0;
    for (const StartTag::Declaration& declaration : tag.declarations) {
        if (declaration.prefix == QLatin1String("xml") && declaration.uri == xmlNamespace()) {
            text += QStringView(tag.text).sliced(copied, declaration.start - copied);
            copied = declaration.end;
        }
    }
    text += QStringView(tag.text).sliced(copied);
    return text;
}

// Colons may stand anywhere in the name, even first.
bool isName(QStringView name)
{
    return isNameWith(name, true);
}

bool isNcName(QStringView name)
{
    return isNameWith(name, false);
}

bool isQualifiedName(QStringView name)
{
    // Splits at the first colon and allows none in either half, so "a:b" passes while "a:b:c",
    // ":a" and "a:" fail.
    const qsizetype colon = name.indexOf(u':');
    if (colon < 0)
        return isNcName(name);
    return isNcName(name.first(colon)) && isNcName(name.sliced(colon + 1));
}

QString documentTypeMessage()
{
    return QStringLiteral(
        "The document contains a document type declaration, which Word and OpenDocument files never have.");
}

QString tooManyAttributesMessage()
{
    // The number comes from the constant that refusedAt tests, so the two cannot drift apart.
    return QStringLiteral("An element has more than %1 attributes, which Word and OpenDocument files never have.")
        .arg(kMaxXmlAttributes);
}

QString forbiddenNameMessage()
{
    return QStringLiteral("The document contains a name with a character that XML does not allow in names.");
}

QString declaredTwiceMessage(QStringView prefix)
{
    // The default namespace has no prefix to quote, and the general wording would show a pair of
    // empty quotes.
    if (prefix.isEmpty())
        return QStringLiteral("The default namespace is declared twice on one element.");
    return QStringLiteral("The namespace prefix \"%1\" is declared twice on one element.").arg(prefix);
}

} // namespace Marlovex::XmlMarkup

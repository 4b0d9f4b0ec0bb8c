/*
 * Turns the bytes of an XML part into an XmlDocument along one of two routes. parseFast checks the
 * bytes, decodes them once and lets FastReader walk the text with a single cursor, a stack of open
 * elements and a stack of namespace bindings, creating nodes as it goes. parseWithReader lets
 * QXmlStreamReader do the scanning, while refuse adds its own checks and ReaderTree turns tokens
 * into nodes. Both routes fill a local document and assign it to the caller's only on success, so
 * a failure halfway leaves no partial tree behind. FastReader works on views into the decoded
 * text, so that text must stay alive and unchanged while it runs.
 */
#include "XmlParser.h"

#include "XmlDocument.h"
#include "XmlElement.h"
#include "XmlHelpers.h"
#include "XmlMarkup.h"

#include <QList>
#include <QSet>
#include <QStringView>
#include <QXmlStreamReader>

#include <array>
#include <vector>

namespace Marlovex {

namespace {

constexpr QStringView kXmlUri = u"http://www.w3.org/XML/1998/namespace";
constexpr QStringView kXmlnsUri = u"http://www.w3.org/2000/xmlns/";
// Longer names are refused by the reader; the fast path leaves them to it.
constexpr qsizetype kMaxNameLength = 1000;

// Strict UTF-8 (no overlong forms, surrogates or code points above U+10FFFF) holding only
// characters that XML 1.0 allows.
bool isXmlUtf8(const unsigned char* p, const unsigned char* end)
{
    // Each turn consumes one whole character, so p is at a lead byte whenever the loop condition
    // is tested.
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            if (c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D)
                return false;
            ++p;
            continue;
        }
        // 0x80 to 0xBF are continuation bytes without a lead, 0xC0 and 0xC1 could only start
        // overlong forms, and leads above 0xF4 would exceed U+10FFFF.
        if (c < 0xC2 || c > 0xF4)
            return false;
        const qsizetype length = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        // Must come before the reads of p[1] to p[3], because a sequence cut off at the end of the
        // input would otherwise be read past `end`.
        if (end - p < length)
            return false;
        for (qsizetype i = 1; i < length; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
        }
        // The second byte alone settles the remaining ranges: E0 A0 80 is U+0800, the first
        // character that needs three bytes; ED 9F BF is U+D7FF, the last before the surrogates; F0
        // 90 80 80 is U+10000; F4 8F BF BF is U+10FFFF.
        const unsigned char c1 = p[1];
        if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0) || (c == 0xF0 && c1 < 0x90)
            || (c == 0xF4 && c1 >= 0x90))
            return false;
        if (c == 0xEF && c1 == 0xBF && (p[2] == 0xBE || p[2] == 0xBF)) // U+FFFE, U+FFFF
            return false;
        p += length;
    }
    return true;
}

bool isSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// ASCII only: the reader checks other name characters against older tables than today's XML
// names, and package parts use ASCII names.
bool isNameStart(char16_t c)
{
    // The colon is left out on purpose of this test and of isNameChar; name() handles it, since it
    // has to know where the prefix ends.
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
}

bool isNameChar(char16_t c)
{
    return isNameStart(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.';
}

bool isXmlChar(char32_t c)
{
    // Needed for character references only: characters written literally were already checked as
    // bytes by isXmlUtf8, but "&#1;" is plain ASCII there and shows its value only once decoded.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

int digitValue(char16_t c, bool hex)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    // Letters count as digits only after "&#x"; in a decimal reference they give -1, which makes
    // reference() refuse it.
    if (!hex)
        return -1;
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// The text with CR LF and lone CR as LF, as a conforming parser reads line ends.
QString withLineFeeds(QStringView text)
{
    if (!text.contains(u'\r'))
        return text.toString();
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != u'\r') {
            out.append(text.at(i));
            continue;
        }
        out.append(u'\n');
        // Skips the LF of a CR LF pair, so the pair yields one line feed: "a\r\n\rb" becomes
        // "a\n\nb".
        if (i + 1 < text.size() && text.at(i + 1) == u'\n')
            ++i;
    }
    return out;
}

// The one-pass reader behind XmlParser::parseFast. Every function returns false as soon as the
// input leaves what it understands; nothing is reported, the caller falls back to the reader.
class FastReader
{
public:
    // Keeps pointers into `text` and a reference to `doc`, so both must outlive the reader. An
    // instance is good for one run(), as the cursor is not reset.
    FastReader(const QString& text, XmlDocument& doc)
        : m_p(reinterpret_cast<const char16_t*>(text.constData()))
        , m_end(m_p + text.size())
        , m_doc(doc)
        , m_docNode(doc)
    {
        // Sits at the bottom of the stack before any tag is read. The marks taken by startTag are
        // therefore at least 1, and cutting back to a mark cannot remove it.
        m_bindings.push_back({u"xml", kXmlUri});
        m_open.reserve(64);
    }

    // Alternates between content and markup until the input ends. With no element open, only white
    // space may stand between markup, and it is dropped; inside an element, text() stores what
    // precedes the next "<".
    bool run()
    {
        if (!declaration())
            return false;
        bool rootSeen = false;
        for (;;) {
            if (m_open.empty()) {
                skipSpace();
                // The end of input is acceptable only here, with no element open, and only if a
                // root was found; an empty input or one holding just comments gives false.
                if (m_p == m_end)
                    return rootSeen;
                if (*m_p != u'<')
                    return false;
            } else {
                if (!text())
                    return false;
                // The input ended while an element was still open.
                if (m_p == m_end)
                    return false;
            }
            ++m_p;
            if (m_p == m_end)
                return false;
            bool ok = false;
            switch (*m_p) {
            case u'/':
                // The check for an open element comes first because endTag reads m_open.back().
                ok = !m_open.empty() && endTag();
                break;
            case u'?':
                ok = instruction();
                break;
            case u'!':
                ok = bang();
                break;
            default:
                // A second top-level element ends the run, as in "<a/><b/>"; comments and
                // processing instructions after the root still pass through the other cases.
                if (m_open.empty() && rootSeen)
                    return false;
                rootSeen = true;
                ok = startTag();
                break;
            }
            if (!ok)
                return false;
        }
    }

private:
    struct Binding
    {
        QStringView prefix;
        QStringView uri;
    };
    struct Open
    {
        XmlNode node;
        QStringView name;
        // Size of m_bindings before this element's tag added its own declarations; endTag cuts the
        // stack back to it.
        size_t bindings;
    };
    // A value is either a view of the input or, when it had references or white space to
    // normalise, a stretch of m_values.
    struct Attribute
    {
        QStringView name;
        // Index of the colon within `name`, or -1 without a prefix, so mid(colon + 1) gives the
        // local name either way: "a:b" has colon 1 and yields "b", while "b" has -1 and yields the
        // whole name.
        qsizetype colon;
        QStringView raw;
        // Start within m_values, or -1 when `raw` holds the value. An index is kept instead of a
        // view because m_values may reallocate while later attributes of the tag are appended.
        qsizetype offset;
        qsizetype length;
    };

    // A name seen before with the same URI view (the same declaration) skips the document's lookup,
    // which hashes the name and compares the URI text.
    struct CachedName
    {
        QStringView qualified;
        const QChar* uri = nullptr;
        qsizetype uriSize = 0;
        const XmlName* name = nullptr;
    };
    static constexpr size_t kNameCacheSize = 512;

    // A direct-mapped cache: a name has one possible slot, and a colliding name overwrites it,
    // which costs a later lookup but does not change the result. The cached views point into the
    // input text, which does not change during the run.
    const XmlName* sharedName(QStringView uri, QStringView qualified)
    {
        size_t hash = size_t(reinterpret_cast<quintptr>(uri.data()) >> 4) ^ size_t(uri.size());
        for (const QChar c : qualified)
            hash = (hash ^ c.unicode()) * 16777619u;
        CachedName& slot = m_names[hash % kNameCacheSize];
        // The URI is compared by address and length, not by text. Two declarations with equal text
        // at different places miss each other here and go through parsedName. Testing slot.name
        // first tells an unused slot from one for a name without a namespace, whose URI pointer
        // may also be null.
        if (slot.name && slot.uri == uri.data() && slot.uriSize == uri.size() && slot.qualified == qualified)
            return slot.name;
        slot = {qualified, uri.data(), uri.size(), m_doc.parsedName(uri, qualified)};
        return slot.name;
    }

    // Where new nodes go: the innermost open element, or the document itself outside the root. The
    // reference may point into m_open, so it must not be held across a push or pop.
    XmlNode& current() { return m_open.empty() ? m_docNode : m_open.back().node; }

    bool startsWith(QStringView text) const
    {
        // The length is compared first so that the view does not reach past m_end.
        return m_end - m_p >= text.size() && QStringView(m_p, text.size()) == text;
    }

    bool skipSpace()
    {
        const char16_t* start = m_p;
        while (m_p < m_end && isSpace(*m_p))
            ++m_p;
        // Tells whether anything was skipped; callers use this where XML requires white space,
        // such as between two attributes.
        return m_p > start;
    }

    // A name with at most one colon between two non-empty parts.
    bool name(QStringView& result, qsizetype& colon)
    {
        const char16_t* start = m_p;
        colon = -1;
        if (m_p == m_end || !isNameStart(*m_p))
            return false;
        ++m_p;
        for (;;) {
            while (m_p < m_end && isNameChar(*m_p))
                ++m_p;
            if (m_p == m_end || *m_p != u':')
                break;
            // Refuses a second colon and a colon without a valid name start after it, so "a:b:c",
            // "a:" and "a:1" fail; ":a" has already failed at the first character.
            if (colon >= 0 || m_p + 1 == m_end || !isNameStart(m_p[1]))
                return false;
            colon = m_p - start;
            // Steps over the colon and the character after it, which has just been checked.
            m_p += 2;
        }
        result = QStringView(start, m_p - start);
        // The limit covers the whole qualified name, with prefix and colon.
        return result.size() <= kMaxNameLength;
    }

    // A predefined entity or a character reference, appended to `out`; m_p is at the "&".
    bool reference(QString& out)
    {
        ++m_p;
        if (m_p < m_end && *m_p == u'#') {
            ++m_p;
            const bool hex = m_p < m_end && *m_p == u'x';
            if (hex)
                ++m_p;
            char32_t value = 0;
            int digits = 0;
            for (; m_p < m_end && *m_p != u';'; ++m_p, ++digits) {
                const int digit = digitValue(*m_p, hex);
                if (digit < 0)
                    return false;
                value = value * (hex ? 16 : 10) + char32_t(digit);
                // Checked after each digit, which also rules out overflow: the value before a step
                // is at most 0x10FFFF, so the next one is at most 0x10FFFFF, well within 32 bits
                // however many digits follow.
                if (value > 0x10FFFF)
                    return false;
            }
            // Refuses a reference without ";", one without digits such as "&#;", and values XML
            // does not allow, among them 0 and the surrogates.
            if (m_p == m_end || digits == 0 || !isXmlChar(value))
                return false;
            ++m_p;
            // Beyond 16 bits a character takes two QChars: "&#x1F600;" is appended as D83D DE00.
            if (value > 0xFFFF) {
                out.append(QChar(QChar::highSurrogate(value)));
                out.append(QChar(QChar::lowSurrogate(value)));
            } else {
                out.append(QChar(char16_t(value)));
            }
            return true;
        }
        // The names include the semicolon, so "&lt" without one does not match and the input is
        // given up.
        static constexpr struct
        {
            QStringView name;
            char16_t character;
        } kEntities[] = {{u"lt;", u'<'}, {u"gt;", u'>'}, {u"amp;", u'&'}, {u"apos;", u'\''}, {u"quot;", u'"'}};
        for (const auto& entity : kEntities) {
            if (startsWith(entity.name)) {
                out.append(QChar(entity.character));
                m_p += entity.name.size();
                return true;
            }
        }
        return false;
    }

    // Text inside an element, up to the next "<" or the end.
    bool text()
    {
        // The common case copies nothing here: a run without references or carriage returns is
        // handed over as a view of the input.
        const char16_t* start = m_p;
        while (m_p < m_end) {
            const char16_t c = *m_p;
            if (c == u'<')
                break;
            // m_p stays on the "&" or CR, and `start` lets normalisedText copy the part already
            // scanned.
            if (c == u'&' || c == u'\r')
                return normalisedText(start);
            // "]]>" is refused in text; the reader's test for it is not exact, so any "]>" goes to it.
            if (c == u'>' && m_p[-1] == u']')
                return false;
            ++m_p;
        }
        if (m_p > start)
            m_doc.appendParsedText(current(), QStringView(start, m_p - start));
        return true;
    }

    bool normalisedText(const char16_t* start)
    {
        // m_text is a member so that its buffer can be reused from one run of text to the next.
        m_text.clear();
        m_text.append(reinterpret_cast<const QChar*>(start), m_p - start);
        while (m_p < m_end) {
            const char16_t c = *m_p;
            if (c == u'<')
                break;
            // What a reference yields is appended as it is and skips the line-end handling below,
            // so "&#13;" stays a carriage return while a literal CR becomes a line feed.
            if (c == u'&') {
                if (!reference(m_text))
                    return false;
                continue;
            }
            // Looks at the decoded text, so a "]" written as "&#93;" before ">" also sends the
            // input to the reader.
            if (c == u'>' && !m_text.isEmpty() && m_text.back() == u']')
                return false;
            if (c == u'\r') {
                if (m_p + 1 < m_end && m_p[1] == u'\n')
                    ++m_p;
                m_text.append(u'\n');
            } else {
                m_text.append(QChar(c));
            }
            ++m_p;
        }
        if (!m_text.isEmpty())
            m_doc.appendParsedText(current(), m_text);
        return true;
    }

    // The quoted value of an attribute; m_p is just past the opening quote.
    bool value(char16_t quote, Attribute& attribute)
    {
        const char16_t* start = m_p;
        // Looks for the closing quote first. If nothing needs changing, the value remains a view
        // and `offset` keeps its -1; otherwise the loop stops at the first such character and the
        // rest is built in m_values.
        for (; m_p < m_end; ++m_p) {
            const char16_t c = *m_p;
            if (c == quote) {
                attribute.raw = QStringView(start, m_p - start);
                ++m_p;
                return true;
            }
            if (c == u'<')
                return false;
            if (c == u'&' || c == u'\t' || c == u'\n' || c == u'\r')
                break;
        }
        attribute.offset = m_values.size();
        m_values.append(reinterpret_cast<const QChar*>(start), m_p - start);
        while (m_p < m_end) {
            const char16_t c = *m_p;
            if (c == quote) {
                attribute.length = m_values.size() - attribute.offset;
                ++m_p;
                return true;
            }
            switch (c) {
            case u'<':
                return false;
            case u'&':
                // A referenced character is kept as it is, whereas literal white space becomes a
                // space: "&#10;" stays a line feed. reference() has already moved m_p past the
                // ";", hence `continue` instead of the step at the end of the loop.
                if (!reference(m_values))
                    return false;
                continue;
            case u'\r':
                // CR LF counts as one line end and gives one space: "a\r\nb" becomes "a b".
                if (m_p + 1 < m_end && m_p[1] == u'\n')
                    ++m_p;
                Q_FALLTHROUGH();
            case u'\t':
            case u'\n':
                m_values.append(u' ');
                break;
            default:
                m_values.append(QChar(c));
                break;
            }
            ++m_p;
        }
        return false;
    }

    // A namespace declaration of the tag being read; the reader's rules. A prefix declared twice
    // on the tag is found once the tag is read (distinctPrefixes).
    bool declare(QStringView prefix, const Attribute& attribute)
    {
        // The value was built in m_values, which the next start tag clears, while a binding has to
        // last until its element ends; such a declaration is left to the reader.
        if (attribute.offset >= 0)
            return false;
        const QStringView uri = attribute.raw;
        if (uri == kXmlnsUri)
            return false;
        // A default declaration may be empty, which takes its elements out of any namespace, but
        // may not name the xml URI. For a prefix, "xml" and its URI are accepted only together,
        // and an empty URI or the prefix "xmlns" is refused.
        if (prefix.isEmpty()) {
            if (uri == kXmlUri)
                return false;
        } else if ((prefix == u"xml") != (uri == kXmlUri) || uri.isEmpty() || prefix == u"xmlns") {
            return false;
        }
        m_bindings.push_back({prefix, uri});
        return true;
    }

    // Up to this many names, duplicates are looked for by comparing pairs; above it, in a set.
    static constexpr size_t kPairwiseLimit = 16;

    // Whether the tag whose bindings start at `mark` declares each prefix once.
    bool distinctPrefixes(size_t mark)
    {
        const size_t count = m_bindings.size() - mark;
        if (count <= kPairwiseLimit) {
            // Starts at the tag's second binding and compares it with those before it. Bindings
            // below `mark` belong to outer elements, and redeclaring their prefixes is allowed.
            for (size_t i = mark + 1; i < m_bindings.size(); ++i) {
                for (size_t j = mark; j < i; ++j) {
                    if (m_bindings[j].prefix == m_bindings[i].prefix)
                        return false;
                }
            }
            return true;
        }
        m_seenPrefixes.clear();
        m_seenPrefixes.reserve(qsizetype(count));
        for (size_t i = mark; i < m_bindings.size(); ++i) {
            // A set that does not grow on insertion already held the prefix.
            const qsizetype before = m_seenPrefixes.size();
            m_seenPrefixes.insert(m_bindings[i].prefix);
            if (m_seenPrefixes.size() == before)
                return false;
        }
        return true;
    }

    // Whether no two attributes of the tag share namespace and local name (m_uris resolved).
    bool distinctAttributes()
    {
        // The names as written are not enough: with p and q bound to the same URI, p:id and q:id
        // are the same attribute. The URIs in m_uris must therefore be filled in for this tag
        // before the call.
        const size_t count = m_attributes.size();
        const auto local = [this](size_t i) { return m_attributes[i].name.mid(m_attributes[i].colon + 1); };
        if (count <= kPairwiseLimit) {
            for (size_t i = 1; i < count; ++i) {
                for (size_t j = 0; j < i; ++j) {
                    if (m_uris[j] == m_uris[i] && local(j) == local(i))
                        return false;
                }
            }
            return true;
        }
        m_seenNames.clear();
        m_seenNames.reserve(qsizetype(count));
        for (size_t i = 0; i < count; ++i) {
            const qsizetype before = m_seenNames.size();
            m_seenNames.insert({m_uris[i], local(i)});
            if (m_seenNames.size() == before)
                return false;
        }
        return true;
    }

    bool attribute()
    {
        // Starts with no colon and offset -1, the state value() leaves when it finds nothing to
        // normalise.
        Attribute attribute{{}, -1, {}, -1, 0};
        if (!name(attribute.name, attribute.colon))
            return false;
        skipSpace();
        if (m_p == m_end || *m_p != u'=')
            return false;
        ++m_p;
        skipSpace();
        if (m_p == m_end || (*m_p != u'"' && *m_p != u'\''))
            return false;
        const char16_t quote = *m_p++;
        if (!value(quote, attribute))
            return false;
        // Namespace declarations go to m_bindings and not to m_attributes, so they do not become
        // attributes of the element.
        if (attribute.colon < 0 && attribute.name == u"xmlns")
            return declare(QStringView(), attribute);
        if (attribute.colon >= 0 && attribute.name.left(attribute.colon) == u"xmlns")
            return declare(attribute.name.mid(attribute.colon + 1), attribute);
        m_attributes.push_back(attribute);
        return true;
    }

    // The URI bound to `prefix` in scope; an unbound empty prefix means no namespace.
    bool lookup(QStringView prefix, QStringView& uri) const
    {
        // Searches from the newest binding, so an inner declaration hides an outer one for the
        // same prefix. After xmlns="" the search stops at the empty URI and does not reach an
        // outer default.
        for (auto it = m_bindings.crbegin(); it != m_bindings.crend(); ++it) {
            if (it->prefix == prefix) {
                uri = it->uri;
                return true;
            }
        }
        uri = QStringView();
        return prefix.isEmpty();
    }

    // The view may point into m_values, so it is taken only after the whole tag has been read,
    // when nothing more is appended.
    QStringView valueOf(const Attribute& attribute) const
    {
        return attribute.offset < 0 ? attribute.raw : QStringView(m_values).mid(attribute.offset, attribute.length);
    }

    // m_p is just past the "<".
    bool startTag()
    {
        QStringView qualified;
        qsizetype colon = -1;
        if (!name(qualified, colon))
            return false;
        // Taken before the attributes are read, so the tag's own declarations lie above it.
        const size_t mark = m_bindings.size();
        m_attributes.clear();
        m_values.clear();
        bool empty = false;
        // Counts namespace declarations as well as ordinary attributes, since attribute() reads
        // both.
        int count = 0;
        for (;;) {
            const bool space = skipSpace();
            if (m_p == m_end)
                return false;
            if (*m_p == u'>') {
                ++m_p;
                break;
            }
            if (*m_p == u'/') {
                if (m_end - m_p < 2 || m_p[1] != u'>')
                    return false;
                m_p += 2;
                empty = true;
                break;
            }
            // Beyond the bound the reader's path refuses the part with its message.
            if (!space || ++count > kMaxXmlAttributes || !attribute())
                return false;
        }
        // m_open does not yet hold this element, so one with kMaxXmlDepth open ancestors is
        // refused, even if it is empty. refuse() applies the same bound with `depth`.
        if (m_open.size() >= size_t(kMaxXmlDepth) || !distinctPrefixes(mark))
            return false;
        QStringView uri;
        if (!lookup(colon < 0 ? QStringView() : qualified.left(colon), uri))
            return false;
        m_uris.resize(m_attributes.size());
        for (size_t i = 0; i < m_attributes.size(); ++i) {
            const Attribute& attribute = m_attributes[i];
            // An attribute without a prefix keeps the null URI: the default namespace applies to
            // elements, not to attributes.
            m_uris[i] = QStringView();
            if (attribute.colon >= 0 && !lookup(attribute.name.left(attribute.colon), m_uris[i]))
                return false;
        }
        if (!distinctAttributes())
            return false;
        // The attribute count is given at creation, and the loop below then fills the places 0 to
        // count - 1 by index.
        XmlElement element = m_doc.createElement(current(), sharedName(uri, qualified), int(m_attributes.size()));
        for (size_t i = 0; i < m_attributes.size(); ++i) {
            const Attribute& attribute = m_attributes[i];
            m_doc.setParsedAttribute(element, int(i), sharedName(m_uris[i], attribute.name), valueOf(attribute));
        }
        // An empty element has no end tag to undo its declarations, so they are dropped here;
        // otherwise the mark is kept with the open element.
        if (empty)
            m_bindings.resize(mark);
        else
            m_open.push_back({element, qualified, mark});
        return true;
    }

    // m_p is at the "/" of an end tag.
    bool endTag()
    {
        ++m_p;
        QStringView qualified;
        qsizetype colon = -1;
        if (!name(qualified, colon))
            return false;
        skipSpace();
        // Compares the names as written: a different prefix does not close the element, even if it
        // is bound to the same URI.
        if (m_p == m_end || *m_p != u'>' || qualified != m_open.back().name)
            return false;
        ++m_p;
        // Must come before pop_back, which discards the mark being read.
        m_bindings.resize(m_open.back().bindings);
        m_open.pop_back();
        return true;
    }

    // The text up to `terminator`, which is skipped; false when it never comes.
    bool until(QStringView terminator, QString& out)
    {
        const QStringView rest(m_p, m_end - m_p);
        const qsizetype at = rest.indexOf(terminator);
        if (at < 0)
            return false;
        // Line ends are normalised here, so comments, CDATA sections and processing instructions
        // share the rule.
        out = withLineFeeds(rest.left(at));
        m_p += at + terminator.size();
        return true;
    }

    // m_p is at the "?" of a processing instruction other than the XML declaration.
    bool instruction()
    {
        ++m_p;
        QStringView target;
        qsizetype colon = -1;
        // An XML declaration is accepted only at the very start, by declaration(); here "xml" in
        // any letter case is refused, as is a target with a colon.
        if (!name(target, colon) || colon >= 0 || target.compare(u"xml", Qt::CaseInsensitive) == 0)
            return false;
        QString data;
        // Without data, "?>" must follow the target at once; otherwise white space is required,
        // and it is not part of the data: "<?a  b?>" gives "b".
        if (startsWith(u"?>"))
            m_p += 2;
        else if (!skipSpace() || !until(u"?>", data))
            return false;
        current().appendChild(m_doc.createProcessingInstruction(target.toString(), data));
        return true;
    }

    // m_p is at the "!" of a comment or a CDATA section; everything else (DOCTYPE) is the reader's.
    bool bang()
    {
        QString data;
        if (startsWith(u"!--")) {
            m_p += 3;
            // XML forbids "--" inside a comment, so the first one found must be the end.
            // "<!--a--b-->" and "<!--a--->" are both given up.
            if (!until(u"--", data) || m_p == m_end || *m_p != u'>')
                return false;
            ++m_p;
            current().appendChild(m_doc.createComment(data));
            return true;
        }
        // A CDATA section is character data and so has no place outside the root element.
        if (m_open.empty() || !startsWith(u"![CDATA["))
            return false;
        m_p += 8;
        // An empty section is left to the reader.
        if (!until(u"]]>", data) || data.isEmpty())
            return false;
        current().appendChild(m_doc.createCDATASection(data));
        return true;
    }

    bool equals()
    {
        skipSpace();
        if (m_p == m_end || *m_p != u'=')
            return false;
        ++m_p;
        skipSpace();
        return true;
    }

    // Returns the text between the quotes unchanged; references are not decoded, and the
    // declaration compares the result with fixed words.
    bool quoted(QStringView& result)
    {
        if (m_p == m_end || (*m_p != u'"' && *m_p != u'\''))
            return false;
        const char16_t quote = *m_p++;
        const char16_t* start = m_p;
        while (m_p < m_end && *m_p != quote)
            ++m_p;
        if (m_p == m_end)
            return false;
        result = QStringView(start, m_p - start);
        ++m_p;
        return true;
    }

    bool pseudoAttribute(QStringView key, QStringView& result)
    {
        if (!startsWith(key))
            return false;
        m_p += key.size();
        return equals() && quoted(result);
    }

    // The XML declaration, when the text starts with one: version 1.0, UTF-8 if an encoding is
    // named; kept as the reader's loop keeps it.
    bool declaration()
    {
        // Returns true without moving when there is no declaration. The test of the sixth
        // character keeps "<?xml-stylesheet" out, which run() then reads as an ordinary
        // instruction.
        if (!startsWith(u"<?xml") || (m_end - m_p > 5 && isNameChar(m_p[5])))
            return true;
        m_p += 5;
        QStringView version;
        if (!skipSpace() || !pseudoAttribute(u"version", version) || version != u"1.0")
            return false;
        // The data is put together anew, so quotes, spacing and letter case are uniform:
        // encoding="utf-8" is kept as encoding='UTF-8'.
        QString data = QStringLiteral("version='1.0'");
        // Remembers whether white space came before the next item, since encoding and standalone
        // must be separated from what precedes them. The fixed order of the two tests also fixes
        // their order in the input.
        bool space = skipSpace();
        QStringView value;
        if (space && startsWith(u"encoding")) {
            if (!pseudoAttribute(u"encoding", value) || value.compare(u"utf-8", Qt::CaseInsensitive) != 0)
                return false;
            data += QStringLiteral(" encoding='UTF-8'");
            space = skipSpace();
        }
        if (space && startsWith(u"standalone")) {
            if (!pseudoAttribute(u"standalone", value) || (value != u"yes" && value != u"no"))
                return false;
            data += value == u"yes" ? QStringLiteral(" standalone='yes'") : QStringLiteral(" standalone='no'");
            skipSpace();
        }
        if (!startsWith(u"?>"))
            return false;
        m_p += 2;
        m_docNode.appendChild(m_doc.createProcessingInstruction(QStringLiteral("xml"), data));
        return true;
    }

    const char16_t* m_p;
    const char16_t* const m_end;
    XmlDocument& m_doc;
    XmlNode m_docNode;
    // The declarations in scope, outermost first; those of one tag are neighbours at the end.
    std::vector<Binding> m_bindings;
    std::vector<Open> m_open;
    std::vector<Attribute> m_attributes;
    // Runs parallel to m_attributes: entry i is the namespace of attribute i.
    std::vector<QStringView> m_uris;
    std::array<CachedName, kNameCacheSize> m_names{};
    QSet<QStringView> m_seenPrefixes;
    QSet<std::pair<QStringView, QStringView>> m_seenNames;
    // Normalised attribute values of the current tag, one after another; cleared at each start
    // tag.
    QString m_values;
    QString m_text;
};

} // namespace

bool XmlParser::parseFast(const QByteArray& data, XmlDocument& doc)
{
    auto begin = reinterpret_cast<const unsigned char*>(data.constData());
    const auto end = begin + data.size();
    const auto isBom = [&end](const unsigned char* at) {
        return end - at >= 3 && at[0] == 0xEF && at[1] == 0xBB && at[2] == 0xBF;
    };
    // A byte order mark is not part of the document and is skipped before the checks.
    if (isBom(begin))
        begin += 3;
    // A second one would be a character before the root; QString::fromUtf8 would also drop it.
    if (isBom(begin) || !isXmlUtf8(begin, end))
        return false;
    // Runs after validation because fromUtf8 replaces malformed bytes instead of reporting them,
    // which would hide the error.
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(begin), end - begin);
    // Nodes built before a failure stay in this local document, so `doc` is not touched unless the
    // whole input was read.
    XmlDocument result;
    FastReader reader(text, result);
    if (!reader.run())
        return false;
    doc = result;
    return true;
}

QString XmlParser::declarationData(const QXmlStreamReader& reader, const QByteArray& data)
{
    QString value = QStringLiteral("version='%1'").arg(reader.documentVersion());
    if (!reader.documentEncoding().isEmpty())
        value += QStringLiteral(" encoding='UTF-8'"); // the part is always written back as UTF-8
    // isStandaloneDocument() gives false both for standalone="no" and when nothing was stated. To
    // tell them apart, the bytes up to the first "?>", the end of the declaration, are searched
    // for the word.
    const int end = data.indexOf("?>");
    if (reader.isStandaloneDocument())
        value += QStringLiteral(" standalone='yes'");
    else if (end > 0 && data.left(end).contains("standalone"))
        value += QStringLiteral(" standalone='no'");
    return value;
}

bool XmlParser::acceptableMarkup(const QByteArray& data, QString* error)
{
    QString message;
    qint64 line = 0;
    if (XmlMarkup::acceptable(data, &message, &line))
        return true;
    // `error` may be null when the caller does not want the text.
    if (error)
        *error = QStringLiteral("XML error in line %1: %2").arg(line).arg(message);
    return false;
}

QString XmlParser::forbiddenIn(const QXmlStreamReader& reader)
{
    if (reader.isProcessingInstruction())
        return XmlMarkup::isName(reader.processingInstructionTarget()) ? QString() : XmlMarkup::forbiddenNameMessage();
    if (!XmlMarkup::isQualifiedName(reader.qualifiedName()))
        return XmlMarkup::forbiddenNameMessage();
    const QXmlStreamAttributes attributes = reader.attributes();
    for (const QXmlStreamAttribute& attribute : attributes) {
        if (!XmlMarkup::isQualifiedName(attribute.qualifiedName()))
            return XmlMarkup::forbiddenNameMessage();
    }
    const QXmlStreamNamespaceDeclarations declarations = reader.namespaceDeclarations();
    for (const QXmlStreamNamespaceDeclaration& declaration : declarations) {
        // The empty prefix is the default declaration xmlns="...", which has no name to check.
        if (!declaration.prefix().isEmpty() && !XmlMarkup::isNcName(declaration.prefix()))
            return XmlMarkup::forbiddenNameMessage();
    }
    // Declarations are few: pairs for a handful, a set beyond.
    if (declarations.size() <= 16) {
        for (qsizetype i = 1; i < declarations.size(); ++i) {
            for (qsizetype j = 0; j < i; ++j) {
                if (declarations[j].prefix() == declarations[i].prefix())
                    return XmlMarkup::declaredTwiceMessage(declarations[i].prefix());
            }
        }
        return QString();
    }
    QSet<QStringView> prefixes;
    prefixes.reserve(declarations.size());
    for (const QXmlStreamNamespaceDeclaration& declaration : declarations) {
        const qsizetype before = prefixes.size();
        prefixes.insert(declaration.prefix());
        if (prefixes.size() == before)
            return XmlMarkup::declaredTwiceMessage(declaration.prefix());
    }
    return QString();
}

// The document type and the depth are tested before the names, so their messages win when several
// reasons apply.
bool XmlParser::refuse(QXmlStreamReader& reader, int depth)
{
    QString refused;
    if (reader.isDTD())
        refused = XmlMarkup::documentTypeMessage();
    else if (reader.isStartElement() && depth >= kMaxXmlDepth)
        refused = QStringLiteral("Elements are nested more than %1 levels deep.").arg(kMaxXmlDepth);
    else
        refused = forbiddenIn(reader);
    if (refused.isEmpty())
        return false;
    // Raising the error makes atEnd() true, which ends the loop in read(); the text then reaches
    // the caller through errorString(), with the line number added.
    reader.raiseError(refused);
    return true;
}

namespace {

// Builds the compact DOM from the reader's nodes.
class ReaderTree
{
public:
    // Starts with the document as the current node, so what comes before the root is attached to
    // it.
    explicit ReaderTree(XmlDocument& doc)
        : doc(doc)
        , current(doc)
    {
    }

    void instruction(const QString& target, const QString& data)
    {
        current.appendChild(doc.createProcessingInstruction(target, data));
    }
    void startElement(const QXmlStreamReader& reader)
    {
        const QXmlStreamAttributes attributes = reader.attributes();
        XmlElement element = doc.createElement(current, reader.namespaceUri(), reader.qualifiedName(), int(attributes.size()));
        for (int i = 0; i < attributes.size(); ++i) {
            const QXmlStreamAttribute& attribute = attributes.at(i);
            doc.setParsedAttribute(element, i, attribute.namespaceUri(), attribute.qualifiedName(), attribute.value());
        }
        // Saves the parent before moving into the new element; endElement takes it back. The calls
        // must be paired, since takeLast needs a non-empty list. The reader reports an end only
        // for a start it has reported, and a refused start stops the reading.
        open.append(current);
        current = element;
    }
    void endElement() { current = open.takeLast(); }
    void characters(const QXmlStreamReader& reader)
    {
        // CDATA sections stay nodes of their own and are not merged into ordinary text.
        if (reader.isCDATA())
            current.appendChild(doc.createCDATASection(reader.text().toString()));
        else
            doc.appendParsedText(current, reader.text());
    }
    void comment(const QString& text) { current.appendChild(doc.createComment(text)); }

private:
    XmlDocument& doc;
    XmlNode current;
    QList<XmlNode> open;
};

} // namespace

bool XmlParser::parseWithReader(const QByteArray& data, XmlDocument& doc, QString* error)
{
    // As in parseFast, the tree grows in a local document and replaces the caller's only after
    // read() has succeeded.
    XmlDocument result;
    ReaderTree tree(result);
    if (!read(data, tree, error))
        return false;
    doc = result;
    return true;
}

} // namespace Marlovex

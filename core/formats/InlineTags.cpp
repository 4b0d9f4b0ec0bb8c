/*
 * Splits tagged text into formatted pieces, strips its tags, compares the tags of two texts and
 * restores line feeds at a translation's edges. parse() and tokens() find tags through one shared
 * expression, while stripped() scans by hand and must accept exactly the same syntax. Malformed
 * tags never fail: what doesn't match stays as ordinary text.
 */
#include "InlineTags.h"

#include <QRegularExpression>
#include <QStringList>

namespace Marlovex {

namespace InlineTags {

namespace {

const QRegularExpression& tagRegex()
{
    static const QRegularExpression re(QStringLiteral("<(/?)(\\d+)>"));
    return re;
}

void appendChunk(QList<Piece>* pieces, const QList<int>& stack, QStringView chunk)
{
    if (chunk.isEmpty())
        return;
    const int tag = stack.isEmpty() ? 0 : stack.last();
    // Joining equal neighbours keeps adjacent pieces different in tag, even when an empty pair
    // such as <2></2> stood between them.
    if (!pieces->isEmpty() && pieces->last().tag == tag)
        pieces->last().text += chunk;
    else
        pieces->append({tag, chunk.toString()});
}

QStringList tokens(const QString& text)
{
    QStringList list;
    QRegularExpressionMatchIterator it = tagRegex().globalMatch(text);
    while (it.hasNext())
        list << it.next().captured(0);
    // Sorting makes the comparison ignore order but still count duplicates.
    list.sort(Qt::CaseSensitive);
    return list;
}

int leadingFeeds(const QString& text)
{
    int n = 0;
    while (n < text.size() && text.at(n) == QLatin1Char('\n'))
        ++n;
    return n;
}

int trailingFeeds(const QString& text)
{
    int n = 0;
    while (n < text.size() && text.at(text.size() - 1 - n) == QLatin1Char('\n'))
        ++n;
    return n;
}

} // namespace

QList<Piece> parse(const QString& text)
{
    QList<Piece> pieces;
    QList<int> stack;
    const QStringView view(text);
    int pos = 0;
    QRegularExpressionMatchIterator it = tagRegex().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        appendChunk(&pieces, stack, view.mid(pos, match.capturedStart() - pos));
        pos = match.capturedEnd();
        bool ok = false;
        int number = match.capturedView(2).toInt(&ok);
        // Digits too large for an int count as tag 0, so their text reads as untagged.
        if (!ok)
            number = 0;
        if (match.capturedView(1).isEmpty()) {
            stack.append(number);
            continue;
        }
        // Tags may overlap, and a closing tag without an opener is ignored. "<1>a<2>b</1>c</2>"
        // gives "a" in 1 and "bc" in 2, as closing 1 leaves 2 on the stack.
        const int at = stack.lastIndexOf(number);
        if (at >= 0)
            stack.removeAt(at);
    }
    appendChunk(&pieces, stack, view.mid(pos));
    return pieces;
}

QString stripped(const QString& text)
{
    // The same as removing every match of tagRegex(), without a regular expression: this runs
    // several times for every paragraph of a document.
    const qsizetype n = text.size();
    qsizetype i = text.indexOf(QLatin1Char('<'));
    if (i < 0)
        return text;
    QString out;
    out.reserve(n);
    qsizetype copied = 0;
    for (; i >= 0 && i < n; i = text.indexOf(QLatin1Char('<'), i + 1)) {
        qsizetype j = i + 1;
        if (j < n && text.at(j) == QLatin1Char('/'))
            ++j;
        const qsizetype digits = j;
        while (j < n && text.at(j) >= QLatin1Char('0') && text.at(j) <= QLatin1Char('9'))
            ++j;
        // Not a tag: the search resumes just after this '<', so "<<1>" still loses its <1>.
        if (j == digits || j >= n || text.at(j) != QLatin1Char('>'))
            continue;
        out += QStringView(text).mid(copied, i - copied);
        copied = j + 1;
        // Removed tags are not rescanned: "<<1>2>" becomes "<2>", which stays.
        i = j;
    }
    out += QStringView(text).mid(copied);
    return out;
}

bool consistent(const QString& a, const QString& b)
{
    return tokens(a) == tokens(b);
}

QString keepEdgeBreaks(const QString& source, const QString& translation)
{
    const QString plainSource = stripped(source);
    QString result = translation;
    const int missingStart = leadingFeeds(plainSource) - leadingFeeds(stripped(result));
    if (missingStart > 0)
        result.prepend(QString(missingStart, QLatin1Char('\n')));
    // Counted after the prepend, so for an empty translation the feeds just added also count at
    // the end.
    const int missingEnd = trailingFeeds(plainSource) - trailingFeeds(stripped(result));
    if (missingEnd > 0)
        result.append(QString(missingEnd, QLatin1Char('\n')));
    return result;
}

} // namespace InlineTags

} // namespace Marlovex

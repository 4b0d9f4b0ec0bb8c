/*
 * Runs matchSegments on small lists of old and new text segments and checks which old segment each
 * new one is paired with. The lists are written as short strings, and helpers turn them into
 * segments, stored segments and hashes. The result is turned back into a string, so a whole
 * pairing is compared at once. In the expected strings change 0 stands for unchanged text, 1 for
 * edited text and 2 for a new segment, which has old index -1. The table covers exact matches, the
 * similarity limit, the length limit and ties, and two further tests cover reuse of the flag list
 * and one very long line.
 */
#include "VersionMatcher.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QTest>

#include <utility>

using namespace Marlovex;

namespace {

// Old and new texts both go through this digest of their UTF-8 bytes, so equal sources have equal
// hashes whatever their location.
QByteArray sha1(const QString& text)
{
    return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1);
}

// Segments written as "location|source".
QList<Segment> segmentsOf(const QStringList& items)
{
    QList<Segment> result;
    for (const QString& item : items) {
        // The first bar splits the item, so a source may contain further bars but a location may
        // not. "|text" gives an empty location.
        const qsizetype bar = item.indexOf(QLatin1Char('|'));
        result.append({item.left(bar), item.mid(bar + 1)});
    }
    return result;
}

// Ids start at 100 so that they differ from the list positions: the segment at index 0 has id 100.
// A matcher that returned the id instead of the index would fail the comparison.
QList<StoredSegment> storedOf(const QStringList& items)
{
    QList<StoredSegment> result;
    qint64 id = 100;
    for (const Segment& segment : segmentsOf(items))
        result.append({id++, segment.location, segment.source, sha1(segment.source)});
    return result;
}

// The result runs parallel to segments, entry for entry, because matchSegments receives the two as
// separate lists.
QList<QByteArray> hashesOf(const QList<Segment>& segments)
{
    QList<QByteArray> result;
    for (const Segment& segment : segments)
        result.append(sha1(segment.source));
    return result;
}

// Matches written as "oldIndex:change" joined by blanks, used flags as a string of 0 and 1.
QString describe(const QList<SegmentMatch>& matches)
{
    QStringList parts;
    for (const SegmentMatch& match : matches)
        parts << QStringLiteral("%1:%2").arg(match.oldIndex).arg(match.change);
    return parts.join(QLatin1Char(' '));
}

// The string has one digit per old segment, so comparing it checks the length of the list as well
// as the flags.
QString describe(const QList<char>& used)
{
    QString result;
    for (char flag : used)
        result += QLatin1Char(flag ? '1' : '0');
    return result;
}

// Numbering makes each word distinct: words("w", 3) gives "w0 w1 w2". No word can then match at a
// second position and blur the expected distance.
QString words(const QString& word, int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << word + QString::number(i);
    return list.join(QLatin1Char(' '));
}

// The words of text with count words from position at replaced by words found nowhere else.
QString withReplaced(const QString& text, const QList<std::pair<int, int>>& ranges)
{
    QStringList list = text.split(QLatin1Char(' '));
    for (const auto& [at, count] : ranges) {
        // The range must lie inside the text, since list[i] needs an existing index. The word
        // count stays the same, so {500, 100} replaces exactly the words 500 to 599.
        for (int i = at; i < at + count; ++i)
            list[i] = QStringLiteral("new") + QString::number(i);
    }
    return list.join(QLatin1Char(' '));
}

} // namespace

class TestVersionMatcher : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs this with match() by name and runs match() once for each row.
    void match_data();
    void match();
    void discardsPreviousUsedFlags();
    void longLineEditedInOneWordMatches();
};

void TestVersionMatcher::match_data()
{
    QTest::addColumn<QStringList>("oldItems");
    QTest::addColumn<QStringList>("newItems");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("expectedUsed");

    // 23 code units of words and blanks plus one word of 57 letters make 80, so the length limit
    // of half lies at 40.
    const QString longOld = QStringLiteral("alpha beta gamma delta ") + QString(7 * 8, QLatin1Char('e')) + "e";

    QTest::newRow("first version") << QStringList{} << QStringList{"line 1|a", "line 2|b"} << "-1:2 -1:2" << "";
    QTest::newRow("identical") << QStringList{"document|a", "document|b", "header1|c"}
                               << QStringList{"document|a", "document|b", "header1|c"} << "0:0 1:0 2:0" << "111";
    // Both new segments find their text twice among the old ones. Each has to take the one with
    // its own location, which crosses the indexes: new 0 takes old 1 and new 1 takes old 0.
    QTest::newRow("same place wins over same text elsewhere")
        << QStringList{"header1|Title", "document|Title"} << QStringList{"document|Title", "header1|Title"}
        << "1:0 0:0" << "11";
    // "Company Ltd" goes from the header to the document and still counts as unchanged, as
    // identical text is also found at another location.
    QTest::newRow("moved to another part") << QStringList{"header1|Company Ltd", "document|Body text here"}
                                           << QStringList{"document|Body text here", "document|Company Ltd"}
                                           << "1:0 0:0" << "11";
    // An old segment can be used once only, so the third copy finds nothing left and becomes new.
    QTest::newRow("duplicates taken in order, the rest goes on")
        << QStringList{"content|Same", "content|Same"} << QStringList{"content|Same", "content|Same", "content|Same"}
        << "0:0 1:0 -1:2" << "11";
    QTest::newRow("edited in place") << QStringList{"line 1|one two three four"}
                                     << QStringList{"line 1|one two three five"} << "0:1" << "1";
    QTest::newRow("edited below an inserted line")
        << QStringList{"line 1|one two three four"} << QStringList{"line 1|Inserted", "line 2|one two three five"}
        << "-1:2 -1:2" << "0";
    // Three of five words agree, which gives 3 / 5 = 0.6. The limit itself is excluded.
    QTest::newRow("score exactly 0.6 is not enough")
        << QStringList{"line 1|one two three four five"} << QStringList{"line 1|one two three six seven"}
        << "-1:2" << "0";
    // Five of eight words agree, which gives 0.625, just over the limit.
    QTest::newRow("score above 0.6") << QStringList{"line 1|one two three four five six seven eight"}
                                     << QStringList{"line 1|one two three four five nine ten eleven"} << "0:1"
                                     << "1";
    // Similar by words (0.8), but shorter than half of the old text in code units.
    QTest::newRow("shrank below half") << QStringList{"line 1|" + longOld}
                                       << QStringList{"line 1|alpha beta gamma delta " + QString(16, 'x')} << "-1:2"
                                       << "0";
    // 23 + 17 = 40 code units is exactly half of 80 and still allowed. The row above has 23 + 16 =
    // 39 and is refused.
    QTest::newRow("shrank to exactly half") << QStringList{"line 1|" + longOld}
                                            << QStringList{"line 1|alpha beta gamma delta " + QString(17, 'x')}
                                            << "0:1" << "1";
    // The same pair of lengths the other way round, 39 to 80, shows that the limit also holds for
    // growth.
    QTest::newRow("grew beyond twice") << QStringList{"line 1|alpha beta gamma delta " + QString(16, 'x')}
                                       << QStringList{"line 1|" + longOld} << "-1:2" << "0";
    // Both old texts share three of four words with the new one and score 0.75, so the order of
    // the old list decides.
    QTest::newRow("tie goes to the lower old index")
        << QStringList{"content|one two three four", "content|one two three five"}
        << QStringList{"content|one two three six"} << "0:1" << "10";
    // Old 0 agrees in two words only, old 1 in four of five (0.8). The search must not stop at the
    // first candidate.
    QTest::newRow("better later candidate wins")
        << QStringList{"content|one two three four", "content|one two nine five six"}
        << QStringList{"content|one two nine five seven"} << "1:1" << "01";
    // New segments are served in order, so the first takes the only old segment and the second is
    // left without one, although it resembles that segment too.
    QTest::newRow("earlier new segment chooses first")
        << QStringList{"content|one two three four"}
        << QStringList{"content|one two three five", "content|one two three four!"} << "0:1 -1:2" << "1";
    // New 1 equals old 0 and must get it, although new 0 comes earlier and is similar. This holds
    // only if all exact matches are settled before any similar text is looked for.
    QTest::newRow("exact match elsewhere is not offered again")
        << QStringList{"content|one two three four", "content|Other"}
        << QStringList{"content|one two three five", "content|one two three four"} << "-1:2 0:0" << "10";
    QTest::newRow("empty location equals only empty")
        << QStringList{"|one two three four"} << QStringList{"line 1|one two three five", "|one two three six"}
        << "-1:2 0:1" << "1";
    // Distinct words: the distance is the number of replaced words, so 400 of 1,000 is exactly 0.6.
    const QString thousand = words(QStringLiteral("w"), 1000);
    QTest::newRow("long line edited at both ends and inside, exactly 0.6")
        << QStringList{"line 1|" + thousand}
        << QStringList{"line 1|" + withReplaced(thousand, {{0, 200}, {500, 100}, {900, 100}})} << "-1:2" << "0";
    // One replaced word fewer, 200 + 100 + 99 = 399 of 1,000, gives 0.601 and passes.
    QTest::newRow("long line edited at both ends and inside, above 0.6")
        << QStringList{"line 1|" + thousand}
        << QStringList{"line 1|" + withReplaced(thousand, {{0, 200}, {500, 100}, {901, 99}})} << "0:1" << "1";
    const QString huge = words(QStringLiteral("w"), 200000);
    // The first and last words differ, so skipping a common start and end does not shorten the
    // comparison. Three replaced words of 200,000 leave the score close to 1.
    QTest::newRow("200,000-word line edited at both ends and in the middle")
        << QStringList{"line 1|" + huge}
        << QStringList{"line 1|" + withReplaced(huge, {{0, 1}, {100000, 1}, {199999, 1}})} << "0:1" << "1";
    // Old 0 differs in 350 words (0.65) and old 1 in 250 (0.75). Both pass the limit, so the
    // scores must be compared on long texts too.
    QTest::newRow("better of two long candidates wins")
        << QStringList{"content|" + withReplaced(thousand, {{0, 300}, {700, 50}}),
                       "content|" + withReplaced(thousand, {{0, 100}, {400, 100}, {950, 50}})}
        << QStringList{"content|" + thousand} << "1:1" << "01";
    QTest::newRow("removed and new") << QStringList{"line 1|Keep this", "line 2|Gone entirely"}
                                     << QStringList{"line 1|Keep this", "line 2|Something else"} << "0:0 -1:2"
                                     << "10";
}

void TestVersionMatcher::match()
{
    QFETCH(QStringList, oldItems);
    QFETCH(QStringList, newItems);
    QFETCH(QString, expected);
    QFETCH(QString, expectedUsed);

    const QList<Segment> newSegments = segmentsOf(newItems);
    QList<char> used;
    const QList<SegmentMatch> matches = matchSegments(storedOf(oldItems), newSegments, hashesOf(newSegments), &used);
    QCOMPARE(describe(matches), expected);
    QCOMPARE(describe(used), expectedUsed);
}

void TestVersionMatcher::discardsPreviousUsedFlags()
{
    // Five set flags are more than the two old segments below, so both left-over values and a
    // left-over length would show up in the result.
    QList<char> used{1, 1, 1, 1, 1};
    const QList<Segment> newSegments = segmentsOf({"line 1|b"});
    matchSegments(storedOf({"line 1|a", "line 2|b"}), newSegments, hashesOf(newSegments), &used);
    QCOMPARE(describe(used), QStringLiteral("01"));

    // Without old segments the list has to come back empty, not with the flags of the call before.
    matchSegments({}, newSegments, hashesOf(newSegments), &used);
    QVERIFY(used.isEmpty());
}

void TestVersionMatcher::longLineEditedInOneWordMatches()
{
    const int count = 200000;
    const QString before = words(QStringLiteral("w"), count);
    QString after = before;
    // The blanks on both sides tie the replacement to the whole word. The check below makes sure
    // that the word was found, as an unchanged line would match as identical and test nothing.
    after.replace(QStringLiteral(" w100000 "), QStringLiteral(" changed "));
    QVERIFY(after != before);

    const QList<Segment> newSegments{{QStringLiteral("line 1"), after}};
    QList<char> used;
    // Its time is a budget of the benchmark's "longline" scenario.
    const QList<SegmentMatch> matches =
        matchSegments(storedOf({QStringLiteral("line 1|") + before}), newSegments, hashesOf(newSegments), &used);
    QCOMPARE(describe(matches), QStringLiteral("0:1"));
}

MARLOVEX_TEST_MAIN(TestVersionMatcher)
#include "tst_versionmatcher.moc"

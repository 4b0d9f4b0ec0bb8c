#include "MatchChecks.h"
#include "Project.h"
#include "Similarity.h"
#include "TestSupport.h"
#include "VersionMatcher.h"

#include <QCryptographicHash>
#include <QtTest>

#include <algorithm>

using namespace Marlovex;

// One table of the similarity rule's edge cases, run through everything that scores texts: the
// score itself, the version matcher (an edited paragraph at the same place carries its
// translation over exactly when the score is above 0.6) and the memory's suggestions (the
// prepared index against the plain scan of every candidate). Every expected score is worked out
// by hand from the rule: lengths in UTF-16 code units, words split at everything that is neither
// a letter nor a digit, character mode when one side has at most two words and both sides have
// at most 800 code units, word mode otherwise, at most 0.99 for texts that are not identical.

using TestSupport::sameMatches;

namespace {

QString run(char c, int count)
{
    return QString(count, QLatin1Char(c));
}

QByteArray sha1(const QString& text)
{
    return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1);
}

// The version matcher's threshold: a paragraph is taken as edited when its score is above it.
constexpr double kModified = 0.6;

void addLengthRows()
{
    // One word: 100 of its letters replaced are 100 edits in character mode; in word mode the
    // two words differ, one edit of one word.
    QTest::newRow("one word of 200, one letter changed")
        << run('x', 200) << QStringLiteral("y") + run('x', 199) << 0.99;
    QTest::newRow("one word of 799, 100 letters changed")
        << run('x', 799) << run('y', 100) + run('x', 699) << 1.0 - 100.0 / 799.0;
    QTest::newRow("one word of 800, 100 letters changed")
        << run('x', 800) << run('y', 100) + run('x', 700) << 1.0 - 100.0 / 800.0;
    QTest::newRow("one word of 801, 100 letters changed")
        << run('x', 801) << run('y', 100) + run('x', 701) << 0.0;
    QTest::newRow("one word of 800 against one of 801") << run('x', 800) << run('x', 801) << 0.0;
    QTest::newRow("one word of 799 against one of 800") << run('x', 799) << run('x', 800) << 0.99;

    // Two words joined by a blank, the first one edited.
    QTest::newRow("two words of 799, 100 letters changed")
        << run('x', 399) + " " + run('z', 399) << run('y', 100) + run('x', 299) + " " + run('z', 399)
        << 1.0 - 100.0 / 799.0;
    QTest::newRow("two words of 800, 100 letters changed")
        << run('x', 400) + " " + run('z', 399) << run('y', 100) + run('x', 300) + " " + run('z', 399)
        << 1.0 - 100.0 / 800.0;
    QTest::newRow("two words of 801, 100 letters changed")
        << run('x', 400) + " " + run('z', 400) << run('y', 100) + run('x', 300) + " " + run('z', 400) << 0.5;
    QTest::newRow("two words of 800 against two of 801")
        << run('x', 400) + " " + run('z', 399) << run('x', 400) + " " + run('z', 400) << 0.5;
    // Two words against three: character mode because one side has two. "z396 zz" is "zzz" with
    // its first letter turned into a blank, so 100 + 1 edits; word mode would give 1 - 2 / 3.
    QTest::newRow("two words against three, 799 each")
        << run('x', 399) + " " + run('z', 399) << run('y', 100) + run('x', 299) + " " + run('z', 396) + " zz"
        << 1.0 - 101.0 / 799.0;
    // Short texts: the number of words alone decides.
    QTest::newRow("two words against three, short") << QStringLiteral("one two") << QStringLiteral("one two three")
                                                    << 1.0 - 6.0 / 13.0;
    QTest::newRow("three words each, short") << QStringLiteral("one two three") << QStringLiteral("one two four")
                                             << 1.0 - 1.0 / 3.0;
    QTest::newRow("short word, two of five letters changed") << QStringLiteral("abcde") << QStringLiteral("abcxy")
                                                             << 0.6;
}

void addWordCharacterRows()
{
    QTest::newRow("underscore separates") << QStringLiteral("x_y_z") << QStringLiteral("x y z") << 0.99;
    QTest::newRow("underscore inside a sentence")
        << QStringLiteral("open file_name now") << QStringLiteral("open file_name later") << 1.0 - 1.0 / 4.0;
    QTest::newRow("apostrophe separates") << QStringLiteral("don't stop now") << QStringLiteral("don t stop now")
                                          << 0.99;
    QTest::newRow("apostrophe dropped") << QStringLiteral("it's here now") << QStringLiteral("its here now")
                                        << 1.0 - 2.0 / 4.0;
    QTest::newRow("hyphen separates") << QStringLiteral("a well-known fact") << QStringLiteral("a well known fact")
                                      << 0.99;
    QTest::newRow("hyphen dropped") << QStringLiteral("well-known fact here") << QStringLiteral("wellknown fact here")
                                    << 1.0 - 2.0 / 4.0;
    QTest::newRow("digits between dots") << QStringLiteral("version 2.5.1 released")
                                         << QStringLiteral("version 2.5.2 released") << 1.0 - 1.0 / 5.0;
    QTest::newRow("digits inside a word") << QStringLiteral("item42 is ready") << QStringLiteral("item43 is ready")
                                          << 1.0 - 1.0 / 3.0;
    QTest::newRow("digits and letters split apart") << QStringLiteral("room 101b") << QStringLiteral("room 101 b")
                                                    << 1.0 - 1.0 / 10.0;
}

void addNonAsciiRows()
{
    QTest::newRow("sharp s") << QStringLiteral("Straße ist groß") << QStringLiteral("Strasse ist groß")
                             << 1.0 - 1.0 / 3.0;
    // "ï" is a letter: one word against two.
    QTest::newRow("diaeresis is a letter") << QStringLiteral("naïve idea now") << QStringLiteral("na-ve idea now")
                                           << 1.0 - 2.0 / 4.0;
    QTest::newRow("accented letters, one word") << QStringLiteral("Ünïcode") << QStringLiteral("unicode")
                                                << 1.0 - 2.0 / 7.0;
    // A combining accent is neither letter nor digit: "cafe" and a separator.
    QTest::newRow("combining accent separates") << QStringLiteral("cafe\u0301 au lait")
                                                << QStringLiteral("café au lait") << 1.0 - 1.0 / 3.0;
    // "İ" turns into "i" and a combining dot in lower case: 800 code units, 801 in lower case,
    // still character mode; the dot goes and 100 letters change.
    QTest::newRow("800 code units, 801 in lower case")
        << QStringLiteral("İ") + run('x', 799) << QStringLiteral("i") + run('y', 100) + run('x', 699)
        << 1.0 - 101.0 / 801.0;
}

void addTagRows()
{
    QTest::newRow("tag around a word") << QStringLiteral("<1>x</1>") << QStringLiteral("<1>y</1>") << 1.0 - 1.0 / 3.0;
    QTest::newRow("tag in a sentence") << QStringLiteral("Click <1>Save</1> now")
                                       << QStringLiteral("Click <1>Open</1> now") << 1.0 - 1.0 / 5.0;
    QTest::newRow("tag numbers differ") << QStringLiteral("<1>Save</1>") << QStringLiteral("<2>Save</2>")
                                        << 1.0 - 2.0 / 3.0;
    QTest::newRow("tags dropped") << QStringLiteral("<1>Save</1> the file") << QStringLiteral("Save the file")
                                  << 1.0 - 2.0 / 5.0;
}

void addBoundaryRows()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<double>("expected");
    addLengthRows();
    addWordCharacterRows();
    addNonAsciiRows();
    addTagRows();
}

// The rows compare texts of comparable lengths, which neither the matcher nor the memory rules
// out by their lengths alone.
bool comparable(const QString& a, const QString& b)
{
    return 2 * std::min(a.size(), b.size()) >= std::max(a.size(), b.size());
}

// "change:oldIndex" of the one new paragraph b after the one old paragraph a, at one place.
QString matchedAfter(const QString& a, const QString& b)
{
    const QList<StoredSegment> olds{{1, QStringLiteral("document"), a, sha1(a)}};
    const QList<Segment> news{{QStringLiteral("document"), b}};
    QList<char> used;
    const QList<SegmentMatch> matches = matchSegments(olds, news, {sha1(b)}, &used);
    return QStringLiteral("%1:%2").arg(matches.value(0).change).arg(matches.value(0).oldIndex);
}

QString describe(const QList<TmMatch>& matches)
{
    QStringList parts;
    for (const TmMatch& m : matches)
        parts << QStringLiteral("%1 -> %2 at %3").arg(m.source.left(20), m.target).arg(m.score, 0, 'g', 17);
    return parts.join(QStringLiteral(" | "));
}

// Empty when the prepared lookup of query at each threshold gives what the plain scan of every
// candidate (a lookup at threshold 0) keeps at that threshold; otherwise what differed.
QString indexAgainstScan(const Project& project, const QString& language, const QString& query, double expected)
{
    const QList<TmMatch> scanned = project.tmMatches(query, language, 0.0, 5);
    if (scanned.size() != 1 || !qFuzzyCompare(1.0 + scanned.first().score, 1.0 + expected))
        return QStringLiteral("%1: the plain scan gives %2").arg(language, describe(scanned));
    QList<double> thresholds{0.3, 0.5, kModified, 0.9};
    if (expected > 0.0)
        thresholds << expected;
    for (double threshold : thresholds) {
        QList<TmMatch> kept;
        for (const TmMatch& match : scanned) {
            if (match.score >= threshold)
                kept << match;
        }
        const QList<TmMatch> prepared = project.tmMatches(query, language, threshold, 5);
        if (!sameMatches(prepared, kept))
            return QStringLiteral("%1 at %2: the index gives %3, the plain scan %4")
                .arg(language)
                .arg(threshold, 0, 'g', 17)
                .arg(describe(prepared), describe(kept));
    }
    return {};
}

} // namespace

class TestSimilarityBoundaries : public QObject
{
    Q_OBJECT

private slots:
    void score_data() { addBoundaryRows(); }
    void score();
    void versionMatching_data() { addBoundaryRows(); }
    void versionMatching();
    void memoryLookup_data() { addBoundaryRows(); }
    void memoryLookup();
};

void TestSimilarityBoundaries::score()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(double, expected);
    QCOMPARE(similarity(a, b), expected);
    QCOMPARE(similarity(b, a), expected);
    const SimilarityText preparedA(a);
    const SimilarityText preparedB(b);
    QCOMPARE(similarity(preparedA, preparedB), expected);
    QCOMPARE(similarity(preparedB, preparedA), expected);
    WordNumbers numbers;
    const NumberedText numberedA(a, &numbers);
    const NumberedText numberedB(b, &numbers);
    QCOMPARE(similarityAbove(numberedA, numberedB, 0.0), expected);
    QCOMPARE(similarityAbove(numberedB, numberedA, expected), expected);
}

// An edited paragraph at the same place keeps its predecessor (Modified) exactly when the score
// is above 0.6; otherwise it is new.
void TestSimilarityBoundaries::versionMatching()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(double, expected);
    QVERIFY(comparable(a, b));
    const QString carriedOver = QStringLiteral("%1:0").arg(int(SegmentChange::Modified));
    const QString unmatched = QStringLiteral("%1:-1").arg(int(SegmentChange::New));
    const QString expectedMatch = expected > kModified ? carriedOver : unmatched;
    QCOMPARE(matchedAfter(a, b), expectedMatch);
    QCOMPARE(matchedAfter(b, a), expectedMatch);
}

// The memory holds one text; the other is looked up. In "de" and "fr" the index is read with the
// entry in it, in "it" the entry comes after the index was prepared.
void TestSimilarityBoundaries::memoryLookup()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(double, expected);
    QVERIFY(comparable(a, b));
    QString error;
    const std::unique_ptr<Project> project =
        Project::create(TestSupport::tempProjectPath(QStringLiteral("boundaries")), QStringLiteral("boundaries"),
                        QStringLiteral("en"), &error);
    QVERIFY2(project, qPrintable(error));
    QVERIFY(project->upsertTm(a, QStringLiteral("de"), QStringLiteral("target of a")));
    QVERIFY(project->upsertTm(b, QStringLiteral("fr"), QStringLiteral("target of b")));
    QVERIFY(project->tmMatches(b, QStringLiteral("it"), kModified, 5).isEmpty());
    QVERIFY(project->upsertTm(a, QStringLiteral("it"), QStringLiteral("later target of a")));

    const QString inDe = indexAgainstScan(*project, QStringLiteral("de"), b, expected);
    QVERIFY2(inDe.isEmpty(), qPrintable(inDe));
    const QString inFr = indexAgainstScan(*project, QStringLiteral("fr"), a, expected);
    QVERIFY2(inFr.isEmpty(), qPrintable(inFr));
    const QString inIt = indexAgainstScan(*project, QStringLiteral("it"), b, expected);
    QVERIFY2(inIt.isEmpty(), qPrintable(inIt));
}

MARLOVEX_TEST_MAIN(TestSimilarityBoundaries)

#include "tst_similarityboundaries.moc"

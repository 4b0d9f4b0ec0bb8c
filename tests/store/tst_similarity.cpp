/*
 * Pins down a score between 0 and 1 for how alike two texts are, on hand-worked pairs and on
 * random ones. The expected score is 1 minus an edit distance divided by the longer length,
 * counted in tokens or in lower-cased code units, with 0.99 as the ceiling for texts that differ.
 * The rows of score_data() feed score(), which tries each pair in both orders, while the random
 * test works out its expectation with referenceDistance().
 */
#include "Similarity.h"

#include "TestSupport.h"

#include <QApplication>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <vector>

using namespace Marlovex;

namespace {

QString repeated(const QString& piece, int count)
{
    QString result;
    for (int i = 0; i < count; ++i)
        result += piece;
    return result;
}

// Straight textbook table, without any shortcut.
template<typename Sequence>
int referenceDistance(const Sequence& a, const Sequence& b)
{
    // Cell (i, j) holds the distance between the first i elements of a and the first j of b, hence
    // one extra row and column for the empty prefix.
    std::vector<std::vector<int>> table(size_t(a.size()) + 1, std::vector<int>(size_t(b.size()) + 1));
    for (qsizetype i = 0; i <= a.size(); ++i)
        table[size_t(i)][0] = int(i);
    for (qsizetype j = 0; j <= b.size(); ++j)
        table[0][size_t(j)] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        for (qsizetype j = 1; j <= b.size(); ++j) {
            // Elements are UTF-16 code units for a QString and whole tokens for a QStringList. For
            // "cat" and "cut" the middle pair costs 1, and so the last cell ends at 1.
            const int cost = a.at(i - 1) == b.at(j - 1) ? 0 : 1;
            table[size_t(i)][size_t(j)] = std::min({table[size_t(i) - 1][size_t(j)] + 1,
                                                    table[size_t(i)][size_t(j) - 1] + 1,
                                                    table[size_t(i) - 1][size_t(j) - 1] + cost});
        }
    }
    return table[size_t(a.size())][size_t(b.size())];
}

} // namespace

class TestSimilarity : public QObject
{
    Q_OBJECT

private slots:
    void score_data();
    void score();
    void preparation();
    void matchesPlainTableOnRandomTexts();
};

void TestSimilarity::score_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<double>("expected");

    QTest::newRow("both empty") << QString() << QString() << 1.0;
    QTest::newRow("empty and text") << QString() << QStringLiteral("text") << 0.0;
    QTest::newRow("identical") << QStringLiteral("Same words here.") << QStringLiteral("Same words here.") << 1.0;
    // Lower-casing leaves a distance of 0, which would give 1.0; the ceiling keeps that value for
    // equal texts.
    QTest::newRow("case only, characters") << QStringLiteral("Hello") << QStringLiteral("hello") << 0.99;
    QTest::newRow("case only, tokens") << QStringLiteral("The Quick Brown Fox")
                                       << QStringLiteral("the quick brown fox") << 0.99;
    QTest::newRow("punctuation only") << QStringLiteral("Close the door now")
                                      << QStringLiteral("Close the door now.") << 0.99;
    QTest::newRow("spacing only") << QStringLiteral("one two three") << QStringLiteral("one  two\tthree") << 0.99;
    QTest::newRow("cat cut") << QStringLiteral("cat") << QStringLiteral("cut") << 1.0 - 1.0 / 3.0;
    QTest::newRow("one token substituted") << QStringLiteral("red green blue")
                                           << QStringLiteral("red green yellow") << 1.0 - 1.0 / 3.0;
    // "alpha" plus 250 times " be" has 755 code units: compared character by character.
    QTest::newRow("word against sentence, characters")
        << QStringLiteral("alpha") << QStringLiteral("alpha") + repeated(QStringLiteral(" be"), 250)
        << 1.0 - 750.0 / 755.0;
    // With 300 repeats the sentence has 905 code units: compared word by word.
    QTest::newRow("word against long sentence, tokens")
        << QStringLiteral("alpha") << QStringLiteral("alpha") + repeated(QStringLiteral(" be"), 300)
        << 1.0 - 300.0 / 301.0;
    QTest::newRow("punctuation without tokens") << QStringLiteral("...") << QStringLiteral("!!!") << 0.0;
    // Compared by characters, one extra dot in 802 would reach the ceiling of 0.99. The expected 0
    // requires long texts without tokens to count as unlike.
    QTest::newRow("long text without tokens")
        << repeated(QStringLiteral("."), 801) << repeated(QStringLiteral("."), 802) << 0.0;
    QTest::newRow("long text without tokens against a word")
        << repeated(QStringLiteral("."), 801) << QStringLiteral("x") << 0.0;
    // One substitution in 800 code units gives 0.99875, cut to 0.99. Compared as tokens, the two
    // single words would score 0, so this row also fixes characters as the unit at this length.
    QTest::newRow("near identical capped, characters")
        << QStringLiteral("ab") + repeated(QStringLiteral("x"), 798)
        << QStringLiteral("ac") + repeated(QStringLiteral("x"), 798) << 0.99;
    QTest::newRow("near identical capped, tokens")
        << repeated(QStringLiteral("w "), 199) + QStringLiteral("end")
        << repeated(QStringLiteral("w "), 199) + QStringLiteral("stop") << 0.99;
    QTest::newRow("nothing in common") << QStringLiteral("abc") << QStringLiteral("xyzuvw") << 0.0;
    // Each emoji is a surrogate pair, so both texts have three code units and only the last
    // differs. Counting characters would give 1 - 1/2 instead.
    QTest::newRow("code units, not characters")
        << QString::fromUtf8("a\xF0\x9F\x98\x80") << QString::fromUtf8("a\xF0\x9F\x98\x81") << 1.0 - 1.0 / 3.0;
    QTest::newRow("prefix and suffix shared, tokens")
        << QStringLiteral("one two three four five six") << QStringLiteral("one two zwei drei five six")
        << 1.0 - 2.0 / 6.0;
    QTest::newRow("tokens inserted") << QStringLiteral("one two three")
                                     << QStringLiteral("one two and a three") << 1.0 - 2.0 / 5.0;
}

void TestSimilarity::score()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(double, expected);

    const SimilarityText preparedA(a);
    const SimilarityText preparedB(b);
    QCOMPARE(similarity(preparedA, preparedB), expected);
    QCOMPARE(similarity(preparedB, preparedA), expected);
    QCOMPARE(similarity(a, b), expected);
    QCOMPARE(similarity(b, a), expected);
}

void TestSimilarity::preparation()
{
    const SimilarityText prepared(QStringLiteral("Ünïcode—Straße, 42 fois; x_y"));
    QCOMPARE(prepared.text, QStringLiteral("Ünïcode—Straße, 42 fois; x_y"));
    QCOMPARE(prepared.lower, QStringLiteral("ünïcode—straße, 42 fois; x_y"));
    // Tokens are lower-cased and in text order; the dash and the underscore separate them,
    // accented letters do not.
    QCOMPARE(prepared.tokens, (QStringList{"ünïcode", "straße", "42", "fois", "x", "y"}));
    QVERIFY(SimilarityText(QStringLiteral(" ,;")).tokens.isEmpty());
}

// Stripping shared ends, numbering tokens and reusing rows must not change any result: compare with
// the plain table on many short texts over a small alphabet, where shared ends and repeats are frequent.
void TestSimilarity::matchesPlainTableOnRandomTexts()
{
    // The fixed seed repeats the same texts on each run, so a failing pair can be reproduced.
    QRandomGenerator random(20261219);
    const QString alphabet = QStringLiteral("abAB  ");
    const auto randomText = [&] {
        QString text;
        const int length = int(random.bounded(1, 16));
        for (int i = 0; i < length; ++i)
            text += alphabet.at(int(random.bounded(int(alphabet.size()))));
        return text;
    };
    for (int round = 0; round < 3000; ++round) {
        // The leading letter gives each text at least one token and one code unit, so neither
        // divisor below can be 0.
        const QString a = QStringLiteral("x") + randomText();
        const QString b = QStringLiteral("x") + randomText();
        // Equal texts score 1.0, above the ceiling applied to the expectation below.
        if (a == b)
            continue;
        const SimilarityText pa(a);
        const SimilarityText pb(b);
        double expected = 0.0;
        // Tokens are the unit when both texts have at least three. "x a b" against "x a A b" is
        // one insertion over 4 tokens, 0.75; with two tokens or fewer on either side, code units
        // are compared.
        if (pa.tokens.size() > 2 && pb.tokens.size() > 2) {
            const double longest = double(std::max(pa.tokens.size(), pb.tokens.size()));
            expected = 1.0 - referenceDistance(pa.tokens, pb.tokens) / longest;
        } else {
            const double longest = double(std::max(pa.lower.size(), pb.lower.size()));
            expected = 1.0 - referenceDistance(pa.lower, pb.lower) / longest;
        }
        expected = std::min(0.99, expected);
        // qFuzzyCompare() is relative to the smaller value and would reject rounding noise next to
        // 0; adding 1.0 to both sides avoids that.
        QVERIFY2(qFuzzyCompare(1.0 + similarity(pa, pb), 1.0 + expected), qPrintable(a + QLatin1Char('|') + b));
    }
}

MARLOVEX_TEST_MAIN(TestSimilarity)
#include "tst_similarity.moc"

#include "Similarity.h"

#include "TestSupport.h"

#include <QCoreApplication>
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
    std::vector<std::vector<int>> table(size_t(a.size()) + 1, std::vector<int>(size_t(b.size()) + 1));
    for (qsizetype i = 0; i <= a.size(); ++i)
        table[size_t(i)][0] = int(i);
    for (qsizetype j = 0; j <= b.size(); ++j)
        table[0][size_t(j)] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int cost = a.at(i - 1) == b.at(j - 1) ? 0 : 1;
            table[size_t(i)][size_t(j)] = std::min({table[size_t(i) - 1][size_t(j)] + 1,
                                                    table[size_t(i)][size_t(j) - 1] + 1,
                                                    table[size_t(i) - 1][size_t(j) - 1] + cost});
        }
    }
    return table[size_t(a.size())][size_t(b.size())];
}

// The words w<first>, w<first + 1>, ... joined by blanks: every word occurs once.
QStringList distinctWords(int first, int count, const QString& stem = QStringLiteral("w"))
{
    QStringList result;
    result.reserve(count);
    for (int i = 0; i < count; ++i)
        result << stem + QString::number(first + i);
    return result;
}

// Replaces count words from position at by words that occur nowhere else.
void replaceWords(QStringList& words, int at, int count, const QString& stem)
{
    for (int i = 0; i < count; ++i)
        words[at + i] = stem + QString::number(i);
}

// The score as the plain table gives it, for a pair that is not identical.
double referenceScore(const QString& a, const QString& b)
{
    const SimilarityText pa(a);
    const SimilarityText pb(b);
    const bool fewTokens = pa.tokens.size() <= 2 || pb.tokens.size() <= 2;
    double score = 0.0;
    if (fewTokens && a.size() <= 800 && b.size() <= 800) {
        const double longest = double(std::max(pa.lower.size(), pb.lower.size()));
        score = 1.0 - referenceDistance(pa.lower, pb.lower) / longest;
    } else {
        const double longest = double(std::max(pa.tokens.size(), pb.tokens.size()));
        score = 1.0 - referenceDistance(pa.tokens, pb.tokens) / longest;
    }
    return std::min(0.99, std::max(0.0, score));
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
    void longTextsEditedAtBothEnds_data();
    void longTextsEditedAtBothEnds();
    void matchesPlainTableOnLongEditedTexts();
};

void TestSimilarity::score_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<double>("expected");

    QTest::newRow("both empty") << QString() << QString() << 1.0;
    QTest::newRow("empty and text") << QString() << QStringLiteral("text") << 0.0;
    QTest::newRow("identical") << QStringLiteral("Same words here.") << QStringLiteral("Same words here.") << 1.0;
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
    QTest::newRow("long text without tokens")
        << repeated(QStringLiteral("."), 801) << repeated(QStringLiteral("."), 802) << 0.0;
    QTest::newRow("long text without tokens against a word")
        << repeated(QStringLiteral("."), 801) << QStringLiteral("x") << 0.0;
    QTest::newRow("near identical capped, characters")
        << QStringLiteral("ab") + repeated(QStringLiteral("x"), 798)
        << QStringLiteral("ac") + repeated(QStringLiteral("x"), 798) << 0.99;
    QTest::newRow("near identical capped, tokens")
        << repeated(QStringLiteral("w "), 199) + QStringLiteral("end")
        << repeated(QStringLiteral("w "), 199) + QStringLiteral("stop") << 0.99;
    QTest::newRow("nothing in common") << QStringLiteral("abc") << QStringLiteral("xyzuvw") << 0.0;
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
    QCOMPARE(prepared.tokens, (QStringList{"ünïcode", "straße", "42", "fois", "x", "y"}));
    QVERIFY(SimilarityText(QStringLiteral(" ,;")).tokens.isEmpty());
}

// Stripping shared ends, numbering tokens and reusing rows must not change any result: compare with
// the plain table on many short texts over a small alphabet, where shared ends and repeats are frequent.
void TestSimilarity::matchesPlainTableOnRandomTexts()
{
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
        const QString a = QStringLiteral("x") + randomText();
        const QString b = QStringLiteral("x") + randomText();
        if (a == b)
            continue;
        const SimilarityText pa(a);
        const SimilarityText pb(b);
        double expected = 0.0;
        if (pa.tokens.size() > 2 && pb.tokens.size() > 2) {
            const double longest = double(std::max(pa.tokens.size(), pb.tokens.size()));
            expected = 1.0 - referenceDistance(pa.tokens, pb.tokens) / longest;
        } else {
            const double longest = double(std::max(pa.lower.size(), pb.lower.size()));
            expected = 1.0 - referenceDistance(pa.lower, pb.lower) / longest;
        }
        expected = std::min(0.99, expected);
        QVERIFY2(qFuzzyCompare(1.0 + similarity(pa, pb), 1.0 + expected), qPrintable(a + QLatin1Char('|') + b));
    }
}

// Texts of distinct words edited by replacing, inserting and dropping words that occur nowhere
// else: the distance is the number of words touched. Pairs small enough are also checked against
// the plain table, which shows that the known value is right.
void TestSimilarity::longTextsEditedAtBothEnds_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<double>("expected");

    {
        const QStringList before = distinctWords(0, 2000);
        QStringList after = before;
        replaceWords(after, 0, 10, QStringLiteral("start"));
        replaceWords(after, 995, 10, QStringLiteral("middle"));
        replaceWords(after, 1990, 10, QStringLiteral("end"));
        QTest::newRow("2,000 words, ten replaced at each end and in the middle")
            << before.join(' ') << after.join(' ') << 1.0 - 30.0 / 2000.0;
    }
    {
        const QStringList before = distinctWords(0, 5000);
        QStringList after = distinctWords(0, 40, QStringLiteral("new")) + before.mid(0, 4970);
        replaceWords(after, 2500, 20, QStringLiteral("middle"));
        QTest::newRow("5,000 words, 40 inserted before, 30 dropped after, 20 replaced inside")
            << before.join(' ') << after.join(' ') << 1.0 - 90.0 / 5010.0;
    }
    {
        const QStringList before = distinctWords(0, 3000);
        QStringList after = before;
        for (int i = 0; i < 3000; i += 50)
            after[i] = QStringLiteral("changed") + QString::number(i);
        after.last() = QStringLiteral("last");
        QTest::newRow("3,000 words, every 50th and the last replaced")
            << before.join(' ') << after.join(' ') << 1.0 - 61.0 / 3000.0;
    }
    {
        // Moving one word from the front to the back of a repeating text costs two edits.
        QString before;
        QString after;
        for (int i = 0; i < 50; ++i) {
            before += QStringLiteral("ab cd ef ");
            after += QStringLiteral("cd ef ab ");
        }
        QTest::newRow("repeating words shifted by one") << before << after << 1.0 - 2.0 / 150.0;
    }
    {
        QString before;
        for (int i = 0; before.size() < 790; ++i)
            before += QChar(u'a' + (i * 7 + i / 26) % 26);
        QString after = before;
        after.replace(0, 5, QStringLiteral("01234"));
        after.replace(390, 5, QStringLiteral("56789"));
        after.replace(785, 5, QStringLiteral("01234"));
        QTest::newRow("790 characters, five replaced at each end and in the middle")
            << before << after << 1.0 - 15.0 / 790.0;
        QTest::newRow("790 characters, eight inserted before, eight dropped after")
            << before << QStringLiteral("01234567") + before.left(782) << 1.0 - 16.0 / 790.0;
    }
    {
        const QStringList before = distinctWords(0, 200000);
        QStringList after = before;
        replaceWords(after, 0, 1000, QStringLiteral("start"));
        replaceWords(after, 100000, 500, QStringLiteral("middle"));
        replaceWords(after, 199000, 1000, QStringLiteral("end"));
        QTest::newRow("200,000 words, 2,500 replaced at both ends and in the middle")
            << before.join(' ') << after.join(' ') << 1.0 - 2500.0 / 200000.0;
        after = before;
        after.first() = QStringLiteral("Anfang");
        after[100000] = QStringLiteral("Mitte");
        after.last() = QStringLiteral("Ende");
        QTest::newRow("200,000 words, first, middle and last replaced")
            << before.join(' ') << after.join(' ') << 0.99;
    }
}

void TestSimilarity::longTextsEditedAtBothEnds()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(double, expected);

    QCOMPARE(similarity(SimilarityText(a), SimilarityText(b)), expected);
    QCOMPARE(similarity(b, a), expected);
    if (a.size() + b.size() < 80000)
        QCOMPARE(referenceScore(a, b), expected);
}

// Random long texts over a small vocabulary, so that equal words are everywhere, each edited at
// both ends and in a random number of other places: every score is the plain table's.
void TestSimilarity::matchesPlainTableOnLongEditedTexts()
{
    QRandomGenerator random(20261220);
    const QStringList vocabulary{"the", "a", "of", "and", "to", "in", "is", "it", "that", "was", "for", "on"};
    const auto randomWord = [&] { return vocabulary.at(int(random.bounded(int(vocabulary.size())))); };
    const auto edited = [&](QStringList words, int edits) {
        const auto editAt = [&](int at) {
            switch (random.bounded(3)) {
            case 0:
                words[at] = randomWord() + QStringLiteral("x");
                break;
            case 1:
                words.insert(at, randomWord());
                break;
            default:
                if (words.size() > 1)
                    words.removeAt(at);
            }
        };
        editAt(0);
        for (int e = 0; e < edits; ++e)
            editAt(int(random.bounded(int(words.size()))));
        editAt(int(words.size()) - 1);
        return words;
    };
    for (int round = 0; round < 40; ++round) {
        const bool characters = round % 4 == 3;
        QStringList words;
        if (characters) {
            // One long word: scored character by character.
            QString word;
            const int length = int(random.bounded(300, 790));
            for (int i = 0; i < length; ++i)
                word += QChar(u'a' + random.bounded(3));
            words = word.split(QString(), Qt::SkipEmptyParts);
        } else {
            const int count = int(random.bounded(300, 1500));
            for (int i = 0; i < count; ++i)
                words << randomWord();
        }
        const int edits = int(random.bounded(0, 60));
        const QString separator = characters ? QString() : QStringLiteral(" ");
        const QString a = words.join(separator);
        const QString b = edited(words, edits).join(separator);
        if (a == b || (characters && b.size() > 800))
            continue;
        const double expected = referenceScore(a, b);
        QVERIFY2(qFuzzyCompare(1.0 + similarity(a, b), 1.0 + expected),
                 qPrintable(QStringLiteral("round %1: %2 against %3").arg(round).arg(similarity(a, b)).arg(expected)));
    }
}

MARLOVEX_TEST_MAIN(TestSimilarity)
#include "tst_similarity.moc"

#include "EditDistance.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <vector>

using namespace Marlovex;

namespace {

// Straight textbook table, without any shortcut.
int referenceDistance(const std::vector<int>& a, const std::vector<int>& b)
{
    std::vector<std::vector<int>> table(a.size() + 1, std::vector<int>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i)
        table[i][0] = int(i);
    for (size_t j = 0; j <= b.size(); ++j)
        table[0][j] = int(j);
    for (size_t i = 1; i <= a.size(); ++i) {
        for (size_t j = 1; j <= b.size(); ++j) {
            const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            table[i][j] = std::min({table[i - 1][j] + 1, table[i][j - 1] + 1, table[i - 1][j - 1] + cost});
        }
    }
    return table[a.size()][b.size()];
}

int bounded(const std::vector<int>& a, const std::vector<int>& b, int maxDistance)
{
    return boundedEditDistance(a.data(), int(a.size()), b.data(), int(b.size()), maxDistance);
}

} // namespace

class TestEditDistance : public QObject
{
    Q_OBJECT

private slots:
    void knownDistances_data();
    void knownDistances();
    void matchesPlainTableUnderEveryBound();
};

void TestEditDistance::knownDistances_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("maxDistance");
    QTest::addColumn<int>("expected");

    QTest::newRow("both empty") << "" << "" << 0 << 0;
    QTest::newRow("one empty") << "" << "abc" << 5 << 3;
    QTest::newRow("one empty, bound below") << "abc" << "" << 2 << 3;
    QTest::newRow("kitten sitting") << "kitten" << "sitting" << 10 << 3;
    QTest::newRow("kitten sitting, bound exactly") << "kitten" << "sitting" << 3 << 3;
    QTest::newRow("kitten sitting, bound one less") << "kitten" << "sitting" << 2 << 3;
    QTest::newRow("negative bound") << "a" << "a" << -1 << 0;
    QTest::newRow("identical under bound 0") << "same" << "same" << 0 << 0;
    QTest::newRow("one substitution under bound 0") << "same" << "sane" << 0 << 1;
    QTest::newRow("edited at both ends") << "xabcdefghy" << "zabcdefghw" << 5 << 2;
    QTest::newRow("short against long") << "ab" << "xxxxxxxxxxxxxxxxxxab" << 100 << 18;
    QTest::newRow("nothing in common") << "abcd" << "wxyz" << 100 << 4;
    QTest::newRow("length difference beyond the bound") << "a" << "abcdef" << 4 << 5;
}

void TestEditDistance::knownDistances()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, maxDistance);
    QFETCH(int, expected);

    QCOMPARE(boundedEditDistance(a.utf16(), int(a.size()), b.utf16(), int(b.size()), maxDistance), expected);
    QCOMPARE(boundedEditDistance(b.utf16(), int(b.size()), a.utf16(), int(a.size()), maxDistance), expected);
}

// Random pairs, many sharing long runs and edited anywhere, under bounds from below to above the
// distance: the result is the distance when it is within the bound, else the bound plus one.
void TestEditDistance::matchesPlainTableUnderEveryBound()
{
    QRandomGenerator random(20261221);
    for (int round = 0; round < 4000; ++round) {
        const int alphabet = int(random.bounded(1, 6));
        std::vector<int> a(size_t(random.bounded(0, round % 10 == 0 ? 400 : 40)));
        for (int& element : a)
            element = int(random.bounded(alphabet));
        std::vector<int> b = a;
        const int edits = int(random.bounded(0, 12));
        for (int e = 0; e < edits; ++e) {
            const size_t at = b.empty() ? 0 : size_t(random.bounded(int(b.size()) + 1));
            switch (random.bounded(3)) {
            case 0:
                if (at < b.size())
                    b[at] = int(random.bounded(alphabet + 1));
                break;
            case 1:
                b.insert(b.begin() + qsizetype(at), int(random.bounded(alphabet + 1)));
                break;
            default:
                if (at < b.size())
                    b.erase(b.begin() + qsizetype(at));
            }
        }
        if (round % 7 == 0)
            b.resize(size_t(random.bounded(0, 40)), 1);
        const int distance = referenceDistance(a, b);
        for (const int maxDistance : {distance - 2, distance - 1, distance, distance + 1, distance + 10,
                                      int(std::max(a.size(), b.size())), int(a.size() + b.size()) + 5}) {
            if (maxDistance < 0)
                continue;
            const int expected = std::min(distance, maxDistance + 1);
            QVERIFY2(bounded(a, b, maxDistance) == expected && bounded(b, a, maxDistance) == expected,
                     qPrintable(QStringLiteral("round %1, bound %2: %3 and %4, expected %5")
                                    .arg(round)
                                    .arg(maxDistance)
                                    .arg(bounded(a, b, maxDistance))
                                    .arg(bounded(b, a, maxDistance))
                                    .arg(expected)));
        }
    }
}

MARLOVEX_TEST_MAIN(TestEditDistance)
#include "tst_editdistance.moc"

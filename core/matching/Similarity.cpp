#include "Similarity.h"

#include "EditDistance.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace Marlovex {

namespace {

constexpr int kCharModeMaxLength = 800;
constexpr int kCharModeMaxTokens = 2;
constexpr double kMaxInexactScore = 0.99;

// The plain Levenshtein distance: with the bound at the longer length nothing is cut off.
template<typename T>
int editDistance(const T* a, int lengthA, const T* b, int lengthB)
{
    return boundedEditDistance(a, lengthA, b, lengthB, std::max(lengthA, lengthB));
}

int characterDistance(const QString& a, const QString& b)
{
    return editDistance(a.utf16(), int(a.size()), b.utf16(), int(b.size()));
}

// Tokens are numbered so that the table compares integers instead of strings; only the part
// between the common prefix and suffix needs numbers at all.
int tokenDistance(const QStringList& a, const QStringList& b)
{
    qsizetype begin = 0;
    qsizetype endA = a.size();
    qsizetype endB = b.size();
    while (begin < endA && begin < endB && a.at(begin) == b.at(begin))
        ++begin;
    while (endA > begin && endB > begin && a.at(endA - 1) == b.at(endB - 1)) {
        --endA;
        --endB;
    }

    QHash<QString, int> numbers;
    const auto numbered = [&numbers](const QStringList& tokens, qsizetype from, qsizetype to) {
        std::vector<int> result;
        result.reserve(size_t(to - from));
        for (qsizetype i = from; i < to; ++i) {
            auto it = numbers.find(tokens.at(i));
            if (it == numbers.end())
                it = numbers.insert(tokens.at(i), int(numbers.size()));
            result.push_back(it.value());
        }
        return result;
    };
    const std::vector<int> middleA = numbered(a, begin, endA);
    const std::vector<int> middleB = numbered(b, begin, endB);
    return editDistance(middleA.data(), int(middleA.size()), middleB.data(), int(middleB.size()));
}

} // namespace

SimilarityText::SimilarityText(const QString& text)
    : text(text)
    , lower(text.toLower())
{
    static const QRegularExpression sep(QStringLiteral("[^\\p{L}\\p{N}]+"));
    tokens = lower.split(sep, Qt::SkipEmptyParts);
}

double similarity(const SimilarityText& a, const SimilarityText& b)
{
    if (b.text.isEmpty())
        return a.text.isEmpty() ? 1.0 : 0.0;
    if (a.text.isEmpty())
        return 0.0;
    if (a.text == b.text)
        return 1.0;

    double score = 0.0;
    const bool fewTokens = a.tokens.size() <= kCharModeMaxTokens || b.tokens.size() <= kCharModeMaxTokens;
    if (fewTokens && a.text.size() <= kCharModeMaxLength && b.text.size() <= kCharModeMaxLength) {
        const qsizetype longest = std::max(a.lower.size(), b.lower.size());
        if (longest == 0)
            return 0.0;
        score = 1.0 - double(characterDistance(a.lower, b.lower)) / double(longest);
    } else {
        if (a.tokens.isEmpty() || b.tokens.isEmpty())
            return 0.0;
        const qsizetype longest = std::max(a.tokens.size(), b.tokens.size());
        score = 1.0 - double(tokenDistance(a.tokens, b.tokens)) / double(longest);
    }
    return std::min(kMaxInexactScore, std::max(0.0, score));
}

double similarity(const QString& a, const QString& b)
{
    if (b.isEmpty())
        return a.isEmpty() ? 1.0 : 0.0;
    if (a.isEmpty())
        return 0.0;
    if (a == b)
        return 1.0;
    return similarity(SimilarityText(a), SimilarityText(b));
}

} // namespace Marlovex

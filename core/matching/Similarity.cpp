/*
 * Splits texts into lower-case words and scores pairs of texts from 0 to 1. The string form of
 * similarity() settles trivial pairs, then prepares both texts for the other form, whose
 * scoreAbove() call picks character or word mode; word mode comes back here to tokenDistance().
 * SimilarityText keeps its words as strings, numbered afresh for each pair, while NumberedText
 * numbers them once through a table that the caller shares between texts.
 */
#include "Similarity.h"

#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace Marlovex {

using namespace SimilarityRule;

namespace {

const char16_t* unitsOf(const QString& text)
{
    return reinterpret_cast<const char16_t*>(text.utf16());
}

bool isAsciiText(const QString& text)
{
    const char16_t* data = unitsOf(text);
    return std::all_of(data, data + text.size(), [](char16_t c) { return c < 0x80; });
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
    // Stopping at begin keeps a word from being matched twice: for "a a" against "a" the prefix
    // takes one word, this loop stops at once and the distance is 1.
    while (endA > begin && endB > begin && a.at(endA - 1) == b.at(endB - 1)) {
        --endA;
        --endB;
    }

    // Both lists go through this one table, so equal words get equal numbers: "the red car"
    // against "the blue car" leaves red = 0 and blue = 1, distance 1, score 1 - 1/3.
    WordNumbers numbers;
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
    const int lengthA = int(middleA.size());
    const int lengthB = int(middleB.size());
    // With the bound at the longer length nothing is cut off.
    return boundedEditDistance(middleA.data(), lengthA, middleB.data(), lengthB, std::max(lengthA, lengthB));
}

} // namespace

QStringList similarityTokens(const QString& lower)
{
    if (!isAsciiText(lower)) {
        static const QRegularExpression sep(QStringLiteral("[^\\p{L}\\p{N}]+"));
        // Without SkipEmptyParts, punctuation at either end would add an empty word and change the
        // word count.
        return lower.split(sep, Qt::SkipEmptyParts);
    }
    QStringList result;
    forEachAsciiWord(unitsOf(lower), lower.size(),
                     [&](qsizetype begin, qsizetype end) { result.append(lower.mid(begin, end - begin)); });
    return result;
}

SimilarityText::SimilarityText(const QString& text)
    : text(text)
    , lower(text.toLower())
    , tokens(similarityTokens(lower))
{
}

double similarity(const SimilarityText& a, const SimilarityText& b)
{
    return scoreAbove(a, b, 0.0, [&a, &b] {
        // Long texts of punctuation alone get here; without this check two empty lists would
        // divide 0 by 0.
        if (a.tokens.isEmpty() || b.tokens.isEmpty())
            return 0.0;
        return scoreOfDistance(tokenDistance(a.tokens, b.tokens), int(std::max(a.tokens.size(), b.tokens.size())));
    });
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

NumberedText::NumberedText(const QString& text, WordNumbers* numbers)
    : text(text)
    , lower(text.toLower())
{
    const QStringList words = similarityTokens(lower);
    tokens.reserve(size_t(words.size()));
    for (const QString& word : words) {
        // Numbers compare only between texts that used the same table; a new word takes the
        // table's size before the insertion.
        auto it = numbers->constFind(word);
        if (it == numbers->constEnd())
            it = numbers->insert(word, int(numbers->size()));
        tokens.push_back(it.value());
    }
}

} // namespace Marlovex

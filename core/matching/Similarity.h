#pragma once

#include "EditDistance.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace Marlovex {

// The similarity rule, in code units of UTF-16. The words ("tokens") of a text are its lower-case
// form split at every run of characters that are neither letters nor digits. The score of a
// against b:
//  1. b empty: 1 when a is empty too, otherwise 0;
//  2. a empty: 0;
//  3. a equal to b: 1;
//  4. character mode, when one of the two has at most kCharModeMaxTokens words and both have at
//     most kCharModeMaxLength code units: 1 - (edit distance of the lower-case texts) / (length
//     of the longer lower-case text);
//  5. otherwise word mode: 0 when either text has no words, else 1 - (edit distance of the word
//     sequences) / (number of words of the longer one);
//  6. the score of 4 or 5 clamped to [0, kMaxInexactScore].
// Everything that scores texts (similarity() below, the version matcher, the memory's candidate
// index) takes the numbers, the word splitter, the mode decision and the scoring from here.
namespace SimilarityRule {

constexpr int kCharModeMaxLength = 800;
constexpr int kCharModeMaxTokens = 2;
constexpr double kMaxInexactScore = 0.99;

// Whether a text of this length can take part in character mode.
constexpr bool shortEnoughForCharacters(qsizetype length)
{
    return length <= kCharModeMaxLength;
}

// Whether a text with this many words puts a pair of short texts in character mode.
constexpr bool fewWordsForCharacters(qsizetype tokens)
{
    return tokens <= kCharModeMaxTokens;
}

// Step 4's condition, from the texts' lengths (not those of their lower-case forms) and words.
constexpr bool characterMode(qsizetype lengthA, qsizetype tokensA, qsizetype lengthB, qsizetype tokensB)
{
    return (fewWordsForCharacters(tokensA) || fewWordsForCharacters(tokensB)) && shortEnoughForCharacters(lengthA)
        && shortEnoughForCharacters(lengthB);
}

// Steps 4 to 6 from an edit distance between sequences whose longer one has longest elements.
inline double scoreOfDistance(int distance, int longest)
{
    const double score = 1.0 - double(distance) / double(longest);
    return std::min(kMaxInexactScore, std::max(0.0, score));
}

// The score of two sequences compared element by element (the lower-case texts in character
// mode, the words in word mode) when their distance is at most allowance; otherwise 0. An empty
// sequence scores 0.
template<typename T>
inline double sequenceScoreWithin(const T* a, int lengthA, const T* b, int lengthB, int allowance)
{
    if (lengthA == 0 || lengthB == 0)
        return 0.0;
    const int distance = boundedEditDistance(a, lengthA, b, lengthB, allowance);
    if (distance > allowance)
        return 0.0;
    return scoreOfDistance(distance, std::max(lengthA, lengthB));
}

// The same score when it is at least floor; otherwise some value below floor (0 when floor is
// above 0, which is the only case in which the score can be cut short).
template<typename T>
inline double sequenceScoreAbove(const T* a, int lengthA, const T* b, int lengthB, double floor)
{
    return sequenceScoreWithin(a, lengthA, b, lengthB, distanceAllowance(floor, std::max(lengthA, lengthB)));
}

// Steps 1 to 6 for two prepared texts (each with its text, lower-case form and words): the score
// when it is at least floor, otherwise some value below floor. wordScore() gives steps 5 and 6
// for the two texts' words.
template<typename Text, typename WordScore>
inline double scoreAbove(const Text& a, const Text& b, double floor, const WordScore& wordScore)
{
    if (b.text.isEmpty())
        return a.text.isEmpty() ? 1.0 : 0.0;
    if (a.text.isEmpty())
        return 0.0;
    if (a.text == b.text)
        return 1.0;
    if (characterMode(a.text.size(), qsizetype(a.tokens.size()), b.text.size(), qsizetype(b.tokens.size())))
        return sequenceScoreAbove(reinterpret_cast<const char16_t*>(a.lower.utf16()), int(a.lower.size()),
                                  reinterpret_cast<const char16_t*>(b.lower.utf16()), int(b.lower.size()), floor);
    return wordScore();
}

// The word characters below 0x80: the ASCII letters and digits.
constexpr bool isAsciiWordCharacter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

// Calls word(begin, end) for every word of an ASCII text, in order: the splitter's quick path.
template<typename Char, typename Word>
inline void forEachAsciiWord(const Char* text, qsizetype length, const Word& word)
{
    qsizetype begin = -1;
    for (qsizetype i = 0; i <= length; ++i) {
        const bool inWord = i < length && isAsciiWordCharacter(char16_t(text[i]));
        if (inWord && begin < 0) {
            begin = i;
        } else if (!inWord && begin >= 0) {
            word(begin, i);
            begin = -1;
        }
    }
}

} // namespace SimilarityRule

// The words of a lower-case text as the rule splits it; quicker for ASCII text.
QStringList similarityTokens(const QString& lower);

// A text prepared once for scoring, so that one text can be scored against many others.
struct SimilarityText
{
    SimilarityText(const QString& text = QString());

    QString text;
    QString lower;
    QStringList tokens;
};

// How alike two texts are by the rule above: from 0 to 1, exactly 1 only for identical texts.
double similarity(const SimilarityText& a, const SimilarityText& b);
double similarity(const QString& a, const QString& b);

// Numbers for words, one per distinct word, shared by texts that are scored against each other.
using WordNumbers = QHash<QString, int>;

// A text prepared for many bounded scores, its words numbered so that they compare as numbers.
struct NumberedText
{
    NumberedText(const QString& text, WordNumbers* numbers);

    QString text;
    QString lower;
    std::vector<int> tokens;
};

// The similarity of a and b (numbered from the same table) when it is at least floor; otherwise
// some value below floor. Inline: the version matcher scores every pair of a location with it.
inline double similarityAbove(const NumberedText& a, const NumberedText& b, double floor)
{
    return SimilarityRule::scoreAbove(a, b, floor, [&a, &b, floor] {
        return SimilarityRule::sequenceScoreAbove(a.tokens.data(), int(a.tokens.size()), b.tokens.data(),
                                                  int(b.tokens.size()), floor);
    });
}

} // namespace Marlovex

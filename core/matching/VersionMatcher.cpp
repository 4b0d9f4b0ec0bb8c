#include "VersionMatcher.h"

#include "EditDistance.h"
#include "Similarity.h"
#include "TmCandidateIndex.h"

#include <QHash>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace Marlovex {

namespace {

constexpr double kModifiedThreshold = 0.6;
constexpr int kCharModeMaxLength = 800;
constexpr int kCharModeMaxTokens = 2;
constexpr double kMaxInexactScore = 0.99;

// Old segments by hash and location, and by hash alone.
using PlaceTable = QHash<std::pair<QByteArray, QString>, QList<int>>;
using TextTable = QHash<QByteArray, QList<int>>;

template<typename Table, typename Key>
int takeFirst(Table& table, const Key& key)
{
    const auto it = table.find(key);
    if (it == table.end() || it->isEmpty())
        return -1;
    return it->takeFirst();
}

// A source that shrank or grew beyond twice its length is treated as a different text.
bool comparableLengths(const QString& a, const QString& b)
{
    const qsizetype shorter = std::min(a.size(), b.size());
    const qsizetype longer = std::max(a.size(), b.size());
    return 2 * shorter >= longer;
}

// A source prepared for scoring, with its words numbered so that they compare as integers.
struct MatchText
{
    QString text;
    QString lower;
    std::vector<int> tokens;
};

using TokenNumbers = QHash<QString, int>;

MatchText prepareText(const QString& text, TokenNumbers* numbers)
{
    MatchText prepared{text, text.toLower(), {}};
    const QStringList words = similarityTokens(prepared.lower);
    prepared.tokens.reserve(size_t(words.size()));
    for (const QString& word : words) {
        auto it = numbers->constFind(word);
        if (it == numbers->constEnd())
            it = numbers->insert(word, int(numbers->size()));
        prepared.tokens.push_back(it.value());
    }
    return prepared;
}

// The similarity of a and b when it is above floor; otherwise some value not above floor.
double scoreAbove(const MatchText& a, const MatchText& b, double floor)
{
    if (b.text.isEmpty())
        return a.text.isEmpty() ? 1.0 : 0.0;
    if (a.text.isEmpty())
        return 0.0;
    if (a.text == b.text)
        return 1.0;
    const int tokensA = int(a.tokens.size());
    const int tokensB = int(b.tokens.size());
    const bool fewTokens = tokensA <= kCharModeMaxTokens || tokensB <= kCharModeMaxTokens;
    int distance = 0;
    int longest = 0;
    if (fewTokens && a.text.size() <= kCharModeMaxLength && b.text.size() <= kCharModeMaxLength) {
        longest = int(std::max(a.lower.size(), b.lower.size()));
        if (longest == 0)
            return 0.0;
        const int allowance = distanceAllowance(floor, longest);
        distance = boundedEditDistance(reinterpret_cast<const char16_t*>(a.lower.utf16()), int(a.lower.size()),
                                       reinterpret_cast<const char16_t*>(b.lower.utf16()), int(b.lower.size()),
                                       allowance);
        if (distance > allowance)
            return 0.0;
    } else {
        if (tokensA == 0 || tokensB == 0)
            return 0.0;
        longest = std::max(tokensA, tokensB);
        const int allowance = distanceAllowance(floor, longest);
        distance = boundedEditDistance(a.tokens.data(), tokensA, b.tokens.data(), tokensB, allowance);
        if (distance > allowance)
            return 0.0;
    }
    const double score = 1.0 - double(distance) / double(longest);
    return std::min(kMaxInexactScore, std::max(0.0, score));
}

} // namespace

QList<SegmentMatch> matchSegments(const QList<StoredSegment>& oldSegments, const QList<Segment>& newSegments,
                                  const QList<QByteArray>& newHashes, QList<char>* used)
{
    QList<SegmentMatch> matches(newSegments.size());
    used->fill(0, oldSegments.size());
    const auto hashOf = [&newHashes](qsizetype i) { return i < newHashes.size() ? newHashes.at(i) : QByteArray(); };

    PlaceTable samePlace;
    for (int k = 0; k < oldSegments.size(); ++k)
        samePlace[{oldSegments.at(k).hash, oldSegments.at(k).location}].append(k);
    for (qsizetype i = 0; i < newSegments.size(); ++i) {
        const int k = takeFirst(samePlace, std::pair(hashOf(i), newSegments.at(i).location));
        if (k < 0)
            continue;
        matches[i] = {k, SegmentChange::Unchanged};
        (*used)[k] = 1;
    }

    TextTable sameText;
    for (int k = 0; k < oldSegments.size(); ++k) {
        if (!used->at(k))
            sameText[oldSegments.at(k).hash].append(k);
    }
    for (qsizetype i = 0; i < newSegments.size(); ++i) {
        if (matches.at(i).oldIndex >= 0)
            continue;
        const int k = takeFirst(sameText, hashOf(i));
        if (k < 0)
            continue;
        matches[i] = {k, SegmentChange::Unchanged};
        (*used)[k] = 1;
    }

    // Third pass: only the free old segments of the same location are candidates, each text is
    // prepared once, and a pair is scored only as far as it could still beat the best so far.
    QHash<QString, std::vector<int>> freeByLocation;
    for (int k = 0; k < oldSegments.size(); ++k) {
        if (!used->at(k))
            freeByLocation[oldSegments.at(k).location].push_back(k);
    }
    if (freeByLocation.isEmpty())
        return matches;
    TokenNumbers numbers;
    std::vector<std::optional<MatchText>> preparedOld(size_t(oldSegments.size()));
    for (qsizetype i = 0; i < newSegments.size(); ++i) {
        if (matches.at(i).oldIndex >= 0)
            continue;
        const Segment& segment = newSegments.at(i);
        const auto group = freeByLocation.constFind(segment.location);
        if (group == freeByLocation.constEnd())
            continue;
        std::optional<MatchText> preparedNew;
        double bestScore = kModifiedThreshold;
        int bestIndex = -1;
        for (const int k : group.value()) {
            const StoredSegment& old = oldSegments.at(k);
            if (used->at(k) || !comparableLengths(old.source, segment.source))
                continue;
            if (!preparedNew)
                preparedNew.emplace(prepareText(segment.source, &numbers));
            std::optional<MatchText>& preparedOldText = preparedOld[size_t(k)];
            if (!preparedOldText)
                preparedOldText.emplace(prepareText(old.source, &numbers));
            const double score = scoreAbove(*preparedOldText, *preparedNew, bestScore);
            if (score > bestScore) {
                bestScore = score;
                bestIndex = k;
            }
        }
        if (bestIndex < 0)
            continue;
        matches[i] = {bestIndex, SegmentChange::Modified};
        (*used)[bestIndex] = 1;
    }
    return matches;
}

} // namespace Marlovex

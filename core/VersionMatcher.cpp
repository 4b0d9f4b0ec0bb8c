/*
 * Pairs the segments of a new version with stored old ones in three passes, from strict to loose:
 * same hash and location, same hash anywhere, then similar wording at the same location. The first
 * two give Unchanged, the last Modified. The used flags carry over from pass to pass, so an old
 * segment is paired at most once; a new segment without a partner keeps its default match.
 */
#include "VersionMatcher.h"

#include "Similarity.h"

#include <QHash>

#include <algorithm>
#include <optional>
#include <vector>

namespace Marlovex {

namespace {

constexpr double kModifiedThreshold = 0.6;

using IndexTable = QHash<QString, QList<int>>;

// Hands out the indices stored under a key in the order they were added and removes each, so
// repeated identical segments pair up first with first; -1 when none is left.
int takeFirst(IndexTable& table, const QString& key)
{
    const auto it = table.find(key);
    if (it == table.end() || it->isEmpty())
        return -1;
    return it->takeFirst();
}

// A source that shrank or grew beyond twice its length is treated as a different text.
bool comparableLengths(const QString& a, const QString& b)
{
    // With lengths 5 and 10, 2 * 5 >= 10 holds and the texts are compared; with 4 and 10 they are
    // not.
    const qsizetype shorter = std::min(a.size(), b.size());
    const qsizetype longer = std::max(a.size(), b.size());
    return 2 * shorter >= longer;
}

} // namespace

QList<SegmentMatch> matchSegments(const QList<StoredSegment>& oldSegments, const QList<Segment>& newSegments,
                                  const QList<QString>& newHashes, QList<char>* used)
{
    QList<SegmentMatch> matches(newSegments.size());
    used->fill(0, oldSegments.size());
    const auto hashOf = [&newHashes](qsizetype i) { return i < newHashes.size() ? newHashes.at(i) : QString(); };

    IndexTable samePlace;
    for (int k = 0; k < oldSegments.size(); ++k)
        samePlace[oldSegments.at(k).hash + QLatin1Char('|') + oldSegments.at(k).location].append(k);
    for (qsizetype i = 0; i < newSegments.size(); ++i) {
        const int k = takeFirst(samePlace, hashOf(i) + QLatin1Char('|') + newSegments.at(i).location);
        if (k < 0)
            continue;
        matches[i] = {k, SegmentChange::Unchanged};
        (*used)[k] = 1;
    }

    // Built only after the first pass has ended, so a moved text cannot take an old segment that
    // another new one matches in place.
    IndexTable sameText;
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

    std::vector<std::optional<SimilarityText>> preparedOld(size_t(oldSegments.size()));
    for (qsizetype i = 0; i < newSegments.size(); ++i) {
        if (matches.at(i).oldIndex >= 0)
            continue;
        const Segment& segment = newSegments.at(i);
        std::optional<SimilarityText> preparedNew;
        double bestScore = kModifiedThreshold;
        int bestIndex = -1;
        for (int k = 0; k < oldSegments.size(); ++k) {
            const StoredSegment& old = oldSegments.at(k);
            if (used->at(k) || old.location != segment.location || !comparableLengths(old.source, segment.source))
                continue;
            if (!preparedNew)
                preparedNew.emplace(segment.source);
            std::optional<SimilarityText>& preparedOldText = preparedOld[size_t(k)];
            if (!preparedOldText)
                preparedOldText.emplace(old.source);
            const double score = similarity(*preparedOldText, *preparedNew);
            // The strict comparison rejects a score of exactly 0.6 and, on a tie, keeps the old
            // segment with the lower index.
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

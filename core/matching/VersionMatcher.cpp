#include "VersionMatcher.h"

#include "Similarity.h"

#include <QHash>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace Marlovex {

namespace {

constexpr double kModifiedThreshold = 0.6;

// Old segments by hash and location (the first pass), or by hash alone (the second: the
// location left empty).
using IndexTable = QHash<std::pair<QByteArray, QString>, QList<int>>;

int takeFirst(IndexTable& table, const std::pair<QByteArray, QString>& key)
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

// Pairs the new segments with old ones of the same text whose key (the text alone, or the text
// at its location) is the same; the first two passes.
void matchUnchanged(const QList<StoredSegment>& oldSegments, const QList<Segment>& newSegments,
                    const QList<QByteArray>& newHashes, bool samePlace, QList<SegmentMatch>* matches,
                    QList<char>* used)
{
    const auto keyOf = [samePlace](const QByteArray& hash, const QString& location) {
        return std::pair(hash, samePlace ? location : QString());
    };
    IndexTable table;
    for (int k = 0; k < oldSegments.size(); ++k) {
        if (!used->at(k))
            table[keyOf(oldSegments.at(k).hash, oldSegments.at(k).location)].append(k);
    }
    for (qsizetype i = 0; i < newSegments.size(); ++i) {
        if (matches->at(i).oldIndex >= 0)
            continue;
        const QByteArray hash = i < newHashes.size() ? newHashes.at(i) : QByteArray();
        const int k = takeFirst(table, keyOf(hash, newSegments.at(i).location));
        if (k < 0)
            continue;
        (*matches)[i] = {k, SegmentChange::Unchanged};
        (*used)[k] = 1;
    }
}

// The third pass: only the free old segments of the same location are candidates, each text is
// prepared once, and a pair is scored only as far as it could still beat the best so far.
void matchModified(const QList<StoredSegment>& oldSegments, const QList<Segment>& newSegments,
                   QList<SegmentMatch>* matches, QList<char>* used)
{
    QHash<QString, std::vector<int>> freeByLocation;
    for (int k = 0; k < oldSegments.size(); ++k) {
        if (!used->at(k))
            freeByLocation[oldSegments.at(k).location].push_back(k);
    }
    if (freeByLocation.isEmpty())
        return;
    WordNumbers numbers;
    std::vector<std::optional<NumberedText>> preparedOld(size_t(oldSegments.size()));
    for (qsizetype i = 0; i < newSegments.size(); ++i) {
        if (matches->at(i).oldIndex >= 0)
            continue;
        const Segment& segment = newSegments.at(i);
        const auto group = freeByLocation.constFind(segment.location);
        if (group == freeByLocation.constEnd())
            continue;
        std::optional<NumberedText> preparedNew;
        double bestScore = kModifiedThreshold;
        int bestIndex = -1;
        for (const int k : group.value()) {
            const StoredSegment& old = oldSegments.at(k);
            if (used->at(k) || !comparableLengths(old.source, segment.source))
                continue;
            if (!preparedNew)
                preparedNew.emplace(segment.source, &numbers);
            std::optional<NumberedText>& preparedOldText = preparedOld[size_t(k)];
            if (!preparedOldText)
                preparedOldText.emplace(old.source, &numbers);
            const double score = similarityAbove(*preparedOldText, *preparedNew, bestScore);
            if (score > bestScore) {
                bestScore = score;
                bestIndex = k;
            }
        }
        if (bestIndex < 0)
            continue;
        (*matches)[i] = {bestIndex, SegmentChange::Modified};
        (*used)[bestIndex] = 1;
    }
}

} // namespace

QList<SegmentMatch> matchSegments(const QList<StoredSegment>& oldSegments, const QList<Segment>& newSegments,
                                  const QList<QByteArray>& newHashes, QList<char>* used)
{
    QList<SegmentMatch> matches(newSegments.size());
    used->fill(0, oldSegments.size());
    matchUnchanged(oldSegments, newSegments, newHashes, true, &matches, used);
    matchUnchanged(oldSegments, newSegments, newHashes, false, &matches, used);
    matchModified(oldSegments, newSegments, &matches, used);
    return matches;
}

} // namespace Marlovex

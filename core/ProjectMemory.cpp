/*
 * Looks up stored translations for a source text, ranks them by similarity and can fill a
 * document's untranslated segments with the best ones. Candidates come from the project's own tm
 * table and, when one is set, from a shared global memory; a source the project holds hides the
 * same source there. Both stores become search indexes cached per target language: the project's
 * can be updated in place after a write, the global one is rebuilt when its write count or data
 * version changes. Positive thresholds use the indexes, other values a plain scan.
 */
#include "Project.h"

#include "ProjectInternal.h"
#include "TranslationMemory.h"

#include <QSet>

#include <algorithm>
#include <queue>

namespace Marlovex {

namespace {

bool identical(const SimilarityText& a, const SimilarityText& b)
{
    return a.text == b.text;
}

// Whether the lengths alone rule the candidate out at this threshold.
bool tooDifferentInLength(const SimilarityText& a, const SimilarityText& b, double threshold)
{
    // With a threshold of 0.8, lengths 100 and 30 give 100 * 0.8 * 0.5 = 40, which is more than
    // 30, so the pair is dropped without scoring. At a threshold of 0 or below nothing is dropped.
    const int la = int(a.text.size());
    const int lb = int(b.text.size());
    return double(std::max(la, lb)) * threshold * 0.5 > double(std::min(la, lb));
}

// SQLite orders text by its UTF-8 bytes, which is code point order; UTF-16 code units need the
// surrogates moved above the rest of the basic plane to sort the same way.
int codePointKey(char16_t unit)
{
    // Surrogates D800 to DFFF move up to F800 to FFFF, and E000 to FFFF moves down to D800 to
    // F7FF, so the mapping stays one to one and only the two blocks change places.
    if (unit >= 0xD800 && unit <= 0xDFFF)
        return int(unit) + 0x2000;
    if (unit >= 0xE000)
        return int(unit) - 0x800;
    return int(unit);
}

bool sourceOrderLess(const QString& a, const QString& b)
{
    const qsizetype common = std::min(a.size(), b.size());
    const char16_t* x = reinterpret_cast<const char16_t*>(a.utf16());
    const char16_t* y = reinterpret_cast<const char16_t*>(b.utf16());
    for (qsizetype i = 0; i < common; ++i) {
        if (x[i] != y[i])
            return codePointKey(x[i]) < codePointKey(y[i]);
    }
    return a.size() < b.size();
}

// True for paired and unpaired surrogates alike. upsertTm then drops the caches: an unpaired
// surrogate does not survive conversion to UTF-8, so the stored text could differ from the one
// passed in.
bool hasSurrogate(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSurrogate(); });
}

// One scored candidate: an entry of the project's or of the global index.
struct TmHit
{
    double score = 0.0;
    bool fromGlobal = false;
    int entry = -1;
};

// The order in which the memory visits its candidates, after the score: project memory first,
// each store in the order in which it was read.
struct HitOrder
{
    const TmCandidateIndex* project = nullptr;
    // Entries added by applyPendingTm sit at the end of the index, although a read in source order
    // would return them in their sorted place. Comparing the sources restores that place; without
    // the flag the entry number is the reading order.
    bool projectInSourceOrder = false;

    bool visitedBefore(const TmHit& a, const TmHit& b) const
    {
        if (a.fromGlobal != b.fromGlobal)
            return !a.fromGlobal;
        if (!a.fromGlobal && projectInSourceOrder)
            return sourceOrderLess(project->at(a.entry).source, project->at(b.entry).source);
        return a.entry < b.entry;
    }
    bool operator()(const TmHit& a, const TmHit& b) const
    {
        if (a.score != b.score)
            return a.score > b.score;
        return visitedBefore(a, b);
    }
};

} // namespace

void Project::setGlobalTm(std::shared_ptr<TranslationMemory> tm)
{
    globalTm = std::move(tm);
    globalTmCache.clear();
}

bool Project::upsertTm(const QString& source, const QString& targetLanguage, const QString& target)
{
    const auto index = tmIndex.find(targetLanguage);
    // Updating in place needs both caches for the language and rows that were read in source
    // order, because applyPendingTm finds the place of a new candidate by binary search.
    const bool keep = index != tmIndex.end() && index->sourceOrder && tmCache.contains(targetLanguage)
        && !hasSurrogate(source);
    if (keep) {
        // Noted before the write and whatever its outcome, since applyPendingTm takes the target
        // from the table. A source noted twice just has its target set again.
        index->pending.append(source);
    } else {
        tmCache.remove(targetLanguage);
        tmIndex.remove(targetLanguage);
    }
    return run(QStringLiteral("INSERT INTO tm(src_lang,tgt_lang,source,target,updated_at) VALUES(?,?,?,?,?) "
                              "ON CONFLICT(src_lang,tgt_lang,source) DO UPDATE SET target=excluded.target, "
                              "updated_at=excluded.updated_at"),
               {sourceLanguage, targetLanguage, source, target, ProjectInternal::nowText()});
}

// Fills tmCache and tmIndex from the same rows, so both describe the same sources and must be
// replaced together. The new index entry starts without pending sources.
void Project::loadTmCache(const QString& targetLanguage) const
{
    QList<TmCandidate> candidates;
    ProjectTmIndex prepared;
    prepared.index = std::make_shared<TmCandidateIndex>();
    prepared.sourceOrder = true;
    QSqlQuery query = prepare(QStringLiteral("SELECT source, target FROM tm WHERE src_lang=? AND tgt_lang=?"));
    query.setForwardOnly(true);
    if (exec(query, {sourceLanguage, targetLanguage})) {
        while (query.next()) {
            const QString source = query.value(0).toString();
            const QString target = query.value(1).toString();
            // The query has no ORDER BY, so the order is checked row by row. One row out of order,
            // or a source equal to the one before it, clears the flag, and later writes then drop
            // the cache.
            if (!candidates.isEmpty() && !sourceOrderLess(candidates.constLast().source, source))
                prepared.sourceOrder = false;
            candidates.append({source, target, false, SimilarityText(source)});
            prepared.index->append(source, target);
        }
    }
    tmCache.insert(targetLanguage, candidates);
    tmIndex.insert(targetLanguage, prepared);
}

// Reads back the rows of the sources confirmed since the last request, so that the cache holds
// what a fresh read would hold, also after a write that was rolled back.
bool Project::applyPendingTm(const QString& targetLanguage) const
{
    ProjectTmIndex& prepared = tmIndex[targetLanguage];
    QList<TmCandidate>& candidates = tmCache[targetLanguage];
    QSqlQuery query = prepare(QStringLiteral("SELECT target FROM tm WHERE src_lang=? AND tgt_lang=? AND source=?"));
    const QStringList pending = prepared.pending;
    prepared.pending.clear();
    for (const QString& source : pending) {
        if (!exec(query, {sourceLanguage, targetLanguage, source}))
            return false;
        const int entry = prepared.index->find(source);
        if (!query.next())
            return entry < 0;
        const QString target = query.value(0).toString();
        query.finish();
        const auto position = std::lower_bound(
            candidates.begin(), candidates.end(), source,
            [](const TmCandidate& candidate, const QString& text) { return sourceOrderLess(candidate.source, text); });
        if (entry >= 0) {
            if (position == candidates.end() || position->source != source)
                return false;
            position->target = target;
            prepared.index->setTarget(entry, target);
            continue;
        }
        // The list takes the candidate at its sorted place, while the index can only add at the
        // end: its entry numbers are positions that the word and length lists refer to.
        candidates.insert(position, {source, target, false, SimilarityText(source)});
        prepared.index->append(source, target);
    }
    return true;
}

// Loads on first use, otherwise brings in the noted writes, and falls back to a full load when
// that fails. Callers that read tmCache or the sourceOrder flag must call this first, because it
// may replace both.
std::shared_ptr<TmCandidateIndex> Project::projectTmIndex(const QString& targetLanguage) const
{
    const auto prepared = tmIndex.constFind(targetLanguage);
    if (prepared == tmIndex.constEnd() || !tmCache.contains(targetLanguage))
        loadTmCache(targetLanguage);
    else if (!prepared->pending.isEmpty() && !applyPendingTm(targetLanguage))
        loadTmCache(targetLanguage);
    return tmIndex.value(targetLanguage).index;
}

std::shared_ptr<TmCandidateIndex> Project::globalTmIndex(const QString& targetLanguage) const
{
    if (!globalTm)
        return {};
    // Both values are taken before the entries are read. If they change during the read, the index
    // is stored under the older ones and the next request builds it again.
    const quint64 writes = globalTm->writeCount();
    const qint64 dataVersion = globalTm->dataVersion();
    const auto cached = globalTmCache.constFind(targetLanguage);
    // The cached reference must still lead to the current memory object. A negative dataVersion
    // means that nothing is reused and, further down, nothing is stored.
    if (cached != globalTmCache.constEnd() && dataVersion >= 0 && cached->memory.lock() == globalTm
        && cached->writes == writes && cached->dataVersion == dataVersion)
        return cached->index;

    globalTmCache.remove(targetLanguage);
    auto index = std::make_shared<TmCandidateIndex>();
    // Preparing a million entries takes longer than reading them: a helper thread prepares each
    // batch while the next one is read, and is joined before the index is used.
    TmCandidateIndex::Feeder feeder(index.get());
    const bool read = globalTm->readEntries(sourceLanguage, targetLanguage,
                                            [&feeder](const QString& source, const QString& target) {
                                                feeder.add(source, target);
                                            });
    // Needed however few entries were read: anything short of a full batch still waits in the
    // feeder until this call.
    feeder.finish();
    // A failed read is tried again at the next request rather than kept.
    if (read && dataVersion >= 0)
        globalTmCache.insert(targetLanguage, {globalTm, writes, dataVersion, index});
    return index;
}

void Project::forEachTmCandidate(const QString& targetLanguage,
                                 const std::function<void(const TmCandidate&)>& fn) const
{
    projectTmIndex(targetLanguage);
    const QList<TmCandidate> projectCandidates = tmCache.value(targetLanguage);
    for (const TmCandidate& candidate : projectCandidates)
        fn(candidate);
    if (!globalTm)
        return;
    QSet<QString> known;
    known.reserve(projectCandidates.size());
    for (const TmCandidate& candidate : projectCandidates)
        known.insert(candidate.source);
    const QList<TmEntry> entries = globalTm->entries(sourceLanguage, targetLanguage);
    for (const TmEntry& entry : entries) {
        if (known.contains(entry.source))
            continue;
        fn({entry.source, entry.target, true, SimilarityText(entry.source)});
    }
}

// Returns at most limit matches, best first. An identical source is looked up directly and takes
// the first place, because the index search skips it and caps all other scores at 0.99.
QList<TmMatch> Project::tmMatches(const QString& source, const QString& targetLanguage, double threshold,
                                  int limit) const
{
    // Written as a negation so that NaN also takes the scan; the index search visits nothing at
    // such thresholds.
    if (!(threshold > 0.0))
        return scanTmMatches(source, targetLanguage, threshold, limit);
    const std::shared_ptr<TmCandidateIndex> project = projectTmIndex(targetLanguage);
    const std::shared_ptr<TmCandidateIndex> global = globalTmIndex(targetLanguage);
    if (limit <= 0)
        return {};

    QList<TmMatch> matches;
    const int projectIdentical = project->find(source);
    if (projectIdentical >= 0) {
        const TmCandidateIndex::Entry& entry = project->at(projectIdentical);
        matches.append({entry.source, entry.target, 1.0, false});
    } else if (global) {
        const int globalIdentical = global->find(source);
        if (globalIdentical >= 0) {
            const TmCandidateIndex::Entry& entry = global->at(globalIdentical);
            matches.append({entry.source, entry.target, 1.0, true});
        }
    }
    const size_t places = size_t(limit - matches.size());
    if (places == 0)
        return matches;

    // Once the places are filled, a candidate must reach the lowest score among them.
    const SimilarityText query(source);
    std::vector<TmHit> hits;
    // Min-heap of the best scores so far. With two places and a threshold of 0.5, scores 0.6 and
    // 0.8 raise needed to 0.6; a following 0.7 pushes out the 0.6 and raises it to 0.7. The
    // searches read needed through its pointer, so each raise narrows the remaining work.
    std::priority_queue<double, std::vector<double>, std::greater<double>> best;
    double needed = threshold;
    // hits also keeps candidates whose score has left the heap. Ties with the lowest score are
    // still accepted, so the final sort decides which of them stay.
    const auto keep = [&](const TmHit& hit) {
        hits.push_back(hit);
        best.push(hit.score);
        if (best.size() > places)
            best.pop();
        if (best.size() == places)
            needed = std::max(needed, best.top());
    };
    project->search(query, threshold, &needed, [&](int entry, double score) { keep({score, false, entry}); });
    if (global) {
        global->search(query, threshold, &needed, [&](int entry, double score) {
            // Checked before keep, since a hidden global entry would otherwise raise needed and
            // shut out a candidate that may be shown.
            if (project->find(global->at(entry).source) < 0)
                keep({score, true, entry});
        });
    }

    const HitOrder order{project.get(), tmIndex.value(targetLanguage).sourceOrder};
    std::sort(hits.begin(), hits.end(), order);
    for (size_t i = 0; i < hits.size() && i < places; ++i) {
        const TmHit& hit = hits[i];
        const TmCandidateIndex::Entry& entry = (hit.fromGlobal ? global : project)->at(hit.entry);
        matches.append({entry.source, entry.target, hit.score, hit.fromGlobal});
    }
    return matches;
}

// Returns the number of segments filled with drafts, 0 when there are no candidates, or -1 when
// the transaction cannot begin, go on or commit. The shared pointers keep both indexes alive
// during the writes, even if a cache entry is dropped meanwhile.
int Project::applyTranslationMemory(qint64 documentId, const QString& targetLanguage, double threshold)
{
    if (!(threshold > 0.0))
        return scanTranslationMemory(documentId, targetLanguage, threshold);
    const std::shared_ptr<TmCandidateIndex> project = projectTmIndex(targetLanguage);
    const std::shared_ptr<TmCandidateIndex> global = globalTmIndex(targetLanguage);
    if (project->size() == 0 && (!global || global->size() == 0))
        return 0;
    const HitOrder order{project.get(), tmIndex.value(targetLanguage).sourceOrder};

    const auto bestFor = [&](const QString& source) {
        TmHit best;
        const int projectIdentical = project->find(source);
        if (projectIdentical >= 0)
            return TmHit{1.0, false, projectIdentical};
        const int globalIdentical = global ? global->find(source) : -1;
        if (globalIdentical >= 0)
            return TmHit{1.0, true, globalIdentical};
        const SimilarityText query(source);
        double needed = threshold;
        const auto consider = [&](const TmHit& hit) {
            // A candidate that only equals the best score still arrives here, because needed may
            // be met exactly; the visiting order then decides.
            if (best.entry >= 0 && !order(hit, best))
                return;
            best = hit;
            needed = hit.score;
        };
        project->search(query, threshold, &needed, [&](int entry, double score) { consider({score, false, entry}); });
        if (global) {
            global->search(query, threshold, &needed, [&](int entry, double score) {
                if (project->find(global->at(entry).source) < 0)
                    consider({score, true, entry});
            });
        }
        return best;
    };

    if (!beginTransaction())
        return -1;
    int filled = 0;
    // One search per distinct source: repeated segments reuse the result, also when it is an empty
    // hit.
    QHash<QString, TmHit> chosen;
    const QList<SegmentRow> rows = segments(documentId, targetLanguage);
    for (const SegmentRow& row : rows) {
        if (row.status != Untranslated)
            continue;
        auto known = chosen.constFind(row.source);
        if (known == chosen.constEnd())
            known = chosen.insert(row.source, bestFor(row.source));
        const TmHit best = known.value();
        if (best.entry < 0)
            continue;
        const QString target = (best.fromGlobal ? global : project)->at(best.entry).target;
        // The percentage is cut, not rounded: a score of 0.756 gives tm:75%.
        const QString origin = QStringLiteral("tm:%1%").arg(int(best.score * 100));
        if (setTranslation(row.id, targetLanguage, target, Draft, origin))
            ++filled;
        else if (!transactionUsable()) {
            // Stopped at the first write that spoiled the transaction; lastError says why.
            rollbackTransaction();
            return -1;
        }
    }
    // A commit that fails has rolled everything back: nothing was filled.
    if (!commitTransaction())
        return -1;
    return filled;
}

QList<TmMatch> Project::scanTmMatches(const QString& source, const QString& targetLanguage, double threshold,
                                      int limit) const
{
    const SimilarityText query(source);
    QList<TmMatch> matches;
    forEachTmCandidate(targetLanguage, [&](const TmCandidate& candidate) {
        if (identical(query, candidate.text)) {
            matches.append({candidate.source, candidate.target, 1.0, candidate.fromGlobal});
            return;
        }
        if (tooDifferentInLength(query, candidate.text, threshold))
            return;
        const double score = similarity(query, candidate.text);
        if (score >= threshold)
            matches.append({candidate.source, candidate.target, score, candidate.fromGlobal});
    });
    // A stable sort keeps equal scores in visiting order, so project entries stay ahead of global
    // ones.
    std::stable_sort(matches.begin(), matches.end(),
                     [](const TmMatch& a, const TmMatch& b) { return a.score > b.score; });
    if (matches.size() > limit)
        matches.resize(std::max(limit, 0));
    return matches;
}

int Project::scanTranslationMemory(qint64 documentId, const QString& targetLanguage, double threshold)
{
    QList<TmCandidate> candidates;
    // Collected once because each segment goes through the list. best points into it, so it must
    // not change while segments are being filled.
    forEachTmCandidate(targetLanguage, [&](const TmCandidate& candidate) { candidates.append(candidate); });
    if (candidates.isEmpty())
        return 0;
    if (!beginTransaction())
        return -1;
    int filled = 0;
    const QList<SegmentRow> rows = segments(documentId, targetLanguage);
    for (const SegmentRow& row : rows) {
        if (row.status != Untranslated)
            continue;
        const SimilarityText query(row.source);
        const TmCandidate* best = nullptr;
        double bestScore = 0.0;
        for (const TmCandidate& candidate : candidates) {
            if (identical(query, candidate.text)) {
                best = &candidate;
                bestScore = 1.0;
                break;
            }
            if (tooDifferentInLength(query, candidate.text, threshold))
                continue;
            const double score = similarity(query, candidate.text);
            // Only a strictly higher score replaces the best, so the first of equal candidates
            // wins. As bestScore starts at 0, a candidate scoring 0 is not used even at a
            // threshold of 0.
            if (score < threshold || score <= bestScore)
                continue;
            best = &candidate;
            bestScore = score;
            if (score >= 1.0)
                break;
        }
        if (!best)
            continue;
        const QString origin = QStringLiteral("tm:%1%").arg(int(bestScore * 100));
        if (setTranslation(row.id, targetLanguage, best->target, Draft, origin))
            ++filled;
        else if (!transactionUsable()) {
            // Stopped at the first write that spoiled the transaction; lastError says why.
            rollbackTransaction();
            return -1;
        }
    }
    if (!commitTransaction())
        return -1;
    return filled;
}

int Project::addToGlobalTm(const QString& targetLanguage, const QList<TmEntry>& pairs)
{
    if (!globalTm)
        return -1;
    // A batch that cannot begin or commit wrote nothing: the caller reports that, not "0 added".
    if (!globalTm->beginBatch())
        return -1;
    int written = 0;
    for (const TmEntry& entry : pairs) {
        // Incomplete pairs are skipped, and a failed upsert is merely left out of the count;
        // neither ends the batch.
        if (entry.source.isEmpty() || entry.target.isEmpty())
            continue;
        if (globalTm->upsert(sourceLanguage, targetLanguage, entry.source, entry.target))
            ++written;
    }
    return globalTm->endBatch() ? written : -1;
}

int Project::contributeTmToGlobal()
{
    if (!globalTm)
        return -1;
    QSqlQuery query = prepare(QStringLiteral("SELECT tgt_lang, source, target FROM tm WHERE src_lang=?"));
    // Run before the batch begins, so a failed query leaves no batch open.
    if (!exec(query, {sourceLanguage}))
        return -1;
    if (!globalTm->beginBatch())
        return -1;
    int written = 0;
    while (query.next()) {
        if (globalTm->upsert(sourceLanguage, query.value(0).toString(), query.value(1).toString(),
                             query.value(2).toString()))
            ++written;
    }
    return globalTm->endBatch() ? written : -1;
}

int Project::tmSize(const QString& targetLanguage) const
{
    return scalar(QStringLiteral("SELECT COUNT(*) FROM tm WHERE tgt_lang=?"), {targetLanguage}).toInt();
}

} // namespace Marlovex

#include "Project.h"

#include "ProjectInternal.h"
#include "TranslationMemory.h"

#include <QSet>

#include <algorithm>

namespace Marlovex {

namespace {

bool identical(const SimilarityText& a, const SimilarityText& b)
{
    return a.text == b.text;
}

// Whether the lengths alone rule the candidate out at this threshold.
bool tooDifferentInLength(const SimilarityText& a, const SimilarityText& b, double threshold)
{
    const int la = int(a.text.size());
    const int lb = int(b.text.size());
    return double(std::max(la, lb)) * threshold * 0.5 > double(std::min(la, lb));
}

} // namespace

void Project::setGlobalTm(std::shared_ptr<TranslationMemory> tm)
{
    globalTm = std::move(tm);
}

bool Project::upsertTm(const QString& source, const QString& targetLanguage, const QString& target)
{
    tmCache.remove(targetLanguage);
    return run(QStringLiteral("INSERT INTO tm(src_lang,tgt_lang,source,target,updated_at) VALUES(?,?,?,?,?) "
                              "ON CONFLICT(src_lang,tgt_lang,source) DO UPDATE SET target=excluded.target, "
                              "updated_at=excluded.updated_at"),
               {sourceLanguage, targetLanguage, source, target, ProjectInternal::nowText()});
}

void Project::forEachTmCandidate(const QString& targetLanguage,
                                 const std::function<void(const TmCandidate&)>& fn) const
{
    auto cached = tmCache.find(targetLanguage);
    if (cached == tmCache.end()) {
        QList<TmCandidate> candidates;
        QSqlQuery query = prepare(QStringLiteral("SELECT source, target FROM tm WHERE src_lang=? AND tgt_lang=?"));
        if (exec(query, {sourceLanguage, targetLanguage})) {
            while (query.next()) {
                const QString source = query.value(0).toString();
                candidates.append({source, query.value(1).toString(), false, SimilarityText(source)});
            }
        }
        cached = tmCache.insert(targetLanguage, candidates);
    }
    const QList<TmCandidate> projectCandidates = cached.value();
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

QList<TmMatch> Project::tmMatches(const QString& source, const QString& targetLanguage, double threshold,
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
    std::stable_sort(matches.begin(), matches.end(),
                     [](const TmMatch& a, const TmMatch& b) { return a.score > b.score; });
    if (matches.size() > limit)
        matches.resize(std::max(limit, 0));
    return matches;
}

int Project::applyTranslationMemory(qint64 documentId, const QString& targetLanguage, double threshold)
{
    QList<TmCandidate> candidates;
    forEachTmCandidate(targetLanguage, [&](const TmCandidate& candidate) { candidates.append(candidate); });
    if (candidates.isEmpty())
        return 0;
    if (!beginTransaction())
        return 0;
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
    }
    // A commit that fails has rolled everything back: nothing was filled.
    if (!commitTransaction())
        return 0;
    return filled;
}

int Project::addToGlobalTm(const QString& targetLanguage, const QList<TmEntry>& pairs)
{
    if (!globalTm)
        return -1;
    if (!globalTm->beginBatch())
        return 0;
    int written = 0;
    for (const TmEntry& entry : pairs) {
        if (entry.source.isEmpty() || entry.target.isEmpty())
            continue;
        if (globalTm->upsert(sourceLanguage, targetLanguage, entry.source, entry.target))
            ++written;
    }
    return globalTm->endBatch() ? written : 0;
}

int Project::contributeTmToGlobal()
{
    if (!globalTm)
        return -1;
    QSqlQuery query = prepare(QStringLiteral("SELECT tgt_lang, source, target FROM tm WHERE src_lang=?"));
    if (!exec(query, {sourceLanguage}))
        return -1;
    if (!globalTm->beginBatch())
        return 0;
    int written = 0;
    while (query.next()) {
        if (globalTm->upsert(sourceLanguage, query.value(0).toString(), query.value(1).toString(),
                             query.value(2).toString()))
            ++written;
    }
    return globalTm->endBatch() ? written : 0;
}

int Project::tmSize(const QString& targetLanguage) const
{
    return scalar(QStringLiteral("SELECT COUNT(*) FROM tm WHERE tgt_lang=?"), {targetLanguage}).toInt();
}

} // namespace Marlovex

#include "Project.h"

#include "StoreHelpers.h"
#include "TranslationMemory.h"

#include <QSet>

#include <sqlite3.h>

#include <algorithm>
#include <queue>

namespace Marlovex {

namespace {

// A lookup whose rows read back had changed meanwhile prepares the memories again this often
// before it scores every candidate instead.
constexpr int kPreparedAttempts = 3;
constexpr int kStale = -2;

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
    bool projectInSourceOrder = false;

    bool visitedBefore(const TmHit& a, const TmHit& b) const
    {
        if (a.fromGlobal != b.fromGlobal)
            return !a.fromGlobal;
        if (!a.fromGlobal && projectInSourceOrder && project->sourceLess(a.entry, b.entry))
            return true;
        if (!a.fromGlobal && projectInSourceOrder && project->sourceLess(b.entry, a.entry))
            return false;
        return a.entry < b.entry;
    }
    bool operator()(const TmHit& a, const TmHit& b) const
    {
        if (a.score != b.score)
            return a.score > b.score;
        return visitedBefore(a, b);
    }
};

// Whether the entries came in source order, so that an entry read back later visits in its place.
bool inSourceOrder(const TmCandidateIndex& index)
{
    for (int entry = 1; entry < index.size(); ++entry) {
        if (!index.sourceLess(entry - 1, entry))
            return false;
    }
    return true;
}

std::shared_ptr<TmCandidateIndex> emptyIndex()
{
    auto index = std::make_shared<TmCandidateIndex>();
    index->finish();
    return index;
}

} // namespace

// Every target language of any document; empty when the read fails.
QStringList Project::projectTargetLanguages() const
{
    QStringList languages;
    QSqlQuery query = prepare(QStringLiteral("SELECT DISTINCT lang FROM targets ORDER BY lang"));
    if (!exec(query))
        return languages;
    while (query.next())
        languages << query.value(0).toString();
    return languages;
}

// The project memory of every target language is prepared off this thread from the start; the
// first lookup of a language waits only for what is left.
void Project::startProjectTmBuilds()
{
    sqlite3* handle = TmCandidateIndex::sqliteHandle(db());
    const char* file = handle ? sqlite3_db_filename(handle, "main") : nullptr;
    if (!file || !*file)
        return;
    const qint64 dataVersion = projectDataVersion();
    if (dataVersion < 0)
        return;
    for (const QString& language : projectTargetLanguages()) {
        tmBuilds.insert(language, {std::make_shared<TmIndexBuilder>(QString::fromUtf8(file), sourceLanguage, language),
                                   dataVersion, {}});
    }
}

// Takes the background build's index when no other connection has committed since it started
// and this project's own writes since can be read back; the build is gone either way.
bool Project::takeProjectTmBuild(const QString& targetLanguage, qint64 dataVersion, bool inside) const
{
    const auto build = tmBuilds.find(targetLanguage);
    if (build == tmBuilds.end())
        return false;
    const ProjectTmBuild started = build.value();
    tmBuilds.erase(build);
    // Inside a transaction the rows read back would be provisional: the lookup reads the file.
    if (inside || dataVersion < 0 || started.dataVersion != dataVersion)
        return false;
    ProjectTmIndex prepared;
    prepared.index = started.builder->takeRead();
    if (!prepared.index)
        return false;
    prepared.sourceOrder = inSourceOrder(*prepared.index);
    if (!prepared.sourceOrder && !started.pending.isEmpty())
        return false;
    prepared.dataVersion = dataVersion;
    prepared.pending = started.pending;
    if (!prepared.pending.isEmpty() && !applyPendingTm(prepared, targetLanguage))
        return false;
    prepared.pending.clear();
    tmCache.insert(targetLanguage, prepared);
    return true;
}

void Project::setGlobalTm(std::shared_ptr<TranslationMemory> tm)
{
    globalTm = std::move(tm);
    globalTmCache.clear();
    globalTmBuilds.clear();
    startGlobalTmBuilds();
}

// The memory's candidates for every target language of the project are prepared off this
// thread from now on; the first lookup of a language waits only for what is left.
void Project::startGlobalTmBuilds()
{
    if (!globalTm || globalTm->fileName().isEmpty())
        return;
    for (const QString& language : projectTargetLanguages())
        startGlobalTmBuild(language, 0);
}

bool Project::startGlobalTmBuild(const QString& targetLanguage, int staleBuilds) const
{
    const QString file = globalTm->fileName();
    if (file.isEmpty())
        return false;
    globalTmBuilds.insert(targetLanguage, {std::make_shared<TmIndexBuilder>(file, sourceLanguage, targetLanguage),
                                           globalTm->writeCount(), staleBuilds});
    return true;
}

bool Project::tmMatchesReady(const QString& targetLanguage) const
{
    const auto projectBuild = tmBuilds.constFind(targetLanguage);
    if (projectBuild != tmBuilds.constEnd() && !projectBuild->builder->finished() && !ProjectInternal::inTransaction(db()))
        return false;
    // Inside a batch only the memory's own connection sees what was written: the lookup reads it.
    if (!globalTm || globalTm->insideBatch())
        return true;
    const quint64 writes = globalTm->writeCount();
    const auto build = globalTmBuilds.constFind(targetLanguage);
    // A build under way answers without touching the file.
    if (build != globalTmBuilds.constEnd() && build->writes == writes && !build->builder->finished())
        return false;
    const qint64 dataVersion = globalTm->dataVersion();
    if (currentGlobalTmIndex(targetLanguage, writes, dataVersion))
        return true;
    int staleBuilds = 0;
    if (build != globalTmBuilds.constEnd() && build->writes == writes) {
        staleBuilds = build->staleBuilds + 1;
        if (takeGlobalTmBuild(targetLanguage, writes, dataVersion))
            return true;
    }
    // Commits of other programs that keep landing during the read: the lookup reads it itself.
    constexpr int kStaleBuilds = 3;
    if (staleBuilds >= kStaleBuilds)
        return true;
    // Stale for good: no need to hold it beside the next one.
    globalTmCache.remove(targetLanguage);
    return !startGlobalTmBuild(targetLanguage, staleBuilds);
}

bool Project::upsertTm(const QString& source, const QString& targetLanguage, const QString& target)
{
    // The next request reads the row back, whatever becomes of this write and its transaction.
    const auto build = tmBuilds.find(targetLanguage);
    if (build != tmBuilds.end()) {
        if (hasSurrogate(source))
            tmBuilds.erase(build);
        else
            build->pending.append(source);
    }
    const auto prepared = tmCache.find(targetLanguage);
    if (prepared != tmCache.end()) {
        if (prepared->sourceOrder && !hasSurrogate(source))
            prepared->pending.append(source);
        else
            tmCache.erase(prepared);
    }
    return run(QStringLiteral("INSERT INTO tm(src_lang,tgt_lang,source,target,updated_at) VALUES(?,?,?,?,?) "
                              "ON CONFLICT(src_lang,tgt_lang,source) DO UPDATE SET target=excluded.target, "
                              "updated_at=excluded.updated_at"),
               {sourceLanguage, targetLanguage, source, target, ProjectInternal::nowText()});
}

qint64 Project::projectDataVersion() const
{
    const QVariant version = scalar(QStringLiteral("PRAGMA data_version"));
    return version.isValid() ? version.toLongLong() : -1;
}

bool Project::loadTmCache(const QString& targetLanguage, qint64 dataVersion, bool provisional) const
{
    tmCache.remove(targetLanguage);
    ProjectTmIndex prepared;
    prepared.index = std::make_shared<TmCandidateIndex>();
    QString error;
    if (!TmCandidateIndex::load(db(), sourceLanguage, targetLanguage, prepared.index.get(), &error)) {
        noteSqlError(error, QStringLiteral("SELECT rowid, source FROM tm WHERE src_lang=? AND tgt_lang=?"));
        return false;
    }
    prepared.sourceOrder = inSourceOrder(*prepared.index);
    prepared.dataVersion = dataVersion;
    prepared.provisional = provisional;
    tmCache.insert(targetLanguage, prepared);
    return true;
}

// Reads back the rows of the sources written since the last request outside a transaction, so
// that the prepared candidates hold what a fresh read would hold: also after a refused write, a
// failed commit or a rollback.
bool Project::applyPendingTm(ProjectTmIndex& prepared, const QString& targetLanguage) const
{
    QSqlQuery query = prepare(QStringLiteral("SELECT rowid FROM tm WHERE src_lang=? AND tgt_lang=? AND source=?"));
    for (const QString& source : std::as_const(prepared.pending)) {
        if (!exec(query, {sourceLanguage, targetLanguage, source}))
            return false;
        const int entry = prepared.index->find(source);
        const bool stored = query.next();
        const qint64 rowid = stored ? query.value(0).toLongLong() : -1;
        query.finish();
        if (stored && entry >= 0)
            prepared.index->setRowid(entry, rowid);
        else if (stored)
            prepared.index->append(rowid, source);
        else if (entry >= 0)
            prepared.index->remove(entry);
    }
    return true;
}

std::shared_ptr<TmCandidateIndex> Project::projectTmIndex(const QString& targetLanguage) const
{
    // Commits of other connections change the data version; this connection's own writes are
    // read back, and what was read inside a transaction is read again once it has ended.
    const qint64 dataVersion = projectDataVersion();
    const bool inside = ProjectInternal::inTransaction(db());
    auto prepared = tmCache.find(targetLanguage);
    bool current = prepared != tmCache.end() && dataVersion >= 0 && prepared->dataVersion == dataVersion
        && !(prepared->provisional && !inside);
    if (current && !prepared->pending.isEmpty())
        current = applyPendingTm(*prepared, targetLanguage);
    if (!current) {
        // A failed read counts as an empty memory and is tried again at the next request.
        if (!takeProjectTmBuild(targetLanguage, dataVersion, inside)
            && !loadTmCache(targetLanguage, dataVersion, inside))
            return emptyIndex();
        prepared = tmCache.find(targetLanguage);
    }
    if (!inside)
        prepared->pending.clear();
    return prepared->index;
}

std::shared_ptr<TmCandidateIndex> Project::currentGlobalTmIndex(const QString& targetLanguage, quint64 writes,
                                                                qint64 dataVersion) const
{
    const auto cached = globalTmCache.constFind(targetLanguage);
    if (cached != globalTmCache.constEnd() && dataVersion >= 0 && cached->memory.lock() == globalTm
        && cached->writes == writes && cached->dataVersion == dataVersion)
        return cached->index;
    return {};
}

// The background build's index, when it still holds what the file holds; the build is gone
// either way.
std::shared_ptr<TmCandidateIndex> Project::takeGlobalTmBuild(const QString& targetLanguage, quint64 writes,
                                                             qint64 dataVersion) const
{
    const auto build = globalTmBuilds.find(targetLanguage);
    if (build == globalTmBuilds.end())
        return {};
    const GlobalTmBuild prepared = build.value();
    globalTmBuilds.erase(build);
    std::shared_ptr<TmCandidateIndex> index = prepared.writes == writes ? prepared.builder->take() : nullptr;
    if (index && dataVersion >= 0)
        globalTmCache.insert(targetLanguage, {globalTm, writes, dataVersion, index});
    return index;
}

std::shared_ptr<TmCandidateIndex> Project::globalTmIndex(const QString& targetLanguage) const
{
    if (!globalTm)
        return {};
    const quint64 writes = globalTm->writeCount();
    const qint64 dataVersion = globalTm->dataVersion();
    if (auto cached = currentGlobalTmIndex(targetLanguage, writes, dataVersion))
        return cached;

    globalTmCache.remove(targetLanguage);
    // The write count and data version above were read before the background read is checked:
    // a commit after them shows at the next request, one before them in the check.
    if (auto built = takeGlobalTmBuild(targetLanguage, writes, dataVersion))
        return built;
    auto index = std::make_shared<TmCandidateIndex>();
    // A failed read is tried again at the next request rather than kept.
    if (!globalTm->loadIndex(sourceLanguage, targetLanguage, index.get()))
        return emptyIndex();
    if (dataVersion >= 0)
        globalTmCache.insert(targetLanguage, {globalTm, writes, dataVersion, index});
    return index;
}

void Project::dropPreparedTm(const QString& targetLanguage) const
{
    tmCache.remove(targetLanguage);
    globalTmCache.remove(targetLanguage);
}

// The source and target of a prepared entry as the file holds them now; false when the row is
// gone or no longer this entry.
bool Project::readBack(const TmCandidateIndex& index, int entry, bool fromGlobal, const QString& targetLanguage,
                       TmMatch* match) const
{
    const QString source = index.source(entry);
    QString storedSource;
    QString target;
    if (fromGlobal) {
        if (!globalTm->readEntry(index.at(entry).rowid, sourceLanguage, targetLanguage, &storedSource, &target))
            return false;
    } else {
        QSqlQuery query = prepare(QStringLiteral("SELECT source, target FROM tm WHERE rowid=? AND src_lang=? AND tgt_lang=?"));
        if (!exec(query, {index.at(entry).rowid, sourceLanguage, targetLanguage}) || !query.next())
            return false;
        storedSource = query.value(0).toString();
        target = query.value(1).toString();
    }
    if (storedSource != source)
        return false;
    match->source = source;
    match->target = target;
    match->fromGlobal = fromGlobal;
    return true;
}

void Project::forEachTmCandidate(const QString& targetLanguage,
                                 const std::function<void(const TmCandidate&)>& fn) const
{
    QList<TmCandidate> projectCandidates;
    QSqlQuery query = prepare(QStringLiteral("SELECT source, target FROM tm WHERE src_lang=? AND tgt_lang=?"));
    query.setForwardOnly(true);
    if (exec(query, {sourceLanguage, targetLanguage})) {
        while (query.next()) {
            const QString source = query.value(0).toString();
            projectCandidates.append({source, query.value(1).toString(), false, SimilarityText(source)});
        }
    }
    for (const TmCandidate& candidate : std::as_const(projectCandidates))
        fn(candidate);
    if (!globalTm)
        return;
    QSet<QString> known;
    known.reserve(projectCandidates.size());
    for (const TmCandidate& candidate : std::as_const(projectCandidates))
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
    if (!(threshold > 0.0))
        return scanTmMatches(source, targetLanguage, threshold, limit);
    for (int attempt = 0; attempt < kPreparedAttempts; ++attempt) {
        QList<TmMatch> matches;
        if (preparedTmMatches(source, targetLanguage, threshold, limit, &matches))
            return matches;
        dropPreparedTm(targetLanguage);
    }
    return scanTmMatches(source, targetLanguage, threshold, limit);
}

bool Project::preparedTmMatches(const QString& source, const QString& targetLanguage, double threshold, int limit,
                                QList<TmMatch>* matches) const
{
    const std::shared_ptr<TmCandidateIndex> project = projectTmIndex(targetLanguage);
    const std::shared_ptr<TmCandidateIndex> global = globalTmIndex(targetLanguage);
    if (limit <= 0)
        return true;

    // Identical texts come first, in visiting order; the project's hide the global ones.
    TmMatch match;
    std::vector<int> identicals = project->findAll(source);
    const bool identicalFromGlobal = identicals.empty() && global;
    if (identicalFromGlobal)
        identicals = global->findAll(source);
    for (int entry : identicals) {
        if (matches->size() >= limit)
            break;
        if (!readBack(identicalFromGlobal ? *global : *project, entry, identicalFromGlobal, targetLanguage, &match))
            return false;
        match.score = 1.0;
        matches->append(match);
    }
    const size_t places = size_t(limit - matches->size());
    if (places == 0)
        return true;

    // Once the places are filled, a candidate must reach the lowest score among them.
    const SimilarityText query(source);
    std::vector<TmHit> hits;
    std::priority_queue<double, std::vector<double>, std::greater<double>> best;
    double needed = threshold;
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
            const TmCandidateIndex::Entry& candidate = global->at(entry);
            if (project->findEncoded(candidate.text, candidate.bytes) < 0)
                keep({score, true, entry});
        });
    }

    const HitOrder order{project.get(), tmCache.value(targetLanguage).sourceOrder};
    std::sort(hits.begin(), hits.end(), order);
    for (size_t i = 0; i < hits.size() && i < places; ++i) {
        const TmHit& hit = hits[i];
        if (!readBack(hit.fromGlobal ? *global : *project, hit.entry, hit.fromGlobal, targetLanguage, &match))
            return false;
        match.score = hit.score;
        matches->append(match);
    }
    return true;
}

int Project::applyTranslationMemory(qint64 documentId, const QString& targetLanguage, double threshold)
{
    if (!(threshold > 0.0))
        return scanTranslationMemory(documentId, targetLanguage, threshold);
    for (int attempt = 0; attempt < kPreparedAttempts; ++attempt) {
        const int filled = preparedTranslationMemory(documentId, targetLanguage, threshold);
        if (filled != kStale)
            return filled;
        dropPreparedTm(targetLanguage);
    }
    return scanTranslationMemory(documentId, targetLanguage, threshold);
}

int Project::preparedTranslationMemory(qint64 documentId, const QString& targetLanguage, double threshold)
{
    const std::shared_ptr<TmCandidateIndex> project = projectTmIndex(targetLanguage);
    const std::shared_ptr<TmCandidateIndex> global = globalTmIndex(targetLanguage);
    if (project->liveCount() == 0 && (!global || global->liveCount() == 0))
        return 0;
    const HitOrder order{project.get(), tmCache.value(targetLanguage).sourceOrder};

    const auto bestFor = [&](const QString& source) {
        TmHit best;
        const std::vector<int> projectIdentical = project->findAll(source);
        if (!projectIdentical.empty())
            return TmHit{1.0, false, projectIdentical.front()};
        const std::vector<int> globalIdentical = global ? global->findAll(source) : std::vector<int>();
        if (!globalIdentical.empty())
            return TmHit{1.0, true, globalIdentical.front()};
        const SimilarityText query(source);
        double needed = threshold;
        const auto consider = [&](const TmHit& hit) {
            if (best.entry >= 0 && !order(hit, best))
                return;
            best = hit;
            needed = hit.score;
        };
        project->search(query, threshold, &needed, [&](int entry, double score) { consider({score, false, entry}); });
        if (global) {
            global->search(query, threshold, &needed, [&](int entry, double score) {
                const TmCandidateIndex::Entry& candidate = global->at(entry);
                if (project->findEncoded(candidate.text, candidate.bytes) < 0)
                    consider({score, true, entry});
            });
        }
        return best;
    };

    if (!beginTransaction())
        return -1;
    int filled = 0;
    QHash<QString, std::pair<TmHit, QString>> chosen;
    const QList<SegmentRow> rows = segments(documentId, targetLanguage);
    for (const SegmentRow& row : rows) {
        if (row.status != Untranslated)
            continue;
        auto known = chosen.constFind(row.source);
        if (known == chosen.constEnd()) {
            const TmHit hit = bestFor(row.source);
            TmMatch match;
            if (hit.entry >= 0 && !readBack(hit.fromGlobal ? *global : *project, hit.entry, hit.fromGlobal,
                                            targetLanguage, &match)) {
                rollbackTransaction();
                return kStale;
            }
            known = chosen.insert(row.source, {hit, match.target});
        }
        const TmHit best = known->first;
        if (best.entry < 0)
            continue;
        const QString& target = known->second;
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
    std::stable_sort(matches.begin(), matches.end(),
                     [](const TmMatch& a, const TmMatch& b) { return a.score > b.score; });
    if (matches.size() > limit)
        matches.resize(std::max(limit, 0));
    return matches;
}

int Project::scanTranslationMemory(qint64 documentId, const QString& targetLanguage, double threshold)
{
    QList<TmCandidate> candidates;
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

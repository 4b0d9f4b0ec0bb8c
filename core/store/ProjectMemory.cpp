#include "Project.h"

#include "NoLockWait.h"
#include "StoreHelpers.h"
#include "TranslationMemory.h"

#include <QDebug>
#include <QSet>

#include <algorithm>
#include <new>
#include <queue>
#include <stdexcept>
#include <system_error>

namespace Marlovex {

namespace {

// A lookup whose rows read back had changed meanwhile looks up again this often; each time the
// changed entry is mended (global memory) or the language read again (project memory).
constexpr int kLookupAttempts = 64;
constexpr int kStale = -2;
const char kOutOfMemory[] = "Not enough memory to look up the translation memory.";

// Runs fn; false when it ran out of memory (or of threads) on the way. Preparing a memory is
// what allocates most; out of memory then fails the call, not the program.
template<typename Fn>
bool withinMemory(const Fn& fn)
{
    try {
        fn();
        return true;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    } catch (const std::system_error&) {
    }
    return false;
}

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

// One scored candidate: an entry of the project's or of the global index.
struct TmHit
{
    double score = 0.0;
    bool fromGlobal = false;
    int entry = -1;
};

// The order in which the memory visits its candidates, after the score: project memory first,
// each store in source order when its rows were read so, else in the order in which they were.
struct HitOrder
{
    const TmCandidateIndex* project = nullptr;
    const TmCandidateIndex* global = nullptr;
    bool projectInSourceOrder = false;
    bool globalInSourceOrder = false;

    bool visitedBefore(const TmHit& a, const TmHit& b) const
    {
        if (a.fromGlobal != b.fromGlobal)
            return !a.fromGlobal;
        const TmCandidateIndex* index = a.fromGlobal ? global : project;
        const bool sourceOrder = a.fromGlobal ? globalInSourceOrder : projectInSourceOrder;
        if (sourceOrder && index->sourceLess(a.entry, b.entry))
            return true;
        if (sourceOrder && index->sourceLess(b.entry, a.entry))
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

// The candidate that pre-translates source: the first identical text of the project memory, else
// of the global one, else the best scoring at least threshold, the first visited among equal
// scores; entry -1 when there is none.
TmHit bestHit(const QString& source, const TmCandidateIndex& project, const TmCandidateIndex* global,
              const HitOrder& order, double threshold)
{
    TmHit best;
    const std::vector<int> projectIdentical = project.findAll(source);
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
    project.search(query, threshold, &needed, [&](int entry, double score) { consider({score, false, entry}); });
    if (global) {
        global->search(query, threshold, &needed, [&](int entry, double score) {
            const TmCandidateIndex::Entry& candidate = global->at(entry);
            if (project.findEncoded(candidate.text, candidate.bytes) < 0)
                consider({score, true, entry});
        });
    }
    return best;
}

} // namespace

void Project::startProjectTmBuilds()
{
    preparedMemories.startProjectBuilds();
}

void Project::setGlobalTm(std::shared_ptr<TranslationMemory> tm)
{
    globalTm = std::move(tm);
    preparedMemories.globalAttached();
}

// The connections a lookup reads: the project's and the attached global memory's.
QList<QSqlDatabase> Project::lookupConnections() const
{
    QList<QSqlDatabase> connections{db()};
    if (globalTm)
        connections.append(QSqlDatabase::database(globalTm->connectionName, false));
    return connections;
}

bool Project::tmMatchesReady(const QString& targetLanguage) const
{
    // Another program's lock would make tmMatches wait: not ready.
    NoLockWait noWait(lookupConnections());
    return noWait.readable() && preparedReady(targetLanguage) && !noWait.lockedOut();
}

bool Project::preparedReady(const QString& targetLanguage) const
{
    // Catching up what was added allocates too; out of memory turns the global memory off.
    bool ready = true;
    if (!withinMemory([&] { ready = preparedMemories.ready(targetLanguage); }))
        preparedMemories.noteGlobalOutOfMemory();
    return ready;
}

bool Project::tmMatchesAtOnce(const QString& source, const QString& targetLanguage, double threshold, int limit,
                              QList<TmMatch>* matches) const
{
    NoLockWait noWait(lookupConnections());
    if (!noWait.readable() || !preparedReady(targetLanguage) || noWait.lockedOut())
        return false;
    // Ready after a failed read: the next read runs in the background and this row goes on
    // without the global memory rather than wait for it.
    preparedMemories.setLookupsWait(false);
    *matches = tmMatches(source, targetLanguage, threshold, limit);
    preparedMemories.setLookupsWait(true);
    return !noWait.lockedOut();
}

bool Project::globalTmTooLarge() const
{
    return globalTm && preparedMemories.globalOutOfMemory();
}

std::shared_ptr<TmCandidateIndex> Project::globalCandidates(const QString& targetLanguage) const
{
    std::shared_ptr<TmCandidateIndex> index;
    if (!withinMemory([&] { index = preparedMemories.globalIndex(targetLanguage); }))
        preparedMemories.noteGlobalOutOfMemory();
    return index;
}

void Project::noteOutOfMemory() const
{
    lastError = QLatin1String(kOutOfMemory);
    qWarning().noquote() << lastError;
}

bool Project::upsertTm(const QString& source, const QString& targetLanguage, const QString& target)
{
    // The next request reads the row back, whatever becomes of this write and its transaction.
    preparedMemories.noteProjectWrite(source, targetLanguage);
    return run(QStringLiteral("INSERT INTO tm(src_lang,tgt_lang,source,target,updated_at) VALUES(?,?,?,?,?) "
                              "ON CONFLICT(src_lang,tgt_lang,source) DO UPDATE SET target=excluded.target, "
                              "updated_at=excluded.updated_at"),
               {sourceLanguage, targetLanguage, source, target, ProjectInternal::nowText()});
}

// The source and target of a prepared entry as the file holds them now.
Project::ReadBack Project::readBack(const TmCandidateIndex& index, int entry, bool fromGlobal,
                                    const QString& targetLanguage, TmMatch* match) const
{
    static const QString statement =
        QStringLiteral("SELECT source, target FROM tm WHERE rowid=? AND src_lang=? AND tgt_lang=?");
    const QString source = index.source(entry);
    QString storedSource;
    QString target;
    if (fromGlobal) {
        QString error;
        if (!globalTm->readEntry(index.at(entry).rowid, sourceLanguage, targetLanguage, &storedSource, &target,
                                 &error)) {
            if (!error.isEmpty()) {
                noteSqlError(error, statement);
                return ReadBack::Failed;
            }
            preparedMemories.globalEntryChanged(targetLanguage, entry, false, {});
            return ReadBack::Changed;
        }
        if (storedSource != source) {
            preparedMemories.globalEntryChanged(targetLanguage, entry, true, storedSource);
            return ReadBack::Changed;
        }
    } else {
        QSqlQuery query = prepare(statement);
        if (!exec(query, {index.at(entry).rowid, sourceLanguage, targetLanguage}))
            return ReadBack::Failed;
        if (!query.next()) {
            // A step that fails shows only here; a row that is gone leaves no error.
            if (!query.lastError().isValid()) {
                preparedMemories.dropProject(targetLanguage);
                return ReadBack::Changed;
            }
            noteStatementError(query.lastError(), statement);
            return ReadBack::Failed;
        }
        storedSource = query.value(0).toString();
        target = query.value(1).toString();
    }
    if (storedSource != source) {
        // The project memory is small: the language is read again.
        preparedMemories.dropProject(targetLanguage);
        return ReadBack::Changed;
    }
    match->source = source;
    match->target = target;
    match->fromGlobal = fromGlobal;
    return ReadBack::Read;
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
    if (!globalTm || globalTmTooLarge())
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
    QList<TmMatch> matches;
    if (withinMemory([&] { matches = lookUpTmMatches(source, targetLanguage, threshold, limit); }))
        return matches;
    noteOutOfMemory();
    return {};
}

QList<TmMatch> Project::lookUpTmMatches(const QString& source, const QString& targetLanguage, double threshold,
                                        int limit) const
{
    if (!(threshold > 0.0))
        return scanTmMatches(source, targetLanguage, threshold, limit);
    // Never a read of every row here: each attempt mends what it found changed. Rows that keep
    // changing under the lookup leave it with what was read last, each of them as stored.
    QList<TmMatch> matches;
    for (int attempt = 0; attempt < kLookupAttempts; ++attempt) {
        matches.clear();
        const ReadBack outcome = preparedTmMatches(source, targetLanguage, threshold, limit, &matches);
        if (outcome == ReadBack::Read)
            return matches;
        if (outcome == ReadBack::Failed)
            return {};
    }
    return matches;
}

Project::ReadBack Project::preparedTmMatches(const QString& source, const QString& targetLanguage,
                                             double threshold, int limit, QList<TmMatch>* matches) const
{
    const std::shared_ptr<TmCandidateIndex> project = preparedMemories.projectIndex(targetLanguage);
    const std::shared_ptr<TmCandidateIndex> global = globalCandidates(targetLanguage);
    if (limit <= 0)
        return ReadBack::Read;
    // Each match as the file holds it now.
    const auto take = [&](const TmHit& hit) {
        TmMatch match;
        const ReadBack read = readBack(hit.fromGlobal ? *global : *project, hit.entry, hit.fromGlobal,
                                       targetLanguage, &match);
        match.score = hit.score;
        if (read == ReadBack::Read)
            matches->append(match);
        return read;
    };
    // Identical texts come first, in visiting order; the project's hide the global ones.
    std::vector<int> identicals = project->findAll(source);
    const bool identicalFromGlobal = identicals.empty() && global;
    if (identicalFromGlobal)
        identicals = global->findAll(source);
    for (size_t i = 0; i < identicals.size() && matches->size() < limit; ++i) {
        if (const ReadBack read = take({1.0, identicalFromGlobal, identicals[i]}); read != ReadBack::Read)
            return read;
    }
    const size_t places = size_t(limit - matches->size());
    if (places == 0)
        return ReadBack::Read;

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
    const HitOrder order{project.get(), global.get(), preparedMemories.projectInSourceOrder(targetLanguage),
                         preparedMemories.globalInSourceOrder(targetLanguage)};
    std::sort(hits.begin(), hits.end(), order);
    for (size_t i = 0; i < hits.size() && i < places; ++i) {
        if (const ReadBack read = take(hits[i]); read != ReadBack::Read)
            return read;
    }
    return ReadBack::Read;
}

int Project::applyTranslationMemory(qint64 documentId, const QString& targetLanguage, double threshold)
{
    // A transaction open before the run is the caller's; the run's own goes with all its drafts.
    const bool callersTransaction = transactionOpen;
    int filled = -1;
    if (withinMemory([&] { filled = fillFromTranslationMemory(documentId, targetLanguage, threshold); }))
        return filled;
    if (!callersTransaction)
        rollbackTransaction();
    noteOutOfMemory();
    return -1;
}

int Project::fillFromTranslationMemory(qint64 documentId, const QString& targetLanguage, double threshold)
{
    if (!(threshold > 0.0))
        return scanTranslationMemory(documentId, targetLanguage, threshold);
    for (int attempt = 0; attempt < kLookupAttempts; ++attempt) {
        const int filled = preparedTranslationMemory(documentId, targetLanguage, threshold);
        if (filled != kStale)
            return filled;
    }
    return scanTranslationMemory(documentId, targetLanguage, threshold);
}

int Project::preparedTranslationMemory(qint64 documentId, const QString& targetLanguage, double threshold)
{
    const std::shared_ptr<TmCandidateIndex> project = preparedMemories.projectIndex(targetLanguage);
    const std::shared_ptr<TmCandidateIndex> global = globalCandidates(targetLanguage);
    if (project->liveCount() == 0 && (!global || global->liveCount() == 0))
        return 0;
    const HitOrder order{project.get(), global.get(), preparedMemories.projectInSourceOrder(targetLanguage),
                         preparedMemories.globalInSourceOrder(targetLanguage)};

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
            TmHit hit;
            TmMatch match;
            ReadBack read = ReadBack::Changed;
            // A global entry found changed is mended in place: the row looks again.
            for (int attempt = 0; attempt < kLookupAttempts && read == ReadBack::Changed; ++attempt) {
                hit = bestHit(row.source, *project, global.get(), order, threshold);
                read = hit.entry < 0 ? ReadBack::Read
                                     : readBack(hit.fromGlobal ? *global : *project, hit.entry, hit.fromGlobal,
                                                targetLanguage, &match);
                if (read == ReadBack::Changed && !hit.fromGlobal)
                    break;
            }
            if (read != ReadBack::Read) {
                // A failed read ends the run like a failed write; a changed row prepares again.
                rollbackTransaction();
                return read == ReadBack::Failed ? -1 : kStale;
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

#include "PreparedMemories.h"

#include "BackgroundRelease.h"
#include "NoLockWait.h"
#include "Project.h"
#include "StoreHelpers.h"
#include "TranslationMemory.h"

#include <QDebug>

#include <sqlite3.h>

#include <algorithm>

namespace Marlovex {

namespace {

bool hasSurrogate(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSurrogate(); });
}

// A language's catch-up reads at most this many added rows on the caller's thread; more, such as
// another program's batch of many thousands, are read in the background.
constexpr int kCatchUpRows = 20000;

std::shared_ptr<TmCandidateIndex> emptyIndex()
{
    auto index = std::make_shared<TmCandidateIndex>();
    index->finish();
    return index;
}

} // namespace

PreparedMemories::PreparedMemories(const Project& project)
    : owner(project)
{
}

PreparedMemories::~PreparedMemories()
{
    for (GlobalIndex& prepared : globalIndexes)
        BackgroundRelease::hand(std::move(prepared.index));
    for (PreparedIndex& prepared : project.indexes)
        BackgroundRelease::hand(std::move(prepared.index));
}

template<typename ReadInside, typename ReadVersion>
PreparedMemories::Preparation PreparedMemories::preparation(const QString& targetLanguage, const ReadInside& inside,
                                                            const ReadVersion& dataVersion, bool waits,
                                                            PreparedIndex** current)
{
    // A build counts when no transaction is open, whose rows it could not see.
    const auto build = project.builds.constFind(targetLanguage);
    const bool buildCounts = build != project.builds.constEnd() && !inside();
    // A build under way answers without touching the file.
    if (buildCounts && !waits && !build->builder->finished())
        return Preparation::BuildPending;
    // Commits of other connections change the data version; this connection's own writes are read
    // back, and what was read inside a transaction is read again once it has ended.
    const qint64 version = dataVersion();
    const auto prepared = version >= 0 ? project.indexes.find(targetLanguage) : project.indexes.end();
    if (prepared != project.indexes.end() && prepared->dataVersion == version
        && !(prepared->provisional && !inside())) {
        if (current)
            *current = &prepared.value();
        return Preparation::Current;
    }
    // A build counts when no other connection has committed since it started.
    if (buildCounts && version >= 0 && build->dataVersion == version)
        return Preparation::BuildUsable;
    return Preparation::NeedsRefresh;
}

// Every target language of any document; empty when the read fails.
QStringList PreparedMemories::projectTargetLanguages() const
{
    QStringList languages;
    QSqlQuery query = owner.prepare(QStringLiteral("SELECT DISTINCT lang FROM targets ORDER BY lang"));
    if (!owner.exec(query))
        return languages;
    while (query.next())
        languages << query.value(0).toString();
    return languages;
}

void PreparedMemories::startProjectBuilds()
{
    sqlite3* handle = TmCandidateIndex::sqliteHandle(owner.db());
    const char* file = handle ? sqlite3_db_filename(handle, "main") : nullptr;
    if (!file || !*file)
        return;
    const qint64 dataVersion = projectDataVersion();
    if (dataVersion < 0)
        return;
    for (const QString& language : projectTargetLanguages()) {
        project.builds.insert(language, {std::make_shared<TmIndexBuilder>(QString::fromUtf8(file),
                                                                          owner.sourceLanguage, language),
                                         dataVersion, {}});
    }
}

// Takes the background build's index when the rule found it usable and this project's own writes
// since can be read back; the build is gone either way.
bool PreparedMemories::takeProjectBuild(const QString& targetLanguage, bool usable, qint64 dataVersion)
{
    const auto build = project.builds.find(targetLanguage);
    if (build == project.builds.end())
        return false;
    const Build started = build.value();
    project.builds.erase(build);
    if (!usable)
        return false;
    PreparedIndex prepared;
    prepared.index = started.builder->takeRead();
    if (!prepared.index)
        return false;
    prepared.sourceOrder = started.builder->readInSourceOrder();
    if (!prepared.sourceOrder && !started.pending.isEmpty())
        return false;
    prepared.dataVersion = dataVersion;
    prepared.pending = started.pending;
    if (!prepared.pending.isEmpty() && !applyPending(prepared, targetLanguage))
        return false;
    prepared.pending.clear();
    project.indexes.insert(targetLanguage, prepared);
    return true;
}

void PreparedMemories::globalAttached()
{
    releaseGlobal();
    globalTooLarge = false;
    startGlobalBuilds();
}

void PreparedMemories::releaseGlobal()
{
    for (GlobalIndex& prepared : globalIndexes)
        BackgroundRelease::hand(std::move(prepared.index));
    globalIndexes.clear();
    globalBuilds.clear();
}

void PreparedMemories::noteGlobalOutOfMemory()
{
    if (!globalTooLarge && owner.globalTm)
        qWarning().noquote() << "Global TM too large for the memory available, its suggestions are off:"
                             << owner.globalTm->path;
    globalTooLarge = true;
    releaseGlobal();
}

// The memory's candidates for every target language of the project are prepared off this
// thread from now on; the first lookup of a language waits only for what is left.
void PreparedMemories::startGlobalBuilds()
{
    if (!owner.globalTm || owner.globalTm->fileName().isEmpty())
        return;
    for (const QString& language : projectTargetLanguages())
        startGlobalBuild(language);
}

void PreparedMemories::startGlobalBuild(const QString& targetLanguage)
{
    const TranslationMemory& memory = *owner.globalTm;
    const QString file = memory.fileName();
    if (file.isEmpty())
        return;
    GlobalBuild build;
    // Taken before the build starts: what changes after this is caught up once it is taken. A
    // version that another program's lock keeps from being read (-1) has it caught up anyway.
    build.writes = memory.writeCount();
    NoLockWait noWait({QSqlDatabase::database(memory.connectionName, false)});
    build.dataVersion = noWait.readable() ? memory.dataVersion() : -1;
    build.started.start();
    build.builder = std::make_shared<TmIndexBuilder>(file, owner.sourceLanguage, targetLanguage);
    globalBuilds.insert(targetLanguage, build);
}

bool PreparedMemories::ready(const QString& targetLanguage)
{
    return projectReady(targetLanguage) && prepareGlobal(targetLanguage, false) != GlobalState::Pending;
}

// Only a build under way makes the lookup wait; whether the build is usable is left to the
// lookup, and the data version is not read here.
bool PreparedMemories::projectReady(const QString& targetLanguage)
{
    const auto inside = [this] { return ProjectInternal::inTransaction(owner.db()); };
    return preparation(targetLanguage, inside, [] { return qint64(-1); }, false) != Preparation::BuildPending;
}

void PreparedMemories::noteProjectWrite(const QString& source, const QString& targetLanguage)
{
    const auto build = project.builds.find(targetLanguage);
    if (build != project.builds.end()) {
        if (hasSurrogate(source))
            project.builds.erase(build);
        else
            build->pending.append(source);
    }
    const auto prepared = project.indexes.find(targetLanguage);
    if (prepared != project.indexes.end()) {
        if (prepared->sourceOrder && !hasSurrogate(source))
            prepared->pending.append(source);
        else
            project.indexes.erase(prepared);
    }
}

qint64 PreparedMemories::projectDataVersion() const
{
    const QVariant version = owner.scalar(QStringLiteral("PRAGMA data_version"));
    return version.isValid() ? version.toLongLong() : -1;
}

bool PreparedMemories::loadProject(const QString& targetLanguage, qint64 dataVersion, bool provisional)
{
    project.indexes.remove(targetLanguage);
    PreparedIndex prepared;
    prepared.index = std::make_shared<TmCandidateIndex>();
    QString error;
    if (!TmCandidateIndex::load(owner.db(), owner.sourceLanguage, targetLanguage, prepared.index.get(), &error)) {
        owner.noteSqlError(error, QStringLiteral("SELECT rowid, source FROM tm WHERE src_lang=? AND tgt_lang=?"));
        return false;
    }
    prepared.sourceOrder = prepared.index->inSourceOrder();
    prepared.dataVersion = dataVersion;
    prepared.provisional = provisional;
    project.indexes.insert(targetLanguage, prepared);
    return true;
}

// Reads back the rows of the sources written since the last request outside a transaction, so
// that the prepared candidates hold what a fresh read would hold: also after a refused write, a
// failed commit or a rollback.
bool PreparedMemories::applyPending(PreparedIndex& prepared, const QString& targetLanguage) const
{
    QSqlQuery query =
        owner.prepare(QStringLiteral("SELECT rowid FROM tm WHERE src_lang=? AND tgt_lang=? AND source=?"));
    for (const QString& source : std::as_const(prepared.pending)) {
        if (!owner.exec(query, {owner.sourceLanguage, targetLanguage, source}))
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

std::shared_ptr<TmCandidateIndex> PreparedMemories::projectIndex(const QString& targetLanguage)
{
    const qint64 dataVersion = projectDataVersion();
    const bool inside = ProjectInternal::inTransaction(owner.db());
    PreparedIndex* prepared = nullptr;
    Preparation state =
        preparation(targetLanguage, [inside] { return inside; }, [dataVersion] { return dataVersion; }, true, &prepared);
    if (state == Preparation::Current && !prepared->pending.isEmpty() && !applyPending(*prepared, targetLanguage))
        state = Preparation::NeedsRefresh;
    if (state != Preparation::Current) {
        // A failed read counts as an empty memory and is tried again at the next request.
        if (!takeProjectBuild(targetLanguage, state == Preparation::BuildUsable, dataVersion)
            && !loadProject(targetLanguage, dataVersion, inside))
            return emptyIndex();
        prepared = &project.indexes.find(targetLanguage).value();
    }
    if (!inside)
        prepared->pending.clear();
    return prepared->index;
}

bool PreparedMemories::takeGlobalBuild(const QString& targetLanguage)
{
    const auto found = globalBuilds.find(targetLanguage);
    const GlobalBuild build = found.value();
    globalBuilds.erase(found);
    lastGlobalBuildMs = build.started.elapsed();
    GlobalIndex taken;
    taken.index = build.builder->takeRead();
    if (build.builder->ranOutOfMemory())
        noteGlobalOutOfMemory();
    if (!taken.index)
        return false;
    taken.writes = build.writes;
    taken.dataVersion = build.dataVersion;
    taken.maxRowid = build.builder->maxRowidRead();
    taken.sourceOrder = build.builder->readInSourceOrder();
    const auto held = globalIndexes.find(targetLanguage);
    if (held != globalIndexes.end()) {
        BackgroundRelease::hand(std::move(held->index));
        // A change seen since the build started is not necessarily in its rows.
        taken.unverified = held->unverified;
    }
    globalIndexes.insert(targetLanguage, taken);
    return true;
}

// Entries appended inside the memory's open batch leave, and are read again once it has ended:
// a rolled-back batch gives its row ids out again.
void PreparedMemories::undoBatchRows(GlobalIndex& prepared) const
{
    for (int entry = prepared.batchStart; entry < prepared.index->size(); ++entry) {
        if (!prepared.index->at(entry).removed)
            prepared.index->remove(entry);
    }
    prepared.maxRowid = prepared.maxRowidBeforeBatch;
    prepared.batchStart = -1;
}

PreparedMemories::GlobalState PreparedMemories::catchUpGlobal(GlobalIndex& prepared, const QString& targetLanguage,
                                                              int limit)
{
    const TranslationMemory& memory = *owner.globalTm;
    const bool insideBatch = memory.insideBatch();
    const bool batchEnded = prepared.batchStart >= 0 && !insideBatch;
    const quint64 writes = memory.writeCount();
    const qint64 dataVersion = memory.dataVersion();
    if (dataVersion < 0)
        return GlobalState::Failed;
    if (!batchEnded && !insideBatch && writes == prepared.writes && dataVersion == prepared.dataVersion)
        return GlobalState::Ready;
    if (batchEnded)
        undoBatchRows(prepared);
    std::vector<std::pair<qint64, QByteArray>> rows;
    QString error;
    if (!memory.readAfter(owner.sourceLanguage, targetLanguage, prepared.maxRowid, limit < 0 ? -1 : limit + 1,
                          &rows, &error)) {
        owner.noteSqlError(error, QStringLiteral("SELECT rowid, source FROM tm WHERE rowid>?"));
        return GlobalState::Failed;
    }
    if (limit >= 0 && rows.size() > size_t(limit))
        return GlobalState::Pending;
    if (insideBatch && prepared.batchStart < 0 && !rows.empty()) {
        prepared.batchStart = prepared.index->size();
        prepared.maxRowidBeforeBatch = prepared.maxRowid;
    }
    for (const auto& [rowid, source] : rows) {
        prepared.index->appendEncoded(rowid, source.constData(), int(source.size()));
        prepared.maxRowid = std::max(prepared.maxRowid, rowid);
    }
    prepared.unverified = prepared.unverified || dataVersion != prepared.dataVersion;
    prepared.writes = writes;
    prepared.dataVersion = dataVersion;
    return GlobalState::Ready;
}

// After other connections' commits a fresh read runs in the background, at most one at a time and
// no sooner than twice the last read's time after the last one began.
void PreparedMemories::verifyGlobalLater(const QString& targetLanguage)
{
    const auto prepared = globalIndexes.find(targetLanguage);
    if (prepared == globalIndexes.end() || !prepared->unverified || globalBuilds.contains(targetLanguage))
        return;
    if (lastVerification.isValid() && lastVerification.elapsed() < 2 * lastGlobalBuildMs)
        return;
    prepared->unverified = false;
    lastVerification.start();
    startGlobalBuild(targetLanguage);
}

PreparedMemories::GlobalState PreparedMemories::prepareGlobal(const QString& targetLanguage, bool waits)
{
    // A memory too large to prepare gives no candidates until one is attached again.
    if (!owner.globalTm || globalTooLarge)
        return GlobalState::Ready;
    waits = waits && lookupsWait;
    const bool held = globalIndexes.contains(targetLanguage);
    if (!held && !globalBuilds.contains(targetLanguage))
        startGlobalBuild(targetLanguage);
    const auto build = globalBuilds.constFind(targetLanguage);
    if (build != globalBuilds.constEnd()) {
        // A fresh read replaces what is held once it is done; with nothing held a lookup waits.
        if (build->builder->finished() || (!held && waits)) {
            if (!takeGlobalBuild(targetLanguage) && !held)
                return GlobalState::Failed;
        } else if (!held) {
            return GlobalState::Pending;
        }
    }
    // Taking the build may have found the memory too large.
    const auto prepared = globalIndexes.find(targetLanguage);
    if (globalTooLarge || prepared == globalIndexes.end())
        return globalTooLarge ? GlobalState::Ready : GlobalState::Failed;
    // A lookup reads whatever was added; the window's question leaves a large batch to the
    // background.
    const GlobalState state = catchUpGlobal(prepared.value(), targetLanguage, waits ? -1 : kCatchUpRows);
    if (state == GlobalState::Pending) {
        if (!globalBuilds.contains(targetLanguage))
            startGlobalBuild(targetLanguage);
        return state;
    }
    verifyGlobalLater(targetLanguage);
    return state;
}

std::shared_ptr<TmCandidateIndex> PreparedMemories::globalIndex(const QString& targetLanguage)
{
    if (!owner.globalTm || globalTooLarge)
        return {};
    // A failed read is tried again at the next request rather than kept.
    if (prepareGlobal(targetLanguage, true) != GlobalState::Ready)
        return emptyIndex();
    const auto prepared = globalIndexes.constFind(targetLanguage);
    return prepared != globalIndexes.constEnd() ? prepared->index : nullptr;
}

void PreparedMemories::globalEntryChanged(const QString& targetLanguage, int entry, bool exists,
                                          const QString& storedSource)
{
    const auto prepared = globalIndexes.find(targetLanguage);
    if (prepared == globalIndexes.end() || entry < 0 || entry >= prepared->index->size())
        return;
    TmCandidateIndex& index = *prepared->index;
    const qint64 rowid = index.at(entry).rowid;
    if (!index.at(entry).removed)
        index.remove(entry);
    // A source changed in place: the row takes its new text, visited in its place by source order.
    if (exists)
        index.append(rowid, storedSource);
}

bool PreparedMemories::projectInSourceOrder(const QString& targetLanguage) const
{
    const auto prepared = project.indexes.constFind(targetLanguage);
    return prepared != project.indexes.constEnd() && prepared->sourceOrder;
}

bool PreparedMemories::globalInSourceOrder(const QString& targetLanguage) const
{
    const auto prepared = globalIndexes.constFind(targetLanguage);
    return prepared != globalIndexes.constEnd() && prepared->sourceOrder;
}

void PreparedMemories::dropProject(const QString& targetLanguage)
{
    project.indexes.remove(targetLanguage);
}

} // namespace Marlovex

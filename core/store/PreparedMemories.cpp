#include "PreparedMemories.h"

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

PreparedMemories::PreparedMemories(const Project& project)
    : owner(project)
{
}

template<typename ReadInside, typename ReadVersion>
PreparedMemories::Preparation PreparedMemories::preparation(Memory& memory, const QString& targetLanguage,
                                                            const Now& now, const ReadInside& inside,
                                                            const ReadVersion& dataVersion, bool waits,
                                                            PreparedIndex** current)
{
    // A build counts when no write of this connection since its start is hidden from it (the
    // global memory's write count) and no transaction is open, whose rows it could not see.
    const auto build = memory.builds.constFind(targetLanguage);
    const bool buildCounts = build != memory.builds.constEnd() && build->writes == now.writes && !inside();
    // A build under way answers without touching the file.
    if (buildCounts && !waits && !build->builder->finished())
        return Preparation::BuildPending;
    // Commits of other connections change the data version; this connection's own writes are read
    // back, and what was read inside a transaction is read again once it has ended.
    const qint64 version = dataVersion();
    const auto prepared = version >= 0 ? memory.indexes.find(targetLanguage) : memory.indexes.end();
    if (prepared != memory.indexes.end() && prepared->memory.lock().get() == now.memory
        && prepared->writes == now.writes && prepared->dataVersion == version
        && !(prepared->provisional && !inside())) {
        if (current)
            *current = &prepared.value();
        return Preparation::Current;
    }
    // The global memory's builder notices commits since its read itself; the project memory's counts
    // when no other connection has committed since it started.
    if (buildCounts && (memory.buildsNoticeCommits || (version >= 0 && build->dataVersion == version)))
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
                                         0, dataVersion, 0, {}});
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
    prepared.sourceOrder = inSourceOrder(*prepared.index);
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
    global.indexes.clear();
    global.builds.clear();
    globalTooLarge = false;
    startGlobalBuilds();
}

void PreparedMemories::noteGlobalOutOfMemory()
{
    if (!globalTooLarge && owner.globalTm)
        qWarning().noquote() << "Global TM too large for the memory available, its suggestions are off:"
                             << owner.globalTm->path;
    globalTooLarge = true;
    global.indexes.clear();
    global.builds.clear();
}

// The memory's candidates for every target language of the project are prepared off this
// thread from now on; the first lookup of a language waits only for what is left.
void PreparedMemories::startGlobalBuilds()
{
    if (!owner.globalTm || owner.globalTm->fileName().isEmpty())
        return;
    for (const QString& language : projectTargetLanguages())
        startGlobalBuild(language, 0);
}

bool PreparedMemories::startGlobalBuild(const QString& targetLanguage, int staleBuilds)
{
    const QString file = owner.globalTm->fileName();
    if (file.isEmpty())
        return false;
    global.builds.insert(targetLanguage,
                         {std::make_shared<TmIndexBuilder>(file, owner.sourceLanguage, targetLanguage),
                          owner.globalTm->writeCount(), -1, staleBuilds, {}});
    return true;
}

bool PreparedMemories::ready(const QString& targetLanguage)
{
    return projectReady(targetLanguage) && globalReady(targetLanguage);
}

// Only a build under way makes the lookup wait; whether the build is usable is left to the
// lookup, and the data version is not read here.
bool PreparedMemories::projectReady(const QString& targetLanguage)
{
    const auto inside = [this] { return ProjectInternal::inTransaction(owner.db()); };
    return preparation(project, targetLanguage, {nullptr, 0}, inside, [] { return qint64(-1); }, false)
        != Preparation::BuildPending;
}

bool PreparedMemories::globalReady(const QString& targetLanguage)
{
    const TranslationMemory* memory = owner.globalTm.get();
    // Inside a batch only the memory's own connection sees what was written: the lookup reads it.
    if (!memory || globalTooLarge || memory->insideBatch())
        return true;
    const quint64 writes = memory->writeCount();
    qint64 dataVersion = -1;
    const auto readVersion = [&] { return dataVersion = memory->dataVersion(); };
    const Preparation state =
        preparation(global, targetLanguage, {memory, writes}, [] { return false; }, readVersion, false);
    if (state == Preparation::BuildPending)
        return false;
    if (state == Preparation::Current)
        return true;
    int staleBuilds = 0;
    if (state == Preparation::BuildUsable) {
        staleBuilds = global.builds.constFind(targetLanguage)->staleBuilds + 1;
        if (takeGlobalBuild(targetLanguage, true, writes, dataVersion) || globalTooLarge)
            return true;
    }
    // Commits of other programs that keep landing during the read: the lookup reads it itself.
    constexpr int kStaleBuilds = 3;
    if (staleBuilds >= kStaleBuilds)
        return true;
    // Stale for good: no need to hold it beside the next one.
    global.indexes.remove(targetLanguage);
    return !startGlobalBuild(targetLanguage, staleBuilds);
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
    prepared.sourceOrder = inSourceOrder(*prepared.index);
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
    Preparation state = preparation(project, targetLanguage, {nullptr, 0}, [inside] { return inside; },
                                    [dataVersion] { return dataVersion; }, true, &prepared);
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

// The background build's index when the rule found it usable and the builder found no commit
// since it read; the build is gone either way.
std::shared_ptr<TmCandidateIndex> PreparedMemories::takeGlobalBuild(const QString& targetLanguage, bool usable,
                                                                    quint64 writes, qint64 dataVersion)
{
    const auto build = global.builds.find(targetLanguage);
    if (build == global.builds.end())
        return {};
    const Build started = build.value();
    global.builds.erase(build);
    std::shared_ptr<TmCandidateIndex> index = usable ? started.builder->take() : nullptr;
    if (usable && started.builder->ranOutOfMemory())
        noteGlobalOutOfMemory();
    if (index && dataVersion >= 0)
        global.indexes.insert(targetLanguage, {index, owner.globalTm, writes, dataVersion, false, false, {}});
    return index;
}

std::shared_ptr<TmCandidateIndex> PreparedMemories::globalIndex(const QString& targetLanguage)
{
    const std::shared_ptr<TranslationMemory>& memory = owner.globalTm;
    if (!memory || globalTooLarge)
        return {};
    const quint64 writes = memory->writeCount();
    const qint64 dataVersion = memory->dataVersion();
    PreparedIndex* cached = nullptr;
    const Preparation state = preparation(global, targetLanguage, {memory.get(), writes}, [] { return false; },
                                          [dataVersion] { return dataVersion; }, true, &cached);
    if (state == Preparation::Current)
        return cached->index;

    global.indexes.remove(targetLanguage);
    // The write count and data version above were read before the background read is checked:
    // a commit after them shows at the next request, one before them in the check.
    if (auto built = takeGlobalBuild(targetLanguage, state == Preparation::BuildUsable, writes, dataVersion))
        return built;
    if (globalTooLarge)
        return {};
    auto index = std::make_shared<TmCandidateIndex>();
    // A failed read is tried again at the next request rather than kept.
    if (!memory->loadIndex(owner.sourceLanguage, targetLanguage, index.get()))
        return emptyIndex();
    if (dataVersion >= 0)
        global.indexes.insert(targetLanguage, {index, memory, writes, dataVersion, false, false, {}});
    return index;
}

bool PreparedMemories::projectInSourceOrder(const QString& targetLanguage) const
{
    const auto prepared = project.indexes.constFind(targetLanguage);
    return prepared != project.indexes.constEnd() && prepared->sourceOrder;
}

void PreparedMemories::drop(const QString& targetLanguage)
{
    project.indexes.remove(targetLanguage);
    global.indexes.remove(targetLanguage);
}

} // namespace Marlovex

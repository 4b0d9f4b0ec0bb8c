#pragma once

#include "TmCandidateIndex.h"
#include "TmIndexBuilder.h"

#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>

namespace Marlovex {

class Project;
class TranslationMemory;

// The memory candidates a project keeps prepared for quick lookups, per target language: the
// project memory's and the attached global memory's, and the builds that prepare them in the
// background, off the GUI thread. They keep row ids and sources; targets are read back. The
// project memory's follow the file: a write of this connection notes its source and the next
// request reads that row back, and commits of other connections (PRAGMA data_version) read the
// language again. The global memory's are kept current in place: row ids only grow, so the rows
// added since are read by row id, and an entry whose read-back no longer matches is mended;
// after commits of other connections a fresh read in the background replaces them, so that a
// source another program changed in place is found too.
//
// Works on the project's connection; besides the project's public members it uses the attached
// global memory (Project::globalTm) and notes a failed read like a failed statement.
class PreparedMemories
{
public:
    explicit PreparedMemories(const Project& project);
    // What was prepared is freed in the background.
    ~PreparedMemories();
    PreparedMemories(const PreparedMemories&) = delete;
    PreparedMemories& operator=(const PreparedMemories&) = delete;

    // The project memory of every target language is prepared in the background from the start;
    // the first lookup of a language waits only for what is left.
    void startProjectBuilds();
    // Another global memory (or none) is attached to the project: what was prepared of the last is
    // dropped, and the new one's candidates are prepared in the background from now on.
    void globalAttached();
    // Project::tmMatchesReady.
    bool ready(const QString& targetLanguage);
    // This connection is about to write source to the project memory: the next request reads that
    // row back, whatever becomes of the write and its transaction.
    void noteProjectWrite(const QString& source, const QString& targetLanguage);

    // The candidates as the file holds them now. A failed read gives an empty index, and is tried
    // again at the next request.
    std::shared_ptr<TmCandidateIndex> projectIndex(const QString& targetLanguage);
    // Whether a lookup may wait for a preparation under way (true unless set otherwise): the
    // window's lookup may not, and goes on without what is not prepared yet.
    void setLookupsWait(bool wait) { lookupsWait = wait; }
    // Null when no global memory is attached or it ran out of memory; empty when it could not be
    // read. Out of memory while it catches up on this thread ends it with the standard library's
    // exception.
    std::shared_ptr<TmCandidateIndex> globalIndex(const QString& targetLanguage);
    // Whether the prepared rows came in source order, so that an entry appended later visits in
    // its place.
    bool projectInSourceOrder(const QString& targetLanguage) const;
    bool globalInSourceOrder(const QString& targetLanguage) const;
    // Forgets what was prepared of the project memory for the language: a row read back had
    // changed meanwhile.
    void dropProject(const QString& targetLanguage);
    // The global memory's row of the entry was read back and is gone from the pair (exists false)
    // or holds another source now: the entry is mended in place.
    void globalEntryChanged(const QString& targetLanguage, int entry, bool exists, const QString& storedSource);
    // A preparation of the attached global memory ran out of memory (here or in the background):
    // it gives no candidates and is not prepared again until a memory is attached again.
    void noteGlobalOutOfMemory();
    bool globalOutOfMemory() const { return globalTooLarge; }

private:
    // What the project memory's prepared index or background build of a language is worth now.
    enum class Preparation {
        // The prepared index holds what the file holds.
        Current,
        // A build that may hold it is under way; only an asker that does not wait hears this.
        BuildPending,
        // A build may hold it: taking it tells, after waiting for it if it is still under way.
        BuildUsable,
        // Nothing prepared holds it: the language is read again.
        NeedsRefresh,
    };
    // The project memory's prepared candidates of one language, with what the file held when they
    // were read.
    struct PreparedIndex
    {
        std::shared_ptr<TmCandidateIndex> index;
        // -1 when it could not be read.
        qint64 dataVersion = -1;
        // Read inside a transaction, which may still be rolled back.
        bool provisional = false;
        // The rows came in source order, so an entry read back later visits in its place.
        bool sourceOrder = false;
        // Sources written since the last request outside a transaction.
        QStringList pending;
    };
    // The project memory's candidates of one language being prepared in the background, with what
    // the file held when the build started.
    struct Build
    {
        std::shared_ptr<TmIndexBuilder> builder;
        // This connection's data version when the build started (a commit of another connection
        // since changes it).
        qint64 dataVersion = -1;
        // The sources this project has written since the build started, which are read back.
        QStringList pending;
    };
    // The project memory's prepared candidates and builds, per target language. A language has at
    // most one of the two: a build starts only where nothing is prepared, and taking it or reading
    // the language again ends it.
    struct Memory
    {
        QHash<QString, PreparedIndex> indexes;
        QHash<QString, Build> builds;
    };

    // The global memory's candidates of one language, with what they hold of the file.
    struct GlobalIndex
    {
        std::shared_ptr<TmCandidateIndex> index;
        // The memory's own writes and other connections' commits (its data version) seen.
        quint64 writes = 0;
        qint64 dataVersion = -1;
        // Every row up to this row id is held.
        qint64 maxRowid = 0;
        bool sourceOrder = false;
        // Rows read inside the memory's open batch, which may yet be rolled back: the entries from
        // this number on, and what maxRowid was before them; -1 when there are none.
        int batchStart = -1;
        qint64 maxRowidBeforeBatch = 0;
        // Another connection committed since the rows were read. What it added is held; a source
        // it changed in place shows only to a fresh read, which runs in the background.
        bool unverified = false;
    };
    // A read of the global memory's candidates of one language in the background, with the memory
    // connection's state when it started: whatever changed since is caught up once it is taken.
    struct GlobalBuild
    {
        std::shared_ptr<TmIndexBuilder> builder;
        quint64 writes = 0;
        qint64 dataVersion = -1;
        QElapsedTimer started;
    };
    enum class GlobalState { Ready, Pending, Failed };

    // The one rule by which what was prepared of the project memory for a language still counts;
    // it changes nothing. inside: tells whether a transaction is open on the project's connection,
    // whose rows may still be rolled back and which a build cannot see. dataVersion: reads the
    // connection's data version. Each is asked only when the answer depends on it. waits: the
    // asker waits for a build under way (a lookup); otherwise such a build answers BuildPending,
    // without the data version being read. current: set to the prepared index when it is current.
    template<typename ReadInside, typename ReadVersion>
    Preparation preparation(const QString& targetLanguage, const ReadInside& inside, const ReadVersion& dataVersion,
                            bool waits, PreparedIndex** current = nullptr);

    QStringList projectTargetLanguages() const;
    qint64 projectDataVersion() const;
    bool projectReady(const QString& targetLanguage);
    // The build is gone either way; usable: what the rule said of it.
    bool takeProjectBuild(const QString& targetLanguage, bool usable, qint64 dataVersion);
    void startGlobalBuilds();
    void startGlobalBuild(const QString& targetLanguage);
    // Lets go of every prepared index and build of the global memory.
    void releaseGlobal();
    // Brings the global memory's candidates of the language up to the file; waits: for a build the
    // language needs, rather than answering Pending.
    GlobalState prepareGlobal(const QString& targetLanguage, bool waits);
    // The build's rows replace what is held; false when its read failed (the build is gone).
    bool takeGlobalBuild(const QString& targetLanguage);
    // Reads the rows added since; Pending when there are more than limit (-1: no limit).
    GlobalState catchUpGlobal(GlobalIndex& prepared, const QString& targetLanguage, int limit);
    void undoBatchRows(GlobalIndex& prepared) const;
    void verifyGlobalLater(const QString& targetLanguage);
    bool loadProject(const QString& targetLanguage, qint64 dataVersion, bool provisional);
    bool applyPending(PreparedIndex& prepared, const QString& targetLanguage) const;

    const Project& owner;
    Memory project;
    QHash<QString, GlobalIndex> globalIndexes;
    QHash<QString, GlobalBuild> globalBuilds;
    // How long the last read of the global memory took: a fresh read after other connections'
    // commits waits twice that since the last one, so that a program that keeps committing does
    // not keep a core busy.
    qint64 lastGlobalBuildMs = 0;
    QElapsedTimer lastVerification;
    bool globalTooLarge = false;
    bool lookupsWait = true;
};

} // namespace Marlovex

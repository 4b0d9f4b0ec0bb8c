#pragma once

#include "TmCandidateIndex.h"
#include "TmIndexBuilder.h"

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
// language again. The global memory's are kept until its file changes.
//
// Works on the project's connection; besides the project's public members it uses the attached
// global memory (Project::globalTm) and notes a failed read like a failed statement.
class PreparedMemories
{
public:
    explicit PreparedMemories(const Project& project);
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
    // Null when no global memory is attached or it ran out of memory. Out of memory while it reads
    // the memory itself ends it with the standard library's exception.
    std::shared_ptr<TmCandidateIndex> globalIndex(const QString& targetLanguage);
    // Whether the project memory's prepared rows came in source order, so that an entry read back
    // later visits in its place.
    bool projectInSourceOrder(const QString& targetLanguage) const;
    // Forgets what was prepared for the language: a row read back had changed meanwhile.
    void drop(const QString& targetLanguage);
    // A preparation of the attached global memory ran out of memory (here or in the background):
    // it gives no candidates and is not prepared again until a memory is attached again.
    void noteGlobalOutOfMemory();
    bool globalOutOfMemory() const { return globalTooLarge; }

private:
    // What a prepared index or a background build of a language is worth now.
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
    // The file as the rule compares it with what was prepared. Whether a transaction is open and
    // the data version are read apart, and only when the rule asks for them.
    struct Now
    {
        // The attached global memory; null for the project file.
        const TranslationMemory* memory = nullptr;
        // The global memory's own writes (its write count); 0 for the project file, whose own
        // writes are noted as pending sources instead.
        quint64 writes = 0;
    };
    // Prepared candidates of one memory and language, with what the file held when they were read.
    struct PreparedIndex
    {
        std::shared_ptr<TmCandidateIndex> index;
        // The global memory they were read from; empty for the project memory.
        std::weak_ptr<TranslationMemory> memory;
        quint64 writes = 0;
        // -1 when it could not be read.
        qint64 dataVersion = -1;
        // Read inside a transaction, which may still be rolled back.
        bool provisional = false;
        // Project memory: the rows came in source order, so an entry read back later visits in
        // its place.
        bool sourceOrder = false;
        // Project memory: sources written since the last request outside a transaction.
        QStringList pending;
    };
    // Candidates of one memory and language being prepared in the background, with what the file
    // held when the build started.
    struct Build
    {
        std::shared_ptr<TmIndexBuilder> builder;
        // Global memory: its write count when the build started.
        quint64 writes = 0;
        // Project memory: this connection's data version when the build started (a commit of
        // another connection since changes it).
        qint64 dataVersion = -1;
        // Global memory: earlier builds of this language that another connection's commit made
        // stale.
        int staleBuilds = 0;
        // Project memory: the sources this project has written since the build started, which
        // are read back.
        QStringList pending;
    };
    // The prepared candidates and builds of one memory file, per target language. A language has
    // at most one of the two: a build starts only where nothing is prepared, and taking it or
    // reading the language again ends it.
    struct Memory
    {
        QHash<QString, PreparedIndex> indexes;
        QHash<QString, Build> builds;
        // How a build learns of commits of other connections since it read: the global memory's
        // builder notices them itself (TmIndexBuilder::take); the project memory's start is
        // compared by data version, and this connection's writes since are read back.
        bool buildsNoticeCommits = false;
    };

    // The one rule by which what was prepared for a language still counts; it changes nothing.
    // inside: tells whether a transaction is open on the project's connection, whose rows may still
    // be rolled back and which a build cannot see (always false for the global memory).
    // dataVersion: reads the data version of the memory's file. Each is asked only when the answer
    // depends on it. waits: the asker waits for a build under way (a lookup); otherwise such a
    // build answers BuildPending, without the data version being read. current: set to the
    // prepared index when it is current.
    template<typename ReadInside, typename ReadVersion>
    Preparation preparation(Memory& memory, const QString& targetLanguage, const Now& now, const ReadInside& inside,
                            const ReadVersion& dataVersion, bool waits, PreparedIndex** current = nullptr);

    QStringList projectTargetLanguages() const;
    qint64 projectDataVersion() const;
    bool projectReady(const QString& targetLanguage);
    bool globalReady(const QString& targetLanguage);
    // The build is gone either way; usable: what the rule said of it.
    bool takeProjectBuild(const QString& targetLanguage, bool usable, qint64 dataVersion);
    std::shared_ptr<TmCandidateIndex> takeGlobalBuild(const QString& targetLanguage, bool usable, quint64 writes,
                                                      qint64 dataVersion);
    void startGlobalBuilds();
    bool startGlobalBuild(const QString& targetLanguage, int staleBuilds);
    bool loadProject(const QString& targetLanguage, qint64 dataVersion, bool provisional);
    bool applyPending(PreparedIndex& prepared, const QString& targetLanguage) const;

    const Project& owner;
    Memory project;
    Memory global{{}, {}, true};
    bool globalTooLarge = false;
};

} // namespace Marlovex

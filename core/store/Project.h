#pragma once

#include "PreparedMemories.h"
#include "Similarity.h"
#include "Status.h"
#include "TmCandidateIndex.h"
#include "TmIndexBuilder.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

namespace Marlovex {

class TranslationMemory;
struct TmEntry;

// One document with its latest version.
struct DocumentInfo
{
    qint64 id = -1;
    QString name;
    QString format;
    QDateTime created;
    qint64 latestVersionId = -1;
    int latestVersionNumber = 0;
};

// One imported version of a document.
struct VersionInfo
{
    qint64 id = -1;
    qint64 docId = -1;
    int number = 0;
    QDateTime importedAt;
    QString author;
    QString comment;
    QString fileName;
    int nSame = 0;
    int nModified = 0;
    int nNew = 0;
    int nRemoved = 0;
};

// Kind of a difference of a version against its predecessor (DiffEntry::kind).
namespace DiffKind {
enum Code : int {
    Added = 0,
    Modified = 1,
    Removed = 2,
};
} // namespace DiffKind

struct DiffEntry
{
    int kind = DiffKind::Added;
    QString location;
    QString oldSource;
    QString newSource;
};

// One segment of a document's latest version with its translation in one language.
struct SegmentRow
{
    qint64 id = -1;
    int idx = 0;
    QString location;
    QString source;
    QString text;
    Status status = Untranslated;
    int change = SegmentChange::New;
    QString previousSource;
};

// One recorded change of a translation, with its segment and version.
struct HistoryEntry
{
    qint64 segmentId = -1;
    QDateTime at;
    QString text;
    Status status = Untranslated;
    QString origin;
    QString author;
    int versionNumber = 0;
    QString source;
};

// One memory suggestion.
struct TmMatch
{
    QString source;
    QString target;
    double score = 0.0;
    bool fromGlobal = false;
};

struct GlossaryEntry
{
    QString term;
    QString translation;
};

// One image of a document's latest version with its stored replacement in one language.
struct DocumentImage
{
    // An original of more bytes is never held: its `data` stays empty (Project::streamDocumentImage
    // hands its bytes over in chunks).
    static constexpr qint64 kMaxHeldSize = qint64(64) * 1024 * 1024;

    QString path;
    QString usedIn;
    QString origHash;
    QByteArray data;
    // The original's number of bytes, held or not.
    qint64 size = 0;
    bool replaced = false;
    QByteArray replacementData;
    QString replacementName;
    QString replacementExt;
    QDateTime updatedAt;
    QString author;
};

// An open project file. Every statement against the file goes through this class; each
// object has its own named database connection, closed and removed by the destructor.
class Project
{
public:
    // One memory entry prepared for scoring.
    struct TmCandidate
    {
        QString source;
        QString target;
        bool fromGlobal = false;
        SimilarityText text;
    };

    // Makes a new project file at path, replacing an existing file.
    static std::unique_ptr<Project> create(const QString& path, const QString& name, const QString& sourceLanguage,
                                           QString* error = nullptr);
    static std::unique_ptr<Project> open(const QString& path, QString* error = nullptr);
    ~Project();

    Project(const Project&) = delete;
    Project& operator=(const Project&) = delete;

    // Query helpers of the store. A failed prepare or execution sets lastError and logs
    // "SQL error: <text> in <statement>".
    QSqlDatabase db() const;
    QSqlQuery prepare(const QString& statement) const;
    bool exec(QSqlQuery& query) const;
    bool exec(QSqlQuery& query, const QList<QVariant>& values) const;
    bool run(const QString& statement, const QList<QVariant>& values = {}) const;
    QVariant scalar(const QString& statement, const QList<QVariant>& values = {}) const;
    QString metaValue(const QString& key) const;
    QString documentFormat(qint64 documentId) const;

    // Brackets many writes in one transaction. A failed commit is rolled back and reported.
    bool beginBatch();
    bool endBatch();

    // Import.
    qint64 importVersion(qint64 documentId, const QString& path, const QString& comment, QString* error = nullptr);
    qint64 addDocument(const QString& path, QString* error = nullptr);
    qint64 addVersion(qint64 documentId, const QString& path, const QString& comment, QString* error = nullptr);

    // Documents, versions, targets, differences and export.
    QList<DocumentInfo> documents() const;
    QList<VersionInfo> versions(qint64 documentId) const;
    QByteArray versionContent(qint64 versionId) const;
    QList<DiffEntry> versionDiff(qint64 versionId) const;
    QStringList targetLanguages(qint64 documentId) const;
    bool addTarget(qint64 documentId, const QString& language);
    bool removeTarget(qint64 documentId, const QString& language);
    bool removeDocument(qint64 documentId);
    bool exportDocument(qint64 documentId, const QString& language, const QString& outputPath,
                        QString* error = nullptr) const;

    // Translations and history.
    QList<SegmentRow> segments(qint64 documentId, const QString& language) const;
    qint64 latestVersionId(qint64 documentId) const;
    bool setTranslation(qint64 segmentId, const QString& language, const QString& text, Status status,
                        const QString& origin);
    QList<HistoryEntry> changeLog(qint64 documentId, const QString& language, int limit) const;
    QList<HistoryEntry> translationHistory(qint64 segmentId, const QString& language) const;

    // Project memory, suggestions and pre-translation.
    void setGlobalTm(std::shared_ptr<TranslationMemory> tm);
    QList<TmMatch> tmMatches(const QString& source, const QString& targetLanguage, double threshold,
                             int limit) const;
    // Whether tmMatches for this language answers without waiting for the global memory to be
    // prepared or for another program's lock on either file; itself never waits for one. When
    // it would wait, the preparation runs off this thread from now on, so that asking again later
    // finds it done.
    bool tmMatchesReady(const QString& targetLanguage) const;
    // tmMatches as the window's row change asks: false, with nothing looked up, while the memories
    // are still being prepared or another program holds the project or the global memory file
    // locked; the caller asks again later. Never waits for a lock.
    bool tmMatchesAtOnce(const QString& source, const QString& targetLanguage, double threshold, int limit,
                         QList<TmMatch>* matches) const;
    // Whether the attached global memory is too large for the memory available: a preparation of
    // it ran out of memory. Its suggestions are then off (the project memory's go on) until a
    // global memory is attached again. Running out of memory otherwise fails tmMatches (empty)
    // and applyTranslationMemory (-1) with lastError saying so.
    bool globalTmTooLarge() const;
    int applyTranslationMemory(qint64 documentId, const QString& targetLanguage, double threshold);
    int addToGlobalTm(const QString& targetLanguage, const QList<TmEntry>& pairs);
    int contributeTmToGlobal();
    bool upsertTm(const QString& source, const QString& targetLanguage, const QString& target);
    int tmSize(const QString& targetLanguage) const;
    void forEachTmCandidate(const QString& targetLanguage,
                            const std::function<void(const TmCandidate&)>& fn) const;

    // Glossary.
    QList<GlossaryEntry> glossary(const QString& targetLanguage) const;
    bool setGlossary(const QString& targetLanguage, const QList<GlossaryEntry>& newGlossary);
    QList<GlossaryEntry> glossaryHits(const QString& text, const QString& targetLanguage) const;
    // glossaryHits without waiting for another program's lock on the project file: false while it
    // is held; the caller asks again later.
    bool glossaryHitsAtOnce(const QString& text, const QString& targetLanguage, QList<GlossaryEntry>* hits) const;

    // Document images and replacements. Each original is inflated and hashed on its own; one of
    // more than DocumentImage::kMaxHeldSize bytes is only hashed, never held.
    QList<DocumentImage> documentImages(qint64 documentId, const QString& language) const;
    // The same list, the originals inflated one at a time: `visit` gets each image in list order
    // with its bytes (none when it is over the limit), and the list returned holds no original's
    // bytes at all.
    QList<DocumentImage> visitDocumentImages(qint64 documentId, const QString& language,
                                             const std::function<void(const DocumentImage&)>& visit) const;
    // Hands the bytes of the entry `path` of the document's latest version to `sink` in chunks,
    // inflated on the way; false when there is no such entry or its bytes are damaged.
    bool streamDocumentImage(qint64 documentId, const QString& path,
                             const std::function<void(QByteArrayView chunk)>& sink) const;
    bool setImageReplacement(qint64 documentId, const QString& language, const QString& origHash,
                             const QString& fileName, const QByteArray& data);
    bool clearImageReplacement(qint64 documentId, const QString& language, const QString& origHash);

    QString path;
    QString connectionName;
    QString name;
    QString sourceLanguage;
    mutable QString lastError;

private:
    Project() = default;

    bool openDb(const QString& path, QString* error);
    bool createSchema(QString* error);
    void loadMeta();

    // The steps of importVersion: the file is read and split into segments, the document's
    // latest version read and matched against them, and then the version, its segments and
    // the translations carried over are written in one transaction. A failed step sets *error
    // (the segments' step only lastError, and the caller rolls back).
    struct ImportedVersion;
    static bool readImportedFile(const QString& path, ImportedVersion* import, QString* error);
    bool readPreviousVersion(qint64 documentId, ImportedVersion* import, QString* error) const;
    static void matchPreviousVersion(ImportedVersion* import);
    qint64 writeImportedVersion(qint64 documentId, const QString& fileName, const QString& comment,
                                const ImportedVersion& import, QString* error);
    bool writeImportedSegments(qint64 versionId, const ImportedVersion& import, const QString& now);

    // The latest version's file for exportDocument, with the stored source of each segment and
    // the text in language that goes in for it (none for a segment that is not translatable).
    bool readExportedVersion(qint64 documentId, const QString& language, QByteArray* stored, QStringList* sources,
                             QStringList* targets, QString* error) const;

    // The steps of setTranslation inside its savepoint: the translation (deleted when text is
    // empty), its history row and, for a confirmed one, the memory entry; and the savepoint's
    // undoing after a failure, which keeps lastError and returns false.
    bool writeTranslation(qint64 segmentId, const QString& language, const QString& text, Status status,
                          const QString& origin, const QString& source);
    bool undoSetTranslation();

    // Transactions of the store's own operations (the connection has one, without nesting).
    // A failed BEGIN or COMMIT sets lastError and logs like a failed statement; a failed
    // commit is rolled back, so the caller only returns its failure. After a failed
    // statement inside the transaction the caller rolls back itself.
    bool beginTransaction() const;
    bool commitTransaction() const;
    void rollbackTransaction() const;
    void noteSqlError(const QString& text, const QString& statement) const;
    void noteStatementError(const QSqlError& error, const QString& statement) const;
    // The text lastError takes for a failure: the driver's, except for a lock that did not come free.
    QString failureText(const QSqlError& error) const;
    // Whether the open transaction, if any, may take further writes. A write that failed for a
    // full disk or the like spoils it (SQLite may even have rolled it back by itself): every
    // further write is refused with that reason, and the commit rolls back and fails.
    bool transactionUsable() const;
    mutable bool transactionOpen = false;
    mutable QString transactionFailure;

    // Prepared memory candidates for quick lookups, per target language, and their background
    // builds (PreparedMemories); the lookups below score them and read the targets back. Of the
    // private members, PreparedMemories uses only globalTm and noteSqlError.
    friend class PreparedMemories;
    void startProjectTmBuilds();
    // What reading a prepared entry back found: the row as prepared, a row changed or gone since,
    // or a failed statement (lastError says why), which ends the lookup.
    enum class ReadBack { Read, Changed, Failed };
    ReadBack readBack(const TmCandidateIndex& index, int entry, bool fromGlobal, const QString& targetLanguage,
                      TmMatch* match) const;
    QList<QSqlDatabase> lookupConnections() const;
    bool preparedReady(const QString& targetLanguage) const;
    ReadBack preparedTmMatches(const QString& source, const QString& targetLanguage, double threshold, int limit,
                           QList<TmMatch>* matches) const;
    int preparedTranslationMemory(qint64 documentId, const QString& targetLanguage, double threshold);
    // tmMatches and applyTranslationMemory, which only add the failure for lack of memory.
    QList<TmMatch> lookUpTmMatches(const QString& source, const QString& targetLanguage, double threshold,
                                   int limit) const;
    int fillFromTranslationMemory(qint64 documentId, const QString& targetLanguage, double threshold);
    // The global memory's prepared candidates; null when none is attached or it is too large.
    std::shared_ptr<TmCandidateIndex> globalCandidates(const QString& targetLanguage) const;
    void noteOutOfMemory() const;
    // Every candidate scored, for thresholds at which no candidate can be left out unscored.
    QList<TmMatch> scanTmMatches(const QString& source, const QString& targetLanguage, double threshold,
                                 int limit) const;
    int scanTranslationMemory(qint64 documentId, const QString& targetLanguage, double threshold);

    std::shared_ptr<TranslationMemory> globalTm;
    mutable PreparedMemories preparedMemories{*this};
};

} // namespace Marlovex

// Lists of them grow by realloc, in place, not by copying every element while both copies live.
Q_DECLARE_TYPEINFO(Marlovex::SegmentRow, Q_RELOCATABLE_TYPE);

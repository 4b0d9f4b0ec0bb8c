#pragma once

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace Marlovex {

class TmCandidateIndex;

// One source/target pair of a memory.
struct TmEntry
{
    QString source;
    QString target;
    bool fromGlobal = false;
};

// One row of the global memory as the browser lists it.
struct TmRecord
{
    qint64 id = -1;
    QString srcLang;
    QString tgtLang;
    QString source;
    QString target;
    QDateTime updatedAt;
};

// Handle on the global translation memory file, shared by its holders; the connection
// closes when the last holder lets go.
class TranslationMemory
{
public:
    static std::shared_ptr<TranslationMemory> open(const QString& path, QString* error = nullptr);
    ~TranslationMemory();

    TranslationMemory(const TranslationMemory&) = delete;
    TranslationMemory& operator=(const TranslationMemory&) = delete;

    bool upsert(const QString& sourceLanguage, const QString& targetLanguage, const QString& source,
                const QString& target);
    int count(const QString& sourceLanguage, const QString& targetLanguage) const;
    int totalCount() const;
    // Number of rows deleted; 0 when the deletion could not be committed.
    int remove(const QList<qint64>& ids);
    QList<std::pair<QString, QString>> languagePairs() const;
    QList<TmEntry> entries(const QString& sourceLanguage, const QString& targetLanguage) const;
    // The same rows in the same order, handed over one by one; false when the read failed.
    bool readEntries(const QString& sourceLanguage, const QString& targetLanguage,
                     const std::function<void(const QString& source, const QString& target)>& fn) const;
    // The row ids and sources of the pair's rows added after the row id after, as
    // TmCandidateIndex::readAfter reads them; false with the driver's message when the read failed.
    bool readAfter(const QString& sourceLanguage, const QString& targetLanguage, qint64 after, int limit,
                   std::vector<std::pair<qint64, QByteArray>>* rows, QString* error) const;
    // The database file as SQLite names it; empty for a memory without a file.
    QString fileName() const;
    // Source and target of the entry with this id in the pair; false when there is none, or when
    // the statement failed (its text then in *error).
    bool readEntry(qint64 id, const QString& sourceLanguage, const QString& targetLanguage, QString* source,
                   QString* target, QString* error = nullptr) const;
    // Newest first; the filter matches source or target as a literal substring.
    QList<TmRecord> records(const QString& sourceLanguage, const QString& targetLanguage, const QString& filter,
                            int limit) const;
    // The statement of records(): the texts to bind in order into *texts, the limit after them.
    static QString recordsStatement(const QString& sourceLanguage, const QString& targetLanguage,
                                    const QString& filter, QStringList* texts);

    // Brackets many upserts in one transaction. A failed commit is rolled back and reported.
    bool beginBatch();
    bool endBatch();

    // What a reader that keeps entries compares to learn that the file may have changed: the
    // number of this object's own writes, and SQLite's data version for the commits of other
    // connections (-1 when it cannot be read).
    quint64 writeCount() const { return writes; }
    qint64 dataVersion() const;
    // Between beginBatch and endBatch: only this connection sees the rows written so far.
    bool insideBatch() const { return batchOpen; }

    QString path;
    QString connectionName;

private:
    TranslationMemory() = default;

    QSqlDatabase db() const;
    // Whether the open batch, if any, may take further writes: a write that failed for a full
    // disk or the like spoils it, and SQLite may even have rolled it back by itself.
    bool batchUsable() const;
    void noteFailedWrite(const QSqlError& error);

    quint64 writes = 0;
    bool batchOpen = false;
    bool batchSpoiled = false;
};

} // namespace Marlovex

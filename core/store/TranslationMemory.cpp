/*
 * Keeps source texts and their translations per language pair in one SQLite table, through a
 * connection named for each object alone. upsert() writes single entries; beginBatch() and
 * endBatch() put many writes into one transaction, which remove() does by itself. A batch that a
 * grave failure has spoiled takes no more writes, and endBatch() rolls it back as a whole. The
 * writes counter goes up in upsert(), remove() and endBatch() before the outcome is known, so it
 * counts attempts, not changed rows.
 */
#include "TranslationMemory.h"

#include "StoreHelpers.h"
#include "TmCandidateIndex.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QUuid>
#include <QVariant>

#include <sqlite3.h>

namespace Marlovex {

namespace {

// UTC in one fixed format, so that sorting updated_at as text in recordsStatement() sorts by time.
QString nowText()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
}

// The filter as a LIKE pattern with backslash as escape character: %, _ and \ stay literal.
QString likeNeedle(const QString& trimmedFilter)
{
    QString needle = trimmedFilter;
    // Backslashes are doubled first; done later, this would also double those put before % and _.
    // The filter 50%_a becomes %50\%\_a%.
    needle.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    needle.replace(QLatin1Char('%'), QLatin1String("\\%"));
    needle.replace(QLatin1Char('_'), QLatin1String("\\_"));
    return QLatin1Char('%') + needle + QLatin1Char('%');
}

int firstInt(QSqlQuery& query)
{
    if (!query.next())
        return 0;
    return query.value(0).toInt();
}

} // namespace

// Returns null when the database cannot be opened or the table cannot be created, with the reason
// in error if one was passed.
std::shared_ptr<TranslationMemory> TranslationMemory::open(const QString& path, QString* error)
{
    // SQLite creates a missing file but not a missing directory.
    QDir().mkpath(QFileInfo(path).absolutePath());

    std::shared_ptr<TranslationMemory> memory(new TranslationMemory);
    memory->path = path;
    // Qt keeps connections under process-wide names, and adding a name again replaces the
    // connection that had it. A random part lets several memories be open at once, even on the
    // same file.
    memory->connectionName = QStringLiteral("marlovex_tm_") + QUuid::createUuid().toString(QUuid::WithoutBraces);

    QSqlDatabase connection = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), memory->connectionName);
    connection.setDatabaseName(path);
    connection.setConnectOptions(QLatin1String(ProjectInternal::kBusyTimeoutOption));
    if (!connection.open()) {
        if (error)
            *error = connection.lastError().text();
        // Lets go of the connection before the destructor of memory removes it by name.
        connection = QSqlDatabase();
        return {};
    }

    QSqlQuery create(connection);
    // The unique key allows one target per pair and source text, and upsert() names the same three
    // columns as its conflict target. AUTOINCREMENT never hands out a deleted id again, so a new
    // row gets a higher id than those before it.
    if (!create.exec(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS tm(id INTEGER PRIMARY KEY AUTOINCREMENT, src_lang TEXT NOT NULL, "
            "tgt_lang TEXT NOT NULL, source TEXT NOT NULL, target TEXT NOT NULL, updated_at TEXT NOT NULL, "
            "UNIQUE(src_lang, tgt_lang, source))"))) {
        if (error)
            *error = create.lastError().text();
        // The query goes first, since it still refers to the connection.
        create = QSqlQuery();
        connection = QSqlDatabase();
        return {};
    }
    return memory;
}

TranslationMemory::~TranslationMemory()
{
    ProjectInternal::removeConnection(connectionName);
}

QSqlDatabase TranslationMemory::db() const
{
    return QSqlDatabase::database(connectionName);
}

// Adds an entry or, when the pair already has this source text, replaces its target and time; the
// row keeps its id. Works alone or inside a batch.
bool TranslationMemory::upsert(const QString& sourceLanguage, const QString& targetLanguage, const QString& source,
                               const QString& target)
{
    ++writes;
    // Inside a spoiled batch nothing more is written; its first failure has been logged.
    if (!batchUsable())
        return false;
    QSqlQuery query(db());
    // A failed prepare reports its own reason; executing it anyway would only say "Parameter count mismatch".
    bool ok = query.prepare(QStringLiteral(
        "INSERT INTO tm(src_lang,tgt_lang,source,target,updated_at) VALUES(?,?,?,?,?) "
        "ON CONFLICT(src_lang,tgt_lang,source) DO UPDATE SET target=excluded.target, updated_at=excluded.updated_at"));
    if (ok) {
        query.addBindValue(sourceLanguage);
        query.addBindValue(targetLanguage);
        query.addBindValue(source);
        query.addBindValue(target);
        query.addBindValue(nowText());
        ok = query.exec();
    }
    if (ok)
        return true;
    qWarning().noquote() << "Global TM write failed:" << query.lastError().text();
    noteFailedWrite(query.lastError());
    return false;
}

void TranslationMemory::noteFailedWrite(const QSqlError& error)
{
    // A refused row leaves the batch usable. It is spoiled by an error such as a full disk, or
    // when SQLite has already ended the transaction by itself; outside a batch there is nothing to
    // note.
    if (batchOpen && (ProjectInternal::spoilsTransaction(error) || !ProjectInternal::inTransaction(db())))
        batchSpoiled = true;
}

bool TranslationMemory::batchUsable() const
{
    // Outside a batch a write is its own transaction and may go ahead. Inside one SQLite is asked
    // each time, because without its transaction the next write would be committed alone.
    return !batchOpen || (!batchSpoiled && ProjectInternal::inTransaction(db()));
}

int TranslationMemory::count(const QString& sourceLanguage, const QString& targetLanguage) const
{
    QSqlQuery query(db());
    query.prepare(QStringLiteral("SELECT COUNT(*) FROM tm WHERE src_lang=? AND tgt_lang=?"));
    query.addBindValue(sourceLanguage);
    query.addBindValue(targetLanguage);
    // A failed count gives 0, the same as a pair without entries.
    if (!query.exec())
        return 0;
    return firstInt(query);
}

int TranslationMemory::totalCount() const
{
    QSqlQuery query(db());
    if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM tm")))
        return 0;
    return firstInt(query);
}

// Opens a batch of its own, so it must not be called inside one: SQLite refuses a BEGIN within a
// transaction, and the method then returns 0 with nothing deleted.
int TranslationMemory::remove(const QList<qint64>& ids)
{
    ++writes;
    if (!beginBatch())
        return 0;
    int removed = 0;
    {
        // The inner block destroys the statement before endBatch() commits.
        QSqlQuery query(db());
        query.prepare(QStringLiteral("DELETE FROM tm WHERE id=?"));
        for (qint64 id : ids) {
            if (!batchUsable())
                break;
            // Prepared once and bound again for each id. An id that matches no row adds 0: for 5,
            // 5 and 9, with both rows present, the count is 1 + 0 + 1 = 2.
            query.bindValue(0, id);
            if (query.exec())
                removed += query.numRowsAffected();
            else
                noteFailedWrite(query.lastError());
        }
    }
    // Nothing of an uncommitted deletion stays, so nothing counts as deleted.
    return endBatch() ? removed : 0;
}

QList<std::pair<QString, QString>> TranslationMemory::languagePairs() const
{
    QList<std::pair<QString, QString>> pairs;
    QSqlQuery query(db());
    if (!query.exec(QStringLiteral("SELECT DISTINCT src_lang, tgt_lang FROM tm ORDER BY 1, 2")))
        return pairs;
    while (query.next())
        pairs.append({query.value(0).toString(), query.value(1).toString()});
    return pairs;
}

QList<TmEntry> TranslationMemory::entries(const QString& sourceLanguage, const QString& targetLanguage) const
{
    QList<TmEntry> result;
    // The outcome is not passed on: after a failure part way the list holds the rows read until
    // then.
    readEntries(sourceLanguage, targetLanguage,
                [&result](const QString& source, const QString& target) { result.append({source, target, true}); });
    return result;
}

// Hands each pair to fn as it is read. False can also come after fn has seen some rows, so a
// caller that needs all of them has to look at the result.
bool TranslationMemory::readEntries(const QString& sourceLanguage, const QString& targetLanguage,
                                    const std::function<void(const QString& source, const QString& target)>& fn) const
{
    QSqlQuery query(db());
    // Read once from first to last row: no copy of the whole result kept for scrolling back.
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT source, target FROM tm WHERE src_lang=? AND tgt_lang=?"));
    query.addBindValue(sourceLanguage);
    query.addBindValue(targetLanguage);
    if (!query.exec())
        return false;
    while (query.next())
        fn(query.value(0).toString(), query.value(1).toString());
    // next() returns false at the end as well as on a failing step; only the error tells them
    // apart.
    return query.lastError().type() == QSqlError::NoError;
}

bool TranslationMemory::readAfter(const QString& sourceLanguage, const QString& targetLanguage, qint64 after,
                                  int limit, std::vector<std::pair<qint64, QByteArray>>* rows, QString* error) const
{
    // Goes past Qt to the raw handle of the same connection. error must not be null here, unlike
    // in open() and readEntry().
    sqlite3* handle = TmCandidateIndex::sqliteHandle(db());
    if (!handle) {
        *error = QStringLiteral("The memory is not an SQLite database.");
        return false;
    }
    return TmCandidateIndex::readAfter(handle, sourceLanguage, targetLanguage, after, limit, rows, error);
}

QString TranslationMemory::fileName() const
{
    // Asks SQLite for the name instead of returning path. TmRecordReader::run() opens a file by
    // such a name and treats an empty one as a failure.
    sqlite3* handle = TmCandidateIndex::sqliteHandle(db());
    const char* name = handle ? sqlite3_db_filename(handle, "main") : nullptr;
    return name ? QString::fromUtf8(name) : QString();
}

bool TranslationMemory::readEntry(qint64 id, const QString& sourceLanguage, const QString& targetLanguage,
                                  QString* source, QString* target, QString* error) const
{
    QSqlQuery query(db());
    // rowid is the same value as id, the table's integer primary key. With the languages in the
    // condition, an id belonging to another pair counts as not found.
    query.prepare(QStringLiteral("SELECT source, target FROM tm WHERE rowid=? AND src_lang=? AND tgt_lang=?"));
    query.addBindValue(id);
    query.addBindValue(sourceLanguage);
    query.addBindValue(targetLanguage);
    if (!query.exec()) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    if (!query.next()) {
        // A step that fails shows only here; a row that is gone leaves no error.
        if (error && query.lastError().isValid())
            *error = query.lastError().text();
        return false;
    }
    *source = query.value(0).toString();
    *target = query.value(1).toString();
    return true;
}

// Builds the statement that records() and TmRecordReader run, and appends to texts the values for
// its placeholders in order; the caller binds the limit after them. An empty language or a blank
// filter adds no condition. For "en", no target language and " cat " the conditions are src_lang=?
// and the LIKE pair, with the texts en, %cat%, %cat%.
QString TranslationMemory::recordsStatement(const QString& sourceLanguage, const QString& targetLanguage,
                                            const QString& filter, QStringList* texts)
{
    QStringList conditions;
    if (!sourceLanguage.isEmpty()) {
        conditions << QStringLiteral("src_lang=?");
        *texts << sourceLanguage;
    }
    if (!targetLanguage.isEmpty()) {
        conditions << QStringLiteral("tgt_lang=?");
        *texts << targetLanguage;
    }
    const QString trimmed = filter.trimmed();
    if (!trimmed.isEmpty()) {
        conditions << QStringLiteral("(source LIKE ? ESCAPE '\\' OR target LIKE ? ESCAPE '\\')");
        const QString needle = likeNeedle(trimmed);
        *texts << needle << needle;
    }

    // The sort keeps only the newest rows, so each row costs one comparison unless it is among
    // them. Fed from the first row on, nearly every row was (later rows are mostly newer, or as
    // new with a higher id) and pushed another out: 6 s at a million entries instead of 0.9 s.
    // The inner LIMIT keeps SQLite from merging the two queries and dropping the inner order;
    // NOT INDEXED keeps it from visiting a large pair's rows through the unique key, in random
    // order (4 s instead of 1 s).
    QString statement = QStringLiteral(
        "SELECT * FROM (SELECT id, src_lang, tgt_lang, source, target, updated_at FROM tm NOT INDEXED");
    if (!conditions.isEmpty())
        statement += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    // LIMIT -1 sets no bound, so the one placeholder here is the outer limit. Times have whole
    // seconds, and the id orders entries of the same second.
    statement += QStringLiteral(" ORDER BY id DESC LIMIT -1) ORDER BY updated_at DESC, id DESC LIMIT ?");
    return statement;
}

QList<TmRecord> TranslationMemory::records(const QString& sourceLanguage, const QString& targetLanguage,
                                           const QString& filter, int limit) const
{
    QStringList texts;
    const QString statement = recordsStatement(sourceLanguage, targetLanguage, filter, &texts);

    QList<TmRecord> result;
    QSqlQuery query(db());
    // A failed prepare skips the binding and ends in the same warning and empty list as a failed
    // execution.
    bool ok = query.prepare(statement);
    if (ok) {
        for (const QString& text : texts)
            query.addBindValue(text);
        query.addBindValue(limit);
        ok = query.exec();
    }
    if (!ok) {
        qWarning().noquote() << "Global TM read failed:" << query.lastError().text();
        return result;
    }
    while (query.next()) {
        TmRecord record;
        // Read by position, as in TmRecordReader::readRecords(); a change to the columns in
        // recordsStatement() concerns both.
        record.id = query.value(0).toLongLong();
        record.srcLang = query.value(1).toString();
        record.tgtLang = query.value(2).toString();
        record.source = query.value(3).toString();
        record.target = query.value(4).toString();
        record.updatedAt = ProjectInternal::fromStoredTime(query.value(5).toString());
        result.append(record);
    }
    return result;
}

// The number changes when another connection has changed the database, not through writes on this
// one, which the writes counter covers. It can be compared only with earlier values from the same
// connection; -1 means it could not be read.
qint64 TranslationMemory::dataVersion() const
{
    QSqlQuery query(db());
    if (!query.exec(QStringLiteral("PRAGMA data_version")) || !query.next())
        return -1;
    return query.value(0).toLongLong();
}

bool TranslationMemory::beginBatch()
{
    // The write lock is taken at once, waiting for another writer (see Project::beginTransaction).
    QSqlQuery begin(db());
    if (begin.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        // Set only once the transaction is open, so a refused BEGIN leaves the state of the batch
        // as it was.
        batchOpen = true;
        batchSpoiled = false;
        return true;
    }
    qWarning().noquote() << "Global TM write failed:" << begin.lastError().text();
    return false;
}

bool TranslationMemory::endBatch()
{
    ++writes;
    QSqlDatabase connection = db();
    // Asked before the flags are cleared: with batchOpen false, batchUsable() is true whatever
    // happened, and a spoiled batch would be committed.
    const bool usable = batchUsable();
    batchOpen = false;
    batchSpoiled = false;
    if (!usable) {
        // Whatever SQLite kept of a spoiled batch must not be committed.
        if (ProjectInternal::inTransaction(connection))
            connection.rollback();
        return false;
    }
    if (connection.commit())
        return true;
    qWarning().noquote() << "Global TM write failed:" << connection.lastError().text();
    // A failed commit leaves the transaction open; drop it rather than keep it half-written.
    connection.rollback();
    return false;
}

} // namespace Marlovex

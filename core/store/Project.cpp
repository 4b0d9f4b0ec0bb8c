#include "Project.h"

#include "StoreHelpers.h"

#include <QDebug>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlResult>
#include <QUuid>

#include <sqlite3.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace Marlovex {

namespace {

const char* const kJournalSuffixes[] = {"-journal", "-wal", "-shm"};
const char kFileInUse[] = "File in use by another program: %1";
const char kTransactionLost[] =
    "The database ended the transaction after a failed write; none of its changes were stored.";

// Removes the SQLite side files beside a database path; false when one stays.
bool removeSideFiles(const QString& path)
{
    for (const char* suffix : kJournalSuffixes) {
        const QString side = path + QLatin1String(suffix);
        if (QFileInfo::exists(side) && !QFile::remove(side))
            return false;
    }
    return true;
}

void removeDatabaseFiles(const QString& path)
{
    QFile::remove(path);
    removeSideFiles(path);
}

// A name beside the path, free for building a new database file.
QString buildingPath(const QString& path)
{
    for (;;) {
        const QString candidate =
            path + QStringLiteral(".new-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
        if (!QFileInfo(candidate).exists() && !QFileInfo(candidate).isSymLink())
            return candidate;
    }
}

// Renames in one step, replacing a file at the new name.
bool renameOver(const QString& from, const QString& to)
{
    std::error_code failure;
    std::filesystem::rename(std::filesystem::path(from.toStdU16String()), std::filesystem::path(to.toStdU16String()),
                            failure);
    return !failure;
}

// Has SQLite roll back what a crashed writer left in the file, by reading it once: a hot journal
// that is moved aside instead would leave the file half-written if the create stops before the new
// file takes its place.
void settleOldFile(const QString& path)
{
    sqlite3* handle = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &handle, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(handle, ProjectInternal::kLockWaitMs);
        sqlite3_exec(handle, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    }
    sqlite3_close(handle);
}

// Removes what a create of this path that was killed left beside it: the file it was building
// and that file's journals.
void removeKilledBuilds(const QString& path)
{
    const QFileInfo target(path);
    const QRegularExpression built(QLatin1Char('^') + QRegularExpression::escape(target.fileName())
                                   + QStringLiteral("\\.new-[0-9a-f]{12}(\\.old)?(-journal|-wal|-shm)?$"));
    QDir folder = target.absoluteDir();
    const QStringList entries =
        folder.entryList({target.fileName() + QStringLiteral(".new-*")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& entry : entries) {
        if (built.match(entry).hasMatch())
            folder.remove(entry);
    }
}

// Why open could not read the file. A file that another program keeps locked beyond the wait, or
// whose unfinished change cannot be rolled back where it lies, may well be a project.
QString openFailure(const QSqlError& failure, const QString& path)
{
    if (ProjectInternal::isLockedOut(failure))
        return QString::fromLatin1(kFileInUse).arg(path);
    if (ProjectInternal::isReadOnly(failure))
        return QStringLiteral("Cannot open %1: its folder is read-only and it holds an unfinished change.").arg(path);
    return QStringLiteral("Not a Marlovex project file.");
}

// Tests have a create killed at its most delicate point; nothing happens in normal runs.
void killHereForTests()
{
    if (!qEnvironmentVariableIsSet("MARLOVEX_KILL_BEFORE_REPLACE"))
        return;
#ifdef SIGKILL
    std::raise(SIGKILL);
#endif
    std::abort();
}

// Puts the finished file at `from` in the place of `to`. The old file's journal files go with it
// (a hot journal would be played back into the new file); they are moved aside first and put
// back when the new file cannot take the old one's place, so that a failure changes nothing.
bool replaceDatabaseFile(const QString& from, const QString& to)
{
    if (std::any_of(std::begin(kJournalSuffixes), std::end(kJournalSuffixes),
                    [&to](const char* suffix) { return QFileInfo::exists(to + QLatin1String(suffix)); }))
        settleOldFile(to);
    QStringList movedAside;
    const auto restore = [&] {
        for (const QString& suffix : movedAside)
            renameOver(from + QStringLiteral(".old") + suffix, to + suffix);
    };
    for (const char* suffix : kJournalSuffixes) {
        const QString side = to + QLatin1String(suffix);
        if (!QFileInfo(side).exists() && !QFileInfo(side).isSymLink())
            continue;
        if (!renameOver(side, from + QStringLiteral(".old") + QLatin1String(suffix))) {
            restore();
            return false;
        }
        movedAside << QLatin1String(suffix);
    }
    killHereForTests();
    if (!renameOver(from, to)) {
        restore();
        return false;
    }
    for (const QString& suffix : movedAside)
        QFile::remove(from + QStringLiteral(".old") + suffix);
    return true;
}

// Whether the query holds a prepared SQLite statement. One that failed to prepare has none;
// executing it would only replace the reason with "Parameter count mismatch".
bool isPrepared(const QSqlQuery& query)
{
    const QSqlResult* result = query.result();
    const QVariant handle = result ? result->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3_stmt*") != 0)
        return false;
    return *static_cast<void* const*>(handle.constData()) != nullptr;
}

} // namespace

std::unique_ptr<Project> Project::create(const QString& path, const QString& name, const QString& sourceLanguage,
                                         QString* error)
{
    // Built complete under a name of its own beside the target, and only then put in its place:
    // a create that fails (full disk, read-only folder) leaves an existing file as it was.
    removeKilledBuilds(path);
    const QString building = buildingPath(path);
    bool built = false;
    {
        std::unique_ptr<Project> fresh(new Project);
        const auto fail = [&fresh, error] {
            if (error)
                *error = fresh->lastError;
            fresh->rollbackTransaction();
            return false;
        };
        built = fresh->openDb(building, error)
            && (fresh->beginTransaction() || fail())
            && fresh->createSchema(error)
            && (fresh->run(QStringLiteral(
                    "INSERT INTO meta(key,value) VALUES('schema','1'),('name',?),('source_lang',?)"),
                    {name, sourceLanguage}) || fail())
            && (fresh->commitTransaction() || fail());
        if (!built)
            fresh->rollbackTransaction();
        // The connection closes before the file is moved or removed.
    }
    if (!built) {
        removeDatabaseFiles(building);
        return {};
    }
    if (!replaceDatabaseFile(building, path)) {
        removeDatabaseFiles(building);
        if (error)
            *error = QStringLiteral("Cannot overwrite %1").arg(path);
        return {};
    }
    std::unique_ptr<Project> project(new Project);
    if (!project->openDb(path, error))
        return {};
    project->loadMeta();
    return project;
}

std::unique_ptr<Project> Project::open(const QString& path, QString* error)
{
    if (!QFileInfo::exists(path)) {
        if (error)
            *error = QStringLiteral("File not found: %1").arg(path);
        return {};
    }
    std::unique_ptr<Project> project(new Project);
    if (!project->openDb(path, error))
        return {};
    QSqlQuery schema = project->prepare(QStringLiteral("SELECT value FROM meta WHERE key=?"));
    const bool read = project->exec(schema, {QStringLiteral("schema")});
    if (!read || !schema.next() || schema.value(0).toString() != QLatin1String("1")) {
        if (error)
            *error = read ? QStringLiteral("Not a Marlovex project file.") : openFailure(schema.lastError(), path);
        return {};
    }
    schema.finish();
    removeKilledBuilds(path);
    project->loadMeta();
    project->startProjectTmBuilds();
    return project;
}

Project::~Project()
{
    ProjectInternal::removeConnection(connectionName);
}

bool Project::openDb(const QString& path, QString* error)
{
    this->path = path;
    connectionName = QStringLiteral("marlovex_") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QSqlDatabase connection = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    connection.setDatabaseName(path);
    // Another program may hold the file for a moment: wait for it rather than fail at once.
    connection.setConnectOptions(QLatin1String(ProjectInternal::kBusyTimeoutOption));
    if (!connection.open()) {
        if (error)
            *error = connection.lastError().text();
        return false;
    }
    QSqlQuery pragma = prepare(QStringLiteral("PRAGMA foreign_keys=ON"));
    exec(pragma);
    return true;
}

bool Project::createSchema(QString* error)
{
    static const char* const statements[] = {
        "CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT)",
        "CREATE TABLE documents(id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, format TEXT NOT NULL, "
        "created TEXT NOT NULL)",
        "CREATE TABLE versions(id INTEGER PRIMARY KEY AUTOINCREMENT, "
        "doc_id INTEGER NOT NULL REFERENCES documents(id) ON DELETE CASCADE, number INTEGER NOT NULL, "
        "imported_at TEXT NOT NULL, author TEXT, comment TEXT, file_name TEXT, sha256 TEXT, content BLOB NOT NULL, "
        "n_same INTEGER, n_modified INTEGER, n_new INTEGER, n_removed INTEGER, UNIQUE(doc_id, number))",
        "CREATE TABLE segments(id INTEGER PRIMARY KEY AUTOINCREMENT, "
        "version_id INTEGER NOT NULL REFERENCES versions(id) ON DELETE CASCADE, idx INTEGER NOT NULL, "
        "location TEXT, source TEXT NOT NULL, hash TEXT NOT NULL, prev_segment_id INTEGER, "
        "change INTEGER NOT NULL DEFAULT 2)",
        "CREATE INDEX idx_segments_version ON segments(version_id, idx)",
        "CREATE TABLE targets(doc_id INTEGER NOT NULL REFERENCES documents(id) ON DELETE CASCADE, "
        "lang TEXT NOT NULL, PRIMARY KEY(doc_id, lang))",
        "CREATE TABLE translations(segment_id INTEGER NOT NULL REFERENCES segments(id) ON DELETE CASCADE, "
        "lang TEXT NOT NULL, text TEXT NOT NULL, status INTEGER NOT NULL, updated_at TEXT NOT NULL, "
        "PRIMARY KEY(segment_id, lang))",
        "CREATE TABLE translation_history(id INTEGER PRIMARY KEY AUTOINCREMENT, "
        "segment_id INTEGER NOT NULL REFERENCES segments(id) ON DELETE CASCADE, lang TEXT NOT NULL, "
        "text TEXT NOT NULL, status INTEGER NOT NULL, origin TEXT, author TEXT, at TEXT NOT NULL)",
        "CREATE INDEX idx_history_segment ON translation_history(segment_id, lang)",
        "CREATE TABLE tm(id INTEGER PRIMARY KEY AUTOINCREMENT, src_lang TEXT NOT NULL, tgt_lang TEXT NOT NULL, "
        "source TEXT NOT NULL, target TEXT NOT NULL, updated_at TEXT NOT NULL, UNIQUE(src_lang, tgt_lang, source))",
        "CREATE TABLE glossary(id INTEGER PRIMARY KEY AUTOINCREMENT, tgt_lang TEXT NOT NULL, term TEXT NOT NULL, "
        "translation TEXT NOT NULL, UNIQUE(tgt_lang, term))",
        "CREATE TABLE image_translations(doc_id INTEGER NOT NULL REFERENCES documents(id) ON DELETE CASCADE, "
        "lang TEXT NOT NULL, orig_hash TEXT NOT NULL, name TEXT, ext TEXT, data BLOB NOT NULL, updated_at TEXT, "
        "author TEXT, PRIMARY KEY(doc_id, lang, orig_hash))",
    };
    for (const char* statement : statements) {
        if (!run(QString::fromLatin1(statement))) {
            if (error)
                *error = lastError;
            return false;
        }
    }
    return true;
}

void Project::loadMeta()
{
    name = metaValue(QStringLiteral("name"));
    sourceLanguage = metaValue(QStringLiteral("source_lang"));
}

QSqlDatabase Project::db() const
{
    return QSqlDatabase::database(connectionName);
}

void Project::noteSqlError(const QString& text, const QString& statement) const
{
    lastError = text;
    qWarning().noquote() << "SQL error:" << text << "in" << statement;
}

QString Project::failureText(const QSqlError& error) const
{
    // The driver's "database is locked" says nothing of whom the translator waits for.
    if (ProjectInternal::isLockedOut(error))
        return QString::fromLatin1(kFileInUse).arg(path);
    return error.text();
}

void Project::noteStatementError(const QSqlError& error, const QString& statement) const
{
    noteSqlError(error.text(), statement);
    lastError = failureText(error);
    if (transactionOpen && transactionFailure.isEmpty()
        && (ProjectInternal::spoilsTransaction(error) || !ProjectInternal::inTransaction(db())))
        transactionFailure = failureText(error);
}

QSqlQuery Project::prepare(const QString& statement) const
{
    QSqlQuery query(db());
    if (!query.prepare(statement))
        noteStatementError(query.lastError(), statement);
    return query;
}

bool Project::exec(QSqlQuery& query) const
{
    if (!isPrepared(query))
        return false; // prepare has already set lastError and logged why
    if (query.exec())
        return true;
    noteStatementError(query.lastError(), query.lastQuery());
    return false;
}

bool Project::exec(QSqlQuery& query, const QList<QVariant>& values) const
{
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, values.at(i), QSql::In);
    return exec(query);
}

bool Project::run(const QString& statement, const QList<QVariant>& values) const
{
    QSqlQuery query = prepare(statement);
    return exec(query, values);
}

QVariant Project::scalar(const QString& statement, const QList<QVariant>& values) const
{
    QSqlQuery query = prepare(statement);
    if (!exec(query, values) || !query.next())
        return {};
    return query.value(0);
}

QString Project::metaValue(const QString& key) const
{
    return scalar(QStringLiteral("SELECT value FROM meta WHERE key=?"), {key}).toString();
}

QString Project::documentFormat(qint64 documentId) const
{
    return scalar(QStringLiteral("SELECT format FROM documents WHERE id=?"), {documentId}).toString();
}

bool Project::beginBatch()
{
    return beginTransaction();
}

bool Project::endBatch()
{
    return commitTransaction();
}

bool Project::beginTransaction() const
{
    // The write lock is taken at once, waiting for another writer. A transaction that reads first
    // would be refused at its first write without any wait (SQLite's guard against deadlock).
    QSqlQuery begin(db());
    if (!begin.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        noteSqlError(begin.lastError().text(), QStringLiteral("BEGIN"));
        lastError = failureText(begin.lastError());
        return false;
    }
    transactionOpen = true;
    transactionFailure.clear();
    return true;
}

bool Project::transactionUsable() const
{
    if (!transactionOpen)
        return true;
    if (transactionFailure.isEmpty() && ProjectInternal::inTransaction(db()))
        return true;
    if (transactionFailure.isEmpty())
        transactionFailure = QLatin1String(kTransactionLost);
    lastError = transactionFailure;
    return false;
}

bool Project::commitTransaction() const
{
    QSqlDatabase connection = db();
    const bool usable = transactionUsable();
    transactionOpen = false;
    transactionFailure.clear();
    if (!usable) {
        // Whatever SQLite kept of a spoiled transaction must not be committed.
        noteSqlError(lastError, QStringLiteral("COMMIT"));
        if (ProjectInternal::inTransaction(connection))
            connection.rollback();
        return false;
    }
    if (connection.commit())
        return true;
    noteSqlError(connection.lastError().text(), QStringLiteral("COMMIT"));
    lastError = failureText(connection.lastError());
    // A failed commit leaves the transaction open; nothing of it may stay half-stored.
    connection.rollback();
    return false;
}

void Project::rollbackTransaction() const
{
    transactionOpen = false;
    transactionFailure.clear();
    QSqlDatabase connection = db();
    if (ProjectInternal::inTransaction(connection))
        connection.rollback();
}

} // namespace Marlovex

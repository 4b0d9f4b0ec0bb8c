/*
 * Creates, opens and closes a project kept in one SQLite file, and holds the helpers through which
 * its SQL runs. create and open both use openDb, which registers a connection under a name of its
 * own; the destructor removes it. Statements pass through prepare and then exec, directly or by
 * way of run and scalar. A failure on that path is stored in lastError and logged, and create
 * copies it into the caller's error text.
 */
#include "Project.h"

#include "ProjectInternal.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlResult>
#include <QUuid>

namespace Marlovex {

namespace {

const char* const kJournalSuffixes[] = {"-journal", "-wal", "-shm"};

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

// Whether the query holds a prepared SQLite statement. One that failed to prepare has none;
// executing it would only replace the reason with "Parameter count mismatch".
bool isPrepared(const QSqlQuery& query)
{
    const QSqlResult* result = query.result();
    const QVariant handle = result ? result->handle() : QVariant();
    // The cast below is valid only if the driver's handle really is a statement pointer, so its
    // type name is compared first.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3_stmt*") != 0)
        return false;
    return *static_cast<void* const*>(handle.constData()) != nullptr;
}

} // namespace

// Deletes any file at path before the new one is opened, so a later failure does not bring the old
// one back. On failure the result is null and no half-made project is left on purpose: schema and
// meta rows share one transaction, and discard removes the files.
std::unique_ptr<Project> Project::create(const QString& path, const QString& name, const QString& sourceLanguage,
                                         QString* error)
{
    // A stale journal beside the new file would be rolled back into it.
    if ((QFileInfo::exists(path) && !QFile::remove(path)) || !removeSideFiles(path)) {
        if (error)
            *error = QStringLiteral("Cannot overwrite %1").arg(path);
        return {};
    }

    std::unique_ptr<Project> project(new Project);
    // The project is reset first because its destructor closes the connection; Windows refuses to
    // delete a file that is still open.
    const auto discard = [&project, &path] {
        project.reset();
        QFile::remove(path);
        removeSideFiles(path);
        return std::unique_ptr<Project>();
    };
    if (!project->openDb(path, error))
        return discard();
    if (!project->beginTransaction()) {
        if (error)
            *error = project->lastError;
        return discard();
    }
    if (!project->createSchema(error)) {
        project->rollbackTransaction();
        return discard();
    }
    // open accepts a file only if it finds this schema value.
    if (!project->run(QStringLiteral("INSERT INTO meta(key,value) VALUES('schema','1'),('name',?),('source_lang',?)"),
                      {name, sourceLanguage})) {
        if (error)
            *error = project->lastError;
        project->rollbackTransaction();
        return discard();
    }
    // commitTransaction rolls back by itself when it fails, so no rollback is needed here.
    if (!project->commitTransaction()) {
        if (error)
            *error = project->lastError;
        return discard();
    }
    project->loadMeta();
    return project;
}

std::unique_ptr<Project> Project::open(const QString& path, QString* error)
{
    // SQLite would otherwise create an empty database at a path that does not exist.
    if (!QFileInfo::exists(path)) {
        if (error)
            *error = QStringLiteral("File not found: %1").arg(path);
        return {};
    }
    std::unique_ptr<Project> project(new Project);
    if (!project->openDb(path, error))
        return {};
    // A file that is no database, or has no meta table, ends here too: the query fails, metaValue
    // returns an empty string, and that differs from "1".
    if (project->metaValue(QStringLiteral("schema")) != QLatin1String("1")) {
        if (error)
            *error = QStringLiteral("Not a Marlovex project file.");
        return {};
    }
    project->loadMeta();
    return project;
}

Project::~Project()
{
    // The name is still empty if openDb never ran; removeConnection then does nothing.
    ProjectInternal::removeConnection(connectionName);
}

bool Project::openDb(const QString& path, QString* error)
{
    this->path = path;
    // Qt replaces a connection when its name is added again, so each project needs a unique one to
    // be open beside others.
    connectionName = QStringLiteral("marlovex_") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QSqlDatabase connection = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    connection.setDatabaseName(path);
    if (!connection.open()) {
        if (error)
            *error = connection.lastError().text();
        return false;
    }
    // SQLite normally leaves foreign keys off for a new connection. Without this, the ON DELETE
    // CASCADE rules of the schema would have no effect.
    QSqlQuery pragma = prepare(QStringLiteral("PRAGMA foreign_keys=ON"));
    exec(pragma);
    return true;
}

// Deleting a document takes its versions, segments, translations, history, targets and image
// translations with it through the cascades. tm and glossary refer to no document and stay.
// prev_segment_id has no foreign key, so it can outlast the segment it names.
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
    // Runs in order, as an index needs its table to exist. The first failure stops the loop, and
    // create rolls back what was made.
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

// Fetched by name on each call instead of being kept as a member, which would still hold the
// connection when the destructor removes it.
QSqlDatabase Project::db() const
{
    return QSqlDatabase::database(connectionName);
}

void Project::noteSqlError(const QString& text, const QString& statement) const
{
    lastError = text;
    qWarning().noquote() << "SQL error:" << text << "in" << statement;
}

// Returns the query even if preparing failed. The error is recorded here, and exec then refuses
// the query without overwriting it.
QSqlQuery Project::prepare(const QString& statement) const
{
    QSqlQuery query(db());
    if (!query.prepare(statement))
        noteSqlError(query.lastError().text(), statement);
    return query;
}

bool Project::exec(QSqlQuery& query) const
{
    if (!isPrepared(query))
        return false; // prepare has already set lastError and logged why
    if (query.exec())
        return true;
    noteSqlError(query.lastError().text(), query.lastQuery());
    return false;
}

// Binds by position: the first value goes to the first question mark. The count should match the
// placeholders of the statement.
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

// Returns the first column of the first row. A failed statement and an empty result both give an
// invalid value, so callers using toString see an empty string for either.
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

// SQLite does not nest transactions: a second begin before the commit or rollback fails, and that
// includes one made within a batch.
bool Project::beginTransaction() const
{
    QSqlDatabase connection = db();
    if (connection.transaction())
        return true;
    noteSqlError(connection.lastError().text(), QStringLiteral("BEGIN"));
    return false;
}

bool Project::commitTransaction() const
{
    QSqlDatabase connection = db();
    if (connection.commit())
        return true;
    noteSqlError(connection.lastError().text(), QStringLiteral("COMMIT"));
    // A failed commit leaves the transaction open; nothing of it may stay half-stored.
    connection.rollback();
    return false;
}

void Project::rollbackTransaction() const
{
    // The outcome is not recorded, so lastError keeps the failure that led here.
    db().rollback();
}

} // namespace Marlovex

/*
 * Imports files as numbered versions of documents, carries translations over from one version to
 * the next, lists and compares versions, and exports a document's latest version in one language.
 * An import reads the file, splits it into segments and matches them against the latest version
 * before it opens a transaction to write the result. An export goes the other way: the stored file
 * and the translations are read back, the format handler rebuilds the document from them, and the
 * output file is written last. Segments, sources and translations are tied together by position,
 * so their order must survive each step. Failures reach the caller as a text in the optional error
 * argument, often taken from lastError.
 */
#include "Project.h"

#include "FileWriting.h"
#include "FormatRegistry.h"
#include "StoreHelpers.h"
#include "TextHandler.h"
#include "TranslationMemory.h"
#include "VersionMatcher.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>

namespace Marlovex {

using ProjectInternal::currentUser;
using ProjectInternal::fromStoredTime;
using ProjectInternal::hexHash;
using ProjectInternal::nowText;

namespace {

// SQLite's largest string or blob (SQLITE_MAX_LENGTH as Debian builds it).
constexpr qint64 kMaxImportSize = 1000000000;

// Returns false so that a step can set its message and fail in a single return statement. With a
// null error the text is dropped and the failure still stands.
bool refuse(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// The counterpart of refuse for functions that return a row id, where -1 means failure.
qint64 failed(QString* error, const QString& text)
{
    refuse(error, text);
    return -1;
}

// A dynamic_cast of a null pointer gives null, so a null handler counts as not plain text.
// readImportedFile relies on this: it asks before it has checked the handler.
bool isPlainText(const FormatHandler* handler)
{
    return dynamic_cast<const TextHandler*>(handler) != nullptr;
}

// Reads the whole file. It is stored as one value, which SQLite caps; plain text has a lower
// limit of its own. A larger file is refused before it is read, and one that grows while it is
// read is not read further than that.
bool readImportBytes(const QString& path, bool plainText, QByteArray* bytes, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(error, QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    // Both limits are inclusive: a file of exactly this many bytes is still imported.
    const qint64 limit = plainText ? TextHandler::kMaxImportSize : kMaxImportSize;
    // Built up front because the check before the read and the one after it give the same message.
    // The two-argument arg() fills both places in one pass, so a path that itself contains "%2" is
    // not mangled.
    const QString tooLarge =
        (plainText ? QStringLiteral("The file %1 is too large to import (plain text: more than %2 bytes).")
                   : QStringLiteral("The file %1 is too large to import (more than %2 bytes)."))
            .arg(path, QLocale(QLocale::English).toString(limit));
    // Spares the memory for a file that is known to be too large.
    if (file.size() > limit)
        return refuse(error, tooLarge);
    *bytes = file.read(limit + 1);
    // A failed read only shows here, since read() returns whatever bytes it got. Without this
    // check a partly read file could be imported as if it were whole.
    if (file.error() != QFileDevice::NoError)
        return refuse(error, QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    // The read asks for one byte more than the limit, which is enough to notice growth: with a
    // limit of 1000000000, getting 1000000001 bytes means that the file grew after the size check.
    if (bytes->size() > limit)
        return refuse(error, tooLarge);
    return true;
}

// Bytes that are not UTF-8 would come into every segment as replacement characters, and the
// translator would translate a garbled text: such a file is refused, with the line to look at.
bool refuseUnlessUtf8(const QString& path, const QByteArray& bytes, QString* error)
{
    // 0 means that no such line was found; any other value goes into the message as the line
    // number.
    const qsizetype line = TextHandler::firstNonUtf8Line(bytes);
    if (line == 0)
        return true;
    return refuse(error, QStringLiteral("The file %1 is not UTF-8 text: line %2 holds bytes that are not UTF-8. "
                                        "Save it as UTF-8 and import it again.")
                             .arg(path, QString::number(line)));
}

// Gives the value for prev_segment_id. Without a predecessor it is a NULL of integer type, not -1,
// so versionDiff's join finds no old source for the segment.
QVariant predecessorId(const QList<StoredSegment>& oldSegments, const SegmentMatch& match)
{
    if (match.oldIndex < 0)
        return QVariant(QMetaType::fromType<qint64>());
    return oldSegments.at(match.oldIndex).id;
}

} // namespace

// The id -1 makes importVersion skip the previous version and insert a new document row, named
// after the file.
qint64 Project::addDocument(const QString& path, QString* error)
{
    return importVersion(-1, path, QStringLiteral("Initial import"), error);
}

// documentId must be the id of an existing document: importVersion takes a negative one as the
// request for a new document.
qint64 Project::addVersion(qint64 documentId, const QString& path, const QString& comment, QString* error)
{
    return importVersion(documentId, path, comment, error);
}

// What an import has read and matched before it writes anything.
struct Project::ImportedVersion
{
    // The file exactly as read. It is stored as the version's content, and an export rebuilds the
    // document from it.
    QByteArray bytes;
    // Set by readImportedFile, which fails the import when it is null, so the later steps use it
    // without a check.
    const FormatHandler* handler = nullptr;
    // In the order of the file; the position here becomes the stored idx.
    QList<Segment> segments;
    // The document's latest version, empty and 0 for a new document.
    QList<StoredSegment> oldSegments;
    // The 0 of a new document makes its first version number 1.
    int previousNumber = 0;
    // One per new segment: the SHA-1 of its source.
    QList<QByteArray> hashes;
    // Parallel to segments. A match's oldIndex points into oldSegments and is negative when the
    // segment has no predecessor.
    QList<SegmentMatch> matches;
    // The first three add up to the number of matches; nRemoved counts segments of the old version
    // instead and is not part of that sum.
    int nSame = 0;
    int nModified = 0;
    int nNew = 0;
    int nRemoved = 0;
};

// Returns the new version's id, or -1. The file has to be read first, because readPreviousVersion
// compares the handler found for it with the document's format.
qint64 Project::importVersion(qint64 documentId, const QString& path, const QString& comment, QString* error)
{
    // Everything is read and matched before the transaction, so a refused file writes nothing.
    ImportedVersion import;
    if (!readImportedFile(path, &import, error))
        return -1;
    if (documentId >= 0 && !readPreviousVersion(documentId, &import, error))
        return -1;
    // Runs for a new document as well, with no old segments: the hashes and matches it fills are
    // read for each segment written.
    matchPreviousVersion(&import);
    return writeImportedVersion(documentId, QFileInfo(path).fileName(), comment, import, error);
}

bool Project::readImportedFile(const QString& path, ImportedVersion* import, QString* error)
{
    import->handler = FormatRegistry::forFile(path);
    // The bytes are read before the handler is checked, so a file that cannot be read is reported
    // as such even when its type is unsupported too.
    const bool plainText = isPlainText(import->handler);
    if (!readImportBytes(path, plainText, &import->bytes, error))
        return false;
    if (!import->handler)
        return refuse(error, QStringLiteral("Unsupported file type: %1").arg(QFileInfo(path).suffix()));
    if (plainText && !refuseUnlessUtf8(path, import->bytes, error))
        return false;
    QString extractError;
    if (!import->handler->extract(import->bytes, &import->segments, &extractError))
        return refuse(error, extractError);
    // A version without segments must not be stored: readExportedVersion takes an empty segment
    // list as a failed read.
    if (import->segments.isEmpty())
        return refuse(error, QStringLiteral("The document contains no translatable text."));
    return true;
}

bool Project::readPreviousVersion(qint64 documentId, ImportedVersion* import, QString* error) const
{
    // The format belongs to the document, not to the version, and exportDocument picks its handler
    // by it. A version of another type would be rebuilt by the wrong handler.
    const QString format = documentFormat(documentId);
    if (format != import->handler->id()) {
        return refuse(error,
                      QStringLiteral("The new version must have the same file type as the document (%1).").arg(format));
    }
    // The inner query picks the version with the highest number; ordering by idx puts oldSegments
    // in the order of the document.
    QSqlQuery query = prepare(QStringLiteral(
        "SELECT s.id, s.location, s.source, s.hash FROM segments s WHERE s.version_id=(SELECT id FROM versions "
        "WHERE doc_id=? ORDER BY number DESC LIMIT 1) ORDER BY s.idx"));
    // Read once from first to last row, without the query's own copy of every row.
    query.setForwardOnly(true);
    if (!exec(query, {documentId}))
        return refuse(error, lastError);
    while (query.next()) {
        // The hash column holds hex text. It is turned back into raw bytes, the form in which
        // matchPreviousVersion computes the new hashes.
        StoredSegment old{query.value(0).toLongLong(), query.value(1).toString(), query.value(2).toString(),
                          QByteArray::fromHex(query.value(3).toString().toLatin1())};
        // Paragraphs of one part share their location: one string for all of them.
        if (!import->oldSegments.isEmpty() && import->oldSegments.constLast().location == old.location)
            old.location = import->oldSegments.constLast().location;
        import->oldSegments.append(std::move(old));
    }
    import->previousNumber =
        scalar(QStringLiteral("SELECT MAX(number) FROM versions WHERE doc_id=?"), {documentId}).toInt();
    return true;
}

void Project::matchPreviousVersion(ImportedVersion* import)
{
    import->hashes.reserve(import->segments.size());
    for (const Segment& segment : std::as_const(import->segments))
        import->hashes.append(QCryptographicHash::hash(segment.source.toUtf8(), QCryptographicHash::Sha1));
    // matchSegments fills this with flags for the old segments; those left at 0 found no successor
    // and are counted as removed.
    QList<char> used;
    import->matches = matchSegments(import->oldSegments, import->segments, import->hashes, &used);

    for (const SegmentMatch& match : std::as_const(import->matches)) {
        // Unchanged counts as same only with a predecessor, and whatever is neither that nor
        // Modified counts as new. Five matches, three unchanged with a predecessor, one modified
        // and one without a predecessor, give 3, 1 and 1.
        if (match.change == SegmentChange::Unchanged && match.oldIndex >= 0)
            ++import->nSame;
        else if (match.change == SegmentChange::Modified)
            ++import->nModified;
        else
            ++import->nNew;
    }
    import->nRemoved = int(std::count(used.cbegin(), used.cend(), char(0)));
}

qint64 Project::writeImportedVersion(qint64 documentId, const QString& fileName, const QString& comment,
                                     const ImportedVersion& import, QString* error)
{
    // Without our own transaction a failure could not be undone; inside a batch there is none to open.
    if (!beginTransaction())
        return failed(error, lastError);
    // Copies lastError before the rollback, so that the reason reported is that of the failed
    // step, whatever the rollback does to lastError.
    const auto abort = [this, error] {
        const QString reason = lastError;
        rollbackTransaction();
        return failed(error, reason);
    };
    // One time for the whole import: the document, version, translation and history rows all carry
    // the same value.
    const QString now = nowText();

    // From here on documentId is the new row's id, which the version row below refers to.
    if (documentId < 0) {
        QSqlQuery insert = prepare(QStringLiteral("INSERT INTO documents(name,format,created) VALUES(?,?,?)"));
        if (!exec(insert, {fileName, import.handler->id(), now}))
            return abort();
        documentId = insert.lastInsertId().toLongLong();
    }

    // The number is one above the previous version's: 0 gives 1 for a new document, 3 gives 4.
    // versionDiff looks for the predecessor at number - 1, so the numbers must stay without gaps.
    QSqlQuery insertVersion = prepare(QStringLiteral(
        "INSERT INTO versions(doc_id,number,imported_at,author,comment,file_name,sha256,content,n_same,n_modified,"
        "n_new,n_removed) VALUES(?,?,?,?,?,?,?,?,?,?,?,?)"));
    if (!exec(insertVersion, {documentId, import.previousNumber + 1, now, currentUser(), comment, fileName,
                              hexHash(import.bytes, QCryptographicHash::Sha256), import.bytes, import.nSame,
                              import.nModified, import.nNew, import.nRemoved}))
        return abort();
    const qint64 versionId = insertVersion.lastInsertId().toLongLong();
    if (!writeImportedSegments(versionId, import, now))
        return abort();

    // Does not go through abort, because a failed commit has already been rolled back.
    if (!commitTransaction())
        return failed(error, lastError);
    return versionId;
}

// Prepares its statements once and runs them per segment. A segment with a predecessor gets copies
// of that segment's translations in all languages at once; a modified one also gets its statuses
// lowered and a history row for each copy.
bool Project::writeImportedSegments(qint64 versionId, const ImportedVersion& import, const QString& now)
{
    QSqlQuery insertSegment = prepare(QStringLiteral(
        "INSERT INTO segments(version_id,idx,location,source,hash,prev_segment_id,change) VALUES(?,?,?,?,?,?,?)"));
    // The values are the new segment's id, the modified flag, the time and the old segment's id.
    // With the flag at 1, a status above 0 other than 4 becomes 2: 3 turns into 2, while 0 and 4
    // stay. With the flag at 0 each status is copied as it is.
    QSqlQuery copyTranslations = prepare(QStringLiteral(
        "INSERT INTO translations(segment_id,lang,text,status,updated_at) SELECT ?,lang,text,"
        "CASE WHEN ?=1 AND status>0 AND status<>4 THEN 2 ELSE status END,? FROM translations WHERE segment_id=?"));
    // The copied rows still hold the old text; those of status 4 take the new segment's source
    // instead.
    QSqlQuery takeNewSource =
        prepare(QStringLiteral("UPDATE translations SET text=? WHERE segment_id=? AND status=4"));
    // Reads the rows back from translations, so it must run after the copy and after takeNewSource
    // to record the final text and status.
    QSqlQuery recordCarryOver = prepare(QStringLiteral(
        "INSERT INTO translation_history(segment_id,lang,text,status,origin,author,at) "
        "SELECT segment_id,lang,text,status,?,?,? FROM translations WHERE segment_id=?"));
    // When version 4 is imported over version 3, this reads "carry-over from v3 (source changed)".
    const QString origin = QStringLiteral("carry-over from v%1 (source changed)").arg(import.previousNumber);

    for (qsizetype i = 0; i < import.segments.size(); ++i) {
        const Segment& segment = import.segments.at(i);
        const SegmentMatch& match = import.matches.at(i);
        if (!exec(insertSegment, {versionId, int(i), segment.location, segment.source,
                                  QString::fromLatin1(import.hashes.at(i).toHex()),
                                  predecessorId(import.oldSegments, match), match.change}))
            return false;
        // With no predecessor there is nothing to carry over, and the segment starts without
        // translation rows.
        if (match.oldIndex < 0)
            continue;
        const qint64 segmentId = insertSegment.lastInsertId().toLongLong();
        const bool modified = match.change == SegmentChange::Modified;
        if (!exec(copyTranslations, {segmentId, modified ? 1 : 0, now, import.oldSegments.at(match.oldIndex).id}))
            return false;
        // An unchanged segment keeps its translations as copied and gets no history row.
        if (!modified)
            continue;
        if (!exec(takeNewSource, {segment.source, segmentId}))
            return false;
        if (!exec(recordCarryOver, {origin, currentUser(), now, segmentId}))
            return false;
    }
    return true;
}

// The join leaves out a document that has no version. An empty list can also mean a failed query,
// which lastError then explains.
QList<DocumentInfo> Project::documents() const
{
    QList<DocumentInfo> result;
    QSqlQuery query = prepare(QStringLiteral(
        "SELECT d.id, d.name, d.format, d.created, v.id, v.number FROM documents d JOIN versions v ON "
        "v.doc_id=d.id AND v.number=(SELECT MAX(number) FROM versions WHERE doc_id=d.id) ORDER BY d.id"));
    if (!exec(query))
        return result;
    while (query.next()) {
        DocumentInfo info;
        info.id = query.value(0).toLongLong();
        info.name = query.value(1).toString();
        info.format = query.value(2).toString();
        info.created = fromStoredTime(query.value(3).toString());
        info.latestVersionId = query.value(4).toLongLong();
        info.latestVersionNumber = query.value(5).toInt();
        result.append(info);
    }
    return result;
}

// Newest version first. As in documents(), a failed query gives an empty list.
QList<VersionInfo> Project::versions(qint64 documentId) const
{
    QList<VersionInfo> result;
    QSqlQuery query = prepare(QStringLiteral(
        "SELECT id, doc_id, number, imported_at, author, comment, file_name, n_same, n_modified, n_new, n_removed "
        "FROM versions WHERE doc_id=? ORDER BY number DESC"));
    if (!exec(query, {documentId}))
        return result;
    while (query.next()) {
        VersionInfo info;
        info.id = query.value(0).toLongLong();
        info.docId = query.value(1).toLongLong();
        info.number = query.value(2).toInt();
        info.importedAt = fromStoredTime(query.value(3).toString());
        info.author = query.value(4).toString();
        info.comment = query.value(5).toString();
        info.fileName = query.value(6).toString();
        info.nSame = query.value(7).toInt();
        info.nModified = query.value(8).toInt();
        info.nNew = query.value(9).toInt();
        info.nRemoved = query.value(10).toInt();
        result.append(info);
    }
    return result;
}

// The imported file's bytes as they were stored, the whole file held in memory at once.
QByteArray Project::versionContent(qint64 versionId) const
{
    return scalar(QStringLiteral("SELECT content FROM versions WHERE id=?"), {versionId}).toByteArray();
}

QStringList Project::targetLanguages(qint64 documentId) const
{
    QStringList result;
    QSqlQuery query = prepare(QStringLiteral("SELECT lang FROM targets WHERE doc_id=? ORDER BY lang"));
    if (!exec(query, {documentId}))
        return result;
    while (query.next())
        result.append(query.value(0).toString());
    return result;
}

// INSERT OR IGNORE skips a row that a uniqueness constraint rejects, and the call still reports
// success.
bool Project::addTarget(qint64 documentId, const QString& language)
{
    return run(QStringLiteral("INSERT OR IGNORE INTO targets(doc_id,lang) VALUES(?,?)"), {documentId, language});
}

// Deletes the language's translations, history and image replacements from all versions of the
// document, not just the latest, in one transaction. Memory and glossary entries are not touched.
bool Project::removeTarget(qint64 documentId, const QString& language)
{
    // Both statements take the language first and the document id second, as the loop binds them.
    // The two deletes after the loop take them the other way round, so they cannot simply be moved
    // in here.
    static const char* const statements[] = {
        "DELETE FROM translations WHERE lang=? AND segment_id IN (SELECT s.id FROM segments s JOIN versions v ON "
        "s.version_id=v.id WHERE v.doc_id=?)",
        "DELETE FROM translation_history WHERE lang=? AND segment_id IN (SELECT s.id FROM segments s JOIN versions v "
        "ON s.version_id=v.id WHERE v.doc_id=?)",
    };
    if (!beginTransaction())
        return false;
    for (const char* statement : statements) {
        if (!run(QString::fromLatin1(statement), {language, documentId})) {
            rollbackTransaction();
            return false;
        }
    }
    if (!run(QStringLiteral("DELETE FROM image_translations WHERE doc_id=? AND lang=?"), {documentId, language})
        || !run(QStringLiteral("DELETE FROM targets WHERE doc_id=? AND lang=?"), {documentId, language})) {
        rollbackTransaction();
        return false;
    }
    return commitTransaction();
}

// A single statement succeeds or fails as a whole in SQLite, so unlike removeTarget this opens no
// transaction.
bool Project::removeDocument(qint64 documentId)
{
    return run(QStringLiteral("DELETE FROM documents WHERE id=?"), {documentId});
}

// Lists the added and modified segments in the order of this version, then the removed ones in the
// order of the previous version; the two groups are not interleaved. The queries are independent,
// so if one fails the entries of the other are still returned.
QList<DiffEntry> Project::versionDiff(qint64 versionId) const
{
    QList<DiffEntry> result;
    // The LEFT JOIN keeps segments without a predecessor; their old source is NULL and becomes an
    // empty string.
    QSqlQuery changed = prepare(QStringLiteral(
        "SELECT s.change, s.location, s.source, p.source FROM segments s LEFT JOIN segments p ON "
        "p.id=s.prev_segment_id WHERE s.version_id=? AND s.change<>0 ORDER BY s.idx"));
    if (exec(changed, {versionId})) {
        while (changed.next()) {
            DiffEntry entry;
            entry.kind = changed.value(0).toInt() == SegmentChange::Modified ? DiffKind::Modified : DiffKind::Added;
            entry.location = changed.value(1).toString();
            entry.newSource = changed.value(2).toString();
            entry.oldSource = changed.value(3).toString();
            result.append(entry);
        }
    }

    // NOT EXISTS rather than NOT IN: new segments have a NULL predecessor, and NOT IN over a list
    // holding NULL is never true.
    QSqlQuery removed = prepare(QStringLiteral(
        "SELECT o.location, o.source FROM segments o WHERE o.version_id=(SELECT pv.id FROM versions pv JOIN versions "
        "cv ON pv.doc_id=cv.doc_id WHERE cv.id=? AND pv.number=cv.number-1) AND NOT EXISTS (SELECT 1 FROM segments n "
        "WHERE n.version_id=? AND n.prev_segment_id=o.id) ORDER BY o.idx"));
    // The id is bound twice: once to find the version before it, once to search its own segments.
    // For version 3 this yields the segments of version 2 that no segment of version 3 names as
    // predecessor; version 1 has no version 0 before it, so nothing is removed.
    if (exec(removed, {versionId, versionId})) {
        while (removed.next()) {
            DiffEntry entry;
            entry.kind = DiffKind::Removed;
            entry.location = removed.value(0).toString();
            entry.oldSource = removed.value(1).toString();
            result.append(entry);
        }
    }
    return result;
}

namespace {

// Translations are matched to the file by position. A file that the handler now splits or tags
// otherwise than when it was imported (a project made by an earlier release) would get them on
// other text, or with its formatting on the wrong words.
bool readsAsStored(const QList<Segment>& read, const QStringList& sources, QString* error)
{
    // Comes first because the loop below uses one index for both lists.
    if (read.size() != sources.size())
        return refuse(error, QStringLiteral("The stored file of this document reads as %1 segments, but the project "
                                            "holds %2; add the file again as a new version to export it.")
                                 .arg(read.size())
                                 .arg(sources.size()));
    // The message counts from 1, so a difference at index 0 is reported as segment 1.
    for (qsizetype i = 0; i < read.size(); ++i) {
        if (read.at(i).source != sources.at(i))
            return refuse(error, QStringLiteral("The stored file of this document no longer reads as the segments "
                                                "the project holds (segment %1 differs); add the file again as a new "
                                                "version to export it.")
                                     .arg(i + 1));
    }
    return true;
}

} // namespace

// All reading, building and checking comes before the write, so an export refused along the way
// has not touched outputPath.
bool Project::exportDocument(qint64 documentId, const QString& language, const QString& outputPath,
                             QString* error) const
{
    const auto fail = [error](const QString& text) { return refuse(error, text); };
    // Replacing the project's own file would take every document and translation with it.
    if (replacesFile(outputPath, path))
        return fail(QStringLiteral("Cannot overwrite %1: it is the open project's file.").arg(outputPath));
    if (globalTm && replacesFile(outputPath, globalTm->path))
        return fail(QStringLiteral("Cannot overwrite %1: it is the global translation memory's file.").arg(outputPath));
    const QString format = documentFormat(documentId);
    const FormatHandler* handler = FormatRegistry::byId(format);
    if (!handler)
        return fail(QStringLiteral("Unknown document format '%1'.").arg(format));

    // sources and targets run parallel, one entry per stored segment; the handler gets the
    // targets, and the sources serve to check what it read.
    QByteArray stored;
    QStringList sources;
    QStringList targets;
    if (!readExportedVersion(documentId, language, &stored, &sources, &targets, error))
        return false;

    // Replacements are keyed by the original image's content. An export that silently lacked
    // the translated images would look complete, so a failed read fails it.
    QSqlQuery replacementRows =
        prepare(QStringLiteral("SELECT orig_hash, ext, data FROM image_translations WHERE doc_id=? AND lang=?"));
    // No rows is no failure: byHash stays empty and the document is built without replacements.
    if (!exec(replacementRows, {documentId, language}))
        return fail(lastError);
    QHash<QString, ImageReplacement> byHash;
    while (replacementRows.next()) {
        // The query returns the extension before the data, while ImageReplacement takes the data
        // first, hence column 2 before column 1.
        byHash.insert(replacementRows.value(0).toString(),
                      {replacementRows.value(2).toByteArray(), replacementRows.value(1).toString().toLower()});
    }
    // One pass over the package: translations and replaced images together.
    QByteArray output;
    QString handlerError;
    // Filled by the same pass that builds the output. The comparison with the stored sources
    // therefore comes after the build, and on a mismatch the finished output is discarded
    // unwritten.
    QList<Segment> read;
    if (!handler->buildWithImages(stored, targets, byHash, &output, &handlerError, &read))
        return fail(handlerError);
    QString mismatch;
    if (!readsAsStored(read, sources, &mismatch))
        return fail(mismatch);

    QString writeError;
    if (!writeFileAtomically(outputPath, output, &writeError))
        return fail(writeError);
    return true;
}

bool Project::readExportedVersion(qint64 documentId, const QString& language, QByteArray* stored,
                                  QStringList* sources, QStringList* targets, QString* error) const
{
    QSqlQuery latest = prepare(QStringLiteral(
        "SELECT id, content FROM versions WHERE doc_id=? ORDER BY number DESC LIMIT 1"));
    if (!exec(latest, {documentId}))
        return refuse(error, lastError);
    // Finding no row is not an SQL error, so lastError would not describe it and the message is
    // given here.
    if (!latest.next())
        return refuse(error, QStringLiteral("The document has no stored version."));
    *stored = latest.value(1).toByteArray();
    // Ends the statement before segments() runs its own. The content must be taken out first,
    // since a finished query no longer gives values.
    latest.finish();
    // Every stored version has a file and at least one segment: nothing read means a failed read,
    // and writing the untranslated source instead would look like a successful export.
    const QList<SegmentRow> rows = segments(documentId, language);
    if (stored->isEmpty() || rows.isEmpty())
        return refuse(error, lastError);
    // A segment that is not translatable still adds an entry to both lists. Skipping it would
    // shift the later translations onto the wrong segments and make the count differ in
    // readsAsStored.
    for (const SegmentRow& row : rows) {
        sources->append(row.source);
        targets->append(row.status == NotTranslatable ? QString() : row.text);
    }
    return true;
}

} // namespace Marlovex

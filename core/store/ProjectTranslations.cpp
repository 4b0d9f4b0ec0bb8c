/*
 * Reads and writes the translations of a document's segments, together with the history row that
 * each stored change leaves and the memory entry that a confirmed one adds. Segments are listed
 * from the document's highest-numbered version, while history can be followed back into earlier
 * versions through prev_segment_id. A write runs between a savepoint and its release, so it works
 * alone or within a larger transaction, and a failure on the way is undone before false is
 * returned.
 */
#include "Project.h"

#include "StoreHelpers.h"

namespace Marlovex {

using ProjectInternal::currentUser;
using ProjectInternal::fromStoredTime;
using ProjectInternal::nowText;

namespace {

// Most segments that translationHistory visits in one call, so that predecessor links forming a
// loop cannot keep it running for ever.
constexpr int kHistoryChainBudget = 10000;

// historyEntry reads these columns by position, so the two change together. Callers append their
// own WHERE and ORDER BY; source and version number come from the segment the history row was
// written for.
const char kHistoryColumns[] =
    "SELECT h.at, h.text, h.status, h.origin, h.author, v.number, s.source, s.id FROM translation_history h "
    "JOIN segments s ON s.id=h.segment_id JOIN versions v ON v.id=s.version_id";

HistoryEntry historyEntry(const QSqlQuery& query)
{
    HistoryEntry entry;
    entry.at = fromStoredTime(query.value(0).toString());
    entry.text = query.value(1).toString();
    entry.status = static_cast<Status>(query.value(2).toInt());
    entry.origin = query.value(3).toString();
    entry.author = query.value(4).toString();
    entry.versionNumber = query.value(5).toInt();
    entry.source = query.value(6).toString();
    entry.segmentId = query.value(7).toLongLong();
    return entry;
}

// A null text would be bound as NULL; a deletion is recorded with an empty text.
QString storedText(const QString& text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

} // namespace

QList<SegmentRow> Project::segments(qint64 documentId, const QString& language) const
{
    QList<SegmentRow> result;
    // The language is bound first because its placeholder stands in the join. Moved to the WHERE
    // clause, the test on t.lang would drop the segments that have no translation yet.
    QSqlQuery query = prepare(QStringLiteral(
        "SELECT s.id, s.idx, s.location, s.source, s.change, t.text, t.status, p.source FROM segments s "
        "LEFT JOIN translations t ON t.segment_id=s.id AND t.lang=? LEFT JOIN segments p ON p.id=s.prev_segment_id "
        "WHERE s.version_id=(SELECT id FROM versions WHERE doc_id=? ORDER BY number DESC LIMIT 1) ORDER BY s.idx"));
    // Read once from first to last row: a document of millions of tiny paragraphs would otherwise
    // be held twice, once as the query's copy of every row.
    query.setForwardOnly(true);
    if (!exec(query, {language, documentId}))
        return result;
    while (query.next()) {
        SegmentRow row;
        row.id = query.value(0).toLongLong();
        row.idx = query.value(1).toInt();
        row.location = query.value(2).toString();
        // Paragraphs of one part share their location: one string for all of them.
        if (!result.isEmpty() && result.constLast().location == row.location)
            row.location = result.constLast().location;
        row.source = query.value(3).toString();
        row.change = query.value(4).toInt();
        // A NULL text means that the join found no translation; text and status then keep the
        // defaults of SegmentRow.
        if (!query.value(5).isNull()) {
            row.text = query.value(5).toString();
            row.status = static_cast<Status>(query.value(6).toInt());
        }
        if (row.change == SegmentChange::Modified)
            row.previousSource = query.value(7).toString();
        result.append(row);
    }
    return result;
}

qint64 Project::latestVersionId(qint64 documentId) const
{
    return scalar(QStringLiteral("SELECT id FROM versions WHERE doc_id=? ORDER BY number DESC LIMIT 1"), {documentId})
        .toLongLong();
}

bool Project::setTranslation(qint64 segmentId, const QString& language, const QString& text, Status status,
                             const QString& origin)
{
    // Inside a batch that a full disk or the like has spoiled, nothing more is written.
    if (!transactionUsable())
        return false;
    // An empty text is a deletion whatever status came with it. Called with "" and Confirmed, the
    // effective status is Untranslated, so writeTranslation deletes the row and leaves the memory
    // alone.
    const Status effective = text.isEmpty() ? Untranslated : status;
    QSqlQuery current = prepare(QStringLiteral(
        "SELECT t.text, t.status, s.source FROM segments s LEFT JOIN translations t ON t.segment_id=s.id AND "
        "t.lang=? WHERE s.id=?"));
    if (!exec(current, {language, segmentId}))
        return false;
    QString source;
    if (current.next()) {
        const bool translated = !current.value(0).isNull();
        // Clearing what was never translated succeeds without adding a history row.
        if (!translated && text.isEmpty())
            return true;
        // The same text with the same status is no change, even from another origin: no history
        // row is added and updated_at stays.
        if (translated && current.value(0).toString() == text && current.value(1).toInt() == effective)
            return true;
        source = current.value(2).toString();
    } else if (text.isEmpty()) {
        return true;
    }
    // The query object lives on to the end of the function; left unfinished, its read would still
    // be open while the savepoint is released.
    current.finish();

    // The translation, its history row and the memory entry stand or fall together, inside a
    // batch as well as outside one: a savepoint nests in the batch's transaction.
    if (!run(QStringLiteral("SAVEPOINT set_translation")))
        return false;
    // With no transaction around it, the savepoint is the outermost one and its RELEASE commits.
    // It can therefore fail as a commit does, and is undone in the same way as a failed write.
    if (!writeTranslation(segmentId, language, text, effective, origin, source)
        || !run(QStringLiteral("RELEASE set_translation")))
        return undoSetTranslation();
    return true;
}

bool Project::writeTranslation(qint64 segmentId, const QString& language, const QString& text, Status status,
                               const QString& origin, const QString& source)
{
    // Taken once, so that the translation and its history row carry the same time.
    const QString now = nowText();
    const bool written = text.isEmpty()
        ? run(QStringLiteral("DELETE FROM translations WHERE segment_id=? AND lang=?"), {segmentId, language})
        : run(QStringLiteral("INSERT INTO translations(segment_id,lang,text,status,updated_at) VALUES(?,?,?,?,?) "
                             "ON CONFLICT(segment_id,lang) DO UPDATE SET text=excluded.text, status=excluded.status, "
                             "updated_at=excluded.updated_at"),
              {segmentId, language, text, int(status), now});
    if (!written)
        return false;
    // Deletions get a row too, with an empty text and the status Untranslated as setTranslation
    // passes it.
    if (!run(QStringLiteral("INSERT INTO translation_history(segment_id,lang,text,status,origin,author,at) "
                            "VALUES(?,?,?,?,?,?,?)"),
             {segmentId, language, storedText(text), int(status), origin, currentUser(), now}))
        return false;
    // Other statuses end here with success. For Confirmed the memory entry decides the result, and
    // its failure makes setTranslation take back both rows above.
    return status != Confirmed || upsertTm(source, language, text);
}

// Takes back what setTranslation wrote and returns false, so that the caller can return it
// directly. ROLLBACK TO undoes the changes but leaves the savepoint open, which is why a RELEASE
// follows.
bool Project::undoSetTranslation()
{
    // Kept so that the caller sees why the write failed, not what the undo statements reported.
    const QString reason = lastError;
    // After a full disk SQLite may have rolled everything back itself: nothing is left to undo.
    if (ProjectInternal::inTransaction(db())
        && (!run(QStringLiteral("ROLLBACK TO set_translation")) || !run(QStringLiteral("RELEASE set_translation")))) {
        // When the savepoint cannot be undone, the whole transaction goes, with whatever a batch
        // had written before. An open batch notes the reason unless it already holds an earlier
        // one.
        run(QStringLiteral("ROLLBACK"));
        if (transactionOpen && transactionFailure.isEmpty())
            transactionFailure = reason;
    }
    lastError = reason;
    return false;
}

QList<HistoryEntry> Project::changeLog(qint64 documentId, const QString& language, int limit) const
{
    QList<HistoryEntry> result;
    // Covers every version of the document. Times are stored in whole seconds, so the id puts
    // changes of the same second in order.
    QSqlQuery query = prepare(QLatin1String(kHistoryColumns)
                              + QStringLiteral(" WHERE v.doc_id=? AND h.lang=? ORDER BY h.at DESC, h.id DESC LIMIT ?"));
    if (!exec(query, {documentId, language, limit}))
        return result;
    while (query.next())
        result.append(historyEntry(query));
    return result;
}

QList<HistoryEntry> Project::translationHistory(qint64 segmentId, const QString& language) const
{
    QList<HistoryEntry> result;
    if (segmentId <= 0)
        return result;
    // Both statements are prepared once and run again with a new id for each segment of the chain.
    QSqlQuery history =
        prepare(QLatin1String(kHistoryColumns) + QStringLiteral(" WHERE h.segment_id=? AND h.lang=? ORDER BY h.id DESC"));
    QSqlQuery predecessor = prepare(QStringLiteral("SELECT prev_segment_id FROM segments WHERE id=?"));
    qint64 current = segmentId;
    // Rows come out segment by segment, newest first within each: if segment 30 follows 20 and 20
    // follows 10, the rows of 30 come first, then those of 20, then those of 10. A failing
    // statement ends the walk and keeps what was read.
    for (int read = 0; read < kHistoryChainBudget; ++read) {
        if (!exec(history, {current, language}))
            break;
        while (history.next())
            result.append(historyEntry(history));
        if (!exec(predecessor, {current}) || !predecessor.next())
            break;
        const QVariant previous = predecessor.value(0);
        if (previous.isNull() || previous.toLongLong() <= 0)
            break;
        current = previous.toLongLong();
    }
    return result;
}

} // namespace Marlovex

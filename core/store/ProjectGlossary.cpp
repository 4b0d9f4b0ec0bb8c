/*
 * Reads and replaces a project's term list for one target language, and finds which of its terms
 * occur in a text. Each lookup queries the table afresh, so a replaced list takes effect at the
 * next call. Writing swaps the whole list in one transaction, so a failure part way leaves the old
 * entries in place.
 */
#include "Project.h"

#include "NoLockWait.h"

namespace Marlovex {

QList<GlossaryEntry> Project::glossary(const QString& targetLanguage) const
{
    QList<GlossaryEntry> entries;
    QSqlQuery query =
        prepare(QStringLiteral("SELECT term, translation FROM glossary WHERE tgt_lang=? ORDER BY term COLLATE NOCASE"));
    // A failed query gives the same empty list as a language without terms.
    if (!exec(query, {targetLanguage}))
        return entries;
    while (query.next())
        entries.append({query.value(0).toString(), query.value(1).toString()});
    return entries;
}

QList<GlossaryEntry> Project::glossaryHits(const QString& text, const QString& targetLanguage) const
{
    QList<GlossaryEntry> hits;
    const QList<GlossaryEntry> entries = glossary(targetLanguage);
    for (const GlossaryEntry& entry : entries) {
        // A literal search: a term is never turned into a pattern.
        if (text.contains(entry.term, Qt::CaseInsensitive))
            hits.append(entry);
    }
    return hits;
}

bool Project::glossaryHitsAtOnce(const QString& text, const QString& targetLanguage,
                                 QList<GlossaryEntry>* hits) const
{
    // The guard must exist before the query and be asked again after it: a lock met during the
    // read would otherwise pass for a text without hits. On false, *hits may already be
    // overwritten.
    NoLockWait noWait({db()});
    if (!noWait.readable())
        return false;
    *hits = glossaryHits(text, targetLanguage);
    return !noWait.lockedOut();
}

bool Project::setGlossary(const QString& targetLanguage, const QList<GlossaryEntry>& newGlossary)
{
    if (!beginTransaction())
        return false;
    bool ok = run(QStringLiteral("DELETE FROM glossary WHERE tgt_lang=?"), {targetLanguage});
    QSqlQuery insert = prepare(QStringLiteral("INSERT OR REPLACE INTO glossary(tgt_lang,term,translation) VALUES(?,?,?)"));
    for (int i = 0; ok && i < newGlossary.size(); ++i) {
        const QString term = newGlossary.at(i).term.trimmed();
        // An empty term would be found in every text by glossaryHits.
        if (term.isEmpty())
            continue;
        // A null text would be bound as NULL, which the column refuses; no translation yet is empty.
        const QString translation = newGlossary.at(i).translation.trimmed();
        ok = exec(insert, {targetLanguage, term, translation.isNull() ? QStringLiteral("") : translation});
    }
    if (!ok) {
        rollbackTransaction();
        return false;
    }
    return commitTransaction();
}

} // namespace Marlovex

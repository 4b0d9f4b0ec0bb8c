/*
 * Puts bulk test entries into translation memory databases. The one entry a test cares about goes
 * in through TranslationMemory, the generated ones through a raw SideConnection on the same file,
 * so the table tm must exist before addGeneratedEntries runs.
 */
#include "GeneratedMemory.h"

#include "SideConnection.h"
#include "TranslationMemory.h"

namespace TestSupport {

bool addGeneratedEntries(const QString& path, int rows)
{
    SideConnection side(path);
    // Each word takes i modulo a different prime, so entries share words in varying mixes: entry
    // 102 starts a1 b102 c102. Only %1 is replaced by arg; the %d marks and the spaced modulo
    // signs reach SQLite unchanged.
    const bool written = side.run(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                       "INSERT INTO tm(src_lang, tgt_lang, source, target, updated_at) "
                       "SELECT 'en', 'de', printf('Entry %d of the generated memory reads a%d b%d c%d d%d e%d f%d "
                       "g%d h%d i%d j%d k%d l%d m%d n%d o%d p%d q%d r%d s%d', i, i % 101, i % 103, i % 107, "
                       "i % 109, i % 113, i % 127, i % 131, i % 137, i % 139, i % 149, i % 151, i % 157, "
                       "i % 163, i % 167, i % 173, i % 179, i % 181, i % 191, i % 193), "
                       "printf('Eintrag %d', i), '2024-01-01T00:00:00Z' FROM n")
            .arg(rows));
    if (!written)
        qWarning("%s", qPrintable(side.lastError));
    return written;
}

bool writeGeneratedMemory(const QString& path, const QString& source, const QString& target, int rows)
{
    QString error;
    const auto memory = Marlovex::TranslationMemory::open(path, &error);
    if (!memory || !memory->upsert(QStringLiteral("en"), QStringLiteral("de"), source, target)) {
        qWarning("%s", qPrintable(error));
        return false;
    }
    return addGeneratedEntries(path, rows);
}

} // namespace TestSupport

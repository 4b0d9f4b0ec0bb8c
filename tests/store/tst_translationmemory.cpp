/*
 * Checks the SQLite translation memory through its own calls and, where its result alone would
 * prove too little, through a second raw connection to the same file. Tests write with upsert and
 * read back through records, count or entries, then compare whole lists so that order and content
 * are checked at once. Some break the conditions on purpose, with a dropped table, an open reader
 * or an exclusive lock, to pin down what is returned and what is logged. Several tests need an
 * empty memory at the start, so the temporary folder must not carry a file over from an earlier
 * test.
 */
#include "TranslationMemory.h"

#include "Project.h"
#include "SideConnection.h"
#include "TestSupport.h"
#include "WarningLog.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QSemaphore>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QtTest>

#include <thread>

using Marlovex::TmRecord;
using Marlovex::TranslationMemory;
using TestSupport::WarningLog;
using TestSupport::SideConnection;

namespace {

QString memoryPath()
{
    return TestSupport::tempFolder() + QStringLiteral("/global_tm.sqlite");
}

QStringList sources(const QList<TmRecord>& records)
{
    QStringList result;
    for (const TmRecord& record : records)
        result << record.source;
    return result;
}

// Qt keeps connection names for the whole process, so an empty list shows that every memory has
// unregistered its own. A test that leaves one behind would make later checks fail.
QStringList tmConnections()
{
    return QSqlDatabase::connectionNames().filter(QStringLiteral("marlovex_tm_"));
}

} // namespace

class TestTranslationMemory : public QObject
{
    Q_OBJECT

private slots:
    void openCreatesFolderAndTable();
    void openRefusesNonDatabase();
    void twoHandlesOnOneFile();
    void upsertKeepsOneEntryPerSource();
    void recordsFilter_data();
    void recordsFilter();
    void recordsOrderAndLimit();
    void languagePairsAndCounts();
    void removeCounts();
    void failedCommitWritesNothing();
    void lockIsWaitedFor();
    void readsWithoutMemoryMap();
};

void TestTranslationMemory::openCreatesFolderAndTable()
{
    // Nothing has created a or b, so open must make both parent folders; SQLite itself creates
    // only the file.
    const QString path = TestSupport::tempFolder() + QStringLiteral("/a/b/tm.sqlite");
    QString error;
    auto memory = TranslationMemory::open(path, &error);
    QVERIFY2(memory, qPrintable(error));
    QCOMPARE(memory->path, path);
    QVERIFY(memory->connectionName.startsWith(QStringLiteral("marlovex_tm_")));
    // The prefix marlovex_tm_ has 12 characters, so exactly 36 must follow it.
    QCOMPARE(memory->connectionName.size(), 12 + 36);
    QVERIFY(QFileInfo::exists(path));

    QVERIFY(memory->upsert("en", "de", "Hello", "Hallo"));
    // Dropping the handle must close the file and remove the connection name, not merely forget
    // the pointer.
    memory.reset();
    QVERIFY(tmConnections().isEmpty());

    // Reopening keeps what is there.
    memory = TranslationMemory::open(path, &error);
    QVERIFY2(memory, qPrintable(error));
    QCOMPARE(memory->totalCount(), 1);
    SideConnection raw(path);
    // SQLite adds sqlite_sequence by itself once a table uses AUTOINCREMENT, so its presence also
    // shows that ids of deleted rows are not given out again.
    QCOMPARE(raw.column(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name")),
             QStringList({"sqlite_sequence", "tm"}));
    // Indexes that SQLite builds for a UNIQUE constraint have a null sql column. The condition
    // leaves only those made by CREATE INDEX, and there must be none.
    QCOMPARE(raw.column(QStringLiteral("SELECT name FROM sqlite_master WHERE type='index' AND sql IS NOT NULL")),
             QStringList());
}

void TestTranslationMemory::openRefusesNonDatabase()
{
    const QString path = memoryPath();
    // SQLite takes an empty file for a new database, so the file needs content that cannot be read
    // as a database header.
    const QByteArray bytes("not a database at all, just some text that is long enough to look like a header\n");
    QVERIFY(TestSupport::writeFile(path, bytes));
    QString error;
    QVERIFY(!TranslationMemory::open(path, &error));
    // A refused open must explain itself, leave no connection name behind and leave the foreign
    // file unchanged byte for byte.
    QVERIFY(!error.isEmpty());
    QVERIFY(tmConnections().isEmpty());
    QCOMPARE(TestSupport::readFile(path), bytes);
}

// Adding a Qt connection under a name already in use replaces the old one, so two handles on one
// path need different names. The second handle must still write after the first has gone.
void TestTranslationMemory::twoHandlesOnOneFile()
{
    const QString path = memoryPath();
    auto first = TranslationMemory::open(path);
    auto second = TranslationMemory::open(path);
    QVERIFY(first && second);
    QVERIFY(first->connectionName != second->connectionName);
    QVERIFY(first->upsert("en", "de", "one", "eins"));
    QCOMPARE(second->count("en", "de"), 1);
    first.reset();
    QVERIFY(second->upsert("en", "de", "two", "zwei"));
    QCOMPARE(second->totalCount(), 2);
}

void TestTranslationMemory::upsertKeepsOneEntryPerSource()
{
    auto memory = TranslationMemory::open(memoryPath());
    QVERIFY(memory);
    QVERIFY(memory->upsert("en", "de", "House", "Haus"));
    // Empty languages and an empty filter restrict nothing, so this lists the whole memory.
    const QList<TmRecord> before = memory->records({}, {}, {}, 10);
    QCOMPARE(before.size(), 1);
    QVERIFY(memory->upsert("en", "de", "House", "Gebäude"));
    QVERIFY(memory->upsert("en", "fr", "House", "Maison"));
    // The source is compared with its case: house becomes an entry of its own beside House, which
    // gives two German entries, while the second House only replaced a target.
    QVERIFY(memory->upsert("en", "de", "house", "Haus (klein)"));

    QCOMPARE(memory->count("en", "de"), 2);
    QCOMPARE(memory->count("en", "fr"), 1);
    // The filter ignores ASCII case and returns both spellings, so the exact source is picked out
    // of the result below.
    const QList<TmRecord> german = memory->records("en", "de", "House", 10);
    QCOMPARE(german.size(), 2);
    const auto house = std::find_if(german.cbegin(), german.cend(),
                                    [](const TmRecord& r) { return r.source == QLatin1String("House"); });
    QVERIFY(house != german.cend());
    // The id must survive the new target. Deleting and inserting again would give another id and
    // leave ids held by a caller pointing at nothing.
    QCOMPARE(house->id, before.first().id);
    QCOMPARE(house->target, QStringLiteral("Gebäude"));
    QCOMPARE(house->srcLang, QStringLiteral("en"));
    QCOMPARE(house->tgtLang, QStringLiteral("de"));
    QVERIFY(house->updatedAt.isValid());
    // Comparing two QDateTime values compares moments, not time zones, so the conversion to local
    // time needs its own check.
    QCOMPARE(house->updatedAt.timeSpec(), Qt::LocalTime);

    const QList<Marlovex::TmEntry> entries = memory->entries("en", "fr");
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.first().target, QStringLiteral("Maison"));
    QVERIFY(entries.first().fromGlobal);
}

void TestTranslationMemory::recordsFilter_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("expected");

    // The blanks around the filter are trimmed and the percent sign is taken literally; as a LIKE
    // wildcard it would find 100 items as well.
    QTest::newRow("percent literal") << QStringLiteral(" 100% ") << QStringList({"100% sure"});
    QTest::newRow("plain digits") << QStringLiteral("100") << QStringList({"100 items", "100% sure"});
    // As a LIKE wildcard the underscore would match any character and return axb too.
    QTest::newRow("underscore literal") << QStringLiteral("a_b") << QStringList({"a_b"});
    QTest::newRow("backslash literal") << QStringLiteral("k\\s") << QStringList({"back\\slash"});
    // The match is in the target: the source letters has the target abc, so the filter searches
    // both texts.
    QTest::newRow("ascii case ignored") << QStringLiteral("ABC") << QStringList({"letters"});
    // SQLite's LIKE folds case for ASCII letters only, so a small ä does not find a capital one.
    QTest::newRow("non-ascii case kept") << QStringLiteral("ärger") << QStringList();
    QTest::newRow("non-ascii same case") << QStringLiteral("Ärger") << QStringList({"Ärger"});
    // The expected list is the order of insertion reversed, newest first. Rows written within the
    // same second keep that order because the higher id comes first.
    QTest::newRow("blank filter lists all") << QStringLiteral("  ")
                                           << QStringList({"Ärger", "letters", "back\\slash", "axb", "a_b",
                                                           "100 items", "100% sure"});
}

void TestTranslationMemory::recordsFilter()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, expected);

    auto memory = TranslationMemory::open(memoryPath());
    QVERIFY(memory);
    const QList<std::pair<QString, QString>> pairs = {
        {"100% sure", "sicher"}, {"100 items", "Dinge"}, {"a_b", "x"}, {"axb", "y"},
        {"back\\slash", "z"},    {"letters", "abc"},     {"Ärger", "trouble"},
    };
    for (const auto& [source, target] : pairs)
        QVERIFY(memory->upsert("en", "de", source, target));
    // This entry also contains 100% and would appear as a second result if the language pair were
    // ignored.
    QVERIFY(memory->upsert("en", "fr", "100% sure", "sûr"));

    QCOMPARE(sources(memory->records("en", "de", filter, 5000)), expected);
}

void TestTranslationMemory::recordsOrderAndLimit()
{
    const QString path = memoryPath();
    auto memory = TranslationMemory::open(path);
    QVERIFY(memory);
    QVERIFY(memory->upsert("en", "de", "new", "neu"));
    QVERIFY(memory->upsert("en", "fr", "same second", "x"));
    QVERIFY(memory->upsert("de", "en", "later id", "y"));
    {
        // The times are set by hand, as upserts within one second could not show the order
        // reliably. The scope closes the side connection before the memory is read again.
        SideConnection raw(path);
        QSqlQuery query(raw.db());
        QVERIFY(query.exec(QStringLiteral("UPDATE tm SET updated_at='2020-01-01T10:00:00Z' WHERE source<>'new'")));
        // This row gets the highest id but the earliest time; coming last below, it proves that
        // time is compared before id.
        QVERIFY(query.exec(QStringLiteral("INSERT INTO tm(src_lang,tgt_lang,source,target,updated_at) "
                                          "VALUES('en','de','oldest','alt','2019-05-05T10:00:00Z')")));
    }
    // Ids 2 and 3 share the 2020 time, so the higher id, later id, comes before same second.
    QCOMPARE(sources(memory->records({}, {}, {}, 5000)),
             QStringList({"new", "later id", "same second", "oldest"}));
    QCOMPARE(sources(memory->records({}, {}, {}, 2)), QStringList({"new", "later id"}));
    QVERIFY(memory->records({}, {}, {}, 0).isEmpty());
    // One language given alone restricts only its own side of the pair.
    QCOMPARE(sources(memory->records("en", {}, {}, 5000)), QStringList({"new", "same second", "oldest"}));
    QCOMPARE(sources(memory->records({}, "de", {}, 5000)), QStringList({"new", "oldest"}));

    const TmRecord oldest = memory->records({}, {}, "oldest", 1).value(0);
    // The stored text ends in Z, so it has to be read as UTC and then converted; read as local
    // time it would be off by the zone's offset.
    QCOMPARE(oldest.updatedAt, QDateTime(QDate(2019, 5, 5), QTime(10, 0), Qt::UTC).toLocalTime());
}

void TestTranslationMemory::languagePairsAndCounts()
{
    const QString path = memoryPath();
    auto memory = TranslationMemory::open(path);
    QVERIFY(memory);
    QVERIFY(memory->languagePairs().isEmpty());
    QVERIFY(memory->upsert("fr", "en", "a", "a"));
    QVERIFY(memory->upsert("en", "de", "a", "a"));
    QVERIFY(memory->upsert("en", "de", "b", "b"));
    QVERIFY(memory->upsert("en", "cs", "a", "a"));
    // Pairs are sorted by source and then target language: en to cs was written last and still
    // comes first.
    const QList<std::pair<QString, QString>> expected = {{"en", "cs"}, {"en", "de"}, {"fr", "en"}};
    QCOMPARE(memory->languagePairs(), expected);
    QCOMPARE(memory->count("en", "de"), 2);
    QCOMPARE(memory->count("de", "en"), 0);
    QCOMPARE(memory->totalCount(), 4);

    {
        SideConnection raw(path);
        QSqlQuery query(raw.db());
        // Removing the table behind the memory's back makes its next statements fail, without
        // damaging the file or its connection.
        QVERIFY(query.exec(QStringLiteral("DROP TABLE tm")));
    }
    WarningLog log;
    QCOMPARE(memory->count("en", "de"), 0);
    QCOMPARE(memory->totalCount(), 0);
    QVERIFY(memory->languagePairs().isEmpty());
    QVERIFY(memory->entries("en", "de").isEmpty());
    // Counts, language pairs and entries turn a failed read into an empty answer without a
    // warning, whereas upsert and records log one line each.
    QVERIFY(log.lines.isEmpty());
    QVERIFY(!memory->upsert("en", "de", "c", "c"));
    QCOMPARE(log.lines.size(), 1);
    QVERIFY(log.lines.first().startsWith(QStringLiteral("Global TM write failed: no such table")));
    QVERIFY(memory->records({}, {}, {}, 10).isEmpty());
    QCOMPARE(log.lines.size(), 2);
    QVERIFY(log.lines.last().startsWith(QStringLiteral("Global TM read failed: no such table")));
}

void TestTranslationMemory::removeCounts()
{
    auto memory = TranslationMemory::open(memoryPath());
    QVERIFY(memory);
    for (const char* source : {"a", "b", "c"})
        QVERIFY(memory->upsert("en", "de", source, "x"));
    QList<qint64> ids;
    for (const TmRecord& record : memory->records({}, {}, {}, 10))
        ids << record.id;
    QCOMPARE(ids.size(), 3);

    QCOMPARE(memory->remove({}), 0);
    // The repeated id finds its row already gone and the unknown id finds none, so three ids count
    // as one removed entry.
    QCOMPARE(memory->remove({ids.at(0), ids.at(0), 987654}), 1);
    QCOMPARE(memory->remove({ids.at(1), ids.at(2)}), 2);
    QCOMPARE(memory->totalCount(), 0);
}

void TestTranslationMemory::failedCommitWritesNothing()
{
    const QString path = memoryPath();
    auto memory = TranslationMemory::open(path);
    QVERIFY(memory);
    QVERIFY(memory->upsert("en", "de", "kept", "x"));
    const qint64 kept = memory->records({}, {}, {}, 1).value(0).id;

    {
        SideConnection reader(path);
        QVERIFY(reader.db().transaction());
        QSqlQuery read(reader.db());
        // Reading inside a transaction keeps a shared lock on the file. With a rollback journal a
        // writer can still prepare its changes, but cannot commit them until the reader has
        // finished.
        QVERIFY(read.exec(QStringLiteral("SELECT COUNT(*) FROM tm")) && read.next());

        WarningLog log;
        QVERIFY(memory->beginBatch());
        // The upsert succeeds because its change still waits in the batch; the lock is met only at
        // endBatch.
        QVERIFY(memory->upsert("en", "de", "batched", "y"));
        QVERIFY(!memory->endBatch());
        // Without a batch, remove has to commit by itself, so it fails too and must report 0
        // rather than the row it could not delete.
        QCOMPARE(memory->remove({kept}), 0);
        QCOMPARE(log.lines.size(), 2);
        for (const QString& line : log.lines)
            QVERIFY2(line.startsWith(QStringLiteral("Global TM write failed: ")), qPrintable(line));
        // An unfinished SELECT would keep the shared lock even after the commit.
        read.finish();
        QVERIFY(reader.db().commit());
    }

    QCOMPARE(sources(memory->records({}, {}, {}, 10)), QStringList({"kept"}));
    // SQLite has no nested BEGIN, so a transaction left open by the failed batch would show here.
    QVERIFY(memory->beginBatch());
    QVERIFY(memory->upsert("en", "de", "after", "z"));
    QVERIFY(memory->endBatch());
    QCOMPARE(memory->remove({kept}), 1);
    QCOMPARE(sources(memory->records({}, {}, {}, 10)), QStringList({"after"}));
}

void TestTranslationMemory::lockIsWaitedFor()
{
    const QString path = memoryPath();
    auto memory = TranslationMemory::open(path);
    QVERIFY(memory);

    QSemaphore locked;
    // The lock is held in another thread because upsert blocks this one, and a Qt connection may
    // be used only in the thread that created it.
    std::thread holder([&path, &locked] {
        const QString name = QStringLiteral("holder");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(path);
            db.open();
            QSqlQuery query(db);
            query.exec(QStringLiteral("BEGIN EXCLUSIVE"));
            // Released only after BEGIN EXCLUSIVE, so the upsert cannot get in before the lock.
            locked.release();
            QThread::msleep(500);
            query.exec(QStringLiteral("COMMIT"));
            db.close();
        }
        // The database and query objects must be destroyed first, hence the inner scope; Qt warns
        // when a connection is removed while still in use.
        QSqlDatabase::removeDatabase(name);
    });
    locked.acquire();
    QElapsedTimer timer;
    timer.start();
    const bool written = memory->upsert("en", "de", "waited", "gewartet");
    const qint64 waited = timer.elapsed();
    // Join before any check: a failing QVERIFY returns at once, and destroying a thread that is
    // still joinable ends the program.
    holder.join();
    QVERIFY(written);
    // The lock lasts about 500 ms, but the timer starts a little after it was taken, so 300 leaves
    // room for a late start.
    QVERIFY2(waited >= 300, qPrintable(QString::number(waited)));
    QCOMPARE(memory->count("en", "de"), 1);
}

// An I/O error on a memory-mapped file arrives as SIGBUS instead of an error: the memory, often
// on a shared drive, is read through ordinary reads only.
void TestTranslationMemory::readsWithoutMemoryMap()
{
    QString error;
    auto memory = TranslationMemory::open(memoryPath(), &error);
    QVERIFY2(memory, qPrintable(error));
    QVERIFY(memory->upsert(QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("Open the file"),
                           QStringLiteral("Datei öffnen")));
    auto project = Marlovex::Project::create(TestSupport::tempProjectPath(), QStringLiteral("p"), QStringLiteral("en"));
    QVERIFY(project);
    project->setGlobalTm(memory);
    QCOMPARE(memory->entries(QStringLiteral("en"), QStringLiteral("de")).size(), 1);
    // Reading through the project as well comes before the setting is checked, so a lookup that
    // turned mapping on would be noticed.
    QCOMPARE(project->tmMatches(QStringLiteral("Open the files"), QStringLiteral("de"), 0.6, 5).size(), 1);
    // mmap_size belongs to a connection, not to the file, so the memory's own connection has to be
    // asked; another one would report its own value.
    QSqlQuery query(QSqlDatabase::database(memory->connectionName));
    QVERIFY(query.exec(QStringLiteral("PRAGMA mmap_size")) && query.next());
    QCOMPARE(query.value(0).toLongLong(), 0);
}

MARLOVEX_TEST_MAIN(TestTranslationMemory)

#include "tst_translationmemory.moc"

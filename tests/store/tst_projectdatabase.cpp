/*
 * Checks the life of a project file: creating, opening, refusing, locking, batches and recovery
 * after a crash. Project is driven through its own calls, while a separate raw connection looks at
 * the same SQLite file or holds a lock on it. Failures are provoked with a file size limit, child
 * processes that get killed, a read-only mount and competing locks. The recurring rule is that a
 * failed or killed create leaves the old file as good as it was, with no connection or half-built
 * file left behind after cleanup. Inner blocks matter throughout, as they close projects and
 * connections before the next step.
 */
#include "Project.h"

#include "FileSizeLimit.h"
#include "LockHolder.h"
#include "SideConnection.h"
#include "TestSupport.h"
#include "WarningLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

using Marlovex::Project;
using TestSupport::WarningLog;
#ifdef Q_OS_UNIX
using TestSupport::FileSizeLimit;
#endif
using TestSupport::LockHolder;
using TestSupport::SideConnection;

namespace {

// The table name is joined into the SQL because a bound value cannot name a table; pass fixed
// names only. A failed query yields an invalid value and so 0, which looks the same as an empty
// table.
int count(const Project& project, const QString& table)
{
    return project.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt();
}

// Takes in hidden files and folders and sorts by name, so a comparison covers the whole content of
// the folder.
QStringList folderEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// The old project is left as a batch killed midway leaves it: half-written, beside its hot journal.
bool killMidBatch(const QString& path)
{
    QProcess batch;
    batch.start(QStringLiteral("python3"),
                {QStringLiteral(MARLOVEX_TEST_HELPERS_DIR "/kill_mid_batch.py"), path});
    // All three must hold: the script ended in time, it died from a signal instead of exiting, and
    // its journal is still there. If python3 cannot be started, the wait fails and the result is
    // false.
    return batch.waitForFinished(60000) && batch.exitStatus() == QProcess::CrashExit
        && QFileInfo::exists(path + QStringLiteral("-journal"));
}

// A create in a child process that is killed between moving the old journal aside and putting the
// new file in place; true when it was killed there.
bool killedCreate(const QString& path)
{
    QProcess create;
    // Starts from the parent's environment, so the child keeps its usual paths and settings; the
    // extra variable is seen by the child alone.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MARLOVEX_KILL_BEFORE_REPLACE"), QStringLiteral("1"));
    create.setProcessEnvironment(environment);
    create.start(QStringLiteral(MARLOVEX_CREATE_PROJECT_HELPER), {path, QStringLiteral("new"), QStringLiteral("de")});
    // A helper that runs to its normal end gives false, so a test cannot go on as if the kill had
    // happened.
    return create.waitForFinished(60000) && create.exitStatus() == QProcess::CrashExit;
}

} // namespace

class TestProjectDatabase : public QObject
{
    Q_OBJECT

private slots:
    void createAndOpenRoundTrip();
    void openRefusals_data();
    void openRefusals();
    void separateConnections();
    void failedStatement_data();
    void failedStatement();
    void failedCommitIsRolledBack();
    void failedBeginIsReported();
    void createReplacesExistingProject();
    void createCannotOverwrite();
    void createFailureLeavesNoFile();
    void failedCreateKeepsExistingFile_data();
    void failedCreateKeepsExistingFile();
    void openWaitsForAnotherProgram();
    void openOfFileInUse();
    void deletingDocumentCascades();
    void killedCreateKeepsOldFile_data();
    void killedCreateKeepsOldFile();
    void openOfUnfinishedChangeOnReadOnlyMedia();
    void writeLockedOutSaysFileInUse();
};

void TestProjectDatabase::createAndOpenRoundTrip()
{
    const QString path = TestSupport::tempProjectPath();
    QString error;
    {
        // The created project is closed at the end of this block, so the values checked after the
        // open come from the file and not from memory.
        auto created = Project::create(path, QStringLiteral("Manual"), QStringLiteral("en"), &error);
        QVERIFY2(created, qPrintable(error));
        QCOMPARE(created->path, path);
        QCOMPARE(created->name, QStringLiteral("Manual"));
        QCOMPARE(created->sourceLanguage, QStringLiteral("en"));
        // The prefix "marlovex_" has 9 characters, and 36 more have to follow it.
        QCOMPARE(created->connectionName.size(), 9 + 36);
        QVERIFY(created->connectionName.startsWith(QStringLiteral("marlovex_")));
    }

    auto project = Project::open(path, &error);
    QVERIFY2(project, qPrintable(error));
    QCOMPARE(project->name, QStringLiteral("Manual"));
    QCOMPARE(project->sourceLanguage, QStringLiteral("en"));
    // SQLite keeps this setting per connection, not in the file, so open has to switch it on
    // again. Without it, deleting a document would leave its versions and segments behind.
    QCOMPARE(project->scalar(QStringLiteral("PRAGMA foreign_keys")).toInt(), 1);

    // Reads the file through a second connection, so the layout is checked without any help from
    // Project.
    SideConnection raw(path);
    QCOMPARE(raw.column(QStringLiteral("SELECT key || '=' || value FROM meta ORDER BY key")),
             QStringList({"name=Manual", "schema=1", "source_lang=en"}));
    // Indexes that SQLite makes by itself for PRIMARY KEY and UNIQUE have no SQL text; the
    // condition leaves them out.
    QCOMPARE(raw.column(QStringLiteral("SELECT name FROM sqlite_master WHERE type='index' AND sql IS NOT NULL "
                                       "ORDER BY name")),
             QStringList({"idx_history_segment", "idx_segments_version"}));
    // The order of the columns counts: with version_id in front, the index serves a search by
    // version and then gives the segments sorted by idx.
    QCOMPARE(raw.column(QStringLiteral("SELECT group_concat(name) FROM pragma_index_info('idx_segments_version')")),
             QStringList({"version_id,idx"}));
    QCOMPARE(raw.column(QStringLiteral("SELECT group_concat(name) FROM pragma_index_info('idx_history_segment')")),
             QStringList({"segment_id,lang"}));

    // Columns are listed in declared order, so one that is added, renamed or moved fails the test.
    // Inserts without a column list, such as those into translations and targets further down,
    // depend on this order.
    const QList<std::pair<QString, QString>> tables = {
        {"meta", "key,value"},
        {"documents", "id,name,format,created"},
        {"versions", "id,doc_id,number,imported_at,author,comment,file_name,sha256,content,n_same,n_modified,"
                     "n_new,n_removed"},
        {"segments", "id,version_id,idx,location,source,hash,prev_segment_id,change"},
        {"targets", "doc_id,lang"},
        {"translations", "segment_id,lang,text,status,updated_at"},
        {"translation_history", "id,segment_id,lang,text,status,origin,author,at"},
        {"tm", "id,src_lang,tgt_lang,source,target,updated_at"},
        {"glossary", "id,tgt_lang,term,translation"},
        {"image_translations", "doc_id,lang,orig_hash,name,ext,data,updated_at,author"},
    };
    QStringList expectedTables;
    for (const auto& [table, columns] : tables) {
        expectedTables << table;
        QCOMPARE(raw.column(QStringLiteral("SELECT group_concat(name) FROM pragma_table_info('%1')").arg(table)),
                 QStringList({columns}));
    }
    // SQLite adds this table by itself as soon as one table uses AUTOINCREMENT.
    expectedTables << "sqlite_sequence";
    // The query sorts by name, so the expected list has to be sorted too; all names are lower
    // case, so both orders agree.
    expectedTables.sort();
    QCOMPARE(raw.column(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name")),
             expectedTables);

    // Keys and the segment change default as declared.
    QCOMPARE(raw.column(QStringLiteral("SELECT dflt_value FROM pragma_table_info('segments') WHERE name='change'")),
             QStringList({"2"}));
    QCOMPARE(raw.column(QStringLiteral("SELECT group_concat(name) FROM pragma_table_info('image_translations') "
                                       "WHERE pk>0")),
             QStringList({"doc_id,lang,orig_hash"}));
    QVERIFY(raw.run(QStringLiteral("INSERT INTO glossary(tgt_lang,term,translation) VALUES('de','a','b')")));
    // Same language and term with another translation: the pair must be unique, so a second row is
    // refused and not stored beside the first.
    QVERIFY(!raw.run(QStringLiteral("INSERT INTO glossary(tgt_lang,term,translation) VALUES('de','a','c')")));
    QVERIFY(raw.run(QStringLiteral("INSERT INTO tm(src_lang,tgt_lang,source,target,updated_at) "
                                    "VALUES('en','de','a','b','t')")));
    // The translation differs but languages and source are the same, so this has to be refused as
    // well.
    QVERIFY(!raw.run(QStringLiteral("INSERT INTO tm(src_lang,tgt_lang,source,target,updated_at) "
                                     "VALUES('en','de','a','c','t')")));
}

void TestProjectDatabase::openRefusals_data()
{
    QTest::addColumn<QStringList>("setup");
    // A row prepares its file either by SQL in setup or by these bytes; the row for the missing
    // file uses neither.
    QTest::addColumn<QByteArray>("rawBytes");
    QTest::addColumn<bool>("missing");
    // True where a statement itself fails. A query that runs but finds no schema, or the wrong
    // one, is refused without a warning.
    QTest::addColumn<bool>("logged");

    const QString meta = QStringLiteral("CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT)");
    QTest::newRow("missing file") << QStringList() << QByteArray() << true << false;
    // Reading the schema asks for a table that does not exist, which is an SQL error and therefore
    // logged.
    QTest::newRow("no meta table") << QStringList({"CREATE TABLE other(x)"}) << QByteArray() << false << true;
    QTest::newRow("no schema row") << QStringList({meta, "INSERT INTO meta VALUES('name','x')"}) << QByteArray()
                                   << false << false;
    QTest::newRow("schema 2") << QStringList({meta, "INSERT INTO meta VALUES('schema','2')"}) << QByteArray() << false
                              << false;
    // The column is TEXT, so SQLite keeps "1.0" as written. Comparing it as a number would accept
    // it as 1; only the exact text "1" counts.
    QTest::newRow("schema 1.0") << QStringList({meta, "INSERT INTO meta VALUES('schema','1.0')"}) << QByteArray()
                                << false << false;
    // A lenient conversion to a number would skip the blank and let this file through.
    QTest::newRow("schema leading blank") << QStringList({meta, "INSERT INTO meta VALUES('schema',' 1')"})
                                          << QByteArray() << false << false;
    // SQLite does not look at the content when it opens a file; the first statement finds out,
    // hence the warning.
    QTest::newRow("not a database") << QStringList() << QByteArray("This is a plain text file, no database.\n")
                                    << false << true;
}

void TestProjectDatabase::openRefusals()
{
    QFETCH(QStringList, setup);
    QFETCH(QByteArray, rawBytes);
    QFETCH(bool, missing);
    QFETCH(bool, logged);

    const QString path = TestSupport::tempProjectPath();
    if (!rawBytes.isEmpty())
        QVERIFY(TestSupport::writeFile(path, rawBytes));
    if (!setup.isEmpty()) {
        // Lives only inside this block, so the raw connection is closed before the bytes are
        // recorded and the project is opened.
        SideConnection raw(path);
        for (const QString& statement : setup)
            QVERIFY(raw.run(statement));
    }
    const QByteArray before = missing ? QByteArray() : TestSupport::readFile(path);
    // Connections are registered by name for the whole process. Comparing the lists before and
    // after shows whether a refused open left one behind.
    const QStringList connections = QSqlDatabase::connectionNames();

    QString error;
    std::unique_ptr<Project> project;
    WarningLog log;
    project = Project::open(path, &error);

    QVERIFY(!project);
    QCOMPARE(error, missing ? QStringLiteral("File not found: %1").arg(path)
                            : QStringLiteral("Not a Marlovex project file."));
    QCOMPARE(!log.lines.isEmpty(), logged);
    for (const QString& line : log.lines)
        QVERIFY2(line.startsWith(QStringLiteral("SQL error: ")), qPrintable(line));
    QCOMPARE(QSqlDatabase::connectionNames(), connections);
    // SQLite creates a file that does not exist by default, so a refused open must be shown not to
    // leave an empty one.
    QCOMPARE(QFileInfo::exists(path), !missing);
    if (!missing)
        QCOMPARE(TestSupport::readFile(path), before);
}

void TestProjectDatabase::separateConnections()
{
    auto first = Project::create(TestSupport::tempProjectPath(), QStringLiteral("one"), QStringLiteral("en"));
    auto second = Project::create(TestSupport::tempProjectPath(), QStringLiteral("two"), QStringLiteral("fr"));
    QVERIFY(first && second);
    // Qt replaces an existing connection when another is added under the same name, so two open
    // projects need different names.
    QVERIFY(first->connectionName != second->connectionName);
    // Copied because the name is still needed after the project is gone.
    const QString firstName = first->connectionName;
    QVERIFY(QSqlDatabase::connectionNames().contains(firstName));

    first.reset();
    QVERIFY(!QSqlDatabase::connectionNames().contains(firstName));
    QVERIFY(QSqlDatabase::connectionNames().contains(second->connectionName));
    QCOMPARE(second->metaValue(QStringLiteral("name")), QStringLiteral("two"));
    QVERIFY(second->run(QStringLiteral("INSERT INTO glossary(tgt_lang,term,translation) VALUES(?,?,?)"),
                        {"de", "term", "Begriff"}));
    QCOMPARE(count(*second, QStringLiteral("glossary")), 1);
}

void TestProjectDatabase::failedStatement_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("reason");
    // SQLite already rejects the unknown table while it compiles the statement, before a value is
    // bound.
    QTest::newRow("prepare fails") << QStringLiteral("INSERT INTO nosuch(x) VALUES(?)")
                                   << QStringLiteral("no such table");
    // The statement is valid, but create has already stored a row with the key "name", so it fails
    // only when it runs.
    QTest::newRow("execution fails") << QStringLiteral("INSERT INTO meta(key,value) VALUES(?,'again')")
                                     << QStringLiteral("UNIQUE constraint failed");
}

void TestProjectDatabase::failedStatement()
{
    QFETCH(QString, statement);
    QFETCH(QString, reason);

    auto project = Project::create(TestSupport::tempProjectPath(), QStringLiteral("p"), QStringLiteral("en"));
    QVERIFY(project);
    QVERIFY(project->lastError.isEmpty());

    WarningLog log;
    QVERIFY(!project->run(statement, {QStringLiteral("name")}));
    QVERIFY2(project->lastError.contains(reason), qPrintable(project->lastError));
    // Exactly one warning per failure. It quotes the statement with its placeholder, not with the
    // bound value.
    QCOMPARE(log.lines, QStringList({QStringLiteral("SQL error: %1 in %2").arg(project->lastError, statement)}));
    QVERIFY(!project->scalar(statement, {QStringLiteral("name")}).isValid());
    // In the row "prepare fails" the query is already unusable when it is handed back; exec must
    // then return false and still leave the reason in lastError.
    QSqlQuery query = project->prepare(statement);
    QVERIFY(!project->exec(query, {QStringLiteral("name")}));
    QVERIFY2(project->lastError.contains(reason), qPrintable(project->lastError));

    // Neither a successful call nor a lookup that finds nothing changes lastError. It therefore
    // says something only after a call that reported failure.
    const QString kept = project->lastError;
    QCOMPARE(project->metaValue(QStringLiteral("name")), QStringLiteral("p"));
    QCOMPARE(project->lastError, kept);
    QCOMPARE(project->metaValue(QStringLiteral("missing")), QString());
    QCOMPARE(project->documentFormat(42), QString());
    QCOMPARE(project->lastError, kept);
}

void TestProjectDatabase::failedCommitIsRolledBack()
{
    const QString path = TestSupport::tempProjectPath();
    auto project = Project::create(path, QStringLiteral("p"), QStringLiteral("en"));
    QVERIFY(project);
    const QString insert = QStringLiteral("INSERT INTO glossary(tgt_lang,term,translation) VALUES('de',?,'x')");

    {
        SideConnection reader(path);
        QVERIFY(reader.db().transaction());
        QSqlQuery read(reader.db());
        // A plain BEGIN takes no lock in SQLite; only fetching the first row gives the reader its
        // shared lock. That lock lets the project insert but not commit.
        QVERIFY(read.exec(QStringLiteral("SELECT COUNT(*) FROM glossary")) && read.next());

        QVERIFY(project->beginBatch());
        QVERIFY(project->run(insert, {QStringLiteral("first")}));
        QVERIFY(project->run(insert, {QStringLiteral("second")}));
        // Set up after the inserts, so the single line expected below can only come from the
        // commit.
        WarningLog log;
        QVERIFY(!project->endBatch());
        QVERIFY(!project->lastError.isEmpty());
        QCOMPARE(log.lines, QStringList({QStringLiteral("SQL error: %1 in COMMIT").arg(project->lastError)}));
        // Ends the query before the commit, because a statement that is still being read would
        // keep its shared lock.
        read.finish();
        QVERIFY(reader.db().commit());
    }

    // Counted on the project's own connection, which would still see 2 rows if the transaction had
    // stayed open.
    QCOMPARE(count(*project, QStringLiteral("glossary")), 0);
    // SQLite does not nest transactions, so this succeeds only if the failed batch was really
    // ended.
    QVERIFY(project->beginBatch());
    QVERIFY(project->run(insert, {QStringLiteral("third")}));
    QVERIFY(project->endBatch());
    // Another connection sees committed rows only: "third" is there, "first" and "second" are not.
    SideConnection after(path);
    QCOMPARE(after.column(QStringLiteral("SELECT term FROM glossary")), QStringList({"third"}));
}

void TestProjectDatabase::failedBeginIsReported()
{
    auto project = Project::create(TestSupport::tempProjectPath(), QStringLiteral("p"), QStringLiteral("en"));
    QVERIFY(project);
    QVERIFY(project->beginBatch());
    WarningLog log;
    // The second BEGIN is refused inside the running transaction. The first batch must survive
    // that, so it can still be ended below.
    QVERIFY(!project->beginBatch());
    QVERIFY(!project->lastError.isEmpty());
    QCOMPARE(log.lines, QStringList({QStringLiteral("SQL error: %1 in BEGIN").arg(project->lastError)}));
    QVERIFY(project->endBatch());
}

void TestProjectDatabase::createReplacesExistingProject()
{
    const QString path = TestSupport::tempProjectPath();
    {
        auto old = Project::create(path, QStringLiteral("old"), QStringLiteral("en"));
        QVERIFY(old);
        // A row to recognise the old content by; the new project must start without it.
        QVERIFY(old->run(QStringLiteral("INSERT INTO glossary(tgt_lang,term,translation) VALUES('de','a','b')")));
    }
    // Left behind by a crash of some earlier program; must not be replayed into the new file.
    QVERIFY(TestSupport::writeFile(path + QStringLiteral("-journal"), QByteArray(4096, 'j')));
    QVERIFY(TestSupport::writeFile(path + QStringLiteral("-wal"), QByteArray(4096, 'w')));

    QString error;
    auto project = Project::create(path, QStringLiteral("new"), QStringLiteral("de"), &error);
    QVERIFY2(project, qPrintable(error));
    QCOMPARE(project->name, QStringLiteral("new"));
    QCOMPARE(count(*project, QStringLiteral("glossary")), 0);
    // The rows are name, schema and source_lang; any more would be left over from the old project.
    QCOMPARE(count(*project, QStringLiteral("meta")), 3);
    QVERIFY(!QFileInfo::exists(path + QStringLiteral("-wal")));
    QVERIFY(!QFileInfo::exists(path + QStringLiteral("-journal")));
    // Closed first, so the new name and language are read back from the file.
    project.reset();

    auto reopened = Project::open(path, &error);
    QVERIFY2(reopened, qPrintable(error));
    QCOMPARE(reopened->sourceLanguage, QStringLiteral("de"));
}

void TestProjectDatabase::createCannotOverwrite()
{
    // Running as root, only something that is no file cannot be removed.
    const QString path = TestSupport::tempFolder() + QStringLiteral("/busy.marlovex");
    // A folder with something in it can neither be removed like a file nor be replaced by one.
    QVERIFY(QDir().mkpath(path + QStringLiteral("/inside")));
    // What stands beside it stays too.
    QVERIFY(TestSupport::writeFile(path + QStringLiteral("-journal"), QByteArray(4096, 'j')));
    const QStringList connections = QSqlDatabase::connectionNames();

    QString error;
    QVERIFY(!Project::create(path, QStringLiteral("p"), QStringLiteral("en"), &error));
    QCOMPARE(error, QStringLiteral("Cannot overwrite %1").arg(path));
    QVERIFY(QFileInfo(path).isDir());
    // Exactly the two entries from before: the refused create has left no file of its own beside
    // them.
    QCOMPARE(folderEntries(QFileInfo(path).absolutePath()),
             QStringList({"busy.marlovex", "busy.marlovex-journal"}));
    QCOMPARE(TestSupport::readFile(path + QStringLiteral("-journal")), QByteArray(4096, 'j'));
    QCOMPARE(QSqlDatabase::connectionNames(), connections);
}

void TestProjectDatabase::createFailureLeavesNoFile()
{
    // The folder does not exist: the driver's own text comes back and nothing is left.
    const QString path = TestSupport::tempFolder() + QStringLiteral("/missing/p.marlovex");
    const QStringList connections = QSqlDatabase::connectionNames();
    QString error;
    QVERIFY(!Project::create(path, QStringLiteral("p"), QStringLiteral("en"), &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!QFileInfo::exists(path));
    QCOMPARE(QSqlDatabase::connectionNames(), connections);
}

void TestProjectDatabase::failedCreateKeepsExistingFile_data()
{
    QTest::addColumn<bool>("sideFiles");
    QTest::newRow("project file") << false;
    QTest::newRow("project file with journal files") << true;
}

// A new project that cannot be built (here: the disk fills while the file is written) must not
// cost the project that was there.
void TestProjectDatabase::failedCreateKeepsExistingFile()
{
#ifdef Q_OS_UNIX
    QFETCH(bool, sideFiles);
    const QString folder = TestSupport::tempFolder();
    const QString path = folder + QStringLiteral("/work.marlovex");
    {
        auto old = Project::create(path, QStringLiteral("old"), QStringLiteral("en"));
        QVERIFY(old);
        // Committed before the failure; finding this one row again at the end shows that the old
        // content survived.
        QVERIFY(old->run(QStringLiteral("INSERT INTO glossary(tgt_lang,term,translation) VALUES('de','a','b')")));
    }
    if (sideFiles) {
        // A successful create removes such files, as createReplacesExistingProject shows. A failed
        // one has to leave them there, byte for byte.
        QVERIFY(TestSupport::writeFile(path + QStringLiteral("-journal"), QByteArray(4096, 'j')));
        QVERIFY(TestSupport::writeFile(path + QStringLiteral("-wal"), QByteArray(4096, 'w')));
    }
    // Taken after all preparation, as the state the folder must be back in once the create has
    // failed.
    const QStringList entries = folderEntries(folder);
    QHash<QString, QByteArray> before;
    for (const QString& entry : entries)
        before.insert(entry, TestSupport::readFile(folder + QLatin1Char('/') + entry));
    const QStringList connections = QSqlDatabase::connectionNames();

    QString error;
    {
        // With SQLite's default page of 4096 bytes this is room for two pages. The ten tables need
        // at least one page each, so the limit is hit while the new file is being built. It ends
        // with the block.
        FileSizeLimit limit(8192);
        // Without a working limit the create would succeed and replace the old project.
        QVERIFY(limit.active);
        WarningLog log;
        QVERIFY(!Project::create(path, QStringLiteral("new"), QStringLiteral("de"), &error));
    }
    QVERIFY(!error.isEmpty());
    QCOMPARE(folderEntries(folder), entries);
    // Compares inside QVERIFY2 so that a failure names the file instead of printing its bytes.
    for (const QString& entry : entries)
        QVERIFY2(TestSupport::readFile(folder + QLatin1Char('/') + entry) == before.value(entry), qPrintable(entry));
    QCOMPARE(QSqlDatabase::connectionNames(), connections);

    if (sideFiles) {
        // The made-up journal files have done their part; the open below is to judge the project
        // file alone.
        QVERIFY(QFile::remove(path + QStringLiteral("-journal")));
        QVERIFY(QFile::remove(path + QStringLiteral("-wal")));
    }
    auto kept = Project::open(path, &error);
    QVERIFY2(kept, qPrintable(error));
    QCOMPARE(kept->name, QStringLiteral("old"));
    QCOMPARE(count(*kept, QStringLiteral("glossary")), 1);
#else
    QSKIP("needs a file size limit");
#endif
}

// Another program writing the file holds it only for a moment: opening waits for it.
void TestProjectDatabase::openWaitsForAnotherProgram()
{
    const QString path = TestSupport::tempProjectPath();
    // The returned project is not kept, so it is closed at the end of this statement and holds
    // nothing when the other program takes its lock.
    QVERIFY(Project::create(path, QStringLiteral("busy"), QStringLiteral("en")));
    LockHolder other(path, QStringLiteral("exclusive"), 0.5);
    // The lock must be in place before the open starts, or the open could get in first and no
    // waiting would be tested.
    QVERIFY(other.locked());
    QString error;
    auto project = Project::open(path, &error);
    QVERIFY2(project, qPrintable(error));
    QCOMPARE(project->name, QStringLiteral("busy"));
    // Confirms that the other program let go by itself and was not simply passed by.
    QVERIFY(other.waitReleased());
}

void TestProjectDatabase::openOfFileInUse()
{
    const QString path = TestSupport::tempProjectPath();
    QVERIFY(Project::create(path, QStringLiteral("busy"), QStringLiteral("en")));
    QString error;
    {
        SideConnection other(path);
        // An exclusive transaction shuts out readers too. This one ends only after the open has
        // returned, so waiting cannot help and the open has to give up.
        QVERIFY2(other.run(QStringLiteral("BEGIN EXCLUSIVE")), qPrintable(other.lastError));
        WarningLog log;
        QVERIFY(!Project::open(path, &error));
        QVERIFY(other.run(QStringLiteral("ROLLBACK")));
    }
    // A locked file must not be taken for a foreign one: the schema cannot be read in either case,
    // but here the user only has to try again.
    QCOMPARE(error, QStringLiteral("File in use by another program: %1").arg(path));
    // The same file opens once the lock is gone, so the refused attempt has left nothing in the
    // way.
    QVERIFY2(Project::open(path, &error), qPrintable(error));
}

void TestProjectDatabase::deletingDocumentCascades()
{
    auto project = Project::create(TestSupport::tempProjectPath(), QStringLiteral("p"), QStringLiteral("en"));
    QVERIFY(project);
    // Builds one row in each table that hangs on a document, from parent to child. A failed check
    // in here leaves only the lambda, not the test; the test counts as failed but runs on.
    const auto insertDocument = [&](const QString& name) {
        QVERIFY(project->run(QStringLiteral("INSERT INTO documents(name,format,created) VALUES(?,'txt','t')"),
                             {name}));
        // The newest row has the largest id, and nothing else writes to this project in between.
        const qint64 doc = project->scalar(QStringLiteral("SELECT MAX(id) FROM documents")).toLongLong();
        QVERIFY(project->run(QStringLiteral("INSERT INTO versions(doc_id,number,imported_at,content) "
                                            "VALUES(?,1,'t',x'00')"),
                             {doc}));
        const qint64 version = project->scalar(QStringLiteral("SELECT MAX(id) FROM versions")).toLongLong();
        QVERIFY(project->run(QStringLiteral("INSERT INTO segments(version_id,idx,source,hash) VALUES(?,0,'s','h')"),
                             {version}));
        const qint64 segment = project->scalar(QStringLiteral("SELECT MAX(id) FROM segments")).toLongLong();
        // Has no column list, so the values must follow the declared order: segment_id, lang,
        // text, status, updated_at.
        QVERIFY(project->run(QStringLiteral("INSERT INTO translations VALUES(?,'de','t',1,'t')"), {segment}));
        QVERIFY(project->run(QStringLiteral("INSERT INTO translation_history(segment_id,lang,text,status,at) "
                                            "VALUES(?,'de','t',1,'t')"),
                             {segment}));
        QVERIFY(project->run(QStringLiteral("INSERT INTO targets VALUES(?,'de')"), {doc}));
        QVERIFY(project->run(QStringLiteral("INSERT INTO image_translations(doc_id,lang,orig_hash,data) "
                                            "VALUES(?,'de','h',x'01')"),
                             {doc}));
    };
    insertDocument(QStringLiteral("gone.txt"));
    // A second document with the same kind of rows shows that the delete stays within the first.
    insertDocument(QStringLiteral("kept.txt"));
    QVERIFY(project->run(QStringLiteral("INSERT INTO tm(src_lang,tgt_lang,source,target,updated_at) "
                                        "VALUES('en','de','s','t','t')")));
    QVERIFY(project->run(QStringLiteral("INSERT INTO glossary(tgt_lang,term,translation) VALUES('de','a','b')")));

    // Only the document is named; its other rows have to go through the foreign keys.
    QVERIFY(project->run(QStringLiteral("DELETE FROM documents WHERE name='gone.txt'")));

    // Each table held two rows, one per document. 0 would mean too much was deleted, 2 that the
    // cascade did not reach the table.
    for (const char* table : {"documents", "versions", "segments", "translations", "translation_history",
                              "targets", "image_translations"})
        QCOMPARE(count(*project, QLatin1String(table)), 1);
    // Translation memory and glossary belong to the project and not to a document, so they keep
    // their rows.
    QCOMPARE(count(*project, QStringLiteral("tm")), 1);
    QCOMPARE(count(*project, QStringLiteral("glossary")), 1);
    QCOMPARE(project->scalar(QStringLiteral("SELECT name FROM documents")).toString(), QStringLiteral("kept.txt"));
}


void TestProjectDatabase::killedCreateKeepsOldFile_data()
{
    // Chooses the call that follows the kill, since create and open both have to clear away the
    // half-built file.
    QTest::addColumn<bool>("thenCreate");
    QTest::newRow("then open") << false;
    QTest::newRow("then create") << true;
}

// A new project killed before it took the old one's place leaves the old file sound, even when that
// held a hot journal; the half-built file is removed at the next create or open of that name.
void TestProjectDatabase::killedCreateKeepsOldFile()
{
    QFETCH(bool, thenCreate);
    const QString folder = TestSupport::tempFolder();
    const QString path = folder + QStringLiteral("/work.marlovex");
    {
        auto old = Project::create(path, QStringLiteral("old"), QStringLiteral("en"));
        QVERIFY(old);
        QVERIFY(old->run(QStringLiteral("INSERT INTO glossary(tgt_lang,term,translation) VALUES('de','a','b')")));
    }
    // Not the same name: stays.
    const QString otherBuild = folder + QStringLiteral("/other.marlovex.new-0123456789ab");
    QVERIFY(TestSupport::writeFile(otherBuild, QByteArray("other")));
    // The order matters: the batch must leave its hot journal first, so that the killed create
    // meets an old file that still needs it.
    QVERIFY(killMidBatch(path));
    QVERIFY(killedCreate(path));

    {
        // Looks at the file with plain SQLite before Project touches it again, so the old file
        // must be sound without any repair by open or create.
        SideConnection side(path);
        QCOMPARE(side.column(QStringLiteral("PRAGMA integrity_check")), QStringList{QStringLiteral("ok")});
        QCOMPARE(side.column(QStringLiteral("SELECT value FROM meta WHERE key='name'")),
                 QStringList{QStringLiteral("old")});
        QCOMPARE(side.column(QStringLiteral("SELECT COUNT(*) FROM glossary")), QStringList{QStringLiteral("1")});
    }
    // Proves that the killed create did leave a half-built file; otherwise the last check would
    // have nothing to show.
    QVERIFY(folderEntries(folder).filter(QStringLiteral("work.marlovex.new-")).size() > 0);

    QString error;
    auto project = thenCreate ? Project::create(path, QStringLiteral("again"), QStringLiteral("de"), &error)
                              : Project::open(path, &error);
    QVERIFY2(project, qPrintable(error));
    QCOMPARE(project->name, thenCreate ? QStringLiteral("again") : QStringLiteral("old"));
    // Journal and half-built file are gone. The other build file stays, although its name has the
    // same form, because it belongs to "other.marlovex".
    QCOMPARE(folderEntries(folder), (QStringList{"other.marlovex.new-0123456789ab", "work.marlovex"}));
}


// A project copied onto read-only media with the journal of a change that never finished: SQLite
// cannot roll it back there, and the file is a project all the same. Root writes through
// permission bits, so the media is a small memory file system remounted read-only.
void TestProjectDatabase::openOfUnfinishedChangeOnReadOnlyMedia()
{
    const QString source = TestSupport::tempProjectPath();
    QVERIFY(Project::create(source, QStringLiteral("old"), QStringLiteral("en")));
    QVERIFY(killMidBatch(source));
    const QString media = TestSupport::tempFolder() + QStringLiteral("/media");
    QVERIFY(QDir().mkpath(media));
    // Mounting needs rights that a normal user lacks, so the test is skipped there and does not
    // fail.
    if (QProcess::execute(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "size=8m", "tmpfs", media}) != 0)
        QSKIP("cannot mount a file system here");
    // Set up right after the mount, so the file system is released on every way out, including a
    // failed check.
    const auto unmount = qScopeGuard([&media] { QProcess::execute(QStringLiteral("umount"), {media}); });
    const QString path = media + QStringLiteral("/copy.marlovex");
    QVERIFY(QFile::copy(source, path));
    // SQLite finds a journal by its name alone, the database path plus "-journal", so the copy has
    // to be renamed along with the project. Both copies must be made before the remount.
    QVERIFY(QFile::copy(source + QStringLiteral("-journal"), path + QStringLiteral("-journal")));
    QCOMPARE(QProcess::execute(QStringLiteral("mount"), {"-o", "remount,ro", media}), 0);

    QString error;
    {
        WarningLog log;
        QVERIFY(!Project::open(path, &error));
    }
    QCOMPARE(error, QStringLiteral("Cannot open %1: its folder is read-only and it holds an unfinished change.")
                        .arg(path));
}

// A write that waits out another program's lock says so, as open does, not the driver's text.
void TestProjectDatabase::writeLockedOutSaysFileInUse()
{
    const QString path = TestSupport::tempProjectPath();
    auto project = Project::create(path, QStringLiteral("busy"), QStringLiteral("en"));
    QVERIFY(project);
    SideConnection other(path);
    // Taken after the project is open, so only the write is locked out and not the open.
    QVERIFY2(other.run(QStringLiteral("BEGIN EXCLUSIVE")), qPrintable(other.lastError));
    {
        WarningLog log;
        QVERIFY(!project->run(QStringLiteral("INSERT INTO glossary(tgt_lang,term,translation) VALUES('de','a','b')")));
    }
    QCOMPARE(project->lastError, QStringLiteral("File in use by another program: %1").arg(path));
    {
        WarningLog log;
        // A plain BEGIN would succeed here, as it takes no lock. Refusal at this point means that
        // a batch asks for its lock at the start and fails before any work is done in it.
        QVERIFY(!project->beginBatch());
    }
    QCOMPARE(project->lastError, QStringLiteral("File in use by another program: %1").arg(path));
    QVERIFY(other.run(QStringLiteral("ROLLBACK")));
}

MARLOVEX_TEST_MAIN(TestProjectDatabase)

#include "tst_projectdatabase.moc"

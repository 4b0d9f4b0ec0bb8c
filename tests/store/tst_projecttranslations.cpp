/*
 * Drives Project's translation store against a real project file and checks what one write leaves
 * in three tables: translations, translation_history and tm. Before a test runs, a fresh project
 * is created with a three-line document, and its segments supply the ids the test writes to.
 * Writes go through setTranslation, alone or between beginBatch and endBatch, and the results are
 * read back through Project's readers or by plain SQL. Failures are provoked from outside, by
 * triggers, locks held on other connections and a size cap, to show that a refused write leaves no
 * partial rows.
 */
#include "Project.h"

#include "LockHolder.h"
#include "SideConnection.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

using namespace Marlovex;
using TestSupport::LockHolder;
using TestSupport::SideConnection;

// Qt Test runs the private slots as tests, except init and cleanup, which it calls around each
// test function and each data row, and failureLeavesNothing_data, which supplies rows. No test can
// therefore rely on rows stored by another.
class TestProjectTranslations : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void storeRules();
    void memoryOnlyForConfirmed();
    void unknownSegment();
    void failureLeavesNothing_data();
    void failureLeavesNothing();
    void failureInsideBatchKeepsTheRest();
    void failedCommitLeavesNothing();
    void fullDiskStopsBatch();
    void batchWaitsForAnotherWriter();
    void changeLogLimit();
    void readersWithoutVersions();

private:
    // SQL cannot bind a table name as a parameter, so it is joined into the text. Pass only fixed
    // names, as the tests here do.
    int count(const QString& table) const
    {
        return project->scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt();
    }

    std::unique_ptr<Project> project;
    // Id of the one document that init adds; -1 until then.
    qint64 document = -1;
    // Segments as they were before any translation was stored. The tests take only ids from here
    // and call segments() again to see current text and status.
    QList<SegmentRow> rows;
};

void TestProjectTranslations::init()
{
    QString error;
    project = Project::create(TestSupport::tempProjectPath(), QStringLiteral("test"), QStringLiteral("en"), &error);
    QVERIFY2(project, qPrintable(error));
    const QString path = TestSupport::tempFolder() + QStringLiteral("/doc.txt");
    // One line becomes one segment, so rows.at(0) is "First line" and rows.at(2) is "Third line".
    // Tests that compare source texts depend on this.
    QVERIFY(TestSupport::writeFile(path, "First line\nSecond line\nThird line\n"));
    const qint64 version = project->addDocument(path, &error);
    QVERIFY2(version > 0, qPrintable(error));
    document = project->documents().first().id;
    rows = project->segments(document, QStringLiteral("de"));
    QCOMPARE(rows.size(), 3);
}

void TestProjectTranslations::cleanup()
{
    project.reset();
}

void TestProjectTranslations::storeRules()
{
    const qint64 segment = rows.first().id;
    const QString de = QStringLiteral("de");
    const auto history = [this] { return count(QStringLiteral("translation_history")); };

    // Nothing to delete.
    QVERIFY(project->setTranslation(segment, de, QString(), Confirmed, QStringLiteral("manual")));
    QCOMPARE(history(), 0);

    // The first stored text adds one row to translations and one to the history.
    QVERIFY(project->setTranslation(segment, de, QStringLiteral("Erste Zeile"), Draft, QStringLiteral("manual")));
    QCOMPARE(history(), 1);
    // A known value replaces the update time, because two real times taken so close together might
    // be equal and hide a rewrite. No WHERE is needed, as the table holds a single row here.
    QVERIFY(project->run(QStringLiteral("UPDATE translations SET updated_at='marker'")));

    // The same again writes nothing, not even the update time.
    QVERIFY(project->setTranslation(segment, de, QStringLiteral("Erste Zeile"), Draft, QStringLiteral("manual")));
    QCOMPARE(history(), 1);
    QCOMPARE(project->scalar(QStringLiteral("SELECT updated_at FROM translations")).toString(),
             QStringLiteral("marker"));

    // Another status changes the row and records it.
    QVERIFY(project->setTranslation(segment, de, QStringLiteral("Erste Zeile"), NeedsReview,
                                    QStringLiteral("status change")));
    QCOMPARE(history(), 2);
    QCOMPARE(project->scalar(QStringLiteral("SELECT status FROM translations")).toInt(), int(NeedsReview));
    QVERIFY(project->scalar(QStringLiteral("SELECT updated_at FROM translations")).toString() !=
            QLatin1String("marker"));

    // Deleting records an empty text with status 0, whatever status was passed.
    QVERIFY(project->setTranslation(segment, de, QString(), Confirmed, QStringLiteral("manual")));
    QCOMPARE(count(QStringLiteral("translations")), 0);
    QCOMPARE(history(), 3);
    // The history comes newest first: entry 0 is the deletion, entry 1 the status change, entry 2
    // the first draft. It outlives the deleted translation.
    const QList<HistoryEntry> log = project->translationHistory(segment, de);
    QCOMPARE(log.size(), 3);
    QVERIFY(log.first().text.isEmpty());
    QCOMPARE(log.first().status, Untranslated);
    QCOMPARE(log.first().origin, QStringLiteral("manual"));
    QCOMPARE(log.first().source, QStringLiteral("First line"));
    QCOMPARE(log.first().versionNumber, 1);
    QCOMPARE(log.first().segmentId, segment);
    QVERIFY(log.first().at.isValid());
    QVERIFY(!log.first().author.isEmpty());
    QCOMPARE(log.at(1).origin, QStringLiteral("status change"));
    QCOMPARE(log.at(2).status, Draft);
    // History is kept per language, so the German entries do not show up for French.
    QVERIFY(project->translationHistory(segment, QStringLiteral("fr")).isEmpty());
    // The deletions above passed Confirmed, yet an empty text must not reach the translation
    // memory.
    QCOMPARE(count(QStringLiteral("tm")), 0);
}

void TestProjectTranslations::memoryOnlyForConfirmed()
{
    const QString de = QStringLiteral("de");
    // Draft and NeedsReview are both stored as translations but must stay out of tm; only the
    // Confirmed call below may add a row.
    QVERIFY(project->setTranslation(rows.at(0).id, de, QStringLiteral("Entwurf"), Draft, QStringLiteral("manual")));
    QVERIFY(project->setTranslation(rows.at(1).id, de, QStringLiteral("Prüfen"), NeedsReview, QStringLiteral("manual")));
    QCOMPARE(count(QStringLiteral("tm")), 0);

    QVERIFY(project->setTranslation(rows.at(2).id, de, QStringLiteral("Dritte Zeile"), Confirmed,
                                    QStringLiteral("manual")));
    QSqlQuery query(project->db());
    QVERIFY(query.exec(QStringLiteral("SELECT src_lang, tgt_lang, source, target FROM tm")));
    QVERIFY(query.next());
    // The source language is the one given to Project::create in init; the target is the language
    // passed to setTranslation.
    QCOMPARE(query.value(0).toString(), QStringLiteral("en"));
    QCOMPARE(query.value(1).toString(), de);
    QCOMPARE(query.value(2).toString(), QStringLiteral("Third line"));
    QCOMPARE(query.value(3).toString(), QStringLiteral("Dritte Zeile"));
    QVERIFY(!query.next());
}

void TestProjectTranslations::unknownSegment()
{
    // No segment has the id 9999, as the project holds only three. Storing a text for it must fail
    // with a message and leave both tables empty.
    QVERIFY(!project->setTranslation(9999, QStringLiteral("de"), QStringLiteral("x"), Draft, QStringLiteral("manual")));
    QVERIFY(!project->lastError.isEmpty());
    QCOMPARE(count(QStringLiteral("translations")), 0);
    QCOMPARE(count(QStringLiteral("translation_history")), 0);
    // An empty text for the same unknown id succeeds: there is nothing to delete, so the call has
    // nothing to do.
    QVERIFY(project->setTranslation(9999, QStringLiteral("de"), QString(), Draft, QStringLiteral("manual")));
}

// Whichever of the statements fails, false means that nothing changed, and no transaction is left open.
void TestProjectTranslations::failureLeavesNothing_data()
{
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<int>("status");

    QTest::newRow("translation") << "BEFORE INSERT ON translations" << int(Draft);
    QTest::newRow("history row") << "BEFORE INSERT ON translation_history" << int(Draft);
    // The memory is written only for confirmed texts, so this row needs Confirmed for its trigger
    // to fire at all.
    QTest::newRow("memory") << "BEFORE INSERT ON tm" << int(Confirmed);
    QTest::newRow("history row of a change") << "BEFORE INSERT ON translation_history WHEN NEW.text='neu'"
                                             << int(Confirmed);
}

void TestProjectTranslations::failureLeavesNothing()
{
    QFETCH(QString, trigger);
    QFETCH(int, status);

    const qint64 segment = rows.first().id;
    // Stored before the trigger exists, so that the refused call is a change to an existing row.
    // The old text, its status and its single history entry are what must survive.
    QVERIFY(project->setTranslation(segment, QStringLiteral("de"), QStringLiteral("alt"), Draft,
                                    QStringLiteral("manual")));
    SideConnection side(project->path);
    // The trigger is created on a second connection but has to fire for the project's writes, so
    // it must be part of the file's schema; a TEMP trigger would be seen only by the connection
    // that made it.
    QVERIFY(side.refuse(trigger));

    QVERIFY(!project->setTranslation(segment, QStringLiteral("de"), QStringLiteral("neu"), Status(status),
                                     QStringLiteral("manual")));
    QVERIFY2(project->lastError.contains(QStringLiteral("refused by test")), qPrintable(project->lastError));
    const SegmentRow row = project->segments(document, QStringLiteral("de")).first();
    QCOMPARE(row.text, QStringLiteral("alt"));
    QCOMPARE(row.status, Draft);
    QCOMPARE(count(QStringLiteral("translation_history")), 1);
    QCOMPARE(count(QStringLiteral("tm")), 0);

    // A batch that can be opened and closed again shows that the refused call left the connection
    // usable.
    QVERIFY(project->beginBatch());
    QVERIFY(project->endBatch());
}

void TestProjectTranslations::failureInsideBatchKeepsTheRest()
{
    SideConnection side(project->path);
    // The trigger matches on the text, so of the three writes below only "zwei" is refused, and at
    // its history insert rather than at the translation itself.
    QVERIFY(side.refuse(QStringLiteral("BEFORE INSERT ON translation_history WHEN NEW.text='zwei'")));

    QVERIFY(project->beginBatch());
    QVERIFY(project->setTranslation(rows.at(0).id, QStringLiteral("de"), QStringLiteral("eins"), Draft,
                                    QStringLiteral("engine")));
    QVERIFY(!project->setTranslation(rows.at(1).id, QStringLiteral("de"), QStringLiteral("zwei"), Draft,
                                     QStringLiteral("engine")));
    QVERIFY(project->setTranslation(rows.at(2).id, QStringLiteral("de"), QStringLiteral("drei"), Draft,
                                    QStringLiteral("engine")));
    // The failed call undoes only its own work, so the batch still commits "eins" and "drei", with
    // one history entry each.
    QVERIFY(project->endBatch());

    QStringList texts;
    for (const SegmentRow& row : project->segments(document, QStringLiteral("de")))
        texts << row.text;
    // The extra parentheses keep the preprocessor from splitting the braced list into several
    // macro arguments at its commas.
    QCOMPARE(texts, (QStringList{"eins", "", "drei"}));
    QCOMPARE(count(QStringLiteral("translation_history")), 2);
}

// A reader on another connection keeps the write from being committed.
void TestProjectTranslations::failedCommitLeavesNothing()
{
    // The timeout is in milliseconds. The reader below does not let go by itself, so a longer wait
    // would only delay the expected failure.
    QVERIFY(project->run(QStringLiteral("PRAGMA busy_timeout=50")));
    {
        SideConnection side(project->path);
        QSqlDatabase reader = QSqlDatabase::database(side.name);
        // A plain BEGIN takes no lock in SQLite; the first read does, and the open transaction
        // then keeps it after the statement has finished. Both the transaction and the SELECT are
        // needed to block the commit.
        QVERIFY(reader.transaction());
        QSqlQuery hold(reader);
        QVERIFY(hold.exec(QStringLiteral("SELECT COUNT(*) FROM meta")));
        QVERIFY(hold.next());

        QVERIFY(!project->setTranslation(rows.first().id, QStringLiteral("de"), QStringLiteral("eins"), Confirmed,
                                         QStringLiteral("manual")));
        // The query is finished before the rollback, so no statement is still active when the
        // transaction ends. reader and hold are declared after side and are thus destroyed before
        // it.
        hold.finish();
        reader.rollback();
    }
    QCOMPARE(count(QStringLiteral("translations")), 0);
    QCOMPARE(count(QStringLiteral("translation_history")), 0);
    QCOMPARE(count(QStringLiteral("tm")), 0);
    // The same call now works. An unchanged text would write nothing, so the one history entry
    // also proves that the failed attempt was not taken as already stored.
    QVERIFY(project->setTranslation(rows.first().id, QStringLiteral("de"), QStringLiteral("eins"), Confirmed,
                                    QStringLiteral("manual")));
    QCOMPARE(count(QStringLiteral("translation_history")), 1);
}

// After a full disk SQLite may drop the whole transaction: nothing of the batch may then be
// stored, neither the rows before the failure nor, one by one, the rows after it.
void TestProjectTranslations::fullDiskStopsBatch()
{
    QVERIFY(TestSupport::capDatabaseSize(project->db(), 10));
    QVERIFY(project->beginBatch());
    QVERIFY(project->setTranslation(rows.at(0).id, QStringLiteral("de"), QStringLiteral("eins"), Draft,
                                    QStringLiteral("engine")));
    // 300000 characters are far more than the cap leaves room for, while the short text before
    // them still fits.
    QVERIFY(!project->setTranslation(rows.at(1).id, QStringLiteral("de"), QString(300000, QLatin1Char('z')), Draft,
                                     QStringLiteral("engine")));
    const QString reason = project->lastError;
    QVERIFY2(reason.contains(QStringLiteral("full")), qPrintable(reason));
    // This short text is refused because the batch has already failed, not for its size. It is
    // passed as Confirmed so that the tm count below would also reveal a stray write.
    QVERIFY(!project->setTranslation(rows.at(2).id, QStringLiteral("de"), QStringLiteral("drei"), Confirmed,
                                     QStringLiteral("engine")));
    // endBatch must report the failure too, and still with the original reason, so that a caller
    // checking only the end of the batch learns why nothing was stored.
    QVERIFY(!project->endBatch());
    QVERIFY2(project->lastError.contains(QStringLiteral("full")), qPrintable(project->lastError));

    QVERIFY(TestSupport::capDatabaseSize(project->db(), -1));
    // A second connection sees only committed data, whereas the project's own would also show rows
    // of a transaction still open.
    SideConnection side(project->path);
    QCOMPARE(side.column(QStringLiteral("SELECT COUNT(*) FROM translations")), QStringList({"0"}));
    QCOMPARE(side.column(QStringLiteral("SELECT COUNT(*) FROM translation_history")), QStringList({"0"}));
    QCOMPARE(side.column(QStringLiteral("SELECT COUNT(*) FROM tm")), QStringList({"0"}));

    // The next batch starts afresh.
    QVERIFY(project->beginBatch());
    QVERIFY(project->setTranslation(rows.at(2).id, QStringLiteral("de"), QStringLiteral("drei"), Draft,
                                    QStringLiteral("engine")));
    QVERIFY(project->endBatch());
    QCOMPARE(side.column(QStringLiteral("SELECT text FROM translations")), QStringList({"drei"}));
}

// A second program writing the file for a moment makes a batch wait, not fail.
void TestProjectTranslations::batchWaitsForAnotherWriter()
{
    LockHolder other(project->path, QStringLiteral("write"), 0.5);
    // The lock must be held before the batch begins, or the test would pass without any waiting.
    QVERIFY(other.locked());
    QVERIFY2(project->beginBatch(), qPrintable(project->lastError));
    QVERIFY2(project->setTranslation(rows.at(0).id, QStringLiteral("de"), QStringLiteral("eins"), Draft,
                                     QStringLiteral("engine")),
             qPrintable(project->lastError));
    QVERIFY2(project->endBatch(), qPrintable(project->lastError));
    QVERIFY(other.waitReleased());
    QCOMPARE(project->segments(document, QStringLiteral("de")).first().text, QStringLiteral("eins"));
}

void TestProjectTranslations::changeLogLimit()
{
    QVERIFY(project->beginBatch());
    // Segments take turns through i % 3, and every text is new, so each call adds a history entry;
    // a repeated text with the same status would add none.
    for (int i = 1; i <= 510; ++i) {
        QVERIFY(project->setTranslation(rows.at(i % 3).id, QStringLiteral("de"), QStringLiteral("text %1").arg(i),
                                        Draft, QStringLiteral("manual")));
    }
    // The French entry is the newest of all, so it would take a place in the German log if the
    // limit were applied before the language filter.
    QVERIFY(project->setTranslation(rows.at(0).id, QStringLiteral("fr"), QStringLiteral("autre"), Draft,
                                    QStringLiteral("manual")));
    QVERIFY(project->endBatch());

    const QList<HistoryEntry> log = project->changeLog(document, QStringLiteral("de"), 500);
    QCOMPARE(log.size(), 500);
    QCOMPARE(log.first().text, QStringLiteral("text 510"));
    // With 510 entries and a limit of 500, the newest 500 remain: "text 510" down to "text 11".
    // The ten oldest drop out.
    QCOMPARE(log.last().text, QStringLiteral("text 11"));
    QCOMPARE(project->changeLog(document, QStringLiteral("fr"), 500).size(), 1);
}

void TestProjectTranslations::readersWithoutVersions()
{
    // Plain SQL is used because addDocument would also create a version, and a document without
    // one is wanted here.
    QVERIFY(project->run(QStringLiteral("INSERT INTO documents(name,format,created) VALUES('x.txt','txt','')")));
    const qint64 empty = project->scalar(QStringLiteral("SELECT MAX(id) FROM documents")).toLongLong();
    QCOMPARE(project->latestVersionId(empty), 0);
    QVERIFY(project->segments(empty, QStringLiteral("de")).isEmpty());
    // This relies on doc.txt still being listed first now that x.txt exists as well.
    QCOMPARE(project->latestVersionId(document), project->documents().first().latestVersionId);

    // A language without translations: every row empty and untranslated, in position order.
    const QList<SegmentRow> italian = project->segments(document, QStringLiteral("it"));
    QCOMPARE(italian.size(), 3);
    for (int i = 0; i < italian.size(); ++i) {
        QCOMPARE(italian.at(i).idx, i);
        QVERIFY(italian.at(i).text.isEmpty());
        QCOMPARE(italian.at(i).status, Untranslated);
        // The document has only its first version, so there is no earlier text to compare with and
        // every segment counts as new.
        QCOMPARE(italian.at(i).change, int(SegmentChange::New));
    }
}

// The Q_OBJECT class is defined in a .cpp file, so moc's output is included below; without it the
// class's meta-object code would be missing at link time.
MARLOVEX_TEST_MAIN(TestProjectTranslations)
#include "tst_projecttranslations.moc"

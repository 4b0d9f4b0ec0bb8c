/*
 * Tests the project memory through Project: looking up suggestions, pre-translating a document,
 * copying entries to a shared global memory, and what remains after a write, commit or read fails.
 * A fresh project is created before each test row, and a global memory is attached just where a
 * test needs one. The helpers turn suggestions and row states into plain strings, so that two
 * projects on the same data can be compared in one step. Failures are provoked from outside the
 * store, by a second connection holding locks or installing a refusal, a cap on the database size,
 * bytes overwritten in the closed file, or a helper process with limited memory.
 */
#include "GeneratedMemory.h"
#include "LockHolder.h"
#include "Project.h"
#include "SideConnection.h"
#include "TestSupport.h"
#include "TranslationMemory.h"
#include "WarningLog.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

using namespace Marlovex;

namespace {

QStringList sources(const QList<TmMatch>& matches)
{
    // The order of the matches is kept, so a comparison with the result checks the ranking too. A
    // match from the global memory gets the suffix "@g": "Print the page" from both memories would
    // give "Print the page" and "Print the page@g".
    QStringList result;
    for (const TmMatch& match : matches)
        result << match.source + (match.fromGlobal ? "@g" : "");
    return result;
}

// Lines that all score 0.8 against each other word by word, so every one is suggested for every other.
const QStringList kSessionLines{"Open the project file now",   "Close the project file now",
                                "Open the project folder now", "Save the project file now",
                                "Print the project file now",  "Open the project file later",
                                "Close the project file later"};

// Every suggestion for every line, as text: what the translator would see row by row.
QStringList allSuggestions(const Project& project)
{
    // Scores and the origin of a match go into the text along with source and target, so a stale
    // target, a lost entry or a changed order each make two results differ. The limit of 10 lies
    // above the seven session lines; with no other sources in the memory it cuts nothing off.
    QStringList result;
    for (const QString& line : kSessionLines) {
        QStringList parts;
        for (const TmMatch& match : project.tmMatches(line, QStringLiteral("de"), 0.6, 10))
            parts << QStringLiteral("%1=>%2 %3%4").arg(match.source, match.target).arg(match.score).arg(
                match.fromGlobal ? "@g" : "");
        // The line itself comes first, so a line without suggestions still gives an entry, and a
        // difference between two lists can be traced to its line.
        result << line + QStringLiteral(": ") + parts.join(QStringLiteral("; "));
    }
    return result;
}

// Each row's text, status and last history origin.
QStringList rowStates(const Project& project, qint64 doc)
{
    QStringList result;
    for (const SegmentRow& row : project.segments(doc, QStringLiteral("de"))) {
        // The first history entry is taken as the latest one. A row without history gives an empty
        // third part, so an untouched row reads "|0|" and differs from a drafted row, whose part
        // names where the draft came from.
        const QList<HistoryEntry> history = project.translationHistory(row.id, QStringLiteral("de"));
        result << QStringLiteral("%1|%2|%3").arg(row.text).arg(int(row.status)).arg(
            history.isEmpty() ? QString() : history.first().origin);
    }
    return result;
}

// A deferred foreign key that is still broken: the commit of the open batch is refused.
bool spoilCommit(Project& project)
{
    return project.run(QStringLiteral("PRAGMA defer_foreign_keys=ON"))
        && project.run(QStringLiteral("INSERT INTO translations(segment_id,lang,text,status,updated_at) "
                                      "VALUES(999999,'de','x',1,'2024-01-01T00:00:00Z')"));
}

// What happens to the project file between the first suggestions and the next ones.
enum class FileChange {
    // The first three kinds fail within this project, the next four come from another connection,
    // and the last two are ordinary writes of this project. A new kind needs a case in changeFile
    // as well as a data row in the tests that use it.
    RefusedWrite,
    FailedBatchCommit,
    LockedBatchCommit,
    SecondProject,
    RawInsert,
    RawDelete,
    RawTargetChange,
    OwnWrite,
    OwnTargetChange,
};

// Confirms the row's translation through target, with the text "Z<row>" unless told.
bool confirm(Project& target, const QList<SegmentRow>& rows, int row, const QString& text = QString())
{
    // A null text asks for the default, while an empty but non-null one is passed on as given. The
    // default names its row, so row 2 gets "Z2" and a suggestion shows which write it came from.
    // The status is Confirmed because confirming a row is what puts its source and target into the
    // project memory.
    return target.setTranslation(rows.at(row).id, QStringLiteral("de"),
                                 text.isNull() ? QStringLiteral("Z%1").arg(row) : text, Confirmed,
                                 QStringLiteral("manual"));
}

// This project writes row 1 in a batch whose commit fails: for a broken foreign key, or for the
// read lock of another connection (side). lookUpInBatch: it also writes row 2 and looks up its
// suggestions inside the batch, and writes row 3 after it; otherwise nothing reads the memory
// before the lookup that follows the change.
void failBatch(Project& project, TestSupport::SideConnection& side, const QList<SegmentRow>& rows, bool locked,
               bool lookUpInBatch)
{
    // A QVERIFY that fails in here leaves only this function. The callers further up have to ask
    // QTest::currentTestFailed() before they go on.
    QVERIFY(project.beginBatch());
    QVERIFY(confirm(project, rows, 1));
    if (lookUpInBatch) {
        QVERIFY(confirm(project, rows, 2));
        // The result is dropped on purpose: the lookup makes the project read rows 1 and 2 while
        // they are still uncommitted. Once the commit has failed, nothing kept from this lookup
        // may show up in later suggestions.
        allSuggestions(project);
    }
    if (locked) {
        // The transaction alone takes no lock; SQLite takes the read lock with the first SELECT.
        // Because the read runs inside a transaction, the lock outlives the statement and is still
        // held when the batch tries to commit.
        QVERIFY(side.db().transaction());
        QSqlQuery read(side.db());
        QVERIFY(read.exec(QStringLiteral("SELECT COUNT(*) FROM tm")) && read.next());
        QVERIFY(!project.endBatch());
        // The reader lets go only after the refused commit. The statement is finished first, since
        // an open one would keep its read lock beyond the transaction, and the write of row 3
        // below has to get through.
        read.finish();
        QVERIFY(side.db().commit());
    } else {
        QVERIFY(spoilCommit(project));
        QVERIFY(!project.endBatch());
    }
    // A write after the failed batch shows that the project can go on storing, and that
    // suggestions pick up row 3 without bringing back rows 1 and 2.
    if (lookUpInBatch)
        QVERIFY(confirm(project, rows, 3));
}

// Makes a change of the given kind to the project file: through this project, through a second
// project on the file or through a raw client (side). Before it the memory holds row 0 and perhaps
// rows 2 and 3 (with the texts "Z<row>"), never rows 4 and 5. A refused write needs the refusal of
// row 1 installed beforehand. lookUpInBatch: as for failBatch.
void changeFile(FileChange change, Project& project, TestSupport::SideConnection& side, const QList<SegmentRow>& rows,
                bool lookUpInBatch)
{
    switch (change) {
    case FileChange::RefusedWrite:
        // The refusal is tied to the source text of row 1, so rows 2 and 3 are stored. The failed
        // write in between must neither appear in the suggestions nor keep the two later ones out.
        QVERIFY(!confirm(project, rows, 1));
        QVERIFY(confirm(project, rows, 2));
        QVERIFY(confirm(project, rows, 3));
        break;
    case FileChange::FailedBatchCommit:
    case FileChange::LockedBatchCommit:
        failBatch(project, side, rows, change == FileChange::LockedBatchCommit, lookUpInBatch);
        break;
    case FileChange::SecondProject: {
        QString error;
        auto second = Project::open(project.path, &error);
        QVERIFY2(second, qPrintable(error));
        QVERIFY(confirm(*second, rows, 4));
        QVERIFY(second->upsertTm(kSessionLines.at(0), QStringLiteral("de"), QStringLiteral("anders")));
        break;
    }
    case FileChange::RawInsert:
        QVERIFY2(side.run(QStringLiteral("INSERT INTO tm(src_lang,tgt_lang,source,target,updated_at) "
                                         "VALUES('en','de','%1','roh','2024-01-01T00:00:00Z')")
                              .arg(kSessionLines.at(5))),
                 qPrintable(side.lastError));
        break;
    case FileChange::RawDelete:
        QVERIFY2(side.run(QStringLiteral("DELETE FROM tm WHERE source='%1'").arg(kSessionLines.at(0))),
                 qPrintable(side.lastError));
        break;
    case FileChange::RawTargetChange:
        QVERIFY2(side.run(QStringLiteral("UPDATE tm SET target='roh' WHERE source='%1'").arg(kSessionLines.at(0))),
                 qPrintable(side.lastError));
        break;
    case FileChange::OwnWrite:
        QVERIFY(confirm(project, rows, 1));
        break;
    // Row 0 is already stored with the text "Z0", so this replaces the target of a known source,
    // whereas OwnWrite adds the source of row 1.
    case FileChange::OwnTargetChange:
        QVERIFY(confirm(project, rows, 0, QStringLiteral("neu")));
        break;
    }
}

// Breaks the overflow chain of the one long target in the file: reading that target back fails
// with "database disk image is malformed", while the prepared sources (read from the unique index)
// still read. False when no overflow page of the target was found.
bool breakLongTarget(const QString& path, char filler)
{
    // The file is changed behind SQLite's back, so the connections to it must be closed
    // beforehand; an open one could go on answering from pages it has already read.
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = file.readAll();
    // SQLite keeps the page size in bytes 16 and 17 of the file header, high byte first: 0x10 and
    // 0x00 give 4096. The casts to quint8 keep a byte above 127 from becoming negative where char
    // is signed.
    const int pageSize = (quint8(bytes.at(16)) << 8) | quint8(bytes.at(17));
    const QByteArray run(256, filler);
    bool broken = false;
    for (int page = 0; pageSize > 0 && page + pageSize <= bytes.size(); page += pageSize) {
        // An overflow page begins with the four-byte number of the next page in its chain,
        // followed by content. A page with 256 filler characters from byte 4 on is therefore taken
        // as part of the long target, and nothing else in the file may hold such a run.
        if (bytes.mid(page + 4, run.size()) != run)
            continue;
        // The next page of the chain lies far past the end of the file.
        bytes.replace(page, 4, QByteArray(4, char(0x7f)));
        broken = true;
    }
    // Four bytes were replaced by four, so the file keeps its length and is written back whole
    // from the start. When no page matched, nothing is written and the caller gets false.
    return broken && file.seek(0) && file.write(bytes) == bytes.size();
}

// A project with the document "Open the project file now / Save the whole document now" in de,
// the two entries of the project memory that match its rows, and `rows` generated ones.
QString writeProject(const QString& name, int rows)
{
    QString error;
    const QString path = TestSupport::tempProjectPath(name);
    auto project = Project::create(path, name, QStringLiteral("en"), &error);
    const QString document = TestSupport::tempFolder() + "/doc.txt";
    TestSupport::writeFile(document, "Open the project file now\nSave the whole document now\n");
    // The steps run from left to right and stop at the first that fails, so the later ones can
    // rely on the project and its document being there. addDocument reports failure with a
    // negative value.
    if (!project || project->addDocument(document, &error) < 0
        || !project->addTarget(project->documents().constFirst().id, QStringLiteral("de"))
        || !project->upsertTm(QStringLiteral("Open the project file"), QStringLiteral("de"),
                              QStringLiteral("Projektdatei öffnen"))
        || !project->upsertTm(QStringLiteral("Save the whole document"), QStringLiteral("de"),
                              QStringLiteral("Ganzes Dokument speichern"))) {
        // Opening and importing report through error, the other steps through the project's
        // lastError, so whichever of the two was filled is printed.
        qWarning("%s", qPrintable(error.isEmpty() && project ? project->lastError : error));
        return {};
    }
    // The project is closed before the generated entries are added to its file by path. With rows
    // at 0 that step is skipped and the path is returned at once; an empty string means that
    // something failed.
    project.reset();
    return rows == 0 || TestSupport::addGeneratedEntries(path, rows) ? path : QString();
}

} // namespace

// QTest::addColumn and QFETCH pass FileChange through Qt's meta-type system. The macro has to
// stand at global scope, outside the unnamed namespace, and before the first test data that uses
// the type.
Q_DECLARE_METATYPE(FileChange)

class TestProjectMemory : public QObject
{
    Q_OBJECT

private:
    // Both are set up again for each test row by init and released by cleanup. The global memory
    // is held by shared pointer because the test goes on using it after handing it to the project.
    std::unique_ptr<Project> project;
    std::shared_ptr<TranslationMemory> global;
    // The files of memoryBeyondTheAddressSpace by name, written once for all its rows.
    QHash<QString, QString> limitFiles;

    QString limitFile(const QString& name);

    void attachGlobal()
    {
        // A failed QVERIFY returns from this helper only, and then the project has no global
        // memory attached. Tests that need the state without one, where the batch calls return -1,
        // make their calls before calling this.
        QString error;
        global = TranslationMemory::open(TestSupport::tempFolder() + "/global.sqlite", &error);
        QVERIFY2(global, qPrintable(error));
        project->setGlobalTm(global);
    }

    qint64 importText(const QByteArray& text)
    {
        const QString path = TestSupport::tempFolder() + "/doc.txt";
        TestSupport::writeFile(path, text);
        QString error;
        // The return value is used only to detect a failure. The id that addTarget and segments
        // need is read from the document list, where the document just added is the last one.
        const qint64 version = project->addDocument(path, &error);
        if (version < 0)
            qWarning("%s", qPrintable(error));
        return project->documents().last().id;
    }

private slots:
    void init()
    {
        // QtTest runs this before each data row as well as before each plain test, so drafts,
        // entries and refusals installed by one row do not reach the next. limitFiles is left
        // alone here, as its files are meant to be shared between rows.
        QString error;
        project = Project::create(TestSupport::tempProjectPath(), QStringLiteral("m"), QStringLiteral("en"), &error);
        QVERIFY2(project, qPrintable(error));
        global.reset();
    }
    void cleanup()
    {
        project.reset();
        global.reset();
    }

    void identicalFirstWhateverThreshold();
    void lengthPrefilterBoundary_data();
    void lengthPrefilterBoundary();
    void thresholdEqualityKept();
    void projectBeforeGlobalAndNoDuplicates();
    void limit();
    void cacheDroppedPerLanguage();
    void suggestionsFollowTheFile_data();
    void suggestionsFollowTheFile();
    void backgroundPreparationFollowsTheFile_data();
    void backgroundPreparationFollowsTheFile();
    void preTranslation();
    void preTranslationWithoutCandidates();
    void addToGlobal();
    void contributeToGlobal();
    void failedDraftInPreTranslation_data();
    void failedDraftInPreTranslation();
    void failedWriteInGlobalBatch_data();
    void failedWriteInGlobalBatch();
    void failedGlobalBatchIsReported_data();
    void failedGlobalBatchIsReported();
    void globalBatchWaitsForAnotherWriter();
    void failedReadBackEndsTheLookup_data();
    void failedReadBackEndsTheLookup();
    void memoryBeyondTheAddressSpace_data();
    void memoryBeyondTheAddressSpace();
};

void TestProjectMemory::identicalFirstWhateverThreshold()
{
    QVERIFY(project->upsertTm(QStringLiteral("Open the file"), QStringLiteral("de"), QStringLiteral("Datei öffnen")));
    QVERIFY(project->upsertTm(QStringLiteral("open the file"), QStringLiteral("de"), QStringLiteral("klein")));
    // A threshold of 1.5 lies above the highest score, 1.0, so only a match exempt from the
    // threshold can come back. The identical text is exempt; the one that differs in case is not.
    const QList<TmMatch> strict = project->tmMatches(QStringLiteral("Open the file"), QStringLiteral("de"), 1.5, 5);
    QCOMPARE(sources(strict), QStringList{"Open the file"});
    QCOMPARE(strict.first().score, 1.0);
    const QList<TmMatch> loose = project->tmMatches(QStringLiteral("Open the file"), QStringLiteral("de"), 0.6, 5);
    QCOMPARE(loose.size(), 2);
    QCOMPARE(loose.first().score, 1.0);
    // A text equal but for its case stays at 0.99 or below, so that 1.0 is kept for the identical
    // text and that one sorts first.
    QVERIFY(loose.at(1).score <= 0.99);
}

void TestProjectMemory::lengthPrefilterBoundary_data()
{
    // A query of 70 units against stored texts with the same three words: word by word they score
    // 0.99 whatever their lengths, so only the length pre-filter decides. At 0.6 it passes over a
    // text shorter than 21 units (70 x 0.6 x 0.5 = 21).
    QTest::addColumn<int>("storedLength");
    QTest::addColumn<double>("threshold");
    QTest::addColumn<bool>("kept");
    QTest::newRow("20 of 70 at 0.6") << 20 << 0.6 << false;
    QTest::newRow("21 of 70 at 0.6") << 21 << 0.6 << true;
    // 70 x 0.75 x 0.5 = 26.25, so 26 units are too short and 27 are enough. At 0.45 the bound is
    // 15.75, and a text of 16 is kept.
    QTest::newRow("26 of 70 at 0.75") << 26 << 0.75 << false;
    QTest::newRow("27 of 70 at 0.75") << 27 << 0.75 << true;
    QTest::newRow("16 of 70 at 0.45") << 16 << 0.45 << true;
}

void TestProjectMemory::lengthPrefilterBoundary()
{
    QFETCH(int, storedLength);
    QFETCH(double, threshold);
    QFETCH(bool, kept);
    // The three words with their two spaces take 16 units, which is the shortest stored length the
    // rows can ask for, since leftJustified pads but does not shorten. The two paddings differ, so
    // the texts are never identical and the match has to pass the length filter instead of being
    // taken as an exact one.
    const QString words = QStringLiteral("alpha beta gamma");
    const QString query = words.leftJustified(70, QLatin1Char('.'));
    const QString stored = words.leftJustified(storedLength, QLatin1Char('!'));
    QCOMPARE(query.size(), 70);
    QCOMPARE(stored.size(), storedLength);
    QVERIFY(project->upsertTm(stored, QStringLiteral("de"), QStringLiteral("x")));
    const QList<TmMatch> matches = project->tmMatches(query, QStringLiteral("de"), threshold, 5);
    QCOMPARE(matches.size(), kept ? 1 : 0);
    if (kept)
        QCOMPARE(matches.first().score, 0.99);
}

void TestProjectMemory::thresholdEqualityKept()
{
    const QString query = QStringLiteral("Save the document before closing");
    const QString stored = QStringLiteral("Save the document after closing");
    QVERIFY(project->upsertTm(stored, QStringLiteral("de"), QStringLiteral("x")));
    // The threshold is taken from the same similarity function and not written as a literal, so
    // the comparison is exact to the last bit. std::nextafter gives the smallest double above the
    // score: a match at the threshold is kept, one a single step below it is dropped.
    const double score = similarity(query, stored);
    QVERIFY(score > 0.0 && score < 1.0);
    QCOMPARE(project->tmMatches(query, QStringLiteral("de"), score, 5).size(), 1);
    QCOMPARE(project->tmMatches(query, QStringLiteral("de"), std::nextafter(score, 2.0), 5).size(), 0);
}

void TestProjectMemory::projectBeforeGlobalAndNoDuplicates()
{
    attachGlobal();
    QVERIFY(project->upsertTm(QStringLiteral("Print the page"), QStringLiteral("de"), QStringLiteral("Seite drucken")));
    // The same source is stored in both memories with different targets. Only the project's entry
    // may be offered, so "Print the page@g" must be missing from the result.
    QVERIFY(global->upsert(QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("Print the page"),
                           QStringLiteral("anders")));
    QVERIFY(global->upsert(QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("Print the pages"),
                           QStringLiteral("Seiten drucken")));
    // This project entry is written after the global one with the same score, so its place in
    // front cannot come from the order of writing.
    QVERIFY(project->upsertTm(QStringLiteral("Print the pagex"), QStringLiteral("de"), QStringLiteral("p")));
    const QList<TmMatch> matches = project->tmMatches(QStringLiteral("Print the page!"), QStringLiteral("de"), 0.6, 5);
    // "Print the pagex" (project) and "Print the pages" (global) score the same: project first.
    QCOMPARE(similarity(QStringLiteral("Print the page!"), QStringLiteral("Print the pagex")),
             similarity(QStringLiteral("Print the page!"), QStringLiteral("Print the pages")));
    const QStringList found = sources(matches);
    QVERIFY(!found.contains(QStringLiteral("Print the page@g")));
    QVERIFY(found.indexOf(QStringLiteral("Print the pagex")) < found.indexOf(QStringLiteral("Print the pages@g")));
}

void TestProjectMemory::limit()
{
    for (int i = 0; i < 6; ++i)
        QVERIFY(project->upsertTm(QStringLiteral("Line number %1 here").arg(i), QStringLiteral("de"),
                                  QString::number(i)));
    // The digit 9 is not among the stored 0 to 5, so none of the six entries is identical and all
    // compete on their score. A limit of 5 cuts one off, while a limit of 50 returns the six there
    // are.
    QCOMPARE(project->tmMatches(QStringLiteral("Line number 9 here"), QStringLiteral("de"), 0.6, 5).size(), 5);
    QCOMPARE(project->tmMatches(QStringLiteral("Line number 9 here"), QStringLiteral("de"), 0.6, 50).size(), 6);
}

void TestProjectMemory::cacheDroppedPerLanguage()
{
    const qint64 doc = importText("Welcome home\nWelcome home\n");
    project->addTarget(doc, QStringLiteral("de"));
    project->addTarget(doc, QStringLiteral("fr"));
    QVERIFY(project->upsertTm(QStringLiteral("Welcome back"), QStringLiteral("fr"), QStringLiteral("Bon retour")));
    QVERIFY(project->upsertTm(QStringLiteral("Welcome homes"), QStringLiteral("fr"), QStringLiteral("Foyers")));
    const QStringList french{"Welcome homes", "Welcome back"};
    // The German memory is looked up while it is still empty. If that empty result were kept
    // beyond the confirmation below, the next German lookup would miss "Welcome home".
    QVERIFY(project->tmMatches(QStringLiteral("Welcome home"), QStringLiteral("de"), 0.6, 5).isEmpty());
    QCOMPARE(sources(project->tmMatches(QStringLiteral("Welcome home"), QStringLiteral("fr"), 0.6, 5)), french);
    const QList<SegmentRow> rows = project->segments(doc, QStringLiteral("de"));
    QVERIFY(project->setTranslation(rows.first().id, QStringLiteral("de"), QStringLiteral("Willkommen"), Confirmed,
                                    QStringLiteral("manual")));
    const QList<TmMatch> german = project->tmMatches(QStringLiteral("Welcome home"), QStringLiteral("de"), 0.6, 5);
    QCOMPARE(sources(german), QStringList{"Welcome home"});
    QCOMPARE(german.first().target, QStringLiteral("Willkommen"));
    // The German write must leave French as it was, in both order and targets. The targets are
    // checked one by one because a mix-up between entries would not show in the sources.
    const QList<TmMatch> after = project->tmMatches(QStringLiteral("Welcome home"), QStringLiteral("fr"), 0.6, 5);
    QCOMPARE(sources(after), french);
    QCOMPARE(after.first().target, QStringLiteral("Foyers"));
    QCOMPARE(after.at(1).target, QStringLiteral("Bon retour"));
}

void TestProjectMemory::suggestionsFollowTheFile_data()
{
    QTest::addColumn<FileChange>("change");
    QTest::newRow("refused write") << FileChange::RefusedWrite;
    QTest::newRow("failed batch commit") << FileChange::FailedBatchCommit;
    QTest::newRow("batch commit refused by a lock") << FileChange::LockedBatchCommit;
    QTest::newRow("second project on the file") << FileChange::SecondProject;
    QTest::newRow("raw client inserts") << FileChange::RawInsert;
    QTest::newRow("raw client deletes") << FileChange::RawDelete;
    QTest::newRow("raw client changes a target") << FileChange::RawTargetChange;
}

// Whatever happened to the file, suggestions and pre-translation are those of a project opened
// afresh on it.
void TestProjectMemory::suggestionsFollowTheFile()
{
    QFETCH(FileChange, change);
    const qint64 doc = importText(kSessionLines.join(QLatin1Char('\n')).toUtf8());
    QVERIFY(project->addTarget(doc, QStringLiteral("de")));
    const QList<SegmentRow> rows = project->segments(doc, QStringLiteral("de"));
    TestSupport::SideConnection side(project->path);
    // The refusal is installed before the first write but looks at the source of row 1 only, so
    // row 0 can still be confirmed below.
    if (change == FileChange::RefusedWrite)
        QVERIFY2(side.refuse(QStringLiteral("BEFORE INSERT ON tm WHEN NEW.source='%1'").arg(kSessionLines.at(1))),
                 qPrintable(side.lastError));
    QVERIFY(confirm(*project, rows, 0));
    // This lookup has to come before the change: it makes the project read its memory, so anything
    // it keeps from then would be out of date afterwards and show up in the comparison.
    QVERIFY(!allSuggestions(*project).isEmpty());

    changeFile(change, *project, side, rows, true);
    // A QVERIFY failing inside changeFile does not end this function. Without this check the test
    // would go on with a change only half made and report misleading differences.
    if (QTest::currentTestFailed())
        return;

    QString error;
    const auto fresh = Project::open(project->path, &error);
    QVERIFY2(fresh, qPrintable(error));
    QCOMPARE(allSuggestions(*project), allSuggestions(*fresh));

    // Pre-translation writes drafts, so two projects on one file would influence each other. The
    // twin works on a copy taken before either run; as a plain copy of the file it has the same
    // document and row ids, which is why doc is valid in both.
    const QString copy = TestSupport::tempProjectPath(QStringLiteral("twin"));
    QVERIFY(QFile::copy(project->path, copy));
    const auto twin = Project::open(copy, &error);
    QVERIFY2(twin, qPrintable(error));
    QCOMPARE(project->applyTranslationMemory(doc, QStringLiteral("de"), 0.6),
             twin->applyTranslationMemory(doc, QStringLiteral("de"), 0.6));
    QCOMPARE(rowStates(*project, doc), rowStates(*twin, doc));
}

void TestProjectMemory::backgroundPreparationFollowsTheFile_data()
{
    QTest::addColumn<FileChange>("change");
    QTest::newRow("own write") << FileChange::OwnWrite;
    QTest::newRow("own write of a stored source") << FileChange::OwnTargetChange;
    QTest::newRow("failed batch commit") << FileChange::FailedBatchCommit;
    QTest::newRow("second project on the file") << FileChange::SecondProject;
    QTest::newRow("raw client inserts") << FileChange::RawInsert;
    QTest::newRow("raw client deletes") << FileChange::RawDelete;
}

// An opened project prepares its memory in the background; whatever lands on the file after
// that preparation has read it, the first suggestions are those of a plain read.
void TestProjectMemory::backgroundPreparationFollowsTheFile()
{
    QFETCH(FileChange, change);
    const qint64 doc = importText(kSessionLines.join(QLatin1Char('\n')).toUtf8());
    QVERIFY(project->addTarget(doc, QStringLiteral("de")));
    const QList<SegmentRow> rows = project->segments(doc, QStringLiteral("de"));
    // Row 1 is left out so that OwnWrite and the failing batch have a source that is not stored
    // yet; rows 4 and 5 stay free for the second project and the raw insert.
    for (int row : {0, 2, 3})
        QVERIFY(confirm(*project, rows, row));
    const QString path = project->path;
    // The project is closed and opened again so that its preparation starts from the file and not
    // from what the writes above left behind.
    project.reset();
    QString error;
    project = Project::open(path, &error);
    QVERIFY2(project, qPrintable(error));
    // The change must not be made before the background preparation has finished, or that
    // preparation might read the file with the change already in it and the test would prove
    // nothing. Nothing is looked up until then, for a lookup could read the memory on its own.
    QTRY_VERIFY_WITH_TIMEOUT(project->tmMatchesReady(QStringLiteral("de")), 10000);

    TestSupport::SideConnection side(path);
    changeFile(change, *project, side, rows, false);
    if (QTest::currentTestFailed())
        return;

    // Inside a batch the lookup reads the file itself.
    const auto plain = Project::open(path, &error);
    QVERIFY2(plain, qPrintable(error));
    // The batch keeps the expected suggestions independent of any preparation, which is the very
    // thing under test. It writes nothing and is ended before the other project is asked.
    QVERIFY(plain->beginBatch());
    const QStringList expected = allSuggestions(*plain);
    QVERIFY(plain->endBatch());
    QCOMPARE(allSuggestions(*project), expected);
}

void TestProjectMemory::preTranslation()
{
    attachGlobal();
    const qint64 doc = importText("The quick brown fox jumps\nAlready done here\nThe lazy dog sleeps all day\n"
                                  "Something else entirely\n");
    project->addTarget(doc, QStringLiteral("de"));
    const QList<SegmentRow> before = project->segments(doc, QStringLiteral("de"));
    QVERIFY(project->setTranslation(before.at(1).id, QStringLiteral("de"), QStringLiteral("Fertig"), Confirmed,
                                    QStringLiteral("manual")));
    // Row 0: project 0.8 (one of five words changed) against a global identical text; row 2: only a
    // global candidate.
    QVERIFY(project->upsertTm(QStringLiteral("The quick brown fox jumped"), QStringLiteral("de"),
                              QStringLiteral("projekt")));
    QVERIFY(global->upsert(QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("The quick brown fox jumps"),
                           QStringLiteral("Der schnelle braune Fuchs springt")));
    QVERIFY(global->upsert(QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("The lazy dog sleeps all night"),
                           QStringLiteral("Der faule Hund schläft")));
    QVERIFY(global->upsert(QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("Already done here"),
                           QStringLiteral("nicht benutzen")));

    // At 0.75, row 0 has a project candidate with 0.8 and a global one with 1.0. The better score
    // wins here; the project comes first only among equal scores.
    const int filled = project->applyTranslationMemory(doc, QStringLiteral("de"), 0.75);
    const QList<SegmentRow> after = project->segments(doc, QStringLiteral("de"));
    QCOMPARE(after.at(0).text, QStringLiteral("Der schnelle braune Fuchs springt"));
    QCOMPARE(after.at(0).status, Draft);
    QCOMPARE(project->translationHistory(after.at(0).id, QStringLiteral("de")).first().origin,
             QStringLiteral("tm:100%"));
    // The global memory holds an identical source for this row, yet a confirmed translation is not
    // replaced, and the row is not counted in filled.
    QCOMPARE(after.at(1).text, QStringLiteral("Fertig"));
    QCOMPARE(after.at(1).status, Confirmed);
    // Six words against six with one replaced: 1 - 1/6.
    QCOMPARE(after.at(2).text, QStringLiteral("Der faule Hund schläft"));
    // One of six words differs, so the score is 5/6 = 0.833, above the threshold, and the history
    // origin shows it as "tm:83%".
    QCOMPARE(after.at(2).status, Draft);
    QCOMPARE(project->translationHistory(after.at(2).id, QStringLiteral("de")).first().origin,
             QStringLiteral("tm:83%"));
    QCOMPARE(filled, 2);
    QCOMPARE(after.at(3).status, Untranslated);
}

void TestProjectMemory::preTranslationWithoutCandidates()
{
    const qint64 doc = importText("One line\n");
    project->addTarget(doc, QStringLiteral("de"));
    // An empty memory gives 0, not -1: the negative value is kept for runs that failed.
    QCOMPARE(project->applyTranslationMemory(doc, QStringLiteral("de"), 0.75), 0);
    QCOMPARE(project->segments(doc, QStringLiteral("de")).first().status, Untranslated);
}

void TestProjectMemory::addToGlobal()
{
    const QList<TmEntry> pairs{{QStringLiteral("a"), QStringLiteral("b"), false},
                               {QString(), QStringLiteral("x"), false},
                               {QStringLiteral("y"), QString(), false},
                               {QStringLiteral("c"), QStringLiteral("d"), true}};
    // Without a global memory the call fails with -1. Once one is attached, the two pairs with an
    // empty source or target are left out, and the other two are counted and stored.
    QCOMPARE(project->addToGlobalTm(QStringLiteral("de"), pairs), -1);
    attachGlobal();
    QCOMPARE(project->addToGlobalTm(QStringLiteral("de"), pairs), 2);
    QCOMPARE(global->count(QStringLiteral("en"), QStringLiteral("de")), 2);
}

void TestProjectMemory::contributeToGlobal()
{
    QCOMPARE(project->contributeTmToGlobal(), -1);
    attachGlobal();
    QVERIFY(project->upsertTm(QStringLiteral("one"), QStringLiteral("de"), QStringLiteral("eins")));
    QVERIFY(project->upsertTm(QStringLiteral("one"), QStringLiteral("fr"), QStringLiteral("un")));
    QCOMPARE(project->contributeTmToGlobal(), 2);
    // The result counts the entries written, not the new ones, so a second run gives 2 again. The
    // counts below show that it replaced the entries of both languages and did not double them.
    QCOMPARE(project->contributeTmToGlobal(), 2);
    QCOMPARE(global->count(QStringLiteral("en"), QStringLiteral("de")), 1);
    QCOMPARE(global->count(QStringLiteral("en"), QStringLiteral("fr")), 1);
    QCOMPARE(project->tmSize(QStringLiteral("de")), 1);
}

void TestProjectMemory::failedDraftInPreTranslation_data()
{
    QTest::addColumn<double>("threshold");
    QTest::addColumn<bool>("diskFull");
    QTest::newRow("usual threshold, disk full") << 0.75 << true;
    // With the threshold at 0.0 no candidate can be passed over for a low score, which takes the
    // run along a different path from the one where identical texts settle the rows.
    QTest::newRow("every candidate scored, disk full") << 0.0 << true;
    QTest::newRow("usual threshold, one draft refused") << 0.75 << false;
    QTest::newRow("every candidate scored, one draft refused") << 0.0 << false;
}

// The second draft fails. A full disk spoils the whole run: the first draft must not stay and the
// third must not be stored after SQLite has dropped the transaction. A refused draft is only left out.
void TestProjectMemory::failedDraftInPreTranslation()
{
    QFETCH(double, threshold);
    QFETCH(bool, diskFull);
    const qint64 doc = importText("alpha one\nbeta two\ngamma three\n");
    project->addTarget(doc, QStringLiteral("de"));
    QVERIFY(project->upsertTm(QStringLiteral("alpha one"), QStringLiteral("de"), QStringLiteral("Alpha eins")));
    QVERIFY(project->upsertTm(QStringLiteral("beta two"), QStringLiteral("de"), QString(300000, QLatin1Char('b'))));
    QVERIFY(project->upsertTm(QStringLiteral("gamma three"), QStringLiteral("de"), QStringLiteral("Gamma drei")));
    TestSupport::SideConnection side(project->path);
    // The size cap comes after the memory entries, so the 300,000 characters are already stored as
    // a target and run out of room only when they are copied into the second row's draft. The
    // refusal looks at the history text, and only that draft is longer than 1000 characters.
    if (diskFull)
        QVERIFY(TestSupport::capDatabaseSize(project->db(), 10));
    else
        QVERIFY(side.refuse(QStringLiteral("BEFORE INSERT ON translation_history WHEN length(NEW.text) > 1000")));

    const int filled = project->applyTranslationMemory(doc, QStringLiteral("de"), threshold);
    // The cap is lifted before the checks, since the last one runs the pre-translation again.
    QVERIFY(TestSupport::capDatabaseSize(project->db(), -1));
    QStringList statuses;
    for (const SegmentRow& row : project->segments(doc, QStringLiteral("de")))
        statuses << QString::number(int(row.status));
    const QString history = side.column(QStringLiteral("SELECT COUNT(*) FROM translation_history")).value(0);
    if (diskFull) {
        QCOMPARE(filled, -1);
        QVERIFY2(project->lastError.contains(QStringLiteral("full")), qPrintable(project->lastError));
        QCOMPARE(statuses, QStringList({"0", "0", "0"}));
        QCOMPARE(history, QStringLiteral("0"));
        // The run is repeated on the same project: after the failure it must be able to open a
        // transaction again and fill all three rows.
        QCOMPARE(project->applyTranslationMemory(doc, QStringLiteral("de"), threshold), 3);
    } else {
        QCOMPARE(filled, 2);
        // The refusal hits the history entry, yet the second row must be untranslated as well: a
        // draft may not stay without its history. Rows 0 and 2 are drafts, so filled is 2.
        QCOMPARE(statuses, QStringList({"1", "0", "1"}));
        QCOMPARE(history, QStringLiteral("2"));
    }
}

void TestProjectMemory::failedWriteInGlobalBatch_data()
{
    QTest::addColumn<bool>("contribute");
    QTest::addColumn<bool>("diskFull");
    QTest::newRow("selected pairs, disk full") << false << true;
    QTest::newRow("whole project memory, disk full") << true << true;
    QTest::newRow("selected pairs, one refused") << false << false;
    QTest::newRow("whole project memory, one refused") << true << false;
}

void TestProjectMemory::failedWriteInGlobalBatch()
{
    QFETCH(bool, contribute);
    QFETCH(bool, diskFull);
    attachGlobal();
    const QList<TmEntry> pairs{{QStringLiteral("a"), QStringLiteral("x"), false},
                               {QStringLiteral("b"), QString(300000, QLatin1Char('b')), false},
                               {QStringLiteral("c"), QStringLiteral("y"), false}};
    // The pairs also go into the project memory, so both ways of writing to the global memory send
    // the same three entries and can share their expected results.
    for (const TmEntry& pair : pairs)
        QVERIFY(project->upsertTm(pair.source, QStringLiteral("de"), pair.target));
    // The cap is set on the connection that the global memory itself writes through. The side
    // connection is a separate one, used to install the refusal and to see what has really reached
    // the file.
    const QSqlDatabase globalDb = QSqlDatabase::database(global->connectionName);
    TestSupport::SideConnection side(global->path);
    if (diskFull)
        QVERIFY(TestSupport::capDatabaseSize(globalDb, 10));
    else
        QVERIFY(side.refuse(QStringLiteral("BEFORE INSERT ON tm WHEN length(NEW.target) > 1000")));

    const int written = contribute ? project->contributeTmToGlobal() : project->addToGlobalTm("de", pairs);
    QVERIFY(TestSupport::capDatabaseSize(globalDb, -1));
    const QStringList stored = side.column(QStringLiteral("SELECT source FROM tm ORDER BY source"));
    if (diskFull) {
        // When the disk is full, the whole batch is undone: "a" was written before the failing "b"
        // but must be gone. The repeated call, with the cap lifted, then stores all three.
        QCOMPARE(written, -1);
        QCOMPARE(stored, QStringList());
        QCOMPARE(contribute ? project->contributeTmToGlobal() : project->addToGlobalTm("de", pairs), 3);
    } else {
        // A single refused entry costs only itself: "a" before it and "c" after it are stored, and
        // the result counts those two.
        QCOMPARE(written, 2);
        QCOMPARE(stored, QStringList({"a", "c"}));
    }
}

void TestProjectMemory::failedGlobalBatchIsReported_data()
{
    QTest::addColumn<bool>("contribute");
    QTest::addColumn<QString>("failing");
    QTest::newRow("selected pairs, begin") << false << "begin";
    QTest::newRow("selected pairs, commit") << false << "commit";
    QTest::newRow("whole project memory, begin") << true << "begin";
    QTest::newRow("whole project memory, commit") << true << "commit";
}

// The window says "Could not write to the global memory." only for a negative result.
void TestProjectMemory::failedGlobalBatchIsReported()
{
    QFETCH(bool, contribute);
    QFETCH(QString, failing);
    attachGlobal();
    QVERIFY(project->upsertTm(QStringLiteral("one"), QStringLiteral("de"), QStringLiteral("eins")));
    // SQLite's busy timeout belongs to the connection, so it is shortened on the one the global
    // memory uses. A blocked call then gives up after 50 ms, while the lock below is held until
    // the call has returned.
    QSqlQuery(QSqlDatabase::database(global->connectionName)).exec(QStringLiteral("PRAGMA busy_timeout=50"));
    int written = 0;
    {
        // Another program writing keeps the batch from beginning; one reading keeps it from committing.
        TestSupport::SideConnection other(global->path);
        if (failing == QLatin1String("begin")) {
            // BEGIN IMMEDIATE takes the write lock at once. The plain BEGIN of the other branch
            // takes none until the SELECT reads, which lets the batch begin and write and stops it
            // only at the commit.
            QVERIFY(other.run(QStringLiteral("BEGIN IMMEDIATE")));
            QVERIFY(other.run(QStringLiteral("DELETE FROM tm")));
        } else {
            QVERIFY(other.run(QStringLiteral("BEGIN")));
            QCOMPARE(other.column(QStringLiteral("SELECT COUNT(*) FROM tm")), QStringList({"0"}));
        }
        written = contribute ? project->contributeTmToGlobal()
                             : project->addToGlobalTm("de", {{QStringLiteral("one"), QStringLiteral("eins"), false}});
        // The lock is released before the entries are counted, and the block closes the other
        // connection as well. The count of 0 shows that no part of the failed batch was stored.
        QVERIFY(other.run(QStringLiteral("ROLLBACK")));
    }
    QCOMPARE(written, -1);
    QCOMPARE(global->count(QStringLiteral("en"), QStringLiteral("de")), 0);
}

void TestProjectMemory::globalBatchWaitsForAnotherWriter()
{
    attachGlobal();
    QVERIFY(project->upsertTm(QStringLiteral("one"), QStringLiteral("de"), QStringLiteral("eins")));
    {
        // The busy timeout is not shortened here, so the batch is expected to wait for the lock to
        // be released and then succeed. Checking locked() first matters: without the lock in place
        // the call would succeed without having waited.
        TestSupport::LockHolder other(global->path, QStringLiteral("write"), 0.5);
        QVERIFY(other.locked());
        QCOMPARE(project->addToGlobalTm("de", {{QStringLiteral("two"), QStringLiteral("zwei"), false}}), 1);
        QVERIFY(other.waitReleased());
    }
    {
        TestSupport::LockHolder other(global->path, QStringLiteral("write"), 0.5);
        QVERIFY(other.locked());
        QCOMPARE(project->contributeTmToGlobal(), 1);
        QVERIFY(other.waitReleased());
    }
    // "two" came from the selected pairs and "one" from the project memory, so both batches have
    // really been stored.
    QCOMPARE(global->count(QStringLiteral("en"), QStringLiteral("de")), 2);
}

void TestProjectMemory::failedReadBackEndsTheLookup_data()
{
    QTest::addColumn<bool>("preTranslate");
    QTest::addColumn<bool>("inGlobal");
    QTest::newRow("pre-translation") << true << false;
    QTest::newRow("suggestions") << false << false;
    QTest::newRow("pre-translation, global memory") << true << true;
    QTest::newRow("suggestions, global memory") << false << true;
}

// A read-back that fails is no changed row: the call ends at once with the store's error instead
// of preparing the memories again and scoring every candidate.
void TestProjectMemory::failedReadBackEndsTheLookup()
{
    QFETCH(bool, preTranslate);
    QFETCH(bool, inGlobal);
    const qint64 doc = importText("alpha one\nbeta two\n");
    project->addTarget(doc, QStringLiteral("de"));
    QVERIFY(project->upsertTm(QStringLiteral("alpha one"), QStringLiteral("de"), QStringLiteral("Alpha eins")));
    // At a page size of 4096 bytes, 20,000 characters do not fit on one page and spill over
    // several overflow pages. These hold the long run of "Z" that breakLongTarget searches for.
    const QString longTarget(20000, QLatin1Char('Z'));
    if (inGlobal) {
        attachGlobal();
        QVERIFY(global->upsert(QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("beta two"), longTarget));
    } else {
        QVERIFY(project->upsertTm(QStringLiteral("beta two"), QStringLiteral("de"), longTarget));
    }
    const QString projectPath = project->path;
    const QString brokenPath = inGlobal ? global->fileName() : projectPath;
    // Both memories are closed before the file is altered and opened again afterwards, so that the
    // damaged pages are read from the file. The paths are taken beforehand, while the objects
    // still exist.
    project.reset();
    global.reset();
    QVERIFY(breakLongTarget(brokenPath, 'Z'));
    QString error;
    project = Project::open(projectPath, &error);
    QVERIFY2(project, qPrintable(error));
    if (inGlobal) {
        global = TranslationMemory::open(brokenPath, &error);
        QVERIFY2(global, qPrintable(error));
        project->setGlobalTm(global);
    }

    // The log starts only now, after the files were opened, so it counts the warnings of the
    // lookup alone.
    TestSupport::WarningLog log;
    if (preTranslate) {
        QCOMPARE(project->applyTranslationMemory(doc, QStringLiteral("de"), 0.75), -1);
    } else {
        QCOMPARE(sources(project->tmMatches(QStringLiteral("beta two"), QStringLiteral("de"), 0.6, 5)),
                 QStringList());
    }
    // The error has to be found on the project even when the damaged file is the global memory,
    // since the caller asks the project for it.
    QVERIFY2(project->lastError.contains(QStringLiteral("malformed")), qPrintable(project->lastError));
    // One line means one failed read. A lookup that prepared the memories again and went on to
    // other candidates would run into the damaged target again and log more.
    QCOMPARE(log.lines.size(), 1);
    QVERIFY2(log.lines.first().contains(QStringLiteral("WHERE rowid=?")), qPrintable(log.lines.first()));
    // The first row has an intact entry in the project memory, yet it must not keep a draft from a
    // pre-translation that ended with an error.
    for (const SegmentRow& row : project->segments(doc, QStringLiteral("de")))
        QCOMPARE(row.status, Untranslated);
}

// "project small", "global large", ...: a project as writeProject makes it, a global memory with
// the entry "Open the project file today"; large ones with 300,000 generated entries, small ones
// with 20,000, so that a preparation of a small one goes through every step on every thread as
// one of a large one does. Empty when it could not be written.
QString TestProjectMemory::limitFile(const QString& name)
{
    // Generating hundreds of thousands of entries takes time, so a file already written is used
    // again by the later rows. The map outlives init and cleanup.
    const auto known = limitFiles.constFind(name);
    if (known != limitFiles.constEnd())
        return known.value();
    const bool large = name.endsWith(QLatin1String("large"));
    const int rows = large ? 300000 : 20000;
    QString path;
    if (name.startsWith(QLatin1String("project"))) {
        path = writeProject(large ? QStringLiteral("large") : QStringLiteral("small"), rows);
    } else {
        path = TestSupport::tempFolder() + "/global.sqlite";
        // The two global memories share the source but not the target, so the helper's output
        // shows which one answered: "Heute" for the large one, "Heute (klein)" for the small one.
        const QString target = large ? QStringLiteral("Heute") : QStringLiteral("Heute (klein)");
        if (!TestSupport::writeGeneratedMemory(path, QStringLiteral("Open the project file today"), target, rows))
            path.clear();
    }
    // Only a file that was written completely is remembered. After a failure the empty path goes
    // back to the caller, and the next row tries again.
    if (!path.isEmpty())
        limitFiles.insert(name, path);
    return path;
}

void TestProjectMemory::memoryBeyondTheAddressSpace_data()
{
    QTest::addColumn<bool>("largeProject");
    QTest::addColumn<bool>("write");
    QTest::addColumn<QStringList>("expected");
    // The lines follow the order in which the helper prints its steps. The global entry is missing
    // until the memory is attached again; the two pre-translated rows come from the project's own
    // two entries.
    const QStringList globalOff{"project memory: Projektdatei öffnen",
                                "under the limit: Projektdatei öffnen",
                                "global memory off: yes",
                                "next lookup: Projektdatei öffnen",
                                "pre-translated: 2",
                                "limit lifted: Projektdatei öffnen",
                                "attached again: Projektdatei öffnen|Heute@g",
                                "global memory off: no"};
    QTest::newRow("global memory, prepared in the background") << false << false << globalOff;
    QTest::newRow("global memory, prepared on the lookup's thread") << false << true << globalOff;
    const QString failed = QStringLiteral(" (Not enough memory to look up the translation memory.)");
    // Here the global memory is never reported as off, because it is the project memory that does
    // not fit. As soon as the limit is lifted, the next lookup reads the project memory again and
    // finds both entries without anything being attached anew.
    QTest::newRow("project memory") << true << false
                                    << QStringList{"project memory:" + failed,
                                                   "under the limit:" + failed,
                                                   "global memory off: no",
                                                   "next lookup:" + failed,
                                                   "pre-translated: -1" + failed,
                                                   "limit lifted: Projektdatei öffnen|Heute (klein)@g",
                                                   "attached again: Projektdatei öffnen|Heute (klein)@g",
                                                   "global memory off: no"};
}

// A process whose address space cannot hold the preparation of the large memory (the helper sets
// its limit 32 MiB above what it has reserved once a small one was prepared) goes on. A global
// memory's suggestions are then off, said once, until it is attached again (the limit lifted by
// then, so that a new try would show); the project memory's suggestions and pre-translation go on.
// A project memory that does not fit fails the lookups and the pre-translation cleanly, and is
// read again at the next one.
void TestProjectMemory::memoryBeyondTheAddressSpace()
{
    QFETCH(bool, largeProject);
    QFETCH(bool, write);
    QFETCH(QStringList, expected);
    // Pre-translation writes to the project looked up: a small one is new for each row.
    QStringList arguments{limitFile(QStringLiteral("project small")), limitFile(QStringLiteral("global small")),
                          largeProject ? limitFile(QStringLiteral("project large"))
                                       : writeProject(QStringLiteral("looked-up"), 0),
                          limitFile(largeProject ? QStringLiteral("global small") : QStringLiteral("global large"))};
    // An empty path stands for a file that could not be written, so the test stops here instead of
    // starting the helper without its data.
    QVERIFY(!arguments.contains(QString()));
    arguments << QStringLiteral("32") << QStringLiteral("Open the project file now");
    if (write)
        arguments << QStringLiteral("write");
    // The lookup runs in a process of its own because a limit on the address space applies to a
    // whole process and would also hit the tests that follow.
    QProcess lookup;
    lookup.start(QStringLiteral(MARLOVEX_LOOKUP_UNDER_LIMIT_HELPER), arguments);
    QVERIFY(lookup.waitForFinished(120000));
    // The error output is read before the exit is checked, so that a crash or a non-zero exit code
    // is reported together with what the helper wrote.
    const QString errors = QString::fromLocal8Bit(lookup.readAllStandardError());
    QVERIFY2(lookup.exitStatus() == QProcess::NormalExit && lookup.exitCode() == 0, qPrintable(errors));
    // The warm-up uses the small memories in each row, so its line is the same throughout and is
    // added here instead of being repeated in the data.
    expected.prepend(QStringLiteral("warm-up: Projektdatei öffnen|Heute (klein)@g"));
    // The helper's output is read as UTF-8 because the targets contain "ö". SkipEmptyParts drops
    // the empty part after the last line break, which would otherwise count as one more line.
    QCOMPARE(QString::fromUtf8(lookup.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts), expected);
    // Said once, not at every lookup.
    QCOMPARE(errors.count(QStringLiteral("Global TM too large for the memory available")), largeProject ? 0 : 1);
}

// The test class is declared in a source file, not a header, so its meta-object code has to be
// included after it. Without that include the Q_OBJECT class would not link.
MARLOVEX_TEST_MAIN(TestProjectMemory)
#include "tst_projectmemory.moc"

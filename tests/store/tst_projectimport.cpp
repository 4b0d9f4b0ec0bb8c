/*
 * Imports text files and Word packages into a fresh project and checks what lands in its tables:
 * segments, version counts, translations carried over from the version before, and their history.
 * The other half of the tests makes an import fail, through its input, a trigger, a lock or an
 * open batch, and compares the row counts from before and after to show that nothing was written.
 * Imports return a version id or -1, and a small helper leads from that id to the document. Lists
 * of rows and counts are turned into plain text first, so that a failed comparison shows the whole
 * state at once.
 */
#include "Project.h"
#include "ZipArchive.h"

#include "SideConnection.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

using namespace Marlovex;
using TestSupport::SideConnection;

namespace {

// The placeholder takes the number of the version that was copied from, not of the new one. The
// text must match what the import writes into the history.
const char kCarryOver[] = "carry-over from v%1 (source changed)";

// The suffix in the name matters, because the import chooses the format by it.
QString writeText(const QString& name, const QByteArray& bytes)
{
    const QString path = TestSupport::tempFolder() + QLatin1Char('/') + name;
    TestSupport::writeFile(path, bytes);
    return path;
}

// Row counts of every table an import writes, to show that a refused import wrote nothing.
QString tableCounts(const Project& project)
{
    QStringList counts;
    // SQL parameters cannot stand for a table name, so the names are put into the statement as
    // text. The result reads like "documents=1 versions=1 segments=4", which shows at once the
    // table that changed.
    for (const char* table : {"documents", "versions", "segments", "translations", "translation_history", "tm"}) {
        counts << QStringLiteral("%1=%2").arg(QLatin1String(table)).arg(
                      project.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table)).toInt());
    }
    return counts.join(QLatin1Char(' '));
}

// Needed because an import reports only its version id, while segments(), versions() and
// addVersion() ask for the document.
qint64 documentOfVersion(const Project& project, qint64 versionId)
{
    return project.scalar(QStringLiteral("SELECT doc_id FROM versions WHERE id=?"), {versionId}).toLongLong();
}

QString rowsOf(const QList<SegmentRow>& rows)
{
    QStringList result;
    // The text is filled in last, so a percent sign with a digit in a translation is not taken for
    // a placeholder.
    for (const SegmentRow& row : rows)
        result << QStringLiteral("%1|%2|%3|%4").arg(row.location).arg(row.change).arg(int(row.status)).arg(row.text);
    return result.join(QLatin1Char('\n'));
}

// Same, modified and new together make up the segments of this version. Removed ones exist only in
// the version before.
QString countsOf(const VersionInfo& version)
{
    return QStringLiteral("%1 same, %2 modified, %3 new, %4 removed")
        .arg(version.nSame)
        .arg(version.nModified)
        .arg(version.nNew)
        .arg(version.nRemoved);
}

} // namespace

class TestProjectImport : public QObject
{
    Q_OBJECT

private slots:
    // Gives each test and each data row a project file of its own, so ids start afresh and
    // firstImport() can expect version id 1.
    void init();
    void cleanup();

    void firstImport();
    void carryOver();
    void refused_data();
    void refused();
    void unreadable();
    void utf8Accepted_data();
    void utf8Accepted();
    void storedNonUtf8TextStillExports();
    void plainTextAtItsLimit();
    void refusedWhatCannotBeHeld_data();
    void refusedWhatCannotBeHeld();
    void parsedXmlCap_data();
    void parsedXmlCap();
    void failureMidwayRollsBack_data();
    void failureMidwayRollsBack();
    void failedCommitRollsBack();
    void refusedInsideBatch();

private:
    // Set by init() and dropped by cleanup(). Tests that need a second way into the database open
    // their own connection to its path.
    std::unique_ptr<Project> project;
};

void TestProjectImport::init()
{
    QString error;
    project = Project::create(TestSupport::tempProjectPath(), QStringLiteral("test"), QStringLiteral("en"), &error);
    QVERIFY2(project, qPrintable(error));
}

void TestProjectImport::cleanup()
{
    project.reset();
}

void TestProjectImport::firstImport()
{
    const QByteArray bytes("One line.\n\nAnother line.\n");
    const QString path = writeText(QStringLiteral("letter.txt"), bytes);
    QString error;
    const qint64 versionId = project->addDocument(path, &error);
    QCOMPARE(versionId, 1);
    QVERIFY(error.isEmpty());

    const QList<DocumentInfo> documents = project->documents();
    QCOMPARE(documents.size(), 1);
    QCOMPARE(documents.first().name, QStringLiteral("letter.txt"));
    QCOMPARE(documents.first().format, QStringLiteral("txt"));
    QCOMPARE(documents.first().latestVersionId, versionId);
    QCOMPARE(documents.first().latestVersionNumber, 1);
    QVERIFY(documents.first().created.isValid());

    const QList<VersionInfo> versions = project->versions(documents.first().id);
    QCOMPARE(versions.size(), 1);
    QCOMPARE(versions.first().comment, QStringLiteral("Initial import"));
    QCOMPARE(versions.first().fileName, QStringLiteral("letter.txt"));
    // A first version has nothing to compare with, so its segments all count as new.
    QCOMPARE(countsOf(versions.first()), QStringLiteral("0 same, 0 modified, 2 new, 0 removed"));
    // The file is kept byte for byte, blank line and line ends included.
    QCOMPARE(project->versionContent(versionId), bytes);
    // The version carries a SHA-256 of the whole file, while a segment carries a SHA-1 of its own
    // text without the line end.
    QCOMPARE(project->scalar(QStringLiteral("SELECT sha256 FROM versions WHERE id=?"), {versionId}).toString(),
             QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
    // The index starts at 0, so idx=1 is the second segment.
    QCOMPARE(project->scalar(QStringLiteral("SELECT hash FROM segments WHERE idx=1")).toString(),
             QString::fromLatin1(QCryptographicHash::hash("Another line.", QCryptographicHash::Sha1).toHex()));
    QCOMPARE(project->scalar(QStringLiteral("SELECT COUNT(*) FROM segments WHERE prev_segment_id IS NULL AND "
                                            "change=2 AND location IN ('line 1','line 3')"))
                 .toInt(),
             2);
    // One time text for the whole import.
    QCOMPARE(project->scalar(QStringLiteral("SELECT COUNT(*) FROM documents d JOIN versions v ON v.doc_id=d.id "
                                            "WHERE d.created=v.imported_at"))
                 .toInt(),
             1);
}

// v1 with translations in two languages; v2 edits a line, keeps one, edits a not-translatable one,
// drops one and adds one; v3 is v2 again; v4 edits the first line once more.
void TestProjectImport::carryOver()
{
    const QByteArray v1("The quick brown fox jumps over the lazy dog\n"
                        "Keep this line as it is\n"
                        "Product code ABC-123 alpha model\n"
                        "This line will be removed\n");
    const QByteArray v2("The quick brown fox jumps over the sleepy dog\n"
                        "Keep this line as it is\n"
                        "Product code ABC-124 alpha model\n"
                        "A completely different closing sentence\n");
    const QByteArray v4("The quick brown fox leaps over the sleepy dog\n"
                        "Keep this line as it is\n"
                        "Product code ABC-124 alpha model\n"
                        "A completely different closing sentence\n");

    QString error;
    const qint64 version1 = project->addDocument(writeText(QStringLiteral("doc.txt"), v1), &error);
    QVERIFY2(version1 > 0, qPrintable(error));
    const qint64 document = documentOfVersion(*project, version1);
    // Rows are listed for a language before anything has been translated into it. Only the ids are
    // needed here, and they serve French as well, because segments do not belong to a language.
    const QList<SegmentRow> old = project->segments(document, QStringLiteral("de"));
    QCOMPARE(old.size(), 4);

    // The row is an index into the segments of v1, not a segment id.
    struct Seed
    {
        int row;
        const char* language;
        const char* text;
        Status status;
    };
    // The lines get different statuses in the two languages, so one import shows how each status
    // fares on a changed line, a kept line and a dropped one.
    const Seed seeds[] = {
        {0, "de", "Der schnelle Fuchs", Confirmed},
        {0, "fr", "Le renard rapide", Draft},
        {1, "de", "Diese Zeile bleibt", NeedsReview},
        {1, "fr", "Cette ligne reste", Confirmed},
        {2, "de", "Product code ABC-123 alpha model", NotTranslatable},
        {2, "fr", "Code produit", Untranslated},
        {3, "de", "Diese Zeile geht", Draft},
        {3, "fr", "Cette ligne part", NeedsReview},
    };
    for (const Seed& seed : seeds) {
        QVERIFY(project->setTranslation(old.at(seed.row).id, QLatin1String(seed.language),
                                        QLatin1String(seed.text), seed.status, QStringLiteral("manual")));
    }
    const int historyBefore = project->scalar(QStringLiteral("SELECT COUNT(*) FROM translation_history")).toInt();
    // Each setTranslation() call adds one history row: four lines in two languages make 8.
    QCOMPARE(historyBefore, 8);

    const qint64 version2 =
        project->addVersion(document, writeText(QStringLiteral("doc-v2.txt"), v2), QStringLiteral("second"), &error);
    QVERIFY2(version2 > version1, qPrintable(error));

    const QList<VersionInfo> versions = project->versions(document);
    QCOMPARE(versions.size(), 2);
    // Versions are listed newest first, so first() is the one just imported.
    QCOMPARE(versions.first().id, version2);
    QCOMPARE(versions.first().number, 2);
    QCOMPARE(versions.first().comment, QStringLiteral("second"));
    QCOMPARE(versions.first().fileName, QStringLiteral("doc-v2.txt"));
    QCOMPARE(countsOf(versions.first()), QStringLiteral("1 same, 2 modified, 1 new, 1 removed"));
    // The document keeps the name of its first file, although this version came from doc-v2.txt.
    // Only the version records the new name.
    QCOMPARE(project->documents().first().name, QStringLiteral("doc.txt"));
    QCOMPARE(project->documents().first().latestVersionNumber, 2);

    const QList<SegmentRow> german = project->segments(document, QStringLiteral("de"));
    // On a changed line a confirmed translation keeps its text but drops to NeedsReview. A
    // not-translatable line instead takes over the new source text, here ABC-124, and keeps its
    // status. The unchanged line keeps both, and the new one starts empty.
    QCOMPARE(rowsOf(german), QStringLiteral("line 1|1|2|Der schnelle Fuchs\n"
                                            "line 2|0|2|Diese Zeile bleibt\n"
                                            "line 3|1|4|Product code ABC-124 alpha model\n"
                                            "line 4|2|0|"));
    QCOMPARE(german.at(0).previousSource, QStringLiteral("The quick brown fox jumps over the lazy dog"));
    QCOMPARE(german.at(2).previousSource, QStringLiteral("Product code ABC-123 alpha model"));
    // Only modified lines carry the earlier source. It stays empty for same and new lines.
    QVERIFY(german.at(1).previousSource.isEmpty());
    QVERIFY(german.at(3).previousSource.isEmpty());
    QCOMPARE(rowsOf(project->segments(document, QStringLiteral("fr"))),
             QStringLiteral("line 1|1|2|Le renard rapide\n"
                            "line 2|0|3|Cette ligne reste\n"
                            "line 3|1|0|Code produit\n"
                            "line 4|2|0|"));
    // The change belongs to the segment and not to the language, so Italian shows the same changes
    // with no status or text.
    QCOMPARE(rowsOf(project->segments(document, QStringLiteral("it"))),
             QStringLiteral("line 1|1|0|\nline 2|0|0|\nline 3|1|0|\nline 4|2|0|"));

    // Every copied row carries the import time; history only for the two modified lines.
    QCOMPARE(project->scalar(QStringLiteral("SELECT COUNT(*) FROM translations t JOIN segments s ON s.id=t.segment_id "
                                            "JOIN versions v ON v.id=s.version_id WHERE v.id=? AND "
                                            "t.updated_at=v.imported_at"),
                             {version2})
                 .toInt(),
             6);
    const QList<HistoryEntry> germanLog = project->changeLog(document, QStringLiteral("de"), 500);
    QCOMPARE(germanLog.size(), 6);
    const QString origin = QString::fromLatin1(kCarryOver).arg(1);
    QCOMPARE(germanLog.at(0).origin, origin);
    QCOMPARE(germanLog.at(0).text, QStringLiteral("Product code ABC-124 alpha model"));
    QCOMPARE(germanLog.at(0).status, NotTranslatable);
    QCOMPARE(germanLog.at(0).versionNumber, 2);
    QCOMPARE(germanLog.at(1).origin, origin);
    QCOMPARE(germanLog.at(1).text, QStringLiteral("Der schnelle Fuchs"));
    QCOMPARE(germanLog.at(1).status, NeedsReview);
    // The entry shows the new source, the one the translation now has to be checked against.
    QCOMPARE(germanLog.at(1).source, QStringLiteral("The quick brown fox jumps over the sleepy dog"));
    QCOMPARE(germanLog.at(2).origin, QStringLiteral("manual"));
    QCOMPARE(germanLog.at(2).versionNumber, 1);
    QCOMPARE(project->scalar(QStringLiteral("SELECT COUNT(*) FROM translation_history WHERE origin=?"), {origin})
                 .toInt(),
             4);
    // The untranslated French text is logged as well and keeps its status of 0.
    QCOMPARE(project->scalar(QStringLiteral("SELECT status FROM translation_history WHERE origin=? AND lang='fr' "
                                            "AND text='Code produit'"),
                             {origin})
                 .toInt(),
             0);

    const QList<DiffEntry> diff = project->versionDiff(version2);
    // The diff follows the new version line by line and puts removed lines at the end. Unchanged
    // lines are left out.
    QCOMPARE(diff.size(), 4);
    QCOMPARE(diff.at(0).kind, int(DiffKind::Modified));
    QCOMPARE(diff.at(0).location, QStringLiteral("line 1"));
    QCOMPARE(diff.at(0).oldSource, QStringLiteral("The quick brown fox jumps over the lazy dog"));
    QCOMPARE(diff.at(0).newSource, QStringLiteral("The quick brown fox jumps over the sleepy dog"));
    QCOMPARE(diff.at(1).kind, int(DiffKind::Modified));
    QCOMPARE(diff.at(1).location, QStringLiteral("line 3"));
    QCOMPARE(diff.at(2).kind, int(DiffKind::Added));
    QCOMPARE(diff.at(2).location, QStringLiteral("line 4"));
    QVERIFY(diff.at(2).oldSource.isEmpty());
    QCOMPARE(diff.at(2).newSource, QStringLiteral("A completely different closing sentence"));
    QCOMPARE(diff.at(3).kind, int(DiffKind::Removed));
    QCOMPARE(diff.at(3).location, QStringLiteral("line 4"));
    QCOMPARE(diff.at(3).oldSource, QStringLiteral("This line will be removed"));
    QVERIFY(diff.at(3).newSource.isEmpty());

    // The same file again: all unchanged, statuses as they were, no history.
    const int historyAfterV2 = project->scalar(QStringLiteral("SELECT COUNT(*) FROM translation_history")).toInt();
    const qint64 version3 =
        project->addVersion(document, writeText(QStringLiteral("doc-v3.txt"), v2), QStringLiteral("again"), &error);
    QVERIFY2(version3 > version2, qPrintable(error));
    QCOMPARE(countsOf(project->versions(document).first()), QStringLiteral("4 same, 0 modified, 0 new, 0 removed"));
    QCOMPARE(project->scalar(QStringLiteral("SELECT COUNT(*) FROM translation_history")).toInt(), historyAfterV2);
    // Changes are counted against the version just before, so the modified lines of v2 are now
    // unchanged. NeedsReview stays all the same, since importing the same text again does not
    // settle the review.
    QCOMPARE(rowsOf(project->segments(document, QStringLiteral("de"))),
             QStringLiteral("line 1|0|2|Der schnelle Fuchs\n"
                            "line 2|0|2|Diese Zeile bleibt\n"
                            "line 3|0|4|Product code ABC-124 alpha model\n"
                            "line 4|0|0|"));
    QVERIFY(project->versionDiff(version3).isEmpty());

    // A confirmed translation of v3 edited in v4: the origin names v3.
    const qint64 line1v3 = project->segments(document, QStringLiteral("de")).first().id;
    QVERIFY(project->setTranslation(line1v3, QStringLiteral("de"), QStringLiteral("Der flinke Fuchs"), Confirmed,
                                    QStringLiteral("manual")));
    const qint64 version4 = project->addVersion(document, writeText(QStringLiteral("doc-v4.txt"), v4), QString(), &error);
    QVERIFY2(version4 > version3, qPrintable(error));
    const SegmentRow line1v4 = project->segments(document, QStringLiteral("de")).first();
    QCOMPARE(line1v4.status, NeedsReview);
    QCOMPARE(line1v4.text, QStringLiteral("Der flinke Fuchs"));

    // Starting from the v4 segment, the history goes back through its predecessors to v1. The v3
    // import adds no entry, because the line did not change there.
    const QList<HistoryEntry> chain = project->translationHistory(line1v4.id, QStringLiteral("de"));
    QStringList described;
    for (const HistoryEntry& entry : chain)
        described << QStringLiteral("v%1 %2 %3").arg(entry.versionNumber).arg(entry.origin, entry.text);
    QCOMPARE(described, (QStringList{"v4 " + QString::fromLatin1(kCarryOver).arg(3) + " Der flinke Fuchs",
                                     "v3 manual Der flinke Fuchs",
                                     "v2 " + origin + " Der schnelle Fuchs",
                                     "v1 manual Der schnelle Fuchs"}));
    // An id that belongs to no segment gives an empty history.
    QVERIFY(project->translationHistory(0, QStringLiteral("de")).isEmpty());
}

void TestProjectImport::refused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("expected");

    // format: empty for a new document, "missing" for an unknown document id, else the stored format.
    QTest::newRow("unsupported suffix") << "scan.PDF" << QByteArray("%PDF-1.4") << "" << "Unsupported file type: PDF";
    // The message repeats the suffix as it was written, capitals included, and ends after the
    // colon when there is none.
    QTest::newRow("no suffix") << "README" << QByteArray("text") << "" << "Unsupported file type: ";
    // Lines holding only white space give no segments, so this file is refused just like an empty
    // one.
    QTest::newRow("no translatable text") << "blank.txt" << QByteArray(" \n\t\n") << ""
                                          << "The document contains no translatable text.";
    QTest::newRow("empty file") << "empty.txt" << QByteArray() << ""
                                << "The document contains no translatable text.";
    // The text file itself would import. It is refused because its format differs from the one
    // stored for the document.
    QTest::newRow("another format for a new version")
        << "next.txt" << QByteArray("text") << "odt"
        << "The new version must have the same file type as the document (odt).";
    // An unknown id has no stored format, which leaves the parentheses in the message empty.
    QTest::newRow("unknown document") << "next.txt" << QByteArray("text") << "missing"
                                      << "The new version must have the same file type as the document ().";

    // %1 is the path of the refused file.
    const QString notUtf8 = QStringLiteral("The file %1 is not UTF-8 text: line %2 holds bytes that are not UTF-8. "
                                           "Save it as UTF-8 and import it again.");
    // The two-argument arg() fills both places in one step, so the "%1" put in stays a placeholder
    // for the path. The length is given because the bytes contain zeros, which would otherwise end
    // the literal early.
    QTest::newRow("UTF-16 little endian") << "notepad.txt" << QByteArray("\xFF\xFEH\0i\0\r\0\n\0", 10) << ""
                                          << notUtf8.arg(QLatin1String("%1"), QLatin1String("1"));
    QTest::newRow("UTF-16 big endian") << "mac.txt" << QByteArray("\xFE\xFF\0H\0i", 6) << ""
                                       << notUtf8.arg(QLatin1String("%1"), QLatin1String("1"));
    // In Latin-1, E9 is a letter. In UTF-8 it opens a three-byte sequence, and the space after it
    // cannot continue one. It stands on the second line, which the message must name.
    QTest::newRow("Latin-1") << "latin1.txt" << QByteArray("Menu\nCaf\xE9 cr\xE8me\n") << ""
                             << notUtf8.arg(QLatin1String("%1"), QLatin1String("2"));
    QTest::newRow("sequence cut short at the end") << "cut.txt" << QByteArray("One\r\nTwo\r\nna\xC3\xAF\xE2\x82") << ""
                                                   << notUtf8.arg(QLatin1String("%1"), QLatin1String("3"));
    // C0 AF spells a slash in two bytes. UTF-8 allows only the shortest form, so this is invalid
    // even though it could be decoded.
    QTest::newRow("overlong slash") << "overlong.txt" << QByteArray("..\xC0\xAF..") << ""
                                    << notUtf8.arg(QLatin1String("%1"), QLatin1String("1"));
    QTest::newRow("encoded surrogate") << "cesu.txt" << QByteArray("a\n\n\xED\xA0\xBD\xED\xB8\x80") << ""
                                       << notUtf8.arg(QLatin1String("%1"), QLatin1String("3"));
    // The same check applies when the file comes in as a new version of a text document.
    QTest::newRow("Latin-1 as a new version") << "next.txt" << QByteArray("Caf\xE9") << "txt"
                                              << notUtf8.arg(QLatin1String("%1"), QLatin1String("1"));
}

void TestProjectImport::refused()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, format);
    QFETCH(QString, expected);

    QString error;
    // A document is imported first, so the rows for new versions have something to attach to and
    // the counts do not start at zero.
    const qint64 version = project->addDocument(writeText(QStringLiteral("first.txt"), "Line"), &error);
    QVERIFY2(version > 0, qPrintable(error));
    qint64 document = documentOfVersion(*project, version);
    // With a single document in the project, 4711 names none. For the other rows the stored format
    // is overwritten, and the update needs no condition for the same reason.
    if (format == QLatin1String("missing"))
        document = 4711;
    else if (!format.isEmpty())
        QVERIFY(project->run(QStringLiteral("UPDATE documents SET format=?"), {format}));
    // Taken after the set-up, so that any difference at the end comes from the refused import
    // alone.
    const QString before = tableCounts(*project);

    const QString path = writeText(name, bytes);
    const qint64 result = format.isEmpty() ? project->addDocument(path, &error)
                                           : project->addVersion(document, path, QStringLiteral("c"), &error);
    QCOMPARE(result, -1);
    // The path is filled in only where there is a place for it, because arg() logs a warning for a
    // text without a placeholder.
    QCOMPARE(error, expected.contains(QLatin1String("%1")) ? expected.arg(path) : expected);
    QCOMPARE(tableCounts(*project), before);
}

void TestProjectImport::unreadable()
{
    const QString before = tableCounts(*project);
    const QString missing = TestSupport::tempFolder() + QStringLiteral("/missing.txt");
    QString error;
    QCOMPARE(project->addDocument(missing, &error), -1);
    QVERIFY2(error.startsWith(QStringLiteral("Cannot read %1: ").arg(missing)), qPrintable(error));
    // The reason comes after the colon. Its wording can differ between systems, so only its
    // presence is checked.
    QVERIFY(error.size() > QStringLiteral("Cannot read %1: ").arg(missing).size());
    QCOMPARE(tableCounts(*project), before);
}

// UTF-8 in all its forms is text, also with a byte-order mark, NUL bytes and noncharacters.
void TestProjectImport::utf8Accepted_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("sources");

    // The literal is split in two because C is a hex digit and would otherwise be read as part of
    // the escape before it. The mark and the carriage return do not reach the source text, but the
    // stored file keeps both.
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF" "Caf\xC3\xA9\r\n") << QStringList{"Café"};
    // The lengths are spelled out so that the zero byte is part of the data and does not end it.
    QTest::newRow("NUL bytes") << QByteArray("a\0b\n", 4) << QStringList{QString::fromUtf8("a\0b", 3)};
    QTest::newRow("four-byte character and noncharacter")
        << QByteArray("\xF0\x9F\x98\x80 \xEF\xB7\x90") << QStringList{QStringLiteral("\U0001F600 \uFDD0")};
}

void TestProjectImport::utf8Accepted()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, sources);

    QString error;
    const qint64 version = project->addDocument(writeText(QStringLiteral("utf8.txt"), bytes), &error);
    QVERIFY2(version > 0, qPrintable(error));
    QStringList stored;
    for (const SegmentRow& row : project->segments(documentOfVersion(*project, version), QStringLiteral("de")))
        stored << row.source;
    // Comparing the whole list also shows that each file gave a single segment.
    QCOMPARE(stored, sources);
    QCOMPARE(project->versionContent(version), bytes);
}

// A project may hold a plain-text file from before UTF-8 was required. Its export goes on working:
// the lines nobody translated keep their bytes, a translated line is written as UTF-8.
void TestProjectImport::storedNonUtf8TextStillExports()
{
    QString error;
    // As an older import stored it: the file's bytes, and U+FFFD in the sources for each byte
    // that is not UTF-8.
    const qint64 version =
        project->addDocument(writeText(QStringLiteral("old.txt"), "Caf\xEF\xBF\xBD\nna\xEF\xBF\xBDve\n"), &error);
    QVERIFY2(version > 0, qPrintable(error));
    // The import would refuse these bytes, so a valid file is imported first and its stored
    // content is exchanged afterwards. The line structure stays the same, which lets the segments
    // still fit the content.
    QVERIFY(project->run(QStringLiteral("UPDATE versions SET content=?"), {QByteArray("Caf\xE9\nna\xEFve\n")}));
    const qint64 document = documentOfVersion(*project, version);
    QVERIFY(project->addTarget(document, QStringLiteral("de")));
    const QList<SegmentRow> rows = project->segments(document, QStringLiteral("de"));
    QCOMPARE(rows.size(), 2);
    // Only the second line is translated, and only as a draft, which is enough for it to be
    // exported.
    QVERIFY(project->setTranslation(rows.at(1).id, QStringLiteral("de"), QStringLiteral("naïv"), Draft,
                                    QStringLiteral("manual")));

    const QString output = TestSupport::tempFolder() + QStringLiteral("/old.de.txt");
    QVERIFY2(project->exportDocument(document, QStringLiteral("de"), output, &error), qPrintable(error));
    // The first line keeps its single byte E9, while the translated line is written with C3 AF for
    // the same kind of letter. The output therefore mixes two encodings.
    QCOMPARE(TestSupport::readFile(output), QByteArray("Caf\xE9\nna\xC3\xAFv\n"));
}

// Plain text has a limit of its own, far below what the store could hold: every line can be a
// segment, and each costs hundreds of bytes of memory while it is imported and exported.
void TestProjectImport::plainTextAtItsLimit()
{
    // 1,499,999 letters and a line feed make exactly 1,500,000 bytes, the largest text accepted.
    // The row "text just over its own limit" below covers one byte more.
    const QByteArray bytes = QByteArray(1499999, 'a') + '\n';
    QString error;
    const qint64 version = project->addDocument(writeText(QStringLiteral("limit.txt"), bytes), &error);
    QVERIFY2(version > 0, qPrintable(error));
    QCOMPARE(project->versionContent(version).size(), qint64(1500000));
}

// Files the store cannot hold are refused before they are read: the file's bytes are one value,
// which SQLite caps at 1,000,000,000 bytes, and a package's XML parts must fit in memory as a DOM.
// The large files are sparse: they take no room on disk.
void TestProjectImport::refusedWhatCannotBeHeld_data()
{
    QTest::addColumn<QString>("name");
    // Zero means that the given bytes are the whole file. Any other value stretches the file to
    // that size.
    QTest::addColumn<qint64>("sparseSize");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");
    const QString tooLarge = QStringLiteral("The file %1 is too large to import (more than 1,000,000,000 bytes).");
    const QString tooLargeText =
        QStringLiteral("The file %1 is too large to import (plain text: more than 1,500,000 bytes).");
    QTest::newRow("package over the limit") << "big.docx" << qint64(1000000001) << QByteArray() << tooLarge;
    // Over both limits, a text file is still refused with the message for plain text, so its own
    // limit decides.
    QTest::newRow("text over the limit") << "big.txt" << qint64(1000000001) << QByteArray() << tooLargeText;
    QTest::newRow("text just over its own limit") << "big.txt" << qint64(1500001) << QByteArray() << tooLargeText;
    // The limit for text must be found without regard to the case of the suffix, or this file
    // would pass as something else.
    QTest::newRow("text suffix in capitals") << "BIG.TXT" << qint64(1500001) << QByteArray() << tooLargeText;
    // Packages keep the store's limit: this one is read and found to be no package.
    QTest::newRow("package over the plain-text limit") << "big.docx" << qint64(1500001) << QByteArray()
                                                       << "The file is not a valid ZIP container.";
    // Read whole and handed to the handler, which finds no archive in the zeros.
    QTest::newRow("package at the limit") << "big.docx" << qint64(1000000000) << QByteArray()
                                          << "The file is not a valid ZIP container.";
    const QByteArray document = "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                                "<w:body><w:p><w:r><w:t>Text</w:t></w:r></w:p>";
    // The padding alone fills 16 MiB, so the markup around it takes the part over the cap.
    const QByteArray huge = document + QByteArray(16 * 1024 * 1024, ' ') + "</w:body></w:document>";
    QTest::newRow("package with over 16 MiB of XML")
        << "huge.docx" << qint64(0) << ZipArchive::write({{QStringLiteral("word/document.xml"), huge}})
        << "The document is too large: its text parts hold more than 16 MiB of XML.";
}

void TestProjectImport::refusedWhatCannotBeHeld()
{
    QFETCH(QString, name);
    QFETCH(qint64, sparseSize);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    const QString path = writeText(name, bytes);
    if (sparseSize > 0) {
        QFile file(path);
        // Growing the file leaves a gap that reads as zeros and, on file systems with sparse
        // files, takes no space.
        QVERIFY(file.resize(sparseSize));
    }
    const QString before = tableCounts(*project);
    QString error;
    QCOMPARE(project->addDocument(path, &error), -1);
    QCOMPARE(error, expected.contains(QLatin1String("%1")) ? expected.arg(path) : expected);
    QCOMPARE(tableCounts(*project), before);
    // Removed at once and not left for the end of the run, since the file counts as up to 1 GB.
    QFile::remove(path);
}

// The parts parsed into a DOM may hold 16 MiB of XML: a Word package whose document part holds
// exactly that imports, one with a byte more is refused before anything is parsed or written.
void TestProjectImport::parsedXmlCap_data()
{
    QTest::addColumn<qint64>("partSize");
    QTest::addColumn<QString>("expected");
    // This is 16,777,216 bytes, counted as the size of the unpacked part and not of the package on
    // disk.
    const qint64 cap = qint64(16) * 1024 * 1024;
    QTest::newRow("at the cap") << cap << QString();
    QTest::newRow("a byte over the cap")
        << cap + 1 << QStringLiteral("The document is too large: its text parts hold more than 16 MiB of XML.");
}

void TestProjectImport::parsedXmlCap()
{
    QFETCH(qint64, partSize);
    QFETCH(QString, expected);
    const QByteArray head = "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                            "<w:body><w:p><w:r><w:t>Text</w:t></w:r></w:p>";
    const QByteArray tail = "</w:body></w:document>";
    // Spaces between the last paragraph and the end of the body fill the part up to the wanted
    // size without adding text to import.
    const QByteArray part = head + QByteArray(partSize - head.size() - tail.size(), ' ') + tail;
    // Guards the arithmetic above, since a part one byte off would test the wrong side of the cap.
    QCOMPARE(part.size(), partSize);
    const QString path =
        writeText(QStringLiteral("cap.docx"), ZipArchive::write({{QStringLiteral("word/document.xml"), part}}));
    const QString before = tableCounts(*project);

    QString error;
    const qint64 version = project->addDocument(path, &error);
    // Removed before the checks, so that a failing one cannot leave the file behind.
    QFile::remove(path);
    // An empty message marks the row that must import. Its only segment is the one word, so the
    // padding gave none.
    if (expected.isEmpty()) {
        QVERIFY2(version > 0, qPrintable(error));
        const QList<SegmentRow> rows = project->segments(project->documents().constFirst().id, QString());
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.constFirst().source, QStringLiteral("Text"));
        return;
    }
    QCOMPARE(version, qint64(-1));
    QCOMPARE(error, expected);
    QCOMPARE(tableCounts(*project), before);
}

void TestProjectImport::failureMidwayRollsBack_data()
{
    // The timing, table and condition of a trigger that makes the matching insert fail. Each row
    // stops the import at a different point.
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<bool>("newDocument");

    // The index starts at 0, so two segments of the new document go in before the third is
    // refused.
    QTest::newRow("new document, third segment")
        << "BEFORE INSERT ON segments WHEN NEW.idx=2" << true;
    QTest::newRow("new version, version row") << "BEFORE INSERT ON versions WHEN NEW.number=2" << false;
    QTest::newRow("new version, copied translation") << "BEFORE INSERT ON translations WHEN NEW.lang='fr'" << false;
    QTest::newRow("new version, carry-over history") << "BEFORE INSERT ON translation_history" << false;
}

void TestProjectImport::failureMidwayRollsBack()
{
    QFETCH(QString, trigger);
    QFETCH(bool, newDocument);

    const QByteArray v1("alpha beta gamma delta\nsecond line here\nthird line\n");
    const QByteArray v2("alpha beta gamma epsilon\nsecond line here\nthird line\n");
    QString error;
    const qint64 version1 = project->addDocument(writeText(QStringLiteral("doc.txt"), v1), &error);
    QVERIFY2(version1 > 0, qPrintable(error));
    const qint64 document = documentOfVersion(*project, version1);
    const QList<SegmentRow> rows = project->segments(document, QStringLiteral("de"));
    QVERIFY(project->setTranslation(rows.at(0).id, QStringLiteral("de"), QStringLiteral("eins"), Confirmed,
                                    QStringLiteral("manual")));
    // The French rows give the trigger on lang='fr' something to refuse, on a modified line and on
    // an unchanged one.
    QVERIFY(project->setTranslation(rows.at(0).id, QStringLiteral("fr"), QStringLiteral("un"), Draft,
                                    QStringLiteral("manual")));
    QVERIFY(project->setTranslation(rows.at(1).id, QStringLiteral("fr"), QStringLiteral("deux"), Draft,
                                    QStringLiteral("manual")));
    const QString before = tableCounts(*project);

    // A trigger created over a second connection becomes part of the database file, so it also
    // fires for the inserts of the project.
    SideConnection side(project->path);
    QVERIFY2(side.refuse(trigger), qPrintable(side.lastError));

    const QString path = writeText(QStringLiteral("doc-next.txt"), newDocument ? v1 : v2);
    const qint64 result = newDocument ? project->addDocument(path, &error)
                                      : project->addVersion(document, path, QStringLiteral("next"), &error);
    QCOMPARE(result, -1);
    // The message raised by the trigger must reach the caller, which also proves that the import
    // failed at the intended place.
    QVERIFY2(error.contains(QStringLiteral("refused by test")), qPrintable(error));
    QCOMPARE(tableCounts(*project), before);
    // For the new-document row, this shows that the document inserted before the failure is gone
    // again.
    QCOMPARE(project->documents().size(), 1);

    // Nothing is left open or used up: the same import goes through once the trigger is gone.
    QVERIFY2(side.run(QStringLiteral("DROP TRIGGER refuse")), qPrintable(side.lastError));
    QVERIFY(project->addVersion(document, writeText(QStringLiteral("doc-v2.txt"), v2), QString(), &error) > 0);
    // The refused attempt did not use up a number, so the version imported now is number 2.
    QCOMPARE(project->versions(document).first().number, 2);
}

// A reader on another connection keeps the commit from getting its lock.
void TestProjectImport::failedCommitRollsBack()
{
    // The commit has to wait for a lock that is not released while it waits, so a wait of 50 ms
    // keeps the test short.
    QVERIFY(project->run(QStringLiteral("PRAGMA busy_timeout=50")));
    const QString before = tableCounts(*project);
    {
        SideConnection side(project->path);
        QSqlDatabase reader = QSqlDatabase::database(side.name);
        QVERIFY(reader.transaction());
        QSqlQuery hold(reader);
        QVERIFY(hold.exec(QStringLiteral("SELECT COUNT(*) FROM meta")));
        // Stepping to a row makes the reader really hold its lock. Beginning a transaction alone
        // does not take one in SQLite by default.
        QVERIFY(hold.next());

        QString error;
        QCOMPARE(project->addDocument(writeText(QStringLiteral("doc.txt"), "Some text"), &error), -1);
        QVERIFY(!error.isEmpty());
        // The query is finished before the rollback, so that no active statement holds on to the
        // lock.
        hold.finish();
        reader.rollback();
    }
    QCOMPARE(tableCounts(*project), before);
    QString error;
    // The same project object imports the same text once the reader is gone, so the failed commit
    // left no transaction open.
    QVERIFY2(project->addDocument(writeText(QStringLiteral("doc.txt"), "Some text"), &error) > 0, qPrintable(error));
}

// An import brings its own transaction and cannot be undone inside somebody else's.
void TestProjectImport::refusedInsideBatch()
{
    const QString before = tableCounts(*project);
    QVERIFY(project->beginBatch());
    QString error;
    QCOMPARE(project->addDocument(writeText(QStringLiteral("doc.txt"), "Some text"), &error), -1);
    QVERIFY(!error.isEmpty());
    // The batch can still be ended normally, so the refused import neither closed nor rolled back
    // the transaction of its caller.
    QVERIFY(project->endBatch());
    QCOMPARE(tableCounts(*project), before);
}

MARLOVEX_TEST_MAIN(TestProjectImport)
#include "tst_projectimport.moc"

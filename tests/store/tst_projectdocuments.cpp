/*
 * Drives a real Project against a temporary database and checks how documents, versions, target
 * languages and exports behave, with most weight on what must stay untouched when something fails.
 * A test usually imports bytes through the import helper, stores translations on the resulting
 * segments, calls the operation under test, and then compares returned values, table counts or
 * file bytes. The shared project is rebuilt around every test and data row, so rows and ids never
 * carry over. Where the project's own interface cannot produce a state, raw SQL or a second
 * connection to the same file sets it up before the call.
 */
#include "Project.h"
#include "TranslationMemory.h"

#include "FileSizeLimit.h"
#include "SideConnection.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

using namespace Marlovex;
using TestSupport::SideConnection;

// Qt Test runs the private slots as tests, apart from init, cleanup and the _data functions, which
// it calls around them or to supply rows. The helpers sit under plain private so that they are not
// run as tests.
class TestProjectDocuments : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void documentsAndVersions();
    void targets();
    void removeTargetIsAllOrNothing();
    void removeDocument();
    void exportDocument();
    void exportFailures_data();
    void exportFailures();
    void exportFailsWhenTranslationsCannotBeRead();
    void exportOnFullDiskKeepsExistingFile_data();
    void exportOnFullDiskKeepsExistingFile();
    void exportRefusesTheProjectFile_data();
    void exportRefusesTheProjectFile();
    void exportRefusesTheGlobalMemoryFile();

private:
    // The default of -1 means a new document; an id from an earlier call adds a version to that
    // document. A failed import gives -1.
    qint64 import(const QByteArray& bytes, qint64 document = -1);
    int count(const QString& statement, const QList<QVariant>& values = {}) const
    {
        return project->scalar(statement, values).toInt();
    }

    // Open from init until cleanup. Its path member lets a test open a second connection to the
    // same database or aim an export at that file.
    std::unique_ptr<Project> project;
};

// Runs before each test function and each data row. A failed check here keeps the test itself from
// running, so the tests use project without testing it for null.
void TestProjectDocuments::init()
{
    QString error;
    project = Project::create(TestSupport::tempProjectPath(), QStringLiteral("test"), QStringLiteral("en"), &error);
    QVERIFY2(project, qPrintable(error));
}

// Also runs after a test that a failed check ended early, so the old project is gone before init
// creates the next one.
void TestProjectDocuments::cleanup()
{
    project.reset();
}

// Imports the bytes as a new document or a new version; returns the document id.
qint64 TestProjectDocuments::import(const QByteArray& bytes, qint64 document)
{
    // Each call of tempFolder gives a different folder, so importing twice does not overwrite the
    // earlier doc.txt. exportDocument relies on this too, when it expects its output folder to
    // hold nothing but the export.
    const QString path = TestSupport::tempFolder() + QStringLiteral("/doc.txt");
    TestSupport::writeFile(path, bytes);
    QString error;
    // Both calls return a version id, not a document id, and a negative value on failure. That is
    // why the document id is looked up from the versions row at the end.
    const qint64 version = document < 0 ? project->addDocument(path, &error)
                                        : project->addVersion(document, path, QStringLiteral("next"), &error);
    if (version < 0) {
        qWarning() << error;
        return -1;
    }
    return project->scalar(QStringLiteral("SELECT doc_id FROM versions WHERE id=?"), {version}).toLongLong();
}

void TestProjectDocuments::documentsAndVersions()
{
    // This row has no version. The list below must leave it out: two rows are then in the
    // documents table, but documents() returns one.
    QVERIFY(project->run(QStringLiteral("INSERT INTO documents(name,format,created) VALUES('bare.txt','txt','')")));
    const qint64 document = import("one\n");
    QVERIFY(document > 0);
    // A new version keeps the document's id, so importing with an id must hand the same id back.
    QCOMPARE(import("one\ntwo\n", document), document);
    QCOMPARE(import("one\ntwo\nthree\n", document), document);

    const QList<DocumentInfo> documents = project->documents();
    QCOMPARE(documents.size(), 1);
    QCOMPARE(documents.first().id, document);
    QCOMPARE(documents.first().latestVersionNumber, 3);

    const QList<VersionInfo> versions = project->versions(document);
    QCOMPARE(versions.size(), 3);
    // Versions come newest first: index 0 is number 3 and index 2 is number 1. The content and
    // diff checks below depend on this order.
    QCOMPARE(versions.at(0).number, 3);
    QCOMPARE(versions.at(1).number, 2);
    QCOMPARE(versions.at(2).number, 1);
    QCOMPARE(versions.at(0).id, documents.first().latestVersionId);
    QCOMPARE(versions.at(0).docId, document);
    QCOMPARE(project->versionContent(versions.at(2).id), QByteArray("one\n"));
    // An id that matches no version gives empty content.
    QVERIFY(project->versionContent(4711).isEmpty());

    // Version 1 reports every segment as added; version 3 only the added line.
    QCOMPARE(project->versionDiff(versions.at(2).id).size(), 1);
    // The comparison is with the version just before, so "one" and "two", which version 2 already
    // had, are not reported and "three" is the single entry.
    const QList<DiffEntry> diff = project->versionDiff(versions.at(0).id);
    QCOMPARE(diff.size(), 1);
    QCOMPARE(diff.first().kind, int(DiffKind::Added));
    QCOMPARE(diff.first().newSource, QStringLiteral("three"));
}

void TestProjectDocuments::targets()
{
    const qint64 document = import("one\n");
    // French is added first and German twice, yet the list must read de, fr: it is sorted, and
    // adding a language again succeeds without a second entry.
    QVERIFY(project->addTarget(document, QStringLiteral("fr")));
    QVERIFY(project->addTarget(document, QStringLiteral("de")));
    QVERIFY(project->addTarget(document, QStringLiteral("de")));
    QCOMPARE(project->targetLanguages(document), (QStringList{"de", "fr"}));
    QVERIFY(project->targetLanguages(4711).isEmpty());
}

void TestProjectDocuments::removeTargetIsAllOrNothing()
{
    // Two segments: the first is translated and then reworded in version 2, the second keeps its
    // text and gets a translation only in version 2. This gives both versions rows that a removal
    // has to find.
    const qint64 document = import("one two three four\nsecond line\n");
    const QList<SegmentRow> v1 = project->segments(document, QStringLiteral("de"));
    for (const char* language : {"de", "fr"}) {
        QVERIFY(project->addTarget(document, QLatin1String(language)));
        QVERIFY(project->setTranslation(v1.at(0).id, QLatin1String(language), QStringLiteral("eins"), Confirmed,
                                        QStringLiteral("manual")));
        // Inserted with plain SQL, because the test needs just a row per language to count; the
        // data is not a real image.
        QVERIFY(project->run(QStringLiteral("INSERT INTO image_translations(doc_id,lang,orig_hash,data) "
                                            "VALUES(?,?,'abc','png')"),
                             {document, QLatin1String(language)}));
    }
    QCOMPARE(import("one two three five\nsecond line\n", document), document);
    const QList<SegmentRow> v2 = project->segments(document, QStringLiteral("de"));
    QVERIFY(project->setTranslation(v2.at(1).id, QStringLiteral("de"), QStringLiteral("zwei"), Draft,
                                    QStringLiteral("manual")));
    // Translations, history rows, image replacements and target rows of one language.
    const auto perLanguage = [this](const QString& language) {
        return project
            ->scalar(QStringLiteral("SELECT (SELECT COUNT(*) FROM translations WHERE lang=?) || ' ' || "
                                    "(SELECT COUNT(*) FROM translation_history WHERE lang=?) || ' ' || "
                                    "(SELECT COUNT(*) FROM image_translations WHERE lang=?) || ' ' || "
                                    "(SELECT COUNT(*) FROM targets WHERE lang=?)"),
                     {language, language, language, language})
            .toString();
    };
    // German has three translations: the confirmed one in version 1, the one the import carried
    // over to the reworded line of version 2, and the draft "zwei". French lacks the draft, hence
    // 2. History grows by one row with each, and both languages have one image row and one target
    // row.
    QCOMPARE(perLanguage(QStringLiteral("de")), QStringLiteral("3 3 1 1"));
    QCOMPARE(perLanguage(QStringLiteral("fr")), QStringLiteral("2 2 1 1"));
    // One memory entry for each confirmed translation, German and French; the draft adds none.
    const int memory = count(QStringLiteral("SELECT COUNT(*) FROM tm"));
    QCOMPARE(memory, 2);

    {
        // The trigger lives in the database file, so the project's own connection runs into it as
        // well. RAISE(ABORT) undoes only the statement that failed; rows deleted by earlier
        // statements come back only if the whole removal is rolled back. Unchanged counts
        // therefore show that it runs as one transaction.
        SideConnection side(project->path);
        QVERIFY(side.run(QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON targets BEGIN "
                                        "SELECT RAISE(ABORT, 'refused by test'); END")));
        QVERIFY(!project->removeTarget(document, QStringLiteral("de")));
        QCOMPARE(perLanguage(QStringLiteral("de")), QStringLiteral("3 3 1 1"));
        // Must go before the next removal, which would otherwise be refused too.
        QVERIFY(side.run(QStringLiteral("DROP TRIGGER refuse")));
    }

    QVERIFY(project->removeTarget(document, QStringLiteral("de")));
    QCOMPARE(perLanguage(QStringLiteral("de")), QStringLiteral("0 0 0 0"));
    QCOMPARE(perLanguage(QStringLiteral("fr")), QStringLiteral("2 2 1 1"));
    // Memory entries outlive the target language they came from, and the French counts above show
    // that other languages are left alone.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM tm")), memory);
}

void TestProjectDocuments::removeDocument()
{
    // Two documents, so the checks can tell removing one from emptying the tables.
    const qint64 kept = import("kept\n");
    const qint64 removed = import("gone\n");
    const qint64 segment = project->segments(removed, QStringLiteral("de")).first().id;
    QVERIFY(project->addTarget(removed, QStringLiteral("de")));
    QVERIFY(project->setTranslation(segment, QStringLiteral("de"), QStringLiteral("weg"), Confirmed,
                                    QStringLiteral("manual")));
    // Glossary entries belong to no document, so this one must survive the removal.
    QVERIFY(project->run(QStringLiteral("INSERT INTO glossary(tgt_lang,term,translation) VALUES('de','a','b')")));

    QVERIFY(project->removeDocument(removed));
    QCOMPARE(project->documents().size(), 1);
    QCOMPARE(project->documents().first().id, kept);
    // Only the removed document had rows in these tables, so they must end up empty, including the
    // rows that hang on its segments.
    for (const char* table : {"translations", "translation_history", "targets"})
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table)), 0);
    // The one segment left is "kept"; the memory entry from the confirmed "weg" stays although its
    // document is gone.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM segments")), 1);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM tm")), 1);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM glossary")), 1);
}

void TestProjectDocuments::exportDocument()
{
    const QByteArray source("  Alpha one\r\n"
                            "Beta two\r\n"
                            "\tGamma three  \r\n"
                            "Delta four\r\n"
                            "caf\xE9 five\r\n"
                            "Epsilon six\r\n");
    // The Latin-1 line is stored as a file from before plain text had to be UTF-8 (the import
    // refuses it now), with the source that import read from it (U+FFFD for the byte): the export
    // still writes it back byte for byte.
    const qint64 document = import(QByteArray(source).replace("caf\xE9", "caf\xEF\xBF\xBD"));
    // Only the stored bytes change. The segments keep the text from the import, which is also how
    // the Latin-1 line reads, so the export finds that file and segments still agree.
    QVERIFY(project->run(QStringLiteral("UPDATE versions SET content=? WHERE doc_id=?"), {source, document}));
    const qint64 other = import("Other document\n");
    const QList<SegmentRow> rows = project->segments(document, QStringLiteral("de"));
    QCOMPARE(rows.size(), 6);
    // Rows 3 and 4 are left out on purpose and must come out as their source. Row 0 has a text,
    // but NotTranslatable makes the export ignore it and write "Alpha one". Draft, NeedsReview and
    // Confirmed are all exported.
    const struct {
        int row;
        const char* text;
        Status status;
    } stored[] = {
        {0, "Nicht exportieren", NotTranslatable},
        {1, "Beta zwei", Draft},
        {2, "Gamma drei", NeedsReview},
        {5, "Epsilon sechs", Confirmed},
    };
    for (const auto& translation : stored) {
        QVERIFY(project->setTranslation(rows.at(translation.row).id, QStringLiteral("de"),
                                        QLatin1String(translation.text), translation.status, QStringLiteral("manual")));
    }
    // A replacement image stored for another document and one for this plain-text document: there
    // is no image in a text file, so nothing changes.
    QVERIFY(project->run(QStringLiteral("INSERT INTO image_translations(doc_id,lang,orig_hash,ext,data) VALUES"
                                        "(?,'de','abc','png','png'),(?,'de','abc','png','png')"),
                         {other, document}));

    const QString output = TestSupport::tempFolder() + QStringLiteral("/doc.de.txt");
    // The export has to replace an existing file, not append to it or refuse.
    QVERIFY(TestSupport::writeFile(output, "an older export"));
    QString error;
    QVERIFY2(project->exportDocument(document, QStringLiteral("de"), output, &error), qPrintable(error));
    // Spaces, tabs and CRLF around a segment come from the stored file, not from the translation:
    // "\tGamma three  \r\n" with "Gamma drei" becomes "\tGamma drei  \r\n".
    QCOMPARE(TestSupport::readFile(output), QByteArray("  Alpha one\r\n"
                                                       "Beta zwei\r\n"
                                                       "\tGamma drei  \r\n"
                                                       "Delta four\r\n"
                                                       "caf\xE9 five\r\n"
                                                       "Epsilon sechs\r\n"));
    QCOMPARE(QDir(QFileInfo(output).path()).entryList(QDir::Files), QStringList{"doc.de.txt"});

    // A language without translations gives the source file back.
    QVERIFY(project->exportDocument(document, QStringLiteral("fr"), output, &error));
    QCOMPARE(TestSupport::readFile(output), source);
}

// The format column holds more than formats. "no document", "no version", "lone cr" and "changed
// source" each select a special setup in the test, an empty string leaves the document as
// imported, and other text is written to documents.format.
void TestProjectDocuments::exportFailures_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("expected");

    // target: "file" an existing file, "below file" a path under a regular file, "missing folder",
    // "folder" an existing folder; expected: the exact error, or empty for the file's own text.
    QTest::newRow("unknown format") << "xyz" << "file" << "Unknown document format 'xyz'.";
    QTest::newRow("unknown document") << "no document" << "file" << "Unknown document format ''.";
    QTest::newRow("no stored version") << "no version" << "file" << "The document has no stored version.";
    // A project made before the handler read old Mac line ends as lines holds one segment for such a
    // file; its translation must not land on the first line while the others keep their source.
    QTest::newRow("stored file reads as more segments")
        << "lone cr" << "file"
        << "The stored file of this document reads as 3 segments, but the project holds 1; add the file "
           "again as a new version to export it.";
    // A project made by an earlier release of a handler holds the segments as that release read
    // them; translations written into the file as it reads now would land on other text.
    QTest::newRow("stored segment reads otherwise")
        << "changed source" << "file"
        << "The stored file of this document no longer reads as the segments the project holds (segment 1 "
           "differs); add the file again as a new version to export it.";
    QTest::newRow("below a regular file") << "" << "below file" << "";
    QTest::newRow("missing folder") << "" << "missing folder" << "";
    QTest::newRow("existing folder") << "" << "folder" << "";
}

void TestProjectDocuments::exportFailures()
{
    QFETCH(QString, format);
    QFETCH(QString, target);
    QFETCH(QString, expected);

    // The draft gives every case something to export, so a failure cannot be put down to missing
    // translations. The id may be replaced below by one that does not exist.
    qint64 document = import("Line one\n");
    QVERIFY(project->setTranslation(project->segments(document, QStringLiteral("de")).first().id,
                                    QStringLiteral("de"), QStringLiteral("Zeile eins"), Draft,
                                    QStringLiteral("manual")));
    if (format == QLatin1String("no document")) {
        document = 4711;
    } else if (format == QLatin1String("no version")) {
        // With the versions gone the document row remains, so its format is still known and the
        // export gets as far as looking for a stored version.
        QVERIFY(project->run(QStringLiteral("DELETE FROM versions")));
        // An earlier failure must not stand in for the reason.
        QVERIFY(!project->run(QStringLiteral("SELECT nothing FROM nowhere")));
    }
    else if (format == QLatin1String("lone cr"))
        QVERIFY(project->run(QStringLiteral("UPDATE versions SET content=?"),
                             {QByteArray("Line one\rLine two\rLine three\r")}));
    else if (format == QLatin1String("changed source"))
        QVERIFY(SideConnection(project->path).run(QStringLiteral("UPDATE segments SET source='Line <1>one</1>'")));
    else if (!format.isEmpty())
        QVERIFY(project->run(QStringLiteral("UPDATE documents SET format=?"), {format}));

    // A new folder holding only what the case puts there, which lets the listing below be compared
    // exactly.
    const QString folder = TestSupport::tempFolder();
    QString output = folder + QStringLiteral("/out.txt");
    if (target == QLatin1String("file")) {
        QVERIFY(TestSupport::writeFile(output, "keep me"));
    } else if (target == QLatin1String("below file")) {
        QVERIFY(TestSupport::writeFile(output, "keep me"));
        // The parent of this path is now the regular file out.txt, so no file can be created
        // there.
        output += QStringLiteral("/doc.de.txt");
    } else if (target == QLatin1String("missing folder")) {
        output = folder + QStringLiteral("/missing/doc.de.txt");
    } else {
        QVERIFY(QDir(folder).mkdir(QStringLiteral("out.txt")));
    }
    // Taken after the setup and with hidden entries, so a temporary file left by a failed export
    // would show up as a difference, as would a newly created "missing" folder.
    const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);

    QString error;
    QVERIFY(!project->exportDocument(document, QStringLiteral("de"), output, &error));
    if (expected.isEmpty())
        QVERIFY(!error.isEmpty());
    else
        QCOMPARE(error, expected);
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
    if (target == QLatin1String("file") || target == QLatin1String("below file"))
        QCOMPARE(TestSupport::readFile(folder + QStringLiteral("/out.txt")), QByteArray("keep me"));
    // The directory must not have been swapped for a file of the same name.
    if (target == QLatin1String("folder"))
        QVERIFY(QFileInfo(output).isDir());
}

// A failed read of the translations must not pass for "no translations yet": the export would then
// write the plain source over the existing file and report success.
void TestProjectDocuments::exportFailsWhenTranslationsCannotBeRead()
{
    const qint64 document = import("Line one\n");
    const QString output = TestSupport::tempFolder() + QStringLiteral("/out.txt");
    QVERIFY(TestSupport::writeFile(output, "keep me"));
    {
        SideConnection side(project->path);
        // The project was opened before the rename, so the missing table first shows up when the
        // export queries it. The error has to name that table.
        QVERIFY(side.run(QStringLiteral("ALTER TABLE translations RENAME TO hidden")));
    }
    QString error;
    QVERIFY(!project->exportDocument(document, QStringLiteral("de"), output, &error));
    QVERIFY2(error.contains(QStringLiteral("translations")), qPrintable(error));
    QCOMPARE(TestSupport::readFile(output), QByteArray("keep me"));
}

void TestProjectDocuments::exportOnFullDiskKeepsExistingFile_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("existing");
    // Qt keeps a write smaller than its 16 KiB buffer and writes it only when the file is closed.
    QTest::newRow("small file over an existing one") << 2 << true;
    QTest::newRow("small new file") << 2 << false;
    // 2000 lines make 32890 bytes of source, twice the 16384-byte buffer, so here writing already
    // fails before the file is closed.
    QTest::newRow("larger than the write buffer") << 2000 << true;
}

// A disk that fills while the export is written: the export fails and the file that was there
// stays as it was.
void TestProjectDocuments::exportOnFullDiskKeepsExistingFile()
{
#ifdef Q_OS_UNIX
    QFETCH(int, lines);
    QFETCH(bool, existing);
    QByteArray source;
    for (int line = 0; line < lines; ++line)
        source += "Line number " + QByteArray::number(line) + "\n";
    const qint64 document = import(source);
    // The translation changes the first line, so the two-line export is 25 bytes: "Zeile null" and
    // "Line number 1" with their line ends. The limit set below has to be lower than that for the
    // small rows to fail.
    QVERIFY(project->setTranslation(project->segments(document, QStringLiteral("de")).first().id,
                                    QStringLiteral("de"), QStringLiteral("Zeile null"), Draft,
                                    QStringLiteral("manual")));
    const QString folder = TestSupport::tempFolder();
    const QString output = folder + QStringLiteral("/doc.de.txt");
    const QByteArray old("an older export that must stay");
    if (existing)
        QVERIFY(TestSupport::writeFile(output, old));
    // Without an existing file this list is empty, so the failed export may not leave even a
    // partial file.
    const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);

    QString error;
    bool exported = true;
    {
        // The limit ends with this block. The checks, and the second export that must succeed, run
        // after it, which is why the result is kept in a variable outside.
        TestSupport::FileSizeLimit limit(8);
        QVERIFY(limit.active);
        exported = project->exportDocument(document, QStringLiteral("de"), output, &error);
    }
    QVERIFY(!exported);
    QVERIFY(!error.isEmpty());
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
    if (existing)
        QCOMPARE(TestSupport::readFile(output), old);

    // With room again the same export goes through.
    QVERIFY2(project->exportDocument(document, QStringLiteral("de"), output, &error), qPrintable(error));
    QVERIFY(TestSupport::readFile(output).startsWith("Zeile null\nLine number 1\n"));
#else
    QSKIP("needs a file size limit");
#endif
}

// Each row names the same database file in a different way, so comparing path strings is not
// enough: links, dot segments and the current folder have to be resolved first.
void TestProjectDocuments::exportRefusesTheProjectFile_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("its path") << "path";
    QTest::newRow("relative path") << "relative";
    QTest::newRow("path with dot segments") << "dots";
    QTest::newRow("symbolic link to it") << "link";
    QTest::newRow("link to a link to it") << "link chain";
    QTest::newRow("path through a linked folder") << "linked folder";
    QTest::newRow("project opened through a link") << "opened through link";
}

// An export over the open project's file would replace the database under its connection and
// lose every document and translation.
void TestProjectDocuments::exportRefusesTheProjectFile()
{
#ifdef Q_OS_UNIX
    QFETCH(QString, how);
    const qint64 document = import("Line one\n");
    const QString projectPath = project->path;
    const QString projectFolder = QFileInfo(projectPath).absolutePath();
    const QString projectName = QFileInfo(projectPath).fileName();
    const QString elsewhere = TestSupport::tempFolder();
    const QString savedCurrent = QDir::currentPath();

    // Used by one case only. It is closed when the test returns, before cleanup closes the shared
    // project.
    std::unique_ptr<Project> viaLink;
    Project* exporter = project.get();
    QString output = projectPath;
    if (how == QLatin1String("relative")) {
        QVERIFY(QDir::setCurrent(projectFolder));
        output = projectName;
    } else if (how == QLatin1String("dots")) {
        // The folder has to exist, because the system resolves "sub/.." by going through it.
        QVERIFY(QDir(projectFolder).mkdir(QStringLiteral("sub")));
        output = projectFolder + QStringLiteral("/sub/../") + projectName;
    } else if (how == QLatin1String("link")) {
        output = elsewhere + QStringLiteral("/export.txt");
        QVERIFY(QFile::link(projectPath, output));
    } else if (how == QLatin1String("link chain")) {
        output = elsewhere + QStringLiteral("/first.txt");
        // The first link is made while its target does not exist yet, which a symbolic link
        // allows. The chain is complete after the next line: first.txt, second.txt, project file.
        QVERIFY(QFile::link(elsewhere + QStringLiteral("/second.txt"), output));
        QVERIFY(QFile::link(projectPath, elsewhere + QStringLiteral("/second.txt")));
    } else if (how == QLatin1String("linked folder")) {
        QVERIFY(QFile::link(projectFolder, elsewhere + QStringLiteral("/folder")));
        output = elsewhere + QStringLiteral("/folder/") + projectName;
    } else if (how == QLatin1String("opened through link")) {
        // The reverse case: the output is the real path, while the exporting project knows its
        // file by the link. The project's own path has to be resolved as well.
        const QString link = elsewhere + QStringLiteral("/link.marlovex");
        QVERIFY(QFile::link(projectPath, link));
        QString error;
        viaLink = Project::open(link, &error);
        QVERIFY2(viaLink, qPrintable(error));
        exporter = viaLink.get();
    }
    const QByteArray before = TestSupport::readFile(projectPath);

    QString error;
    const bool exported = exporter->exportDocument(document, QStringLiteral("de"), output, &error);
    // The current folder belongs to the whole process, and a failed check returns at once, so it
    // is restored before the first check.
    QDir::setCurrent(savedCurrent);
    QVERIFY(!exported);
    // The message repeats the path as the caller gave it, for instance the bare file name in the
    // relative case, not the resolved one.
    QCOMPARE(error, QStringLiteral("Cannot overwrite %1: it is the open project's file.").arg(output));
    QVERIFY(TestSupport::readFile(projectPath) == before);
    // isFile follows links, so the second condition is needed to show that the file was not
    // replaced by a link.
    QVERIFY(QFileInfo(projectPath).isFile() && !QFileInfo(projectPath).isSymLink());
    // Only files are listed, so the "sub" folder of the dots case does not count.
    QCOMPARE(QDir(projectFolder).entryList(QDir::Files | QDir::Hidden), QStringList{projectName});

    // The project goes on working.
    QVERIFY(project->setTranslation(project->segments(document, QStringLiteral("de")).first().id,
                                    QStringLiteral("de"), QStringLiteral("Zeile eins"), Draft,
                                    QStringLiteral("manual")));
    QCOMPARE(project->documents().size(), 1);
#else
    QSKIP("needs symbolic links");
#endif
}

// The global memory holds the work of every project; an export must not replace it.
void TestProjectDocuments::exportRefusesTheGlobalMemoryFile()
{
    const qint64 document = import("Line one\n");
    const QString memoryPath = TestSupport::tempFolder() + QStringLiteral("/global.sqlite");
    QString error;
    std::shared_ptr<TranslationMemory> memory = TranslationMemory::open(memoryPath, &error);
    QVERIFY2(memory, qPrintable(error));
    QVERIFY(memory->upsert(QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("Line one"),
                           QStringLiteral("Zeile eins")));
    // This is how the project learns which memory file is in use, so it has to come before the
    // export. The test keeps its own pointer to query the memory afterwards.
    project->setGlobalTm(memory);
    // Read after the upsert, so the bytes compared later already contain the entry.
    const QByteArray before = TestSupport::readFile(memoryPath);

    QVERIFY(!project->exportDocument(document, QStringLiteral("de"), memoryPath, &error));
    QCOMPARE(error, QStringLiteral("Cannot overwrite %1: it is the global translation memory's file.").arg(memoryPath));
    QVERIFY(TestSupport::readFile(memoryPath) == before);
    // The open memory still answers from its file and finds the one entry.
    QCOMPARE(memory->count(QStringLiteral("en"), QStringLiteral("de")), 1);
}

// The Q_OBJECT class is defined in a source file, not a header, so the moc output has to be
// included here, after the class.
MARLOVEX_TEST_MAIN(TestProjectDocuments)
#include "tst_projectdocuments.moc"

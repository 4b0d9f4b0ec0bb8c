/*
 * Checks the history dialog against real project files on disk: versions, differences, the change
 * log per target language and saving a stored version. A test fills its project first and then
 * constructs the dialog on it, so the tables must show what the store already holds. Expected
 * cells come partly from the project's own queries and partly from literals, which pins both
 * content and order. Saving opens modal dialogs that block the caller, so handlers are queued in a
 * DialogDriver before saveVersionFile() is called, and most of these tests then wait for the queue
 * to drain.
 */
#include "DialogDriver.h"
#include "FileSizeLimit.h"
#include "HistoryDialog.h"
#include "PlainTextChecks.h"
#include "Project.h"
#include "StatusDisplay.h"
#include "TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest>

#include <optional>

namespace {

const QByteArray kVersion1 = "Alpha line stays\nBeta line will be edited\nGamma ray burst\n";
const QByteArray kVersion2 = "Alpha line stays\nBeta line will be edited a little\nCompletely new sentence here\n";

// A project with one plain-text document in two versions (or only the first one).
struct Fixture
{
    // Owned here and handed to the dialog as a raw pointer. Tests declare the dialog after the
    // fixture, so it is destroyed before the project it points to.
    std::unique_ptr<Marlovex::Project> project;
    // Stays -1 until make() has imported the document.
    qint64 documentId = -1;
    QString folder;

    // Stops at the first step that fails and returns false with the fixture half filled, so
    // callers wrap it in QVERIFY before they touch the project.
    bool make(bool secondVersion = true)
    {
        folder = TestSupport::tempFolder();
        project = Marlovex::Project::create(folder + "/history.marlovex", "History", "en");
        if (!project)
            return false;
        const QString first = folder + "/report.notes.txt";
        if (!TestSupport::writeFile(first, kVersion1) || project->addDocument(first) < 0)
            return false;
        // The result of addDocument() is tested just for failure; the id comes from the project's
        // list, whose first entry is the one document imported here.
        documentId = project->documents().value(0).id;
        if (!secondVersion)
            return true;
        // The same file name in a subfolder: both versions are stored as report.notes.txt, and the
        // first file stays as it was.
        const QString second = folder + "/v2/report.notes.txt";
        return TestSupport::writeFile(second, kVersion2) && project->addVersion(documentId, second, "second") > 0;
    }

    QList<Marlovex::SegmentRow> rows(const QString& language) const
    {
        return project->segments(documentId, language);
    }
};

// Finds a table by its object name; the result is null if the dialog has no table of that name.
QTableWidget* table(QWidget* dialog, const char* name)
{
    return dialog->findChild<QTableWidget*>(QString::fromLatin1(name));
}

QComboBox* languageCombo(QWidget* dialog)
{
    return dialog->findChild<QComboBox*>("langCombo");
}

// A cell without an item yields a null string, which QString compares as equal to "", so expected
// rows can write "" for a missing item and for an empty one alike.
QStringList rowTexts(QTableWidget* t, int row)
{
    QStringList texts;
    for (int column = 0; column < t->columnCount(); ++column)
        texts << (t->item(row, column) ? t->item(row, column)->text() : QString());
    return texts;
}

// Needs an item in each row of the column, unlike rowTexts(), which accepts gaps.
QStringList columnTexts(QTableWidget* t, int column)
{
    QStringList texts;
    for (int row = 0; row < t->rowCount(); ++row)
        texts << t->item(row, column)->text();
    return texts;
}

// An item without a background still has a brush, with style NoBrush and the colour black. Mapping
// it to an invalid QColor lets tests write QColor() for "not tinted" and keeps it apart from a
// real black.
QColor background(QTableWidget* t, int row, int column)
{
    const QBrush brush = t->item(row, column)->background();
    return brush.style() == Qt::NoBrush ? QColor() : brush.color();
}

// Like DialogDriver::pushFileDialog, but accepts from the event loop so that the dialog's own
// question (replace an existing file?) reaches the driver too.
TestSupport::DialogDriver::Handler chooseFileLater(const QString& path)
{
    // The path is captured by value because the handler runs later, when the caller's string may
    // be gone.
    return [path](QWidget* w) {
        auto* files = qobject_cast<QFileDialog*>(w);
        files->findChild<QLineEdit*>("fileNameEdit")->setText(path);
        TestSupport::typeFileName(files, path);
        // Queued, so accept() starts after this handler has returned and the driver is free to
        // serve the replacement question. Calling it by name also gets round QFileDialog declaring
        // accept() as protected.
        QMetaObject::invokeMethod(files, "accept", Qt::QueuedConnection);
    };
}

// Formats with the default locale instead of a fixed pattern, so the expected times do not depend
// on the language of the machine.
QString shortTime(const QDateTime& time)
{
    return QLocale().toString(time, QLocale::ShortFormat);
}

} // namespace

// QtTest runs the private slots one after another. A slot ending in _data supplies rows for the
// slot of the same name without that ending, which then runs once per row.
class TestHistoryDialog : public QObject
{
    Q_OBJECT

private slots:
    void versionsNewestFirst();
    void differencesOfTheSelectedVersion();
    void singleVersionShowsTheInitialRow();
    void changeLog();
    void changeLogLimit();
    void toolTipsShowStoredTextsAsTyped_data();
    void toolTipsShowStoredTextsAsTyped();
    void languageChoice_data();
    void languageChoice();
    void noTargetLanguage();
    void saveVersionFile_data();
    void saveVersionFile();
    void saveCancelled();
    void saveFailures_data();
    void saveFailures();
    void saveRefusesTheProjectFile_data();
    void saveRefusesTheProjectFile();
};

void TestHistoryDialog::versionsNewestFirst()
{
    Fixture f;
    QVERIFY(f.make());
    HistoryDialog dialog(f.project.get(), f.documentId, "report.notes.txt", "de", nullptr);
    QCOMPARE(dialog.windowTitle(), QString("History - report.notes.txt"));
    QCOMPARE(dialog.findChild<QTabWidget*>("tabs")->currentIndex(), 0);

    QTableWidget* versions = table(&dialog, "versionTable");
    const QList<Marlovex::VersionInfo> stored = f.project->versions(f.documentId);
    QCOMPARE(versions->rowCount(), 2);
    for (int row = 0; row < 2; ++row) {
        // Table row and store index are compared one to one, so Project::versions() has to return
        // the newest version first as well.
        const Marlovex::VersionInfo& v = stored.at(row);
        QCOMPARE(rowTexts(versions, row),
                 (QStringList{QString("v%1").arg(v.number), shortTime(v.importedAt), v.author, v.comment, v.fileName,
                              QString::number(v.nNew), QString::number(v.nModified), QString::number(v.nRemoved),
                              QString::number(v.nSame)}));
    }
    // The loop above would still pass if store and table were both in the wrong order; these
    // literals settle it. The first version counts its three lines as new, hence the 3 in column 5
    // of the lower row.
    QCOMPARE(versions->item(0, 0)->text(), QString("v2"));
    QCOMPARE(versions->item(0, 3)->text(), QString("second"));
    QCOMPARE(versions->item(1, 5)->text(), QString("3"));
    QCOMPARE(versions->item(0, 4)->toolTip(), QString("report.notes.txt"));
    QCOMPARE(versions->item(0, 4)->textAlignment(), int(Qt::AlignLeft | Qt::AlignTop));
    QCOMPARE(versions->currentRow(), 0);
}

// With three versions, row 0 is v3, row 1 is v2 and row 2 is v1. Each is compared with its
// predecessor, which gives no rows for v3, three for v2 and a single summary row for v1.
void TestHistoryDialog::differencesOfTheSelectedVersion()
{
    Fixture f;
    QVERIFY(f.make());
    // An identical third import has no differences at all.
    const QString third = f.folder + "/v3/report.notes.txt";
    QVERIFY(TestSupport::writeFile(third, kVersion2));
    QVERIFY(f.project->addVersion(f.documentId, third, QString()) > 0);

    HistoryDialog dialog(f.project.get(), f.documentId, "report.notes.txt", "de", nullptr);
    QTableWidget* versions = table(&dialog, "versionTable");
    QTableWidget* diff = table(&dialog, "diffTable");
    QCOMPARE(versions->item(0, 0)->text(), QString("v3"));
    // The newest version is selected from the start. Being identical to v2 it leaves the table
    // empty, which must differ from the summary row shown for a version without predecessor.
    QCOMPARE(diff->rowCount(), 0);

    versions->selectRow(1);
    QCOMPARE(diff->rowCount(), 3);
    QCOMPARE(rowTexts(diff, 0), (QStringList{"Modified", "line 2", "Beta line will be edited",
                                             "Beta line will be edited a little"}));
    QCOMPARE(rowTexts(diff, 1), (QStringList{"Added", "line 3", "", "Completely new sentence here"}));
    QCOMPARE(rowTexts(diff, 2), (QStringList{"Removed", "line 3", "Gamma ray burst", ""}));
    const QColor modified(255, 200, 0, 60), added(60, 179, 113, 60), removed(220, 60, 60, 60);
    for (int column = 0; column < 4; ++column) {
        QCOMPARE(background(diff, 0, column), modified);
        QCOMPARE(background(diff, 1, column), added);
        QCOMPARE(background(diff, 2, column), removed);
    }
    QCOMPARE(diff->item(0, 3)->toolTip(), QString("Beta line will be edited a little"));

    versions->selectRow(2);
    QCOMPARE(diff->rowCount(), 1);
    QCOMPARE(diff->item(0, 0)->text(), QString("Initial version - 3 segments"));
    // The summary row is no difference and carries no tint.
    QCOMPARE(background(diff, 0, 0), QColor());
}

// With one version there is nothing to compare, so the summary row must appear without a click.
// The null language shows that the dialog also opens without a requested target.
void TestHistoryDialog::singleVersionShowsTheInitialRow()
{
    Fixture f;
    QVERIFY(f.make(false));
    HistoryDialog dialog(f.project.get(), f.documentId, "report.notes.txt", QString(), nullptr);
    QCOMPARE(table(&dialog, "versionTable")->rowCount(), 1);
    QCOMPARE(table(&dialog, "versionTable")->currentRow(), 0);
    QTableWidget* diff = table(&dialog, "diffTable");
    QCOMPARE(diff->rowCount(), 1);
    QCOMPARE(diff->item(0, 0)->text(), QString("Initial version - 3 segments"));
}

// Three changes to one segment, read back newest first. The store is asked with the same limit of
// 500 that changeLogLimit() expects of the dialog.
void TestHistoryDialog::changeLog()
{
    Fixture f;
    QVERIFY(f.make());
    QVERIFY(f.project->addTarget(f.documentId, "de"));
    const QList<Marlovex::SegmentRow> rows = f.rows("de");
    QVERIFY(f.project->setTranslation(rows.at(0).id, "de", "Alpha bleibt", Marlovex::Draft, "manual"));
    // The text is unchanged and the status alone moves from Draft to Confirmed; that still makes a
    // log entry of its own.
    QVERIFY(f.project->setTranslation(rows.at(0).id, "de", "Alpha bleibt", Marlovex::Confirmed, "status change"));
    // An empty translation cannot be confirmed: although Confirmed is passed, the entry is
    // expected as Untranslated in row 0 of the log.
    QVERIFY(f.project->setTranslation(rows.at(0).id, "de", QString(), Marlovex::Confirmed, "manual"));

    HistoryDialog dialog(f.project.get(), f.documentId, "report.notes.txt", "de", nullptr);
    QTableWidget* log = table(&dialog, "logTable");
    const QList<Marlovex::HistoryEntry> stored = f.project->changeLog(f.documentId, "de", 500);
    QCOMPARE(log->rowCount(), 3);
    const Marlovex::HistoryEntry& newest = stored.first();
    QCOMPARE(rowTexts(log, 0), (QStringList{shortTime(newest.at), "v2", statusLabel(Marlovex::Untranslated), "manual",
                                            newest.author, "Alpha line stays", ""}));
    QCOMPARE(columnTexts(log, 3), (QStringList{"manual", "status change", "manual"}));
    QCOMPARE(columnTexts(log, 2), (QStringList{"Untranslated", "Confirmed", "Draft"}));

    // Only the status cell is tinted, and an untranslated row not at all.
    QCOMPARE(background(log, 0, 2), QColor());
    QCOMPARE(background(log, 1, 2), statusColor(Marlovex::Confirmed));
    QCOMPARE(background(log, 2, 2), statusColor(Marlovex::Draft));
    QCOMPARE(background(log, 1, 6), QColor());
}

// The 501 entries are "text 0" to "text 500". With room for 500 the oldest one drops out, so the
// top row is "text 500" and row 499, the last, is "text 1".
void TestHistoryDialog::changeLogLimit()
{
    Fixture f;
    QVERIFY(f.make(false));
    QVERIFY(f.project->addTarget(f.documentId, "de"));
    const qint64 segment = f.rows("de").first().id;
    QVERIFY(f.project->beginBatch());
    for (int i = 0; i < 501; ++i) {
        // Written directly to the table, so that the entries share one timestamp. The time then
        // cannot decide the order, and the expected rows hold only if later inserts rank as newer.
        QVERIFY(f.project->run("INSERT INTO translation_history(segment_id,lang,text,status,origin,author,at) "
                               "VALUES(?,'de',?,1,'manual','anna','2024-01-01T10:00:00Z')",
                               {segment, QString("text %1").arg(i)}));
    }
    QVERIFY(f.project->endBatch());

    HistoryDialog dialog(f.project.get(), f.documentId, "report.notes.txt", "de", nullptr);
    QTableWidget* log = table(&dialog, "logTable");
    QCOMPARE(log->rowCount(), 500);
    QCOMPARE(log->item(0, 6)->text(), QString("text 500"));
    QCOMPARE(log->item(499, 6)->text(), QString("text 1"));
}

// Each row names a table and a column; the text is expected in row 0 of that table. The values
// look like markup, so a tool tip that takes them as rich text would show something else.
void TestHistoryDialog::toolTipsShowStoredTextsAsTyped_data()
{
    QTest::addColumn<QString>("tableName");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::newRow("version comment") << "versionTable" << 3 << "<b>second</b> try";
    // The tag stays unclosed because a closing one would need a slash, which cannot be part of a
    // file name.
    QTest::newRow("version file name") << "versionTable" << 4 << "<font size=7 color=red>report.txt";
    QTest::newRow("difference before") << "diffTable" << 2 << "<font size=7>Alpha</font> line stays";
    QTest::newRow("difference after") << "diffTable" << 3 << "<font size=7>Alpha</font> line changed";
    QTest::newRow("change log source") << "logTable" << 5 << "<font size=7>Alpha</font> line changed";
    // An entity, a line break and leading blanks: rich text would turn "&lt;" into "<" and
    // collapse the white space.
    QTest::newRow("change log translation") << "logTable" << 6 << "5 &lt; 6\n  <b>bleibt</b>";
}

void TestHistoryDialog::toolTipsShowStoredTextsAsTyped()
{
    QFETCH(QString, tableName);
    QFETCH(int, column);
    QFETCH(QString, text);

    const QString folder = TestSupport::tempFolder();
    auto project = Marlovex::Project::create(folder + "/markup.marlovex", "Markup", "en");
    QVERIFY(project);
    const QString name = "<font size=7 color=red>report.txt";
    QVERIFY(TestSupport::writeFile(folder + "/" + name, "<font size=7>Alpha</font> line stays\n"));
    QVERIFY(project->addDocument(folder + "/" + name) > 0);
    const qint64 documentId = project->documents().value(0).id;
    QVERIFY(TestSupport::writeFile(folder + "/v2/" + name, "<font size=7>Alpha</font> line changed\n"));
    QVERIFY(project->addVersion(documentId, folder + "/v2/" + name, "<b>second</b> try") > 0);
    QVERIFY(project->addTarget(documentId, "de"));
    // Read after the second import, so this is the segment of the current version, "line changed".
    const qint64 segment = project->segments(documentId, "de").value(0).id;
    QVERIFY(project->setTranslation(segment, "de", "5 &lt; 6\n  <b>bleibt</b>", Marlovex::Draft, "manual"));

    HistoryDialog dialog(project.get(), documentId, name, "de", nullptr);
    QTableWidget* view = table(&dialog, qPrintable(tableName));
    QVERIFY(view->rowCount() > 0);
    QTableWidgetItem* item = view->item(0, column);
    QCOMPARE(item->text(), text);
    // The cell itself is compared raw, but Qt guesses whether a tool tip is rich text, so the tip
    // is compared by way of shownToolTip().
    QCOMPARE(TestSupport::shownToolTip(item->toolTip()), text);
}

// A request that matches no target exactly, including one that differs just in letter case, falls
// back to the first entry of the combo box.
void TestHistoryDialog::languageChoice_data()
{
    QTest::addColumn<QString>("requested");
    QTest::addColumn<QString>("shown");
    QTest::newRow("given") << "fr" << "fr";
    QTest::newRow("empty") << "" << "de";
    QTest::newRow("not a target") << "it" << "de";
    QTest::newRow("other letter case") << "FR" << "de";
}

void TestHistoryDialog::languageChoice()
{
    QFETCH(QString, requested);
    QFETCH(QString, shown);
    Fixture f;
    QVERIFY(f.make());
    // Added as fr, then de, while the combo box must list de first: its order is not the order of
    // adding.
    QVERIFY(f.project->addTarget(f.documentId, "fr"));
    QVERIFY(f.project->addTarget(f.documentId, "de"));
    const qint64 segment = f.rows("de").first().id;
    QVERIFY(f.project->setTranslation(segment, "de", "Deutsch", Marlovex::Draft, "manual"));
    QVERIFY(f.project->setTranslation(segment, "fr", "Français", Marlovex::Draft, "manual"));

    HistoryDialog dialog(f.project.get(), f.documentId, "report.notes.txt", requested, nullptr);
    QComboBox* combo = languageCombo(&dialog);
    QCOMPARE(combo->count(), 2);
    QCOMPARE(combo->itemText(0), QString("de"));
    QCOMPARE(combo->currentText(), shown);
    QTableWidget* log = table(&dialog, "logTable");
    // One entry per language exists, so a log that ignored the language would show two rows here.
    QCOMPARE(columnTexts(log, 6), QStringList{shown == "de" ? "Deutsch" : "Français"});

    // Another language in the combo reloads the log at once.
    combo->setCurrentIndex(combo->currentIndex() == 0 ? 1 : 0);
    QCOMPARE(columnTexts(log, 6), QStringList{shown == "de" ? "Français" : "Deutsch"});
}

// The requested "de" is not a target of the document, so it must not slip into the combo box, and
// the log stays empty.
void TestHistoryDialog::noTargetLanguage()
{
    Fixture f;
    QVERIFY(f.make());
    HistoryDialog dialog(f.project.get(), f.documentId, "report.notes.txt", "de", nullptr);
    QCOMPARE(languageCombo(&dialog)->count(), 0);
    QCOMPARE(table(&dialog, "logTable")->rowCount(), 0);
}

// The proposal is the name up to its last dot, then ".v", the version number, a dot and the
// suffix: "report.notes.txt" as version 2 becomes "report.notes.v2.txt".
void TestHistoryDialog::saveVersionFile_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("storedName");
    QTest::addColumn<QString>("proposal");
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("latest") << 0 << "" << "report.notes.v2.txt" << kVersion2;
    QTest::newRow("first") << 1 << "" << "report.notes.v1.txt" << kVersion1;
    // Without a suffix the final dot remains.
    QTest::newRow("no suffix") << 0 << "README" << "README.v2." << kVersion2;
    // A "%2" in the name must survive. If the name were filled into a pattern with chained arg()
    // calls, the next call would replace that "%2" with the version number.
    QTest::newRow("percent sign") << 0 << "report%2.txt" << "report%2.v2.txt" << kVersion2;
}

// Opens the file dialog twice: the first pass reads the proposed name and cancels, the second
// saves over an existing file.
void TestHistoryDialog::saveVersionFile()
{
    QFETCH(int, row);
    QFETCH(QString, storedName);
    QFETCH(QString, proposal);
    QFETCH(QByteArray, content);
    Fixture f;
    QVERIFY(f.make());
    // Has no WHERE clause and so renames both versions. It must run before the dialog is built,
    // which may read the names then.
    if (!storedName.isEmpty())
        QVERIFY(f.project->run("UPDATE versions SET file_name=?", {storedName}));
    const QString current = TestSupport::tempFolder();
    // The proposal is expected in the current directory, which is set for the whole process; a
    // fresh folder makes the expected path known.
    QVERIFY(QDir::setCurrent(current));
    const QString target = TestSupport::tempFolder() + "/saved.bin";
    QVERIFY(TestSupport::writeFile(target, "older and longer content that must go away"));

    HistoryDialog dialog(f.project.get(), f.documentId, "report.notes.txt", QString(), nullptr);
    table(&dialog, "versionTable")->selectRow(row);
    TestSupport::DialogDriver driver;
    QString proposed, caption;
    driver.push([&proposed, &caption](QWidget* w) {
        auto* files = qobject_cast<QFileDialog*>(w);
        caption = files->windowTitle();
        // filePath() leaves an absolute name alone and resolves a bare one against the dialog's
        // folder, so either form of proposal can be compared.
        proposed = QDir(files->directory()).filePath(files->findChild<QLineEdit*>("fileNameEdit")->text());
        files->reject();
    });
    dialog.saveVersionFile();
    QVERIFY(driver.waitDone());
    QCOMPARE(caption, QString("Save original file"));
    QCOMPARE(QFileInfo(proposed).absoluteFilePath(), QDir(current).filePath(proposal));

    // The platform dialog asks before it replaces the existing file.
    driver.push(chooseFileLater(target));
    driver.pushMessageBox(QMessageBox::Yes);
    dialog.saveVersionFile();
    QVERIFY(driver.waitDone());
    // Exactly one box, the replacement question, means that no error was reported after it.
    QCOMPARE(driver.texts.size(), 1);
    QVERIFY(driver.texts.first().contains("already exists"));
    QCOMPARE(TestSupport::readFile(target), content);
}

void TestHistoryDialog::saveCancelled()
{
    Fixture f;
    QVERIFY(f.make());
    const QString current = TestSupport::tempFolder();
    QVERIFY(QDir::setCurrent(current));
    HistoryDialog dialog(f.project.get(), f.documentId, "report.notes.txt", QString(), nullptr);
    TestSupport::DialogDriver driver;
    driver.pushFileDialog(QString());
    // A tripwire: cancelling must open no message box, so this handler has to be left over. The
    // short wait gives a late box time to appear before pending() is checked.
    driver.pushMessageBox();
    dialog.saveVersionFile();
    QTest::qWait(50);
    QCOMPARE(driver.pending(), 1);
    QVERIFY(QDir(current).entryList(QDir::Files).isEmpty());
}

void TestHistoryDialog::saveFailures_data()
{
    QTest::addColumn<QString>("cause");
    QTest::newRow("file cannot be written") << "below file";
    QTest::newRow("stored file cannot be read") << "unreadable";
    // The limit is 16 bytes, while the selected version, kVersion2, has 17 + 34 + 29 = 80, so the
    // write breaks off in the first line.
    QTest::newRow("disk full") << "disk full";
}

// Whatever the cause, a failed save must show one "Save failed" box and leave the folder as it
// was.
void TestHistoryDialog::saveFailures()
{
    QFETCH(QString, cause);
    Fixture f;
    QVERIFY(f.make());
    HistoryDialog dialog(f.project.get(), f.documentId, "report.notes.txt", QString(), nullptr);

    const QString folder = TestSupport::tempFolder();
    QString target = folder + "/existing.txt";
    QVERIFY(TestSupport::writeFile(target, "keep me"));
    if (cause == "unreadable") {
        // Done after the dialog was built, so that its tables load normally and the later read of
        // the stored file is what fails.
        QVERIFY(f.project->run("ALTER TABLE versions RENAME TO versions_gone"));
    } else if (cause == "below file") {
        // Running as root, permissions do not stop a write; a path below a regular file does.
        target = target + "/below.txt";
    }

    TestSupport::DialogDriver driver;
    if (cause == "below file") {
        // This target does not exist yet, so no replacement question comes up and no handler is
        // queued for one.
        driver.pushFileDialog(target);
    } else {
        // The existing file is confirmed for replacement, and must still not become empty.
        driver.push(chooseFileLater(target));
        driver.pushMessageBox(QMessageBox::Yes);
    }
    QList<TestSupport::ShownBox> boxes;
    driver.push(TestSupport::recordBox(&boxes));
    {
        // The version's file is larger than this, as on a disk with a few bytes left.
        LIMIT_FILE_SIZE_IF(cause == "disk full", 16)
        dialog.saveVersionFile();
        QVERIFY(driver.waitDone());
    }
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.last().title, QString("Save failed"));
    QVERIFY(!boxes.last().text.isEmpty());
    if (cause == "unreadable")
        QCOMPARE(boxes.last().text, f.project->lastError);
    // The text comes from the store or the system: shown as typed, never as markup.
    QCOMPARE(boxes.last().format, Qt::PlainText);
    QCOMPARE(TestSupport::readFile(folder + "/existing.txt"), QByteArray("keep me"));
    // Hidden files are listed too, so a temporary file left behind by the failed save would show.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"existing.txt"});
}

void TestHistoryDialog::saveRefusesTheProjectFile_data()
{
    QTest::addColumn<bool>("throughLink");
    QTest::newRow("project file") << false;
    QTest::newRow("symbolic link to it") << true;
}

// Saving over the open project's file would replace the database under its connection.
void TestHistoryDialog::saveRefusesTheProjectFile()
{
    QFETCH(bool, throughLink);
    Fixture f;
    QVERIFY(f.make());
    const QString projectPath = f.project->path;
    QString target = projectPath;
    if (throughLink) {
        // The link lies in another folder under another name, so comparing path strings would not
        // recognise the project file.
        target = TestSupport::tempFolder() + "/saved.txt";
        QVERIFY(QFile::link(projectPath, target));
    }
    const QByteArray before = TestSupport::readFile(projectPath);
    HistoryDialog dialog(f.project.get(), f.documentId, "report.notes.txt", QString(), nullptr);

    TestSupport::DialogDriver driver;
    driver.push(chooseFileLater(target));
    // The replacement is confirmed, and the save must be refused all the same.
    driver.pushMessageBox(QMessageBox::Yes);
    QList<TestSupport::ShownBox> boxes;
    driver.push(TestSupport::recordBox(&boxes));
    dialog.saveVersionFile();
    QVERIFY(driver.waitDone());
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.last().title, QString("Save failed"));
    // The message names the path that was chosen, here the link and not the file it leads to.
    QCOMPARE(boxes.last().text,
             QString("Cannot overwrite %1: it is the open project's file.").arg(QDir::toNativeSeparators(target)));
    QVERIFY(TestSupport::readFile(projectPath) == before);
    QVERIFY(!QFileInfo(projectPath).isSymLink());
    // The open connection still answers, so the database beneath it was not swapped.
    QCOMPARE(f.project->versions(f.documentId).size(), 2);
}

// The moc include below is needed because a class with Q_OBJECT is defined in this .cpp file.
MARLOVEX_TEST_MAIN(TestHistoryDialog)
#include "tst_historydialog.moc"

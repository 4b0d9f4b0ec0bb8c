/*
 * Runs GlossaryDialog on a temporary project and compares two views of the glossary: what rows()
 * finds in the dialog's table and what stored() finds in the project. Import, adding and removing
 * change the table only; save() is the step that writes it back for the dialog's language. The
 * dialogs that open on the way are modal, so their handlers are queued in a DialogDriver, in the
 * order of appearance, before the call that opens them. Afterwards waitDone() confirms that they
 * were used, while pending() shows that an expected silence was kept.
 */
#include "DialogDriver.h"
#include "GlossaryDialog.h"
#include "LanguageUtil.h"
#include "PlainTextChecks.h"
#include "Project.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTranslator>
#include <QtTest>

using Entries = QList<QPair<QString, QString>>;

namespace {

// Creates a project with English as the source language. On failure the result is null and the
// reason goes to the log, so the test output tells why.
std::unique_ptr<Marlovex::Project> newProject()
{
    QString error;
    auto project = Marlovex::Project::create(TestSupport::tempProjectPath(), "Glossary test", "en", &error);
    if (!project)
        qWarning() << "cannot create project:" << error;
    return project;
}

QTableWidget* tableOf(QWidget* dialog)
{
    return dialog->findChild<QTableWidget*>("glossaryTable");
}

// Reads the cells as they are now, saved or not. Both cells of a row need an item, since the
// pointers are used unchecked.
Entries rows(QWidget* dialog)
{
    Entries result;
    QTableWidget* table = tableOf(dialog);
    for (int row = 0; row < table->rowCount(); ++row)
        result.append({table->item(row, 0)->text(), table->item(row, 1)->text()});
    return result;
}

// Reads past the dialog, straight from the project, in the order that glossary() delivers.
Entries stored(const Marlovex::Project& project, const QString& language)
{
    Entries result;
    for (const Marlovex::GlossaryEntry& entry : project.glossary(language))
        result.append({entry.term, entry.translation});
    return result;
}

bool store(Marlovex::Project& project, const QString& language, const Entries& entries)
{
    QList<Marlovex::GlossaryEntry> list;
    for (const auto& entry : entries)
        list.append({entry.first, entry.second});
    return project.setGlossary(language, list);
}

// The German catalogue's two forms of the import count.
class GermanCount : public QTranslator
{
public:
    // Returns the form with %n still in it; Qt puts the number in after the lookup. For n = 1 the
    // result becomes "1 Eintrag importiert.", for 2 or 0 the plural form is used.
    QString translate(const char* context, const char* sourceText, const char*, int n) const override
    {
        // A null string means "not translated here", so Qt goes on to its other translators and
        // finally to the source text.
        if (qstrcmp(context, "GlossaryDialog") != 0 || qstrcmp(sourceText, "%n entries imported.") != 0)
            return QString();
        return n == 1 ? QStringLiteral("%n Eintrag importiert.") : QStringLiteral("%n Einträge importiert.");
    }
    // Without a loaded file the base class reports itself as empty, and installTranslator() treats
    // an empty translator as a failure.
    bool isEmpty() const override { return false; }
};

} // namespace

class TestGlossaryDialog : public QObject
{
    Q_OBJECT

private slots:
    void loadsTheLanguagesGlossary();
    void import_data();
    void import();
    void importCountInGerman_data();
    void importCountInGerman();
    void importOfAnUnreadableFile();
    void removeSelectedRows();
    void saveReplacesTheGlossary();
    void saveCommitsTheOpenEditor();
    void failedSaveKeepsTheTable();
    void failuresShownAsTyped_data();
    void failuresShownAsTyped();
};

// Checks that the dialog takes the entries of its own language only, and names both languages in
// its title.
void TestGlossaryDialog::loadsTheLanguagesGlossary()
{
    auto project = newProject();
    QVERIFY(project);
    QVERIFY(store(*project, "de", {{"cherry", "Kirsche"}, {"apple", "Apfel"}, {"Banana", "Banane"}}));
    QVERIFY(store(*project, "fr", {{"apple", "pomme"}}));

    GlossaryDialog dialog(project.get(), "de", nullptr);
    QCOMPARE(dialog.windowTitle(), QString("Glossary - %1 \u2192 %2").arg(LanguageUtil::label("en"), LanguageUtil::label("de")));
    // The order ignores case: comparing by character codes would put "Banana" before "apple". The
    // French entry for "apple" must not appear.
    QCOMPARE(rows(&dialog), (Entries{{"apple", "Apfel"}, {"Banana", "Banane"}, {"cherry", "Kirsche"}}));
}

// Each row pairs the bytes of a file with the entries that should be appended. Taken together they
// describe how a line is split into term and translation.
void TestGlossaryDialog::import_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<Entries>("expected");

    QTest::newRow("semicolon and tab") << QByteArray("house;Haus\nmouse\tMaus\n") << Entries{{"house", "Haus"}, {"mouse", "Maus"}};
    // A TAB anywhere in the line is preferred, so the semicolon before it becomes part of the
    // term.
    QTest::newRow("tab wins over an earlier semicolon") << QByteArray("a;b\tc\n") << Entries{{"a;b", "c"}};
    // The split is made at the first separator of the chosen kind: "x;y;z" gives "x" and "y;z".
    QTest::newRow("later separators stay in the translation") << QByteArray("x;y;z\nk\tl\tm\n")
                                                              << Entries{{"x", "y;z"}, {"k", "l\tm"}};
    // Of five lines only the last one has both a separator and a term before it.
    QTest::newRow("skipped lines") << QByteArray(";starts with semicolon\nno separator\n\n   \nok;fine\n")
                                   << Entries{{"ok", "fine"}};
    // An empty translation is allowed, whereas a line without a term is skipped, as the row with
    // the leading tab shows.
    QTest::newRow("empty translation") << QByteArray("lonely;\n") << Entries{{"lonely", ""}};
    // The separator is found before the line is trimmed, so a trailing TAB still separates.
    QTest::newRow("trailing tab") << QByteArray("lonely\t\n") << Entries{{"lonely", ""}};
    QTest::newRow("trailing tab and blanks") << QByteArray("lonely \t  \r\nnext\t\n")
                                             << Entries{{"lonely", ""}, {"next", ""}};
    QTest::newRow("trailing tab at the end of the file") << QByteArray("last\t") << Entries{{"last", ""}};
    // A line that starts with a semicolon is a comment, whatever separators follow.
    QTest::newRow("leading semicolon with a tab") << QByteArray(";term\ttranslation\nok\tgut\n")
                                                  << Entries{{"ok", "gut"}};
    // Blanks before the semicolon do not hide the comment, although the TAB further on would make
    // a valid split.
    QTest::newRow("indented comment") << QByteArray("  ; note\tNotiz\n") << Entries{};
    QTest::newRow("leading tab gives no term") << QByteArray("\tonly translation\n") << Entries{};
    // Only the outer blanks of each part go; the one inside "big house" stays.
    QTest::newRow("blanks around the parts") << QByteArray("  big house \t  großes Haus  \n")
                                             << Entries{{"big house", "großes Haus"}};
    // The literal is broken before the "e" because it is a hex digit and would otherwise be read
    // as part of the escape. The first three bytes are the byte order mark, which must not end up
    // in the first term.
    QTest::newRow("utf-8 with bom and crlf") << QByteArray("\xEF\xBB\xBFStra\xC3\x9F" "e;street\r\nnext;n\r\n")
                                             << Entries{{"Straße", "street"}, {"next", "n"}};
    // Import does not merge equal terms; that happens on saving, where the later one wins.
    QTest::newRow("duplicates are kept") << QByteArray("a;1\na;2\n") << Entries{{"a", "1"}, {"a", "2"}};
    QTest::newRow("nothing to import") << QByteArray("\n\n") << Entries{};
}

// Runs a whole import: choose the file, read it, report the count, and leave the project as it
// was.
void TestGlossaryDialog::import()
{
    QFETCH(QByteArray, content);
    QFETCH(Entries, expected);
    auto project = newProject();
    // An entry that is already there shows that the import appends and does not replace.
    QVERIFY(store(*project, "de", {{"old", "alt"}}));
    const QString path = TestSupport::tempFolder() + "/terms.tsv";
    QVERIFY(TestSupport::writeFile(path, content));

    GlossaryDialog dialog(project.get(), "de", nullptr);
    TestSupport::DialogDriver driver;
    driver.pushFileDialog(path);
    driver.pushMessageBox();
    dialog.importFile();
    QVERIFY(driver.waitDone());
    QCOMPARE(driver.titles, QStringList{"Import"});
    // Without a translator the count is simply put into the source text, so a single entry also
    // reads "1 entries imported."
    QCOMPARE(driver.texts, QStringList{QString("%1 entries imported.").arg(expected.size())});

    QCOMPARE(rows(&dialog), (Entries{{"old", "alt"}} + expected));
    // Nothing reaches the project before Save.
    dialog.reject();
    QCOMPARE(stored(*project, "de"), (Entries{{"old", "alt"}}));
}

void TestGlossaryDialog::importCountInGerman_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");
    QTest::newRow("one") << QByteArray("a;b\n") << QString("1 Eintrag importiert.");
    QTest::newRow("two") << QByteArray("a;b\nc;d\n") << QString("2 Einträge importiert.");
}

void TestGlossaryDialog::importCountInGerman()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    auto project = newProject();
    const QString path = TestSupport::tempFolder() + "/terms.txt";
    QVERIFY(TestSupport::writeFile(path, content));

    GermanCount german;
    // The message is looked up while importFile() runs, so the translator must be installed by
    // then.
    QCoreApplication::installTranslator(&german);
    GlossaryDialog dialog(project.get(), "de", nullptr);
    TestSupport::DialogDriver driver;
    driver.pushFileDialog(path);
    driver.pushMessageBox();
    dialog.importFile();
    QVERIFY(driver.waitDone());
    QCoreApplication::removeTranslator(&german);
    QCOMPARE(driver.texts, QStringList{message});
}

void TestGlossaryDialog::importOfAnUnreadableFile()
{
    auto project = newProject();
    const QString path = TestSupport::tempFolder() + "/gone.tsv";
    QVERIFY(TestSupport::writeFile(path, "a;b\n"));

    GlossaryDialog dialog(project.get(), "de", nullptr);
    TestSupport::DialogDriver driver;
    QString startFolder;
    // The file vanishes between the choice and the read.
    driver.push([path, &startFolder](QWidget* w) {
        auto* files = qobject_cast<QFileDialog*>(w);
        // The folder is noted before a name is typed, because typing the path might change it.
        startFolder = files->directory().absolutePath();
        TestSupport::typeFileName(files, path);
        // accept() is protected in QFileDialog, so it is called through the meta-object system.
        QMetaObject::invokeMethod(files, "accept");
        // Removed only after accept(), which checks that the chosen file exists. The dialog reads
        // the file after this handler has returned, and so finds it missing.
        QFile::remove(path);
    });
    driver.pushMessageBox();
    dialog.importFile();
    QVERIFY(driver.waitDone());
    QCOMPARE(startFolder, QDir::currentPath());
    QCOMPARE(driver.titles, QStringList{"Import failed"});
    // The reason comes from the system and varies with it, so only its presence is checked.
    QVERIFY(!driver.texts.value(0).isEmpty());
    QCOMPARE(tableOf(&dialog)->rowCount(), 0);
}

void TestGlossaryDialog::removeSelectedRows()
{
    auto project = newProject();
    GlossaryDialog dialog(project.get(), "de", nullptr);
    for (int i = 0; i < 7; ++i)
        dialog.appendEntry(QString("t%1").arg(i), QString("u%1").arg(i));
    QTableWidget* table = tableOf(&dialog);
    // Rows 2 and 5 must go by their positions before the removal. Taking out row 2 first would
    // move "t6" to position 5, and it would be lost in place of "t5".
    for (int row : {5, 2})
        table->selectionModel()->select(table->model()->index(row, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    dialog.removeRow();
    QStringList terms;
    for (const auto& entry : rows(&dialog))
        terms << entry.first;
    QCOMPARE(terms, (QStringList{"t0", "t1", "t3", "t4", "t6"}));

    // With nothing selected the call must leave the table as it is.
    table->clearSelection();
    dialog.removeRow();
    QCOMPARE(table->rowCount(), 5);
}

// Saving replaces the stored glossary of one language by the table and cleans the entries on the
// way.
void TestGlossaryDialog::saveReplacesTheGlossary()
{
    auto project = newProject();
    QVERIFY(store(*project, "de", {{"gone", "weg"}}));
    QVERIFY(store(*project, "fr", {{"stays", "reste"}}));

    GlossaryDialog dialog(project.get(), "de", nullptr);
    tableOf(&dialog)->setRowCount(0);
    // The five rows cover the clean-up: outer blanks are trimmed, a blank term is dropped, an
    // empty translation is kept, and of two equal terms the last one is stored. Three entries
    // remain.
    dialog.appendEntry("  padded  ", "  gepolstert ");
    dialog.appendEntry("   ", "blank term is dropped");
    dialog.appendEntry("untranslated", "");
    dialog.appendEntry("same", "first");
    dialog.appendEntry("same", "second");
    dialog.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Save)->click();

    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(stored(*project, "de"), (Entries{{"padded", "gepolstert"}, {"same", "second"}, {"untranslated", ""}}));
    // The glossary of another language is left untouched.
    QCOMPARE(stored(*project, "fr"), (Entries{{"stays", "reste"}}));

    GlossaryDialog again(project.get(), "de", nullptr);
    // Saving an empty table is not an error; it removes the entries stored for the language.
    tableOf(&again)->setRowCount(0);
    again.save();
    QCOMPARE(again.result(), int(QDialog::Accepted));
    QVERIFY(stored(*project, "de").isEmpty());
}

void TestGlossaryDialog::saveCommitsTheOpenEditor()
{
    auto project = newProject();
    GlossaryDialog dialog(project.get(), "de", nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    // Adding a row also makes its first cell current and opens the editor there, so the focus
    // widget below is the cell's line edit.
    dialog.findChild<QPushButton*>("addButton")->click();
    QTableWidget* table = tableOf(&dialog);
    QCOMPARE(table->rowCount(), 1);
    QCOMPARE(table->currentRow(), 0);
    QCOMPARE(table->currentColumn(), 0);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(editor);
    // Makes sure that the focused field belongs to the table and is not some other line edit.
    QVERIFY(table->viewport()->isAncestorOf(editor));

    // Save while the editor still holds the typed text (a keyboard shortcut leaves it open).
    QTest::keyClicks(editor, "cat");
    TestSupport::DialogDriver driver;
    // Queued only to catch an error message. It must still be pending after save(), as nothing
    // should be reported.
    driver.pushMessageBox();
    dialog.save();
    QCOMPARE(driver.pending(), 1);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // The text was never confirmed with a key, so it can be stored only if save() closes the
    // editor first.
    QCOMPARE(stored(*project, "de"), (Entries{{"cat", ""}}));
}

void TestGlossaryDialog::failedSaveKeepsTheTable()
{
    auto project = newProject();
    QVERIFY(store(*project, "de", {{"old", "alt"}}));
    // The trigger makes inserts into the glossary fail with a known text. It has to come after
    // store(), which would be refused as well.
    QVERIFY(project->run("CREATE TRIGGER refuse BEFORE INSERT ON glossary BEGIN SELECT RAISE(ABORT, 'refused'); END"));

    GlossaryDialog dialog(project.get(), "de", nullptr);
    dialog.appendEntry("new", "neu");
    TestSupport::DialogDriver driver;
    driver.pushMessageBox();
    dialog.save();
    QVERIFY(driver.waitDone());
    QCOMPARE(driver.titles, QStringList{dialog.windowTitle()});
    QCOMPARE(driver.texts, QStringList{project->lastError});
    QVERIFY(project->lastError.contains("refused"));
    // The dialog is not accepted after a failure, so the new entry stays in the table and is not
    // lost.
    QVERIFY(dialog.result() != QDialog::Accepted);
    QCOMPARE(rows(&dialog), (Entries{{"old", "alt"}, {"new", "neu"}}));
    // The old entry is still stored, so a refused save does not leave the glossary emptied or half
    // replaced.
    QCOMPARE(stored(*project, "de"), (Entries{{"old", "alt"}}));
}

void TestGlossaryDialog::failuresShownAsTyped_data()
{
    QTest::addColumn<bool>("import");
    QTest::newRow("file cannot be read") << true;
    QTest::newRow("store refuses the save") << false;
}

// Both kinds of failure must show their text literally, in a message box that does not interpret
// markup.
void TestGlossaryDialog::failuresShownAsTyped()
{
    QFETCH(bool, import);
    auto project = newProject();
    // A project file may carry anything, its store errors included.
    QVERIFY(project->run("CREATE TRIGGER refuse BEFORE INSERT ON glossary "
                         "BEGIN SELECT RAISE(ABORT, '<font size=7 color=red>refused</font>'); END"));
    const QString path = TestSupport::tempFolder() + "/gone.tsv";
    QVERIFY(TestSupport::writeFile(path, "a;b\n"));

    GlossaryDialog dialog(project.get(), "de", nullptr);
    TestSupport::DialogDriver driver;
    // Only an import opens a file dialog. Its handler has to be queued before the one for the
    // message box, which appears second.
    if (import) {
        driver.push([path](QWidget* w) {
            auto* files = qobject_cast<QFileDialog*>(w);
            TestSupport::typeFileName(files, path);
            QMetaObject::invokeMethod(files, "accept");
            QFile::remove(path);
        });
    }
    QList<TestSupport::ShownBox> boxes;
    driver.push(TestSupport::recordBox(&boxes));
    if (import) {
        dialog.importFile();
    } else {
        dialog.appendEntry("new", "neu");
        dialog.save();
    }
    QVERIFY(driver.waitDone());
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().title, import ? QString("Import failed") : dialog.windowTitle());
    // For the import the reason comes from the system, so the markup can be looked for only in the
    // refused save.
    if (!import)
        QVERIFY(boxes.first().text.contains("<font size=7 color=red>refused</font>"));
    // The default format lets Qt guess from the text, and this text looks like rich text. Plain
    // text must therefore be set explicitly.
    QCOMPARE(boxes.first().format, Qt::PlainText);
    QVERIFY(boxes.first().literal);
}

MARLOVEX_TEST_MAIN(TestGlossaryDialog)
#include "tst_glossarydialog.moc"

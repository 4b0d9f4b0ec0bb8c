/*
 * Uses the main window as a translator would: types targets, changes rows, confirms, filters,
 * exports and answers dialogs, then compares the widgets with the project file. openDocument
 * creates a project on disk and stored() reads its rows back; several tests reopen the file or
 * change it over a second connection. Typed text stays pending in the editor until its row is left
 * or a command needs it stored, so many tests type, move on and then look. Where dialogs are
 * expected, handlers are queued on a DialogDriver first and the command starts from a zero timer.
 * init and cleanup give each test and data row its own window.
 */
#include "AddressSpaceLimit.h"
#include "DialogDriver.h"
#include "GeneratedMemory.h"
#include "ImagePanel.h"
#include "LanguageDialog.h"
#include "LockHolder.h"
#include "MainWindow.h"
#include "PlainTextChecks.h"
#include "SegmentEditor.h"
#include "SegmentModel.h"
#include "SideConnection.h"
#include "TestSupport.h"
#include "TranslationMemory.h"
#include "WindowFixtures.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QDir>
#include <QInputDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>
#include <QtTest>

#include <unistd.h>

using Marlovex::Status;
using TestSupport::DialogDriver;
using TestSupport::OpenRecorder;
using TestSupport::chooseLanguage;

namespace {

// Makes every store of a translation fail until lifted, as a full disk or another program would:
// "refused" by a trigger, or "locked" by another connection that holds the write lock while the
// window waits only briefly for it.
class FailingStores
{
public:
    // "locked" first shortens the wait of the window's own connection to 50 ms and then takes
    // SQLite's write lock on the side connection, so that a store fails soon instead of hanging.
    // "refused" works through the history: storing a translation also inserts a row into
    // translation_history, and the trigger rejects that insert.
    FailingStores(Marlovex::Project* project, const QString& how)
        : side(project->path)
        , locked(how == QLatin1String("locked"))
    {
        if (locked)
            active = project->run(QStringLiteral("PRAGMA busy_timeout=50"))
                && side.run(QStringLiteral("BEGIN IMMEDIATE"));
        else
            active = side.refuse(QStringLiteral("BEFORE INSERT ON translation_history"));
    }

    // Undoes just what the constructor did in the mode chosen. The shortened wait of the window's
    // connection stays at 50 ms.
    bool lift()
    {
        return side.run(locked ? QStringLiteral("ROLLBACK") : QStringLiteral("DROP TRIGGER refuse"));
    }

    // Tests check this before they go on, since without a failure in place the expected warning
    // would never come.
    bool active = false;

private:
    // Held as long as the object lives, because closing the connection would end its transaction
    // and let the lock go. The trigger is kept by the database itself and acts on the window's
    // connection too.
    TestSupport::SideConnection side;
    bool locked;
};

// Rows for each way in `column`, once kept and once discarded after "Unsaved translation".
void addAnswerRows(const char* column, std::initializer_list<const char*> ways)
{
    // `column` has to be the name that the test fetches. Each way gives two rows, so three ways
    // make six: "close" becomes "close, keep" and "close, discard".
    QTest::addColumn<QString>(column);
    QTest::addColumn<bool>("discard");
    for (const char* way : ways) {
        QTest::addRow("%s, keep", way) << QString::fromLatin1(way) << false;
        QTest::addRow("%s, discard", way) << QString::fromLatin1(way) << true;
    }
}

} // namespace

class TestWindowEditing : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<MainWindow> window;
    // Folder of the project in use. openDocument sets it, and tests that build a project
    // themselves set it too; writeText needs it before its first call.
    QString folder;

    // These accessors look the widget up by object name on every call, so they stay right after a
    // test has replaced the window.
    QTreeWidget* tree() { return window->findChild<QTreeWidget*>(QStringLiteral("documentTree")); }
    QTableView* table() { return window->findChild<QTableView*>(QStringLiteral("segmentTable")); }
    SegmentEditor* editor() { return window->findChild<SegmentEditor*>(QStringLiteral("editor")); }
    QPlainTextEdit* targetEdit() { return editor()->findChild<QPlainTextEdit*>(QStringLiteral("targetEdit")); }
    QPlainTextEdit* sourceEdit() { return editor()->findChild<QPlainTextEdit*>(QStringLiteral("sourceEdit")); }
    QComboBox* statusFilter() { return window->findChild<QComboBox*>(QStringLiteral("statusFilter")); }
    QAction* action(const char* name) { return window->findChild<QAction*>(QString::fromLatin1(name)); }
    Marlovex::Project* project() { return window->currentProject(); }
    // Needs a project that is open and holds at least one document.
    qint64 documentId() { return project()->documents().first().id; }

    QString writeText(const QString& name, const QByteArray& bytes)
    {
        const QString path = folder + "/" + name;
        TestSupport::writeFile(path, bytes);
        return path;
    }

    // The targets of the suggestions the list shows, in its order.
    static QStringList shownTargets(const QListWidget* list)
    {
        // The bare target is kept under Qt::UserRole; the visible text of an item ends with it but
        // may have more in front.
        QStringList texts;
        for (int i = 0; i < list->count(); ++i)
            texts << list->item(i)->data(Qt::UserRole).toString();
        return texts;
    }

    // A new window with the global memory of that name set up, showing a project of two rows;
    // null when the memory could not be opened.
    std::shared_ptr<Marlovex::TranslationMemory> openWithGlobalMemory(const QString& memoryName)
    {
        // The order matters: the old window goes first, then the settings are reset and written,
        // and only then is the new window made, so that it starts with the global memory already
        // set up.
        window.reset();
        TestSupport::resetWindowSettings();
        QSettings settings;
        settings.setValue(QStringLiteral("globalTm/enabled"), true);
        settings.setValue(QStringLiteral("globalTm/path"), TestSupport::tempFolder() + QLatin1Char('/') + memoryName);
        window = std::make_unique<MainWindow>();
        window->show();
        openDocument("Open the project file now\nSave the whole document now\n");
        return window->globalMemory();
    }

    // A project with one plain-text document and the target language de selected.
    void openDocument(const QByteArray& text)
    {
        QString error;
        const QString path = TestSupport::createTextProject(QStringLiteral("work"), text, &error);
        QVERIFY2(!path.isEmpty(), qPrintable(error));
        // Remembered here so that later files land beside the project, where the exports also
        // propose to go.
        folder = QFileInfo(path).absolutePath();
        QVERIFY(window->openProject(path));
        selectTarget(QStringLiteral("de"));
    }

    // Looks only below the first document and compares the language code kept in the item's data.
    // An unknown code leaves the selection as it was.
    void selectTarget(const QString& code)
    {
        QTreeWidgetItem* document = tree()->topLevelItem(0);
        for (int i = 0; i < document->childCount(); ++i) {
            if (document->child(i)->data(0, Qt::UserRole + 1).toString() == code)
                tree()->setCurrentItem(document->child(i));
        }
    }

    // Takes a row of the filtered view, whereas stored() counts the document's segments. The two
    // agree only while the filter hides no earlier row: with row 0 hidden, view row 0 is segment
    // 1.
    void goToRow(int viewRow)
    {
        table()->setCurrentIndex(table()->model()->index(viewRow, 2));
    }

    void type(const QString& text) { TestSupport::typeOver(targetEdit(), text); }

    // Reads from the project at each call and not from the table's model, so it shows what was
    // really stored. The index must be one of the document's segments.
    Marlovex::SegmentRow stored(int index)
    {
        return project()->segments(documentId(), QStringLiteral("de")).at(index);
    }

    // Changes the selection only. The current row, and with it the text in the editor, stays where
    // it is, so a pending edit is not stored by calling this.
    void selectRows(const QList<int>& viewRows)
    {
        table()->clearSelection();
        for (int row : viewRows)
            table()->selectionModel()->select(table()->model()->index(row, 0),
                                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    // "Hallo" typed into the first of two rows, which the project refuses to store from now on.
    std::unique_ptr<FailingStores> typeWhereStoresFail()
    {
        openDocument("Hello\nWorld\n");
        // A failed check inside openDocument returns from that helper alone, so the failure has to
        // be asked for here. Callers get null and check for it.
        if (QTest::currentTestFailed())
            return nullptr;
        goToRow(0);
        type(QStringLiteral("Hallo"));
        // Set up after typing, while the text is still only in the editor, so the first attempt to
        // store it is the one that fails.
        return std::make_unique<FailingStores>(project(), QStringLiteral("refused"));
    }

    // Runs Export all into the folder `into`; false when its folder question never came.
    bool exportAllInto(const QString& into)
    {
        // The folder is created first, so that the dialog can choose it.
        QDir().mkpath(into);
        DialogDriver driver;
        driver.pushFileDialog(into);
        QTimer::singleShot(0, window.get(), &MainWindow::exportAll);
        return driver.waitDone();
    }

private slots:
    void init()
    {
        window = TestSupport::shownMainWindow();
    }
    void cleanup() { window.reset(); }

    void addDocumentsReportsFailures();
    void addedDocumentIsSelected();
    void addTargetRefusesSourceLanguage();
    void documentHintAndReopen();
    void suggestionsFollowPreparation_data();
    void suggestionsFollowPreparation();
    void rowChangeWhileFileLocked_data();
    void rowChangeWhileFileLocked();
    void globalMemoryTooLargeIsReportedOnce();
    void typingAndMovingOnStoresDraft();
    void pendingEditStoredBeforeLeaving_data();
    void pendingEditStoredBeforeLeaving();
    void clearingTextDeletesTranslation();
    void confirmMovesToNextRow();
    void confirmChoosesNextRow_data();
    void confirmChoosesNextRow();
    void confirmSelectsOnlyNextRow_data();
    void confirmSelectsOnlyNextRow();
    void confirmEmptyTargetStoresNothing();
    void failedStoreKeepsTypedText_data();
    void failedStoreKeepsTypedText();
    void failedRowChangeKeepsTypedText_data();
    void failedRowChangeKeepsTypedText();
    void failedStoreOnLeavingAsksToDiscard_data();
    void failedStoreOnLeavingAsksToDiscard();
    void leavingWithoutPendingEditAsksNothing();
    void statusCommandWaitsForFailedEdit();
    void reloadingCommandKeepsFailedEdit_data();
    void reloadingCommandKeepsFailedEdit();
    void exportingCommandAsksForFailedEdit_data();
    void exportingCommandAsksForFailedEdit();
    void statusCommands();
    void draftAndReviewCommands_data();
    void draftAndReviewCommands();
    void statusCommandUnderFilterIncludesTypedRow_data();
    void statusCommandUnderFilterIncludesTypedRow();
    void failedStatusCommandShowsStoredState_data();
    void failedStatusCommandShowsStoredState();
    void statusCommandOnFullDiskWarnsOnce();
    void filters();
    void actionsFollowSelection_data();
    void actionsFollowSelection();
    void imagesTabFollowsCounts();
    void searchBurstFitsRowsOnce();
    void statistics();
    void filteredRowChangeLoadsClickedSegment();
    void confirmUnderFilterStoresOnce();
    void addVersionReportsCounts();
    void removeTargetAndDocument();
    void removeQuestionsShowStoredNamesAsTyped_data();
    void removeQuestionsShowStoredNamesAsTyped();
    void removeQuestionsDefaultToNo_data();
    void removeQuestionsDefaultToNo();
    void removeDocumentWithPendingEdit_data();
    void removeDocumentWithPendingEdit();
    void exportAndExportAll();
    void previewOpensAndCleansUp();
    void previewFolderRefused_data();
    void previewFolderRefused();
    void storedNamesStayInsideFolders();
};

void TestWindowEditing::addDocumentsReportsFailures()
{
    const QString path = TestSupport::tempProjectPath(QStringLiteral("docs"));
    folder = QFileInfo(path).absolutePath();
    QString error;
    QVERIFY(Marlovex::Project::create(path, QStringLiteral("docs"), QStringLiteral("en"), &error));
    QVERIFY(window->openProject(path));
    const QString first = writeText(QStringLiteral("first.txt"), "One\n");
    // Blank lines only: nothing in it can be translated, so adding it fails. It stands between two
    // good files to show that the rest of the list is still added.
    const QString bad = writeText(QStringLiteral("bad.txt"), "\n   \n\n");
    // A placeholder inside a name must stay literal in the tree.
    const QString third = writeText(QStringLiteral("third%2.txt"), "Three\n");

    DialogDriver driver;
    driver.push([&](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        QVERIFY(dialog);
        // Several names go into the field in quotes, the way QFileDialog reads a multiple
        // selection. All three are passed to one arg() call, which replaces in a single pass, so
        // the %2 inside the third name is left alone.
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
            ->setText(QStringLiteral("\"%1\" \"%2\" \"%3\"").arg(first, bad, third));
        // Called by name because accept() is protected in QFileDialog.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    driver.pushMessageBox();
    QTimer::singleShot(0, window.get(), &MainWindow::addDocuments);
    QVERIFY(driver.waitDone());
    QCOMPARE(driver.titles, QStringList{QStringLiteral("Some documents could not be added")});
    QVERIFY2(driver.texts.first().startsWith(QStringLiteral("bad.txt: ")), qPrintable(driver.texts.first()));
    QCOMPARE(project()->documents().size(), 2);
    QTRY_VERIFY(tree()->currentItem());
    // The last document added becomes the current one, and its %2 is shown unchanged.
    QCOMPARE(tree()->currentItem()->text(0), QStringLiteral("third%2.txt  (v1)"));
}

void TestWindowEditing::addedDocumentIsSelected()
{
    // The first document has two versions, so the new document's first version id is 3 while
    // its document id is 2.
    openDocument("Hello\n");
    QString error;
    QVERIFY(project()->addVersion(documentId(), writeText(QStringLiteral("doc2.txt"), "Hello\nAgain\n"),
                                  QString(), &error) >= 0);
    const QString added = writeText(QStringLiteral("added.txt"), "New\n");
    DialogDriver driver;
    driver.pushFileDialog(added);
    QTimer::singleShot(0, window.get(), &MainWindow::addDocuments);
    QVERIFY(driver.waitDone());
    QTRY_VERIFY(tree()->currentItem());
    // Looking the new document up by its version id would miss it; the first document, now at
    // version 2, must not be selected in its place.
    QCOMPARE(tree()->currentItem()->text(0), QStringLiteral("added.txt  (v1)"));
    QCOMPARE(tree()->topLevelItem(0)->text(0), QStringLiteral("doc.txt  (v2)"));
}

void TestWindowEditing::addTargetRefusesSourceLanguage()
{
    openDocument("Hello\n");
    // The command is started from the document item, so it has to work without a target language
    // being selected.
    tree()->setCurrentItem(tree()->topLevelItem(0));
    DialogDriver driver;
    driver.push(chooseLanguage(QStringLiteral("en")));
    driver.pushMessageBox();
    QTimer::singleShot(0, window.get(), &MainWindow::addTarget);
    QVERIFY(driver.waitDone());
    QCOMPARE(driver.texts, QStringList{QStringLiteral("This is the source language of the project.")});
    // The refusal must leave the list of languages untouched.
    QCOMPARE(project()->targetLanguages(documentId()), QStringList{QStringLiteral("de")});

    DialogDriver second;
    second.push(chooseLanguage(QStringLiteral("fr")));
    QTimer::singleShot(0, window.get(), &MainWindow::addTarget);
    QVERIFY(second.waitDone());
    // Polls until the language has been added; the new language is then also the current item of
    // the tree.
    QTRY_COMPARE(project()->targetLanguages(documentId()), (QStringList{"de", "fr"}));
    QCOMPARE(tree()->currentItem()->data(0, Qt::UserRole + 1).toString(), QStringLiteral("fr"));
}

void TestWindowEditing::documentHintAndReopen()
{
    const QString path = TestSupport::tempProjectPath(QStringLiteral("hint"));
    folder = QFileInfo(path).absolutePath();
    QString error;
    QVERIFY(Marlovex::Project::create(path, QStringLiteral("hint"), QStringLiteral("en"), &error));
    QVERIFY(window->openProject(path));
    // The name holds two traps: "&" has to be escaped in the rich-text label, and "%2" must not be
    // taken for a placeholder when the hint is put together.
    QVERIFY(project()->addDocument(writeText(QStringLiteral("R&D %2.txt"), "Hello\n"), &error) >= 0);
    // The document was added behind the window's back, directly in the project, so the project is
    // opened again for the tree to show it.
    QVERIFY(window->openProject(path));
    auto* placeholder = window->findChild<QLabel*>(QStringLiteral("placeholderLabel"));
    auto* stack = window->findChild<QStackedWidget*>(QStringLiteral("centralStack"));
    const QString heading = QStringLiteral("<b>R&amp;D %2.txt</b> (version 1)<br><br>");
    QCOMPARE(placeholder->text(),
             heading + QStringLiteral("Add a target language (Translation \u2192 Add target language...) to start "
                                      "translating."));
    // Page 0 of the stack holds the hint and page 1 the table, as the checks after selecting a
    // language show.
    QCOMPARE(stack->currentIndex(), 0);

    project()->addTarget(documentId(), QStringLiteral("de"));
    QVERIFY(window->openProject(path));
    selectTarget(QStringLiteral("de"));
    QCOMPARE(stack->currentIndex(), 1);
    // Opening the open project again starts from its first document, not the previous selection.
    QVERIFY(window->openProject(path));
    QVERIFY(tree()->currentItem());
    QVERIFY(!tree()->currentItem()->parent());
    QCOMPARE(placeholder->text(), heading + QStringLiteral("Select a target language below the document to translate it."));
    QCOMPARE(stack->currentIndex(), 0);
    // Export needs a target language, and the selection is back on the document item.
    QVERIFY(!action("actionExport")->isEnabled());
}

void TestWindowEditing::suggestionsFollowPreparation_data()
{
    QTest::addColumn<QList<int>>("rows");
    QTest::newRow("one row change") << QList<int>{0};
    QTest::newRow("quick second row change") << QList<int>{0, 1};
}

// While the global memory is being prepared (here held up by another program's lock on its
// file), a row change loads the row at once; the row's suggestions follow once the memory is
// ready, and only those of the row the editor shows.
void TestWindowEditing::suggestionsFollowPreparation()
{
    QFETCH(QList<int>, rows);
    const auto memory = openWithGlobalMemory(QStringLiteral("global.sqlite"));
    QVERIFY(memory);
    // Two pairs resemble each of the two rows of the document, so that a suggestion shown for the
    // wrong row can be told from its target text.
    const QList<std::pair<const char*, const char*>> pairs{
        {"Open the project file", "Projektdatei öffnen"}, {"Open the project file today", "Heute öffnen"},
        {"Save the whole document", "Ganzes Dokument speichern"}, {"Save the document now", "Jetzt speichern"}};
    for (const auto& [source, target] : pairs)
        QVERIFY(memory->upsert("en", "de", QString::fromUtf8(source), QString::fromUtf8(target)));
    // The first preparation has to be over before the file is locked, so that the one started
    // below is the one held up.
    QTRY_VERIFY(project()->tmMatchesReady("de"));

    auto* list = editor()->findChild<QListWidget*>(QStringLiteral("tmList"));
    QStringList shown;
    // Records every item that is ever inserted. The final list alone would not reveal suggestions
    // of the earlier row that appeared briefly and were then replaced.
    connect(list->model(), &QAbstractItemModel::rowsInserted, list, [&](const QModelIndex&, int first, int last) {
        for (int row = first; row <= last; ++row)
            shown << list->item(row)->text();
    });
    TestSupport::LockHolder lock(memory->fileName(), QStringLiteral("exclusive"), 1.5);
    QVERIFY(lock.locked());
    // Attaching again prepares the memory anew, which waits for the lock.
    project()->setGlobalTm(memory);
    // Each row's source must be in the editor at once, with an empty suggestion list, since the
    // memory is not ready yet.
    for (int row : rows) {
        goToRow(row);
        QCOMPARE(sourceEdit()->toPlainText(), window->findChild<SegmentModel*>()->rows.at(row).source);
        QCOMPARE(list->count(), 0);
    }
    // With the lock still held at this point, the row changes cannot have waited for it.
    QVERIFY(lock.holding());
    QVERIFY(lock.waitReleased());

    // Asked again after the release: the expectation comes from a direct query for the row shown
    // last, so the test need not know the ranking.
    const QString source = sourceEdit()->toPlainText();
    QStringList expected;
    for (const Marlovex::TmMatch& match : project()->tmMatches(source, "de", 0.6, 5))
        expected << match.target;
    QCOMPARE(expected.size(), 2);
    const auto targets = [&] { return shownTargets(list); };
    QTRY_COMPARE(targets(), expected);
    // Leaves time for late results, such as those of row 0 in the second data row, to arrive and
    // spoil the list.
    QTest::qWait(200);
    QCOMPARE(targets(), expected);
    // After a quick change from row 0 to row 1, an item ending in "Heute öffnen" would fail here
    // even if it was gone again by now.
    for (const QString& text : std::as_const(shown)) {
        const bool ofThisRow = std::any_of(expected.cbegin(), expected.cend(),
                                           [&](const QString& target) { return text.endsWith(target); });
        QVERIFY2(ofThisRow, qPrintable(text));
    }
}

// A global memory too large for the memory available (the address space limited to 64 MiB above
// what the window has reserved once a small one was prepared): the window stays up, says so once
// across row changes, and the project memory's suggestions go on showing. The global memory stays
// off with the limit lifted: no row change tries it again.
void TestWindowEditing::globalMemoryTooLargeIsReportedOnce()
{
    // The generated memories give different targets for the same source, "Heute (klein)" and
    // "Heute", so the list tells which one a suggestion came from.
    const QString small = TestSupport::tempFolder() + "/small.sqlite";
    const QString large = TestSupport::tempFolder() + "/large.sqlite";
    QVERIFY(TestSupport::writeGeneratedMemory(small, "Open the project file today", "Heute (klein)", 20000));
    QVERIFY(TestSupport::writeGeneratedMemory(large, "Open the project file today", "Heute", 300000));
    window.reset();
    TestSupport::resetWindowSettings();
    QSettings settings;
    settings.setValue(QStringLiteral("globalTm/enabled"), true);
    settings.setValue(QStringLiteral("globalTm/path"), small);
    window = std::make_unique<MainWindow>();
    window->show();
    openDocument("Open the project file now\nSave the whole document now\n");
    QVERIFY(project()->upsertTm("Open the project file", "de", "Projektdatei öffnen"));
    QVERIFY(project()->upsertTm("Save the whole document", "de", "Ganzes Dokument speichern"));
    auto* list = editor()->findChild<QListWidget*>(QStringLiteral("tmList"));
    const auto targets = [list] {
        QStringList texts;
        for (int i = 0; i < list->count(); ++i)
            texts << list->item(i)->data(Qt::UserRole).toString();
        return texts;
    };
    goToRow(0);
    // Both memories answer here, which shows that the small one is prepared. Only then may the
    // limit be set, as it is counted from what is reserved at that moment.
    QTRY_COMPARE(targets(), (QStringList{"Projektdatei öffnen", "Heute (klein)"}));

    TestSupport::AddressSpaceLimit limit(64);
    QVERIFY(limit.active());
    DialogDriver driver;
    driver.push([large](QWidget* dialog) {
        dialog->findChild<QLineEdit*>(QStringLiteral("tmPathEdit"))->setText(large);
        QVERIFY(TestSupport::pressButton(dialog, QMessageBox::Save));
    });
    // Room for a message at every row change and more, so that a repeated one cannot block the test.
    for (int i = 0; i < 8; ++i)
        driver.pushMessageBox();
    QTimer::singleShot(0, window.get(), &MainWindow::showSettings);
    // Preparing the large memory may take long before it fails, hence the wait of up to a minute.
    QTRY_VERIFY_WITH_TIMEOUT(project()->globalTmTooLarge(), 60000);
    // Lifted as soon as the failure is noted, so that the rest of the test has memory to work with
    // and any retry would succeed and show "Heute".
    limit.lift();
    QCOMPARE(window->globalMemory()->path, large);
    QTRY_COMPARE(targets(), QStringList{"Projektdatei öffnen"});
    // Three row changes are three chances to try the global memory again or to repeat the message;
    // only the project memory's single match may appear each time.
    for (int row : {1, 0, 1}) {
        goToRow(row);
        QTRY_COMPARE(targets(), QStringList{row == 0 ? "Projektdatei öffnen" : "Ganzes Dokument speichern"});
    }
    // The result is ignored on purpose: of the eight message handlers only one should be used, so
    // the wait is expected to run out.
    driver.waitDone(500);
    QCOMPARE(driver.titles, QStringList{"Global translation memory"});
    QVERIFY2(driver.texts.first().contains("too large for the memory available"), qPrintable(driver.texts.first()));
    QVERIFY(window->isVisible());
}

// All four combinations of the file that is held and the way the row is changed.
void TestWindowEditing::rowChangeWhileFileLocked_data()
{
    QTest::addColumn<bool>("projectFile");
    QTest::addColumn<bool>("byKey");
    QTest::newRow("project file held, click") << true << false;
    QTest::newRow("project file held, Down key") << true << true;
    QTest::newRow("global memory file held, click") << false << false;
    QTest::newRow("global memory file held, Down key") << false << true;
}

// While another program holds the project or the global memory file locked, a row change shows
// its row at once, without waiting for the lock; what needs the held file (suggestions, glossary
// hits) follows once it is let go.
void TestWindowEditing::rowChangeWhileFileLocked()
{
    QFETCH(bool, projectFile);
    QFETCH(bool, byKey);
    const auto memory = openWithGlobalMemory(QStringLiteral("global-held.sqlite"));
    QVERIFY(memory);
    QVERIFY(memory->upsert("en", "de", QStringLiteral("Save the whole document"), QStringLiteral("Ganzes Dokument speichern")));
    QVERIFY(memory->upsert("en", "de", QStringLiteral("Save the document now"), QStringLiteral("Jetzt speichern")));
    // Glossary entries are kept in the project file, while the two pairs above go into the global
    // memory. This is why the two locks have different effects below.
    QVERIFY(project()->setGlossary("de", {{QStringLiteral("document"), QStringLiteral("Dokument")}}));
    QTRY_VERIFY(project()->tmMatchesReady("de"));
    goToRow(0);
    auto* list = editor()->findChild<QListWidget*>(QStringLiteral("tmList"));
    auto* glossary = editor()->findChild<QLabel*>(QStringLiteral("glossaryLabel"));
    QVERIFY(list && glossary);

    // Held for three seconds, long enough that a row change which waited for the lock would return
    // after its release.
    TestSupport::LockHolder lock(projectFile ? project()->path : memory->fileName(), QStringLiteral("exclusive"), 3.0);
    QVERIFY(lock.locked());
    // As a translator moves on: a click on the row, or the Down key in the table.
    if (byKey) {
        table()->setFocus();
        QTest::keyClick(table(), Qt::Key_Down);
    } else {
        // visualRect() gives viewport coordinates, so the click has to go to the viewport and not
        // to the table itself.
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, Qt::NoModifier,
                          table()->visualRect(table()->model()->index(1, 1)).center());
    }
    // The row change came back while the lock is still held.
    QVERIFY(lock.holding());
    QCOMPARE(sourceEdit()->toPlainText(), QStringLiteral("Save the whole document now"));
    QCOMPARE(list->count(), 0);
    // With the global memory held, the glossary hit for "document" can be read and shows at once.
    // With the project file held it has to stay away for now.
    QCOMPARE(glossary->isVisible(), !projectFile);
    QVERIFY(lock.waitReleased());

    QStringList expected;
    // Computed only after the release, since the query itself needs the held file.
    for (const Marlovex::TmMatch& match : project()->tmMatches(sourceEdit()->toPlainText(), "de", 0.6, 5))
        expected << match.target;
    QVERIFY(expected.contains(QStringLiteral("Ganzes Dokument speichern")));
    const auto targets = [&] { return shownTargets(list); };
    QTRY_COMPARE(targets(), expected);
    QTRY_VERIFY(glossary->isVisible());
    QVERIFY(glossary->text().contains(QStringLiteral("Dokument")));
}

// Leaving a row is enough to store it: the text becomes a draft with exactly one history entry, of
// manual origin, and the editor moves on to the next source.
void TestWindowEditing::typingAndMovingOnStoresDraft()
{
    openDocument("Hello\nWorld\n");
    goToRow(0);
    type(QStringLiteral("Hallo"));
    QVERIFY(editor()->dirty);
    goToRow(1);
    QCOMPARE(stored(0).text, QStringLiteral("Hallo"));
    QCOMPARE(stored(0).status, int(Status::Draft));
    const auto history = project()->translationHistory(stored(0).id, QStringLiteral("de"));
    QCOMPARE(history.size(), 1);
    QCOMPARE(history.first().origin, QStringLiteral("manual"));
    QCOMPARE(sourceEdit()->toPlainText(), QStringLiteral("World"));
}

void TestWindowEditing::pendingEditStoredBeforeLeaving_data()
{
    QTest::addColumn<QString>("leave");
    QTest::newRow("close the window") << QStringLiteral("close");
    QTest::newRow("select the document item") << QStringLiteral("document");
    QTest::newRow("open another project") << QStringLiteral("project");
}

void TestWindowEditing::pendingEditStoredBeforeLeaving()
{
    QFETCH(QString, leave);
    openDocument("Hello\nWorld\n");
    // Taken now, because the window may have closed this project or opened another one by the time
    // the path is needed.
    const QString path = project()->path;
    goToRow(0);
    type(QStringLiteral("Hallo"));
    QVERIFY(editor()->dirty);

    if (leave == QLatin1String("close")) {
        QVERIFY(window->close());
    } else if (leave == QLatin1String("document")) {
        // The document item stands for no language, so selecting it takes the editor away from the
        // segment.
        tree()->setCurrentItem(tree()->topLevelItem(0));
    } else {
        const QString other = TestSupport::tempProjectPath(QStringLiteral("other"));
        QString error;
        QVERIFY(Marlovex::Project::create(other, QStringLiteral("other"), QStringLiteral("en"), &error));
        QVERIFY(window->openProject(other));
    }
    // The window is destroyed before the file is opened again, so what is read below comes from
    // disk and not from the window's state.
    window.reset();

    QString error;
    auto reopened = Marlovex::Project::open(path, &error);
    QVERIFY2(reopened, qPrintable(error));
    const auto rows = reopened->segments(reopened->documents().first().id, QStringLiteral("de"));
    QCOMPARE(rows.first().text, QStringLiteral("Hallo"));
    QCOMPARE(rows.first().status, int(Status::Draft));
}

void TestWindowEditing::clearingTextDeletesTranslation()
{
    openDocument("Hello\nWorld\n");
    goToRow(0);
    type(QStringLiteral("Hallo"));
    goToRow(1);
    // Going back loads the stored "Hallo", so that clearing the field is a change to an existing
    // translation.
    goToRow(0);
    targetEdit()->clear();
    QVERIFY(editor()->dirty);
    goToRow(1);
    // An emptied target leaves an untranslated segment and not a draft with no text.
    QCOMPARE(stored(0).text, QString());
    QCOMPARE(stored(0).status, int(Status::Untranslated));
}

void TestWindowEditing::confirmMovesToNextRow()
{
    openDocument("Hello\nWorld\nAgain\n");
    goToRow(0);
    type(QStringLiteral("Hallo"));
    editor()->findChild<QPushButton*>(QStringLiteral("confirmButton"))->click();
    QCOMPARE(stored(0).status, int(Status::Confirmed));
    QCOMPARE(table()->currentIndex().row(), 1);
    QCOMPARE(sourceEdit()->toPlainText(), QStringLiteral("World"));
    // Confirming also puts the pair into the project's translation memory, which now finds one
    // match for "Hello".
    QCOMPARE(project()->tmMatches(QStringLiteral("Hello"), QStringLiteral("de"), 0.6, 5).size(), 1);
}

void TestWindowEditing::confirmChoosesNextRow_data()
{
    QTest::addColumn<int>("filter");
    QTest::addColumn<int>("viewRow");
    QTest::addColumn<int>("nextViewRow");
    QTest::addColumn<QString>("nextSource");
    QTest::newRow("no filter") << 0 << 4 << 5 << QStringLiteral("F");
    // With the Untranslated filter, confirming E in view row 4 removes it from the view. F moves
    // up from 5 to 4, so the next row has the same number as the one just left.
    QTest::newRow("filter drops the confirmed row") << 1 << 4 << 4 << QStringLiteral("F");
    // There is no row after F, so the current row stays and shows the text just confirmed.
    QTest::newRow("last row stays") << 0 << 5 << 5 << QStringLiteral("F");
}

void TestWindowEditing::confirmChoosesNextRow()
{
    QFETCH(int, filter);
    QFETCH(int, viewRow);
    QFETCH(int, nextViewRow);
    QFETCH(QString, nextSource);
    openDocument("A\nB\nC\nD\nE\nF\n");
    statusFilter()->setCurrentIndex(filter);
    goToRow(viewRow);
    type(QStringLiteral("Confirmed text"));
    window->confirmCurrent();
    // The view row serves as segment index here, because before the confirmation all six segments
    // are untranslated and the filter hides none.
    QCOMPARE(stored(viewRow).status, int(Status::Confirmed));
    QCOMPARE(table()->currentIndex().row(), nextViewRow);
    QCOMPARE(sourceEdit()->toPlainText(), nextSource);
    // For the first two data rows segment 5 has no text yet; for the last one it holds the
    // confirmed text, which the editor must still show.
    QCOMPARE(targetEdit()->toPlainText(), stored(5).text);
    QVERIFY(!editor()->dirty);
}

void TestWindowEditing::confirmSelectsOnlyNextRow_data()
{
    // 0 is free to stand for the button, since neither of the two Qt key codes used is 0.
    QTest::addColumn<int>("key"); // 0: the Confirm button
    QTest::addColumn<int>("status");
    QTest::newRow("Ctrl+Return, then not translatable") << int(Qt::Key_Return) << int(Status::NotTranslatable);
    QTest::newRow("Ctrl+Enter, then needs review") << int(Qt::Key_Enter) << int(Status::NeedsReview);
    QTest::newRow("button, then not translatable") << 0 << int(Status::NotTranslatable);
}

void TestWindowEditing::confirmSelectsOnlyNextRow()
{
    QFETCH(int, key);
    QFETCH(int, status);
    openDocument("One\nTwo\nThree\nFour\nFive\n");
    // Qt delivers keyboard shortcuts only to the active window, so the test waits for activation
    // before it sends any.
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    goToRow(0);
    const QStringList texts{QStringLiteral("Eins"), QStringLiteral("Zwei"), QStringLiteral("Drei")};
    for (const QString& text : texts) {
        type(text);
        if (key)
            QTest::keyClick(targetEdit(), Qt::Key(key), Qt::ControlModifier);
        else
            editor()->findChild<QPushButton*>(QStringLiteral("confirmButton"))->click();
    }
    QCOMPARE(table()->currentIndex().row(), 3);
    // The selection has to move along with the current row. If rows 0 to 2 stayed selected, the
    // status command below would change the translations already confirmed.
    const QModelIndexList selected = table()->selectionModel()->selectedRows(0);
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.first().row(), 3);

    // A status command on the selection touches only the row now current.
    type(QStringLiteral("Vier"));
    // "Vier" is still pending here; the command stores it first and then sets the status, so the
    // one segment counted has a text.
    window->setStatusOfSelection(Status(status));
    QCOMPARE(window->statusBar()->currentMessage(),
             QStringLiteral("1 segments set to \"%1\".").arg(status == int(Status::NotTranslatable)
                                                                 ? QStringLiteral("Not translatable")
                                                                 : QStringLiteral("Needs review")));
    for (int i = 0; i < texts.size(); ++i) {
        QCOMPARE(stored(i).text, texts.at(i));
        QCOMPARE(stored(i).status, int(Status::Confirmed));
    }
    QCOMPARE(stored(3).status, status);
    // The row below the current one is checked as well, so that a command reaching one row too far
    // is noticed.
    QCOMPARE(stored(4).status, int(Status::Untranslated));
}

void TestWindowEditing::confirmEmptyTargetStoresNothing()
{
    openDocument("Hello\nWorld\n");
    goToRow(0);
    // A target of blanks counts as empty, so confirming it stores nothing and does not move on.
    type(QStringLiteral("   "));
    window->confirmCurrent();
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("Nothing to confirm - the target is empty."));
    QCOMPARE(stored(0).status, int(Status::Untranslated));
    QCOMPARE(table()->currentIndex().row(), 0);
}

void TestWindowEditing::failedStoreKeepsTypedText_data()
{
    QTest::addColumn<bool>("confirm");
    QTest::newRow("confirm") << true;
    QTest::newRow("save as draft") << false;
}

void TestWindowEditing::failedStoreKeepsTypedText()
{
    QFETCH(bool, confirm);
    openDocument("Hello\nWorld\n");
    goToRow(0);
    type(QStringLiteral("Hallo"));
    // Another connection deletes the segments under the window, so the store is refused.
    {
        // This second connection lives only in the inner block and is closed before the window
        // tries to store.
        QString error;
        auto other = Marlovex::Project::open(project()->path, &error);
        QVERIFY2(other, qPrintable(error));
        other->removeDocument(other->documents().first().id);
    }
    DialogDriver driver;
    driver.pushMessageBox();
    const char* button = confirm ? "confirmButton" : "draftButton";
    QTimer::singleShot(0, editor()->findChild<QPushButton*>(QString::fromLatin1(button)), &QPushButton::click);
    QVERIFY(driver.waitDone());
    QCOMPARE(driver.titles, QStringList{QStringLiteral("Cannot save translation")});
    // After the warning everything must be as before: same row, same text, and still marked as
    // changed, so that the translator can copy or retry it.
    QCOMPARE(table()->currentIndex().row(), 0);
    QCOMPARE(targetEdit()->toPlainText(), QStringLiteral("Hallo"));
    QVERIFY(editor()->dirty);
}

// Covers both kinds of failure with the mouse, and the refused store once more with the keyboard,
// whose row change takes another path through the table.
void TestWindowEditing::failedRowChangeKeepsTypedText_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("move");
    QTest::newRow("click, store refused") << QStringLiteral("refused") << QStringLiteral("click");
    QTest::newRow("click, file locked") << QStringLiteral("locked") << QStringLiteral("click");
    QTest::newRow("arrow key, store refused") << QStringLiteral("refused") << QStringLiteral("key");
}

void TestWindowEditing::failedRowChangeKeepsTypedText()
{
    QFETCH(QString, failure);
    QFETCH(QString, move);
    openDocument("One\nTwo\nThree\nFour\n");
    goToRow(1);
    type(QStringLiteral("Zweite Zeile"));
    FailingStores failing(project(), failure);
    QVERIFY(failing.active);

    DialogDriver driver;
    driver.pushMessageBox();
    // Started from a timer because the warning opens in the middle of the row change, before the
    // click or key press has returned.
    QTimer::singleShot(0, this, [&] {
        if (move == QLatin1String("click")) {
            const QRect cell = table()->visualRect(table()->model()->index(3, 1));
            QTest::mouseClick(table()->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        } else {
            QTest::keyClick(table(), Qt::Key_Down);
        }
    });
    QVERIFY(driver.waitDone());
    QCOMPARE(driver.titles, QStringList{QStringLiteral("Cannot save translation")});

    // Back on the row whose text could not be stored, with the text still there and changed.
    QTRY_COMPARE(table()->currentIndex().row(), 1);
    // The current row alone is not enough: the click had already selected row 3, and a selection
    // left there would be the target of the next status command.
    const QModelIndexList selected = table()->selectionModel()->selectedRows();
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.first().row(), 1);
    QCOMPARE(sourceEdit()->toPlainText(), QStringLiteral("Two"));
    QCOMPARE(targetEdit()->toPlainText(), QStringLiteral("Zweite Zeile"));
    QVERIFY(editor()->dirty);
    // Nothing of the failed attempt may have reached the project.
    QVERIFY(stored(1).text.isEmpty());

    // Once the store works again, leaving the row stores the text.
    QVERIFY(failing.lift());
    // The text is not typed again; that it was still marked as changed is what makes this row
    // change store it as a draft.
    goToRow(3);
    QCOMPARE(stored(1).text, QStringLiteral("Zweite Zeile"));
    QCOMPARE(stored(1).status, int(Status::Draft));
    QCOMPARE(sourceEdit()->toPlainText(), QStringLiteral("Four"));
}

void TestWindowEditing::failedStoreOnLeavingAsksToDiscard_data()
{
    // Gives six rows: each of the three ways of leaving, once keeping and once discarding the
    // text.
    addAnswerRows("leave", {"close", "document", "project"});
}

void TestWindowEditing::failedStoreOnLeavingAsksToDiscard()
{
    QFETCH(QString, leave);
    QFETCH(bool, discard);
    openDocument("Hello\nWorld\n");
    const QString path = project()->path;
    const QString other = TestSupport::tempProjectPath(QStringLiteral("other"));
    {
        QString error;
        QVERIFY2(Marlovex::Project::create(other, QStringLiteral("other"), QStringLiteral("en"), &error),
                 qPrintable(error));
    }
    goToRow(0);
    type(QStringLiteral("Hallo"));
    FailingStores failing(project(), QStringLiteral("refused"));
    QVERIFY(failing.active);

    // Leaves the segment; true when the window went on.
    const auto leaveSegment = [&] {
        // Each way reports differently: close() and openProject() return false when refused, while
        // for the tree the current item tells whether the window went back to the language.
        if (leave == QLatin1String("close"))
            return window->close();
        if (leave == QLatin1String("document")) {
            tree()->setCurrentItem(tree()->topLevelItem(0));
            return tree()->currentItem() == tree()->topLevelItem(0);
        }
        return window->openProject(other);
    };

    DialogDriver driver;
    // Two boxes come in a fixed order: the warning that storing failed, then the question whether
    // to drop the text, which is answered as the data row says.
    driver.pushMessageBox();
    driver.pushMessageBox(discard ? QMessageBox::Yes : QMessageBox::No);
    bool left = false;
    QTimer::singleShot(0, this, [&] { left = leaveSegment(); });
    QVERIFY(driver.waitDone());
    QCOMPARE(driver.titles,
             (QStringList{QStringLiteral("Cannot save translation"), QStringLiteral("Unsaved translation")}));
    // Polls, because waitDone may return once the last box is answered, while the leaving call is
    // still on its way back and has not set `left`.
    QTRY_COMPARE(left, discard);

    if (!discard) {
        // Nothing moved: the same project, language and row, with the text still changed.
        QVERIFY(window->isVisible());
        QCOMPARE(project()->path, path);
        QCOMPARE(tree()->currentItem()->data(0, Qt::UserRole + 1).toString(), QStringLiteral("de"));
        QCOMPARE(table()->currentIndex().row(), 0);
        QCOMPARE(targetEdit()->toPlainText(), QStringLiteral("Hallo"));
        QVERIFY(editor()->dirty);
        // The translator can try again once the store works.
        QVERIFY(failing.lift());
        // With the store working again, the same step succeeds and no further box is expected.
        QVERIFY(leaveSegment());
    }
    window.reset();

    QString error;
    auto reopened = Marlovex::Project::open(path, &error);
    QVERIFY2(reopened, qPrintable(error));
    const auto rows = reopened->segments(reopened->documents().first().id, QStringLiteral("de"));
    // Discarding leaves the segment as it was before typing. Keeping it and leaving later has
    // stored it as a draft.
    QCOMPARE(rows.first().text, discard ? QString() : QStringLiteral("Hallo"));
    QCOMPARE(rows.first().status, int(discard ? Status::Untranslated : Status::Draft));
}

void TestWindowEditing::leavingWithoutPendingEditAsksNothing()
{
    openDocument("Hello\nWorld\n");
    goToRow(0);
    type(QStringLiteral("Hallo"));
    goToRow(1);
    QCOMPARE(stored(0).text, QStringLiteral("Hallo"));
    // Stores fail from here on although nothing is pending, so any needless attempt to store on
    // closing would give itself away with a warning.
    FailingStores failing(project(), QStringLiteral("refused"));
    QVERIFY(failing.active);

    DialogDriver driver;
    // Answers a box that should not come, so that it would appear in titles instead of blocking
    // the test.
    driver.pushMessageBox();
    bool closed = false;
    QTimer::singleShot(0, this, [&] { closed = window->close(); });
    QTRY_VERIFY(closed);
    QVERIFY(driver.titles.isEmpty());
}

void TestWindowEditing::statusCommandWaitsForFailedEdit()
{
    openDocument("One\nTwo\n");
    goToRow(0);
    type(QStringLiteral("Eins"));
    goToRow(1);
    type(QStringLiteral("Zwei"));
    FailingStores failing(project(), QStringLiteral("refused"));
    QVERIFY(failing.active);
    // Row 0 is already stored as a draft, while row 1 is current and holds the pending "Zwei".
    // Selecting both leaves the current row, and so the pending text, as it is.
    selectRows({0, 1});

    // Room for more warnings than the one expected, so that a second one cannot block the test.
    DialogDriver driver;
    for (int i = 0; i < 3; ++i)
        driver.pushMessageBox();
    QTimer::singleShot(0, this, [this] { window->setStatusOfSelection(Status::Confirmed); });
    // Two of the three handlers should stay unused, so the wait is expected to run out and its
    // result is not checked.
    driver.waitDone(1000);
    QCOMPARE(driver.titles, QStringList{QStringLiteral("Cannot save translation")});
    // Row 0 could have been confirmed on its own, but the failed store of row 1 stops the command
    // as a whole before it changes anything.
    QCOMPARE(stored(0).status, int(Status::Draft));
    QCOMPARE(table()->currentIndex().row(), 1);
    QCOMPARE(targetEdit()->toPlainText(), QStringLiteral("Zwei"));
    QVERIFY(editor()->dirty);
}

void TestWindowEditing::reloadingCommandKeepsFailedEdit_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("pre-translate") << QStringLiteral("pre-translate");
    QTest::newRow("add version") << QStringLiteral("add version");
}

// Commands that reload the rows, and so empty the editor, ask before dropping a text that could
// not be stored; keeping it leaves everything as it was.
void TestWindowEditing::reloadingCommandKeepsFailedEdit()
{
    QFETCH(QString, command);
    const auto failing = typeWhereStoresFail();
    QVERIFY(failing && failing->active);

    DialogDriver driver;
    if (command == QLatin1String("add version")) {
        // Adding a version asks for the file and a note before it touches the rows, so these two
        // handlers come before those for the warning and the question.
        driver.pushFileDialog(writeText(QStringLiteral("doc-v2.txt"), "Hello\nWorld again\n"));
        driver.pushInputText(QString());
    }
    driver.pushMessageBox();
    driver.pushMessageBox(QMessageBox::No);
    // Room for boxes that should not come, so that one cannot block the test.
    driver.pushMessageBox();
    driver.pushMessageBox();
    if (command == QLatin1String("add version"))
        QTimer::singleShot(0, window.get(), &MainWindow::addVersion);
    else
        QTimer::singleShot(0, window.get(), &MainWindow::preTranslate);
    driver.waitDone(1500);
    QCOMPARE(driver.titles,
             (QStringList{QStringLiteral("Cannot save translation"), QStringLiteral("Unsaved translation")}));
    // Still one version: answering No ended the command before the chosen file was imported.
    QCOMPARE(project()->versions(documentId()).size(), 1);
    QCOMPARE(table()->currentIndex().row(), 0);
    QCOMPARE(targetEdit()->toPlainText(), QStringLiteral("Hallo"));
    QVERIFY(editor()->dirty);
}

void TestWindowEditing::exportingCommandAsksForFailedEdit_data()
{
    addAnswerRows("command", {"export", "export all", "preview"});
}

// An export writes the stored translations: while the editor holds a text that could not be
// stored, the translator decides first whether to drop it. Keeping it stops the command.
void TestWindowEditing::exportingCommandAsksForFailedEdit()
{
    QFETCH(QString, command);
    QFETCH(bool, discard);
    const auto failing = typeWhereStoresFail();
    QVERIFY(failing && failing->active);
    const QString out = folder + "/out";
    QDir().mkpath(out);

    OpenRecorder recorder;
    DialogDriver driver;
    driver.pushMessageBox();
    driver.pushMessageBox(discard ? QMessageBox::Yes : QMessageBox::No);
    // The export dialogs open only after the text was given up. Without that the command stops
    // earlier, and their handlers would be left in the queue.
    if (discard && command == QLatin1String("export"))
        driver.pushFileDialog(out + "/doc.de.txt");
    else if (discard && command == QLatin1String("export all"))
        driver.pushFileDialog(out);
    // Room for a box or dialog that should not come, so that it cannot block the test.
    driver.pushMessageBox();
    if (command == QLatin1String("export"))
        QTimer::singleShot(0, window.get(), &MainWindow::exportCurrent);
    else if (command == QLatin1String("export all"))
        QTimer::singleShot(0, window.get(), &MainWindow::exportAll);
    else
        QTimer::singleShot(0, window.get(), &MainWindow::previewCurrent);
    driver.waitDone(1500);
    QCOMPARE(driver.titles,
             (QStringList{QStringLiteral("Cannot save translation"), QStringLiteral("Unsaved translation")}));

    // The window picks the name of a preview file itself, so the path is taken from the address it
    // asked to open. value(0) gives an empty address instead of failing when there was none.
    const QString written = command == QLatin1String("preview") ? recorder.urls.value(0).toLocalFile()
                                                                : out + "/doc.de.txt";
    QCOMPARE(table()->currentIndex().row(), 0);
    if (!discard) {
        QVERIFY(!QFileInfo::exists(out + "/doc.de.txt"));
        QVERIFY(recorder.urls.isEmpty());
        QCOMPARE(targetEdit()->toPlainText(), QStringLiteral("Hallo"));
        QVERIFY(editor()->dirty);
        return;
    }
    // The file holds the stored text, and so does the editor now.
    QCOMPARE(TestSupport::readFile(written), QByteArray("Hello\nWorld\n"));
    // The dropped text is gone from the editor too. The exported file has "Hello" in its first
    // line because a segment without translation is written with its source.
    QCOMPARE(targetEdit()->toPlainText(), QString());
    QVERIFY(!editor()->dirty);
}

void TestWindowEditing::statusCommands()
{
    openDocument("One\nTwo\nThree\nFour\n");
    goToRow(0);
    type(QStringLiteral("Eins"));
    goToRow(1);
    type(QStringLiteral("Zwei"));
    // Now row 0 is a draft, row 1 is confirmed, and rows 2 and 3 are empty.
    window->confirmCurrent();
    // Reverse order on purpose: the counts must not depend on it.
    selectRows({3, 2, 1, 0});
    window->setStatusOfSelection(Status::Confirmed);
    // Of the four selected rows only the draft changes and counts as 1. Row 1 already has the
    // status and is not counted, and the two empty ones cannot be confirmed.
    QCOMPARE(window->statusBar()->currentMessage(),
             QStringLiteral("1 segments set to \"Confirmed\". 2 empty segments skipped."));
    QCOMPARE(stored(0).status, Status::Confirmed);
    QCOMPARE(project()->translationHistory(stored(0).id, QStringLiteral("de")).first().origin,
             QStringLiteral("status change"));

    selectRows({0, 1, 2});
    window->setStatusOfSelection(Status::NotTranslatable);
    // Here an empty segment is not skipped: row 2 counts as the third, and its source "Three"
    // becomes its text.
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("3 segments set to \"Not translatable\"."));
    QCOMPARE(stored(2).text, QStringLiteral("Three"));
    QCOMPARE(stored(2).status, Status::NotTranslatable);
    // Run a second time the command finds all three rows in the wanted state and reports 0.
    window->setStatusOfSelection(Status::NotTranslatable);
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("0 segments set to \"Not translatable\"."));
    // The editor follows the current row's new state.
    QCOMPARE(targetEdit()->toPlainText(), stored(table()->currentIndex().row()).text);
}

void TestWindowEditing::draftAndReviewCommands_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("label");
    QTest::newRow("draft") << int(Status::Draft) << QStringLiteral("Draft");
    QTest::newRow("needs review") << int(Status::NeedsReview) << QStringLiteral("Needs review");
}

void TestWindowEditing::draftAndReviewCommands()
{
    QFETCH(int, status);
    QFETCH(QString, label);
    openDocument("One\nTwo\nThree\n");
    goToRow(0);
    type(QStringLiteral("Eins"));
    window->confirmCurrent();
    // confirmCurrent has moved on to row 1, so this text goes there, and leaving for row 2 stores
    // it as a draft.
    type(QStringLiteral("Zwei"));
    goToRow(2);
    // Row 0 confirmed, row 1 draft, row 2 untranslated.
    selectRows({0, 1, 2});
    window->setStatusOfSelection(Status(status));
    // Setting Draft changes only the confirmed row 0, as row 1 is a draft already. Setting Needs
    // review changes both. The empty row 2 is skipped either way.
    const int changed = status == int(Status::Draft) ? 1 : 2;
    QCOMPARE(window->statusBar()->currentMessage(),
             QStringLiteral("%1 segments set to \"%2\". 1 empty segments skipped.").arg(changed).arg(label));
    QCOMPARE(stored(0).status, Status(status));
    QCOMPARE(stored(1).status, Status(status));
    QCOMPARE(stored(2).status, Status::Untranslated);
}

void TestWindowEditing::statusCommandUnderFilterIncludesTypedRow_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("label");
    QTest::newRow("confirm") << int(Status::Confirmed) << QStringLiteral("Confirmed");
    QTest::newRow("needs review") << int(Status::NeedsReview) << QStringLiteral("Needs review");
}

void TestWindowEditing::statusCommandUnderFilterIncludesTypedRow()
{
    QFETCH(int, status);
    QFETCH(QString, label);
    openDocument("One\nTwo\nThree\n");
    statusFilter()->setCurrentIndex(1); // Untranslated
    goToRow(0);
    type(QStringLiteral("Eins"));
    selectRows({0, 1, 2});
    // Storing the typed text as a draft makes the filter hide its row; it was selected all the same.
    window->setStatusOfSelection(Status(status));
    // The count of 1 is the typed row. If the command read its rows from the view only after
    // storing the draft, it would find just the two empty ones and report 0.
    QCOMPARE(window->statusBar()->currentMessage(),
             QStringLiteral("1 segments set to \"%1\". 2 empty segments skipped.").arg(label));
    QCOMPARE(stored(0).text, QStringLiteral("Eins"));
    QCOMPARE(stored(0).status, status);
    QCOMPARE(stored(1).status, int(Status::Untranslated));
}

void TestWindowEditing::failedStatusCommandShowsStoredState_data()
{
    QTest::addColumn<bool>("atBegin");
    QTest::newRow("commit refused") << false;
    QTest::newRow("batch cannot begin") << true;
}

void TestWindowEditing::failedStatusCommandShowsStoredState()
{
    QFETCH(bool, atBegin);
    openDocument("One\nTwo\nThree\n");
    goToRow(0);
    type(QStringLiteral("Eins"));
    goToRow(1);
    type(QStringLiteral("Zwei"));
    goToRow(2);
    // The current row is 2 and has no pending text, so the warning expected below can only come
    // from the command itself.
    selectRows({0, 1});
    // Shortens the wait for a lock on the window's connection, so that the commit blocked by the
    // reader gives up soon.
    QVERIFY(project()->run(QStringLiteral("PRAGMA busy_timeout=50")));

    DialogDriver driver;
    driver.pushMessageBox();
    if (atBegin) {
        // A transaction left open on the connection: the command's own cannot begin.
        QVERIFY(project()->beginBatch());
        // SQLite has no nested transactions, so the command's own BEGIN fails on this connection.
        QTimer::singleShot(0, window.get(), [this] { window->setStatusOfSelection(Status::Confirmed); });
        QVERIFY(driver.waitDone());
        // Ends the transaction the test opened itself, before the stored rows are compared.
        QVERIFY(project()->endBatch());
    } else {
        // A reader on another connection keeps the command's batch from being committed.
        TestSupport::SideConnection side(project()->path);
        QSqlDatabase reader = side.db();
        QVERIFY(reader.transaction());
        QSqlQuery hold(reader);
        QVERIFY(hold.exec(QStringLiteral("SELECT COUNT(*) FROM meta")));
        // The query is left on its first row on purpose: while the statement is active the reader
        // keeps its shared lock, and the writer cannot commit.
        QVERIFY(hold.next());
        QTimer::singleShot(0, window.get(), [this] { window->setStatusOfSelection(Status::Confirmed); });
        QVERIFY(driver.waitDone());
        // The statement is finished before the rollback, so that it no longer holds the read
        // transaction open.
        hold.finish();
        reader.rollback();
    }
    QCOMPARE(driver.titles, QStringList{QStringLiteral("Cannot save translation")});
    QVERIFY(!driver.texts.first().isEmpty());
    QVERIFY2(!window->statusBar()->currentMessage().contains(QStringLiteral("segments set to")),
             qPrintable(window->statusBar()->currentMessage()));
    // The file holds the drafts, and so does the table.
    for (int row : {0, 1}) {
        QCOMPARE(stored(row).status, int(Status::Draft));
        QCOMPARE(table()->model()->index(row, 3).data().toString(), QStringLiteral("Draft"));
    }
    QCOMPARE(table()->model()->index(0, 2).data().toString(), QStringLiteral("Eins"));
    // One entry, from storing the draft: the command's own history entry must have gone with its
    // batch.
    QCOMPARE(project()->translationHistory(stored(0).id, QStringLiteral("de")).size(), 1);
}

// The disk fills at the second row: the store's failure is shown, and the rolled-back batch that
// follows from it is the same failure, not a second warning.
void TestWindowEditing::statusCommandOnFullDiskWarnsOnce()
{
    // Marking a segment as not translatable copies its source into the target, so the second row
    // needs another 300000 bytes in the file, while the first needs only a few.
    openDocument("One\n" + QByteArray(300000, 'z') + "\nThree\n");
    goToRow(2);
    // The current row 2 stays outside the selection, and nothing is typed, so no pending edit
    // plays a part.
    selectRows({0, 1});
    QVERIFY(TestSupport::capDatabaseSize(project()->db(), 20));

    // Room for more warnings than the one expected, so that a second one cannot block the test.
    DialogDriver driver;
    for (int i = 0; i < 3; ++i)
        driver.pushMessageBox();
    QTimer::singleShot(0, this, [this] { window->setStatusOfSelection(Status::NotTranslatable); });
    driver.waitDone(1000);
    QVERIFY(TestSupport::capDatabaseSize(project()->db(), -1));
    QCOMPARE(driver.titles, QStringList{QStringLiteral("Cannot save translation")});
    QVERIFY2(driver.texts.first().contains(QStringLiteral("full")), qPrintable(driver.texts.first()));
    // Row 0 had been written before the failure and has to be untranslated again as well, since
    // both rows belong to one batch.
    for (int row : {0, 1})
        QCOMPARE(stored(row).status, int(Status::Untranslated));
}

void TestWindowEditing::filters()
{
    openDocument("Apple pie\nBanana\nCherry\n");
    goToRow(0);
    type(QStringLiteral("Apfelkuchen"));
    goToRow(1);
    statusFilter()->setCurrentIndex(1); // Untranslated
    // Row 0 was stored as a draft on leaving, so Banana and Cherry are the untranslated ones.
    QCOMPARE(table()->model()->rowCount(), 2);
    statusFilter()->setCurrentIndex(2); // Draft
    QCOMPARE(table()->model()->rowCount(), 1);
    statusFilter()->setCurrentIndex(0);
    auto* search = window->findChild<QLineEdit*>(QStringLiteral("searchEdit"));
    // Found in the target "Apfelkuchen" in spite of the different case; no source contains it.
    search->setText(QStringLiteral("KUCHEN"));
    QCOMPARE(table()->model()->rowCount(), 1);
    // Only "Banana" contains "an", so the search covers sources as well as targets.
    search->setText(QStringLiteral("an"));
    QCOMPARE(table()->model()->rowCount(), 1);
    // Blanks alone count as no search, so all three rows come back.
    search->setText(QStringLiteral("   "));
    QCOMPARE(table()->model()->rowCount(), 3);
}

// Each action is listed by object name. The document actions have to be enabled for both kinds of
// tree item, the target actions only when a language is selected.
void TestWindowEditing::actionsFollowSelection_data()
{
    QTest::addColumn<bool>("targetItem");
    QTest::addColumn<QStringList>("enabled");
    QTest::addColumn<QStringList>("disabled");
    const QStringList documentActions{"actionAddDocument", "actionAddVersion", "actionHistory",
                                      "actionRemoveDocument", "actionAddTarget", "actionExportAll"};
    const QStringList targetActions{"actionRemoveTarget", "actionPreTranslate", "actionExport", "actionPreview",
                                    "actionConfirmSelected", "actionDraftSelected", "actionReviewSelected",
                                    "actionNotTranslatableSelected", "actionGlossary"};
    // The global memory is off in these tests.
    const QStringList memoryActions{"actionAddToGlobalTm", "actionGlobalTmContents"};
    QTest::newRow("document item") << false << documentActions << targetActions + memoryActions;
    QTest::newRow("target item") << true << documentActions + targetActions << memoryActions;
}

void TestWindowEditing::actionsFollowSelection()
{
    QFETCH(bool, targetItem);
    QFETCH(QStringList, enabled);
    QFETCH(QStringList, disabled);
    openDocument("Hello\n");
    if (!targetItem)
        tree()->setCurrentItem(tree()->topLevelItem(0));
    for (const QString& name : enabled)
        QVERIFY2(action(qPrintable(name))->isEnabled(), qPrintable(name));
    for (const QString& name : disabled)
        QVERIFY2(!action(qPrintable(name))->isEnabled(), qPrintable(name));
}

void TestWindowEditing::imagesTabFollowsCounts()
{
    openDocument("Hello\n");
    auto* tabs = window->findChild<QTabWidget*>(QStringLiteral("tabs"));
    auto* images = window->findChild<ImagePanel*>(QStringLiteral("images"));
    // The panel's signal is emitted directly, so the test needs no document with images in it.
    emit images->countsChanged(4, 1);
    QCOMPARE(tabs->tabText(1), QStringLiteral("Images (4, 1 replaced)"));
    QVERIFY(tabs->isTabEnabled(1));
    // Makes the images tab current, so that the step to zero images has to move the window off a
    // tab that it disables.
    tabs->setCurrentIndex(1);
    emit images->countsChanged(0, 0);
    QCOMPARE(tabs->tabText(1), QStringLiteral("Images"));
    QVERIFY(!tabs->isTabEnabled(1));
    QCOMPARE(tabs->currentIndex(), 0);
}

void TestWindowEditing::searchBurstFitsRowsOnce()
{
    openDocument("Apple pie\nBanana\nCherry\n");
    QTimer* fitTimer = nullptr;
    for (QTimer* timer : window->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly)) {
        // The timer has no name and is recognised as a direct child of the window that is
        // single-shot with an interval of 120 ms. Changing that interval in the window means
        // changing it here.
        if (timer->isSingleShot() && timer->interval() == 120)
            fitTimer = timer;
    }
    QVERIFY(fitTimer);
    // Opening the document may have started the timer too, so that run has to be over before
    // counting begins.
    QTRY_VERIFY(!fitTimer->isActive());
    QSignalSpy fits(fitTimer, &QTimer::timeout);
    auto* search = window->findChild<QLineEdit*>(QStringLiteral("searchEdit"));
    // Two key presses and the filter change below make three changes in a row, which should end in
    // a single timeout.
    QTest::keyClicks(search, QStringLiteral("an"));
    statusFilter()->setCurrentIndex(1);
    QCOMPARE(fits.count(), 0);
    QTRY_COMPARE(fits.count(), 1);
    // More than twice the timer's 120 ms, so a second fit would have happened by now.
    QTest::qWait(250);
    QCOMPARE(fits.count(), 1);
    QCOMPARE(table()->model()->rowCount(), 1);
}

void TestWindowEditing::statistics()
{
    openDocument("One\nTwo\nThree\n");
    goToRow(0);
    type(QStringLiteral("Eins"));
    window->confirmCurrent();
    // Row 0 is confirmed, row 1 becomes not translatable and row 2 stays untranslated, one of each
    // for the statistics line.
    selectRows({1});
    window->setStatusOfSelection(Status::NotTranslatable);
    auto labels = window->statusBar()->findChildren<QLabel*>();
    bool found = false;
    for (QLabel* label : labels)
        found = found
                || label->text()
                       == QStringLiteral("3 segments  |  draft 0  |  needs review 0  |  untranslated 1  |  not "
                                         "translatable 1");
    QVERIFY(found);
    QProgressBar* bar = window->findChild<QProgressBar*>();
    QVERIFY(bar->isVisible());
    // Not translatable counts as done: 2 of 3 segments are 66.67 per cent, cut down to 66.
    QCOMPARE(bar->value(), 66);
}

void TestWindowEditing::filteredRowChangeLoadsClickedSegment()
{
    openDocument("First\nSecond\nThird\nFourth\n");
    statusFilter()->setCurrentIndex(1); // Untranslated: all four rows
    goToRow(0);
    type(QStringLiteral("Erste"));
    // Leaving row 0 stores it as a draft; it stays shown, so the rows below do not move.
    goToRow(1);
    QCOMPARE(sourceEdit()->toPlainText(), QStringLiteral("Second"));
    type(QStringLiteral("Zweite"));
    // If row 0 had vanished when it was left, view row 2 would now be "Fourth" and the text might
    // have gone to the wrong segment.
    goToRow(2);
    QCOMPARE(sourceEdit()->toPlainText(), QStringLiteral("Third"));
    QCOMPARE(stored(1).text, QStringLiteral("Zweite"));
    QCOMPARE(stored(2).text, QString());
    QCOMPARE(table()->model()->rowCount(), 4);
    QCOMPARE(table()->model()->index(0, 2).data().toString(), QStringLiteral("Erste"));
    // Choosing the filter again applies it to the stored rows.
    statusFilter()->setCurrentIndex(0);
    // The index goes to 0 and back because a combo box signals no change when its present index is
    // set again. The two stored drafts then drop out, and two of the four rows remain.
    statusFilter()->setCurrentIndex(1);
    QCOMPARE(table()->model()->rowCount(), 2);
}

void TestWindowEditing::confirmUnderFilterStoresOnce()
{
    openDocument("First\nSecond\nThird\n");
    statusFilter()->setCurrentIndex(1); // Untranslated
    goToRow(0);
    type(QStringLiteral("Erste"));
    window->confirmCurrent();
    QCOMPARE(stored(0).status, int(Status::Confirmed));
    const auto history = project()->translationHistory(stored(0).id, QStringLiteral("de"));
    // One entry: confirming must store the text directly as confirmed, not first as a draft and
    // then once more.
    QCOMPARE(history.size(), 1);
    QCOMPARE(history.first().status, int(Status::Confirmed));
    QCOMPARE(sourceEdit()->toPlainText(), QStringLiteral("Second"));
    // Unlike a draft left by moving on, the confirmed row disappears from the filtered view at
    // once, and two rows remain.
    QCOMPARE(table()->model()->rowCount(), 2);
}

void TestWindowEditing::addVersionReportsCounts()
{
    openDocument("Keep\nChange me\nDrop\n");
    goToRow(1);
    // Left pending on purpose, so that the command has to store it before it imports the new
    // version.
    type(QStringLiteral("Aendere mich"));
    // Against the first version "Keep" is unchanged, "Change me now" is a changed "Change me",
    // "New line" is new and "Drop" is removed, so each count in the message is 1.
    const QString next = writeText(QStringLiteral("doc-v2.txt"), "Keep\nChange me now\nNew line\n");
    DialogDriver driver;
    driver.pushFileDialog(next);
    driver.pushInputText(QStringLiteral("second draft"));
    driver.pushMessageBox();
    QTimer::singleShot(0, window.get(), &MainWindow::addVersion);
    QVERIFY(driver.waitDone(10000));
    QCOMPARE(driver.titles, QStringList{QStringLiteral("Version 2 added")});
    QVERIFY2(driver.texts.first().contains(QStringLiteral("unchanged: 1\nchanged: 1")), qPrintable(driver.texts.first()));
    QVERIFY(driver.texts.first().endsWith(QStringLiteral("new: 1\nremoved: 1")));
    // Reloading the document must return to the language that was being worked on.
    QCOMPARE(tree()->currentItem()->data(0, Qt::UserRole + 1).toString(), QStringLiteral("de"));
    // The pending edit was stored before the import and carried over for review.
    QCOMPARE(stored(1).text, QStringLiteral("Aendere mich"));
    QCOMPARE(stored(1).status, int(Status::NeedsReview));
}

void TestWindowEditing::removeTargetAndDocument()
{
    openDocument("One\nTwo\n");
    goToRow(0);
    // The pending text belongs to the language that is about to go. A single title below shows
    // that no attempt to store it caused a warning.
    type(QStringLiteral("Eins"));
    DialogDriver driver;
    driver.pushMessageBox(QMessageBox::Yes);
    QTimer::singleShot(0, window.get(), &MainWindow::removeTarget);
    QVERIFY(driver.waitDone());
    QCOMPARE(driver.titles, QStringList{QStringLiteral("Remove target language")});
    QVERIFY(project()->targetLanguages(documentId()).isEmpty());
    // With its language gone, the selection falls back to the document, so that the next command
    // has something to act on.
    QCOMPARE(tree()->currentItem(), tree()->topLevelItem(0));

    DialogDriver second;
    second.pushMessageBox(QMessageBox::Yes);
    QTimer::singleShot(0, window.get(), &MainWindow::removeDocument);
    QVERIFY(second.waitDone());
    QCOMPARE(second.titles, QStringList{QStringLiteral("Remove document")});
    QVERIFY(project()->documents().isEmpty());
    QCOMPARE(tree()->topLevelItemCount(), 0);
    // With no document left, the hint changes to the one about adding a document.
    QCOMPARE(window->findChild<QLabel*>(QStringLiteral("placeholderLabel"))->text(),
             QStringLiteral("Add a document to translate (Document → Add document...)."));
}

void TestWindowEditing::removeQuestionsShowStoredNamesAsTyped_data()
{
    QTest::addColumn<bool>("document");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("markup");
    // This name is also used for a real file, so it can hold no slash. The language code in the
    // next row is never a file name in this test and may contain a closing tag.
    QTest::newRow("document name") << true << "Remove document" << "<font size=7 color=red>Report.txt";
    QTest::newRow("target language code from the file") << false << "Remove target language" << "<b>xx</b>";
}

void TestWindowEditing::removeQuestionsShowStoredNamesAsTyped()
{
    QFETCH(bool, document);
    QFETCH(QString, title);
    QFETCH(QString, markup);
    const QString path = TestSupport::tempProjectPath(QStringLiteral("names"));
    folder = QFileInfo(path).absolutePath();
    {
        QString error;
        auto created = Marlovex::Project::create(path, QStringLiteral("names"), QStringLiteral("en"), &error);
        QVERIFY2(created, qPrintable(error));
        const QString name = document ? markup : QStringLiteral("doc.txt");
        // The project made in this block is closed at its end, before the window opens the same
        // file.
        QVERIFY(created->addDocument(writeText(name, "One\n"), &error) > 0);
        // A crafted project file may hold any text as a language code.
        QVERIFY(created->addTarget(created->documents().first().id, document ? QStringLiteral("de") : markup));
    }
    QVERIFY(window->openProject(path));
    selectTarget(document ? QStringLiteral("de") : markup);
    // Makes sure that a language item is selected; selectTarget would silently do nothing if the
    // code had been stored differently.
    QVERIFY(tree()->currentItem() && tree()->currentItem()->parent());

    QList<TestSupport::ShownBox> boxes;
    DialogDriver driver;
    driver.push(TestSupport::recordBox(&boxes, QMessageBox::No));
    QTimer::singleShot(0, window.get(), document ? &MainWindow::removeDocument : &MainWindow::removeTarget);
    QVERIFY(driver.waitDone());
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().title, title);
    // The markup has to be in the text character by character, and the plain-text format is what
    // keeps Qt from reading it as formatting.
    QVERIFY2(boxes.first().text.contains(markup), qPrintable(boxes.first().text));
    QCOMPARE(boxes.first().format, Qt::PlainText);
    QVERIFY(boxes.first().literal);
    // No kept everything.
    QCOMPARE(project()->documents().size(), 1);
    QCOMPARE(project()->targetLanguages(documentId()).size(), 1);
}

void TestWindowEditing::removeQuestionsDefaultToNo_data()
{
    QTest::addColumn<bool>("document");
    QTest::addColumn<QString>("title");
    QTest::newRow("remove document") << true << "Remove document";
    QTest::newRow("remove target language") << false << "Remove target language";
}

// Enter on a question that deletes translations answers No.
void TestWindowEditing::removeQuestionsDefaultToNo()
{
    QFETCH(bool, document);
    QFETCH(QString, title);
    openDocument("One\n");
    QString shown;
    bool answered = false;
    DialogDriver driver;
    driver.pushFor<QMessageBox>([&](QMessageBox* box) {
        shown = box->windowTitle();
        QTest::keyClick(box, Qt::Key_Return);
        // A box answered by Enter has closed and is no longer visible. The answer itself is judged
        // below, by the document and its language still being there.
        answered = !box->isVisible();
        // A box that Enter did not answer is backed out of, so that the test goes on.
        if (!answered)
            box->reject();
    });
    QTimer::singleShot(0, window.get(), document ? &MainWindow::removeDocument : &MainWindow::removeTarget);
    QVERIFY(driver.waitDone());
    QCOMPARE(shown, title);
    QVERIFY(answered);
    QCOMPARE(project()->documents().size(), 1);
    QCOMPARE(project()->targetLanguages(documentId()), QStringList{QStringLiteral("de")});
}

void TestWindowEditing::removeDocumentWithPendingEdit_data()
{
    QTest::addColumn<bool>("remove");
    QTest::newRow("yes: the edit goes with the document") << true;
    QTest::newRow("no: the edit stays pending") << false;
}

void TestWindowEditing::removeDocumentWithPendingEdit()
{
    QFETCH(bool, remove);
    openDocument("One\nTwo\n");
    goToRow(0);
    type(QStringLiteral("Eins"));
    DialogDriver driver;
    // The question comes while "Eins" is still pending, and it has to be the only box.
    driver.pushMessageBox(remove ? QMessageBox::Yes : QMessageBox::No);
    QTimer::singleShot(0, window.get(), &MainWindow::removeDocument);
    QVERIFY(driver.waitDone());
    // A warning about the lost edit might open only after the command returns, so it is given a
    // moment.
    QTest::qWait(20);
    // No attempt to store the edit for a segment that is gone.
    QCOMPARE(driver.titles, QStringList{QStringLiteral("Remove document")});
    QVERIFY(!QApplication::activeModalWidget());
    if (remove) {
        QVERIFY(project()->documents().isEmpty());
        // The editor must have let go of the text, or a later step would try to store it for a
        // deleted segment.
        QVERIFY(!editor()->dirty);
        return;
    }
    QCOMPARE(project()->documents().size(), 1);
    QVERIFY(editor()->dirty);
    // After No the edit is an ordinary pending one, and the next row change stores it as a draft.
    goToRow(1);
    QCOMPARE(stored(0).text, QStringLiteral("Eins"));
    QCOMPARE(stored(0).status, int(Status::Draft));
}

void TestWindowEditing::exportAndExportAll()
{
    openDocument("One\nTwo\n");
    goToRow(0);
    type(QStringLiteral("Eins"));
    const QString target = folder + "/out/doc.de.txt";
    QDir().mkpath(folder + "/out");
    DialogDriver driver;
    driver.push([&](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        QVERIFY(dialog);
        // The proposed name puts the language code before the extension and lies in the project's
        // folder: doc.txt in de gives doc.de.txt.
        QCOMPARE(dialog->selectedFiles().value(0), folder + "/doc.de.txt");
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(target);
        QMetaObject::invokeMethod(dialog, "accept");
    });
    QTimer::singleShot(0, window.get(), &MainWindow::exportCurrent);
    QVERIFY(driver.waitDone());
    // "Two" has no translation and is written with its source text, so the exported file keeps all
    // its lines.
    QTRY_COMPARE(TestSupport::readFile(target), QByteArray("Eins\nTwo\n"));

    // The second language has no translations at all, so its file has to equal the source
    // document.
    project()->addTarget(documentId(), QStringLiteral("fr"));
    const QString all = folder + "/all";
    QVERIFY(exportAllInto(all));
    // Waits for the file of the language added last, then reads both.
    QTRY_VERIFY(QFileInfo::exists(all + "/doc.fr.txt"));
    QCOMPARE(TestSupport::readFile(all + "/doc.de.txt"), QByteArray("Eins\nTwo\n"));
    QCOMPARE(TestSupport::readFile(all + "/doc.fr.txt"), QByteArray("One\nTwo\n"));
}

void TestWindowEditing::previewOpensAndCleansUp()
{
    openDocument("One\n");
    // Has to be the same folder that the window uses for its previews; the test puts files there
    // before the window runs.
    const QString previews = QDir::tempPath() + "/Marlovex-preview";
    QDir().mkpath(previews);
    const QString old = previews + "/old.de.preview-1.txt";
    const QString young = previews + "/young.de.preview-2.txt";
    const QString other = previews + "/unrelated.txt";
    for (const QString& path : {old, young, other})
        TestSupport::writeFile(path, "x");
    // Sets the modification time back by that many hours, which is what the window's clean-up goes
    // by.
    auto age = [](const QString& path, int hours) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-hours * 3600), QFileDevice::FileModificationTime));
    };
    // 25 and 23 hours lie on either side of one day: the older preview is deleted and the younger
    // one kept. The third file is older than both but stays, since its name does not have the form
    // of a preview.
    age(old, 25);
    age(young, 23);
    age(other, 48);

    OpenRecorder recorder;
    // Called directly and not from a timer, because no dialog should open here.
    window->previewCurrent();

    QCOMPARE(recorder.urls.size(), 1);
    const QString opened = recorder.urls.first().toLocalFile();
    QVERIFY2(QFileInfo(opened).fileName().startsWith(QStringLiteral("doc.de.preview-")), qPrintable(opened));
    QCOMPARE(TestSupport::readFile(opened), QByteArray("One\n"));
    QVERIFY(!QFileInfo::exists(old));
    QVERIFY(QFileInfo::exists(young));
    QVERIFY(QFileInfo::exists(other));
}

void TestWindowEditing::previewFolderRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("symbolic link") << QStringLiteral("link");
    QTest::newRow("regular file") << QStringLiteral("file");
    QTest::newRow("folder of another user") << QStringLiteral("foreign");
}

void TestWindowEditing::previewFolderRefused()
{
    QFETCH(QString, kind);
    openDocument("One\n");
    const QString previews = QDir::tempPath() + "/Marlovex-preview";
    const QString elsewhere = TestSupport::tempFolder();
    // A link or plain file is removed first. Clearing a link as a folder would delete what lies in
    // the folder it points to.
    QFile::remove(previews);
    QDir(previews).removeRecursively();
    if (kind == QLatin1String("link")) {
        QVERIFY(QFile::link(elsewhere, previews));
    } else if (kind == QLatin1String("file")) {
        QVERIFY(TestSupport::writeFile(previews, "x"));
    } else {
        QVERIFY(QDir().mkpath(previews));
        // The folder is removed again before the skip, because QSKIP leaves the test at once and
        // the folder would stay for the next one.
        if (::chown(QFile::encodeName(previews).constData(), 65534, 65534) != 0) {
            QDir(previews).removeRecursively();
            QSKIP("Changing a folder's owner needs root.");
        }
    }

    OpenRecorder recorder;
    DialogDriver driver;
    driver.pushMessageBox();
    QTimer::singleShot(0, window.get(), &MainWindow::previewCurrent);
    // Kept in a variable and checked later, so that the clean-up below runs even if the message
    // never came.
    const bool answered = driver.waitDone();
    // For the link the files would land in the folder it points to, so that one is listed. It is
    // read before the clean-up removes the evidence.
    const QStringList written = QDir(kind == QLatin1String("link") ? elsewhere : previews)
                                    .entryList(QDir::Files | QDir::NoDotAndDotDot);
    QFile::remove(previews);
    QDir(previews).removeRecursively();

    QVERIFY(answered);
    QCOMPARE(driver.titles, QStringList{QStringLiteral("Preview failed")});
    QCOMPARE(driver.texts, QStringList{QStringLiteral("The preview folder %1 cannot be used.")
                                           .arg(QDir::toNativeSeparators(previews))});
    QVERIFY(recorder.urls.isEmpty());
    // In the "file" case there is no folder that could be listed, so only the other two kinds are
    // checked for stray files.
    if (kind != QLatin1String("file"))
        QCOMPARE(written, QStringList());
}

void TestWindowEditing::storedNamesStayInsideFolders()
{
    openDocument("One\n");
    const QString path = project()->path;
    {
        // Names as a crafted project file could hold them.
        TestSupport::SideConnection side(path);
        // The stored name mixes both kinds of separators, and only its last part, report.txt, may
        // be used in file names.
        QVERIFY(side.run(QStringLiteral("UPDATE documents SET name='../../outside\\..\\report.txt'")));
        QVERIFY(side.run(QStringLiteral("INSERT INTO targets(doc_id,lang) SELECT id,'../fr' FROM documents")));
        QVERIFY(side.run(QStringLiteral("INSERT INTO targets(doc_id,lang) SELECT id,'..\\it' FROM documents")));
    }
    // The names were changed over another connection, so the project is opened again for the
    // window to read them.
    QVERIFY(window->openProject(path));
    selectTarget(QStringLiteral("../fr"));
    // The tree keeps the code exactly as stored; it is altered only where it becomes part of a
    // file name.
    QCOMPARE(window->findChild<QTreeWidget*>()->currentItem()->data(0, Qt::UserRole + 1).toString(),
             QStringLiteral("../fr"));
    // Lists the folder above the project's, where a name with "../" would end up. The same listing
    // is compared at the end, after all three commands.
    const QStringList before = QDir(folder + "/..").entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    // Export translation proposes a name in the project's folder.
    QString proposed;
    DialogDriver driver;
    driver.push([&](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        QVERIFY(dialog);
        proposed = dialog->selectedFiles().value(0);
        dialog->reject();
    });
    QTimer::singleShot(0, window.get(), &MainWindow::exportCurrent);
    QVERIFY(driver.waitDone());
    // The path before the name is gone and "../fr" has become "__fr", so the proposal stays beside
    // the project.
    QCOMPARE(proposed, folder + "/report.__fr.txt");

    const QString all = folder + "/all";
    QVERIFY(exportAllInto(all));
    // One file for each of the three languages, sorted by name. The backslash in "..\it" is
    // replaced just like the slash.
    QTRY_COMPARE(QDir(all).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 (QStringList{"report.__fr.txt", "report.__it.txt", "report.de.txt"}));

    OpenRecorder recorder;
    window->previewCurrent();
    QCOMPARE(recorder.urls.size(), 1);
    const QFileInfo opened(recorder.urls.first().toLocalFile());
    // The preview has to lie directly in the preview folder, not in one above or below it.
    QCOMPARE(opened.absolutePath(), QDir::tempPath() + "/Marlovex-preview");
    QVERIFY2(opened.fileName().startsWith(QStringLiteral("report.__fr.preview-")), qPrintable(opened.fileName()));
    QVERIFY(opened.fileName().endsWith(QStringLiteral(".txt")));
    QCOMPARE(QDir(folder + "/..").entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
}

MARLOVEX_TEST_MAIN(TestWindowEditing)
#include "tst_windowediting.moc"

/*
 * Runs the window's pre-translation against a small project and a scripted Python engine, then
 * checks stored rows, status bar texts and message boxes. A test opens a document, seeds the
 * global memory or the project, writes the engine command into the settings and starts the batch.
 * Memory matches are stored first, as drafts, and the engine gets only the rows that are left. The
 * engine is a separate process, so its results are polled for, while a memory-only result can be
 * read straight after the call. Where a message box is expected, a DialogDriver must be given its
 * steps before the batch starts.
 */
#include "CommandEngine.h"
#include "DialogDriver.h"
#include "MainWindow.h"
#include "SegmentEditor.h"
#include "SideConnection.h"
#include "TestSupport.h"
#include "TranslationMemory.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTableView>
#include <QTreeWidget>
#include <QtTest>

using Marlovex::Status;
using TestSupport::DialogDriver;

namespace {

// The program started is python3, so this script path has to be the first word of the engine's
// arguments, followed by the mode the test wants.
const QString kFakeEngine = QStringLiteral(MARLOVEX_TEST_HELPERS_DIR "/fake_engine.py");

// Must be called before preTranslate. The window already exists by then, and one test changes the
// command between two batches, so the settings have to be read when a batch starts, not when the
// window is built.
void configureEngine(const QString& arguments)
{
    QSettings settings;
    settings.setValue(QStringLiteral("engine/program"), QStringLiteral("python3"));
    settings.setValue(QStringLiteral("engine/arguments"), arguments);
}

} // namespace

class TestWindowPreTranslate : public QObject
{
    Q_OBJECT

private:
    // Created in init and destroyed in cleanup. The helpers below look things up through it on
    // every call and keep no pointers of their own.
    std::unique_ptr<MainWindow> window;
    QString globalPath;

    // Not checked for null, so this and the helpers built on it may be used only after
    // openDocument has succeeded.
    Marlovex::Project* project() { return window->currentProject(); }
    qint64 documentId() { return project()->documents().first().id; }
    QTableView* table() { return window->findChild<QTableView*>(QStringLiteral("segmentTable")); }
    // Reads from the project, not from the table model, so it shows what was really stored. The
    // target is fixed to de; a test with another target has to query the segments itself.
    QList<Marlovex::SegmentRow> rows() { return project()->segments(documentId(), QStringLiteral("de")); }

    // Builds the project file with a Project object of its own and then opens it through the
    // window. A QVERIFY that fails in here leaves only this helper, and the calling test runs on.
    void openDocument(const QByteArray& text, const QString& source = QStringLiteral("en"),
                      const QString& target = QStringLiteral("de"))
    {
        const QString path = TestSupport::tempProjectPath(QStringLiteral("pre"));
        QString error;
        auto created = Marlovex::Project::create(path, QStringLiteral("pre"), source, &error);
        QVERIFY2(created, qPrintable(error));
        const QString doc = QFileInfo(path).absolutePath() + "/doc.txt";
        TestSupport::writeFile(doc, text);
        QVERIFY(created->addDocument(doc, &error) >= 0);
        created->addTarget(created->documents().first().id, target);
        // Closes this handle first, so that the window is the only one holding the project file.
        created.reset();
        QVERIFY(window->openProject(path));
        QTreeWidget* tree = window->findChild<QTreeWidget*>(QStringLiteral("documentTree"));
        // The top-level item is the document and its child is the target language. Selecting the
        // child is what gives the window both a document and a target to pre-translate.
        tree->setCurrentItem(tree->topLevelItem(0)->child(0));
    }

    // Returns an empty string for a row without history, which tells a row that was never stored
    // from one whose draft came from the memory or the engine.
    QString origin(int row)
    {
        const auto history = project()->translationHistory(rows().at(row).id, QStringLiteral("de"));
        return history.isEmpty() ? QString() : history.first().origin;
    }

private slots:
    // Runs before every test function and before every row of the data-driven one. Clearing the
    // settings also removes the engine command of the previous test, so a test that sets none has
    // no engine.
    void init()
    {
        QSettings settings;
        settings.clear();
        settings.setValue(QStringLiteral("update/checkAtStartup"), false);
        globalPath = TestSupport::tempFolder() + "/global.sqlite";
        // The settings are written before the window is built, so that it starts with the global
        // memory switched on and kept in the test's own folder.
        settings.setValue(QStringLiteral("globalTm/enabled"), true);
        settings.setValue(QStringLiteral("globalTm/path"), globalPath);
        window = std::make_unique<MainWindow>();
        window->show();
    }
    void cleanup() { window.reset(); }

    void memoryOnlyReportsRemaining();
    void allTranslatedShowsMemoryMessage();
    void memoryThenEngine();
    void emptyEngineAnswersAreNotCounted();
    void invalidCodeStartsNoEngine_data();
    void invalidCodeStartsNoEngine();
    void cancelStoresNothingFromEngine();
    void engineFailureIsShown();
    void addSelectionToGlobalMemory();
    void fullDiskDuringMemoryDrafts();
    void fullDiskDuringEngineDrafts();
};

// With no engine configured the batch ends after the memory. One of three lines has an exact
// match, so the box reports 1 filled and 2 remaining.
void TestWindowPreTranslate::memoryOnlyReportsRemaining()
{
    openDocument("Open the file now\nSave the file\nClose it\n");
    QVERIFY(window->globalMemory()->upsert("en", "de", "Open the file now", "Datei jetzt öffnen"));
    DialogDriver driver;
    driver.pushMessageBox();
    // The message box blocks its caller until it is answered. Starting the command from a timer
    // lets waitDone run the event loop in which the driver can close the box.
    QTimer::singleShot(0, window.get(), &MainWindow::preTranslate);
    QVERIFY(driver.waitDone());
    QCOMPARE(driver.titles, QStringList{QStringLiteral("Pre-translate")});
    QCOMPARE(driver.texts.first(),
             QStringLiteral("1 segments filled from the translation memory (as drafts).\n2 segments remain "
                            "untranslated. To get machine-translated drafts, configure an offline engine under "
                            "Tools > Offline translation engine."));
    // Even an exact match is stored as a draft and never as confirmed, so a translator still has
    // to look at it.
    QCOMPARE(rows().at(0).status, Status::Draft);
    QCOMPARE(origin(0), QStringLiteral("tm:100%"));
}

// The only row is already confirmed, so neither the memory nor the engine has work. An engine is
// configured, yet the memory message has to be the final one, without a box.
void TestWindowPreTranslate::allTranslatedShowsMemoryMessage()
{
    openDocument("One\n");
    QVERIFY(project()->setTranslation(rows().at(0).id, "de", "Eins", Status::Confirmed, "manual"));
    configureEngine(kFakeEngine + " echo");
    window->preTranslate();
    // Read without waiting, so the message has to be set before preTranslate returns.
    QCOMPARE(window->statusBar()->currentMessage(),
             QStringLiteral("0 segments filled from the translation memory (as drafts)."));
    // The confirmed text must survive the batch unchanged.
    QCOMPARE(rows().at(0).text, QStringLiteral("Eins"));
}

// Of three lines the memory fills the first, and the engine gets the other two. The final message
// therefore says 2, not 3.
void TestWindowPreTranslate::memoryThenEngine()
{
    openDocument("Open the file now\nSave the file\nClose it\n");
    QVERIFY(window->globalMemory()->upsert("en", "de", "Open the file now", "Datei jetzt öffnen"));
    // The quotes keep the script path one argument even when the folder name has a blank in it.
    configureEngine(QStringLiteral("\"%1\" echo").arg(kFakeEngine));
    window->preTranslate();
    // The rows are read as soon as this text shows, so the drafts must be stored before the
    // message is set.
    QTRY_COMPARE_WITH_TIMEOUT(window->statusBar()->currentMessage(),
                              QStringLiteral("2 machine-translated drafts added."), 15000);
    QCOMPARE(rows().at(0).text, QStringLiteral("Datei jetzt öffnen"));
    // The echo mode puts the language pair before the source text, so this also shows that both
    // codes reached the engine in the right order.
    QCOMPARE(rows().at(1).text, QStringLiteral("[en>de] Save the file"));
    QCOMPARE(rows().at(2).text, QStringLiteral("[en>de] Close it"));
    QCOMPARE(rows().at(2).status, Status::Draft);
    QCOMPARE(origin(1), QStringLiteral("engine"));
    // Still the memory's origin, so the engine did not write over the row that was already filled.
    QCOMPARE(origin(0), QStringLiteral("tm:100%"));
    // The table shows the engine's drafts.
    QCOMPARE(table()->model()->index(2, 2).data().toString(), QStringLiteral("[en>de] Close it"));
}

// The engine answers Alpha and Gamma but gives nothing for Beta. An empty answer must not become
// an empty draft, so the count is 2 and Beta keeps no history.
void TestWindowPreTranslate::emptyEngineAnswersAreNotCounted()
{
    openDocument("Alpha\nBeta\nGamma\n");
    configureEngine(QStringLiteral("\"%1\" gaps").arg(kFakeEngine));
    window->preTranslate();
    // Waits only for the kind of message and compares the full text afterwards. A wrong count then
    // fails at once and shows the actual text, instead of running into the timeout.
    QTRY_VERIFY_WITH_TIMEOUT(window->statusBar()->currentMessage().contains(QStringLiteral("machine-translated")),
                             15000);
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("2 machine-translated drafts added."));
    QCOMPARE(rows().at(0).text, QStringLiteral("[en>de] Alpha"));
    QCOMPARE(rows().at(1).status, Status::Untranslated);
    QCOMPARE(origin(1), QString());
    QCOMPARE(rows().at(2).status, Status::Draft);
}

// The refused column holds the code the box must quote: the source in the first row, the target in
// the others. The leading blank of " de" is expected back unchanged, so the code is not trimmed
// before it is judged. The last row is well formed but names no language, so a check of the
// characters alone would not do.
void TestWindowPreTranslate::invalidCodeStartsNoEngine_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("refused");
    QTest::newRow("source with an option") << "en --help" << "de" << "en --help";
    QTest::newRow("target with a separator") << "en" << "de;fr" << "de;fr";
    QTest::newRow("target with a blank") << "en" << " de" << " de";
    QTest::newRow("target with a path") << "en" << "../de" << "../de";
    QTest::newRow("no such language") << "en" << "xx" << "xx";
}

// The codes are judged when pre-translation is asked for, not when the project is opened, and
// before an engine object, a progress dialog or a process exists.
void TestWindowPreTranslate::invalidCodeStartsNoEngine()
{
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(QString, refused);
    openDocument("Alpha\nBeta\n", source, target);
    const QString pidFile = TestSupport::tempFolder() + "/pid";
    // In this mode the script writes its process id to the given file, so a missing file later
    // shows that it was never started.
    configureEngine(QStringLiteral("\"%1\" hang \"%2\"").arg(kFakeEngine, pidFile));
    DialogDriver driver;
    driver.pushMessageBox();
    QTimer::singleShot(0, window.get(), &MainWindow::preTranslate);
    QVERIFY(driver.waitDone());
    QCOMPARE(driver.titles, QStringList{QStringLiteral("Offline engine")});
    QCOMPARE(driver.texts, QStringList{QStringLiteral("\"%1\" is not a valid language code.").arg(refused)});
    QVERIFY(!window->findChild<Marlovex::CommandEngine*>());
    QVERIFY(!window->findChild<QProgressDialog*>());
    QVERIFY(!QFileInfo::exists(pidFile));
    // Asks for the target of this data row, since rows() would look under de.
    const auto stored = project()->segments(documentId(), target);
    QCOMPARE(stored.at(0).status, Status::Untranslated);
    QCOMPARE(stored.at(1).status, Status::Untranslated);
}

// Cancelling has to stop the process, store nothing, report it in a box and leave the window ready
// for another batch. The call returns while the engine still runs, so the test can press the
// button itself.
void TestWindowPreTranslate::cancelStoresNothingFromEngine()
{
    openDocument("Alpha\nBeta\n");
    const QString pidFile = TestSupport::tempFolder() + "/pid";
    configureEngine(QStringLiteral("\"%1\" hang \"%2\"").arg(kFakeEngine, pidFile));
    DialogDriver driver;
    // The engine hangs until cancelled: its progress dialog comes first, and the test cancels it.
    driver.pushFor<QProgressDialog>([](QProgressDialog*) {});
    driver.pushMessageBox();
    window->preTranslate();
    // The progress dialog is window-modal, so it is found among the window's children.
    QProgressDialog* progress = nullptr;
    // The assignment inside the macro is repeated until the dialog turns up, and leaves the
    // pointer set for the lines below.
    QTRY_VERIFY((progress = window->findChild<QProgressDialog*>()));
    QCOMPARE(progress->labelText(), QStringLiteral("Translating 2 segments with the offline engine..."));
    QCOMPARE(progress->windowModality(), Qt::WindowModal);
    // Waits for content and not just for the file, because the file exists a moment before the id
    // is written. It also makes sure that the process is running when Cancel is pressed.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(pidFile).size() > 0, 10000);
    QPushButton* cancel = progress->findChild<QPushButton*>();
    QVERIFY(cancel);
    QCOMPARE(cancel->text(), QStringLiteral("Cancel"));
    // The line end has to go, as the id becomes part of a path under /proc, where Linux keeps a
    // folder for each live process.
    const QByteArray pid = TestSupport::readFile(pidFile).trimmed();
    cancel->click();
    QVERIFY(driver.waitDone(20000));
    // The program itself was stopped, not just forgotten.
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(QStringLiteral("/proc/%1").arg(QString::fromLatin1(pid))), 5000);
    QCOMPARE(driver.titles, QStringList{QStringLiteral("Offline engine")});
    QCOMPARE(driver.texts, QStringList{QStringLiteral("Cancelled.")});
    QCOMPARE(rows().at(0).status, Status::Untranslated);
    QCOMPARE(rows().at(1).status, Status::Untranslated);
    // The next batch may start again.
    configureEngine(QStringLiteral("\"%1\" echo").arg(kFakeEngine));
    // Waits until the first batch's dialog is no longer a child of the window, so the second batch
    // starts from a clean state.
    QTRY_VERIFY(!window->findChild<QProgressDialog*>());
    window->preTranslate();
    QTRY_COMPARE_WITH_TIMEOUT(rows().at(0).text, QStringLiteral("[en>de] Alpha"), 15000);
}

// The box has to show the engine's own error text, which here names the target language, and the
// row stays untranslated.
void TestWindowPreTranslate::engineFailureIsShown()
{
    openDocument("Alpha\n");
    configureEngine(QStringLiteral("\"%1\" fail 3").arg(kFakeEngine));
    DialogDriver driver;
    // The progress dialog shows while the engine runs, unless the engine is done before the
    // driver looks.
    driver.pushIfShown<QProgressDialog>([](QProgressDialog*) {});
    driver.pushMessageBox();
    window->preTranslate();
    QVERIFY(driver.waitDone(20000));
    QCOMPARE(driver.titles, QStringList{QStringLiteral("Offline engine")});
    // value(0) gives an empty string when no box was seen, so the check fails with a message
    // instead of reading past the end of the list.
    QVERIFY2(driver.texts.value(0).contains(QStringLiteral("model for de missing")), qPrintable(driver.texts.value(0)));
    QCOMPARE(rows().at(0).status, Status::Untranslated);
}

// One row is confirmed, one is a draft and one is empty. With all three selected, 1 is added and 2
// are skipped.
void TestWindowPreTranslate::addSelectionToGlobalMemory()
{
    openDocument("One\nTwo\nThree\n");
    QVERIFY(project()->setTranslation(rows().at(0).id, "de", "Eins", Status::Confirmed, "manual"));
    QVERIFY(project()->setTranslation(rows().at(1).id, "de", "Zwei", Status::Draft, "manual"));
    QTreeWidget* tree = window->findChild<QTreeWidget*>(QStringLiteral("documentTree"));
    // The translations above were written straight to the project, behind the table's back. Going
    // to the document item and back to its language loads the rows again.
    tree->setCurrentItem(tree->topLevelItem(0));
    tree->setCurrentItem(tree->topLevelItem(0)->child(0));
    QVERIFY(window->findChild<QAction*>(QStringLiteral("actionAddToGlobalTm"))->isEnabled());
    table()->selectAll();
    window->addSelectionToGlobalTm();
    QCOMPARE(window->statusBar()->currentMessage(),
             QStringLiteral("1 entries added to the global translation memory. 2 skipped (only confirmed segments "
                            "are added)."));
    QCOMPARE(window->globalMemory()->count("en", "de"), 1);
}

// The drafts from the memory are stored together or not at all. The 300000 characters of the
// second match exceed the cap, and the short first match must then not stay behind either.
void TestWindowPreTranslate::fullDiskDuringMemoryDrafts()
{
    openDocument("Alpha one\nBeta two\nGamma three\n");
    QVERIFY(window->globalMemory()->upsert("en", "de", "Alpha one", "Alpha eins"));
    QVERIFY(window->globalMemory()->upsert("en", "de", "Beta two", QString(300000, QLatin1Char('b'))));
    QVERIFY(window->globalMemory()->upsert("en", "de", "Gamma three", "Gamma drei"));
    configureEngine(QStringLiteral("\"%1\" echo").arg(kFakeEngine));
    // Set only after the document is in the project, since the import needs room too. The cap is
    // on the project's database, not on the global memory.
    QVERIFY(TestSupport::capDatabaseSize(project()->db(), 10));
    DialogDriver driver;
    driver.pushMessageBox();
    QTimer::singleShot(0, window.get(), &MainWindow::preTranslate);
    QVERIFY(driver.waitDone());
    QCOMPARE(driver.titles, QStringList{QStringLiteral("Pre-translate")});
    QVERIFY2(driver.texts.value(0).contains(QStringLiteral("full")), qPrintable(driver.texts.value(0)));
    // Nothing was stored, and no engine ran on what is left.
    QVERIFY(!window->findChild<QProgressDialog*>());
    for (const Marlovex::SegmentRow& row : rows())
        QCOMPARE(row.status, Status::Untranslated);
}

// The same rule for the engine's drafts. The long text is a source line here, and echo returns it
// with a prefix, so the answer for the middle row is too large to store.
void TestWindowPreTranslate::fullDiskDuringEngineDrafts()
{
    openDocument("Alpha\n" + QByteArray(300000, 'b') + "\nGamma\n");
    configureEngine(QStringLiteral("\"%1\" echo").arg(kFakeEngine));
    QVERIFY(TestSupport::capDatabaseSize(project()->db(), 10));
    DialogDriver driver;
    // The progress dialog shows while the engine runs, unless the engine is done before the
    // driver looks.
    driver.pushIfShown<QProgressDialog>([](QProgressDialog*) {});
    driver.pushMessageBox();
    window->preTranslate();
    QVERIFY(driver.waitDone(20000));
    QCOMPARE(driver.titles, QStringList{QStringLiteral("Offline engine")});
    QVERIFY2(driver.texts.value(0).contains(QStringLiteral("full")), qPrintable(driver.texts.value(0)));
    QVERIFY(TestSupport::capDatabaseSize(project()->db(), -1));
    for (const Marlovex::SegmentRow& row : rows())
        QCOMPARE(row.status, Status::Untranslated);
    // The history must be undone along with the rows; an entry left over would name a draft that
    // does not exist.
    QCOMPARE(project()->scalar(QStringLiteral("SELECT COUNT(*) FROM translation_history")).toInt(), 0);
}

MARLOVEX_TEST_MAIN(TestWindowPreTranslate)
#include "tst_windowpretranslate.moc"

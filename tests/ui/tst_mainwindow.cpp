/*
 * Checks what the application chooses at startup and how a main window reacts to missing, new,
 * opened and refused projects. The startup choices are plain functions run over data tables. The
 * window tests build a MainWindow on the settings that init has just reset, so a setting a test
 * depends on is written before the window is constructed. Answers to expected dialogs are queued
 * in a DialogDriver first; a window method that opens dialogs is then posted with a zero timer,
 * and waitDone lets it run until the queue is used up.
 */
#include "AppStartup.h"
#include "LanguageDialog.h"
#include "MainWindow.h"
#include "SegmentEditor.h"
#include "SegmentModel.h"
#include "TestSupport.h"
#include "WindowFixtures.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLibraryInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTableView>
#include <QTranslator>
#include <QTreeWidget>
#include <QtTest>

using TestSupport::DialogDriver;
using TestSupport::chooseLanguage;

namespace {

// Finds an action by its object name and gives null for an unknown one, which
// actionsWithoutProject checks before use.
QAction* action(MainWindow* window, const char* name)
{
    return window->findChild<QAction*>(QString::fromLatin1(name));
}

QString placeholder(MainWindow* window)
{
    return window->findChild<QLabel*>(QStringLiteral("placeholderLabel"))->text();
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again before each data row, so no row sees
    // the settings of another.
    void init()
    {
        TestSupport::resetWindowSettings();
    }

    void startupLanguage_data();
    void startupLanguage();
    void startupTranslators_data();
    void startupTranslators();
    void startupProject_data();
    void startupProject();
    void actionsWithoutProject_data();
    void actionsWithoutProject();
    void placeholderAndStatsWithoutProject();
    void memoryActionsFollowMemory();
    void unopenableMemoryIsReported();
    void newProjectCreatesAndRemembers();
    void newProjectCancelledKeepsOldProject();
    void newProjectRefusesOpenProjectFile();
    void openFailureKeepsProject_data();
    void openFailureKeepsProject();
    void emptyProjectHint();
};

void TestMainWindow::startupLanguage_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QStringList>("system");
    QTest::addColumn<QString>("expected");
    // fr-FR is passed over, de-DE matches next and ends the search, so en-US is never looked at.
    QTest::newRow("first de or en entry decides") << QString() << QStringList{"fr-FR", "de-DE", "en-US"} << "de";
    QTest::newRow("en before de") << QString() << QStringList{"en-GB", "de-DE"} << "en";
    QTest::newRow("setting wins") << "en" << QStringList{"de-DE"} << "en";
    // A stored code is returned as it is, even one like fr that would not be accepted from the
    // system list.
    QTest::newRow("any stored code") << "fr" << QStringList{"de-DE"} << "fr";
    QTest::newRow("none matches") << QString() << QStringList{"fr-FR", "it"} << "en";
    // "DE-de" does not count as German, so the search falls through to the default en.
    QTest::newRow("case-sensitive") << QString() << QStringList{"DE-de"} << "en";
    QTest::newRow("C locale") << QString() << QStringList{"C"} << "en";
}

void TestMainWindow::startupLanguage()
{
    QFETCH(QString, setting);
    QFETCH(QStringList, system);
    QFETCH(QString, expected);
    QCOMPARE(AppStartup::chooseLanguage(setting, system), expected);
}

void TestMainWindow::startupTranslators_data()
{
    QTest::addColumn<QString>("language");
    // Tells whether the application's own catalogue is expected to load; Qt's catalogue is worked
    // out in the test itself.
    QTest::addColumn<bool>("application");
    QTest::addColumn<QString>("file");
    QTest::newRow("English needs none") << "en" << false << "&File";
    QTest::newRow("German") << "de" << true << "&Datei";
    // Neither source has a catalogue for this code, so nothing is installed and the source text
    // shows through.
    QTest::newRow("no catalogue at all") << "xx" << false << "&File";
}

void TestMainWindow::startupTranslators()
{
    QFETCH(QString, language);
    QFETCH(bool, application);
    QFETCH(QString, file);

    // Qt's own catalogue may be missing on this machine; the application's is built in.
    QTranslator probe;
    // The expected count depends on the machine: German gives 1 + 1 = 2 where Qt's catalogue is
    // found and 1 + 0 = 1 where it is not. English is left out of the probe because nothing is to
    // be installed for it, whatever Qt ships.
    const bool qtCatalogue = language != QLatin1String("en")
                             && probe.load(QStringLiteral("qtbase_") + language,
                                           QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    // Counted beforehand, so that the comparison below covers just the translators that this call
    // parents to the application.
    const int before = int(qApp->findChildren<QTranslator*>(QString(), Qt::FindDirectChildrenOnly).size());
    const int installed = AppStartup::installTranslators(qApp, language);
    const QList<QTranslator*> created = qApp->findChildren<QTranslator*>(QString(), Qt::FindDirectChildrenOnly);
    QCOMPARE(installed, int(application) + int(qtCatalogue));
    QCOMPARE(int(created.size()) - before, installed);
    QCOMPARE(QCoreApplication::translate("MainWindow", "&File"), file);
    // Translators belong to the application and would outlive this row. Left in place, the German
    // one would change the English texts that later rows and tests compare.
    for (QTranslator* translator : created) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
}

void TestMainWindow::startupProject_data()
{
    // The remembered project has to exist on disk for its rows. Its content is no project at all,
    // which shows that the choice rests on the file being there and not on opening it.
    const QString existing = TestSupport::tempFolder() + "/last.marlovex";
    TestSupport::writeFile(existing, "x");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("last");
    QTest::addColumn<QString>("expected");
    // The path given as argument is returned although no such file exists; the check for existence
    // applies to the remembered project.
    QTest::newRow("argument wins") << QStringList{"marlovex", "/nowhere/a.marlovex"} << existing
                                   << "/nowhere/a.marlovex";
    QTest::newRow("last when it exists") << QStringList{"marlovex"} << existing << existing;
    QTest::newRow("stale last skipped") << QStringList{"marlovex"} << "/nowhere/gone.marlovex" << QString();
    QTest::newRow("empty argument like none") << QStringList{"marlovex", ""} << existing << existing;
    // The entry after the program name counts, here "a", and "b" is dropped.
    QTest::newRow("further arguments ignored") << QStringList{"marlovex", "a", "b"} << QString() << "a";
}

void TestMainWindow::startupProject()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, last);
    QFETCH(QString, expected);
    QCOMPARE(AppStartup::projectToOpen(arguments, last), expected);
}

void TestMainWindow::actionsWithoutProject_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("enabled");
    // Actions that must work before any project is open.
    const char* always[] = {"actionNewProject", "actionOpenProject", "actionQuit", "actionEngine", "actionSettings",
                            "actionAbout"};
    for (const char* name : always)
        QTest::newRow(name) << QString::fromLatin1(name) << true;
    // Actions that are off without a project. actionGlobalTmContents is among them because init
    // turns the global memory off; memoryActionsFollowMemory sees it enabled with a memory and
    // still no project.
    const char* never[] = {"actionAddDocument", "actionAddVersion", "actionHistory", "actionRemoveDocument",
                           "actionAddTarget", "actionRemoveTarget", "actionPreTranslate", "actionExport",
                           "actionExportAll", "actionPreview", "actionConfirmSelected", "actionDraftSelected",
                           "actionReviewSelected", "actionNotTranslatableSelected", "actionAddToGlobalTm",
                           "actionGlossary", "actionGlobalTmContents"};
    for (const char* name : never)
        QTest::newRow(name) << QString::fromLatin1(name) << false;
}

void TestMainWindow::actionsWithoutProject()
{
    QFETCH(QString, name);
    QFETCH(bool, enabled);
    MainWindow window;
    QAction* a = action(&window, name.toLatin1().constData());
    QVERIFY(a);
    QCOMPARE(a->isEnabled(), enabled);
}

void TestMainWindow::placeholderAndStatsWithoutProject()
{
    MainWindow window;
    // This text changes once a project without documents is open, as emptyProjectHint shows.
    QCOMPARE(placeholder(&window), QStringLiteral("Create or open a project to get started (File menu)."));
    QCOMPARE(window.findChild<QStackedWidget*>(QStringLiteral("centralStack"))->currentIndex(), 0);
    const auto labels = window.statusBar()->findChildren<QLabel*>();
    for (QLabel* label : labels)
        QVERIFY2(label->text().isEmpty(), qPrintable(label->text()));
    QProgressBar* bar = window.findChild<QProgressBar*>();
    QVERIFY(bar);
    // isHidden() is asked because the window itself is never shown here: isVisible() would be
    // false for the bar in any case and prove nothing.
    QVERIFY(bar->isHidden());
}

void TestMainWindow::memoryActionsFollowMemory()
{
    // Both settings have to be in place before the window is built, since nothing tells it of a
    // later change here.
    QSettings().setValue(QStringLiteral("globalTm/enabled"), true);
    QSettings().setValue(QStringLiteral("globalTm/path"), TestSupport::tempFolder() + "/global.sqlite");
    MainWindow window;
    QVERIFY(window.globalMemory());
    QVERIFY(action(&window, "actionGlobalTmContents")->isEnabled());
    // An open memory alone is not enough for this action, as there is no project to take a
    // translation from.
    QVERIFY(!action(&window, "actionAddToGlobalTm")->isEnabled());
}

void TestMainWindow::unopenableMemoryIsReported()
{
    // A regular file where the memory's folder should be.
    const QString blocker = TestSupport::tempFolder() + "/blocker";
    TestSupport::writeFile(blocker, "x");
    const QString path = blocker + "/global.sqlite";
    QSettings().setValue(QStringLiteral("globalTm/enabled"), true);
    QSettings().setValue(QStringLiteral("globalTm/path"), path);

    DialogDriver driver;
    // Queued before the window is built, so that the box finds its answer however early it is
    // raised.
    driver.pushMessageBox();
    MainWindow window;
    QVERIFY(driver.waitDone());
    QCOMPARE(driver.titles, QStringList{QStringLiteral("Global translation memory")});
    // The start and the end of the message are compared; the reason between them is left open
    // because its wording comes from elsewhere.
    const QString prefix = QStringLiteral("Cannot open %1:\n").arg(QDir::toNativeSeparators(path));
    QVERIFY2(driver.texts.first().startsWith(prefix), qPrintable(driver.texts.first()));
    QVERIFY(driver.texts.first().endsWith(QStringLiteral("\n\nThe global TM is disabled for this session.")));
    // The window stays usable without a memory, and both memory actions follow that state.
    QVERIFY(!window.globalMemory());
    QVERIFY(!action(&window, "actionGlobalTmContents")->isEnabled());
    QVERIFY(!action(&window, "actionAddToGlobalTm")->isEnabled());
}

void TestMainWindow::newProjectCreatesAndRemembers()
{
    MainWindow window;
    const QString path = TestSupport::tempProjectPath(QStringLiteral("Handbook"));
    DialogDriver driver;
    // Answers are used in the order they are pushed: the file dialog comes first, then the
    // language dialog.
    driver.pushFileDialog(path);
    driver.push(chooseLanguage(QStringLiteral("fr")));
    // Posted instead of called, because the dialogs would otherwise hold up this function before
    // it reaches waitDone.
    QTimer::singleShot(0, &window, &MainWindow::newProject);
    QVERIFY(driver.waitDone());
    // The last dialog being answered need not mean that the project is open yet, so the condition
    // is polled.
    QTRY_VERIFY(window.currentProject());
    QCOMPARE(window.currentProject()->sourceLanguage, QStringLiteral("fr"));
    QCOMPARE(window.currentProject()->name, QStringLiteral("Handbook"));
    QCOMPARE(window.windowTitle(), QStringLiteral("Handbook - Marlovex"));
    QCOMPARE(QSettings().value(QStringLiteral("project/last")).toString(), path);
    // Creating a project also moves the working folder to the project's own folder.
    QCOMPARE(QDir::current().absolutePath(), QFileInfo(path).absolutePath());
    QVERIFY(action(&window, "actionAddDocument")->isEnabled());
}

void TestMainWindow::newProjectCancelledKeepsOldProject()
{
    MainWindow window;
    const QString first = TestSupport::tempProjectPath(QStringLiteral("first"));
    QString error;
    // The created object is a temporary that is gone at the end of this statement, so it no longer
    // holds the file when the window opens it.
    QVERIFY(Marlovex::Project::create(first, QStringLiteral("first"), QStringLiteral("en"), &error));
    QVERIFY(window.openProject(first));

    const QString second = TestSupport::tempProjectPath(QStringLiteral("second"));
    DialogDriver driver;
    driver.pushFileDialog(second);
    // Rejects the language dialog that follows the file dialog, so the cancel comes after a path
    // has already been chosen.
    driver.pushReject();
    QTimer::singleShot(0, &window, &MainWindow::newProject);
    QVERIFY(driver.waitDone());
    // Gives work that might still follow the cancel time to happen, so that the checks below would
    // notice it.
    QTest::qWait(50);
    QCOMPARE(window.currentProject()->path, first);
    QVERIFY(!QFileInfo::exists(second));
}

void TestMainWindow::newProjectRefusesOpenProjectFile()
{
    MainWindow window;
    const QString path = TestSupport::tempProjectPath(QStringLiteral("live"));
    QString error;
    QVERIFY(Marlovex::Project::create(path, QStringLiteral("live"), QStringLiteral("en"), &error));
    QVERIFY(window.openProject(path));

    DialogDriver driver;
    driver.pushFileDialog(path);
    driver.pushMessageBox(QMessageBox::Yes); // the file dialog's own overwrite question
    driver.pushMessageBox();
    QTimer::singleShot(0, &window, &MainWindow::newProject);
    QVERIFY(driver.waitDone());
    // Entry 0 is the overwrite question of the file dialog; entry 1 is the window's own refusal,
    // which comes although the question was answered with Yes.
    QCOMPARE(driver.titles.value(1), QStringLiteral("Cannot create project"));
    QCOMPARE(driver.texts.value(1), QStringLiteral("Cannot overwrite %1").arg(path));
    QVERIFY(window.currentProject());
    QCOMPARE(window.currentProject()->path, path);
    // An emptied file would mean that the overwrite had begun before the refusal.
    QVERIFY(QFileInfo(path).size() > 0);
}

void TestMainWindow::openFailureKeepsProject_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("message");
    const QString missing = TestSupport::tempFolder() + "/missing.marlovex";
    const QString junk = TestSupport::tempFolder() + "/junk.marlovex";
    // This file exists, so it passes the check that stops the missing one and fails on its content
    // instead.
    TestSupport::writeFile(junk, "this is not a database at all, just text");
    QTest::newRow("missing") << missing << QStringLiteral("File not found: %1").arg(missing);
    QTest::newRow("not a project") << junk << QStringLiteral("Not a Marlovex project file.");
}

void TestMainWindow::openFailureKeepsProject()
{
    QFETCH(QString, path);
    QFETCH(QString, message);
    MainWindow window;
    const QString good = TestSupport::tempProjectPath(QStringLiteral("good"));
    QString error;
    QVERIFY(Marlovex::Project::create(good, QStringLiteral("good"), QStringLiteral("en"), &error));
    QVERIFY(window.openProject(good));

    DialogDriver driver;
    driver.pushMessageBox();
    // Starts as true, so that the wait below can end only after openProject has returned false.
    bool opened = true;
    QTimer::singleShot(0, &window, [&] { opened = window.openProject(path); });
    QVERIFY(driver.waitDone());
    QTRY_VERIFY(!opened);
    QCOMPARE(driver.titles, QStringList{QStringLiteral("Cannot open project")});
    QCOMPARE(driver.texts, QStringList{message});
    // The failed attempt must leave the earlier project open, with its title still in the window.
    QCOMPARE(window.currentProject()->path, good);
    QCOMPARE(window.windowTitle(), QStringLiteral("good - Marlovex"));
}

void TestMainWindow::emptyProjectHint()
{
    MainWindow window;
    const QString path = TestSupport::tempProjectPath(QStringLiteral("empty"));
    QString error;
    QVERIFY(Marlovex::Project::create(path, QStringLiteral("empty"), QStringLiteral("de"), &error));
    QVERIFY(window.openProject(path));
    QCOMPARE(placeholder(&window), QStringLiteral("Add a document to translate (Document → Add document...)."));
    QVERIFY(action(&window, "actionAddDocument")->isEnabled());
    // A target language is added to a document, so an open project without one keeps this action
    // off.
    QVERIFY(!action(&window, "actionAddTarget")->isEnabled());
    QCOMPARE(window.findChild<QTreeWidget*>(QStringLiteral("documentTree"))->topLevelItemCount(), 0);
}

MARLOVEX_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"

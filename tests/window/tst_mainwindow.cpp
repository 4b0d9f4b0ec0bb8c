/*
 * Qt Test suite that drives the application's start-up helpers and real MainWindow objects and
 * checks what a user would meet: chosen language, action states, menus, dialog texts and files on
 * disk. Slots ending in _data supply rows for the slot of the same name, and tables of names and
 * texts there must match the window exactly. Flows with modal dialogs queue their answers in a
 * DialogDriver first, then start the window call from a zero timer, so that it runs inside the
 * event loop of driver.waitDone(). Settings are reset before every run of a slot, so a test that
 * needs some must write them before it builds its window.
 */
#include "AppStartup.h"
#include "DialogDriver.h"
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
#include <QFileDialog>
#include <QLabel>
#include <QLibraryInfo>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QTranslator>
#include <QTreeWidget>
#include <QtTest>

using TestSupport::DialogDriver;
using TestSupport::chooseLanguage;

namespace {

// %1 takes the project's path. The English refusal row and the two tests that collect dialogs
// through answerAny() share this text, so a change of wording in the window is followed here once.
const QString kOwnFileRefusal = QStringLiteral("Cannot overwrite %1: it is the open project's file.");

// Gives null for an unknown name. The data-driven tests check the result with QVERIFY before using
// it; the others dereference it directly.
QAction* action(MainWindow* window, const char* name)
{
    return window->findChild<QAction*>(QString::fromLatin1(name));
}

QString placeholder(MainWindow* window)
{
    return window->findChild<QLabel*>(QStringLiteral("placeholderLabel"))->text();
}

// The object names of actions in order; "-" for an unnamed separator, a menu's object name for
// the action that opens it.
QStringList actionNames(const QList<QAction*>& actions)
{
    QStringList names;
    for (QAction* a : actions) {
        // A separator that has an object name drops through to the last branch and is listed by
        // that name: the segment table yields "actionContextSeparator", while the plain separator
        // in the File menu yields "-".
        if (a->menu())
            names << a->menu()->objectName();
        else if (a->isSeparator() && a->objectName().isEmpty())
            names << QStringLiteral("-");
        else
            names << a->objectName();
    }
    return names;
}

// Answers whichever dialog comes next and notes it in `seen`: a file dialog gets `path` typed
// ("file in <its folder>"), the language dialog picks "en" ("language"), a message box is
// answered Yes, else OK ("<title>: <text>").
DialogDriver::Handler answerAny(QStringList* seen, const QString& path)
{
    // The handler keeps the pointer `seen` but its own copy of `path`, so the list must outlive
    // the driver. The callers declare it ahead of the driver for that reason.
    return [seen, path](QWidget* w) {
        if (auto* dialog = qobject_cast<QFileDialog*>(w)) {
            *seen << QStringLiteral("file in ") + dialog->directory().absolutePath();
            // QFileDialog::accept() is protected, so it is invoked by name as a slot. If the typed
            // file exists, the dialog asks its overwrite question from within this call, and that
            // box is answered by the next queued handler.
            TestSupport::typeFileName(dialog, path);
            QMetaObject::invokeMethod(dialog, "accept");
        } else if (qobject_cast<LanguageDialog*>(w)) {
            *seen << QStringLiteral("language");
            chooseLanguage(QStringLiteral("en"))(w);
        } else if (auto* box = qobject_cast<QMessageBox*>(w)) {
            *seen << box->windowTitle() + QStringLiteral(": ") + box->text();
            // Yes comes first to confirm an overwrite question; a box on which that press reports
            // false gets OK instead.
            if (!TestSupport::pressButton(box, QMessageBox::Yes))
                TestSupport::pressButton(box, QMessageBox::Ok);
        } else {
            *seen << QStringLiteral("unexpected ") + QString::fromLatin1(w->metaObject()->className());
            // Closing an unknown window lets its modal loop end, so the test fails on the recorded
            // class name rather than hanging.
            w->close();
        }
    };
}

} // namespace

// Each slot runs once per data row, with init() before every row. Windows and drivers are locals
// of the slots; what can carry over between runs is process-wide state such as QSettings, the
// current directory and installed translators.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Several tests write globalTm/ keys, and opening a project stores project/last. Left in
        // place, they would change how the next MainWindow starts.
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
    void actionTextsAndShortcuts_data();
    void actionTextsAndShortcuts();
    void menusBarsAndContextMenus_data();
    void menusBarsAndContextMenus();
    void placeholderAndStatsWithoutProject();
    void memoryActionsFollowMemory();
    void unopenableMemoryIsReported();
    void newProjectCreatesAndRemembers();
    void newProjectCancelledKeepsOldProject();
    void newProjectRefusesOpenProjectFile_data();
    void newProjectRefusesOpenProjectFile();
    void newProjectCompletesSuffix_data();
    void newProjectCompletesSuffix();
    void relativePathIsHeldAbsolute();
    void openFailureKeepsProject_data();
    void openFailureKeepsProject();
    void emptyProjectHint();
};

// A null setting means that nothing is stored, and the system list then decides in its own order:
// fr-FR, de-DE, en-US skips French and gives "de". When no entry fits, the result is "en".
void TestMainWindow::startupLanguage_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QStringList>("system");
    QTest::addColumn<QString>("expected");
    QTest::newRow("first de or en entry decides") << QString() << QStringList{"fr-FR", "de-DE", "en-US"} << "de";
    QTest::newRow("en before de") << QString() << QStringList{"en-GB", "de-DE"} << "en";
    QTest::newRow("setting wins") << "en" << QStringList{"de-DE"} << "en";
    // A stored code is returned unchecked, so "fr" survives here, although fr-FR in the system
    // list is passed over in other rows.
    QTest::newRow("any stored code") << "fr" << QStringList{"de-DE"} << "fr";
    QTest::newRow("none matches") << QString() << QStringList{"fr-FR", "it"} << "en";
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

// `application` says whether the application's own catalogue is expected to load, and `file` is
// what "&File" must then translate to. Without a catalogue translate() returns the source text,
// hence "&File" for "xx".
void TestMainWindow::startupTranslators_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("application");
    QTest::addColumn<QString>("file");
    QTest::newRow("English needs none") << "en" << false << "&File";
    QTest::newRow("German") << "de" << true << "&Datei";
    QTest::newRow("no catalogue at all") << "xx" << false << "&File";
}

void TestMainWindow::startupTranslators()
{
    QFETCH(QString, language);
    QFETCH(bool, application);
    QFETCH(QString, file);

    // Qt's own catalogue may be missing on this machine; the application's is built in.
    QTranslator probe;
    // Works out what this machine can deliver: German must install 2 translators where qtbase_de
    // is found and 1 where it is not. English short-circuits to false, so no Qt catalogue is
    // expected for it even if one exists. The probe has no parent and is not installed, so it does
    // not disturb the counts.
    const bool qtCatalogue = language != QLatin1String("en")
                             && probe.load(QStringLiteral("qtbase_") + language,
                                           QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    // Translators that already hang on the application are counted first, so the difference
    // afterwards is what this call added. The check relies on installTranslators() making the
    // passed object their parent.
    const int before = int(qApp->findChildren<QTranslator*>(QString(), Qt::FindDirectChildrenOnly).size());
    const int installed = AppStartup::installTranslators(qApp, language);
    const QList<QTranslator*> created = qApp->findChildren<QTranslator*>(QString(), Qt::FindDirectChildrenOnly);
    QCOMPARE(installed, int(application) + int(qtCatalogue));
    QCOMPARE(int(created.size()) - before, installed);
    QCOMPARE(QCoreApplication::translate("MainWindow", "&File"), file);
    // Installed translators act on the whole process. If they stayed, later slots that compare
    // English texts would see German ones.
    for (QTranslator* translator : created) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
}

void TestMainWindow::startupProject_data()
{
    // The file holds just "x", which is no project. The row that expects it back therefore shows
    // that the remembered path has to exist, not that it has to be valid.
    const QString existing = TestSupport::tempFolder() + "/last.marlovex";
    TestSupport::writeFile(existing, "x");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("last");
    QTest::addColumn<QString>("expected");
    // A path from the command line is handed on without needing to exist, unlike the remembered
    // one, which is dropped when stale.
    QTest::newRow("argument wins") << QStringList{"marlovex", "/nowhere/a.marlovex"} << existing
                                   << "/nowhere/a.marlovex";
    QTest::newRow("last when it exists") << QStringList{"marlovex"} << existing << existing;
    QTest::newRow("stale last skipped") << QStringList{"marlovex"} << "/nowhere/gone.marlovex" << QString();
    QTest::newRow("empty argument like none") << QStringList{"marlovex", ""} << existing << existing;
    // Entry 0 is the program name, so "a" is the first real argument and wins, while "b" is
    // ignored.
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
    const char* always[] = {"actionNewProject", "actionOpenProject", "actionQuit", "actionEngine", "actionSettings",
                            "actionAbout"};
    for (const char* name : always)
        QTest::newRow(name) << QString::fromLatin1(name) << true;
    // These are disabled with no project and with the settings just reset. For
    // actionGlobalTmContents the missing memory is what counts: memoryActionsFollowMemory() finds
    // it enabled without a project once a memory is open.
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

void TestMainWindow::actionTextsAndShortcuts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shortcut");
    // Columns are object name, text with its & mnemonic, and shortcut; an empty shortcut means the
    // action must have none. A new action needs a row here and one in actionsWithoutProject_data()
    // to be covered by both tests.
    const char* const rows[][3] = {
        {"actionNewProject", "&New project...", "Ctrl+N"},
        {"actionOpenProject", "&Open project...", "Ctrl+O"},
        {"actionQuit", "&Quit", "Ctrl+Q"},
        {"actionAddDocument", "&Add document...", "Ctrl+D"},
        {"actionAddVersion", "Add new &version of document...", ""},
        {"actionHistory", "&History...", "Ctrl+H"},
        {"actionRemoveDocument", "&Remove document", ""},
        {"actionAddTarget", "Add target &language...", "Ctrl+L"},
        {"actionRemoveTarget", "Remove target language", ""},
        {"actionPreTranslate", "&Pre-translate...", "Ctrl+T"},
        {"actionExport", "&Export translation...", "Ctrl+E"},
        {"actionExportAll", "Export &all languages...", ""},
        {"actionPreview", "Open pre&view...", "F5"},
        {"actionConfirmSelected", "Confirm selected", ""},
        {"actionDraftSelected", "Mark selected as draft", ""},
        {"actionReviewSelected", "Mark selected as needs review", ""},
        {"actionNotTranslatableSelected", "Mark selected as not translatable", ""},
        {"actionAddToGlobalTm", "Add selected to global translation memory", ""},
        {"actionGlossary", "&Glossary...", ""},
        {"actionGlobalTmContents", "Global translation memory &contents...", ""},
        {"actionEngine", "Offline translation &engine...", ""},
        {"actionSettings", "&Settings...", "Ctrl+,"},
        {"actionAbout", "&Info...", ""},
    };
    for (const auto& row : rows)
        QTest::newRow(row[0]) << QString::fromLatin1(row[0]) << QString::fromUtf8(row[1]) << QString::fromLatin1(row[2]);
}

void TestMainWindow::actionTextsAndShortcuts()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QString, shortcut);
    MainWindow window;
    QAction* a = action(&window, name.toLatin1().constData());
    QVERIFY(a);
    QCOMPARE(a->text(), text);
    QCOMPARE(a->shortcut(), QKeySequence(shortcut));
    // shortcut() returns just the primary key sequence, so the size is compared too; otherwise a
    // second, unintended shortcut would go unnoticed.
    QCOMPARE(a->shortcuts().size(), shortcut.isEmpty() ? 0 : 1);
    QVERIFY(!a->isSeparator());
    if (name == QLatin1String("actionPreview"))
        QCOMPARE(a->toolTip(),
                 QStringLiteral("Export the translation to a temporary file and open it in the program registered "
                                "for that file type (e.g. Word). The file is a copy: changes made there are not "
                                "taken over."));
}

// Each list is compared whole and in order, so adding, moving or removing an action in a menu or
// bar means changing its row. The title is null for the widgets that have none to compare: menu
// bar, table and tree.
void TestMainWindow::menusBarsAndContextMenus_data()
{
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("actions");
    QTest::newRow("menu bar") << "menubar" << QString()
                              << QStringList{"menuFile", "menuDocument", "menuTranslation", "menuTools", "menuHelp"};
    QTest::newRow("File") << "menuFile" << "&File"
                          << QStringList{"actionNewProject", "actionOpenProject", "-", "actionQuit"};
    QTest::newRow("Document") << "menuDocument" << "&Document"
                              << QStringList{"actionAddDocument", "actionAddVersion", "actionHistory", "-",
                                             "actionRemoveDocument"};
    QTest::newRow("Translation") << "menuTranslation" << "&Translation"
                                 << QStringList{"actionAddTarget", "actionPreTranslate", "actionExport",
                                                "actionExportAll", "actionPreview", "-", "actionConfirmSelected",
                                                "actionDraftSelected", "actionReviewSelected",
                                                "actionNotTranslatableSelected", "-", "actionAddToGlobalTm", "-",
                                                "actionRemoveTarget"};
    QTest::newRow("Tools") << "menuTools" << "T&ools"
                           << QStringList{"actionGlossary", "actionGlobalTmContents", "actionEngine", "-",
                                          "actionSettings"};
    QTest::newRow("Help") << "menuHelp" << "&Help" << QStringList{"actionAbout"};
    QTest::newRow("tool bar") << "mainToolBar" << "Main"
                              << QStringList{"actionNewProject", "actionOpenProject", "-", "actionAddDocument",
                                             "actionAddVersion", "actionAddTarget", "-", "actionPreTranslate",
                                             "actionExport", "actionPreview", "actionHistory"};
    QTest::newRow("segment table") << "segmentTable" << QString()
                                   << QStringList{"actionConfirmSelected", "actionDraftSelected",
                                                  "actionReviewSelected", "actionNotTranslatableSelected",
                                                  "actionContextSeparator", "actionAddToGlobalTm"};
    QTest::newRow("document tree") << "documentTree" << QString()
                                   << QStringList{"actionAddVersion", "actionAddTarget", "actionPreTranslate",
                                                  "actionExport", "actionPreview", "actionHistory",
                                                  "actionRemoveTarget", "actionRemoveDocument"};
}

void TestMainWindow::menusBarsAndContextMenus()
{
    QFETCH(QString, widget);
    QFETCH(QString, title);
    QFETCH(QStringList, actions);
    MainWindow window;
    QWidget* w = window.findChild<QWidget*>(widget);
    QVERIFY(w);
    QCOMPARE(actionNames(w->actions()), actions);
    // The widget is looked up as a plain QWidget, and the casts pick the checks that suit it. The
    // menu bar is a QMenuBar and not a QMenu, so it passes through with its actions compared and
    // its title ignored.
    if (auto* menu = qobject_cast<QMenu*>(w))
        QCOMPARE(menu->title(), title);
    if (auto* bar = qobject_cast<QToolBar*>(w)) {
        QCOMPARE(bar->windowTitle(), title);
        QCOMPARE(window.toolBarArea(bar), Qt::TopToolBarArea);
    }
    // With this policy Qt builds the context menu from the widget's own actions(), which makes the
    // list compared above the menu the user gets.
    if (widget == QLatin1String("segmentTable") || widget == QLatin1String("documentTree"))
        QCOMPARE(w->contextMenuPolicy(), Qt::ActionsContextMenu);
    // The action list shows this entry by name like an ordinary action, so its being a separator
    // has to be checked on its own.
    if (widget == QLatin1String("segmentTable"))
        QVERIFY(action(&window, "actionContextSeparator")->isSeparator());
}

void TestMainWindow::placeholderAndStatsWithoutProject()
{
    MainWindow window;
    QCOMPARE(placeholder(&window), QStringLiteral("Create or open a project to get started (File menu)."));
    QCOMPARE(window.findChild<QStackedWidget*>(QStringLiteral("centralStack"))->currentIndex(), 0);
    const auto labels = window.statusBar()->findChildren<QLabel*>();
    for (QLabel* label : labels)
        QVERIFY2(label->text().isEmpty(), qPrintable(label->text()));
    QProgressBar* bar = window.findChild<QProgressBar*>();
    QVERIFY(bar);
    // The window is not shown in this test, so isVisible() would be false for any child.
    // isHidden() tells whether the bar itself is hidden.
    QVERIFY(bar->isHidden());
}

void TestMainWindow::memoryActionsFollowMemory()
{
    // Both values must be stored before the window is built, because the memory is expected to be
    // open as soon as the constructor returns.
    QSettings().setValue(QStringLiteral("globalTm/enabled"), true);
    QSettings().setValue(QStringLiteral("globalTm/path"), TestSupport::tempFolder() + "/global.sqlite");
    MainWindow window;
    QVERIFY(window.globalMemory());
    QVERIFY(action(&window, "actionGlobalTmContents")->isEnabled());
    // An open memory is not enough for this action; with no project it stays disabled.
    QVERIFY(!action(&window, "actionAddToGlobalTm")->isEnabled());
}

void TestMainWindow::unopenableMemoryIsReported()
{
    // A regular file where the memory's folder should be.
    const QString blocker = TestSupport::tempFolder() + "/blocker";
    TestSupport::writeFile(blocker, "x");
    // The path runs through a regular file, as in <folder>/blocker/global.sqlite, so no database
    // can be created there.
    const QString path = blocker + "/global.sqlite";
    QSettings().setValue(QStringLiteral("globalTm/enabled"), true);
    QSettings().setValue(QStringLiteral("globalTm/path"), path);

    DialogDriver driver;
    // The answer is queued before the window exists, since building the window is what causes the
    // report.
    driver.pushMessageBox();
    MainWindow window;
    QVERIFY(driver.waitDone());
    QCOMPARE(driver.titles, QStringList{QStringLiteral("Global translation memory")});
    const QString prefix = QStringLiteral("Cannot open %1:\n").arg(QDir::toNativeSeparators(path));
    // The text between prefix and ending is the reason for the failure and may differ between
    // systems, so just the two fixed parts are compared.
    QVERIFY2(driver.texts.first().startsWith(prefix), qPrintable(driver.texts.first()));
    QVERIFY(driver.texts.first().endsWith(QStringLiteral("\n\nThe global TM is disabled for this session.")));
    QVERIFY(!window.globalMemory());
    QVERIFY(!action(&window, "actionGlobalTmContents")->isEnabled());
    QVERIFY(!action(&window, "actionAddToGlobalTm")->isEnabled());
}

void TestMainWindow::newProjectCreatesAndRemembers()
{
    MainWindow window;
    const QString path = TestSupport::tempProjectPath(QStringLiteral("Handbook"));
    DialogDriver driver;
    driver.pushFileDialog(path);
    driver.push(chooseLanguage(QStringLiteral("fr")));
    // newProject() blocks in its modal dialogs. Called directly, it would keep the test from
    // reaching waitDone(); the zero timer delays it until that loop runs.
    QTimer::singleShot(0, &window, &MainWindow::newProject);
    QVERIFY(driver.waitDone());
    // waitDone() covers the dialogs, and the project may be set only after the last one has
    // closed, so this polls instead of checking once.
    QTRY_VERIFY(window.currentProject());
    QCOMPARE(window.currentProject()->sourceLanguage, QStringLiteral("fr"));
    QCOMPARE(window.currentProject()->name, QStringLiteral("Handbook"));
    QCOMPARE(window.windowTitle(), QStringLiteral("Handbook - Marlovex"));
    QCOMPARE(QSettings().value(QStringLiteral("project/last")).toString(), path);
    // Creating a project also makes its folder the current directory.
    QCOMPARE(QDir::current().absolutePath(), QFileInfo(path).absolutePath());
    QVERIFY(action(&window, "actionAddDocument")->isEnabled());
}

void TestMainWindow::newProjectCancelledKeepsOldProject()
{
    MainWindow window;
    const QString first = TestSupport::tempProjectPath(QStringLiteral("first"));
    QString error;
    QVERIFY(Marlovex::Project::create(first, QStringLiteral("first"), QStringLiteral("en"), &error));
    QVERIFY(window.openProject(first));

    const QString second = TestSupport::tempProjectPath(QStringLiteral("second"));
    DialogDriver driver;
    driver.pushFileDialog(second);
    // Rejects the language dialog after a file name was already accepted. That `second` does not
    // exist afterwards shows that the file is not created before the language is chosen.
    driver.pushReject();
    QTimer::singleShot(0, &window, &MainWindow::newProject);
    QVERIFY(driver.waitDone());
    // The expected outcome is that nothing changes, which leaves no condition to poll for; the
    // wait gives newProject() time to return.
    QTest::qWait(50);
    QCOMPARE(window.currentProject()->path, first);
    QVERIFY(!QFileInfo::exists(second));
}

void TestMainWindow::newProjectRefusesOpenProjectFile_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text"); // %1: the project's path
    QTest::newRow("English") << "en" << "Cannot create project" << kOwnFileRefusal;
    QTest::newRow("German") << "de" << "Projekt kann nicht angelegt werden"
                            << "%1 kann nicht überschrieben werden: Es ist die Datei des geöffneten Projekts.";
}

void TestMainWindow::newProjectRefusesOpenProjectFile()
{
    QFETCH(QString, language);
    QFETCH(QString, title);
    QFETCH(QString, text);
    // Declared ahead of the window so that the texts are already translated when it is built, and
    // destroyed after it.
    const TestSupport::InstalledCatalogues catalogues(language);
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
    // Index 0 is the overwrite question and index 1 the refusal. value() gives an empty string if
    // the second box never came, so the comparison fails with a readable message.
    QCOMPARE(driver.titles.value(1), title);
    QCOMPARE(driver.texts.value(1), text.arg(QDir::toNativeSeparators(path)));
    QVERIFY(window.currentProject());
    QCOMPARE(window.currentProject()->path, path);
    // The user has said Yes to overwriting by now, so this makes sure that the live file was not
    // emptied before the refusal.
    QVERIFY(QFileInfo(path).size() > 0);
}

void TestMainWindow::newProjectCompletesSuffix_data()
{
    QTest::addColumn<QString>("existing"); // "", "other project" or "open project"
    QTest::newRow("new name") << QString();
    QTest::newRow("name of another project file") << QStringLiteral("other project");
    QTest::newRow("name of the open project") << QStringLiteral("open project");
}

void TestMainWindow::newProjectCompletesSuffix()
{
    QFETCH(QString, existing);
    MainWindow window;
    const QString folder = TestSupport::tempFolder();
    const QString completed = folder + "/book.marlovex";
    QString error;
    // The existing file is created with "fr", while answerAny() picks "en" in the language dialog.
    // The source language at the end therefore tells whether the old project was kept or replaced.
    if (!existing.isEmpty())
        QVERIFY(Marlovex::Project::create(completed, QStringLiteral("book"), QStringLiteral("fr"), &error));
    if (existing == QLatin1String("open project"))
        QVERIFY(window.openProject(completed));
    const QByteArray before = TestSupport::readFile(completed);

    QStringList seen;
    DialogDriver driver;
    // A new name needs two dialogs, file and language. An existing file adds the overwrite
    // question, and the third is then the language for another project or the refusal for the open
    // one.
    const int dialogs = existing.isEmpty() ? 2 : 3;
    for (int i = 0; i < dialogs; ++i)
        driver.push(answerAny(&seen, folder + "/book"));
    QTimer::singleShot(0, &window, &MainWindow::newProject);
    // The result is left unchecked so that the comparison of `seen` below can report which dialogs
    // really appeared.
    driver.waitDone();
    QTest::qWait(20);

    // The name typed was "book"; a file without the suffix would mean that it was created before
    // the name was completed.
    QVERIFY(!QFileInfo::exists(folder + "/book"));
    QCOMPARE(seen.size(), dialogs);
    // The overwrite question of the file dialog is asked for the completed name.
    if (!existing.isEmpty())
        QVERIFY2(seen.at(1).contains(QStringLiteral("book.marlovex")), qPrintable(seen.join('|')));
    if (existing == QLatin1String("open project")) {
        QCOMPARE(seen.at(2), QStringLiteral("Cannot create project: ") + kOwnFileRefusal.arg(completed));
        QCOMPARE(TestSupport::readFile(completed), before);
        QCOMPARE(window.currentProject()->sourceLanguage, QStringLiteral("fr"));
        return;
    }
    // The two remaining rows both end with the language dialog, at index 1 for a new name and
    // index 2 after an overwrite question.
    QCOMPARE(seen.last(), QStringLiteral("language"));
    QVERIFY(window.currentProject());
    QCOMPARE(window.currentProject()->path, completed);
    QCOMPARE(window.currentProject()->name, QStringLiteral("book"));
    QCOMPARE(window.currentProject()->sourceLanguage, QStringLiteral("en"));
    QCOMPARE(QSettings().value(QStringLiteral("project/last")).toString(), completed);
}

void TestMainWindow::relativePathIsHeldAbsolute()
{
    QString error;
    const QString created = TestSupport::createTextProject(QStringLiteral("q"), "Hello\n", &error);
    QVERIFY2(!created.isEmpty(), qPrintable(error));
    const QString sub = QFileInfo(created).absolutePath();
    const QString shell = QFileInfo(sub).absolutePath();
    const QString relative = QFileInfo(sub).fileName() + "/q.marlovex";
    // With the project at <shell>/<sub>/q.marlovex and <shell> as current directory, the relative
    // path is <sub>/q.marlovex. Opening it moves the current directory to <sub>, where the same
    // relative path would point to <sub>/<sub>/q.marlovex. That is why the window has to hold the
    // absolute form.
    QVERIFY(QDir::setCurrent(shell));

    MainWindow window;
    QVERIFY(window.openProject(relative));
    QCOMPARE(window.currentProject()->path, created);
    QCOMPARE(QSettings().value(QStringLiteral("project/last")).toString(), created);
    QCOMPARE(QDir::currentPath(), sub);
    const QByteArray before = TestSupport::readFile(created);

    // Choosing the open file again for a new project is refused; the file dialog starts beside it.
    QStringList seen;
    DialogDriver driver;
    // Three answers: the file name, the overwrite question and the refusal.
    for (int i = 0; i < 3; ++i)
        driver.push(answerAny(&seen, created));
    QTimer::singleShot(0, &window, &MainWindow::newProject);
    driver.waitDone();
    QTest::qWait(20);
    QCOMPARE(seen.value(0), QStringLiteral("file in ") + sub);
    QVERIFY2(!seen.contains(QStringLiteral("language")), qPrintable(seen.join('|')));
    QCOMPARE(seen.value(2), QStringLiteral("Cannot create project: ") + kOwnFileRefusal.arg(created));
    QCOMPARE(TestSupport::readFile(created), before);
    // The single document that came with the project is still there, so the refused request left
    // the open project's content alone.
    QCOMPARE(window.currentProject()->documents().size(), 1);
}

void TestMainWindow::openFailureKeepsProject_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("message");
    const QString missing = TestSupport::tempFolder() + "/missing.marlovex";
    const QString junk = TestSupport::tempFolder() + "/junk.marlovex";
    // The file exists but holds plain text, so opening gets past the missing-file case and fails
    // on the content, with a message that carries no path.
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
    // Starts as true so that the wait for false below can succeed only once openProject() has
    // returned and reported failure.
    bool opened = true;
    QTimer::singleShot(0, &window, [&] { opened = window.openProject(path); });
    QVERIFY(driver.waitDone());
    QTRY_VERIFY(!opened);
    QCOMPARE(driver.titles, QStringList{QStringLiteral("Cannot open project")});
    QCOMPARE(driver.texts, QStringList{message});
    // The failed attempt must leave both the project and the window title as they were.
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
    // An open project alone does not enable adding a target language; with no document in it the
    // action stays off.
    QVERIFY(!action(&window, "actionAddTarget")->isEnabled());
    QCOMPARE(window.findChild<QTreeWidget*>(QStringLiteral("documentTree"))->topLevelItemCount(), 0);
}

// The Q_OBJECT class is defined in this .cpp, so the moc output has to be included here, after the
// class.
MARLOVEX_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"

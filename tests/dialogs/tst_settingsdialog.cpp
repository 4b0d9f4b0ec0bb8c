/*
 * Exercises SettingsDialog against stored settings, which are cleared before each test, and
 * against a translation memory opened in a temporary folder. The stored values have to be set
 * before the dialog is built, because the tests expect its widgets to show them from the start. A
 * test then changes widgets found by object name, clicks Save or Cancel, and compares the stored
 * values with the flags languageChanged and globalTmChanged. Where a click opens another window, a
 * DialogDriver step is pushed beforehand and waitDone() lets it run.
 */
#include "AppSettings.h"
#include "DialogDriver.h"
#include "GlobalTmBrowserDialog.h"
#include "Project.h"
#include "SettingsDialog.h"
#include "TestSupport.h"
#include "TranslationMemory.h"
#include "WindowFixtures.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QtTest>

using TestSupport::child;

namespace {

const QString kInactive = QStringLiteral("The global memory is currently not active.");

// The default argument is evaluated anew at each call. The pointer is shared because a test may
// hand the same memory to both the dialog and a project.
std::shared_ptr<Marlovex::TranslationMemory> openMemory(const QString& folder = TestSupport::tempFolder())
{
    return Marlovex::TranslationMemory::open(folder + "/global_tm.sqlite");
}

// A project (source en) with one plain-text document per entry, each with the given targets.
std::unique_ptr<Marlovex::Project> newProject(const QList<QStringList>& targetsPerDocument = {})
{
    const QString folder = TestSupport::tempFolder();
    auto project = Marlovex::Project::create(folder + "/settings.marlovex", "Settings", "en");
    if (!project)
        return project;
    // An empty inner list still adds a document, just without targets: {{"fr", "de"}, {"de"}, {}}
    // makes three documents, doc0.txt to doc2.txt.
    for (int i = 0; i < targetsPerDocument.size(); ++i) {
        const QString path = folder + QString("/doc%1.txt").arg(i);
        TestSupport::writeFile(path, "One line\n");
        // addDocument() returns the id of a version while addTarget() wants that of the document,
        // so the document is found by its latest version.
        const qint64 version = project->addDocument(path);
        qint64 id = -1;
        for (const Marlovex::DocumentInfo& info : project->documents())
            if (info.latestVersionId == version)
                id = info.id;
        for (const QString& target : targetsPerDocument.at(i))
            project->addTarget(id, target);
    }
    return project;
}

QString info(QWidget* dialog)
{
    return child<QLabel>(dialog, "tmInfoLabel")->text();
}

// The text expected in the label, with the path escaped because the label shows rich text. The
// path is filled in before the count, so it must not contain a place marker such as %2;
// informationIsEscaped() uses such a folder and therefore compares parts of the text.
QString activeFile(const Marlovex::TranslationMemory& tm)
{
    return QString("Active file: %1<br>Entries: <b>%2</b>").arg(QDir::toNativeSeparators(tm.path).toHtmlEscaped()).arg(tm.totalCount());
}

// Works on a dialog that was never shown or executed; the outcome is then read from result().
void clickSave(QWidget* dialog)
{
    child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Save)->click();
}

} // namespace

class TestSettingsDialog : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test and each data row, so no row sees settings saved by another and tests
    // can rely on the defaults.
    void init() { QSettings().clear(); }

    void memoryButtons_data();
    void memoryButtons();
    void showsTheStoredSettings_data();
    void showsTheStoredSettings();
    void languageResult_data();
    void languageResult();
    void memoryResult_data();
    void memoryResult();
    void cancelStoresNothing();
    void informationWithLanguagePairs();
    void informationIsEscaped();
    void addProjectMemory_data();
    void addProjectMemory();
    void browseOnlyFillsTheField();
    void browserDeletionsUpdateTheCounts();
};

void TestSettingsDialog::memoryButtons_data()
{
    QTest::addColumn<bool>("withProject");
    QTest::addColumn<bool>("withMemory");
    QTest::newRow("neither") << false << false;
    QTest::newRow("project only") << true << false;
    QTest::newRow("memory only") << false << true;
    QTest::newRow("both") << true << true;
}

void TestSettingsDialog::memoryButtons()
{
    QFETCH(bool, withProject);
    QFETCH(bool, withMemory);
    auto project = withProject ? newProject() : nullptr;
    auto tm = withMemory ? openMemory() : nullptr;
    SettingsDialog dialog(project.get(), tm, nullptr);
    QCOMPARE(dialog.windowTitle(), QString("Settings"));
    // Adding needs a project to read from and a memory to write to, while showing the contents
    // needs just the memory.
    QCOMPARE(child<QPushButton>(&dialog, "addProjectButton")->isEnabled(), withProject && withMemory);
    QCOMPARE(child<QPushButton>(&dialog, "showContentsButton")->isEnabled(), withMemory);
    // The switch and the path stay usable without an open memory, since they are the way to set
    // one up.
    QVERIFY(child<QCheckBox>(&dialog, "tmEnabledCheck")->isEnabled());
    QVERIFY(child<QLineEdit>(&dialog, "tmPathEdit")->isEnabled());
    QCOMPARE(info(&dialog), withMemory ? activeFile(*tm) : kInactive);
    QVERIFY(!dialog.languageChanged);
    QVERIFY(!dialog.globalTmChanged);
}

void TestSettingsDialog::showsTheStoredSettings_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("index");
    QTest::newRow("automatic") << "" << 0;
    QTest::newRow("english") << "en" << 1;
    QTest::newRow("german") << "de" << 2;
    // A code that matches no item falls back to the automatic entry. The match is exact, which is
    // why "DE" below gives 0 and not 2.
    QTest::newRow("unknown") << "fr" << 0;
    QTest::newRow("other letter case") << "DE" << 0;
}

void TestSettingsDialog::showsTheStoredSettings()
{
    QFETCH(QString, language);
    QFETCH(int, index);
    AppSettings::setInterfaceLanguage(language);
    AppSettings::setUpdateCheckAtStartup(false);
    // The opposite of the default, which cancelStoresNothing() finds to be on, so a dialog that
    // ignored the stored value would fail here.
    AppSettings::setGlobalTmEnabled(false);
    AppSettings::setGlobalTmPath("/data/shared/tm.sqlite");

    SettingsDialog dialog(nullptr, nullptr, nullptr);
    auto* combo = child<QComboBox>(&dialog, "languageCombo");
    QCOMPARE(combo->count(), 3);
    QCOMPARE(combo->itemText(0), QString("Automatic (system language)"));
    QCOMPARE(combo->itemText(1), QString("English"));
    QCOMPARE(combo->itemText(2), QString("Deutsch"));
    QCOMPARE(combo->currentIndex(), index);
    QVERIFY(!child<QCheckBox>(&dialog, "checkAtStartup")->isChecked());
    QVERIFY(!child<QCheckBox>(&dialog, "tmEnabledCheck")->isChecked());
    QCOMPARE(child<QLineEdit>(&dialog, "tmPathEdit")->text(), QDir::toNativeSeparators("/data/shared/tm.sqlite"));
}

void TestSettingsDialog::languageResult_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("choice"); // -1 leaves the combo as it is
    QTest::addColumn<QString>("saved");
    QTest::addColumn<bool>("changed");
    QTest::newRow("untouched") << "de" << -1 << "de" << false;
    QTest::newRow("english to german") << "en" << 2 << "de" << true;
    QTest::newRow("automatic to english") << "" << 1 << "en" << true;
    QTest::newRow("back to automatic") << "de" << 0 << "" << true;
    // The combo shows "fr" as automatic, so saving without touching it replaces "fr" with the
    // empty value, and that counts as a change.
    QTest::newRow("unknown stored value") << "fr" << -1 << "" << true;
}

void TestSettingsDialog::languageResult()
{
    QFETCH(QString, stored);
    QFETCH(int, choice);
    QFETCH(QString, saved);
    QFETCH(bool, changed);
    AppSettings::setInterfaceLanguage(stored);
    AppSettings::setUpdateCheckAtStartup(true);

    SettingsDialog dialog(nullptr, nullptr, nullptr);
    if (choice >= 0)
        child<QComboBox>(&dialog, "languageCombo")->setCurrentIndex(choice);
    // Goes from on to off in each row, which shows that Save stores it and, in the "untouched"
    // row, that it does not set languageChanged.
    child<QCheckBox>(&dialog, "checkAtStartup")->setChecked(false);
    clickSave(&dialog);

    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.languageChanged, changed);
    QVERIFY(!dialog.globalTmChanged);
    QCOMPARE(AppSettings::interfaceLanguage(), saved);
    QVERIFY(!AppSettings::updateCheckAtStartup());
}

// "<same>" and "<default>" are markers that memoryResult() resolves; other values are typed as
// they stand. The toggles column is the number of clicks on the switch, and savedSetting is the
// raw stored value, where empty stands for the default path.
void TestSettingsDialog::memoryResult_data()
{
    QTest::addColumn<QString>("storedPath"); // empty: the default
    QTest::addColumn<QString>("typedPath");
    QTest::addColumn<int>("toggles");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<QString>("savedSetting");

    const QString custom = "/srv/team/memory.sqlite";
    // The field shows the full default path, yet saving must leave the setting empty and not write
    // that path out.
    QTest::newRow("untouched default") << "" << "<same>" << 0 << false << "";
    QTest::newRow("emptied, was default") << "" << "" << 0 << false << "";
    // Blanks are trimmed, so this counts as empty and returns to the default. The path in use
    // differs from the custom one, hence a change.
    QTest::newRow("emptied, was custom") << custom << "   " << 0 << true << "";
    QTest::newRow("default typed out, was custom") << custom << "<default>" << 0 << true << "";
    QTest::newRow("same path with blanks") << custom << "  " + custom + "  " << 0 << false << custom;
    QTest::newRow("native separators") << custom << QDir::toNativeSeparators(custom) << 0 << false << custom;
    // Paths are compared with case, so this is a different file and is stored as typed.
    QTest::newRow("other letter case") << custom << "/srv/team/Memory.sqlite" << 0 << true
                                       << "/srv/team/Memory.sqlite";
    QTest::newRow("switched off") << custom << "<same>" << 1 << true << custom;
    // Only the state at saving counts: two clicks bring the switch back to on, so nothing has
    // changed.
    QTest::newRow("switched off and on") << custom << "<same>" << 2 << false << custom;
}

void TestSettingsDialog::memoryResult()
{
    QFETCH(QString, storedPath);
    QFETCH(QString, typedPath);
    QFETCH(int, toggles);
    QFETCH(bool, changed);
    QFETCH(QString, savedSetting);
    AppSettings::setGlobalTmEnabled(true);
    AppSettings::setGlobalTmPath(storedPath);

    SettingsDialog dialog(nullptr, nullptr, nullptr);
    auto* edit = child<QLineEdit>(&dialog, "tmPathEdit");
    QCOMPARE(edit->text(), QDir::toNativeSeparators(AppSettings::globalTmPath()));
    if (typedPath == "<default>")
        edit->setText(QDir::toNativeSeparators(AppSettings::defaultGlobalTmPath()));
    else if (typedPath != "<same>")
        edit->setText(typedPath);
    auto* check = child<QCheckBox>(&dialog, "tmEnabledCheck");
    for (int i = 0; i < toggles; ++i)
        check->click();
    clickSave(&dialog);

    QCOMPARE(dialog.globalTmChanged, changed);
    QVERIFY(!dialog.languageChanged);
    // Read straight from the store, because AppSettings::globalTmPath() returns the default path
    // when nothing is stored and could not tell an empty setting from the default written out.
    QCOMPARE(QSettings().value("globalTm/path").toString(), savedSetting);
    // The switch starts on, so an even number of clicks leaves it on and an odd number turns it
    // off.
    QCOMPARE(AppSettings::globalTmEnabled(), toggles % 2 == 0);
}

void TestSettingsDialog::cancelStoresNothing()
{
    AppSettings::setInterfaceLanguage("en");
    auto tm = openMemory();
    SettingsDialog dialog(nullptr, tm, nullptr);
    child<QComboBox>(&dialog, "languageCombo")->setCurrentIndex(2);
    child<QCheckBox>(&dialog, "tmEnabledCheck")->setChecked(false);
    child<QLineEdit>(&dialog, "tmPathEdit")->setText("/elsewhere.sqlite");
    child<QDialogButtonBox>(&dialog, "buttonBox")->button(QDialogButtonBox::Cancel)->click();

    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(AppSettings::interfaceLanguage(), QString("en"));
    // Neither the switch nor the path was stored in this test, so both must still give their
    // defaults although the widgets were changed.
    QVERIFY(AppSettings::globalTmEnabled());
    QCOMPARE(AppSettings::globalTmPath(), AppSettings::defaultGlobalTmPath());
    QVERIFY(!dialog.languageChanged);
    QVERIFY(!dialog.globalTmChanged);
}

void TestSettingsDialog::informationWithLanguagePairs()
{
    auto tm = openMemory();
    QVERIFY(tm->upsert("en", "de", "a", "A"));
    QVERIFY(tm->upsert("en", "de", "b", "B"));
    QVERIFY(tm->upsert("de", "fr", "c", "C"));
    auto project = newProject({{"fr", "de"}, {"de"}, {}});

    SettingsDialog dialog(project.get(), tm, nullptr);
    // "de" is a target of two documents but is listed once, and before "fr" although "fr" was
    // added first. Direction matters: the de to fr entry does not count for en to fr, which stays
    // at 0.
    QCOMPARE(info(&dialog), activeFile(*tm) + QString("<br>This project's language pairs: en \u2192 de: 2, en \u2192 fr: 0"));
    QCOMPARE(child<QLabel>(&dialog, "tmInfoLabel")->textFormat(), Qt::RichText);

    // Without any target there are no pairs, and the whole line about them is left out.
    auto bare = newProject({{}});
    SettingsDialog noPairs(bare.get(), tm, nullptr);
    QCOMPARE(info(&noPairs), activeFile(*tm));
}

void TestSettingsDialog::informationIsEscaped()
{
    // Holds characters that need escaping in rich text, and a %2 that must survive when the dialog
    // fills in its own text.
    const QString folder = TestSupport::tempFolder() + "/R&D <team> %2";
    auto tm = openMemory(folder);
    QVERIFY(tm);
    // The target language itself looks like a tag, so it has to reach the label as &lt;i&gt;x.
    auto project = newProject({{"<i>x"}});

    SettingsDialog dialog(project.get(), tm, nullptr);
    const QString text = info(&dialog);
    QVERIFY2(text.contains(QDir::toNativeSeparators(folder).toHtmlEscaped()), qPrintable(text));
    QVERIFY2(text.endsWith("en \u2192 &lt;i&gt;x: 0"), qPrintable(text));
    QVERIFY(!text.contains("<i>"));
}

void TestSettingsDialog::addProjectMemory_data()
{
    QTest::addColumn<bool>("attached");
    QTest::newRow("attached to the project") << true;
    QTest::newRow("not attached") << false;
}

void TestSettingsDialog::addProjectMemory()
{
    QFETCH(bool, attached);
    auto tm = openMemory();
    auto project = newProject({{"de"}});
    QVERIFY(project->upsertTm("One line", "de", "Eine Zeile"));
    QVERIFY(project->upsertTm("Two lines", "de", "Zwei Zeilen"));
    QVERIFY(project->upsertTm("Other", "fr", "Autre"));
    // The button is enabled in both rows, as the dialog has a project and a memory either way;
    // what differs is whether the project itself knows the memory.
    if (attached)
        project->setGlobalTm(tm);

    SettingsDialog dialog(project.get(), tm, nullptr);
    TestSupport::DialogDriver driver;
    // Pushed before the click, because the message box has to be answered while it is open.
    driver.pushMessageBox();
    child<QPushButton>(&dialog, "addProjectButton")->click();
    QVERIFY(driver.waitDone());
    QCOMPARE(driver.titles, QStringList{"Settings"});
    QCOMPARE(driver.texts, QStringList{attached ? "3 entries added or updated." : "Could not write to the global memory."});
    // All three entries are copied, including the French one, although the project's only target
    // is "de". The pair line below therefore shows 2 while the total is 3.
    QCOMPARE(tm->totalCount(), attached ? 3 : 0);
    QCOMPARE(info(&dialog), activeFile(*tm) + QString("<br>This project's language pairs: en \u2192 de: %1").arg(attached ? 2 : 0));
}

void TestSettingsDialog::browseOnlyFillsTheField()
{
    const QString existing = TestSupport::tempFolder() + "/existing.sqlite";
    QVERIFY(TestSupport::writeFile(existing, "not touched"));
    SettingsDialog dialog(nullptr, nullptr, nullptr);
    auto* edit = child<QLineEdit>(&dialog, "tmPathEdit");
    // No file is created here: the path only has to set the folder and the file name with which
    // the file dialog opens.
    const QString start = TestSupport::tempFolder() + "/start.sqlite";
    edit->setText(start);

    TestSupport::DialogDriver driver;
    QString caption, startName;
    QStringList filters;
    driver.push([&](QWidget* w) {
        auto* files = qobject_cast<QFileDialog*>(w);
        caption = files->windowTitle();
        filters = files->nameFilters();
        startName = QDir(files->directory()).filePath(files->findChild<QLineEdit*>("fileNameEdit")->text());
        files->findChild<QLineEdit*>("fileNameEdit")->setText(existing);
        TestSupport::typeFileName(files, existing);
        // Queued, so that an overwrite question would still reach the driver below.
        QMetaObject::invokeMethod(files, "accept", Qt::QueuedConnection);
    });
    // Only used when an overwrite question comes up: answer it and close the file dialog.
    driver.pushMessageBox(QMessageBox::No);
    driver.pushReject();
    // Queued, so that the call starts inside waitDone(), whose event loop also serves the driver's
    // steps. The method is called by name, so renaming it breaks this only at run time.
    QMetaObject::invokeMethod(&dialog, "browseTmFile", Qt::QueuedConnection);
    // Running into the timeout is the expected outcome: the file dialog step has run, but the two
    // steps for an overwrite question must still be pending.
    QVERIFY(!driver.waitDone(1500));
    QCOMPARE(driver.pending(), 2);

    QCOMPARE(caption, QString("Global translation memory file"));
    QCOMPARE(filters, (QStringList{"Translation memory (*.sqlite)", "All files (*)"}));
    QCOMPARE(startName, start);
    QCOMPARE(edit->text(), QDir::toNativeSeparators(existing));
    QCOMPARE(TestSupport::readFile(existing), QByteArray("not touched"));
    // Choosing a file fills the field and nothing more; the setting stays empty because Save was
    // not clicked.
    QCOMPARE(QSettings().value("globalTm/path").toString(), QString());
}

void TestSettingsDialog::browserDeletionsUpdateTheCounts()
{
    auto tm = openMemory();
    QVERIFY(tm->upsert("en", "de", "a", "A"));
    QVERIFY(tm->upsert("en", "de", "b", "B"));
    SettingsDialog dialog(nullptr, tm, nullptr);
    QCOMPARE(info(&dialog), activeFile(*tm));

    TestSupport::DialogDriver driver;
    int rowsShown = -1;
    driver.push([&rowsShown](QWidget* w) {
        auto* browser = qobject_cast<GlobalTmBrowserDialog*>(w);
        // The browser reads its rows in the background, so counting or selecting before it has
        // finished could find an incomplete table.
        QVERIFY(QTest::qWaitFor([browser] { return !browser->isReading(); }));
        rowsShown = browser->table()->rowCount();
        browser->table()->selectRow(0);
        browser->removeSelected(false);
        browser->reject();
    });
    child<QPushButton>(&dialog, "showContentsButton")->click();
    QVERIFY(driver.waitDone());
    QCOMPARE(rowsShown, 2);
    QCOMPARE(tm->totalCount(), 1);
    // The label gave 2 entries before the browser opened, so the dialog has to refresh it after
    // the deletion and not keep the text it was built with.
    QVERIFY(info(&dialog).endsWith("Entries: <b>1</b>"));
}

MARLOVEX_TEST_MAIN(TestSettingsDialog)
#include "tst_settingsdialog.moc"

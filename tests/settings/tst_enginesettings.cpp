/*
 * Checks the engine's program and argument settings and the dialog that edits them. Values are
 * written straight to the settings keys, then read through EngineSettings or shown in an
 * EngineSettingsDialog, whose fields and buttons are found by object name. Windows that the dialog
 * opens are answered by a DialogDriver, which is given its answer before the click that opens the
 * window. The preset tests put a script into the folders beside the test program, and cleanup
 * takes away whatever they created there.
 */
#include "DialogDriver.h"
#include "EngineSettings.h"
#include "EngineSettingsDialog.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QtTest>

namespace {

const QString kProgramKey = QStringLiteral("engine/program");
const QString kArgumentsKey = QStringLiteral("engine/arguments");
const QString kScriptName = QStringLiteral("argos_translate.py");

// The preset's candidate folders, nearest first.
QStringList presetFolders()
{
    // The position in this list is the level used by the preset tests: 0 is beside the program, 1
    // and 2 are one and two folders above.
    const QString base = QCoreApplication::applicationDirPath();
    return {base + "/tools", base + "/../tools", base + "/../../tools"};
}

QLineEdit* edit(QWidget* dialog, const char* name)
{
    return dialog->findChild<QLineEdit*>(QString::fromLatin1(name));
}

// The dialog must contain a push button with this object name, as the result of the search is used
// directly.
void click(QWidget* dialog, const char* name)
{
    dialog->findChild<QPushButton*>(QString::fromLatin1(name))->click();
}

// The button is found by its standard role, so the test does not depend on its caption.
void clickBox(QWidget* dialog, QDialogButtonBox::StandardButton which)
{
    dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(which)->click();
}

} // namespace

class TestEngineSettings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void readsSettings_data();
    void readsSettings();
    void dialogShowsStoredTexts();
    void saveStoresTrimmed_data();
    void saveStoresTrimmed();
    void cancelStoresNothing();
    void browse();
    void preset_data();
    void preset();
    void presetWithoutScript();

private:
    // An invalid QVariant removes the key, while an empty text is stored as a value. The two cases
    // are different inputs for the reading code.
    void store(const QVariant& program, const QVariant& arguments);
    // Paths that a test made outside the temporary folder, for cleanup() to delete.
    QStringList createdFiles;
    QStringList createdFolders;
};

void TestEngineSettings::init()
{
    store(QVariant(), QVariant());
}

void TestEngineSettings::cleanup()
{
    // Files go first because rmdir() removes only empty folders. Qt Test also calls cleanup()
    // after a failed or skipped test, so nothing is left for the next row to find.
    for (const QString& file : std::as_const(createdFiles))
        QFile::remove(file);
    for (const QString& folder : std::as_const(createdFolders))
        QDir().rmdir(folder);
    // The same test object serves all tests, so the lists must not carry old paths over.
    createdFiles.clear();
    createdFolders.clear();
}

void TestEngineSettings::store(const QVariant& program, const QVariant& arguments)
{
    QSettings settings;
    if (program.isValid())
        settings.setValue(kProgramKey, program);
    else
        settings.remove(kProgramKey);
    if (arguments.isValid())
        settings.setValue(kArgumentsKey, arguments);
    else
        settings.remove(kArgumentsKey);
}

void TestEngineSettings::readsSettings_data()
{
    QTest::addColumn<QVariant>("program");
    QTest::addColumn<QVariant>("arguments");
    QTest::addColumn<QString>("expectedProgram");
    QTest::addColumn<QStringList>("expectedArguments");
    QTest::addColumn<bool>("configured");

    QTest::newRow("unset") << QVariant() << QVariant() << QString() << QStringList{} << false;
    // A program of blanks is returned as stored but does not count as configured. A program name
    // with blanks around it, as in the next row, does.
    QTest::newRow("blank program") << QVariant("   ") << QVariant("x") << "   " << QStringList{"x"} << false;
    QTest::newRow("untrimmed program") << QVariant(" /opt/mt/run ") << QVariant("") << " /opt/mt/run "
                                       << QStringList{} << true;
    // Quotes keep the blanks of the path together and are dropped from the result, and a run of
    // several blanks separates only once. The placeholders {src} and {tgt} come through
    // unreplaced.
    QTest::newRow("quoted path with blanks")
        << QVariant("python3") << QVariant("\"/home/t/My Tools/argos_translate.py\"  --from {src}   --to {tgt}")
        << "python3" << QStringList{"/home/t/My Tools/argos_translate.py", "--from", "{src}", "--to", "{tgt}"}
        << true;
    // Quotes may also open in the middle of an argument: --name="a b" becomes the single argument
    // --name=a b.
    QTest::newRow("quotes inside an argument")
        << QVariant("mt") << QVariant("--name=\"a b\" c") << "mt" << QStringList{"--name=a b", "c"} << true;
}

void TestEngineSettings::readsSettings()
{
    QFETCH(QVariant, program);
    QFETCH(QVariant, arguments);
    store(program, arguments);
    QTEST(EngineSettings::program(), "expectedProgram");
    QTEST(EngineSettings::arguments(), "expectedArguments");
    QTEST(EngineSettings::isConfigured(), "configured");
}

void TestEngineSettings::dialogShowsStoredTexts()
{
    // The blanks around both texts must reach the fields unchanged, as trimming is left to saving.
    store(" prog ", "  \"a b\" {src} ");
    EngineSettingsDialog dialog(nullptr);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Offline translation engine"));
    QCOMPARE(edit(&dialog, "programEdit")->text(), QStringLiteral(" prog "));
    QCOMPARE(edit(&dialog, "argumentsEdit")->text(), QStringLiteral("  \"a b\" {src} "));
}

void TestEngineSettings::saveStoresTrimmed_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<QString>("storedProgram");
    QTest::addColumn<QString>("storedArguments");
    QTest::addColumn<bool>("configured");

    // Only the outer blanks go. The two blanks between the quoted path and {src} stay, since the
    // line is stored as text and not as split arguments.
    QTest::newRow("trimmed") << "  python3 " << " \"/x y/z.py\"  {src} " << "python3" << "\"/x y/z.py\"  {src}"
                             << true;
    QTest::newRow("empty program") << "   " << "" << "" << "" << false;
}

void TestEngineSettings::saveStoresTrimmed()
{
    QFETCH(QString, program);
    QFETCH(QString, arguments);
    // With earlier values in place, the empty row shows that saving overwrites them with empty
    // texts.
    store("old", "old args");
    EngineSettingsDialog dialog(nullptr);
    edit(&dialog, "programEdit")->setText(program);
    edit(&dialog, "argumentsEdit")->setText(arguments);
    clickBox(&dialog, QDialogButtonBox::Save);

    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QSettings settings;
    QTEST(settings.value(kProgramKey).toString(), "storedProgram");
    QTEST(settings.value(kArgumentsKey).toString(), "storedArguments");
    QTEST(EngineSettings::isConfigured(), "configured");
}

void TestEngineSettings::cancelStoresNothing()
{
    const QString chosen = TestSupport::tempFolder() + "/engine-bin";
    QVERIFY(TestSupport::writeFile(chosen, "#!/bin/sh\n"));
    store("old", "old args");

    EngineSettingsDialog dialog(nullptr);
    TestSupport::DialogDriver driver;
    // Queued before the click, because the file dialog has to be answered while it is open.
    driver.pushFileDialog(chosen);
    click(&dialog, "browseButton");
    QVERIFY(driver.waitDone());
    // Both fields are changed, one by browsing and one by typing, so that Cancel has something to
    // discard in each.
    edit(&dialog, "argumentsEdit")->setText("new args");
    QCOMPARE(edit(&dialog, "programEdit")->text(), QDir::toNativeSeparators(chosen));
    clickBox(&dialog, QDialogButtonBox::Cancel);

    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(EngineSettings::program(), QStringLiteral("old"));
    QCOMPARE(QSettings().value(kArgumentsKey).toString(), QStringLiteral("old args"));
}

void TestEngineSettings::browse()
{
    const QString folder = TestSupport::tempFolder();
    const QString chosen = folder + "/engine-bin";
    QVERIFY(TestSupport::writeFile(chosen, "#!/bin/sh\n"));
    const QString previous = QDir::currentPath();
    // "keep" names no folder, so the file dialog is expected to start in the current one. That is
    // set to a known folder here.
    QVERIFY(QDir::setCurrent(folder));

    EngineSettingsDialog dialog(nullptr);
    edit(&dialog, "programEdit")->setText("keep");
    TestSupport::DialogDriver driver;
    QString startFolder;
    QString title;
    // The lambda writes to locals of this function, so they must live until waitDone() has
    // returned.
    driver.push([&](QWidget* w) {
        auto* fileDialog = qobject_cast<QFileDialog*>(w);
        if (fileDialog) {
            startFolder = fileDialog->directory().absolutePath();
            title = fileDialog->windowTitle();
        }
        // Rejected whatever kind of dialog it is, so that an unexpected one is closed too. The
        // title then stays empty and the comparison below fails.
        static_cast<QDialog*>(w)->reject();
    });
    click(&dialog, "browseButton");
    const bool cancelled = driver.waitDone();
    // Restored before the first check, since a failing QVERIFY leaves the function at once and
    // later tests would run in the wrong folder.
    QDir::setCurrent(previous);
    QVERIFY(cancelled);
    QCOMPARE(title, QStringLiteral("Select program"));
    // Canonical paths are compared because the temporary folder may be reached through a link,
    // which gives one folder two spellings.
    QCOMPARE(QFileInfo(startFolder).canonicalFilePath(), QFileInfo(folder).canonicalFilePath());
    QCOMPARE(edit(&dialog, "programEdit")->text(), QStringLiteral("keep"));

    driver.pushFileDialog(chosen);
    click(&dialog, "browseButton");
    QVERIFY(driver.waitDone());
    QCOMPARE(edit(&dialog, "programEdit")->text(), QDir::toNativeSeparators(chosen));
}

void TestEngineSettings::preset_data()
{
    // "levels" lists the folders of presetFolders() that receive a script, "expectedLevel" the one
    // the preset should pick. With "asLink" the expected path is the link's target instead.
    QTest::addColumn<QList<int>>("levels");
    QTest::addColumn<bool>("asLink");
    QTest::addColumn<int>("expectedLevel");

    QTest::newRow("beside the application") << QList<int>{0} << false << 0;
    QTest::newRow("one folder above") << QList<int>{1} << false << 1;
    QTest::newRow("nearest wins") << QList<int>{0, 1} << false << 0;
    QTest::newRow("link followed") << QList<int>{0} << true << 0;
}

void TestEngineSettings::preset()
{
    QFETCH(QList<int>, levels);
    QFETCH(bool, asLink);
    QFETCH(int, expectedLevel);

    const QStringList folders = presetFolders();
    // A script already there would be mistaken for the test's own, and cleanup would delete it.
    // Level 2 needs no check: each row puts a script at level 0 or 1, which is nearer and wins.
    for (int level : {0, 1}) {
        if (QFileInfo::exists(folders.at(level) + "/" + kScriptName))
            QSKIP("A helper script is already installed beside the test program");
    }

    // The blank in the name makes the quotes around the path matter when the line is split again
    // after saving.
    const QString linkTarget = TestSupport::tempFolder() + "/real script.py";
    QVERIFY(TestSupport::writeFile(linkTarget, "print('[]')\n"));
    for (int level : levels) {
        const QString folder = folders.at(level);
        // Only a folder made here is recorded for removal. One that existed before is left alone.
        if (!QFileInfo::exists(folder)) {
            QVERIFY(QDir().mkpath(folder));
            createdFolders << folder;
        }
        const QString path = folder + "/" + kScriptName;
        if (asLink)
            QVERIFY(QFile::link(linkTarget, path));
        else
            QVERIFY(TestSupport::writeFile(path, "print('[]')\n"));
        createdFiles << path;
    }

    store("old", "old args");
    EngineSettingsDialog dialog(nullptr);
    click(&dialog, "presetButton");

    // canonicalFilePath() resolves links as well as "..", so a script found one folder above is
    // expected under its plain path.
    const QString expectedPath = asLink ? QFileInfo(linkTarget).canonicalFilePath()
                                        : QFileInfo(folders.at(expectedLevel) + "/" + kScriptName).canonicalFilePath();
    QVERIFY(!expectedPath.contains(QLatin1String("..")));
    QCOMPARE(edit(&dialog, "programEdit")->text(), QStringLiteral("python"));
    QCOMPARE(edit(&dialog, "argumentsEdit")->text(), "\"" + QDir::toNativeSeparators(expectedPath) + "\"");
    // The preset fills in the fields only. Nothing is stored until Save is clicked below.
    QCOMPARE(EngineSettings::program(), QStringLiteral("old"));

    // The filled-in line must come back as the one path when read from the settings.
    clickBox(&dialog, QDialogButtonBox::Save);
    QCOMPARE(EngineSettings::arguments(), QStringList{QDir::toNativeSeparators(expectedPath)});
}

void TestEngineSettings::presetWithoutScript()
{
    // Here all three folders must be free, since a script in any of them would be found and no
    // message shown.
    for (const QString& folder : presetFolders()) {
        if (QFileInfo::exists(folder + "/" + kScriptName))
            QSKIP("A helper script is installed where the preset looks");
    }
    EngineSettingsDialog dialog(nullptr);
    edit(&dialog, "programEdit")->setText("mine");
    edit(&dialog, "argumentsEdit")->setText("my args");

    TestSupport::DialogDriver driver;
    driver.pushMessageBox();
    click(&dialog, "presetButton");
    QVERIFY(driver.waitDone());
    QCOMPARE(driver.titles, QStringList{"Offline translation engine"});
    QCOMPARE(driver.texts,
             QStringList{"The helper script tools/argos_translate.py was not found next to the application."});
    // A failed search must not wipe out what the user has typed.
    QCOMPARE(edit(&dialog, "programEdit")->text(), QStringLiteral("mine"));
    QCOMPARE(edit(&dialog, "argumentsEdit")->text(), QStringLiteral("my args"));
}

MARLOVEX_TEST_MAIN(TestEngineSettings)
#include "tst_enginesettings.moc"

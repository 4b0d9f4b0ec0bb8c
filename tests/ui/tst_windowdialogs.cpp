/*
 * Drives the dialogs that a main window opens and checks what the window does once they are
 * accepted or cancelled. Each test gets a freshly shown window from init and loses it in cleanup.
 * The handler for a dialog is pushed first, the window's slot is posted with a zero timer, and the
 * results are read after waitDone. Tests that need an editor or a project call openDocument before
 * anything else.
 */
#include "GlossaryDialog.h"
#include "MainWindow.h"
#include "SegmentEditor.h"
#include "SettingsDialog.h"
#include "TestSupport.h"
#include "TranslationMemory.h"
#include "WindowFixtures.h"
#include "infodialog.h"
#include "infoupdatechecker.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <QTreeWidget>
#include <QtTest>

using TestSupport::DialogDriver;

class TestWindowDialogs : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<MainWindow> window;

    // Null until a project has been opened, so it is used after openDocument.
    Marlovex::Project* project() { return window->currentProject(); }
    QLabel* glossaryLine()
    {
        return window->findChild<SegmentEditor*>(QStringLiteral("editor"))->findChild<QLabel*>(
            QStringLiteral("glossaryLabel"));
    }

    // Opens a project with one document, one target language (de) and one line of text, and
    // selects its segment, so that the editor has something to show.
    void openDocument()
    {
        QString error;
        const QString path = TestSupport::createTextProject(QStringLiteral("dialogs"), "Open the file\n", &error);
        QVERIFY2(!path.isEmpty(), qPrintable(error));
        QVERIFY(window->openProject(path));
        auto* tree = window->findChild<QTreeWidget*>(QStringLiteral("documentTree"));
        // Documents are the top-level items and their targets the children, so this picks de of
        // the only document.
        tree->setCurrentItem(tree->topLevelItem(0)->child(0));
        auto* table = window->findChild<QTableView*>(QStringLiteral("segmentTable"));
        table->setCurrentIndex(table->model()->index(0, 2));
    }

    // Accepts a dialog by its Ok button or, where it has none, by its Save button, so one helper
    // serves both the settings and the glossary dialog.
    static void pressOk(QWidget* dialog)
    {
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
        if (!ok)
            ok = buttons->button(QDialogButtonBox::Save);
        QVERIFY(ok);
        ok->click();
    }

private slots:
    void init()
    {
        window = TestSupport::shownMainWindow();
    }
    // Destroys the window before the next init resets the settings, so an old window never lives
    // alongside a new one.
    void cleanup() { window.reset(); }

    void glossarySaveRefreshesEditor();
    void glossaryCancelKeepsEditor();
    void languageChangeAsksForRestart();
    void memoryChangeReopensMemory();
    void aboutShowsTheDialog();
    void noStartupCheckWhenOff();
};

void TestWindowDialogs::glossarySaveRefreshesEditor()
{
    openDocument();
    // The line has to be hidden at first, or its appearance after saving would prove nothing.
    QVERIFY(glossaryLine()->isHidden());
    DialogDriver driver;
    driver.push([](QWidget* w) {
        auto* dialog = qobject_cast<GlossaryDialog*>(w);
        QVERIFY(dialog);
        dialog->appendEntry(QStringLiteral("file"), QStringLiteral("Datei"));
        pressOk(dialog);
    });
    QTimer::singleShot(0, window.get(), &MainWindow::showGlossary);
    QVERIFY(driver.waitDone());
    // Polled, since the editor may refresh only after the dialog has closed.
    QTRY_VERIFY(!glossaryLine()->isHidden());
    QVERIFY(glossaryLine()->text().contains(QStringLiteral("<b>file</b> → Datei")));
}

void TestWindowDialogs::glossaryCancelKeepsEditor()
{
    openDocument();
    DialogDriver driver;
    driver.push([](QWidget* w) {
        auto* dialog = qobject_cast<GlossaryDialog*>(w);
        QVERIFY(dialog);
        // The entry exists in the dialog alone at this point; rejecting must keep it out of both
        // project and editor.
        dialog->appendEntry(QStringLiteral("file"), QStringLiteral("Datei"));
        dialog->reject();
    });
    QTimer::singleShot(0, window.get(), &MainWindow::showGlossary);
    QVERIFY(driver.waitDone());
    // Leaves time for a late refresh, which would make the line visible and fail the check.
    QTest::qWait(20);
    QVERIFY(glossaryLine()->isHidden());
    QVERIFY(project()->glossary(QStringLiteral("de")).isEmpty());
}

void TestWindowDialogs::languageChangeAsksForRestart()
{
    DialogDriver driver;
    driver.push([](QWidget* w) {
        auto* dialog = qobject_cast<SettingsDialog*>(w);
        QVERIFY(dialog);
        auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("languageCombo"));
        // Looks the entry up by its language code, so the test does not depend on how languages
        // are labelled.
        combo->setCurrentIndex(combo->findData(QStringLiteral("de")));
        pressOk(dialog);
    });
    // Answers the restart notice, which follows the settings dialog.
    driver.pushMessageBox();
    QTimer::singleShot(0, window.get(), &MainWindow::showSettings);
    QVERIFY(driver.waitDone());
    QCOMPARE(driver.titles, QStringList{QStringLiteral("Interface language")});
    QCOMPARE(driver.texts, QStringList{QStringLiteral("Please restart Marlovex to apply the new language.")});
    QCOMPARE(QSettings().value(QStringLiteral("ui/language")).toString(), QStringLiteral("de"));
    QVERIFY(!window->globalMemory());
}

void TestWindowDialogs::memoryChangeReopensMemory()
{
    openDocument();
    const QString path = TestSupport::tempFolder() + "/chosen.sqlite";
    DialogDriver driver;
    driver.push([path](QWidget* w) {
        auto* dialog = qobject_cast<SettingsDialog*>(w);
        QVERIFY(dialog);
        const auto boxes = dialog->findChildren<QCheckBox*>();
        // Ticks every box but the startup update check, so the one that enables the memory need
        // not be named and no update check is switched on.
        for (QCheckBox* box : boxes) {
            if (box->objectName() != QLatin1String("checkAtStartup"))
                box->setChecked(true);
        }
        dialog->findChild<QLineEdit*>(QStringLiteral("tmPathEdit"))->setText(path);
        pressOk(dialog);
    });
    QTimer::singleShot(0, window.get(), &MainWindow::showSettings);
    QVERIFY(driver.waitDone());
    QTRY_VERIFY(window->globalMemory());
    QCOMPARE(window->globalMemory()->path, path);
    QVERIFY(window->findChild<QAction*>(QStringLiteral("actionGlobalTmContents"))->isEnabled());
    // Needs the document opened at the start: with a memory but no project this action stays off.
    QVERIFY(window->findChild<QAction*>(QStringLiteral("actionAddToGlobalTm"))->isEnabled());
}

void TestWindowDialogs::aboutShowsTheDialog()
{
    // Set before the dialog opens, because the text is looked for in the labels it shows.
    window->setVersionString(QStringLiteral("© test credits"));
    DialogDriver driver;
    QString title;
    bool credits = false;
    driver.push([&](QWidget* w) {
        auto* dialog = qobject_cast<InfoDialog*>(w);
        QVERIFY(dialog);
        title = dialog->windowTitle();
        const auto labels = dialog->findChildren<QLabel*>();
        // Any label may carry the credits, so the results are gathered over all of them and judged
        // after the dialog has closed.
        for (QLabel* label : labels)
            credits = credits || label->text().contains(QStringLiteral("© test credits"));
        dialog->reject();
    });
    QTimer::singleShot(0, window.get(), &MainWindow::about);
    QVERIFY(driver.waitDone());
    QCOMPARE(title, QStringLiteral("About Marlovex"));
    QVERIFY(credits);
}

void TestWindowDialogs::noStartupCheckWhenOff()
{
    // The settings reset in init have switched this check off, so the call must return without
    // leaving a checker in the window.
    window->checkForUpdatesAtStartup();
    QVERIFY(!window->findChild<InfoUpdateChecker*>());
}

MARLOVEX_TEST_MAIN(TestWindowDialogs)
#include "tst_windowdialogs.moc"

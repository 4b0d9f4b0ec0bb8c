/*
 * Runs the main window's glossary, settings and about dialogs and its update check at startup, and
 * checks what the window does afterwards. A test first queues handlers on a DialogDriver in the
 * order the dialogs will come, then starts the command from a zero timer, so that it runs inside
 * the event loop of waitDone while the handlers answer. The update test serves its own manifest
 * from a local HTTPS server and keeps all other requests off the network. Each test and data row
 * gets a window of its own from init, and cleanup destroys it.
 */
#include "DialogDriver.h"
#include "GlossaryDialog.h"
#include "MainWindow.h"
#include "SegmentEditor.h"
#include "SettingsDialog.h"
#include "TestHttpsServer.h"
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
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QNetworkProxyFactory>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTableView>
#include <QTreeWidget>
#include <QtTest>

using TestSupport::DialogDriver;
using TestSupport::TestHttpsServer;

namespace {

// Sends every request but those to the local test server to a closed port, so that no test
// reaches the real update server.
class LocalOnlyProxies : public QNetworkProxyFactory
{
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override
    {
        // The comparison is literal: a request that names the host in another way, such as
        // localhost, would be sent to the proxy too.
        if (query.peerHostName() == QLatin1String("127.0.0.1"))
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        return {QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 9)};
    }
};

} // namespace

class TestWindowDialogs : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<MainWindow> window;

    Marlovex::Project* project() { return window->currentProject(); }
    // Finds the label by object names within the editor, so renaming "editor" or "glossaryLabel"
    // in the window breaks these tests.
    QLabel* glossaryLine()
    {
        return window->findChild<SegmentEditor*>(QStringLiteral("editor"))->findChild<QLabel*>(
            QStringLiteral("glossaryLabel"));
    }

    // Opens a new project with a one-line document, selects the first language below the document,
    // and makes row 0 current so that the editor loads it. The word "file" in the text is what the
    // glossary tests look for.
    void openDocument()
    {
        QString error;
        const QString path = TestSupport::createTextProject(QStringLiteral("dialogs"), "Open the file\n", &error);
        QVERIFY2(!path.isEmpty(), qPrintable(error));
        QVERIFY(window->openProject(path));
        auto* tree = window->findChild<QTreeWidget*>(QStringLiteral("documentTree"));
        tree->setCurrentItem(tree->topLevelItem(0)->child(0));
        auto* table = window->findChild<QTableView*>(QStringLiteral("segmentTable"));
        table->setCurrentIndex(table->model()->index(0, 2));
    }

    // Takes whichever of OK and Save the dialog has; button() returns null for one that is not
    // there.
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
    void cleanup() { window.reset(); }

    void glossarySaveRefreshesEditor();
    void glossaryCancelKeepsEditor();
    void languageChangeAsksForRestart();
    void memoryChangeReopensMemory();
    void aboutShowsTheDialog();
    void noStartupCheckWhenOff();
    void startupCheckOffersAbout_data();
    void startupCheckOffersAbout();
};

void TestWindowDialogs::glossarySaveRefreshesEditor()
{
    openDocument();
    // The line must be hidden beforehand, or its being visible later would prove nothing about the
    // save.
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
    // Polls, because the editor may refresh only after the dialog has closed and waitDone has
    // returned.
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
        dialog->appendEntry(QStringLiteral("file"), QStringLiteral("Datei"));
        dialog->reject();
    });
    QTimer::singleShot(0, window.get(), &MainWindow::showGlossary);
    QVERIFY(driver.waitDone());
    // Gives a refresh that should not happen time to show itself before the line is checked.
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
        // The entry is found by its data, so the test does not depend on the label or position of
        // the language.
        combo->setCurrentIndex(combo->findData(QStringLiteral("de")));
        pressOk(dialog);
    });
    // Queued after the settings handler, because the restart message comes only once the settings
    // are saved.
    driver.pushMessageBox();
    QTimer::singleShot(0, window.get(), &MainWindow::showSettings);
    QVERIFY(driver.waitDone());
    QCOMPARE(driver.titles, QStringList{QStringLiteral("Interface language")});
    QCOMPARE(driver.texts, QStringList{QStringLiteral("Please restart Marlovex to apply the new language.")});
    QCOMPARE(QSettings().value(QStringLiteral("ui/language")).toString(), QStringLiteral("de"));
    // Saving the dialog with the memory options untouched must not open a global memory.
    QVERIFY(!window->globalMemory());
}

void TestWindowDialogs::memoryChangeReopensMemory()
{
    openDocument();
    const QString path = TestSupport::tempFolder() + "/chosen.sqlite";
    DialogDriver driver;
    // The path is captured by value, so the handler does not depend on the local variable.
    driver.push([path](QWidget* w) {
        auto* dialog = qobject_cast<SettingsDialog*>(w);
        QVERIFY(dialog);
        const auto boxes = dialog->findChildren<QCheckBox*>();
        // Ticks all boxes of the dialog but this one, and so turns the global memory on without
        // naming its box.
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
    // Both actions need a global memory; with none set up they are disabled even when a language
    // is selected.
    QVERIFY(window->findChild<QAction*>(QStringLiteral("actionGlobalTmContents"))->isEnabled());
    QVERIFY(window->findChild<QAction*>(QStringLiteral("actionAddToGlobalTm"))->isEnabled());
}

void TestWindowDialogs::aboutShowsTheDialog()
{
    // Has to be set before the dialog opens, since the handler looks for this text in its labels.
    window->setVersionString(QStringLiteral("© test credits"));
    DialogDriver driver;
    QString title;
    bool credits = false;
    driver.push([&](QWidget* w) {
        auto* dialog = qobject_cast<InfoDialog*>(w);
        QVERIFY(dialog);
        title = dialog->windowTitle();
        const auto labels = dialog->findChildren<QLabel*>();
        // Searches all labels, so that the credits may move to another one without breaking the
        // test.
        for (QLabel* label : labels)
            credits = credits || label->text().contains(QStringLiteral("© test credits"));
        dialog->reject();
    });
    QTimer::singleShot(0, window.get(), &MainWindow::about);
    QVERIFY(driver.waitDone());
    QCOMPARE(title, QStringLiteral("About Marlovex"));
    QVERIFY(credits);
}

// Relies on the setting being off in the fresh window: then no checker is created at all, and so
// no request can go out.
void TestWindowDialogs::noStartupCheckWhenOff()
{
    window->checkForUpdatesAtStartup();
    QVERIFY(!window->findChild<InfoUpdateChecker*>());
}

void TestWindowDialogs::startupCheckOffersAbout_data()
{
    QTest::addColumn<int>("status"); // of the manifest's answer
    QTest::addColumn<QString>("version");
    QTest::addColumn<int>("answer"); // to the question; 0 when none is expected
    QTest::newRow("newer version, Yes opens About") << 200 << "9.1" << int(QMessageBox::Yes);
    QTest::newRow("newer version, No leaves it") << 200 << "9.1" << int(QMessageBox::No);
    // Equals the installed version that the expected message names below, so both have to be
    // changed together with the application's version.
    QTest::newRow("up to date: silent") << 200 << "0.2.30" << 0;
    QTest::newRow("failed check: silent") << 404 << "9.1" << 0;
}

void TestWindowDialogs::startupCheckOffersAbout()
{
    QFETCH(int, status);
    QFETCH(QString, version);
    QFETCH(int, answer);
    QVERIFY2(TestSupport::trustTestCa(), qPrintable(TestSupport::testTlsFiles().error));
    // Qt takes ownership of the factory. It is installed before the startup check, whose first
    // request goes to the window's own address.
    QNetworkProxyFactory::setApplicationProxyFactory(new LocalOnlyProxies);
    TestHttpsServer server;
    QVERIFY(server.start());
    const QString path = QStringLiteral("/downloads/marlovex/update.json");
    TestHttpsServer::Response response;
    response.status = status;
    // The manifest needs the form of a real one: the checksum is 64 characters long because a
    // SHA-256 in hexadecimal digits is.
    response.body = QJsonDocument(QJsonObject{{"version", version},
                                              {"url", server.url("/setup.exe").toString()},
                                              {"sha256", QString(64, QLatin1Char('a'))},
                                              {"notes", "Fixes"}})
                        .toJson(QJsonDocument::Compact);
    server.setResponse(path, response);

    QSettings().setValue(QStringLiteral("update/checkAtStartup"), true);
    window->checkForUpdatesAtStartup();
    // Point the window's checker at the local server instead of the maker's.
    QPointer<InfoUpdateChecker> checker = window->findChild<InfoUpdateChecker*>();
    QVERIFY(checker);
    // The check started above is cancelled before the address changes; the one that counts is
    // started by check() below, which the request count of 1 confirms.
    checker->cancel();
    checker->setManifestUrl(server.url(path));

    DialogDriver driver;
    QString message;
    QString about;
    // Handlers are queued only for dialogs that should come, since waitDone waits until all of
    // them have been used.
    if (answer) {
        driver.push([&](QWidget* w) {
            // Read while the question is open, so that later messages in the status bar cannot
            // replace it.
            message = window->statusBar()->currentMessage();
            auto* box = qobject_cast<QMessageBox*>(w);
            QVERIFY(box);
            driver.titles << box->windowTitle();
            driver.texts << box->text();
            QVERIFY(TestSupport::pressButton(box, QMessageBox::StandardButton(answer)));
        });
    }
    // Only Yes leads on to the About dialog. After No this handler would wait for a window that
    // never comes.
    if (answer == QMessageBox::Yes) {
        driver.push([&](QWidget* w) {
            about = w->windowTitle();
            if (auto* dialog = qobject_cast<QDialog*>(w))
                dialog->reject();
        });
    }
    checker->check();
    QVERIFY(driver.waitDone(10000));
    // The QPointer becomes null when the window deletes its checker, which marks the end of the
    // check, also in the silent rows where no dialog does.
    QTRY_VERIFY_WITH_TIMEOUT(!checker, 10000);
    QTest::qWait(50);
    // Taken back before the comparisons, because a failing one leaves the test at once. Qt deletes
    // the factory here.
    QNetworkProxyFactory::setApplicationProxyFactory(nullptr);

    QCOMPARE(server.requestCount(path), 1);
    QVERIFY(!QApplication::activeModalWidget());
    if (!answer) {
        QVERIFY(driver.titles.isEmpty());
        QCOMPARE(window->statusBar()->currentMessage(), QString());
        return;
    }
    QCOMPARE(message, QStringLiteral("Marlovex 9.1 is available."));
    QCOMPARE(driver.titles, QStringList{QStringLiteral("Update available")});
    QCOMPARE(driver.texts,
             QStringList{QStringLiteral("Marlovex 9.1 is available (installed: 0.2.30).\n\nShow details and update now?")});
    QCOMPARE(about, answer == QMessageBox::Yes ? QStringLiteral("About Marlovex") : QString());
}

MARLOVEX_TEST_MAIN(TestWindowDialogs)
#include "tst_windowdialogs.moc"

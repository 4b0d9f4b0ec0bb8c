/*
 * Drives a MainWindow through project loading, preview, warnings, the update question and row
 * fitting, and checks what appears on screen or on disk. QtTest runs init and cleanup around each
 * test and each data row, so a window never carries over. The preview and table tests go through
 * openDocument, which builds a one-document project and selects that document. Table tests then
 * call waitForFit, because row heights are fitted late and in slices. Dialog tests queue their
 * answers in a DialogDriver first, trigger the dialog, and check the captured values once the
 * driver is done.
 */
#include "DialogDriver.h"
#include "MainWindow.h"
#include "PlainTextChecks.h"
#include "RowChecks.h"
#include "RowFitter.h"
#include "SegmentModel.h"
#include "TestHttpsServer.h"
#include "TestSupport.h"
#include "WindowFixtures.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QSettings>
#include <QStyle>
#include <QTableView>
#include <QTreeWidget>
#include <QtTest>

#include <sys/stat.h>

using TestSupport::DialogDriver;

namespace {

// Keeps the permission, setuid, setgid and sticky bits and drops the file type. A path that cannot
// be read gives -1, which matches no expected mode.
int modeOf(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

} // namespace

class TestWindowView : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<MainWindow> window;
    QString folder;

    QTreeWidget* tree() { return window->findChild<QTreeWidget*>(QStringLiteral("documentTree")); }
    QTableView* table() { return window->findChild<QTableView*>(QStringLiteral("segmentTable")); }
    RowFitter* fitter() { return table()->findChild<RowFitter*>(); }

    // Waits for the deferred fit after a load or resize and for all of its slices.
    void waitForFit()
    {
        // The timer has no name to look up, so it is recognised as a direct child of the window
        // that is single-shot with a 120 ms interval. Changing that interval in the window means
        // changing it here too.
        QTimer* fitTimer = nullptr;
        for (QTimer* timer : window->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (timer->isSingleShot() && timer->interval() == 120)
                fitTimer = timer;
        }
        QVERIFY(fitTimer && fitter());
        // Both conditions are needed: the timer is already inactive while the slices it started
        // are still running.
        QTRY_VERIFY_WITH_TIMEOUT(!fitTimer->isActive() && !fitter()->isFitting(), 20000);
    }

    QList<int> rowHeights()
    {
        QList<int> heights;
        for (int row = 0; row < table()->model()->rowCount(); ++row)
            heights << table()->rowHeight(row);
        return heights;
    }

    // Lines of 1 to 60 words, so that some rows wrap and others do not.
    static QByteArray manyLines(int count)
    {
        QByteArray text;
        for (int i = 0; i < count; ++i) {
            QByteArray line = "Line " + QByteArray::number(i);
            for (int w = 0; w < (i * 37) % 60; ++w)
                line += " word" + QByteArray::number(w);
            text += line + "\n";
        }
        return text;
    }

    void openDocument(const QByteArray& text)
    {
        QString error;
        const QString path = TestSupport::createTextProject(QStringLiteral("view"), text, &error);
        QVERIFY2(!path.isEmpty(), qPrintable(error));
        folder = QFileInfo(path).absolutePath();
        QVERIFY(window->openProject(path));
        QTreeWidgetItem* document = tree()->topLevelItem(0);
        QVERIFY(document && document->childCount() == 1);
        // The document is the single child of the top-level item; making it current is what the
        // preview and the table tests build on.
        tree()->setCurrentItem(document->child(0));
    }

    // Runs a preview with the desktop's opener recorded; returns the preview file's path.
    QString preview()
    {
        // The recorder must exist before previewCurrent runs and live until its URLs are read. An
        // empty result means nothing was opened.
        TestSupport::OpenRecorder recorder;
        window->previewCurrent();
        return recorder.urls.isEmpty() ? QString() : recorder.urls.first().toLocalFile();
    }

private slots:
    void initTestCase() { QVERIFY2(TestSupport::trustTestCa(), qPrintable(TestSupport::testTlsFiles().error)); }
    void init() { window = TestSupport::shownMainWindow(); }
    void cleanup() { window.reset(); }

    void previewIsPrivate_data();
    void previewIsPrivate();
    void errorShowsDocumentNameLiterally();
    void startupQuestionShowsVersionLiterally();
    void segmentRowsHoldAccentedCapitals();
    void fittedRowsMatchAFullFit();
    void rowsScrolledIntoViewAreFittedAtOnce();
};

void TestWindowView::previewIsPrivate_data()
{
    QTest::addColumn<int>("existingMode");
    // -1 means that no folder exists beforehand; other values are the octal mode given to one made
    // in advance.
    QTest::newRow("new folder") << -1;
    QTest::newRow("folder left open by an earlier run") << 0755;
}

void TestWindowView::previewIsPrivate()
{
    QFETCH(int, existingMode);
    const QString previews = QDir::tempPath() + QStringLiteral("/Marlovex-preview");
    // A folder left from an earlier run would make the "new folder" row test the wrong case.
    QDir(previews).removeRecursively();
    if (existingMode >= 0) {
        QVERIFY(QDir().mkpath(previews));
        // Set explicitly because the mode mkpath gives depends on the process umask.
        QVERIFY(::chmod(QFile::encodeName(previews).constData(), mode_t(existingMode)) == 0);
    }
    openDocument("One\n");

    const QString opened = preview();
    QVERIFY(!opened.isEmpty());
    QCOMPARE(TestSupport::readFile(opened), QByteArray("One\n"));
    // Compared as octal text, so a failure reads as 644 against 600 instead of as decimal numbers.
    QCOMPARE(QString::number(modeOf(opened), 8), QStringLiteral("600"));
    QCOMPARE(QString::number(modeOf(previews), 8), QStringLiteral("700"));
}

void TestWindowView::errorShowsDocumentNameLiterally()
{
    const QString path = TestSupport::tempProjectPath(QStringLiteral("docs"));
    QString error;
    QVERIFY(Marlovex::Project::create(path, QStringLiteral("docs"), QStringLiteral("en"), &error));
    QVERIFY(window->openProject(path));
    // Nothing to translate in it, so it cannot be added and its name appears in the warning.
    const QString name = QStringLiteral("<font size=7 color=red>Report<br>2024.txt");
    const QString document = QFileInfo(path).absolutePath() + "/" + name;
    QVERIFY(TestSupport::writeFile(document, "\n  \n"));

    QString text;
    bool literal = false;
    DialogDriver driver;
    // Answers are used in order: the file dialog first, then the message box that warns about the
    // chosen file.
    driver.pushFileDialog(document);
    driver.push([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        QVERIFY(box);
        text = box->text();
        literal = TestSupport::showsTextAsTyped(box);
        TestSupport::pressButton(box, QMessageBox::Ok);
    });
    // Deferred by a zero timer, so the dialogs open from the event loop while waitDone is already
    // waiting for them.
    QTimer::singleShot(0, window.get(), &MainWindow::addDocuments);
    QVERIFY(driver.waitDone());
    QVERIFY2(text.startsWith(name + QStringLiteral(": ")), qPrintable(text));
    QVERIFY(literal);
}

void TestWindowView::startupQuestionShowsVersionLiterally()
{
    TestSupport::TestHttpsServer server;
    QVERIFY(server.start());
    const QString version = QStringLiteral("9.1<br><b>beta</b>");
    // The question is answered No, so the server gets a body for the manifest alone and none for
    // setup.exe.
    const QJsonObject manifest{
        {"version", version},
        {"url", "setup.exe"},
        {"sha256", QString::fromLatin1(QCryptographicHash::hash("setup", QCryptographicHash::Sha256).toHex())}};
    server.setBody(QStringLiteral("/downloads/marlovex/update.json"), QJsonDocument(manifest).toJson());
    QSettings().setValue(QStringLiteral("update/checkAtStartup"), true);
    window->setUpdateManifestUrl(server.url(QStringLiteral("/downloads/marlovex/update.json")));

    QString title;
    QString text;
    bool literal = false;
    DialogDriver driver;
    driver.push([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        QVERIFY(box);
        title = box->windowTitle();
        text = box->text();
        literal = TestSupport::showsTextAsTyped(box);
        TestSupport::pressButton(box, QMessageBox::No);
    });
    window->checkForUpdatesAtStartup();
    // Waits longer than the default because the manifest has to arrive over HTTPS before the
    // question can appear.
    QVERIFY(driver.waitDone(15000));
    QSettings().setValue(QStringLiteral("update/checkAtStartup"), false);

    QCOMPARE(title, QStringLiteral("Update available"));
    QCOMPARE(text, QStringLiteral("Marlovex %1 is available (installed: 0.2.30).\n\nShow details and update now?").arg(version));
    QVERIFY(literal);
}

void TestWindowView::segmentRowsHoldAccentedCapitals()
{
    openDocument("Ölstand\nOlstand\nÖl und Wasser im Ölstand, über viele Wörter verteilt, damit die Zeile umbricht "
                 "und die Höhe aus dem Inhalt kommt, nicht aus der Vorgabe der Tabelle.\n");
    waitForFit();
    QVERIFY2(TestSupport::lowRows(table()).isEmpty(), qPrintable(TestSupport::lowRows(table())));
    // A selection or current-cell highlight would be painted into the cells and could count as
    // ink.
    table()->clearSelection();
    table()->setCurrentIndex(QModelIndex());
    const int accentTop = TestSupport::firstInkRow(table(), table()->model()->index(0, 1));
    const int plainTop = TestSupport::firstInkRow(table(), table()->model()->index(1, 1));
    // Ink starting at pixel row 0 would mean the accent touches or is cut by the cell's top edge.
    // Starting at 3 against 6 for the plain O passes; 0 against 3 does not.
    QVERIFY2(accentTop > 0 && accentTop < plainTop, qPrintable(QStringLiteral("%1 vs %2").arg(accentTop).arg(plainTop)));
}

void TestWindowView::fittedRowsMatchAFullFit()
{
    window->resize(900, 700);
    openDocument(manyLines(600));
    for (const QSize& size : {QSize(900, 700), QSize(640, 560)}) {
        window->resize(size);
        waitForFit();
        const QList<int> fitted = rowHeights();
        // Overwrites the fitted heights with the table's own full computation, so they have to be
        // copied before this call.
        table()->resizeRowsToContents();
        QCOMPARE(fitted, rowHeights());
        // Shows that some rows really wrapped; without it, single-line rows everywhere could pass
        // the comparison.
        QVERIFY(*std::max_element(fitted.begin(), fitted.end()) > 2 * TestSupport::fullLineHeight(table()));
    }
}

void TestWindowView::rowsScrolledIntoViewAreFittedAtOnce()
{
    window->resize(900, 700);
    openDocument(manyLines(3000));
    waitForFit();
    window->resize(700, 700);
    QApplication::processEvents();
    // Started directly instead of waiting for the timer, so the test can act while slices are
    // still pending.
    fitter()->fit();
    QVERIFY(fitter()->isFitting());
    // Far below what the first slices reach: fitted when it comes into view, not later.
    table()->scrollTo(table()->model()->index(2500, 0), QAbstractItemView::PositionAtTop);
    const int first = table()->rowAt(0);
    QVERIFY(first >= 2400);
    // The fit must still be running here; had it finished, correct heights would say nothing about
    // scrolling.
    QVERIFY(fitter()->isFitting());
    int checked = 0;
    bool differsFromDefault = false;
    const int defaultHeight = table()->verticalHeader()->defaultSectionSize();
    for (int row = first; table()->rowViewportPosition(row) < table()->viewport()->height(); ++row) {
        // Read before resizeRowToContents, which replaces the height with the reference value.
        const int height = table()->rowHeight(row);
        differsFromDefault = differsFromDefault || height != defaultHeight;
        table()->resizeRowToContents(row);
        QCOMPARE(table()->rowHeight(row), height);
        ++checked;
    }
    QVERIFY(checked > 0);
    // If the visible rows all had the default height, rows never fitted could also have matched.
    QVERIFY(differsFromDefault);
}

MARLOVEX_TEST_MAIN(TestWindowView)
#include "tst_windowview.moc"

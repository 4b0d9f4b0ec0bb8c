/*
 * Drives the main window through exports and a preview that must fail, then checks the message
 * shown and the files left behind. Each test builds a small project on disk, opens it in the
 * window and queues the handlers that will answer the dialogs. It then starts the window's action
 * from a zero timer and waits for the driver to finish. The bytes of the project file are captured
 * after the setup writes and compared after the refusal, before the project is written again.
 */
#include "DialogDriver.h"
#include "FileSizeLimit.h"
#include "MainWindow.h"
#include "SideConnection.h"
#include "TestSupport.h"
#include "WindowFixtures.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QStatusBar>
#include <QTreeWidget>
#include <QtTest>

#include <cerrno>
#include <optional>

using TestSupport::DialogDriver;

namespace {

// Records the files that the window asks the desktop to open.
class OpenRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // QDesktopServices calls this by the name "open", so it has to stay a slot that takes one
    // QUrl.
    void open(const QUrl& url) { urls << url; }
};

// Types the path into the save dialog and accepts it later, so that the dialog's own question
// about replacing an existing file reaches the driver too.
DialogDriver::Handler chooseFileLater(const QString& path)
{
    // A dialog of another kind is rejected, so its modal loop ends and the test goes on to its
    // checks instead of hanging.
    return [path](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        if (!dialog) {
            if (auto* other = qobject_cast<QDialog*>(w))
                other->reject();
            return;
        }
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path);
        TestSupport::typeFileName(dialog, path);
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    };
}

// Gives two segments, One and Two, so one can be translated before the export and the other after
// it.
const QByteArray kText("One\nTwo\n");
const QString kOwnFile = QStringLiteral("Cannot overwrite %1: it is the open project's file.");
// The message counts segments from 1 while the idx column counts from 0: the test alters the row
// with idx=1, and the text names segment 2.
const QString kChangedSource =
    QStringLiteral("The stored file of this document no longer reads as the segments the project holds (segment 2 "
                   "differs); add the file again as a new version to export it.");

} // namespace

// Exports and previews that cannot be written: the window says so and no file is lost.
class TestWindowExport : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<MainWindow> window;
    // Directory of the project file, set by openProject; paths built from it are valid only after
    // that call.
    QString folder;

    Marlovex::Project* project() { return window->currentProject(); }
    // Needs an open project with at least one document, as first() may not be called on an empty
    // list.
    qint64 documentId() { return project()->documents().first().id; }

    void openProject(const QString& path)
    {
        folder = QFileInfo(path).absolutePath();
        QVERIFY(window->openProject(path));
        auto* tree = window->findChild<QTreeWidget*>(QStringLiteral("documentTree"));
        QTreeWidgetItem* document = tree->topLevelItem(0);
        // Selects the "de" child of the first document, the language that the doc.de.txt checks
        // rely on.
        for (int i = 0; i < document->childCount(); ++i) {
            if (document->child(i)->data(0, Qt::UserRole + 1).toString() == QLatin1String("de"))
                tree->setCurrentItem(document->child(i));
        }
        // This writes to the project file, so a test takes its byte snapshot only after
        // openProject.
        QVERIFY(project()->setTranslation(project()->segments(documentId(), QStringLiteral("de")).first().id,
                                          QStringLiteral("de"), QStringLiteral("Eins"), Marlovex::Draft,
                                          QStringLiteral("manual")));
    }

    // The store still works on the file after a refused export.
    void checkProjectIntact(const QString& path, const QByteArray& before)
    {
        // The bytes are compared first because the translation stored next changes the file.
        QVERIFY(TestSupport::readFile(path) == before);
        QVERIFY(project()->setTranslation(project()->segments(documentId(), QStringLiteral("de")).last().id,
                                          QStringLiteral("de"), QStringLiteral("Zwei"), Marlovex::Draft,
                                          QStringLiteral("manual")));
        // Reading back the first segment shows that the value stored before the export is still
        // there after a new write.
        QCOMPARE(project()->segments(documentId(), QStringLiteral("de")).first().text, QStringLiteral("Eins"));
    }

private slots:
    // QtTest runs init and cleanup around each data row, so every row starts with a new window.
    void init() { window = TestSupport::shownMainWindow(); }
    void cleanup() { window.reset(); }

    void exportFailureKeepsFiles_data();
    void exportFailureKeepsFiles();
    void exportAllFailuresKeepFiles_data();
    void exportAllFailuresKeepFiles();
    void previewOnFullDisk();
};

void TestWindowExport::exportFailureKeepsFiles_data()
{
    QTest::addColumn<QString>("cause");
    QTest::newRow("disk full") << "disk full";
    QTest::newRow("the project file") << "project file";
    QTest::newRow("symbolic link to the project file") << "link";
    QTest::newRow("stored segment reads otherwise") << "changed source";
}

void TestWindowExport::exportFailureKeepsFiles()
{
    QFETCH(QString, cause);
    QString error;
    const QString path = TestSupport::createTextProject(QStringLiteral("work"), kText, &error);
    QVERIFY2(!path.isEmpty(), qPrintable(error));
    openProject(path);
    // As in a project made when the handler read the file otherwise.
    if (cause == "changed source")
        QVERIFY(TestSupport::SideConnection(path).run(QStringLiteral("UPDATE segments SET source='Two!' WHERE idx=1")));
    // Taken after the translation and the changed row are stored, so any later difference comes
    // from the export.
    const QByteArray projectBefore = TestSupport::readFile(path);
    const QString existing = folder + "/out/doc.de.txt";
    const QByteArray kept("an older export that must stay");
    // In the rows that aim at the project file or the link, this file is not the target and must
    // stay as it is too.
    QVERIFY(TestSupport::writeFile(existing, kept));
    QString target = existing;
    if (cause == "project file") {
        target = path;
    } else if (cause == "link") {
        target = folder + "/out/linked.txt";
        QVERIFY(QFile::link(path, target));
    }

    DialogDriver driver;
    driver.push(chooseFileLater(target));
    // Every row reaches this question, since the target is always something that exists: the older
    // export, the project file or the link.
    driver.pushMessageBox(QMessageBox::Yes); // the dialog's question: replace the existing file?
    driver.pushMessageBox();
    {
        // The export is larger than this, as on a disk with a few bytes left.
        LIMIT_FILE_SIZE_IF(cause == "disk full", 2)
        QTimer::singleShot(0, window.get(), &MainWindow::exportCurrent);
        // The zero timer fires only once this wait runs the event loop, so the export's modal
        // dialogs open while the driver is waiting for them.
        QVERIFY(driver.waitDone());
    }
    // Three handlers were queued but two titles are expected: the replace question and the
    // failure; the save dialog adds none.
    QCOMPARE(driver.titles.size(), 2);
    QCOMPARE(driver.titles.last(), QStringLiteral("Export failed"));
    if (cause == "disk full")
        QVERIFY2(driver.texts.last().contains(qt_error_string(EFBIG)), qPrintable(driver.texts.last()));
    else if (cause == "changed source")
        QCOMPARE(driver.texts.last(), kChangedSource);
    else
        QCOMPARE(driver.texts.last(), kOwnFile.arg(target));
    // A refused export must not also be reported as a success in the status bar.
    QVERIFY(!window->statusBar()->currentMessage().startsWith(QStringLiteral("Exported")));
    QCOMPARE(TestSupport::readFile(existing), kept);
    // Hidden files are counted so that a leftover temporary file shows up. The link row has two
    // entries, doc.de.txt and linked.txt; the others have one.
    QCOMPARE(QDir(folder + "/out").entryList(QDir::Files | QDir::Hidden).size(), cause == "link" ? 2 : 1);
    checkProjectIntact(path, projectBefore);
}

void TestWindowExport::exportAllFailuresKeepFiles_data()
{
    QTest::addColumn<QString>("cause");
    QTest::newRow("disk full") << "disk full";
    // A project file may have any name, the name of an export included.
    QTest::newRow("project file named like an export") << "project file";
}

void TestWindowExport::exportAllFailuresKeepFiles()
{
    QFETCH(QString, cause);
    const QString projectFolder = TestSupport::tempFolder();
    // Exporting doc.txt for "de" into this folder gives doc.de.txt, so in that row the export
    // would land on the open project itself.
    const QString path = projectFolder + (cause == "project file" ? "/doc.de.txt" : "/work.marlovex");
    {
        QString error;
        auto created = Marlovex::Project::create(path, QStringLiteral("work"), QStringLiteral("en"), &error);
        QVERIFY2(created, qPrintable(error));
        QVERIFY(TestSupport::writeFile(projectFolder + "/doc.txt", kText));
        QVERIFY2(created->addDocument(projectFolder + "/doc.txt", &error) > 0, qPrintable(error));
        QVERIFY(created->addTarget(created->documents().first().id, QStringLiteral("de")));
        QVERIFY(created->addTarget(created->documents().first().id, QStringLiteral("fr")));
    }
    openProject(path);
    const QByteArray projectBefore = TestSupport::readFile(path);
    const QByteArray kept("an older export that must stay");
    // The other row gets no older exports, because writing doc.de.txt there would replace the
    // project file.
    if (cause == "disk full") {
        QVERIFY(TestSupport::writeFile(folder + "/doc.de.txt", kept));
        QVERIFY(TestSupport::writeFile(folder + "/doc.fr.txt", kept));
    }

    DialogDriver driver;
    driver.pushFileDialog(folder);
    driver.pushMessageBox();
    {
        LIMIT_FILE_SIZE_IF(cause == "disk full", 2)
        QTimer::singleShot(0, window.get(), &MainWindow::exportAll);
        QVERIFY(driver.waitDone());
    }
    QCOMPARE(driver.titles, QStringList{QStringLiteral("Export failed")});
    QVERIFY(!window->statusBar()->currentMessage().startsWith(QStringLiteral("Exported")));
    // The message has one line per failed language, each starting with its code, as in "de: "
    // followed by the reason.
    const QStringList lines = driver.texts.first().split(QLatin1Char('\n'));
    if (cause == "disk full") {
        QCOMPARE(lines.size(), 2);
        // EFBIG is the system's error for a write that goes past the file size limit.
        QCOMPARE(lines.at(0), QStringLiteral("de: ") + qt_error_string(EFBIG));
        QCOMPARE(lines.at(1), QStringLiteral("fr: ") + qt_error_string(EFBIG));
        QCOMPARE(TestSupport::readFile(folder + "/doc.de.txt"), kept);
        QCOMPARE(TestSupport::readFile(folder + "/doc.fr.txt"), kept);
    } else {
        QCOMPARE(lines, QStringList{QStringLiteral("de: ") + kOwnFile.arg(path)});
        // The other language is exported as usual.
        QCOMPARE(TestSupport::readFile(folder + "/doc.fr.txt"), kText);
    }
    checkProjectIntact(path, projectBefore);
}

void TestWindowExport::previewOnFullDisk()
{
#ifdef Q_OS_UNIX
    QString error;
    const QString path = TestSupport::createTextProject(QStringLiteral("work"), kText, &error);
    QVERIFY2(!path.isEmpty(), qPrintable(error));
    openProject(path);
    const QString previews = QDir::tempPath() + "/Marlovex-preview";
    // The folder has a fixed name in the temporary directory, so files from earlier runs are
    // removed before the final check that it holds none.
    QDir(previews).removeRecursively();

    OpenRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
    DialogDriver driver;
    driver.pushMessageBox();
    bool answered = false;
    {
        TestSupport::FileSizeLimit limit(2);
        QVERIFY(limit.active);
        QTimer::singleShot(0, window.get(), &MainWindow::previewCurrent);
        // The result is kept and checked after the URL handler is unset, because a failing QVERIFY
        // returns at once and would leave the handler pointing at a local object.
        answered = driver.waitDone();
    }
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QVERIFY(answered);
    QCOMPARE(driver.titles, QStringList{QStringLiteral("Preview failed")});
    QVERIFY(!driver.texts.first().isEmpty());
    QVERIFY(recorder.urls.isEmpty());
    // The list is also empty when the folder does not exist, so the check holds whether or not the
    // preview created it.
    QCOMPARE(QDir(previews).entryList(QDir::Files | QDir::Hidden), QStringList());
#else
    QSKIP("needs a file size limit");
#endif
}

// The moc include that follows is needed because the Q_OBJECT classes are defined in a source
// file, not a header.
MARLOVEX_TEST_MAIN(TestWindowExport)
#include "tst_windowexport.moc"

#include "DialogDriver.h"
#include "FileSizeLimit.h"
#include "ImageFixtures.h"
#include "ImagePanel.h"
#include "LanguageUtil.h"
#include "PlainTextChecks.h"
#include "Project.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTableWidget>
#include <QtTest>

#include <optional>

using Marlovex::DocumentImage;
using Marlovex::Project;
using TestSupport::DialogDriver;
using TestSupport::imageBytes;

namespace {

const QString kAspectQuestion = QStringLiteral(
    "The new image has a different aspect ratio (%1 × %2 instead of %3 × %4). It will be stretched into the "
    "frame of the original. Use it anyway?");
const QString kUnsupported = QStringLiteral("This is not a supported image. Use PNG, JPEG, GIF, BMP or TIFF.");

// Records what a file dialog proposes, then answers it with the path (an empty path cancels).
DialogDriver::Handler answerFileDialog(const QString& path, QString* proposedName = nullptr,
                                       QString* proposedFolder = nullptr)
{
    return [=](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        if (!dialog) {
            if (auto* d = qobject_cast<QDialog*>(w))
                d->reject();
            return;
        }
        if (proposedName)
            *proposedName = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
        if (proposedFolder)
            *proposedFolder = dialog->directory().absolutePath();
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path);
        TestSupport::typeFileName(dialog, path);
        QMetaObject::invokeMethod(dialog, "accept");
    };
}

// Answers a file dialog with `path` as chosen, even in a folder that does not exist: the widget
// dialog's accept() refuses such a folder, so the name is handed over directly.
DialogDriver::Handler forceFileName(const QString& path)
{
    return [path](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        if (!dialog)
            return;
        TestSupport::typeFileName(dialog, path);
        QMetaObject::invokeMethod(dialog, "done", Q_ARG(int, QDialog::Accepted));
    };
}

QString detailsText(const ImagePanel& panel, int row)
{
    auto* label = qobject_cast<QLabel*>(panel.table()->cellWidget(row, 2));
    return label ? label->text() : QString();
}

QPushButton* button(ImagePanel& panel, const char* name)
{
    return panel.findChild<QPushButton*>(QString::fromLatin1(name));
}

} // namespace

class ImagePanelTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void listsImagesForContext();
    void emptyStates();
    void aspectQuestion_data();
    void aspectQuestion();
    void refusedFiles_data();
    void refusedFiles();
    void restoreOriginal();
    void savesBothKinds();
    void saveFailureIsReported_data();
    void saveFailureIsReported();
    void messagesShownAsTyped_data();
    void messagesShownAsTyped();
    void undecodableOriginal();
    void fullView();
    void selectionSurvivesReload();

private:
    QString writeImage(const QString& name, const QByteArray& bytes);
    void select(int row) { panel->table()->selectRow(row); }

    std::unique_ptr<Project> project;
    std::unique_ptr<ImagePanel> panel;
    QString folder;
    qint64 documentId = -1;
    // 2:1 picture, the same bytes in two entries, and an entry that no image reader decodes.
    const QByteArray original = imageBytes(QSize(40, 20), Qt::red);
    const QByteArray vector = QByteArrayLiteral("not a raster image");
};

void ImagePanelTest::init()
{
    folder = TestSupport::tempFolder();
    QDir::setCurrent(folder);
    QString error;
    project = Project::create(folder + "/panel.marlovex", "Panel", "en", &error);
    QVERIFY2(project, qPrintable(error));
    const QByteArray odt = TestSupport::odtWithPictures(
        "Hello", {{"Pictures/a.png", original}, {"Pictures/copy.png", original}, {"Pictures/chart.wmf", vector}});
    QVERIFY(TestSupport::writeFile(folder + "/doc.odt", odt));
    const qint64 versionId = project->addDocument(folder + "/doc.odt", &error);
    QVERIFY2(versionId > 0, qPrintable(error));
    documentId = project->documents().value(0).id;
    panel = std::make_unique<ImagePanel>();
    panel->resize(800, 500);
}

void ImagePanelTest::cleanup()
{
    panel.reset();
    project.reset();
}

QString ImagePanelTest::writeImage(const QString& name, const QByteArray& bytes)
{
    const QString path = folder + "/" + name;
    return TestSupport::writeFile(path, bytes) ? path : QString();
}

void ImagePanelTest::listsImagesForContext()
{
    QSignalSpy counts(panel.get(), &ImagePanel::countsChanged);
    panel->setContext(project.get(), documentId, "de");

    QTableWidget* table = panel->table();
    QCOMPARE(table->rowCount(), 3);
    QCOMPARE(table->horizontalHeaderItem(1)->text(), QString("Target (%1)").arg(LanguageUtil::label("de")));
    QVERIFY(!table->item(0, 0)->icon().isNull());
    QCOMPARE(table->item(0, 1)->text(), QString("The original image is used"));
    QVERIFY(detailsText(*panel, 0).startsWith("<b>a.png</b><br>Used in: content<br>40 × 20 px, "));
    QCOMPARE(counts.takeLast(), QVariantList({3, 0}));
    QVERIFY(panel->findChild<QLabel*>("hintLabel")->text().startsWith("3 image(s) in the document, 0 replaced"));

    // One replacement covers both entries with the same bytes.
    QVERIFY(panel->replaceWithFile(1, writeImage("de.png", imageBytes(QSize(80, 40), Qt::blue)), true));
    QCOMPARE(counts.takeLast(), QVariantList({3, 2}));
    QVERIFY(!table->item(0, 1)->icon().isNull());
    QVERIFY(detailsText(*panel, 0).contains("<b>Replacement:</b> de.png<br>80 × 40 px, "));

    // Another language sees the originals.
    panel->setContext(project.get(), documentId, "fr");
    QCOMPARE(counts.takeLast(), QVariantList({3, 0}));
}

void ImagePanelTest::emptyStates()
{
    QSignalSpy counts(panel.get(), &ImagePanel::countsChanged);
    QLabel* hint = panel->findChild<QLabel*>("hintLabel");

    panel->setContext(project.get(), documentId, QString());
    QCOMPARE(panel->table()->rowCount(), 0);
    QCOMPARE(hint->text(), QString());
    QCOMPARE(panel->table()->horizontalHeaderItem(1)->text(), QString("Target"));
    QCOMPARE(counts.takeLast(), QVariantList({0, 0}));

    QVERIFY(TestSupport::writeFile(folder + "/plain.odt", TestSupport::odtWithPictures("No pictures", {})));
    const qint64 versionId = project->addDocument(folder + "/plain.odt");
    QVERIFY(versionId > 0);
    qint64 plainId = -1;
    for (const auto& document : project->documents()) {
        if (document.latestVersionId == versionId)
            plainId = document.id;
    }
    panel->setContext(project.get(), plainId, "de");
    QCOMPARE(hint->text(), QString("This document contains no images."));
    QCOMPARE(counts.takeLast(), QVariantList({0, 0}));

    panel->setContext(nullptr, -1, QString());
    QCOMPARE(panel->table()->rowCount(), 0);
    QVERIFY(!button(*panel, "replaceButton")->isEnabled());
    QVERIFY(!panel->replaceWithFile(0, folder + "/doc.odt", false));
    QVERIFY(!panel->removeReplacement(0));
}

void ImagePanelTest::aspectQuestion_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("asks");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("stored");

    // The original is 40 × 20.
    QTest::newRow("same ratio") << QSize(80, 40) << false << 0 << true;
    QTest::newRow("exactly 3 % wider") << QSize(103, 50) << false << 0 << true;
    QTest::newRow("exactly 3 % narrower") << QSize(97, 50) << false << 0 << true;
    QTest::newRow("wider, declined") << QSize(104, 50) << true << int(QMessageBox::No) << false;
    QTest::newRow("square, declined") << QSize(30, 30) << true << int(QMessageBox::No) << false;
    QTest::newRow("square, accepted") << QSize(30, 30) << true << int(QMessageBox::Yes) << true;
}

void ImagePanelTest::aspectQuestion()
{
    QFETCH(QSize, size);
    QFETCH(bool, asks);
    QFETCH(int, answer);
    QFETCH(bool, stored);

    panel->setContext(project.get(), documentId, "de");
    const QByteArray earlier = imageBytes(QSize(40, 20), Qt::green);
    QVERIFY(panel->replaceWithFile(0, writeImage("earlier.png", earlier), true));
    const QByteArray candidate = imageBytes(size, Qt::blue);
    const QString path = writeImage("candidate.png", candidate);

    DialogDriver driver;
    driver.push(answerFileDialog(path));
    // Answers the question when one comes; left over when none does.
    driver.pushMessageBox(asks ? QMessageBox::StandardButton(answer) : QMessageBox::No);
    select(0);
    panel->replaceSelected();
    if (asks) {
        QVERIFY(driver.waitDone());
        QCOMPARE(driver.titles, QStringList{"Replace image"});
        QCOMPARE(driver.texts.value(0), kAspectQuestion.arg(size.width()).arg(size.height()).arg(40).arg(20));
    } else {
        QCOMPARE(driver.pending(), 1);
        QVERIFY(driver.titles.isEmpty());
    }

    const DocumentImage image = project->documentImages(documentId, "de").value(0);
    QCOMPARE(image.replacementData, stored ? candidate : earlier);
    QCOMPARE(image.replacementName, QString(stored ? "candidate.png" : "earlier.png"));
}

void ImagePanelTest::refusedFiles_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");

    const QByteArray png = imageBytes(QSize(40, 20), Qt::blue);
    QTest::newRow("upper-case suffix") << "NEW.PNG" << png << QString();
    QTest::newRow("jpeg") << "photo.jpeg" << imageBytes(QSize(40, 20), Qt::blue, "JPEG") << QString();
    QTest::newRow("webp suffix on decodable bytes") << "new.webp" << png << kUnsupported;
    QTest::newRow("text named png") << "fake.png" << QByteArray("hello") << kUnsupported;
    QTest::newRow("missing file") << "" << QByteArray() << "Cannot read %1: ";
}

void ImagePanelTest::refusedFiles()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);

    panel->setContext(project.get(), documentId, "de");
    const QString path = fileName.isEmpty() ? folder + "/missing.png" : writeImage(fileName, bytes);
    DialogDriver driver;
    if (!message.isEmpty())
        driver.pushMessageBox();
    const bool stored = panel->replaceWithFile(0, path, true);
    QCOMPARE(stored, message.isEmpty());
    QCOMPARE(project->documentImages(documentId, "de").value(0).replaced, stored);
    if (message.isEmpty())
        return;
    QVERIFY(driver.waitDone());
    QCOMPARE(driver.titles, QStringList{"Replace image"});
    const QString expected = message.contains("%1") ? message.arg(path) : message;
    QVERIFY2(driver.texts.value(0).startsWith(expected), qPrintable(driver.texts.value(0)));
}

void ImagePanelTest::restoreOriginal()
{
    QSignalSpy counts(panel.get(), &ImagePanel::countsChanged);
    panel->setContext(project.get(), documentId, "de");
    QVERIFY(panel->replaceWithFile(0, writeImage("de.png", imageBytes(QSize(40, 20), Qt::blue)), true));
    select(0);
    QVERIFY(button(*panel, "removeButton")->isEnabled());
    QVERIFY(button(*panel, "saveReplacementButton")->isEnabled());

    button(*panel, "removeButton")->click();
    QCOMPARE(counts.takeLast(), QVariantList({3, 0}));
    QVERIFY(!project->documentImages(documentId, "de").value(0).replaced);
    QCOMPARE(panel->table()->item(0, 1)->text(), QString("The original image is used"));
    QVERIFY(button(*panel, "replaceButton")->isEnabled());
    QVERIFY(!button(*panel, "removeButton")->isEnabled());
    QVERIFY(!button(*panel, "saveReplacementButton")->isEnabled());
}

void ImagePanelTest::savesBothKinds()
{
    panel->setContext(project.get(), documentId, "de");
    // A stored name that carries folders proposes its last component only.
    const QByteArray replacement = imageBytes(QSize(40, 20), Qt::blue);
    QVERIFY(project->setImageReplacement(documentId, "de", project->documentImages(documentId, "de")[0].origHash,
                                         "../elsewhere/de.png", replacement));
    panel->reload();
    select(0);

    QString proposedName;
    QString proposedFolder;
    DialogDriver driver;
    driver.push(answerFileDialog(folder + "/out/original.png", &proposedName, &proposedFolder));
    QDir(folder).mkpath("out");
    panel->saveOriginal();
    QVERIFY(driver.waitDone());
    QCOMPARE(proposedName, QString("a.png"));
    QCOMPARE(proposedFolder, QDir(folder).absolutePath());
    QCOMPARE(TestSupport::readFile(folder + "/out/original.png"), original);

    driver.push(answerFileDialog(folder + "/out/replacement.png", &proposedName));
    panel->saveReplacement();
    QVERIFY(driver.waitDone());
    QCOMPARE(proposedName, QString("de.png"));
    QCOMPARE(TestSupport::readFile(folder + "/out/replacement.png"), replacement);

    // Cancelling writes nothing.
    driver.push(answerFileDialog(QString()));
    panel->saveOriginal();
    QVERIFY(driver.waitDone());
    QCOMPARE(QDir(folder + "/out").entryList(QDir::Files).size(), 2);
}

void ImagePanelTest::saveFailureIsReported_data()
{
    QTest::addColumn<QString>("cause");
    QTest::addColumn<bool>("replacement");
    QTest::newRow("below a regular file") << "below file" << false;
    QTest::newRow("disk full, original") << "disk full" << false;
    QTest::newRow("disk full, replacement") << "disk full" << true;
    QTest::newRow("the project file") << "project file" << false;
    QTest::newRow("symbolic link to the project file") << "link" << true;
}

void ImagePanelTest::saveFailureIsReported()
{
    QFETCH(QString, cause);
    QFETCH(bool, replacement);
    panel->setContext(project.get(), documentId, "de");
    QVERIFY(panel->replaceWithFile(0, writeImage("de.png", imageBytes(QSize(40, 20), Qt::blue)), false));
    select(0);
    const QString projectPath = project->path;
    const QByteArray projectBefore = TestSupport::readFile(projectPath);
    const QString existing = TestSupport::tempFolder() + "/existing.png";
    const QByteArray kept("an image that must stay");
    QVERIFY(TestSupport::writeFile(existing, kept));

    QString target = existing;
    if (cause == "below file") {
        // A path below a regular file cannot be written, even by root.
        target = folder + "/doc.odt/image.png";
    } else if (cause == "project file") {
        target = projectPath;
    } else if (cause == "link") {
        target = TestSupport::tempFolder() + "/linked.png";
        QVERIFY(QFile::link(projectPath, target));
    }
    DialogDriver driver;
    driver.push([target](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        if (!dialog)
            return;
        // The widget dialog refuses a folder that does not exist; hand the name over directly.
        // Later, so that its question about replacing an existing file reaches the driver.
        TestSupport::typeFileName(dialog, target);
        QMetaObject::invokeMethod(dialog, "done", Qt::QueuedConnection, Q_ARG(int, QDialog::Accepted));
    });
    QList<TestSupport::ShownBox> boxes;
    driver.push(TestSupport::recordBox(&boxes));
    {
        // The image is larger than this, as on a disk with a few bytes left.
        LIMIT_FILE_SIZE_IF(cause == "disk full", 16)
        if (replacement)
            panel->saveReplacement();
        else
            panel->saveOriginal();
        QVERIFY(driver.waitDone());
    }
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().title, QString("Save failed"));
    QVERIFY(!boxes.first().text.isEmpty());
    if (cause == "project file" || cause == "link") {
        QCOMPARE(boxes.first().text, QString("Cannot overwrite %1: it is the open project's file.")
                                         .arg(QDir::toNativeSeparators(target)));
    }
    QCOMPARE(TestSupport::readFile(existing), kept);
    QCOMPARE(QDir(QFileInfo(existing).path()).entryList(QDir::Files | QDir::Hidden), QStringList{"existing.png"});
    QVERIFY(TestSupport::readFile(projectPath) == projectBefore);
    QCOMPARE(project->documentImages(documentId, "de").size(), 3);
}

void ImagePanelTest::messagesShownAsTyped_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("markup");
    QTest::newRow("file name cannot be read") << "read" << "Replace image" << "<font size=7>missing</font>.png";
    QTest::newRow("store refuses the replacement") << "store" << "Replace image" << "<b>refused</b>";
    QTest::newRow("file cannot be saved") << "save" << "Save failed" << "";
}

void ImagePanelTest::messagesShownAsTyped()
{
    QFETCH(QString, failure);
    QFETCH(QString, title);
    QFETCH(QString, markup);

    panel->setContext(project.get(), documentId, "de");
    select(0);
    QList<TestSupport::ShownBox> boxes;
    DialogDriver driver;
    if (failure == "read") {
        driver.push(TestSupport::recordBox(&boxes));
        QVERIFY(!panel->replaceWithFile(0, folder + "/" + markup, true));
    } else if (failure == "store") {
        // A project file may carry anything, its store errors included.
        QVERIFY(project->run(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON image_translations "
                                            "BEGIN SELECT RAISE(ABORT, '%1'); END")
                                 .arg(markup)));
        driver.push(TestSupport::recordBox(&boxes));
        QVERIFY(!panel->replaceWithFile(0, writeImage("new.png", original), true));
    } else {
        driver.push(forceFileName(folder + "/doc.odt/image.png"));
        driver.push(TestSupport::recordBox(&boxes));
        panel->saveOriginal();
    }
    QVERIFY(driver.waitDone());
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().title, title);
    QVERIFY2(boxes.first().text.contains(markup), qPrintable(boxes.first().text));
    QCOMPARE(boxes.first().format, Qt::PlainText);
    QVERIFY(boxes.first().literal);
}

void ImagePanelTest::undecodableOriginal()
{
    panel->setContext(project.get(), documentId, "de");
    QCOMPARE(panel->table()->item(2, 0)->text(), QString("(no preview)"));
    QVERIFY(detailsText(*panel, 2).contains("<br>no preview available, "));

    // No aspect question for an original without a size.
    DialogDriver driver;
    driver.pushMessageBox(QMessageBox::No);
    QVERIFY(panel->replaceWithFile(2, writeImage("tall.png", imageBytes(QSize(10, 80), Qt::blue)), true));
    QCOMPARE(driver.pending(), 1);
    QVERIFY(project->documentImages(documentId, "de").value(2).replaced);
}

void ImagePanelTest::fullView()
{
    panel->setContext(project.get(), documentId, "de");
    QVERIFY(panel->replaceWithFile(2, writeImage("chart.png", imageBytes(QSize(50, 50), Qt::blue)), false));

    struct Shown
    {
        QString title;
        QSize size;
    };
    QList<Shown> shown;
    const auto record = [&shown](QWidget* w) {
        const QLabel* label = nullptr;
        if (auto* scroll = w->findChild<QScrollArea*>())
            label = qobject_cast<QLabel*>(scroll->widget());
        shown.append({w->windowTitle(), label ? label->pixmap().size() : QSize()});
        TestSupport::pressButton(w, QMessageBox::Close);
    };

    DialogDriver driver;
    driver.push(record);
    driver.push(record);
    driver.push(record);
    panel->showFull(0, 1); // no replacement: the original
    panel->showFull(2, 1); // the replacement
    panel->showFull(0, 0);
    panel->showFull(0, 2); // details: nothing
    QVERIFY(driver.waitDone());
    QCOMPARE(shown.size(), 3);
    QCOMPARE(shown[0].title, QString("a.png"));
    QCOMPARE(shown[0].size, QSize(40, 20));
    QCOMPARE(shown[1].title, QString("chart.png"));
    QCOMPARE(shown[1].size, QSize(50, 50));
    QCOMPARE(shown[2].title, QString("a.png"));

    driver.pushMessageBox();
    panel->showFull(2, 0); // an original no reader decodes
    QVERIFY(driver.waitDone());
    QCOMPARE(driver.titles, QStringList{"Image"});
    QCOMPARE(driver.texts, QStringList{"No preview is available for this image format."});
}

void ImagePanelTest::selectionSurvivesReload()
{
    panel->setContext(project.get(), documentId, "de");
    QVERIFY(!button(*panel, "saveOriginalButton")->isEnabled());
    select(2);
    QCOMPARE(panel->currentRow(), 2);
    QVERIFY(button(*panel, "saveOriginalButton")->isEnabled());
    QVERIFY(!button(*panel, "saveReplacementButton")->isEnabled());
    panel->reload();
    QCOMPARE(panel->currentRow(), 2);
    QVERIFY(button(*panel, "replaceButton")->isEnabled());
}

MARLOVEX_TEST_MAIN(ImagePanelTest)
#include "tst_imagepanel.moc"

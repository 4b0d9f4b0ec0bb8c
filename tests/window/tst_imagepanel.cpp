/*
 * Tests the panel that lists a document's pictures and lets a translator replace, restore, save
 * and view them. Each test starts with a new folder, a project holding one document with three
 * pictures, and a panel that shows nothing until setContext names project, document and language.
 * Calls that open dialogs are made directly after their answers have been pushed to a
 * DialogDriver; results are then read from the table, from the countsChanged signal, from the
 * project and from the files on disk. The last tests use very large pictures and bound the growth
 * of memory while the panel handles them.
 */
#include "DialogDriver.h"
#include "FileSizeLimit.h"
#include "ImageFixtures.h"
#include "ImagePanel.h"
#include "LanguageUtil.h"
#include "MemoryUse.h"
#include "PlainTextChecks.h"
#include "Project.h"
#include "TestSupport.h"

#include <QApplication>
#include <QBuffer>
#include <QCryptographicHash>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTableWidget>
#include <QtEndian>
#include <QtTest>

#include <optional>

using Marlovex::DocumentImage;
using Marlovex::Project;
using TestSupport::DialogDriver;
using TestSupport::imageBytes;

namespace {

// The four places take the new width and height, then the original's, in the order of the chained
// arg() calls.
const QString kAspectQuestion = QStringLiteral(
    "The new image has a different aspect ratio (%1 × %2 instead of %3 × %4). It will be stretched into the "
    "frame of the original. Use it anyway?");
const QString kUnsupported = QStringLiteral("This is not a supported image. Use PNG, JPEG, GIF, BMP or TIFF.");

// Records what a file dialog proposes, then answers it with the path (an empty path cancels).
DialogDriver::Handler answerFileDialog(const QString& path, QString* proposedName = nullptr,
                                       QString* proposedFolder = nullptr)
{
    // Captures by value, which for the two name parameters copies the pointer: the caller's
    // strings have to live until the dialog has been answered.
    return [=](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        if (!dialog) {
            // An unexpected dialog is closed, as it would otherwise block the test. The caller's
            // checks then fail for want of a result.
            if (auto* d = qobject_cast<QDialog*>(w))
                d->reject();
            return;
        }
        // Both proposals are read before the path is typed in, since that overwrites the name
        // field.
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
        // Called by name because QFileDialog makes accept() protected.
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
        // done() closes the dialog with the accepted result and skips the folder check that
        // accept() makes.
        QMetaObject::invokeMethod(dialog, "done", Q_ARG(int, QDialog::Accepted));
    };
}

// The details sit in a label placed into the cell, not in a table item. A row without such a label
// gives an empty string.
QString detailsText(const ImagePanel& panel, int row)
{
    auto* label = qobject_cast<QLabel*>(panel.table()->cellWidget(row, 2));
    return label ? label->text() : QString();
}

QPushButton* button(ImagePanel& panel, const char* name)
{
    return panel.findChild<QPushButton*>(QString::fromLatin1(name));
}

// The CRC-32 that PNG prescribes, bit by bit with the reflected polynomial: it starts with all
// bits set and ends with the complement. The bytes "IEND" alone give 0xae426082.
quint32 crc32(const QByteArray& bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char c : bytes) {
        crc ^= quint8(c);
        // 0 - (crc & 1) is all ones when the lowest bit is set and zero otherwise, so the
        // polynomial is applied just for a set bit, without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Lays out length, type, data and checksum. The length counts the data alone while the checksum
// covers type and data, so an empty IEND takes 4 + 4 + 0 + 4 = 12 bytes.
QByteArray pngChunk(const char* type, const QByteArray& data)
{
    QByteArray chunk(4, '\0');
    qToBigEndian<quint32>(quint32(data.size()), chunk.data());
    const QByteArray body = QByteArray(type) + data;
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(crc32(body), crc.data());
    return chunk + body + crc;
}

// A black greyscale PNG of this size, written by hand: a few hundred KB that a reader building
// the whole image would need width × height bytes for.
QByteArray blackPng(int width, int height)
{
    // Width fills bytes 0 to 3 and height bytes 4 to 7, both big-endian. The bytes not set below
    // stay zero, and each of those zeros is a valid choice.
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(quint32(width), header.data());
    qToBigEndian<quint32>(quint32(height), header.data() + 4);
    header[8] = 8; // bit depth; colour type 0 (grey), deflate, no filter method, no interlace
    // Each row: filter byte 0 and the pixels. qCompress puts a length before the zlib stream.
    const QByteArray rows(qsizetype(width + 1) * height, '\0');
    // For 12000 × 12000 pixels the rows come to 12001 × 12000 = 144,012,000 zero bytes, which
    // compress to a tiny part of that.
    const QByteArray data = qCompress(rows, 9).mid(4);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", data)
        + pngChunk("IEND", {});
}

// SHA-1 of a file, read in chunks.
QString fileSha1(const QString& path)
{
    // An unreadable file gives an empty string, which matches no digest, so the comparison in the
    // test fails.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha1);
    // Hashing from the device spares the test from loading a 250 MiB file itself.
    if (!hash.addData(&file))
        return {};
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace

// The rows of the table follow the order of the pictures in the document: 0 is a.png, 1 is
// copy.png with the same bytes, and 2 is chart.wmf, which has no preview. The tests address
// pictures by these numbers.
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
    void largePicturesAreNotHeld();
    void hugePictures_data();
    void hugePictures();

private:
    QString writeImage(const QString& name, const QByteArray& bytes);
    void select(int row) { panel->table()->selectRow(row); }

    // Declared before the panel, which is handed a plain pointer to it: members are destroyed in
    // reverse order, so the panel goes first.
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
    // Settles the working folder for each test, so that none inherits the folder of the one
    // before.
    QDir::setCurrent(folder);
    QString error;
    project = Project::create(folder + "/panel.marlovex", "Panel", "en", &error);
    QVERIFY2(project, qPrintable(error));
    // The order of these entries decides the row numbers that the tests use.
    const QByteArray odt = TestSupport::odtWithPictures(
        "Hello", {{"Pictures/a.png", original}, {"Pictures/copy.png", original}, {"Pictures/chart.wmf", vector}});
    QVERIFY(TestSupport::writeFile(folder + "/doc.odt", odt));
    const qint64 versionId = project->addDocument(folder + "/doc.odt", &error);
    QVERIFY2(versionId > 0, qPrintable(error));
    // addDocument returns the id of a version, so the document's own id is looked up; the new
    // project has no other document.
    documentId = project->documents().value(0).id;
    panel = std::make_unique<ImagePanel>();
    panel->resize(800, 500);
}

void ImagePanelTest::cleanup()
{
    // The panel goes first because it still refers to the project.
    panel.reset();
    project.reset();
}

QString ImagePanelTest::writeImage(const QString& name, const QByteArray& bytes)
{
    const QString path = folder + "/" + name;
    // An empty path stands for a failed write, and the replacement that was to use it then fails
    // as well.
    return TestSupport::writeFile(path, bytes) ? path : QString();
}

void ImagePanelTest::listsImagesForContext()
{
    // Connected before setContext, as the signal is sent during that call.
    QSignalSpy counts(panel.get(), &ImagePanel::countsChanged);
    panel->setContext(project.get(), documentId, "de");

    QTableWidget* table = panel->table();
    QCOMPARE(table->rowCount(), 3);
    QCOMPARE(table->horizontalHeaderItem(1)->text(), QString("Target (%1)").arg(LanguageUtil::label("de")));
    QVERIFY(!table->item(0, 0)->icon().isNull());
    QCOMPARE(table->item(0, 1)->text(), QString("The original image is used"));
    QVERIFY(detailsText(*panel, 0).startsWith("<b>a.png</b><br>Used in: content<br>40 × 20 px, "));
    // The signal carries the number of pictures and the number replaced. The last emission is
    // taken, so it does not matter how often the panel reports in between.
    QCOMPARE(counts.takeLast(), QVariantList({3, 0}));
    QVERIFY(panel->findChild<QLabel*>("hintLabel")->text().startsWith("3 image(s) in the document, 0 replaced"));

    // One replacement covers both entries with the same bytes.
    QVERIFY(panel->replaceWithFile(1, writeImage("de.png", imageBytes(QSize(80, 40), Qt::blue)), true));
    // Two pictures count as replaced after one call, because a replacement is stored against the
    // hash of the original's bytes.
    QCOMPARE(counts.takeLast(), QVariantList({3, 2}));
    QVERIFY(!table->item(0, 1)->icon().isNull());
    QVERIFY(detailsText(*panel, 0).contains("<b>Replacement:</b> de.png<br>80 × 40 px, "));

    // Another language sees the originals.
    panel->setContext(project.get(), documentId, "fr");
    // The replacement was stored for de, so the count for fr is back at zero while de keeps its
    // own.
    QCOMPARE(counts.takeLast(), QVariantList({3, 0}));
}

void ImagePanelTest::emptyStates()
{
    QSignalSpy counts(panel.get(), &ImagePanel::countsChanged);
    QLabel* hint = panel->findChild<QLabel*>("hintLabel");

    // Without a target language the table stays empty although the document has three pictures,
    // and the header loses its language.
    panel->setContext(project.get(), documentId, QString());
    QCOMPARE(panel->table()->rowCount(), 0);
    QCOMPARE(hint->text(), QString());
    QCOMPARE(panel->table()->horizontalHeaderItem(1)->text(), QString("Target"));
    QCOMPARE(counts.takeLast(), QVariantList({0, 0}));

    QVERIFY(TestSupport::writeFile(folder + "/plain.odt", TestSupport::odtWithPictures("No pictures", {})));
    const qint64 versionId = project->addDocument(folder + "/plain.odt");
    QVERIFY(versionId > 0);
    qint64 plainId = -1;
    // The project now has two documents, so the new one is found through the version id that
    // addDocument returned.
    for (const auto& document : project->documents()) {
        if (document.latestVersionId == versionId)
            plainId = document.id;
    }
    panel->setContext(project.get(), plainId, "de");
    QCOMPARE(hint->text(), QString("This document contains no images."));
    QCOMPARE(counts.takeLast(), QVariantList({0, 0}));

    // With no project the buttons are off, and direct calls have to return false instead of
    // reaching for one.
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
    // The limit itself still passes: 103 / 50 = 2.06 is 1.03 times the original ratio of 2, and 97
    // / 50 = 1.94 is 0.97 times it. The next row, 104 / 50 = 2.08, is 4 % off and asks.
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
    // Stores a replacement of the original's ratio first, so that a declined candidate can be seen
    // to leave the earlier one in place.
    QVERIFY(panel->replaceWithFile(0, writeImage("earlier.png", earlier), true));
    const QByteArray candidate = imageBytes(size, Qt::blue);
    const QString path = writeImage("candidate.png", candidate);

    DialogDriver driver;
    driver.push(answerFileDialog(path));
    // Answers the question when one comes; left over when none does.
    driver.pushMessageBox(asks ? QMessageBox::StandardButton(answer) : QMessageBox::No);
    select(0);
    // Returns once the dialogs are answered, so it can be called directly and the driver's state
    // read right afterwards.
    panel->replaceSelected();
    if (asks) {
        QVERIFY(driver.waitDone());
        QCOMPARE(driver.titles, QStringList{"Replace image"});
        QCOMPARE(driver.texts.value(0), kAspectQuestion.arg(size.width()).arg(size.height()).arg(40).arg(20));
    } else {
        // The answer still waiting proves that no question came. Calling waitDone here would wait
        // for a box that never appears.
        QCOMPARE(driver.pending(), 1);
        QVERIFY(driver.titles.isEmpty());
    }

    const DocumentImage image = project->documentImages(documentId, "de").value(0);
    // The stored bytes equal the file's, so a picture is kept as it was chosen and not encoded
    // anew.
    QCOMPARE(image.replacementData, stored ? candidate : earlier);
    QCOMPARE(image.replacementName, QString(stored ? "candidate.png" : "earlier.png"));
}

void ImagePanelTest::refusedFiles_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");

    const QByteArray png = imageBytes(QSize(40, 20), Qt::blue);
    // An empty message marks a file that has to be accepted; the suffix is compared without regard
    // to case.
    QTest::newRow("upper-case suffix") << "NEW.PNG" << png << QString();
    QTest::newRow("jpeg") << "photo.jpeg" << imageBytes(QSize(40, 20), Qt::blue, "JPEG") << QString();
    // The suffix alone refuses this one, although its bytes are a valid PNG.
    QTest::newRow("webp suffix on decodable bytes") << "new.webp" << png << kUnsupported;
    // The reverse case: the suffix passes and the content is refused.
    QTest::newRow("text named png") << "fake.png" << QByteArray("hello") << kUnsupported;
    // The place in the message takes the path, known only in the test. The system's reason follows
    // it, so just the start is compared.
    QTest::newRow("missing file") << "" << QByteArray() << "Cannot read %1: ";
}

void ImagePanelTest::refusedFiles()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);

    panel->setContext(project.get(), documentId, "de");
    // An empty name means that nothing is written and the path leads nowhere.
    const QString path = fileName.isEmpty() ? folder + "/missing.png" : writeImage(fileName, bytes);
    DialogDriver driver;
    if (!message.isEmpty())
        driver.pushMessageBox();
    const bool stored = panel->replaceWithFile(0, path, true);
    QCOMPARE(stored, message.isEmpty());
    // The project must agree with the returned value: a refused file leaves no replacement behind.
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
    // Has the ratio of the original, so no question comes and no driver is needed.
    QVERIFY(panel->replaceWithFile(0, writeImage("de.png", imageBytes(QSize(40, 20), Qt::blue)), true));
    select(0);
    QVERIFY(button(*panel, "removeButton")->isEnabled());
    QVERIFY(button(*panel, "saveReplacementButton")->isEnabled());

    button(*panel, "removeButton")->click();
    QCOMPARE(counts.takeLast(), QVariantList({3, 0}));
    QVERIFY(!project->documentImages(documentId, "de").value(0).replaced);
    QCOMPARE(panel->table()->item(0, 1)->text(), QString("The original image is used"));
    // The row stays selected after the removal, so replacing is possible again while the two
    // buttons that need a replacement are off.
    QVERIFY(button(*panel, "replaceButton")->isEnabled());
    QVERIFY(!button(*panel, "removeButton")->isEnabled());
    QVERIFY(!button(*panel, "saveReplacementButton")->isEnabled());
}

void ImagePanelTest::savesBothKinds()
{
    panel->setContext(project.get(), documentId, "de");
    // A stored name that carries folders proposes its last component only.
    const QByteArray replacement = imageBytes(QSize(40, 20), Qt::blue);
    // Written straight to the project, to store a name with folders in it as a project file might
    // contain it.
    QVERIFY(project->setImageReplacement(documentId, "de", project->documentImages(documentId, "de")[0].origHash,
                                         "../elsewhere/de.png", replacement));
    // The change went past the panel, which has to read the pictures again before it can offer
    // this one.
    panel->reload();
    select(0);

    QString proposedName;
    QString proposedFolder;
    DialogDriver driver;
    driver.push(answerFileDialog(folder + "/out/original.png", &proposedName, &proposedFolder));
    // The folder has to exist before the dialog is accepted, because the widget dialog refuses a
    // missing one.
    QDir(folder).mkpath("out");
    panel->saveOriginal();
    QVERIFY(driver.waitDone());
    // The entry is Pictures/a.png, and its last component is proposed.
    QCOMPARE(proposedName, QString("a.png"));
    QCOMPARE(proposedFolder, QDir(folder).absolutePath());
    // Byte for byte the same, so saving copies the stored data and does not encode the picture
    // again.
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
    // The two files are those saved above; the cancelled dialog added none.
    QCOMPARE(QDir(folder + "/out").entryList(QDir::Files).size(), 2);
}

void ImagePanelTest::saveFailureIsReported_data()
{
    QTest::addColumn<QString>("cause");
    QTest::addColumn<bool>("replacement");
    QTest::newRow("below a regular file") << "below file" << false;
    // The disk full rows save over an existing file, so they also show whether a broken save
    // damages what was there.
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
    // Gives row 0 a replacement, so that either kind of picture can be saved by the rows of the
    // table.
    QVERIFY(panel->replaceWithFile(0, writeImage("de.png", imageBytes(QSize(40, 20), Qt::blue)), false));
    select(0);
    const QString projectPath = project->path;
    const QByteArray projectBefore = TestSupport::readFile(projectPath);
    // Lies in a folder of its own, which lets the check at the end demand that it is the only file
    // there.
    const QString existing = TestSupport::tempFolder() + "/existing.png";
    const QByteArray kept("an image that must stay");
    QVERIFY(TestSupport::writeFile(existing, kept));

    // Stays the target for the disk full rows; the other causes pick a path of their own.
    QString target = existing;
    if (cause == "below file") {
        // A path below a regular file cannot be written, even by root.
        target = folder + "/doc.odt/image.png";
    } else if (cause == "project file") {
        target = projectPath;
    } else if (cause == "link") {
        target = TestSupport::tempFolder() + "/linked.png";
        // The link has another name and folder than the project file, so comparing the paths as
        // text would not find the match.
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
        // Waits inside the block, so that the whole save runs under the size limit.
        QVERIFY(driver.waitDone());
    }
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().title, QString("Save failed"));
    QVERIFY(!boxes.first().text.isEmpty());
    if (cause == "project file" || cause == "link") {
        // The message names the path that was chosen, which for the link is the link and not the
        // file behind it.
        QCOMPARE(boxes.first().text, QString("Cannot overwrite %1: it is the open project's file.")
                                         .arg(QDir::toNativeSeparators(target)));
    }
    QCOMPARE(TestSupport::readFile(existing), kept);
    // Hidden files are listed too, so a temporary file left by the failed save would show up.
    QCOMPARE(QDir(QFileInfo(existing).path()).entryList(QDir::Files | QDir::Hidden), QStringList{"existing.png"});
    // The project file must not change by a single byte, and the open project must still answer
    // queries.
    QVERIFY(TestSupport::readFile(projectPath) == projectBefore);
    QCOMPARE(project->documentImages(documentId, "de").size(), 3);
}

void ImagePanelTest::messagesShownAsTyped_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("markup");
    // The file name looks like rich text. A box that interpreted it would swallow the tags and
    // show a different name from the one on disk.
    QTest::newRow("file name cannot be read") << "read" << "Replace image" << "<font size=7>missing</font>.png";
    QTest::newRow("store refuses the replacement") << "store" << "Replace image" << "<b>refused</b>";
    // No markup is looked for here, and a search for an empty string succeeds; this row is about
    // the title and the text format.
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
        // No file of that name exists, so the message has to quote the path, tags included.
        QVERIFY(!panel->replaceWithFile(0, folder + "/" + markup, true));
    } else if (failure == "store") {
        // A project file may carry anything, its store errors included.
        QVERIFY(project->run(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON image_translations "
                                            "BEGIN SELECT RAISE(ABORT, '%1'); END")
                                 .arg(markup)));
        driver.push(TestSupport::recordBox(&boxes));
        // The same picture as the original, so there is no aspect question and the one box is the
        // store's refusal.
        QVERIFY(!panel->replaceWithFile(0, writeImage("new.png", original), true));
    } else {
        // The path lies below a regular file. The dialog would refuse it by itself, so the name is
        // forced through to the panel.
        driver.push(forceFileName(folder + "/doc.odt/image.png"));
        driver.push(TestSupport::recordBox(&boxes));
        panel->saveOriginal();
    }
    QVERIFY(driver.waitDone());
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().title, title);
    QVERIFY2(boxes.first().text.contains(markup), qPrintable(boxes.first().text));
    QCOMPARE(boxes.first().format, Qt::PlainText);
    // Both the format and the text are checked: plain text format, and the characters shown as
    // they were given.
    QVERIFY(boxes.first().literal);
}

void ImagePanelTest::undecodableOriginal()
{
    panel->setContext(project.get(), documentId, "de");
    // Row 2 holds the bytes that no image reader understands.
    QCOMPARE(panel->table()->item(2, 0)->text(), QString("(no preview)"));
    QVERIFY(detailsText(*panel, 2).contains("<br>no preview available, "));

    // No aspect question for an original without a size.
    DialogDriver driver;
    // Would decline a question if one came, and the replacement would fail. It has to be still
    // waiting at the end.
    driver.pushMessageBox(QMessageBox::No);
    QVERIFY(panel->replaceWithFile(2, writeImage("tall.png", imageBytes(QSize(10, 80), Qt::blue)), true));
    QCOMPARE(driver.pending(), 1);
    QVERIFY(project->documentImages(documentId, "de").value(2).replaced);
}

void ImagePanelTest::fullView()
{
    panel->setContext(project.get(), documentId, "de");
    // Gives row 2 a replacement that can be shown, while its original cannot.
    QVERIFY(panel->replaceWithFile(2, writeImage("chart.png", imageBytes(QSize(50, 50), Qt::blue)), false));

    struct Shown
    {
        QString title;
        QSize size;
    };
    QList<Shown> shown;
    // Notes title and picture size while the dialog is open, then closes it so that showFull can
    // return. Without a scroll area holding a label the size stays invalid and the comparison
    // fails.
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
    // Four calls but three dialogs: the details column opens none.
    QCOMPARE(shown.size(), 3);
    QCOMPARE(shown[0].title, QString("a.png"));
    // The picture appears in its own size, not scaled to a thumbnail.
    QCOMPARE(shown[0].size, QSize(40, 20));
    QCOMPARE(shown[1].title, QString("chart.png"));
    QCOMPARE(shown[1].size, QSize(50, 50));
    QCOMPARE(shown[2].title, QString("a.png"));

    // The recorded views were no message boxes, so the driver's lists hold this box alone.
    driver.pushMessageBox();
    panel->showFull(2, 0); // an original no reader decodes
    QVERIFY(driver.waitDone());
    QCOMPARE(driver.titles, QStringList{"Image"});
    QCOMPARE(driver.texts, QStringList{"No preview is available for this image format."});
}

void ImagePanelTest::selectionSurvivesReload()
{
    panel->setContext(project.get(), documentId, "de");
    // Nothing is selected yet, so there is no picture to save.
    QVERIFY(!button(*panel, "saveOriginalButton")->isEnabled());
    select(2);
    QCOMPARE(panel->currentRow(), 2);
    QVERIFY(button(*panel, "saveOriginalButton")->isEnabled());
    QVERIFY(!button(*panel, "saveReplacementButton")->isEnabled());
    panel->reload();
    // Reloading fills the table again, so the panel has to bring the selection back for the
    // buttons to stay usable.
    QCOMPARE(panel->currentRow(), 2);
    QVERIFY(button(*panel, "replaceButton")->isEnabled());
}

void ImagePanelTest::largePicturesAreNotHeld()
{
    // Three pictures of 250 MiB of zeros (about 750 KB on disk): listed, shown as too large,
    // saved byte for byte, and none of them held.
    const qint64 size = qint64(250) * 1024 * 1024;
    const QString path = folder + "/pictures.docx";
    QVERIFY(TestSupport::writeZeroPicturesDocx(path, 3, size));
    QString error;
    const qint64 versionId = project->addDocument(path, &error);
    QVERIFY2(versionId > 0, qPrintable(error));
    qint64 picturesId = -1;
    // The project already holds the document from init, so the new one is found by its version id.
    for (const auto& document : project->documents()) {
        if (document.latestVersionId == versionId)
            picturesId = document.id;
    }
    QVERIFY(picturesId > 0);

    QSignalSpy counts(panel.get(), &ImagePanel::countsChanged);
    {
        // The bound of 100 MiB is well below one picture of 250 MiB, so holding even a single one
        // would break it.
        TestSupport::PeakGrowth memory;
        panel->setContext(project.get(), picturesId, "de");
        panel->show();
        // Lets the panel lay out and paint, so that work put off until it is shown falls within
        // the measurement.
        QCoreApplication::processEvents();
        // Where the peak cannot be measured this check is skipped and the others still run.
        if (memory.available())
            QVERIFY2(memory.growth() < 100.0, qPrintable(QString("peak grew by %1 MiB").arg(memory.growth())));
    }
    QTableWidget* table = panel->table();
    QCOMPARE(table->rowCount(), 3);
    QCOMPARE(counts.takeLast(), QVariantList({3, 0}));
    for (int row = 0; row < 3; ++row) {
        QCOMPARE(table->item(row, 0)->text(), QString("(no preview)"));
        QVERIFY(table->item(row, 0)->icon().isNull());
        // Row 0 is image1.png. The size is formatted with the default locale, so the expected text
        // follows the machine's settings.
        QCOMPARE(detailsText(*panel, row), QString("<b>image%1.png</b><br>Used in: document<br>too large to show, %2")
                                               .arg(row + 1)
                                               .arg(QLocale().formattedDataSize(size, 2, QLocale::DataSizeIecFormat)));
    }

    // Saving streams the picture into the file.
    select(1);
    DialogDriver driver;
    QString proposedName;
    driver.push(answerFileDialog(folder + "/saved.png", &proposedName));
    {
        // A second measurement for saving, as the peak of listing says nothing about it.
        TestSupport::PeakGrowth memory;
        panel->saveOriginal();
        QVERIFY(driver.waitDone());
        if (memory.available())
            QVERIFY2(memory.growth() < 100.0, qPrintable(QString("peak grew by %1 MiB").arg(memory.growth())));
    }
    QCOMPARE(proposedName, QString("image2.png"));
    QCOMPARE(QFileInfo(folder + "/saved.png").size(), size);
    // The digest is compared, so the test never needs the expected 250 MiB in memory.
    QCOMPARE(fileSha1(folder + "/saved.png"), TestSupport::zerosSha1(size));
    // Frees the disk space at once instead of at the end of the run.
    QVERIFY(QFile::remove(folder + "/saved.png"));

    // The full view says why it shows nothing.
    driver.pushMessageBox();
    panel->showFull(0, 0);
    QVERIFY(driver.waitDone());
    QCOMPARE(driver.titles, QStringList{"Image"});
    QCOMPARE(driver.texts, QStringList{"This image is too large to show."});

    // A replacement needs no size of the original; all three share its bytes.
    driver.pushMessageBox(QMessageBox::No);
    // 10 × 80 differs from almost any ratio, yet no question comes, because the size of the
    // original is not known.
    QVERIFY(panel->replaceWithFile(0, writeImage("small.png", imageBytes(QSize(10, 80), Qt::blue)), true));
    QCOMPARE(driver.pending(), 1);
    // All three pictures are zeros of equal length and so share one hash; the replacement counts
    // three times.
    QCOMPARE(counts.takeLast(), QVariantList({3, 3}));
    QVERIFY(!table->item(2, 1)->icon().isNull());
}

void ImagePanelTest::hugePictures_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("thumbnail");

    // 12,000 × 12,000 pixels: built whole either would take 137 MiB, over what Qt's readers allow.
    QImage grey(12000, 12000, QImage::Format_Grayscale8);
    grey.fill(Qt::darkGray);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(grey.save(&buffer, "JPEG"));
    // Releases the uncompressed picture, as only the JPEG bytes are needed from here on.
    grey = QImage();
    // The JPEG reader decodes straight to the thumbnail's size; the PNG reader builds the image.
    QTest::newRow("jpeg") << jpeg << true;
    QTest::newRow("png") << blackPng(12000, 12000) << false;
}

void ImagePanelTest::hugePictures()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, thumbnail);
    // The file itself is small, unlike those in largePicturesAreNotHeld; it is the decoded picture
    // that is big.
    QVERIFY(bytes.size() < 8 * 1024 * 1024);
    // Confirms what the test rests on: Qt refuses to build this picture whole under its usual
    // limit.
    QVERIFY(QImage::fromData(bytes).isNull());
    // The entry is called huge.png for the JPEG row as well, so the thumbnail has to come from the
    // content and not from the suffix.
    QVERIFY(TestSupport::writeFile(folder + "/huge.odt",
                                   TestSupport::odtWithPictures("Huge", {{"Pictures/huge.png", bytes}})));
    const qint64 versionId = project->addDocument(folder + "/huge.odt");
    QVERIFY(versionId > 0);
    qint64 hugeId = -1;
    for (const auto& document : project->documents()) {
        if (document.latestVersionId == versionId)
            hugeId = document.id;
    }

    {
        TestSupport::PeakGrowth memory;
        panel->setContext(project.get(), hugeId, "de");
        // 60 MiB is less than half of the 137 MiB a whole picture takes, so decoding it in full
        // would be noticed.
        if (memory.available())
            QVERIFY2(memory.growth() < 60.0, qPrintable(QString("peak grew by %1 MiB").arg(memory.growth())));
    }
    QCOMPARE(panel->table()->rowCount(), 1);
    const QString size = QLocale().formattedDataSize(bytes.size(), 2, QLocale::DataSizeIecFormat);
    const QIcon icon = panel->table()->item(0, 0)->icon();
    DialogDriver driver;
    if (thumbnail) {
        QVERIFY(!icon.isNull());
        // The original is square, so its thumbnail fills the full 160 × 160.
        QCOMPARE(icon.availableSizes().value(0), QSize(160, 160));
        QCOMPARE(detailsText(*panel, 0),
                 QString("<b>huge.png</b><br>Used in: content<br>12000 × 12000 px, %1").arg(size));
        // Its aspect ratio is known: a wide replacement asks first.
        driver.pushMessageBox(QMessageBox::No);
        // 80 / 40 = 2 against 12000 / 12000 = 1 is far outside the 3 % limit. The question is
        // answered with No, so the call returns false.
        QVERIFY(!panel->replaceWithFile(0, writeImage("wide.png", imageBytes(QSize(80, 40), Qt::blue)), true));
        QVERIFY(driver.waitDone());
        QCOMPARE(driver.texts.value(0), kAspectQuestion.arg(80).arg(40).arg(12000).arg(12000));
        // Emptied so that the comparison at the end sees just the message from the full view.
        driver.texts.clear();
    } else {
        // Without a decoded picture the row falls back to text, but it is still listed with its
        // size in the file.
        QVERIFY(icon.isNull());
        QCOMPARE(panel->table()->item(0, 0)->text(), QString("(no preview)"));
        QCOMPARE(detailsText(*panel, 0),
                 QString("<b>huge.png</b><br>Used in: content<br>too large to show, %1").arg(size));
    }

    // Shown whole it would be built whole: it is refused as too large.
    driver.pushMessageBox();
    // Holds for both rows: a thumbnail in the table does not mean that the picture can be shown
    // whole.
    panel->showFull(0, 0);
    QVERIFY(driver.waitDone());
    QCOMPARE(driver.texts, QStringList{"This image is too large to show."});
}

MARLOVEX_TEST_MAIN(ImagePanelTest)
#include "tst_imagepanel.moc"

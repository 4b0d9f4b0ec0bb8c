/*
 * Runs picture replacement through real project files: a test imports a small ODT, DOCX or text
 * file, stores replacement pictures for a language, and checks what listing, visiting, streaming
 * or exporting gives back. A replacement is found by document, language and the SHA-1 of the
 * original picture's bytes, so the tests either compute that hash themselves or take it from a
 * listing. The import helpers write their files into the folder that init() sets, and the project
 * is rebuilt for each test, which is why row counts can be checked without a filter. Pictures made
 * in memory serve most tests, while the export test uses fixture files and the memory test uses
 * pictures far larger than its limit.
 */
#include "ImageFixtures.h"
#include "MemoryUse.h"
#include "Project.h"
#include "TestSupport.h"
#include "ZipArchive.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QtTest>

using namespace Marlovex;
using TestSupport::imageBytes;
using TestSupport::odtWithPictures;

namespace {

// Gives lower-case hex, the form that origHash is compared with. The same text is the key for
// setImageReplacement() and clearImageReplacement().
QString sha1(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha1).toHex());
}

// A missing entry gives a null string. On that a contains() check fails but a negated one passes,
// so the export test first asserts that the new name is present and then that the old one is gone.
QString entryText(const QList<ZipEntry>& entries, const QString& name)
{
    const int index = ZipArchive::indexOf(entries, name);
    return index < 0 ? QString() : QString::fromUtf8(entries.at(index).data);
}

} // namespace

// Qt Test runs the private slots as tests and pairs a slot with the one of the same name ending in
// _data. The column names and types set there must match the QFETCH lines, or the test aborts.
class ProjectImagesTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test and again before each data row, so no row sees what an earlier one
    // stored. cleanup() follows in the same rhythm.
    void init();
    void cleanup();

    void documentsWithoutImages_data();
    void documentsWithoutImages();
    void emptyLanguageListsNoReplacements();
    void identicalBytesShareOneReplacement();
    void replacementFollowsOriginalBytes();
    void replacementsArePerLanguage();
    void storedNameAndSuffix_data();
    void storedNameAndSuffix();
    void secondStoreOverwrites();
    void refusesEmptyBytesOrLanguage();
    void clearingMissingReplacementSucceeds();
    void exportPutsReplacementIntoPackage_data();
    void exportPutsReplacementIntoPackage();
    void visitingHandsOverOneImageAtATime();
    void streamsAnOriginal();
    void largePicturesAreNotHeld();

private:
    // Imports the bytes as a file of that name; returns the document id.
    qint64 addDocument(const QString& fileName, const QByteArray& bytes);
    // Returns the id of the new version, unlike addDocument(), which returns the id of the
    // document. Both give -1 on failure.
    qint64 addVersion(qint64 documentId, const QString& fileName, const QByteArray& bytes);

    // Open only between init() and cleanup().
    std::unique_ptr<Project> project;
    QString folder;
    // Red and blue have the same size but different content, so their hashes differ and one can
    // stand as the replacement of the other.
    const QByteArray red = imageBytes(QSize(40, 20), Qt::red);
    const QByteArray blue = imageBytes(QSize(40, 20), Qt::blue);
};

void ProjectImagesTest::init()
{
    // The folder comes first, because the project file is created inside it and the helpers later
    // write their input files there.
    folder = TestSupport::tempFolder();
    QString error;
    project = Project::create(folder + "/images.marlovex", "Images", "en", &error);
    // When this check fails, Qt Test skips the test function, so the tests can use the project
    // without testing the pointer.
    QVERIFY2(project, qPrintable(error));
}

void ProjectImagesTest::cleanup()
{
    project.reset();
}

// The project reports the id of the new version, while the tests need the document. A document
// just imported has that version as its latest, so a search over the documents finds it.
qint64 ProjectImagesTest::addDocument(const QString& fileName, const QByteArray& bytes)
{
    const QString path = folder + "/" + fileName;
    if (!TestSupport::writeFile(path, bytes))
        return -1;
    QString error;
    const qint64 versionId = project->addDocument(path, &error);
    // Only logs, because QVERIFY contains a plain return and cannot be used in a function with a
    // result. The test fails later, at the caller's check of the id.
    if (versionId < 0)
        qWarning() << "import failed:" << error;
    for (const DocumentInfo& document : project->documents()) {
        if (document.latestVersionId == versionId)
            return document.id;
    }
    return -1;
}

qint64 ProjectImagesTest::addVersion(qint64 documentId, const QString& fileName, const QByteArray& bytes)
{
    const QString path = folder + "/" + fileName;
    if (!TestSupport::writeFile(path, bytes))
        return -1;
    QString error;
    const qint64 versionId = project->addVersion(documentId, path, QString(), &error);
    if (versionId < 0)
        qWarning() << "import failed:" << error;
    return versionId;
}

void ProjectImagesTest::documentsWithoutImages_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("bytes");
    // Empty keeps the format that the import stored; any other value is written over it before the
    // listing.
    QTest::addColumn<QString>("storedFormat");

    QTest::newRow("plain text") << "notes.txt" << QByteArray("Hello\nWorld\n") << QString();
    QTest::newRow("package without images") << "plain.odt" << odtWithPictures("Hello", {}) << QString();
    // This package does hold a picture, so an empty listing can only come from the unknown format
    // id.
    QTest::newRow("unknown format id") << "pic.odt" << odtWithPictures("Hello", {{"Pictures/a.png", red}})
                                       << "nosuchformat";
}

void ProjectImagesTest::documentsWithoutImages()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, storedFormat);

    const qint64 documentId = addDocument(fileName, bytes);
    QVERIFY(documentId > 0);
    // The format is changed in the database after the import, since the import itself needs a file
    // type that it knows.
    if (!storedFormat.isEmpty())
        QVERIFY(project->run("UPDATE documents SET format=? WHERE id=?", {storedFormat, documentId}));
    QVERIFY(project->documentImages(documentId, "de").isEmpty());
    // The project holds a single document, so its id plus 100 belongs to none. An unknown document
    // gives an empty list, just like one without pictures.
    QVERIFY(project->documentImages(documentId + 100, "de").isEmpty());
}

void ProjectImagesTest::emptyLanguageListsNoReplacements()
{
    const qint64 documentId = addDocument("pic.odt", odtWithPictures("Hello", {{"Pictures/a.png", red}}));
    QVERIFY(documentId > 0);
    // A German replacement is stored first, so the checks below show that it is left out of the
    // listing and not merely absent.
    QVERIFY(project->setImageReplacement(documentId, "de", sha1(red), "new.png", blue));

    const QList<DocumentImage> images = project->documentImages(documentId, QString());
    QCOMPARE(images.size(), 1);
    QCOMPARE(images[0].path, QString("Pictures/a.png"));
    // The part is named without its suffix: content here, and document for the Word file in
    // largePicturesAreNotHeld().
    QCOMPARE(images[0].usedIn, QString("content"));
    QCOMPARE(images[0].data, red);
    QCOMPARE(images[0].size, qint64(red.size()));
    QCOMPARE(images[0].origHash, sha1(red));
    QVERIFY(!images[0].replaced);
    QVERIFY(images[0].replacementData.isEmpty());
    QVERIFY(images[0].replacementName.isEmpty());
    QVERIFY(!images[0].updatedAt.isValid());
}

void ProjectImagesTest::identicalBytesShareOneReplacement()
{
    // The first two pictures hold the same bytes under different paths, and the third differs. The
    // hashes must show exactly that.
    const qint64 documentId = addDocument(
        "twins.odt", odtWithPictures("Hello", {{"Pictures/a.png", red}, {"Pictures/b.png", red},
                                               {"Pictures/c.png", blue}}));
    QVERIFY(documentId > 0);
    QList<DocumentImage> images = project->documentImages(documentId, "de");
    QCOMPARE(images.size(), 3);
    QCOMPARE(images[0].origHash, images[1].origHash);
    QVERIFY(images[0].origHash != images[2].origHash);

    const QByteArray green = imageBytes(QSize(40, 20), Qt::green);
    // Stored once, under the hash taken from the second picture. The first must receive it too,
    // because the lookup goes by hash and not by path.
    QVERIFY(project->setImageReplacement(documentId, "de", images[1].origHash, "green.png", green));
    images = project->documentImages(documentId, "de");
    QCOMPARE(images.size(), 3);
    QStringList paths;
    for (const DocumentImage& image : images)
        paths << image.path;
    // Shared bytes do not merge the entries: three paths stay listed, in the same order, although
    // two of them have one replacement in common.
    QCOMPARE(paths, QStringList({"Pictures/a.png", "Pictures/b.png", "Pictures/c.png"}));
    for (int i = 0; i < 2; ++i) {
        QVERIFY(images[i].replaced);
        QCOMPARE(images[i].replacementData, green);
        QCOMPARE(images[i].replacementName, QString("green.png"));
        QVERIFY(images[i].updatedAt.isValid());
        // A UTC value would fail here even if it named the same moment.
        QCOMPARE(images[i].updatedAt.timeSpec(), Qt::LocalTime);
        QVERIFY(!images[i].author.isEmpty());
    }
    QVERIFY(!images[2].replaced);
}

void ProjectImagesTest::replacementFollowsOriginalBytes()
{
    const qint64 documentId = addDocument("doc.odt", odtWithPictures("First", {{"Pictures/a.png", red}}));
    QVERIFY(documentId > 0);
    const QByteArray green = imageBytes(QSize(40, 20), Qt::green);
    QVERIFY(project->setImageReplacement(documentId, "de", sha1(red), "green.png", green));

    // Same picture bytes under another name and with other text: the replacement still applies.
    QVERIFY(addVersion(documentId, "doc2.odt", odtWithPictures("Second", {{"Pictures/renamed.png", red}})) > 0);
    // The listing shows the latest version, hence the new path. The replacement is still found
    // because sha1(red) has not changed.
    QList<DocumentImage> images = project->documentImages(documentId, "de");
    QCOMPARE(images.size(), 1);
    QCOMPARE(images[0].path, QString("Pictures/renamed.png"));
    QVERIFY(images[0].replaced);
    QCOMPARE(images[0].replacementData, green);

    // Changed picture bytes: not listed as replaced, but the row stays stored.
    QVERIFY(addVersion(documentId, "doc3.odt", odtWithPictures("Third", {{"Pictures/renamed.png", blue}})) > 0);
    images = project->documentImages(documentId, "de");
    QCOMPARE(images.size(), 1);
    QVERIFY(!images[0].replaced);
    // Counted in the table itself, because the listing goes by the pictures of the latest version
    // and cannot show a row whose original is no longer there.
    QCOMPARE(project->scalar("SELECT COUNT(*) FROM image_translations WHERE doc_id=?", {documentId}).toInt(), 1);
}

void ProjectImagesTest::replacementsArePerLanguage()
{
    const qint64 documentId = addDocument("doc.odt", odtWithPictures("Hello", {{"Pictures/a.png", red}}));
    QVERIFY(documentId > 0);
    QVERIFY(project->setImageReplacement(documentId, "de", sha1(red), "de.png", blue));
    const QByteArray green = imageBytes(QSize(40, 20), Qt::green);
    QVERIFY(project->setImageReplacement(documentId, "fr", sha1(red), "fr.png", green));

    // value(0) on an empty list gives a default-constructed image, so an empty listing ends in a
    // failed comparison instead of an assertion inside Qt.
    QCOMPARE(project->documentImages(documentId, "de").value(0).replacementData, blue);
    QCOMPARE(project->documentImages(documentId, "fr").value(0).replacementData, green);
    QVERIFY(!project->documentImages(documentId, "it").value(0).replaced);

    // Both languages use the same document and the same hash. Clearing must therefore go by
    // language as well, or the French picture would vanish with the German one.
    QVERIFY(project->clearImageReplacement(documentId, "de", sha1(red)));
    QVERIFY(!project->documentImages(documentId, "de").value(0).replaced);
    QVERIFY(project->documentImages(documentId, "fr").value(0).replaced);
}

// The suffix is the lower-cased text after the last dot, or empty without a dot, while the name is
// kept exactly as given. So "my.diagram.v2.jpeg" gives "jpeg", and "diagram.PNG" gives "png" but
// keeps its capitals in the name.
void ProjectImagesTest::storedNameAndSuffix_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("ext");

    QTest::newRow("upper-case suffix") << "diagram.PNG" << "png";
    QTest::newRow("no dot") << "diagram" << "";
    QTest::newRow("several dots") << "my.diagram.v2.jpeg" << "jpeg";
}

void ProjectImagesTest::storedNameAndSuffix()
{
    QFETCH(QString, fileName);
    QFETCH(QString, ext);

    const qint64 documentId = addDocument("doc.odt", odtWithPictures("Hello", {{"Pictures/a.png", red}}));
    QVERIFY(documentId > 0);
    // The bytes are the same in all rows, so a different suffix can only come from the file name.
    QVERIFY(project->setImageReplacement(documentId, "de", sha1(red), fileName, blue));
    const DocumentImage image = project->documentImages(documentId, "de").value(0);
    QCOMPARE(image.replacementName, fileName);
    QCOMPARE(image.replacementExt, ext);
}

void ProjectImagesTest::secondStoreOverwrites()
{
    const qint64 documentId = addDocument("doc.odt", odtWithPictures("Hello", {{"Pictures/a.png", red}}));
    QVERIFY(documentId > 0);
    QVERIFY(project->setImageReplacement(documentId, "de", sha1(red), "first.png", blue));
    // Name, suffix and bytes all differ from the first store, so a field left over from it would
    // show up below.
    const QByteArray photo = imageBytes(QSize(40, 20), Qt::green, "JPEG");
    QVERIFY(project->setImageReplacement(documentId, "de", sha1(red), "second.jpg", photo));

    const DocumentImage image = project->documentImages(documentId, "de").value(0);
    QCOMPARE(image.replacementName, QString("second.jpg"));
    QCOMPARE(image.replacementExt, QString("jpg"));
    QCOMPARE(image.replacementData, photo);
    // One row means that the second store replaced the first, as document, language and hash are
    // the same.
    QCOMPARE(project->scalar("SELECT COUNT(*) FROM image_translations").toInt(), 1);
}

void ProjectImagesTest::refusesEmptyBytesOrLanguage()
{
    const qint64 documentId = addDocument("doc.odt", odtWithPictures("Hello", {{"Pictures/a.png", red}}));
    QVERIFY(documentId > 0);
    // Each of the two calls breaks one rule and is otherwise valid, so neither refusal can hide
    // the other.
    QVERIFY(!project->setImageReplacement(documentId, "de", sha1(red), "empty.png", QByteArray()));
    QVERIFY(!project->setImageReplacement(documentId, QString(), sha1(red), "blue.png", blue));
    QCOMPARE(project->scalar("SELECT COUNT(*) FROM image_translations").toInt(), 0);
}

void ProjectImagesTest::clearingMissingReplacementSucceeds()
{
    const qint64 documentId = addDocument("doc.odt", odtWithPictures("Hello", {{"Pictures/a.png", red}}));
    QVERIFY(documentId > 0);
    // Nothing was stored, and clearing still reports success: what counts is that no replacement
    // is there afterwards.
    QVERIFY(project->clearImageReplacement(documentId, "de", sha1(red)));
    QVERIFY(!project->documentImages(documentId, "de").value(0).replaced);
}

void ProjectImagesTest::exportPutsReplacementIntoPackage_data()
{
    QTest::addColumn<QString>("fixture");
    // The part that points at the picture. In a Word package this is the relationships file and
    // not the document itself, while OpenDocument refers to the picture straight from content.xml.
    QTest::addColumn<QString>("referencingPart");
    QTest::addColumn<QString>("typesPart");

    QTest::newRow("word") << "report.docx" << "word/_rels/document.xml.rels" << "[Content_Types].xml";
    QTest::newRow("opendocument") << "odt-basic.odt" << "content.xml" << "META-INF/manifest.xml";
}

void ProjectImagesTest::exportPutsReplacementIntoPackage()
{
    QFETCH(QString, fixture);
    QFETCH(QString, referencingPart);
    QFETCH(QString, typesPart);

    const QByteArray original = TestSupport::readFile(QStringLiteral(MARLOVEX_SOURCE_DIR "/tests/formats/data/") + fixture);
    QVERIFY(!original.isEmpty());
    const qint64 documentId = addDocument(fixture, original);
    QVERIFY(documentId > 0);
    QVERIFY(project->addTarget(documentId, "de"));
    const QList<DocumentImage> images = project->documentImages(documentId, "de");
    QVERIFY(!images.isEmpty());
    const QString oldName = images[0].path;
    // The original has to be a PNG. The JPEG stored below then forces a new entry name, and with
    // it new references and a new type declaration.
    QVERIFY(oldName.endsWith(".png"));

    const QByteArray photo = imageBytes(QSize(64, 32), Qt::darkGreen, "JPEG");
    QVERIFY(!photo.isEmpty());
    // The suffix is given in capitals, and the exported entry is expected to end in lower-case
    // ".jpg".
    QVERIFY(project->setImageReplacement(documentId, "de", images[0].origHash, "photo.JPG", photo));

    const QString out = folder + "/exported." + QFileInfo(fixture).suffix();
    QString error;
    QVERIFY2(project->exportDocument(documentId, "de", out, &error), qPrintable(error));

    QList<ZipEntry> entries;
    QVERIFY(ZipArchive::read(TestSupport::readFile(out), &entries, &error));
    // The old picture must be gone from the package, not left beside the new one.
    QCOMPARE(ZipArchive::indexOf(entries, oldName), -1);
    QString newName;
    // The export chooses the entry name, so the new picture is found by its bytes. If it is not
    // there, the name stays empty and the suffix check fails.
    for (const ZipEntry& entry : entries) {
        if (entry.data == photo)
            newName = entry.name;
    }
    QVERIFY2(newName.endsWith(".jpg"), qPrintable(newName));

    // Only the part after the last slash is compared, because Word relationships give paths
    // relative to the word folder while entry names start at the package root. A name without a
    // slash stays whole, since lastIndexOf() gives -1 and mid() then starts at 0.
    const QString oldFile = oldName.mid(oldName.lastIndexOf('/') + 1);
    const QString newFile = newName.mid(newName.lastIndexOf('/') + 1);
    const QString references = entryText(entries, referencingPart);
    QVERIFY(references.contains(newFile));
    QVERIFY(!references.contains(oldFile));
    const QString types = entryText(entries, typesPart);
    if (typesPart == "META-INF/manifest.xml") {
        QVERIFY(types.contains(QString("manifest:full-path=\"%1\" manifest:media-type=\"image/jpeg\"").arg(newName)));
        // The quotes make this match a whole attribute value, so a longer path that contains the
        // old one does not count.
        QVERIFY(!types.contains("\"" + oldName + "\""));
    } else {
        // The fixture declares only png and jpeg: the new suffix needs its own declaration.
        QVERIFY(types.contains("Extension=\"jpg\" ContentType=\"image/jpeg\"", Qt::CaseInsensitive)
                || types.contains(QString("PartName=\"/%1\" ContentType=\"image/jpeg\"").arg(newName)));
    }
}

void ProjectImagesTest::visitingHandsOverOneImageAtATime()
{
    const qint64 documentId = addDocument(
        "doc.odt",
        odtWithPictures("Hello", {{"Pictures/a.png", red}, {"Pictures/b.png", blue}, {"Pictures/c.png", red}}));
    QVERIFY(documentId > 0);
    // Only the middle picture gets a replacement, so a flag or data shifted by one entry would be
    // noticed.
    QVERIFY(project->setImageReplacement(documentId, "de", sha1(blue), "new.png", red));
    const QList<DocumentImage> expected = project->documentImages(documentId, "de");
    QCOMPARE(expected.size(), 3);

    QList<DocumentImage> seen;
    const QList<DocumentImage> listed =
        project->visitDocumentImages(documentId, "de", [&seen](const DocumentImage& image) { seen.append(image); });
    QCOMPARE(seen.size(), 3);
    QCOMPARE(listed.size(), 3);
    for (int i = 0; i < 3; ++i) {
        // The visited image and the listed one are both held against documentImages(). They must
        // agree in everything but the picture bytes.
        for (const DocumentImage* image : {&seen.at(i), &listed.at(i)}) {
            QCOMPARE(image->path, expected[i].path);
            QCOMPARE(image->usedIn, expected[i].usedIn);
            QCOMPARE(image->origHash, expected[i].origHash);
            // Compared with the length of the expected bytes, because a listed image must report
            // the right size even though its own data is empty.
            QCOMPARE(image->size, qint64(expected[i].data.size()));
            QCOMPARE(image->replaced, expected[i].replaced);
            QCOMPARE(image->replacementData, expected[i].replacementData);
            QCOMPARE(image->replacementName, expected[i].replacementName);
        }
        // The visit has the bytes; the list keeps none.
        QCOMPARE(seen[i].data, expected[i].data);
        QVERIFY(listed[i].data.isEmpty());
    }
    // The loop only proves that the three results agree with each other. This anchors them to the
    // picture that was imported.
    QCOMPARE(expected[1].data, blue);
    QVERIFY(expected[1].replaced);

    // Without images nothing is visited.
    const qint64 plainId = addDocument("plain.txt", "Hello\n");
    QVERIFY(plainId > 0);
    int visited = 0;
    QVERIFY(project->visitDocumentImages(plainId, "de", [&visited](const DocumentImage&) { ++visited; }).isEmpty());
    QCOMPARE(visited, 0);
}

void ProjectImagesTest::streamsAnOriginal()
{
    const qint64 documentId = addDocument("doc.odt", odtWithPictures("Hello", {{"Pictures/a.png", red}}));
    QVERIFY(documentId > 0);
    QByteArray streamed;
    // A QByteArrayView does not own its bytes, so the callback appends them to a buffer of its
    // own.
    QVERIFY(project->streamDocumentImage(documentId, "Pictures/a.png",
                                         [&streamed](QByteArrayView chunk) { streamed += chunk; }));
    QCOMPARE(streamed, red);
    // An unknown path, an unknown document and a document without pictures each give false. These
    // calls have nothing to hand over, so they pass an empty callback.
    QVERIFY(!project->streamDocumentImage(documentId, "Pictures/gone.png", {}));
    QVERIFY(!project->streamDocumentImage(documentId + 100, "Pictures/a.png", {}));
    const qint64 plainId = addDocument("plain.txt", "Hello\n");
    QVERIFY(!project->streamDocumentImage(plainId, "Pictures/a.png", {}));
}

void ProjectImagesTest::largePicturesAreNotHeld()
{
    // Three pictures of 250 MiB of zeros (about 750 KB on disk): listing them holds none of them.
    const qint64 size = qint64(250) * 1024 * 1024;
    const QString path = folder + "/pictures.docx";
    // Written straight to disk and imported through the project, because addDocument() of this
    // class would need the whole file in memory.
    QVERIFY(TestSupport::writeZeroPicturesDocx(path, 3, size));
    QString error;
    QVERIFY2(project->addDocument(path, &error) > 0, qPrintable(error));
    const qint64 documentId = project->documents().value(0).id;
    const QString zeros = TestSupport::zerosSha1(size);
    QVERIFY(project->setImageReplacement(documentId, "de", zeros, "small.png", red));

    TestSupport::PeakGrowth memory;
    const QList<DocumentImage> images = project->documentImages(documentId, "de");
    // Read right after the listing, so the comparisons below do not count towards it.
    const double growth = memory.growth();
    // Holding a single picture would add 250 MiB, so a limit of 100 MiB catches even one. Where
    // the peak cannot be measured, only this limit is skipped.
    if (memory.available())
        QVERIFY2(growth < 100.0, qPrintable(QString("peak grew by %1 MiB").arg(growth)));
    QCOMPARE(images.size(), 3);
    for (int i = 0; i < images.size(); ++i) {
        QCOMPARE(images[i].path, QString("word/media/image%1.png").arg(i + 1));
        QCOMPARE(images[i].usedIn, QString("document"));
        // Small pictures come with their bytes in a listing, but these do not. A caller has to
        // take the length from size and fetch the content with streamDocumentImage().
        QVERIFY(images[i].data.isEmpty());
        QCOMPARE(images[i].size, size);
        QCOMPARE(images[i].origHash, zeros);
        // The three pictures are all zeros of the same length and share one hash, so the single
        // stored replacement applies to each of them.
        QVERIFY(images[i].replaced);
        QCOMPARE(images[i].replacementData, red);
    }

    // Visited, each comes without its bytes; streamed, its bytes go by in chunks.
    {
        TestSupport::PeakGrowth visiting;
        int visited = 0;
        const QList<DocumentImage> listed =
            project->visitDocumentImages(documentId, "de", [&](const DocumentImage& image) {
                ++visited;
                // A failed check in the lambda returns from the lambda only. The failure is
                // recorded, and the visit goes on.
                QVERIFY(image.data.isEmpty());
                QCOMPARE(image.size, size);
                QCOMPARE(image.origHash, zeros);
            });
        QCOMPARE(visited, 3);
        QCOMPARE(listed.size(), 3);
        // Hashing chunk by chunk proves that the content is complete without collecting 250 MiB,
        // which would break the limit checked below.
        QCryptographicHash hash(QCryptographicHash::Sha1);
        qint64 streamed = 0;
        QVERIFY(project->streamDocumentImage(documentId, "word/media/image2.png", [&](QByteArrayView chunk) {
            hash.addData(chunk);
            streamed += chunk.size();
        }));
        QCOMPARE(streamed, size);
        QCOMPARE(QString::fromLatin1(hash.result().toHex()), zeros);
        if (visiting.available())
            QVERIFY2(visiting.growth() < 100.0, qPrintable(QString("peak grew by %1 MiB").arg(visiting.growth())));
    }
}

MARLOVEX_TEST_MAIN(ProjectImagesTest)
#include "tst_projectimages.moc"

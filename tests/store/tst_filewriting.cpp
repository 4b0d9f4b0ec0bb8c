/*
 * Checks that writing a file either replaces the target as a whole or leaves the older file
 * untouched and gives a reason. Both forms of writeFileAtomically are covered: one takes finished
 * bytes, the other a source function that passes its chunks to a sink. A limit on file size plays
 * the full disk, set in an inner block around the write. The failure tests first put an older file
 * in place, then compare its content and the folder listing.
 */
#include "FileSizeLimit.h"
#include "FileWriting.h"
#include "TestSupport.h"

#include <QDir>
#include <QtTest>

#include <cerrno>

using namespace Marlovex;

class TestFileWriting : public QObject
{
    Q_OBJECT

private slots:
    void fullDiskSaysWhy_data();
    void fullDiskSaysWhy();
    void chunksAreWrittenInOrder();
    void failedSourceKeepsTheFile();
    void fullDiskWhileStreaming();
};

void TestFileWriting::fullDiskSaysWhy_data()
{
    QTest::addColumn<int>("room");
    QTest::addColumn<int>("size");
    // Qt keeps a write below its 16 KiB buffer until the flush; a larger one goes straight out,
    // and one that fits only in part is cut short without a reason of its own.
    QTest::newRow("no room, small file") << 0 << 100;
    QTest::newRow("no room, large file") << 0 << 100000;
    // All 100 bytes fit into the buffer, so the shortage shows only at the flush, after 50 bytes.
    QTest::newRow("room for part of a small file") << 50 << 100;
    // Larger than the buffer: the direct write can place 40000 bytes and has to report the 60000
    // left over.
    QTest::newRow("room for part of a large file") << 40000 << 100000;
    QTest::newRow("room for all but the last byte") << 99999 << 100000;
}

void TestFileWriting::fullDiskSaysWhy()
{
    QFETCH(int, room);
    QFETCH(int, size);
    const QString folder = TestSupport::tempFolder();
    const QString path = folder + "/out.bin";
    const QByteArray kept("an older file that must stay");
    QVERIFY(TestSupport::writeFile(path, kept));

    // Starts as true, so the check below passes only if the write really ran and returned false.
    bool written = true;
    QString error;
    {
        LIMIT_FILE_SIZE_IF(true, rlim_t(room))
        written = writeFileAtomically(path, QByteArray(size, 'x'), &error);
    }
    QVERIFY(!written);
    // The system's own reason, as for any other failed write.
    QCOMPARE(error, qt_error_string(EFBIG));
    QCOMPARE(TestSupport::readFile(path), kept);
    // Hidden files are listed too, so a temporary file left beside the target would show up as a
    // second entry.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("out.bin")});
}

void TestFileWriting::chunksAreWrittenInOrder()
{
    const QString path = TestSupport::tempFolder() + "/out.bin";
    QVERIFY(TestSupport::writeFile(path, "older"));
    QString error;
    QVERIFY2(writeFileAtomically(
                 path,
                 [](const std::function<void(QByteArrayView)>& sink) {
                     sink("first ");
                     // An empty chunk in the middle must neither end the stream nor add bytes.
                     sink(QByteArrayView());
                     // Larger than the buffer, between two small chunks: it must not overtake the
                     // buffered "first ".
                     sink(QByteArray(100000, 'x'));
                     sink(" last");
                     return true;
                 },
                 QStringLiteral("unused"), &error),
             qPrintable(error));
    QCOMPARE(TestSupport::readFile(path), "first " + QByteArray(100000, 'x') + " last");
}

void TestFileWriting::failedSourceKeepsTheFile()
{
    const QString folder = TestSupport::tempFolder();
    const QString path = folder + "/out.bin";
    const QByteArray kept("an older file that must stay");
    QVERIFY(TestSupport::writeFile(path, kept));
    QString error;
    QVERIFY(!writeFileAtomically(
        path,
        [](const std::function<void(QByteArrayView)>& sink) {
            // 50000 bytes exceed the buffer, so data is already on its way out when the source
            // gives up.
            sink(QByteArray(50000, 'x'));
            return false;
        },
        QStringLiteral("The bytes cannot be read."), &error));
    QCOMPARE(error, QStringLiteral("The bytes cannot be read."));
    QCOMPARE(TestSupport::readFile(path), kept);
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("out.bin")});
}

void TestFileWriting::fullDiskWhileStreaming()
{
    const QString folder = TestSupport::tempFolder();
    const QString path = folder + "/out.bin";
    const QByteArray kept("an older file that must stay");
    QVERIFY(TestSupport::writeFile(path, kept));
    bool written = true;
    int chunks = 0;
    QString error;
    {
        LIMIT_FILE_SIZE_IF(true, rlim_t(40000))
        written = writeFileAtomically(
            path,
            [&chunks](const std::function<void(QByteArrayView)>& sink) {
                // The sink returns nothing, so the source cannot notice the failure. The limit is
                // used up after four chunks of 10000, yet all ten are handed over and the source
                // reports success; the writer itself has to remember the failed write.
                for (int i = 0; i < 10; ++i, ++chunks)
                    sink(QByteArray(10000, 'x'));
                return true;
            },
            QStringLiteral("unused"), &error);
    }
    QVERIFY(!written);
    QCOMPARE(chunks, 10);
    QCOMPARE(error, qt_error_string(EFBIG));
    QCOMPARE(TestSupport::readFile(path), kept);
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("out.bin")});
}

MARLOVEX_TEST_MAIN(TestFileWriting)

#include "tst_filewriting.moc"

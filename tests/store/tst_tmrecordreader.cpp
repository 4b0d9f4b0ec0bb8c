/*
 * Checks a reader that is given a translation memory's file name against the same query put to the
 * TranslationMemory object. The data rows vary languages, search text and limit but carry no
 * expected records, since the memory's own answer is the expectation. The test fills the file,
 * starts the reader, lets readToEnd() gather what take() yields, and then compares records, total
 * and language pairs.
 */
#include "TmRecordReader.h"

#include "SideConnection.h"
#include "TestSupport.h"
#include "TranslationMemory.h"

#include <QtTest>

#include <atomic>

using Marlovex::TmRecord;
using Marlovex::TmRecordQuery;
using Marlovex::TmRecordReader;
using Marlovex::TranslationMemory;

namespace {

// Takes what the reader hands over until its read has ended.
bool readToEnd(TmRecordReader& reader, TmRecordReader::Progress* all)
{
    return QTest::qWaitFor([&] {
        TmRecordReader::Progress progress = reader.take();
        // One take() may hold just part of the records, so they are added up; the caller has to
        // pass in an empty Progress.
        all->records += progress.records;
        if (progress.finished) {
            // The last Progress replaces the collected one because its status, total and pairs are
            // the ones to keep, but first it gets the whole list in place of its own part.
            progress.records = all->records;
            *all = progress;
        }
        return progress.finished;
    });
}

QStringList describe(const QList<TmRecord>& records)
{
    QStringList lines;
    // The texts go into one arg() call, which does not look for place markers in what it inserts,
    // so a stored percent sign stays as it is.
    for (const TmRecord& record : records)
        lines << QStringLiteral("%1 %2>%3 [%4] [%5] %6")
                     .arg(record.id)
                     .arg(record.srcLang, record.tgtLang, record.source, record.target,
                          record.updatedAt.toString(Qt::ISODateWithMs));
    return lines;
}

} // namespace

// The reader's own connection hands over what the memory's connection reads.
class TestTmRecordReader : public QObject
{
    Q_OBJECT

private slots:
    void handsOverWhatTheMemoryReads_data();
    void handsOverWhatTheMemoryReads();
};

void TestTmRecordReader::handsOverWhatTheMemoryReads_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<int>("limit");
    QTest::newRow("everything") << "" << "" << "" << 5000;
    QTest::newRow("one pair") << "en" << "de" << "" << 5000;
    QTest::newRow("one source language") << "en" << "" << "" << 5000;
    // Read as a wildcard, the percent sign would also let in "100 items".
    QTest::newRow("search, wildcards literal") << "" << "" << "100%" << 5000;
    QTest::newRow("search in targets") << "en" << "de" << "haus" << 5000;
    // Three of six records: which ones come back depends on the order, including that among equal
    // times.
    QTest::newRow("limited") << "" << "" << "" << 3;
    QTest::newRow("nothing") << "" << "" << "" << 0;
}

void TestTmRecordReader::handsOverWhatTheMemoryReads()
{
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(QString, filter);
    QFETCH(int, limit);
    const QString path = TestSupport::tempFolder() + QStringLiteral("/global_tm.sqlite");
    auto memory = TranslationMemory::open(path);
    QVERIFY(memory);
    QVERIFY(memory->upsert("en", "de", "house", "Haus"));
    QVERIFY(memory->upsert("en", "de", "100% sure", "Ärger \U0001F600"));
    QVERIFY(memory->upsert("en", "de", "100 items", "Dinge"));
    QVERIFY(memory->upsert("en", "fr", "house", "maison"));
    QVERIFY(memory->upsert("de", "en", "Rathaus", "town hall"));
    QVERIFY(memory->upsert("en", "de", "tie", "Gleichstand"));
    {
        // Times out of id order, some of them equal.
        TestSupport::SideConnection raw(path);
        QVERIFY(raw.run("UPDATE tm SET updated_at='2021-06-01T08:00:00Z' WHERE source IN ('house', 'tie')"));
        QVERIFY(raw.run("UPDATE tm SET updated_at='2019-01-01T00:00:00Z' WHERE source='Rathaus'"));
    }

    // Atomic because the reader may call back from another thread, and declared before the reader
    // so that it is destroyed after it.
    std::atomic<int> notified{0};
    TmRecordReader reader([&notified] { ++notified; });
    TmRecordQuery query;
    query.sourceLanguage = source;
    query.targetLanguage = target;
    query.filter = filter;
    query.limit = limit;
    query.withPairs = true;
    reader.start(memory->fileName(), query);
    TmRecordReader::Progress read;
    QVERIFY(readToEnd(reader, &read));

    QVERIFY2(read.ok, qPrintable(read.error));
    QVERIFY(notified > 0);
    QCOMPARE(describe(read.records), describe(memory->records(source, target, filter, limit)));
    QCOMPARE(read.totalCount, memory->totalCount());
    QVERIFY(read.pairsRead);
    QCOMPARE(read.pairs, memory->languagePairs());
}

MARLOVEX_TEST_MAIN(TestTmRecordReader)
#include "tst_tmrecordreader.moc"

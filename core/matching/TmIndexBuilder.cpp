#include "TmIndexBuilder.h"

#include "BackgroundRelease.h"
#include "TmCandidateIndex.h"

#include <sqlite3.h>

namespace Marlovex {

namespace {

constexpr int kBusyTimeoutMs = 5000;

qint64 dataVersion(sqlite3* db)
{
    sqlite3_stmt* statement = nullptr;
    qint64 version = -1;
    if (sqlite3_prepare_v2(db, "PRAGMA data_version", -1, &statement, nullptr) == SQLITE_OK
        && sqlite3_step(statement) == SQLITE_ROW)
        version = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return version;
}

} // namespace

TmIndexBuilder::TmIndexBuilder(const QString& file, const QString& sourceLanguage, const QString& targetLanguage)
    : file(file)
    , sourceLanguage(sourceLanguage)
    , targetLanguage(targetLanguage)
    , index(std::make_shared<TmCandidateIndex>())
    , worker([this] { run(); })
{
}

TmIndexBuilder::~TmIndexBuilder()
{
    {
        const std::lock_guard<std::mutex> guard(lock);
        stopped = true;
        if (connection)
            sqlite3_interrupt(connection);
    }
    if (worker.joinable())
        worker.join();
    sqlite3_close(connection);
    BackgroundRelease::hand(std::move(index));
}

void TmIndexBuilder::run()
{
    build();
    done.store(true, std::memory_order_release);
}

void TmIndexBuilder::build()
{
    sqlite3* db = nullptr;
    {
        const std::lock_guard<std::mutex> guard(lock);
        if (stopped)
            return;
        if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr)
            != SQLITE_OK) {
            sqlite3_close(db);
            return;
        }
        connection = db;
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // One read transaction: the rows and the data version belong to the same moment.
    if (sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
        return;
    QString error;
    read = TmCandidateIndex::load(db, sourceLanguage, targetLanguage, index.get(), &error);
    readVersion = dataVersion(db);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    if (read) {
        readMaxRowid = index->maxRowid();
        readSourceOrder = index->inSourceOrder();
    }
}

std::shared_ptr<TmCandidateIndex> TmIndexBuilder::take()
{
    std::shared_ptr<TmCandidateIndex> built = takeRead();
    // The connection is idle now: any commit of another connection since the read, this
    // process's included, has changed its data version.
    if (!built || readVersion < 0 || dataVersion(connection) != readVersion)
        return {};
    return built;
}

std::shared_ptr<TmCandidateIndex> TmIndexBuilder::takeRead()
{
    if (worker.joinable())
        worker.join();
    if (!read || !connection)
        return {};
    return index;
}

} // namespace Marlovex

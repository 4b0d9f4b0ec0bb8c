#include "TmIndexBuilder.h"

#include "BackgroundRelease.h"
#include "TmCandidateIndex.h"

#include <sqlite3.h>

#include <chrono>
#include <new>
#include <stdexcept>
#include <system_error>

namespace Marlovex {

namespace {

constexpr int kBusyTimeoutMs = 5000;
constexpr int kBusyPollMs = 10;

} // namespace

TmIndexBuilder::TmIndexBuilder(const QString& file, const QString& sourceLanguage, const QString& targetLanguage)
    : file(file)
    , sourceLanguage(sourceLanguage)
    , targetLanguage(targetLanguage)
{
    // Without a thread (no memory left for its stack or its state, or no threads left) the
    // build simply counts as failed for lack of resources.
    try {
        worker = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        giveUp();
    } catch (const std::bad_alloc&) {
        giveUp();
    }
    if (outOfMemory)
        done.store(true, std::memory_order_release);
}

int TmIndexBuilder::waitForLock(void* self, int attempts)
{
    if (static_cast<TmIndexBuilder*>(self)->stopped.load() || attempts * kBusyPollMs >= kBusyTimeoutMs)
        return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(kBusyPollMs));
    return 1;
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

// Running out of memory is caught here, where the build runs: left to itself it would end the
// program. The helper threads of the read pass their failures on to this one.
void TmIndexBuilder::run()
{
    try {
        build();
    } catch (const std::bad_alloc&) {
        giveUp();
    } catch (const std::length_error&) {
        giveUp();
    } catch (const std::system_error&) {
        giveUp();
    }
    done.store(true, std::memory_order_release);
}

// What the failed build holds goes back at once: the index as far as it came, and the read
// transaction, which would hold back the commits of other connections.
void TmIndexBuilder::giveUp()
{
    outOfMemory = true;
    read = false;
    index.reset();
    if (connection && !sqlite3_get_autocommit(connection))
        sqlite3_exec(connection, "ROLLBACK", nullptr, nullptr, nullptr);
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
    // SQLite's own lock wait does not heed an interrupt: a stop would wait out another program's
    // lock.
    sqlite3_busy_handler(db, &TmIndexBuilder::waitForLock, this);
    // One read transaction: the rows belong to one moment.
    if (sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
        return;
    index = std::make_shared<TmCandidateIndex>();
    QString error;
    read = TmCandidateIndex::load(db, sourceLanguage, targetLanguage, index.get(), &error);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    if (read) {
        readMaxRowid = index->maxRowid();
        readSourceOrder = index->inSourceOrder();
    }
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

#include "BackgroundRelease.h"

#include "TestSupport.h"

#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

using Marlovex::BackgroundRelease;

namespace {

// Notes on which thread it was destroyed.
struct Probe
{
    explicit Probe(std::atomic<bool>* destroyed, std::thread::id* by)
        : destroyed(destroyed)
        , by(by)
    {
    }
    ~Probe()
    {
        *by = std::this_thread::get_id();
        destroyed->store(true);
    }
    std::atomic<bool>* destroyed;
    std::thread::id* by;
};

} // namespace

class TestBackgroundRelease : public QObject
{
    Q_OBJECT

private slots:
    void destroysOffTheCallersThread();
    void leavesWhatOthersStillHold();
};

// The GUI thread hands over an index of millions of entries and goes on at once.
void TestBackgroundRelease::destroysOffTheCallersThread()
{
    std::atomic<bool> destroyed{false};
    std::thread::id by;
    BackgroundRelease::hand(std::make_shared<Probe>(&destroyed, &by));
    QTRY_VERIFY(destroyed.load());
    QVERIFY(by != std::this_thread::get_id());
}

// An index a lookup still uses is destroyed only when that lookup lets go of it.
void TestBackgroundRelease::leavesWhatOthersStillHold()
{
    std::atomic<bool> destroyed{false};
    std::thread::id by;
    auto held = std::make_shared<Probe>(&destroyed, &by);
    BackgroundRelease::hand(held);
    // Another object handed after it is destroyed after it: the first has been let go by then.
    std::atomic<bool> later{false};
    std::thread::id laterBy;
    BackgroundRelease::hand(std::make_shared<Probe>(&later, &laterBy));
    QTRY_VERIFY(later.load());
    QVERIFY(!destroyed.load());
    held.reset();
    QVERIFY(destroyed.load());
    QCOMPARE(by, std::this_thread::get_id());
}

MARLOVEX_TEST_MAIN(TestBackgroundRelease)

#include "tst_backgroundrelease.moc"

/*
 * Runs a Python helper that locks a database file and reports this on standard output. The
 * constructor blocks until the report arrives, and the end of the process stands for the release
 * of the lock.
 */
#include "LockHolder.h"

#include <QDebug>
#include <QElapsedTimer>

namespace TestSupport {

LockHolder::LockHolder(const QString& path, const QString& mode, double seconds)
{
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral("python3"), {QStringLiteral(MARLOVEX_TEST_HELPERS_DIR "/hold_sqlite_lock.py"), path,
                                              mode, QString::number(seconds)});
    QElapsedTimer timer;
    timer.start();
    QByteArray output;
    // Output is collected across reads because the word may arrive in pieces. The loop also ends
    // when the helper exits early or 15 seconds pass, with held still false.
    while (timer.elapsed() < 15000 && process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(100);
        output += process.readAllStandardOutput();
        if (output.contains("locked")) {
            held = true;
            return;
        }
    }
    qWarning() << "the lock helper did not take the lock:" << output;
}

LockHolder::~LockHolder()
{
    if (process.state() != QProcess::NotRunning && !process.waitForFinished(15000)) {
        process.kill();
        process.waitForFinished();
    }
}

bool LockHolder::holding()
{
    // The state alone can be stale without an event loop; waiting 0 ms makes QProcess notice an
    // exit.
    return held && process.state() != QProcess::NotRunning && !process.waitForFinished(0);
}

bool LockHolder::waitReleased(int timeoutMs)
{
    const bool ended = process.state() == QProcess::NotRunning || process.waitForFinished(timeoutMs);
    return ended && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace TestSupport

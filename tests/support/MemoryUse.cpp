#include "MemoryUse.h"

#include <QByteArray>
#include <QFile>

namespace TestSupport {

namespace {

double statusMiB(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1.0;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').constFirst().toDouble() / 1024.0;
    }
    return -1.0;
}

} // namespace

PeakGrowth::PeakGrowth()
{
    // "5" resets the peak to the current resident set (Linux 4.0 and later).
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    const bool cleared = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
    clear.close();
    const double resident = residentMiB();
    // Without the reset an earlier peak would hide what follows: no figure then.
    if (cleared && resident >= 0.0 && peakMiB() <= resident + 1.0)
        start = resident;
}

double PeakGrowth::growth() const
{
    return available() ? peakMiB() - start : -1.0;
}

double PeakGrowth::residentMiB()
{
    return statusMiB("VmRSS");
}

double PeakGrowth::peakMiB()
{
    return statusMiB("VmHWM");
}

} // namespace TestSupport

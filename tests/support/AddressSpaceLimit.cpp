/*
 * Caps the process's address space through the soft RLIMIT_AS value and leaves the hard one alone,
 * so that lift() can raise it again without privileges.
 */
#include "AddressSpaceLimit.h"

#include <QByteArray>
#include <QFile>

namespace TestSupport {

AddressSpaceLimit::AddressSpaceLimit(qint64 headroomMiB)
{
    const qint64 reserved = reservedBytes();
    if (reserved < 0 || getrlimit(RLIMIT_AS, &previous) != 0)
        return;
    rlimit limit = previous;
    const rlim_t wanted = rlim_t(reserved + headroomMiB * 1024 * 1024);
    if (limit.rlim_max != RLIM_INFINITY && wanted > limit.rlim_max)
        return;
    limit.rlim_cur = wanted;
    lowered = setrlimit(RLIMIT_AS, &limit) == 0;
}

AddressSpaceLimit::~AddressSpaceLimit()
{
    lift();
}

void AddressSpaceLimit::lift()
{
    // Clearing the flag makes a second call, such as the destructor's after lift(), do nothing.
    if (lowered && setrlimit(RLIMIT_AS, &previous) == 0)
        lowered = false;
}

qint64 AddressSpaceLimit::reservedBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // The value is in kB: "VmSize: 2048 kB" yields 2097152.
        if (line.startsWith("VmSize:"))
            return line.mid(7).trimmed().split(' ').constFirst().toLongLong() * 1024;
    }
    return -1;
}

} // namespace TestSupport

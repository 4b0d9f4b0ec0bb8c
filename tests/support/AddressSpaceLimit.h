#pragma once

#include <QtGlobal>

#include <sys/resource.h>

namespace TestSupport {

// Lowers the address space this process may reserve (RLIMIT_AS) while it lives, to `headroomMiB`
// above what it has reserved now (VmSize), so that allocating more fails as in a process that has
// run out of memory. lift() or the destructor puts the limit before back. Threads take their
// stacks and heaps from this address space too: let the code under test run once before, so that
// what it keeps of them counts as reserved.
class AddressSpaceLimit
{
public:
    explicit AddressSpaceLimit(qint64 headroomMiB);
    ~AddressSpaceLimit();
    AddressSpaceLimit(const AddressSpaceLimit&) = delete;
    AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;

    // False when the limit could not be read or lowered.
    bool active() const { return lowered; }
    void lift();

    // The address space this process has reserved (VmSize of /proc/self/status) in bytes, -1 where
    // unknown.
    static qint64 reservedBytes();

private:
    rlimit previous{};
    bool lowered = false;
};

} // namespace TestSupport

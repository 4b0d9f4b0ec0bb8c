#pragma once

namespace TestSupport {

// How much the peak resident memory of this process grows over the life of the object, in MiB,
// from /proc/self/status: on creation the peak (VmHWM) is set back to the memory in use (VmRSS)
// where the system allows it, so that `growth` counts only what happens from then on.
// A figure of memory, not of time: a generous margin keeps it steady on any machine.
class PeakGrowth
{
public:
    PeakGrowth();

    // False where the memory of the process cannot be read or its peak not be reset; skip the
    // check then.
    bool available() const { return start >= 0.0; }
    // Peak resident memory since creation minus the resident memory at creation.
    double growth() const;

    // Resident memory (VmRSS) and its peak (VmHWM) of this process in MiB, -1 where unknown.
    static double residentMiB();
    static double peakMiB();

private:
    double start = -1.0;
};

} // namespace TestSupport

#pragma once

#include <QtGlobal>
#include <QtTest>

#include <optional>

#ifdef Q_OS_UNIX
#include <sys/resource.h>

namespace TestSupport {

// Files of this process cannot grow beyond the given size while the object lives, as on a full
// disk: a write past it fails instead of raising SIGXFSZ. Permission bits do not stop root.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool active = false;

private:
    rlimit saved{};
    void (*previousHandler)(int) = nullptr;
};

} // namespace TestSupport
#endif

// Inside a test function: when `wanted` holds, files cannot grow past `bytes` for the rest of the
// enclosing block, as on a disk with a few bytes left; where no such limit exists, the test is
// skipped then.
#ifdef Q_OS_UNIX
#define LIMIT_FILE_SIZE_IF(wanted, bytes)                                                                              \
    std::optional<TestSupport::FileSizeLimit> fileSizeLimit;                                                           \
    if (wanted) {                                                                                                      \
        fileSizeLimit.emplace(bytes);                                                                                  \
        QVERIFY(fileSizeLimit->active);                                                                                \
    }
#else
#define LIMIT_FILE_SIZE_IF(wanted, bytes)                                                                              \
    if (wanted)                                                                                                        \
        QSKIP("needs a file size limit");
#endif

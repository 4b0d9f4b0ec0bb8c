/*
 * Lowers the process's file size limit for the object's lifetime; the old limit returns before the
 * old handler, so SIGXFSZ stays ignored while the low limit applies.
 */
#include "FileSizeLimit.h"

#ifdef Q_OS_UNIX
#include <csignal>

namespace TestSupport {

FileSizeLimit::FileSizeLimit(rlim_t bytes)
{
    getrlimit(RLIMIT_FSIZE, &saved);
    previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved;
    limit.rlim_cur = bytes;
    active = setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

FileSizeLimit::~FileSizeLimit()
{
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
}

} // namespace TestSupport
#endif

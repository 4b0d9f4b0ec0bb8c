#pragma once

#include <QStringList>

namespace TestSupport {

// Collects warnings while it lives; other messages pass to the previous handler. One at a time.
class WarningLog
{
public:
    WarningLog();
    ~WarningLog();
    WarningLog(const WarningLog&) = delete;
    WarningLog& operator=(const WarningLog&) = delete;

    QStringList lines;
};

} // namespace TestSupport

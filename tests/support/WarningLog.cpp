/*
 * Diverts Qt warnings into the living log object through a process-wide message handler. The
 * constructor keeps the handler it replaces, which still gets other messages, and the destructor
 * puts it back.
 */
#include "WarningLog.h"

#include <QtGlobal>

namespace TestSupport {

namespace {

WarningLog* current = nullptr;
QtMessageHandler previous = nullptr;

void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtWarningMsg && current)
        current->lines << text;
    else if (previous)
        previous(type, context, text);
}

} // namespace

WarningLog::WarningLog()
{
    current = this;
    previous = qInstallMessageHandler(handle);
}

WarningLog::~WarningLog()
{
    qInstallMessageHandler(previous);
    current = nullptr;
}

} // namespace TestSupport

#pragma once

#include <QString>
#include <QStringList>

// The configured offline translation program and its argument line.
class EngineSettings
{
public:
    EngineSettings() = delete;

    // The stored program text, not trimmed; empty when unset.
    static QString program();
    // The stored argument line split like a command line; empty when unset.
    static QStringList arguments();
    static bool isConfigured();
};

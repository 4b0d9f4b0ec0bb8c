#pragma once

#include <QString>

// Keys, types and defaults of the general application settings. Nothing is cached: every
// read sees the latest write.
class AppSettings
{
public:
    AppSettings() = delete;

    static QString interfaceLanguage();
    static void setInterfaceLanguage(const QString& code);

    static bool updateCheckAtStartup();
    static void setUpdateCheckAtStartup(bool on);

    static bool globalTmEnabled();
    static void setGlobalTmEnabled(bool on);

    // Never empty: falls back to defaultGlobalTmPath().
    static QString globalTmPath();
    // The default path is stored as an empty text so that it follows the data folder.
    static void setGlobalTmPath(const QString& path);
    static QString defaultGlobalTmPath();
};

#pragma once

#include <QString>
#include <QStringList>

class QCoreApplication;

// The decisions of program start-up, kept apart from main() so that they can be tested.
class AppStartup
{
public:
    AppStartup() = delete;

    // The interface language: the stored setting when set, else the first system interface
    // language that starts with "de" or "en", else "en".
    static QString chooseLanguage(const QString& setting, const QStringList& uiLanguages);

    // Installs Qt's own catalogue and the built-in application catalogue for a language other
    // than "en"; returns how many translators were installed.
    static int installTranslators(QCoreApplication* app, const QString& language);

    // The project to open at start: the first command-line argument, else the last project when
    // it still exists. arguments holds the program name first.
    static QString projectToOpen(const QStringList& arguments, const QString& lastProject);
};

/*
 * Reads the engine's command from the settings on each call.
 */
#include "EngineSettings.h"

#include <QProcess>
#include <QSettings>

namespace {

const QString kProgramKey = QStringLiteral("engine/program");
const QString kArgumentsKey = QStringLiteral("engine/arguments");

} // namespace

QString EngineSettings::program()
{
    return QSettings().value(kProgramKey).toString();
}

QStringList EngineSettings::arguments()
{
    // Quoted parts stay together: --model "my file" gives the two arguments --model and my file.
    return QProcess::splitCommand(QSettings().value(kArgumentsKey).toString());
}

bool EngineSettings::isConfigured()
{
    // A program of blanks only counts as not configured.
    return !program().trimmed().isEmpty();
}

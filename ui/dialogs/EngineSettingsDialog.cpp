/*
 * Lets the user enter the program and arguments of the translation engine by hand, by file picker
 * or by preset. The constructor fills the two fields from the stored settings, and browse() and
 * useArgosPreset() change nothing but these fields. save() is the one place that writes to
 * QSettings, so closing the dialog any other way leaves the stored values as they were.
 */
#include "EngineSettingsDialog.h"
#include "ui_EngineSettingsDialog.h"

#include "EngineSettings.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>

namespace {

// Values already stored are found under these names; renaming a key leaves them behind.
const QString kProgramKey = QStringLiteral("engine/program");
const QString kArgumentsKey = QStringLiteral("engine/arguments");

// The helper script may sit beside the executable (installed) or one or two folders above it
// (build trees).
QString findArgosScript()
{
    // Starts from the executable's folder, so the result does not depend on the current directory.
    const QString base = QCoreApplication::applicationDirPath();
    // The order is the precedence: the first path that exists wins.
    const QStringList candidates{base + QStringLiteral("/tools/argos_translate.py"),
                                 base + QStringLiteral("/../tools/argos_translate.py"),
                                 base + QStringLiteral("/../../tools/argos_translate.py")};
    for (const QString& candidate : candidates) {
        const QFileInfo info(candidate);
        // canonicalFilePath() removes the ".." parts, but is empty for a missing file, hence the
        // check first.
        if (info.exists())
            return info.canonicalFilePath();
    }
    return QString();
}

} // namespace

EngineSettingsDialog::EngineSettingsDialog(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui_EngineSettingsDialog>())
{
    ui->setupUi(this);
    ui->programEdit->setText(EngineSettings::program());
    ui->argumentsEdit->setText(QSettings().value(kArgumentsKey).toString());

    connect(ui->browseButton, &QPushButton::clicked, this, &EngineSettingsDialog::browse);
    connect(ui->presetButton, &QPushButton::clicked, this, &EngineSettingsDialog::useArgosPreset);
    connect(ui->buttonBox->button(QDialogButtonBox::Save), &QPushButton::clicked, this,
            &EngineSettingsDialog::save);
}

EngineSettingsDialog::~EngineSettingsDialog() = default;

void EngineSettingsDialog::browse()
{
    const QString path = QFileDialog::getOpenFileName(this, tr("Select program"), QDir::currentPath());
    if (path.isEmpty())
        return;
    ui->programEdit->setText(QDir::toNativeSeparators(path));
}

void EngineSettingsDialog::useArgosPreset()
{
    const QString script = findArgosScript();
    if (script.isEmpty()) {
        QMessageBox::information(this, windowTitle(),
                                 tr("The helper script tools/argos_translate.py was not found next to the application."));
        return;
    }
    ui->programEdit->setText(QStringLiteral("python"));
    // The quotes mark a path with spaces as one argument.
    ui->argumentsEdit->setText(QLatin1Char('"') + QDir::toNativeSeparators(script) + QLatin1Char('"'));
}

void EngineSettingsDialog::save()
{
    QSettings settings;
    settings.setValue(kProgramKey, ui->programEdit->text().trimmed());
    settings.setValue(kArgumentsKey, ui->argumentsEdit->text().trimmed());
    accept();
}

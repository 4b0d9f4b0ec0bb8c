/*
 * Loads the stored settings into the form, and writes them back only when the user accepts. The
 * two memory actions are different: adding the project's entries and browsing the contents act at
 * once, and cancelling does not undo them. After each of them updateTmInfo() reads the counts
 * again. save() also records in two flags whether the language or the global memory settings
 * differ from what was stored, which leaves the reaction to the caller.
 */
#include "SettingsDialog.h"

#include "AppSettings.h"
#include "GlobalTmBrowserDialog.h"
#include "Project.h"
#include "TranslationMemory.h"
#include "ui_SettingsDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QSet>
#include <QStringList>

SettingsDialog::SettingsDialog(Marlovex::Project* project, std::shared_ptr<Marlovex::TranslationMemory> tm,
                               QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui_SettingsDialog>())
    , project(project)
    , tm(std::move(tm))
{
    ui->setupUi(this);

    // The codes are attached by position, so the order of the items in the form must stay the same
    // as here. Item 0 carries an empty code, which is what the settings return when no language
    // has been stored.
    ui->languageCombo->setItemData(0, QString());
    ui->languageCombo->setItemData(1, QStringLiteral("en"));
    ui->languageCombo->setItemData(2, QStringLiteral("de"));
    const int index = ui->languageCombo->findData(AppSettings::interfaceLanguage());
    // findData() gives -1 for a stored code that has no item; item 0 is shown then, and accepting
    // would store its empty code.
    ui->languageCombo->setCurrentIndex(index >= 0 ? index : 0);

    ui->checkAtStartup->setChecked(AppSettings::updateCheckAtStartup());
    ui->tmEnabledCheck->setChecked(AppSettings::globalTmEnabled());
    ui->tmPathEdit->setText(QDir::toNativeSeparators(AppSettings::globalTmPath()));

    // The parameter tm was moved into the member and is empty by now, so the member has to be
    // named through this. Adding needs both a project and an open memory, browsing only the
    // memory.
    ui->addProjectButton->setEnabled(this->project && this->tm);
    ui->showContentsButton->setEnabled(bool(this->tm));

    connect(ui->tmBrowseButton, &QPushButton::clicked, this, &SettingsDialog::browseTmFile);
    connect(ui->addProjectButton, &QPushButton::clicked, this, &SettingsDialog::addProjectTm);
    connect(ui->showContentsButton, &QPushButton::clicked, this, &SettingsDialog::showTmContents);
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &SettingsDialog::save);

    updateTmInfo();
}

SettingsDialog::~SettingsDialog() = default;

void SettingsDialog::updateTmInfo()
{
    if (!tm) {
        ui->tmInfoLabel->setText(tr("The global memory is currently not active."));
        return;
    }
    // One arg() call: a path holding "%2" must not be filled in again.
    QString info = tr("Active file: %1<br>Entries: <b>%2</b>")
                       .arg(QDir::toNativeSeparators(tm->path).toHtmlEscaped(), QString::number(tm->totalCount()));
    if (project) {
        // A set, because several documents may have the same target language and each pair is to
        // be listed once.
        QSet<QString> targets;
        const QList<Marlovex::DocumentInfo> documents = project->documents();
        for (const Marlovex::DocumentInfo& document : documents) {
            const QStringList languages = project->targetLanguages(document.id);
            for (const QString& language : languages)
                targets.insert(language);
        }
        QStringList lines;
        for (const QString& target : targets) {
            lines.append(QStringLiteral("%1 \u2192 %2: %3")
                             .arg(project->sourceLanguage, target,
                                  QString::number(tm->count(project->sourceLanguage, target))));
        }
        // A QSet has no defined order; sorting keeps the line the same from one refresh to the
        // next.
        lines.sort(Qt::CaseSensitive);
        // The codes come from the project file: escaped, they cannot put markup into the label.
        if (!lines.isEmpty())
            info += tr("<br>This project's language pairs: ") + lines.join(QStringLiteral(", ")).toHtmlEscaped();
    }
    ui->tmInfoLabel->setText(info);
}

void SettingsDialog::browseTmFile()
{
    // A save dialog lets the user name a file that does not exist yet. The overwrite question is
    // turned off because an existing memory may be picked as well and nothing is written here; the
    // path only goes into the edit field.
    const QString path = QFileDialog::getSaveFileName(this, tr("Global translation memory file"),
                                                      ui->tmPathEdit->text(),
                                                      tr("Translation memory (*.sqlite);;All files (*)"), nullptr,
                                                      QFileDialog::DontConfirmOverwrite);
    if (!path.isEmpty())
        ui->tmPathEdit->setText(QDir::toNativeSeparators(path));
}

void SettingsDialog::addProjectTm()
{
    if (!project)
        return;
    // A negative result means failure, while 0 is a success with nothing to add or update.
    const int added = project->contributeTmToGlobal();
    if (added < 0)
        QMessageBox::warning(this, windowTitle(), tr("Could not write to the global memory."));
    else
        QMessageBox::information(this, windowTitle(), tr("%n entries added or updated.", nullptr, added));
    updateTmInfo();
}

void SettingsDialog::showTmContents()
{
    if (!tm)
        return;
    GlobalTmBrowserDialog browser(tm, this);
    browser.exec();
    updateTmInfo();
}

void SettingsDialog::save()
{
    const QString language = ui->languageCombo->currentData().toString();
    // Compared before the setter runs; afterwards the stored value would equal the new one and the
    // flag would always be false.
    languageChanged = language != AppSettings::interfaceLanguage();
    AppSettings::setInterfaceLanguage(language);

    AppSettings::setUpdateCheckAtStartup(ui->checkAtStartup->isChecked());

    const bool enabled = ui->tmEnabledCheck->isChecked();
    QString path = QDir::fromNativeSeparators(ui->tmPathEdit->text().trimmed());
    // An emptied field means the default path. It is filled in before the comparison below because
    // globalTmPath() never returns an empty text, so an empty path would count as a change.
    if (path.isEmpty())
        path = AppSettings::defaultGlobalTmPath();
    // Both old values must be read before the two setters below overwrite them. The path
    // comparison is on exact text, so another spelling of the same file counts as a change.
    globalTmChanged = enabled != AppSettings::globalTmEnabled() || path != AppSettings::globalTmPath();
    AppSettings::setGlobalTmEnabled(enabled);
    AppSettings::setGlobalTmPath(path);

    accept();
}

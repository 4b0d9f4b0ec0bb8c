#include "MainWindow.h"
#include "ui_MainWindow.h"

#include "LanguageDialog.h"
#include "LanguageUtil.h"
#include "SegmentEditor.h"
#include "SegmentModel.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <QStatusBar>

namespace {

const char kProjectFilter[] = "Marlovex project (*.marlovex)";

bool samePath(const QString& a, const QString& b)
{
    const QFileInfo first(a);
    const QFileInfo second(b);
    if (first.exists() && second.exists())
        return first.canonicalFilePath() == second.canonicalFilePath();
    return first.absoluteFilePath() == second.absoluteFilePath();
}

// Making a project current changes the process's folder, after which a relative path names
// another file: the window holds every project by its absolute path.
QString absolutePath(const QString& path)
{
    if (path.isEmpty())
        return path;
    return QFileInfo(path).absoluteFilePath();
}

} // namespace

QString MainWindow::startDir() const
{
    if (!project)
        return QString();
    return QFileInfo(project->path).absolutePath();
}

QString MainWindow::chooseLanguage(const QString& title, const QString& preset, bool europeanOnly) const
{
    LanguageDialog dialog(title, preset, europeanOnly, const_cast<MainWindow*>(this));
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return dialog.selectedCode();
}

void MainWindow::newProject()
{
    QFileDialog dialog(this, tr("New project"), startDir(), QString::fromLatin1(kProjectFilter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Completed before the dialog's overwrite question, so that it asks about the file that is
    // written; without the suffix Open project would not list the new file.
    dialog.setDefaultSuffix(QStringLiteral("marlovex"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = absolutePath(dialog.selectedFiles().first());
    if (path.isEmpty())
        return;
    // Replacing the file of the open project would delete the live database under its connection.
    if (project && samePath(path, project->path)) {
        showError(tr("Cannot create project"),
                  tr("Cannot overwrite %1: it is the open project's file.").arg(QDir::toNativeSeparators(path)));
        return;
    }
    const QString code = chooseLanguage(tr("Source language"), QStringLiteral("en"), false);
    if (code.isEmpty())
        return;
    // Before the file is written: a translator who keeps an edit that cannot be stored stays here.
    if (!flushOrDiscardEditor())
        return;
    QString error;
    std::unique_ptr<Marlovex::Project> created =
        Marlovex::Project::create(path, QFileInfo(path).completeBaseName(), code, &error);
    if (!created) {
        showError(tr("Cannot create project"), error);
        return;
    }
    setProject(std::move(created));
}

void MainWindow::openProjectDialog()
{
    const QString path = QFileDialog::getOpenFileName(this, tr("Open project"), startDir(),
                                                      QString::fromLatin1(kProjectFilter));
    if (path.isEmpty())
        return;
    openProject(path);
}

bool MainWindow::openProject(const QString& path)
{
    if (!flushOrDiscardEditor())
        return false;
    QString error;
    std::unique_ptr<Marlovex::Project> opened = Marlovex::Project::open(absolutePath(path), &error);
    if (!opened) {
        showError(tr("Cannot open project"), error);
        return false;
    }
    setProject(std::move(opened));
    return true;
}

void MainWindow::setProject(std::unique_ptr<Marlovex::Project> newProject)
{
    flushEditor();
    model->setRows({});
    project = std::move(newProject);
    project->setGlobalTm(globalTm);
    globalTmTooLargeReported = false;
    QDir::setCurrent(QFileInfo(project->path).absolutePath());

    currentDocumentId = -1;
    currentTarget.clear();
    editorRow = -1;
    ui->editor->clear();

    setWindowTitle(QStringLiteral("%1 - Marlovex").arg(project->name));
    QSettings().setValue(QStringLiteral("project/last"), project->path);
    statusBar()->showMessage(tr("Source language: %1").arg(LanguageUtil::label(project->sourceLanguage)), 5000);

    refreshTree(-1, QString());
    updateActions();
}

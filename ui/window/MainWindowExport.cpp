/*
 * Writes translated documents to files: the current language, all languages of a document, or a
 * temporary copy opened in the desktop's program for it. exportDocument works from the project and
 * gets no text from the editor, so all three commands pass through flushBeforeExport before they
 * write. File names are built from the stored document name and language code, both reduced to
 * plain name parts first. Previews go to a private folder, where old ones are deleted before a new
 * one is written.
 */
#include "MainWindow.h"
#include "ui_MainWindow.h"

#include "SegmentEditor.h"
#include "SegmentModel.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStatusBar>
#include <QUrl>

#include <unistd.h>

namespace {

// The execute bit is what lets the owner enter the folder and reach its files.
const QFile::Permissions kPrivateFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// Names stored in the project file end up in paths: keep only the last component of a document
// name and nothing that could climb out of the chosen folder in a language code.
QString safeComponent(QString text)
{
    // The separators go first, then the double dots: "../de" becomes ".._de" and then "__de".
    text.replace(QLatin1Char('/'), QLatin1Char('_'));
    text.replace(QLatin1Char('\\'), QLatin1Char('_'));
    text.replace(QStringLiteral(".."), QStringLiteral("_"));
    return text;
}

// Backslashes count as separators on each platform, so "docs\sub\a.odt" gives "a.odt". A name
// ending in a separator leaves an empty last part and becomes "document".
QString documentFileName(const QString& name)
{
    QString last = name;
    last.replace(QLatin1Char('\\'), QLatin1Char('/'));
    last = last.section(QLatin1Char('/'), -1);
    if (last.isEmpty() || last == QLatin1String(".") || last == QLatin1String(".."))
        return QStringLiteral("document");
    return last;
}

// The preview folder sits in a shared temporary folder: refuse one that is a link or not ours.
bool previewFolderUsable(const QString& path)
{
    // The link test is needed besides isDir, which follows links and is true for a link to a
    // folder. A missing path fails isDir, so a folder that could not be created is refused here as
    // well.
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isDir())
        return false;
    return info.ownerId() == uint(::getuid());
}

} // namespace

// False means that the translator keeps an edit that could not be stored, and the export must
// stop. True means that the edit was stored, was dropped, or never existed.
bool MainWindow::flushBeforeExport()
{
    if (!flushOrDiscardEditor())
        return false;
    // A dropped text must not stay in the editor, where it would look like what was exported.
    const bool shown = editorRow >= 0 && editorRow < model->rows.size();
    // The texts differ after a discard. The dirty flag is off by then, so the flush inside
    // refreshEditor stores nothing and the row's stored text is loaded.
    if (shown && ui->editor->targetText() != model->rows.at(editorRow).text)
        refreshEditor();
    return true;
}

// Puts the language before the last suffix: "guide.v2.odt" with "de" gives "guide.v2.de.odt".
QString MainWindow::exportFileName(const QString& documentName, const QString& language) const
{
    const QFileInfo info(documentFileName(documentName));
    return QStringLiteral("%1.%2.%3").arg(info.completeBaseName(), safeComponent(language), info.suffix());
}

void MainWindow::exportCurrent()
{
    const Marlovex::DocumentInfo document = currentDocument();
    if (!project || document.id < 0 || currentTarget.isEmpty())
        return;
    if (!flushBeforeExport())
        return;
    // The dialog's filter offers just the document's own suffix.
    const QString suffix = QFileInfo(documentFileName(document.name)).suffix();
    const QString path = QFileDialog::getSaveFileName(this, tr("Export translation"),
                                                      QDir(startDir()).filePath(exportFileName(document.name,
                                                                                               currentTarget)),
                                                      QStringLiteral("*.%1").arg(suffix));
    if (path.isEmpty())
        return;
    QString error;
    if (!project->exportDocument(document.id, currentTarget, path, &error)) {
        showError(tr("Export failed"), error);
        return;
    }
    statusBar()->showMessage(tr("Exported %1").arg(QDir::toNativeSeparators(path)), 8000);
}

// Needs no selected language, so it also works from the document item.
void MainWindow::exportAll()
{
    const Marlovex::DocumentInfo document = currentDocument();
    if (!project || document.id < 0)
        return;
    const QStringList targets = project->targetLanguages(document.id);
    if (targets.isEmpty()) {
        showError(tr("Export"), tr("This document has no target languages yet."));
        return;
    }
    if (!flushBeforeExport())
        return;
    const QString folder = QFileDialog::getExistingDirectory(this, tr("Export all languages to..."), startDir(),
                                                             QFileDialog::ShowDirsOnly);
    if (folder.isEmpty())
        return;
    QStringList failures;
    // A failure does not stop the loop: the other languages are still written, and the failed ones
    // are listed together by code.
    for (const QString& code : targets) {
        QString error;
        const QString path = QDir(folder).filePath(exportFileName(document.name, code));
        if (!project->exportDocument(document.id, code, path, &error))
            failures << tr("%1: %2").arg(code, error);
    }
    if (!failures.isEmpty()) {
        showError(tr("Export failed"), failures.join(QLatin1Char('\n')));
        return;
    }
    statusBar()->showMessage(
        tr("Exported %1 files to %2").arg(QString::number(targets.size()), QDir::toNativeSeparators(folder)), 8000);
}

void MainWindow::previewCurrent()
{
    const Marlovex::DocumentInfo document = currentDocument();
    if (!project || document.id < 0 || currentTarget.isEmpty())
        return;
    if (!flushBeforeExport())
        return;
    const QString folder = QDir(QDir::tempPath()).filePath(QStringLiteral("Marlovex-preview"));
    // mkdir creates a single level, so the temporary folder itself has to exist first. The result
    // of mkdir is not needed, as the check below covers the outcome.
    QDir().mkpath(QDir::tempPath());
    if (!QFileInfo::exists(folder))
        QDir().mkdir(folder, kPrivateFolder);
    // Previews hold the translator's texts: nobody else may list or read them, and a folder left
    // open by an earlier run is closed again.
    if (!previewFolderUsable(folder) || !QFile::setPermissions(folder, kPrivateFolder)) {
        showError(tr("Preview failed"), tr("The preview folder %1 cannot be used.").arg(QDir::toNativeSeparators(folder)));
        return;
    }

    // Previews changed within the last day stay, since a program may still have them open.
    const QDateTime limit = QDateTime::currentDateTime().addDays(-1);
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& file : files) {
        // Matches the ".preview-" put into the name below; the two must change together, or old
        // previews are no longer found.
        if (file.isSymLink() || !file.isFile() || !file.fileName().contains(QLatin1String(".preview-")))
            continue;
        if (file.lastModified() < limit)
            QFile::remove(file.absoluteFilePath());
    }

    const QFileInfo info(documentFileName(document.name));
    // The time runs to the millisecond, so a new preview does not land on an earlier one that is
    // still open.
    const QString name = QStringLiteral("%1.%2.preview-%3.%4")
                             .arg(info.completeBaseName(), safeComponent(currentTarget),
                                  QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmsszzz")),
                                  info.suffix());
    const QString path = QDir(folder).filePath(name);
    QString error;
    if (!project->exportDocument(document.id, currentTarget, path, &error)) {
        showError(tr("Preview failed"), error);
        return;
    }
    // Until here the file has the mode the export gave it, and the folder's mode keeps other users
    // out.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(path))) {
        statusBar()->showMessage(tr("Preview opened - it is a copy, changes made there are not taken over."), 8000);
        return;
    }
    showError(tr("Preview"), tr("No program could be started for %1.\nThe preview file is here:\n%2")
                                 .arg(info.suffix(), QDir::toNativeSeparators(path)));
}

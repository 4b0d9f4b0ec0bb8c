/*
 * Keeps the document tree, the chosen document and language, and the segment table in step.
 * Commands change the project and then call refreshTree, which rebuilds the tree and ends in
 * onTreeSelectionChanged, through the selection signal or by a direct call. That handler settles
 * the pending edit, takes currentDocumentId and currentTarget from the selected item and lets
 * reloadSegments fill the table. Commands that delete translations empty the editor and reset
 * editorRow first, so that the handler finds nothing to store for what is gone.
 */
#include "MainWindow.h"
#include "ui_MainWindow.h"

#include "FormatRegistry.h"
#include "ImagePanel.h"
#include "LanguageUtil.h"
#include "PlainText.h"
#include "SegmentEditor.h"
#include "SegmentModel.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QTimer>

namespace {

const int kDocumentRole = Qt::UserRole;
// Empty on a document item, a language code on the items below it. An empty currentTarget thus
// means that no language is selected, even if a document is.
const int kTargetRole = Qt::UserRole + 1;

// The tree item of a document's target language, or null.
QTreeWidgetItem* targetItem(QTreeWidget* tree, qint64 documentId, const QString& code)
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* document = tree->topLevelItem(i);
        for (int j = 0; j < document->childCount(); ++j) {
            QTreeWidgetItem* item = document->child(j);
            if (item->data(0, kDocumentRole).toLongLong() == documentId
                && item->data(0, kTargetRole).toString() == code)
                return item;
        }
    }
    return nullptr;
}

} // namespace

// Looks the record up in the project on each call, so the version number is current. Without a
// project or a match the id is -1; callers that test for id < 0 need no separate check for a null
// project.
Marlovex::DocumentInfo MainWindow::currentDocument() const
{
    if (project) {
        const QList<Marlovex::DocumentInfo> documents = project->documents();
        for (const Marlovex::DocumentInfo& document : documents) {
            if (document.id == currentDocumentId)
                return document;
        }
    }
    Marlovex::DocumentInfo none;
    none.id = -1;
    none.latestVersionId = -1;
    none.latestVersionNumber = 0;
    return none;
}

// A negative documentId keeps the current selection, and an empty target keeps the current
// language if the document stays the same. With document 7 and "de" current, (-1, "") and (7, "")
// both want 7 with "de", while (9, "") wants the item of document 9 itself.
void MainWindow::refreshTree(qint64 documentId, const QString& target)
{
    qint64 wantedDocument = documentId;
    QString wantedTarget = target;
    if (documentId < 0) {
        wantedDocument = currentDocumentId;
        if (wantedTarget.isEmpty())
            wantedTarget = currentTarget;
    } else if (wantedTarget.isEmpty() && documentId == currentDocumentId) {
        wantedTarget = currentTarget;
    }

    QTreeWidget* tree = ui->documentTree;
    // Clearing and filling would otherwise run the selection handler on a half-built tree and
    // overwrite the current ids. The earlier state is put back on both ways out, so a caller's own
    // block survives.
    const bool wasBlocked = tree->blockSignals(true);
    tree->clear();
    if (!project) {
        tree->blockSignals(wasBlocked);
        return;
    }
    QTreeWidgetItem* toSelect = nullptr;
    const QList<Marlovex::DocumentInfo> documents = project->documents();
    for (const Marlovex::DocumentInfo& document : documents) {
        auto* item = new QTreeWidgetItem(tree);
        // Both values go into one arg call: chained calls would also replace a "%2" that is part
        // of the document's name.
        item->setText(0, tr("%1  (v%2)").arg(document.name, QString::number(document.latestVersionNumber)));
        item->setData(0, kDocumentRole, document.id);
        item->setData(0, kTargetRole, QString());
        if (document.id == wantedDocument && wantedTarget.isEmpty())
            toSelect = item;
        const QStringList targets = project->targetLanguages(document.id);
        for (const QString& code : targets) {
            auto* child = new QTreeWidgetItem(item);
            child->setText(0, LanguageUtil::label(code));
            child->setData(0, kDocumentRole, document.id);
            child->setData(0, kTargetRole, code);
            if (document.id == wantedDocument && code == wantedTarget)
                toSelect = child;
        }
        item->setExpanded(true);
    }
    tree->blockSignals(wasBlocked);

    // Signals are on again here, because the selection has to reach onTreeSelectionChanged. The
    // first document is taken only if none was wanted. If the wanted item is gone or the tree is
    // empty, no selection changes and no signal comes, so the handler is called directly to clear
    // the ids and the table.
    if (toSelect)
        tree->setCurrentItem(toSelect);
    else if (tree->topLevelItemCount() > 0 && wantedDocument < 0)
        tree->setCurrentItem(tree->topLevelItem(0));
    else
        onTreeSelectionChanged();
}

void MainWindow::onTreeSelectionChanged()
{
    // Must come before the ids change: the edit is stored under currentTarget, which still names
    // the language it was typed for.
    if (!flushOrDiscardEditor()) {
        // The translator keeps the text that could not be stored: the tree goes back to its item.
        const QSignalBlocker blocker(ui->documentTree);
        // flushEditor can fail only while a target language is set, so the item to return to is a
        // language item and targetItem need not look at the document items.
        if (QTreeWidgetItem* item = targetItem(ui->documentTree, currentDocumentId, currentTarget))
            ui->documentTree->setCurrentItem(item);
        return;
    }
    const QList<QTreeWidgetItem*> selected = ui->documentTree->selectedItems();
    if (selected.isEmpty()) {
        currentDocumentId = -1;
        currentTarget.clear();
    } else {
        currentDocumentId = selected.first()->data(0, kDocumentRole).toLongLong();
        currentTarget = selected.first()->data(0, kTargetRole).toString();
    }
    reloadSegments();
    updateActions();
}

// Drops the editor's text without storing it, so callers flush first.
void MainWindow::reloadSegments()
{
    // Reset before the rows are replaced: a row change during the replacement then finds no editor
    // row and cannot store old text in a new row.
    editorRow = -1;
    ui->editor->clear();
    model->setTargetLanguage(currentTarget.isEmpty() ? QString() : LanguageUtil::label(currentTarget));
    updateView();
    if (project && currentDocumentId >= 0 && !currentTarget.isEmpty()) {
        ui->images->setContext(project.get(), currentDocumentId, currentTarget);
        // At version 1 there is no earlier version to differ from; highlighting starts with
        // version 2.
        model->highlightChanges = currentDocument().latestVersionNumber > 1;
        model->setRows(project->segments(currentDocumentId, currentTarget));
        fitTimer->start();
        updateStats();
        return;
    }
    model->setRows({});
    ui->images->setContext(nullptr, -1, QString());
    updateStats();
}

// Files are added one by one and a failure does not stop the rest. If three files give the version
// ids 11, 12 and -1, the error of the third is shown and the document holding version 12 gets
// selected.
void MainWindow::addDocuments()
{
    if (!project)
        return;
    const QStringList paths = QFileDialog::getOpenFileNames(this, tr("Add documents"), startDir(),
                                                            Marlovex::FormatRegistry::openFileFilter());
    if (paths.isEmpty())
        return;
    QStringList failures;
    qint64 lastVersionId = -1;
    for (const QString& path : paths) {
        QString error;
        const qint64 versionId = project->addDocument(path, &error);
        if (versionId < 0)
            failures << tr("%1: %2").arg(QFileInfo(path).fileName(), error);
        else
            lastVersionId = versionId;
    }
    if (!failures.isEmpty())
        showError(tr("Some documents could not be added"), failures.join(QLatin1Char('\n')));
    if (lastVersionId < 0)
        return;
    // addDocument returns a version id, whereas the tree is keyed by document id. The new version
    // is the latest of its document, which is how the document is found.
    qint64 documentId = -1;
    const QList<Marlovex::DocumentInfo> documents = project->documents();
    for (const Marlovex::DocumentInfo& document : documents) {
        if (document.latestVersionId == lastVersionId)
            documentId = document.id;
    }
    refreshTree(documentId, QString());
}

void MainWindow::addVersion()
{
    const Marlovex::DocumentInfo document = currentDocument();
    if (document.id < 0)
        return;
    const QString path = QFileDialog::getOpenFileName(this, tr("New version of %1").arg(document.name), startDir(),
                                                      Marlovex::FormatRegistry::openFileFilter());
    if (path.isEmpty())
        return;
    bool ok = false;
    const QString comment = QInputDialog::getText(this, tr("New version"), tr("Comment for the change history:"),
                                                  QLineEdit::Normal, QString(), &ok);
    // Tells a cancelled dialog from an empty comment, which is accepted.
    if (!ok)
        return;
    // The pending edit belongs to the version being replaced; store it before the import so it
    // is carried over like every other translation.
    if (!flushOrDiscardEditor())
        return;
    QString error;
    if (project->addVersion(document.id, path, comment, &error) < 0) {
        showError(tr("Cannot add version"), error);
        return;
    }
    // The first entry is reported below as the version just added, which relies on the list
    // starting with the newest.
    const QList<Marlovex::VersionInfo> versions = project->versions(document.id);
    refreshTree(document.id, currentTarget);
    if (versions.isEmpty())
        return;
    const Marlovex::VersionInfo& added = versions.first();
    QMessageBox::information(this, tr("Version %1 added").arg(added.number),
                             tr("Compared to the previous version:\n\nunchanged: %1\nchanged: %2 (translations "
                                "kept, marked \"needs review\")\nnew: %3\nremoved: %4")
                                 .arg(added.nSame)
                                 .arg(added.nModified)
                                 .arg(added.nNew)
                                 .arg(added.nRemoved),
                             QMessageBox::Ok);
}

void MainWindow::removeDocument()
{
    const Marlovex::DocumentInfo document = currentDocument();
    if (document.id < 0)
        return;
    const auto answer = showPlainMessage(
        this, QMessageBox::Question, tr("Remove document"),
        tr("Remove \"%1\" with all versions and translations from the project?\nThis cannot be undone.")
            .arg(document.name),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    // The pending edit belongs to segments that are about to be deleted.
    editorRow = -1;
    ui->editor->clear();
    // With no current document, refreshTree(-1) below wants none and falls back to the first one
    // left, or clears the table if the tree is empty.
    currentDocumentId = -1;
    project->removeDocument(document.id);
    refreshTree(-1, QString());
}

void MainWindow::addTarget()
{
    if (!project || currentDocumentId < 0)
        return;
    const QString code = chooseLanguage(tr("Add target language"), QStringLiteral("de"), true);
    if (code.isEmpty())
        return;
    if (code == project->sourceLanguage) {
        showError(tr("Add target language"), tr("This is the source language of the project."));
        return;
    }
    project->addTarget(currentDocumentId, code);
    // Passing the code moves the selection to the new language; an empty one would keep the
    // current language.
    refreshTree(currentDocumentId, code);
}

void MainWindow::removeTarget()
{
    if (!project || currentDocumentId < 0 || currentTarget.isEmpty())
        return;
    // Copied because currentTarget is cleared before the project is asked to remove the language.
    const QString code = currentTarget;
    const qint64 documentId = currentDocumentId;
    const auto answer = showPlainMessage(
        this, QMessageBox::Question, tr("Remove target language"),
        tr("Delete all %1 translations and their history for this document?\nThis cannot be undone.")
            .arg(LanguageUtil::label(code)),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    editorRow = -1;
    ui->editor->clear();
    // refreshTree takes an empty target for the same document as "keep the current language".
    // Cleared here, it selects the document item instead.
    currentTarget.clear();
    if (!project->removeTarget(documentId, code))
        showError(tr("Remove target language"), project->lastError);
    // Runs after a failed removal too, so the tree shows the languages the project still has.
    refreshTree(documentId, QString());
}

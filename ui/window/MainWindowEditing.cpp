#include "MainWindow.h"
#include "ui_MainWindow.h"

#include "PlainText.h"
#include "SegmentEditor.h"
#include "SegmentHistoryDialog.h"
#include "SegmentModel.h"
#include "StatusDisplay.h"

#include <QMessageBox>
#include <QPersistentModelIndex>
#include <QScopedValueRollback>
#include <QStatusBar>
#include <QTimer>

using Marlovex::Status;

namespace {

constexpr double kSuggestionThreshold = 0.6;
constexpr int kSuggestionLimit = 5;
// How often a row whose suggestions wait for the memories asks whether they are ready.
constexpr int kSuggestionPollMs = 50;

} // namespace

bool MainWindow::storeTranslation(int row, const QString& text, Status status, const QString& origin)
{
    if (!project || row < 0 || row >= model->rows.size())
        return false;
    const qint64 segmentId = model->rows.at(row).id;
    if (!project->setTranslation(segmentId, currentTarget, text, status, origin)) {
        showError(tr("Cannot save translation"), project->lastError);
        return false;
    }
    model->updateTarget(row, text, text.isEmpty() ? Status::Untranslated : status);
    return true;
}

bool MainWindow::saveTranslation(int row, const QString& text, Status status, const QString& origin)
{
    // An edit is mostly stored on the way to another row, from inside the click or key press
    // that selects it: were the filter to drop the stored row, the rows below would move up
    // under the mouse and the selection would land on them.
    if (proxy->mapFromSource(model->index(row, 0)).isValid())
        proxy->keepShown(row);
    if (!storeTranslation(row, text, status, origin))
        return false;
    const QModelIndex viewIndex = proxy->mapFromSource(model->index(row, 0));
    if (viewIndex.isValid())
        ui->segmentTable->resizeRowToContents(viewIndex.row());
    updateStats();
    return true;
}

bool MainWindow::flushEditor()
{
    if (editorRow < 0 || editorRow >= model->rows.size() || !ui->editor->dirty || currentTarget.isEmpty())
        return true;
    const QString text = ui->editor->targetText();
    // Cleared first so that a row change caused by the refilter does not store the text again.
    ui->editor->dirty = false;
    if (saveTranslation(editorRow, text, Status::Draft, QStringLiteral("manual")))
        return true;
    // Keep what was typed: the editor still shows it and the next flush tries again.
    ui->editor->dirty = true;
    return false;
}

bool MainWindow::flushOrDiscardEditor()
{
    if (flushEditor())
        return true;
    // The editor's text is about to be replaced: drop it only when the translator says so.
    const auto answer = showPlainMessage(this, QMessageBox::Question, tr("Unsaved translation"),
                                         tr("The changed translation could not be saved.\nDiscard it? Choose No to "
                                            "keep it in the editor, so that you can save it later or copy it."),
                                         QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return false;
    ui->editor->dirty = false;
    return true;
}

void MainWindow::returnToEditorRow()
{
    if (editorRow < 0 || editorRow >= model->rows.size())
        return;
    const QModelIndex back = proxy->mapFromSource(model->index(editorRow, 2));
    if (!back.isValid())
        return;
    const QScopedValueRollback<bool> returning(returningToEditorRow, true);
    ui->segmentTable->selectionModel()->setCurrentIndex(back, QItemSelectionModel::ClearAndSelect
                                                                  | QItemSelectionModel::Rows);
    ui->segmentTable->scrollTo(back);
}

void MainWindow::reloadStoredRows()
{
    const QList<Marlovex::SegmentRow> fresh = project->segments(currentDocumentId, currentTarget);
    bool sameSegments = fresh.size() == model->rows.size();
    for (int row = 0; sameSegments && row < fresh.size(); ++row)
        sameSegments = fresh.at(row).id == model->rows.at(row).id;
    if (!sameSegments) {
        reloadSegments();
        return;
    }
    // Row by row, so that the selection and the current row stay where they are.
    for (int row = 0; row < fresh.size(); ++row) {
        const Marlovex::SegmentRow& stored = fresh.at(row);
        const Marlovex::SegmentRow& shown = model->rows.at(row);
        if (stored.text != shown.text || stored.status != shown.status)
            model->updateTarget(row, stored.text, stored.status);
    }
}

void MainWindow::refreshEditor()
{
    onCurrentRowChanged(ui->segmentTable->currentIndex(), QModelIndex());
}

void MainWindow::onCurrentRowChanged(const QModelIndex& current, const QModelIndex&)
{
    // The editor already shows this row, with the text that could not be stored.
    if (returningToEditorRow)
        return;
    // Held as a source row: the view rows under the index we were handed may change while the
    // row being left is stored.
    const QPersistentModelIndex target(current.isValid() ? proxy->mapToSource(current) : QModelIndex());
    if (!flushEditor()) {
        // Stay with the text so that it can be stored again or copied. Once the click or key
        // press that moved the table is done: the view still selects the clicked row after this.
        QTimer::singleShot(0, this, &MainWindow::returnToEditorRow);
        return;
    }
    // What is still being prepared for the row being left is no longer wanted.
    ++suggestionRequest;
    if (!target.isValid() || !project) {
        editorRow = -1;
        ui->editor->clear();
        return;
    }
    editorRow = target.row();
    const Marlovex::SegmentRow& row = model->rows.at(editorRow);
    QList<Marlovex::TmMatch> matches;
    QList<Marlovex::GlossaryEntry> hits;
    if (!currentTarget.isEmpty()) {
        // While the memories are still being prepared, or another program holds one of the files
        // locked, the row comes up at once and what it lacks follows.
        const bool suggestionsShown =
            project->tmMatchesAtOnce(row.source, currentTarget, kSuggestionThreshold, kSuggestionLimit, &matches);
        const bool glossaryShown = project->glossaryHitsAtOnce(row.source, currentTarget, &hits);
        if (!suggestionsShown || !glossaryShown)
            followLookupsWhenReady({editorRow, row.id, currentTarget, suggestionRequest, !suggestionsShown,
                                    !glossaryShown});
    }
    ui->editor->setSegment(row, matches, hits, !currentTarget.isEmpty());
    reportGlobalTmTooLarge();
}

void MainWindow::followLookupsWhenReady(const PendingLookups& pending)
{
    QTimer::singleShot(kSuggestionPollMs, this, [this, pending] {
        // Another row, document, language or project has been loaded since.
        if (pending.request != suggestionRequest || !project || editorRow != pending.row
            || pending.row >= model->rows.size() || model->rows.at(pending.row).id != pending.segmentId
            || currentTarget != pending.language)
            return;
        const QString& source = model->rows.at(pending.row).source;
        PendingLookups left = pending;
        QList<Marlovex::TmMatch> matches;
        if (left.suggestions
            && project->tmMatchesAtOnce(source, left.language, kSuggestionThreshold, kSuggestionLimit, &matches)) {
            ui->editor->setSuggestions(matches);
            left.suggestions = false;
        }
        QList<Marlovex::GlossaryEntry> hits;
        if (left.glossary && project->glossaryHitsAtOnce(source, left.language, &hits)) {
            ui->editor->setGlossaryHits(hits);
            left.glossary = false;
        }
        reportGlobalTmTooLarge();
        if (left.suggestions || left.glossary)
            followLookupsWhenReady(left);
    });
}

void MainWindow::saveDraftCurrent()
{
    if (editorRow < 0 || currentTarget.isEmpty())
        return;
    // A refused store leaves the text marked as changed, so leaving the row tries again.
    if (saveTranslation(editorRow, ui->editor->targetText(), Status::Draft, QStringLiteral("manual")))
        ui->editor->dirty = false;
}

void MainWindow::confirmCurrent()
{
    if (editorRow < 0 || currentTarget.isEmpty())
        return;
    const QString text = ui->editor->targetText();
    if (text.trimmed().isEmpty()) {
        statusBar()->showMessage(tr("Nothing to confirm - the target is empty."), 3000);
        return;
    }
    // Taken before the store: when the filter drops the confirmed row, the persistent index
    // follows the next segment as it moves up.
    const int viewRow = ui->segmentTable->currentIndex().row();
    const QPersistentModelIndex next(viewRow >= 0 ? proxy->index(viewRow + 1, 2) : QModelIndex());
    const int row = editorRow;
    // Cleared first so that a row change caused by the refilter does not store the text again.
    ui->editor->dirty = false;
    if (!storeTranslation(row, text, Status::Confirmed, QStringLiteral("manual"))) {
        // Keep what was typed: the editor still shows it and the next flush tries again.
        ui->editor->dirty = true;
        return;
    }
    const QModelIndex stored = proxy->mapFromSource(model->index(row, 0));
    if (stored.isValid())
        ui->segmentTable->resizeRowToContents(stored.row());
    updateStats();
    if (!next.isValid())
        return;
    const QModelIndex nextIndex = proxy->index(next.row(), 2);
    // The view's own setCurrentIndex reads the held Ctrl of Ctrl+Return as "add to the selection";
    // a later status command would then overwrite the rows confirmed before.
    ui->segmentTable->selectionModel()->setCurrentIndex(nextIndex, QItemSelectionModel::ClearAndSelect
                                                                       | QItemSelectionModel::Rows);
    ui->segmentTable->scrollTo(nextIndex);
    ui->editor->focusTarget();
}

void MainWindow::setStatusOfSelection(Status status)
{
    if (!project || currentTarget.isEmpty())
        return;
    // Collected before the flush: storing the pending edit can make the filter hide its row,
    // which would drop it from the selection.
    QList<int> rows;
    const QModelIndexList selected = ui->segmentTable->selectionModel()->selectedRows(0);
    for (const QModelIndex& index : selected) {
        const QModelIndex source = proxy->mapToSource(index);
        if (source.isValid())
            rows << source.row();
    }
    // A pending edit that cannot be stored waits in the editor; the command would act on the
    // stored text of its row instead of the typed one.
    if (!flushEditor() || rows.isEmpty())
        return;

    if (!project->beginBatch()) {
        showError(tr("Cannot save translation"), project->lastError);
        return;
    }
    int changed = 0;
    int skipped = 0;
    QString shownFailure;
    for (int row : rows) {
        const Marlovex::SegmentRow& segment = model->rows.at(row);
        const bool notTranslatable = status == Status::NotTranslatable;
        const QString text = notTranslatable ? segment.source : segment.text;
        if (text.isEmpty()) {
            ++skipped;
            continue;
        }
        if (segment.status == int(status) && (!notTranslatable || segment.text == segment.source))
            continue;
        if (!storeTranslation(row, text, status, QStringLiteral("status change"))) {
            shownFailure = project->lastError;
            break;
        }
        ++changed;
    }
    const bool committed = project->endBatch();
    // A failed commit rolled the batch back: show what the file holds, not what was attempted.
    if (!committed)
        reloadStoredRows();
    fitTimer->start();
    updateStats();
    refreshEditor();
    if (!committed) {
        // A commit refused for the failure just shown (a full disk spoils the batch) says nothing new.
        if (project->lastError != shownFailure)
            showError(tr("Cannot save translation"), project->lastError);
        return;
    }

    QString message = tr("%1 segments set to \"%2\".").arg(QString::number(changed), statusLabel(int(status)));
    if (skipped > 0)
        message += tr(" %1 empty segments skipped.").arg(skipped);
    statusBar()->showMessage(message, 8000);
}
void MainWindow::showSegmentHistory()
{
    if (!project || editorRow < 0 || editorRow >= model->rows.size() || currentTarget.isEmpty())
        return;
    const QList<Marlovex::HistoryEntry> entries =
        project->translationHistory(model->rows.at(editorRow).id, currentTarget);
    SegmentHistoryDialog dialog(entries, this);
    if (dialog.exec() == QDialog::Accepted)
        ui->editor->setTargetText(dialog.selectedText);
}

/*
 * Shows translation memory entries in a table that fills in batches while a reader works on its
 * own thread. Each change of pair, search text or content goes through startRead(), which builds a
 * query from the widgets and hands it to the reader. The reader reports back by a queued call to
 * takeRead(), so the widgets are touched on the dialog's thread alone. The flags reading,
 * replaceRows and pairsWanted carry the state from one read to the batches that follow it.
 */
#include "GlobalTmBrowserDialog.h"

#include "PlainText.h"
#include "RowFitter.h"
#include "RowMarginStyle.h"
#include "TmRecordReader.h"
#include "TranslationMemory.h"
#include "ui_GlobalTmBrowserDialog.h"

#include <QDir>
#include <QHeaderView>
#include <QLocale>
#include <QMessageBox>
#include <QShortcut>
#include <QTableWidgetItem>
#include <QTimer>

namespace {

// Passed to the reader as the query's limit and compared with the row count in showCounts(), so
// both must use the same value.
const int kRowLimit = 5000;
const int kSearchDelayMs = 250;

QString pairText(const QString& source, const QString& target)
{
    return QStringLiteral("%1 \u2192 %2").arg(source, target);
}

} // namespace

GlobalTmBrowserDialog::GlobalTmBrowserDialog(std::shared_ptr<Marlovex::TranslationMemory> tm, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui_GlobalTmBrowserDialog>())
    , tm(std::move(tm))
    , searchTimer(new QTimer(this))
{
    ui->setupUi(this);
    RowMarginStyle::apply(ui->tmTable);
    // Rows fitted before the dialog is laid out would follow other column widths than those shown.
    rowFitter = new RowFitter(ui->tmTable);
    rowFitter->followColumnWidths();
    ui->tmTable->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    ui->tmTable->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    // Added before the combo is connected: the first item changes the current index, and reload()
    // would then use a reader that does not exist yet.
    ui->pairsCombo->addItem(tr("All language pairs"), QString());

    searchTimer->setSingleShot(true);
    searchTimer->setInterval(kSearchDelayMs);

    connect(ui->deleteButton, &QPushButton::clicked, this, [this] { removeSelected(true); });
    connect(ui->pairsCombo, &QComboBox::currentIndexChanged, this, &GlobalTmBrowserDialog::reload);
    // start() restarts a running timer, so a word typed quickly leads to one read, 250 ms after
    // its last letter.
    connect(ui->searchEdit, &QLineEdit::textChanged, searchTimer, qOverload<>(&QTimer::start));
    connect(searchTimer, &QTimer::timeout, this, &GlobalTmBrowserDialog::reload);

    auto* shortcut = new QShortcut(QKeySequence::Delete, ui->tmTable);
    // Delete acts while the table itself has the focus; in the search field it still deletes text.
    shortcut->setContext(Qt::WidgetShortcut);
    connect(shortcut, &QShortcut::activated, this, [this] { removeSelected(true); });

    // Called on the reading thread; the rows are taken on this one.
    reader = std::make_unique<Marlovex::TmRecordReader>(
        [this] { QMetaObject::invokeMethod(this, &GlobalTmBrowserDialog::takeRead, Qt::QueuedConnection); });
    startRead(true);
}

// The read is stopped before the dialog it reports to goes.
GlobalTmBrowserDialog::~GlobalTmBrowserDialog()
{
    // A takeRead() call still queued at this point is dropped by Qt when the dialog is destroyed,
    // so it cannot reach the missing reader.
    reader.reset();
}

QTableWidget* GlobalTmBrowserDialog::table() const
{
    return ui->tmTable;
}

void GlobalTmBrowserDialog::reload()
{
    startRead(false);
}

void GlobalTmBrowserDialog::startRead(bool withPairs)
{
    Marlovex::TmRecordQuery query;
    // "de|en" splits into two parts; the empty data of the "all" item gives one part, and both
    // languages stay unset.
    const QStringList parts = ui->pairsCombo->currentData().toString().split(QLatin1Char('|'));
    if (parts.size() == 2) {
        query.sourceLanguage = parts.at(0);
        query.targetLanguage = parts.at(1);
    }
    query.filter = ui->searchEdit->text();
    query.limit = kRowLimit;
    // The wish outlives a dropped read: if a search replaces the first read before its pairs
    // arrive, the search asks for them too.
    pairsWanted = pairsWanted || withPairs;
    query.withPairs = pairsWanted;
    reading = true;
    replaceRows = true;
    ui->infoLabel->setText(tr("Reading the global translation memory..."));
    reader->start(tm->fileName(), query);
}

void GlobalTmBrowserDialog::takeRead()
{
    const Marlovex::TmRecordReader::Progress progress = reader->take();
    // A search without hits delivers no rows, so the end of the read must clear the table as well,
    // or the old rows would stay.
    if (replaceRows && (!progress.records.isEmpty() || progress.finished)) {
        replaceRows = false;
        ui->tmTable->clearContents();
        ui->tmTable->setRowCount(0);
        appendRecords(progress.records);
    } else if (!progress.records.isEmpty()) {
        appendRecords(progress.records);
    }
    if (!progress.finished)
        return;
    reading = false;
    // On failure pairsWanted keeps its value, so pairs that were due are asked for again by the
    // next read.
    if (!progress.ok) {
        ui->infoLabel->setText(tr("The global translation memory could not be read: %1").arg(progress.error));
        return;
    }
    showCounts(progress.totalCount);
    if (progress.pairsRead) {
        // Cleared before showPairs(), which may call reload(); that read would otherwise fetch the
        // pairs a second time.
        pairsWanted = false;
        showPairs(progress.pairs);
    }
}

void GlobalTmBrowserDialog::appendRecords(const QList<Marlovex::TmRecord>& records)
{
    QTableWidget* view = ui->tmTable;
    // New rows go below those present: with 200 rows shown and 100 records arriving, rows 200 to
    // 299 are filled.
    int row = view->rowCount();
    view->setRowCount(row + int(records.size()));
    for (const Marlovex::TmRecord& record : records) {
        QTableWidgetItem* languages = plainTextCell(pairText(record.srcLang, record.tgtLang));
        // removeSelected() takes the record id from this role of column 0.
        languages->setData(Qt::UserRole, record.id);
        view->setItem(row, 0, languages);
        view->setItem(row, 1, plainTextCell(record.source));
        view->setItem(row, 2, plainTextCell(record.target));
        view->setItem(row, 3, plainTextCell(QLocale().toString(record.updatedAt, QLocale::ShortFormat)));
        ++row;
    }
    view->resizeColumnToContents(0);
    view->resizeColumnToContents(3);
    rowFitter->fit();
}

void GlobalTmBrowserDialog::showCounts(int total)
{
    const int shown = ui->tmTable->rowCount();
    QString info =
        tr("%1 of %2 entries shown  |  %3").arg(shown).arg(total).arg(QDir::toNativeSeparators(tm->path));
    if (shown >= kRowLimit)
        info += tr("  |  limited to %1 - refine the search").arg(kRowLimit);
    ui->infoLabel->setText(info);
}

void GlobalTmBrowserDialog::showPairs(const QList<std::pair<QString, QString>>& pairs)
{
    QComboBox* combo = ui->pairsCombo;
    // The pair is remembered by its key, since its index can shift when the list is rebuilt.
    const QString remembered = combo->currentIndex() >= 0 ? combo->currentData().toString() : QString();
    // Clearing, filling and selecting all change the index, and each change would start a read.
    const bool wasBlocked = combo->blockSignals(true);
    combo->clear();
    combo->addItem(tr("All language pairs"), QString());
    for (const auto& pair : pairs)
        combo->addItem(pairText(pair.first, pair.second), pair.first + QLatin1Char('|') + pair.second);
    int index = 0;
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemData(i).toString() == remembered) {
            index = i;
            break;
        }
    }
    combo->setCurrentIndex(index);
    combo->blockSignals(wasBlocked);
    // The pair shown is gone (its last entries deleted): every pair's entries instead.
    if (combo->itemData(index).toString() != remembered)
        reload();
}

int GlobalTmBrowserDialog::removeSelected(bool confirm)
{
    QList<qint64> ids;
    // Yields the column 0 index, the one that holds the id, for each row selected in full.
    const QModelIndexList rows = ui->tmTable->selectionModel()->selectedRows(0);
    for (const QModelIndex& index : rows)
        ids.append(index.data(Qt::UserRole).toLongLong());
    if (ids.isEmpty())
        return 0;
    if (confirm) {
        const QString question = tr("Delete %n selected entries from the global translation memory?\n"
                                    "This affects all projects that use it and cannot be undone.",
                                    nullptr, int(ids.size()));
        if (QMessageBox::question(this, windowTitle(), question, QMessageBox::Yes | QMessageBox::No)
            != QMessageBox::Yes)
            return 0;
    }
    // A running read holds a shared lock, which would keep the deletion from committing; what it
    // read is outdated anyway.
    reader->stop();
    const int removed = tm->remove(ids);
    // Reads the pairs too, as the deletion may have taken the last entry of one. This also runs
    // when nothing was removed, because the stopped read may have left the table incomplete.
    startRead(true);
    return removed;
}

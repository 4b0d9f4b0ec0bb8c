/*
 * Shows a segment's history as a read-only table of choices and hands back the text of one row.
 * The constructor copies the entries and fills one table row per entry in the same order, so a
 * table row number is also an index into entries. The button and a double click both end in
 * useSelected(), which stores the text and then accepts.
 */
#include "SegmentHistoryDialog.h"

#include "PlainText.h"
#include "RowFitter.h"
#include "RowMarginStyle.h"
#include "StatusDisplay.h"
#include "ui_SegmentHistoryDialog.h"

#include <QLocale>
#include <QTableWidgetItem>

SegmentHistoryDialog::SegmentHistoryDialog(const QList<Marlovex::HistoryEntry>& entries, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui_SegmentHistoryDialog>())
    , entries(entries)
{
    ui->setupUi(this);

    QTableWidget* table = ui->historyTable;
    RowMarginStyle::apply(table);
    table->setRowCount(int(entries.size()));
    for (int row = 0; row < entries.size(); ++row) {
        const Marlovex::HistoryEntry& e = entries.at(row);
        const QString texts[] = {QLocale().toString(e.at, QLocale::ShortFormat),
                                 QStringLiteral("v%1").arg(e.versionNumber),
                                 statusLabel(e.status),
                                 e.origin,
                                 e.author,
                                 e.text};
        // The 6 matches the length of texts; a column added there must be added here and in the
        // form.
        for (int column = 0; column < 6; ++column)
            table->setItem(row, column, plainTextCell(texts[column]));
    }
    // Only the five short columns take their width from their content; the text column is left
    // out.
    for (int column = 0; column <= 4; ++column)
        table->resizeColumnToContents(column);
    // Fitted again once the dialog is laid out: before, the columns have other widths than those shown.
    auto* rows = new RowFitter(table);
    rows->followColumnWidths();
    rows->fit();

    if (!entries.isEmpty())
        table->selectRow(0);
    ui->emptyLabel->setVisible(entries.isEmpty());
    ui->useButton->setEnabled(!entries.isEmpty());

    connect(ui->useButton, &QPushButton::clicked, this, &SegmentHistoryDialog::useSelected);
    // Going through the button's click() means that a disabled button also blocks the double
    // click.
    connect(table, &QTableWidget::cellDoubleClicked, ui->useButton, &QPushButton::click);
}

SegmentHistoryDialog::~SegmentHistoryDialog() = default;

void SegmentHistoryDialog::useSelected()
{
    const int row = ui->historyTable->currentRow();
    // currentRow() is -1 when no cell is current; the dialog then stays open and selectedText is
    // untouched.
    if (row < 0 || row >= entries.size())
        return;
    selectedText = entries.at(row).text;
    accept();
}

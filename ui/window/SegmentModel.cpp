/*
 * Presents segments as a four-column table and filters them for the view. SegmentModel answers the
 * view from its row list; the proxy decides row by row from the status and text filters. Storing a
 * translation changes a row in place and can make it fail the active filter, so the proxy holds a
 * set of source rows that stay visible regardless. Those are plain row numbers, valid only for the
 * current list, and are dropped when the filters change or the model resets.
 */
#include "SegmentModel.h"

#include "PlainText.h"
#include "StatusDisplay.h"

#include <QColor>

namespace {

// The low alpha (55 of 255) lets the normal background show through and keeps the text readable.
const QColor kChangedTint(65, 105, 225, 55);

QVariant tint(int status)
{
    const QColor color = statusColor(status);
    // An empty variant makes the view use its default background.
    return color.isValid() ? QVariant(color) : QVariant();
}

} // namespace

SegmentModel::SegmentModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

int SegmentModel::rowCount(const QModelIndex& parent) const
{
    // A table has no child rows, so any valid parent gets zero.
    return parent.isValid() ? 0 : int(rows.size());
}

int SegmentModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 4;
}

QVariant SegmentModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= rows.size())
        return {};
    const Marlovex::SegmentRow& row = rows.at(index.row());
    const int column = index.column();
    // Handled ahead of the columns, since alignment does not depend on the row's content.
    if (role == Qt::TextAlignmentRole) {
        if (column == 0)
            return int(Qt::AlignRight | Qt::AlignTop);
        if (column >= 1 && column <= 3)
            return int(Qt::AlignLeft | Qt::AlignTop);
        return {};
    }
    switch (column) {
    case 0:
        // idx counts from 0 and the display from 1.
        if (role == Qt::DisplayRole)
            return row.idx + 1;
        return {};
    case 1:
        if (role == Qt::DisplayRole)
            return row.source;
        if (role == Qt::ToolTipRole) {
            // A change of 1 means the source text was altered, 2 that the segment is new, and 0
            // neither. Without highlightChanges the tooltip is simply the full source.
            if (highlightChanges && row.change == 1)
                return tr("Source changed in the latest version. Previous text:\n%1").arg(row.previousSource);
            if (highlightChanges && row.change == 2)
                return tr("New in the latest version");
            return plainToolTip(row.source);
        }
        if (role == Qt::BackgroundRole && highlightChanges && row.change != 0)
            return kChangedTint;
        return {};
    case 2:
        if (role == Qt::DisplayRole)
            return row.text;
        if (role == Qt::ToolTipRole)
            return plainToolTip(row.text);
        if (role == Qt::BackgroundRole)
            return tint(row.status);
        return {};
    case 3:
        if (role == Qt::DisplayRole)
            return statusLabel(row.status);
        if (role == Qt::BackgroundRole)
            return tint(row.status);
        return {};
    default:
        return {};
    }
}

QVariant SegmentModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case 0: return tr("#");
    case 1: return tr("Source");
    case 2: return targetLabel.isEmpty() ? tr("Target") : tr("Target (%1)").arg(targetLabel);
    case 3: return tr("Status");
    default: return {};
    }
}

void SegmentModel::setRows(QList<Marlovex::SegmentRow> newRows)
{
    beginResetModel();
    // The old rows move into the parameter and are freed on return, after the reset has ended.
    rows.swap(newRows);
    endResetModel();
}

void SegmentModel::setTargetLanguage(const QString& label)
{
    if (label == targetLabel)
        return;
    targetLabel = label;
    // Only column 2 carries the language in its title.
    emit headerDataChanged(Qt::Horizontal, 2, 2);
}

// Takes a source model row, not a proxy row, and ignores one that is out of range. It changes the
// shown copy only and stores nothing in the project.
void SegmentModel::updateTarget(int row, const QString& text, Marlovex::Status status)
{
    if (row < 0 || row >= rows.size())
        return;
    rows[row].text = text;
    rows[row].status = status;
    // The empty role list means that all roles may have changed: the status also alters the tint
    // of columns 2 and 3.
    emit dataChanged(index(row, 0), index(row, 3), {});
}

SegmentFilterProxy::SegmentFilterProxy(QObject* parent)
    : QSortFilterProxyModel(parent)
{
    connect(this, &QAbstractProxyModel::sourceModelChanged, this, &SegmentFilterProxy::watchSourceResets);
}

void SegmentFilterProxy::watchSourceResets()
{
    // Row numbers kept for the previous source model mean nothing in the new one.
    keptRows.clear();
    // Before the reset: the views ask for the new rows as soon as it ends.
    if (sourceModel())
        connect(sourceModel(), &QAbstractItemModel::modelAboutToBeReset, this, [this] { keptRows.clear(); });
}

void SegmentFilterProxy::setStatusFilter(int value)
{
    statusFilter = value;
    // Cleared before invalidateFilter, which consults the set again through filterAcceptsRow.
    keptRows.clear();
    invalidateFilter();
}

void SegmentFilterProxy::setTextFilter(const QString& text)
{
    // Trimmed, so a search of blanks only counts as no text filter.
    textFilter = text.trimmed();
    keptRows.clear();
    invalidateFilter();
}

void SegmentFilterProxy::keepShown(int sourceRow)
{
    // Does not refilter by itself; the set takes effect the next time the row is tested.
    keptRows.insert(sourceRow);
}

void SegmentFilterProxy::refilter()
{
    // Unlike the two setters, this leaves the kept rows in place.
    invalidateFilter();
}

bool SegmentFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex&) const
{
    const auto* segments = qobject_cast<const SegmentModel*>(sourceModel());
    // Kept rows win over both filters, so with an "untranslated" filter a row just confirmed stays
    // in view.
    if (!segments || sourceRow >= segments->rows.size() || keptRows.contains(sourceRow))
        return true;
    const Marlovex::SegmentRow& row = segments->rows.at(sourceRow);
    // kChangedFilter shares the variable with real status values but tests the change mark
    // instead. Rows that pass here must still match the text filter.
    if (statusFilter == kChangedFilter) {
        if (row.change == 0)
            return false;
    } else if (statusFilter != kAllStatuses && row.status != statusFilter) {
        return false;
    }
    if (textFilter.isEmpty())
        return true;
    // A hit in either the source or the translation is enough, whatever the letter case.
    return row.source.contains(textFilter, Qt::CaseInsensitive) || row.text.contains(textFilter, Qt::CaseInsensitive);
}

#pragma once

#include "Project.h"
#include "Status.h"

#include <QAbstractTableModel>
#include <QSet>
#include <QSortFilterProxyModel>

// The segment rows of the shown document version with their translation in one language.
class SegmentModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit SegmentModel(QObject* parent);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void setRows(QList<Marlovex::SegmentRow> rows);
    void setTargetLanguage(const QString& label);
    void updateTarget(int row, const QString& text, Marlovex::Status status);

    QList<Marlovex::SegmentRow> rows;
    bool highlightChanges = false;
    QString targetLabel;
};

// Hides rows by status (or by change in the latest version) and by a search text.
class SegmentFilterProxy : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    static constexpr int kAllStatuses = -1;
    static constexpr int kChangedFilter = 100;

    explicit SegmentFilterProxy(QObject* parent);

    void setStatusFilter(int value);
    void setTextFilter(const QString& text);
    void refilter();
    // Keeps a source row shown, whatever the filters say, until they change or the rows are
    // replaced. Call it before storing the row's new text.
    void keepShown(int sourceRow);

    int statusFilter = kAllStatuses;
    QString textFilter;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    void watchSourceResets();

    QSet<int> keptRows;
};

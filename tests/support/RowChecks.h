#pragma once

#include <QModelIndex>
#include <QString>

class QTableView;

namespace TestSupport {

// One full line of the view's font plus the style's item margins above and below it.
int fullLineHeight(const QTableView* view);

// The rows whose cells are lower than fullLineHeight, as "row: height" texts; empty when none.
QString lowRows(const QTableView* view);

// The first pixel row of the cell at index (the view must be shown) that holds text, -1 when
// none does. The dots of "Ö" start above the top of "O", and not at the cell's edge, unless they
// are cut off there.
int firstInkRow(QTableView* view, const QModelIndex& index);

// True while a row fitter of the view still has rows to fit or waits to fit them again.
bool fitPending(const QTableView* view);

} // namespace TestSupport

/*
 * Measures table rows as laid out and as painted, to show whether text is cut off. Heights are
 * compared with one full line of the view's font, and the painted check looks for dark pixels in a
 * grabbed cell.
 */
#include "RowChecks.h"

#include "RowFitter.h"

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QStringList>
#include <QStyle>
#include <QTableView>

#include <algorithm>
#include <iterator>

namespace TestSupport {

// With a line spacing of 17 and a margin of 1, the result is 19.
int fullLineHeight(const QTableView* view)
{
    const int margin = QApplication::style()->pixelMetric(QStyle::PM_FocusFrameVMargin, nullptr, view);
    return view->fontMetrics().lineSpacing() + 2 * margin;
}

QString lowRows(const QTableView* view)
{
    const QAbstractItemModel* model = view->model();
    const int wanted = fullLineHeight(view);
    QStringList low;
    for (int row = 0; row < model->rowCount(); ++row) {
        const int height = view->visualRect(model->index(row, 0)).height();
        if (height < wanted)
            low << QStringLiteral("%1: %2 < %3").arg(row).arg(height).arg(wanted);
    }
    return low.join(QStringLiteral(", "));
}

int firstInkRow(QTableView* view, const QModelIndex& index)
{
    // The cell must be inside the viewport before its rectangle is taken and grabbed.
    view->scrollTo(index);
    const QImage image = view->viewport()->grab(view->visualRect(index)).toImage();
    // The most frequent lightness is the cell's background.
    int counts[256] = {};
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixelColor(x, y).lightness()];
    }
    // The index of the largest count is the lightness itself. Ink must be more than 60 darker: on
    // a background of 255 that means below 195. Light text on a dark background is therefore not
    // found.
    const int background = int(std::max_element(std::begin(counts), std::end(counts)) - std::begin(counts));
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y).lightness() < background - 60)
                return y;
        }
    }
    return -1;
}

// Looks at direct children only; a view without a fitter has nothing pending.
bool fitPending(const QTableView* view)
{
    const QList<RowFitter*> fitters = view->findChildren<RowFitter*>(QString(), Qt::FindDirectChildrenOnly);
    return std::any_of(fitters.begin(), fitters.end(), [](const RowFitter* fitter) { return fitter->isFitting(); });
}

} // namespace TestSupport

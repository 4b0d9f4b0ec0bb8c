/*
 * Two paths resize rows: fitVisible walks the rows in view at once, while fitSlice moves `next`
 * through the model from row 0, a few milliseconds per timer shot. While `next` is -1 no pass is
 * running and scrolling fits nothing. Calling fit during a pass starts it over from the top.
 */
#include "RowFitter.h"

#include <QElapsedTimer>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>

namespace {

// Longest time one slice keeps the event loop waiting.
constexpr qint64 kSliceMs = 8;

} // namespace

RowFitter::RowFitter(QTableView* view)
    : QObject(view)
    , view(view)
    , sliceTimer(new QTimer(this))
{
    sliceTimer->setSingleShot(true);
    sliceTimer->setInterval(0);
    connect(sliceTimer, &QTimer::timeout, this, &RowFitter::fitSlice);
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (next >= 0)
            fitVisible();
    });
}

void RowFitter::fit()
{
    next = 0;
    fitVisible();
    sliceTimer->start();
}

void RowFitter::followColumnWidths()
{
    // A second call must not add another timer and connection.
    if (widthTimer)
        return;
    widthTimer = new QTimer(this);
    widthTimer->setSingleShot(true);
    widthTimer->setInterval(0);
    connect(widthTimer, &QTimer::timeout, this, &RowFitter::fit);
    // Starting a pending timer again only restarts it, so a burst of resizes ends in one fit.
    connect(view->horizontalHeader(), &QHeaderView::sectionResized, widthTimer, qOverload<>(&QTimer::start));
}

bool RowFitter::isFitting() const
{
    return next >= 0 || (widthTimer && widthTimer->isActive());
}

int RowFitter::rowCount() const
{
    return view->model() ? view->model()->rowCount(view->rootIndex()) : 0;
}

void RowFitter::fitVisible()
{
    const int rows = rowCount();
    const int first = view->rowAt(0);
    if (rows == 0 || first < 0)
        return;
    // Fitting a row changes where the rows below it start: walk down until the view is full.
    const int height = view->viewport()->height();
    int bottom = view->rowViewportPosition(first);
    for (int row = first; row < rows && bottom < height; ++row) {
        view->resizeRowToContents(row);
        bottom += view->rowHeight(row);
    }
}

void RowFitter::fitSlice()
{
    if (next < 0)
        return;
    // Counted anew for each slice, so a model that shrank in between ends the pass.
    const int rows = rowCount();
    QElapsedTimer clock;
    clock.start();
    // The time is checked between rows only: one slow row can overrun the slice.
    while (next < rows && clock.elapsed() < kSliceMs)
        view->resizeRowToContents(next++);
    if (next >= rows) {
        next = -1;
        return;
    }
    sliceTimer->start();
}

#pragma once

#include <QObject>

class QTableView;
class QTimer;

// Fits the rows of a word-wrapping table to their contents without holding up the window: the
// rows in view at once, the others in short slices while the event loop is idle. Rows scrolled
// into view before their slice came are fitted when they appear. The heights come out exactly
// as the view's own resizeRowsToContents makes them.
class RowFitter : public QObject
{
    Q_OBJECT

public:
    explicit RowFitter(QTableView* view);

    // Starts a new fit of every row; the rows in view are fitted before it returns.
    void fit();
    // From now on fits again whenever a column changes its width (the view is laid out when shown,
    // resized, a column fitted to its contents), once for a burst of changes.
    void followColumnWidths();
    // Rows of the last fit still wait for their slice, or a new fit waits to start.
    bool isFitting() const;

private:
    int rowCount() const;
    void fitVisible();
    void fitSlice();

    QTableView* view;
    QTimer* sliceTimer;
    QTimer* widthTimer = nullptr;
    int next = -1; // next row of the background pass, -1 when none is left
};

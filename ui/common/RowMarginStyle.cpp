/*
 * Gives item cells blank space above and below their text by changing two answers that must agree:
 * the cell's size grows by two margins, and its text rectangle shrinks by one at the top and one
 * at the bottom. Each view gets its own style instance through apply.
 */
#include "RowMarginStyle.h"

#include <QHeaderView>
#include <QStyleOption>
#include <QTableView>

RowMarginStyle::RowMarginStyle() = default;

void RowMarginStyle::apply(QTableView* view)
{
    auto* style = new RowMarginStyle;
    // QWidget::setStyle does not take ownership; the view as parent deletes the style.
    style->setParent(view);
    view->setStyle(style);
    // Rows fitted to their contents never go below the header's minimum section size.
    const int grid = view->showGrid() ? 1 : 0;
    // With a line spacing of 16, a margin of 2 and the grid shown: 16 + 4 + 1 = 21.
    const int minimum = view->fontMetrics().lineSpacing() + 2 * style->margin(nullptr, view) + grid;
    QHeaderView* rows = view->verticalHeader();
    rows->setMinimumSectionSize(minimum);
    if (rows->defaultSectionSize() < minimum)
        rows->setDefaultSectionSize(minimum);
}

int RowMarginStyle::margin(const QStyleOption* option, const QWidget* widget) const
{
    return pixelMetric(PM_FocusFrameVMargin, option, widget);
}

QRect RowMarginStyle::subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const
{
    QRect rect = QProxyStyle::subElementRect(element, option, widget);
    if (element == SE_ItemViewItemText) {
        const int m = margin(option, widget);
        rect.adjust(0, m, 0, -m);
    }
    return rect;
}

QSize RowMarginStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                       const QWidget* widget) const
{
    QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
    if (type == CT_ItemViewItem)
        result.rheight() += 2 * margin(option, widget);
    return result;
}

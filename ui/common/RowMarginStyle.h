#pragma once

#include <QProxyStyle>

class QTableView;

// Item-view style that keeps the style's focus-frame margin above and below the text of every
// cell. Without it a top-aligned capital with diacritics ("Ö") loses its accent at the row's top
// edge: the font's ascent does not cover it.
class RowMarginStyle : public QProxyStyle
{
    Q_OBJECT

public:
    RowMarginStyle();

    // Gives the view this style and rows of at least one full line of its font plus the margins,
    // whether the rows keep their default height or are fitted to their contents.
    static void apply(QTableView* view);

    QRect subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override;

private:
    int margin(const QStyleOption* option, const QWidget* widget) const;
};

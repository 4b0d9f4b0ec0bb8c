/*
 * Checks the segment table's model and its filter proxy on their own, without a window. Each test
 * builds a SegmentModel, fills it through setRows, and compares what the model, or a
 * SegmentFilterProxy attached to it, then returns or signals. Apart from the header test, the
 * tests are table-driven: a slot ending in _data declares typed columns and named rows, and QtTest
 * runs the slot of the same name once per row, which reads the columns by name with QFETCH. No
 * state is shared between tests, so they can run in any order.
 */
#include "PlainTextChecks.h"
#include "SegmentModel.h"
#include "TestSupport.h"

#include <QColor>
#include <QSignalSpy>
#include <QtTest>

// Lets a SegmentRow travel inside a QVariant, which addColumn<SegmentRow> and the matching QFETCH
// in cellData need.
Q_DECLARE_METATYPE(Marlovex::SegmentRow)

using Marlovex::SegmentRow;
using Marlovex::Status;

namespace {

// The id is 100 + idx, so that an id taken for an index, or the reverse, cannot pass unnoticed:
// the row with idx 3 has id 103.
SegmentRow makeRow(int idx, const QString& source, const QString& text, Status status, int change,
                   const QString& previous = QString())
{
    SegmentRow row;
    row.id = 100 + idx;
    row.idx = idx;
    row.source = source;
    row.text = text;
    row.status = status;
    row.change = change;
    row.previousSource = previous;
    return row;
}

// The expected lists in filter_data are positions in this list, so reordering it breaks them.
// "world" occurs in the source of row 0 and in the target of row 1, each in another case, and
// nowhere in rows 2 and 3. Row 0 is the only untranslated one, which keptRowStaysShown relies on.
QList<SegmentRow> filterRows()
{
    using namespace Marlovex::SegmentChange;
    return {
        makeRow(0, QStringLiteral("Hello WORLDWIDE"), QString(), Status::Untranslated, Unchanged),
        makeRow(1, QStringLiteral("Other"), QStringLiteral("Mixed WoRld here"), Status::Draft, Modified),
        makeRow(2, QStringLiteral("Third"), QStringLiteral("x"), Status::NotTranslatable, New),
        makeRow(3, QStringLiteral("Fourth"), QStringLiteral("y"), Status::Confirmed, Unchanged),
    };
}

// Maps each proxy row back to its model row, so the result tells which rows are shown and also in
// what order.
QList<int> visibleRows(const SegmentFilterProxy& proxy)
{
    QList<int> rows;
    for (int i = 0; i < proxy.rowCount(); ++i)
        rows << proxy.mapToSource(proxy.index(i, 0)).row();
    return rows;
}

} // namespace

class TestSegmentModel : public QObject
{
    Q_OBJECT

private slots:
    void filter_data();
    void filter();
    void keptRowStaysShown_data();
    void keptRowStaysShown();
    void cellData_data();
    void cellData();
    void toolTipsShowTextsAsTyped_data();
    void toolTipsShowTextsAsTyped();
    void header();
    void updateTarget_data();
    void updateTarget();
};

void TestSegmentModel::filter_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("expected");

    // A status of -1 restricts nothing: all four rows are expected, whatever their status.
    QTest::newRow("everything") << -1 << QString() << QList<int>{0, 1, 2, 3};
    QTest::newRow("blanks are no search") << -1 << QStringLiteral("   ") << QList<int>{0, 1, 2, 3};
    // The blanks around the word are dropped before the search; kept, they would find no match,
    // since neither "WORLDWIDE" nor "WoRld" has a blank on both sides.
    QTest::newRow("case-insensitive in source and target") << -1 << QStringLiteral(" world ") << QList<int>{0, 1};
    QTest::newRow("untranslated") << 0 << QString() << QList<int>{0};
    // 100 selects by the change mark instead of the status: row 1 is Modified and row 2 is New,
    // while their statuses differ.
    QTest::newRow("changed means modified or new") << 100 << QString() << QList<int>{1, 2};
    QTest::newRow("status and text together") << 3 << QStringLiteral("FOUR") << QList<int>{3};
    QTest::newRow("status excludes text match") << 3 << QStringLiteral("world") << QList<int>{};
    // A number that fits no row's status hides everything; it must not fall back to showing all
    // rows as -1 does.
    QTest::newRow("value outside the statuses") << 7 << QString() << QList<int>{};
}

void TestSegmentModel::filter()
{
    QFETCH(int, status);
    QFETCH(QString, text);
    QFETCH(QList<int>, expected);

    SegmentModel model(nullptr);
    SegmentFilterProxy proxy(nullptr);
    proxy.setSourceModel(&model);
    // The rows come after the proxy is attached, so the proxy has to follow the model's reset
    // rather than read the rows once.
    model.setRows(filterRows());
    proxy.setStatusFilter(status);
    proxy.setTextFilter(text);

    QCOMPARE(proxy.statusFilter, status);
    QCOMPARE(proxy.textFilter, text.trimmed());
    QCOMPARE(visibleRows(proxy), expected);
}

// Each row gives one segment, whether changes are highlighted, and the column and role to ask for.
// Columns run 0 number, 1 source, 2 target, 3 status. An invalid QVariant as expectation means
// that the model must return nothing for that role.
void TestSegmentModel::cellData_data()
{
    using namespace Marlovex::SegmentChange;
    QTest::addColumn<SegmentRow>("row");
    QTest::addColumn<bool>("marking");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("role");
    QTest::addColumn<QVariant>("expected");

    // The %2 in the previous text must come through to the tool tip; an arg() call on the
    // assembled message would replace it.
    const SegmentRow modified =
        makeRow(4, QStringLiteral("New text"), QStringLiteral("Neu"), Status::NeedsReview, Modified,
                QStringLiteral("Old text %2"));
    const SegmentRow added = makeRow(0, QStringLiteral("Added"), QString(), Status::Untranslated, New);
    const SegmentRow same = makeRow(1, QStringLiteral("Same"), QStringLiteral("Gleich"), Status::NotTranslatable,
                                    Unchanged);
    const QVariant none;
    const int top = Qt::AlignTop;

    // The row stands at position 0 of its model but has idx 4, so the expected 5 proves that the
    // number comes from idx and not from the position.
    QTest::newRow("number is idx + 1") << modified << false << 0 << int(Qt::DisplayRole) << QVariant(5);
    QTest::newRow("number right and top") << modified << false << 0 << int(Qt::TextAlignmentRole)
                                          << QVariant(int(Qt::AlignRight) | top);
    QTest::newRow("number has no tool tip") << modified << true << 0 << int(Qt::ToolTipRole) << none;
    for (int column = 1; column <= 3; ++column)
        QTest::addRow("column %d left and top", column)
            << modified << false << column << int(Qt::TextAlignmentRole) << QVariant(int(Qt::AlignLeft) | top);
    QTest::newRow("unmarked modified source: no tint") << modified << false << 1 << int(Qt::BackgroundRole) << none;
    QTest::newRow("unmarked modified source: tool tip is source")
        << modified << false << 1 << int(Qt::ToolTipRole) << QVariant(QStringLiteral("New text"));
    QTest::newRow("marked modified source: tint")
        << modified << true << 1 << int(Qt::BackgroundRole) << QVariant(QColor(65, 105, 225, 55));
    QTest::newRow("marked modified source: previous text")
        << modified << true << 1 << int(Qt::ToolTipRole)
        << QVariant(QStringLiteral("Source changed in the latest version. Previous text:\nOld text %2"));
    QTest::newRow("marked new source: tint")
        << added << true << 1 << int(Qt::BackgroundRole) << QVariant(QColor(65, 105, 225, 55));
    QTest::newRow("marked new source: tool tip")
        << added << true << 1 << int(Qt::ToolTipRole) << QVariant(QStringLiteral("New in the latest version"));
    QTest::newRow("marked unchanged source: no tint") << same << true << 1 << int(Qt::BackgroundRole) << none;
    QTest::newRow("marked unchanged source: tool tip is source")
        << same << true << 1 << int(Qt::ToolTipRole) << QVariant(QStringLiteral("Same"));
    QTest::newRow("target tool tip is text")
        << same << false << 2 << int(Qt::ToolTipRole) << QVariant(QStringLiteral("Gleich"));
    QTest::newRow("not translatable target grey")
        << same << false << 2 << int(Qt::BackgroundRole) << QVariant(QColor(128, 128, 128, 55));
    QTest::newRow("not translatable status grey")
        << same << false << 3 << int(Qt::BackgroundRole) << QVariant(QColor(128, 128, 128, 55));
    QTest::newRow("untranslated target no tint") << added << false << 2 << int(Qt::BackgroundRole) << none;
    QTest::newRow("untranslated status no tint") << added << false << 3 << int(Qt::BackgroundRole) << none;
    QTest::newRow("status label")
        << modified << false << 3 << int(Qt::DisplayRole) << QVariant(QStringLiteral("Needs review"));
    QTest::newRow("status has no tool tip") << modified << false << 3 << int(Qt::ToolTipRole) << none;
    QTest::newRow("unknown role") << modified << false << 2 << int(Qt::ForegroundRole) << none;
}

void TestSegmentModel::cellData()
{
    QFETCH(SegmentRow, row);
    QFETCH(bool, marking);
    QFETCH(int, column);
    QFETCH(int, role);
    QFETCH(QVariant, expected);

    SegmentModel model(nullptr);
    model.highlightChanges = marking;
    model.setRows({row});
    const QVariant value = model.data(model.index(0, column), role);
    // Validity is compared first, because an invalid variant converts to 0 or a default colour and
    // could look like a real value in the comparisons below.
    QCOMPARE(value.isValid(), expected.isValid());
    if (!expected.isValid())
        return;
    // Alignment and colour are unwrapped before comparing, so that the test judges the value and
    // not the type the model wrapped it in.
    if (role == Qt::TextAlignmentRole)
        QCOMPARE(value.toInt(), expected.toInt());
    else if (role == Qt::BackgroundRole)
        QCOMPARE(value.value<QColor>(), expected.value<QColor>());
    else
        QCOMPARE(value, expected);
}

// Every row demands that the shown tool tip equals the text. keptAsItIs demands in addition that
// the raw string is the text itself, so that text which Qt would not read as markup is handed over
// without escaping.
void TestSegmentModel::toolTipsShowTextsAsTyped_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("keptAsItIs");

    QTest::newRow("source with a bold tag") << 1 << QStringLiteral("<b>Warning</b> keep out") << false;
    QTest::newRow("target with a font tag") << 2 << QStringLiteral("<font size=7 color=red>Achtung</font>") << false;
    QTest::newRow("source with an entity") << 1 << QStringLiteral("5 &lt; 6 &amp; more") << false;
    // Line breaks, a tab and repeated blanks are in here because rich text folds them into single
    // blanks unless they are protected.
    QTest::newRow("target with markup, line breaks and blanks")
        << 2 << QStringLiteral("<i>eins</i>\n\n  zwei\tdrei  vier") << false;
    QTest::newRow("inline tags are no markup") << 1 << QStringLiteral("<1>bold</1> and <2>more</2>") << true;
    QTest::newRow("markup after the first line is not read") << 2 << QStringLiteral("first\n<b>second</b>") << true;
}

void TestSegmentModel::toolTipsShowTextsAsTyped()
{
    QFETCH(int, column);
    QFETCH(QString, text);
    QFETCH(bool, keptAsItIs);

    // The other column keeps "Source" or "Ziel", so a tool tip taken from the wrong column would
    // not match.
    SegmentRow row = makeRow(0, QStringLiteral("Source"), QStringLiteral("Ziel"), Status::Draft,
                             Marlovex::SegmentChange::Unchanged);
    (column == 1 ? row.source : row.text) = text;
    SegmentModel model(nullptr);
    model.setRows({row});
    const QString toolTip = model.data(model.index(0, column), Qt::ToolTipRole).toString();
    QCOMPARE(TestSupport::shownToolTip(toolTip), text);
    if (keptAsItIs)
        QCOMPARE(toolTip, text);
}

void TestSegmentModel::header()
{
    SegmentModel model(nullptr);
    QSignalSpy spy(&model, &QAbstractItemModel::headerDataChanged);
    QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Target"));

    model.setTargetLanguage(QStringLiteral("German (de)"));
    // Setting the same language again must not signal a second time, which the count of 1 below
    // checks.
    model.setTargetLanguage(QStringLiteral("German (de)"));
    QCOMPARE(spy.count(), 1);
    // Arguments 1 and 2 of headerDataChanged are the first and last section: only the target
    // column is announced.
    QCOMPARE(spy.at(0).at(1).toInt(), 2);
    QCOMPARE(spy.at(0).at(2).toInt(), 2);
    QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Target (German (de))"));

    model.setTargetLanguage(QString());
    QCOMPARE(spy.count(), 2);
    QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Target"));
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("#"));
    QVERIFY(!model.headerData(0, Qt::Vertical).isValid());
    QVERIFY(!model.headerData(1, Qt::Horizontal, Qt::ToolTipRole).isValid());
}

void TestSegmentModel::keptRowStaysShown_data()
{
    QTest::addColumn<QString>("then");
    QTest::addColumn<QList<int>>("expected");
    QTest::newRow("nothing else") << QString() << QList<int>{0};
    QTest::newRow("refilter") << QStringLiteral("refilter") << QList<int>{0};
    // The value is the one already set, yet setting it applies the filter afresh and ends the
    // exemption of the kept row.
    QTest::newRow("status filter set again") << QStringLiteral("status") << QList<int>{};
    QTest::newRow("search text set") << QStringLiteral("search") << QList<int>{};
    QTest::newRow("rows replaced") << QStringLiteral("rows") << QList<int>{};
}

// A row stored while the filter shows it stays shown until the filters or the rows change.
void TestSegmentModel::keptRowStaysShown()
{
    QFETCH(QString, then);
    QFETCH(QList<int>, expected);

    SegmentModel model(nullptr);
    SegmentFilterProxy proxy(nullptr);
    proxy.setSourceModel(&model);
    model.setRows(filterRows());
    proxy.setStatusFilter(int(Status::Untranslated));
    // Kept before the update, because the update makes the row a draft, which the Untranslated
    // filter would otherwise drop. Row 0 is both the first row of the model and the first one
    // shown, so the two numberings agree here.
    proxy.keepShown(0);
    model.updateTarget(0, QStringLiteral("Hallo"), Status::Draft);

    if (then == QLatin1String("refilter"))
        proxy.refilter();
    else if (then == QLatin1String("status"))
        proxy.setStatusFilter(int(Status::Untranslated));
    else if (then == QLatin1String("search"))
        proxy.setTextFilter(QStringLiteral(" "));
    else if (then == QLatin1String("rows"))
        model.setRows(model.rows);
    QCOMPARE(visibleRows(proxy), expected);
}

// filterRows() has four rows, so 0 and 3 are the outermost valid ones and -1 and 4 lie just
// outside.
void TestSegmentModel::updateTarget_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("applies");
    QTest::newRow("first") << 0 << true;
    QTest::newRow("last") << 3 << true;
    QTest::newRow("before the list") << -1 << false;
    QTest::newRow("row count") << 4 << false;
}

void TestSegmentModel::updateTarget()
{
    QFETCH(int, row);
    QFETCH(bool, applies);

    SegmentModel model(nullptr);
    const QList<SegmentRow> before = filterRows();
    model.setRows(before);
    // Created after setRows, so that it counts only what the update emits.
    QSignalSpy spy(&model, &QAbstractItemModel::dataChanged);
    model.updateTarget(row, QStringLiteral("Stored"), Status::Confirmed);

    QCOMPARE(spy.count(), applies ? 1 : 0);
    // Compares all rows and not just the updated one, so that a stray change to a neighbour shows.
    // For -1 and 4 no i equals row, and everything is expected as before.
    for (int i = 0; i < before.size(); ++i) {
        const SegmentRow& now = model.rows.at(i);
        QCOMPARE(now.source, before.at(i).source);
        QCOMPARE(now.change, before.at(i).change);
        QCOMPARE(now.text, i == row ? QStringLiteral("Stored") : before.at(i).text);
        QCOMPARE(int(now.status), i == row ? int(Status::Confirmed) : int(before.at(i).status));
    }
    if (!applies)
        return;
    // One signal has to cover the whole row, columns 0 to 3, since a new status can change the
    // look of more than the target cell.
    QCOMPARE(spy.at(0).at(0).toModelIndex(), model.index(row, 0));
    QCOMPARE(spy.at(0).at(1).toModelIndex(), model.index(row, 3));
}

// The .moc include that follows is needed because a class with Q_OBJECT is defined in a .cpp file.
MARLOVEX_TEST_MAIN(TestSegmentModel)
#include "tst_segmentmodel.moc"

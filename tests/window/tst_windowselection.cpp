/*
 * Drives the segment table with mouse, key and context-menu events and checks that Confirm
 * selected changes exactly the rows that were selected. The difficulty is an edit in progress:
 * leaving Kilo stores its text and may change its status, so the filter can drop the row while the
 * selection is still being made. The main test runs eight starting situations with five gestures
 * each, always in the order open, filter, click Kilo, type, select towards Lima, confirm. It then
 * compares the selection, the status message and the stored rows. A second test saves a draft with
 * the button instead.
 */
#include "MainWindow.h"
#include "SegmentEditor.h"
#include "TestSupport.h"
#include "WindowFixtures.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTreeWidget>
#include <QtTest>

using Marlovex::Status;

namespace {

// In alphabetical order, so the sorted list from selectedSources has the same order as the
// document.
const QStringList kSources{"Juliett", "Kilo", "Lima", "Mike", "November"};
// Positions in the document. They are also positions in the view as long as the filter lets all
// five rows through.
constexpr int kKilo = 1;
constexpr int kLima = 2;

// Status filter items of the window, by position.
constexpr int kFilterAll = 0;
constexpr int kFilterUntranslated = 1;
constexpr int kFilterDraft = 2;
constexpr int kFilterReview = 3;
constexpr int kFilterConfirmed = 4;
constexpr int kFilterNotTranslatable = 5;
constexpr int kFilterChanged = 6;

} // namespace

// The rows a status command acts on are the rows the translator selected, also when storing the
// edit of the row being left changes what the filter shows.
class TestWindowSelection : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<MainWindow> window;
    // What the context-menu helper found; a member, as its timer may outlive the call.
    bool menuPicked = false;
    // Counts the tries of clickMenuItem, so that it gives up at some point when no menu opens.
    int menuPolls = 0;
    // The selected rows' sources when the status command was chosen.
    QStringList selectionAtCommand;

    QTableView* table() { return window->findChild<QTableView*>(QStringLiteral("segmentTable")); }
    QPlainTextEdit* targetEdit()
    {
        return window->findChild<SegmentEditor*>(QStringLiteral("editor"))
            ->findChild<QPlainTextEdit*>(QStringLiteral("targetEdit"));
    }
    Marlovex::Project* project() { return window->currentProject(); }

    // Takes the position in the document and reads from the project, so it also finds a row the
    // filter has just hidden.
    Marlovex::SegmentRow stored(int index)
    {
        const qint64 document = project()->documents().first().id;
        return project()->segments(document, QStringLiteral("de")).at(index);
    }

    // The five rows, each translated with `status` (a not translatable row holds its source),
    // opened with the target language de selected.
    void openRows(Status status)
    {
        QString error;
        const QString path =
            TestSupport::createTextProject(QStringLiteral("rows"), kSources.join('\n').toUtf8() + '\n', &error);
        QVERIFY2(!path.isEmpty(), qPrintable(error));
        // Rows of a new project are untranslated already, so only the other statuses need this
        // step. The second handle is closed at the end of the block, before the window opens the
        // file.
        if (status != Status::Untranslated) {
            auto prepared = Marlovex::Project::open(path, &error);
            QVERIFY2(prepared, qPrintable(error));
            const qint64 document = prepared->documents().first().id;
            for (const Marlovex::SegmentRow& row : prepared->segments(document, QStringLiteral("de"))) {
                // The suffix gives the search case something to find: "-de" is in each stored
                // translation but in none of the sources.
                const QString text = status == Status::NotTranslatable ? row.source : row.source + "-de";
                QVERIFY(prepared->setTranslation(row.id, QStringLiteral("de"), text, status, QStringLiteral("manual")));
            }
        }
        QVERIFY(window->openProject(path));
        auto* tree = window->findChild<QTreeWidget*>(QStringLiteral("documentTree"));
        tree->setCurrentItem(tree->topLevelItem(0)->child(0));
        QCOMPARE(table()->model()->rowCount(), kSources.size());
    }

    // Takes a position in the view, unlike stored(). The point is in viewport coordinates, so the
    // clicks have to go to the viewport and not to the table.
    QPoint rowPoint(int viewRow) { return table()->visualRect(table()->model()->index(viewRow, 1)).center(); }

    void type(const QString& text) { TestSupport::typeOver(targetEdit(), text); }

    QStringList selectedSources()
    {
        QStringList sources;
        // Column 1 holds the source text. The selection model promises no order, hence the sort
        // below.
        for (const QModelIndex& index : table()->selectionModel()->selectedRows(1))
            sources << index.data().toString();
        sources.sort();
        return sources;
    }

    // Right-clicks a view row and picks `text` from the context menu, as the desktop does: the
    // press selects, then the context-menu event opens the menu. False when no such item came.
    bool pickFromContextMenu(int viewRow, const QString& text)
    {
        QWidget* viewport = table()->viewport();
        const QPoint at = rowPoint(viewRow);
        // The point was worked out before this press, while Kilo was still in the view. The press
        // may store the edit and make the filter drop Kilo, which would move Lima up.
        QTest::mouseClick(viewport, Qt::RightButton, Qt::NoModifier, at);
        menuPicked = false;
        menuPolls = 0;
        // Started before the event is sent, as an open menu can hold up sendEvent until it is
        // closed.
        QTimer::singleShot(0, this, [this, text] { clickMenuItem(text); });
        // A simulated right-click does not bring a context-menu event with it, so it is made here
        // by hand.
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &event);
        return menuPicked;
    }

    // Calls itself again through a timer until a popup is open. With 100 tries 20 ms apart it
    // gives up after about two seconds, and menuPicked stays false.
    void clickMenuItem(const QString& text)
    {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) {
            if (++menuPolls < 100)
                QTimer::singleShot(20, this, [this, text] { clickMenuItem(text); });
            return;
        }
        // Noted before the click, because the command itself may change the rows shown and with
        // them the selection.
        selectionAtCommand = selectedSources();
        for (QAction* item : menu->actions()) {
            if (item->text() == text) {
                // Clicks where the item is drawn instead of triggering the action, so the menu
                // handles it and closes as it does for a user.
                QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(item).center());
                menuPicked = true;
                return;
            }
        }
        // Without the wanted item the menu still has to be closed, or the caller could be left
        // waiting for it.
        menu->close();
    }

    // Makes the gesture towards Lima and runs Confirm selected: from the context menu after a
    // right-click, from the Translation menu otherwise.
    void selectAndConfirm(const QString& gesture)
    {
        QWidget* viewport = table()->viewport();
        if (gesture == QLatin1String("right-click")) {
            // A failure leaves only this function, so the test has to ask for it after the call.
            QVERIFY(pickFromContextMenu(kLima, QStringLiteral("Confirm selected")));
            return;
        }
        if (gesture == QLatin1String("shift+down")) {
            // The focus is still in the target field after typing. Shift+Down then extends the
            // selection from Kilo, the current row, to Lima.
            table()->setFocus();
            QTest::keyClick(table(), Qt::Key_Down, Qt::ShiftModifier);
        } else {
            const Qt::KeyboardModifiers modifiers = gesture == QLatin1String("shift+click") ? Qt::ShiftModifier
                                                    : gesture == QLatin1String("ctrl+click") ? Qt::ControlModifier
                                                                                             : Qt::NoModifier;
            QTest::mouseClick(viewport, Qt::LeftButton, modifiers, rowPoint(kLima));
        }
        selectionAtCommand = selectedSources();
        window->findChild<QAction*>(QStringLiteral("actionConfirmSelected"))->trigger();
    }

    // A shift or ctrl gesture keeps Kilo and adds Lima; a plain click or a right-click selects
    // Lima alone. The data function uses the same rule to choose the expected outcome, so the two
    // cannot disagree.
    static QStringList expectedSelection(const QString& gesture)
    {
        const bool both = gesture == QLatin1String("shift+click") || gesture == QLatin1String("ctrl+click")
                          || gesture == QLatin1String("shift+down");
        return both ? QStringList{"Kilo", "Lima"} : QStringList{"Lima"};
    }

private slots:
    void init()
    {
        window = TestSupport::shownMainWindow();
        // Emptied so that a test in which the command never ran cannot pass with the selection of
        // the one before.
        selectionAtCommand.clear();
    }
    void cleanup() { window.reset(); }

    void statusCommandActsOnSelectedRows_data();
    void statusCommandActsOnSelectedRows();
    void draftButtonKeepsRowUnderFilter();
};

void TestWindowSelection::statusCommandActsOnSelectedRows_data()
{
    QTest::addColumn<int>("filter");
    QTest::addColumn<QString>("search");
    // Statuses are passed as int, so the enum does not have to be registered with Qt's type system
    // for the data table.
    QTest::addColumn<int>("initial");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("kilo");
    QTest::addColumn<int>("lima");

    struct Case
    {
        const char* name;
        int filter;
        const char* search;
        Status initial;
        const char* typed;
        // Outcome when Kilo and Lima are selected, and when Lima alone is.
        const char* bothMessage;
        // Kilo's status here includes the command, as it was selected. In limaKilo it is only what
        // storing the edit left behind.
        Status bothKilo;
        Status bothLima;
        const char* limaMessage;
        Status limaKilo;
        Status limaLima;
    };
    const char* const set1 = "1 segments set to \"Confirmed\".";
    const char* const set2 = "2 segments set to \"Confirmed\".";
    // In the untranslated case, typing makes Kilo a draft. With both rows selected Kilo is
    // confirmed and the empty Lima skipped, so the message says 1 and 1; with Lima alone it says 0
    // and 1, and Kilo stays a draft. In the confirmed case both rows are selected but only 1 is
    // counted: the edit turned Kilo back into a draft, while Lima was confirmed already. Emptying
    // Kilo's target makes it untranslated, so it is skipped like a row never filled.
    const Case cases[] = {
        {"untranslated", kFilterUntranslated, "", Status::Untranslated, "Kilo neu",
         "1 segments set to \"Confirmed\". 1 empty segments skipped.", Status::Confirmed, Status::Untranslated,
         "0 segments set to \"Confirmed\". 1 empty segments skipped.", Status::Draft, Status::Untranslated},
        {"draft, target emptied", kFilterDraft, "", Status::Draft, "",
         "1 segments set to \"Confirmed\". 1 empty segments skipped.", Status::Untranslated, Status::Confirmed, set1,
         Status::Untranslated, Status::Confirmed},
        {"needs review", kFilterReview, "", Status::NeedsReview, "Kilo neu", set2, Status::Confirmed,
         Status::Confirmed, set1, Status::Draft, Status::Confirmed},
        {"confirmed", kFilterConfirmed, "", Status::Confirmed, "Kilo neu", set1, Status::Confirmed, Status::Confirmed,
         "0 segments set to \"Confirmed\".", Status::Draft, Status::Confirmed},
        {"not translatable", kFilterNotTranslatable, "", Status::NotTranslatable, "Kilo neu", set2, Status::Confirmed,
         Status::Confirmed, set1, Status::Draft, Status::Confirmed},
        {"search text", kFilterAll, "-de", Status::Draft, "Kilo neu", set2, Status::Confirmed, Status::Confirmed, set1,
         Status::Draft, Status::Confirmed},
        {"all segments", kFilterAll, "", Status::NeedsReview, "Kilo neu", set2, Status::Confirmed, Status::Confirmed,
         set1, Status::Draft, Status::Confirmed},
        {"changed in latest version", kFilterChanged, "", Status::NeedsReview, "Kilo neu", set2, Status::Confirmed,
         Status::Confirmed, set1, Status::Draft, Status::Confirmed},
    };
    for (const Case& c : cases) {
        // Eight cases with five gestures give 40 rows, each named after both, so a failure tells
        // which combination broke.
        for (const char* gesture : {"click", "shift+click", "ctrl+click", "shift+down", "right-click"}) {
            const bool both = expectedSelection(QString::fromLatin1(gesture)).size() == 2;
            QTest::addRow("%s, %s", c.name, gesture)
                << c.filter << QString::fromLatin1(c.search) << int(c.initial) << QString::fromUtf8(c.typed)
                << QString::fromLatin1(gesture) << QString::fromUtf8(both ? c.bothMessage : c.limaMessage)
                << int(both ? c.bothKilo : c.limaKilo) << int(both ? c.bothLima : c.limaLima);
        }
    }
}

// Click Kilo, type, then select towards Lima with the mouse or the keyboard and confirm the
// selection. Leaving Kilo stores the typed text, which the filter may no longer accept.
void TestWindowSelection::statusCommandActsOnSelectedRows()
{
    QFETCH(int, filter);
    QFETCH(QString, search);
    QFETCH(int, initial);
    QFETCH(QString, typed);
    QFETCH(QString, gesture);
    QFETCH(QString, message);
    QFETCH(int, kilo);
    QFETCH(int, lima);

    openRows(Status(initial));
    window->findChild<QComboBox*>(QStringLiteral("statusFilter"))->setCurrentIndex(filter);
    QTest::keyClicks(window->findChild<QLineEdit*>(QStringLiteral("searchEdit")), search);
    // All five rows must pass the filter at first; otherwise the positions of Kilo and Lima in the
    // view would be wrong.
    QCOMPARE(table()->model()->rowCount(), kSources.size());

    QTest::mouseClick(table()->viewport(), Qt::LeftButton, Qt::NoModifier, rowPoint(kKilo));
    QCOMPARE(selectedSources(), QStringList{"Kilo"});
    // Nothing is stored yet at this point. The gesture below leaves the row, and that is what
    // saves the text.
    type(typed);
    selectAndConfirm(gesture);
    // A failed check in selectAndConfirm does not end this test, so it stops here before it
    // compares results of a command that never ran.
    if (QTest::currentTestFailed())
        return;
    // Checked apart from the outcome, to tell a selection that went wrong from a command that used
    // the wrong rows.
    QCOMPARE(selectionAtCommand, expectedSelection(gesture));

    QCOMPARE(window->statusBar()->currentMessage(), message);
    // The edit is kept in every case, also when Kilo was not among the rows to confirm and when
    // the typed text is empty.
    QCOMPARE(stored(kKilo).text, typed);
    QCOMPARE(stored(kKilo).status, kilo);
    QCOMPARE(stored(kLima).status, lima);
    // Juliett, Mike and November take no part in the gestures. A change here would mean that the
    // selection slipped to a neighbour when the filter dropped a row.
    for (int untouched : {0, 3, 4})
        QCOMPARE(stored(untouched).status, initial);
}

// Saving a draft under a filter that no longer accepts it leaves the editor on its row.
void TestWindowSelection::draftButtonKeepsRowUnderFilter()
{
    openRows(Status::Untranslated);
    window->findChild<QComboBox*>(QStringLiteral("statusFilter"))->setCurrentIndex(kFilterUntranslated);
    QTest::mouseClick(table()->viewport(), Qt::LeftButton, Qt::NoModifier, rowPoint(kKilo));
    type(QStringLiteral("Kilo neu"));
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("draftButton")), Qt::LeftButton);
    // A draft does not match the filter for untranslated rows, so from here on Kilo is shown only
    // because it is being edited.
    QCOMPARE(stored(kKilo).status, int(Status::Draft));
    QCOMPARE(selectedSources(), QStringList{"Kilo"});
    // Both fields are compared, as an editor that had moved on to Lima would show another source
    // and an empty target.
    QCOMPARE(window->findChild<QPlainTextEdit*>(QStringLiteral("sourceEdit"))->toPlainText(), QStringLiteral("Kilo"));
    QCOMPARE(targetEdit()->toPlainText(), QStringLiteral("Kilo neu"));
}

MARLOVEX_TEST_MAIN(TestWindowSelection)
#include "tst_windowselection.moc"

/*
 * Drives a SegmentEditor both through its own calls and through its child widgets, which are
 * looked up by object name, and checks the resulting target text, dirty flag, labels, suggestion
 * list and enabled state. A test usually loads a segment with setSegment, acts on the editor as a
 * user would, then reads the outcome back through targetText and dirty. Loading must leave the
 * editor clean, while a change to the target afterwards must mark it dirty. Functions ending in
 * _data supply the rows for the test of the same name, which runs once per row.
 */
#include "PlainTextChecks.h"
#include "SegmentEditor.h"
#include "TestSupport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using Marlovex::GlossaryEntry;
using Marlovex::SegmentRow;
using Marlovex::TmMatch;

namespace {

// The id is the same for each row, so tests tell segments apart by their texts alone. Without a
// previous text the note about a changed source is expected to stay hidden.
SegmentRow makeRow(const QString& source, const QString& text, const QString& previous = QString())
{
    SegmentRow row;
    row.id = 1;
    row.source = source;
    row.text = text;
    row.previousSource = previous;
    return row;
}

// The score is a fraction, not a percentage: 0.6 is listed as 60%. A global match gets the extra
// "[global]" mark in the list.
TmMatch makeMatch(const QString& source, const QString& target, double score, bool global = false)
{
    TmMatch match;
    match.source = source;
    match.target = target;
    match.score = score;
    match.fromGlobal = global;
    return match;
}

// Types the text one key at a time, as a keyboard would: line feeds as Return, tabs as Tab,
// everything else as a key that carries the character.
void typeKeys(QWidget* widget, const QString& text)
{
    // QTest::keyClicks passes characters on as Latin-1, which would lose a narrow no-break space
    // (U+202F) or a euro sign. Building the events here keeps each UTF-16 unit intact.
    for (const QChar ch : text) {
        Qt::Key key = Qt::Key_unknown;
        if (ch == QLatin1Char('\n'))
            key = Qt::Key_Return;
        else if (ch == QLatin1Char('\t'))
            key = Qt::Key_Tab;
        // With Key_unknown the field has only the event's text to go by, so the character itself
        // must travel in the event.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(ch));
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(ch));
        // sendEvent delivers before it returns, so both events may live on the stack, and the
        // widget needs neither focus nor a visible window.
        QCoreApplication::sendEvent(widget, &press);
        QCoreApplication::sendEvent(widget, &release);
    }
}

} // namespace

// Has no data members: each test builds its own editor, so a segment or dirty flag from one test
// or row can't reach the next.
class TestSegmentEditor : public QObject
{
    Q_OBJECT

    template<typename T>
    T* part(SegmentEditor& editor, const char* name)
    {
        // Searches all descendants by type and object name and gives null when nothing matches, so
        // the names used in the tests must agree with those set in the widget.
        return editor.findChild<T*>(QString::fromLatin1(name));
    }

private slots:
    // Qt Test runs private slots as tests in the order of declaration. A slot ending in _data
    // isn't a test itself but fills the table for its partner, so the two names must stay in step.
    void suggestionText_data();
    void suggestionText();
    void suggestionToolTipShowsTextsAsTyped_data();
    void suggestionToolTipShowsTextsAsTyped();
    void typingAfterSuggestionAppends_data();
    void typingAfterSuggestionAppends();
    void tagWarning_data();
    void tagWarning();
    void notesAreEscaped();
    void changesMarkDirty();
    void confirmShortcuts_data();
    void confirmShortcuts();
    void readOnlyWhenNotEditable();
    void textComesBackAsTyped_data();
    void textComesBackAsTyped();
    void typedLineBreakIsLineFeed();
};

void TestSegmentEditor::suggestionText_data()
{
    // Column names and types must match the QFETCH calls in the test, and their order is the order
    // of the values in each row.
    QTest::addColumn<double>("score");
    QTest::addColumn<bool>("global");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("expected");

    const QString arrow = QStringLiteral("  \u2192  ");
    QTest::newRow("global full match") << 1.0 << true << QStringLiteral("Hello") << QStringLiteral("Hallo")
                                       << QStringLiteral("100% [global]  Hello") + arrow + QStringLiteral("Hallo");
    QTest::newRow("project 0.6") << 0.6 << false << QStringLiteral("Hello") << QStringLiteral("Hallo")
                                 << QStringLiteral("60%  Hello") + arrow + QStringLiteral("Hallo");
    // As a double, 0.29 * 100 is slightly below 29, so cutting off the fraction gives 28 where
    // rounding would give 29.
    QTest::newRow("0.29 truncates to 28") << 0.29 << false << QStringLiteral("a") << QStringLiteral("b")
                                          << QStringLiteral("28%  a") + arrow + QStringLiteral("b");
    // 87.6 becomes 87: a percentage is never rounded up, so a match below 1.0 can't be listed as
    // 100%.
    QTest::newRow("0.876 truncates to 87") << 0.876 << false << QStringLiteral("a") << QStringLiteral("b")
                                           << QStringLiteral("87%  a") + arrow + QStringLiteral("b");
    // Runs of blanks, tabs and line breaks shrink to one blank and the ends are trimmed, which
    // keeps a suggestion on one line.
    QTest::newRow("white space simplified") << 0.8 << false << QStringLiteral(" one \n  two ")
                                            << QStringLiteral("eins\t\tzwei ")
                                            << QStringLiteral("80%  one two") + arrow + QStringLiteral("eins zwei");
    // The first 60 of 100 characters remain, with no ellipsis to mark the cut.
    QTest::newRow("long source cut at 60") << 0.7 << false << QString(100, QLatin1Char('s')) << QStringLiteral("t")
                                           << QStringLiteral("70%  ") + QString(60, QLatin1Char('s')) + arrow
                                                  + QStringLiteral("t");
    // If the line were built with chained arg() calls, the %1 inside the source would be taken as
    // a place marker by the next call and replaced with the target.
    QTest::newRow("placeholders in texts stay literal")
        << 0.9 << true << QStringLiteral("50%2 off %1") << QStringLiteral("%3 Rabatt")
        << QStringLiteral("90% [global]  50%2 off %1") + arrow + QStringLiteral("%3 Rabatt");
}

void TestSegmentEditor::suggestionText()
{
    QFETCH(double, score);
    QFETCH(bool, global);
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(QString, expected);

    SegmentEditor editor;
    editor.setSegment(makeRow(QStringLiteral("x"), QString()), {makeMatch(source, target, score, global)}, {}, true);

    auto* list = part<QListWidget>(editor, "tmList");
    QCOMPARE(list->count(), 1);
    QListWidgetItem* item = list->item(0);
    QCOMPARE(item->text(), expected);
    // The shown text is simplified and may be cut, so the item carries the untouched target as
    // data.
    QCOMPARE(item->data(Qt::UserRole).toString(), target);
    // arg with two arguments fills both markers in one pass, so a source such as "50%2 off %1"
    // comes through unchanged.
    QCOMPARE(item->toolTip(), QStringLiteral("Source: %1\nTarget: %2").arg(source, target));

    // Activating the suggestion takes the full, unsimplified target.
    emit list->itemActivated(item);
    QCOMPARE(editor.targetText(), target);
    QVERIFY(editor.dirty);
}

void TestSegmentEditor::suggestionToolTipShowsTextsAsTyped_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");

    // Qt shows a tool tip that looks like rich text as markup. The tags would then vanish and only
    // "Hello world" would be seen.
    QTest::newRow("markup in the source") << QStringLiteral("<b>Hello</b> world") << QStringLiteral("Hallo Welt");
    // Taken as rich text, the entity would be shown as a less-than sign instead of the four
    // characters in the source.
    QTest::newRow("entity in the source") << QStringLiteral("if a &lt; b then") << QStringLiteral("Fisch");
    // Rich text would also fold the line break and the double blanks into single blanks.
    QTest::newRow("markup in both, with line breaks and blanks")
        << QStringLiteral("<font size=7 color=red>big</font>  text") << QStringLiteral("<i>gro\u00df</i>\n  Text");
}

void TestSegmentEditor::suggestionToolTipShowsTextsAsTyped()
{
    QFETCH(QString, source);
    QFETCH(QString, target);

    SegmentEditor editor;
    editor.setSegment(makeRow(QStringLiteral("x"), QString()), {makeMatch(source, target, 0.9)}, {}, true);

    auto* list = part<QListWidget>(editor, "tmList");
    QCOMPARE(list->count(), 1);
    // Compares what shownToolTip makes of the tool tip, not the raw string, so the editor is free
    // to escape the texts as long as the user sees them as typed.
    QCOMPARE(TestSupport::shownToolTip(list->item(0)->toolTip()),
             QStringLiteral("Source: %1\nTarget: %2").arg(source, target));
}

void TestSegmentEditor::typingAfterSuggestionAppends_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("expected");
    QTest::newRow("double-click") << QStringLiteral("double-click") << QStringLiteral("Punkt1")
                                  << QStringLiteral("Punkt12");
    QTest::newRow("Enter on the item") << QStringLiteral("enter") << QStringLiteral("Punkt1")
                                       << QStringLiteral("Punkt12");
    // The cursor has to go to the end of the last line, not of the first: "Punkt", line feed, "1"
    // followed by a typed 2 must end in "12".
    QTest::newRow("over two lines") << QStringLiteral("double-click") << QStringLiteral("Punkt\n1")
                                    << QStringLiteral("Punkt\n12");
}

// A chosen suggestion leaves the cursor at its end, where the translator goes on typing.
void TestSegmentEditor::typingAfterSuggestionAppends()
{
    QFETCH(QString, how);
    QFETCH(QString, target);
    QFETCH(QString, expected);

    SegmentEditor editor;
    editor.setSegment(makeRow(QStringLiteral("Point 12"), QString()),
                      {makeMatch(QStringLiteral("Point 1"), target, 0.9)}, {}, true);
    editor.show();
    // The clicks below need an item with a real position, which the list has once the window is on
    // screen.
    QVERIFY(QTest::qWaitForWindowExposed(&editor));

    auto* list = part<QListWidget>(editor, "tmList");
    auto* field = part<QPlainTextEdit>(editor, "targetEdit");
    if (how == QLatin1String("enter")) {
        list->setFocus();
        // Return activates the current item, so a row must be current before the key is sent.
        list->setCurrentRow(0);
        QTest::keyClick(list, Qt::Key_Return);
    } else {
        // A double-click: the first click, then the press that the desktop reports as a double-click.
        const QPoint at = list->visualItemRect(list->item(0)).center();
        // visualItemRect is in viewport coordinates, and the viewport is the widget that receives
        // the mouse, so the clicks go there and not to the list.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }
    QCOMPARE(editor.targetText(), target);
    // The key goes straight to the field whichever widget has the focus, so the result shows where
    // the cursor is: at the start it would give "2Punkt1".
    QTest::keyClicks(field, QStringLiteral("2"));
    QCOMPARE(editor.targetText(), expected);
}

void TestSegmentEditor::tagWarning_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("warnOnLoad");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("warnAfterTyping");

    QTest::newRow("stored target with other tags")
        << QStringLiteral("<1>Bold</1> text") << QStringLiteral("<2>Fett</2> Text") << true
        << QStringLiteral("<1>Fett</1> Text") << false;
    // An empty target gives no warning even though the source has tags; a target with text but no
    // tags does.
    QTest::newRow("target without tags, then emptied")
        << QStringLiteral("<1>Bold</1> text") << QStringLiteral("Fett") << true << QString() << false;
    // The reverse case: no warning while the target is empty, then one as soon as text without the
    // tags is entered.
    QTest::newRow("empty stored target")
        << QStringLiteral("<1>Bold</1> text") << QString() << false << QStringLiteral("Fett") << true;
    QTest::newRow("no tags anywhere") << QStringLiteral("Plain") << QStringLiteral("Schlicht") << false
                                      << QStringLiteral("Einfach") << false;
}

void TestSegmentEditor::tagWarning()
{
    QFETCH(QString, source);
    QFETCH(QString, stored);
    QFETCH(bool, warnOnLoad);
    QFETCH(QString, typed);
    QFETCH(bool, warnAfterTyping);

    SegmentEditor editor;
    // Fetched once and used to the end, so the label must outlive both setSegment and clear.
    auto* warning = part<QLabel>(editor, "tagWarningLabel");
    editor.setSegment(makeRow(source, stored), {}, {}, true);
    // The editor is never shown here, so isVisible would be false in any case. isVisibleTo tells
    // whether the label would appear if the editor were shown.
    QCOMPARE(warning->isVisibleTo(&editor), warnOnLoad);
    // Loading fills the target field too, but must not count as an edit.
    QVERIFY(!editor.dirty);

    // Changes the field directly, without the editor's own calls, so the editor has to notice the
    // change by itself to update the warning and the dirty flag.
    part<QPlainTextEdit>(editor, "targetEdit")->setPlainText(typed);
    QCOMPARE(warning->isVisibleTo(&editor), warnAfterTyping);
    QVERIFY(editor.dirty);

    // Clearing empties the target as well, yet the edit made just before must not leave the editor
    // dirty.
    editor.clear();
    QVERIFY(!warning->isVisibleTo(&editor));
    QVERIFY(!editor.dirty);
}

void TestSegmentEditor::notesAreEscaped()
{
    SegmentEditor editor;
    auto* previous = part<QLabel>(editor, "previousLabel");
    auto* glossary = part<QLabel>(editor, "glossaryLabel");

    // The labels hold rich text, so ampersands and angle brackets from the data must be escaped,
    // while the editor's own italic and bold tags stay. The %1 and %2 check that data isn't taken
    // for place markers.
    editor.setSegment(makeRow(QStringLiteral("A & B"), QString(), QStringLiteral("a<b>c %2")), {},
                      {GlossaryEntry{QStringLiteral("A<B"), QStringLiteral("x&y")},
                       GlossaryEntry{QStringLiteral("B"), QStringLiteral("%1")}},
                      true);
    QVERIFY(previous->isVisibleTo(&editor));
    QCOMPARE(previous->text(), QStringLiteral("<i>Source changed. Previous text:</i> a&lt;b&gt;c %2"));
    QVERIFY(glossary->isVisibleTo(&editor));
    QCOMPARE(glossary->text(), QStringLiteral("Glossary: <b>A&lt;B</b> \u2192 x&amp;y &nbsp;|&nbsp; <b>B</b> \u2192 %1"));

    // A segment with neither a previous text nor glossary entries must hide the notes left by the
    // one before it.
    editor.setSegment(makeRow(QStringLiteral("A"), QString()), {}, {}, true);
    QVERIFY(!previous->isVisibleTo(&editor));
    QVERIFY(!glossary->isVisibleTo(&editor));
}

void TestSegmentEditor::changesMarkDirty()
{
    SegmentEditor editor;
    editor.setSegment(makeRow(QStringLiteral("Source text"), QStringLiteral("Stored")), {}, {}, true);
    QVERIFY(!editor.dirty);

    part<QPushButton>(editor, "copyButton")->click();
    QCOMPARE(editor.targetText(), QStringLiteral("Source text"));
    QVERIFY(editor.dirty);

    // Loading again resets the dirty flag, so the next check proves that setTargetText sets it.
    // Unlike setSegment, that call counts as an edit.
    editor.setSegment(makeRow(QStringLiteral("Source text"), QStringLiteral("Stored")), {}, {}, true);
    QVERIFY(!editor.dirty);
    editor.setTargetText(QStringLiteral("From history"));
    QCOMPARE(editor.targetText(), QStringLiteral("From history"));
    QVERIFY(editor.dirty);
}

void TestSegmentEditor::confirmShortcuts_data()
{
    // Key and modifiers travel as plain ints, which need no meta type declaration, and are cast
    // back when the key is sent.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Ctrl+Return") << int(Qt::Key_Return) << int(Qt::ControlModifier);
    // Enter on the keypad is a key code of its own and comes with KeypadModifier, so handling
    // Ctrl+Return alone would not cover it.
    QTest::newRow("Ctrl+Enter on the keypad") << int(Qt::Key_Enter) << int(Qt::ControlModifier | Qt::KeypadModifier);
}

void TestSegmentEditor::confirmShortcuts()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);

    SegmentEditor editor;
    editor.setSegment(makeRow(QStringLiteral("Source"), QString()), {}, {}, true);
    editor.show();
    // Being exposed isn't enough here: keyboard focus and window shortcuts depend on the window
    // being active.
    QVERIFY(QTest::qWaitForWindowActive(&editor));
    auto* target = part<QPlainTextEdit>(editor, "targetEdit");
    target->setFocus();
    QSignalSpy confirm(&editor, &SegmentEditor::confirmRequested);
    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // Exactly one signal: a key handled both by a shortcut and by the field would confirm twice.
    QCOMPARE(confirm.count(), 1);
    // The target started empty, so this shows that the confirming key didn't also insert a line
    // break.
    QVERIFY(editor.targetText().isEmpty());
}

void TestSegmentEditor::readOnlyWhenNotEditable()
{
    SegmentEditor editor;
    // A new editor is disabled until a segment is loaded as editable.
    QVERIFY(!editor.isEnabled());
    // The last argument, false, keeps the editor disabled, but source, target, suggestions and
    // glossary must still be filled in for reading.
    editor.setSegment(makeRow(QStringLiteral("Source"), QStringLiteral("Target")),
                      {makeMatch(QStringLiteral("S"), QStringLiteral("T"), 0.9)},
                      {GlossaryEntry{QStringLiteral("S"), QStringLiteral("T")}}, false);
    QVERIFY(!editor.isEnabled());
    QCOMPARE(part<QPlainTextEdit>(editor, "sourceEdit")->toPlainText(), QStringLiteral("Source"));
    QCOMPARE(editor.targetText(), QStringLiteral("Target"));
    QCOMPARE(part<QListWidget>(editor, "tmList")->count(), 1);
    QVERIFY(part<QLabel>(editor, "glossaryLabel")->isVisibleTo(&editor));

    editor.clear();
    QVERIFY(!editor.isEnabled());
    QVERIFY(editor.targetText().isEmpty());
    QCOMPARE(part<QListWidget>(editor, "tmList")->count(), 0);
}

void TestSegmentEditor::textComesBackAsTyped_data()
{
    QTest::addColumn<QString>("text");
    // QPlainTextEdit::toPlainText turns U+00A0 into an ordinary blank, so targetText can't simply
    // return its result.
    QTest::newRow("no-break space") << QStringLiteral("10\u00a0km");
    QTest::newRow("French quotes with no-break spaces") << QStringLiteral("\u00ab\u00a0Bonjour\u00a0\u00bb");
    QTest::newRow("narrow no-break space") << QStringLiteral("1\u202f000\u202f\u20ac");
    // The document keeps lines as separate blocks, so the empty line and the final line feed are
    // the ones most easily lost on the way back.
    QTest::newRow("line breaks") << QStringLiteral("one\ntwo\n\nthree\n");
    QTest::newRow("tabs") << QStringLiteral("Name\tWert\t\t1");
    // Contains a soft hyphen (U+00AD), which is normally invisible, so its loss would not be
    // noticed on screen.
    QTest::newRow("tagged text") << QStringLiteral("<1>Seite\u00a05</1> und\u00ad<2>Ende</2>");
}

// Whatever way a text gets into the target field, the editor hands back exactly those characters:
// the exported document and the memory must not get another text than the translator's.
void TestSegmentEditor::textComesBackAsTyped()
{
    QFETCH(QString, text);
    SegmentEditor editor;
    auto* target = part<QPlainTextEdit>(editor, "targetEdit");

    editor.setSegment(makeRow(QStringLiteral("x"), text), {}, {}, true);
    QCOMPARE(editor.targetText(), text);

    // The text now serves as the source, and the stored target is empty, so what comes back can
    // only have come through the copy button.
    editor.setSegment(makeRow(text, QString()), {}, {}, true);
    part<QPushButton>(editor, "copyButton")->click();
    QCOMPARE(editor.targetText(), text);

    TmMatch match;
    match.source = QStringLiteral("x");
    match.target = text;
    match.score = 0.9;
    editor.setSegment(makeRow(QStringLiteral("x"), QString()), {match}, {}, true);
    auto* list = part<QListWidget>(editor, "tmList");
    emit list->itemActivated(list->item(0));
    QCOMPARE(editor.targetText(), text);

    editor.setTargetText(text);
    QCOMPARE(editor.targetText(), text);

    // Starts from an empty target again; otherwise the typed keys would be added to the text of
    // the previous step.
    editor.setSegment(makeRow(QStringLiteral("x"), QString()), {}, {}, true);
    typeKeys(target, text);
    QCOMPARE(editor.targetText(), text);
    QVERIFY(editor.dirty);

    editor.setSegment(makeRow(QStringLiteral("x"), QString()), {}, {}, true);
    QGuiApplication::clipboard()->setText(text);
    // Checks the clipboard by itself first, so that a failure after paste points to the editor and
    // not to the platform's clipboard.
    QCOMPARE(QGuiApplication::clipboard()->text(), text);
    target->paste();
    QCOMPARE(editor.targetText(), text);
}

void TestSegmentEditor::typedLineBreakIsLineFeed()
{
    SegmentEditor editor;
    editor.setSegment(makeRow(QStringLiteral("x"), QString()), {}, {}, true);
    auto* target = part<QPlainTextEdit>(editor, "targetEdit");
    QTest::keyClicks(target, QStringLiteral("one"));
    // In a QPlainTextEdit, Shift+Return inserts a line separator (U+2028) inside the block, while
    // Return starts a new block. Both must come back as a plain line feed.
    QTest::keyClick(target, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(target, QStringLiteral("two"));
    QTest::keyClick(target, Qt::Key_Return);
    QTest::keyClicks(target, QStringLiteral("three"));
    QCOMPARE(editor.targetText(), QStringLiteral("one\ntwo\nthree"));
}

// The class with Q_OBJECT is defined in a .cpp file, so its generated moc code has to be included
// below, after the class definition.
MARLOVEX_TEST_MAIN(TestSegmentEditor)
#include "tst_segmenteditor.moc"

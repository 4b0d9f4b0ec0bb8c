/*
 * Checks the language picker and the small dialog that adds a code to it. Both meet in the list of
 * custom codes kept in QSettings: adding writes to it, removing takes from it, and a newly built
 * picker reads it. As that list outlives a dialog, init() clears it before each test. The picker
 * opens the add dialog modally, so its handler is queued in a DialogDriver before the button is
 * clicked.
 */
#include "AddLanguageDialog.h"
#include "DialogDriver.h"
#include "LanguageDialog.h"
#include "LanguageUtil.h"
#include "TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QtTest>

namespace {

const QString kCustomKey = QStringLiteral("languages/custom");
const QString kInvalid = QStringLiteral(
    "Not a valid language code. Use an ISO 639-1 language code, optionally followed by an "
    "ISO 3166-1 country code (e.g. ja, de-at, en-gb).");

// Reads through a fresh QSettings object; a missing key gives an empty list.
QStringList storedCustom()
{
    return QSettings().value(kCustomKey).toStringList();
}

// findChild() matches type as well as name, so a widget that was renamed or changed its class
// yields null either way; the warning tells which one.
template <typename T>
T* child(QWidget* dialog, const char* name)
{
    T* widget = dialog->findChild<T*>(QString::fromLatin1(name));
    if (!widget)
        qWarning("missing child %s", name);
    return widget;
}

QPushButton* okButton(QWidget* dialog)
{
    return child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Ok);
}

// Types the code into the add-language dialog and confirms it; cancels when OK is disabled.
TestSupport::DialogDriver::Handler typeCode(const QString& text, bool* okWasEnabled = nullptr)
{
    // okWasEnabled is written when the handler runs, so the caller's bool must live until the
    // driver is done.
    return [text, okWasEnabled](QWidget* w) {
        auto* dialog = qobject_cast<AddLanguageDialog*>(w);
        // An unexpected dialog is closed so that its modal loop ends. The flag stays unwritten,
        // which addOther() detects.
        if (!dialog) {
            if (auto* d = qobject_cast<QDialog*>(w))
                d->reject();
            return;
        }
        child<QLineEdit>(dialog, "codeEdit")->setText(text);
        QPushButton* ok = okButton(dialog);
        // Read before the click, because an accepted dialog is closed afterwards.
        if (okWasEnabled)
            *okWasEnabled = ok->isEnabled();
        // click() does nothing on a disabled button. For "xx" the dialog therefore stays open and
        // is rejected below; otherwise the caller would block.
        ok->click();
        if (dialog->isVisible())
            dialog->reject();
    };
}

} // namespace

class TestLanguageDialog : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this before each test function and also before each data row, so codes stored
    // by one row do not reach the next.
    void init() { QSettings().remove(kCustomKey); }

    void initialState_data();
    void initialState();
    void removeEnabledForStoredCustomCode();
    void addOther_data();
    void addOther();
    void removeCustom();
    void addDialogChecksInput_data();
    void addDialogChecksInput();
    void addDialogCodeFieldLength();
};

// A code missing from the list falls back to "en" in the European list and to the first entry in
// the world list. The match is case-sensitive: "DE" ends at "en".
void TestLanguageDialog::initialState_data()
{
    QTest::addColumn<bool>("europeanOnly");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("expected");
    QTest::newRow("european, de") << true << "de" << "de";
    QTest::newRow("world, en") << false << "en" << "en";
    QTest::newRow("european, not listed") << true << "ja" << "en";
    QTest::newRow("european, case differs") << true << "DE" << "en";
    QTest::newRow("world, not listed") << false << "zz" << LanguageUtil::world().first().code;
}

void TestLanguageDialog::initialState()
{
    QFETCH(bool, europeanOnly);
    QFETCH(QString, current);
    QFETCH(QString, expected);

    LanguageDialog dialog("Pick one", current, europeanOnly);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Pick one"));
    QCOMPARE(dialog.selectedCode(), expected);
    // These are the sizes of the built-in lists alone, as no custom code is stored here.
    QCOMPARE(dialog.codes().size(), europeanOnly ? 49 : 193);
    // The dialog is not shown, so isVisible() would be false for its children in any case;
    // isHidden() tells whether the label itself was hidden.
    QCOMPARE(!child<QLabel>(&dialog, "hintLabel")->isHidden(), europeanOnly);
    QVERIFY(!child<QPushButton>(&dialog, "removeButton")->isEnabled());
    QVERIFY(okButton(&dialog)->isEnabled());

    auto* combo = child<QComboBox>(&dialog, "languageCombo");
    QCOMPARE(combo->currentText(), LanguageUtil::label(expected));
}

// "de" is built in and stored, "fr" is built in only, "ja" is stored only. The remove button
// depends on being stored, the "(custom)" mark on not being built in.
void TestLanguageDialog::removeEnabledForStoredCustomCode()
{
    QSettings().setValue(kCustomKey, QStringList({"de", "ja"}));
    LanguageDialog dialog("Pick one", "de", true);
    auto* combo = child<QComboBox>(&dialog, "languageCombo");
    auto* remove = child<QPushButton>(&dialog, "removeButton");
    // Listed once, unmarked, yet stored: it can be removed.
    QCOMPARE(dialog.codes().count("de"), 1);
    QCOMPARE(combo->currentText(), LanguageUtil::label("de"));
    QVERIFY(remove->isEnabled());

    // Relies on codes() having the same order as the combo box entries.
    combo->setCurrentIndex(dialog.codes().indexOf("fr"));
    QVERIFY(!remove->isEnabled());
    combo->setCurrentIndex(dialog.codes().indexOf("ja"));
    QVERIFY(remove->isEnabled());
    QCOMPARE(combo->currentText(), LanguageUtil::label("ja") + "  (custom)");
}

// A code is stored only if the list does not offer it yet; otherwise it is just selected. Refused
// input leaves the initial "fr" selected.
void TestLanguageDialog::addOther_data()
{
    QTest::addColumn<bool>("europeanOnly");
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("okEnabled");
    QTest::addColumn<QStringList>("storedAfter");
    QTest::addColumn<QString>("selected");

    QTest::newRow("new code") << true << QStringList() << "ja" << true << QStringList({"ja"})
                              << "ja";
    // The code is put into lower case before it is stored and selected.
    QTest::newRow("upper case") << true << QStringList() << "PT-BR" << true
                                << QStringList({"pt-br"}) << "pt-br";
    QTest::newRow("built-in variant") << true << QStringList() << "de-at" << true << QStringList()
                                      << "de-at";
    // The same input as in the first row, but the world list already contains "ja", so nothing is
    // stored.
    QTest::newRow("in the world list") << false << QStringList() << "ja" << true << QStringList()
                                       << "ja";
    QTest::newRow("custom already listed")
        << true << QStringList({"ko", "ja"}) << "ko" << true << QStringList({"ko", "ja"}) << "ko";
    QTest::newRow("invalid") << true << QStringList() << "xx" << false << QStringList() << "fr";
    QTest::newRow("incomplete") << true << QStringList() << "de-" << false << QStringList()
                                << "fr";
}

void TestLanguageDialog::addOther()
{
    QFETCH(bool, europeanOnly);
    QFETCH(QStringList, stored);
    QFETCH(QString, typed);
    QFETCH(bool, okEnabled);
    QFETCH(QStringList, storedAfter);
    QFETCH(QString, selected);

    if (!stored.isEmpty())
        QSettings().setValue(kCustomKey, stored);
    LanguageDialog dialog("Pick one", "fr", europeanOnly);
    const int before = dialog.codes().size();

    TestSupport::DialogDriver driver;
    // Starts as the opposite of the expected value, so the check fails if the handler did not
    // reach the add dialog.
    bool wasEnabled = !okEnabled;
    driver.push(typeCode(typed, &wasEnabled));
    // Blocks until the add dialog is closed, hence the handler queued beforehand.
    child<QPushButton>(&dialog, "addButton")->click();
    QVERIFY(driver.waitDone());

    QCOMPARE(wasEnabled, okEnabled);
    QCOMPARE(storedCustom(), storedAfter);
    QCOMPARE(dialog.selectedCode(), selected);
    // For "ja" the stored list grows from 0 to 1 and the picker by one entry; for "ko", stored
    // already, it stays at 2 and the picker must not grow.
    const bool added = storedAfter.size() > stored.size();
    QCOMPARE(dialog.codes().size(), before + (added ? 1 : 0));
    QCOMPARE(dialog.codes().count(selected), 1);
    if (added) {
        QCOMPARE(dialog.codes().last(), selected);
        QCOMPARE(child<QComboBox>(&dialog, "languageCombo")->currentText(),
                 LanguageUtil::label(selected) + "  (custom)");
        QVERIFY(child<QPushButton>(&dialog, "removeButton")->isEnabled());
    }
}

void TestLanguageDialog::removeCustom()
{
    QSettings().setValue(kCustomKey, QStringList({"ja", "ko"}));
    LanguageDialog dialog("Pick one", "ja", true);
    auto* remove = child<QPushButton>(&dialog, "removeButton");
    QVERIFY(remove->isEnabled());

    remove->click();
    QCOMPARE(storedCustom(), QStringList({"ko"}));
    QVERIFY(!dialog.codes().contains("ja"));
    QVERIFY(dialog.codes().contains("ko"));
    // The removed code was the selected one, so the selection falls back as for an unlisted code.
    // "en" is not stored, which disables the button again.
    QCOMPARE(dialog.selectedCode(), QStringLiteral("en"));
    QVERIFY(!remove->isEnabled());

    // Removed in one run, gone from the next.
    LanguageDialog next("Pick one", "ja", false);
    // "ja" still appears once because the world list has it built in. "ko" is still stored, yet
    // the size stays 193, since a built-in code gets no second entry.
    QCOMPARE(next.codes().count("ja"), 1);
    QCOMPARE(next.codes().size(), 193);
}

// An empty field and blanks give no message; other input without a valid code gives kInvalid. A
// valid code shows its label instead.
void TestLanguageDialog::addDialogChecksInput_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("info");

    QTest::newRow("empty") << "" << "" << "";
    QTest::newRow("blanks") << "   " << "" << "";
    QTest::newRow("empty country") << "de-" << "" << kInvalid;
    QTest::newRow("short country") << "de-a" << "" << kInvalid;
    QTest::newRow("regional") << "de-at" << "de-at" << LanguageUtil::label("de-at");
    QTest::newRow("upper case") << "PT-BR" << "pt-br" << LanguageUtil::label("pt-br");
    QTest::newRow("unknown") << "xx" << "" << kInvalid;
    QTest::newRow("without a name") << "zz" << "" << kInvalid;
}

void TestLanguageDialog::addDialogChecksInput()
{
    QFETCH(QString, text);
    QFETCH(QString, code);
    QFETCH(QString, info);

    AddLanguageDialog dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Add language"));
    QVERIFY(!okButton(&dialog)->isEnabled());
    QVERIFY(child<QLabel>(&dialog, "infoLabel")->text().isEmpty());

    // Typed key by key, so the check runs on intermediate states too: "de-at" passes through "de-"
    // and "de-a", both invalid, and the final label must replace their message.
    QTest::keyClicks(child<QLineEdit>(&dialog, "codeEdit"), text);
    QCOMPARE(dialog.code(), code);
    QCOMPARE(okButton(&dialog)->isEnabled(), !code.isEmpty());
    QCOMPARE(child<QLabel>(&dialog, "infoLabel")->text(), info);
}

void TestLanguageDialog::addDialogCodeFieldLength()
{
    AddLanguageDialog dialog;
    auto* edit = child<QLineEdit>(&dialog, "codeEdit");
    // Six keys, but the field takes five characters, enough for two letters, a hyphen and two
    // letters. The "x" is dropped, and the remaining "en-gb" is valid.
    QTest::keyClicks(edit, "en-gbx");
    QCOMPARE(edit->text(), QStringLiteral("en-gb"));
    QCOMPARE(dialog.code(), QStringLiteral("en-gb"));
    QVERIFY(okButton(&dialog)->isEnabled());
}

// As the test class with Q_OBJECT is defined here, its moc output has to be included below.
MARLOVEX_TEST_MAIN(TestLanguageDialog)
#include "tst_languagedialog.moc"

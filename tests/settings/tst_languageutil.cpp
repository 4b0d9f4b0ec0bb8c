/*
 * Checks the language codes, their English labels, the two built-in lists and the user's own codes
 * kept in the settings. Expected names are worked out from QLocale separately, so labels and sort
 * order are not checked against themselves. Custom codes are written raw to the settings key,
 * including wrong and repeated ones, and then read through LanguageUtil to see what is skipped,
 * normalized or kept. The list sizes are fixed numbers, so adding or removing a built-in code
 * means changing them here too.
 */
#include "LanguageUtil.h"
#include "TestSupport.h"

#include <QApplication>
#include <QLocale>
#include <QSet>
#include <QSettings>
#include <QtTest>

namespace {

const QString kCustomKey = QStringLiteral("languages/custom");
const QString kSep = QStringLiteral(" \u2014 ");

QStringList codesOf(const QList<LanguageInfo>& list)
{
    QStringList codes;
    for (const LanguageInfo& info : list)
        codes << info.code;
    return codes;
}

// English name straight from the locale data, independent of the code under test.
QString localeName(const QString& code)
{
    const QStringList parts = code.split('-');
    const QLocale locale(parts.first());
    // QLocale falls back to the C locale for a language it does not know. The empty name then
    // means that no locale data exists.
    if (locale.language() == QLocale::C)
        return QString();
    QString name = QLocale::languageToString(locale.language());
    if (parts.size() > 1) {
        const QLocale::Territory t = QLocale::codeToTerritory(parts.at(1).toUpper());
        // A country that Qt does not know is shown by its upper-case code, so "de-xx" would give
        // "German (XX)".
        const QString country = t == QLocale::AnyTerritory ? parts.at(1).toUpper()
                                                           : QLocale::territoryToString(t);
        name += " (" + country + ")";
    }
    return name;
}

void storeCustom(const QStringList& codes)
{
    // Written without any checking, so tests can store entries that addCustomLanguage() would
    // refuse or rewrite.
    QSettings().setValue(kCustomKey, codes);
}

QStringList storedCustom()
{
    return QSettings().value(kCustomKey).toStringList();
}

} // namespace

class TestLanguageUtil : public QObject
{
    Q_OBJECT

private slots:
    // Removes the key itself, so each test starts with no stored list, which differs from an empty
    // one.
    void init() { QSettings().remove(kCustomKey); }

    void normalizeCode_data();
    void normalizeCode();
    void codeSetsAreCaseSensitive();
    void label_data();
    void label();
    void labelsStayEnglish();
    void europeanList();
    void worldList();
    void customLanguages();
    void selectableSkipsListedCodes();
    void addCustomLanguage();
    void removeCustomLanguage();
};

// An empty expected text means that the code is refused. Valid codes come back trimmed and in
// lower case, with a country as the only part allowed after the language.
void TestLanguageUtil::normalizeCode_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("mixed case with blanks") << " EN-gb " << "en-gb";
    QTest::newRow("collective code") << "bh" << "bh";
    QTest::newRow("upper country") << "pt-BR" << "pt-br";
    QTest::newRow("tabs and newline") << "\tde-at\n" << "de-at";
    QTest::newRow("newer country code") << "nl-sx" << "nl-sx";
    QTest::newRow("underscore") << "de_AT" << "";
    QTest::newRow("three letters") << "deu" << "";
    QTest::newRow("empty country") << "de-" << "";
    QTest::newRow("empty language") << "-at" << "";
    QTest::newRow("three parts") << "de-at-ch" << "";
    QTest::newRow("script subtag") << "sr-latn" << "";
    QTest::newRow("unknown language") << "xx" << "";
    QTest::newRow("unknown country") << "de-xx" << "";
    QTest::newRow("reserved country") << "en-eu" << "";
    QTest::newRow("user-assigned country") << "sq-xk" << "";
    QTest::newRow("withdrawn country") << "sr-yu" << "";
    QTest::newRow("withdrawn language") << "iw" << "";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("blanks") << "   " << "";
}

void TestLanguageUtil::normalizeCode()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(LanguageUtil::normalizeCode(input), expected);
}

// These two checks take lower-case codes only and do not convert. normalizeCode() accepts "pt-BR"
// all the same, as it gives back the lower-case form.
void TestLanguageUtil::codeSetsAreCaseSensitive()
{
    QVERIFY(LanguageUtil::isIso6391("de"));
    QVERIFY(!LanguageUtil::isIso6391("DE"));
    QVERIFY(LanguageUtil::isIso3166("gb"));
    QVERIFY(!LanguageUtil::isIso3166("GB"));
    for (const char* withdrawn : {"in", "iw", "ji", "jw", "mo", "sh"})
        QVERIFY2(!LanguageUtil::isIso6391(withdrawn), withdrawn);
    // "eu" and "uk" are valid as languages, Basque and Ukrainian, but not as countries. The two
    // sets must not be mixed up.
    for (const char* notAssigned : {"an", "cs", "tp", "yu", "zr", "eu", "uk", "xk"})
        QVERIFY2(!LanguageUtil::isIso3166(notAssigned), notAssigned);
    for (const char* recent : {"bq", "cw", "ss", "sx"})
        QVERIFY2(LanguageUtil::isIso3166(recent), recent);
}

void TestLanguageUtil::label_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("expected");
    QTest::newRow("language") << "de" << "de" + kSep + "German";
    QTest::newRow("regional") << "en-gb" << "en-gb" + kSep + "English (United Kingdom)";
    // The label does not normalize its input: the upper-case "AT" is not found as a country and is
    // shown as it stands, while "de-at" would give Austria.
    QTest::newRow("upper country misses the table") << "de-AT" << "de-AT" + kSep + "German (AT)";
    QTest::newRow("parts after the second ignored")
        << "de-at-x" << "de-at-x" + kSep + "German (Austria)";
    // Without a name the label is the code alone, with no separator.
    QTest::newRow("unknown language") << "zz" << "zz";
    QTest::newRow("empty") << "" << "";

    // An ISO code that this platform has no locale data for shows as the bare code.
    const QStringList iso = codesOf(LanguageUtil::world());
    // Which codes lack locale data depends on the Qt in use, so the first one is looked up at run
    // time. If there is none, the row is left out.
    for (const QString& code : iso) {
        if (!code.contains('-') && localeName(code).isEmpty()) {
            QTest::newRow("no locale data") << code << code;
            break;
        }
    }
}

void TestLanguageUtil::label()
{
    QFETCH(QString, code);
    QFETCH(QString, expected);
    QCOMPARE(LanguageUtil::label(code), expected);
    // The name is empty exactly when the label is the bare code, which also holds for the empty
    // code.
    QCOMPARE(LanguageUtil::languageName(code).isEmpty(), expected == code);
}

void TestLanguageUtil::labelsStayEnglish()
{
    // A default-constructed QLocale is a copy of the current default, kept here to put back later.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QString label = LanguageUtil::label("fr-ch");
    // Put back before the comparison, since a failing QCOMPARE returns at once and would leave
    // German set for the later tests.
    QLocale::setDefault(previous);
    QCOMPARE(label, "fr-ch" + kSep + "French (Switzerland)");
}

void TestLanguageUtil::europeanList()
{
    const QStringList expected = QStringLiteral(
        "en en-gb en-ie de de-at de-ch fr fr-be fr-ch es it it-ch pt pt-pt nl nl-be pl cs sk sl "
        "hr sr bs mk sq bg ro hu el tr ru uk be sv da nb nn fi is et lv lt ga mt ca eu gl lb cy")
        .split(' ');
    // The order is part of the check, as the codes are compared as a sequence and not as a set.
    const QList<LanguageInfo>& list = LanguageUtil::european();
    QCOMPARE(list.size(), 49);
    QCOMPARE(codesOf(list), expected);
    for (const LanguageInfo& info : list) {
        QVERIFY(!info.custom);
        QCOMPARE(info.label, LanguageUtil::label(info.code));
    }
}

void TestLanguageUtil::worldList()
{
    const QList<LanguageInfo>& list = LanguageUtil::world();
    QCOMPARE(list.size(), 193);

    const QStringList codes = codesOf(list);
    // A set drops duplicates, so equal sizes prove that each code is listed once.
    QCOMPARE(QSet<QString>(codes.begin(), codes.end()).size(), codes.size());
    int regional = 0;
    for (const LanguageInfo& info : list) {
        QVERIFY(!info.custom);
        // Each built-in code must already be in normalized form, or a normalized custom code could
        // not be recognized as listed.
        QCOMPARE(LanguageUtil::normalizeCode(info.code), info.code);
        QCOMPARE(info.label, LanguageUtil::label(info.code));
        regional += info.code.contains('-') ? 1 : 0;
    }
    // 193 entries with 9 regional ones leave 184 plain language codes.
    QCOMPARE(regional, 9);
    QVERIFY(codes.contains("bh"));
    QVERIFY(!codes.contains("iw"));

    // Named codes sorted by lower-cased name, then the unnamed ones by code.
    int firstUnnamed = -1;
    for (int i = 0; i < list.size(); ++i) {
        const QString name = localeName(codes.at(i));
        if (name.isEmpty()) {
            if (firstUnnamed < 0)
                firstUnnamed = i;
            // The first unnamed code has a named one before it, so the comparison by code starts
            // with the second.
            if (i > firstUnnamed)
                QVERIFY2(codes.at(i - 1) < codes.at(i), qPrintable(codes.at(i)));
            continue;
        }
        // Once an unnamed code has been seen, no named one may follow.
        QVERIFY2(firstUnnamed < 0, qPrintable(codes.at(i) + " named after an unnamed code"));
        // Written as "not smaller" so that two equal names may stand side by side.
        if (i > 0)
            QVERIFY2(!(name.toLower() < localeName(codes.at(i - 1)).toLower()),
                     qPrintable(codes.at(i - 1) + " before " + codes.at(i)));
    }
    QVERIFY(firstUnnamed > 0);
    QVERIFY(codes.indexOf("en") < codes.indexOf("en-ie"));
    // The order follows the names and not the codes: "English (Ireland)" comes before "English
    // (United Kingdom)", although "en-gb" sorts before "en-ie".
    QVERIFY(codes.indexOf("en-ie") < codes.indexOf("en-gb"));
}

void TestLanguageUtil::customLanguages()
{
    QVERIFY(LanguageUtil::customLanguages().isEmpty());

    storeCustom({"pt-br", "PT-BR", "xx", "de", "de_AT"});
    const QList<LanguageInfo> custom = LanguageUtil::customLanguages();
    // Each entry is normalized on its own: "PT-BR" becomes a second "pt-br", which is kept here,
    // while "xx" and "de_AT" are dropped. "de" stays although it is a built-in code.
    QCOMPARE(codesOf(custom), QStringList({"pt-br", "pt-br", "de"}));
    for (const LanguageInfo& info : custom) {
        QVERIFY(info.custom);
        QCOMPARE(info.label, LanguageUtil::label(info.code));
    }
    // Skipped entries stay stored.
    QCOMPARE(storedCustom().size(), 5);
}

void TestLanguageUtil::selectableSkipsListedCodes()
{
    QCOMPARE(codesOf(LanguageUtil::selectable(true)), codesOf(LanguageUtil::european()));
    QCOMPARE(codesOf(LanguageUtil::selectable(false)), codesOf(LanguageUtil::world()));

    storeCustom({"pt-br", "PT-BR", "xx", "de", "ja", "ko"});
    const QList<LanguageInfo> european = LanguageUtil::selectable(true);
    // 49 built-in codes plus three. Of the six stored entries the second "pt-br", the unknown "xx"
    // and the already listed "de" are left out.
    QCOMPARE(european.size(), 52);
    QCOMPARE(codesOf(european.mid(49)), QStringList({"pt-br", "ja", "ko"}));
    for (const LanguageInfo& info : european.mid(49))
        QVERIFY(info.custom);
    // First and last position agree, so "de" appears once, and it is the built-in entry that
    // stays.
    const int de = codesOf(european).indexOf("de");
    QCOMPARE(codesOf(european).lastIndexOf("de"), de);
    QVERIFY(!european.at(de).custom);

    const QList<LanguageInfo> world = LanguageUtil::selectable(false);
    // The world list already has "ja" and "ko" as well, so only "pt-br" is added to the 193.
    QCOMPARE(world.size(), 194);
    QCOMPARE(world.last().code, QStringLiteral("pt-br"));
    QVERIFY(world.last().custom);
    QVERIFY(!world.at(codesOf(world).indexOf("ja")).custom);
}

void TestLanguageUtil::addCustomLanguage()
{
    QVERIFY(LanguageUtil::addCustomLanguage("ja"));
    QCOMPARE(storedCustom(), QStringList({"ja"}));

    // Adding a code that is already stored moves it to the end: the exact "pt-br" is taken out and
    // the normalized one appended. "PT-BR" is spelled differently and stays.
    storeCustom({"pt-br", "de", "PT-BR"});
    QVERIFY(LanguageUtil::addCustomLanguage(" PT-br "));
    QCOMPARE(storedCustom(), QStringList({"de", "PT-BR", "pt-br"}));

    // A refused code returns false and leaves the stored list as it was.
    QVERIFY(!LanguageUtil::addCustomLanguage("pt_br"));
    QVERIFY(!LanguageUtil::addCustomLanguage(""));
    QCOMPARE(storedCustom(), QStringList({"de", "PT-BR", "pt-br"}));
}

void TestLanguageUtil::removeCustomLanguage()
{
    // Removing from a missing list still writes the key, now with an empty list.
    LanguageUtil::removeCustomLanguage("pt-br");
    QVERIFY(QSettings().contains(kCustomKey));
    QVERIFY(storedCustom().isEmpty());
    QVERIFY(LanguageUtil::customLanguages().isEmpty());

    storeCustom({"pt-br", "PT-BR", "xx", "pt-br", "de"});
    // Both exact copies go, but "PT-BR" stays, as entries are compared as stored and not
    // normalized.
    LanguageUtil::removeCustomLanguage("pt-br");
    QCOMPARE(storedCustom(), QStringList({"PT-BR", "xx", "de"}));
    // An entry that is no valid code can be removed as well, although customLanguages() never
    // lists it.
    LanguageUtil::removeCustomLanguage("xx");
    QCOMPARE(storedCustom(), QStringList({"PT-BR", "de"}));
}

MARLOVEX_TEST_MAIN(TestLanguageUtil)
#include "tst_languageutil.moc"

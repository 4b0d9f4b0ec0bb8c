/*
 * Checks language codes against fixed tables, builds their labels from Qt's locale data and
 * assembles the lists to choose from. Codes are compared as lower-case text throughout, so input
 * goes through normalizeCode() before it is stored or looked up. The built-in lists are made on
 * first use and kept for the life of the program; the custom codes are read from the settings on
 * each call. selectable() joins the two and drops duplicates.
 */
#include "LanguageUtil.h"

#include <QHash>
#include <QLocale>
#include <QSet>
#include <QSettings>
#include <QStringList>

#include <algorithm>
#include <utility>

namespace {

// The codes must be in lower case, as the lookups compare exactly. world() offers every entry of
// this table.
const char* const kIso6391[] = {
    "aa", "ab", "ae", "af", "ak", "am", "an", "ar", "as", "av", "ay", "az",
    "ba", "be", "bg", "bh", "bi", "bm", "bn", "bo", "br", "bs",
    "ca", "ce", "ch", "co", "cr", "cs", "cu", "cv", "cy",
    "da", "de", "dv", "dz",
    "ee", "el", "en", "eo", "es", "et", "eu",
    "fa", "ff", "fi", "fj", "fo", "fr", "fy",
    "ga", "gd", "gl", "gn", "gu", "gv",
    "ha", "he", "hi", "ho", "hr", "ht", "hu", "hy", "hz",
    "ia", "id", "ie", "ig", "ii", "ik", "io", "is", "it", "iu",
    "ja", "jv",
    "ka", "kg", "ki", "kj", "kk", "kl", "km", "kn", "ko", "kr", "ks", "ku", "kv", "kw", "ky",
    "la", "lb", "lg", "li", "ln", "lo", "lt", "lu", "lv",
    "mg", "mh", "mi", "mk", "ml", "mn", "mr", "ms", "mt", "my",
    "na", "nb", "nd", "ne", "ng", "nl", "nn", "no", "nr", "nv", "ny",
    "oc", "oj", "om", "or", "os",
    "pa", "pi", "pl", "ps", "pt",
    "qu",
    "rm", "rn", "ro", "ru", "rw",
    "sa", "sc", "sd", "se", "sg", "si", "sk", "sl", "sm", "sn", "so", "sq", "sr", "ss", "st",
    "su", "sv", "sw",
    "ta", "te", "tg", "th", "ti", "tk", "tl", "tn", "to", "tr", "ts", "tt", "tw", "ty",
    "ug", "uk", "ur", "uz",
    "ve", "vi", "vo",
    "wa", "wo",
    "xh",
    "yi", "yo",
    "za", "zh", "zu",
};

const char* const kIso3166[] = {
    "ad", "ae", "af", "ag", "ai", "al", "am", "ao", "aq", "ar", "as", "at", "au", "aw", "ax", "az",
    "ba", "bb", "bd", "be", "bf", "bg", "bh", "bi", "bj", "bl", "bm", "bn", "bo", "bq", "br", "bs",
    "bt", "bv", "bw", "by", "bz",
    "ca", "cc", "cd", "cf", "cg", "ch", "ci", "ck", "cl", "cm", "cn", "co", "cr", "cu", "cv", "cw",
    "cx", "cy", "cz",
    "de", "dj", "dk", "dm", "do", "dz",
    "ec", "ee", "eg", "eh", "er", "es", "et",
    "fi", "fj", "fk", "fm", "fo", "fr",
    "ga", "gb", "gd", "ge", "gf", "gg", "gh", "gi", "gl", "gm", "gn", "gp", "gq", "gr", "gs", "gt",
    "gu", "gw", "gy",
    "hk", "hm", "hn", "hr", "ht", "hu",
    "id", "ie", "il", "im", "in", "io", "iq", "ir", "is", "it",
    "je", "jm", "jo", "jp",
    "ke", "kg", "kh", "ki", "km", "kn", "kp", "kr", "kw", "ky", "kz",
    "la", "lb", "lc", "li", "lk", "lr", "ls", "lt", "lu", "lv", "ly",
    "ma", "mc", "md", "me", "mf", "mg", "mh", "mk", "ml", "mm", "mn", "mo", "mp", "mq", "mr", "ms",
    "mt", "mu", "mv", "mw", "mx", "my", "mz",
    "na", "nc", "ne", "nf", "ng", "ni", "nl", "no", "np", "nr", "nu", "nz",
    "om",
    "pa", "pe", "pf", "pg", "ph", "pk", "pl", "pm", "pn", "pr", "ps", "pt", "pw", "py",
    "qa",
    "re", "ro", "rs", "ru", "rw",
    "sa", "sb", "sc", "sd", "se", "sg", "sh", "si", "sj", "sk", "sl", "sm", "sn", "so", "sr", "ss",
    "st", "sv", "sx", "sy", "sz",
    "tc", "td", "tf", "tg", "th", "tj", "tk", "tl", "tm", "tn", "to", "tr", "tt", "tv", "tw", "tz",
    "ua", "ug", "um", "us", "uy", "uz",
    "va", "vc", "ve", "vg", "vi", "vn", "vu",
    "wf", "ws",
    "ye", "yt",
    "za", "zm", "zw",
};

// european() keeps this order, so it is the order the user sees; it is not alphabetical.
const char* const kEuropean[] = {
    "en", "de", "fr", "es", "it", "pt", "nl", "pl", "cs", "sk", "sl", "hr", "sr", "bs",
    "mk", "sq", "bg", "ro", "hu", "el", "tr", "ru", "uk", "be", "sv", "da", "nb", "nn",
    "fi", "is", "et", "lv", "lt", "ga", "mt", "ca", "eu", "gl", "lb", "cy",
};

// A variant appears in european() only if its language part is listed in kEuropean, directly after
// that language. world() takes all of them.
const char* const kEuropeanVariants[] = {
    "en-gb", "en-ie", "de-at", "de-ch", "fr-be", "fr-ch", "it-ch", "nl-be", "pt-pt",
};

const QString kSep = QStringLiteral(" \u2014 ");
const QString kCustomKey = QStringLiteral("languages/custom");

// Taking the array by reference lets the compiler supply its length N, so the tables need no end
// marker or separate count.
template <std::size_t N>
QSet<QString> toSet(const char* const (&table)[N])
{
    QSet<QString> set;
    set.reserve(int(N));
    for (const char* code : table)
        set.insert(QString::fromLatin1(code));
    return set;
}

// Maps lower-case two-letter country codes to English names, built once on the first call.
const QHash<QString, QString>& countryNames()
{
    static const QHash<QString, QString> names = [] {
        QHash<QString, QString> result;
        // Starts at 1 because 0 is Qt's value for any territory. The size test below drops regions
        // with numeric codes, such as 419 for Latin America, which could not occur in a valid code
        // here.
        for (int t = 1; t <= int(QLocale::LastTerritory); ++t) {
            const auto territory = QLocale::Territory(t);
            const QString code = QLocale::territoryToCode(territory).toLower();
            if (code.size() == 2)
                result.insert(code, QLocale::territoryToString(territory));
        }
        return result;
    }();
    return names;
}

// Expects a lower-case code. For "de-at" the parts are "de" and "at", which gives "German
// (Austria)"; "de" alone gives "German". A country without a name is shown by its upper-case code.
QString nameOf(const QString& code)
{
    const QStringList parts = code.split(QLatin1Char('-'));
    const QLocale locale(parts.first());
    // QLocale falls back to the C locale for a language it does not know, so this is the test for
    // a missing name.
    if (locale.language() == QLocale::C)
        return QString();
    QString name = QLocale::languageToString(locale.language());
    if (parts.size() < 2)
        return name;
    const QString& part = parts.at(1);
    const auto& countries = countryNames();
    const auto it = countries.constFind(part);
    const QString country = it != countries.constEnd() ? *it : part.toUpper();
    return name + QStringLiteral(" (") + country + QLatin1Char(')');
}

QString makeLabel(const QString& code)
{
    const QString name = nameOf(code);
    return name.isEmpty() ? code : code + kSep + name;
}

LanguageInfo builtIn(const QString& code)
{
    return LanguageInfo{code, makeLabel(code), false};
}

// Names are lower-cased so that case does not affect the order. Codes without a name get U+FFFF in
// front, which sorts them behind all named ones and by code among themselves.
QString sortKey(const QString& code)
{
    const QString name = nameOf(code);
    return name.isEmpty() ? QString(QChar(0xFFFF)) + code : name.toLower();
}

QStringList storedCustom()
{
    return QSettings().value(kCustomKey).toStringList();
}

void storeCustom(const QStringList& codes)
{
    QSettings().setValue(kCustomKey, codes);
}

} // namespace

bool LanguageUtil::isIso6391(const QString& code)
{
    // Built on the first call and reused. The lookup is exact: "de" is found, "DE" is not.
    static const QSet<QString> all = toSet(kIso6391);
    return all.contains(code);
}

bool LanguageUtil::isIso3166(const QString& code)
{
    static const QSet<QString> all = toSet(kIso3166);
    return all.contains(code);
}

QString LanguageUtil::normalizeCode(const QString& code)
{
    // " DE-AT " becomes "de-at". "de_AT" is one part that is not in the table, and a code of three
    // parts is not accepted, so both give an empty text. Empty input also splits into one part, an
    // empty one, and fails the same lookup.
    const QString text = code.trimmed().toLower();
    const QStringList parts = text.split(QLatin1Char('-'));
    bool valid = false;
    if (parts.size() == 1)
        valid = isIso6391(parts.at(0));
    else if (parts.size() == 2)
        valid = isIso6391(parts.at(0)) && isIso3166(parts.at(1));
    return valid ? text : QString();
}

QString LanguageUtil::languageName(const QString& code)
{
    return nameOf(code);
}

QString LanguageUtil::label(const QString& code)
{
    return makeLabel(code);
}

// The result is a reference to a list that lives until the program ends; callers that want to
// extend it must copy it, as selectable() does.
const QList<LanguageInfo>& LanguageUtil::european()
{
    static const QList<LanguageInfo> list = [] {
        QList<LanguageInfo> result;
        for (const char* base : kEuropean) {
            const QString code = QString::fromLatin1(base);
            result.append(builtIn(code));
            const QString prefix = code + QLatin1Char('-');
            // Puts each language's variants right behind it: en, en-gb, en-ie, de, de-at, de-ch
            // and so on.
            for (const char* variant : kEuropeanVariants) {
                const QString v = QString::fromLatin1(variant);
                if (v.startsWith(prefix))
                    result.append(builtIn(v));
            }
        }
        return result;
    }();
    return list;
}

const QList<LanguageInfo>& LanguageUtil::world()
{
    static const QList<LanguageInfo> list = [] {
        // Keys are computed once per entry: a name lookup in every comparison would be wasteful.
        QList<std::pair<QString, LanguageInfo>> keyed;
        auto add = [&keyed](const char* c) {
            const QString code = QString::fromLatin1(c);
            keyed.append({sortKey(code), builtIn(code)});
        };
        for (const char* c : kIso6391)
            add(c);
        for (const char* c : kEuropeanVariants)
            add(c);
        // A shorter text sorts before a longer one that starts with it, so "german" comes before
        // "german (austria)" and variants follow their language. The stable sort keeps entries
        // with equal names in table order.
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        QList<LanguageInfo> result;
        result.reserve(keyed.size());
        for (const auto& entry : keyed)
            result.append(entry.second);
        return result;
    }();
    return list;
}

// Stored codes are checked again on reading, as the settings can be changed outside the program.
// Invalid ones are left out of the result but stay in the settings. Duplicates are not removed
// here.
QList<LanguageInfo> LanguageUtil::customLanguages()
{
    QList<LanguageInfo> result;
    for (const QString& stored : storedCustom()) {
        const QString code = normalizeCode(stored);
        if (!code.isEmpty())
            result.append(LanguageInfo{code, makeLabel(code), true});
    }
    return result;
}

QList<LanguageInfo> LanguageUtil::selectable(bool europeanOnly)
{
    // This is a copy, so appending the custom languages leaves the shared built-in list unchanged.
    QList<LanguageInfo> result = europeanOnly ? european() : world();
    QSet<QString> seen;
    for (const LanguageInfo& info : result)
        seen.insert(info.code);
    for (const LanguageInfo& info : customLanguages()) {
        // The built-in entry wins: with "de-at" stored as custom, the list shows it once, with
        // custom false. The same test drops a code that is stored twice.
        if (seen.contains(info.code))
            continue;
        seen.insert(info.code);
        result.append(info);
    }
    return result;
}

// Returns false only for an invalid code. A code that is already stored moves to the end instead
// of being added twice, and one that is also built in is still stored.
bool LanguageUtil::addCustomLanguage(const QString& code)
{
    const QString normalized = normalizeCode(code);
    if (normalized.isEmpty())
        return false;
    QStringList codes = storedCustom();
    codes.removeAll(normalized);
    codes.append(normalized);
    storeCustom(codes);
    return true;
}

void LanguageUtil::removeCustomLanguage(const QString& code)
{
    QStringList codes = storedCustom();
    // Matches the exact text, so the caller passes the normalised code, the form in which
    // addCustomLanguage() stores it. A code that is not stored changes nothing.
    codes.removeAll(code);
    storeCustom(codes);
}

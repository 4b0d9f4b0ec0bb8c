#pragma once

#include <QList>
#include <QString>

// One selectable language of a language dialog.
struct LanguageInfo
{
    QString code;        // normalised language code, e.g. "de" or "de-at"
    QString label;       // display label of the code
    bool custom = false; // true when it comes from the stored custom languages
};

// Language codes (ISO 639-1 language, optional ISO 3166-1 country), their English names and
// labels, and the lists that the language dialogs offer. Static functions only.
class LanguageUtil
{
public:
    LanguageUtil() = delete;

    static bool isIso6391(const QString& code);
    static bool isIso3166(const QString& code);
    // Trimmed, lower-cased code when valid, else empty.
    static QString normalizeCode(const QString& code);
    // English display name; empty when the platform does not know the language.
    static QString languageName(const QString& code);
    // "code — Name", or the bare code when there is no name.
    static QString label(const QString& code);

    static const QList<LanguageInfo>& european();
    static const QList<LanguageInfo>& world();
    static QList<LanguageInfo> customLanguages();
    static QList<LanguageInfo> selectable(bool europeanOnly);
    static bool addCustomLanguage(const QString& code);
    static void removeCustomLanguage(const QString& code);
};

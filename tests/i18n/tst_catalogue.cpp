/*
 * Checks the embedded German catalogue by loading it into one QTranslator, installing that for the
 * whole application and comparing lookups with fixed expectations. Qt Test runs the setup slot
 * first, then each test once per row of its matching _data slot. The two positive tests ask
 * QCoreApplication::translate, which falls back to the source text when nothing matches. The
 * negative test asks the translator itself, which returns an empty string in that case.
 */
#include "TestSupport.h"

#include <QCoreApplication>
#include <QTranslator>
#include <QtTest>

// The built-in German catalogue: the rows whose German wording is fixed, both plural forms of the
// counted messages, and texts that must stay out of it.
class TstCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void fixedRows_data();
    void fixedRows();
    void pluralForms_data();
    void pluralForms();
    void untranslatedTexts_data();
    void untranslatedTexts();

private:
    // Shared by all tests. QCoreApplication stores only the pointer, so this object has to exist
    // for as long as it is installed.
    QTranslator translator;
};

void TstCatalogue::initTestCase()
{
    // A failed check here makes Qt Test skip the test functions, so a missing resource shows up
    // once and not as a failure of each row.
    QVERIFY(translator.load(QStringLiteral(":/i18n/marlovex_de.qm")));
    QCOMPARE(translator.language(), QStringLiteral("de_DE"));
    QVERIFY(QCoreApplication::installTranslator(&translator));
}

void TstCatalogue::cleanupTestCase()
{
    QCoreApplication::removeTranslator(&translator);
}

void TstCatalogue::fixedRows_data()
{
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("german");

    // Mnemonic markers are part of the compared text. The five menu titles keep distinct letters
    // in German (D, O, Ü, X, H): Datei already takes the D, so Dokument is marked at its o.
    const struct {
        const char* context;
        const char* source;
        const char* german;
    } rows[] = {
        {"Status", "Untranslated", "Unübersetzt"},
        {"Status", "Draft", "Entwurf"},
        {"Status", "Needs review", "Prüfen nötig"},
        {"Status", "Confirmed", "Bestätigt"},
        {"Status", "Not translatable", "Nicht übersetzbar"},
        {"MainWindow", "&File", "&Datei"},
        {"MainWindow", "&Document", "D&okument"},
        {"MainWindow", "&Translation", "&Übersetzung"},
        {"MainWindow", "T&ools", "E&xtras"},
        {"MainWindow", "&Help", "&Hilfe"},
        {"MainWindow", "Cannot save translation", "Übersetzung kann nicht gespeichert werden"},
        {"SegmentEditor", "Confirm && next", "Bestätigen && weiter"},
        {"SegmentEditor", "Save as draft", "Als Entwurf speichern"},
        {"SegmentModel", "#", "Nr."},
        {"SegmentModel", "Source", "Quelle"},
        {"SegmentModel", "Target (%1)", "Ziel (%1)"},
        {"Marlovex::CommandEngine", "Cancelled.", "Abgebrochen."},
        {"Marlovex::CommandEngine", "No translation program configured.", "Kein Übersetzungsprogramm eingerichtet."},
    };
    for (const auto& row : rows) {
        // The tag joins context and source, for example "Status Draft", which keeps the tags
        // distinct. The German texts need fromUtf8 because of their umlauts.
        QTest::addRow("%s %s", row.context, row.source)
            << QString::fromLatin1(row.context) << QString::fromUtf8(row.source) << QString::fromUtf8(row.german);
    }
}

void TstCatalogue::fixedRows()
{
    QFETCH(QString, context);
    QFETCH(QString, source);
    QFETCH(QString, german);
    // The temporary byte arrays live until the whole expression ends, so the pointers stay valid
    // during the lookup. A missing row comes back as the English source and fails the comparison.
    QCOMPARE(QCoreApplication::translate(context.toLatin1().constData(), source.toUtf8().constData()), german);
}

void TstCatalogue::pluralForms_data()
{
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("one");
    QTest::addColumn<QString>("three");

    // The lookup replaces %n with the count, so the expected texts contain the digits 1 and 3. The
    // source must match the catalogue key character for character, including line breaks.
    QTest::newRow("glossary import") << "GlossaryDialog" << "%n entries imported."
                                     << QString::fromUtf8("1 Eintrag importiert.")
                                     << QString::fromUtf8("3 Einträge importiert.");
    QTest::newRow("settings count") << "SettingsDialog" << "%n entries added or updated."
                                    << QString::fromUtf8("1 Eintrag hinzugefügt oder aktualisiert.")
                                    << QString::fromUtf8("3 Einträge hinzugefügt oder aktualisiert.");
    QTest::newRow("memory deletion")
        << "GlobalTmBrowserDialog"
        << "Delete %n selected entries from the global translation memory?\nThis affects all projects that use it "
           "and cannot be undone."
        << QString::fromUtf8("1 ausgewählten Eintrag aus dem globalen Übersetzungsspeicher löschen?\nDas betrifft "
                             "alle Projekte, die ihn verwenden, und kann nicht rückgängig gemacht werden.")
        << QString::fromUtf8("3 ausgewählte Einträge aus dem globalen Übersetzungsspeicher löschen?\nDas betrifft "
                             "alle Projekte, die ihn verwenden, und kann nicht rückgängig gemacht werden.");
    // Only %n is filled in by the lookup. %1 has to survive in both forms, ready for a later arg()
    // call.
    QTest::newRow("image hint")
        << "ImagePanel"
        << "%n image(s) in the document, %1 replaced in this language. A replacement keeps the size and position "
           "of the original, so use the same aspect ratio."
        << QString::fromUtf8("1 Bild im Dokument, davon %1 in dieser Sprache ersetzt. Ein Ersatzbild übernimmt "
                             "Größe und Position des Originals; verwenden Sie daher dasselbe Seitenverhältnis.")
        << QString::fromUtf8("3 Bilder im Dokument, davon %1 in dieser Sprache ersetzt. Ein Ersatzbild übernimmt "
                             "Größe und Position des Originals; verwenden Sie daher dasselbe Seitenverhältnis.");
}

void TstCatalogue::pluralForms()
{
    QFETCH(QString, context);
    QFETCH(QString, source);
    QFETCH(QString, one);
    QFETCH(QString, three);
    const QByteArray ctx = context.toLatin1();
    const QByteArray text = source.toUtf8();
    // The null pointer means no disambiguation text. The last argument selects the plural form: 1
    // takes the singular, 3 the plural.
    QCOMPARE(QCoreApplication::translate(ctx.constData(), text.constData(), nullptr, 1), one);
    QCOMPARE(QCoreApplication::translate(ctx.constData(), text.constData(), nullptr, 3), three);
}

void TstCatalogue::untranslatedTexts_data()
{
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("source");

    QTest::newRow("title suffix") << "MainWindow" << "%1 - Marlovex";
    QTest::newRow("project filter") << "MainWindow" << "Marlovex project (*.marlovex)";
    QTest::newRow("shortcut") << "MainWindow" << "Ctrl+N";
    QTest::newRow("language name") << "SettingsDialog" << "Deutsch";
}

void TstCatalogue::untranslatedTexts()
{
    QFETCH(QString, context);
    QFETCH(QString, source);
    // Going through QCoreApplication would return the source text and hide whether an entry
    // exists. An entry that merely repeats its source, such as "Deutsch", is not empty and fails
    // here too.
    QVERIFY(translator.translate(context.toLatin1().constData(), source.toUtf8().constData()).isEmpty());
}

// The moc output is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
MARLOVEX_TEST_MAIN(TstCatalogue)
#include "tst_catalogue.moc"

<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>AddLanguageDialog</name>
    <message>
        <source>Add language</source>
        <translation>Sprache hinzufügen</translation>
    </message>
    <message>
        <source>Language code:</source>
        <translation>Sprachcode:</translation>
    </message>
    <message>
        <source>e.g. ja, de-at, en-gb</source>
        <translation>z. B. ja, de-at, en-gb</translation>
    </message>
    <message>
        <source>Not a valid language code. Use an ISO 639-1 language code, optionally followed by an ISO 3166-1 country code (e.g. ja, de-at, en-gb).</source>
        <translation>Kein gültiger Sprachcode. Verwenden Sie einen Sprachcode nach ISO 639-1, optional gefolgt von einem Ländercode nach ISO 3166-1 (z. B. ja, de-at, en-gb).</translation>
    </message>
</context>
<context>
    <name>EngineSettingsDialog</name>
    <message>
        <source>Offline translation engine</source>
        <translation>Offline-Übersetzungsprogramm</translation>
    </message>
    <message>
        <source>Program:</source>
        <translation>Programm:</translation>
    </message>
    <message>
        <source>Browse...</source>
        <translation>Durchsuchen...</translation>
    </message>
    <message>
        <source>Arguments:</source>
        <translation>Argumente:</translation>
    </message>
    <message>
        <source>Use bundled Argos Translate helper</source>
        <translation>Mitgeliefertes Argos-Translate-Hilfsskript verwenden</translation>
    </message>
    <message>
        <source>Marlovex has no network access to translation services. To get machine-translated drafts you can plug in any &lt;b&gt;local&lt;/b&gt; program, for example &lt;a href=&quot;https://github.com/argosopentech/argos-translate&quot;&gt;Argos Translate&lt;/a&gt;.&lt;br&gt;&lt;br&gt;The program is started once per batch. It receives UTF-8 JSON on stdin:&lt;br&gt;&lt;tt&gt;{&quot;source&quot;:&quot;en&quot;,&quot;target&quot;:&quot;de&quot;,&quot;texts&quot;:[&quot;...&quot;,&quot;...&quot;]}&lt;/tt&gt;&lt;br&gt;and must print &lt;tt&gt;{&quot;texts&quot;:[...]}&lt;/tt&gt; with one translation per text on stdout. &lt;tt&gt;{src}&lt;/tt&gt; and &lt;tt&gt;{tgt}&lt;/tt&gt; in the arguments are replaced by the language codes.&lt;br&gt;&lt;br&gt;Without an engine, pre-translation still uses the translation memory.</source>
        <translation>Marlovex greift nicht über das Netz auf Übersetzungsdienste zu. Für maschinell übersetzte Entwürfe können Sie ein beliebiges &lt;b&gt;lokales&lt;/b&gt; Programm einbinden, zum Beispiel &lt;a href=&quot;https://github.com/argosopentech/argos-translate&quot;&gt;Argos Translate&lt;/a&gt;.&lt;br&gt;&lt;br&gt;Das Programm wird einmal pro Durchlauf gestartet. Es erhält UTF-8-JSON über stdin:&lt;br&gt;&lt;tt&gt;{&quot;source&quot;:&quot;en&quot;,&quot;target&quot;:&quot;de&quot;,&quot;texts&quot;:[&quot;...&quot;,&quot;...&quot;]}&lt;/tt&gt;&lt;br&gt;und muss &lt;tt&gt;{&quot;texts&quot;:[...]}&lt;/tt&gt; mit einer Übersetzung je Text auf stdout ausgeben. &lt;tt&gt;{src}&lt;/tt&gt; und &lt;tt&gt;{tgt}&lt;/tt&gt; in den Argumenten werden durch die Sprachcodes ersetzt.&lt;br&gt;&lt;br&gt;Ohne Übersetzungsprogramm nutzt die Vorübersetzung weiterhin den Übersetzungsspeicher.</translation>
    </message>
    <message>
        <source>Select program</source>
        <translation>Programm auswählen</translation>
    </message>
    <message>
        <source>The helper script tools/argos_translate.py was not found next to the application.</source>
        <translation>Das Hilfsskript tools/argos_translate.py wurde neben der Anwendung nicht gefunden.</translation>
    </message>
</context>
<context>
    <name>GlobalTmBrowserDialog</name>
    <message>
        <source>Global translation memory - contents</source>
        <translation>Globaler Übersetzungsspeicher – Inhalt</translation>
    </message>
    <message>
        <source>Languages:</source>
        <translation>Sprachen:</translation>
    </message>
    <message>
        <source>Search source and target...</source>
        <translation>Quelle und Ziel durchsuchen...</translation>
    </message>
    <message>
        <source>Delete the selected entries from the global memory (Del)</source>
        <translation>Die ausgewählten Einträge aus dem globalen Übersetzungsspeicher löschen (Entf)</translation>
    </message>
    <message>
        <source>Delete selected</source>
        <translation>Auswahl löschen</translation>
    </message>
    <message>
        <source>Languages</source>
        <translation>Sprachen</translation>
    </message>
    <message>
        <source>Source</source>
        <translation>Quelle</translation>
    </message>
    <message>
        <source>Target</source>
        <translation>Ziel</translation>
    </message>
    <message>
        <source>Updated</source>
        <translation>Aktualisiert</translation>
    </message>
    <message>
        <source>All language pairs</source>
        <translation>Alle Sprachpaare</translation>
    </message>
    <message>
        <source>%1 of %2 entries shown  |  %3</source>
        <translation>%1 von %2 Einträgen angezeigt  |  %3</translation>
    </message>
    <message>
        <source>  |  limited to %1 - refine the search</source>
        <translation>  |  auf %1 begrenzt – Suche verfeinern</translation>
    </message>
    <message numerus="yes">
        <source>Delete %n selected entries from the global translation memory?
This affects all projects that use it and cannot be undone.</source>
        <translation>
            <numerusform>%n ausgewählten Eintrag aus dem globalen Übersetzungsspeicher löschen?
Das betrifft alle Projekte, die ihn verwenden, und kann nicht rückgängig gemacht werden.</numerusform>
            <numerusform>%n ausgewählte Einträge aus dem globalen Übersetzungsspeicher löschen?
Das betrifft alle Projekte, die ihn verwenden, und kann nicht rückgängig gemacht werden.</numerusform>
        </translation>
    </message>
    <message>
        <source>Reading the global translation memory...</source>
        <translation>Der globale Übersetzungsspeicher wird gelesen...</translation>
    </message>
    <message>
        <source>The global translation memory could not be read: %1</source>
        <translation>Der globale Übersetzungsspeicher konnte nicht gelesen werden: %1</translation>
    </message>
</context>
<context>
    <name>GlossaryDialog</name>
    <message>
        <source>Terms found in a segment are shown in the editor panel.</source>
        <translation>Begriffe, die in einem Segment vorkommen, werden im Editor angezeigt.</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Hinzufügen</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>One entry per line: term, then a tab or semicolon, then translation</source>
        <translation>Ein Eintrag pro Zeile: Begriff, dann Tabulator oder Semikolon, dann Übersetzung</translation>
    </message>
    <message>
        <source>Import TSV/CSV...</source>
        <translation>TSV/CSV importieren...</translation>
    </message>
    <message>
        <source>Source term</source>
        <translation>Ausgangsbegriff</translation>
    </message>
    <message>
        <source>Translation</source>
        <translation>Übersetzung</translation>
    </message>
    <message>
        <source>Glossary - %1 → %2</source>
        <translation>Glossar – %1 → %2</translation>
    </message>
    <message>
        <source>Import glossary</source>
        <translation>Glossar importieren</translation>
    </message>
    <message>
        <source>Text files (*.tsv *.csv *.txt);;All files (*)</source>
        <translation>Textdateien (*.tsv *.csv *.txt);;Alle Dateien (*)</translation>
    </message>
    <message>
        <source>Import failed</source>
        <translation>Import fehlgeschlagen</translation>
    </message>
    <message>
        <source>Import</source>
        <translation>Import</translation>
    </message>
    <message numerus="yes">
        <source>%n entries imported.</source>
        <translation>
            <numerusform>%n Eintrag importiert.</numerusform>
            <numerusform>%n Einträge importiert.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>HistoryDialog</name>
    <message>
        <source>Document versions</source>
        <translation>Dokumentversionen</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Datum</translation>
    </message>
    <message>
        <source>Author</source>
        <translation>Autor</translation>
    </message>
    <message>
        <source>Comment</source>
        <translation>Kommentar</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>New</source>
        <translation>Neu</translation>
    </message>
    <message>
        <source>Changed</source>
        <translation>Geändert</translation>
    </message>
    <message>
        <source>Removed</source>
        <translation>Entfernt</translation>
    </message>
    <message>
        <source>Unchanged</source>
        <translation>Unverändert</translation>
    </message>
    <message>
        <source>&lt;b&gt;Changes compared to the previous version&lt;/b&gt;</source>
        <translation>&lt;b&gt;Änderungen gegenüber der vorherigen Version&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Change</source>
        <translation>Änderung</translation>
    </message>
    <message>
        <source>Location</source>
        <translation>Position</translation>
    </message>
    <message>
        <source>Before</source>
        <translation>Vorher</translation>
    </message>
    <message>
        <source>After</source>
        <translation>Nachher</translation>
    </message>
    <message>
        <source>Save this version&apos;s original file...</source>
        <translation>Originaldatei dieser Version speichern...</translation>
    </message>
    <message>
        <source>Translation changes</source>
        <translation>Übersetzungsänderungen</translation>
    </message>
    <message>
        <source>Target language:</source>
        <translation>Zielsprache:</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Origin</source>
        <translation>Herkunft</translation>
    </message>
    <message>
        <source>Source</source>
        <translation>Quelle</translation>
    </message>
    <message>
        <source>Translation</source>
        <translation>Übersetzung</translation>
    </message>
    <message>
        <source>History - %1</source>
        <translation>Verlauf – %1</translation>
    </message>
    <message>
        <source>Initial version - %1 segments</source>
        <translation>Erste Version – %1 Segmente</translation>
    </message>
    <message>
        <source>Added</source>
        <translation>Hinzugefügt</translation>
    </message>
    <message>
        <source>Modified</source>
        <translation>Geändert</translation>
    </message>
    <message>
        <source>Save original file</source>
        <translation>Originaldatei speichern</translation>
    </message>
    <message>
        <source>Save failed</source>
        <translation>Speichern fehlgeschlagen</translation>
    </message>
    <message>
        <source>Cannot overwrite %1: it is the open project&apos;s file.</source>
        <translation>%1 kann nicht überschrieben werden: Es ist die Datei des geöffneten Projekts.</translation>
    </message>
</context>
<context>
    <name>ImagePanel</name>
    <message>
        <source>Double-click an image to view it at full size</source>
        <translation>Doppelklicken Sie auf ein Bild, um es in voller Größe anzuzeigen</translation>
    </message>
    <message>
        <source>Original</source>
        <translation>Original</translation>
    </message>
    <message>
        <source>Target</source>
        <translation>Ziel</translation>
    </message>
    <message>
        <source>Details</source>
        <translation>Details</translation>
    </message>
    <message>
        <source>Use a different image in this target language</source>
        <translation>In dieser Zielsprache ein anderes Bild verwenden</translation>
    </message>
    <message>
        <source>Replace image...</source>
        <translation>Bild ersetzen...</translation>
    </message>
    <message>
        <source>Go back to the original image in this target language</source>
        <translation>In dieser Zielsprache wieder das Originalbild verwenden</translation>
    </message>
    <message>
        <source>Remove replacement</source>
        <translation>Ersatzbild entfernen</translation>
    </message>
    <message>
        <source>Save original...</source>
        <translation>Original speichern...</translation>
    </message>
    <message>
        <source>Save replacement...</source>
        <translation>Ersatzbild speichern...</translation>
    </message>
    <message>
        <source>no preview available, %1</source>
        <translation>keine Vorschau verfügbar, %1</translation>
    </message>
    <message>
        <source>%1 × %2 px, %3</source>
        <translation>%1 × %2 px, %3</translation>
    </message>
    <message>
        <source>(no preview)</source>
        <translation>(keine Vorschau)</translation>
    </message>
    <message>
        <source>Target (%1)</source>
        <translation>Ziel (%1)</translation>
    </message>
    <message numerus="yes">
        <source>%n image(s) in the document, %1 replaced in this language. A replacement keeps the size and position of the original, so use the same aspect ratio.</source>
        <translation>
            <numerusform>%n Bild im Dokument, davon %1 in dieser Sprache ersetzt. Ein Ersatzbild übernimmt Größe und Position des Originals; verwenden Sie daher dasselbe Seitenverhältnis.</numerusform>
            <numerusform>%n Bilder im Dokument, davon %1 in dieser Sprache ersetzt. Ein Ersatzbild übernimmt Größe und Position des Originals; verwenden Sie daher dasselbe Seitenverhältnis.</numerusform>
        </translation>
    </message>
    <message>
        <source>This document contains no images.</source>
        <translation>Dieses Dokument enthält keine Bilder.</translation>
    </message>
    <message>
        <source>The original image is used</source>
        <translation>Das Originalbild wird verwendet</translation>
    </message>
    <message>
        <source>Used in: %1</source>
        <translation>Verwendet in: %1</translation>
    </message>
    <message>
        <source>&lt;br&gt;&lt;br&gt;&lt;b&gt;Replacement:&lt;/b&gt; %1&lt;br&gt;%2&lt;br&gt;%3, %4</source>
        <translation>&lt;br&gt;&lt;br&gt;&lt;b&gt;Ersatzbild:&lt;/b&gt; %1&lt;br&gt;%2&lt;br&gt;%3, %4</translation>
    </message>
    <message>
        <source>Replace image</source>
        <translation>Bild ersetzen</translation>
    </message>
    <message>
        <source>Cannot read %1: %2</source>
        <translation>%1 kann nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>This is not a supported image. Use PNG, JPEG, GIF, BMP or TIFF.</source>
        <translation>Dieses Bildformat wird nicht unterstützt. Verwenden Sie PNG, JPEG, GIF, BMP oder TIFF.</translation>
    </message>
    <message>
        <source>The new image has a different aspect ratio (%1 × %2 instead of %3 × %4). It will be stretched into the frame of the original. Use it anyway?</source>
        <translation>Das neue Bild hat ein anderes Seitenverhältnis (%1 × %2 statt %3 × %4). Es wird in den Rahmen des Originals gestreckt. Trotzdem verwenden?</translation>
    </message>
    <message>
        <source>Images (*.png *.jpg *.jpeg *.gif *.bmp *.tif *.tiff);;All files (*)</source>
        <translation>Bilder (*.png *.jpg *.jpeg *.gif *.bmp *.tif *.tiff);;Alle Dateien (*)</translation>
    </message>
    <message>
        <source>Image</source>
        <translation>Bild</translation>
    </message>
    <message>
        <source>No preview is available for this image format.</source>
        <translation>Für dieses Bildformat ist keine Vorschau verfügbar.</translation>
    </message>
    <message>
        <source>Save image</source>
        <translation>Bild speichern</translation>
    </message>
    <message>
        <source>Save failed</source>
        <translation>Speichern fehlgeschlagen</translation>
    </message>
    <message>
        <source>Cannot overwrite %1: it is the open project&apos;s file.</source>
        <translation>%1 kann nicht überschrieben werden: Es ist die Datei des geöffneten Projekts.</translation>
    </message>
    <message>
        <source>too large to show, %1</source>
        <translation>zu groß zum Anzeigen, %1</translation>
    </message>
    <message>
        <source>This image is too large to show.</source>
        <translation>Dieses Bild ist zu groß zum Anzeigen.</translation>
    </message>
    <message>
        <source>The image cannot be read from the document.</source>
        <translation>Das Bild kann nicht aus dem Dokument gelesen werden.</translation>
    </message>
</context>
<context>
    <name>LanguageDialog</name>
    <message>
        <source>Language:</source>
        <translation>Sprache:</translation>
    </message>
    <message>
        <source>The list shows European languages and their common variants. Any other language or variant (ISO 639-1 language code, optionally with an ISO 3166-1 country code, e.g. pt-br) can be added with &quot;Add other language...&quot;; it is remembered.</source>
        <translation>Die Liste enthält europäische Sprachen und ihre gängigen Varianten. Jede andere Sprache oder Variante (Sprachcode nach ISO 639-1, optional mit Ländercode nach ISO 3166-1, z. B. pt-br) können Sie mit „Andere Sprache hinzufügen...“ ergänzen; sie wird gespeichert.</translation>
    </message>
    <message>
        <source>Add other language...</source>
        <translation>Andere Sprache hinzufügen...</translation>
    </message>
    <message>
        <source>Remove custom language</source>
        <translation>Eigene Sprache entfernen</translation>
    </message>
    <message>
        <source>  (custom)</source>
        <translation>  (eigene)</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Text</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>Show:</source>
        <translation>Anzeigen:</translation>
    </message>
    <message>
        <source>All segments</source>
        <translation>Alle Segmente</translation>
    </message>
    <message>
        <source>Untranslated</source>
        <translation>Unübersetzt</translation>
    </message>
    <message>
        <source>Draft</source>
        <translation>Entwurf</translation>
    </message>
    <message>
        <source>Needs review</source>
        <translation>Prüfen nötig</translation>
    </message>
    <message>
        <source>Confirmed</source>
        <translation>Bestätigt</translation>
    </message>
    <message>
        <source>Not translatable</source>
        <translation>Nicht übersetzbar</translation>
    </message>
    <message>
        <source>Changed in latest version</source>
        <translation>In der neuesten Version geändert</translation>
    </message>
    <message>
        <source>Search source and target...</source>
        <translation>Quelle und Ziel durchsuchen...</translation>
    </message>
    <message>
        <source>Images</source>
        <translation>Bilder</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>&amp;Document</source>
        <translation>D&amp;okument</translation>
    </message>
    <message>
        <source>&amp;Translation</source>
        <translation>&amp;Übersetzung</translation>
    </message>
    <message>
        <source>T&amp;ools</source>
        <translation>E&amp;xtras</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>Main</source>
        <translation>Hauptsymbolleiste</translation>
    </message>
    <message>
        <source>Documents</source>
        <translation>Dokumente</translation>
    </message>
    <message>
        <source>&amp;New project...</source>
        <translation>&amp;Neues Projekt...</translation>
    </message>
    <message>
        <source>&amp;Open project...</source>
        <translation>Projekt ö&amp;ffnen...</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>&amp;Add document...</source>
        <translation>Dokument &amp;hinzufügen...</translation>
    </message>
    <message>
        <source>Add new &amp;version of document...</source>
        <translation>Neue &amp;Version des Dokuments hinzufügen...</translation>
    </message>
    <message>
        <source>&amp;History...</source>
        <translation>Ve&amp;rlauf...</translation>
    </message>
    <message>
        <source>&amp;Remove document</source>
        <translation>Dokument &amp;entfernen</translation>
    </message>
    <message>
        <source>Add target &amp;language...</source>
        <translation>&amp;Zielsprache hinzufügen...</translation>
    </message>
    <message>
        <source>Remove target language</source>
        <translation>Zielsprache entfernen</translation>
    </message>
    <message>
        <source>&amp;Pre-translate...</source>
        <translation>V&amp;orübersetzen...</translation>
    </message>
    <message>
        <source>&amp;Export translation...</source>
        <translation>Übersetzung e&amp;xportieren...</translation>
    </message>
    <message>
        <source>Export &amp;all languages...</source>
        <translation>&amp;Alle Sprachen exportieren...</translation>
    </message>
    <message>
        <source>Open pre&amp;view...</source>
        <translation>Vorschau ö&amp;ffnen...</translation>
    </message>
    <message>
        <source>Export the translation to a temporary file and open it in the program registered for that file type (e.g. Word). The file is a copy: changes made there are not taken over.</source>
        <translation>Die Übersetzung in eine temporäre Datei exportieren und mit dem Programm öffnen, das für diesen Dateityp registriert ist (z. B. Word). Die Datei ist eine Kopie: Dort vorgenommene Änderungen werden nicht übernommen.</translation>
    </message>
    <message>
        <source>Confirm selected</source>
        <translation>Auswahl bestätigen</translation>
    </message>
    <message>
        <source>Mark selected as draft</source>
        <translation>Auswahl als Entwurf markieren</translation>
    </message>
    <message>
        <source>Mark selected as needs review</source>
        <translation>Auswahl als „Prüfen nötig“ markieren</translation>
    </message>
    <message>
        <source>Mark selected as not translatable</source>
        <translation>Auswahl als nicht übersetzbar markieren</translation>
    </message>
    <message>
        <source>Add selected to global translation memory</source>
        <translation>Auswahl zum globalen Übersetzungsspeicher hinzufügen</translation>
    </message>
    <message>
        <source>&amp;Glossary...</source>
        <translation>&amp;Glossar...</translation>
    </message>
    <message>
        <source>Global translation memory &amp;contents...</source>
        <translation>&amp;Inhalt des globalen Übersetzungsspeichers...</translation>
    </message>
    <message>
        <source>Offline translation &amp;engine...</source>
        <translation>Offline-Übersetzungs&amp;programm...</translation>
    </message>
    <message>
        <source>&amp;Settings...</source>
        <translation>&amp;Einstellungen...</translation>
    </message>
    <message>
        <source>&amp;Info...</source>
        <translation>&amp;Info...</translation>
    </message>
    <message>
        <source>%p% done</source>
        <translation>%p % erledigt</translation>
    </message>
    <message>
        <source>Share of segments that are confirmed or marked not translatable</source>
        <translation>Anteil der Segmente, die bestätigt oder als nicht übersetzbar markiert sind</translation>
    </message>
    <message>
        <source>Create or open a project to get started (File menu).</source>
        <translation>Legen Sie zunächst ein Projekt an oder öffnen Sie eines (Menü Datei).</translation>
    </message>
    <message>
        <source>Add a document to translate (Document → Add document...).</source>
        <translation>Fügen Sie ein Dokument zum Übersetzen hinzu (Dokument → Dokument hinzufügen...).</translation>
    </message>
    <message>
        <source>&lt;b&gt;%1&lt;/b&gt; (version %2)&lt;br&gt;&lt;br&gt;</source>
        <translation>&lt;b&gt;%1&lt;/b&gt; (Version %2)&lt;br&gt;&lt;br&gt;</translation>
    </message>
    <message>
        <source>Select a target language below the document to translate it.</source>
        <translation>Wählen Sie unter dem Dokument eine Zielsprache aus, um es zu übersetzen.</translation>
    </message>
    <message>
        <source>Add a target language (Translation → Add target language...) to start translating.</source>
        <translation>Fügen Sie eine Zielsprache hinzu (Übersetzung → Zielsprache hinzufügen...), um mit dem Übersetzen zu beginnen.</translation>
    </message>
    <message>
        <source>%1 segments</source>
        <translation>%1 Segmente</translation>
    </message>
    <message>
        <source>%1 segments  |  draft %2  |  needs review %3  |  untranslated %4  |  not translatable %5</source>
        <translation>%1 Segmente  |  Entwurf %2  |  Prüfen nötig %3  |  unübersetzt %4  |  nicht übersetzbar %5</translation>
    </message>
    <message>
        <source>Images (%1, %2 replaced)</source>
        <translation>Bilder (%1, %2 ersetzt)</translation>
    </message>
    <message>
        <source>Interface language</source>
        <translation>Oberflächensprache</translation>
    </message>
    <message>
        <source>Please restart Marlovex to apply the new language.</source>
        <translation>Bitte starten Sie Marlovex neu, um die neue Sprache zu übernehmen.</translation>
    </message>
    <message>
        <source>About Marlovex</source>
        <translation>Über Marlovex</translation>
    </message>
    <message>
        <source>Offline document translation workbench.&lt;br&gt;&lt;br&gt;Source and target side by side, full change history for documents and translations, several target languages per document. No cloud services - everything stays on your machine.</source>
        <translation>Offline-Arbeitsplatz für die Übersetzung von Dokumenten.&lt;br&gt;&lt;br&gt;Ausgangstext und Übersetzung nebeneinander, vollständiger Änderungsverlauf für Dokumente und Übersetzungen, mehrere Zielsprachen pro Dokument. Keine Cloud-Dienste – alles bleibt auf Ihrem Rechner.</translation>
    </message>
    <message>
        <source>Marlovex %1 is available.</source>
        <translation>Marlovex %1 ist verfügbar.</translation>
    </message>
    <message>
        <source>Update available</source>
        <translation>Update verfügbar</translation>
    </message>
    <message>
        <source>Marlovex %1 is available (installed: %2).

Show details and update now?</source>
        <translation>Marlovex %1 ist verfügbar (installiert: %2).

Details anzeigen und jetzt aktualisieren?</translation>
    </message>
    <message>
        <source>%1  (v%2)</source>
        <translation>%1  (v%2)</translation>
    </message>
    <message>
        <source>Add documents</source>
        <translation>Dokumente hinzufügen</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>Some documents could not be added</source>
        <translation>Einige Dokumente konnten nicht hinzugefügt werden</translation>
    </message>
    <message>
        <source>New version of %1</source>
        <translation>Neue Version von %1</translation>
    </message>
    <message>
        <source>New version</source>
        <translation>Neue Version</translation>
    </message>
    <message>
        <source>Comment for the change history:</source>
        <translation>Kommentar für den Änderungsverlauf:</translation>
    </message>
    <message>
        <source>Cannot add version</source>
        <translation>Version kann nicht hinzugefügt werden</translation>
    </message>
    <message>
        <source>Version %1 added</source>
        <translation>Version %1 hinzugefügt</translation>
    </message>
    <message>
        <source>Compared to the previous version:

unchanged: %1
changed: %2 (translations kept, marked &quot;needs review&quot;)
new: %3
removed: %4</source>
        <translation>Im Vergleich zur vorherigen Version:

unverändert: %1
geändert: %2 (Übersetzungen beibehalten, als „Prüfen nötig“ markiert)
neu: %3
entfernt: %4</translation>
    </message>
    <message>
        <source>Remove document</source>
        <translation>Dokument entfernen</translation>
    </message>
    <message>
        <source>Remove &quot;%1&quot; with all versions and translations from the project?
This cannot be undone.</source>
        <translation>„%1“ mit allen Versionen und Übersetzungen aus dem Projekt entfernen?
Dies kann nicht rückgängig gemacht werden.</translation>
    </message>
    <message>
        <source>Add target language</source>
        <translation>Zielsprache hinzufügen</translation>
    </message>
    <message>
        <source>This is the source language of the project.</source>
        <translation>Dies ist die Ausgangssprache des Projekts.</translation>
    </message>
    <message>
        <source>Delete all %1 translations and their history for this document?
This cannot be undone.</source>
        <translation>Alle Übersetzungen in %1 samt Verlauf für dieses Dokument löschen?
Dies kann nicht rückgängig gemacht werden.</translation>
    </message>
    <message>
        <source>Cannot save translation</source>
        <translation>Übersetzung kann nicht gespeichert werden</translation>
    </message>
    <message>
        <source>Nothing to confirm - the target is empty.</source>
        <translation>Nichts zu bestätigen – das Ziel ist leer.</translation>
    </message>
    <message>
        <source>Unsaved translation</source>
        <translation>Nicht gespeicherte Übersetzung</translation>
    </message>
    <message>
        <source>The changed translation could not be saved.
Discard it? Choose No to keep it in the editor, so that you can save it later or copy it.</source>
        <translation>Die geänderte Übersetzung konnte nicht gespeichert werden.
Verwerfen? Wählen Sie „Nein“, um sie im Editor zu behalten, damit Sie sie später speichern oder kopieren können.</translation>
    </message>
    <message>
        <source>%1 segments set to &quot;%2&quot;.</source>
        <translation>%1 Segmente auf „%2“ gesetzt.</translation>
    </message>
    <message>
        <source> %1 empty segments skipped.</source>
        <translation> %1 leere Segmente übersprungen.</translation>
    </message>
    <message>
        <source>Export translation</source>
        <translation>Übersetzung exportieren</translation>
    </message>
    <message>
        <source>Export failed</source>
        <translation>Export fehlgeschlagen</translation>
    </message>
    <message>
        <source>Exported %1</source>
        <translation>%1 exportiert</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>This document has no target languages yet.</source>
        <translation>Dieses Dokument hat noch keine Zielsprachen.</translation>
    </message>
    <message>
        <source>Export all languages to...</source>
        <translation>Alle Sprachen exportieren nach...</translation>
    </message>
    <message>
        <source>Exported %1 files to %2</source>
        <translation>%1 Dateien nach %2 exportiert</translation>
    </message>
    <message>
        <source>Preview failed</source>
        <translation>Vorschau fehlgeschlagen</translation>
    </message>
    <message>
        <source>The preview folder %1 cannot be used.</source>
        <translation>Der Vorschauordner %1 kann nicht verwendet werden.</translation>
    </message>
    <message>
        <source>Preview opened - it is a copy, changes made there are not taken over.</source>
        <translation>Vorschau geöffnet – sie ist eine Kopie, dort vorgenommene Änderungen werden nicht übernommen.</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>Vorschau</translation>
    </message>
    <message>
        <source>No program could be started for %1.
The preview file is here:
%2</source>
        <translation>Für %1 konnte kein Programm gestartet werden.
Die Vorschaudatei liegt hier:
%2</translation>
    </message>
    <message>
        <source>Global translation memory</source>
        <translation>Globaler Übersetzungsspeicher</translation>
    </message>
    <message>
        <source>Cannot open %1:
%2

The global TM is disabled for this session.</source>
        <translation>%1 kann nicht geöffnet werden:
%2

Der globale Übersetzungsspeicher ist für diese Sitzung deaktiviert.</translation>
    </message>
    <message>
        <source>New project</source>
        <translation>Neues Projekt</translation>
    </message>
    <message>
        <source>Cannot create project</source>
        <translation>Projekt kann nicht angelegt werden</translation>
    </message>
    <message>
        <source>Source language</source>
        <translation>Ausgangssprache</translation>
    </message>
    <message>
        <source>Open project</source>
        <translation>Projekt öffnen</translation>
    </message>
    <message>
        <source>Cannot open project</source>
        <translation>Projekt kann nicht geöffnet werden</translation>
    </message>
    <message>
        <source>Source language: %1</source>
        <translation>Ausgangssprache: %1</translation>
    </message>
    <message>
        <source>%1 segments filled from the translation memory (as drafts).</source>
        <translation>%1 Segmente aus dem Übersetzungsspeicher gefüllt (als Entwürfe).</translation>
    </message>
    <message>
        <source>Pre-translate</source>
        <translation>Vorübersetzen</translation>
    </message>
    <message>
        <source>%1 segments remain untranslated. To get machine-translated drafts, configure an offline engine under Tools &gt; Offline translation engine.</source>
        <translation>%1 Segmente bleiben unübersetzt. Für maschinell übersetzte Entwürfe richten Sie unter Extras &gt; Offline-Übersetzungsprogramm ein Übersetzungsprogramm ein.</translation>
    </message>
    <message>
        <source>Offline engine</source>
        <translation>Offline-Übersetzungsprogramm</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a valid language code.</source>
        <translation>„%1“ ist kein gültiger Sprachcode.</translation>
    </message>
    <message>
        <source>Translating %1 segments with the offline engine...</source>
        <translation>%1 Segmente werden mit dem Offline-Übersetzungsprogramm übersetzt...</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>%1 machine-translated drafts added.</source>
        <translation>%1 maschinell übersetzte Entwürfe hinzugefügt.</translation>
    </message>
    <message>
        <source>Could not write to the global memory.</source>
        <translation>In den globalen Übersetzungsspeicher konnte nicht geschrieben werden.</translation>
    </message>
    <message>
        <source>%1 entries added to the global translation memory.</source>
        <translation>%1 Einträge zum globalen Übersetzungsspeicher hinzugefügt.</translation>
    </message>
    <message>
        <source> %1 skipped (only confirmed segments are added).</source>
        <translation> %1 übersprungen (nur bestätigte Segmente werden übernommen).</translation>
    </message>
    <message>
        <source>Cannot overwrite %1: it is the open project&apos;s file.</source>
        <translation>%1 kann nicht überschrieben werden: Es ist die Datei des geöffneten Projekts.</translation>
    </message>
    <message>
        <source>The global translation memory %1 is too large for the memory available, so its suggestions are turned off. Suggestions and pre-translation from the project memory go on.

It is tried again when a project is opened or another global memory is chosen in the settings.</source>
        <translation>Der globale Übersetzungsspeicher %1 ist zu groß für den verfügbaren Arbeitsspeicher, daher sind seine Vorschläge abgeschaltet. Vorschläge und Vorübersetzung aus dem Projekt-Übersetzungsspeicher gehen weiter.

Er wird erneut versucht, wenn ein Projekt geöffnet oder in den Einstellungen ein anderer globaler Übersetzungsspeicher gewählt wird.</translation>
    </message>
</context>
<context>
    <name>Marlovex::CommandEngine</name>
    <message>
        <source>No translation program configured.</source>
        <translation>Kein Übersetzungsprogramm eingerichtet.</translation>
    </message>
    <message>
        <source>Cannot start &apos;%1&apos;: %2</source>
        <translation>„%1“ kann nicht gestartet werden: %2</translation>
    </message>
    <message>
        <source>Program not found on the search path.</source>
        <translation>Das Programm wurde im Suchpfad nicht gefunden.</translation>
    </message>
    <message>
        <source>Cancelled.</source>
        <translation>Abgebrochen.</translation>
    </message>
    <message>
        <source>The translation program failed (exit code %1).
%2</source>
        <translation>Das Übersetzungsprogramm ist fehlgeschlagen (Exitcode %1).
%2</translation>
    </message>
    <message>
        <source>Invalid output from translation program: %1</source>
        <translation>Ungültige Ausgabe des Übersetzungsprogramms: %1</translation>
    </message>
    <message>
        <source>Expected %1 translations but received %2.</source>
        <translation>%1 Übersetzungen erwartet, aber %2 erhalten.</translation>
    </message>
    <message>
        <source>The translation program wrote more than %1 MiB of output and was stopped.</source>
        <translation>Das Übersetzungsprogramm hat mehr als %1 MiB ausgegeben und wurde beendet.</translation>
    </message>
</context>
<context>
    <name>SegmentEditor</name>
    <message>
        <source>&lt;b&gt;Source&lt;/b&gt;</source>
        <translation>&lt;b&gt;Quelle&lt;/b&gt;</translation>
    </message>
    <message>
        <source>&lt;b&gt;Target&lt;/b&gt;</source>
        <translation>&lt;b&gt;Ziel&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Enter the translation here</source>
        <translation>Übersetzung hier eingeben</translation>
    </message>
    <message>
        <source>Formatting tags like &amp;lt;1&amp;gt;...&amp;lt;/1&amp;gt; differ from the source - the formatting of that text may be lost on export.</source>
        <translation>Formatierungs-Tags wie &amp;lt;1&amp;gt;...&amp;lt;/1&amp;gt; weichen von der Quelle ab – die Formatierung dieses Texts kann beim Export verloren gehen.</translation>
    </message>
    <message>
        <source>Translation memory matches - double-click to use</source>
        <translation>Treffer im Übersetzungsspeicher – zum Übernehmen doppelklicken</translation>
    </message>
    <message>
        <source>Confirm &amp;&amp; next</source>
        <translation>Bestätigen &amp;&amp; weiter</translation>
    </message>
    <message>
        <source>Mark as confirmed and go to the next segment (Ctrl+Enter)</source>
        <translation>Als bestätigt markieren und zum nächsten Segment wechseln (Strg+Eingabe)</translation>
    </message>
    <message>
        <source>Save as draft</source>
        <translation>Als Entwurf speichern</translation>
    </message>
    <message>
        <source>Copy source</source>
        <translation>Quelle kopieren</translation>
    </message>
    <message>
        <source>Copy the source text into the target field</source>
        <translation>Den Ausgangstext in das Zielfeld kopieren</translation>
    </message>
    <message>
        <source>History...</source>
        <translation>Verlauf...</translation>
    </message>
    <message>
        <source>Show earlier versions of this translation</source>
        <translation>Frühere Fassungen dieser Übersetzung anzeigen</translation>
    </message>
    <message>
        <source>&lt;i&gt;Source changed. Previous text:&lt;/i&gt; %1</source>
        <translation>&lt;i&gt;Quelle geändert. Bisheriger Text:&lt;/i&gt; %1</translation>
    </message>
    <message>
        <source>Glossary: </source>
        <translation>Glossar: </translation>
    </message>
    <message>
        <source> [global]</source>
        <translation> [global]</translation>
    </message>
    <message>
        <source>Source: %1
Target: %2</source>
        <translation>Quelle: %1
Ziel: %2</translation>
    </message>
</context>
<context>
    <name>SegmentHistoryDialog</name>
    <message>
        <source>Segment history</source>
        <translation>Segmentverlauf</translation>
    </message>
    <message>
        <source>No history for this segment yet.</source>
        <translation>Für dieses Segment gibt es noch keinen Verlauf.</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Datum</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Origin</source>
        <translation>Herkunft</translation>
    </message>
    <message>
        <source>Author</source>
        <translation>Autor</translation>
    </message>
    <message>
        <source>Translation</source>
        <translation>Übersetzung</translation>
    </message>
    <message>
        <source>Use selected text</source>
        <translation>Ausgewählten Text übernehmen</translation>
    </message>
</context>
<context>
    <name>SegmentModel</name>
    <message>
        <source>Source changed in the latest version. Previous text:
%1</source>
        <translation>Quelle in der neuesten Version geändert. Bisheriger Text:
%1</translation>
    </message>
    <message>
        <source>New in the latest version</source>
        <translation>Neu in der neuesten Version</translation>
    </message>
    <message>
        <source>#</source>
        <translation>Nr.</translation>
    </message>
    <message>
        <source>Source</source>
        <translation>Quelle</translation>
    </message>
    <message>
        <source>Target</source>
        <translation>Ziel</translation>
    </message>
    <message>
        <source>Target (%1)</source>
        <translation>Ziel (%1)</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
</context>
<context>
    <name>SettingsDialog</name>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Sprache</translation>
    </message>
    <message>
        <source>Interface language:</source>
        <translation>Oberflächensprache:</translation>
    </message>
    <message>
        <source>Automatic (system language)</source>
        <translation>Automatisch (Systemsprache)</translation>
    </message>
    <message>
        <source>The new language is used after Marlovex has been restarted.</source>
        <translation>Die neue Sprache wird nach einem Neustart von Marlovex verwendet.</translation>
    </message>
    <message>
        <source>Updates</source>
        <translation>Updates</translation>
    </message>
    <message>
        <source>Check for updates when Marlovex starts</source>
        <translation>Beim Start von Marlovex nach Updates suchen</translation>
    </message>
    <message>
        <source>Marlovex only reads the version file (update.json) at this address. Nothing about you or your projects is sent. You can also check for updates at any time in Help &gt; Info.</source>
        <translation>Marlovex liest unter dieser Adresse nur die Versionsdatei (update.json). Es werden keine Daten über Sie oder Ihre Projekte gesendet. Sie können auch jederzeit unter Hilfe &gt; Info nach Updates suchen.</translation>
    </message>
    <message>
        <source>Global translation memory</source>
        <translation>Globaler Übersetzungsspeicher</translation>
    </message>
    <message>
        <source>Use the global translation memory for suggestions</source>
        <translation>Globalen Übersetzungsspeicher für Vorschläge verwenden</translation>
    </message>
    <message>
        <source>File:</source>
        <translation>Datei:</translation>
    </message>
    <message>
        <source>Browse...</source>
        <translation>Durchsuchen...</translation>
    </message>
    <message>
        <source>Copies everything confirmed so far in the open project</source>
        <translation>Übernimmt alles, was im geöffneten Projekt bisher bestätigt wurde</translation>
    </message>
    <message>
        <source>Add this project&apos;s memory to the global memory</source>
        <translation>Projekt-Übersetzungsspeicher in den globalen übernehmen</translation>
    </message>
    <message>
        <source>Show contents / delete entries...</source>
        <translation>Inhalt anzeigen / Einträge löschen...</translation>
    </message>
    <message>
        <source>The global memory is a single file shared by all your projects. Put it on a network drive to share it within a team. Entries are &lt;b&gt;only added manually&lt;/b&gt;: select confirmed segments in the table, right-click and choose &quot;Add selected to global translation memory&quot;. Suggestions from it are marked &quot;[global]&quot; in the editor; the project&apos;s own memory wins when both know the same sentence.</source>
        <translation>Der globale Übersetzungsspeicher ist eine einzige Datei, die alle Ihre Projekte gemeinsam nutzen. Legen Sie sie auf ein Netzlaufwerk, um sie im Team zu teilen. Einträge werden &lt;b&gt;nur manuell hinzugefügt&lt;/b&gt;: Wählen Sie bestätigte Segmente in der Tabelle aus, klicken Sie mit der rechten Maustaste und wählen Sie „Auswahl zum globalen Übersetzungsspeicher hinzufügen“. Vorschläge daraus sind im Editor mit „[global]“ gekennzeichnet; kennen beide denselben Satz, hat der Projekt-Übersetzungsspeicher Vorrang.</translation>
    </message>
    <message>
        <source>The global memory is currently not active.</source>
        <translation>Der globale Übersetzungsspeicher ist derzeit nicht aktiv.</translation>
    </message>
    <message>
        <source>Active file: %1&lt;br&gt;Entries: &lt;b&gt;%2&lt;/b&gt;</source>
        <translation>Aktive Datei: %1&lt;br&gt;Einträge: &lt;b&gt;%2&lt;/b&gt;</translation>
    </message>
    <message>
        <source>&lt;br&gt;This project&apos;s language pairs: </source>
        <translation>&lt;br&gt;Sprachpaare dieses Projekts: </translation>
    </message>
    <message>
        <source>Global translation memory file</source>
        <translation>Datei des globalen Übersetzungsspeichers</translation>
    </message>
    <message>
        <source>Translation memory (*.sqlite);;All files (*)</source>
        <translation>Übersetzungsspeicher (*.sqlite);;Alle Dateien (*)</translation>
    </message>
    <message>
        <source>Could not write to the global memory.</source>
        <translation>In den globalen Übersetzungsspeicher konnte nicht geschrieben werden.</translation>
    </message>
    <message numerus="yes">
        <source>%n entries added or updated.</source>
        <translation>
            <numerusform>%n Eintrag hinzugefügt oder aktualisiert.</numerusform>
            <numerusform>%n Einträge hinzugefügt oder aktualisiert.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>Status</name>
    <message>
        <source>Untranslated</source>
        <translation>Unübersetzt</translation>
    </message>
    <message>
        <source>Draft</source>
        <translation>Entwurf</translation>
    </message>
    <message>
        <source>Needs review</source>
        <translation>Prüfen nötig</translation>
    </message>
    <message>
        <source>Confirmed</source>
        <translation>Bestätigt</translation>
    </message>
    <message>
        <source>Not translatable</source>
        <translation>Nicht übersetzbar</translation>
    </message>
</context>
</TS>

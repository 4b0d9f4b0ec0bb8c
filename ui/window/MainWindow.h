#pragma once

#include "Project.h"
#include "Status.h"

#include <QMainWindow>
#include <QPointer>
#include <QUrl>

#include <memory>

class QLabel;
class QProgressBar;
class QTimer;
class RowFitter;
class SegmentModel;
class SegmentFilterProxy;
class Ui_MainWindow;

namespace Marlovex {
class CommandEngine;
class TranslationMemory;
}

class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    void setVersionString(const QString& text);
    bool openProject(const QString& path);
    void setProject(std::unique_ptr<Marlovex::Project> project);
    void checkForUpdatesAtStartup();
    // The window's size for a screen area: the preferred size where it fits, else shrunk to it.
    static QSize sizeForArea(const QSize& preferred, const QSize& area);
    // The update manifest's address; tests point it at a local server.
    void setUpdateManifestUrl(const QUrl& url);

    // Read by tests and dialogs.
    Marlovex::Project* currentProject() const { return project.get(); }
    std::shared_ptr<Marlovex::TranslationMemory> globalMemory() const { return globalTm; }

public slots:
    void newProject();
    void openProjectDialog();
    void addDocuments();
    void addVersion();
    void removeDocument();
    void addTarget();
    void removeTarget();
    void preTranslate();
    void exportCurrent();
    void exportAll();
    void previewCurrent();
    void showHistory();
    void showGlossary();
    void addSelectionToGlobalTm();
    void browseGlobalTm();
    void showEngineSettings();
    void showSettings();
    void about();
    void onTreeSelectionChanged();
    void onCurrentRowChanged(const QModelIndex& current, const QModelIndex& previous);
    void confirmCurrent();
    void saveDraftCurrent();
    void showSegmentHistory();
    void setStatusOfSelection(Marlovex::Status status);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Shell
    void fitToScreen();
    void buildUi();
    void buildActions();
    void showError(const QString& title, const QString& text);
    void updateActions();
    void updateView();
    void updateStats();
    void fitRows();
    void onImageCountsChanged(int total, int replaced);

    // Project lifecycle
    QString startDir() const;
    QString chooseLanguage(const QString& title, const QString& preset, bool europeanOnly) const;

    // Document tree
    Marlovex::DocumentInfo currentDocument() const;
    void refreshTree(qint64 documentId, const QString& target);
    void reloadSegments();

    // Editing
    bool storeTranslation(int row, const QString& text, Marlovex::Status status, const QString& origin);
    bool saveTranslation(int row, const QString& text, Marlovex::Status status, const QString& origin);
    bool flushEditor();
    bool flushOrDiscardEditor();
    void returnToEditorRow();
    void reloadStoredRows();
    void refreshEditor();
    // What a row change could not show at once, asked for again until it can be.
    struct PendingLookups
    {
        int row = -1;
        qint64 segmentId = -1;
        QString language;
        quint64 request = 0;
        bool suggestions = false;
        bool glossary = false;
    };
    void followLookupsWhenReady(const PendingLookups& pending);

    // Pre-translation
    void runEngine(const QList<int>& rows);
    // Shows an error and answers false when a language code would not be safe on the engine's
    // command line.
    bool engineLanguagesValid();
    // Stores the engine's answers as drafts of the segments ids in one batch and reports them.
    void storeEngineDrafts(const QList<qint64>& ids, const QStringList& results, const QString& target,
                           qint64 documentId);

    // Export
    // Stores the pending edit, or drops it when it cannot be stored and the translator agrees;
    // false stops the export.
    bool flushBeforeExport();
    QString exportFileName(const QString& documentName, const QString& language) const;

    // Global memory
    void configureGlobalTm();
    // Says once per attached memory that it is too large for the memory available and its
    // suggestions are off; the project keeps telling so at every lookup.
    void reportGlobalTmTooLarge();

    std::unique_ptr<Ui_MainWindow> ui;
    std::shared_ptr<Marlovex::TranslationMemory> globalTm;
    std::unique_ptr<Marlovex::Project> project;
    qint64 currentDocumentId = -1;
    QString currentTarget;
    int editorRow = -1;
    // Counts the editor's loads, so that suggestions still being prepared for a row that was
    // left are never shown.
    quint64 suggestionRequest = 0;
    // Set while the table goes back to the editor's row after its text could not be stored.
    bool returningToEditorRow = false;
    // Set once the attached global memory was reported too large; attaching one again clears it.
    bool globalTmTooLargeReported = false;
    SegmentModel* model = nullptr;
    SegmentFilterProxy* proxy = nullptr;
    QLabel* statsLabel = nullptr;
    QProgressBar* progressBar = nullptr;
    QTimer* fitTimer = nullptr;
    RowFitter* rowFitter = nullptr;
    QPointer<Marlovex::CommandEngine> engine;
    QString versionString;
    QUrl manifestUrl;
};

#include "MainWindow.h"
#include "ui_MainWindow.h"

#include "ImagePanel.h"
#include "PlainText.h"
#include "RowFitter.h"
#include "RowMarginStyle.h"
#include "SegmentEditor.h"
#include "SegmentModel.h"
#include "CommandEngine.h"
#include "TranslationMemory.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QWindow>

namespace {

const char kManifestUrl[] = "https://updates.marlovex.org/downloads/marlovex/update.json";

} // namespace

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
    , ui(std::make_unique<Ui_MainWindow>())
{
    ui->setupUi(this);
    fitToScreen();
    setUpdateManifestUrl(QUrl(QString::fromLatin1(kManifestUrl)));
    buildUi();
    buildActions();
    configureGlobalTm();
    updateActions();
    updateView();
}

MainWindow::~MainWindow()
{
    // The project goes before the window lets go of the global memory it shares.
    project.reset();
    globalTm.reset();
}

QSize MainWindow::sizeForArea(const QSize& preferred, const QSize& area)
{
    return preferred.boundedTo(area);
}

void MainWindow::fitToScreen()
{
    const QScreen* target = screen();
    if (!target)
        return;
    // The frame's size is known once the native window exists (on Windows from its creation).
    create();
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    const QRect area = target->availableGeometry();
    const QSize fitted = sizeForArea(size(), area.size().shrunkBy(frame));
    if (fitted == size())
        return;
    // The form's 1320 × 820 is taller than a 1366 × 768 laptop screen: the editor's buttons and the
    // status bar were off-screen.
    resize(fitted);
    move(area.topLeft());
}

void MainWindow::setVersionString(const QString& text)
{
    versionString = text;
}

void MainWindow::buildUi()
{
    model = new SegmentModel(this);
    proxy = new SegmentFilterProxy(this);
    proxy->setSourceModel(model);
    ui->segmentTable->setModel(proxy);
    RowMarginStyle::apply(ui->segmentTable);
    rowFitter = new RowFitter(ui->segmentTable);

    QHeaderView* header = ui->segmentTable->horizontalHeader();
    header->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(1, QHeaderView::Stretch);
    header->setSectionResizeMode(2, QHeaderView::Stretch);
    header->setSectionResizeMode(3, QHeaderView::ResizeToContents);

    const int filterData[] = {-1, 0, 1, 2, 3, 4, 100};
    for (int i = 0; i < 7 && i < ui->statusFilter->count(); ++i)
        ui->statusFilter->setItemData(i, filterData[i]);

    ui->actionContextSeparator->setSeparator(true);

    ui->tabs->setTabEnabled(1, false);
    connect(ui->images, &ImagePanel::countsChanged, this, &MainWindow::onImageCountsChanged);

    statsLabel = new QLabel(this);
    progressBar = new QProgressBar(this);
    progressBar->setRange(0, 100);
    progressBar->setFixedWidth(170);
    progressBar->setFormat(tr("%p% done"));
    progressBar->setToolTip(tr("Share of segments that are confirmed or marked not translatable"));
    progressBar->hide();
    statusBar()->addPermanentWidget(statsLabel);
    statusBar()->addPermanentWidget(progressBar);
    // Beside the counters the longer German messages were cut off at 1366 px: the counters step
    // aside while a message shows, and the tool tip holds one that is longer still (a deep path).
    connect(statusBar(), &QStatusBar::messageChanged, this, [this](const QString& message) {
        statsLabel->setVisible(message.isEmpty());
        statusBar()->setToolTip(plainToolTip(message));
    });

    fitTimer = new QTimer(this);
    fitTimer->setSingleShot(true);
    fitTimer->setInterval(120);
    connect(fitTimer, &QTimer::timeout, this, &MainWindow::fitRows);

    connect(ui->documentTree, &QTreeWidget::itemSelectionChanged, this, &MainWindow::onTreeSelectionChanged);
    connect(ui->segmentTable->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &MainWindow::onCurrentRowChanged);
    connect(ui->statusFilter, &QComboBox::currentIndexChanged, this, [this] {
        proxy->setStatusFilter(ui->statusFilter->currentData().toInt());
        fitTimer->start();
    });
    connect(ui->searchEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
        proxy->setTextFilter(text);
        fitTimer->start();
    });
    connect(ui->editor, &SegmentEditor::confirmRequested, this, &MainWindow::confirmCurrent);
    connect(ui->editor, &SegmentEditor::draftRequested, this, &MainWindow::saveDraftCurrent);
    connect(ui->editor, &SegmentEditor::historyRequested, this, &MainWindow::showSegmentHistory);
}

void MainWindow::buildActions()
{
    using Marlovex::Status;
    connect(ui->actionNewProject, &QAction::triggered, this, &MainWindow::newProject);
    connect(ui->actionOpenProject, &QAction::triggered, this, &MainWindow::openProjectDialog);
    connect(ui->actionAddDocument, &QAction::triggered, this, &MainWindow::addDocuments);
    connect(ui->actionAddVersion, &QAction::triggered, this, &MainWindow::addVersion);
    connect(ui->actionHistory, &QAction::triggered, this, &MainWindow::showHistory);
    connect(ui->actionRemoveDocument, &QAction::triggered, this, &MainWindow::removeDocument);
    connect(ui->actionAddTarget, &QAction::triggered, this, &MainWindow::addTarget);
    connect(ui->actionRemoveTarget, &QAction::triggered, this, &MainWindow::removeTarget);
    connect(ui->actionPreTranslate, &QAction::triggered, this, &MainWindow::preTranslate);
    connect(ui->actionExport, &QAction::triggered, this, &MainWindow::exportCurrent);
    connect(ui->actionExportAll, &QAction::triggered, this, &MainWindow::exportAll);
    connect(ui->actionPreview, &QAction::triggered, this, &MainWindow::previewCurrent);
    connect(ui->actionConfirmSelected, &QAction::triggered, this, [this] { setStatusOfSelection(Status::Confirmed); });
    connect(ui->actionDraftSelected, &QAction::triggered, this, [this] { setStatusOfSelection(Status::Draft); });
    connect(ui->actionReviewSelected, &QAction::triggered, this,
            [this] { setStatusOfSelection(Status::NeedsReview); });
    connect(ui->actionNotTranslatableSelected, &QAction::triggered, this,
            [this] { setStatusOfSelection(Status::NotTranslatable); });
    connect(ui->actionAddToGlobalTm, &QAction::triggered, this, &MainWindow::addSelectionToGlobalTm);
    connect(ui->actionGlossary, &QAction::triggered, this, &MainWindow::showGlossary);
    connect(ui->actionGlobalTmContents, &QAction::triggered, this, &MainWindow::browseGlobalTm);
    connect(ui->actionEngine, &QAction::triggered, this, &MainWindow::showEngineSettings);
    connect(ui->actionSettings, &QAction::triggered, this, &MainWindow::showSettings);
    connect(ui->actionAbout, &QAction::triggered, this, &MainWindow::about);
}

void MainWindow::showError(const QString& title, const QString& text)
{
    // Error texts carry document names, paths and stored texts: never read them as markup.
    showPlainMessage(this, QMessageBox::Warning, title, text);
}

void MainWindow::updateActions()
{
    const bool hasProject = project != nullptr;
    const bool hasDocument = hasProject && currentDocumentId >= 0;
    const bool hasTarget = hasDocument && !currentTarget.isEmpty();
    const bool hasMemory = globalTm != nullptr;

    ui->actionAddDocument->setEnabled(hasProject);
    for (QAction* action : {ui->actionAddVersion, ui->actionHistory, ui->actionRemoveDocument, ui->actionAddTarget,
                            ui->actionExportAll})
        action->setEnabled(hasDocument);
    for (QAction* action : {ui->actionRemoveTarget, ui->actionPreTranslate, ui->actionExport, ui->actionPreview,
                            ui->actionConfirmSelected, ui->actionDraftSelected, ui->actionReviewSelected,
                            ui->actionNotTranslatableSelected, ui->actionGlossary})
        action->setEnabled(hasTarget);
    ui->actionAddToGlobalTm->setEnabled(hasTarget && hasMemory);
    ui->actionGlobalTmContents->setEnabled(hasMemory);
}

void MainWindow::updateView()
{
    if (project && currentDocumentId >= 0 && !currentTarget.isEmpty()) {
        ui->centralStack->setCurrentIndex(1);
        return;
    }
    QString hint;
    if (!project) {
        hint = tr("Create or open a project to get started (File menu).");
    } else if (currentDocumentId < 0) {
        hint = tr("Add a document to translate (Document → Add document...).");
    } else {
        const Marlovex::DocumentInfo document = currentDocument();
        hint = tr("<b>%1</b> (version %2)<br><br>")
                   .arg(document.name.toHtmlEscaped(), QString::number(document.latestVersionNumber));
        if (!project->targetLanguages(currentDocumentId).isEmpty())
            hint += tr("Select a target language below the document to translate it.");
        else
            hint += tr("Add a target language (Translation → Add target language...) to start translating.");
    }
    ui->placeholderLabel->setText(hint);
    ui->centralStack->setCurrentIndex(0);
}

void MainWindow::updateStats()
{
    const QList<Marlovex::SegmentRow>& rows = model->rows;
    const int n = int(rows.size());
    if (n == 0) {
        statsLabel->clear();
        progressBar->hide();
        return;
    }
    if (currentTarget.isEmpty()) {
        statsLabel->setText(tr("%1 segments").arg(n));
        progressBar->hide();
        return;
    }
    int counts[5] = {0, 0, 0, 0, 0};
    for (const Marlovex::SegmentRow& row : rows) {
        if (row.status >= 0 && row.status <= 4)
            ++counts[row.status];
    }
    statsLabel->setText(tr("%1 segments  |  draft %2  |  needs review %3  |  untranslated %4  |  not translatable %5")
                            .arg(n)
                            .arg(counts[1])
                            .arg(counts[2])
                            .arg(counts[0])
                            .arg(counts[4]));
    progressBar->setValue(int((qint64(counts[3]) + counts[4]) * 100 / n));
    progressBar->show();
}

void MainWindow::fitRows()
{
    // Fitting every row at once held the window for a quarter of a second at 5,000 rows.
    rowFitter->fit();
}

void MainWindow::onImageCountsChanged(int total, int replaced)
{
    if (total > 0) {
        ui->tabs->setTabText(1, tr("Images (%1, %2 replaced)").arg(total).arg(replaced));
        ui->tabs->setTabEnabled(1, true);
        return;
    }
    ui->tabs->setTabText(1, tr("Images"));
    ui->tabs->setTabEnabled(1, false);
    ui->tabs->setCurrentIndex(0);
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    if (fitTimer)
        fitTimer->start();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // A translation that cannot be stored is only lost when the translator says so.
    if (!flushOrDiscardEditor()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

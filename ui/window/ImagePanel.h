#pragma once

#include "FileWriting.h"
#include "Project.h"

#include <QList>
#include <QSize>
#include <QString>
#include <QWidget>

#include <memory>

class QPixmap;
class QTableWidget;
class Ui_ImagePanel;

// The images of a document's latest version with their replacements in one target language:
// replace, restore, save and view them.
class ImagePanel : public QWidget
{
    Q_OBJECT

public:
    explicit ImagePanel(QWidget* parent = nullptr);
    ~ImagePanel() override;

    void setContext(Marlovex::Project* project, qint64 documentId, const QString& targetLanguage);
    void reload();
    bool replaceWithFile(int row, const QString& filePath, bool checkAspect);
    bool removeReplacement(int row);
    QTableWidget* table() const;
    int currentRow() const;

signals:
    void countsChanged(int total, int replaced);

public slots:
    void replaceSelected();
    void removeSelected();
    void saveOriginal();
    void saveReplacement();
    void showFull(int row, int column);
    void updateButtons();

private:
    bool rowInList(int row) const { return row >= 0 && row < images.size(); }
    void fillRow(int row, const Marlovex::DocumentImage& image, const QPixmap& originalThumbnail,
                 const QString& originalText);
    void saveImage(const QString& suggestedName, const Marlovex::ChunkSource& source);

    std::unique_ptr<Ui_ImagePanel> ui;
    Marlovex::Project* project = nullptr;
    qint64 documentId = -1;
    QString targetLanguage;
    // Without the originals' bytes: the panel holds their thumbnails, never the pictures.
    QList<Marlovex::DocumentImage> images;
    // The pixel size of each original, invalid where it does not decode (no aspect question then).
    QList<QSize> originalSizes;
};

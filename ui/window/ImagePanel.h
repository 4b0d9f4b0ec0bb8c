#pragma once

#include "Project.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <memory>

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
    void fillRow(int row, const Marlovex::DocumentImage& image);
    void saveBytes(const QByteArray& data, const QString& suggestedName);

    std::unique_ptr<Ui_ImagePanel> ui;
    Marlovex::Project* project = nullptr;
    qint64 documentId = -1;
    QString targetLanguage;
    QList<Marlovex::DocumentImage> images;
};

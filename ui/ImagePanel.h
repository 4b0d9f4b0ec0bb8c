#pragma once

#include <QWidget>

namespace Marlovex {
class Project;
}

// The images of the shown document version with their replacements in one language.
class ImagePanel : public QWidget
{
    Q_OBJECT

public:
    explicit ImagePanel(QWidget* parent = nullptr);

    void setContext(Marlovex::Project* project, qint64 documentId, const QString& targetLanguage);

signals:
    void countsChanged(int total, int replaced);

private:
    Marlovex::Project* project = nullptr;
    qint64 documentId = -1;
    QString targetLanguage;
};

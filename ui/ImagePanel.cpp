/*
 * Holds the project pointer without owning it, and reports zero counts whenever a context is set.
 */
#include "ImagePanel.h"

ImagePanel::ImagePanel(QWidget* parent)
    : QWidget(parent)
{
}

void ImagePanel::setContext(Marlovex::Project* newProject, qint64 newDocumentId, const QString& newTargetLanguage)
{
    project = newProject;
    documentId = newDocumentId;
    targetLanguage = newTargetLanguage;
    emit countsChanged(0, 0);
}

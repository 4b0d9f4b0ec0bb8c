#pragma once

#include "Project.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <memory>

class RowFitter;
class Ui_HistoryDialog;

// Versions of one document with their differences and stored files, and the change log of
// one target language. Reads the project only.
class HistoryDialog : public QDialog
{
    Q_OBJECT
public:
    HistoryDialog(Marlovex::Project* project, qint64 documentId, const QString& documentName,
                  const QString& targetLanguage, QWidget* parent = nullptr);
    ~HistoryDialog() override;

    void loadVersions();
    void showDiff();
    void loadLog();
    void saveVersionFile();

private:
    std::unique_ptr<Ui_HistoryDialog> ui;
    Marlovex::Project* project;
    qint64 documentId;
    QString documentName;
    QList<Marlovex::VersionInfo> versionList;
    RowFitter* diffRows;
    RowFitter* logRows;
};

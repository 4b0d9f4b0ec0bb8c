#pragma once

#include <QDialog>
#include <QString>

#include <memory>

class Ui_GlossaryDialog;

namespace Marlovex {
class Project;
}

// Edits the glossary of one target language. The table is the only working copy until Save.
class GlossaryDialog : public QDialog
{
    Q_OBJECT
public:
    GlossaryDialog(Marlovex::Project* project, const QString& targetLanguage, QWidget* parent = nullptr);
    ~GlossaryDialog() override;

    void appendEntry(const QString& term, const QString& translation);

public slots:
    void addRow();
    void removeRow();
    void importFile();
    void save();

private:
    std::unique_ptr<Ui_GlossaryDialog> ui;
    Marlovex::Project* project;
    QString targetLanguage;
};

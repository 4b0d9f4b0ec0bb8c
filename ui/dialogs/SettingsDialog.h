#pragma once

#include <QDialog>

#include <memory>

class Ui_SettingsDialog;

namespace Marlovex {
class Project;
class TranslationMemory;
}

// Edits the interface language, the update check and the global memory settings; shows the
// open global memory with its counts. Opens, closes and reconfigures no memory itself.
class SettingsDialog : public QDialog
{
    Q_OBJECT
public:
    // project may be null, tm may be empty.
    SettingsDialog(Marlovex::Project* project, std::shared_ptr<Marlovex::TranslationMemory> tm,
                   QWidget* parent = nullptr);
    ~SettingsDialog() override;

    void updateTmInfo();

    // Set by save(); meaningful after the dialog was accepted.
    bool languageChanged = false;
    bool globalTmChanged = false;

public slots:
    void browseTmFile();
    void addProjectTm();
    void showTmContents();
    void save();

private:
    std::unique_ptr<Ui_SettingsDialog> ui;
    Marlovex::Project* project;
    std::shared_ptr<Marlovex::TranslationMemory> tm;
};

#pragma once

#include <QDialog>

#include <memory>

class Ui_EngineSettingsDialog;

// Edits the offline translation program and its arguments; stores them on Save only.
class EngineSettingsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit EngineSettingsDialog(QWidget* parent);
    ~EngineSettingsDialog() override;

private slots:
    void browse();
    void useArgosPreset();
    void save();

private:
    std::unique_ptr<Ui_EngineSettingsDialog> ui;
};

#pragma once

#include <QDialog>

#include <memory>

class Ui_AddLanguageDialog;

// Asks for one language code, checking it and showing its label while it is typed.
class AddLanguageDialog : public QDialog
{
    Q_OBJECT
public:
    explicit AddLanguageDialog(QWidget* parent = nullptr);
    ~AddLanguageDialog() override;

    // The normalised code of the field; empty when it is no valid code.
    QString code() const;
    void update();

private:
    std::unique_ptr<Ui_AddLanguageDialog> ui;
};

/*
 * Every change of the field runs update(), which normalises the text through code() and lets that
 * one result decide both the OK button and the info line.
 */
#include "AddLanguageDialog.h"

#include "LanguageUtil.h"
#include "ui_AddLanguageDialog.h"

#include <QPushButton>

AddLanguageDialog::AddLanguageDialog(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui_AddLanguageDialog>())
{
    ui->setupUi(this);
    connect(ui->codeEdit, &QLineEdit::textChanged, this, &AddLanguageDialog::update);
    // No textChanged has fired yet, so this call sets the button and label for the initial text.
    update();
}

AddLanguageDialog::~AddLanguageDialog() = default;

QString AddLanguageDialog::code() const
{
    return LanguageUtil::normalizeCode(ui->codeEdit->text());
}

void AddLanguageDialog::update()
{
    const QString normalized = code();
    ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(!normalized.isEmpty());
    // A blank field also disables OK, but shows no error text.
    if (ui->codeEdit->text().trimmed().isEmpty()) {
        ui->infoLabel->clear();
        return;
    }
    if (!normalized.isEmpty()) {
        ui->infoLabel->setText(LanguageUtil::label(normalized));
        return;
    }
    ui->infoLabel->setText(
        tr("Not a valid language code. Use an ISO 639-1 language code, optionally followed by an "
           "ISO 3166-1 country code (e.g. ja, de-at, en-gb)."));
}

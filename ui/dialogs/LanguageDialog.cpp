/*
 * Offers the selectable languages in a combo box and lets the user add or remove custom ones.
 * Adding and removing go straight to LanguageUtil, independent of how this dialog is closed, and
 * populate() then rebuilds the list from there. The caller reads the choice with selectedCode().
 */
#include "LanguageDialog.h"

#include "AddLanguageDialog.h"
#include "LanguageUtil.h"
#include "ui_LanguageDialog.h"

#include <QSignalBlocker>

LanguageDialog::LanguageDialog(const QString& title, const QString& current, bool europeanOnly,
                               QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui_LanguageDialog>())
    , europeanOnly(europeanOnly)
{
    ui->setupUi(this);
    setWindowTitle(title);
    ui->hintLabel->setVisible(europeanOnly);
    connect(ui->addButton, &QPushButton::clicked, this, &LanguageDialog::addOther);
    connect(ui->removeButton, &QPushButton::clicked, this, &LanguageDialog::removeCustom);
    connect(ui->languageCombo, &QComboBox::currentIndexChanged, this,
            &LanguageDialog::updateButtons);
    populate(current);
}

LanguageDialog::~LanguageDialog() = default;

QString LanguageDialog::selectedCode() const
{
    if (ui->languageCombo->currentIndex() < 0)
        return QString();
    return ui->languageCombo->currentData(Qt::UserRole).toString();
}

QStringList LanguageDialog::codes() const
{
    QStringList result;
    for (int i = 0; i < ui->languageCombo->count(); ++i)
        result.append(ui->languageCombo->itemData(i, Qt::UserRole).toString());
    return result;
}

void LanguageDialog::populate(const QString& select)
{
    {
        // Clearing and filling would run updateButtons() on a half-built list; it is called once
        // after the block, when signals are on again.
        const QSignalBlocker blocker(ui->languageCombo);
        ui->languageCombo->clear();
        const QList<LanguageInfo> list = LanguageUtil::selectable(europeanOnly);
        for (const LanguageInfo& info : list) {
            const QString text = info.custom ? info.label + tr("  (custom)") : info.label;
            ui->languageCombo->addItem(text, info.code);
        }
        const int index = codes().indexOf(select);
        // An empty or unlisted code selects the first entry. In an empty list the index stays -1,
        // and selectedCode() returns an empty string.
        ui->languageCombo->setCurrentIndex(index >= 0 ? index : 0);
    }
    updateButtons();
}

void LanguageDialog::updateButtons()
{
    const QString code = selectedCode();
    bool stored = false;
    // Asks the stored list instead of looking for the "(custom)" suffix, which is translated
    // display text.
    for (const LanguageInfo& info : LanguageUtil::customLanguages()) {
        if (info.code == code) {
            stored = true;
            break;
        }
    }
    ui->removeButton->setEnabled(stored);
}

void LanguageDialog::addOther()
{
    AddLanguageDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString code = dialog.code();
    if (code.isEmpty())
        return;
    // A code that is listed already is just selected, not stored again.
    if (!codes().contains(code))
        LanguageUtil::addCustomLanguage(code);
    populate(code);
}

void LanguageDialog::removeCustom()
{
    LanguageUtil::removeCustomLanguage(selectedCode());
    // The removed code can no longer be selected, so the empty one moves the choice to the first
    // entry.
    populate(QString());
}

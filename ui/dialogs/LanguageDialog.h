#pragma once

#include <QDialog>
#include <QStringList>

#include <memory>

class Ui_LanguageDialog;

// Chooses one language from the European or the world list followed by the custom languages;
// other codes can be added as custom languages and removed again.
class LanguageDialog : public QDialog
{
    Q_OBJECT
public:
    LanguageDialog(const QString& title, const QString& current, bool europeanOnly,
                   QWidget* parent = nullptr);
    ~LanguageDialog() override;

    // Code of the current item; empty when there is none.
    QString selectedCode() const;
    QStringList codes() const;

    // Refills the list and makes `select` current (the first item when it is not listed).
    void populate(const QString& select);
    void updateButtons();

public slots:
    void addOther();
    void removeCustom();

private:
    std::unique_ptr<Ui_LanguageDialog> ui;
    bool europeanOnly;
};

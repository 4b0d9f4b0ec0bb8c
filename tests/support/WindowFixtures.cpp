#include "WindowFixtures.h"

#include "LanguageDialog.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QSettings>

namespace TestSupport {

DialogDriver::Handler chooseLanguage(const QString& code)
{
    return [code](QWidget* w) {
        auto* dialog = qobject_cast<LanguageDialog*>(w);
        if (!dialog) {
            if (auto* d = qobject_cast<QDialog*>(w))
                d->reject();
            return;
        }
        dialog->populate(code);
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    };
}

void resetWindowSettings()
{
    QSettings settings;
    settings.clear();
    settings.setValue(QStringLiteral("update/checkAtStartup"), false);
    settings.setValue(QStringLiteral("globalTm/enabled"), false);
}

} // namespace TestSupport

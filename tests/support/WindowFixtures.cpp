/*
 * Puts window tests into a known starting state and answers the dialogs they raise. Settings are
 * cleared before a window is built, a small project can be made on disk, and translators and the
 * handler for file URLs are installed for the length of a scope. The two classes take back in
 * their destructors what their constructors registered with the application, so neither reaches
 * into the next test.
 */
#include "WindowFixtures.h"

#include "AppStartup.h"
#include "LanguageDialog.h"
#include "Project.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTranslator>
#include <QtTest>

namespace TestSupport {

DialogDriver::Handler chooseLanguage(const QString& code)
{
    return [code](QWidget* w) {
        auto* dialog = qobject_cast<LanguageDialog*>(w);
        if (!dialog) {
            failUnexpected(w, "LanguageDialog");
            return;
        }
        dialog->populate(code);
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    };
}

void resetWindowSettings()
{
    QSettings settings;
    // Clearing has to come first, since it would also wipe the two switches written below.
    settings.clear();
    settings.setValue(QStringLiteral("update/checkAtStartup"), false);
    settings.setValue(QStringLiteral("globalTm/enabled"), false);
}

std::unique_ptr<MainWindow> shownMainWindow()
{
    // A window built before the reset could pick up settings left by an earlier test.
    resetWindowSettings();
    auto window = std::make_unique<MainWindow>();
    window->show();
    return window;
}

void typeOver(QPlainTextEdit* field, const QString& text)
{
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
    // Typing an empty string sends no key, so the selected text has to be deleted explicitly.
    if (text.isEmpty())
        QTest::keyClick(field, Qt::Key_Delete);
}

QString createTextProject(const QString& name, const QByteArray& text, QString* error)
{
    const QString path = tempProjectPath(name);
    auto created = Marlovex::Project::create(path, name, QStringLiteral("en"), error);
    if (!created)
        return QString();
    const QString document = QFileInfo(path).absolutePath() + QStringLiteral("/doc.txt");
    writeFile(document, text);
    if (created->addDocument(document, error) < 0)
        return QString();
    created->addTarget(created->documents().first().id, QStringLiteral("de"));
    return path;
}

InstalledCatalogues::InstalledCatalogues(const QString& language)
{
    // Translators already present are noted first, so that the destructor deletes just those added
    // here.
    const QList<QTranslator*> before = qApp->findChildren<QTranslator*>(QString(), Qt::FindDirectChildrenOnly);
    AppStartup::installTranslators(qApp, language);
    for (QTranslator* translator : qApp->findChildren<QTranslator*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!before.contains(translator))
            installed << translator;
    }
}

InstalledCatalogues::~InstalledCatalogues()
{
    for (QTranslator* translator : installed) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
}

OpenRecorder::OpenRecorder()
{
    QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open");
}

OpenRecorder::~OpenRecorder()
{
    // The registered handler points at this object, so it has to go before the object does.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

void OpenRecorder::open(const QUrl& url)
{
    urls << url;
}

} // namespace TestSupport

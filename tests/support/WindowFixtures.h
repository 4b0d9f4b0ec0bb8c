#pragma once

#include "DialogDriver.h"
#include "MainWindow.h"
#include "TestSupport.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <QtGlobal>

#include <memory>

class QPlainTextEdit;
class QTranslator;

namespace TestSupport {

// A DialogDriver handler that picks `code` in the language dialog and accepts it; any other dialog
// fails the test and is closed.
DialogDriver::Handler chooseLanguage(const QString& code);

// Clears the settings a main window reads, with the startup update check and the global memory off.
void resetWindowSettings();

// A shown main window on freshly reset settings.
std::unique_ptr<MainWindow> shownMainWindow();

// Replaces the text of a field by typing, as the translator does; an empty text deletes it.
void typeOver(QPlainTextEdit* field, const QString& text);

// Creates a project file named `name` (source language en) in a fresh temporary folder with one
// plain-text document "doc.txt" holding `text` and the target language de. Returns the project's path,
// or an empty string with `error` set.
QString createTextProject(const QString& name, const QByteArray& text, QString* error);

// The application's catalogues (and Qt's) for one interface language while it lives.
class InstalledCatalogues
{
public:
    explicit InstalledCatalogues(const QString& language);
    ~InstalledCatalogues();
    InstalledCatalogues(const InstalledCatalogues&) = delete;
    InstalledCatalogues& operator=(const InstalledCatalogues&) = delete;

private:
    QList<QTranslator*> installed;
};

// Stands in for the desktop while it lives: records the files the window asks it to open
// instead of opening them.
class OpenRecorder : public QObject
{
    Q_OBJECT

public:
    OpenRecorder();
    ~OpenRecorder() override;

    QList<QUrl> urls;

public slots:
    void open(const QUrl& url);
};

// The named child of `parent`; warns when it is missing so that a renamed widget is easy to spot.
template <typename T>
T* child(QWidget* parent, const char* name)
{
    T* widget = parent->findChild<T*>(QString::fromLatin1(name));
    if (!widget)
        qWarning("missing child %s", name);
    return widget;
}

} // namespace TestSupport

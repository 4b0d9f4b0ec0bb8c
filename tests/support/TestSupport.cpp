/*
 * Gives each test process a private home and drives the modal dialogs that would otherwise block
 * it. The environment is set up first, then the application's identity and settings, and the
 * temporary folders handed out later all lie below the same base, removed at exit. The dialog
 * driver polls on a timer, which keeps firing inside a dialog's own event loop, and passes each
 * new modal widget to the next queued handler.
 */
#include "TestSupport.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

namespace TestSupport {

namespace {

QString& baseFolder()
{
    static QString base;
    return base;
}

void removeBaseFolder()
{
    if (!baseFolder().isEmpty())
        QDir(baseFolder()).removeRecursively();
}

void setEnv(const char* name, const QString& value)
{
    qputenv(name, value.toLocal8Bit());
}

} // namespace

void isolateEnvironment()
{
    // mkdtemp replaces the X characters in this buffer with a unique suffix and creates the
    // folder, so the buffer must be writable.
    QByteArray pattern = QDir::tempPath().toLocal8Bit() + "/marlovex-test-XXXXXX";
    char* made = mkdtemp(pattern.data());
    // Going on without the private folder would let tests touch the real home.
    if (!made)
        std::abort();
    baseFolder() = QString::fromLocal8Bit(made);
    // The static string behind baseFolder() was constructed by the assignment above, before this
    // registration. Exit handlers and static destructors run in reverse order, so the string still
    // exists when the folder is removed.
    std::atexit(removeBaseFolder);

    const QString base = baseFolder();
    const char* folders[] = {"home", "config", "data", "cache", "tmp", "runtime"};
    for (const char* f : folders)
        QDir().mkpath(base + "/" + f);
    // The runtime folder must be open to its owner alone; Qt complains about XDG_RUNTIME_DIR
    // otherwise.
    QFile::setPermissions(base + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    setEnv("HOME", base + "/home");
    setEnv("XDG_CONFIG_HOME", base + "/config");
    setEnv("XDG_DATA_HOME", base + "/data");
    setEnv("XDG_CACHE_HOME", base + "/cache");
    setEnv("XDG_RUNTIME_DIR", base + "/runtime");
    setEnv("TMPDIR", base + "/tmp");
    // A platform chosen by the caller is kept, so a test can still be watched on a real screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const char* desktop[] = {"GTK_MODULES", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                             "GNOME_DESKTOP_SESSION_ID", "QT_QPA_PLATFORMTHEME", "KDE_SESSION_VERSION"};
    for (const char* name : desktop)
        qunsetenv(name);
    QStandardPaths::setTestModeEnabled(true);
}

void prepareApplication()
{
    // The names come before the QSettings object, whose default constructor uses them to find its
    // storage.
    QApplication::setOrganizationName(QStringLiteral("marlovex-tests"));
    QApplication::setOrganizationDomain(QStringLiteral("marlovex-tests"));
    QApplication::setApplicationName(QStringLiteral("Marlovex"));
    QApplication::setApplicationVersion(QStringLiteral("0.2.30"));
    QSettings settings;
    settings.clear();
    settings.setValue(QStringLiteral("update/checkAtStartup"), false);
    settings.sync();
}

QString tempFolder()
{
    // The counter makes each call's folder new: work/1, work/2 and so on. It is not guarded
    // against use from several threads.
    static int counter = 0;
    const QString path = QStringLiteral("%1/work/%2").arg(baseFolder()).arg(++counter);
    QDir().mkpath(path);
    return path;
}

QString tempProjectPath(const QString& baseName)
{
    return tempFolder() + "/" + baseName + ".marlovex";
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void typeFileName(QFileDialog* dialog, const QString& path)
{
    // The name field is what accept() reads; the selection alone can lose a race with the
    // dialog's folder scan on a busy machine.
    if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        edit->setText(path);
    // The selection is set as well, after the name field.
    dialog->selectFile(path);
}

bool pressButton(QWidget* dialog, QMessageBox::StandardButton button)
{
    if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
        if (QAbstractButton* b = box->button(button)) {
            b->click();
            return true;
        }
        return false;
    }
    const auto boxes = dialog->findChildren<QDialogButtonBox*>();
    for (QDialogButtonBox* bb : boxes) {
        // QMessageBox and QDialogButtonBox use the same values for their standard buttons, so the
        // cast keeps the meaning.
        if (QAbstractButton* b = bb->button(QDialogButtonBox::StandardButton(int(button)))) {
            b->click();
            return true;
        }
    }
    return false;
}

DialogDriver::DialogDriver(QObject* parent)
    : QObject(parent)
{
    // The first round waits for the event loop, so handlers can be pushed right after
    // construction.
    QTimer::singleShot(10, this, &DialogDriver::poll);
}

DialogDriver::~DialogDriver() = default;

void DialogDriver::push(Handler handler)
{
    handlers.push_back(std::move(handler));
}

void DialogDriver::pushMessageBox(QMessageBox::StandardButton button)
{
    push(messageBoxHandler(button));
}

DialogDriver::Handler DialogDriver::messageBoxHandler(QMessageBox::StandardButton button)
{
    return [this, button](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        // The handler was already taken off the queue, so a new one goes back to the front to keep
        // the order. The widget just seen is in lastHandled, so the next round does not offer it
        // again.
        if (!box) {
            // Another modal (a progress dialog, say) came first: wait for the message box.
            handlers.push_front(messageBoxHandler(button));
            return;
        }
        titles << box->windowTitle();
        texts << box->text();
        // If the box lacks the button, rejecting it keeps the test from hanging in the dialog's
        // loop.
        if (!pressButton(box, button))
            box->reject();
    };
}

void DialogDriver::pushFileDialog(const QString& path)
{
    push([path](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        // An unexpected dialog uses up this handler: it is rejected and the path is not tried on
        // the next one.
        if (!dialog) {
            if (auto* d = qobject_cast<QDialog*>(w))
                d->reject();
            return;
        }
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        typeFileName(dialog, path);
        // accept() is protected in QFileDialog, so it is called by name through the meta-object
        // system.
        QMetaObject::invokeMethod(dialog, "accept");
    });
}

void DialogDriver::pushInputText(const QString& text)
{
    push([text](QWidget* w) {
        auto* dialog = qobject_cast<QInputDialog*>(w);
        if (!dialog) {
            if (auto* d = qobject_cast<QDialog*>(w))
                d->reject();
            return;
        }
        dialog->setTextValue(text);
        dialog->accept();
    });
}

void DialogDriver::pushReject()
{
    push([](QWidget* w) {
        // Only a QDialog can be rejected; another modal widget is closed instead.
        if (auto* d = qobject_cast<QDialog*>(w))
            d->reject();
        else
            w->close();
    });
}

bool DialogDriver::waitDone(int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    // An empty queue is not enough: the last handler leaves it before it runs, and running stays
    // above zero until it returns.
    while ((!handlers.empty() || running > 0) && clock.elapsed() < timeoutMs)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return handlers.empty() && running == 0;
}

void DialogDriver::poll()
{
    // A fresh timer each round, started before the handler runs: a handler that opens a nested
    // dialog (a file dialog's overwrite question) needs the next round while it still runs.
    QTimer::singleShot(10, this, &DialogDriver::poll);
    if (handlers.empty())
        return;
    QWidget* modal = QApplication::activeModalWidget();
    // A dialog can stay visible for many rounds, so the one handled last is passed over.
    // lastHandled is a QPointer and turns null when the widget is destroyed, so a new dialog at
    // the same address is still handled.
    if (!modal || !modal->isVisible() || modal == lastHandled)
        return;
    lastHandled = modal;
    // The handler leaves the queue before it runs, because it may push others or open a nested
    // dialog whose round takes the next one.
    Handler handler = std::move(handlers.front());
    handlers.pop_front();
    // This is a counter and not a flag, since nested dialogs can have several handlers running at
    // once.
    ++running;
    handler(modal);
    --running;
}

} // namespace TestSupport

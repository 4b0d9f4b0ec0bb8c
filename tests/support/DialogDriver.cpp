#include "DialogDriver.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>

namespace TestSupport {

void typeFileName(QFileDialog* dialog, const QString& path)
{
    // The name field is what accept() reads; the selection alone can lose a race with the
    // dialog's folder scan on a busy machine.
    if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        edit->setText(path);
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
        if (!box) {
            // Another modal (a progress dialog, say) came first: wait for the message box.
            handlers.push_front(messageBoxHandler(button));
            return;
        }
        titles << box->windowTitle();
        texts << box->text();
        if (!pressButton(box, button))
            box->reject();
    };
}

void DialogDriver::pushFileDialog(const QString& path)
{
    push([path](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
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
    if (!modal || !modal->isVisible() || modal == lastHandled)
        return;
    lastHandled = modal;
    Handler handler = std::move(handlers.front());
    handlers.pop_front();
    ++running;
    handler(modal);
    --running;
}

} // namespace TestSupport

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
#include <QProgressDialog>
#include <QTest>

namespace TestSupport {

void typeFileName(QFileDialog* dialog, const QString& path)
{
    // The name field is what accept() reads; the selection alone can lose a race with the
    // dialog's folder scan on a busy machine.
    if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        edit->setText(path);
    dialog->selectFile(path);
}

namespace {

// Class, title and, for a message box, text: enough to tell which dialog it was.
QString describe(QWidget* widget)
{
    QString text = QStringLiteral("%1 \"%2\"").arg(QLatin1String(widget->metaObject()->className()),
                                                    widget->windowTitle());
    if (auto* box = qobject_cast<QMessageBox*>(widget))
        text += QStringLiteral(": ") + box->text();
    return text;
}

} // namespace

void dismiss(QWidget* widget)
{
    // Closing a progress dialog emits canceled(), as its cancel button would; cancel() does not.
    if (qobject_cast<QProgressDialog*>(widget))
        widget->close();
    else if (auto* dialog = qobject_cast<QDialog*>(widget))
        dialog->reject();
    else
        widget->close();
}

void failUnexpected(QWidget* widget, const char* expected)
{
    const QByteArray message = QStringLiteral("DialogDriver: expected a %1, got %2; closed it")
                                   .arg(QLatin1String(expected), describe(widget))
                                   .toUtf8();
    QTest::qFail(message.constData(), __FILE__, __LINE__);
    dismiss(widget);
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
    Entry entry;
    entry.handler = std::move(handler);
    handlers.push_back(std::move(entry));
}

int DialogDriver::pending() const
{
    int count = running;
    for (const Entry& entry : handlers) {
        if (!entry.optional)
            ++count;
    }
    return count;
}

void DialogDriver::pushMessageBox(QMessageBox::StandardButton button)
{
    pushFor<QMessageBox>([this, button](QMessageBox* box) {
        titles << box->windowTitle();
        texts << box->text();
        if (!pressButton(box, button))
            box->reject();
    });
}

void DialogDriver::pushFileDialog(const QString& path)
{
    pushFor<QFileDialog>([path](QFileDialog* dialog) {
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
    pushFor<QInputDialog>([text](QInputDialog* dialog) {
        dialog->setTextValue(text);
        dialog->accept();
    });
}

void DialogDriver::pushReject()
{
    push([](QWidget* w) { dismiss(w); });
}

bool DialogDriver::closing() const
{
    return expired || QTest::currentTestFailed();
}

QStringList DialogDriver::dismissOpenModals()
{
    QStringList closed;
    // Bounded: a widget that refuses to close must not keep this loop going.
    for (int i = 0; i < 20; ++i) {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            break;
        closed << describe(modal);
        dismiss(modal);
        if (QApplication::activeModalWidget() == modal && modal->isVisible())
            break;
    }
    return closed;
}

bool DialogDriver::waitDone(int timeoutMs)
{
    expired = false;
    closed.clear();
    // The deadline fires in whatever event loop runs then, a dialog's own included: what it
    // closes lets that loop return, so this one gets control back.
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, this, [this]() {
        expired = true;
        closed << dismissOpenModals();
    });
    deadline.start(timeoutMs);
    QElapsedTimer clock;
    clock.start();
    while (pending() > 0 && !closing() && clock.elapsed() < timeoutMs)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    deadline.stop();
    if (pending() > 0 || closing()) {
        expired = true;
        closed << dismissOpenModals();
    }
    expired = false;
    if (!closed.isEmpty()) {
        // A dialog still open at the end blocked the code under test: never what a test wants.
        const QByteArray message = QStringLiteral("DialogDriver: still open after %1 ms, with %2 handler(s) unused; "
                                                  "closed: %3")
                                       .arg(timeoutMs)
                                       .arg(pending())
                                       .arg(closed.join(QStringLiteral(" | ")))
                                       .toUtf8();
        QTest::qFail(message.constData(), __FILE__, __LINE__);
    }
    return pending() == 0 && !QTest::currentTestFailed();
}

void DialogDriver::poll()
{
    // A fresh timer each round, started before the handler runs: a handler that opens a nested
    // dialog (a file dialog's overwrite question) needs the next round while it still runs.
    QTimer::singleShot(10, this, &DialogDriver::poll);
    if (closing()) {
        // Nothing answers any more; whatever is open would only block the test.
        if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible()) {
            closed << describe(modal);
            dismiss(modal);
        }
        return;
    }
    if (handlers.empty())
        return;
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible() || modal == lastHandled)
        return;
    // An optional handler whose dialog did not come is passed over.
    while (!handlers.empty() && handlers.front().optional && !modal->inherits(handlers.front().optional->className()))
        handlers.pop_front();
    if (handlers.empty())
        return;
    lastHandled = modal;
    Handler handler = std::move(handlers.front().handler);
    handlers.pop_front();
    ++running;
    handler(modal);
    --running;
    // A handler that failed (a QVERIFY in it, say) returns early: its widget is closed, not left
    // to block the test.
    if (QTest::currentTestFailed() && lastHandled && lastHandled->isVisible())
        dismiss(lastHandled);
}

} // namespace TestSupport

#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <functional>

class QFileDialog;
class QWidget;

namespace TestSupport {

// Fails the current test for a modal widget that a handler did not expect, naming what was
// expected and what came, and closes that widget so the code that opened it goes on.
void failUnexpected(QWidget* widget, const char* expected);

// Closes a modal widget as a person would back out of it: a progress dialog is cancelled,
// another dialog rejected, any other widget closed.
void dismiss(QWidget* widget);

// Answers modal dialogs in the order they appear. Each handler gets the modal widget
// once; handlers queue up and are used in order.
//
// Start the code that opens the dialogs from the event loop (QTimer::singleShot(0, ...) or a
// queued invokeMethod) and then call waitDone(): that way a dialog left open cannot block the
// test, because waitDone closes whatever is still open when its time runs out. A handler handed
// a widget it does not expect fails the test and closes that widget; once the current test has
// failed, the driver closes every modal widget it sees, so the test ends at once.
class DialogDriver : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<void(QWidget*)>;

    explicit DialogDriver(QObject* parent = nullptr);
    ~DialogDriver() override;

    void push(Handler handler);
    // A handler for one kind of dialog: it gets the widget as a Dialog*, and any other widget
    // fails the test and is closed.
    template<typename Dialog, typename Function>
    void pushFor(Function handler)
    {
        push([handler = std::move(handler)](QWidget* w) {
            if (auto* dialog = qobject_cast<Dialog*>(w))
                handler(dialog);
            else
                failUnexpected(w, Dialog::staticMetaObject.className());
        });
    }
    // For a dialog that may or may not be seen, such as a progress dialog that an operation
    // shows while it runs and that is gone again if the operation ends before the driver looks:
    // when the next modal widget is a Dialog, the handler gets it; when another widget comes, this
    // handler is dropped and that widget goes to the next one. Never counted as pending.
    template<typename Dialog, typename Function>
    void pushIfShown(Function handler)
    {
        Entry entry;
        entry.optional = &Dialog::staticMetaObject;
        entry.handler = [handler = std::move(handler)](QWidget* w) { handler(qobject_cast<Dialog*>(w)); };
        handlers.push_back(std::move(entry));
    }
    // Records the message box's title and text, then presses the button.
    void pushMessageBox(QMessageBox::StandardButton button = QMessageBox::Ok);
    // Types the path into the file dialog's name field and accepts it; an empty path cancels.
    void pushFileDialog(const QString& path);
    // Types the text into a QInputDialog and accepts it.
    void pushInputText(const QString& text);
    // Rejects whatever dialog comes next.
    void pushReject();

    // Handlers not used yet, optional ones left out, and the one that runs.
    int pending() const;
    // Runs the event loop until all handlers have been used, the current test has failed or the
    // time is up. A modal widget still open then is closed, and fails the test with its name.
    // True when all handlers were used and the test has not failed.
    bool waitDone(int timeoutMs = 5000);

    QStringList titles;
    QStringList texts;

private:
    void poll();
    // After its time is up, or once the test has failed, nothing is answered any more: closed.
    bool closing() const;
    // Closes the modal widgets that are open, innermost first; returns their descriptions.
    QStringList dismissOpenModals();

    struct Entry
    {
        Handler handler;
        // Set for a handler of pushIfShown: the kind of dialog it takes.
        const QMetaObject* optional = nullptr;
    };

    std::deque<Entry> handlers;
    int running = 0;
    bool expired = false;
    // What the driver closed in its closing state during the last waitDone.
    QStringList closed;
    QPointer<QWidget> lastHandled;
};

// Puts the path into a file dialog's name field and selection, as typing it would.
void typeFileName(QFileDialog* dialog, const QString& path);

// Presses the standard button of a message box or of the first QDialogButtonBox below the dialog.
bool pressButton(QWidget* dialog, QMessageBox::StandardButton button);

} // namespace TestSupport

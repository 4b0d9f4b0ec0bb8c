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

// Answers modal dialogs in the order they appear. Each handler gets the modal widget
// once; handlers queue up and are used in order.
class DialogDriver : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<void(QWidget*)>;

    explicit DialogDriver(QObject* parent = nullptr);
    ~DialogDriver() override;

    void push(Handler handler);
    // Records the message box's title and text, then presses the button; other modal widgets
    // that appear first are left alone.
    void pushMessageBox(QMessageBox::StandardButton button = QMessageBox::Ok);
    // Types the path into the file dialog's name field and accepts it; an empty path cancels.
    void pushFileDialog(const QString& path);
    // Types the text into a QInputDialog and accepts it.
    void pushInputText(const QString& text);
    // Rejects whatever dialog comes next.
    void pushReject();

    int pending() const { return int(handlers.size()) + running; }
    // Runs the event loop until all handlers have been used or the time is up.
    bool waitDone(int timeoutMs = 5000);

    QStringList titles;
    QStringList texts;

private:
    void poll();
    Handler messageBoxHandler(QMessageBox::StandardButton button);

    std::deque<Handler> handlers;
    int running = 0;
    QPointer<QWidget> lastHandled;
};

// Puts the path into a file dialog's name field and selection, as typing it would.
void typeFileName(QFileDialog* dialog, const QString& path);

// Presses the standard button of a message box or of the first QDialogButtonBox below the dialog.
bool pressButton(QWidget* dialog, QMessageBox::StandardButton button);

} // namespace TestSupport

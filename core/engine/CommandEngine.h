#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QProcess;

namespace Marlovex {

// Runs the configured offline translation program for one batch of texts: a JSON request on
// its standard input, a JSON answer on its standard output, one `finished` per batch.
class CommandEngine : public QObject
{
    Q_OBJECT
public:
    CommandEngine(const QString& program, const QStringList& arguments, QObject* parent);
    ~CommandEngine() override;

    // Returns at once; the outcome comes through `finished`, which fires inside this call
    // when no program is configured, so connect before starting.
    void start(const QStringList& texts, const QString& sourceLanguage, const QString& targetLanguage);
    // Kills a running program and reports "Cancelled." unless the batch has already reported.
    void cancel();

signals:
    void finished(bool ok, const QStringList& results, const QString& error);

private:
    void collectOutput();
    void handleExit(int exitCode, bool crashed);
    void finish(bool ok, const QStringList& results, const QString& error);

    QString program;
    QStringList arguments;
    int expected = 0;
    bool done = false;
    QPointer<QProcess> process;
    // What the program wrote so far: all of standard output, the start of standard error.
    QByteArray standardOutput;
    QByteArray errorStart;
    qint64 errorBytes = 0;
    qint64 outputBytes = 0;
};

} // namespace Marlovex

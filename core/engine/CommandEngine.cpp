#include "CommandEngine.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <algorithm>
#include <utility>

namespace Marlovex {

namespace {

// A program that writes more than this (both streams together) is stopped: its answer would not
// fit in memory anyway, and a runaway program would otherwise fill it.
constexpr qint64 kMaxOutputBytes = 64 * 1024 * 1024;
// Only the start of the error output goes into the message the translator sees.
constexpr qsizetype kShownErrorBytes = 4096;

QStringList substituted(const QStringList& arguments, const QString& source, const QString& target)
{
    QStringList result;
    result.reserve(arguments.size());
    for (QString argument : arguments) {
        argument.replace(QLatin1String("{src}"), source);
        argument.replace(QLatin1String("{tgt}"), target);
        result << argument;
    }
    return result;
}

QProcessEnvironment engineEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PYTHONIOENCODING"), QStringLiteral("utf-8"));
    environment.insert(QStringLiteral("PYTHONUTF8"), QStringLiteral("1"));
    return environment;
}

QByteArray requestBytes(const QStringList& texts, const QString& source, const QString& target)
{
    // QJsonObject keeps its keys sorted, which is the order the exchange wants.
    QJsonObject request;
    request.insert(QStringLiteral("source"), source);
    request.insert(QStringLiteral("target"), target);
    request.insert(QStringLiteral("texts"), QJsonArray::fromStringList(texts));
    return QJsonDocument(request).toJson(QJsonDocument::Compact);
}

QJsonArray answerArray(const QJsonDocument& answer)
{
    if (answer.isArray())
        return answer.array();
    if (answer.isObject())
        return answer.object().value(QLatin1String("texts")).toArray();
    return {};
}

// The start of the error output, cut at a character boundary, with a mark when something was left out.
QString shownErrorText(const QByteArray& start, qint64 total)
{
    if (total <= kShownErrorBytes)
        return QString::fromUtf8(start).trimmed();
    qsizetype end = std::min(kShownErrorBytes, start.size());
    qsizetype lead = end;
    while (lead > 0 && end - lead < 3 && (uchar(start.at(lead - 1)) & 0xC0) == 0x80)
        --lead;
    if (lead > 0) {
        const uchar first = uchar(start.at(lead - 1));
        const qsizetype length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
        if (lead - 1 + length > end)
            end = lead - 1;
    }
    return QString::fromUtf8(start.left(end)).trimmed() + QStringLiteral("\n\u2026");
}

bool hasFolder(const QString& program)
{
    return QDir::fromNativeSeparators(program).contains(QLatin1Char('/'));
}

} // namespace

CommandEngine::CommandEngine(const QString& program, const QStringList& arguments, QObject* parent)
    : QObject(parent)
    , program(program)
    , arguments(arguments)
{
}

CommandEngine::~CommandEngine() = default;

void CommandEngine::start(const QStringList& texts, const QString& sourceLanguage, const QString& targetLanguage)
{
    expected = int(texts.size());
    done = false;
    standardOutput.clear();
    errorStart.clear();
    errorBytes = 0;
    outputBytes = 0;
    if (program.trimmed().isEmpty()) {
        finish(false, {}, tr("No translation program configured."));
        return;
    }

    // A bare name must come from the search path: the current folder is the project's folder,
    // and a program lying there must not run in place of the configured one.
    QString executable = program;
    if (!hasFolder(program)) {
        executable = QStandardPaths::findExecutable(program);
        if (executable.isEmpty()) {
            const QString error = tr("Cannot start '%1': %2").arg(program, tr("Program not found on the search path."));
            // Reported from the event loop, like any other failure to start.
            QMetaObject::invokeMethod(this, [this, error] { finish(false, {}, error); }, Qt::QueuedConnection);
            return;
        }
    }

    auto* proc = new QProcess(this);
    process = proc;
    proc->setProcessEnvironment(engineEnvironment());
    const QByteArray request = requestBytes(texts, sourceLanguage, targetLanguage);

    connect(proc, &QProcess::started, this, [proc, request] {
        proc->write(request);
        proc->closeWriteChannel();
    });
    connect(proc, &QProcess::readyReadStandardOutput, this, &CommandEngine::collectOutput);
    connect(proc, &QProcess::readyReadStandardError, this, &CommandEngine::collectOutput);
    connect(proc, &QProcess::errorOccurred, this, [this, proc](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        finish(false, {}, tr("Cannot start '%1': %2").arg(proc->program(), proc->errorString()));
    });
    connect(proc, &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus status) {
        handleExit(exitCode, status != QProcess::NormalExit);
    });

    proc->start(executable, substituted(arguments, sourceLanguage, targetLanguage), QIODevice::ReadWrite);
}

void CommandEngine::cancel()
{
    if (done)
        return;
    if (process)
        process->kill();
    finish(false, {}, tr("Cancelled."));
}

void CommandEngine::collectOutput()
{
    if (done || !process)
        return;
    const QByteArray output = process->readAllStandardOutput();
    const QByteArray error = process->readAllStandardError();
    outputBytes += output.size() + error.size();
    if (outputBytes > kMaxOutputBytes) {
        process->kill();
        finish(false, {},
               tr("The translation program wrote more than %1 MiB of output and was stopped.")
                   .arg(kMaxOutputBytes / (1024 * 1024)));
        return;
    }
    standardOutput += output;
    errorBytes += error.size();
    if (errorStart.size() < kShownErrorBytes)
        errorStart += error.left(kShownErrorBytes - errorStart.size());
}

void CommandEngine::handleExit(int exitCode, bool crashed)
{
    collectOutput();
    if (done || !process)
        return;
    const QByteArray output = std::exchange(standardOutput, QByteArray());
    const QString errorText = shownErrorText(errorStart, errorBytes);

    if (exitCode != 0 || crashed) {
        finish(false, {}, tr("The translation program failed (exit code %1).\n%2").arg(exitCode).arg(errorText));
        return;
    }

    QJsonParseError parseError;
    const QJsonDocument answer = QJsonDocument::fromJson(output, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        finish(false, {}, tr("Invalid output from translation program: %1").arg(parseError.errorString()));
        return;
    }

    const QJsonArray translations = answerArray(answer);
    if (translations.size() != expected) {
        finish(false, {}, tr("Expected %1 translations but received %2.").arg(expected).arg(translations.size()));
        return;
    }

    QStringList results;
    results.reserve(translations.size());
    for (const QJsonValue& value : translations)
        results << (value.isString() ? value.toString() : QString());
    finish(true, results, QString());
}

void CommandEngine::finish(bool ok, const QStringList& results, const QString& error)
{
    if (done)
        return;
    done = true;
    if (process)
        process->deleteLater();
    emit finished(ok, results, error);
}

} // namespace Marlovex

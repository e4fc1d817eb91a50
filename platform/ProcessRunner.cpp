/*
 * Starts programs as leaders of their own process groups and keeps each QProcess in a process-wide
 * table by process id, which waitForExit() and end() look up. Waiting runs a local event loop
 * until the program finishes or a polled stop check gives up. Ending signals the whole group:
 * SIGTERM first, then SIGKILL after a grace period. Entries are never removed from the table here,
 * so an id stays known after its program has ended.
 */
#include "ProcessRunner.h"

#include <csignal>

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QHash>
#include <QProcess>
#include <QThread>
#include <QTimer>

namespace {

// What a program is given to end by itself before it is killed.
constexpr qint64 kGraceMs = 3000;

// Never destroyed: destroying a QProcess kills its program, and a program the user wanted
// to run on its own must outlive a wait that was not asked for.
QHash<qint64, QProcess*>& started()
{
    static auto* processes = new QHash<qint64, QProcess*>;
    return *processes;
}

// False when the wait was given up because a stop was asked for.
bool waitUntilFinished(QProcess* process, const std::function<bool()>& stopRequested)
{
    // A program that has already finished returns at once, without asking the stop check.
    if (process->state() == QProcess::NotRunning)
        return true;
    // A stop that has already been asked for gives up before any loop runs.
    if (stopRequested && stopRequested())
        return false;
    QEventLoop loop;
    QObject::connect(process, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer poll;
    if (stopRequested) {
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (stopRequested())
                loop.quit();
        });
        // The stop check is polled every 100 ms, while finished quits the loop at once.
        poll.start(100);
    }
    // The state is checked again after connecting, so a program that ended in between does not
    // leave the loop waiting for a signal that has already come.
    if (process->state() != QProcess::NotRunning)
        loop.exec();
    // The result comes from the state, not from whichever event quit the loop, so a stop that
    // coincides with the end still counts as finished.
    return process->state() == QProcess::NotRunning;
}

} // namespace

namespace ProcessRunner {

QStringList splitArguments(const QString& text)
{
    QStringList words;
    QString word;
    bool inWord = false;
    QChar quote;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Inside single quotes everything is literal, backslashes too, until the next single
        // quote.
        if (quote == QLatin1Char('\'')) {
            if (c == quote)
                quote = QChar();
            else
                word += c;
        } else if (c == QLatin1Char('\\') && i + 1 < text.size()
                   && (quote.isNull() || QStringLiteral("\"\\$`").contains(text.at(i + 1)))) {
            word += text.at(++i);
            inWord = true;
        } else if (quote == QLatin1Char('"')) {
            if (c == quote)
                quote = QChar();
            else
                word += c;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // An opening quote starts a word even if nothing follows, so a b '' gives three words,
            // the last one empty.
            quote = c;
            inWord = true;
        } else if (c.isSpace()) {
            if (inWord)
                words.append(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    // An unclosed quote is ended by the end of the text without complaint.
    if (inWord)
        words.append(word);
    return words;
}

qint64 start(const QString& program, const QString& argumentText, QString* error)
{
    auto* process = new QProcess;
    process->setProgram(program);
    process->setArguments(splitArguments(argumentText));
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    // Qt ignores SIGPIPE in this process; a program inheriting that would never end in a
    // pipe such as "yes | head". Its own group lets a stopped run end all it started.
    process->setChildProcessModifier([] {
        ::signal(SIGPIPE, SIG_DFL);
        ::setpgid(0, 0);
    });
    process->start();
    // waitForStarted uses Qt's default limit of 30 seconds.
    if (!process->waitForStarted()) {
        *error = QStringLiteral("cannot start ") + program + QStringLiteral(": ")
                 + process->errorString();
        delete process;
        return 0;
    }
    // The process id is also the group id, because the child called setpgid(0, 0) before the
    // program ran.
    const qint64 id = process->processId();
    started().insert(id, process);
    return id;
}

Ending waitForExit(qint64 processId, int* exitCode, QString* error)
{
    return waitForExit(processId, {}, exitCode, error);
}

Ending waitForExit(qint64 processId, const std::function<bool()>& stopRequested, int* exitCode,
                   QString* error)
{
    // value() gives a null pointer for an id that is not in the table.
    QProcess* process = started().value(processId);
    *exitCode = 0;
    if (!process) {
        *error = QStringLiteral("no program with the process id ") + QString::number(processId)
                 + QStringLiteral(" was started by this program");
        return Ending::Unknown;
    }
    if (!waitUntilFinished(process, stopRequested)) {
        *error = QStringLiteral("the wait for ") + process->program() + QStringLiteral(" was stopped");
        return Ending::Stopped;
    }
    // A program killed by a signal counts as crashed, with exit code -1.
    if (process->exitStatus() == QProcess::CrashExit) {
        *exitCode = -1;
        *error =
            process->program() + QStringLiteral(" ended abnormally: ") + process->errorString();
        return Ending::Crashed;
    }
    *exitCode = process->exitCode();
    return Ending::Exited;
}

void end(qint64 processId)
{
    QProcess* process = started().value(processId);
    if (!process)
        return;
    const pid_t group = pid_t(processId);
    ::kill(-group, SIGTERM);
    const QDeadlineTimer grace(kGraceMs);
    (void)process->waitForFinished(int(std::max<qint64>(grace.remainingTime(), 0)));
    // Signal 0 only asks whether any member of the group is left; this is polled every 50 ms until
    // the grace ends.
    while (::kill(-group, 0) == 0 && !grace.hasExpired())
        QThread::msleep(50);
    ::kill(-group, SIGKILL);
    (void)process->waitForFinished(1000);
}

} // namespace ProcessRunner

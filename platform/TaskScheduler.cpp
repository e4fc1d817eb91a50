/*
 * Keeps the program's scheduled tasks as crontab lines. reload runs "crontab -l", parses the text
 * with CronTable, and rebuilds each task from the entry's tag and from the command after the five
 * schedule fields. save and remove reload first, edit the parsed table by the tag's name, and hand
 * the whole text back to "crontab -"; write then reloads, so m_tasks follows what crontab holds.
 * Last-run stamps and runNow exit codes are files in the base folder's tasks folder, named by the
 * SHA-1 hex of the task name.
 */
#include "TaskScheduler.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>

#include "CronTable.h"
#include "Paths.h"
#include "ProcessRunner.h"

// shellCommand puts NAME=task-name before the program, so each run can read its own name from this
// variable.
const char* const TaskScheduler::kTaskVariable = "QUILLARO_TASK";

namespace {

// Each wait on crontab is bounded by ten seconds: the start, the finish, and the finish after a
// kill.
constexpr int kCrontabTimeoutMs = 10000;

// The order follows TaskTrigger::Kind, Once to Monthly. tagOf writes kKinds.at(int(kind)) and
// taskOf maps the text back with indexOf.
const QStringList kKinds = {QStringLiteral("once"), QStringLiteral("daily"),
                            QStringLiteral("weekly"), QStringLiteral("monthly")};

QString crontabProgram()
{
    // An unset or empty variable falls back to crontab, looked up on PATH.
    const QString named = qEnvironmentVariable("QUILLARO_CRONTAB");
    return named.isEmpty() ? QStringLiteral("crontab") : named;
}

// Runs crontab with the arguments and the input; its output, or false with a message.
bool runCrontab(const QStringList& arguments, const QByteArray& input, QByteArray* output,
                QString* error)
{
    QProcess process;
    process.start(crontabProgram(), arguments);
    if (!process.waitForStarted(kCrontabTimeoutMs)) {
        *error = QStringLiteral("cannot start ") + crontabProgram() + QStringLiteral(": ")
                 + process.errorString();
        return false;
    }
    // Closing the write channel gives crontab the end of its input; for -l the input is empty.
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(kCrontabTimeoutMs)) {
        process.kill();
        process.waitForFinished(kCrontabTimeoutMs);
        *error = crontabProgram() + QStringLiteral(" did not finish");
        return false;
    }
    if (output)
        *output = process.readAllStandardOutput();
    const QString message = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    // A crash or a non-zero exit fails with crontab's trimmed standard error, which readTable
    // searches for "no crontab".
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = crontabProgram() + QStringLiteral(" failed: ") + message;
        return false;
    }
    return true;
}

bool readTable(QByteArray* text, QString* error)
{
    QString failure;
    if (runCrontab({QStringLiteral("-l")}, {}, text, &failure))
        return true;
    // A user without a table yet has an empty one.
    if (failure.contains(QStringLiteral("no crontab"))) {
        text->clear();
        return true;
    }
    *error = failure;
    return false;
}

// Gives minute, hour, day of month, month and day of week; a Daily trigger at 07:30 gives "30 7 *
// * *".
QString scheduleFields(const TaskTrigger& trigger, QString* error)
{
    const QTime at = trigger.start.time();
    const QString time = QString::number(at.minute()) + QLatin1Char(' ') + QString::number(at.hour());
    const QDate date = trigger.start.date();
    switch (trigger.kind) {
    case TaskTrigger::Kind::Once:
        return time + QStringLiteral(" %1 %2 *").arg(date.day()).arg(date.month());
    case TaskTrigger::Kind::Daily: return time + QStringLiteral(" * * *");
    case TaskTrigger::Kind::Monthly:
        // The day is clamped, so 0 becomes 1 and 40 becomes 31.
        return time + QStringLiteral(" %1 * *").arg(qBound(1, trigger.monthDay, 31));
    case TaskTrigger::Kind::Weekly: break;
    }
    QStringList days;
    // weekDays 65 (bits 0 and 6, Monday and Sunday) gives "1,0".
    for (int day = 1; day <= 7; ++day) {
        if (trigger.weekDays & (1 << (day - 1)))
            days.append(QString::number(day % 7)); // cron counts Sunday as 0
    }
    // The fields are still returned, with an empty day-of-week field; cronLine refuses the line
    // because the failure text is set.
    if (days.isEmpty())
        *error = QStringLiteral("a weekly task needs at least one day");
    return time + QStringLiteral(" * * ") + days.join(QLatin1Char(','));
}

// The tag keeps what the cron fields cannot give back exactly: the kind, the full start, the days,
// the day of month, the name, the flags and the comment. taskOf reads the trigger only from here.
QString tagOf(const ScheduledTask& task)
{
    const TaskTrigger& t = task.trigger;
    return CronTable::makeTag({{QStringLiteral("name"), task.name},
                               {QStringLiteral("flags"), QString::number(task.flags)},
                               {QStringLiteral("comment"), task.comment},
                               {QStringLiteral("kind"), kKinds.at(int(t.kind))},
                               {QStringLiteral("start"), t.start.toString(Qt::ISODate)},
                               {QStringLiteral("days"), QString::number(t.weekDays)},
                               {QStringLiteral("mday"), QString::number(t.monthDay)}});
}

// The command words back: "cd DIR &&", assignments, the program, its arguments.
// Cron knows no year: a task that runs once checks the year itself.
QString onceGuard(const TaskTrigger& trigger)
{
    // For a start in year N this gives: [ "$(date +%Y)" = N ] && .
    return QStringLiteral("[ \"$(date +%Y)\" = %1 ] && ").arg(trigger.start.date().year());
}

// Undoes shellCommand: percents are unescaped first, then the guard is stripped only when it
// matches this trigger's year, then the text is split into words.
void readCommand(QString command, ScheduledTask& task)
{
    command = CronCommand::unescapePercent(command);
    if (command.startsWith(onceGuard(task.trigger)))
        command = command.mid(onceGuard(task.trigger).size());
    QStringList words = ProcessRunner::splitArguments(command);
    // The folder is taken only when all three words "cd DIR &&" are there.
    if (words.size() >= 3 && words[0] == QStringLiteral("cd") && words[2] == QStringLiteral("&&")) {
        task.workingFolder = words[1];
        words = words.mid(3);
    }
    static const QRegularExpression assignment(QStringLiteral("^([A-Za-z_][A-Za-z0-9_]*)=(.*)$"),
                                               QRegularExpression::DotMatchesEverythingOption);
    // Leading NAME=value words are skipped. Only QUILLARO_HOME is kept; the task-name assignment
    // is dropped, because the name comes from the tag.
    while (!words.isEmpty()) {
        const QRegularExpressionMatch match = assignment.match(words.first());
        if (!match.hasMatch())
            break;
        if (match.captured(1) == QStringLiteral("QUILLARO_HOME"))
            task.baseFolder = match.captured(2);
        words.removeFirst();
    }
    // An empty command leaves the program empty.
    if (!words.isEmpty())
        task.program = words.takeFirst();
    task.arguments = words;
}

ScheduledTask taskOf(const CronTable::Entry& entry)
{
    ScheduledTask task;
    task.name = CronTable::tagValue(entry.tag, QStringLiteral("name"));
    task.comment = CronTable::tagValue(entry.tag, QStringLiteral("comment"));
    task.flags = CronTable::tagValue(entry.tag, QStringLiteral("flags")).toUInt();
    // The line tells whether cron runs the task, whatever the tag says.
    task.flags = entry.disabled ? task.flags | TaskFlag::Disabled : task.flags & ~TaskFlag::Disabled;
    TaskTrigger& t = task.trigger;
    // Kind text that is missing or unknown gives index -1, which is clamped to 0, so it reads as
    // Once.
    t.kind = TaskTrigger::Kind(qMax(0, kKinds.indexOf(CronTable::tagValue(entry.tag, QStringLiteral("kind")))));
    // Start text that cannot be read gives an invalid time; nextAfter then returns none, and
    // cronLine will not write the task.
    t.start = QDateTime::fromString(CronTable::tagValue(entry.tag, QStringLiteral("start")), Qt::ISODate);
    t.weekDays = CronTable::tagValue(entry.tag, QStringLiteral("days")).toInt();
    t.monthDay = CronTable::tagValue(entry.tag, QStringLiteral("mday")).toInt();
    const QString line = QString::fromUtf8(entry.line);
    // Skips exactly five whitespace-separated fields. A line with fewer leaves the program and
    // arguments empty.
    static const QRegularExpression fields(QStringLiteral("^\\s*(\\S+\\s+){5}"));
    const QRegularExpressionMatch match = fields.match(line);
    if (match.hasMatch())
        readCommand(line.mid(match.capturedLength()), task);
    return task;
}

QString stampFile(const QString& name)
{
    // The hex digest turns any name into a fixed-length file name, and the same name always maps
    // to the same file.
    const QByteArray hash = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex();
    return Paths::baseFolder() + QStringLiteral("/tasks/") + QString::fromLatin1(hash)
           + QStringLiteral(".lastrun");
}

QString endFile(const QString& name)
{
    // The run-now exit file sits beside the stamp under the same hash.
    return stampFile(name).replace(QStringLiteral(".lastrun"), QStringLiteral(".ended"));
}

bool matchesDay(const TaskTrigger& trigger, const QDate& day)
{
    switch (trigger.kind) {
    // Qt's dayOfWeek runs from 1 to 7, matching the bit layout of weekDays.
    case TaskTrigger::Kind::Weekly: return trigger.weekDays & (1 << (day.dayOfWeek() - 1));
    // A month without that day never matches, so monthDay 31 skips 30-day months.
    case TaskTrigger::Kind::Monthly: return day.day() == trigger.monthDay;
    default: return true;
    }
}

} // namespace

QDateTime TaskTrigger::nextAfter(const QDateTime& moment) const
{
    if (!start.isValid())
        return {};
    // Seconds are dropped, because the cron line holds only hour and minute.
    const QTime at(start.time().hour(), start.time().minute());
    if (kind == Kind::Once) {
        const QDateTime once(start.date(), at);
        // A Once start counts only if it is strictly after the moment.
        return once > moment ? once : QDateTime();
    }
    // Every day of the week and every day 1 to 31 comes within a little more than a year.
    for (int i = 0; i <= 400; ++i) {
        const QDate day = moment.date().addDays(i);
        const QDateTime candidate(day, at);
        if (matchesDay(*this, day) && candidate > moment)
            return candidate;
    }
    return {};
}

TaskScheduler::TaskScheduler() = default;

bool TaskScheduler::reload(QString* error)
{
    QString failure;
    QByteArray text;
    // On failure, m_text and m_tasks keep their earlier contents.
    if (!readTable(&text, &failure)) {
        if (error)
            *error = failure;
        return false;
    }
    m_text = text;
    m_tasks.clear();
    const CronTable table = CronTable::parse(text);
    for (const CronTable::Entry& entry : table.entries())
        m_tasks.append(taskOf(entry));
    return true;
}

std::optional<ScheduledTask> TaskScheduler::task(const QString& name) const
{
    // The first task of that name, in table order, is the one returned.
    for (const ScheduledTask& task : m_tasks) {
        if (task.name == name)
            return task;
    }
    return std::nullopt;
}

QString TaskScheduler::shellCommand(const ScheduledTask& task)
{
    QStringList words;
    // The order is cd, then assignments, then program and arguments, which is the order
    // readCommand parses back.
    if (!task.workingFolder.isEmpty())
        words << QStringLiteral("cd") << CronCommand::shellWord(task.workingFolder) << QStringLiteral("&&");
    if (!task.baseFolder.isEmpty())
        words << QStringLiteral("QUILLARO_HOME=") + CronCommand::shellWord(task.baseFolder);
    words << QString::fromLatin1(kTaskVariable) + QLatin1Char('=') + CronCommand::shellWord(task.name);
    words << CronCommand::shellWord(task.program);
    for (const QString& argument : task.arguments)
        words << CronCommand::shellWord(argument);
    return words.join(QLatin1Char(' '));
}

QByteArray TaskScheduler::cronLine(const ScheduledTask& task, QString* error)
{
    QString failure;
    QString command = shellCommand(task);
    // The guard is escaped along with the rest (its %Y included), which is why readCommand
    // unescapes before it looks for the guard.
    if (task.trigger.kind == TaskTrigger::Kind::Once)
        command.prepend(onceGuard(task.trigger));
    // A crontab holds one task per line: a line break in any value would split it.
    if (command.contains(QLatin1Char('\n')) || command.contains(QLatin1Char('\r')))
        failure = QStringLiteral("a scheduled task cannot hold a line break");
    // Each later check overwrites an earlier failure, so a missing start time is the message
    // reported.
    const QString fields = scheduleFields(task.trigger, &failure);
    if (!task.trigger.start.isValid())
        failure = QStringLiteral("the task has no start time");
    if (!failure.isEmpty()) {
        if (error)
            *error = failure;
        return {};
    }
    return (fields + QLatin1Char(' ') + CronCommand::escapePercent(command)).toUtf8();
}

bool TaskScheduler::save(const ScheduledTask& task, QString* error)
{
    // The line is checked before the table is read, and the edit is applied to the freshly
    // reloaded text, so other lines stay as crontab currently has them.
    const QByteArray line = cronLine(task, error);
    if (line.isEmpty() || !reload(error))
        return false;
    CronTable table = CronTable::parse(m_text);
    const CronTable::Entry entry{tagOf(task), line, !task.enabled()};
    QList<CronTable::Entry>& entries = table.entries();
    // Only the first entry whose tag names the task is replaced.
    auto same = std::find_if(entries.begin(), entries.end(), [&](const CronTable::Entry& e) {
        return CronTable::tagValue(e.tag, QStringLiteral("name")) == task.name;
    });
    if (same != entries.end())
        *same = entry;
    else
        entries.append(entry);
    m_text = table.text();
    return write(error);
}

bool TaskScheduler::remove(const QString& name, QString* error)
{
    if (!reload(error))
        return false;
    CronTable table = CronTable::parse(m_text);
    // removeIf takes out every entry of that name, not only the first.
    const qsizetype removed = table.entries().removeIf([&](const CronTable::Entry& e) {
        return CronTable::tagValue(e.tag, QStringLiteral("name")) == name;
    });
    if (removed == 0) {
        if (error)
            *error = QStringLiteral("no scheduled task of that name: ") + name;
        return false;
    }
    m_text = table.text();
    return write(error);
}

bool TaskScheduler::runNow(const QString& name, QString* error)
{
    // The command comes from the last reload; crontab is not read again here.
    const std::optional<ScheduledTask> found = task(name);
    if (!found) {
        if (error)
            *error = QStringLiteral("no scheduled task of that name: ") + name;
        return false;
    }
    // The run's exit code is left beside its stamp for the window to tell, written whole or not
    // at all; the run itself goes on when the window closes.
    const QString ended = endFile(name);
    // The old exit file is removed first, so takeRunNowEnd cannot hand back an earlier run's code.
    QFile::remove(ended);
    QDir().mkpath(QFileInfo(ended).path());
    // $1 is the task's command and $2 the exit file. The status goes to a .part file that is then
    // renamed over the exit file, so a reader sees either nothing or the whole code.
    const QString script = QStringLiteral("/bin/sh -c \"$1\"; echo $? > \"$2.part\" && mv -f \"$2.part\" \"$2\"");
    if (!QProcess::startDetached(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script, QStringLiteral("sh"),
                                                          shellCommand(*found), ended})) {
        if (error)
            *error = QStringLiteral("cannot start /bin/sh for the task ") + name;
        return false;
    }
    return true;
}

bool TaskScheduler::write(QString* error)
{
    QString failure;
    // "crontab -" replaces the user's whole table with m_text, read from standard input.
    const bool written = runCrontab({QStringLiteral("-")}, m_text, nullptr, &failure);
    if (!written && error)
        *error = failure;
    QString ignored;
    (void)reload(&ignored);
    return written;
}

bool TaskScheduler::recordLastRun(const QString& name, const QDateTime& when, QString* error)
{
    const QString file = stampFile(name);
    QDir().mkpath(QFileInfo(file).path());
    // QSaveFile commits by renaming a finished temporary file, so a reader never sees a partial
    // stamp.
    QSaveFile out(file);
    if (out.open(QIODevice::WriteOnly) && out.write(when.toString(Qt::ISODate).toUtf8()) >= 0
        && out.commit())
        return true;
    if (error)
        *error = QStringLiteral("cannot write ") + file + QStringLiteral(": ") + out.errorString();
    return false;
}

std::optional<int> TaskScheduler::takeRunNowEnd(const QString& name)
{
    QFile in(endFile(name));
    if (!in.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool ok = false;
    // "0\n" trims to 0. Text that cannot be parsed gives -1, a missing file means no run has
    // ended, and the file is removed so each code is given once.
    const int code = in.readAll().trimmed().toInt(&ok);
    in.close();
    in.remove();
    return ok ? code : -1;
}

QDateTime TaskScheduler::lastRun(const QString& name)
{
    QFile in(stampFile(name));
    if (!in.open(QIODevice::ReadOnly))
        return {};
    // A missing stamp, or one that cannot be read, gives an invalid time.
    return QDateTime::fromString(QString::fromUtf8(in.readAll()).trimmed(), Qt::ISODate);
}

QDateTime TaskScheduler::nextRun(const ScheduledTask& task, const QDateTime& now)
{
    // A disabled task gives an invalid time without its trigger being looked at.
    return task.enabled() ? task.trigger.nextAfter(now) : QDateTime();
}

/*
 * Gathers the program's error reporting. ErrorMsg moves a call from another thread to the main
 * thread through a queued call. It then optionally shows a message box, writes one formatted entry
 * to stderr, appends it to error.log in the common folder and passes the description to a hook the
 * main window installs. Every written line goes through oneLine, so control and line-separator
 * characters become escapes and each entry stays on one line. FirstErrorAfter reads entries back
 * by matching the layout errorLine produces, so the two must change together; Ini_ErrorLog writes
 * a header only into a new log.
 */
#include "QEV_ErrorLog.h"

#include <cstdio>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QMetaObject>
#include <QRegularExpression>
#include <QThread>

#include "Clock.h"
#include "Globals.h"
#include "MessageBox.h"
#include "Paths.h"
#include "QEV_GetSystemInfos.h"
#include "QEV_Language.h"
#include "SystemInfo.h"

namespace {

// A function-local static, so the hooks exist on first use whatever the initialisation order;
// setMainWindowErrorHooks replaces them all at once.
MainWindowErrorHooks& hooks()
{
    static MainWindowErrorHooks h;
    return h;
}

// Set while ErrorMsg is reporting; a report raised from inside the box, the log write or the
// indicator hook returns at once instead of recursing. Only the main thread touches it, since
// other threads are redirected first.
bool& reporting()
{
    static bool busy = false;
    return busy;
}

// Covers the C0 controls, DEL, the C1 controls and the Unicode line and paragraph separators.
bool breaksLine(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

// Control characters are written as \xNN (\uNNNN beyond Latin-1), as undecodable bytes of
// file names are: a name or message holding a line break cannot split or forge an entry.
QString oneLine(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (!breaksLine(c.unicode()))
            out += c;
        else if (c.unicode() <= 0xFF)
            out += QStringLiteral("\\x") + QString::number(c.unicode(), 16).toUpper().rightJustified(2, QLatin1Char('0'));
        else
            out += QStringLiteral("\\u") + QString::number(c.unicode(), 16).toUpper().rightJustified(4, QLatin1Char('0'));
    }
    return out;
}

// Appends one line; the folder is created quietly, since the reporter must not report.
void appendLine(const QString& line)
{
    // The mkpath result is ignored; if the folder or file cannot be made, open fails and the line
    // is dropped without a report.
    QDir().mkpath(Paths::commonFolder());
    QFile log(ErrorLogPath());
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    // The file is opened for each line and closed when log goes out of scope, so nothing stays
    // open between reports.
    log.write((oneLine(line) + QLatin1Char('\n')).toUtf8());
}

// Fields are separated by two blanks and the title by " : ", e.g. "date  T : P v.1.2.3  label  0
// 53  text"; descriptionOf's pattern depends on this exact layout.
QString errorLine(const QString& title, const QString& label, int line, int number,
                  const QString& description)
{
    return GeneralDate(Clock::now()) + QStringLiteral("  ") + title + QStringLiteral(" : ")
           + g_ProductNumber + QStringLiteral(" v.") + QString::number(kVersionMajor)
           + QLatin1Char('.') + QString::number(kVersionMinor) + QLatin1Char('.')
           + QString::number(kVersionRevision) + QStringLiteral("  ") + label
           + QStringLiteral("  ") + QString::number(line) + QStringLiteral("  ")
           + QString::number(number) + QStringLiteral("  ") + description;
}

// The description of an entry errorLine wrote; empty for any other line.
QString descriptionOf(const QString& line)
{
    // The lazy groups pass over date, title, product and label; the two signed integers are line
    // and number, and the capture takes the remainder, which simplified then collapses.
    static const QRegularExpression entry(
        QStringLiteral("^.*? : .*? v\\.\\d+\\.\\d+\\.\\d+  .*?  -?\\d+  -?\\d+  (.*)$"));
    const QRegularExpressionMatch match = entry.match(line);
    return match.hasMatch() ? match.captured(1).simplified() : QString();
}

// Fifteen significant digits in 'g' form; 2.5 prints " 2.5 " and -3 prints "-3 ", the minus taking
// the leading blank's place.
QString printNumber(double value)
{
    const QString digits = QString::number(value, 'g', 15);
    return (value < 0 ? QString() : QStringLiteral(" ")) + digits + QLatin1Char(' ');
}

} // namespace

QString ErrorLogPath() { return Paths::commonFolder() + QStringLiteral("/error.log"); }

// A negative offset or a failed open or seek gives an empty result; header lines, WriteErrorLog
// lines and entries whose description simplifies to empty are skipped.
QString FirstErrorAfter(qint64 offset)
{
    QFile log(ErrorLogPath());
    if (!log.open(QIODevice::ReadOnly) || offset < 0 || !log.seek(offset))
        return {};
    while (!log.atEnd()) {
        const QString description = descriptionOf(QString::fromUtf8(log.readLine()).trimmed());
        if (!description.isEmpty())
            return description;
    }
    return {};
}

QString GeneralDate(const QDateTime& when)
{
    return QLocale().toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ')
           + when.time().toString(QStringLiteral("HH:mm:ss"));
}

QString PrintForm(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::Double:
    case QMetaType::Float:
        return printNumber(value.toDouble());
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return value.isValid() ? value.toString() : QString();
    }
}

void setMainWindowErrorHooks(MainWindowErrorHooks h) { hooks() = std::move(h); }

void ErrorMsg(bool showBox, const QString& title, const QString& label, int line, int number,
              const QString& description)
{
    // A failure met on another thread (a part enciphered beside the packing) is reported on the
    // main one, in order, where the log is written and the window's lamp lit.
    QCoreApplication* app = QCoreApplication::instance();
    // The lambda captures copies of every argument, because the caller's references may be gone
    // when the queued call runs; without an application object the report runs on the current
    // thread.
    if (app && QThread::currentThread() != app->thread()) {
        QMetaObject::invokeMethod(
            app, [=] { ErrorMsg(showBox, title, label, line, number, description); },
            Qt::QueuedConnection);
        return;
    }
    if (reporting())
        return;
    reporting() = true;
    // bShowErrorBox can suppress the box even when the caller asks for it; the stderr line, log
    // entry and indicator still follow.
    if (showBox && bShowErrorBox) {
        MsgBox(title + QLatin1Char('/') + label + QStringLiteral(" : ") + QString::number(line)
                   + QStringLiteral("\n\n") + QString::number(number) + QLatin1Char(':')
                   + description
                   + QStringLiteral("\n\nPlease report this error to support@quillaro.invalid"),
               MsgButtons::Ok, MsgIcon::Critical, title + QStringLiteral(" Error Message"));
    }
    const QString text = errorLine(title, label, line, number, description);
    // stderr gets the local 8-bit encoding, while the log file gets UTF-8.
    std::fprintf(stderr, "%s\n", oneLine(text).toLocal8Bit().constData());
    appendLine(text);
    // The hook is optional and is called only when installed; it receives the description with
    // whitespace collapsed and controls escaped.
    if (hooks().showErrorIndicator)
        hooks().showErrorIndicator(oneLine(description.simplified()));
    reporting() = false;
}

void ReportError(const QString& label, int number, const QString& description)
{
    ErrorMsg(true, AppName.isEmpty() ? QStringLiteral("Quillaro") : AppName, label, 0, number,
             description);
}

void WriteErrorLog(const QVariant& v1, const QVariant& v2, const QVariant& v3, const QVariant& v4,
                   const QVariant& v5, const QVariant& v6, const QVariant& v7, const QVariant& v8,
                   const QVariant& v9, const QVariant& v10)
{
    QString line;
    // The ten slots are joined without separators, since numbers carry their own blanks;
    // WriteErrorLog("x", 5) gives "x 5 ".
    for (const QVariant* v : {&v1, &v2, &v3, &v4, &v5, &v6, &v7, &v8, &v9, &v10})
        line += PrintForm(*v);
    appendLine(line);
}

void Ini_ErrorLog()
{
    // Only a missing log gets a header. NewOnly makes the open fail if the file appeared after the
    // exists check, so a header is never written twice.
    if (QFile::exists(ErrorLogPath()) || !QDir(Paths::commonFolder()).exists())
        return;
    QFile log(ErrorLogPath());
    if (!log.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return;
    const QString winName = GetWinVersion();
    const WinVersionRecord& v = LastWinVersion();
    const QStringList lines = {
        QStringLiteral("########  q.e.v error log file - created ") + GeneralDate(Clock::now()),
        g_ProductNumber + QLatin1Char(' ') + g_User + QLatin1Char(' ') + g_MachineID
            + QLatin1Char(' ') + g_Company,
        PrintForm(SysLanguageID()) + SysLanguageName(),
        Country() + QLatin1Char(' ') + LanguageName() + QLatin1Char(' ') + NativeCountryName(),
        GetSysDir() + QLatin1Char(' ') + GetWinDir() + QLatin1Char(' ') + Paths::programFolder(),
        PrintForm(v.major) + PrintForm(v.minor) + PrintForm(v.build) + PrintForm(v.platformId)
            + winName,
        QStringLiteral("########  End of Header  ##########"),
    };
    log.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
}

void InNextVersion()
{
    // Takes the main window off always-on-top while the box is shown and restores it only when
    // wantsOnTop says so; each hook is checked first, since none may be installed.
    if (hooks().setOnTop)
        hooks().setOnTop(false);
    MsgBox(LangText(21) + QLatin1Char('\n') + LangText(22), MsgButtons::Ok, MsgIcon::Information,
           LangText(23));
    if (hooks().wantsOnTop && hooks().setOnTop && hooks().wantsOnTop())
        hooks().setOnTop(true);
}

// These pass straight through to SystemInfo.
int SysLanguageID() { return SystemInfo::systemLanguageId(); }
QString SysLanguageName() { return SystemInfo::systemLanguageName(); }
QString Country() { return SystemInfo::countryName(); }
QString LanguageName() { return SystemInfo::nativeLanguageName(); }
QString NativeCountryName() { return SystemInfo::nativeCountryName(); }

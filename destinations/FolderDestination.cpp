#include "FolderDestination.h"

#include <cerrno>
#include <cstring>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "Clock.h"
#include "Globals.h"
#include "MessageBox.h"
#include "PrivateFile.h"
#include "QEV_Disk.h"
#include "QEV_ErrorLog.h"
#include "QEV_File_Dir.h"
#include "QEV_Language.h"

namespace {

QString label(const char* procedure) { return FormularLabel(procedure, "frmMain_BackUp"); }

QString errnoText(int error) { return QString::fromLocal8Bit(::strerror(error)); }

// The first folder of the path that is something else, when one is.
QString notAFolderOnTheWay(const QString& folder)
{
    QString path;
    for (const QString& piece : folder.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        path += QLatin1Char('/') + piece;
        const QFileInfo info(path);
        if (!info.exists())
            return {};
        if (!info.isDir())
            return path;
    }
    return {};
}

} // namespace

FolderDestination::FolderDestination(DeliveryHost& host, Settings settings)
    : m_host(host)
    , m_settings(std::move(settings))
{
}

QString FolderDestination::unwritable(const QString& folder, int* number)
{
    *number = ErrNo::PathFileAccess;
    const QString inTheWay = notAFolderOnTheWay(folder);
    if (!inTheWay.isEmpty())
        return QStringLiteral("the destination is not a folder: ") + inTheWay
               + QStringLiteral(" is a file; nothing was written to ") + folder;
    if (!QFileInfo(folder).isDir() && ::mkdir(QFile::encodeName(folder).constData(), 0777) != 0) {
        const int error = errno;
        *number = error == EROFS || error == EACCES ? ErrNo::PermissionDenied : ErrNo::PathNotFound;
        return QStringLiteral("the destination folder cannot be made (") + errnoText(error)
               + QStringLiteral("): ") + folder;
    }
    QByteArray probe = QFile::encodeName(sFixDirString(folder)) + ".quillaro-probe-XXXXXX";
    const int fd = ::mkstemp(probe.data());
    if (fd >= 0) {
        ::close(fd);
        ::unlink(probe.constData());
        return {};
    }
    const int error = errno;
    // A full medium is asked for again when a part does not fit, not refused here.
    if (error == ENOSPC || error == EDQUOT)
        return {};
    *number = ErrNo::PermissionDenied;
    if (error == EROFS)
        return QStringLiteral("the destination is on a read-only file system: ") + folder;
    return QStringLiteral("the destination folder cannot be written (") + errnoText(error)
           + QStringLiteral("): ") + folder;
}

bool FolderDestination::prepare()
{
    CreateDirectoryStruct(m_settings.folder);
    int number = 0;
    const QString why = unwritable(m_settings.folder, &number);
    if (!why.isEmpty()) {
        ReportError(label("cmdBackUpNow"), number, why);
        return false;
    }
    m_drive.take(m_settings.folder);
    // What a run of the profile that was killed while delivering left half-copied; the run's
    // lock keeps any other run of it away.
    const QString profile = m_settings.profile;
    DeleteOwnFiles(
        m_settings.folder,
        [&profile](const QString& name) { return IsUnfinishedArchiveFileName(name, profile); }, 0);
    return true;
}

std::optional<QStringList> FolderDestination::names()
{
    // The profile name is taken literally: its "*", "?" or "[" never match another's archives.
    // A folder in an archive's place takes its name too.
    return QDir(m_settings.folder)
        .entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

Fetched FolderDestination::fetch(const QString& name, const QString& to, const QString& logTo)
{
    const QString dest = sFixDirString(m_settings.folder) + name;
    const QFileInfo info(dest);
    // A link planted in the archive's or the log's place is never followed into the backup.
    if (info.isSymLink()) {
        ReportError(label("Open_Zip"), ErrNo::PathFileAccess,
                    QStringLiteral("not appended to: the archive is a symbolic link: ") + dest);
        return {Fetched::Result::NotExtended, {}, dest};
    }
    if (!info.exists())
        return {Fetched::Result::Nothing, {}, {}};
    // A folder (or a pipe) in the archive's place holds no archive to extend.
    if (!info.isFile())
        return {Fetched::Result::NotExtended, QStringLiteral("it is not a file"), dest};
    // The extended archive is written beside the earlier one before it takes its name.
    const std::optional<double> free = m_host.freeBytes();
    if (free && double(info.size()) >= *free)
        return {Fetched::Result::NotExtended,
                QStringLiteral("the destination has no room for the extended copy beside it (")
                    + FormatMb(*free, 1, false) + QStringLiteral(" MB free)"),
                dest};
    // Copies in the temp folder are private to the user, whoever may read the temp folder.
    const PrivateFile::Opened copied = PrivateFile::copy(dest, to);
    if (!copied.ok())
        return {Fetched::Result::NotExtended,
                QStringLiteral("it could not be copied to the temp folder (") + copied.error
                    + QLatin1Char(')'),
                dest};
    m_extends = dest;
    m_extendsSize = info.size();
    m_extendsModified = info.lastModified();
    if (!logTo.isEmpty()) {
        const QString log = dest + QStringLiteral(".log");
        const QFileInfo logInfo(log);
        if (logInfo.isSymLink())
            ReportError(label("Open_Zip"), ErrNo::PathFileAccess,
                        QStringLiteral("not fetched: the log is a symbolic link: ") + log);
        else if (logInfo.isFile() && !PrivateFile::copy(log, logTo).ok())
            ReportError(label("Open_Zip"), ErrNo::PathFileAccess,
                        QStringLiteral("cannot fetch the log ") + log);
    }
    return {Fetched::Result::Fetched, {}, dest};
}

bool FolderDestination::onItsDrive(const char* procedure)
{
    if (m_drive.holds(m_settings.folder, true))
        return true;
    ReportError(label(procedure), ErrNo::DeviceIO, RunDrive::leftText(m_settings.folder));
    return false;
}

bool FolderDestination::waitForRoom(double bytes)
{
    for (;;) {
        const std::optional<double> free = m_host.freeBytes();
        if (free && *free >= bytes)
            return true;
        if (!m_host.askForNewMedium(m_settings.folder, free.value_or(0), bytes))
            return false;
        m_drive.take(m_settings.folder);
    }
}

bool FolderDestination::copyIn(const QString& source, const QString& target,
                               SyncFileOps::Failure* failure, const SyncFileOps::Moved& moved,
                               QString* changed)
{
    if (!SyncFileOps::copyFile(source, target, failure, SyncFileOps::Placing::InPlaceWhenNew, {},
                               moved, changed))
        return false;
    m_written.insert(target);
    return true;
}

// Whether the file is there as the run found it when it fetched it.
bool FolderDestination::unchangedSinceFetched(const QString& path) const
{
    const QFileInfo info(path);
    return path == m_extends && info.isFile() && !info.isSymLink() && info.size() == m_extendsSize
           && info.lastModified() == m_extendsModified;
}

std::optional<Figures> FolderDestination::figures(const QString& name)
{
    const QFileInfo info(sFixDirString(m_settings.folder) + name);
    if (!info.isFile() || info.isSymLink())
        return std::nullopt;
    return Figures{info.size(), info.lastModified().toMSecsSinceEpoch()};
}

bool FolderDestination::mayTake(const FinishedPart& part)
{
    const QString target = sFixDirString(m_settings.folder) + part.name;
    const QFileInfo info(target);
    if (!info.exists() && !info.isSymLink())
        return true;
    return part.extends && unchangedSinceFetched(target);
}

// Puts the part there under its name, replacing only the very archive it extends: a file of
// its name that appeared since its name was chosen is kept (failure->nameTaken).
bool FolderDestination::copyPart(const FinishedPart& part, QString* target,
                                 SyncFileOps::Failure* failure)
{
    *target = sFixDirString(m_settings.folder) + part.name;
    const bool extended = part.extends && unchangedSinceFetched(*target);
    return SyncFileOps::copyFile(part.workingFile, *target, failure,
                                 extended ? SyncFileOps::Placing::Replace
                                          : SyncFileOps::Placing::NoReplace,
                                 SyncFileOps::temporaryNamedAfter(*target))
        .has_value();
}

// Copies beside the target and renames, so that a failed copy never spoils what was there;
// a copy that differs gets one more copy before it counts as differing.
bool FolderDestination::comparedWhole(const QString& from, const QString& to)
{
    m_host.playAnimation(QStringLiteral("compare.avi"));
    m_host.setStatus(LangText(136));
    m_host.repaint();
    QString a = from;
    QString b = to;
    if (compare_files(a, b))
        return true;
    SyncFileOps::Failure failure;
    return SyncFileOps::copyFile(from, to, &failure, SyncFileOps::Placing::Replace,
                                 SyncFileOps::temporaryNamedAfter(to))
           && compare_files(a, b);
}

// A full medium is asked for again; any other failure is named as what it is, once.
Receipt FolderDestination::afterFailure(const SyncFileOps::Failure& failure, double needed)
{
    if (failure.nameTaken)
        return Receipt::Taken; // the delivery stage gives the part another number
    ReportError(label("Zip_Copy"), failure.number, failure.description);
    if (failure.number != ErrNo::DiskFull)
        return Receipt::Missed;
    m_host.playAnimation({});
    const std::optional<double> free = m_host.freeBytes();
    if (!m_host.askForNewMedium(m_settings.folder, free.value_or(0), needed))
        return m_host.programEnds() ? Receipt::ProgramEnds : Receipt::Missed;
    m_drive.take(m_settings.folder);
    return Receipt::Held; // tried again by deliver()
}

Receipt FolderDestination::deliver(const FinishedPart& part)
{
    const double needed = double(QFileInfo(part.workingFile).size());
    if (!waitForRoom(needed))
        return m_host.programEnds() ? Receipt::ProgramEnds : Receipt::Missed;
    for (;;) {
        m_host.playAnimation(QStringLiteral("copy_to_SourceSafe.avi"));
        m_host.setStatus(LangText(134));
        m_host.repaint();
        if (!onItsDrive("Zip_Copy"))
            return Receipt::Missed;
        QString target;
        SyncFileOps::Failure failure;
        if (!copyPart(part, &target, &failure)) {
            const Receipt next = afterFailure(failure, needed);
            if (next != Receipt::Held)
                return next;
            continue;
        }
        if (!comparedWhole(part.workingFile, target)) {
            m_host.playAnimation({});
            ReportError(label("Zip_Copy"), ErrNo::DeviceIO,
                        QStringLiteral("the copy at the destination differs from the archive: ")
                            + target);
            MsgBox(LangText(137) + QLatin1Char('\n') + LangText(138) + QLatin1Char('\n')
                       + LangText(139),
                   MsgButtons::Ok, MsgIcon::Critical, LangText(16));
            return Receipt::Missed;
        }
        m_written.insert(target);
        copyLog(part.log, target + QStringLiteral(".log"));
        return Receipt::Whole;
    }
}

// A log that does not arrive leaves its archive delivered: it is named, and the run completed
// with problems.
void FolderDestination::copyLog(const QString& from, const QString& to)
{
    if (from.isEmpty() || !QFileInfo::exists(from))
        return;
    m_host.setStatus(LangText(289));
    SyncFileOps::Failure failure;
    if (SyncFileOps::copyFile(from, to, &failure, SyncFileOps::Placing::Replace,
                              SyncFileOps::temporaryNamedAfter(to)))
        m_written.insert(to);
    else
        m_host.logMissed(m_settings.folder, from, failure.description);
}

void FolderDestination::removeOld(int days)
{
    m_host.playAnimation(QStringLiteral("FILEDELR.AVI"));
    m_host.setStatus(LangText(278));
    m_host.repaint();
    const Settings& s = m_settings;
    DeleteOwnFiles(
        s.folder,
        [&s](const QString& name) { return IsArchiveFileName(name, s.profile, s.period); }, days,
        m_written);
    m_host.playAnimation({});
}

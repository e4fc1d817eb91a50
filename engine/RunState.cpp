/*
 * Helpers shared by a run's passes, all recording into the RunTally that a run carries. When a
 * destination is too small, they ask for a new medium, and a refusal ends the program. They note
 * files left out or changed while being read, and they clear archive attributes. They also remove
 * the profile's working files, find working names in the temp folder that another user or a link
 * has not taken, and take the profile's run lock. Every problem goes to the error log and can only
 * raise the tally's outcome, never lower it.
 */
#include "RunState.h"

#include <cmath>

#include <QDir>
#include <QFileInfo>

#include "ArchiveNames.h"
#include "CdRecorder.h"
#include "Clock.h"
#include "Events.h"
#include "Globals.h"
#include "MessageBox.h"
#include "NumberText.h"
#include "QEV_Disk.h"
#include "QEV_ErrorLog.h"
#include "QEV_File_Dir.h"
#include "QEV_Language.h"
#include "RunHost.h"
#include "RunLock.h"
#include "SettingsKeys.h"
#include "WorkingFiles.h"

namespace {

// The destination's free megabytes and the figure that makes it too small: what the run needs,
// or the share of the maximum archive size below which a medium is changed.
QString mediumSizes(const QString& where, double free, double figure, MediumFigure kind)
{
    // An empty place or a negative figure (the defaults are -1) means the sizes are unknown, so
    // the question shows no sizes line. A negative free figure is shown as 0.
    if (where.isEmpty() || figure < 0)
        return {};
    const QString freeText = where + QStringLiteral(": ") + FormatMb(qMax(free, 0.0), 1, false)
                             + QStringLiteral(" MB free");
    const QString figureText = FormatMb(figure, 1, false) + QStringLiteral(" MB");
    if (kind == MediumFigure::FifthOfMaximum)
        return freeText + QStringLiteral(". ") + LangText(532) + QLatin1Char(' ') + figureText
               + QLatin1Char('.');
    return freeText + QStringLiteral(", ") + figureText + QStringLiteral(" needed");
}

// The user refused: the error log, the lamp and the status line have the cause before the last
// box names it, and the program ends.
void refuseNewMedium(RunHost& host, RunTally& tally, const QString& sizes)
{
    // The order matters here: the error log, then the tally, then the status line, and only then
    // the modal box. The cause is therefore recorded even while the box waits for the user.
    ReportError(
        FormularLabel("Insert_new_media", "frmMain_BackUp"), ErrNo::DiskFull,
        QStringLiteral("no new medium was put in")
            + (sizes.isEmpty() ? QString() : QStringLiteral(" (") + sizes + QLatin1Char(')'))
            + QStringLiteral(
                ": the run is abandoned, its working files removed, and the program ends"));
    // This flag is set before any later box appears, so AskForNewMedium returns false at once for
    // every later request.
    tally.programEnds = true;
    tally.worsen(RunOutcome::Abandoned);
    host.showOutcome(tally.outcome, LangText(325));
    MsgBox(LangText(533) + QLatin1Char('\n') + LangText(124)
               + (sizes.isEmpty() ? QString() : QLatin1Char('\n') + sizes) + QLatin1Char('\n')
               + LangText(128) + QLatin1Char('\n') + LangText(129),
           MsgButtons::Ok, MsgIcon::Exclamation, AppName);
}

} // namespace

bool Insert_new_media(RunHost& host, RunTally& tally, const QString& where, double free,
                      double figure, MediumFigure kind)
{
    const QString sizes = mediumSizes(where, free, figure, kind);
    const QString text = LangText(124) + QLatin1Char('\n') + LangText(292) + QLatin1Char('\n')
                         + LangText(293) + QLatin1Char('\n') + LangText(294) + QLatin1Char('\n')
                         + LangText(125) + QLatin1Char('\n') + LangText(126)
                         + (sizes.isEmpty() ? QString() : QStringLiteral("\n\n") + sizes);
    // After OK, the result is whatever host.updateMedia reports for the new medium. Cancel or
    // closing the box counts as a refusal.
    if (MsgBox(text, MsgButtons::OkCancel, MsgIcon::None, AppName) == MsgResult::Ok)
        return host.updateMedia();
    refuseNewMedium(host, tally, sizes);
    return false;
}

bool AskForNewMedium(RunHost& host, RunTally& tally, const QString& where, double free,
                     double figure, MediumFigure kind)
{
    // Refused once, the program ends: nothing asks again on the way out.
    if (tally.programEnds)
        return false;
    host.playAnimation(QStringLiteral("insertcd.avi"));
    host.repaint();
    // This is true when a medium was taken. It is also true when updateMedia failed but the user
    // did not refuse, so the caller may ask again. It is false only once the program is to end.
    return Insert_new_media(host, tally, where, free, figure, kind) || !tally.programEnds;
}

QString ArchiveKey(const QString& password)
{
    return QStringLiteral("K8:w-") + password + QStringLiteral("Rb\\7@");
}

int LeadingWholeNumber(const QString& text) { return NumberText::leadingWhole(text); }

bool ReadNumberBox(const QString& text, double* value)
{
    double number = 0;
    // On false, *value is left as it was. A negative number such as "-5" is refused even though it
    // is numeric.
    if (!NumberText::isNumeric(text, &number) || number < 0)
        return false;
    *value = number;
    return true;
}

void ClearArchiveAttributes(RunHost& host, RunTally& tally, const QStringList& paths)
{
    // An empty list never calls the host. If the host fails to clear an attribute, that only
    // downgrades a run to CompletedWithProblems and never fails it.
    if (!paths.isEmpty() && !host.clearArchiveAttributes(paths))
        tally.worsen(RunOutcome::CompletedWithProblems);
}

void NoteLeftOut(RunTally& tally, const QString& label, int number, const QString& what, const QString& why)
{
    ReportError(label, number, QStringLiteral("left out of the backup: ") + what + QStringLiteral(" (") + why
                                   + QLatin1Char(')'));
    ++tally.leftOut;
    // leftOut counts each call, so one file or source that is noted twice is counted twice.
    tally.worsen(RunOutcome::CompletedWithProblems);
}

void NoteChangedWhileRead(RunTally& tally, const QString& label, const QString& file,
                          const QString& what)
{
    ReportError(label, ErrNo::DeviceIO,
                QStringLiteral("changed while it was read - backed up as it was read: ") + file
                    + QStringLiteral(" (") + what + QLatin1Char(')'));
    tally.worsen(RunOutcome::CompletedWithProblems);
}

void DeleteWorkingFiles(const QString& tempFolder, const QString& profile)
{
    // The registry export's name is every profile's: the run that writes it deletes it itself.
    DeleteOwnFiles(tempFolder,
                   [&](const QString& name) {
                       // Only names that the archive name rules tie to this profile match, so
                       // files of other profiles in a shared temp folder are kept.
                       return IsArchiveFileName(name, profile) || IsUnfinishedArchiveFileName(name, profile);
                   },
                   0);
}

void DeleteWorkingFiles(const RunOptions& options) { DeleteWorkingFiles(options.pathTemp, options.profile); }

void PrependNews(RunHost& host, const QString& line)
{
    // The news box is changed only while someone watches the run.
    if (!host.isWatched())
        return;
    const QString text = line + QLatin1Char('\n') + host.newsText();
    // The newest line goes on top, and the oldest text is cut off at the end once the total passes
    // 2000 characters.
    host.setNewsText(text.left(2000));
}

MediaOptions MediaOptionsOf(const RunOptions& options)
{
    MediaOptions media;
    media.media = options.media;
    media.ftp = options.ftp;
    media.cdRecorder = options.cdRecorder;
    media.pathBackUp = options.pathBackUp;
    media.pathTemp = options.pathTemp;
    media.spareSpace = options.spareSpace;
    return media;
}

MediaOptions MediaOptionsOf(const RunOptions& options, CdRecorder& cd)
{
    MediaOptions media = MediaOptionsOf(options);
    media.cdDevice = cd.writer().currentAddress();
    // Both lambdas hold cd by reference, so these MediaOptions must not be used after cd is
    // destroyed.
    media.freeCdSpace = [&cd] { return cd.FreeCdSpace(); };
    media.setStatusCDR = [&cd](MediaPanel& panel) { cd.SetStatusCDR(panel); };
    return media;
}

void PumpEvents() { KeepAnswering(); }

void ReportNameTaken(const QString& label, const QString& name)
{
    ReportError(label, ErrNo::PathFileAccess,
                QStringLiteral("another user's file or a link holds a working name in the temp "
                               "folder; it is left as it is and another name is taken: ")
                    + name);
}

bool PassOverName(RunTally& tally, const QString& label, const QString& name)
{
    // The check comes before the count goes up: with namesPassed from 0 to 99, a name is passed
    // over, so the 101st held name in the run is refused. The count spans the whole run, not one
    // call.
    if (tally.namesPassed >= kNamesPassedAtMost) {
        ReportError(label, ErrNo::PathFileAccess,
                    QStringLiteral("no working name in the temp folder is free: another user's "
                                   "files or links held %1 of them, the last: ")
                            .arg(kNamesPassedAtMost)
                        + name);
        return false;
    }
    ++tally.namesPassed;
    ReportNameTaken(label, name);
    return true;
}

QString MakeAtFreeName(RunTally& tally, const QString& label,
                       const std::function<QString(int)>& nameOf,
                       const std::function<PrivateFile::Opened(const QString&)>& make)
{
    // The loop ends on the first name made, on a failure that is not a foreign holder, or when
    // PassOverName refuses. Example: if a link holds nameOf(0) and nameOf(1) is free, the call
    // gives nameOf(1) and namesPassed goes up by one.
    for (int n = 0;; ++n) {
        const QString name = nameOf(n);
        const PrivateFile::Opened made = make(name);
        if (made.ok())
            return name;
        if (!made.foreign) {
            ReportError(label, ErrNo::PathFileAccess, made.error);
            return {};
        }
        if (!PassOverName(tally, label, name))
            return {};
    }
}

bool TakeRunLock(RunLock& lock, int waitMs)
{
    const bool held = lock.tryAcquire(waitMs);
    // The blocked path is read out and reported even when the lock was taken, so it is never left
    // unreported.
    const QString blocked = lock.takeBlockedPath();
    if (!blocked.isEmpty())
        ReportError(FormularLabel("cmdBackUpNow", "frmMain_BackUp"), ErrNo::PathFileAccess, blocked);
    return held;
}

QString ReportRunLockRefusal(const RunLock& lock, const QString& profile)
{
    const QString failure = lock.failure();
    const QString text = QStringLiteral("The profile \"") + profile
                         + (failure.isEmpty()
                                ? QStringLiteral("\" is busy: another backup of it is running")
                                : QStringLiteral("\" cannot be backed up: ") + failure)
                         + QStringLiteral(". No backup took place.");
    ReportError(FormularLabel("cmdBackUpNow", "frmMain_BackUp"),
                failure.isEmpty() ? ErrNo::PermissionDenied : ErrNo::PathFileAccess, text);
    return text;
}

void ClearWorkingFilesAtLoad(const QString& tempFolder, const QString& destination, const QString& profile)
{
    // This lock is local, so it lives only for the clean-up and not for a run that follows.
    RunLock lock(profile);
    ClearWorkingFilesAtLoad(tempFolder, destination, profile, lock);
}

void ClearWorkingFilesAtLoad(const QString& tempFolder, const QString& destination, const QString& profile,
                             RunLock& lock)
{
    QString why;
    // If the temp folder may not be cleared, for example when the destination could lie there, the
    // refusal is logged and nothing is deleted.
    if (!MayClearWorkingFiles(tempFolder, destination, &why)) {
        WriteErrorLog(QStringLiteral("working files not cleared:"), tempFolder, why);
        return;
    }
    // Finished parts wait for the run, which knows whether they were delivered.
    if (SettingsKeys::validProfileName(profile) && TakeRunLock(lock))
        DeleteOwnFiles(tempFolder, [&](const QString& name) { return IsUnfinishedArchiveFileName(name, profile); },
                       0);
}

qint32 GetAttributes(const QString& Path, FileAttributes::FileStat* stat)
{
    quint32 attributes = 0;
    QString error;
    if (FileAttributes::get(Path, &attributes, &error, stat))
        return static_cast<qint32>(attributes);
    // A missing or empty path gives -1 without any report. Only a path that exists but cannot be
    // read is reported, and it gives 0.
    if (Path.isEmpty() || !QFileInfo::exists(Path))
        return -1;
    ErrorMsg(true, AppName, ModulLabel("GetAttributes", "Quillaro_Sub"), 0, ErrNo::DeviceIO, error);
    return 0;
}

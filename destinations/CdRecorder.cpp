/*
 * Drives the CD writer for the backup. It scans and selects devices, takes the selected drive for
 * one run through a lock, builds the disc image on top of the disc's earlier sessions, burns it
 * and follows the write to its end. A run selects a device first, since claimDrive() refuses while
 * CdDeviceIndex is -1; OpenCopy2CD() then starts the image that AddImage2CD() fills and BurnCD()
 * writes. During a write, CdBusy stays non-zero until the writer's error or completion handler
 * calls endOfWrite(). waitForWrite() polls for that, and BurnCD() then reads m_wroteWell, which
 * only the completion handler can set true. Files the writer could not read gather in m_notWritten
 * until takeNotWritten() empties it.
 */
#include "CdRecorder.h"

#include <cmath>
#include <utility>

#include "Clock.h"
#include "Events.h"
#include "Globals.h"
#include "MessageBox.h"
#include "QEV_Disk.h"
#include "QEV_ErrorLog.h"
#include "QEV_File_Dir.h"
#include "QEV_Language.h"
#include "Quillaro_CDWriterXP.h"
#include "RunLock.h"
#include "SettingsKeys.h"
#include "SettingsStore.h"

namespace {

// Error-log label of a procedure, always under the form name frmMain_BackUp.
QString label(const char* procedure) { return FormularLabel(procedure, "frmMain_BackUp"); }

void critical(const QString& text) { MsgBox(text, MsgButtons::Ok, MsgIcon::Critical, AppName); }

// done / total as a whole percentage, halves to the even neighbour.
int percent(qint64 done, qint64 total) { return int(std::nearbyint(double(done) / double(total) * 100.0)); }

// Pads to at least two digits: 7 gives "07", 123 stays "123".
QString twoDigits(qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

} // namespace

CdRecorder::CdRecorder(QObject* parent)
    : QObject(parent)
{
    // The write-error and write-complete connections are what end a write: their handlers clear
    // CdBusy, which waitForWrite() polls.
    connect(&m_writer, &CdWriter::preparingToWrite, this, &CdRecorder::CDWriterXP1_PreparingToWrite);
    connect(&m_writer, &CdWriter::preparingTrack, this, &CdRecorder::CDWriterXP1_PreparingTrack);
    connect(&m_writer, &CdWriter::writingTrackStatus, this, &CdRecorder::CDWriterXP1_WritingTrackStatus);
    connect(&m_writer, &CdWriter::closingTrack, this, &CdRecorder::CDWriterXP1_ClosingTrack);
    connect(&m_writer, &CdWriter::closingSession, this, &CdRecorder::CDWriterXP1_ClosingSession);
    connect(&m_writer, &CdWriter::fileError, this, &CdRecorder::CDWriterXP1_FileError);
    connect(&m_writer, &CdWriter::writeError, this, &CdRecorder::CDWriterXP1_WriteError);
    connect(&m_writer, &CdWriter::writeComplete, this, &CdRecorder::CDWriterXP1_WriteComplete);
}

CdRecorder::~CdRecorder() = default;

// ---- devices and speeds -----------------------------------------------------------------

QStringList CdRecorder::deviceEntries(bool rescan)
{
    // While a write runs, no scan is made and the selection is kept. Otherwise every call clears
    // CdDeviceIndex, so a device must be selected again after it.
    if (!busy()) {
        const QString setting = SettingsStore::getValue(SettingsKeys::userScope(), QStringLiteral("CD Writer"),
                                                        QStringLiteral("Drives"));
        // The separator is added even when the setting or the variable is empty.
        m_writer.scanDevices(setting + QLatin1Char(';') + qEnvironmentVariable("QUILLARO_CD_DRIVES"), rescan);
        CdDeviceIndex = -1;
    }
    QStringList entries;
    // A list position equals the writer's device index, which selectDevice() takes.
    for (int i = 0; i < m_writer.deviceCount(); ++i)
        entries.append(m_writer.deviceName(i, 1) + QStringLiteral(": ") + m_writer.deviceName(i, 2)
                       + QLatin1Char(' ') + m_writer.deviceName(i, 3));
    return entries;
}

QString CdRecorder::noWriterText() const
{
    const QString module = m_writer.moduleError();
    // An empty module error means the module loaded but reported no drive; only a module failure
    // goes to the error log.
    if (module.isEmpty())
        return QStringLiteral("There are no compatible CDR drives reported.\nSome older CDR drives are not currently supported.");
    ReportError(KlassenmodulLabel("deviceEntries", "CdRecorder"), ErrNo::FileNotFound, module);
    return QStringLiteral("No disc can be written: ") + module;
}

bool CdRecorder::selectDevice(int index)
{
    // The drive that is writing stays where it is, whatever else is chosen meanwhile.
    if (busy())
        return false;
    // A device the writer refuses leaves no selection at all, not the previous one.
    CdDeviceIndex = m_writer.selectDevice(index) ? qint16(index) : qint16(-1);
    return CdDeviceIndex >= 0;
}

QList<int> CdRecorder::speedFactors(int maximum)
{
    QList<int> factors;
    // Steps down by 4 while above 4, then halves with rounding to even. Example: 12 gives 12, 8,
    // 4, 2, 1; 3 gives 3, 2 (1.5 rounds to 2), 1; 0.5 rounds to 0 and ends the list.
    for (int s = maximum; s > 0; s = s > 4 ? s - 4 : int(std::nearbyint(s / 2.0)))
        factors.append(s);
    return factors;
}

bool CdRecorder::savedPositionInList(int index, int count, const QString& list)
{
    // Both bounds are checked, so a negative saved position is reported too.
    if (index >= 0 && index < count)
        return true;
    ReportError(FormularLabel("chkUseCDRecorder_Click", "frmMain_BackUp"), ErrNo::InvalidCall,
                QStringLiteral("the saved list position ") + QString::number(index)
                    + QStringLiteral(" of ") + list + QStringLiteral(" is not in the list"));
    return false;
}

// ---- the drive of a run ----------------------------------------------------------------

bool CdRecorder::claimDrive()
{
    const QString address = m_writer.currentAddress();
    // Both a selection and a non-empty address are needed before any lock is made.
    if (CdDeviceIndex < 0 || address.isEmpty()) {
        ReportError(label("CDready"), ErrNo::DeviceIO, QStringLiteral("no CD writer is selected: nothing was written"));
        return false;
    }
    // A lock this recorder already holds is reused, so a second claim in the same run does not
    // wait.
    if (m_driveLock && m_driveLock->isHeld())
        return true;
    m_driveLock = std::make_unique<DriveLock>(address);
    emit statusLine(QStringLiteral("Waiting for the drive ") + address + QStringLiteral("..."));
    // The wait is given in milliseconds (1800 s by default is 1,800,000 ms). The callback keeps
    // events running 250 ms at a time and returns false once the backup is cancelled.
    const bool held = m_driveLock->acquire(m_driveWaitSeconds * 1000, [] {
        DoEventsFor(250);
        return !g_bCancelBackUp;
    });
    if (held)
        return true;
    // The failure text is read before the lock is destroyed; an empty one is taken to mean another
    // run holds the drive.
    const QString failure = m_driveLock->failure();
    m_driveLock.reset();
    ReportError(label("CDready"), ErrNo::PermissionDenied,
                QStringLiteral("the drive ") + address
                    + (failure.isEmpty() ? QStringLiteral(" is being written by another backup run")
                                         : QStringLiteral(" cannot be locked for this run (") + failure + QLatin1Char(')'))
                    + QStringLiteral(": nothing was written to it"));
    return false;
}

void CdRecorder::releaseDrive() { m_driveLock.reset(); }

// ---- the disc image ---------------------------------------------------------------------

bool CdRecorder::OpenCopy2CD()
{
    const QString please = QStringLiteral("\nPlease insert a new media.");
    // A fresh image is started before the disc is examined, so nothing of an earlier image
    // remains.
    m_writer.newImage();
    bool usable = true;
    switch (m_writer.discStatus()) {
    // A closed disc, or one whose status is not recognised, takes no new session.
    case CdWriter::DiscClosed:
    case CdWriter::DiscOther:
        critical(QStringLiteral("Disk closed") + please);
        usable = false;
        break;
    case CdWriter::DiscOpen: {
        const CdWriter::SessionStatus session = m_writer.lastSessionStatus();
        if (session == CdWriter::SessionUnknown) {
            critical(QStringLiteral("Unexpected error.") + please);
            usable = false;
            break;
        }
        // An incomplete last session is closed first; if closing fails, this is shown but the
        // import is still tried.
        if (session == CdWriter::SessionIncomplete && !m_writer.closeFormerSession())
            critical(QStringLiteral("Error attempting to Close former Session!"));
        // The earlier sessions' files are imported so that the new session still shows them;
        // without them the disc is refused.
        if (!m_writer.importPreviousSession()) {
            critical(QStringLiteral("Previous Session could not be imported\nOnly ISO/Joliet tracks (Mode1) can be imported."));
            critical(QStringLiteral("The CD recorder will exit now\nInsert a new media."));
            usable = false;
        }
        break;
    }
    case CdWriter::DiscEmpty:
        break;
    }
    // One log entry sums up any refusal, beside the message boxes already shown.
    if (!usable)
        ReportError(label("OpenCopy2CD"), ErrNo::DeviceIO,
                    QStringLiteral("the disc in ") + m_writer.currentAddress()
                        + QStringLiteral(" cannot take a new session ") + m_writer.errorData());
    DoEvents();
    return usable;
}

QString CdRecorder::pathOnDisc(const QString& folder, const QString& file)
{
    QString d = folder.trimmed();
    // Every leading "/" goes, so "//a" becomes "a"; a folder that is empty or all slashes puts the
    // file at the root of the disc.
    while (d.startsWith(QLatin1Char('/')))
        d.remove(0, 1);
    if (!d.isEmpty())
        d = sFixDirString(d);
    return d + sParseFile(file);
}

bool CdRecorder::AddImage2CD(const QString& folder, const QString& file)
{
    const QString path = pathOnDisc(folder, file);
    const CdWriter::AddResult result = m_writer.addFile(path, file);
    DoEvents();
    // Replacing a file of the same path counts as success.
    if (result == CdWriter::AddResult::Added || result == CdWriter::AddResult::Replaced)
        return true;
    // A taken name is logged as an existing file; any other failure is logged as a file-access
    // error.
    ReportError(label("AddImage2CD"),
                result == CdWriter::AddResult::NameTaken ? ErrNo::FileAlreadyExists : ErrNo::PathFileAccess,
                (result == CdWriter::AddResult::NameTaken
                     ? QStringLiteral("the disc image already holds a file of this name: ")
                     : QStringLiteral("the file could not be put into the disc image: "))
                    + path + QStringLiteral(" (") + file + QLatin1Char(')'));
    return false;
}

void CdRecorder::RemoveImage2CD(const QString& folder, const QString& file)
{
    // The removal's outcome is not checked.
    m_writer.removeFile(pathOnDisc(folder, file));
    DoEvents();
}

double CdRecorder::FreeCdSpace() { return double(m_writer.freeCapacity()); }

// ---- burning ----------------------------------------------------------------------------

QStringList CdRecorder::takeNotWritten() { return std::exchange(m_notWritten, {}); }

bool CdRecorder::BurnCD(bool burnProof)
{
    // Checked before any state changes, so an image with no new file leaves the recorder
    // untouched.
    if (m_writer.newFileCount() == 0)
        return true; // a session without new files would only use up the disc
    // busy() tests only for non-zero, so -1 marks the write as under way from here on.
    CdBusy = -1;
    m_wroteWell = false;
    emit progress(0);
    // The volume is named after today's date in yyyy-MM-dd form.
    m_writer.setVolumeName(Clock::today().toString(QStringLiteral("yyyy-MM-dd")));
    m_writer.enableBurnProof(burnProof);
    emit animation(QStringLiteral("adddatacd.avi"));
    // Files that changed during the start delay (10 s by default) are taken out, which can leave
    // none. Hence the second count check, which also undoes the busy mark and the progress bar.
    Wait_Seconds(m_startDelaySeconds);
    m_writer.takeOutChangedFiles();
    if (m_writer.newFileCount() == 0) {
        CdBusy = 0;
        emit progress(-1);
        emit animation({});
        return true;
    }
    bool ok = false;
    // A failed start clears CdBusy here, since no writer event will. Otherwise success needs both
    // a clean wait and m_wroteWell, which only the completion handler sets.
    if (!m_writer.startWriting()) {
        critical(QStringLiteral("Disc Write could not be started."));
        ReportError(label("BurnCD"), ErrNo::DeviceIO,
                    QStringLiteral("the write could not be started: ") + m_writer.errorData());
        CdBusy = 0;
        emit progress(-1);
    } else {
        ok = waitForWrite() && m_wroteWell;
    }
    emit animation({});
    DoEvents();
    return ok;
}

// Follows the write to its end; gives up only after a long stretch in which nothing more
// was written, and then the drive stays busy until the write ends.
bool CdRecorder::waitForWrite()
{
    // lastWritten starts at -1, so the first poll always counts as progress and restarts the stall
    // clock.
    qint64 lastProgress = Clock::monotonicMs();
    qint64 lastWritten = -1;
    while (busy()) {
        DoEventsFor(100);
        const qint64 written = m_writer.bytesWritten();
        if (written != lastWritten) {
            lastWritten = written;
            lastProgress = Clock::monotonicMs();
        } else if (Clock::monotonicMs() - lastProgress > qint64(m_stallLimitSeconds) * 1000) {
            ReportError(label("BurnCD"), ErrNo::DeviceIO,
                        QStringLiteral("the writer made no progress for ") + QString::number(m_stallLimitSeconds)
                            + QStringLiteral(" seconds; the disc is not written"));
            return false;
        }
    }
    return true;
}

void CdRecorder::endOfWrite()
{
    // Progress -1 hides the writer's progress bar.
    CdBusy = 0;
    emit progress(-1);
}

void CdRecorder::CDWriterXP1_CachingTrack(int, qint64 size) { CdCacheTotal = size; }

void CdRecorder::CDWriterXP1_CachingTrackStatus(qint64 cached)
{
    // Guards the division in percent() when no caching size arrived.
    if (CdCacheTotal <= 0) {
        ReportError(QStringLiteral("CDWriterXP1_CachingTrackStatus of Formular fmainform"), ErrNo::Overflow,
                    QStringLiteral("the size of the cached track is 0"));
        return;
    }
    // Example: 3 of 8 bytes cached shows "Caching Track - 38 %".
    emit statusLine(QStringLiteral("Caching Track - ") + twoDigits(percent(cached, CdCacheTotal)) + QStringLiteral(" %"));
    DoEvents();
    DoEvents();
}

void CdRecorder::CDWriterXP1_PreparingToWrite()
{
    emit statusLine(QStringLiteral("Preparing to Write...."));
    emit progress(0);
}

void CdRecorder::CDWriterXP1_PreparingTrack(int track, qint64 size)
{
    emit statusLine(QStringLiteral("Preparing to Write Track #") + twoDigits(track));
    // Kept for the percentages of the writing status that follows.
    CdTrackSize = size;
}

void CdRecorder::CDWriterXP1_WritingTrackStatus(int track, qint64 written, qint64)
{
    // Shows 0 while the track size is unknown or 0.
    emit progress(CdTrackSize > 0 ? percent(written, CdTrackSize) : 0);
    emit statusLine(QStringLiteral("Writing Track #") + twoDigits(track) + QStringLiteral("... "));
}

void CdRecorder::CDWriterXP1_ReadingFile(qint64 number)
{
    emit statusLine(QStringLiteral("Reading File...") + QString::number(number));
}

void CdRecorder::CDWriterXP1_CreatingDirectories() { emit statusLine(QStringLiteral("Creating Directories....")); }

void CdRecorder::CDWriterXP1_ClosingTrack(qint64) { emit statusLine(QStringLiteral("Closing Track....")); }

void CdRecorder::CDWriterXP1_ClosingSession() { emit statusLine(QStringLiteral("Closing Session....")); }

void CdRecorder::CDWriterXP1_ClosingDisc() { emit statusLine(QStringLiteral("Closing Disc....")); }

void CdRecorder::CDWriterXP1_FileError(int code, const QString& file)
{
    // The run names the file in the error log as left out.
    emit statusLine(FileErrorText(code, file));
    // A file reported more than once is listed once.
    if (!m_notWritten.contains(file))
        m_notWritten.append(file);
}

void CdRecorder::CDWriterXP1_WriteError(int type, int extendedCode)
{
    const QString text = WriteErrorText(m_writer, type, extendedCode);
    ReportError(label("BurnCD"), ErrNo::DeviceIO, QStringLiteral("the disc was not written: ") + text);
    critical(text);
    emit statusLine(QStringLiteral("A write error occurred.."));
    // Clearing m_wroteWell makes BurnCD() return false even if the wait itself ended well.
    m_wroteWell = false;
    endOfWrite();
}

void CdRecorder::CDWriterXP1_WriteComplete()
{
    emit statusLine(QStringLiteral("Writing Complete!"));
    // waitForWrite() sees busy() turn false only after this handler returns, so m_wroteWell
    // already holds afterWriteStep()'s result by then.
    endOfWrite();
    m_wroteWell = m_writer.afterWriteStep();
    if (!m_wroteWell)
        ReportError(label("BurnCD"), ErrNo::DeviceIO,
                    QStringLiteral("the written session could not be completed: ") + m_writer.errorData());
}

// ---- the panel --------------------------------------------------------------------------

void CdRecorder::SetStatusCDR(MediaPanel& panel)
{
    // Without media, only the media line is set; the disc lines keep their earlier text.
    if (!m_writer.mediaPresent()) {
        panel.driveInfo[4] = LangText(14);
        DoEvents();
        return;
    }
    panel.driveInfo[4] = LangText(5);
    panel.desc[8] = QStringLiteral("Num. Sessions:");
    panel.driveInfo[8] = QString::number(m_writer.sessionCount());
    panel.driveInfo[1] = m_writer.discType() == 0 ? QStringLiteral("CD-DA/CD-ROM") : LangText(12);
    static const char* const kDisc[] = {"Empty Disc", "Disc Open", "Disc is Closed"};
    const int disc = m_writer.discStatus();
    panel.desc[6] = QStringLiteral("Disc Status:");
    // Statuses 0 to 2 have texts of their own; 3 and above get the generic text.
    panel.driveInfo[6] = disc < 3 ? QString::fromLatin1(kDisc[disc]) : LangText(12);
    static const char* const kSession[] = {"Empty Session", "Incomplete Session", "Unknown", "Closed Session"};
    panel.desc[7] = QStringLiteral("Session Status:");
    panel.driveInfo[7] = QString::fromLatin1(kSession[m_writer.lastSessionStatus()]);
    panel.driveInfo[10] = m_writer.volumeName();
    // The disc figure: the folders at the root of the disc, as for a drive.
    panel.driveInfo[11] = QString::number(m_writer.rootFolderCount());
    DoEvents();
}

bool CdRecorder::CDready()
{
    bool ready = false;
    if (CdDeviceIndex == -1) {
        MsgBox(QStringLiteral("A drive is not selected or does not exist."), MsgButtons::Ok, MsgIcon::Information, AppName);
    } else if (!m_writer.mediaPresent()) {
        MsgBox(QStringLiteral("Please Insert Writable Media before continuing!"), MsgButtons::Ok, MsgIcon::Information,
               AppName);
    } else {
        // With media present, ready means any write under way ended without stalling; with no
        // write running, waitForWrite() returns true at once.
        ready = waitForWrite();
    }
    DoEvents();
    return ready;
}

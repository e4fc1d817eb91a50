#include "Quillaro_BackupRun.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <sys/stat.h>

#include "CdRecorder.h"
#include "Clock.h"
#include "DeliveryStage.h"
#include "DriveInfo.h"
#include "Events.h"
#include "FilterList.h"
#include "Globals.h"
#include "MessageBox.h"
#include "NumberText.h"
#include "QEV_Disk.h"
#include "QEV_ErrorLog.h"
#include "QEV_File_Dir.h"
#include "QEV_Language.h"
#include "Quillaro_CopyPass.h"
#include "Quillaro_FileSelect.h"
#include "Quillaro_FileSync.h"
#include "Quillaro_ZipPass.h"
#include "RunHost.h"
#include "SettingsKeys.h"
#include "SettingsStore.h"
#include "SyncFileOps.h"
#include "WalkPlan.h"

namespace {

constexpr double kMb = 1048576.0;
// The size of an archive whose limit is switched off: larger than any medium, yet finite.
constexpr double kNoSizeLimit = 9007199254740992.0;

QString canonical(const QString& path)
{
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    const QString real = QFileInfo(clean).canonicalFilePath();
    return real.isEmpty() ? clean : real;
}

// Password values (archive, FTP, mail) stay out of the export: the archive holding it may be
// unencrypted. The check boxes about passwords keep their values.
QByteArray withoutPasswords(const QByteArray& settings)
{
    QList<QByteArray> lines = settings.split('\n');
    for (QByteArray& line : lines) {
        const qsizetype equals = line.indexOf('=');
        const QByteArray key = line.left(qMax<qsizetype>(equals, 0)).trimmed().toLower();
        if (key.contains("password") && !key.startsWith("chk"))
            line.truncate(equals + 1);
    }
    return lines.join('\n');
}

double tempFree(const RunOptions& o) { return Get_DiskFree(o.pathTemp, MediaOptionsOf(o)); }

// The synchronisation shows its lines in the run's window.
class SyncToHost : public SyncSink
{
public:
    explicit SyncToHost(RunHost& host)
        : m_host(host)
    {
    }
    void newsLine(const QString& line) override { PrependNews(m_host, line); }
    void elapsedTime(const QString& seconds) override
    {
        m_host.setCounter(RunHost::Counter::BackUpTime, seconds);
    }
    bool cancelRequested() override { return g_bCancelBackUp; }
    // Asked for after every entry: the window's messages are seen a few times a second, as
    // during the other passes.
    void pumpEvents() override { PumpEvents(); }

private:
    RunHost& m_host;
};

// A folder every user may write whose sticky bit does not keep them from moving or replacing
// what others put there.
bool openToEveryone(const QString& folder)
{
    struct stat st {};
    return ::stat(QFile::encodeName(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode)
           && (st.st_mode & S_IWOTH) != 0 && (st.st_mode & S_ISVTX) == 0;
}

} // namespace

BackupRun::BackupRun(const RunOptions& options, RunHost& host)
    : m_options(options)
    , m_host(host)
    , m_progress([this](int bar, int value) { m_host.setProgress(bar, value); })
{
}

BackupRun::~BackupRun() = default;

QString BackupRun::refuseFolders(const QString& temp, const QString& destination)
{
    if (temp.trimmed().isEmpty())
        return LangText(321);
    // A working folder that is no full path lies wherever the program was started, and "/"
    // would hold the working files beside the system's own folders.
    if (!temp.startsWith(QLatin1Char('/')) || canonical(temp) == QStringLiteral("/"))
        return QStringLiteral("The backup was not started: the temp folder must be a full path, "
                              "beginning with \"/\", of a folder of its own, not \"/\" itself "
                              "(Options tab): \"")
               + temp + QLatin1Char('"');
    if (openToEveryone(temp))
        return QStringLiteral("The backup was not started: every user may write the temp folder "
                              "and it has no sticky bit, so another user could put a file of "
                              "their own in place of the backup (Options tab): \"")
               + temp + QLatin1Char('"');
    // The clean-ups of either folder never go below it, so only one folder for both is refused;
    // without a destination folder (the FTP server alone) only the temp folder counts.
    if (!destination.trimmed().isEmpty()
        && SyncFileOps::relation(temp, destination) == SyncFileOps::PairRelation::Same)
        return LangText(322);
    return {};
}

RunOutcome BackupRun::cmdBackUpNow()
{
    Next next = prepare();
    if (next == Next::Work) {
        next = runBefore();
        if (next == Next::Work)
            next = m_options.mode == BackupMode::FileSync ? syncFolders() : prepareArchive();
        if (next == Next::Work)
            next = walk();
        if (m_copy)
            m_copy->flushClears(); // the copies made are in place, stopped or not
        if (next == Next::Work)
            next = handOver();
        else if (m_delivery && !m_tally.programEnds)
            m_delivery->drain(false); // the parts finished before a stop still go
    }
    if (m_tally.programEnds) {
        endProgram();
        return m_tally.outcome;
    }
    if (next == Next::AfterStep)
        afterStep();
    finalCleanUp();
    finish();
    return m_tally.outcome;
}

BackupRun::Next BackupRun::prepare()
{
    g_bBackupStarted = true;
    // Cleared before the first pump, so that a Stop or a close given during it is kept.
    g_bCancelBackUp = false;
    m_host.beginRun();
    m_host.setNewsText({});
    m_host.repaint();
    DoEvents();
    for (auto c : {RunHost::Counter::TotalFiles, RunHost::Counter::BackUpTime,
                   RunHost::Counter::TotalSize, RunHost::Counter::CompSize})
        m_host.setCounter(c, QStringLiteral("0"));
    m_startMs = Clock::monotonicMs();
    m_startSecondsOfDay = Clock::now().time().msecsSinceStartOfDay() / 1000;
    if (!g_bAutoRun)
        m_host.saveSettings();
    ResetPatternReports();
    if (m_options.sourcesCutShort && m_options.mode != BackupMode::FileSync) {
        ++m_tally.leftOut;
        m_tally.worsen(RunOutcome::CompletedWithProblems);
    }
    const Next refused = refuseUnavailable();
    if (refused != Next::Work)
        return refused;
    if (m_tempUsable)
        DeleteWorkingFiles(m_options);
    if (!m_host.updateMedia() && m_options.media) {
        MsgBox(LangText(15) + QLatin1Char('\n') + LangText(127), MsgButtons::Ok, MsgIcon::Critical,
               LangText(16));
        m_tally.worsen(RunOutcome::Abandoned);
        return Next::FinalCleanUp;
    }
    return Next::Work;
}

// Options this version cannot carry out refuse the run before anything is touched.
BackupRun::Next BackupRun::refuseUnavailable()
{
    QString why;
    if (m_options.mode != BackupMode::FileSync) {
        why = refuseFolders(m_options.pathTemp, m_options.media ? m_options.pathBackUp : QString());
        const bool toServer = m_options.ftp && m_options.mode == BackupMode::ZipArchive;
        if (why.isEmpty() && !m_options.media && !toServer)
            why = LangText(324);
        // A profile that writes to a disc writes nowhere else, also when no writer is there.
        if (why.isEmpty() && m_options.cdRecorder
            && (!m_host.cdRecorder() || m_host.cdRecorder()->deviceIndex() < 0))
            why = LangText(327);
        // An empty password would encrypt with a key anyone can rebuild.
        if (why.isEmpty() && m_options.mode == BackupMode::ZipArchive && m_options.encrypt
            && m_options.password.isEmpty())
            why = LangText(371);
    }
    if (why.isEmpty())
        why = badNumberBox();
    if (why.isEmpty()) {
        // The clean-ups of working files run only in a temp folder that can hold nothing else.
        m_tempUsable = !m_options.pathTemp.trimmed().isEmpty()
                       && canonical(m_options.pathTemp) != QStringLiteral("/");
        return Next::Work;
    }
    ReportError(FormularLabel("cmdBackUpNow", "frmMain_BackUp"), ErrNo::InvalidCall, why);
    MsgBox(why, MsgButtons::Ok, MsgIcon::Critical, LangText(16));
    m_tally.worsen(RunOutcome::Abandoned);
    return Next::FinalCleanUp;
}

// Why a number box the run will read cannot be read, naming the box; empty when all can. A
// profile's box also keeps to the range its window box takes, so that a value the window
// refuses is refused by a scheduled run too.
QString BackupRun::badNumberBox() const
{
    for (const NumberBoxRead& box : NumberBoxesRead(m_options)) {
        double value = 0;
        const QString named = LangText(box.name) + QStringLiteral(" (\"") + box.text
                              + QStringLiteral("\")");
        if (!ReadNumberBox(box.text, &value) || (box.aboveZero && value <= 0))
            return LangText(box.aboveZero ? 349 : 341) + QLatin1Char(' ') + named;
        const SettingKey key = SettingsKeys::find(box.key);
        if (m_options.fromProfile && !SettingsKeys::numberTextGood(key, box.text))
            return QStringLiteral("The backup was not started: this box needs ")
                   + SettingsKeys::rangeText(key) + QStringLiteral(": ") + named;
    }
    return {};
}

// False, with the reason, when the program is asked for and did not run as it should.
bool BackupRun::startProgram(const RunProgram& program, QString* failure)
{
    if (!program.enabled || program.path.trimmed().isEmpty())
        return true;
    m_host.setNewsText(program.path + QLatin1Char(' ') + LangText(220));
    return m_host.runProgram(program, failure);
}

// The source is read only once its preparation is done: a program before that did not end
// well, or whose wait was stopped, ends the run before any file is read.
BackupRun::Next BackupRun::runBefore()
{
    QString failure;
    // A run stopped before its preparation does not begin it.
    const bool stopped = g_bCancelBackUp && m_options.before.enabled;
    if (!stopped && startProgram(m_options.before, &failure))
        return Next::Work;
    if (g_bCancelBackUp) {
        if (!failure.isEmpty())
            ReportError(FormularLabel("cmdBackUpNow", "frmMain_BackUp"), ErrNo::InvalidCall,
                        QStringLiteral("the program to run before: ") + failure
                            + QStringLiteral(": ") + m_options.before.path);
        m_tally.worsen(RunOutcome::Cancelled);
        return Next::AfterStep;
    }
    failRun(ErrNo::InvalidCall,
            QStringLiteral("the program to run before did not run as it should (") + failure
                + QStringLiteral("): ") + m_options.before.path);
    return Next::AfterStep;
}

BackupRun::Next BackupRun::syncFolders()
{
    if (m_options.sourceSync.isEmpty() || m_options.destinySync.isEmpty()) {
        MsgBox(LangText(281) + QLatin1Char('\n') + LangText(282), MsgButtons::Ok,
               MsgIcon::Information, QStringLiteral("Info"));
        m_tally.worsen(RunOutcome::Abandoned);
        return Next::FinalCleanUp;
    }
    const QString refused = refuseSyncFolders();
    if (!refused.isEmpty()) {
        ReportError(FormularLabel("cmdBackUpNow", "frmMain_BackUp"), ErrNo::PathNotFound, refused);
        m_tally.worsen(RunOutcome::Failed);
        return Next::AfterStep;
    }
    m_host.speak(LangText(283));
    m_host.setStatus(LangText(283));
    CreateDirectoryStruct(m_options.destinySync);
    m_host.setNewsText(LangText(110));
    m_host.playAnimation(QStringLiteral("update_list.avi"));
    SyncToHost sink(m_host);
    SyncOptions sync;
    sync.bothDirections = m_options.syncBothDirections;
    sync.startTime = m_startSecondsOfDay;
    sync.progress = m_host.isWatched() ? &m_progress : nullptr;
    const SyncResult result = m_options.syncSubDirs ? Sync_Folders(
                                  m_options.sourceSync, m_options.destinySync, sync, sink)
                                                    : Sync_Files(m_options.sourceSync,
                                                                 m_options.destinySync, sync, sink);
    m_host.playAnimation({});
    if (result.refused || result.failed > 0)
        m_tally.worsen(RunOutcome::Failed);
    else if (g_bCancelBackUp)
        m_tally.worsen(RunOutcome::Cancelled);
    if (result.changed > 0)
        m_tally.worsen(RunOutcome::CompletedWithProblems);
    m_tally.filesHandled += result.copied;
    g_dMediaFree = Get_DiskFree(m_options.destinySync, MediaOptionsOf(m_options));
    m_host.setCounter(RunHost::Counter::RemainSpace, QString::number(g_dMediaFree / kMb, 'f', 1));
    return Next::AfterStep;
}

// A missing source is never created (an empty one would empty the other side of a two-way
// sync), nor a destination on a drive that is not there.
QString BackupRun::refuseSyncFolders() const
{
    if (!QFileInfo(m_options.sourceSync).isDir())
        return QStringLiteral("the folder to synchronise does not exist: ") + m_options.sourceSync;
    if (!QueryDrive(m_options.destinySync).ready)
        return QStringLiteral("the drive of the folder to synchronise with is not ready: ")
               + m_options.destinySync;
    return {};
}

bool BackupRun::maxZipBytes(double* bytes)
{
    if (!m_options.limitZipSize) {
        *bytes = kNoSizeLimit;
        return true;
    }
    double megabytes = 0;
    if (!NumberText::isNumeric(m_options.maxZipSize, &megabytes) || megabytes <= 0) {
        failRun(ErrNo::TypeMismatch, QStringLiteral("the maximum archive size is not a number: ")
                                         + m_options.maxZipSize);
        return false;
    }
    *bytes = megabytes * kMb;
    return true;
}

BackupRun::Next BackupRun::prepareArchive()
{
    m_host.speak(LangText(114));
    m_host.setNewsText(LangText(110));
    m_host.playAnimation(QStringLiteral("FINDCOMP.AVI"));
    g_sZipDest.clear();
    g_sZipTemp.clear();
    const bool zipMode = m_options.mode == BackupMode::ZipArchive;
    const Next prepared = prepareDelivery();
    if (prepared != Next::Work)
        return prepared;
    const Next opened = zipMode ? openArchive() : prepareCopy();
    if (opened != Next::Work)
        return opened;
    m_host.setNewsText(LangText(114));
    m_host.setProgress(1, 0);
    m_host.setStatus(LangText(115));
    m_host.playAnimation(zipMode ? QStringLiteral("compress.AVI") : QStringLiteral("FILECOPY.AVI"));
    if (!m_host.updateMedia()) {
        m_tally.worsen(RunOutcome::Abandoned);
        return Next::FinalCleanUp;
    }
    // A settings export whose working file cannot be made fails the run, as a part's would.
    if (zipMode && m_options.inclRegistry && !exportRegistry()) {
        m_tally.worsen(RunOutcome::Failed);
        return Next::AfterStep;
    }
    return Next::Work;
}

// What the temp folder must hold for a part: the archive and the copy its closing writes, the
// encrypted copy, and the archive brought back from the destination to be appended to.
double BackupRun::tempBytesNeeded(double maxPartBytes) const
{
    const RunOptions& o = m_options;
    double needed = (o.encrypt ? 3 : 2) * maxPartBytes;
    if (o.appendArchive) {
        const QDate today = Clock::today();
        const QStringList names
            = QDir(o.pathBackUp).entryList(QDir::Files | QDir::Hidden | QDir::System);
        const int highest = HighestArchivePart(names, ArchiveStem(o.profile, o.period, today),
                                               o.encrypt);
        needed += double(
            QFileInfo(sFixDirString(o.pathBackUp)
                      + ArchiveFileName(o.profile, o.period, today, highest, o.encrypt))
                .size());
    }
    return needed;
}

// The destinations are made ready before anything is packed: a folder that cannot be written,
// a drive another run holds or a server that cannot be reached ends the run, named once.
BackupRun::Next BackupRun::prepareDelivery()
{
    m_delivery = std::make_unique<DeliveryStage>(m_options, m_host, m_tally);
    if (m_delivery->prepare())
        return Next::Work;
    m_tally.worsen(RunOutcome::Failed);
    return Next::AfterStep;
}

BackupRun::Next BackupRun::openArchive()
{
    double maxBytes = 0;
    if (!maxZipBytes(&maxBytes))
        return Next::AfterStep;
    // Without a size limit no part size is known in advance to check the temp folder for.
    if (m_options.limitZipSize && tempBytesNeeded(maxBytes) > tempFree(m_options)) {
        MsgBox(LangText(111) + QLatin1Char('\n') + LangText(112) + QLatin1Char('\n')
                   + LangText(113),
               MsgButtons::Ok, MsgIcon::Critical, LangText(16));
        m_tally.worsen(RunOutcome::Abandoned);
        return Next::AfterStep;
    }
    m_zip = std::make_unique<ZipPass>(m_options, m_host, m_tally, *m_delivery);
    m_host.setStatus(LangText(105));
    if (!m_zip->Open_Zip(false)) {
        m_tally.worsen(RunOutcome::Failed);
        return Next::AfterStep;
    }
    m_zip->setMaxZipSize(maxBytes * 10);
    return Next::Work;
}

BackupRun::Next BackupRun::prepareCopy()
{
    for (auto c : {RunHost::Counter::CompSize, RunHost::Counter::ZipSize,
                   RunHost::Counter::AnzFiles, RunHost::Counter::ZipArchive})
        m_host.setCounter(c, {});
    m_copy = std::make_unique<CopyPass>(m_options, m_host, m_tally, *m_delivery);
    return Next::Work;
}

bool BackupRun::exportRegistry()
{
    PrependNews(m_host, LangText(304));
    const QString stem = sFixDirString(m_options.pathTemp)
                         + Clock::today().toString(QStringLiteral("yyyyMMdd"))
                         + QStringLiteral("registry");
    const QString suffix = m_options.registryAsText ? QStringLiteral(".txt")
                                                    : QStringLiteral(".reg");
    (void)SettingsStore::flush();
    QByteArray content;
    for (const QString& store : {SettingsStore::settingsFile(), SettingsStore::registryFile()}) {
        QFile in(store);
        if (in.open(QIODevice::ReadOnly))
            content += "; " + store.toUtf8() + '\n' + withoutPasswords(in.readAll()) + '\n';
    }
    QProcess dconf;
    dconf.start(QStringLiteral("dconf"), {QStringLiteral("dump"), QStringLiteral("/")});
    // Bounded: an export that hangs must not hold the run.
    if (dconf.waitForStarted(2000) && dconf.waitForFinished(15000))
        content += "; dconf dump /\n" + dconf.readAllStandardOutput();
    else
        dconf.kill();
    // A private file of its own, never written through a name another user holds.
    const QString file = MakeAtFreeName(
        m_tally, FormularLabel("cmdBackUpNow", "frmMain_BackUp"),
        [&](int n) -> QString { return stem + (n == 0 ? QString() : QString::number(n)) + suffix; },
        [&content](const QString& name) { return PrivateFile::write(name, content); });
    if (file.isEmpty())
        return false;
    const int attributes = m_host.fileAttributes(file);
    (void)m_zip->Zip_Now(file, attributes >= 0 && (attributes & int(FileAttributes::Archive)));
    DeleteFiles(file, 0);
    return true;
}

BackupRun::Next BackupRun::mediumCheck()
{
    for (;;) {
        if (!m_host.updateMedia()) {
            m_tally.worsen(RunOutcome::Abandoned);
            return Next::FinalCleanUp;
        }
        double maxBytes = 0;
        if (!maxZipBytes(&maxBytes))
            return Next::AfterStep;
        if (!m_zip)
            return Next::Work; // a file copy checks the room of each file itself
        m_zip->setMaxZipSize(maxBytes);
        if (!m_options.media || !m_options.limitZipSize || g_dMediaFree >= maxBytes)
            return Next::Work;
        if (maxBytes / 5 < g_dMediaFree) {
            m_zip->setMaxZipSize(g_dMediaFree);
            return Next::Work;
        }
        if (!AskForNewMedium(m_host, m_tally, m_delivery->medium(), g_dMediaFree, maxBytes / 5,
                             MediumFigure::FifthOfMaximum))
            return Next::FinalCleanUp;
    }
}

BackupRun::Next BackupRun::handOver()
{
    // Asked for something and none of it was there to be read. (Sources whose files are all
    // up to date are no failure: an incremental run then has nothing to do.)
    if (m_tally.sourcesFound == 0) {
        ReportError(FormularLabel("cmdBackUpNow", "frmMain_BackUp"), ErrNo::FileNotFound,
                    QStringLiteral("nothing was backed up: no selected source could be read"));
        m_tally.worsen(RunOutcome::Failed);
    }
    if (m_tally.filesHandled == 0) {
        m_host.speak(LangText(116));
        m_host.setNewsText(LangText(116) + QStringLiteral("\n\n") + LangText(117)
                           + QLatin1Char('\n') + LangText(118) + QLatin1Char('\n') + LangText(119));
        return Next::AfterStep;
    }
    if (!m_zip) {
        if (m_options.cdRecorder)
            (void)m_copy->burnImage();
        return Next::AfterStep;
    }
    // The archive's own log tells what the filters left out, for a run nobody watched too.
    for (const QString& line : filteredLines())
        m_zip->logNote(line);
    m_zip->Zip_Copy(true, true);
    // Old archives go only once every part of this run was delivered and compared.
    if (!m_tally.programEnds
        && static_cast<int>(m_tally.outcome) <= static_cast<int>(RunOutcome::CompletedWithProblems))
        m_delivery->removeOld();
    return Next::AfterStep;
}

QStringList BackupRun::filteredLines() const
{
    QStringList lines;
    if (m_tally.filteredByPattern > 0)
        lines.append(LangText(453) + QLatin1Char(' ') + QString::number(m_tally.filteredByPattern));
    if (m_tally.filteredByDate > 0)
        lines.append(LangText(454) + QLatin1Char(' ') + QString::number(m_tally.filteredByDate));
    return lines;
}

void BackupRun::afterStep()
{
    (void)m_host.updateMedia();
    QString failure;
    if (!startProgram(m_options.after, &failure)) {
        ReportError(FormularLabel("cmdBackUpNow", "frmMain_BackUp"), ErrNo::InvalidCall,
                    QStringLiteral("the program to run after did not run as it should (") + failure
                        + QStringLiteral("): ") + m_options.after.path);
        m_tally.worsen(RunOutcome::CompletedWithProblems);
    }
}

void BackupRun::finalCleanUp()
{
    if (m_zip)
        m_zip->closeAll();
    if (m_delivery)
        m_delivery->finish();
    leaveTempAndDrive(!m_tally.keepWorkingFiles);
}

void BackupRun::leaveTempAndDrive(bool removeWorkingFiles)
{
    if (m_tempUsable && removeWorkingFiles)
        DeleteWorkingFiles(m_options);
    if (m_options.cdRecorder && m_host.cdRecorder())
        m_host.cdRecorder()->releaseDrive();
}

// The user refused a new medium: nothing more is delivered, the run's working files go, and the
// program ends.
void BackupRun::endProgram()
{
    m_copy.reset();
    m_zip.reset(); // closes its archive and log
    m_delivery.reset();
    leaveTempAndDrive(true);
    m_host.exitProgram(1);
}

void BackupRun::finish()
{
    const RunOutcome outcome = m_tally.outcome;
    if (g_bAutoRun) {
        m_zip.reset();
        m_host.exitProgram(RunExitCode(outcome));
        return;
    }
    QString status;
    switch (outcome) {
    case RunOutcome::Cancelled:
        status = LangText(120);
        break;
    case RunOutcome::Completed:
        status = LangText(121) + QStringLiteral(" - ") + GeneralDate(Clock::now());
        break;
    case RunOutcome::CompletedWithProblems:
        status = LangText(340) + QStringLiteral(" - ") + GeneralDate(Clock::now());
        break;
    case RunOutcome::Failed:
    case RunOutcome::Abandoned:
        status = LangText(325);
        break;
    }
    m_host.setStatus(status);
    m_host.speak(outcome == RunOutcome::Completed ? LangText(121) : status);
    const QStringList filtered = filteredLines();
    m_host.setNewsText(filtered.isEmpty()
                           ? status
                           : status + QStringLiteral("\n\n") + filtered.join(QLatin1Char('\n')));
    m_zip.reset();
    m_host.endRun(outcome, status);
    m_host.recordStatistics(outcome == RunOutcome::Completed
                            || outcome == RunOutcome::CompletedWithProblems
                            || outcome == RunOutcome::Cancelled);
    m_host.playEndSound();
    m_host.repaint();
    DoEvents();
    if (m_options.shutdown)
        m_host.shutdownAfterRun();
    DoEvents();
}

void BackupRun::failRun(int number, const QString& description)
{
    ErrorMsg(true, AppName, QStringLiteral("cmdBackUpNow"), 0, number, description);
    WriteErrorLog(m_options.pathBackUp, m_options.pathTemp, m_options.maxZipSize,
                  m_host.driveTypeText(), g_dMediaFree, m_options.sources.value(m_entryIndex).text,
                  m_currentFile, 0, m_options.mode == BackupMode::ZipArchive,
                  int(m_row.files.size()) - 1);
    m_tally.worsen(RunOutcome::Failed);
}

void BackupRun::showElapsed()
{
    m_host.setCounter(RunHost::Counter::BackUpTime,
                      QString::number((Clock::monotonicMs() - m_startMs) / 1000));
}

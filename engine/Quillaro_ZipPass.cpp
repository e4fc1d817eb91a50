#include "Quillaro_ZipPass.h"

#include <limits>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>

#include "ArchiveNames.h"
#include "Clock.h"
#include "DeliveryStage.h"
#include "DriveInfo.h"
#include "Events.h"
#include "FilterList.h"
#include "Globals.h"
#include "MessageBox.h"
#include "PrivateFile.h"
#include "QEV_ErrorLog.h"
#include "QEV_FileSplit.h"
#include "QEV_File_Dir.h"
#include "QEV_Language.h"
#include "Quillaro_FileSelect.h"
#include "RunHost.h"
#include "SyncFileOps.h"
#include "ZipArchive.h"
#include "ZipCheck.h"
#include "clsBlowfish.h"

namespace {

constexpr double kMb = 1048576.0;

QString label(const char* procedure) { return FormularLabel(procedure, "frmMain_BackUp"); }

QString padded(const QString& text, int width)
{
    return text.leftJustified(width, QLatin1Char(' '));
}

QString sizesText(qint64 uncompressed, qint64 compressed)
{
    const double ratio = uncompressed == 0
                             ? 0.0
                             : (1.0 - double(compressed) / double(uncompressed)) * 100.0;
    const int whole = static_cast<int>(std::nearbyint(ratio));
    return padded(QString::number(uncompressed), 11) + QStringLiteral("--> ")
           + padded(QString::number(compressed), 11)
           + QStringLiteral("%1 %").arg(whole, 2, 10, QLatin1Char('0'));
}

QString mb(double bytes, int decimals) { return QString::number(bytes / kMb, 'f', decimals); }

// What an entry takes in the archive file besides its data: the local header and the central
// directory record, each with the stored name and a time-stamp field, and room for a ZIP64 field.
double entryOverhead(const QString& storedName)
{
    constexpr int kLocalHeader = 30;
    constexpr int kCentralRecord = 46;
    constexpr int kExtraFields = 9 + 20;
    return 2.0 * (double(storedName.toUtf8().size()) + kExtraFields) + kLocalHeader
           + kCentralRecord;
}

QString fileColumn(const QString& file) { return padded(shorten_path(file, 65), 66); }

QString archiveComment()
{
    return QStringLiteral("Archiv created with q.e.v Quillaro ") + QString::number(kVersionMajor)
           + QLatin1Char('.') + QString::number(kVersionMinor);
}

// What a part holds before its first entry: the end records (ZIP64 ones too) and the comment.
double emptyPartSize()
{
    constexpr int kEndRecord = 22;
    constexpr int kZip64EndRecords = 56 + 20;
    return double(kEndRecord + kZip64EndRecords + archiveComment().toUtf8().size());
}

// The news line of a file that was not added, and whether the run left it out.
struct NotAdded
{
    const char* line;
    int number;
    bool leftOut;
};

NotAdded notAdded(ZipAddProblem problem)
{
    switch (problem) {
    case ZipAddProblem::Locked:
        return {"File locked - skipped backup", ErrNo::PermissionDenied, true};
    case ZipAddProblem::Vanished:
        return {"File vanished - skipped backup", ErrNo::FileNotFound, true};
    case ZipAddProblem::Unreadable:
        return {"File unreadable - skipped backup", ErrNo::PermissionDenied, true};
    case ZipAddProblem::AlreadyInArchive:
        return {"Already in the archive - not overwritten", 0, false};
    case ZipAddProblem::TempWrite:
        return {"Temp folder write failed - skipped backup", ErrNo::DiskFull, true};
    case ZipAddProblem::None:
    case ZipAddProblem::NoRoom: // the file goes to the next part
    case ZipAddProblem::Changed: // the file is read again
    case ZipAddProblem::Other:
        break;
    }
    return {"File could not be added - skipped backup", ErrNo::PathFileAccess, true};
}

} // namespace

ZipPass::ZipPass(const RunOptions& options, RunHost& host, RunTally& tally, DeliveryStage& delivery)
    : m_options(options)
    , m_host(host)
    , m_tally(tally)
    , m_delivery(delivery)
    , m_oZip(std::make_unique<ZipArchive>())
{
}

ZipPass::~ZipPass() { closeAll(); }

int ZipPass::partsFinished() const { return m_delivery.partsDelivered() + m_partsMissed; }
int ZipPass::partsMissed() const { return m_delivery.partsMissed() + m_partsMissed; }

double ZipPass::partLimit() const
{
    return m_dMaxZipSize - (encrypting() ? double(clsBlowfish::LargestGrowth()) : 0.0);
}

QString ZipPass::destFolder() const { return m_options.pathBackUp; }
QString ZipPass::tempFolder() const { return m_options.pathTemp; }

void ZipPass::closeAll()
{
    closeLog();
    (void)m_oZip->Close();
}

// ---- opening -------------------------------------------------------------------------

void ZipPass::formNames(int part)
{
    m_stem = ArchiveStem(m_options.profile, m_options.period, Clock::today());
    const QString name = ArchivePartName(m_stem, part, false);
    m_zipName = name + (encrypting() ? QStringLiteral(".cry") : QString());
    m_zipDest = sFixDirString(destFolder()) + name;
    m_zipTemp = sFixDirString(tempFolder()) + name;
    m_logFile = m_zipTemp + (encrypting() ? QStringLiteral(".cry.log") : QStringLiteral(".log"));
    // The window may show the current part; the run itself hands its parts on as values.
    g_sZipName = m_zipName;
    g_sZipDest = m_zipDest;
    g_sZipTemp = m_zipTemp;
    g_sLogFile = m_logFile;
}

// The highest part of this period found at any destination that keeps parts. False when one
// cannot be listed.
bool ZipPass::highestPartFound(int* highest)
{
    *highest = 0;
    if (!m_delivery.keepsParts())
        return true;
    m_host.playAnimation(QStringLiteral("newfiletree.avi"));
    m_host.repaint();
    if (!m_options.media)
        m_host.setCounter(RunHost::Counter::ZipArchive,
                          QStringLiteral("ftp:// ") + serverFolderText() + QStringLiteral(" ...")
                              + (encrypting() ? QStringLiteral(".cry") : QString()));
    const std::optional<QStringList> names = m_delivery.names();
    m_host.playAnimation({});
    if (!names) {
        m_tally.worsen(RunOutcome::Failed);
        return false;
    }
    *highest = HighestArchivePart(*names, m_stem, encrypting());
    return true;
}

// The part as it lies in the destination folder: enciphered, it bears ".cry".
QString ZipPass::deliveredPath() const { return sFixDirString(destFolder()) + m_zipName; }

QString ZipPass::serverFolderText() const
{
    return QStringLiteral("... ") + m_options.ftpSettings.dir;
}

// Brings the last part back from a destination that keeps it; false when it must start a new
// part, so that a part the run could not read is never replaced there.
bool ZipPass::fetchForAppending()
{
    if (!m_delivery.keepsParts())
        return true;
    const QString& name = m_zipName;
    m_host.playAnimation(QStringLiteral("copy_from_sourcesafe.avi"));
    if (m_options.media)
        m_host.setCounter(RunHost::Counter::ZipArchive, sFixDirString(destFolder()) + name);
    const QString fetched = encrypting() ? m_zipTemp + QStringLiteral(".cry") : m_zipTemp;
    // The earlier part is brought only into names this user holds. A name that cannot be made
    // is named where the new part's names are taken.
    QString taken;
    const PrivateFile::Opened held = holdPartNames(&taken);
    if (!held.ok()) {
        if (held.foreign)
            ReportNameTaken(label("Open_Zip"), taken);
        return false;
    }
    const Fetched got = m_delivery.fetch(name, fetched, m_options.writeLog ? m_logFile : QString());
    m_host.playAnimation({});
    m_appendSource = got.source;
    bool ok = got.result != Fetched::Result::NotExtended;
    if (got.result == Fetched::Result::NotExtended && !got.why.isEmpty())
        tellNotAppended(got.why);
    if (got.result == Fetched::Result::Fetched) {
        if (!m_options.media)
            m_host.setCounter(RunHost::Counter::ZipArchive,
                              serverFolderText() + QLatin1Char('/') + name);
        // An empty file is no archive to extend, and would pass for the name held for a new one.
        if (QFileInfo(fetched).size() == 0) {
            tellNotAppended(QStringLiteral("it is empty"));
            ok = false;
        }
        ok = ok && (!encrypting() || decryptFetched(fetched));
        m_extending = ok;
    }
    if (!ok) {
        (void)PrivateFile::removeOwn(fetched);
        (void)PrivateFile::removeOwn(m_zipTemp);
    }
    return ok;
}

bool ZipPass::decryptFetched(const QString& fetched)
{
    bool ok = false;
    {
        clsBlowfish Cypher;
        QObject::connect(&Cypher, &clsBlowfish::Progress,
                         [this](int& p) { m_host.setProgress(3, qMin(p, 100)); });
        ok = Cypher.DecryptFile(fetched, m_zipTemp, true, ArchiveKey(m_options.password));
    }
    // Emptied, not removed: the name stays held for the part's enciphered copy.
    (void)PrivateFile::claim(fetched);
    if (!ok) {
        notAppended(QStringLiteral("the profile's password does not decrypt it"));
        MsgBox(LangText(302), MsgButtons::Ok, MsgIcon::Critical, LangText(16));
    }
    return ok;
}

// The same, told in a box as well, by the cause the run met.
void ZipPass::tellNotAppended(const QString& why)
{
    notAppended(why);
    MsgBox(LangText(530) + QLatin1Char(' ') + why + QStringLiteral(".\n") + LangText(531),
           MsgButtons::Ok, MsgIcon::Critical, LangText(16));
}

// The earlier part stays as it is; the log says that, and why, this run did not extend it.
void ZipPass::notAppended(const QString& why)
{
    const QString archive = m_appendSource.isEmpty() ? m_zipTemp : m_appendSource;
    ReportError(label("Open_Zip"), ErrNo::PathFileAccess,
                QStringLiteral("the earlier archive of this period is not appended to: ") + why
                    + QStringLiteral("; it is left as it is and a new part is started: ")
                    + archive);
    m_appendSource.clear();
}

// False, reported, when the part number cannot grow: it never wraps round onto part 1.
bool ZipPass::partAfter(int part)
{
    if (part < std::numeric_limits<int>::max()) {
        formNames(part + 1);
        return true;
    }
    ReportError(label("Open_Zip"), ErrNo::Overflow,
                QStringLiteral("the part number cannot grow beyond ") + sParseFile(m_zipDest));
    m_tally.worsen(RunOutcome::Failed);
    return false;
}

bool ZipPass::newPartNames()
{
    m_host.setStatus(LangText(106));
    m_host.repaint();
    // The part number stands after the last "__", so a profile name holding "__" counts right.
    if (!partAfter(ArchivePartNumber(sParseFile(m_zipTemp))))
        return false;
    m_host.setCounter(RunHost::Counter::ZipArchive, m_zipTemp);
    return true;
}

// The part's working names in the temp folder: the archive, its enciphered copy and its log.
QStringList ZipPass::workingNames() const
{
    QStringList names{m_zipTemp};
    if (encrypting())
        names << m_zipTemp + QStringLiteral(".cry");
    if (m_options.writeLog)
        names << m_logFile;
    return names;
}

// Holds each working name of the part that nobody holds with an empty private file of its own,
// so that nothing is put there before the run writes it. Gives what stood in the way, naming
// it in stopped: a name another user or a link holds (foreign), which the run never opens, or
// one that cannot be made at all; the part's names are then left as they were.
PrivateFile::Opened ZipPass::holdPartNames(QString* stopped)
{
    QStringList held;
    for (const QString& name : workingNames()) {
        if (PrivateFile::holderOf(name) == PrivateFile::Holder::Self)
            continue;
        const PrivateFile::Opened made = PrivateFile::claim(name);
        if (!made.ok()) {
            for (const QString& own : std::as_const(held))
                (void)PrivateFile::removeOwn(own);
            *stopped = name;
            return made;
        }
        held << name;
    }
    return {};
}

// Moves on to the first part whose working names are free or this user's, and holds them.
// Only a name something holds is passed over, and not without end; a name that cannot be made
// (too long, below a plain file, no permission, no room) ends the run, named once.
bool ZipPass::takePartNames()
{
    for (;;) {
        QString name;
        const PrivateFile::Opened held = holdPartNames(&name);
        if (held.ok())
            return true;
        if (!held.foreign)
            ReportError(label("Open_Zip"), ErrNo::PathFileAccess,
                        QStringLiteral("a working file cannot be made in the temp folder: ")
                            + held.error);
        if (!held.foreign || !PassOverName(m_tally, label("Open_Zip"), name)) {
            m_tally.worsen(RunOutcome::Failed);
            return false;
        }
        if (!newPartNames())
            return false;
    }
}

bool ZipPass::openWorkingArchive()
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        m_host.setStatus(LangText(105));
        m_host.repaint();
        closeAll();
        if (!takePartNames())
            return false;
        // An empty file is the name held for a new archive.
        const bool earlier = QFileInfo(m_zipTemp).size() > 0;
        QString error;
        bool ok = false;
        if (earlier) {
            ok = m_oZip->Open(m_zipTemp, &error);
            if (!ok) {
                MsgBox(LangText(107) + QLatin1Char('\n') + LangText(108), MsgButtons::Ok,
                       MsgIcon::Critical, LangText(109));
                ReportError(label("Open_Zip ziparchive_problem"), ErrNo::PathFileAccess, error);
                notAppended(QStringLiteral("it is damaged"));
                WriteErrorLog(destFolder(), tempFolder(), m_zipTemp, m_zipDest);
                if (!newPartNames())
                    return false;
                continue;
            }
        } else {
            m_host.setStatus(LangText(106));
            ok = m_oZip->Create(m_zipTemp, archiveComment(), &error);
            if (!ok) {
                ReportError(label("Open_Zip"), ErrNo::PathFileAccess, error);
                WriteErrorLog(m_zipTemp);
                return false;
            }
        }
        m_dZipSize = double(QFileInfo(m_zipTemp).size());
        m_host.setCounter(RunHost::Counter::ZipArchive, deliveredPath());
        openLog();
        DoEvents();
        return true;
    }
    return false;
}

void ZipPass::openLog()
{
    m_logMade = false;
    if (!m_options.writeLog)
        return;
    const PrivateFile::Opened opened = PrivateFile::open(m_logFile, PrivateFile::Existing::Append);
    m_logMade = opened.ok()
                && m_log.open(opened.fd, QIODevice::WriteOnly | QIODevice::Append,
                              QFileDevice::AutoCloseHandle);
    if (opened.ok() && !m_logMade)
        ::close(opened.fd);
    if (!m_logMade)
        ReportError(label("Open_Zip"), ErrNo::PathFileAccess,
                    QStringLiteral("cannot open the archive log ") + m_logFile
                        + QStringLiteral(" (") + (opened.ok() ? m_log.errorString() : opened.error)
                        + QLatin1Char(')'));
}

void ZipPass::closeLog()
{
    if (m_log.isOpen()) {
        m_log.flush();
        m_log.close();
    }
}

bool ZipPass::Open_Zip(bool bNextPart)
{
    m_host.repaint();
    DoEvents();
    if (bNextPart) {
        Zip_Copy(true, false);
        return !m_tally.programEnds && newPartNames() && openWorkingArchive();
    }
    formNames(0);
    // Named once, with its cause, where it was made: no working file can be made below it.
    if (!CreateDirectoryStruct(tempFolder())) {
        m_tally.worsen(RunOutcome::Failed);
        return false;
    }
    m_host.setStatus(LangText(299));
    int highest = 0;
    if (!highestPartFound(&highest))
        return false;
    if (highest > 0) {
        m_host.setStatus(LangText(102));
        formNames(highest);
    }
    // An archive on a disc cannot be taken back and extended.
    if (!m_options.appendArchive || m_options.cdRecorder) {
        if (!partAfter(highest))
            return false;
        m_host.setCounter(RunHost::Counter::ZipArchive, m_zipTemp);
    } else if (!fetchForAppending() && !newPartNames()) {
        return false;
    }
    return openWorkingArchive();
}

// ---- adding ---------------------------------------------------------------------------

bool ZipPass::willAdd(const QString& file, bool archiveBit) const
{
    return m_options.selection != SelectionMode::NewOnly || File_Included(file) || archiveBit;
}

std::vector<ZipAhead> ZipPass::expect(const QStringList& files, bool more)
{
    return m_oZip->Files().expect(files, m_options.level, more);
}

void ZipPass::watchReading(std::function<void(qint64)> told)
{
    m_oZip->Files().watchReading(
        [this, told = std::move(told)](qint64 bytes) { told(m_splitRead + bytes); });
}

bool ZipPass::Zip_Now(const QString& file, bool archiveBit, const FileAttributes::FileStat* stat,
                      ZipAhead ahead)
{
    if (!willAdd(file, archiveBit))
        return true;
    // A file listed twice is split once: its pieces are in parts already.
    if (m_splitWhole.contains(file))
        return true;
    m_wholeInPieces = false;
    m_storedAsRead = false;
    const bool added = WriteToZip(file, stat, ahead);
    if (m_wholeInPieces)
        m_splitWhole.insert(file);
    // A split file goes with the part of its last piece: its mark is cleared with that part's.
    // One stored as it was read while it changed stays marked for the next backup.
    if ((added || m_wholeInPieces) && !m_storedAsRead && m_options.resetArchiveBit && archiveBit)
        m_pendingArchiveBits.append(file);
    return added;
}

bool ZipPass::checkFileLimit()
{
    PumpEvents();
    if (!m_options.limitFiles)
        return true;
    // A limit below one would never let a part hold a file.
    const int limit = qMax(1, LeadingWholeNumber(m_options.maxFiles));
    while (m_oZip->Files().Count() >= limit) {
        if (!Open_Zip(true)) {
            m_host.setStatus(LangText(144));
            return false;
        }
    }
    return true;
}

ZipPass::Room ZipPass::makeRoom(const QString& file, const FileAttributes::FileStat* stat)
{
    const double fileSize = double(stat ? stat->size : QFileInfo(file).size());
    for (;;) {
        // A part's size is what its file takes, headers and names too: the maximum fits a medium.
        const double takes = double(ZipFiles::mostTaken(qint64(fileSize), m_options.level))
                             + entryOverhead(QFileInfo(file).absoluteFilePath().mid(1));
        if (m_options.limitZipSize) {
            if (takes > partLimit())
                return Room::TooLarge;
            if (m_dZipSize + takes >= partLimit()) {
                // A part that holds nothing yet cannot grow room by rolling over.
                if (m_oZip->Files().Count() == 0)
                    return Room::TooLarge;
                if (!Open_Zip(true)) {
                    m_host.setStatus(LangText(145));
                    return Room::GiveUp;
                }
                continue;
            }
        }
        if (!m_options.media || g_dMediaFree >= fileSize)
            return Room::Fits;
        closeAll();
        if (!AskForNewMedium(m_host, m_tally, m_delivery.medium(), g_dMediaFree, fileSize))
            return Room::GiveUp;
        (void)Open_Zip(true);
        m_host.playAnimation(QStringLiteral("compress.avi"));
        m_host.repaint();
    }
}

bool ZipPass::WriteToZip(const QString& file, const FileAttributes::FileStat* stat, ZipAhead ahead)
{
    m_delivery.deliverReady();
    // A file that changed while it was read is read once more, as it is then; the part holds
    // no entry of the first read.
    bool again = false;
    for (;;) {
        if (!checkFileLimit())
            return false;
        switch (makeRoom(file, stat)) {
        case Room::GiveUp:
            return false;
        case Room::TooLarge:
            tooLarge(file);
            return false;
        case Room::Fits:
            break;
        }
        const Added added = addFile(file, ahead, again);
        if (added == Added::Changed) {
            again = true;
            stat = nullptr;
            ahead = {};
            continue;
        }
        if (added != Added::NoRoom)
            return added == Added::Yes;
        // The file grew after it was measured: measured again, it goes to the next part, or,
        // when even an empty part cannot hold it, counts as too large.
        stat = nullptr;
        if (m_oZip->Files().Count() == 0) {
            tooLarge(file);
            return false;
        }
        if (!Open_Zip(true)) {
            m_host.setStatus(LangText(145));
            return false;
        }
    }
}

// What the data of the file may still take in the current part; no limit without one.
qint64 ZipPass::roomFor(const QString& file) const
{
    if (!m_options.limitZipSize)
        return -1;
    const double room = partLimit() - m_dZipSize
                        - entryOverhead(QFileInfo(file).absoluteFilePath().mid(1));
    return qMax<qint64>(0, qint64(room));
}

ZipPass::Added ZipPass::addFile(const QString& file, ZipAhead ahead, bool again)
{
    m_host.setStatus(LangText(146));
    m_host.repaint();
    QString error;
    if (!m_oZip->Files().AddFileByName(
            file, m_options.level, true, m_options.overwriteFile, &error, roomFor(file), ahead,
            again ? ZipFiles::OnChange::StoreAsRead : ZipFiles::OnChange::Refuse)) {
        if (m_oZip->Files().lastAddProblem() == ZipAddProblem::NoRoom)
            return Added::NoRoom;
        if (m_oZip->Files().lastAddProblem() == ZipAddProblem::Changed)
            return Added::Changed;
        const NotAdded why = notAdded(m_oZip->Files().lastAddProblem());
        report(fileColumn(file) + QString::fromLatin1(why.line));
        if (why.leftOut)
            NoteLeftOut(m_tally, label("WriteToZip"), why.number, file, error);
        return Added::No;
    }
    const ZipEntry entry = m_oZip->Files().Item(m_oZip->Files().Count() - 1);
    ++m_tally.totalFiles;
    m_tally.compressedBytes += double(entry.CompressedSize());
    m_tally.copiedBytes += double(entry.UncompressedSize());
    m_dZipSize += double(entry.CompressedSize()) + entryOverhead(entry.Name());
    if (m_host.isWatched()) {
        m_host.setCounter(RunHost::Counter::TotalFiles, QString::number(m_tally.totalFiles));
        m_host.setCounter(RunHost::Counter::AnzFiles, QString::number(m_oZip->Files().Count()));
        m_host.setCounter(RunHost::Counter::TotalSize, mb(m_tally.copiedBytes, 2));
        m_host.setCounter(RunHost::Counter::CompSize, mb(m_tally.compressedBytes, 2));
        m_host.setCounter(RunHost::Counter::ZipSize, mb(m_dZipSize, 3));
    }
    report(fileColumn(file) + sizesText(entry.UncompressedSize(), entry.CompressedSize()));
    const QString changed = m_oZip->Files().lastAddChanged();
    if (!changed.isEmpty()) {
        report(fileColumn(file) + QStringLiteral("changed while read - stored as read"));
        NoteChangedWhileRead(m_tally, label("WriteToZip"), file,
                             changed + QStringLiteral(", also when it was read again"));
        m_storedAsRead = true;
    }
    return Added::Yes;
}

void ZipPass::tooLarge(const QString& file)
{
    // A piece is made to fit an empty part: one that does not is never split again.
    if (!m_options.split || m_splitting) {
        report(fileColumn(file) + QStringLiteral("to large - file was skipped"));
        if (!m_splitting)
            NoteLeftOut(m_tally, label("WriteToZip"), ErrNo::Overflow, file,
                        QStringLiteral("larger than the maximum archive size"));
        return;
    }
    m_wholeInPieces = splitAndAdd(file);
}

// The largest piece that a part holding nothing else keeps within the limit, whatever its data;
// 0 when not even a byte fits.
qint64 ZipPass::pieceSize(const QString& folder, const QString& file, qint64 fileSize) const
{
    constexpr qint64 kLargestPiece = 0x7fffffff;
    // No piece number is longer than the size in digits.
    const QString longest = folder + QLatin1Char('/') + DetermineFilename(file) + QLatin1Char('.')
                            + QString::number(fileSize);
    const double budget = partLimit() - emptyPartSize()
                          - entryOverhead(QFileInfo(longest).absoluteFilePath().mid(1)) - 1;
    qint64 size = qBound<qint64>(0, qint64(budget), kLargestPiece);
    // Deflate grows a smaller piece by no more, so stepping back by the excess makes it fit.
    while (size > 0 && double(ZipFiles::mostTaken(size, m_options.level)) > budget)
        size -= qMax<qint64>(1, ZipFiles::mostTaken(size, m_options.level) - qint64(budget));
    return size;
}

// Adds one piece; it is taken away at once, so the temp folder never holds more than one.
bool ZipPass::addPiece(const QString& piece)
{
    m_splitting = true;
    const bool added = WriteToZip(piece);
    m_splitting = false;
    if (!added && !QFileInfo::exists(piece)) {
        // Without the piece the file cannot be joined again from the archive.
        ReportError(label("WriteToZip"), ErrNo::FileNotFound,
                    QStringLiteral("a piece of the split file vanished before it was archived: ")
                        + piece);
        m_tally.worsen(RunOutcome::Failed);
    }
    QFile::remove(piece);
    return added;
}

// The private folder the pieces of file are cut in, below "splitfile" in the temp folder, or,
// where another user or a link holds that name, the first free "splitfileN"; root gets that.
// False when either cannot be made: that is reported, and the run ends, as every later working
// file would fail alike.
bool ZipPass::splitFolders(const QString& file, QString* root, QString* folder)
{
    const QString temp = sFixDirString(tempFolder());
    *root = MakeAtFreeName(
        m_tally, label("WriteToZip"), [&temp](int n) -> QString { return temp + SplitRootName(n); },
        [](const QString& name) { return PrivateFile::makeFolder(name); });
    if (root->isEmpty()) {
        workingFileUnmade();
        return false;
    }
    *folder = SplitFolder(*root, file);
    const PrivateFile::Opened made = PrivateFile::makeFolders(*root, *folder);
    if (made.ok())
        return true;
    ReportError(label("WriteToZip"), ErrNo::PathFileAccess,
                QStringLiteral("a working folder cannot be made in the temp folder: ")
                    + made.error);
    workingFileUnmade();
    return false;
}

// The run is asked to stop, or can write nothing more.
bool ZipPass::stopping() const
{
    return g_bCancelBackUp || m_tally.programEnds || m_tally.writesNoMore;
}

void ZipPass::workingFileUnmade()
{
    m_tally.writesNoMore = true;
    m_tally.worsen(RunOutcome::Failed);
}

// True when every piece and the joiner went into parts that were all delivered so far.
bool ZipPass::splitAndAdd(const QString& file)
{
    m_host.playAnimation(QStringLiteral("splitdisk.avi"));
    m_host.setStatus(LangText(298));
    m_host.repaint();
    QString root;
    QString folder;
    if (!splitFolders(file, &root, &folder)) {
        if (!root.isEmpty())
            (void)DelDir(root);
        return false;
    }
    const qint64 fileSize = QFileInfo(file).size();
    const qint64 size = pieceSize(folder, file, fileSize);
    const int missedBefore = partsMissed();
    qint64 handed = 0;
    SplitHooks hooks;
    // Stop answers within a tenth of a second while a piece is cut.
    hooks.keepGoing = [] {
        PumpEvents();
        return !g_bCancelBackUp;
    };
    hooks.written = [&](const QString& piece) {
        m_splitRead = qMin(fileSize, handed++ * size);
        return addPiece(piece) && !stopping();
    };
    hooks.unmade = [this] { workingFileUnmade(); };
    // Its pieces are in the parts already: read again, the file would be in them twice.
    QString changed;
    hooks.changed = [&changed](const QString& what) { changed = what; };
    if (size > 0)
        PrependNews(m_host, fileColumn(file) + QStringLiteral("to large - file was splitted"));
    const bool split = size > 0
                       && SplitFiles(file, folder, static_cast<qint32>(size), nullptr, hooks);
    if (!split && !stopping()) {
        report(fileColumn(file) + QStringLiteral("to large - file was skipped"));
        NoteLeftOut(m_tally, label("WriteToZip"), ErrNo::PathFileAccess, file,
                    size > 0
                        ? QStringLiteral("too large, and it could not be split")
                        : QStringLiteral(
                            "too large, and no piece of it fits an archive of the maximum size"));
    }
    // Whether every part of the pieces was delivered is known once they all are.
    if (split)
        m_delivery.drain(false);
    if (split && !changed.isEmpty()) {
        // Listed again, it is not split again: its pieces are in the archive once.
        if (partsMissed() == missedBefore)
            m_splitWhole.insert(file);
        report(fileColumn(file) + QStringLiteral("changed while read - stored as read"));
        NoteChangedWhileRead(
            m_tally, label("WriteToZip"), file,
            changed + QStringLiteral("; its pieces are in the archive as they were cut"));
    }
    m_splitRead = 0;
    (void)DelDir(root);
    m_host.playAnimation(QStringLiteral("compress.avi"));
    m_host.repaint();
    return split && changed.isEmpty() && partsMissed() == missedBefore;
}

void ZipPass::report(const QString& line)
{
    ++m_tally.filesHandled;
    PrependNews(m_host, line);
    logNote(line);
    PumpEvents();
}

void ZipPass::logNote(const QString& line)
{
    if (m_options.writeLog && m_log.isOpen() && !line.trimmed().isEmpty())
        m_log.write((QLatin1Char('"') + line + QStringLiteral("\"\n")).toUtf8());
}

// ---- finishing and delivery -----------------------------------------------------------

bool ZipPass::reopenCheck()
{
    QString error;
    // The written part is read back as a reader would open it, without keeping its entries.
    const bool ok = m_oZip->Close(&error) && ZipCheck::wholeArchive(m_zipTemp, &error);
    if (!ok) {
        m_host.playAnimation({});
        ReportError(label("Zip_Copy error_zip"), ErrNo::PathFileAccess, error);
        MsgBox(LangText(107) + QLatin1Char('\n') + LangText(142) + QLatin1Char('\n') + LangText(143)
                   + QLatin1Char('\n') + LangText(276),
               MsgButtons::Ok, MsgIcon::Critical, LangText(109));
    }
    return ok;
}

// A working file deleted since it was made (by hand or by another program) leaves nothing
// whole to deliver: the run fails and names it, and the part's files stay marked.
bool ZipPass::workingFilesThere()
{
    QString gone;
    if (!QFileInfo::exists(m_zipTemp))
        gone = m_zipTemp;
    else if (m_logMade && !QFileInfo::exists(m_logFile))
        gone = m_logFile;
    if (gone.isEmpty())
        return true;
    ReportError(label("Zip_Copy"), ErrNo::FileNotFound,
                QStringLiteral("the working file vanished before it was delivered: ") + gone);
    m_tally.worsen(RunOutcome::Failed);
    return false;
}

// The part as it goes to the destinations, with the files whose marks it clears.
FinishedPart ZipPass::finishedPart()
{
    FinishedPart part;
    part.name = sParseFile(m_zipTemp);
    part.stem = m_stem;
    part.workingFile = m_zipTemp;
    part.log = m_options.writeLog ? m_logFile : QString();
    part.extends = std::exchange(m_extending, false);
    part.files = std::exchange(m_pendingArchiveBits, {});
    return part;
}

void ZipPass::Zip_Copy(bool bCleanTemp, bool bBurnNow)
{
    // The part before is delivered first: the temp folder holds at most one part being
    // delivered beside the one being packed.
    m_delivery.drain(false);
    m_host.playAnimation({});
    closeLog();
    if (!workingFilesThere()) {
        ++m_partsMissed;
        m_pendingArchiveBits.clear();
        return;
    }
    m_host.setCounter(RunHost::Counter::ZipArchive,
                      m_options.ftp && !m_options.media
                          ? serverFolderText() + QLatin1Char('/') + m_zipName
                          : deliveredPath());
    m_host.setStatus(LangText(133));
    m_host.repaint();
    if (reopenCheck()) {
        m_delivery.hand(finishedPart(), bCleanTemp);
    } else {
        ++m_partsMissed;
        m_tally.worsen(RunOutcome::Failed);
        m_pendingArchiveBits.clear();
    }
    if (bBurnNow)
        m_delivery.drain(true);
    m_host.playAnimation(QStringLiteral("compress.avi"));
    m_host.repaint();
}

/*
 * Builds the RunOptions of a run from a loaded profile's state and lists the number boxes those
 * options rely on. RunOptionsOf copies the mode, sources and programs itself and hands the
 * destination, archive and filter settings to three helpers, each filling its part of the same
 * RunOptions. NumberBoxesRead looks only at finished options and keeps a box when the mode and
 * ticks make it count.
 */
#include "RunOptions.h"

#include "ProfileLoad.h"
#include "ProfileState.h"

namespace {

// Only the value 1 counts as ticked; 0 or any other value, such as 2, reads as unticked.
bool ticked(int check) { return check == 1; }

void readDestination(const ProfileState& s, RunOptions& o)
{
    o.media = ticked(s.chkMedia);
    o.ftp = ticked(s.chkFTP);
    o.sendEmail = ticked(s.chkSendEmail);
    // Without a writer the load switches CD mode off; a scheduled run of a profile that writes
    // to a disc still writes nowhere else.
    o.cdRecorder = ticked(s.chkUseCDRecorder) || ProfileLoad::scheduledCdMode(o.profile);
    o.burnProof = ticked(s.chkUseBurnProof);
    // The backup path loses its trailing slash, while the temp path is taken as typed.
    o.pathBackUp = ProfileLoad::withoutTrailingSlash(s.txtPathBackUp);
    o.pathTemp = s.txtPathTemp;
    o.spareSpace = s.txtSpareSpace;
    o.ftpSettings = {s.txtFTPserver, s.txtFTPport, s.txtFTPuser, s.txtFTPpassword,
                     s.txtFTPdir,    s.chkProxy,   s.txtFTPProxy};
}

void readArchive(const ProfileState& s, RunOptions& o)
{
    // Monthly is tested first, so a profile with both flags set runs monthly; with neither set it
    // falls back to Daily.
    o.period = s.optArchive2   ? ArchivePeriod::Monthly
               : s.optArchive1 ? ArchivePeriod::Weekly
                               : ArchivePeriod::Daily;
    o.maxZipSize = s.txtMaxZIPsize;
    o.limitZipSize = ticked(s.chkMaxZIPsize);
    o.limitFiles = ticked(s.chkMaxFiles);
    o.maxFiles = s.txtMaxFiles;
    o.split = ticked(s.chkSplit);
    o.overwriteFile = ticked(s.chkOverwriteFile);
    o.level = s.SldRatio;
    o.writeLog = ticked(s.chkWriteLog);
    o.appendArchive = ticked(s.chkAppendArchive);
    o.encrypt = ticked(s.chkEncrypt);
    o.password = s.txtEncryptPassword;
    o.deleteArchive = ticked(s.chkDeleteArchive);
    o.deleteArchiveDays = s.txtDeleteArchive;
    o.resetArchiveBit = ticked(s.chkResetArchiveBit);
    o.inclRegistry = ticked(s.chkInclRegistry);
    o.registryAsText = s.optRegistryTXT;
}

void readFilters(const ProfileState& s, RunOptions& o)
{
    // NewOnly wins over CompleteNoFilter when both are set; with neither the selection is
    // Complete.
    o.selection = s.optNewOnly            ? SelectionMode::NewOnly
                  : s.optCompleteNoFilter ? SelectionMode::CompleteNoFilter
                                          : SelectionMode::Complete;
    o.hiddenFiles = ticked(s.chkHiddenFolders);
    o.inclSubDirStruct = ticked(s.chkInclSubDirStruct);
    FileFilterOptions& f = o.filters;
    // The filter options carry their own copy of the no-filter choice, derived from the selection
    // just set.
    f.optCompleteNoFilter = o.selection == SelectionMode::CompleteNoFilter;
    f.chkExclOldFiles = ticked(s.chkExclOldFiles);
    f.DTPicker1 = s.DTPicker1;
    f.chkExclYoungFiles = ticked(s.chkExclYoungFiles);
    f.DTPicker2 = s.DTPicker2;
    f.chkExclYoungDayFiles = ticked(s.chkExclYoungDayFiles);
    f.txtExclYoungDay = s.txtExclYoungDay;
}

WaitMode waitMode(bool doNotWait, bool waitForExit)
{
    // Not waiting wins over waiting for exit; with both false the program is waited on for a
    // number of seconds.
    return doNotWait     ? WaitMode::DoNotWait
           : waitForExit ? WaitMode::WaitForExit
                         : WaitMode::WaitSeconds;
}

} // namespace

RunOptions RunOptionsOf(const ProfileState& s)
{
    RunOptions o;
    o.profile = s.profile;
    // FileSync is tested before FileCopy; with neither flag set the run makes ZIP archives.
    o.mode = s.optBuMode2   ? BackupMode::FileSync
             : s.optBuMode1 ? BackupMode::FileCopy
                            : BackupMode::ZipArchive;
    for (const ProfileRow& row : s.sources)
        o.sources.append({row.text, row.selected});
    o.sourcesCutShort = s.sourcesCutShort;
    o.fromProfile = true;
    readDestination(s, o);
    readArchive(s, o);
    readFilters(s, o);
    o.before = {ticked(s.chkRunBefore), s.txtPathBefore, s.txtCommandlineBefore,
                waitMode(s.optWaitBefore0, s.optWaitBefore1), s.txtWaitSecondsBefore};
    // For the program after the run, optWaitAfter5 stands for not waiting and optWaitAfter4 for
    // waiting until it exits, as their places in the waitMode call show.
    o.after = {ticked(s.chkRunAfter), s.txtPathAfter, s.txtCommandlineAfter,
               waitMode(s.optWaitAfter5, s.optWaitAfter4), s.txtWaitSecondsAfter};
    o.shutdown = ticked(s.chkShutdown);
    o.sourceSync = s.txtSourceSync;
    o.destinySync = s.txtDestinySync;
    o.syncBothDirections = ticked(s.chkSyncBothDirections);
    o.syncSubDirs = ticked(s.chkSyncSubDirs);
    return o;
}

QList<NumberBoxRead> NumberBoxesRead(const RunOptions& o)
{
    const bool archive = o.mode == BackupMode::ZipArchive;
    // Every mode but FileSync walks the sources, and only a walked run with a filtered selection
    // reads the filter box.
    const bool walked = o.mode != BackupMode::FileSync;
    const bool filtered = walked && o.selection != SelectionMode::CompleteNoFilter;
    // Each box is paired with whether these options make use of it; the list keeps the boxes in
    // this order.
    const struct
    {
        bool used;
        NumberBoxRead box;
    } boxes[] = {
        {archive && o.limitZipSize, {QStringLiteral("txtMaxZIPsize"), o.maxZipSize, 342, true}},
        {archive && o.limitFiles, {QStringLiteral("txtMaxFiles"), o.maxFiles, 343}},
        {archive && o.deleteArchive,
         {QStringLiteral("txtDeleteArchive"), o.deleteArchiveDays, 344}},
        {filtered && o.filters.chkExclYoungDayFiles,
         {QStringLiteral("txtExclYoungDay"), o.filters.txtExclYoungDay, 345}},
        {walked && o.media, {QStringLiteral("txtSpareSpace"), o.spareSpace, 346}},
        {o.before.enabled && o.before.wait == WaitMode::WaitSeconds,
         {QStringLiteral("txtWaitSecondsBefore"), o.before.waitSeconds, 347}},
        {o.after.enabled && o.after.wait == WaitMode::WaitSeconds,
         {QStringLiteral("txtWaitSecondsAfter"), o.after.waitSeconds, 348}},
    };
    QList<NumberBoxRead> read;
    // A box whose setting is off is left out, so a FileSync run without programs before or after
    // yields an empty list.
    for (const auto& b : boxes)
        if (b.used)
            read.append(b.box);
    return read;
}

#pragma once

#include <functional>

#include <QDate>
#include <QList>
#include <QString>

#include "ProfileFile.h"

// Everything a profile is, as one value: the options of the settings store by their stored
// names (checks as 0/1/2, option buttons as selected or not, texts as a box holds them) and the
// rows of its source list. SettingsKeys' tables name each field with its key, kind and default;
// the load, the save and the main window's controls go through them.
// A new state holds what a new window's controls hold before any load.
struct ProfileState
{
    QString profile; // the profile it holds
    QList<ProfileRow> sources;
    bool sourcesCutShort = false; // its file could not be read whole
    int autoAddRows = 0; // rows of the file that ask for new subfolders

    // The user's own options.
    QString ProfileText;
    int chkStartWithWindow = 0;
    int chkSystray = 0;
    int chkWinOnTop = 0;
    QString txtSpareSpace;
    int chkSound = 0;
    QString txtFTPserver;
    QString txtFTPuser;
    QString txtFTPpassword;
    QString txtFTPrestoreDir;
    QString txtFTPProxy;
    QString txtFTPport;
    int chkProxy = 0;
    int chkProfileStandard = 0;

    // The profile's options.
    int chkRemeberPassword = 0;
    QString txtEncryptPassword;
    int chkWriteLog = 0;
    int chkSelectionWarning = 0;
    int chkShutdown = 0;
    QString txtFTPdir;
    int SldRatio = 0;
    QString txtPathBackUp;
    QString txtPathTemp;
    int chkExclOldFiles = 0;
    int chkExclYoungFiles = 0;
    int chkExclYoungDayFiles = 0;
    QString txtExclYoungDay;
    QString txtExclusions;
    QString txtDirExclusions;
    QString txtInclusions;
    int chkEncrypt = 0;
    int chkHiddenFolders = 0;
    int chkDeleteArchive = 0;
    QString txtDeleteArchive;
    QString txtMaxFiles;
    QString txtMaxZIPsize;
    int chkMaxFiles = 0;
    int chkMaxZIPsize = 0;
    bool optNewOnly = false;
    bool optComplete = false;
    bool optCompleteNoFilter = false;
    bool optBuMode0 = false;
    bool optBuMode1 = false;
    bool optBuMode2 = false;
    bool optArchive0 = false;
    bool optArchive1 = false;
    bool optArchive2 = false;
    int chkSendEmail = 0;
    int chkFTP = 0;
    int chkMedia = 0;
    int chkAddNewSub = 0;
    int chkSplit = 0;
    int chkOverwriteFile = 0;
    int chkInclSubDirStruct = 0;
    int chkResetArchiveBit = 0;
    int chkAppendArchive = 0;
    int chkRunBefore = 0;
    int chkRunAfter = 0;
    QString txtPathBefore;
    QString txtCommandlineBefore;
    QString txtPathAfter;
    QString txtCommandlineAfter;
    int chkInclRegistry = 0;
    bool optRegistryTXT = false;
    bool optRegistryREG = false;
    int chkInclOutlookE = 0;
    int chkUseCDRecorder = 0;
    int chkUseBurnProof = 0;
    qint16 cboDevices = 0; // the writer's list positions
    qint16 cboWriteSpeed = 0;
    QString txtWaitSecondsBefore;
    QString txtWaitSecondsAfter;
    bool optWaitBefore0 = false;
    bool optWaitBefore1 = false;
    bool optWaitBefore2 = false;
    bool optWaitAfter3 = false;
    bool optWaitAfter4 = false;
    bool optWaitAfter5 = false;
    QString txtSourceSync;
    QString txtDestinySync;
    int chkSyncBothDirections = 0;
    int chkSyncSubDirs = 0;
    QDate DTPicker1 = QDate(2000, 1, 1);
    QDate DTPicker2 = QDate(2000, 1, 1);

    bool operator==(const ProfileState&) const = default;
};

namespace ProfileStates {

// What the load's reports name besides the problem: the file it listed last and the number
// of profiles in the list.
struct LoadReports
{
    QString lastListed;
    int profileCount = 0;
};

// The one load of a profile. Each stored value goes into the state by the rules its control
// applies (the kind's conversion, ranges, the number a box puts in place of a text, option
// buttons of a group, a file copy ticking the destination folder); a value that does not
// convert counts as its key's default, a check box's neither 0 nor 1 as its safe side, and
// every such value is reported in the error log.

// One of the user's own options.
void loadUserKey(ProfileState& state, const QString& key, const LoadReports& reports);
// The profile's options, its source rows and then the user's own options. The pattern lists
// are the program's (ExclusionList, ...) from the moment each is read, as the walk of new
// subfolders leaves out the folders they name.
void load(ProfileState& state, const QString& profile, const LoadReports& reports);
// The three steps of load(), for a window that shows each step's values before the next.
void loadOptions(ProfileState& state, const QString& profile, const LoadReports& reports);
void loadSourceRows(ProfileState& state, const std::function<void()>& step);
void loadUserKeys(ProfileState& state, const LoadReports& reports);

} // namespace ProfileStates

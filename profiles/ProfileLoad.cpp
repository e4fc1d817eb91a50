/*
 * Supplies the pieces a profile load shares: the ordered key lists it reads, range rules for typed
 * numbers and dates, the choice of starting profile, the lists of profile and language files,
 * error reporting, and a folder walk that turns a folder tree into source rows. The walk recurses
 * through walkFolder and tracks folders by device and inode in a set that addFolderRows creates
 * fresh for each call. It hands every row to the caller's FolderRows callbacks rather than
 * changing any list itself. Subfolders are read with POSIX opendir and readdir, so names that are
 * not valid UTF-8 are noticed rather than lost.
 */
#include "ProfileLoad.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cmath>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>

#include "FilterList.h"
#include "Globals.h"
#include "MessageBox.h"
#include "NumberText.h"
#include "Paths.h"
#include "ProfileFile.h"
#include "QEV_ErrorLog.h"
#include "QEV_File_Dir.h"
#include "QEV_Language.h"
#include "RawFileNames.h"
#include "SettingsKeys.h"
#include "SettingsStore.h"

namespace {

// Each list keeps the order of its literals, which is the order the load applies the keys.
QStringList keys(std::initializer_list<const char*> names)
{
    QStringList list;
    for (const char* name : names)
        list.append(QString::fromLatin1(name));
    return list;
}

// Views of the running system, not data, and the file system's own repair folder.
bool systemFolder(const QString& folder)
{
    static const QStringList roots = {QStringLiteral("/proc/"), QStringLiteral("/sys/"),
                                      QStringLiteral("/dev/"), QStringLiteral("/run/")};
    // Only these exact strings match, each with its trailing slash, e.g. "/proc/" but not
    // "/proc/1/".
    return roots.contains(folder);
}

// Skipped with everything below them, whether they hold subfolders or not, so that an
// excluded folder is never backed up because it happens to be a leaf.
bool skippedFolder(const QString& folder)
{
    QString path = folder;
    const QString name = sParseLastDir(path);
    // The last folder name is compared against fixed names, then the whole path against the system
    // roots and the folder exclusions. A match ends walkFolder before any listing or descent, so
    // the whole subtree is left out.
    return name == QStringLiteral("?") || name == QStringLiteral("pagefile.sys")
           || name == QStringLiteral("Recycled") || name == QStringLiteral("lost+found")
           || systemFolder(folder) || File_DirExcluded(folder);
}

// Any path containing Backup_ in any letter case counts, including in a parent's name, e.g.
// /data/old_backup_x/ matches.
bool archiveFolder(const QString& folder)
{
    return folder.contains(QStringLiteral("Backup_"), Qt::CaseInsensitive);
}

// A folder reached by two paths has one device and inode pair, so it is walked once.
struct FolderKey
{
    dev_t device;
    ino_t inode;
    bool operator==(const FolderKey& other) const
    {
        return device == other.device && inode == other.inode;
    }
};

// QSet finds this overload through argument-dependent lookup; both fields are widened to 64 bits
// before hashing.
size_t qHash(const FolderKey& key, size_t seed = 0)
{
    return qHashMulti(seed, quint64(key.device), quint64(key.inode));
}

// The real subfolders of the folder (no links), sorted by name; those whose names are not
// valid UTF-8 go to *undecodable, written with their bytes as \xNN.
QStringList subfoldersOf(const QString& folder, bool hidden, QStringList* undecodable)
{
    // The path is opened in the file system's byte encoding, so non-ASCII folders open under the
    // names they are stored with.
    const QByteArray native = QFile::encodeName(folder);
    DIR* dir = ::opendir(native.constData());
    if (!dir)
        return {};
    QStringList names;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArrayView name(entry->d_name);
        // . and .. are always skipped so that the walk cannot loop upward; other dot names are
        // hidden folders and are walked only when hidden is set.
        if (name == "." || name == ".." || (name.startsWith('.') && !hidden))
            continue;
        struct stat st = {};
        // d_type is used when the file system fills it; only DT_UNKNOWN costs an lstat, and lstat
        // keeps a link to a folder from counting as a folder. The path joins native and the name
        // directly, so folder must end in a slash, as the recursive calls pass it.
        const bool isFolder = entry->d_type == DT_DIR
                              || (entry->d_type == DT_UNKNOWN
                                  && ::lstat(QByteArray(native + entry->d_name).constData(), &st)
                                         == 0
                                  && S_ISDIR(st.st_mode));
        if (!isFolder)
            continue;
        // Undecodable folders are not walked; their escaped full path with a trailing slash goes
        // to the caller instead.
        if (name.isValidUtf8())
            names.append(QString::fromUtf8(name));
        else
            undecodable->append(folder + RawFileNames::escaped(name) + QLatin1Char('/'));
    }
    ::closedir(dir);
    // Sorting makes the row order independent of the order readdir returns.
    names.sort();
    return names;
}

void walkFolder(const QString& folder, const ProfileLoad::FolderRows& walk,
                QSet<FolderKey>& visited)
{
    struct stat info = {};
    // The skip test comes before stat, so an excluded folder is never touched. A folder that stat
    // cannot reach yields no row.
    if (skippedFolder(folder) || ::stat(QFile::encodeName(folder).constData(), &info) != 0)
        return;
    const QString row = folder + QStringLiteral("*.*");
    // Archive folders are reported, not listed, and their subfolders are never walked.
    if (archiveFolder(folder)) {
        if (!ProfileLoad::refusedLineBreak(row) && walk.archiveFolder)
            walk.archiveFolder(row);
        return;
    }
    const FolderKey key{info.st_dev, info.st_ino};
    // A folder met again through another path adds no row and no duplicate report, and a cycle
    // ends here.
    if (visited.contains(key))
        return;
    visited.insert(key);
    // A row the caller already holds is reported as a duplicate, yet its subfolders are still
    // walked.
    if (walk.listed(row)) {
        if (walk.duplicate)
            walk.duplicate(row);
    } else if (!ProfileLoad::refusedLineBreak(row)) {
        walk.append(row);
    }
    // step runs for each folder that passes the visited check, including duplicates and rows
    // refused for a line break, so a progress count follows folders, not rows.
    if (walk.step)
        walk.step();
    if (!walk.withSubs)
        return;
    QStringList undecodable;
    const QStringList subs = subfoldersOf(folder, walk.hidden, &undecodable);
    // An undecodable subfolder is reported only when the folder exclusions do not cover it.
    for (const QString& sub : std::as_const(undecodable)) {
        if (walk.undecodable && !File_DirExcluded(sub))
            walk.undecodable(sub);
    }
    for (const QString& sub : subs)
        walkFolder(folder + sub + QLatin1Char('/'), walk, visited);
}

} // namespace

namespace ProfileLoad {

// Each list is built on the first call and returned by reference afterwards.
const QStringList& patternKeys()
{
    static const QStringList list = keys({"txtExclusions", "txtDirExclusions", "txtInclusions"});
    return list;
}

const QStringList& optionKeys()
{
    static const QStringList list = keys(
        {"chkWriteLog",       "chkSelectionWarning",  "SldRatio",
         "txtPathBackUp",     "txtPathTemp",          "chkExclOldFiles",
         "chkExclYoungFiles", "chkExclYoungDayFiles", "txtExclYoungDay",
         "chkHiddenFolders",  "chkEncrypt",           "chkDeleteArchive",
         "txtDeleteArchive",  "txtMaxFiles",          "txtMaxZIPsize",
         "chkMaxFiles",       "chkMaxZIPsize",        "optNewOnly",
         "optComplete",       "optBuMode0",           "optBuMode1",
         "optBuMode2",        "optArchive0",          "optArchive1",
         "optArchive2",       "chkSendEmail",         "chkFTP",
         "chkMedia",          "chkAppendArchive"});
    return list;
}

const QStringList& laterKeys()
{
    static const QStringList list = keys(
        {"optCompleteNoFilter", "chkAddNewSub", "DTPicker1", "DTPicker2", "chkSplit",
         "chkOverwriteFile", "chkInclSubDirStruct", "chkResetArchiveBit", "chkShutdown",
         "txtFTPdir", "chkRunBefore", "chkRunAfter", "txtPathBefore", "txtCommandlineBefore",
         "txtPathAfter", "txtCommandlineAfter"});
    return list;
}

const QStringList& deviceKeys()
{
    static const QStringList list = keys({"cboDevices", "cboWriteSpeed"});
    return list;
}

const QStringList& lastKeys()
{
    static const QStringList list = keys(
        {"chkUseCDRecorder", "chkUseBurnProof", "chkInclRegistry", "optRegistryTXT",
         "optRegistryREG", "chkInclOutlookE", "txtSourceSync", "txtDestinySync",
         "chkSyncBothDirections", "chkSyncSubDirs", "txtWaitSecondsBefore", "txtWaitSecondsAfter",
         "optWaitBefore0", "optWaitBefore1", "optWaitBefore2", "optWaitAfter3", "optWaitAfter4",
         "optWaitAfter5"});
    return list;
}

const QStringList& userKeys()
{
    static const QStringList list = keys({"txtFTPserver", "txtFTPuser", "txtFTPpassword",
                                          "txtFTPrestoreDir", "txtFTPProxy", "txtFTPport",
                                          "chkProxy", "chkSystray", "chkStartWithWindow",
                                          "txtSpareSpace", "chkWinOnTop"});
    return list;
}

// A date before the first bound becomes 1752-09-14, and one after the last becomes 9999-12-31.
QDate clampedDate(const QDate& date)
{
    return qBound(QDate(1752, 9, 14), date, QDate(9999, 12, 31));
}

// A text that is not a number gives "0". A number that fits 32 bits is printed again as a whole
// number. Anything else sets *outOfRange and is returned exactly as typed.
QString spareSpaceText(const QString& typed, bool* outOfRange)
{
    *outOfRange = false;
    double value = 0;
    if (!NumberText::isNumeric(typed, &value))
        return QStringLiteral("0");
    qint32 whole = 0;
    if (NumberText::toWhole32(value, &whole))
        return QString::number(whole);
    *outOfRange = true;
    return typed;
}

// The leading number loses its sign and its fraction and is printed without decimals, so a text
// that begins -3.7 gives "3".
QString absoluteWholeText(const QString& typed)
{
    return QString::number(std::trunc(std::fabs(NumberText::leadingNumber(typed))), 'f', 0);
}

// Nothing is reported when the texts are equal, when the box's text is not a number, or when both
// are numbers of equal value, e.g. stored "07" and shown "7". Stored "abc" shown as "0" is
// reported.
QString replacedNumberReport(const QString& key, const QString& stored, const QString& shown)
{
    double now = 0;
    double was = 0;
    if (shown == stored || !NumberText::isNumeric(shown, &now)
        || (NumberText::isNumeric(stored, &was) && was == now))
        return {};
    return QStringLiteral("the stored value of ") + key
           + QStringLiteral(" is refused by its box: \"") + stored
           + QStringLiteral("\", the box holds \"") + shown + QLatin1Char('"');
}

QString withoutTrailingSlash(const QString& path)
{
    // Only one trailing slash goes, e.g. "/mnt/b/" gives "/mnt/b", and a lone "/" stays as it is.
    return path.size() > 1 && path.endsWith(QLatin1Char('/')) ? path.chopped(1) : path;
}

// Only a scheduled run (g_bAutoRun) with a valid profile name reads the stored chkUseCDRecorder.
// The clear flag is not used, so an unclear value counts as checkValue's safe side.
bool scheduledCdMode(const QString& profile)
{
    if (!g_bAutoRun || !SettingsKeys::validProfileName(profile))
        return false;
    const SettingKey key = SettingsKeys::find(QStringLiteral("chkUseCDRecorder"));
    bool clear = false;
    return SettingsKeys::checkValue(key,
                                    SettingsStore::getValue(SettingsKeys::profileScope(profile),
                                                            QStringLiteral("Settings"), key.key,
                                                            key.defaultValue),
                                    &clear)
           == 1;
}

QString startProfile(int* standardCheck, QString* refused)
{
    const QString scope = SettingsKeys::userScope();
    const QString standard = SettingsStore::getValue(scope, QStringLiteral("Settings"),
                                                     QStringLiteral("chkProfileStandard"),
                                                     QStringLiteral("0"));
    bool clear = false;
    *standardCheck = SettingsKeys::checkValue(
        SettingsKeys::find(QStringLiteral("chkProfileStandard")), standard, &clear);
    refused->clear();
    if (!clear)
        *refused = QStringLiteral("chkProfileStandard is neither 0 nor 1: \"") + standard
                   + QStringLiteral("\"; the safe side counts: ") + QString::number(*standardCheck);
    QString name = *standardCheck == 1 ? QStringLiteral("Standard")
                                       : SettingsStore::getValue(scope, QStringLiteral("Settings"),
                                                                 QStringLiteral("ProfileText"),
                                                                 QStringLiteral("Standard"));
    // An empty or all-blank ProfileText also gives Standard, so the result is never empty.
    if (name.trimmed().isEmpty())
        name = QStringLiteral("Standard");
    return name;
}

QStringList profileFiles()
{
    QStringList names = ListMatches(Paths::programFolder() + QStringLiteral("/*.pfl"),
                                    ListFilter::Plain);
    // Sorting makes the profile box's order independent of the order ListMatches returns.
    names.sort();
    return names;
}

QString listName(const QString& fileName)
{
    // The last four characters are dropped without checking them, and the rest is kept only when
    // it is a valid profile name, e.g. "Work.pfl" gives "Work". A name of four characters or fewer
    // gives an empty string.
    if (fileName.size() > 4 && SettingsKeys::validProfileName(fileName.chopped(4)))
        return fileName.chopped(4);
    return {};
}

QString lastLanguageFile()
{
    const QStringList names = ListMatches(Paths::commonFolder() + QStringLiteral("/language/*.lng"),
                                          ListFilter::Plain);
    // No sort is applied, so the result is whichever name ListMatches returns last; an empty list
    // gives an empty name.
    return names.isEmpty() ? QString() : names.last();
}

void report(const QString& description, const QString& lastListed, int profileCount)
{
    // The description is logged as a type mismatch, then the error log gets the listing context,
    // with every other field left empty.
    ErrorMsg(true, AppName, ModulLabel("Load_Settings", "Quillaro_Sub"), 0, ErrNo::TypeMismatch,
             description);
    WriteErrorLog(lastListed, profileCount, QString(), QString(), QString(), QString(), QString(),
                  QString(), QString(), QString());
}

ProfileFileContent readSourceFile(const QString& file)
{
    ProfileFileContent content = ProfileFile::read(file);
    // A partial read is logged and shown in a box, but its rows are still returned, so the load
    // goes on with what was read.
    if (content.complete)
        return content;
    ErrorMsg(true, AppName, ModulLabel("loadProfile", "Quillaro_Sub"), 0, ErrNo::DeviceIO,
             content.error + QStringLiteral(" (") + file + QLatin1Char(')'));
    MsgBox(LangText(376) + QStringLiteral("\n\n") + file + QStringLiteral(":\n") + content.error,
           MsgButtons::Ok, MsgIcon::Exclamation, AppName);
    return content;
}

void addFolderRows(const QString& folder, const FolderRows& walk)
{
    // Each call gets its own visited set, so separate calls can reach the same folder; only the
    // caller's listed callback keeps that from giving a second row.
    QSet<FolderKey> visited;
    walkFolder(sFixDirString(folder), walk, visited);
}

void reportUnlistableFolder(const QString& folder)
{
    ReportError(
        ModulLabel("loadProfile", "Quillaro_Sub"), ErrNo::BadFileName,
        QStringLiteral(
            "no source row can name this folder, its name is not valid UTF-8; its files are "
            "not backed up: ")
            + folder);
}

bool refusedLineBreak(const QString& row)
{
    // The profile file holds one row per line, so a row containing \n or \r would break the entry
    // and flag pairing.
    if (!row.contains(QLatin1Char('\n')) && !row.contains(QLatin1Char('\r')))
        return false;
    MsgBox(LangText(361) + QStringLiteral("\n\n") + row, MsgButtons::Ok, MsgIcon::Exclamation,
           AppName);
    return true;
}

} // namespace ProfileLoad

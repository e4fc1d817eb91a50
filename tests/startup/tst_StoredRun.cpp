// The options an unattended run reads from the store without the window are those the window
// gives after its load: profile by profile, value by value, with the same reports.
#include <memory>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>

#include "CdRecorder.h"
#include "FilterList.h"
#include "FormControls.h"
#include "Globals.h"
#include "MessageBox.h"
#include "Paths.h"
#include "ProfileFile.h"
#include "ProfileFixture.h"
#include "ProfileLoad.h"
#include "QEV_ErrorLog.h"
#include "Quillaro_Main.h"
#include "Quillaro_Sub.h"
#include "RunLock.h"
#include "RunOptions.h"
#include "SettingsKeys.h"
#include "SettingsStore.h"
#include "StoredRun.h"
#include "TestSupport.h"
#include "UnattendedRun.h"
#include "frmMain_BackUp.h"

using namespace TestSupport;

namespace {

// Writes a flag as "1" or "0", so that a boolean field compares as plain text inside the described
// lines.
QString yes(bool value) { return value ? QStringLiteral("1") : QStringLiteral("0"); }

// Puts all five fields of a before or after program into one line, separated by '|', so a
// difference in any of them fails that line; the wait choice is written as its int value.
QString programText(const RunProgram& p)
{
    return yes(p.enabled) + QLatin1Char('|') + p.path + QLatin1Char('|') + p.arguments
           + QLatin1Char('|') + QString::number(int(p.wait)) + QLatin1Char('|') + p.waitSeconds;
}

// Every field of the options, one line each, so that a difference names the field.
QStringList describe(const RunOptions& o)
{
    // Each line starts with the field's name and '=', so a failing QCOMPARE shows the first field
    // that differs. Fields joined into one line, such as the FTP settings or a date filter with
    // its check, fail that line when any part differs.
    QStringList d = {
        QStringLiteral("profile=") + o.profile,
        QStringLiteral("mode=") + QString::number(int(o.mode)),
        QStringLiteral("selection=") + QString::number(int(o.selection)),
        QStringLiteral("media=") + yes(o.media),
        QStringLiteral("ftp=") + yes(o.ftp),
        QStringLiteral("mail=") + yes(o.sendEmail),
        QStringLiteral("ftpSettings=") + o.ftpSettings.server + QLatin1Char('|')
            + o.ftpSettings.port + QLatin1Char('|') + o.ftpSettings.user + QLatin1Char('|')
            + o.ftpSettings.password + QLatin1Char('|') + o.ftpSettings.dir + QLatin1Char('|')
            + QString::number(o.ftpSettings.proxy) + QLatin1Char('|') + o.ftpSettings.proxyHost,
        QStringLiteral("cd=") + yes(o.cdRecorder),
        QStringLiteral("burnProof=") + yes(o.burnProof),
        QStringLiteral("pathBackUp=") + o.pathBackUp,
        QStringLiteral("pathTemp=") + o.pathTemp,
        QStringLiteral("spareSpace=") + o.spareSpace,
        QStringLiteral("period=") + QString::number(int(o.period)),
        QStringLiteral("maxZipSize=") + o.maxZipSize,
        QStringLiteral("limitZipSize=") + yes(o.limitZipSize),
        QStringLiteral("limitFiles=") + yes(o.limitFiles),
        QStringLiteral("maxFiles=") + o.maxFiles,
        QStringLiteral("split=") + yes(o.split),
        QStringLiteral("overwrite=") + yes(o.overwriteFile),
        QStringLiteral("level=") + QString::number(o.level),
        QStringLiteral("writeLog=") + yes(o.writeLog),
        QStringLiteral("append=") + yes(o.appendArchive),
        QStringLiteral("encrypt=") + yes(o.encrypt),
        QStringLiteral("password=") + o.password,
        QStringLiteral("deleteArchive=") + yes(o.deleteArchive),
        QStringLiteral("deleteDays=") + o.deleteArchiveDays,
        QStringLiteral("resetBit=") + yes(o.resetArchiveBit),
        QStringLiteral("hidden=") + yes(o.hiddenFiles),
        QStringLiteral("subDirStruct=") + yes(o.inclSubDirStruct),
        QStringLiteral("registry=") + yes(o.inclRegistry) + yes(o.registryAsText),
        QStringLiteral("noFilter=") + yes(o.filters.optCompleteNoFilter),
        QStringLiteral("old=") + yes(o.filters.chkExclOldFiles)
            + o.filters.DTPicker1.toString(Qt::ISODate),
        QStringLiteral("young=") + yes(o.filters.chkExclYoungFiles)
            + o.filters.DTPicker2.toString(Qt::ISODate),
        QStringLiteral("youngDays=") + yes(o.filters.chkExclYoungDayFiles)
            + o.filters.txtExclYoungDay,
        QStringLiteral("before=") + programText(o.before),
        QStringLiteral("after=") + programText(o.after),
        QStringLiteral("shutdown=") + yes(o.shutdown),
        QStringLiteral("sourceSync=") + o.sourceSync,
        QStringLiteral("destinySync=") + o.destinySync,
        QStringLiteral("sync=") + yes(o.syncBothDirections) + yes(o.syncSubDirs),
        QStringLiteral("cutShort=") + yes(o.sourcesCutShort)};
    // Source rows come after the fixed fields in their stored order, one line each. A side that
    // finds a different number of rows gives a list of a different length.
    for (const SourceRow& row : o.sources)
        d.append(QStringLiteral("row=") + row.text + QLatin1Char('|') + yes(row.selected));
    // The list is built the same way on both sides, so line order matches and only values can
    // differ.
    return d;
}

// The three pattern lists are globals filled by a load rather than fields of RunOptions, so they
// are described apart and appended to the options; store() empties them before each side loads.
QStringList describeLists()
{
    // Patterns are joined with ',' in their list order, so both the order and the split of a
    // stored text such as "*.iso, img" must agree between the two sides.
    return {QStringLiteral("exclusions=") + ExclusionList.patterns.join(QLatin1Char(',')),
            QStringLiteral("dirExclusions=") + DirExclusionList.patterns.join(QLatin1Char(',')),
            QStringLiteral("inclusions=") + InclusionList.patterns.join(QLatin1Char(','))};
}

// The error log's lines without their time stamps, and the boxes asked for.
QStringList reports()
{
    // The lazy prefix removes everything up to the first space, time of day and two spaces. For
    // example, "Mon 12:34:56  Disk full" becomes "Disk full". The pattern is static, so it is
    // built once for all rows.
    static const QRegularExpression stamp(QStringLiteral("^.*? \\d\\d:\\d\\d:\\d\\d  "));
    QStringList lines;
    // The log is read back from its file, so each side is judged by what it wrote there. store()
    // removes the file before each side runs.
    const QString log = QString::fromUtf8(readFile(ErrorLogPath()));
    // Empty parts are skipped, so a trailing newline adds no empty line to the comparison.
    for (QString line : log.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // Comment lines starting with '#' and any line naming QEV_PlaySound are dropped, so
        // neither counts toward a difference.
        if (line.startsWith(QLatin1Char('#')) || line.contains(QStringLiteral("QEV_PlaySound")))
            continue;
        // remove() changes only this loop copy. The "log=" prefix keeps log lines apart from the
        // box lines that follow.
        lines.append(QStringLiteral("log=") + line.remove(stamp));
    }
    // The boxes the seam recorded follow the log lines, title and text joined by '|'. init() and
    // store() clear that record, so it holds only the current side's boxes.
    for (const MsgRequest& box : MessageBoxSeam::shown())
        lines.append(QStringLiteral("box=") + box.title + QLatin1Char('|') + box.text);
    return lines;
}

// One line of the table of stored values: "Profile/key=value" ("*" names the user's own
// settings), "file:Name=row;flag;row;flag" for a profile's file, "dir:path" for a folder made
// beforehand; "$T" stands for the case's folder.
void store(const QStringList& entries, const QString& folder)
{
    // The store is reset and its file deleted, so only this row's entries are present. Nothing
    // from an earlier row or from the other side of the same row remains.
    SettingsStore::reset();
    QFile::remove(SettingsStore::settingsFile());
    for (QString entry : entries) {
        // "$T" is replaced before the entry is parsed. With folder /x/case, "dir:$T/tree/a"
        // becomes "dir:/x/case/tree/a", and that folder is created with any missing parents.
        entry.replace(QStringLiteral("$T"), folder);
        if (entry.startsWith(QStringLiteral("dir:"))) {
            // QVERIFY in this void helper records the failure and returns from store() only. The
            // remaining entries are then not stored.
            QVERIFY(QDir().mkpath(entry.mid(4)));
            continue;
        }
        // Only the first '=' separates key from value, so the value part may itself contain '='
        // characters.
        const qsizetype equals = entry.indexOf(QLatin1Char('='));
        if (entry.startsWith(QStringLiteral("file:"))) {
            const QString lines
                = entry.mid(equals + 1).replace(QLatin1Char(';'), QLatin1Char('\n'));
            writeFile(Paths::programFolder() + QLatin1Char('/') + entry.mid(5, equals - 5)
                          + QStringLiteral(".pfl"),
                      (lines + QLatin1Char('\n')).toUtf8());
            continue;
        }
        // Only the first '/' ends the profile name, so values holding paths such as "$T/dest/"
        // stay whole. For "Standard/SldRatio=9", the key is "SldRatio" and the value is "9".
        const qsizetype slash = entry.indexOf(QLatin1Char('/'));
        const QString profile = entry.left(slash);
        // A profile written as "*" selects the user's scope. Any other text is passed as written,
        // so "Office" and "office" go to profileScope as two names.
        const QString scope = profile == QStringLiteral("*") ? SettingsKeys::userScope()
                                                             : SettingsKeys::profileScope(profile);
        // Every value is saved as text under the "Settings" group. The key's kind plays no part
        // here, so refused values such as "abc" reach the store unchanged.
        SettingsStore::saveValue(scope, QStringLiteral("Settings"),
                                 entry.mid(slash + 1, equals - slash - 1), entry.mid(equals + 1));
    }
    // A failed flush records a failure and skips the clearing below. After the flush, the store is
    // reset once more before either side reads it.
    QVERIFY(SettingsStore::flush());
    SettingsStore::reset();
    // The log, the recorded boxes and the three pattern lists are emptied after storing. Because
    // store() runs before each side, each side's reports and lists begin empty.
    QFile::remove(ErrorLogPath());
    MessageBoxSeam::clearShown();
    ExclusionList = {};
    DirExclusionList = {};
    InclusionList = {};
}

// Everything one side yields for a row, compared member by member in
// optionsAreThoseTheWindowGives.
struct Outcome
{
    // The whole options, for the operator== check that also covers fields describe() leaves out.
    RunOptions run;
    // Either describe() plus describeLists() lines, or the single line "refused" when no profile
    // could be used.
    QStringList options;
    // What reports() returned for this side: log lines without stamps, then the boxes shown.
    QStringList reports;
    // The current address of the CD writer that this side's recorder selected.
    QString writer;
    QStringList checks; // each check box as the window shows it, or as the run's load holds it
};

// The check boxes a run's options come from: all but the sound (the window clears it without a
// sound device) and the start with "Standard" (it chooses the profile, compared above).
QList<SettingKey> runChecks()
{
    // Only keys of kind Check are taken. The two excluded names are tested apart, as noted above.
    QList<SettingKey> checks;
    // User keys come before profile keys on both sides, so the "key=value" lines of the two sides
    // compare in the same order.
    for (const SettingKey& key : SettingsKeys::userKeys() + SettingsKeys::profileKeys())
        if (key.kind == KeyKind::Check && key.key != QStringLiteral("chkSound")
            && key.key != QStringLiteral("chkProfileStandard"))
            checks.append(key);
    // The list is rebuilt on each call, so both sides read the same keys in the same order.
    return checks;
}

} // namespace

// Each data row is stored twice and read twice: once through the window, once through StoredRuns
// without it. The two Outcomes must then match line for line.
class tst_StoredRun : public QObject
{
    Q_OBJECT

private slots:
    // Prepares the program once and gives every CdRecorder the same two disc drives.
    void initTestCase();
    // Resets profiles and the message box seam before each row.
    void init();
    // Lowers the flags a row raised, even when a failed check ended the row early.
    void cleanup();
    // Lists the stored entries, the profile switch and the folder switch for each row.
    void optionsAreThoseTheWindowGives_data();
    // Runs both sides on one row's entries and compares their Outcomes.
    void optionsAreThoseTheWindowGives();

private:
    // Adds rows built from the key tables, so that every stored key gets a case.
    void addKeyRows();

private:
    // The old way of an unattended start: the window, its load, the switches on its controls.
    Outcome window(const QString& profile, const QString& dir);
    // Reads without a window: the start profile from the store, an optional named profile, then a
    // load with its own CdRecorder under a RunLock and the same folder switch as the window.
    Outcome stored(const QString& profile, const QString& dir);
    // Folder holding the two disc images named in QUILLARO_CD_DRIVES.
    QString m_discs;
};

void tst_StoredRun::initTestCase()
{
    // If the program cannot be prepared, the whole test case stops here.
    QVERIFY(prepareProgram());
    // The discs folder is made fresh once and serves every row.
    m_discs = freshFolder(QStringLiteral("discs"));
    // Both drives are set in the environment before any recorder exists in either side. Rows
    // storing cboDevices therefore pick among the same writers in the window and in the stored
    // run.
    qputenv("QUILLARO_CD_DRIVES",
            QStringLiteral("stdio:%1/a.iso;stdio:%1/b.iso").arg(m_discs).toLocal8Bit());
}

void tst_StoredRun::init()
{
    // Profiles left by the previous row are cleared, so each row starts from its own entries.
    clearProfiles();
    // The seam is set unattended for the row, since both sides stand for an unattended start;
    // cleanup() sets it back.
    MessageBoxSeam::setUnattended(true);
    // No scripted answers and no recorded boxes carry over, so reports() sees only this row's
    // boxes.
    MessageBoxSeam::clearScript();
    MessageBoxSeam::clearShown();
}

void tst_StoredRun::cleanup()
{
    // cleanup runs after each row, even one ended by a failed QCOMPARE, so the next row starts
    // attended and with auto-run off.
    MessageBoxSeam::setUnattended(false);
    g_bAutoRun = false;
}

Outcome tst_StoredRun::window(const QString& profile, const QString& dir)
{
    // These globals are reset before the window is built, so a device, speed or auto-run flag from
    // an earlier row never reaches Form_Load.
    g_bAutoRun = false;
    g_iCdDevice = 0;
    g_iCdSpeed = 0;
    auto w = std::make_unique<frmMain_BackUp>();
    // The global points at the window before Form_Load, while the unique_ptr keeps ownership until
    // the reset below.
    g_frmMain = w.get();
    w->Form_Load();
    Outcome outcome;
    // A null profile means no switch was given. A refused switch gives the single "refused" line,
    // matching stored() when no name is found; checks and writer then stay empty.
    if (!profile.isNull() && !ApplyProfileSwitch(*w, profile)) {
        outcome.options = {QStringLiteral("refused")};
    } else {
        QString folder;
        // The backup path text is replaced only when DirSwitchFolder accepts the switch. A refused
        // or null dir leaves the loaded path as it was.
        if (!dir.isNull() && DirSwitchFolder(dir, &folder))
            w->txtPathBackUp->setText(folder);
        // Auto-run is raised only while options, writer and checks are read. It is lowered before
        // reports are collected and the window closes.
        g_bAutoRun = true;
        outcome.run = w->runOptions();
        outcome.options = describe(outcome.run) + describeLists();
        // The writer address is taken from the recorder the window built during Form_Load.
        outcome.writer = w->cdRecorder().writer().currentAddress();
        // Each check box is found by its control name, and chkValue gives the number compared with
        // the stored side's ProfileState field of the same key.
        for (const SettingKey& key : runChecks())
            outcome.checks.append(
                key.key + QLatin1Char('=')
                + QString::number(chkValue(w->findChild<QCheckBox*>(key.control))));
    }
    g_bAutoRun = false;
    // What the window reported up to the run; its close saves and may report more.
    outcome.reports = reports();
    // Closing and then resetting destroys the window before the next side runs.
    w->close();
    w.reset();
    return outcome;
}

Outcome tst_StoredRun::stored(const QString& profile, const QString& dir)
{
    // Auto-run is raised before the start profile is read and held for the whole stored path;
    // cleanup() lowers it.
    g_bAutoRun = true;
    Outcome outcome;
    // The start profile comes from the stored user settings. A named profile, such as "OFFICE", is
    // resolved by namedProfile, which also receives the start name. An empty result, as for
    // "Nowhere" or "a/b", counts as refused.
    QString name = StoredRuns::startProfile();
    if (!profile.isNull())
        name = StoredRuns::namedProfile(profile, name);
    if (name.isEmpty()) {
        outcome.options = {QStringLiteral("refused")};
    } else {
        // The recorder and the lock live only inside this block, so both are gone before reports()
        // is called below.
        CdRecorder cd;
        RunLock lock(name);
        StoredRun run = StoredRuns::load(name, cd);
        QString folder;
        if (!dir.isNull() && DirSwitchFolder(dir, &folder))
            run.options.pathBackUp = ProfileLoad::withoutTrailingSlash(folder);
        // Working files are cleared before the options are copied, so any change this makes to run
        // shows in the comparison.
        StoredRuns::clearWorkingFiles(run, lock);
        outcome.run = run.options;
        outcome.options = describe(run.options) + describeLists();
        outcome.writer = cd.writer().currentAddress();
        for (const SettingKey& key : runChecks())
            outcome.checks.append(
                key.key + QLatin1Char('=')
                + QString::number(run.state.*std::get<int ProfileState::*>(key.field)));
    }
    // Reports are read last, after the recorder and lock are destroyed, to set against the
    // window's reports taken before its close.
    outcome.reports = reports();
    return outcome;
}

void tst_StoredRun::optionsAreThoseTheWindowGives_data()
{
    // Entries use the table format described above store().
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("profile");
    QTest::addColumn<QString>("dir");
    // A null QString means the switch was not given, which differs from an empty one given on
    // purpose.
    const QString none;
    // With an empty store, both sides must agree on every default.
    QTest::newRow("nothing stored") << QStringList{} << none << none;
    // The dir switch ends in a doubled slash, testing that both sides trim the backup folder
    // alike.
    QTest::newRow("zip run with every option")
        << QStringList{QStringLiteral("Standard/txtPathBackUp=$T/dest/"),
                       QStringLiteral("Standard/txtPathTemp=$T/temp"),
                       QStringLiteral("Standard/optBuMode0=-1"),
                       QStringLiteral("Standard/optArchive1=-1"),
                       QStringLiteral("Standard/optArchive0=0"),
                       QStringLiteral("Standard/txtMaxZIPsize=250"),
                       QStringLiteral("Standard/chkMaxFiles=1"),
                       QStringLiteral("Standard/txtMaxFiles=500"),
                       QStringLiteral("Standard/SldRatio=9"),
                       QStringLiteral("Standard/chkEncrypt=1"),
                       QStringLiteral("Standard/chkRemeberPassword=1"),
                       QStringLiteral("Standard/txtEncryptPassword=K8:w secret"),
                       QStringLiteral("Standard/chkDeleteArchive=1"),
                       QStringLiteral("Standard/txtDeleteArchive=14"),
                       QStringLiteral("Standard/chkExclOldFiles=1"),
                       QStringLiteral("Standard/DTPicker1=2020-01-02"),
                       QStringLiteral("Standard/chkExclYoungFiles=1"),
                       QStringLiteral("Standard/DTPicker2=2021-03-04"),
                       QStringLiteral("Standard/chkExclYoungDayFiles=1"),
                       QStringLiteral("Standard/txtExclYoungDay=3"),
                       QStringLiteral("Standard/txtExclusions=*.iso, img"),
                       QStringLiteral("Standard/txtDirExclusions=cache;tmp"),
                       QStringLiteral("Standard/txtInclusions=*.keep"),
                       QStringLiteral("Standard/chkRunBefore=1"),
                       QStringLiteral("Standard/txtPathBefore=/bin/echo"),
                       QStringLiteral("Standard/txtCommandlineBefore=a b"),
                       QStringLiteral("Standard/optWaitBefore2=-1"),
                       QStringLiteral("Standard/txtWaitSecondsBefore=12"),
                       QStringLiteral("Standard/chkRunAfter=1"),
                       QStringLiteral("Standard/txtPathAfter=/bin/true"),
                       QStringLiteral("Standard/optWaitAfter5=-1"),
                       QStringLiteral("Standard/optWaitAfter4=0"),
                       QStringLiteral("Standard/chkShutdown=1"),
                       QStringLiteral("Standard/chkInclRegistry=1"),
                       QStringLiteral("Standard/optRegistryTXT=-1"),
                       QStringLiteral("Standard/chkAppendArchive=0"),
                       QStringLiteral("Standard/optNewOnly=0"),
                       QStringLiteral("Standard/optComplete=-1"),
                       QStringLiteral("file:Standard=$T/src/*.*;-1 ;$T/one.txt; 0 ;$T/src/*.*; 0 ")}
        << none << QStringLiteral("/run/elsewhere//");
    // A stale password stored with remembering off must be handled the same way by both readers.
    QTest::newRow("password not remembered, no filters")
        << QStringList{QStringLiteral("Standard/chkEncrypt=1"),
                       QStringLiteral("Standard/chkRemeberPassword=0"),
                       QStringLiteral("Standard/txtEncryptPassword=stale"),
                       QStringLiteral("Standard/optCompleteNoFilter=-1")}
        << none << none;
    QTest::newRow("file copy always goes to the folder")
        << QStringList{QStringLiteral("Standard/optBuMode1=-1"),
                       QStringLiteral("Standard/optBuMode0=0"),
                       QStringLiteral("Standard/chkMedia=0"),
                       QStringLiteral("Standard/chkInclSubDirStruct=0")}
        << none << none;
    // chkSyncSubDirs=2 is a check value that is neither 0 nor 1.
    QTest::newRow("sync") << QStringList{QStringLiteral("Standard/optBuMode2=-1"),
                                         QStringLiteral("Standard/txtSourceSync=$T/a/"),
                                         QStringLiteral("Standard/txtDestinySync=$T/b/"),
                                         QStringLiteral("Standard/chkSyncBothDirections=1"),
                                         QStringLiteral("Standard/chkSyncSubDirs=2")}
                          << none << none;
    // Numbers and dates in forms each reader has to accept, clamp or refuse; only agreement
    // between the sides is checked.
    QTest::newRow("odd and negative numbers")
        << QStringList{QStringLiteral("Standard/SldRatio=15"),
                       QStringLiteral("Standard/txtExclYoungDay=-7.9"),
                       QStringLiteral("Standard/txtWaitSecondsBefore=12abc"),
                       QStringLiteral("Standard/txtWaitSecondsAfter="),
                       QStringLiteral("*/txtSpareSpace=1e12"),
                       QStringLiteral("Standard/chkMaxZIPsize=abc"),
                       QStringLiteral("Standard/chkWriteLog=-1"),
                       QStringLiteral("Standard/chkSplit=1.4"),
                       QStringLiteral("Standard/optNewOnly=True"),
                       QStringLiteral("Standard/DTPicker1=soon"),
                       QStringLiteral("Standard/DTPicker2=0050-01-01"),
                       QStringLiteral("Standard/optBuMode0=0"),
                       QStringLiteral("Standard/txtMaxFiles=-5"),
                       QStringLiteral("Standard/txtMaxZIPsize=1,5")}
        << none << none;
    QTest::newRow("spare space put right, level below the range") << QStringList{
        QStringLiteral("*/txtSpareSpace=abc"), QStringLiteral("Standard/SldRatio=-3"),
        QStringLiteral("Standard/optArchive0=0")} << none << none;
    // FTP server values come from the user scope, and the FTP folder and switch from the profile.
    QTest::newRow("ftp") << QStringList{QStringLiteral("Standard/chkFTP=1"),
                                        QStringLiteral("Standard/chkMedia=0"),
                                        QStringLiteral("Standard/txtFTPdir=up/there"),
                                        QStringLiteral("*/txtFTPserver=127.0.0.1"),
                                        QStringLiteral("*/txtFTPport=2121"),
                                        QStringLiteral("*/txtFTPuser=me"),
                                        QStringLiteral("*/txtFTPpassword=pw"),
                                        QStringLiteral("*/chkProxy=1"),
                                        QStringLiteral("*/txtFTPProxy=proxy")}
                         << none << none;
    QTest::newRow("cd mode without the writer's list position") << QStringList{
        QStringLiteral("Standard/chkUseCDRecorder=1"), QStringLiteral("Standard/chkUseBurnProof=1"),
        QStringLiteral("Standard/cboDevices=1"),
        QStringLiteral("Standard/cboWriteSpeed=4")} << none << none;
    // Device 7 is beyond the two drives set in initTestCase.
    QTest::newRow("cd mode, unknown writer")
        << QStringList{QStringLiteral("Standard/chkUseCDRecorder=1"),
                       QStringLiteral("Standard/cboDevices=7")}
        << none << none;
    // Two profiles whose names differ only in case, each with its own file and one value of its
    // own.
    const QStringList offices = {QStringLiteral("file:Office=$T/office/*.*;-1 "),
                                 QStringLiteral("file:office=$T/lower/*.*;-1 "),
                                 QStringLiteral("Office/optArchive2=-1"),
                                 QStringLiteral("office/chkWriteLog=1")};
    QTest::newRow("profile named exactly") << offices << QStringLiteral("office") << none;
    QTest::newRow("profile differing in case from two")
        << offices << QStringLiteral("OFFICE") << none;
    QTest::newRow("profile differing only in case")
        << QStringList{QStringLiteral("file:Office=$T/office/*.*;-1 "),
                       QStringLiteral("Office/optArchive2=-1")}
        << QStringLiteral("OFFICE") << none;
    QTest::newRow("missing profile") << offices << QStringLiteral("Nowhere") << none;
    // The window loads its start profile first: what the named one's store cannot say counts as
    // the key's default, never as what the profile before left in the window.
    QTest::newRow("unreadable values after another profile's")
        << QStringList{QStringLiteral("Standard/optBuMode1=-1"),
                       QStringLiteral("Standard/optBuMode0=0"),
                       QStringLiteral("Standard/optArchive2=-1"),
                       QStringLiteral("Standard/SldRatio=2"),
                       QStringLiteral("Standard/DTPicker1=2020-01-02"),
                       QStringLiteral("Standard/chkWriteLog=1"),
                       QStringLiteral("Office/optBuMode1=abc"),
                       QStringLiteral("Office/optBuMode0=0"),
                       QStringLiteral("Office/optArchive2=maybe"),
                       QStringLiteral("Office/SldRatio=abc"),
                       QStringLiteral("Office/DTPicker1=soon"),
                       QStringLiteral("Office/chkWriteLog=yes"),
                       QStringLiteral("file:Office=$T/office/*.*;-1 ")}
        << QStringLiteral("Office") << none;
    // The profile name is stored with spaces around it, and the check is 2 rather than 1.
    QTest::newRow("start profile from the store")
        << QStringList{QStringLiteral("*/ProfileText= Office "),
                       QStringLiteral("*/chkProfileStandard=2"),
                       QStringLiteral("file:Office=$T/office/*.*;-1 "),
                       QStringLiteral("Office/chkWriteLog=1")}
        << none << none;
    QTest::newRow("start profile with an unusable check")
        << QStringList{QStringLiteral("*/ProfileText=Office"),
                       QStringLiteral("*/chkProfileStandard=x")}
        << none << none;
    // The named profile has stored values but no file, and is asked for in lower case.
    QTest::newRow("start profile without a file, named in another case")
        << QStringList{QStringLiteral("*/ProfileText=Night"), QStringLiteral("Night/chkWriteLog=1")}
        << QStringLiteral("night") << none;
    // A start profile name containing '/'.
    QTest::newRow("refused profile name")
        << QStringList{QStringLiteral("*/ProfileText=a/b")} << none << none;
    // $T/gone is never created. The same tree line appears twice with different flags, and the
    // hidden, "Backup_old" and "cache" folders meet the exclusion and hidden-folder settings.
    QTest::newRow("new subfolders added")
        << QStringList{QStringLiteral("dir:$T/tree/a/deep"),
                       QStringLiteral("dir:$T/tree/.hidden"),
                       QStringLiteral("dir:$T/tree/Backup_old"),
                       QStringLiteral("dir:$T/tree/cache"),
                       QStringLiteral("Standard/chkAddNewSub=1"),
                       QStringLiteral("Standard/chkHiddenFolders=0"),
                       QStringLiteral("Standard/txtDirExclusions=cache"),
                       QStringLiteral(
                           "file:Standard=** automatically add new subdirectories to $T/tree/;-1 ;"
                           "$T/tree/a/*.*; 0 ;** automatically add new subdirectories to "
                           "$T/gone/;-1 ;"
                           "** automatically add new subdirectories to $T/tree/; 0 ")}
        << none << QStringLiteral("/dest");
    QTest::newRow("new subfolders not wanted")
        << QStringList{QStringLiteral("dir:$T/tree/a"), QStringLiteral("Standard/chkAddNewSub=0"),
                       QStringLiteral(
                           "file:Standard=** automatically add new subdirectories to $T/tree/;-1 ")}
        << none << none;
    // The second source row has no flag line after it.
    QTest::newRow("profile file not read whole")
        << QStringList{QStringLiteral("file:Standard=$T/a/*.*;-1 ;$T/b/*.*")} << none << none;
    // A folder switch that is not an absolute path.
    QTest::newRow("relative folder") << QStringList{} << none << QStringLiteral("relative/folder");
    QTest::newRow("e-mail only") << QStringList{QStringLiteral("Standard/chkSendEmail=1"),
                                                QStringLiteral("Standard/chkMedia=0"),
                                                QStringLiteral("Standard/chkFTP=0")}
                                 << none << none;
    QTest::newRow("every destination") << QStringList{QStringLiteral("Standard/chkSendEmail=1"),
                                                      QStringLiteral("Standard/chkFTP=1"),
                                                      QStringLiteral("Standard/chkMedia=1"),
                                                      QStringLiteral("Standard/chkUseCDRecorder=1"),
                                                      QStringLiteral("Standard/cboDevices=1"),
                                                      QStringLiteral("Standard/cboWriteSpeed=0"),
                                                      QStringLiteral("Standard/chkUseBurnProof=1"),
                                                      QStringLiteral("Standard/chkAppendArchive=1")}
                                       << none << none;
    QTest::newRow("cd mode in a file copy")
        << QStringList{QStringLiteral("Standard/optBuMode1=-1"),
                       QStringLiteral("Standard/optBuMode0=0"),
                       QStringLiteral("Standard/chkUseCDRecorder=1")}
        << none << none;
    QTest::newRow("dates out of range")
        << QStringList{QStringLiteral("Standard/DTPicker1=1600-02-03"),
                       QStringLiteral("Standard/DTPicker2=9999-12-31"),
                       QStringLiteral("Standard/chkExclOldFiles=1"),
                       QStringLiteral("Standard/chkExclYoungFiles=2")}
        << none << none;
    // Conflicting options are stored at once, so both sides must settle on the same single choice.
    QTest::newRow("two modes and two periods stored")
        << QStringList{QStringLiteral("Standard/optBuMode1=-1"),
                       QStringLiteral("Standard/optBuMode2=-1"),
                       QStringLiteral("Standard/optArchive1=-1"),
                       QStringLiteral("Standard/optArchive2=-1"),
                       QStringLiteral("Standard/optWaitBefore0=-1"),
                       QStringLiteral("Standard/optWaitAfter3=True"),
                       QStringLiteral("Standard/optRegistryREG=0"),
                       QStringLiteral("Standard/optRegistryTXT=0")}
        << none << none;
    // The profile file ends part-way through a path, with no flag line after "$T/c".
    QTest::newRow("profile file cut inside a path, new subfolders added") << QStringList{
        QStringLiteral("dir:$T/tree/a"), QStringLiteral("Standard/chkAddNewSub=1"),
        QStringLiteral(
            "file:Standard=** automatically add new subdirectories to $T/tree/;-1 ;$T/b/*.*;-1 ;"
            "$T/c")} << none << QStringLiteral("/dest");
    // A hidden folder with a subfolder is added beside a listed unselected row for the same tree.
    QTest::newRow("hidden subfolders added")
        << QStringList{QStringLiteral("dir:$T/tree/.hidden/x"), QStringLiteral("dir:$T/tree/b"),
                       QStringLiteral("Standard/chkAddNewSub=1"),
                       QStringLiteral("Standard/chkHiddenFolders=1"),
                       QStringLiteral("file:Standard=$T/tree/b/*.*; 0 ;** automatically add new "
                                      "subdirectories to $T/tree/;-1 ")}
        << none << none;
    // Rows generated from the key tables follow the hand-written ones.
    addKeyRows();
}

// Each stored key alone at a value its kind takes and at one it refuses, and each number box
// at the numbers it puts right or refuses.
void tst_StoredRun::addKeyRows()
{
    const QString none;
    const auto scoped = [](const SettingKey& key, bool user) -> QString {
        return (user ? QStringLiteral("*/") : QStringLiteral("Standard/")) + key.key
               + QLatin1Char('=');
    };
    // Profile keys get their rows first, then user keys.
    for (bool user : {false, true}) {
        for (const SettingKey& key :
             user ? SettingsKeys::userKeys() : SettingsKeys::profileKeys()) {
            // ProfileText names the start profile, rows of their own above. A refused chkSound is
            // reported before the window lists its files, naming what an earlier load of the same
            // window listed last, which a run that loads once never has.
            if (key.key == QStringLiteral("ProfileText") || key.key == QStringLiteral("chkSound"))
                continue;
            // Date keys get an ISO date, options -1 and texts 17. Every other kind, including
            // checks, sliders and list positions, gets 2.
            const QString good = key.kind == KeyKind::Date     ? QStringLiteral("2019-05-06")
                                 : key.kind == KeyKind::Option ? QStringLiteral("-1")
                                 : key.kind == KeyKind::Text   ? QStringLiteral("17")
                                                               : QStringLiteral("2");
            const QByteArray name = key.key.toUtf8();
            // Row names come from the key, such as "SldRatio stored" and "SldRatio refused".
            QTest::newRow(QByteArray(name + " stored").constData())
                << QStringList{scoped(key, user) + good} << none << none;
            QTest::newRow(QByteArray(name + " refused").constData())
                << QStringList{scoped(key, user) + QStringLiteral("abc")} << none << none;
            // 40000 is tried only for the three kinds that hold a bounded number.
            if (key.kind == KeyKind::Check || key.kind == KeyKind::Slider
                || key.kind == KeyKind::ListPosition)
                QTest::newRow(QByteArray(name + " out of range").constData())
                    << QStringList{scoped(key, user) + QStringLiteral("40000")} << none << none;
        }
    }
    // Every check box at once at a value that is neither 0 nor 1: each takes its safe side,
    // shown in the window as the run takes it, and each is named alike.
    for (const char* odd : {"2", "-1", "true", "yes", "", "garbage", "1.4"}) {
        // One row per odd value, each storing every check key except chkSound, ProfileStandard
        // included.
        QStringList entries;
        for (bool user : {false, true})
            for (const SettingKey& key :
                 user ? SettingsKeys::userKeys() : SettingsKeys::profileKeys())
                if (key.kind == KeyKind::Check && key.key != QStringLiteral("chkSound"))
                    entries.append(scoped(key, user) + QString::fromLatin1(odd));
        // A password is stored as well, so the password line has a value to keep or drop.
        entries.append(QStringLiteral("Standard/txtEncryptPassword=secret"));
        // The value is put into the row name, as in 'every check box at "1.4"'; the empty value
        // gives 'every check box at ""'.
        QTest::addRow("every check box at \"%s\"", odd) << entries << none << none;
    }
    // Number boxes left open after '=' so that each value below can be appended.
    const QStringList boxes = {QStringLiteral("Standard/txtMaxZIPsize="),
                               QStringLiteral("Standard/txtMaxFiles="),
                               QStringLiteral("Standard/txtDeleteArchive="),
                               QStringLiteral("*/txtSpareSpace="),
                               QStringLiteral("Standard/txtExclYoungDay="),
                               QStringLiteral("Standard/txtWaitSecondsBefore="),
                               QStringLiteral("Standard/txtWaitSecondsAfter=")};
    // Seven boxes times seven values make 49 rows, each named by its entry, such as
    // "Standard/txtMaxFiles=0x10".
    for (const QString& box : boxes)
        for (const char* value : {"-7.9", "1e12", "4294967296", " 12 ", "0x10", "3,5", "0.2"})
            QTest::newRow(QByteArray(box.toUtf8() + value).constData())
                << QStringList{box + QString::fromLatin1(value)} << none << none;
}

void tst_StoredRun::optionsAreThoseTheWindowGives()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, profile);
    QFETCH(QString, dir);
    // Each row gets a fresh folder, which stands in for "$T" in its entries.
    const QString folder = freshFolder(QStringLiteral("case"));
    store(entries, folder);
    // The window side runs first, on the freshly stored entries.
    const Outcome before = window(profile, dir);
    // Profiles are cleared and the entries stored again, so the stored side starts from the same
    // files and values, not from what the window's load and close left behind.
    clearProfiles();
    store(entries, folder);
    const Outcome now = stored(profile, dir);
    // Options are compared first, so a mismatch is reported by the named line where it occurs.
    QCOMPARE(now.options, before.options);
    QCOMPARE(now.reports, before.reports);
    QCOMPARE(now.writer, before.writer);
    QCOMPARE(now.checks, before.checks); // the window shows what the run reads
    QVERIFY(now.run == before.run); // also the fields the lines above do not name
}

// QTEST_MAIN supplies main. The moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(tst_StoredRun)
#include "tst_StoredRun.moc"

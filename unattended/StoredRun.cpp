#include "StoredRun.h"

#include "CdRecorder.h"
#include "Globals.h"
#include "MessageBox.h"
#include "ProfileLoad.h"
#include "ProfileState.h"
#include "QEV_ErrorLog.h"
#include "RunState.h"
#include "Switches.h"

namespace {

// The names the profile box lists: "Standard", then those of the profile files. The last file
// listed goes to *lastFile.
QStringList listedNames(QString* lastFile = nullptr)
{
    QStringList names{QStringLiteral("Standard")};
    for (const QString& file : ProfileLoad::profileFiles()) {
        if (lastFile)
            *lastFile = file;
        const QString name = ProfileLoad::listName(file);
        if (!name.isEmpty() && !names.contains(name))
            names.append(name);
    }
    return names;
}

// The window's load lists the language files and then the profile files; its reports name the
// last file listed and the number of profiles in the list.
ProfileStates::LoadReports listedProfiles()
{
    ProfileStates::LoadReports listed{ProfileLoad::lastLanguageFile(), 0};
    listed.profileCount = int(listedNames(&listed.lastListed).size());
    return listed;
}

// Choosing a writer offers its speeds and takes the first; the profile's speed follows.
int chooseDevice(CdRecorder& cd, int index)
{
    if (!cd.selectDevice(index) && cd.busy())
        return 0;
    const QList<int> factors = cd.writeSpeeds();
    if (!factors.isEmpty())
        cd.writer().setWriteSpeed(factors.first());
    return qMax(1, int(factors.size()));
}

void chooseSpeed(CdRecorder& cd, int index)
{
    const QList<int> factors = cd.writeSpeeds();
    if (index < factors.size())
        cd.writer().setWriteSpeed(factors.at(index));
}

// CD mode stays on only where a writer is there; the profile's writer and speed are chosen.
void chooseWriter(ProfileState& s, CdRecorder& cd)
{
    if (s.chkUseCDRecorder != 1) {
        s.chkUseCDRecorder = 0;
        return;
    }
    const int devices = cd.busy() ? 0 : int(cd.deviceEntries(false).size());
    if (devices == 0) {
        MsgBox(cd.noWriterText(), MsgButtons::Ok, MsgIcon::Information, AppName);
        s.chkUseCDRecorder = 0;
        return;
    }
    int speeds = chooseDevice(cd, 0);
    if (CdRecorder::savedPositionInList(s.cboDevices, devices, QStringLiteral("cboDevices")))
        speeds = chooseDevice(cd, s.cboDevices);
    if (CdRecorder::savedPositionInList(s.cboWriteSpeed, speeds, QStringLiteral("cboWriteSpeed")))
        chooseSpeed(cd, s.cboWriteSpeed);
    s.chkAppendArchive = 0;
}

} // namespace

namespace StoredRuns {

QString startProfile()
{
    int standard = -1;
    QString refused;
    const QString profile = ProfileLoad::startProfile(&standard, &refused);
    if (!refused.isEmpty())
        ReportError(FormularLabel("Form_Load", "frmMain_BackUp"), ErrNo::TypeMismatch, refused);
    return profile.trimmed();
}

QString namedProfile(const QString& wanted, const QString& start)
{
    QStringList names = listedNames();
    // The start profile may have no file yet; it is there all the same.
    if (!names.contains(start))
        names.append(start);
    const int match = MatchProfile(names, wanted);
    return match < 0 ? QString() : names.at(match);
}

StoredRun load(const QString& profile, CdRecorder& cd)
{
    ProfileState state;
    // The sound is the window's first option, read before it lists anything.
    ProfileStates::loadUserKey(state, QStringLiteral("chkSound"), {});
    ProfileStates::load(state, profile, listedProfiles());
    chooseWriter(state, cd);
    StoredRun run;
    run.options = RunOptionsOf(state);
    run.sound = state.chkSound == 1;
    run.state = std::move(state);
    return run;
}

void clearWorkingFiles(const StoredRun& run, RunLock& lock)
{
    ClearWorkingFilesAtLoad(run.options.pathTemp, run.options.pathBackUp, run.options.profile,
                            lock);
}

} // namespace StoredRuns

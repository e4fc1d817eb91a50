#pragma once

#include <QString>

#include "ProfileState.h"
#include "RunOptions.h"

class CdRecorder;
class RunLock;

// A profile loaded for a run without the window (ProfileStates::load), with the writer it
// chose on the recorder.
struct StoredRun
{
    ProfileState state; // the profile as loaded, with the writer's choices
    RunOptions options;
    bool sound = false; // chkSound as the load leaves it
};

namespace StoredRuns {

// The profile a start without "/profile:" runs, trimmed as the load trims it.
[[nodiscard]] QString startProfile();
// The profile "/profile:" picks (MatchProfile over "Standard", the profile files and the start
// profile); empty when none matches.
[[nodiscard]] QString namedProfile(const QString& wanted, const QString& start);

// Loads the profile as the window's load does, with its reports and the pattern lists. The
// writer of a profile in CD mode is chosen on cd; without one CD mode is off.
[[nodiscard]] StoredRun load(const QString& profile, CdRecorder& cd);
// The load's clean-up of the profile's working files, judged against the folders the run will
// use (its destination as /dir: set it); takes the run's lock when it is free and keeps it for
// the run.
void clearWorkingFiles(const StoredRun& run, RunLock& lock);

} // namespace StoredRuns

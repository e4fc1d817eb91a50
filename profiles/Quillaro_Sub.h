#pragma once

#include <QString>

#include "FileAttributes.h"
#include "ProfileState.h"
#include "RunState.h"

class frmMain_BackUp;

// Moving a profile between the main window's controls and its stores: the settings store,
// the profile selection file, the profile list, the statistics and the pattern lists.

// Writes every option of the loaded profile (the window's loadedProfile, never a name merely
// typed into the box) and of the user. Refused while a load runs. False when something could
// not be stored (each failure is in the error log); failure then gets the first, naming the
// file and its cause.
bool Save_Settings(QString* failure = nullptr);
// The same under that name, which becomes the loaded profile: the save the user names.
bool saveSettingsAs(const QString& profile, QString* failure = nullptr);
// Loads the profile named by the profile box, and the user's own options, into the window;
// it becomes the loaded profile. A call while a load runs is carried out after that load,
// never inside it.
void Load_Settings();
[[nodiscard]] bool isLoadingSettings();
// Whether the window shows its profile as it was last loaded or saved: what a run without the
// window would read of it.
[[nodiscard]] bool profileShownIsStored(const frmMain_BackUp& window);

// The profile as the window's controls hold it, with what its load found that no control
// shows (a profile file read part-way): what a run of it reads, and where a load of another
// profile starts from. The source rows are read when asked for.
[[nodiscard]] ProfileState profileStateOf(const frmMain_BackUp& window, bool withSources = true);

// The source list into the profile's selection file; false when it was not written (failure
// names the file and why).
bool saveProfile(const QString& ProfileName, QString* failure = nullptr);
// True when the last load of that profile's file stopped part-way; until an explicit save or
// an edit of the source list no automatic save rewrites the file.
[[nodiscard]] bool profileLoadFailed(const QString& ProfileName);
// The user changed the source list: it is the profile's list now, saved at the next save even
// where the profile's file could not be read whole.
void sourceListEdited();

// Adds the name to the profile list unless it is blank or among the first Count entries.
void add_profile(const QString& ProfileName, int Count);
// Empties the source list and the profile box's text, before a new profile is set up.
void cmdClearProfile_Click();

void load_statistics();
// Folds the run just finished into the stored statistics.
void save_statistics();
// Stores the statistics labels as they stand (the panel's reset).
void store_statistics();

void load_backup_exclusions();
void load_backup_DirExclusions();
void load_backup_inclusions();

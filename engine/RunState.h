#pragma once

#include "FileAttributes.h"

#include <functional>

#include <QSet>
#include <QString>
#include <QStringList>

#include "PrivateFile.h"
#include "RunOptions.h"

// The figures and the outcome of one run, shared by its passes.
struct RunTally
{
    double copiedBytes = 0;
    double compressedBytes = 0;
    int totalFiles = 0;
    int filesHandled = 0; // files added, skipped or split: a run with none processed nothing
    int leftOut = 0;      // files or sources it was asked to take and did not
    int sourcesFound = 0; // selected source rows that were there to be read
    // Files the profile's filters left out on purpose: told at the end, no problem.
    int filteredByPattern = 0;
    int filteredByDate = 0;
    RunOutcome outcome = RunOutcome::Completed;
    // The user refused a new medium: the program ends without finishing the run.
    bool programEnds = false;
    // A part could not be delivered: its working files stay in the temp folder.
    bool keepWorkingFiles = false;
    // The destination's drive went away, or the temp folder cannot hold a working file: the run
    // writes nothing more and fails.
    bool writesNoMore = false;
    // Working names passed over in the temp folder as another user's or a link's, in all.
    int namesPassed = 0;

    // A worse outcome replaces a better one, never the other way round.
    void worsen(RunOutcome to)
    {
        if (static_cast<int>(to) > static_cast<int>(outcome))
            outcome = to;
    }
};

class CdRecorder;
class RunHost;
class RunLock;
struct MediaOptions;

// What makes a destination too small: the bytes the run needs there, or the rule that a medium
// with less than a fifth of the maximum archive size free is changed before a ZIP run.
enum class MediumFigure { Needed, FifthOfMaximum };

// Asks for a new medium for the destination where, which has free bytes, less than the figure
// (both named in the question when known). True when the user put one in and the destination
// can be used; false when it cannot, or when the user refused: that is logged and shown on the
// status line before the last box names it, the run's working files go and the program ends
// (tally.programEnds).
[[nodiscard]] bool Insert_new_media(RunHost& host, RunTally& tally, const QString& where = {},
                                    double free = -1, double figure = -1,
                                    MediumFigure kind = MediumFigure::Needed);

// Shows the medium animation and asks for a new medium; false only when the program is to end.
[[nodiscard]] bool AskForNewMedium(RunHost& host, RunTally& tally, const QString& where = {},
                                   double free = -1, double figure = -1,
                                   MediumFigure kind = MediumFigure::Needed);

// The key the archives are encrypted with.
[[nodiscard]] QString ArchiveKey(const QString& password);

// Whole number of a typed text, its leading number as the option boxes read it (0 when none);
// halves go to the even neighbour.
[[nodiscard]] int LeadingWholeNumber(const QString& text);

// The one reading of a number box a run uses: a number of zero or more, blanks around it
// allowed. False for an empty, non-numeric or negative text.
[[nodiscard]] bool ReadNumberBox(const QString& text, double* value);

// Clears the archive attribute of files whose backup was delivered; when any stays set (named in
// the error log), the run completed with problems.
void ClearArchiveAttributes(RunHost& host, RunTally& tally, const QStringList& paths);

// Names in the error log something the run was asked to take and left out, and marks the
// run as completed with problems.
void NoteLeftOut(RunTally& tally, const QString& label, int number, const QString& what, const QString& why);

// Names in the error log a file that changed while it was read (and again when it was read once
// more, or split into pieces): what the backup holds of it is what was read, and what says what
// changed. The run completed with problems.
void NoteChangedWhileRead(RunTally& tally, const QString& label, const QString& file,
                          const QString& what);

// Deletes the working files a run of the profile leaves in its temp folder (its parts, logs and
// archives it did not finish writing), and nothing else: never another profile's, nor a file of
// the user that merely holds "_BackUp_".
void DeleteWorkingFiles(const QString& tempFolder, const QString& profile);
void DeleteWorkingFiles(const RunOptions& options);
// Names in the error log a working name in the temp folder that another user's file or a link
// holds: the run leaves it as it is and takes another name, so the run has no problem by it.
void ReportNameTaken(const QString& label, const QString& name);
// Enough for what a planted name or two may cost, few enough that planted names end the run.
constexpr int kNamesPassedAtMost = 100;
// Counts a working name held by another user's file or a link and names it in the error log;
// false, with the last line saying so, once the run has passed over kNamesPassedAtMost in all.
[[nodiscard]] bool PassOverName(RunTally& tally, const QString& label, const QString& name);
// Makes a working file or folder with make at nameOf(0), or, while another user's file or a link
// holds the name (each passed over as above), at nameOf(1), nameOf(2), ... Gives the name made;
// empty when make failed for another reason (reported with its cause) or no name was free.
[[nodiscard]] QString
MakeAtFreeName(RunTally& tally, const QString& label, const std::function<QString(int)>& nameOf,
               const std::function<PrivateFile::Opened(const QString&)>& make);
// Takes the profile's run lock (RunLock::tryAcquire); what stood at the lock's path instead of a
// lock file is named in the error log.
[[nodiscard]] bool TakeRunLock(RunLock& lock, int waitMs = 0);
// Names in the error log why a run of the profile does not begin once TakeRunLock gave up:
// its lock cannot be taken at all (the lock folder and the system's reason), or another live
// run holds it. Gives the text.
QString ReportRunLockRefusal(const RunLock& lock, const QString& profile);
// The clean-up a load of the profile does, with the folders the run will use: only the archives
// of the profile that a run left unfinished go, never a finished part or log, and not while a
// run of it is using them, nor where the destination could lie (logged).
void ClearWorkingFilesAtLoad(const QString& tempFolder, const QString& destination, const QString& profile);
// The same with the profile's lock of the run that follows the load: taken here when it is
// free, and kept, so that no other run comes between the clean-up and the run.
void ClearWorkingFilesAtLoad(const QString& tempFolder, const QString& destination, const QString& profile,
                             RunLock& lock);

// Lets pending window messages be processed once they have waited long enough: often enough
// that the window answers within a tenth of a second, seldom enough that painting it per file
// costs little beside the backup.
void PumpEvents();

// Puts a line at the top of the news box, which keeps its first 2000 characters.
void PrependNews(RunHost& host, const QString& line);

// The destination options of a run, as the free-space measurements take them.
[[nodiscard]] MediaOptions MediaOptionsOf(const RunOptions& options);
// The same with the CD writer a run writes its disc with.
[[nodiscard]] MediaOptions MediaOptionsOf(const RunOptions& options, CdRecorder& cd);

// The attribute bits of the file or folder; -1 when it does not exist, 0 when it cannot be
// queried (reported). The stat the bits came from goes to *stat when one is given.
[[nodiscard]] qint32 GetAttributes(const QString& Path, FileAttributes::FileStat* stat = nullptr);

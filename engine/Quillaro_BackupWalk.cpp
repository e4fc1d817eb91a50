// The walk of a backup run over its source rows: each row's listing, the files picked ahead of
// their turns (filters, attributes) and told to the read-ahead, each file packed or copied, the
// progress of the run's bytes, and the stop between two files.

#include "Quillaro_BackupRun.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "Events.h"
#include "FilterList.h"
#include "Globals.h"
#include "QEV_ErrorLog.h"
#include "QEV_File_Dir.h"
#include "Quillaro_CopyPass.h"
#include "Quillaro_FileSelect.h"
#include "Quillaro_ZipPass.h"
#include "RunHost.h"
#include "WalkPlan.h"
#include "ZipReadAhead.h"

namespace {

// Pipes, sockets and device nodes hold no content to back up; opening one could block or
// read for ever. They are passed over as tar and rsync pass them over.
bool isSpecialFile(quint32 mode)
{
    return S_ISFIFO(mode) || S_ISSOCK(mode) || S_ISCHR(mode) || S_ISBLK(mode);
}

// Rows whose source the walk reads: ticked, and not marked off with "**".
bool walked(const SourceRow& row)
{
    return row.selected && !row.text.startsWith(QStringLiteral("**"));
}

// How many files of a folder are decided ahead of the one being added.
constexpr int kPickAhead = 256;

// A folder's pattern too short to list: the row's own listing names it at its turn, so that
// it is named once.
bool tooShortToList(const QString& entry)
{
    return entry.endsWith(QLatin1Char('*')) && entry.size() < 3;
}

} // namespace

BackupRun::Next BackupRun::walk()
{
    m_plan = std::make_unique<WalkPlan>(m_options);
    measureRun();
    for (m_entryIndex = 0; m_entryIndex < m_options.sources.size(); ++m_entryIndex) {
        const Next checked = mediumCheck();
        if (checked != Next::Work)
            return checked;
        const SourceRow& row = m_options.sources.at(m_entryIndex);
        if (reads(m_entryIndex)) {
            m_progress.beginRow(m_rowBytes.at(size_t(m_entryIndex)));
            processEntry(row.text);
        } else if (walked(row) && m_plan->row(m_entryIndex) == WalkPlan::Row::OwnOutput)
            passOverOwn(m_plan->place(m_entryIndex));
        showElapsed();
        DoEvents();
        DoEvents();
        if (stopAsked())
            break;
    }
    if (m_tally.programEnds)
        return Next::FinalCleanUp;
    if (m_tally.writesNoMore)
        return Next::AfterStep;
    if (g_bCancelBackUp) {
        m_tally.worsen(RunOutcome::Cancelled);
        return Next::AfterStep;
    }
    return Next::Work;
}

// The bytes of the rows the walk reads, looked at before it, so that the bars tell how much of
// the run's data is done; inside a large file too. A run nobody watches is not measured.
void BackupRun::measureRun()
{
    m_rowBytes.assign(size_t(m_options.sources.size()), 0);
    qint64 total = 0;
    const bool watched = m_host.isWatched();
    for (qsizetype i = 0; watched && i < m_options.sources.size() && !g_bCancelBackUp; ++i) {
        if (reads(i))
            m_rowBytes[size_t(i)] = measureRow(m_options.sources.at(i).text);
        total += m_rowBytes[size_t(i)];
    }
    m_progress.beginRun(total);
    if (!watched)
        return;
    const auto reading = [this](qint64 bytes) { m_progress.reading(bytes); };
    if (m_zip)
        m_zip->watchReading(reading);
    if (m_copy)
        m_copy->watchCopying(reading);
}

// The bytes of the files the row names, as their turns will find them.
qint64 BackupRun::measureRow(const QString& entry) const
{
    if (!whyNotThere(entry).isEmpty() || tooShortToList(entry))
        return 0;
    const QStringList files = entry.endsWith(QLatin1Char('*')) ? listRow(entry).files
                                                               : QStringList{entry};
    qint64 bytes = 0;
    for (const QString& file : files) {
        struct stat st
        {
        };
        if (!file.isEmpty() && ::stat(QFile::encodeName(file).constData(), &st) == 0
            && S_ISREG(st.st_mode))
            bytes += st.st_size;
        KeepAnswering();
    }
    return bytes;
}

void BackupRun::leaveOut(const QString& what, const QString& why)
{
    NoteLeftOut(m_tally, FormularLabel("cmdBackUpNow", "frmMain_BackUp"), ErrNo::FileNotFound, what,
                why);
}

// Why the row's file or folder is not there to be read; empty when it is.
QString BackupRun::whyNotThere(const QString& entry)
{
    if (!entry.endsWith(QLatin1Char('*')))
        return FileExists(entry) ? QString() : QStringLiteral("the source file does not exist");
    const QFileInfo folder(entry.left(entry.lastIndexOf(QLatin1Char('/')) + 1));
    if (!folder.isDir())
        return QStringLiteral("the source folder does not exist");
    if (!folder.isReadable() || !folder.isExecutable())
        return QStringLiteral("the source folder cannot be listed");
    return {};
}

// False, with the source named in the error log, when the row's file or folder is not there
// to be read.
bool BackupRun::sourceThere(const QString& entry)
{
    const QString why = whyNotThere(entry);
    if (why.isEmpty())
        return true;
    leaveOut(entry, why);
    return false;
}

// Whether the walk reads the row: ticked, not marked off, and naming a source no other row
// names, outside the run's own output.
bool BackupRun::reads(qsizetype index) const
{
    return walked(m_options.sources.at(index)) && m_plan->row(index) == WalkPlan::Row::Walk;
}

// The run's own output is passed over, named once for each place it lies in.
void BackupRun::passOverOwn(const QString& place)
{
    if (place.isEmpty() || m_ownNamed.contains(place))
        return;
    m_ownNamed.insert(place);
    leaveOut(place, WalkPlan::ownPlaceReason());
}

// The folder row's files as Find_Files lists them; where the folder can hold the run's own
// output beside the user's files, that output is taken out.
BackupRun::RowListing BackupRun::listRow(const QString& entry) const
{
    RowListing listing;
    listing.files = FolderFiles(entry, &listing.undecodable, &listing.undecodableFolders);
    const QString folder = entry.left(entry.lastIndexOf(QLatin1Char('/')) + 1);
    const QString place = m_plan->mixedPlace(folder);
    if (place.isEmpty())
        return listing;
    QStringList files;
    for (const QString& file : std::as_const(listing.files)) {
        if (file.isEmpty() || !m_plan->ownName(file.mid(folder.size())))
            files.append(file);
        else
            listing.ownPlace = place;
    }
    // The spare slot stays last; a folder with nothing left holds two empty slots.
    if (files.size() < 2 && !listing.ownPlace.isEmpty())
        files = {QString(), QString()};
    listing.files = std::move(files);
    return listing;
}

// Subfolders that can be no row of the list are named where the user asked for subfolders.
void BackupRun::noteUnlistedFolders(const QString& entry, const QStringList& folders)
{
    const QString folder = entry.left(entry.lastIndexOf(QLatin1Char('/')) + 1);
    if (folders.isEmpty() || !m_plan->subfoldersAsked(folder))
        return;
    for (const QString& path : folders) {
        const bool hidden = sParseFile(path).startsWith(QLatin1Char('.'));
        if ((hidden && !m_options.hiddenFiles) || File_DirExcluded(path + QLatin1Char('/')))
            continue;
        leaveOut(path + QLatin1Char('/'), QStringLiteral("the folder name is not valid UTF-8"));
    }
}

// The row's listing: the one made ahead when it is this row's, else made now.
BackupRun::RowListing BackupRun::listingFor(const QString& entry, RowListing ahead) const
{
    return ahead.row == m_entryIndex ? ahead : listRow(entry);
}

// Lists the next row ahead when it is a folder that can be listed, and picks its first files;
// the reports of its listing wait for its turn.
void BackupRun::listNextRow()
{
    if (!m_zip || ZipReadAhead::coresToUse() < 2)
        return;
    qsizetype next = m_entryIndex + 1;
    while (next < m_options.sources.size() && !reads(next))
        ++next;
    if (next >= m_options.sources.size())
        return;
    const QString& entry = m_options.sources.at(next).text;
    if (!entry.endsWith(QLatin1Char('*')) || tooShortToList(entry) || !whyNotThere(entry).isEmpty())
        return;
    m_nextRow = listRow(entry);
    m_nextRow.row = next;
    pickAhead(m_nextRow, pickCount(m_nextRow.files), true);
}

// A row's turn: its listing, the reports of what the listing passed over, and its files.
void BackupRun::processEntry(const QString& entry)
{
    RowListing ahead = std::exchange(m_nextRow, {});
    if (!sourceThere(entry)) {
        dropReadAhead(ahead);
        return;
    }
    ++m_tally.sourcesFound;
    if (!entry.endsWith(QLatin1Char('*'))) {
        processFile(entry);
        return;
    }
    m_row = listingFor(entry, std::move(ahead));
    reportListing(entry, m_row);
    takeRow(m_row);
}

// What was read ahead for a row whose source is gone is not wanted.
void BackupRun::dropReadAhead(const RowListing& ahead)
{
    if (ahead.row == m_entryIndex && !ahead.picks.empty())
        (void)m_zip->expect({}, false);
}

// The listing passes over names that are not valid UTF-8 and the run's own output: they are
// named, not lost silently.
void BackupRun::reportListing(const QString& entry, const RowListing& listing)
{
    for (const QString& name : listing.undecodable)
        leaveOut(name, QStringLiteral("the file name is not valid UTF-8"));
    noteUnlistedFolders(entry, listing.undecodableFolders);
    passOverOwn(listing.ownPlace);
}

// Each file in turn: picked ahead, packed or copied, counted; the walk may stop after it.
void BackupRun::takeRow(RowListing& row)
{
    const int count = pickCount(row.files);
    row.picks.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        keepPickedAhead(row, i);
        const FilePick& picked = row.picks[size_t(i)];
        const bool handled = take(row.files.value(i), picked);
        m_progress.fileDone(picked.stat.size);
        if (handled && fileTurnEnds())
            return;
    }
}

// The files are picked, and told to the read-ahead, half a batch ahead of the one taken; once
// the row is picked to its end, the next row is listed, so that the read-ahead goes on into it.
void BackupRun::keepPickedAhead(RowListing& row, int index)
{
    if (row.nextListed || index + kPickAhead / 2 < int(row.picks.size()))
        return;
    const int count = pickCount(row.files);
    if (int(row.picks.size()) < count)
        pickAhead(row, count, !row.picks.empty());
    row.nextListed = int(row.picks.size()) == count;
    if (row.nextListed)
        listNextRow();
}

// After a file that was not passed over: the time, the window's events, and whether to stop.
bool BackupRun::fileTurnEnds()
{
    showElapsed();
    PumpEvents();
    return stopAsked();
}

bool BackupRun::stopAsked() const
{
    return g_bCancelBackUp || m_tally.programEnds || m_tally.writesNoMore;
}

BackupRun::FilePick BackupRun::pick(const QString& file)
{
    FilePick choice;
    const int attributes = m_host.fileAttributes(file, &choice.stat);
    // A file whose attributes cannot be read is offered all the same: the pass names why.
    choice.passedOver = attributes >= 0
                        && (((attributes & int(FileAttributes::Hidden | FileAttributes::System))
                             && !m_options.hiddenFiles)
                            || isSpecialFile(choice.stat.mode));
    // A file gone since the listing counts as changed, so that even a run of new files only
    // names it as left out instead of passing it over as unchanged.
    choice.archiveBit = attributes < 0 || (attributes & int(FileAttributes::Archive));
    choice.filtered = !choice.passedOver
                      && File_Filter(file, m_options.filters, &choice.stat, &choice.filter);
    choice.partsFinished = m_zip ? m_zip->partsFinished() : 0;
    return choice;
}

// Decides the next files of the row and tells the archive which of them it will be given; each
// of those keeps the handle by which the archive takes what was read of it ahead.
void BackupRun::pickAhead(RowListing& row, int count, bool more)
{
    const int from = int(row.picks.size());
    const int to = qMin(count, from + kPickAhead);
    QStringList added;
    std::vector<size_t> addedAt;
    for (int i = from; i < to; ++i) {
        const QString file = row.files.value(i);
        row.picks.push_back(pick(file));
        if (goesToArchive(file, row.picks.back())) {
            added.append(file);
            addedAt.push_back(size_t(i));
        }
    }
    if (!m_zip)
        return;
    const std::vector<ZipAhead> handles = m_zip->expect(added, more);
    for (size_t k = 0; k < addedAt.size(); ++k)
        row.picks[addedAt[k]].ahead = handles[k];
}

// A part finished since the pick may have cleared the file's archive attribute: a folder
// listed twice would otherwise add the file to a second part.
bool BackupRun::pickedBeforePart(const FilePick& choice) const
{
    return m_zip && choice.partsFinished != m_zip->partsFinished();
}

// False when the file was passed over as hidden or system.
bool BackupRun::take(const QString& file, const FilePick& picked)
{
    m_currentFile = file;
    FilePick choice = picked;
    if (pickedBeforePart(picked)) {
        choice = pick(file);
        choice.ahead = picked.ahead;
    }
    if (choice.passedOver)
        return false;
    if (choice.filtered) {
        countFiltered(choice.filter);
        return true;
    }
    if (m_zip)
        (void)m_zip->Zip_Now(file, choice.archiveBit, &choice.stat, choice.ahead);
    else
        m_copy->Copy_Now(file, choice.archiveBit, &choice.stat);
    return true;
}

// A file left out on purpose is counted once, at its turn, by the filter that left it out; an
// empty slot of a listing is no file.
void BackupRun::countFiltered(FilterReason reason)
{
    if (reason == FilterReason::Pattern)
        ++m_tally.filteredByPattern;
    else if (reason == FilterReason::Date)
        ++m_tally.filteredByDate;
}

bool BackupRun::goesToArchive(const QString& file, const FilePick& choice) const
{
    return m_zip && !choice.passedOver && !choice.filtered
           && m_zip->willAdd(file, choice.archiveBit);
}

// A file of a row of its own is read ahead too, so that a large one is compressed on every core.
void BackupRun::processFile(const QString& file)
{
    FilePick choice = pick(file);
    if (goesToArchive(file, choice))
        choice.ahead = m_zip->expect({file}, false).front();
    take(file, choice);
    m_progress.fileDone(choice.stat.size);
}

#pragma once

#include <memory>
#include <vector>

#include <QSet>
#include <QString>

#include "FileAttributes.h"
#include "Quillaro_FileSelect.h"
#include "RunOptions.h"
#include "RunProgress.h"
#include "RunState.h"
#include "ZipAhead.h"

class RunHost;
class CopyPass;
class DeliveryStage;
class ZipPass;
class WalkPlan;

// One backup run of a profile, from the locking of the window to its end: preparation, the
// programs before and after, the source walk of a "ZIP archive" run and the end of the run.
class BackupRun
{
    Q_DISABLE_COPY(BackupRun)
public:
    BackupRun(const RunOptions& options, RunHost& host);
    ~BackupRun();

    // Carries the run out. An unattended run (g_bAutoRun) ends through host.exitProgram().
    RunOutcome cmdBackUpNow();

    // Why the folders of a run cannot be used, or empty when they can: the temp folder must
    // be set and must not be the destination itself (links resolved).
    [[nodiscard]] static QString refuseFolders(const QString& temp, const QString& destination);

private:
    enum class Next { Work, AfterStep, FinalCleanUp };

    Next prepare();
    Next refuseUnavailable();
    [[nodiscard]] QString badNumberBox() const;
    bool startProgram(const RunProgram& program, QString* failure);
    Next runBefore();
    Next syncFolders();
    [[nodiscard]] QString refuseSyncFolders() const;
    Next prepareArchive();
    [[nodiscard]] double tempBytesNeeded(double maxPartBytes) const;
    Next prepareDelivery();
    void endProgram();
    Next openArchive();
    Next prepareCopy();
    Next walk();
    void measureRun();
    [[nodiscard]] qint64 measureRow(const QString& entry) const;
    Next mediumCheck();
    void leaveOut(const QString& what, const QString& why);
    [[nodiscard]] static QString whyNotThere(const QString& entry);
    bool sourceThere(const QString& entry);
    void processEntry(const QString& entry);
    // What the run does with a file, decided before the file's turn, so that the files to be
    // added can be read ahead.
    struct FilePick
    {
        bool passedOver = false; // hidden or system, and those are not backed up
        bool filtered = false;
        FilterReason filter = FilterReason::None; // which of the profile's filters it was
        bool archiveBit = true;
        FileAttributes::FileStat stat; // the one look at the file, handed along
        int partsFinished = 0; // when the pick was made
        ZipAhead ahead; // the read-ahead's handle of a file told to the archive
    };
    // A folder row listed, its files picked ahead of their turns; the next row is listed, and its
    // first files picked, while this one is taken, so that the read-ahead goes on into it.
    struct RowListing
    {
        qsizetype row = -1;
        QStringList files{QString()}; // as Find_Files lists them: a spare slot last
        QStringList undecodable;
        QStringList undecodableFolders;
        QString ownPlace; // where files of the run's own output were passed over
        std::vector<FilePick> picks;
        bool nextListed = false; // picked to its end and the row after it listed
    };
    FilePick pick(const QString& file);
    void pickAhead(RowListing& row, int count, bool more);
    void keepPickedAhead(RowListing& row, int index);
    void reportListing(const QString& entry, const RowListing& listing);
    void dropReadAhead(const RowListing& ahead);
    void takeRow(RowListing& row);
    bool fileTurnEnds();
    [[nodiscard]] bool stopAsked() const;
    [[nodiscard]] RowListing listRow(const QString& entry) const;
    [[nodiscard]] bool reads(qsizetype index) const;
    void passOverOwn(const QString& place);
    void noteUnlistedFolders(const QString& entry, const QStringList& folders);
    [[nodiscard]] static int pickCount(const QStringList& files)
    {
        return qMax(int(files.size()) - 1, 1);
    }
    void listNextRow();
    [[nodiscard]] RowListing listingFor(const QString& entry, RowListing ahead) const;
    [[nodiscard]] bool pickedBeforePart(const FilePick& choice) const;
    [[nodiscard]] bool goesToArchive(const QString& file, const FilePick& choice) const;
    bool take(const QString& file, const FilePick& choice);
    void countFiltered(FilterReason reason);
    void processFile(const QString& file);
    [[nodiscard]] bool exportRegistry();
    Next handOver();
    // The lines that tell how many files the profile's filters left out; empty when none.
    [[nodiscard]] QStringList filteredLines() const;
    void afterStep();
    void finalCleanUp();
    void leaveTempAndDrive(bool removeWorkingFiles);
    void finish();
    void failRun(int number, const QString& description);
    void showElapsed();
    [[nodiscard]] bool maxZipBytes(double* bytes);

    const RunOptions& m_options;
    RunHost& m_host;
    RunTally m_tally;
    RunProgress m_progress;
    std::vector<qint64> m_rowBytes; // of each row the walk reads, when the run is measured
    std::unique_ptr<DeliveryStage> m_delivery;
    std::unique_ptr<ZipPass> m_zip;
    std::unique_ptr<CopyPass> m_copy;
    qint64 m_startMs = 0;
    int m_startSecondsOfDay = 0;
    int m_entryIndex = 0;
    QString m_currentFile;
    bool m_tempUsable = false;
    RowListing m_row; // the folder row being taken
    RowListing m_nextRow;
    std::unique_ptr<WalkPlan> m_plan;
    QSet<QString> m_ownNamed; // places of the run's own output already named in the error log
};

#pragma once

#include <functional>
#include <memory>

#include <QFile>
#include <QSet>
#include <QString>
#include <QStringList>

#include "FileAttributes.h"
#include "PackedPaths.h"
#include "RunOptions.h"
#include "RunState.h"
#include "ZipAhead.h"

class DeliveryStage;
class RunHost;
class ZipArchive;
struct FinishedPart;

// The "ZIP archive" pass of a run: opening the archive and its parts (named, numbered, an
// earlier one fetched to be extended), adding files, splitting those too large, and finishing
// each part, which it hands to the run's delivery stage as a value.
class ZipPass
{
    Q_DISABLE_COPY(ZipPass)
public:
    ZipPass(const RunOptions& options, RunHost& host, RunTally& tally, DeliveryStage& delivery);
    ~ZipPass();

    // Opens the first archive of the run (false) or finishes the current part and opens the
    // next (true). False when no archive could be opened.
    [[nodiscard]] bool Open_Zip(bool bNextPart);
    // Adds one file unless the incremental rule skips it. The run's stat of the file, when
    // given, spares asking its size again; ahead is the handle expect gave for it.
    bool Zip_Now(const QString& file, bool archiveBit,
                 const FileAttributes::FileStat* stat = nullptr, ZipAhead ahead = {});
    // Whether Zip_Now would try to add the file.
    [[nodiscard]] bool willAdd(const QString& file, bool archiveBit) const;
    // The files Zip_Now will be given next, in order, so that they can be read ahead, and a
    // handle for each; more adds them after those already told.
    [[nodiscard]] std::vector<ZipAhead> expect(const QStringList& files, bool more);
    // Told, while a file is added, how many of its bytes were read so far (a split file's
    // counted over all its pieces).
    void watchReading(std::function<void(qint64)> told);
    // Finishes the current part: checks that it opens again and hands it to the delivery stage,
    // which enciphers and delivers it while the next is packed and then takes its working files
    // away when bCleanTemp. With bBurnNow every part handed is delivered and the disc written.
    void Zip_Copy(bool bCleanTemp, bool bBurnNow);
    // A line of the current part's log that names no file of it.
    void logNote(const QString& line);
    // Closes the log and the archive, whatever state they are in.
    void closeAll();

    // How many parts were delivered or missed (and their files' archive attributes perhaps
    // cleared).
    [[nodiscard]] int partsFinished() const;

    // The maximum size of the current part in bytes.
    void setMaxZipSize(double bytes) { m_dMaxZipSize = bytes; }
    [[nodiscard]] double maxZipSize() const { return m_dMaxZipSize; }

private:
    bool WriteToZip(const QString& file, const FileAttributes::FileStat* stat = nullptr,
                    ZipAhead ahead = {});
    bool checkFileLimit();
    enum class Room { Fits, TooLarge, GiveUp };
    Room makeRoom(const QString& file, const FileAttributes::FileStat* stat);
    enum class Added { Yes, No, NoRoom, Changed };
    // again: the file changed while it was read before, and is stored as it is read now.
    Added addFile(const QString& file, ZipAhead ahead, bool again);
    [[nodiscard]] qint64 roomFor(const QString& file) const;
    void tooLarge(const QString& file);
    bool splitAndAdd(const QString& file);
    [[nodiscard]] bool splitFolders(const QString& file, QString* root, QString* folder);
    // A working file or folder that cannot be made in the temp folder ends the run with 1.
    void workingFileUnmade();
    [[nodiscard]] bool stopping() const;
    [[nodiscard]] qint64 pieceSize(const QString& folder, const QString& file,
                                   qint64 fileSize) const;
    bool addPiece(const QString& piece);
    // What the working archive may reach: the encrypted part must keep to the maximum too.
    [[nodiscard]] double partLimit() const;
    void report(const QString& line);

    void formNames(int part);
    bool highestPartFound(int* highest);
    bool fetchForAppending();
    bool decryptFetched(const QString& fetched);
    [[nodiscard]] QString serverFolderText() const;
    [[nodiscard]] QString deliveredPath() const;
    bool openWorkingArchive();
    [[nodiscard]] QStringList workingNames() const;
    [[nodiscard]] PrivateFile::Opened holdPartNames(QString* stopped);
    [[nodiscard]] bool takePartNames();
    bool partAfter(int part);
    bool newPartNames();
    void openLog();
    void closeLog();

    bool reopenCheck();
    bool workingFilesThere();
    void notAppended(const QString& why);
    void tellNotAppended(const QString& why);
    [[nodiscard]] FinishedPart finishedPart();
    [[nodiscard]] int partsMissed() const;

    [[nodiscard]] QString destFolder() const;
    [[nodiscard]] QString tempFolder() const;
    [[nodiscard]] bool encrypting() const { return m_options.encrypt; }

    const RunOptions& m_options;
    RunHost& m_host;
    RunTally& m_tally;
    DeliveryStage& m_delivery;
    std::unique_ptr<ZipArchive> m_oZip;
    // The current part's names: the system's globals show them, the run hands on a value.
    QString m_stem; // the names of this period's parts without part and extensions
    QString m_zipName; // its file name at the destination, ".cry" when encrypting
    QString m_zipDest; // its path in the destination folder
    QString m_zipTemp; // the working archive in the temp folder
    QString m_logFile; // its archive log
    bool m_extending = false; // the current part extends the earlier archive fetched
    QFile m_log;
    bool m_logMade = false; // the current part's log was opened in the temp folder
    double m_dMaxZipSize = 0;
    double m_dZipSize = 0;
    // Files added to the current part whose archive attribute is cleared once it is delivered:
    // a part may hold a great many.
    PackedPaths m_pendingArchiveBits;
    int m_partsMissed = 0; // finished parts that never went to the destinations
    bool m_splitting = false; // the file being added is a piece
    qint64 m_splitRead = 0; // the bytes of the split file in the pieces added before this one
    bool m_wholeInPieces = false; // the file just given to WriteToZip went in whole, split
    bool m_storedAsRead = false; // the file just given changed while read, also when read again
    QSet<QString> m_splitWhole; // the files split this run
    QString m_appendSource; // the earlier part fetched to be appended to, as the log names it
};

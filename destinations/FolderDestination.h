#pragma once

#include <QDateTime>
#include <QSet>
#include <QString>

#include "ArchiveNames.h"
#include "Destination.h"
#include "DriveInfo.h"
#include "SyncFileOps.h"

// A destination folder, local or on a network file system. A part is copied beside its name
// and renamed into place, compared, and its log put beside it; an earlier archive that this run
// did not start from, or that changed since it was fetched, is never replaced. A full medium asks
// for another; a folder that cannot be written (read-only, not a folder, refused) is named as such
// and takes nothing.
class FolderDestination : public Destination
{
    Q_DISABLE_COPY(FolderDestination)
public:
    struct Settings
    {
        QString folder;
        QString profile;
        ArchivePeriod period = ArchivePeriod::Daily;
        bool encrypted = false;
    };
    FolderDestination(DeliveryHost& host, Settings settings);

    QString where() const override { return m_settings.folder; }
    bool prepare() override;
    std::optional<QStringList> names() override;
    bool mayTake(const FinishedPart& part) override;
    std::optional<Figures> figures(const QString& name) override;
    Fetched fetch(const QString& name, const QString& to, const QString& logTo) override;
    Receipt deliver(const FinishedPart& part) override;
    void removeOld(int days) override;

    // The file copy's side: copies a source file to its target there. What changed while it
    // was read goes to *changed (see SyncFileOps::copyFile).
    [[nodiscard]] bool copyIn(const QString& source, const QString& target,
                              SyncFileOps::Failure* failure, const SyncFileOps::Moved& moved,
                              QString* changed);

private:
    // Waits until the medium has room for the bytes (false when the program is to end or no
    // medium is there).
    [[nodiscard]] bool waitForRoom(double bytes);
    // False, named once, when the folder is no longer on the drive the run began with.
    [[nodiscard]] bool onItsDrive(const char* procedure);
    // Why the folder cannot take a file (read-only, not a folder, refused); empty when it can.
    [[nodiscard]] static QString unwritable(const QString& folder, int* number);
    [[nodiscard]] bool copyPart(const FinishedPart& part, QString* target,
                                SyncFileOps::Failure* failure);
    [[nodiscard]] bool unchangedSinceFetched(const QString& path) const;
    void copyLog(const QString& from, const QString& to);
    [[nodiscard]] bool comparedWhole(const QString& from, const QString& to);
    [[nodiscard]] Receipt afterFailure(const SyncFileOps::Failure& failure, double needed);

    DeliveryHost& m_host;
    Settings m_settings;
    RunDrive m_drive; // the drive the folder was on when the run began
    QSet<QString> m_written; // what this run wrote there: it may replace it, and keeps it
    QString m_extends; // the earlier archive this run appends to: the one it may replace
    qint64 m_extendsSize = -1; // and its size and time when it was fetched
    QDateTime m_extendsModified;
};

#pragma once

#include <atomic>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <vector>

#include <QString>
#include <QStringList>

#include "DeliveryRecord.h"
#include "Destination.h"
#include "RunOptions.h"
#include "RunState.h"

class DiscDestination;
class FolderDestination;
class RunHost;

// The delivery of a run's finished parts: it holds the run's destinations (the folder or the
// disc, the FTP server, the mail, in that order), enciphers a part when the profile asks, on a
// thread of its own while the next part is packed, and hands it to each destination. It alone
// decides that a part counts: when every destination that keeps parts has it whole, and then
// its files lose their archive attribute.
class DeliveryStage
{
    Q_DISABLE_COPY(DeliveryStage)
public:
    DeliveryStage(const RunOptions& options, RunHost& host, RunTally& tally);
    ~DeliveryStage();

    // Makes each destination ready; false, the cause named, when the folder or disc cannot take
    // a part, or a server that is the only destination cannot. A server that cannot be made
    // ready beside them gets nothing this run, named.
    [[nodiscard]] bool prepare();
    // Whether any destination keeps parts, so that they are counted and may be fetched.
    [[nodiscard]] bool keepsParts() const { return m_keepsParts; }
    // The names of the files at every destination that keeps parts; nullopt when one cannot
    // be listed (named).
    [[nodiscard]] std::optional<QStringList> names();
    // Brings the archive of that name back from the first destination that has it, to be
    // extended. Every other destination that has a file of that name must hold the same
    // archive; when one does not, none is extended, named.
    [[nodiscard]] Fetched fetch(const QString& name, const QString& to, const QString& logTo);
    [[nodiscard]] FolderDestination* folder() const { return m_folder; }
    // The medium whose free space the run measures, as a question for another names it: the
    // disc when the run writes one, else the destination folder.
    [[nodiscard]] QString medium() const;
    [[nodiscard]] DiscDestination* disc() const { return m_disc; }

    // Takes a finished part; its working files go from the temp folder once it is delivered,
    // when cleanTemp.
    void hand(FinishedPart part, bool cleanTemp);
    // Delivers the parts handed whose enciphering is done; called between two files.
    void deliverReady();
    // Delivers every part handed; with burnNow the disc is written and its parts counted.
    void drain(bool burnNow);
    // Deletes the profile's old archives from the folder, sparing this run's.
    void removeOld();
    // Waits for the enciphering under way to end, then ends the run at each destination (mails
    // awaited, the drive let go).
    void finish();

    // Parts delivered (counted or not), and those that did not reach every destination.
    [[nodiscard]] int partsDelivered() const { return m_delivered; }
    [[nodiscard]] int partsMissed() const { return m_missed; }

private:
    struct Job
    {
        FinishedPart part;
        bool cleanTemp = false;
        std::shared_future<bool> sealed; // enciphered when asked; true when it may go
    };
    // A part that waits in the disc image, with whether the other destinations have it whole.
    struct Held
    {
        QString name;
        PackedPaths files;
        bool elsewhereWhole = true;
    };
    class Host;

    void deliver(Job job);
    [[nodiscard]] Receipt deliverEverywhere(FinishedPart& part, bool* whole, bool* kept);
    [[nodiscard]] Receipt deliverTo(Destination& destination, FinishedPart& part);
    [[nodiscard]] QString notTheSame(Destination& source, const std::optional<Figures>& fetched,
                                     Destination& other, const QString& name, const QString& to);
    void keepRecord(const FinishedPart& part);
    [[nodiscard]] bool settleName(FinishedPart& part);
    [[nodiscard]] bool nextNumber(FinishedPart& part);
    [[nodiscard]] bool isLeft(const Destination* destination) const;
    [[nodiscard]] std::vector<Destination*> keeping() const;
    [[nodiscard]] bool sealed(Job& job);
    void count(FinishedPart& part, bool whole, bool kept);
    void clearMarks(const PackedPaths& files);
    void removeWorkingFiles(const FinishedPart& part);
    void completeDisc();

    const RunOptions& m_options;
    RunHost& m_host;
    RunTally& m_tally;
    std::unique_ptr<Host> m_deliveryHost;
    std::vector<std::unique_ptr<Destination>> m_destinations;
    std::vector<Destination*> m_left; // not made ready: they get nothing this run
    std::map<Destination*, QStringList> m_names; // what each held when the run counted parts
    DeliveryRecord m_record;
    std::map<Destination*, QString> m_deliveredAs; // the last part's name at each that has it
    bool m_keepsParts = false;
    FolderDestination* m_folder = nullptr;
    DiscDestination* m_disc = nullptr;
    std::deque<Job> m_jobs;
    std::shared_future<bool> m_lastSeal;
    std::shared_ptr<std::atomic<int>> m_cipherPercent;
    std::vector<Held> m_held;
    int m_delivered = 0;
    int m_missed = 0;
};

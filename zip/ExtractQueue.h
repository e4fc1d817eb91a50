#pragma once

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <QString>

class EntryReader;
class ZipEntry;
namespace ExtractTarget {
class Target;
}

// Entries of archives opened to read, written below one folder on every core: each entry's
// bytes are independent. An entry is written after every entry queued before it whose place it
// shares (the same path, or a folder on its way), and a link after all entries before it and
// before all after it, so what lands on disk is what writing them one by one in their order
// leaves. Each file is written whole and put in place as ExtractTarget writes it.
class ExtractQueue
{
    Q_DISABLE_COPY(ExtractQueue)
public:
    enum class Outcome { Waiting, Restored, Kept, Failed, Cancelled };

    // Something already at an entry's place is kept unless overwrite.
    ExtractQueue(const QString& folder, bool overwrite);
    // Cancels what is left and waits for the threads.
    ~ExtractQueue();

    // Queues the entry under its stored name. Its ticket counts from 0 in the order of the
    // calls; -1 with the reason when the entry cannot be read.
    [[nodiscard]] qint64 add(const ZipEntry& entry, QString* error);
    // Whether an entry queued and not yet ended may change what is at the relative path.
    [[nodiscard]] bool mayChange(const QString& relative) const;
    // Entries not started are dropped; those being written stop at their next piece and leave
    // nothing behind.
    void cancel();
    // Waits up to the time for an entry to end; true once every entry queued has ended.
    bool waitForMore(int milliseconds);
    // What became of the entry of the ticket, with the reason of a failure.
    [[nodiscard]] Outcome outcome(qint64 ticket, QString* error = nullptr) const;

    // Writes one entry on the calling thread, its check and its write beside its inflate when it
    // is large; stops early, leaving nothing, once cancelled is set.
    [[nodiscard]] static bool extractOne(EntryReader& reader, quint64 index,
                                         ExtractTarget::Target& target,
                                         const std::atomic<bool>* cancelled, QString* error);

private:
    struct Job;
    struct State;
    void work();
    std::unique_ptr<State> m_state;
    std::vector<std::thread> m_workers;
};

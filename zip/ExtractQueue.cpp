/*
 * Extracts archive entries below a folder on a pool of worker threads, keeping the result equal to
 * extracting them one by one in order. add reads an entry's facts, and State::place links the new
 * Job to the earlier open jobs it must wait for; a job with nothing to wait for goes on the ready
 * list. Workers take ready jobs and run extractOne outside the mutex, then State::end records the
 * outcome and releases the job's followers. extractOne sorts each entry into a folder, a link or a
 * file. A file's bytes are counted and CRC-checked by Tally and put in place only when they match;
 * large files are checked and written by a Beside thread while inflating continues.
 */
#include "ExtractQueue.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <sys/stat.h>

#include <zlib.h>

#include <QDateTime>
#include <QFile>
#include <QHash>

#include "EntryReader.h"
#include "ExtractTarget.h"
#include "UserMask.h"
#include "ZipArchive.h"
#include "ZipReadAhead.h"

namespace {

// One piece of entry data passed from the stream to the writer: the size of each read and of each
// buffer.
constexpr qint64 kPiece = 256 * 1024;
// From this size on, an entry's check and write run on a thread beside its inflate.
constexpr qint64 kBesideFrom = 2 * kPiece;
// The number of buffers a Beside owns; with kPiece this caps a large entry's bytes in flight at 1
// MiB.
constexpr int kPiecesAhead = 4;

bool fail(QString* error, const QString& message)
{
    if (error)
        *error = message;
    return false;
}

// A relaxed load is enough because the flag is only polled between pieces and no other data is
// published through it.
bool cancelledNow(const std::atomic<bool>* cancelled)
{
    return cancelled && cancelled->load(std::memory_order_relaxed);
}

// What a new file of the user gets: the mode that stands for "no mode stored". The program
// never changes its mask, so it is asked once.
mode_t usualMode()
{
    // Example: with a mask of 022 this is 0644.
    static const mode_t mode = 0666 & ~UserMask::current();
    return mode;
}

mode_t modeOf(const EntryReader::Facts& f)
{
    // A stored mode keeps only its permission bits and always gains owner read and write: 0444
    // gives 0644, and 04755 gives 0755. A value of 0 means nothing was stored.
    return f.attributes != 0 ? ((f.attributes & 0777) | 0600) : usualMode();
}

// A folder the restore makes: the mode its entry stores, always open to the user who writes in
// it; the system takes the user's mask off.
mode_t folderMode(mode_t attributes)
{
    // Example: a stored 0555 gives 0755; nothing stored gives 0777, which the mask then cuts to
    // the user's usual folder mode.
    return attributes != 0 ? ((attributes & 0777) | 0700) : 0777;
}

// The folders on the way to the entry, and the entry's own when it is one, get the modes their
// entries in its archive store.
ExtractTarget::FolderModes folderModesOf(const EntryReader& reader, const EntryReader::Facts& f,
                                         const QString& relative)
{
    // The function keeps references to reader and f, so it may only be used while both live, as it
    // is within the calls below; relative is copied. A folder equal to relative is the entry's own
    // folder, whose mode f already holds.
    return [&reader, &f, relative](const QString& folder) {
        return folderMode(folder == relative ? f.attributes
                                             : reader.folderAttributes(folder.toUtf8()));
    };
}

// The bytes of one entry, counted and checked against what the directory tells of them.
struct Tally
{
    quint32 crc = 0;
    qint64 size = 0;

    void take(const char* data, qint64 length)
    {
        // zlib's CRC-32 continues from the running value, and 0 is zlib's initial value, so pieces
        // must be taken in stream order.
        crc = quint32(crc32(crc, reinterpret_cast<const Bytef*>(data), uInt(length)));
        size += length;
    }
    [[nodiscard]] bool matches(const EntryReader::Facts& f, QString* error) const
    {
        if (size == f.size && crc == f.crc)
            return true;
        // The size is named only when it differs, as in " (10 bytes, not 12)"; matching sizes with
        // a CRC mismatch give the bare CRC error.
        return fail(error,
                    QStringLiteral("cannot read the entry ") + QString::fromUtf8(f.name)
                        + QStringLiteral(": CRC error")
                        + (size == f.size
                               ? QString()
                               : QStringLiteral(" (%1 bytes, not %2)").arg(size).arg(f.size)));
    }
};

std::vector<char>& pieceBuffer()
{
    // Each worker thread keeps one kPiece buffer for its small entries, so no buffer is allocated
    // per entry.
    thread_local std::vector<char> buffer(static_cast<size_t>(kPiece));
    return buffer;
}

bool copyHere(EntryReader::Stream& in, ExtractTarget::FileWriter& out, Tally& tally,
              const std::atomic<bool>* cancelled, QString* error)
{
    std::vector<char>& buffer = pieceBuffer();
    for (;;) {
        // Cancellation is checked before each piece, so an entry stops within one piece. Returning
        // false leaves the writer's temporary file to be removed by the writer's destructor.
        if (cancelledNow(cancelled))
            return fail(error, QStringLiteral("cancelled"));
        const qint64 got = in.read(buffer.data(), kPiece, error);
        // A count of 0 is the end of the entry and means success; a negative count already carries
        // the stream's error.
        if (got <= 0)
            return got == 0;
        tally.take(buffer.data(), got);
        if (!out.write(buffer.data(), got, error))
            return false;
    }
}

// The inflated pieces of one large entry, checked and written on a thread of their own while
// the next are inflated.
class Beside
{
public:
    Beside(ExtractTarget::FileWriter& out, Tally& tally)
        : m_out(out)
        , m_tally(tally)
    {
        // All buffers are made before the thread starts, and the thread is the last member, so
        // every other member exists when drain runs.
        for (int i = 0; i < kPiecesAhead; ++i)
            m_free.push_back(std::vector<char>(static_cast<size_t>(kPiece)));
        m_thread = std::thread([this] { drain(); });
    }
    ~Beside() { finish(); }

    // Inflates the whole entry into the pieces; false with the reason of the first failure.
    bool copy(EntryReader::Stream& in, const std::atomic<bool>* cancelled, QString* error)
    {
        for (;;) {
            std::vector<char> piece = takeFree();
            // An empty piece only comes back once drain has set m_stopped after a failed write;
            // finish below then reports m_failure.
            if (piece.empty())
                break; // the writer failed
            if (cancelledNow(cancelled))
                return stop(fail(error, QStringLiteral("cancelled")));
            const qint64 got = in.read(piece.data(), kPiece, error);
            if (got < 0)
                return stop(false);
            if (got == 0)
                break;
            // The piece shrinks to the bytes read and is resized back to kPiece when it is next
            // taken free.
            piece.resize(static_cast<size_t>(got));
            hand(std::move(piece));
        }
        finish();
        // finish lets drain write every queued piece before the join, so the tally is whole here.
        return m_failure.isEmpty() || fail(error, m_failure);
    }

private:
    std::vector<char> takeFree()
    {
        std::unique_lock lock(m_mutex);
        // Blocks while all kPiecesAhead buffers are filled and not yet written, which keeps
        // inflating at most that far ahead of the writes.
        m_changed.wait(lock, [this] { return !m_free.empty() || m_stopped; });
        if (m_stopped)
            return {};
        std::vector<char> piece = std::move(m_free.front());
        m_free.pop_front();
        piece.resize(static_cast<size_t>(kPiece));
        return piece;
    }

    void hand(std::vector<char> piece)
    {
        const std::lock_guard lock(m_mutex);
        m_filled.push_back(std::move(piece));
        m_changed.notify_all();
    }

    // Sets m_stopped before joining, so drain drops what is still queued; the result passes
    // through unchanged.
    bool stop(bool result)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopped = true;
            m_changed.notify_all();
        }
        finish();
        return result;
    }

    // Safe to call again, as the destructor does after copy, because the join only happens while
    // the thread is joinable.
    void finish()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_ended = true;
            m_changed.notify_all();
        }
        if (m_thread.joinable())
            m_thread.join();
    }

    void drain()
    {
        for (;;) {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return !m_filled.empty() || m_ended || m_stopped; });
            // Ends on a stop, or once m_ended is set and every filled piece has been written.
            if (m_stopped || m_filled.empty())
                return;
            std::vector<char> piece = std::move(m_filled.front());
            m_filled.pop_front();
            // The mutex is let go during the CRC and the write, so copy can inflate the next piece
            // meanwhile. Only this thread touches m_tally and m_out until the join.
            lock.unlock();
            m_tally.take(piece.data(), qint64(piece.size()));
            QString error;
            const bool written = m_out.write(piece.data(), qint64(piece.size()), &error);
            lock.lock();
            m_free.push_back(std::move(piece));
            // A failed write stops the loop; copy learns of it through takeFree and reports
            // m_failure.
            if (!written) {
                m_failure = error;
                m_stopped = true;
            }
            m_changed.notify_all();
        }
    }

    ExtractTarget::FileWriter& m_out;
    Tally& m_tally;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::vector<char>> m_free;
    std::deque<std::vector<char>> m_filled;
    bool m_ended = false;
    bool m_stopped = false;
    QString m_failure;
    std::thread m_thread;
};

bool writeFile(EntryReader& reader, quint64 index, const EntryReader::Facts& f,
               ExtractTarget::Target& target, const QString& relative,
               const std::atomic<bool>* cancelled, QString* error)
{
    ExtractTarget::FileWriter out;
    // The writer is opened first, which makes the folders and a temporary file; if a later step
    // fails, out's destructor removes that file.
    if (!out.open(target, relative, folderModesOf(reader, f, relative), error))
        return false;
    EntryReader::Stream in(reader);
    if (!in.open(index, f.name, error))
        return false;
    Tally tally;
    // kBesideFrom is 524288, so a 300000-byte entry is copied on this thread and a 600000-byte one
    // beside it.
    const bool copied = f.size >= kBesideFrom ? Beside(out, tally).copy(in, cancelled, error)
                                              : copyHere(in, out, tally, cancelled, error);
    // commit only runs once the bytes match the directory's size and CRC, so a damaged entry never
    // gets its name.
    return copied && tally.matches(f, error)
           && out.commit(modeOf(f), QDateTime::fromSecsSinceEpoch(f.modified), error);
}

// The target a link entry holds; the whole entry is read, so its checksum is tested.
bool readLinkTarget(EntryReader& reader, quint64 index, const EntryReader::Facts& f,
                    QByteArray* target, QString* error)
{
    EntryReader::Stream in(reader);
    if (!in.open(index, f.name, error))
        return false;
    // One byte more than the stated size lets an entry longer than it claims be noticed. Example:
    // with f.size 10 and 12 real bytes, the reads bring 11, the loop stops at 11 > 10, and matches
    // fails on the size.
    target->resize(static_cast<qsizetype>(f.size) + 1);
    Tally tally;
    // got starts at 1 only to enter the loop. The loop stops at the entry's end or once more than
    // f.size bytes have come.
    for (qint64 got = 1; got > 0 && tally.size <= f.size;) {
        got = in.read(target->data() + tally.size, f.size + 1 - tally.size, error);
        if (got < 0)
            return false;
        tally.take(target->data() + tally.size, got);
    }
    target->truncate(static_cast<qsizetype>(f.size));
    return tally.matches(f, error);
}

// A link is made where it really leads below the folder; else its target is written as a plain
// file of the usual mode, never one writable by all as its stored mode would have it.
bool extractLink(EntryReader& reader, quint64 index, const EntryReader::Facts& f,
                 ExtractTarget::Target& target, const QString& relative, QString* error)
{
    QByteArray bytes;
    if (!readLinkTarget(reader, index, f, &bytes, error))
        return false;
    const ExtractTarget::FolderModes modes = folderModesOf(reader, f, relative);
    // makeLink judges where the target leads; only LeadsOutside falls through to writing the text
    // as a file.
    switch (ExtractTarget::makeLink(target.folder(), relative, QFile::decodeName(bytes), modes,
                                    error)) {
    case ExtractTarget::LinkPlaced::Made:
        return true;
    case ExtractTarget::LinkPlaced::Failed:
        return false;
    case ExtractTarget::LinkPlaced::LeadsOutside:
        break;
    }
    ExtractTarget::FileWriter out;
    // The file gets the same folder modes the link would have had, and usualMode whatever mode was
    // stored.
    return out.open(target, relative, modes, error)
           && out.write(bytes.constData(), bytes.size(), error)
           && out.commit(usualMode(), QDateTime::fromSecsSinceEpoch(f.modified), error);
}

// A link's target is a short text; a longer entry is no link target, whatever it claims.
bool isLink(const EntryReader::Facts& f) { return S_ISLNK(f.attributes) && f.size < 4096; }

// Both kinds of slash count, since relativePath turns backslashes into folder separators.
bool isFolderName(const QByteArray& name) { return name.endsWith('/') || name.endsWith('\\'); }

// The folders on the way to a relative path, the nearest last.
QStringList foldersOf(const QString& relative)
{
    QStringList folders;
    // Example: "a/b/c" gives "a", then "a/b"; a name with no slash gives none.
    for (qsizetype at = relative.indexOf(QLatin1Char('/')); at >= 0;
         at = relative.indexOf(QLatin1Char('/'), at + 1))
        folders.append(relative.left(at));
    return folders;
}

} // namespace

bool ExtractQueue::extractOne(EntryReader& reader, quint64 index, ExtractTarget::Target& target,
                              const std::atomic<bool>* cancelled, QString* error)
{
    EntryReader::Facts f;
    if (!reader.facts(index, &f))
        return fail(error, QStringLiteral("cannot read the directory entry %1").arg(index));
    const QString name = QString::fromUtf8(f.name);
    const QString relative = ExtractTarget::relativePath(name);
    // An empty relative path means relativePath refused the name because it was empty, absolute or
    // held "..".
    if (relative.isEmpty())
        return fail(error,
                    QStringLiteral("entry name refused, it leaves the target folder: ") + name);
    // Folder entries are sorted out first, by name; then links, by mode; everything else is
    // written as a file.
    if (isFolderName(f.name))
        return ExtractTarget::makeFolders(target.folder(), relative,
                                          folderModesOf(reader, f, relative), error);
    if (isLink(f))
        return extractLink(reader, index, f, target, relative, error);
    return writeFile(reader, index, f, target, relative, cancelled, error);
}

// ---- the queue ------------------------------------------------------------------------

struct ExtractQueue::Job
{
    // Held until the job ends, so an archive stays open while any of its jobs is queued.
    std::shared_ptr<EntryReader> reader;
    quint64 index = 0;
    QString relative;
    QStringList folders; // on the way to it
    bool link = false;
    int waiting = 0; // jobs before it that must end first
    // Jobs that wait on this one; each is released in end.
    std::vector<Job*> followers;
    // Waiting means the job is still open; any other value is final.
    Outcome outcome = Outcome::Waiting;
    QString error;
};

struct ExtractQueue::State
{
    QString folder;
    bool overwrite = false;
    mutable std::mutex mutex;
    std::condition_variable work; // workers wait here
    std::condition_variable ended; // the caller waits here
    std::atomic<bool> cancelled{false};
    bool stopping = false;
    std::deque<std::unique_ptr<Job>> jobs; // by ticket
    // Start of the scan in followAll; end moves it past every leading ended job.
    size_t firstOpen = 0; // jobs before it have all ended
    std::deque<Job*> ready;
    QHash<QString, Job*> lastAt; // the newest open job at a path
    QHash<QString, int> openBelow; // open jobs below a folder
    Job* barrier = nullptr; // an open link job
    // Jobs placed and not yet ended; waitForMore waits for this to reach 0.
    qint64 open = 0;

    void follow(Job* before, Job& job)
    {
        // An ended job puts no order on later ones, so no edge is made to it; a null before means
        // no job at that place.
        if (!before || before->outcome != Outcome::Waiting)
            return;
        before->followers.push_back(&job);
        ++job.waiting;
    }

    // After every open job.
    void followAll(Job& job)
    {
        // The bound i + 1 < size leaves out the last job, which is the one being placed, because
        // add pushes it before calling place.
        for (size_t i = firstOpen; i + 1 < jobs.size(); ++i)
            follow(jobs[i].get(), job);
    }

    void place(Job& job)
    {
        // A link, or a path with open jobs below it (a file "a" queued after "a/b"), waits for
        // every open job. Example: with ticket 0 "a/b" and ticket 1 "a", job 1 follows job 0; a
        // later "a/c" then follows job 1 through lastAt of "a".
        if (job.link || openBelow.value(job.relative) > 0) {
            followAll(job);
        } else {
            follow(lastAt.value(job.relative), job);
            for (const QString& folder : job.folders)
                follow(lastAt.value(folder), job);
            follow(barrier, job);
        }
        // The new job becomes the newest at its path, so the next job there waits on it.
        lastAt.insert(job.relative, &job);
        for (const QString& folder : job.folders)
            ++openBelow[folder];
        if (job.link)
            barrier = &job;
        ++open;
        if (job.waiting == 0)
            ready.push_back(&job);
    }

    void end(Job& job, Outcome outcome, const QString& error)
    {
        job.outcome = outcome;
        job.error = error;
        job.reader.reset(); // an archive is let go once its last job ended
        // A newer job at the same path may have replaced this one in lastAt, and it is left there.
        if (lastAt.value(job.relative) == &job)
            lastAt.remove(job.relative);
        for (const QString& folder : job.folders)
            if (--openBelow[folder] == 0)
                openBelow.remove(folder);
        if (barrier == &job)
            barrier = nullptr;
        for (Job* follower : job.followers)
            if (--follower->waiting == 0)
                ready.push_back(follower);
        job.followers.clear();
        --open;
        // Tickets stay valid because jobs are never removed; only the scan start moves.
        while (firstOpen < jobs.size() && jobs[firstOpen]->outcome != Outcome::Waiting)
            ++firstOpen;
        ended.notify_all();
        // Waking one worker is enough, because work passes the wake on while more jobs are ready.
        if (!ready.empty())
            work.notify_one();
    }
};

ExtractQueue::ExtractQueue(const QString& folder, bool overwrite)
    : m_state(std::make_unique<State>())
{
    m_state->folder = folder;
    m_state->overwrite = overwrite;
}

ExtractQueue::~ExtractQueue()
{
    // Once cancelled, workers end every ready job as Cancelled, which frees its followers in turn;
    // stopping lets them return once none is ready.
    cancel();
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->stopping = true;
        m_state->work.notify_all();
    }
    for (std::thread& worker : m_workers)
        worker.join();
}

qint64 ExtractQueue::add(const ZipEntry& entry, QString* error)
{
    auto job = std::make_unique<Job>();
    EntryReader::Facts f;
    // The entry's facts are read without the mutex; only the changes to the queue are made under
    // it.
    if (!entry.readerOf(&job->reader, &job->index, error))
        return -1;
    if (!job->reader->facts(job->index, &f)) {
        (void)fail(error, QStringLiteral("cannot read the entry ") + entry.Name());
        return -1;
    }
    // An empty relative path is queued as it is; extractOne refuses the name when the job runs.
    job->relative = ExtractTarget::relativePath(QString::fromUtf8(f.name));
    job->folders = foldersOf(job->relative);
    job->link = isLink(f);
    // Workers start on the first add, as many as ZipReadAhead::coresToUse() gives.
    if (m_workers.empty())
        for (int i = ZipReadAhead::coresToUse(); i > 0; --i)
            m_workers.emplace_back([this] { work(); });
    const std::lock_guard lock(m_state->mutex);
    m_state->jobs.push_back(std::move(job));
    m_state->place(*m_state->jobs.back());
    m_state->work.notify_one();
    // The ticket is the job's index in jobs, which only grows.
    return qint64(m_state->jobs.size()) - 1;
}

bool ExtractQueue::mayChange(const QString& relative) const
{
    const std::lock_guard lock(m_state->mutex);
    // An open link may redirect any path, so while one is open the answer is true for every path.
    return m_state->barrier || m_state->lastAt.contains(relative);
}

void ExtractQueue::cancel()
{
    const std::lock_guard lock(m_state->mutex);
    // Set under the mutex so that a worker between its check and its wait cannot miss it; running
    // extractions poll it between pieces.
    m_state->cancelled = true;
    m_state->work.notify_all();
}

bool ExtractQueue::waitForMore(int milliseconds)
{
    std::unique_lock lock(m_state->mutex);
    m_state->ended.wait_for(lock, std::chrono::milliseconds(milliseconds),
                            [this] { return m_state->open == 0; });
    // The wait may have timed out, so the count is read again under the lock.
    return m_state->open == 0;
}

ExtractQueue::Outcome ExtractQueue::outcome(qint64 ticket, QString* error) const
{
    const std::lock_guard lock(m_state->mutex);
    // An unknown ticket reads as Failed and leaves error untouched.
    if (ticket < 0 || ticket >= qint64(m_state->jobs.size()))
        return Outcome::Failed;
    const Job& job = *m_state->jobs[size_t(ticket)];
    if (error)
        *error = job.error;
    return job.outcome;
}

void ExtractQueue::work()
{
    State& s = *m_state;
    // Each worker keeps its own Target, whose open parent folder is reused by consecutive files in
    // the same folder.
    ExtractTarget::Target target(s.folder);
    std::unique_lock lock(s.mutex);
    for (;;) {
        s.work.wait(lock, [&s] { return s.stopping || !s.ready.empty(); });
        // Returns only when stopping and nothing is ready; until then, cancelled jobs are still
        // drained.
        if (s.ready.empty())
            return;
        Job& job = *s.ready.front();
        s.ready.pop_front();
        if (s.cancelled) {
            s.end(job, Outcome::Cancelled, QString());
            continue;
        }
        // Passes the wake on to another worker while more jobs are ready.
        if (!s.ready.empty())
            s.work.notify_one();
        lock.unlock();
        Outcome outcome = Outcome::Restored;
        QString error;
        // Without overwrite, anything already at the place, even a link, is kept and the entry is
        // not read.
        if (!s.overwrite && ExtractTarget::existsBelow(s.folder, job.relative))
            outcome = Outcome::Kept;
        else if (!extractOne(*job.reader, job.index, target, &s.cancelled, &error))
            outcome = s.cancelled ? Outcome::Cancelled : Outcome::Failed;
        lock.lock();
        // The job reference stays valid while the mutex was let go: jobs owns it and is never
        // shortened.
        s.end(job, outcome, error);
    }
}

#include "DeliveryStage.h"

#include <algorithm>
#include <chrono>
#include <limits>

#include <QFile>

#include "ArchiveNames.h"
#include "DiscDestination.h"
#include "Events.h"
#include "FolderDestination.h"
#include "FtpDestination.h"
#include "Globals.h"
#include "MailDestination.h"
#include "PrivateFile.h"
#include "QEV_ErrorLog.h"
#include "QEV_File_Dir.h"
#include "QEV_Language.h"
#include "RunHost.h"
#include "clsBlowfish.h"

namespace {

constexpr double kMb = 1048576.0;
// Archive attributes are cleared this many at a time, so that the names of a large part are
// never all held as text at once.
constexpr qsizetype kClearedAtOnce = 2048;

QString label(const char* procedure) { return FormularLabel(procedure, "frmMain_BackUp"); }

bool ready(const std::shared_future<bool>& future)
{
    return !future.valid() || future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// Enciphers a part once the part before it is done, on a thread of its own.
std::shared_future<bool> encipherAfter(std::shared_future<bool> before, QString in, QString key,
                                       std::shared_ptr<std::atomic<int>> percent)
{
    return std::async(std::launch::async,
                      [before = std::move(before), in = std::move(in), key = std::move(key),
                       percent = std::move(percent)] {
                          if (before.valid())
                              before.wait();
                          clsBlowfish Cypher;
                          QObject::connect(&Cypher, &clsBlowfish::Progress,
                                           [&percent](int& p) { percent->store(qMin(p, 100)); });
                          const bool ok
                              = Cypher.EncryptFile(in, in + QStringLiteral(".cry"), true, key);
                          // No plain copy outlives its enciphering, whatever comes of it.
                          (void)PrivateFile::removeOwn(in);
                          return ok;
                      })
        .share();
}

} // namespace

// What the destinations see of the run: its window through the run's host, the user's answer
// about a new medium, and the tally a missing log or mail makes worse.
class DeliveryStage::Host : public DeliveryHost
{
public:
    Host(RunHost& host, RunTally& tally)
        : m_host(host)
        , m_tally(tally)
    {
    }
    void setStatus(const QString& text) override { m_host.setStatus(text); }
    void playAnimation(const QString& clip) override { m_host.playAnimation(clip); }
    void repaint() override { m_host.repaint(); }
    void addNews(const QString& line) override { PrependNews(m_host, line); }
    void setFtpCaption(const QString& caption) override { m_host.setFtpCaption(caption); }
    std::optional<double> freeBytes() override
    {
        // Update_Media measures the destination into g_dMediaFree.
        if (!m_host.updateMedia())
            return std::nullopt;
        return g_dMediaFree;
    }
    bool askForNewMedium(const QString& where, double free, double needed) override
    {
        return AskForNewMedium(m_host, m_tally, where, free, needed);
    }
    bool programEnds() const override { return m_tally.programEnds; }
    bool stopRequested() const override { return g_bCancelBackUp; }
    void noteProblem() override { m_tally.worsen(RunOutcome::CompletedWithProblems); }
    void logMissed(const QString& where, const QString& log, const QString& cause) override
    {
        ReportError(label("Zip_Copy"), ErrNo::DeviceIO,
                    QStringLiteral("the archive log did not reach ") + where + QStringLiteral(" (")
                        + cause + QStringLiteral("), though its archive did: ") + log);
        noteProblem();
    }

private:
    RunHost& m_host;
    RunTally& m_tally;
};

DeliveryStage::DeliveryStage(const RunOptions& options, RunHost& host, RunTally& tally)
    : m_options(options)
    , m_host(host)
    , m_tally(tally)
    , m_deliveryHost(std::make_unique<Host>(host, tally))
    , m_record(options.profile)
    , m_cipherPercent(std::make_shared<std::atomic<int>>(0))
{
    const bool zipRun = options.mode == BackupMode::ZipArchive;
    if (options.media && options.cdRecorder && host.cdRecorder()) {
        auto disc = std::make_unique<DiscDestination>(*m_deliveryHost, *host.cdRecorder(),
                                                      options.burnProof);
        m_disc = disc.get();
        m_destinations.push_back(std::move(disc));
    } else if (options.media && !options.cdRecorder) {
        auto folder = std::make_unique<FolderDestination>(
            *m_deliveryHost, FolderDestination::Settings{options.pathBackUp, options.profile,
                                                         options.period, options.encrypt});
        m_folder = folder.get();
        m_destinations.push_back(std::move(folder));
    }
    if (zipRun && options.ftp)
        m_destinations.push_back(std::make_unique<FtpDestination>(
            *m_deliveryHost, options.ftpSettings, options.profile, !options.media));
    m_keepsParts = !m_destinations.empty() && m_destinations.front()->keeps();
    if (zipRun && options.sendEmail)
        m_destinations.push_back(
            std::make_unique<MailDestination>(*m_deliveryHost, options.profile));
}

DeliveryStage::~DeliveryStage()
{
    if (m_lastSeal.valid())
        m_lastSeal.wait();
}

bool DeliveryStage::prepare()
{
    for (const auto& destination : m_destinations) {
        if (destination->prepare())
            continue;
        if (destination == m_destinations.front())
            return false;
        // Its names are unknown: it gets nothing, so that nothing there is replaced.
        ReportError(label("cmdBackUpNow"), ErrNo::DeviceIO,
                    QStringLiteral("nothing goes to ") + destination->where()
                        + QStringLiteral(" this run, which could not be made ready; the archives "
                                         "go to ")
                        + m_destinations.front()->where() + QStringLiteral(" alone"));
        m_left.push_back(destination.get());
        m_tally.worsen(RunOutcome::CompletedWithProblems);
    }
    return true;
}

QString DeliveryStage::medium() const { return m_disc ? m_disc->where() : m_options.pathBackUp; }

bool DeliveryStage::isLeft(const Destination* destination) const
{
    return std::find(m_left.cbegin(), m_left.cend(), destination) != m_left.cend();
}

std::vector<Destination*> DeliveryStage::keeping() const
{
    std::vector<Destination*> places;
    for (const auto& destination : m_destinations) {
        if (destination->keeps() && !isLeft(destination.get()))
            places.push_back(destination.get());
    }
    return places;
}

std::optional<QStringList> DeliveryStage::names()
{
    QStringList all;
    for (Destination* destination : keeping()) {
        const std::optional<QStringList> listed = destination->names();
        if (!listed)
            return std::nullopt;
        m_names[destination] = *listed;
        all += *listed;
    }
    return all;
}

Fetched DeliveryStage::fetch(const QString& name, const QString& to, const QString& logTo)
{
    std::vector<Destination*> holders = keeping();
    std::erase_if(holders, [this, &name](Destination* d) { return !m_names[d].contains(name); });
    Fetched got;
    Destination* source = nullptr;
    std::optional<Figures> fetched; // the figures of what was fetched, when they held throughout
    for (Destination* destination : holders) {
        if (!source) {
            // Figures matter only for the comparison with another that holds the name.
            const bool compared = holders.size() > 1;
            const std::optional<Figures> before = compared ? destination->figures(name)
                                                           : std::nullopt;
            got = destination->fetch(name, to, logTo);
            if (got.result != Fetched::Result::Fetched)
                return got;
            source = destination;
            if (compared && before == destination->figures(name))
                fetched = before;
            continue;
        }
        // Another home's archive of the same name (two machines sharing a profile name) is
        // never replaced by this one's extended.
        const QString why = notTheSame(*source, fetched, *destination, name, to);
        if (!why.isEmpty())
            return {Fetched::Result::NotExtended, why, got.source};
    }
    return got;
}

// Empty when the file of that name at the other destination is the archive fetched: this
// machine delivered both as they are now (its record), or the two compare equal byte for byte.
// Else why it is not extended.
QString DeliveryStage::notTheSame(Destination& source, const std::optional<Figures>& fetched,
                                  Destination& other, const QString& name, const QString& to)
{
    const std::optional<Figures> there = other.figures(name);
    if (fetched && there
        && m_record.delivered(name, {{source.where(), *fetched}, {other.where(), *there}})) {
        other.sameAsFetched(name, *there);
        return {};
    }
    const QString place = QStringLiteral("the file of that name at ") + other.where();
    const auto notCompared = [&place](const QString& cause) -> QString {
        return place + QStringLiteral(" could not be compared with it (") + cause + QLatin1Char(')');
    };
    // compare_files trims the texts it is given: copies of the paths.
    QString fetchedCopy = to;
    QString compared = to + QStringLiteral(".compared");
    // Its copy is held privately first: a link or another user's file there is passed over.
    const PrivateFile::Opened held = PrivateFile::claim(compared);
    if (!held.ok()) {
        if (held.foreign)
            ReportNameTaken(label("Open_Zip"), compared);
        return notCompared(held.error);
    }
    const Fetched copy = other.fetch(name, compared, {});
    const bool same = copy.result == Fetched::Result::Fetched && compare_files(fetchedCopy, compared);
    (void)PrivateFile::removeOwn(compared);
    if (same)
        return {};
    if (copy.result == Fetched::Result::Fetched)
        return place + QStringLiteral(" is not the same archive");
    return notCompared(copy.why.isEmpty()
                           ? QStringLiteral("it could not be fetched: see the line before")
                           : copy.why);
}

void DeliveryStage::hand(FinishedPart part, bool cleanTemp)
{
    Job job{std::move(part), cleanTemp, {}};
    if (m_options.encrypt) {
        m_host.setStatus(LangText(288));
        m_host.setProgress(3, 0);
        m_cipherPercent->store(0);
        m_lastSeal = encipherAfter(m_lastSeal, job.part.workingFile, ArchiveKey(m_options.password),
                                   m_cipherPercent);
        job.sealed = m_lastSeal;
    }
    m_jobs.push_back(std::move(job));
    deliverReady();
}

void DeliveryStage::deliverReady()
{
    while (!m_jobs.empty() && ready(m_jobs.front().sealed) && !m_tally.programEnds) {
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        deliver(std::move(job));
    }
    if (!m_jobs.empty())
        m_host.setProgress(3, m_cipherPercent->load());
}

void DeliveryStage::drain(bool burnNow)
{
    while (!m_jobs.empty() && !m_tally.programEnds) {
        // The window answers while the last part is enciphered.
        while (!ready(m_jobs.front().sealed))
            DoEventsFor(20);
        deliverReady();
    }
    if (burnNow && m_disc && !m_tally.programEnds)
        completeDisc();
}

// Never delivered unencrypted (its plain copy went when enciphering ended): a part that could
// not be enciphered is lost to this run, its files still marked.
bool DeliveryStage::sealed(Job& job)
{
    if (!m_options.encrypt)
        return true;
    const bool ok = job.sealed.get();
    m_host.setProgress(3, -1);
    job.part.workingFile += QStringLiteral(".cry");
    if (!ok) {
        QFile::remove(job.part.workingFile);
        ReportError(label("Zip_Copy"), ErrNo::PathFileAccess,
                    QStringLiteral("the archive could not be encrypted and was not delivered; its "
                                   "unencrypted working copy is removed: ")
                        + job.part.workingFile.chopped(4));
        return false;
    }
    job.part.name += QStringLiteral(".cry");
    return true;
}

void DeliveryStage::deliver(Job job)
{
    ++m_delivered;
    if (!sealed(job)) {
        count(job.part, false, false);
        return;
    }
    bool whole = true;
    bool kept = false;
    const Receipt receipt = settleName(job.part) ? deliverEverywhere(job.part, &whole, &kept)
                                                 : Receipt::Missed;
    if (receipt == Receipt::ProgramEnds)
        return;
    if (receipt == Receipt::Missed)
        whole = false;
    (void)m_host.updateMedia();
    m_host.setCounter(RunHost::Counter::RemainSpace, QString::number(g_dMediaFree / kMb, 'f', 1));
    if (receipt == Receipt::Held)
        m_held.push_back({job.part.name, std::move(job.part.files), whole});
    else
        count(job.part, whole, kept);
    if (receipt == Receipt::Whole && whole)
        keepRecord(job.part);
    if (job.cleanTemp && !m_options.cdRecorder && !m_tally.keepWorkingFiles)
        removeWorkingFiles(job.part);
}

// The part goes to each destination in turn; after a folder or disc that did not take it, no
// other destination gets it. Held when it waits in the disc image.
Receipt DeliveryStage::deliverEverywhere(FinishedPart& part, bool* whole, bool* kept)
{
    bool held = false;
    m_deliveredAs.clear();
    for (const auto& destination : m_destinations) {
        if (isLeft(destination.get())) {
            *whole = false;
            continue;
        }
        const Receipt receipt = deliverTo(*destination, part);
        if (receipt == Receipt::Whole && destination->keeps())
            m_deliveredAs[destination.get()] = part.name;
        if (receipt == Receipt::ProgramEnds || m_tally.programEnds)
            return Receipt::ProgramEnds;
        if (!destination->keeps())
            continue;
        if (receipt == Receipt::Missed) {
            *whole = false;
            if (destination == m_destinations.front() && m_options.media)
                break;
            continue;
        }
        *kept = true;
        held = held || receipt == Receipt::Held;
    }
    return held ? Receipt::Held : Receipt::Whole;
}

// A file of the part's name that it may not replace came there after the name was settled: the
// part takes the next number free at every destination, there and at those after it, named once.
Receipt DeliveryStage::deliverTo(Destination& destination, FinishedPart& part)
{
    const Receipt receipt = destination.deliver(part);
    if (receipt != Receipt::Taken)
        return receipt;
    const QString was = part.name;
    if (!nextNumber(part) || !settleName(part))
        return Receipt::Missed;
    ReportError(label("Zip_Copy"), ErrNo::FileAlreadyExists,
                was + QStringLiteral(" at ") + destination.where()
                    + QStringLiteral(" is no longer the file this run chose the name beside, and is "
                                     "kept; the part goes there as ")
                    + part.name);
    const Receipt again = destination.deliver(part);
    if (again != Receipt::Taken)
        return again;
    ReportError(label("Zip_Copy"), ErrNo::FileAlreadyExists,
                part.name + QStringLiteral(" at ") + destination.where()
                    + QStringLiteral(" was taken too, and is kept; the part did not go there: ")
                    + part.workingFile);
    return Receipt::Missed;
}

// What each destination holds of the part, as its figures tell, once it is everywhere: a later
// appending run that finds the same figures needs fetch nothing to compare.
void DeliveryStage::keepRecord(const FinishedPart& part)
{
    if (!m_options.appendArchive || m_deliveredAs.size() < 2)
        return;
    DeliveryRecord::Places places;
    for (const auto& [destination, name] : m_deliveredAs) {
        const std::optional<Figures> figures = destination->figures(name);
        if (name != part.name || !figures)
            return;
        places[destination->where()] = *figures;
    }
    m_record.keep(part.name, places);
}

// The part takes the next number until no destination that keeps parts holds another file of
// its name.
bool DeliveryStage::settleName(FinishedPart& part)
{
    const std::vector<Destination*> places = keeping();
    for (;;) {
        const auto taken = std::find_if(
            places.cbegin(), places.cend(),
            [&part](Destination* place) { return !place->mayTake(part); });
        if (taken == places.cend())
            return true;
        const QString was = part.name;
        if (!nextNumber(part))
            return false;
        PrependNews(m_host, was + QStringLiteral(" is taken at ") + (*taken)->where()
                                + QStringLiteral(" - the part goes to ") + part.name);
        ReportError(label("Zip_Copy"), ErrNo::FileAlreadyExists,
                    was + QStringLiteral(" at ") + (*taken)->where()
                        + QStringLiteral(" is not the file this run may replace, and is kept; the "
                                         "part goes everywhere as ")
                        + part.name);
    }
}

bool DeliveryStage::nextNumber(FinishedPart& part)
{
    const bool encrypted = part.name.endsWith(QStringLiteral(".cry"));
    const int number = ArchivePartOf(part.name, part.stem, encrypted);
    if (number < 0 || number == std::numeric_limits<int>::max()) {
        ReportError(label("Zip_Copy"), ErrNo::Overflow,
                    QStringLiteral("the part number cannot grow beyond ") + part.name
                        + QStringLiteral("; the archive stays in the temp folder: ")
                        + part.workingFile);
        return false;
    }
    part.name = ArchivePartName(part.stem, number + 1, encrypted);
    part.extends = false;
    return true;
}

// A part that reached every destination counts: its files lose their archive attribute. One
// that reached none stays in the temp folder, its files still marked.
void DeliveryStage::count(FinishedPart& part, bool whole, bool kept)
{
    if (whole) {
        clearMarks(part.files);
        return;
    }
    ++m_missed;
    m_tally.worsen(kept ? RunOutcome::CompletedWithProblems : RunOutcome::Failed);
    if (!kept)
        m_tally.keepWorkingFiles = true;
}

void DeliveryStage::clearMarks(const PackedPaths& files)
{
    files.forEachBatch(kClearedAtOnce, [this](const QStringList& batch) {
        ClearArchiveAttributes(m_host, m_tally, batch);
    });
}

void DeliveryStage::removeWorkingFiles(const FinishedPart& part)
{
    m_host.setStatus(LangText(140));
    QString plain = part.workingFile;
    if (plain.endsWith(QStringLiteral(".cry")))
        plain.chop(4);
    for (const QString& file : QStringList{plain, plain + QStringLiteral(".cry"), part.log}) {
        if (!file.isEmpty())
            QFile::remove(file);
    }
}

// The parts in the image count once the disc holds them as they were put in.
void DeliveryStage::completeDisc()
{
    const QStringList written = m_disc->complete();
    for (Held& held : m_held) {
        FinishedPart part;
        part.files = std::move(held.files);
        const bool onDisc = written.contains(held.name);
        count(part, onDisc && held.elsewhereWhole, onDisc);
    }
    m_held.clear();
}

void DeliveryStage::removeOld()
{
    if (!m_folder || !m_options.deleteArchive || m_host.driveTypeText() == LangText(8))
        return;
    m_folder->removeOld(LeadingWholeNumber(m_options.deleteArchiveDays));
}

void DeliveryStage::finish()
{
    if (m_lastSeal.valid())
        m_lastSeal.wait();
    for (const auto& destination : m_destinations)
        destination->finish();
}

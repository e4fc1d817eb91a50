#include "ZipArchive.h"

#include <vector>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "EntryReader.h"
#include "Events.h"
#include "ExtractQueue.h"
#include "ExtractTarget.h"
#include "PrivateFile.h"
#include "ZipCheck.h"
#include "ZipReadAhead.h"
#include "ZipWriter.h"

namespace {

bool fail(QString* error, const QString& message)
{
    if (error)
        *error = message;
    return false;
}

// libzip writes no file for an archive without entries, so that form is written here: the
// end-of-central-directory record and the comment.
bool writeEmptyArchive(const QString& path, const QByteArray& comment, QString* error)
{
    QByteArray record("PK\x05\x06", 4);
    record.append(16, '\0');
    const auto length = static_cast<quint16>(comment.size());
    record.append(static_cast<char>(length & 0xff));
    record.append(static_cast<char>(length >> 8));
    record.append(comment);
    // Private, and never written through a link: the temp folder may be shared.
    const PrivateFile::Opened written = PrivateFile::write(path, record);
    return written.ok() || fail(error, QStringLiteral("cannot write the archive: ") + written.error);
}

ZipAddProblem problemOf(DeflateBlocks::ReadProblem problem)
{
    switch (problem) {
    case DeflateBlocks::ReadProblem::Vanished:
        return ZipAddProblem::Vanished;
    case DeflateBlocks::ReadProblem::Unreadable:
        return ZipAddProblem::Unreadable;
    case DeflateBlocks::ReadProblem::Locked:
        return ZipAddProblem::Locked;
    case DeflateBlocks::ReadProblem::None:
    case DeflateBlocks::ReadProblem::Other:
        break;
    }
    return ZipAddProblem::Other;
}

// Refuses a file, before any of it is written, when what it may take exceeds the room; tells
// what changed of the file while it was read, and refuses it then when asked to, so that the
// entry is not written.
class RoomFeed final : public DeflateBlocks::Feed
{
public:
    RoomFeed(DeflateBlocks::Feed& feed, qint64 room, const std::function<void(qint64)>& told,
             ZipFiles::OnChange onChange)
        : m_feed(feed)
        , m_room(room)
        , m_told(told)
        , m_refuseChanged(onChange == ZipFiles::OnChange::Refuse)
    {
    }
    [[nodiscard]] bool open(DeflateBlocks::FileFacts* facts, DeflateBlocks::ReadProblem* problem,
                            QString* error) override
    {
        if (!m_feed.open(facts, problem, error))
            return false;
        m_noRoom = m_room >= 0 && ZipFiles::mostTaken(facts->size, facts->level) > m_room;
        if (!m_noRoom)
            return true;
        *problem = DeflateBlocks::ReadProblem::Other;
        return fail(error, QStringLiteral("%1 bytes do not fit the %2 bytes left in the archive")
                               .arg(facts->size)
                               .arg(m_room));
    }
    [[nodiscard]] bool next(DeflateBlocks::Block* block, DeflateBlocks::ReadProblem* problem,
                            QString* error) override
    {
        KeepAnswering(); // a large file takes many blocks
        if (!m_feed.next(block, problem, error))
            return false;
        m_read += block->length;
        if (m_told)
            m_told(m_read);
        if (!block->last || block->changed.isEmpty())
            return true;
        m_changed = block->changed;
        if (!m_refuseChanged)
            return true;
        *problem = DeflateBlocks::ReadProblem::Other;
        return fail(error, m_changed);
    }
    [[nodiscard]] bool noRoom() const { return m_noRoom; }
    [[nodiscard]] QString changed() const { return m_changed; }

private:
    DeflateBlocks::Feed& m_feed;
    qint64 m_room;
    const std::function<void(qint64)>& m_told;
    bool m_refuseChanged;
    qint64 m_read = 0;
    bool m_noRoom = false;
    QString m_changed;
};

} // namespace

// An entry of an archive read with libzip.
struct LiveEntry
{
    QByteArray name; // UTF-8
    qint64 modified = 0; // seconds since the epoch
    qint64 size = 0;
    qint64 compressedSize = 0;
    quint64 index = 0;
};

struct ZipArchive::Private
{
    // An archive opened to read, or the one whose entries an archive being added to adopted,
    // read only when one of them is extracted. Extractions on other threads may keep it.
    std::shared_ptr<EntryReader> reader;
    QString path;
    QString comment;
    bool changed = false;
    // The archive added to: a new one, or one opened with its entries adopted. It keeps a few
    // numbers an entry, however many there are.
    std::unique_ptr<ZipWriter> writer;
    DeflateBlocks::Compressor compressor; // for files read on this thread
    std::vector<LiveEntry> entries; // of an archive opened to read
    ZipAddProblem addProblem = ZipAddProblem::None;
    QString lastChanged;
    // Lives across parts: the files read ahead are added to whichever part comes next.
    std::unique_ptr<ZipReadAhead> readAhead;
    std::function<void(qint64)> readingTold; // kept across parts too
    // Where the last entries were extracted to, with its open folder: kept while the archive is
    // open.
    mutable std::unique_ptr<ExtractTarget::Target> extractTarget;
    bool readOnly = false;

    [[nodiscard]] bool isOpen() const { return readOnly || writer; }
    void readEntries();
    [[nodiscard]] qsizetype liveCount() const
    {
        return writer ? qsizetype(writer->count()) : qsizetype(entries.size());
    }
    [[nodiscard]] bool addWritten(const QByteArray& name, DeflateBlocks::Feed& feed,
                                  QString* error);
    void reset();
    [[nodiscard]] bool entryToExtract(int place, const QString& name, LiveEntry* e, QString* error);
    [[nodiscard]] ExtractTarget::Target& targetOf(const QString& folder) const;
};

void ZipArchive::Private::readEntries()
{
    const qint64 count = reader->count();
    entries.reserve(size_t(count));
    for (qint64 i = 0; i < count; ++i) {
        EntryReader::Facts f;
        if (reader->facts(quint64(i), &f))
            entries.push_back({f.name, f.modified, f.size, f.compressedSize, quint64(i)});
    }
    comment = QString::fromUtf8(reader->comment());
}

void ZipArchive::Private::reset()
{
    reader.reset();
    readOnly = false;
    path.clear();
    comment.clear();
    changed = false;
    writer.reset();
    std::vector<LiveEntry>().swap(entries); // a part's entries are not kept for the next
    extractTarget.reset();
}

bool ZipArchive::Private::addWritten(const QByteArray& name, DeflateBlocks::Feed& feed,
                                     QString* error)
{
    DeflateBlocks::ReadProblem problem = DeflateBlocks::ReadProblem::None;
    const ZipWriter::Failure failure = writer->add(name, feed, &problem, error);
    if (failure != ZipWriter::Failure::None) {
        addProblem = failure == ZipWriter::Failure::Write ? ZipAddProblem::TempWrite
                                                          : problemOf(problem);
        return false;
    }
    addProblem = ZipAddProblem::None;
    changed = true;
    return true;
}

// The entry at the place, when it still bears the name; one adopted is read from the archive it
// came from, which stays as it is until the close.
bool ZipArchive::Private::entryToExtract(int place, const QString& name, LiveEntry* e,
                                         QString* error)
{
    size_t adopted = 0;
    ZipWriter::Facts f;
    if (writer && !(place >= 0 && writer->adoptedPlace(size_t(place), &adopted)))
        return fail(error, QStringLiteral("entry not yet written to the archive: ") + name);
    if (writer && !writer->facts(size_t(place), &f))
        return fail(error, QStringLiteral("cannot read the directory of ") + path);
    if (writer)
        *e = {f.name, f.modified, f.size, f.compressedSize, adopted};
    else if (place >= 0 && place < liveCount())
        *e = entries[size_t(place)];
    if (QString::fromUtf8(e->name) != name)
        return fail(error,
                    QStringLiteral("the archive changed since the entry was taken: ") + name);
    return reader || (reader = EntryReader::open(path, error));
}

ExtractTarget::Target& ZipArchive::Private::targetOf(const QString& folder) const
{
    if (!extractTarget || extractTarget->folder() != folder)
        extractTarget = std::make_unique<ExtractTarget::Target>(folder);
    return *extractTarget;
}

bool ZipEntry::Extract(const QString& targetFolder, QString* error) const
{
    if (!m_archive || !m_archive->d->isOpen())
        return fail(error, QStringLiteral("no archive is open"));
    ZipArchive::Private& d = *m_archive->d;
    LiveEntry e;
    return d.entryToExtract(m_index, m_name, &e, error)
           && ExtractQueue::extractOne(*d.reader, e.index, d.targetOf(targetFolder), nullptr,
                                       error);
}

bool ZipEntry::readerOf(std::shared_ptr<EntryReader>* reader, quint64* index, QString* error) const
{
    if (!m_archive || !m_archive->d->isOpen())
        return fail(error, QStringLiteral("no archive is open"));
    ZipArchive::Private& d = *m_archive->d;
    LiveEntry e;
    if (!d.entryToExtract(m_index, m_name, &e, error))
        return false;
    *reader = d.reader;
    *index = e.index;
    return true;
}

int ZipFiles::Count() const { return static_cast<int>(m_archive->d->liveCount()); }

ZipEntry ZipFiles::Item(int index) const
{
    ZipArchive::Private& d = *m_archive->d;
    ZipEntry entry;
    if (index < 0 || index >= d.liveCount())
        return entry;
    LiveEntry e;
    if (!d.writer) {
        e = d.entries[static_cast<size_t>(index)];
    } else if (ZipWriter::Facts f; d.writer->facts(size_t(index), &f)) {
        e = {f.name, f.modified, f.size, f.compressedSize, 0};
    } else {
        return entry;
    }
    entry.m_archive = m_archive;
    entry.m_index = index;
    entry.m_name = QString::fromUtf8(e.name);
    entry.m_modified = QDateTime::fromSecsSinceEpoch(e.modified);
    entry.m_size = e.size;
    entry.m_compressedSize = e.compressedSize;
    return entry;
}

ZipAddProblem ZipFiles::lastAddProblem() const { return m_archive->d->addProblem; }

QString ZipFiles::lastAddChanged() const { return m_archive->d->lastChanged; }

std::vector<ZipAhead> ZipFiles::expect(const QStringList& paths, int level, bool more)
{
    ZipArchive::Private& d = *m_archive->d;
    if (!d.readAhead) {
        // Threads only once there is a file to read: a run that adds nothing starts none.
        const int cores = paths.isEmpty() ? 1 : ZipReadAhead::coresToUse();
        if (cores < 2)
            return std::vector<ZipAhead>(size_t(paths.size()));
        d.readAhead = std::make_unique<ZipReadAhead>(cores);
    }
    return d.readAhead->expect(paths, level, more);
}

void ZipFiles::watchReading(std::function<void(qint64)> told)
{
    m_archive->d->readingTold = std::move(told);
}

bool ZipFiles::AddFileByName(const QString& path, int level, bool keepPath, bool overwrite,
                             QString* error, qint64 room, ZipAhead ahead, OnChange onChange)
{
    ZipArchive::Private& d = *m_archive->d;
    d.addProblem = ZipAddProblem::Other;
    d.lastChanged.clear();
    if (!d.writer)
        return fail(error, d.isOpen() ? QStringLiteral("the archive is open for reading only")
                                      : QStringLiteral("no archive is open"));
    const QString full = QDir::cleanPath(
        QDir::isAbsolutePath(path) ? path : QDir::currentPath() + QLatin1Char('/') + path);
    QByteArray name
        = (keepPath ? full.mid(1) : full.mid(full.lastIndexOf(QLatin1Char('/')) + 1)).toUtf8();
    name.squeeze(); // kept for every entry of the part
    if (!overwrite && d.writer->contains(name)) {
        d.addProblem = ZipAddProblem::AlreadyInArchive;
        return fail(error, QStringLiteral("already in the archive: ") + QString::fromUtf8(name));
    }
    std::unique_ptr<DeflateBlocks::Feed> source = d.readAhead ? d.readAhead->take(ahead, level)
                                                              : nullptr;
    if (!source)
        source = std::make_unique<DeflateBlocks::InlineFeed>(d.compressor, full, level);
    RoomFeed feed(*source, room, d.readingTold, onChange);
    const bool added = d.addWritten(name, feed, error);
    if (feed.noRoom())
        d.addProblem = ZipAddProblem::NoRoom;
    else if (!added && !feed.changed().isEmpty())
        d.addProblem = ZipAddProblem::Changed;
    d.lastChanged = feed.changed();
    return added;
}

qint64 ZipFiles::mostTaken(qint64 size, int level)
{
    if (level <= 0)
        return size;
    // zlib's bound for one deflate stream, and a flush marker where each block ends.
    return size + (size >> 12) + (size >> 14) + (size >> 25)
           + 16 * (size / DeflateBlocks::kBlock + 1);
}

ZipArchive::ZipArchive()
    : d(std::make_unique<Private>())
    , m_files(this)
{
}

ZipArchive::~ZipArchive() { (void)Close(); }

bool ZipArchive::Create(const QString& path, QString* error)
{
    return Create(path, QString(), error);
}

bool ZipArchive::Create(const QString& path, const QString& comment, QString* error)
{
    if (!Close(error))
        return false;
    const QByteArray text = comment.toUtf8().left(0xffff);
    if (!writeEmptyArchive(path, text, error))
        return false;
    d->writer = std::make_unique<ZipWriter>(path);
    d->path = path;
    d->comment = QString::fromUtf8(text);
    return true;
}

// An archive added to must be whole: a damaged one would be written again with its damage.
bool ZipArchive::Open(const QString& path, QString* error)
{
    if (!Close(error))
        return false;
    if (!QFileInfo(path).isFile())
        return fail(error, QStringLiteral("no archive file: ") + path);
    auto writer = std::make_unique<ZipWriter>(path);
    QByteArray comment;
    QString message;
    if (!writer->adopt(&comment, &message))
        return fail(error, message);
    d->writer = std::move(writer);
    d->path = path;
    d->comment = QString::fromUtf8(comment);
    return true;
}

// Reading takes what the directory lists, also two entries of one name; a damaged entry fails
// when it is read, by its checksum, and leaves the others readable.
bool ZipArchive::OpenReadOnly(const QString& path, QString* error)
{
    if (!Close(error))
        return false;
    const QFileInfo info(path);
    if (!info.isFile())
        return fail(error, QStringLiteral("no archive file: ") + path);
    // libzip takes an empty file for an empty archive; here it is a damaged one.
    if (info.size() == 0)
        return fail(error, QStringLiteral("not a ZIP archive (empty file): ") + path);
    d->reader = EntryReader::open(path, error);
    if (!d->reader)
        return false;
    d->readOnly = true;
    d->path = path;
    d->readEntries();
    return true;
}

bool ZipArchive::setComment(const QString& comment, QString* error)
{
    if (!d->writer)
        return fail(error, d->isOpen() ? QStringLiteral("the archive is open for reading only")
                                       : QStringLiteral("no archive is open"));
    const QByteArray text = comment.toUtf8().left(0xffff);
    d->comment = QString::fromUtf8(text);
    d->changed = true;
    // The length of a new archive is read right after its comment is set.
    return d->liveCount() > 0 || writeEmptyArchive(d->path, text, error);
}

QString ZipArchive::Comment() const { return d->comment; }

// An archive nothing was added to stays as it is.
bool ZipArchive::Close(QString* error)
{
    if (!d->isOpen())
        return true;
    bool ok = true;
    if (d->writer && d->changed && d->liveCount() > 0) {
        QString message;
        ok = d->writer->finish(d->comment.toUtf8().left(0xffff), &message) || fail(error, message);
    }
    d->reset();
    return ok;
}

bool ZipArchive::isOpen() const { return d->isOpen(); }

QString ZipArchive::path() const { return d->path; }

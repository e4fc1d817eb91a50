#include "ZipCheck.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>
#include <vector>

#include <QByteArray>
#include <QFile>
#include <QList>

#include "ZipFormat.h"

namespace ZipCheck {

using namespace ZipFormat;

namespace {

constexpr qint64 kEndRecord = 22;
constexpr qint64 kChunk = 1 << 20;

quint64 le(const char* p, int bytes)
{
    quint64 v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | quint8(p[i]);
    return v;
}

// One entry as its directory record or its own header tells it.
struct Header
{
    quint64 method = 0;
    quint64 crc = 0;
    quint64 compressedSize = 0;
    quint64 size = 0;
    quint64 offset = 0;
    QByteArray name;
};

// The fields of an extra field, as the readers walk it: each one's header and data lie within
// it (a rest shorter than a header is no field).
bool extraFits(const char* extra, qint64 length)
{
    qint64 at = 0;
    while (at + 4 <= length)
        at += 4 + qint64(le(extra + at + 2, 2));
    return at <= length;
}

// The ZIP64 field of an extra field that fits, or null; *size gets its length.
const char* zip64Field(const char* extra, qint64 length, qint64* size)
{
    for (qint64 at = 0; at + 4 <= length; at += 4 + qint64(le(extra + at + 2, 2))) {
        if (le(extra + at, 2) == kZip64Field) {
            *size = qint64(le(extra + at + 2, 2));
            return extra + at + 4;
        }
    }
    return nullptr;
}

// Takes the ZIP64 values of the fields that hold their all-ones mark, in the field's order. A
// directory record's field holds exactly those (and the disk number where it is marked), as
// the readers want it; a local header's may hold both sizes though one would do. False when
// the field is missing or of another size.
bool applyZip64(const char* extra, qint64 length, Header* h, bool central, bool diskMarked)
{
    QList<quint64*> marked;
    for (quint64* value : {&h->size, &h->compressedSize, &h->offset}) {
        if (*value == quint64(kMax32) && (central || value != &h->offset))
            marked.append(value);
    }
    qint64 size = 0;
    const char* field = zip64Field(extra, length, &size);
    const qint64 needed = 8 * marked.size() + (diskMarked ? 4 : 0);
    if (!field)
        return needed == 0;
    if (central ? size != needed : size < needed)
        return false;
    for (qsizetype i = 0; i < marked.size(); ++i)
        *marked.at(i) = le(field + 8 * i, 8);
    return !diskMarked || le(field + 8 * marked.size(), 4) == 0;
}

class Reader
{
public:
    explicit Reader(const QString& path)
        : m_path(path)
    {
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        struct stat st
        {
        };
        if (m_fd >= 0 && ::fstat(m_fd, &st) == 0)
            m_size = st.st_size;
    }
    ~Reader()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Q_DISABLE_COPY(Reader)

    [[nodiscard]] bool ok() const { return m_fd >= 0; }
    [[nodiscard]] qint64 size() const { return m_size; }
    [[nodiscard]] bool at(qint64 offset, qint64 length, QByteArray* out) const
    {
        if (offset < 0 || length < 0 || offset + length > m_size)
            return false;
        out->resize(length);
        return ::pread(m_fd, out->data(), size_t(length), offset) == length;
    }

private:
    QString m_path;
    int m_fd = -1;
    qint64 m_size = 0;
};

struct Directory
{
    quint64 entries = 0;
    quint64 size = 0;
    quint64 offset = 0;
    qint64 end = 0; // where the directory's end records begin
    QByteArray comment;
};

// The end record, where the readers look for it: the last one whose comment reaches the end
// of the file.
bool findEndRecord(const Reader& file, Directory* dir, QString* why)
{
    const qint64 tail = std::min<qint64>(file.size(), kEndRecord + 0xffff);
    QByteArray buffer;
    if (tail < kEndRecord || !file.at(file.size() - tail, tail, &buffer))
        return (*why = QStringLiteral("not a ZIP archive")), false;
    qint64 pos = tail - kEndRecord;
    while (pos >= 0
           && !(le(buffer.constData() + pos, 4) == kEndSignature
                && pos + kEndRecord + qint64(le(buffer.constData() + pos + 20, 2)) == tail))
        --pos;
    if (pos < 0)
        return (*why = QStringLiteral("no end of the central directory")), false;
    const char* e = buffer.constData() + pos;
    const QByteArray comment(e + kEndRecord, qsizetype(le(e + 20, 2)));
    *dir = {le(e + 10, 2), le(e + 12, 4), le(e + 16, 4), file.size() - tail + pos, comment};
    // One disk: this one holds the directory and all its entries.
    if (le(e + 4, 2) != 0 || le(e + 6, 2) != 0 || le(e + 8, 2) != dir->entries)
        return (*why = QStringLiteral("the archive says it spans several disks")), false;
    return true;
}

// The ZIP64 end record lies right before its locator, which lies right before the end record.
bool findZip64End(const Reader& file, Directory* dir, QString* why)
{
    QByteArray locator;
    QByteArray end64;
    const qint64 end64At = dir->end - 20 - 56;
    if (!file.at(dir->end - 20, 20, &locator) || le(locator.constData(), 4) != kLocator64Signature
        || qint64(le(locator.constData() + 8, 8)) != end64At || !file.at(end64At, 56, &end64)
        || le(end64.constData(), 4) != kEnd64Signature)
        return (*why = QStringLiteral("the ZIP64 end records are damaged")), false;
    const char* e = end64.constData();
    if (le(locator.constData() + 4, 4) != 0 || le(locator.constData() + 16, 4) > 1
        || le(e + 16, 4) != 0 || le(e + 20, 4) != 0 || le(e + 24, 8) != le(e + 32, 8))
        return (*why = QStringLiteral("the archive says it spans several disks")), false;
    *dir = {le(e + 32, 8), le(e + 40, 8), le(e + 48, 8), end64At, dir->comment};
    return true;
}

// The directory ends where its end records begin: the readers find it by its size from there.
bool findDirectory(const Reader& file, Directory* dir, QString* why)
{
    if (!findEndRecord(file, dir, why))
        return false;
    if ((dir->entries == quint64(kMax16) || dir->size == quint64(kMax32)
         || dir->offset == quint64(kMax32))
        && !findZip64End(file, dir, why))
        return false;
    if (dir->size > quint64(dir->end) || dir->offset != quint64(dir->end) - dir->size)
        return (*why = QStringLiteral("the central directory does not end where its end record "
                                      "begins")),
               false;
    return true;
}

// The local headers as they come, read through a window: headers of small entries lie close
// together, so one read serves many.
class HeaderWindow
{
public:
    explicit HeaderWindow(const Reader& file)
        : m_file(file)
    {
    }
    // The bytes at the offset, or null when the file ends before them.
    [[nodiscard]] const char* at(qint64 offset, qint64 length)
    {
        if (offset < m_start || offset + length > m_start + m_bytes.size()) {
            const qint64 wanted = std::min(std::max(length, kWindow), m_file.size() - offset);
            if (wanted < length || !m_file.at(offset, wanted, &m_bytes)) {
                m_bytes.clear();
                return nullptr;
            }
            m_start = offset;
        }
        return m_bytes.constData() + (offset - m_start);
    }

private:
    static constexpr qint64 kWindow = 64 << 10;
    const Reader& m_file;
    QByteArray m_bytes;
    qint64 m_start = 0;
};

// The entry's own header agrees with its record and its data ends before the directory;
// *dataEnd gets where it ends.
bool localAgrees(HeaderWindow& file, const Header& central, quint64 directoryStart,
                 quint64* dataEnd, QString* why)
{
    const char* f = file.at(qint64(central.offset), 30);
    if (!f || le(f, 4) != kLocalSignature)
        return (*why = QStringLiteral("no header of its own")), false;
    const qint64 nameLength = qint64(le(f + 26, 2));
    const qint64 extraLength = qint64(le(f + 28, 2));
    Header local{le(f + 8, 2), le(f + 14, 4), le(f + 18, 4), le(f + 22, 4), 0, {}};
    const char* rest = file.at(qint64(central.offset) + 30, nameLength + extraLength);
    if (!rest)
        return (*why = QStringLiteral("its header is cut short")), false;
    if (!extraFits(rest + nameLength, extraLength))
        return (*why = QStringLiteral("the extra field of its header runs past its end")), false;
    const bool sizesRead = applyZip64(rest + nameLength, extraLength, &local, false, false);
    // An entry written as it was read leaves them to a descriptor after its data.
    const bool described = (le(f + 6, 2) & 8) != 0;
    if (QByteArrayView(rest, nameLength) != central.name || local.method != central.method
        || (!described
            && (!sizesRead || local.crc != central.crc || local.size != central.size
                || local.compressedSize != central.compressedSize)))
        return (*why = QStringLiteral("its header and its directory record differ")), false;
    *dataEnd = central.offset + 30 + quint64(nameLength + extraLength) + central.compressedSize;
    if (central.compressedSize > directoryStart || *dataEnd > directoryStart)
        return (*why = QStringLiteral("its data runs into the directory")), false;
    return true;
}

// A directory record's own fields: its extra field's fields lie within it, its ZIP64 field holds
// what the record marks, and its entry lies on this disk.
bool recordFields(const char* r, Header* central, QString* why)
{
    const char* extra = r + 46 + le(r + 28, 2);
    const qint64 extraLength = qint64(le(r + 30, 2));
    if (!extraFits(extra, extraLength))
        return (*why = QStringLiteral("the extra field of its directory record runs past its end")),
               false;
    const quint64 disk = le(r + 34, 2);
    if (disk != 0 && disk != quint64(kMax16))
        return (*why = QStringLiteral("its directory record names another disk")), false;
    if (!applyZip64(extra, extraLength, central, true, disk == quint64(kMax16)))
        return (*why = QStringLiteral(
                    "the ZIP64 field of its directory record is missing or of another size")),
               false;
    return true;
}

// Reads the directory's records a chunk at a time, so that memory stays flat however many
// entries there are, and checks each against its entry.
class DirectoryWalk
{
public:
    DirectoryWalk(const Reader& file, const Directory& dir, Listing* listing)
        : m_file(file)
        , m_headers(file)
        , m_dir(dir)
        , m_listing(listing)
    {
    }

    // False with the reason, or when the listing asked to stop (the reason then empty).
    bool walk(QString* why)
    {
        quint64 count = 0;
        for (quint64 at = m_dir.offset; at < m_dir.offset + m_dir.size; ++count) {
            quint64 length = 0;
            if (!entry(at, &length, why))
                return false;
            at += length;
        }
        if (count != m_dir.entries)
            return (*why = QStringLiteral(
                        "the directory holds another number of entries than it says")),
                   false;
        return noOverlap(why);
    }

private:
    bool fetch(quint64 at, quint64 length)
    {
        if (at >= quint64(m_chunkStart) && at + length <= quint64(m_chunkStart + m_chunk.size()))
            return true;
        m_chunkStart = qint64(at);
        const qint64 rest = qint64(m_dir.offset + m_dir.size - at);
        return m_file.at(m_chunkStart, std::max<qint64>(qint64(length), std::min(kChunk, rest)),
                         &m_chunk);
    }

    bool entry(quint64 at, quint64* recordLength, QString* why)
    {
        if (!fetch(at, 46) || le(m_chunk.constData() + (at - m_chunkStart), 4) != kCentralSignature)
            return (*why = QStringLiteral("a directory record is damaged")), false;
        const char* r = m_chunk.constData() + (at - m_chunkStart);
        const quint64 nameLength = le(r + 28, 2);
        *recordLength = 46 + nameLength + le(r + 30, 2) + le(r + 32, 2);
        if (at + *recordLength > m_dir.offset + m_dir.size || !fetch(at, *recordLength))
            return (*why = QStringLiteral("a directory record is cut short")), false;
        r = m_chunk.constData() + (at - m_chunkStart);
        Header central{le(r + 10, 2), le(r + 16, 4), le(r + 20, 4),
                       le(r + 24, 4), le(r + 42, 4), QByteArray(r + 46, qsizetype(nameLength))};
        quint64 dataEnd = 0;
        if (!recordFields(r, &central, why)
            || !localAgrees(m_headers, central, m_dir.offset, &dataEnd, why)) {
            *why = QString::fromUtf8(central.name) + QStringLiteral(": ") + *why;
            return false;
        }
        m_spans.push_back({central.offset, dataEnd});
        if (m_listing
            && !m_listing->record(QByteArrayView(r, qsizetype(*recordLength)),
                                  qint64(central.offset)))
            return why->clear(), false;
        return true;
    }

    // Each entry's bytes are its own, as the readers demand: no two records share them.
    bool noOverlap(QString* why)
    {
        std::sort(m_spans.begin(), m_spans.end());
        for (size_t i = 1; i < m_spans.size(); ++i) {
            if (m_spans[i].first < m_spans[i - 1].second)
                return (*why = QStringLiteral("two entries share the bytes at offset ")
                               + QString::number(m_spans[i].first)),
                       false;
        }
        return true;
    }

    const Reader& m_file;
    HeaderWindow m_headers;
    const Directory& m_dir;
    Listing* m_listing;
    QByteArray m_chunk;
    qint64 m_chunkStart = 0;
    // Each entry from its header to its data's end.
    std::vector<std::pair<quint64, quint64>> m_spans;
};

} // namespace

bool wholeArchive(const QString& path, QString* error, Listing* listing)
{
    const Reader file(path);
    QString why;
    Directory dir;
    const bool ok = file.ok() && findDirectory(file, &dir, &why)
                    && DirectoryWalk(file, dir, listing).walk(&why);
    if (ok && listing) {
        listing->directoryOffset = qint64(dir.offset);
        listing->comment = dir.comment;
    }
    // A listing that asked to stop has its own reason.
    if (!ok && error && (!file.ok() || !why.isEmpty()))
        *error = QStringLiteral("cannot open ") + path + QStringLiteral(": ")
                 + (file.ok() ? why : QString::fromLocal8Bit(std::strerror(errno)));
    return ok;
}

} // namespace ZipCheck

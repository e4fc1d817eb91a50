#include "ZipWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <zlib.h>

#include <QFile>
#include <QHashFunctions>

#include "Events.h"
#include "PrivateFile.h"
#include "UserMask.h"
#include "ZipCheck.h"
#include "ZipFormat.h"

using namespace ZipFormat;

namespace {

constexpr quint16 kExtendedTimestamp = 0x5455;
constexpr quint16 kUtf8Flag = 0x0800;
constexpr quint16 kMadeByUnix = 3 << 8;
constexpr quint16 kVersion = 20;
constexpr quint16 kVersion64 = 45;
constexpr qint64 kFlushAt = 1 << 20;
// Pieces up to this size are gathered; room is taken on the disk a step at a time.
constexpr qint64 kSmallPiece = 64 << 10;
constexpr qint64 kReserveStep = 8 << 20;
constexpr qint64 kCentralFixed = 46;
constexpr qint64 kRecordsAtOnce = 256 << 10;

void put16(QByteArray& b, quint64 v)
{
    b.append(char(v & 0xff));
    b.append(char((v >> 8) & 0xff));
}

void put32(QByteArray& b, quint64 v)
{
    put16(b, v & 0xffff);
    put16(b, (v >> 16) & 0xffff);
}

void put64(QByteArray& b, quint64 v)
{
    put32(b, v & 0xffffffffULL);
    put32(b, v >> 32);
}

quint64 le(const char* p, int bytes)
{
    quint64 v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | quint8(p[i]);
    return v;
}

// The DOS time of the file in local time, in steps of two seconds, as every ZIP tool reads it.
quint32 dosDateTime(qint64 seconds)
{
    const time_t t = static_cast<time_t>(seconds);
    struct tm local
    {
    };
    if (!localtime_r(&t, &local) || local.tm_year < 80)
        return (1 << 21) | (1 << 16); // 1980-01-01 00:00
    const quint32 date = quint32(local.tm_year - 80) << 9 | quint32(local.tm_mon + 1) << 5
                         | quint32(local.tm_mday);
    const quint32 time = quint32(local.tm_hour) << 11 | quint32(local.tm_min) << 5
                         | quint32(local.tm_sec / 2);
    return date << 16 | time;
}

bool isAscii(const QByteArray& name)
{
    return std::all_of(name.begin(), name.end(), [](char c) { return (c & 0x80) == 0; });
}

void putTimestamp(QByteArray& b, qint64 modified)
{
    put16(b, kExtendedTimestamp);
    put16(b, 5);
    b.append(char(1));
    put32(b, quint32(modified));
}

// The fields both kinds of header share, from the name's flags to its length.
void putEntryFields(QByteArray& b, const QByteArray& name, bool deflated, qint64 modified,
                    quint32 crc, quint64 compressedField, quint64 sizeField)
{
    put16(b, isAscii(name) ? 0 : kUtf8Flag);
    put16(b, deflated ? 8 : 0);
    put32(b, dosDateTime(modified));
    put32(b, crc);
    put32(b, compressedField);
    put32(b, sizeField);
    put16(b, quint64(name.size()));
}

QString systemText() { return QString::fromLocal8Bit(std::strerror(errno)); }

quint32 hashOf(QByteArrayView name) { return quint32(qHash(name, size_t(0x9e3779b9))); }

} // namespace

// ---- a working file written at its end ------------------------------------------------

ZipWriter::Gathered::~Gathered()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool ZipWriter::Gathered::open(const QString& beside, bool unlinked, QString* error)
{
    m_label = beside;
    const PrivateFile::Opened opened
        = PrivateFile::openBeside(beside, &m_name, PrivateFile::Use::WriteAndRead);
    if (!opened.ok()) {
        *error = QStringLiteral("cannot write ") + m_label + QStringLiteral(": ") + opened.error;
        return false;
    }
    m_fd = opened.fd;
    if (unlinked)
        ::unlink(QFile::encodeName(m_name).constData()); // nothing is left behind, whatever ends the run
    return true;
}

bool ZipWriter::Gathered::writeAt(qint64 offset, const char* data, qint64 length, QString* error)
{
    while (length > 0) {
        const ssize_t done = ::pwrite(m_fd, data, size_t(length), offset);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0) {
            *error = QStringLiteral("cannot write ") + m_label + QStringLiteral(": ")
                     + systemText();
            return false;
        }
        data += done;
        length -= done;
        offset += done;
    }
    return true;
}

// Both pieces in one call: a small file costs one write.
bool ZipWriter::Gathered::writeBoth(const char* a, qint64 aLength, const char* b, qint64 bLength,
                                    QString* error)
{
    iovec parts[2] = {{const_cast<char*>(a), size_t(aLength)},
                      {const_cast<char*>(b), size_t(bLength)}};
    ssize_t done = -1;
    do
        done = ::pwritev(m_fd, parts, 2, m_end);
    while (done < 0 && errno == EINTR);
    if (done < 0)
        done = 0;
    // What is left, as one piece or two.
    const qint64 aDone = std::min<qint64>(done, aLength);
    const qint64 bDone = done - aDone;
    return writeAt(m_end + aDone, a + aDone, aLength - aDone, error)
           && writeAt(m_end + aLength + bDone, b + bDone, bLength - bDone, error);
}

// Room on the disk up to end, taken ahead; false where the disk or its file system gives none.
bool ZipWriter::Gathered::reserve(qint64 end)
{
    if (end <= m_reserved)
        return true;
    if (m_noReserve)
        return false;
    const qint64 from = std::max(m_reserved, m_end);
    const qint64 length = std::max(end, m_end + kReserveStep) - from;
    if (::fallocate(m_fd, 0, from, length) == 0) {
        m_reserved = from + length;
        return true;
    }
    m_noReserve = errno == EOPNOTSUPP || errno == ENOSYS;
    return false;
}

bool ZipWriter::Gathered::put(const char* a, qint64 aLength, const char* b, qint64 bLength,
                              QString* error)
{
    const qint64 total = aLength + bLength;
    if (total > kSmallPiece || !reserve(m_end + total)) {
        if (!flush(error) || !writeBoth(a, aLength, b, bLength, error))
            return false;
        m_end += total;
        return true;
    }
    if (m_pending.empty())
        m_pendingAt = m_end;
    // Taken once at its full size: growing it would copy and fault in each size on the way.
    if (m_pending.capacity() == 0)
        m_pending.reserve(size_t(kFlushAt + kSmallPiece));
    m_pending.insert(m_pending.end(), a, a + aLength);
    m_pending.insert(m_pending.end(), b, b + bLength);
    m_end += total;
    return qint64(m_pending.size()) < kFlushAt || flush(error);
}

// Gathered bytes lie in room already taken, so only a failing disk loses them; the file is
// then of no use.
bool ZipWriter::Gathered::flush(QString* error)
{
    if (!m_pending.empty()) {
        m_broken = !writeAt(m_pendingAt, m_pending.data(), qint64(m_pending.size()), error)
                   || m_broken;
        m_pending.clear();
        return !m_broken;
    }
    if (m_broken)
        *error = QStringLiteral("cannot write ") + m_label
                 + QStringLiteral(": bytes written before were lost");
    return !m_broken;
}

void ZipWriter::Gathered::cutBack(qint64 offset)
{
    if (!m_pending.empty() && offset >= m_pendingAt) {
        m_pending.resize(size_t(offset - m_pendingAt));
    } else {
        m_pending.clear();
        // A file that cannot be cut keeps its room; the bytes past the end are written over or
        // cut when it is closed, whose failure is reported.
        if (::ftruncate(m_fd, offset) == 0)
            m_reserved = offset;
    }
    m_end = offset;
}

bool ZipWriter::Gathered::moveDown(qint64 from, qint64 to, QString* error)
{
    if (!flush(error))
        return false;
    m_pending.reserve(size_t(kFlushAt + kSmallPiece));
    // Ascending, a piece is read before anything is written over it.
    for (qint64 at = from; at < m_end;) {
        const qint64 length = std::min<qint64>(m_end - at, qint64(m_pending.capacity()));
        m_pending.resize(size_t(length));
        if (::pread(m_fd, m_pending.data(), size_t(length), at) != length) {
            *error = QStringLiteral("cannot read ") + m_label + QStringLiteral(": ") + systemText();
            m_pending.clear();
            return false;
        }
        if (!writeAt(to + (at - from), m_pending.data(), length, error)) {
            m_pending.clear();
            return false;
        }
        at += length;
    }
    m_pending.clear();
    m_end -= from - to;
    return true;
}

bool ZipWriter::Gathered::read(qint64 offset, char* data, qint64 length) const
{
    const qint64 onDisk = m_pending.empty() ? m_end : m_pendingAt;
    const qint64 fromDisk = std::clamp<qint64>(onDisk - offset, 0, length);
    if (fromDisk > 0 && ::pread(m_fd, data, size_t(fromDisk), offset) != fromDisk)
        return false;
    if (fromDisk == length)
        return true;
    if (offset + length > m_end)
        return false;
    const auto from = m_pending.begin() + (offset + fromDisk - m_pendingAt);
    std::copy(from, from + (length - fromDisk), data + fromDisk);
    return true;
}

bool ZipWriter::Gathered::settle(QString* error)
{
    const bool ok = flush(error);
    std::vector<char>().swap(m_pending);
    return ok;
}

bool ZipWriter::Gathered::close(QString* error)
{
    if (!flush(error))
        return false;
    if (::ftruncate(m_fd, m_end) != 0 || ::close(m_fd) != 0) {
        m_fd = -1;
        *error = QStringLiteral("cannot write ") + m_label + QStringLiteral(": ") + systemText();
        return false;
    }
    m_fd = -1;
    return true;
}

// ---- the archive ----------------------------------------------------------------------

ZipWriter::ZipWriter(QString path)
    : m_path(std::move(path))
{
}

ZipWriter::~ZipWriter()
{
    if (m_data.isOpen())
        ::unlink(QFile::encodeName(m_data.name()).constData());
    if (m_adoptedFd >= 0)
        ::close(m_adoptedFd);
}

bool ZipWriter::ensureOpen(QString* error)
{
    if (m_data.isOpen())
        return true;
    if (!m_directory.open(m_path, true, error) || !m_data.open(m_path, false, error))
        return false;
    // The archive keeps the mode of the file it replaces: a private working file stays private.
    struct stat held {};
    const mode_t mask = UserMask::current();
    const bool replaces = ::lstat(QFile::encodeName(m_path).constData(), &held) == 0
                          && S_ISREG(held.st_mode);
    (void)::fchmod(m_data.fd(), replaces ? (held.st_mode & 0777) : (0666 & ~mask));
    return true;
}

namespace {

// The local header; crc and sizes are filled in once the data is written unless known.
QByteArray localHeader(const QByteArray& name, qint64 modified, bool deflated, bool zip64,
                       quint32 crc, qint64 size, qint64 compressedSize)
{
    QByteArray h;
    h.reserve(30 + name.size() + 29);
    put32(h, kLocalSignature);
    put16(h, zip64 ? kVersion64 : kVersion);
    putEntryFields(h, name, deflated, modified, crc, zip64 ? kMax32 : quint64(compressedSize),
                   zip64 ? kMax32 : quint64(size));
    put16(h, zip64 ? 9 + 20 : 9);
    h.append(name);
    putTimestamp(h, modified);
    if (zip64) {
        put16(h, kZip64Field);
        put16(h, 16);
        put64(h, quint64(size));
        put64(h, quint64(compressedSize));
    }
    return h;
}

// A file this large may need the ZIP64 sizes, and its header is written before they are known.
bool mayNeedZip64(qint64 size) { return size >= kMax32 - (size >> 8) - (1 << 20); }

} // namespace

void ZipWriter::takeBlock(Entry& entry) const
{
    entry.crc = quint32(crc32_combine(entry.crc, m_block.crc, m_block.length));
    entry.size += m_block.length;
    entry.compressedSize += qint64(m_block.out.size());
}

ZipWriter::Failure ZipWriter::copyBlocks(Entry& entry, DeflateBlocks::Feed& feed, qint64 dataStart,
                                         DeflateBlocks::ReadProblem* problem, QString* error)
{
    qint64 at = dataStart;
    for (;;) {
        if (m_block.stored == entry.deflated) {
            *error = QStringLiteral("the blocks of a file came compressed two ways");
            *problem = DeflateBlocks::ReadProblem::Other;
            return Failure::Read;
        }
        if (!m_data.writeAt(at, m_block.out.data(), qint64(m_block.out.size()), error))
            return Failure::Write;
        at += qint64(m_block.out.size());
        takeBlock(entry);
        if (m_block.last)
            return Failure::None;
        if (!feed.next(&m_block, problem, error))
            return Failure::Read;
    }
}

// A file of several blocks goes straight to its place; its header is written once the data
// is, when its sizes are known.
ZipWriter::Failure ZipWriter::writeInBlocks(const QByteArray& name, Entry& entry,
                                            DeflateBlocks::Feed& feed,
                                            DeflateBlocks::ReadProblem* problem, QString* error)
{
    if (!m_data.flush(error))
        return Failure::Write;
    const qint64 dataStart
        = entry.offset
          + localHeader(name, entry.modified, entry.deflated, entry.zip64Local, 0, 0, 0).size();
    Failure failure = copyBlocks(entry, feed, dataStart, problem, error);
    if (failure == Failure::None && !entry.zip64Local
        && (entry.size > kMax32 || entry.compressedSize >= kMax32)) {
        *error = QStringLiteral("the entry outgrew what its header can hold: ")
                 + QString::fromUtf8(name);
        failure = Failure::Write;
    }
    const QByteArray header = localHeader(name, entry.modified, entry.deflated, entry.zip64Local,
                                          entry.crc, entry.size, entry.compressedSize);
    if (failure == Failure::None
        && !m_data.writeAt(entry.offset, header.constData(), header.size(), error))
        failure = Failure::Write;
    if (failure == Failure::None)
        m_data.grownTo(dataStart + entry.compressedSize);
    return failure;
}

namespace {

// The time a DOS date and time in local time stand for.
qint64 dosSeconds(quint32 dos)
{
    struct tm local
    {
    };
    local.tm_year = int((dos >> 25) & 0x7f) + 80;
    local.tm_mon = int((dos >> 21) & 0x0f) - 1;
    local.tm_mday = int((dos >> 16) & 0x1f);
    local.tm_hour = int((dos >> 11) & 0x1f);
    local.tm_min = int((dos >> 5) & 0x3f);
    local.tm_sec = int(dos & 0x1f) * 2;
    local.tm_isdst = -1;
    return qint64(mktime(&local));
}

// The extra field of that kind in a record, or null; length gets its size.
const char* extraField(const char* record, quint16 kind, qint64* length)
{
    const char* extra = record + kCentralFixed + le(record + 28, 2);
    const qint64 extraLength = qint64(le(record + 30, 2));
    for (qint64 at = 0; at + 4 <= extraLength;) {
        const qint64 size = qint64(le(extra + at + 2, 2));
        if (le(extra + at, 2) == kind && at + 4 + size <= extraLength) {
            *length = size;
            return extra + at + 4;
        }
        at += 4 + size;
    }
    return nullptr;
}

} // namespace

// Any tool's record: the exact time where an extended timestamp holds it, ZIP64 sizes where
// the fields say so.
ZipWriter::Facts ZipWriter::recordFacts(const char* record)
{
    Facts facts;
    facts.name = QByteArray(record + kCentralFixed, qsizetype(le(record + 28, 2)));
    facts.size = qint64(le(record + 24, 4));
    facts.compressedSize = qint64(le(record + 20, 4));
    qint64 length = 0;
    const char* stamp = extraField(record, kExtendedTimestamp, &length);
    facts.modified = stamp && length >= 5 && (stamp[0] & 1)
                         ? qint64(qint32(le(stamp + 1, 4)))
                         : dosSeconds(quint32(le(record + 12, 4)));
    const char* big = extraField(record, kZip64Field, &length);
    for (qint64 at = 0; qint64 * value : {&facts.size, &facts.compressedSize}) {
        if (big && *value == kMax32 && at + 8 <= length) {
            *value = qint64(le(big + at, 8));
            at += 8;
        }
    }
    return facts;
}

namespace {

// The entry's record in the central directory.
QByteArray centralRecord(const QByteArray& name, qint64 offset, qint64 size, qint64 compressedSize,
                         qint64 modified, quint32 crc, quint32 permissions, bool deflated,
                         bool zip64Local)
{
    const bool bigSize = size >= kMax32 || zip64Local;
    const bool bigCompressed = compressedSize >= kMax32 || zip64Local;
    const bool bigOffset = offset >= kMax32;
    const int zip64Length = 8 * (int(bigSize) + int(bigCompressed) + int(bigOffset));
    QByteArray out;
    out.reserve(kCentralFixed + name.size() + 9 + 28);
    put32(out, kCentralSignature);
    put16(out, kMadeByUnix | kVersion64);
    put16(out, zip64Length > 0 ? kVersion64 : kVersion);
    putEntryFields(out, name, deflated, modified, crc,
                   bigCompressed ? kMax32 : quint64(compressedSize),
                   bigSize ? kMax32 : quint64(size));
    put16(out, quint64(9 + (zip64Length > 0 ? 4 + zip64Length : 0)));
    put16(out, 0); // comment
    put16(out, 0); // disk
    put16(out, 0); // internal attributes
    put32(out, quint64(S_IFREG | permissions) << 16);
    put32(out, bigOffset ? kMax32 : quint64(offset));
    out.append(name);
    putTimestamp(out, modified);
    if (zip64Length > 0) {
        put16(out, kZip64Field);
        put16(out, quint64(zip64Length));
        if (bigSize)
            put64(out, quint64(size));
        if (bigCompressed)
            put64(out, quint64(compressedSize));
        if (bigOffset)
            put64(out, quint64(offset));
    }
    return out;
}

} // namespace

ZipWriter::Failure ZipWriter::add(const QByteArray& name, DeflateBlocks::Feed& feed,
                                  DeflateBlocks::ReadProblem* problem, QString* error)
{
    if (!ensureOpen(error))
        return Failure::Write;
    DeflateBlocks::FileFacts facts;
    if (!feed.open(&facts, problem, error) || !feed.next(&m_block, problem, error))
        return Failure::Read;
    Entry entry;
    entry.offset = m_data.end();
    entry.modified = facts.modified;
    entry.permissions = facts.permissions;
    entry.deflated = !m_block.stored;
    entry.zip64Local = mayNeedZip64(facts.size);
    Failure failure = Failure::None;
    if (m_block.last) {
        takeBlock(entry);
        const QByteArray header = localHeader(name, entry.modified, entry.deflated,
                                              entry.zip64Local, entry.crc, entry.size,
                                              entry.compressedSize);
        if (!m_data.put(header.constData(), header.size(), m_block.out.data(),
                        qint64(m_block.out.size()), error))
            failure = Failure::Write;
    } else {
        failure = writeInBlocks(name, entry, feed, problem, error);
    }
    const qint64 record = m_directory.end();
    if (failure == Failure::None) {
        const QByteArray central = centralRecord(
            name, entry.offset, entry.size, entry.compressedSize, entry.modified, entry.crc,
            entry.permissions, entry.deflated, entry.zip64Local);
        if (!m_directory.put(central.constData(), central.size(), nullptr, 0, error))
            failure = Failure::Write;
    }
    if (failure != Failure::None) {
        // The next file takes the broken one's place.
        m_directory.cutBack(record);
        m_data.cutBack(entry.offset);
        return failure;
    }
    remember({name, entry.size, entry.compressedSize, entry.modified}, record);
    return Failure::None;
}

// Open addressing by the name's hash; a slot found holds the entry of that very name, or none.
size_t ZipWriter::slotOf(const QByteArray& name, quint32 hash) const
{
    const size_t mask = m_slots.size() - 1;
    Facts facts;
    for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const quint32 held = m_slots[slot];
        if (held == 0)
            return slot;
        const size_t index = held - 1;
        if (m_hashes[index] == hash && readFacts(index, &facts) && facts.name == name)
            return slot;
    }
}

void ZipWriter::growTable()
{
    std::vector<quint32> table(std::max<size_t>(1024, m_slots.size() * 2), 0);
    const size_t mask = table.size() - 1;
    for (size_t index = 0; index < m_hashes.size(); ++index) {
        if (isDropped(index))
            continue;
        size_t slot = m_hashes[index] & mask;
        while (table[slot] != 0)
            slot = (slot + 1) & mask;
        table[slot] = quint32(index + 1);
    }
    m_slots.swap(table);
}

void ZipWriter::remember(const Facts& facts, qint64 record)
{
    const quint32 hash = hashOf(facts.name);
    if (m_slots.empty())
        growTable();
    const size_t slot = slotOf(facts.name, hash);
    const size_t index = m_records.size();
    m_records.push_back(record);
    m_hashes.push_back(hash);
    m_last = facts;
    if (m_slots[slot] != 0) { // replaced
        m_records[m_slots[slot] - 1] |= kDropped;
        ++m_droppedCount;
    }
    m_slots[slot] = quint32(index + 1);
    if (2 * count() > m_slots.size())
        growTable();
}

bool ZipWriter::contains(const QByteArray& name) const
{
    return !m_slots.empty() && m_slots[slotOf(name, hashOf(name))] != 0;
}

// The index of the entry at the place among those not replaced.
size_t ZipWriter::indexAt(size_t place) const
{
    size_t index = 0;
    for (size_t live = 0;; ++index) {
        if (!isDropped(index) && live++ == place)
            return index;
    }
}

bool ZipWriter::readFacts(size_t index, Facts* facts) const
{
    if (index + 1 == m_records.size()) {
        *facts = m_last;
        return true;
    }
    char fixed[kCentralFixed];
    const qint64 at = placeOf(index);
    if (!m_directory.read(at, fixed, kCentralFixed))
        return false;
    QByteArray record(kCentralFixed + qint64(le(fixed + 28, 2)) + qint64(le(fixed + 30, 2)),
                      Qt::Uninitialized);
    memcpy(record.data(), fixed, kCentralFixed);
    if (!m_directory.read(at + kCentralFixed, record.data() + kCentralFixed,
                          record.size() - kCentralFixed))
        return false;
    *facts = recordFacts(record.constData());
    return true;
}

bool ZipWriter::facts(size_t place, Facts* facts) const
{
    // The newest entry is always the last record.
    if (place + 1 == count())
        return readFacts(m_records.size() - 1, facts);
    return place < count() && readFacts(indexAt(place), facts);
}

bool ZipWriter::finish(const QByteArray& comment, QString* error)
{
    if (!ensureOpen(error) || !m_data.flush(error) || !m_directory.settle(error))
        return false;
    qint64 shift = 0;
    if (m_adoptedFd >= 0 && !placeAdopted(&shift, error))
        return false;
    const qint64 directoryStart = m_data.end();
    qint64 records = 0;
    if (!copyDirectory(shift, &records, error))
        return false;
    const qint64 directorySize = m_data.end() - directoryStart;
    const qint64 end64 = m_data.end();
    const bool zip64 = records > kMax16 - 1 || directoryStart >= kMax32 || directorySize >= kMax32;
    QByteArray out;
    if (zip64) {
        put32(out, kEnd64Signature);
        put64(out, 44);
        put16(out, kMadeByUnix | kVersion64);
        put16(out, kVersion64);
        put32(out, 0);
        put32(out, 0);
        put64(out, quint64(records));
        put64(out, quint64(records));
        put64(out, quint64(directorySize));
        put64(out, quint64(directoryStart));
        put32(out, kLocator64Signature);
        put32(out, 0);
        put64(out, quint64(end64));
        put32(out, 1);
    }
    put32(out, kEndSignature);
    put16(out, 0);
    put16(out, 0);
    put16(out, quint64(zip64 ? kMax16 : records));
    put16(out, quint64(zip64 ? kMax16 : records));
    put32(out, quint64(zip64 ? kMax32 : directorySize));
    put32(out, quint64(zip64 ? kMax32 : directoryStart));
    put16(out, quint64(comment.size()));
    out.append(comment);
    const QString working = m_data.name();
    if (!m_data.put(out.constData(), out.size(), nullptr, 0, error) || !m_data.close(error)) {
        ::unlink(QFile::encodeName(working).constData());
        return false;
    }
    // Renamed over a file of that name, the working file first waits for its data to reach the
    // disk (ext4). A new archive replaces only the empty one its creation left, which goes first.
    if (m_adoptedFd < 0)
        ::unlink(QFile::encodeName(m_path).constData());
    int renamed = 0;
    AnswerWhile(end64, [&] {
        renamed = ::rename(QFile::encodeName(working).constData(),
                           QFile::encodeName(m_path).constData());
    });
    if (renamed != 0) {
        *error = QStringLiteral("cannot write ") + m_path + QStringLiteral(": ") + systemText();
        ::unlink(QFile::encodeName(working).constData());
        return false;
    }
    return true;
}

// ---- an archive adopted ---------------------------------------------------------------

namespace {

// Where a record keeps its entry's offset, and in how many bytes: the fixed field, or the ZIP64
// field that stands for it.
char* offsetField(char* record, int* bytes)
{
    *bytes = 4;
    if (le(record + 42, 4) != quint64(kMax32))
        return record + 42;
    qint64 length = 0;
    char* big = const_cast<char*>(extraField(record, kZip64Field, &length));
    if (!big)
        return nullptr;
    const char* end = big + length;
    big += 8
           * (int(le(record + 24, 4) == quint64(kMax32))
              + int(le(record + 20, 4) == quint64(kMax32)));
    *bytes = 8;
    return big + 8 <= end ? big : nullptr;
}

void putLe(char* at, quint64 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        at[i] = char((value >> (8 * i)) & 0xff);
}

// Copies length bytes between the files, in the kernel where it can.
bool copyRange(int from, qint64 fromOffset, int to, qint64 toOffset, qint64 length)
{
    while (length > 0) {
        loff_t in = fromOffset;
        loff_t out = toOffset;
        const ssize_t done = ::copy_file_range(from, &in, to, &out, size_t(length), 0);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            break;
        fromOffset += done;
        toOffset += done;
        length -= done;
    }
    if (length <= 0)
        return length == 0;
    std::vector<char> buffer(size_t(std::min<qint64>(length, 1 << 20)));
    while (length > 0) {
        const ssize_t got = ::pread(from, buffer.data(),
                                    size_t(std::min<qint64>(length, qint64(buffer.size()))),
                                    fromOffset);
        if (got <= 0 || ::pwrite(to, buffer.data(), size_t(got), toOffset) != got)
            return false;
        fromOffset += got;
        toOffset += got;
        length -= got;
    }
    return true;
}

} // namespace

bool ZipWriter::adopt(QByteArray* comment, QString* error)
{
    m_adoptedFd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_CLOEXEC);
    if (m_adoptedFd < 0) {
        *error = QStringLiteral("cannot open ") + m_path + QStringLiteral(": ") + systemText();
        return false;
    }
    if (!ensureOpen(error))
        return false;
    ZipCheck::Listing listing;
    QString failure;
    listing.record = [this, &failure](QByteArrayView record, qint64) {
        const qint64 at = m_directory.end();
        if (!m_directory.put(record.data(), record.size(), nullptr, 0, &failure))
            return false;
        remember(recordFacts(record.data()), at);
        return true;
    };
    if (!ZipCheck::wholeArchive(m_path, error, &listing)) {
        if (!failure.isEmpty())
            *error = failure;
        return false;
    }
    m_adopted = m_records.size();
    m_base = listing.directoryOffset;
    // The adopted entries take this room at the end; the added ones are written after it.
    m_data.grownTo(m_base);
    *comment = listing.comment;
    return true;
}

bool ZipWriter::adoptedPlace(size_t place, size_t* adopted) const
{
    if (place >= count())
        return false;
    *adopted = indexAt(place);
    return *adopted < m_adopted;
}

// The adopted entries not replaced go to the start, each with all its bytes up to the next
// entry; the added ones move down behind them. An adopted entry's new offset takes its place in
// m_records, what the added ones moved down goes into shift.
bool ZipWriter::placeAdopted(qint64* shift, QString* error)
{
    // Adding is over: what finds an entry by its name makes room for what places them.
    std::deque<quint32>().swap(m_hashes);
    std::vector<quint32>().swap(m_slots);
    if (!takeAdoptedOffsets(error))
        return false;
    // An entry's bytes end where the next one's begin; another tool's entries may lie in any
    // order, and only then are their starts sorted apart.
    bool ascending = true;
    for (size_t i = 1; ascending && i < m_adopted; ++i)
        ascending = placeOf(i) > placeOf(i - 1);
    std::vector<qint64> starts;
    for (size_t i = 0; !ascending && i < m_adopted; ++i)
        starts.push_back(placeOf(i));
    std::sort(starts.begin(), starts.end());
    const auto endOf = [&](size_t i, qint64 from) {
        if (ascending)
            return i + 1 < m_adopted ? placeOf(i + 1) : m_base;
        const auto next = std::upper_bound(starts.begin(), starts.end(), from);
        return next == starts.end() ? m_base : *next;
    };
    qint64 to = 0;
    qint64 runFrom = 0;
    qint64 runEnd = -1;
    const auto copyRun = [&] {
        const bool ok = runEnd < 0
                        || copyRange(m_adoptedFd, runFrom, m_data.fd(), to, runEnd - runFrom);
        if (runEnd >= 0)
            to += runEnd - runFrom;
        if (!ok)
            *error = QStringLiteral("cannot write ") + m_path + QStringLiteral(": ") + systemText();
        return ok;
    };
    // Ascending, so that the next entry's start is read before its place is written over.
    for (size_t i = 0; i < m_adopted; ++i) {
        if (isDropped(i))
            continue;
        const qint64 from = placeOf(i);
        const qint64 end = endOf(i, from);
        if (from != runEnd) {
            if (!copyRun())
                return false;
            runFrom = from;
        }
        runEnd = end;
        m_records[i] = to + (from - runFrom);
    }
    if (!copyRun())
        return false;
    *shift = m_base - to;
    return *shift == 0 || m_data.moveDown(m_base, to, error);
}

// Each adopted entry's place in m_records takes where the entry lies in the archive it came
// from, as its record tells, in place of where the record lies.
bool ZipWriter::takeAdoptedOffsets(QString* error)
{
    return walkRecords(
        m_adopted,
        [this](size_t index, char* record, qint64) {
            int bytes = 4;
            const char* field = offsetField(record, &bytes);
            m_records[index] = (m_records[index] & kDropped)
                               | (field ? qint64(le(field, bytes)) : 0);
            return true;
        },
        error);
}

// The records of the entries not replaced go after the data, as they were written; those of an
// adopted archive with the offsets their entries have now.
// The record's offset as its entry lies now: an adopted entry where placeAdopted put it, a
// later one moved down by shift.
void ZipWriter::placeRecord(size_t index, char* record, qint64 shift) const
{
    if (index >= m_adopted && shift == 0)
        return;
    int bytes = 4;
    if (char* field = offsetField(record, &bytes))
        putLe(field, quint64(index < m_adopted ? placeOf(index) : qint64(le(field, bytes)) - shift),
              bytes);
}

// Records that follow one another are written as one piece.
bool ZipWriter::copyDirectory(qint64 shift, qint64* records, QString* error)
{
    *records = qint64(count());
    const char* run = nullptr;
    qint64 runLength = 0;
    const auto putRun = [&] {
        const bool written = runLength == 0 || m_data.put(run, runLength, nullptr, 0, error);
        runLength = 0;
        return written;
    };
    return walkRecords(
        m_records.size(),
        [&](size_t index, char* record, qint64 length) {
            if (isDropped(index))
                return putRun();
            placeRecord(index, record, shift);
            if (runLength > 0 && run + runLength == record) {
                runLength += length;
                return true;
            }
            if (!putRun())
                return false;
            run = record;
            runLength = length;
            return true;
        },
        error, putRun);
}

// The records lie one after the other in the directory file from its start, so they are read as
// many at once as a read takes, each found by the lengths its fixed part gives.
bool ZipWriter::walkRecords(size_t count, const RecordVisit& visit, QString* error,
                            const std::function<bool()>& readDone) const
{
    std::vector<char> buffer;
    qint64 at = 0;
    for (size_t index = 0; index < count;) {
        buffer.resize(size_t(std::min<qint64>(kRecordsAtOnce, m_directory.end() - at)));
        const qint64 length = qint64(buffer.size());
        qint64 used = 0;
        if (length >= kCentralFixed && m_directory.read(at, buffer.data(), length)) {
            while (index < count && used + kCentralFixed <= length) {
                char* record = buffer.data() + used;
                const qint64 size = kCentralFixed
                                    + qint64(le(record + 28, 2) + le(record + 30, 2)
                                             + le(record + 32, 2));
                if (used + size > length)
                    break;
                if (!visit(index++, record, size))
                    return false;
                used += size;
            }
        }
        if (used == 0) {
            *error = QStringLiteral("cannot read the directory of ") + m_path + QStringLiteral(": ")
                     + systemText();
            return false;
        }
        if (readDone && !readDone())
            return false;
        at += used;
    }
    return true;
}

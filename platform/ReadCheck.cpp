/*
 * Records a file's state when a backup opens it and later tells whether that state changed. take()
 * stores fstat's size, modification time, device and inode, and learns the length of a file
 * reporting size 0 by reading it through and rewinding. changed() compares a fresh fstat and a
 * stat of the saved path against that record and returns a reason text. told() calls a
 * process-wide watch callback only when one is set.
 */
#include "ReadCheck.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

namespace {

qint64 mtimeOf(const struct stat& st)
{
    // Nanoseconds as one number: 2 seconds and 5 nanoseconds give 2000000005.
    return static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// Lets told() skip the function call entirely while no watch is set.
std::atomic<bool> g_watched{false};

ReadCheck::Watch& watchSlot()
{
    static ReadCheck::Watch watch;
    return watch;
}

QString bytes(qint64 count) { return QString::number(count) + QStringLiteral(" bytes"); }

} // namespace

qint64 ReadCheck::readFully(int fd, char* data, qint64 length)
{
    qint64 done = 0;
    while (done < length) {
        const ssize_t got = ::read(fd, data + done, static_cast<size_t>(length - done));
        // An interrupted read is retried; a read of 0 bytes ends the loop, so fewer than length
        // bytes come back only at the file's end.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

namespace {

// What a file that reports a size of 0 holds, read to its end and back to its start.
qint64 contentWithoutSize(int fd)
{
    // A truly empty file costs one small read (of a word: some such files take no less).
    char first[8];
    const qint64 any = ReadCheck::readFully(fd, first, sizeof first);
    // A file that ends within the first 8 bytes returns its count after rewinding, e.g. 3 bytes
    // gives 3.
    if (any < qint64(sizeof first))
        return any < 0 || ::lseek(fd, 0, SEEK_SET) != 0 ? -1 : any;
    constexpr qint64 kPiece = 256 * 1024;
    std::unique_ptr<char[]> scratch(new char[kPiece]);
    qint64 total = any;
    for (;;) {
        const qint64 got = ReadCheck::readFully(fd, scratch.get(), kPiece);
        if (got < 0)
            return -1;
        total += got;
        // The limit is checked after each 256 KiB piece, so at most one piece past it is read.
        if (total > ReadCheck::kMostWithoutSize) {
            errno = EFBIG;
            return -1;
        }
        // A short piece means the end was reached.
        if (got < kPiece)
            break;
    }
    return ::lseek(fd, 0, SEEK_SET) == 0 ? total : -1;
}

} // namespace

qint64 ReadCheck::take(int fd, const QString& path)
{
    m_path = path;
    // The watch hears 0 before the fstat, even if the fstat then fails.
    told(path, 0);
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0)
        return -1;
    m_size = static_cast<qint64>(st.st_size);
    m_mtimeNs = mtimeOf(st);
    m_device = st.st_dev;
    m_inode = st.st_ino;
    return m_size > 0 ? m_size : contentWithoutSize(fd);
}

QString ReadCheck::changed(int fd, qint64 bytesRead) const
{
    struct stat now
    {
    };
    // A file that cannot be looked at again cannot be told unchanged.
    if (::fstat(fd, &now) != 0)
        return QStringLiteral("it could not be looked at after it was read: ")
               + QString::fromLocal8Bit(std::strerror(errno));
    const qint64 size = static_cast<qint64>(now.st_size);
    if (size != m_size)
        return (size < m_size ? QStringLiteral("it was cut from ")
                              : QStringLiteral("it grew from "))
               + bytes(m_size) + QStringLiteral(" to ") + bytes(size)
               + QStringLiteral(" while it was read");
    // With m_size 0 the byte count is not compared; the size, time and identity checks still
    // apply.
    if (m_size > 0 && bytesRead != m_size)
        return QStringLiteral("it gave ") + bytes(bytesRead) + QStringLiteral(" of its ")
               + bytes(m_size) + QStringLiteral(" while it was read");
    if (mtimeOf(now) != m_mtimeNs)
        return QStringLiteral("it was written to while it was read");
    struct stat there
    {
    };
    // A path that no longer stats is not reported; only a different device or inode is.
    if (::stat(QFile::encodeName(m_path).constData(), &there) == 0
        && (there.st_dev != m_device || there.st_ino != m_inode))
        return QStringLiteral("another file took its place while it was read");
    return {};
}

void ReadCheck::setWatch(Watch watch)
{
    watchSlot() = std::move(watch);
    // Storing an empty function clears the flag.
    g_watched = bool(watchSlot());
}

void ReadCheck::told(const QString& path, qint64 bytesRead)
{
    if (g_watched.load(std::memory_order_relaxed))
        watchSlot()(path, bytesRead);
}

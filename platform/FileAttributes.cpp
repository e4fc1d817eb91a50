/*
 * Maps a path's stat onto the attribute bits and keeps the archive bit, which Linux lacks, in
 * ArchiveStore, keyed by a cleaned absolute path with the file's nanosecond modification time and
 * size. get reports a regular file as archived unless ArchiveStore::isCleared answers true for its
 * key and stamp. set and setArchive change the owner's write bit and the store. clearArchive runs
 * many clears inside one store batch. RunSnapshot holds a store snapshot from construction to
 * destruction.
 */
#include "FileAttributes.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

#include <QFileInfo>

#include "ArchiveStore.h"

namespace {

bool statPath(const QString& path, struct stat* st, QString* error)
{
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), st) != 0) {
        if (error)
            *error = path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return true;
}

ArchiveStore::Stamp stampOf(const struct stat& st)
{
    // Nanoseconds since the epoch: 2 s and 5 ns give 2000000005. The size is the second member.
    return {static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
            static_cast<qint64>(st.st_size)};
}

bool isDotPart(QStringView part)
{
    // True only for "." and "..". A two-character part such as "a." holds one dot, so it is false.
    return (part.size() == 1 || part.size() == 2) && part.count(QLatin1Char('.')) == part.size();
}

// An absolute path without "." or ".." parts, doubled or trailing "/": its own cleaned form.
bool isCleanAbsolute(QStringView path)
{
    if (!path.startsWith(QLatin1Char('/')))
        return false;
    if (path.size() == 1)
        return true;
    qsizetype start = 1;
    // The loop runs to i == size so that the last part is checked too. A trailing "/" leaves an
    // empty last part, and "/a//b" an empty middle one; both return false.
    for (qsizetype i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path.at(i) != QLatin1Char('/'))
            continue;
        const QStringView part = path.sliced(start, i - start);
        if (part.isEmpty() || isDotPart(part))
            return false;
        start = i + 1;
    }
    return true;
}

// The store keys files by their absolute, cleaned path (a run asks with such paths).
QString storeKey(const QString& path)
{
    // A path that is already clean and absolute is used as it is; any other goes through
    // absoluteFilePath, which also cleans it.
    return isCleanAbsolute(path) ? path : QFileInfo(path).absoluteFilePath();
}

// A name starting with "." is hidden.
bool isHiddenName(const QString& path)
{
    // With no "/", lastIndexOf gives -1 and the name starts at 0. A path ending in "/" has name ==
    // size and is not hidden.
    const qsizetype name = path.lastIndexOf(QLatin1Char('/')) + 1;
    return name < path.size() && path.at(name) == QLatin1Char('.');
}

bool setReadOnly(const QString& path, const struct stat& st, bool readOnly, QString* error)
{
    const mode_t mode = readOnly ? (st.st_mode & ~S_IWUSR) : (st.st_mode | S_IWUSR);
    // Only the owner's write bit changes. When it already matches, chmod is not called; 07777
    // drops the file-type bits.
    if ((mode & 07777) == (st.st_mode & 07777))
        return true;
    if (::chmod(QFile::encodeName(path).constData(), mode & 07777) != 0) {
        if (error)
            *error = path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return true;
}

} // namespace

bool FileAttributes::get(const QString& path, quint32* attributes, QString* error, FileStat* stat)
{
    struct stat st
    {
    };
    if (!statPath(path, &st, error))
        return false;
    const ArchiveStore::Stamp stamp = stampOf(st);
    if (stat)
        *stat = {static_cast<quint32>(st.st_mode), stamp.size, stamp.mtimeNs};
    quint32 bits = 0;
    if (!(st.st_mode & S_IWUSR))
        bits |= ReadOnly;
    if (isHiddenName(path))
        bits |= Hidden;
    // A folder gets Directory and anything else non-regular gets System. Only regular files
    // consult the store; Normal stands alone only when no bit was set.
    if (S_ISDIR(st.st_mode)) {
        bits |= Directory;
    } else if (!S_ISREG(st.st_mode)) {
        bits |= System;
    } else if (!ArchiveStore::isCleared(storeKey(path), stamp)) {
        bits |= Archive;
    }
    *attributes = bits == 0 ? Normal : bits;
    return true;
}

bool FileAttributes::set(const QString& path, quint32 attributes, QString* error)
{
    struct stat st
    {
    };
    if (!statPath(path, &st, error))
        return false;
    if (!setReadOnly(path, st, attributes & ReadOnly, error))
        return false;
    return setArchive(path, attributes & Archive, error);
}

bool FileAttributes::setArchive(const QString& path, bool archive, QString* error)
{
    struct stat st
    {
    };
    if (!statPath(path, &st, error))
        return false;
    // Non-regular files have no archive state here, so nothing is stored and the call succeeds.
    if (!S_ISREG(st.st_mode))
        return true;
    if (archive)
        return ArchiveStore::set(storeKey(path), error);
    return ArchiveStore::clear(storeKey(path), stampOf(st), error);
}

namespace {

// Clears one file's attribute in a batch; false with *storeFailed when the store failed (no
// use going on), or with *fileFailed for the file alone.
bool clearOne(const QString& path, QString* storeFailed, QString* fileFailed)
{
    const QString key = storeKey(path);
    bool seen = false;
    if (!ArchiveStore::clearAsSeen(key, &seen, storeFailed))
        return false;
    // A file the run already saw needs no new stat: the store took the stamp it had then.
    if (seen)
        return true;
    struct stat st
    {
    };
    if (!statPath(path, &st, fileFailed))
        return false;
    return !S_ISREG(st.st_mode) || ArchiveStore::clear(key, stampOf(st), storeFailed);
}

} // namespace

bool FileAttributes::clearArchive(const QStringList& paths, QString* error)
{
    if (paths.isEmpty())
        return true;
    QString storeFailed;
    if (!ArchiveStore::beginBatch(&storeFailed)) {
        if (error)
            *error = storeFailed;
        return false;
    }
    QStringList failed;
    for (const QString& path : paths) {
        QString fileFailed;
        // Only a store failure leaves fileFailed empty and ends the loop. A failure of one file is
        // collected and the loop goes on.
        if (!clearOne(path, &storeFailed, &fileFailed) && fileFailed.isEmpty())
            break;
        if (!fileFailed.isEmpty())
            failed.append(fileFailed);
    }
    QString uncommitted;
    // The batch is committed even after a store failure broke the loop. An earlier store failure
    // wins over the commit's message and stands first in *error.
    const bool committed = ArchiveStore::commitBatch(&uncommitted);
    if (storeFailed.isEmpty())
        storeFailed = uncommitted;
    if (!storeFailed.isEmpty())
        failed.prepend(storeFailed);
    if (error)
        *error = failed.join(QStringLiteral("; "));
    return committed && failed.isEmpty();
}

QStringList FileAttributes::takeStoreProblems() { return ArchiveStore::takeProblems(); }

// The result of beginSnapshot is dropped; a failing store is not reported by this constructor.
FileAttributes::RunSnapshot::RunSnapshot() { (void)ArchiveStore::beginSnapshot(nullptr); }

FileAttributes::RunSnapshot::~RunSnapshot() { ArchiveStore::endSnapshot(); }

/*
 * Keeps a lock file beside the store: each user takes a shared flock on it while the store is
 * open, and moveAside takes an exclusive one without waiting. Only while the exclusive lock is
 * held are the store and its "-wal" and "-shm" files renamed to a fresh timestamped name, and
 * closing the descriptor afterwards releases the lock.
 */
#include "ArchiveStoreFile.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>

#include "Clock.h"

namespace {

// The lock is a file of its own, so it keeps its name while the store beside it is renamed.
QString lockOf(const QString& store) { return store + QStringLiteral(".lock"); }

QString systemText() { return QString::fromLocal8Bit(std::strerror(errno)); }

int openLock(const QString& store)
{
    // O_NOFOLLOW refuses a symlink at the lock's name, and a lock created here is readable by the
    // owner only.
    return ::open(QFile::encodeName(lockOf(store)).constData(),
                  O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

// A name beside the store that nothing has yet, telling when the damage was found.
QString asideName(const QString& store)
{
    const QString stem = store + QStringLiteral(".damaged-")
                         + Clock::now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = stem;
    // For example, if the stem exists, the next try is stem-2, then stem-3; isSymLink also catches
    // a dangling link, which exists() reports as absent.
    for (int n = 2; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
        aside = stem + QLatin1Char('-') + QString::number(n);
    return aside;
}

int renamed(const QString& from, const QString& to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData());
}

} // namespace

namespace ArchiveStoreFile {

bool UseLock::share(const QString& store)
{
    // Dropping any earlier descriptor first keeps a second share from holding two.
    release();
    m_fd = openLock(store);
    if (m_fd < 0)
        return false;
    // A store is moved aside in a few milliseconds.
    for (int tries = 0; tries < 150; ++tries) {
        // 150 tries 20 ms apart wait about three seconds in all.
        if (::flock(m_fd, LOCK_SH | LOCK_NB) == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    release();
    return false;
}

void UseLock::release()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool moveAside(const QString& store, QString* aside, QString* why)
{
    const int lock = openLock(store);
    if (lock < 0) {
        *why = QStringLiteral(" and its lock ") + lockOf(store)
               + QStringLiteral(" cannot be opened: ") + systemText();
        return false;
    }
    // Released with the descriptor, once the store is out of the way.
    const bool alone = ::flock(lock, LOCK_EX | LOCK_NB) == 0;
    bool moved = false;
    if (!alone) {
        *why = QStringLiteral(" and another run is using it: it stays as it is until no run does");
    } else {
        *aside = asideName(store);
        moved = renamed(store, *aside) == 0;
        if (!moved)
            *why = QStringLiteral(" and cannot be moved aside to ") + *aside + QStringLiteral(": ")
                   + systemText();
    }
    if (moved) {
        // These files follow only when the store itself moved; a failed rename is ignored because
        // either file may not exist.
        for (const char* part : {"-wal", "-shm"})
            (void)renamed(store + QLatin1String(part), *aside + QLatin1String(part));
    }
    ::close(lock);
    return moved;
}

} // namespace ArchiveStoreFile

#include "RunLock.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QThread>

#include "Paths.h"

// A lock file held by flock() on it: the system lets go when the holder ends in any way, so
// no file left behind (by a crash, or a power cut that left it empty) ever blocks. Nothing in
// the file is needed to decide who holds it, so it is not synced; it names the holder in the
// form a lock of older builds reads, so that they see it as the lock of a process too.
// A device is locked on its own node, which is never made or removed; an image file on
// itself, made empty when it is not there yet (an empty image is a blank disc) and never removed.
class FileLock
{
public:
    enum class Kind { LockFile, DeviceNode, ImageFile };
    explicit FileLock(QString path, Kind kind = Kind::LockFile)
        : m_path(std::move(path))
        , m_kind(kind)
    {
    }
    ~FileLock() { release(); }

    bool isHeld() const { return m_fd >= 0; }
    // Why the lock cannot be taken at all, or empty while it may be.
    QString failure() const { return m_failure; }
    const QString& blocked() const { return m_blocked; }

    // False while another process holds the lock, and when it cannot be taken at all
    // (failure() then says why).
    bool tryOnce()
    {
        if (m_fd >= 0)
            return true;
        m_failure.clear();
        if (m_kind == Kind::LockFile)
            moveAsideOfOther();
        const int fd = openLock();
        if (fd < 0)
            return false;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            // Only a holder makes the lock busy; anything else keeps it from being taken.
            if (errno != EWOULDBLOCK)
                m_failure = QStringLiteral("cannot lock ") + m_path + QStringLiteral(": ")
                            + QString::fromLocal8Bit(::strerror(errno));
            ::close(fd);
            return false;
        }
        if (!stillNamed(fd, QFile::encodeName(m_path))) {
            ::close(fd);
            return false;
        }
        m_fd = fd;
        if (m_kind == Kind::LockFile)
            nameHolder();
        return true;
    }

    bool tryFor(int waitMs)
    {
        const QDeadlineTimer deadline(waitMs);
        while (!tryOnce()) {
            if (!m_failure.isEmpty() || deadline.hasExpired())
                return false;
            QThread::msleep(50);
        }
        return true;
    }

    // Why the lock's folder cannot hold it, or empty once it stands.
    void setFailure(const QString& failure) { m_failure = failure; }

private:
    // A lock file of another user may be open to reading only; flock() needs no more.
    int openLock()
    {
        const QByteArray path = QFile::encodeName(m_path);
        m_made = false;
        int fd = -1;
        if (m_kind == Kind::DeviceNode) {
            fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        } else if (m_kind == Kind::ImageFile) {
            fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
            m_made = fd >= 0;
            if (fd < 0 && errno == EEXIST)
                fd = ::open(path.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        } else {
            fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
        }
        int cause = errno;
        if (fd < 0 && cause == EACCES && m_kind != Kind::DeviceNode) {
            fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
            // No file to read means it could not be made: the folder's refusal is the cause.
            if (fd < 0 && errno != ENOENT)
                cause = errno;
        }
        if (fd < 0)
            m_failure = QStringLiteral("cannot open ") + m_path + QStringLiteral(": ")
                        + QString::fromLocal8Bit(::strerror(cause));
        return fd;
    }

    // Something that is no lock file at the lock's path (a folder, a link, a pipe) is never
    // opened, followed or removed: the lock is the file of that name with "~" added, which every
    // run of the same build finds alike.
    void moveAsideOfOther()
    {
        struct stat st = {};
        while (::lstat(QFile::encodeName(m_path).constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
            m_blocked += (m_blocked.isEmpty() ? QString() : QStringLiteral("; "))
                         + QStringLiteral("the lock ") + m_path + QStringLiteral(" is ") + kindOf(st.st_mode)
                         + QStringLiteral(", not a lock file: it is left as it is");
            m_path += QLatin1Char('~');
        }
    }

    static QString kindOf(mode_t mode)
    {
        if (S_ISDIR(mode))
            return QStringLiteral("a folder");
        if (S_ISLNK(mode))
            return QStringLiteral("a symbolic link");
        if (S_ISFIFO(mode))
            return QStringLiteral("a named pipe");
        if (S_ISSOCK(mode))
            return QStringLiteral("a socket");
        return QStringLiteral("a device");
    }

    // A holder removes the file before letting go: a file opened just before that is no
    // longer the lock, and whoever locked it tries again.
    static bool stillNamed(int fd, const QByteArray& path)
    {
        struct stat held = {};
        struct stat named = {};
        return ::fstat(fd, &held) == 0 && ::lstat(path.constData(), &named) == 0
               && held.st_dev == named.st_dev && held.st_ino == named.st_ino;
    }

    void nameHolder() const
    {
        const QByteArray text = QByteArray::number(QCoreApplication::applicationPid()) + '\n'
                                + QCoreApplication::applicationName().toUtf8() + '\n'
                                + QSysInfo::machineHostName().toUtf8() + '\n';
        if (::ftruncate(m_fd, 0) == 0)
            (void)!::pwrite(m_fd, text.constData(), size_t(text.size()), 0);
    }

    void release()
    {
        if (m_fd < 0)
            return;
        struct stat st = {};
        // An image this lock made and nothing wrote to goes again: the lock leaves nothing behind.
        const bool unwritten = m_kind == Kind::ImageFile && m_made && ::fstat(m_fd, &st) == 0
                               && st.st_size == 0 && stillNamed(m_fd, QFile::encodeName(m_path));
        if (m_kind == Kind::LockFile || unwritten)
            ::unlink(QFile::encodeName(m_path).constData());
        ::close(m_fd);
        m_fd = -1;
    }

    QString m_path;
    Kind m_kind;
    QString m_blocked; // what stood at the lock's path instead of a lock file
    int m_fd = -1;
    bool m_made = false; // the image file was made by this lock
    QString m_failure;
};

namespace {

// Profiles are chosen without regard to case, so "Daily" and "daily" share one lock.
QString lockFile(const QString& profile)
{
    const QByteArray hash = QCryptographicHash::hash(profile.toLower().toUtf8(), QCryptographicHash::Sha1).toHex();
    return Paths::baseFolder() + QStringLiteral("/locks/") + QString::fromLatin1(hash)
           + QStringLiteral(".lock");
}

bool isDeviceNode(const QString& path)
{
    struct stat st = {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && (S_ISBLK(st.st_mode) || S_ISCHR(st.st_mode));
}

// The lock of a drive lies on the drive itself, where every run of every user and home sees it:
// a device on its node, an image file on that file. The system's lock belongs to the file, not
// to a name: a link, a hard link, a bind mount or a second mount of its share all reach it.
std::unique_ptr<FileLock> driveLock(const QString& address)
{
    const QString path = address.startsWith(QStringLiteral("stdio:")) ? address.mid(6) : address;
    const QFileInfo info(path);
    const QString real = info.canonicalFilePath();
    if (!real.isEmpty() && isDeviceNode(real))
        return std::make_unique<FileLock>(real, FileLock::Kind::DeviceNode);
    QString image = real;
    if (image.isEmpty()) {
        const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
        image = folder.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : folder + QLatin1Char('/') + info.fileName();
    }
    return std::make_unique<FileLock>(image, FileLock::Kind::ImageFile);
}

QString lockFolder() { return Paths::baseFolder() + QStringLiteral("/locks"); }

// Empty once the folder stands, else the system's reason it could not be made.
QString makeLockFolder()
{
    QDir().mkpath(Paths::baseFolder());
    if (::mkdir(QFile::encodeName(lockFolder()).constData(), 0777) == 0 || errno == EEXIST)
        return {};
    return QStringLiteral("cannot make it: ") + QString::fromLocal8Bit(::strerror(errno));
}

} // namespace

RunLock::RunLock(const QString& profile)
    : m_lock(std::make_unique<FileLock>(lockFile(profile)))
{
}

RunLock::~RunLock() = default;

bool RunLock::tryAcquire(int waitMs)
{
    if (m_lock->isHeld())
        return true;
    const QString folderFailure = makeLockFolder();
    if (!folderFailure.isEmpty()) {
        m_lock->setFailure(folderFailure);
        return false;
    }
    return m_lock->tryFor(waitMs);
}

QString RunLock::failure() const
{
    if (m_lock->failure().isEmpty())
        return {};
    return QStringLiteral("the lock folder ") + lockFolder()
           + QStringLiteral(" cannot hold the lock of a run (") + m_lock->failure()
           + QLatin1Char(')');
}

QString RunLock::takeBlockedPath()
{
    const QString text = m_lock->blocked().mid(m_told);
    m_told = m_lock->blocked().size();
    return text;
}

DriveLock::DriveLock(const QString& address)
    : m_lock(driveLock(address))
{
}

DriveLock::~DriveLock() = default;

bool DriveLock::acquire(int waitMs, const std::function<bool()>& pause)
{
    const QDeadlineTimer deadline(waitMs);
    while (!m_lock->tryOnce()) {
        if (!m_lock->failure().isEmpty() || deadline.hasExpired() || !pause())
            return false;
    }
    return true;
}

QString DriveLock::failure() const { return m_lock->failure(); }

bool DriveLock::isHeld() const { return m_lock->isHeld(); }

#include "SingleInstance.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QLockFile>

#include "Paths.h"

SingleInstance::SingleInstance() = default;
SingleInstance::~SingleInstance() = default;

namespace {

// Why a lock file cannot be made there, as the system says it.
QString systemReason(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st = {};
    if (::lstat(native.constData(), &st) == 0 && !S_ISREG(st.st_mode))
        return QString::fromLocal8Bit(::strerror(EISDIR));
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return QString::fromLocal8Bit(::strerror(errno));
    ::close(fd);
    ::unlink(native.constData());
    return QStringLiteral("it cannot be written");
}

} // namespace

bool SingleInstance::tryAcquire()
{
    QDir().mkpath(Paths::baseFolder());
    const QString path = Paths::baseFolder() + QStringLiteral("/quillaro.lock");
    m_lock = std::make_unique<QLockFile>(path);
    // A lock left by a crashed instance is taken over: QLockFile checks the owner process.
    m_lock->setStaleLockTime(0);
    m_failure.clear();
    if (m_lock->tryLock(0))
        return true;
    // Only another instance, named in the lock file, makes the program busy.
    qint64 pid = 0;
    QString host;
    QString application;
    if (m_lock->error() != QLockFile::LockFailedError
        || !m_lock->getLockInfo(&pid, &host, &application))
        m_failure = QStringLiteral("cannot make the lock file ") + path + QStringLiteral(": ")
                    + systemReason(path);
    return false;
}

#include "ExtractTarget.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QPair>
#include <QSet>
#include <QStringList>

#include "Paths.h"
#include "WorkingName.h"

namespace ExtractTarget {

namespace {

bool fail(QString* error, const QString& message)
{
    if (error)
        *error = message;
    return false;
}

QString systemText(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

// The real path of an open folder; empty when the system does not tell it.
QByteArray realPathOf(int dir)
{
    char buffer[PATH_MAX];
    const QByteArray proc = "/proc/self/fd/" + QByteArray::number(dir);
    const ssize_t length = ::readlink(proc.constData(), buffer, sizeof buffer);
    if (length <= 0 || length >= ssize_t(sizeof buffer) || buffer[0] != '/')
        return {};
    return QByteArray(buffer, length);
}

// A real folder path with "" for the root, so that "/" and a name join without doubling.
QByteArray base(const QByteArray& real) { return real == "/" ? QByteArray() : real; }

// A place below the folder as the user reads it.
QString shownBelow(const QString& folder, const QString& relative)
{
    return (folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/')) + relative;
}

bool isBelow(const QByteArray& path, const QByteArray& root)
{
    return root == "/" || path == root || path.startsWith(QByteArray(root + '/'));
}

QByteArray linkText(int dir, const char* name)
{
    char buffer[PATH_MAX];
    const ssize_t length = ::readlinkat(dir, name, buffer, sizeof buffer);
    return length > 0 && length < ssize_t(sizeof buffer) ? QByteArray(buffer, length)
                                                         : QByteArray();
}

QPair<quint64, quint64> identity(const struct stat& st)
{
    return {quint64(st.st_dev), quint64(st.st_ino)};
}

// The links restores made, kept in a file of the program's Common folder so that a later start
// knows them as well. A link is known by its inode, or by its real place and target text (an
// inode's device number may change with the next mount).
class MadeLinks
{
public:
    [[nodiscard]] bool contains(const struct stat& link, const QByteArray& place,
                                const QByteArray& target)
    {
        const QMutexLocker lock(&m_mutex);
        refresh();
        return m_ids.contains(identity(link)) || m_places.contains(place + '\0' + target);
    }

    [[nodiscard]] bool add(const struct stat& link, const QByteArray& place,
                           const QByteArray& target, QString* error)
    {
        const QMutexLocker lock(&m_mutex);
        refresh();
        const QByteArray line = QByteArray::number(quint64(link.st_dev)) + ' '
                                + QByteArray::number(quint64(link.st_ino)) + ' '
                                + place.toPercentEncoding("/") + ' ' + target.toPercentEncoding("/")
                                + '\n';
        (void)QDir().mkpath(Paths::commonFolder());
        // One write of one line: two restores at once never mix their lines.
        const int fd = ::open(QFile::encodeName(path()).constData(),
                              O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        bool ok = fd >= 0 && ::write(fd, line.constData(), size_t(line.size())) == line.size();
        ok = ok && ::fdatasync(fd) == 0;
        const int code = errno;
        if (fd >= 0)
            ::close(fd);
        if (!ok)
            return fail(error, QStringLiteral("cannot keep the list of restored links ") + path()
                                   + QStringLiteral(": ") + systemText(code));
        m_ids.insert(identity(link));
        m_places.insert(place + '\0' + target);
        return true;
    }

private:
    static QString path() { return Paths::commonFolder() + QStringLiteral("/restored-links"); }

    // Read again whenever the file is not the one last read: another start may have added to it.
    void refresh()
    {
        struct stat st
        {
        };
        const bool exists = ::stat(QFile::encodeName(path()).constData(), &st) == 0;
        const QByteArray seen = exists ? QByteArray::number(quint64(st.st_ino)) + ' '
                                             + QByteArray::number(qint64(st.st_size)) + ' '
                                             + QByteArray::number(qint64(st.st_mtim.tv_sec)) + '.'
                                             + QByteArray::number(qint64(st.st_mtim.tv_nsec))
                                       : QByteArray();
        if (seen == m_seen && m_read)
            return;
        m_seen = seen;
        m_read = true;
        m_ids.clear();
        m_places.clear();
        QFile file(path());
        if (!exists || !file.open(QIODevice::ReadOnly))
            return;
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QByteArrayList fields = line.split(' ');
            if (fields.size() != 4)
                continue;
            m_ids.insert({fields[0].toULongLong(), fields[1].toULongLong()});
            m_places.insert(QByteArray::fromPercentEncoding(fields[2]) + '\0'
                            + QByteArray::fromPercentEncoding(fields[3]));
        }
    }

    QMutex m_mutex;
    bool m_read = false;
    QByteArray m_seen;
    QSet<QPair<quint64, quint64>> m_ids;
    QSet<QByteArray> m_places;
};

MadeLinks& madeLinks()
{
    static MadeLinks links;
    return links;
}

// A link already in the target is followed when the user or root made it (a home or documents
// folder moved to another disk); one made by a restore or owned by another user is not.
bool trustedLink(int dir, const QByteArray& name)
{
    struct stat st
    {
    };
    if (::fstatat(dir, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode))
        return false;
    if (st.st_uid != 0 && st.st_uid != ::geteuid())
        return false;
    const QByteArray real = realPathOf(dir);
    const QByteArray target = linkText(dir, name.constData());
    return !real.isEmpty() && !target.isEmpty()
           && !madeLinks().contains(st, base(real) + '/' + name, target);
}

constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// A folder no other user can change: the user's own, or root's that nobody else may write to
// unless its sticky bit keeps each name to its owner (as /tmp). The owner of any other folder
// can make it writable at any time, so none of theirs is written into or passed through.
bool keptFromOthers(int dir)
{
    struct stat st
    {
    };
    if (::fstat(dir, &st) != 0)
        return false;
    if (st.st_uid == ::geteuid())
        return true;
    return st.st_uid == 0
           && ((st.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (st.st_mode & S_ISVTX) != 0);
}

// Every folder above dir up to the root is kept from others: asked of a folder reached through
// a link, whose way down the walk did not take.
bool aboveKeptFromOthers(int dir)
{
    int at = ::fcntl(dir, F_DUPFD_CLOEXEC, 0);
    for (int depth = 0; at >= 0 && depth < 4096; ++depth) {
        struct stat here
        {
        };
        struct stat up
        {
        };
        const int parent = ::openat(at, "..", kFolderFlags);
        const bool top = parent >= 0 && ::fstat(at, &here) == 0 && ::fstat(parent, &up) == 0
                         && here.st_dev == up.st_dev && here.st_ino == up.st_ino;
        ::close(at);
        at = parent;
        if (top) {
            ::close(at);
            return true;
        }
        if (at >= 0 && !keptFromOthers(at))
            break;
    }
    if (at >= 0)
        ::close(at);
    return false;
}

// One folder level opened below dir.
struct Level
{
    int fd = -1;
    bool followed = false; // a trusted link led to it
    bool foreign = false; // another user can change it
    int code = 0; // the system's reason of another failure
};

// Opens one folder level below dir, following only a trusted link; a file in its place is
// refused, a missing level is made (of the mode asked for only then, less the user's mask) when
// create.
Level openLevel(int dir, const QByteArray& name, bool create,
                const std::function<mode_t()>& modeToMake)
{
    Level level;
    level.fd = ::openat(dir, name.constData(), kFolderFlags);
    level.code = errno;
    if (level.fd < 0 && level.code == ENOENT && create) {
        if (::mkdirat(dir, name.constData(), modeToMake()) != 0 && errno != EEXIST) {
            level.code = errno;
            return level;
        }
        level.fd = ::openat(dir, name.constData(), kFolderFlags);
        level.code = errno;
    }
    if (level.fd < 0 && (level.code == ELOOP || level.code == ENOTDIR) && trustedLink(dir, name)) {
        level.fd = ::openat(dir, name.constData(), kFolderFlags & ~O_NOFOLLOW);
        level.code = errno;
        level.followed = level.fd >= 0;
    }
    if (level.fd >= 0
        && !(keptFromOthers(level.fd) && (!level.followed || aboveKeptFromOthers(level.fd)))) {
        ::close(level.fd);
        level.fd = -1;
        level.foreign = true;
    }
    return level;
}

QString levelFailure(const Level& level, const QString& shown)
{
    if (level.foreign)
        return QStringLiteral("another user can change the folder, so nothing is restored in "
                              "it: ")
               + shown;
    if (level.code == ELOOP || level.code == ENOTDIR)
        return QStringLiteral("not a folder (a file, or a link not made by you or root, is in "
                              "the way): ")
               + shown;
    return QStringLiteral("cannot create folder ") + shown + QStringLiteral(": ")
           + systemText(level.code);
}

// The chosen folder, opened from the root down as every level below it is: it may be reached
// through the user's own links, never through another user's link or folder. Its missing levels
// are made when create; else missing tells that one is not there. -1 with the reason on failure.
int openChosen(const QString& folder, bool create, QString* error, bool* missing = nullptr)
{
    Level level;
    level.fd = ::open("/", kFolderFlags);
    level.code = errno;
    if (level.fd >= 0 && !keptFromOthers(level.fd)) {
        ::close(level.fd);
        level.fd = -1;
        level.foreign = true;
    }
    const QString absolute = QDir::cleanPath(QDir::current().absoluteFilePath(folder));
    const QStringList parts = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    qsizetype done = 0;
    while (level.fd >= 0 && done < parts.size()) {
        const int dir = level.fd;
        level = openLevel(dir, QFile::encodeName(parts.at(done++)), create,
                          [] { return mode_t(0777); });
        ::close(dir);
    }
    if (level.fd >= 0)
        return level.fd;
    if (missing)
        *missing = !level.foreign && level.code == ENOENT;
    fail(error, levelFailure(level, QLatin1Char('/') + parts.mid(0, done).join(QLatin1Char('/'))));
    return -1;
}

// The folder that holds the last part of relative, opened level by level; -1 on failure. Where
// roots is given, it gets the real paths of the folder and of each linked folder on the way.
int openParent(const QString& folder, const QStringList& parts, bool create, QString* error,
               const FolderModes& modes = {}, QByteArrayList* roots = nullptr)
{
    int dir = openChosen(folder, create, error);
    if (dir < 0)
        return -1;
    if (roots)
        roots->append(realPathOf(dir));
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        const QStringList upTo = parts.mid(0, i + 1);
        const Level level = openLevel(dir, QFile::encodeName(parts.at(i)), create, [&] {
            return modes ? modes(upTo.join(QLatin1Char('/'))) : mode_t(0777);
        });
        ::close(dir);
        if (level.fd < 0) {
            fail(error, levelFailure(level, shownBelow(folder, upTo.join(QLatin1Char('/')))));
            return -1;
        }
        if (roots && level.followed)
            roots->append(realPathOf(level.fd));
        dir = level.fd;
    }
    return dir;
}

// Where target, read from the real folder place, really leads, following every link on the way
// as the system would. Empty when that cannot be told for sure: a loop, a part that is not a
// folder, or ".." after a part that does not exist yet.
QByteArray realDestination(const QByteArray& place, const QByteArray& target)
{
    QByteArrayList pending = target.split('/');
    QByteArray at = target.startsWith('/') ? QByteArray() : base(place);
    bool missing = false;
    int hops = 0;
    while (!pending.isEmpty()) {
        const QByteArray part = pending.takeFirst();
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..") {
            if (missing)
                return {};
            at.truncate(qMax(qsizetype(0), at.lastIndexOf('/')));
            continue;
        }
        const QByteArray next = at + '/' + part;
        struct stat st
        {
        };
        if (missing || ::lstat(next.constData(), &st) != 0) {
            if (!missing && errno != ENOENT)
                return {};
            missing = true;
            at = next;
            continue;
        }
        if (!S_ISLNK(st.st_mode)) {
            at = next;
            continue;
        }
        const QByteArray text = linkText(AT_FDCWD, next.constData());
        if (text.isEmpty() || ++hops > 40)
            return {};
        pending = text.split('/') + pending;
        if (text.startsWith('/'))
            at.clear();
    }
    return at.isEmpty() ? QByteArray("/") : at;
}

// The first judgement, by spelling alone: a link that leaves the folder as written is never made.
bool spelledInside(const QString& relative, const QString& target)
{
    if (target.isEmpty() || target.startsWith(QLatin1Char('/')))
        return false;
    QStringList place = relative.split(QLatin1Char('/'));
    place.removeLast(); // the link's own folder
    for (const QString& part : target.split(QLatin1Char('/'))) {
        if (part == QStringLiteral("..")) {
            if (place.isEmpty())
                return false;
            place.removeLast();
        } else if (!part.isEmpty() && part != QStringLiteral(".")) {
            place.append(part);
        }
    }
    return true;
}

QStringList partsOf(const QString& relative) { return relative.split(QLatin1Char('/')); }

} // namespace

QString relativePath(const QString& storedName)
{
    const QString name = QString(storedName).replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')))
        return {};
    QStringList kept;
    for (const QString& part : name.split(QLatin1Char('/'))) {
        if (part == QStringLiteral(".."))
            return {};
        if (!part.isEmpty() && part != QStringLiteral("."))
            kept.append(part);
    }
    return kept.join(QLatin1Char('/'));
}

bool existsBelow(const QString& folder, const QString& relative)
{
    // A place the restore could not write in holds nothing to keep: the write names why.
    const QStringList parts = partsOf(relative);
    const int dir = openParent(folder, parts, false, nullptr);
    if (dir < 0)
        return false;
    struct stat st
    {
    };
    const bool there = ::fstatat(dir, QFile::encodeName(parts.last()).constData(), &st,
                                 AT_SYMLINK_NOFOLLOW)
                       == 0;
    ::close(dir);
    return there;
}

QString refusalOf(const QString& folder)
{
    QString error;
    bool missing = false;
    const int dir = openChosen(folder, false, &error, &missing);
    if (dir >= 0)
        ::close(dir);
    return dir >= 0 || missing ? QString() : error;
}

bool makeFolders(const QString& folder, const QString& relative, const FolderModes& modes,
                 QString* error)
{
    QStringList parts = partsOf(relative);
    parts.append(QStringLiteral(".")); // every named level is a folder to open
    const int dir = openParent(folder, parts, true, error, modes);
    if (dir < 0)
        return false;
    ::close(dir);
    return true;
}

LinkPlaced makeLink(const QString& folder, const QString& relative, const QString& target,
                    const FolderModes& modes, QString* error)
{
    if (!spelledInside(relative, target))
        return LinkPlaced::LeadsOutside;
    const QStringList parts = partsOf(relative);
    QByteArrayList roots;
    const int dir = openParent(folder, parts, true, error, modes, &roots);
    if (dir < 0)
        return LinkPlaced::Failed;
    const QByteArray name = QFile::encodeName(parts.last());
    const QByteArray text = QFile::encodeName(target);
    const QByteArray real = realPathOf(dir);
    const QByteArray leads = real.isEmpty() ? QByteArray() : realDestination(real, text);
    const bool inside = !leads.isEmpty()
                        && std::any_of(roots.cbegin(), roots.cend(),
                                       [&leads](const QByteArray& root) {
                                           return !root.isEmpty() && isBelow(leads, root);
                                       });
    if (!inside) {
        ::close(dir);
        return LinkPlaced::LeadsOutside;
    }
    // A hidden name beside the link's own: nothing cut short ever stands under that name.
    const QByteArray temp = WorkingName::make(name, ".link");
    struct stat st
    {
    };
    QString problem;
    bool ok = ::symlinkat(text.constData(), dir, temp.constData()) == 0;
    int code = errno;
    // Listed before it is in place: a crash between the two leaves no unlisted link.
    if (ok
        && (::fstatat(dir, temp.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0
            || !madeLinks().add(st, base(real) + '/' + name, text, &problem))) {
        ok = false;
        code = errno;
    }
    if (ok && ::renameat(dir, temp.constData(), dir, name.constData()) != 0) {
        ok = false;
        code = errno;
    }
    if (!ok)
        ::unlinkat(dir, temp.constData(), 0);
    ::close(dir);
    if (ok)
        return LinkPlaced::Made;
    fail(error, problem.isEmpty()
                    ? QStringLiteral("cannot make the link ") + shownBelow(folder, relative)
                          + QStringLiteral(": ") + systemText(code)
                    : problem);
    return LinkPlaced::Failed;
}

Target::~Target()
{
    if (m_parent >= 0)
        ::close(m_parent);
}

int Target::parentOf(const QStringList& parts, const FolderModes& modes, QString* error)
{
    const QStringList parentParts = parts.mid(0, parts.size() - 1);
    if (m_parent >= 0 && parentParts == m_parentParts)
        return m_parent;
    if (m_parent >= 0)
        ::close(m_parent);
    m_parent = openParent(m_folder, parts, true, error, modes);
    m_parentParts = m_parent >= 0 ? parentParts : QStringList();
    if (m_parent >= 0)
        m_leftovers.list(m_parent);
    return m_parent;
}

FileWriter::~FileWriter() { discard(); }

void FileWriter::discard()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_dir >= 0 && !m_written)
        ::unlinkat(m_dir, m_temp.constData(), 0);
    m_fd = -1;
    m_dir = -1;
    m_temp.clear();
}

bool FileWriter::open(Target& target, const QString& relative, const FolderModes& modes,
                      QString* error)
{
    discard();
    const QStringList parts = partsOf(relative);
    const int dir = target.parentOf(parts, modes, error);
    if (dir < 0)
        return false;
    m_name = QFile::encodeName(parts.last());
    m_shown = shownBelow(target.folder(), relative);
    m_written = false;
    target.removeLeftoversOf(dir, m_name);
    const WorkingName::Created made = WorkingName::createLocked(dir, m_name);
    m_fd = made.fd;
    m_temp = made.name;
    if (m_fd >= 0) {
        m_dir = dir;
        return true;
    }
    const QString message = systemText(errno);
    m_temp.clear();
    return fail(error, QStringLiteral("cannot write ") + m_shown + QStringLiteral(": ") + message);
}

bool FileWriter::write(const char* data, qint64 length, QString* error)
{
    while (length > 0) {
        const ssize_t done = ::write(m_fd, data, static_cast<size_t>(length));
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0) {
            const QString message = systemText(done < 0 ? errno : ENOSPC);
            discard();
            return fail(error,
                        QStringLiteral("cannot write ") + m_shown + QStringLiteral(": ") + message);
        }
        data += done;
        length -= done;
    }
    return true;
}

bool FileWriter::commit(mode_t mode, const QDateTime& modified, QString* error)
{
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_NOW;
    times[1].tv_sec = static_cast<time_t>(modified.toSecsSinceEpoch());
    times[1].tv_nsec = 0;
    bool ok = ::fchmod(m_fd, mode) == 0 && (!modified.isValid() || ::futimens(m_fd, times) == 0);
    // The lock stays held by a copy until the file has its name: no clean-up takes it before.
    const int held = ::dup(m_fd);
    ok = ::close(m_fd) == 0 && held >= 0 && ok;
    m_fd = -1;
    if (ok && ::renameat(m_dir, m_temp.constData(), m_dir, m_name.constData()) == 0) {
        ::close(held);
        m_written = true;
        discard();
        return true;
    }
    const QString message = systemText(errno);
    if (held >= 0)
        ::close(held);
    discard();
    return fail(error, QStringLiteral("cannot write ") + m_shown + QStringLiteral(": ") + message);
}

} // namespace ExtractTarget

#include "WorkingName.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QRandomGenerator>

namespace WorkingName {

namespace {

const QByteArray kPart = QByteArrayLiteral(".part");

// The name's own prefix of its working names: a long name is cut, as make cuts it.
QByteArray prefixOf(const QByteArray& name) { return "." + name.left(200) + kPart; }

// A number as make writes it: 1 to 7 of [0-9a-z].
bool isNumber(const QByteArray& text)
{
    if (text.isEmpty() || text.size() > 7)
        return false;
    return std::all_of(text.cbegin(), text.cend(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); });
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The name still leads to the open file: no clean-up took it away before the lock was held.
bool stillNamed(int dir, const QByteArray& name, int fd)
{
    struct stat named
    {
    };
    struct stat opened
    {
    };
    return ::fstatat(dir, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0
           && ::fstat(fd, &opened) == 0 && sameFile(named, opened);
}

// A plain private file of the user that no writer holds: only then is it removed.
void removeIfLeft(int dir, const QByteArray& name)
{
    struct stat st
    {
    };
    if (::fstatat(dir, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)
        || st.st_uid != ::geteuid() || (st.st_mode & 07777) != 0600 || st.st_nlink != 1)
        return;
    const int fd = ::openat(dir, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && stillNamed(dir, name, fd))
        ::unlinkat(dir, name.constData(), 0);
    ::close(fd);
}

} // namespace

QByteArray make(const QByteArray& name, const char* kind)
{
    return "." + name.left(200) + kind
           + QByteArray::number(QRandomGenerator::global()->generate(), 36);
}

Created createLocked(int dir, const QByteArray& name)
{
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    for (int attempt = 0; attempt < 100; ++attempt) {
        Created made{-1, make(name, ".part")};
        made.fd = ::openat(dir, made.name.constData(), flags, 0600);
        if (made.fd < 0 && errno != EEXIST)
            return {};
        if (made.fd < 0)
            continue;
        // Locked at once; one that a clean-up holds or took away is left to it.
        if (::flock(made.fd, LOCK_EX | LOCK_NB) == 0 && stillNamed(dir, made.name, made.fd))
            return made;
        ::close(made.fd);
    }
    errno = EEXIST;
    return {};
}

void Leftovers::list(int dir)
{
    m_names.clear();
    // Opened anew: the folder may be held only as a path (O_PATH), which cannot be listed.
    const int copy = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* folder = copy >= 0 ? ::fdopendir(copy) : nullptr;
    if (!folder) {
        if (copy >= 0)
            ::close(copy);
        return;
    }
    while (const dirent* entry = ::readdir(folder)) {
        const QByteArray name(entry->d_name);
        const qsizetype part = name.lastIndexOf(kPart);
        if (name.startsWith('.') && part > 1 && isNumber(name.mid(part + kPart.size())))
            m_names.append(name);
    }
    ::closedir(folder);
}

void Leftovers::removeOf(int dir, const QByteArray& name)
{
    const QByteArray prefix = prefixOf(name);
    for (qsizetype i = m_names.size() - 1; i >= 0; --i) {
        const QByteArray& candidate = m_names.at(i);
        if (candidate.startsWith(prefix) && isNumber(candidate.mid(prefix.size()))) {
            removeIfLeft(dir, candidate);
            m_names.removeAt(i);
        }
    }
}

} // namespace WorkingName

/*
 * Creates and opens working files and folders that only this user can read or write, never writing
 * through a link or into another user's entry. holderOf() looks at a name with lstat. open() uses
 * that look to empty or append to a file of this user, or to make a new file with O_CREAT|O_EXCL.
 * openChecked() then checks the opened descriptor again, because the name may change between the
 * look and the open. openBeside() tries random names for a fresh file, and write() and copy()
 * build on open() through fill(), which removes a file left half-written.
 */
#include "PrivateFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include <QFile>
#include <QRandomGenerator>

namespace PrivateFile {

namespace {

QString systemText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

Opened refused(const QString& path, bool foreign, const QString& why)
{
    Opened opened;
    opened.foreign = foreign;
    opened.error = why + QStringLiteral(": ") + path;
    return opened;
}

Opened foreignAt(const QString& path)
{
    return refused(path, true,
                   QStringLiteral("the name is taken by another user's file or a link"));
}

// lstat reports a link as a link; an fstat result never is one, so for a descriptor only the owner
// counts.
bool mine(const struct stat& st) { return st.st_uid == ::geteuid() && !S_ISLNK(st.st_mode); }

// Opens without following a link and without waiting on a pipe; an open file of someone else
// is closed again unwritten.
Opened openChecked(const QString& path, int flags, Use use = Use::Write)
{
    const QByteArray name = QFile::encodeName(path);
    const int access = use == Use::Write ? O_WRONLY : O_RDWR;
    // O_NOFOLLOW fails with ELOOP when the last part of the path is a link, and O_NONBLOCK keeps
    // an open of a pipe from waiting for its other end; the mode 0600 applies only when the file
    // is created.
    const int fd = ::open(name.constData(), flags | access | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                          0600);
    if (fd < 0) {
        const int error = errno;
        // ELOOP: a link; EEXIST: something came first; EACCES/EPERM: the folder protects another's.
        const bool taken = error == ELOOP || error == EEXIST
                           || ((error == EACCES || error == EPERM)
                               && holderOf(path) == Holder::Other);
        return taken ? foreignAt(path) : refused(path, false, systemText(error));
    }
    struct stat st {};
    // The descriptor is checked, not the name: if the name was swapped after the look, a pipe,
    // device or other user's file that was actually opened is refused.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !mine(st)) {
        ::close(fd);
        return foreignAt(path);
    }
    (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // An existing file of this user that had wider rights is narrowed to 0600 before anything is
    // written.
    if (::fchmod(fd, 0600) != 0) {
        const int error = errno;
        ::close(fd);
        return refused(path, false, systemText(error));
    }
    Opened opened;
    opened.fd = fd;
    return opened;
}

} // namespace

Holder holderOf(const QString& path, QString* error)
{
    struct stat st {};
    // lstat looks at a link itself, so mine() puts it under Other.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        // Only a missing name is Nobody; any other failure, such as ENAMETOOLONG, ENOTDIR or
        // EACCES, gives Unreachable.
        if (errno == ENOENT)
            return Holder::Nobody;
        if (error)
            *error = systemText(errno);
        return Holder::Unreachable;
    }
    // A pipe or a device of the user's holds no working file either.
    return mine(st) && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) ? Holder::Self : Holder::Other;
}

Opened open(const QString& path, Existing existing)
{
    QString error;
    switch (holderOf(path, &error)) {
    case Holder::Other:
        return foreignAt(path);
    case Holder::Unreachable:
        return refused(path, false, error);
    case Holder::Self:
        // An existing file is taken only when it is this user's; O_CREAT without O_EXCL
        // would otherwise create through a link planted after the look.
        return openChecked(path, existing == Existing::Append ? O_APPEND : O_TRUNC);
    case Holder::Nobody:
        break;
    }
    // O_EXCL makes the create fail with EEXIST if anything has appeared at the name since the
    // look, and that is reported as foreign.
    return openChecked(path, O_CREAT | O_EXCL);
}

Opened claim(const QString& path, Existing existing)
{
    Opened opened = open(path, existing);
    if (opened.fd >= 0)
        ::close(opened.fd);
    return opened;
}

Opened openBeside(const QString& path, QString* made, Use use)
{
    // There are 62 symbols and six are drawn, so 62^6, about 5.7e10, names are possible.
    static const QLatin1StringView kLetters("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    // A random name another user cannot foresee; one held already is followed by another.
    Opened opened = foreignAt(path);
    for (int attempt = 0; attempt < 100 && opened.foreign; ++attempt) {
        QString name = path + QLatin1Char('.');
        for (int n = 0; n < 6; ++n)
            name += kLetters.at(QRandomGenerator::global()->bounded(int(kLetters.size())));
        QString why;
        const Holder holder = holderOf(name, &why);
        if (holder == Holder::Unreachable)
            return refused(name, false, why);
        // A name that is already held, even by this user, is skipped, so an existing file is never
        // reused.
        if (holder != Holder::Nobody)
            continue;
        // A failure that is not foreign, such as a full disk, ends the loop because opened.foreign
        // is false.
        opened = openChecked(name, O_CREAT | O_EXCL, use);
        if (opened.ok())
            *made = name;
    }
    return opened;
}

Opened makeFolder(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    // EEXIST is accepted here; whatever holds the name is checked below.
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        return refused(path, false, systemText(errno));
    // Taken without following a link, so that the mode is set on this very folder.
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ELOOP || errno == ENOTDIR ? foreignAt(path)
                                                  : refused(path, false, systemText(errno));
    struct stat st {};
    // An existing folder of this user is narrowed to 0700 as well.
    const bool ours = ::fstat(fd, &st) == 0 && mine(st) && ::fchmod(fd, 0700) == 0;
    ::close(fd);
    return ours ? Opened{} : foreignAt(path);
}

Opened makeFolders(const QString& below, const QString& path)
{
    QString built = below;
    // Example: below "/tmp" and path "/tmp/a/b" give the parts "a" and "b", so /tmp/a is made,
    // then /tmp/a/b, and the first failure stops the walk.
    for (const QString& part : path.mid(below.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        built += QLatin1Char('/') + part;
        Opened made = makeFolder(built);
        if (!made.ok())
            return made;
    }
    return {};
}

namespace {

// Opens path as open() does and fills it; a file not written whole goes again.
Opened fill(const QString& path, const std::function<bool(QFile& out)>& writeAll)
{
    Opened opened = open(path);
    if (!opened.ok())
        return opened;
    QFile out;
    // AutoCloseHandle hands the descriptor to QFile, so fd is cleared; if QFile could not take it,
    // it is closed here.
    bool ok = out.open(opened.fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle);
    if (!ok)
        ::close(opened.fd);
    opened.fd = -1;
    ok = ok && writeAll(out) && out.flush();
    const QString why = out.errorString();
    out.close();
    if (ok)
        return opened;
    (void)removeOwn(path);
    return refused(path, false, QStringLiteral("cannot write (") + why + QLatin1Char(')'));
}

} // namespace

Opened write(const QString& path, const QByteArray& content)
{
    return fill(path, [&content](QFile& out) { return out.write(content) == content.size(); });
}

Opened copy(const QString& from, const QString& to)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return refused(from, false, in.errorString());
    return fill(to, [&in](QFile& out) {
        // The copy goes through a 1 MiB buffer; a read of 0 is the end of the file and counts as
        // success, while a negative read fails the copy.
        QByteArray buffer(1 << 20, Qt::Uninitialized);
        for (;;) {
            const qint64 got = in.read(buffer.data(), buffer.size());
            if (got <= 0)
                return got == 0;
            if (out.write(buffer.constData(), got) != got)
                return false;
        }
    });
}

bool removeOwn(const QString& path)
{
    // Only a name held by Self is removed, going by the lstat look.
    return holderOf(path) == Holder::Self && QFile::remove(path);
}

} // namespace PrivateFile

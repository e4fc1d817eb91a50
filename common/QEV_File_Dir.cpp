/*
 * Provides file and folder helpers over POSIX and Qt. ListMatches is the shared search: it splits
 * a path into folder and last part, then tests a literal name directly or lists the folder with
 * the last part as a wildcard, filtering entries by ListFilter. FileExists, Findfile, DeleteFiles
 * and GetFileCount build on it. The other functions split slash-separated paths, create folder
 * chains, compare files byte by byte, and delete folders or old files while calling the event
 * helpers so the interface keeps answering. Several take a QString by reference and trim or
 * shorten the caller's text.
 */
#include "QEV_File_Dir.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include "Clock.h"
#include "Events.h"
#include "Globals.h"
#include "PrivateFile.h"
#include "QEV_ErrorLog.h"
#include "ReadCheck.h"

namespace {

// The module name ModulLabel puts into error reports.
const char* const kModule = "QEV_File_Dir";

// A leading dot marks a hidden entry on this platform.
bool isHidden(const QString& name) { return name.startsWith(QLatin1Char('.')); }

// A dangling symbolic link fails under every filter. isDir and isFile look through a link to its
// target. Existence takes any non-folder, sockets and FIFOs too, while Plain takes only regular
// files not hidden.
bool passes(const QFileInfo& info, ListFilter filter)
{
    if (info.isSymLink() && !info.exists())
        return false;
    const bool folder = info.isDir();
    switch (filter) {
    case ListFilter::Existence:
        return !folder;
    case ListFilter::Folders:
        return true;
    case ListFilter::Plain:
        return info.isFile() && !isHidden(info.fileName());
    }
    // Reached only for a value outside the enum.
    return false;
}

// "a.txt" gives folder "." and name "a.txt", "/a" gives "/" and "a", and "dir/" gives "dir" with
// an empty name, which ListMatches turns into no result.
void splitPattern(const QString& pattern, QString* folder, QString* name)
{
    const qsizetype slash = pattern.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) {
        *folder = QStringLiteral(".");
        *name = pattern;
    } else {
        *folder = slash == 0 ? QStringLiteral("/") : pattern.left(slash);
        *name = pattern.mid(slash + 1);
    }
}

// Adds owner write and execute to the folder itself and owner read, write and execute to every
// subfolder below it, skipping links, so removeRecursively can enter and empty read-only folders.
void makeWritable(const QString& path)
{
    QDirIterator it(path, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    QFile::setPermissions(path, QFile::permissions(path) | QFile::WriteOwner | QFile::ExeOwner);
    while (it.hasNext()) {
        const QString dir = it.next();
        if (!QFileInfo(dir).isSymLink())
            QFile::setPermissions(dir, QFile::permissions(dir) | QFile::WriteOwner
                                           | QFile::ExeOwner | QFile::ReadOwner);
    }
}

// "*" and a plain ending, as the profile and language lists ask for: the ending is compared,
// and no pattern is compiled for it.
bool isStarAndEnding(QStringView name)
{
    // "*.lng" passes while "*a*" and "x*" do not; a lone "*" passes with an empty ending, which
    // endsWith accepts for every name.
    if (!name.startsWith(QLatin1Char('*')))
        return false;
    for (const QChar c : name.mid(1))
        if (c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('[') || c == QLatin1Char(']')
            || c == QLatin1Char('\\'))
            return false;
    return true;
}

} // namespace

bool HasWildcard(const QString& text)
{
    return text.contains(QLatin1Char('*')) || text.contains(QLatin1Char('?'));
}

QStringList ListMatches(const QString& pattern, ListFilter filter)
{
    QString folder;
    QString name;
    splitPattern(pattern, &folder, &name);
    if (name.isEmpty())
        return {};
    // Without a wildcard the entry is examined directly and the result is the last part as given.
    // isSymLink is tested too, so a dangling link reaches passes, which rejects it.
    if (!HasWildcard(name)) {
        const QFileInfo info(pattern);
        return (info.exists() || info.isSymLink()) && passes(info, filter) ? QStringList{name}
                                                                           : QStringList{};
    }
    QDir dir(folder);
    const bool byEnding = isStarAndEnding(name);
    // For "*" plus a plain ending no name filter is set and endsWith does the test below;
    // otherwise QDir's wildcard filter applies.
    if (!byEnding)
        dir.setNameFilters({name});
    // CaseSensitive means "*.TXT" does not match "a.txt"; Hidden and System let dot files and
    // special files through for passes to judge.
    dir.setFilter(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System
                  | QDir::CaseSensitive);
    // Unsorted, so callers get entries in whatever order the folder listing yields.
    dir.setSorting(QDir::Unsorted);
    // Used only when byEnding is set; it is the text after the leading star.
    const QStringView ending = QStringView(name).mid(1);
    QStringList out;
    const QFileInfoList entries = dir.entryInfoList();
    for (const QFileInfo& info : entries) {
        if ((!byEnding || info.fileName().endsWith(ending)) && passes(info, filter))
            out.append(info.fileName());
    }
    return out;
}

bool FileExists(QString& path)
{
    // The trimmed text is written back into the caller's string.
    path = path.trimmed();
    // A trailing slash names a folder, so it never counts as a file.
    if (path.isEmpty() || path.endsWith(QLatin1Char('/')))
        return false;
    return !ListMatches(path, ListFilter::Existence).isEmpty();
}

bool FileExists(const QString& path)
{
    // The const overload trims a copy, leaving the caller's text alone.
    QString copy = path;
    return FileExists(copy);
}

QString sFixDirString(const QString& path)
{
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

// "/a/b/" becomes "/a/b" in the caller's text and gives "b"; "/" stays and gives "/"; "abc" gives
// "abc".
QString sParseLastDir(QString& path)
{
    if (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0 || path == QStringLiteral("/"))
        return path;
    return path.mid(slash + 1);
}

QString sParseFile(const QString& path)
{
    // Without a slash lastIndexOf gives -1, so the whole text returns; "dir/" gives an empty name.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// "a/b" gives "a", "/a" gives "/", and "a" gives an empty string.
QString sParsePath(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return {};
    if (slash == 0)
        return QStringLiteral("/");
    return path.left(slash);
}

bool CreateDirectoryStruct(const QString& path)
{
    // A blank path counts as success; cleanPath drops "." parts, resolves ".." and removes doubled
    // slashes.
    if (path.trimmed().isEmpty())
        return true;
    const QString full = QDir::cleanPath(path);
    if (QFileInfo(full).exists())
        return true;
    const QStringList parts = full.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // A relative path is built from "." so each level resolves against the current folder; an
    // absolute one starts empty, so the first step gives "/part".
    QString built = full.startsWith(QLatin1Char('/')) ? QString() : QStringLiteral(".");
    for (const QString& part : parts) {
        built += QLatin1Char('/') + part;
        const QFileInfo info(built);
        if (info.exists())
            continue; // a file standing there counts as existing; the deeper levels then fail
        // Another run may make the same level at the same moment: that is no failure.
        if (::mkdir(QFile::encodeName(built).constData(), 0777) != 0
            && !(errno == EEXIST && QFileInfo(built).isDir())) {
            // The report reads errno before anything else runs, and WriteErrorLog adds the
            // caller's original path as a separate log line.
            ReportError(ModulLabel("CreateDirectoryStruct", kModule), ErrNo::PathNotFound,
                        QStringLiteral("cannot create folder ") + built + QStringLiteral(": ")
                            + QString::fromLocal8Bit(std::strerror(errno)));
            WriteErrorLog(path);
            return false;
        }
    }
    return true;
}

DirRecord Findfile(const QString& path)
{
    DirRecord record;
    // "Error" marks no match, and the other fields then keep their defaults; attributes is never
    // set.
    record.fileName = QStringLiteral("Error");
    // The Folders filter lets a folder match as well as a file; only the first match, in unsorted
    // order, is described.
    const QStringList names = ListMatches(path, ListFilter::Folders);
    if (names.isEmpty())
        return record;
    QString folder;
    QString name;
    splitPattern(path, &folder, &name);
    const QFileInfo info(QDir(folder).filePath(names.first()));
    record.fileName = info.fileName();
    record.size = info.size();
    // When the file system gives no birth time, the status-change time stands in.
    record.creationTime = info.birthTime().isValid() ? info.birthTime() : info.metadataChangeTime();
    record.lastAccessTime = info.lastRead();
    record.lastWriteTime = info.lastModified();
    return record;
}

// Rejects empty and "." and checks each slash-separated component. A component fails when it
// exceeds 255 UTF-8 bytes or holds NUL or any listed character; empty components, as in "a//b",
// pass.
bool IsValidFilename(const QString& name)
{
    if (name.isEmpty() || name == QStringLiteral("."))
        return false;
    static const QString forbidden = QStringLiteral("\\:*?<>|\"");
    const QStringList parts = name.split(QLatin1Char('/'));
    for (const QString& part : parts) {
        if (part.toUtf8().size() > 255)
            return false;
        for (const QChar c : part) {
            if (c == QChar(u'\0') || forbidden.contains(c))
                return false;
        }
    }
    return true;
}

namespace {

// A file opened for reading, closed when it goes.
class ReadFd {
    // Not copyable, so exactly one object closes the descriptor.
    Q_DISABLE_COPY(ReadFd)
public:
    // Non-blocking, so that a FIFO in a file's place cannot stall the caller.
    explicit ReadFd(const QString& path) :
        m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK))
    {
    }
    ~ReadFd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // The size of a regular file, -1 for anything else.
    [[nodiscard]] qint64 regularSize() const
    {
        struct stat st { };
        return m_fd >= 0 && ::fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode) ? qint64(st.st_size) : -1;
    }
    // Up to length bytes; fewer only at the end of the file, -1 on an error.
    [[nodiscard]] qint64 read(char* data, qint64 length) const
    {
        return ReadCheck::readFully(m_fd, data, length);
    }

private:
    // Holds -1 when open failed, which regularSize reports as -1.
    int m_fd;
};

} // namespace

bool compare_files(QString& first, QString& second)
{
    // FileExists trims both caller texts and rejects folders. regularSize then rejects anything
    // but a regular file, so FIFOs and devices give false.
    if (!FileExists(first) || !FileExists(second))
        return false;
    const ReadFd a(first);
    const ReadFd b(second);
    const qint64 size = a.regularSize();
    // A failed open or a size difference ends before any byte is read.
    if (size < 0 || b.regularSize() != size)
        return false;
    // Large reads into one buffer, half for each file: few system calls and no copy but the read.
    constexpr qint64 kHalf = 128 * 1024;
    std::vector<char> buffer(size_t(2 * kHalf));
    char* const fromA = buffer.data();
    char* const fromB = fromA + kHalf;
    for (;;) {
        // Lets pending events run between chunks, so a long comparison does not freeze the
        // interface.
        KeepAnswering();
        const qint64 gotA = a.read(fromA, kHalf);
        const qint64 gotB = b.read(fromB, kHalf);
        // A read error, differing counts (a file changed while read) or differing bytes give
        // false; when both reach the end together, comparing zero bytes succeeds.
        if (gotA < 0 || gotA != gotB || std::memcmp(fromA, fromB, size_t(gotA)) != 0)
            return false;
        // A short read means end of file. A 256 KiB file reads 128 KiB twice, then 0 bytes from
        // both, and ends here.
        if (gotA < kHalf)
            return true;
    }
}

void Wait_Seconds(int seconds)
{
    // The end is fixed once on a monotonic clock, so clock changes cannot stretch or cut the wait.
    // Events run at most 50 ms per round, about 40 rounds for two seconds, and zero or negative
    // seconds return at once.
    const qint64 end = Clock::monotonicMs() + qint64(seconds) * 1000;
    for (qint64 left = end - Clock::monotonicMs(); left > 0; left = end - Clock::monotonicMs())
        DoEventsFor(static_cast<int>(qMin<qint64>(left, 50)));
}

bool DelDir(const QString& path)
{
    QString folder = path;
    // Dropping the trailing slash makes QFileInfo examine the entry itself; with the slash, a link
    // to a folder would resolve to its target and pass isSymLink.
    if (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    const QFileInfo info(folder);
    bool gone = false;
    if (info.isDir() && !info.isSymLink()) {
        makeWritable(folder);
        // Success needs both removeRecursively to succeed and the folder to be gone afterwards.
        gone = QDir(folder).removeRecursively() && !QFileInfo::exists(folder);
    }
    DoEvents();
    return gone;
}

void DeleteFiles(const QString& pattern, int days, const QSet<QString>* keep)
{
    // A pattern ending in "*.*" is ignored, and nothing is deleted.
    if (pattern.right(3) == QStringLiteral("*.*"))
        return;
    const QString folder = sParsePath(pattern);
    // A file survives when its date is after the limit; with days 7 on the 10th, a file written on
    // the 3rd goes and one from the 4th stays.
    const QDate limit = Clock::today().addDays(-days);
    const QStringList names = ListMatches(pattern, ListFilter::Plain);
    for (const QString& name : names) {
        QString file = sFixDirString(folder) + name;
        const QDate date = QFileInfo(file).lastModified().date();
        // Files with invalid dates are skipped. keep is matched against the full path as built
        // here, so its entries must be spelled the same way, and FileExists rechecks just before
        // removal.
        if (!date.isValid() || date > limit || (keep && keep->contains(file)) || !FileExists(file))
            continue;
        if (!QFile::remove(file)) {
            ReportError(ModulLabel("DeleteFiles", kModule), ErrNo::PermissionDenied,
                        QStringLiteral("cannot delete ") + file);
            WriteErrorLog(file, pattern);
        }
    }
    DoEvents();
}

int GetFileCount(const QString& pattern)
{
    // Counts only regular files that are not hidden.
    const int count = static_cast<int>(ListMatches(pattern, ListFilter::Plain).size());
    DoEvents();
    return count;
}

void DeleteOwnFiles(const QString& folder, const std::function<bool(const QString&)>& ours,
                    int days, const QSet<QString>& keep)
{
    // Uses the same limit rule as DeleteFiles: files dated after today minus days are kept.
    const QDate limit = Clock::today().addDays(-days);
    const QDir dir(folder);
    // Lists files directly in the folder only; subfolders are never entered.
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QString file = dir.filePath(name);
        const QFileInfo info(file);
        // In a folder others write too, a name like ours may be another user's file or a link.
        if (!ours(name) || PrivateFile::holderOf(file) != PrivateFile::Holder::Self
            || keep.contains(file) || info.lastModified().date() > limit)
            continue;
        bool removed = false;
        // Freeing the blocks of a large file takes the kernel a good part of a second.
        AnswerWhile(info.size(), [&] { removed = QFile::remove(file); });
        // A failure is reported, and the loop goes on with the next file.
        if (!removed)
            ReportError(ModulLabel("DeleteFiles", "QEV_File_Dir"), ErrNo::PermissionDenied,
                        QStringLiteral("cannot delete ") + file);
    }
    DoEvents();
}

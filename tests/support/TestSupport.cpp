/*
 * Shared test helpers: building and reading folder trees, fresh work folders, running external
 * tools, checking ZIP archives and imitating cron. A Tree maps relative paths to bytes, with an
 * empty folder keyed by a trailing "/", so what makeTree writes readTree gives back. runTool is
 * the single process runner that the ZIP and cron helpers go through, with stdout and stderr
 * merged. firstTaskLine finds a tagged crontab line, asCronWould reduces it to the shell command,
 * and runAsCron runs that command in a bare environment.
 */
#include "TestSupport.h"

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace TestSupport {

void writeRawFile(const QByteArray& folder, const QByteArray& name, const QByteArray& content)
{
    ::mkdir(folder.constData(), 0700);
    const QByteArray path = folder + '/' + name;
    // POSIX calls pass the name's bytes to the file system unchanged, with no conversion through
    // QString.
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    if (fd < 0)
        return;
    // A single write; a short write only warns and leaves the file partly written.
    if (::write(fd, content.constData(), size_t(content.size())) != ssize_t(content.size()))
        qWarning("cannot write %s", path.constData());
    ::close(fd);
}

void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(content);
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void makeTree(const QString& root, const Tree& tree)
{
    QDir().mkpath(root);
    for (auto it = tree.cbegin(); it != tree.cend(); ++it) {
        const QString path = root + QLatin1Char('/') + it.key();
        // "a/b/" makes a folder; "a/b.txt" makes a file, and writeFile creates its folder "a"
        // first.
        if (it.key().endsWith(QLatin1Char('/')))
            QDir().mkpath(path);
        else
            writeFile(path, it.value());
    }
}

Tree readTree(const QString& root)
{
    Tree tree;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    const QDir base(root);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        const QString rel = base.relativeFilePath(path);
        // Folders are recorded only when empty, since a file's path already implies its parents.
        // Reading back makeTree({"x/": ""}) gives "x/" again.
        if (info.isDir()) {
            if (QDir(path).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
                tree.insert(rel + QLatin1Char('/'), QByteArray());
        } else {
            tree.insert(rel, readFile(path));
        }
    }
    return tree;
}

QString otherFileSystem(const QString& near)
{
    struct stat here = {};
    struct stat shm = {};
    // Returns empty when either stat fails or when near already lies on the device of /dev/shm.
    if (::stat(QFile::encodeName(near).constData(), &here) != 0 || ::stat("/dev/shm", &shm) != 0
        || here.st_dev == shm.st_dev)
        return {};
    return QStringLiteral("/dev/shm");
}

QByteArray noise(int bytes, quint32 seed)
{
    QByteArray data(bytes, Qt::Uninitialized);
    for (int i = 0; i < bytes; ++i) {
        // A linear congruential step modulo 2^32. The top byte is kept because the low bits of
        // such a generator repeat with short periods; the same seed always gives the same bytes.
        seed = seed * 1103515245u + 12345u;
        data[i] = char(seed >> 24);
    }
    return data;
}

FileSizeLimit::FileSizeLimit(rlim_t bytes)
{
    // With no limit m_set stays false, so the destructor restores nothing.
    if (bytes == 0)
        return;
    // With SIGXFSZ ignored, an over-limit write fails with EFBIG instead of ending the process.
    // The old handler is kept for the destructor.
    m_handler = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &m_saved);
    rlimit limit = m_saved;
    // Only the soft limit is lowered; the hard limit stays as saved.
    limit.rlim_cur = bytes;
    m_set = setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

FileSizeLimit::~FileSizeLimit()
{
    if (!m_set)
        return;
    setrlimit(RLIMIT_FSIZE, &m_saved);
    std::signal(SIGXFSZ, m_handler);
}

QString folderOfLength(const QString& base, int length)
{
    constexpr int kName = 200; // below any system's limit on one name
    QString folder = base;
    // Base "/h" with length 420: two 200-character names bring the size to 404. Since 420 - 404 is
    // not above 201, the last name gets 420 - 404 - 1 = 15 "e"s, which makes exactly 420.
    while (length - folder.size() > kName + 1)
        folder += QLatin1Char('/') + QString(kName, QLatin1Char('d'));
    folder += QLatin1Char('/') + QString(length - folder.size() - 1, QLatin1Char('e'));
    QDir().mkpath(folder);
    return folder;
}

QString freshFolder(const QString& name)
{
    // Counts per process, so repeated names get -1, -2 and so on. A folder left by an earlier run
    // under the same name is wiped first.
    static int serial = 0;
    const QString path = QDir::homePath() + QStringLiteral("/work/") + name + QLatin1Char('-')
                         + QString::number(++serial);
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return path;
}

int runTool(const QString& program, const QStringList& arguments, QString* output,
            const QString& workingDir)
{
    QProcess p;
    // Merged channels put the program's stderr into *output as well.
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (!workingDir.isEmpty())
        p.setWorkingDirectory(workingDir);
    p.start(program, arguments);
    if (!p.waitForStarted(10000))
        return -1;
    p.waitForFinished(600000);
    if (output)
        *output = QString::fromLocal8Bit(p.readAll());
    // A crash also gives -1, the same as a failure to start.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

QStringList zipReadersRefusing(const QString& archive)
{
    struct Reader
    {
        QString program;
        QStringList arguments;
        QStringList complaints; // words in its output that mark a problem it exits 0 with
    };
    const QList<Reader> readers = {
        {QStringLiteral("unzip"), {QStringLiteral("-tqq")}, {}},
        {QStringLiteral("7z"),
         {QStringLiteral("t")},
         {QStringLiteral("WARNING"), QStringLiteral("ERROR")}},
        {QStringLiteral("bsdtar"), {QStringLiteral("-tf")}, {}},
        {QStringLiteral("/usr/bin/python3"),
         {QStringLiteral("-m"), QStringLiteral("zipfile"), QStringLiteral("-t")},
         {QStringLiteral("corrupted")}}};
    QStringList refusing;
    for (const Reader& reader : readers) {
        QString out;
        const int rc = runTool(reader.program, reader.arguments + QStringList{archive}, &out);
        // Some readers exit 0 despite a problem; these words in their output count as a refusal.
        const bool complained = std::any_of(
            reader.complaints.cbegin(), reader.complaints.cend(),
            [&](const QString& word) { return out.contains(word); });
        if (rc != 0 || complained)
            refusing.append(reader.program + QStringLiteral(" (") + QString::number(rc)
                            + QStringLiteral("): ") + out.trimmed().right(300));
    }
    return refusing;
}

QString crontabFile()
{
    // The table lies beside the file that QUILLARO_CRONTAB names, since path() gives that file's
    // folder.
    return QFileInfo(qEnvironmentVariable("QUILLARO_CRONTAB")).path() + QStringLiteral("/crontab");
}

QByteArray firstTaskLine(const QByteArray& table)
{
    const QList<QByteArray> lines = table.split('\n');
    // The bound keeps i + 1 valid, so a tag on the very last line yields nothing.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i].startsWith("# quillaro-task "))
            return lines[i + 1];
    }
    return {};
}

QByteArray asCronWould(const QByteArray& line)
{
    QByteArray rest = line;
    // Each pass trims, then drops everything up to the first space. For example, "0 3 * * 1 run x"
    // becomes "run x". When no space is left, indexOf gives -1 and rest stays unchanged.
    for (int field = 0; field < 5; ++field) {
        rest = rest.trimmed();
        rest = rest.mid(rest.indexOf(' ') + 1);
    }
    QByteArray out;
    for (qsizetype i = 0; i < rest.size(); ++i) {
        // "a\%b" gives "a%b", "a\nb" keeps both characters, and "a%b" gives "a". A trailing lone
        // backslash is copied as it is.
        if (rest[i] == '\\' && i + 1 < rest.size()) {
            if (rest[i + 1] != '%')
                out += '\\';
            out += rest[++i];
        } else if (rest[i] == '%') {
            break;
        } else {
            out += rest[i];
        }
    }
    return out;
}

int runAsCron(const QByteArray& command, QString* output)
{
    const QString home = qEnvironmentVariable("HOME");
    // env -i starts from an empty environment, so only HOME, this PATH and the sanitizer settings
    // below reach sh.
    QStringList arguments{QStringLiteral("-i"), QStringLiteral("HOME=") + home,
                          QStringLiteral("PATH=/usr/bin:/bin")};
    // A sanitized build's settings go along: they belong to the build, not to the run.
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"}) {
        if (qEnvironmentVariableIsSet(name))
            arguments << QString::fromLatin1(name) + QLatin1Char('=') + qEnvironmentVariable(name);
    }
    arguments << QStringLiteral("/bin/sh") << QStringLiteral("-c") << QString::fromUtf8(command);
    return runTool(QStringLiteral("/usr/bin/env"), arguments, output, home);
}

QString sourceCommonFolder() { return QStringLiteral(QUILLARO_SOURCE_COMMON); }

QStringList notPrivate(const QString& folder, const QString& leftOut)
{
    QStringList open;
    for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QString path = folder + QLatin1Char('/') + name;
        struct stat st {};
        // lstat judges a symlink itself, not its target. An entry is listed when group or other
        // bits are set or another user owns it, with its mode in octal, e.g. "key 644".
        if (path != leftOut && ::lstat(QFile::encodeName(path).constData(), &st) == 0
            && ((st.st_mode & 077) != 0 || st.st_uid != ::geteuid()))
            open << name + QStringLiteral(" %1").arg(st.st_mode & 0777, 0, 8);
    }
    return open;
}

} // namespace TestSupport

#include <QtTest>

#include <QDirIterator>
#include <QElapsedTimer>

#include <condition_variable>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ArchiveNames.h"
#include "ArchiveStore.h"
#include "Clock.h"
#include "DriveInfo.h"
#include "FilterList.h"
#include "FtpTestServer.h"
#include "Globals.h"
#include "MessageBox.h"
#include "Paths.h"
#include "ProfileFile.h"
#include "QEV_ErrorLog.h"
#include "QEV_File_Dir.h"
#include "QEV_FileSplit.h"
#include "QEV_Language.h"
#include "Quillaro_BackupRun.h"
#include "ReadCheck.h"
#include "RunHost.h"
#include "RunProgram.h"
#include "RunState.h"
#include "SettingsStore.h"
#include "TestSupport.h"
#include "ZipArchive.h"
#include "ZipReadAhead.h"
#include "clsBlowfish.h"

namespace {

// A window stand-in that records what the run shows and does.
class RecordingHost : public RunHost
{
public:
    double mediaFree = 1e12;
    bool mediaUsable = true;
    QString news;
    QString status;
    QStringList cleared;
    QList<RunProgram> programs;
    int exitCode = -1;
    bool statisticsCounted = false;
    bool statisticsRecorded = false;
    bool shutdown = false;
    int cancelAfterFiles = -1;
    int filesSeen = 0;
    std::function<void(const QString&)> onFileSeen; // runs as the run looks at a file
    std::function<void()> onFileAdded; // runs as the run counts a file it added
    bool realAttributes = false; // the archive attributes of the program's own store

    std::function<void(const QString&)> onStatus; // runs as the run sets its status line
    void setStatus(const QString& text) override
    {
        status = text;
        if (onStatus)
            onStatus(text);
    }
    QStringList newsLog;
    void setNewsText(const QString& text) override
    {
        news = text;
        newsLog.append(text);
    }
    QString newsText() const override { return news; }
    QStringList archivesShown;
    void setCounter(Counter c, const QString& value) override
    {
        if (c == Counter::ZipArchive)
            archivesShown.append(value);
        if (c == Counter::TotalFiles && onFileAdded && value != QStringLiteral("0"))
            onFileAdded();
        if (c == Counter::TotalFiles && cancelAfterFiles >= 0 && ++filesSeen >= cancelAfterFiles)
            g_bCancelBackUp = true;
    }
    QList<std::pair<int, int>> bars; // each move of a progress bar: bar, value
    void setProgress(int bar, int value) override { bars.append({bar, value}); }
    void playAnimation(const QString&) override {}
    void repaint() override {}
    void speak(const QString&) override {}
    void beginRun() override {}
    void endRun(RunOutcome, const QString&) override {}
    bool updateMedia() override
    {
        g_dMediaFree = mediaFree;
        return mediaUsable;
    }
    QString driveTypeText() const override { return LangText(10); }
    void saveSettings() override {}
    int fileAttributes(const QString& path, FileAttributes::FileStat* stat) override
    {
        if (onFileSeen)
            onFileSeen(path);
        if (realAttributes)
            return RunHost::fileAttributes(path, stat);
        const QFileInfo info(path);
        if (path.isEmpty() || !info.exists())
            return -1;
        struct stat st {};
        const bool regular = ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
        if (stat)
            *stat = {regular ? quint32(S_IFREG) : quint32(st.st_mode), info.size(),
                     info.lastModified().toMSecsSinceEpoch() * 1000000};
        int a = cleared.contains(path) ? 0 : 32;
        if (!regular && !info.isDir())
            a |= 4; // as the system attribute of anything that is neither file nor folder
        if (info.fileName().startsWith(QLatin1Char('.')))
            a |= 2;
        return a;
    }
    bool clearArchiveAttributes(const QStringList& paths) override
    {
        cleared += paths;
        return !realAttributes || RunHost::clearArchiveAttributes(paths);
    }
    QString failingProgram; // the path of a program that ends badly
    bool runProgram(const RunProgram& p, QString* failure) override
    {
        programs.append(p);
        if (p.path != failingProgram)
            return true;
        *failure = QStringLiteral("exit code 2");
        return false;
    }
    void recordStatistics(bool count) override
    {
        statisticsRecorded = true;
        statisticsCounted = count;
    }
    void playEndSound() override {}
    void shutdownAfterRun() override { shutdown = true; }
    void exitProgram(int code) override { exitCode = code; }
};

QStringList zipEntries(const QString& archive)
{
    ZipArchive zip;
    QStringList names;
    if (!zip.Open(archive))
        return {QStringLiteral("<cannot open>")};
    for (int i = 0; i < zip.Files().Count(); ++i)
        names << zip.Files().Item(i).Name();
    (void)zip.Close();
    names.sort();
    return names;
}

void expectToolsAccept(const QString& archive)
{
    QString out;
    QCOMPARE(TestSupport::runTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), archive}, &out), 0);
    const QString script = QStringLiteral("import zipfile,sys; z=zipfile.ZipFile(sys.argv[1]); sys.exit(1 if z.testzip() else 0)");
    QCOMPARE(TestSupport::runTool(QStringLiteral("python3"), {QStringLiteral("-c"), script, archive}, &out), 0);
}

QString entryOf(const QString& path) { return path.mid(1); }

void writeOldFile(const QString& path, const QByteArray& content, int daysAgo)
{
    TestSupport::writeFile(path, content);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(QDateTime::currentDateTime().addDays(-daysAgo), QFileDevice::FileModificationTime));
}

using TestSupport::noise;

// Changes the file while it is read, as another program would: cut short, or grown by bytes.
void changeWhileRead(const QString& file, const QString& kind, int round, int growBy)
{
    if (kind == QStringLiteral("cut")) {
        (void)QFile::resize(file, 1000 + round);
        return;
    }
    QFile f(file);
    if (f.open(QIODevice::Append))
        f.write(noise(growBy, quint32(round)));
}

// Appends to a file on a thread of its own, as a recording or a download would: a piece each time
// a read of it has taken one, up to a cap, so that every read sees the file grow under it and a
// reader that reads to the end follows it to the cap. The sizes at each opening are noted.
class Grower
{
public:
    Grower(const QString& path, qint64 cap)
        : m_path(path)
        , m_cap(cap)
    {
        ReadCheck::setWatch([this](const QString& read, qint64 bytesRead) { watch(read, bytesRead); });
        m_thread = std::thread([this] { grow(); });
    }
    ~Grower() { stop(); }
    Q_DISABLE_COPY(Grower)

    void stop()
    {
        ReadCheck::setWatch({});
        {
            const std::lock_guard lock(m_mutex);
            m_stopped = true;
            m_changed.notify_all();
        }
        if (m_thread.joinable())
            m_thread.join();
    }
    // The file's size at each opening, in their order.
    [[nodiscard]] QList<qint64> opened() const
    {
        const std::lock_guard lock(m_mutex);
        return m_opened;
    }

private:
    void watch(const QString& path, qint64 bytesRead)
    {
        if (path != m_path)
            return;
        std::unique_lock lock(m_mutex);
        if (bytesRead == 0) {
            m_opened.append(QFileInfo(m_path).size());
            return;
        }
        const int wanted = ++m_wanted;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_pieces >= wanted || m_stopped || m_full; });
    }

    void grow()
    {
        QFile file(m_path);
        const bool open = file.open(QIODevice::Append);
        std::unique_lock lock(m_mutex);
        while (open && file.size() < m_cap) {
            m_changed.wait(lock, [&] { return m_pieces < m_wanted || m_stopped; });
            if (m_stopped)
                break;
            (void)file.write(noise(64 * 1024, quint32(m_pieces)));
            (void)file.flush();
            ++m_pieces;
            m_changed.notify_all();
        }
        m_full = true;
        m_changed.notify_all();
    }

    QString m_path;
    qint64 m_cap;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    QList<qint64> m_opened;
    int m_wanted = 0;
    int m_pieces = 0;
    bool m_full = false;
    bool m_stopped = false;
    std::thread m_thread;
};

// What a run left behind, as far as it does not depend on the time it ran.
struct RunTrace {
    RunOutcome outcome = RunOutcome::Completed;
    TestSupport::Tree delivered;
    QStringList news;
    QStringList errors;
};

// Each entry of the archive as Python's reader sees it: name, sizes, checksum, place, and time
// where the file is not made by the run itself.
QString zipSummary(const QString& folder, const QString& name, const QByteArray& bytes)
{
    const QString path = folder + QStringLiteral("/compared-") + name;
    TestSupport::writeFile(path, bytes);
    const QString script = QStringLiteral(
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "for i in z.infolist():\n"
        "    t = '' if '/splitfile' in i.filename else i.date_time\n"
        "    print(i.filename, i.file_size, i.compress_size, i.CRC, i.header_offset, i.external_attr, t)\n"
        "print(z.comment, len(open(sys.argv[1], 'rb').read()))\n");
    QString out;
    const int rc = TestSupport::runTool(QStringLiteral("python3"), {QStringLiteral("-c"), script, path}, &out);
    QFile::remove(path);
    return QString::number(rc) + QLatin1Char('\n') + out;
}

// The error log's entries without their time stamps.
QStringList errorEntries()
{
    QStringList entries;
    const QString log = QString::fromUtf8(TestSupport::readFile(ErrorLogPath()));
    for (const QString& line : log.split(QLatin1Char('\n')))
        if (line.contains(QStringLiteral("Quillaro : ")))
            entries << line.mid(line.indexOf(QStringLiteral("Quillaro : ")));
    return entries;
}

// Keeps the calling thread, and so the run, to the first of its cores while it lives.
class OneCore {
public:
    OneCore()
    {
        (void)sched_getaffinity(0, sizeof m_saved, &m_saved);
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &m_saved)) {
                CPU_SET(cpu, &one);
                break;
            }
        }
        (void)sched_setaffinity(0, sizeof one, &one);
    }
    ~OneCore() { (void)sched_setaffinity(0, sizeof m_saved, &m_saved); }
    Q_DISABLE_COPY(OneCore)

private:
    cpu_set_t m_saved{};
};


// Another user than the one the suite runs as, for files planted in the temp folder; only root
// can give a file away.
constexpr uid_t kOtherUser = 65534;

bool canPlantAsAnotherUser() { return ::geteuid() == 0; }

// What the run made in the temp folder that others could read or write: each entry below it,
// links not followed, with its mode; the planted names are left out.
QStringList notPrivate(const QString& temp, const QStringList& planted)
{
    QStringList open;
    QDirIterator it(temp, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st {};
        if (planted.contains(path) || ::lstat(QFile::encodeName(path).constData(), &st) != 0)
            continue;
        if ((st.st_mode & 077) != 0 || st.st_uid != ::geteuid())
            open << path + QStringLiteral(" %1").arg(st.st_mode & 0777, 0, 8);
    }
    return open;
}

// A name planted ahead of a run: a link to a file or folder of the user's, or a file or folder
// of another user that anyone may write. Gives the user's file or folder the link points at.
QString plant(const QString& path, const QString& how, bool folder, const QByteArray& content)
{
    const QString victim = TestSupport::freshFolder(QStringLiteral("victim")) + QStringLiteral("/own");
    if (how == QStringLiteral("link")) {
        if (folder)
            QDir().mkpath(victim);
        else
            TestSupport::writeFile(victim, content);
        (void)QFile::link(victim, path);
        return victim;
    }
    if (folder)
        QDir().mkpath(path);
    else
        TestSupport::writeFile(path, content);
    if (::chown(QFile::encodeName(path).constData(), kOtherUser, kOtherUser) != 0)
        QTest::qFail("the planted name cannot be given to another user", __FILE__, __LINE__);
    (void)::chmod(QFile::encodeName(path).constData(), folder ? 0777 : 0666);
    return {};
}

// A ZIP archive holding one file, as another user might put one at a part's name.
QByteArray plantedZip()
{
    const QString path = TestSupport::freshFolder(QStringLiteral("planted")) + QStringLiteral("/planted.zip");
    const QString inside = sParsePath(path) + QStringLiteral("planted.txt");
    TestSupport::writeFile(inside, "PLANTED");
    ZipArchive zip;
    if (!zip.Create(path) || !zip.Files().AddFileByName(inside, 6, true, false) || !zip.Close())
        return {};
    return TestSupport::readFile(path);
}

} // namespace

class tst_BackupRun : public QObject
{
    Q_OBJECT

private:
    QString m_src;
    QString m_dest;
    QString m_temp;

    RunOptions options() const
    {
        RunOptions o;
        o.profile = QStringLiteral("Standard");
        o.pathBackUp = m_dest;
        o.pathTemp = m_temp;
        o.maxZipSize = QStringLiteral("10");
        o.sources = {{m_src + QStringLiteral("/*.*"), true}, {m_src + QStringLiteral("/sub/*.*"), true}};
        return o;
    }
    // A run that splits the file, 130000 bytes that barely pack, into pieces of its own parts.
    RunOptions splitRunOf(const QString& big) const
    {
        TestSupport::writeFile(big, noise(130000, 4));
        RunOptions o = options();
        o.maxZipSize = QStringLiteral("0.05");
        o.split = true;
        o.resetArchiveBit = true;
        return o;
    }
    QString archive(int part, const QString& profile = QStringLiteral("Standard")) const
    {
        return m_dest + QLatin1Char('/') + ArchiveFileName(profile, ArchivePeriod::Daily, Clock::today(), part, false);
    }
    // The file as the run stored it: copied, synchronised, or in the archive, joined again from
    // its pieces where it was split.
    QByteArray storedOf(const RunOptions& o, const QString& file, bool split) const
    {
        if (o.mode == BackupMode::FileCopy)
            return TestSupport::readFile(m_dest + file);
        if (o.mode == BackupMode::FileSync)
            return TestSupport::readFile(o.destinySync + QLatin1Char('/') + QFileInfo(file).fileName());
        const QString out = m_temp + QStringLiteral("/out");
        for (int part = 1; QFile::exists(archive(part)); ++part) {
            expectToolsAccept(archive(part));
            if (TestSupport::runTool(QStringLiteral("unzip"), {QStringLiteral("-qqo"), archive(part),
                                                               QStringLiteral("-d"), out})
                != 0)
                return {};
        }
        if (!split)
            return TestSupport::readFile(out + file);
        QDirIterator joiners(out, {QFileInfo(file).fileName() + QStringLiteral(".sh")}, QDir::Files,
                             QDirIterator::Subdirectories);
        if (!joiners.hasNext())
            return {};
        const QString joiner = joiners.next();
        if (TestSupport::runTool(QStringLiteral("sh"), {joiner}) != 0)
            return {};
        return TestSupport::readFile(QFileInfo(joiner).path() + QLatin1Char('/') + QFileInfo(file).fileName());
    }
    static RunOutcome run(const RunOptions& o, RecordingHost& host)
    {
        BackupRun r(o, host);
        return r.cmdBackUpNow();
    }

    // A run into an empty destination and temp folder, with an empty error log; the temp folder
    // may not grow beyond fileLimit bytes.
    RunTrace traceRun(const RunOptions& o, int cancelAfterFiles, rlim_t fileLimit)
    {
        for (const QString& folder : {o.pathBackUp, o.pathTemp}) {
            QDir(folder).removeRecursively();
            QDir().mkpath(folder);
        }
        QFile::remove(ErrorLogPath());
        g_bCancelBackUp = false;
        RecordingHost host;
        host.cancelAfterFiles = cancelAfterFiles;
        RunTrace trace;
        {
            const TestSupport::FileSizeLimit full(fileLimit);
            trace.outcome = run(o, host);
        }
        trace.delivered = TestSupport::readTree(o.pathBackUp);
        // The closing line tells when the run ended.
        static const QRegularExpression when(QStringLiteral("\\d+ \\S+ \\d{4} \\d\\d:\\d\\d:\\d\\d"));
        for (const QString& text : std::as_const(host.newsLog))
            trace.news << QString(text).replace(when, QStringLiteral("<time>"));
        trace.errors = errorEntries();
        return trace;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(LoadLanguageFile(TestSupport::sourceCommonFolder() + QStringLiteral("/language/english.lng")));
        AppName = QStringLiteral("Quillaro");
    }

    void init()
    {
        m_src = TestSupport::freshFolder(QStringLiteral("src"));
        m_dest = TestSupport::freshFolder(QStringLiteral("dest"));
        m_temp = TestSupport::freshFolder(QStringLiteral("temp"));
        TestSupport::makeTree(m_src, {{QStringLiteral("a.txt"), "alpha alpha alpha"},
                                      {QStringLiteral("b.tmp"), "left out"},
                                      {QStringLiteral(".hidden"), "hidden"},
                                      {QStringLiteral("sub/c.doc"), QByteArray(5000, 'c')}});
        ExclusionList = CutPatternList(QStringLiteral("*.tmp"), true);
        g_bAutoRun = false;
        g_bCancelBackUp = false;
        MessageBoxSeam::clearScript();
        MessageBoxSeam::clearShown();
    }

    void zipRunDeliversExactlyTheFilteredFiles()
    {
        RecordingHost host;
        QCOMPARE(run(options(), host), RunOutcome::Completed);
        const QString zip = archive(1);
        QVERIFY2(QFile::exists(zip), qPrintable(TestSupport::readTree(m_dest).keys().join(QLatin1Char(','))));
        expectToolsAccept(zip);
        QCOMPARE(zipEntries(zip), (QStringList{entryOf(m_src + QStringLiteral("/a.txt")),
                                              entryOf(m_src + QStringLiteral("/sub/c.doc"))}));
        QVERIFY(QFile::exists(zip + QStringLiteral(".log")));
        QVERIFY(TestSupport::readFile(zip + QStringLiteral(".log")).contains("a.txt"));
        // The working files are gone from the temp folder.
        QVERIFY(QDir(m_temp).entryList(QDir::Files).isEmpty());
        QVERIFY(host.statisticsCounted);
    }

    // What the profile's filters left out is counted once per file, by the filter that did it,
    // and told at the end: in the news box of a watched run, in the archive log of every run
    // that writes one. A run whose filters left nothing out says nothing of them.
    void theFilesTheFiltersLeftOutAreTold_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("unattended");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<int>("byPattern");
        QTest::addColumn<int>("byDate");
        QTest::newRow("patterns, watched")
            << int(BackupMode::ZipArchive) << false << QString() << 1 << 0;
        QTest::newRow("patterns, unattended")
            << int(BackupMode::ZipArchive) << true << QString() << 1 << 0;
        QTest::newRow("patterns and dates, a folder twice")
            << int(BackupMode::ZipArchive) << false << QStringLiteral("young") << 1 << 1;
        QTest::newRow("patterns and dates, copy")
            << int(BackupMode::FileCopy) << false << QStringLiteral("young") << 1 << 1;
        QTest::newRow("no filters")
            << int(BackupMode::ZipArchive) << false << QStringLiteral("none") << 0 << 0;
    }

    void theFilesTheFiltersLeftOutAreTold()
    {
        QFETCH(int, mode);
        QFETCH(bool, unattended);
        QFETCH(QString, filter);
        QFETCH(int, byPattern);
        QFETCH(int, byDate);
        RunOptions o = options();
        o.mode = BackupMode(mode);
        if (filter == QStringLiteral("young")) {
            // sub/c.doc is written today; a.txt lies far back.
            writeOldFile(m_src + QStringLiteral("/a.txt"), "alpha", 400);
            o.filters.chkExclYoungDayFiles = true;
            o.filters.txtExclYoungDay = QStringLiteral("30");
            o.sources.append(
                {m_src + QStringLiteral("/sub/*.*"), true}); // counted once all the same
        } else if (filter == QStringLiteral("none")) {
            o.selection = SelectionMode::CompleteNoFilter;
            o.filters.optCompleteNoFilter = true;
        }
        g_bAutoRun = unattended;
        RecordingHost host;
        const RunOutcome outcome = run(o, host);
        g_bAutoRun = false;
        QCOMPARE(outcome, RunOutcome::Completed);
        QStringList expected;
        if (byPattern > 0)
            expected << LangText(453) + QLatin1Char(' ') + QString::number(byPattern);
        if (byDate > 0)
            expected << LangText(454) + QLatin1Char(' ') + QString::number(byDate);
        const QStringList told = host.news.split(QLatin1Char('\n'))
                                     .filter(QRegularExpression(
                                         QStringLiteral("^(%1|%2)")
                                             .arg(QRegularExpression::escape(LangText(453)),
                                                  QRegularExpression::escape(LangText(454)))));
        QCOMPARE(told, unattended ? QStringList() : expected);
        if (o.mode != BackupMode::ZipArchive)
            return;
        QString log = QString::fromUtf8(TestSupport::readFile(archive(1) + QStringLiteral(".log")));
        QVERIFY(!log.isEmpty());
        for (const QString& line : std::as_const(expected))
            QVERIFY2(log.contains(QLatin1Char('"') + line + QLatin1Char('"')), qPrintable(log));
        if (expected.isEmpty())
            QVERIFY(!log.contains(LangText(453)) && !log.contains(LangText(454)));
    }

    // The bars count the run's bytes: the top one moves while a large file among small ones is
    // taken, not only once it is done, and both are full at the end; in every mode.
    void theBarsCountTheRunsBytes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("zip") << int(BackupMode::ZipArchive);
        QTest::newRow("copy") << int(BackupMode::FileCopy);
        QTest::newRow("sync") << int(BackupMode::FileSync);
    }
    void theBarsCountTheRunsBytes()
    {
        QFETCH(int, mode);
        // More than one piece of a kernel copy, and many blocks of the archive.
        QFile big(m_src + QStringLiteral("/big/big.bin"));
        QVERIFY(QDir().mkpath(m_src + QStringLiteral("/big")));
        QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(qint64(40) << 20));
        big.close();
        RunOptions o = options();
        o.mode = BackupMode(mode);
        o.maxZipSize = QStringLiteral("100");
        o.sources.prepend({m_src + QStringLiteral("/big/*.*"), true});
        o.sourceSync = m_src;
        o.destinySync = m_dest + QStringLiteral("/sync");
        RecordingHost host;
        QVERIFY(int(run(o, host)) <= int(RunOutcome::CompletedWithProblems));
        QList<int> top;
        int last[3] = {-1, -1, -1};
        for (const auto& [bar, value] : std::as_const(host.bars)) {
            if (bar == 1)
                top.append(value);
            last[bar - 1] = value;
        }
        // The large file alone is 99% of the data: without its own progress the top bar would
        // leap from 0 to 99.
        QVERIFY2(std::any_of(top.begin(), top.end(), [](int v) { return v > 0 && v < 99; }),
                 qPrintable(QDebug::toString(top)));
        QCOMPARE(last[0], 100);
        QCOMPARE(last[1], 100);
    }

    void secondRunWritesTheNextPartAndAppendingExtendsIt()
    {
        RecordingHost host;
        QCOMPARE(run(options(), host), RunOutcome::Completed);
        QCOMPARE(run(options(), host), RunOutcome::Completed);
        QVERIFY(QFile::exists(archive(2)));
        RunOptions o = options();
        o.appendArchive = true;
        TestSupport::writeFile(m_src + QStringLiteral("/new.txt"), "new");
        QCOMPARE(run(o, host), RunOutcome::Completed);
        QVERIFY(!QFile::exists(archive(3)));
        expectToolsAccept(archive(2));
        QVERIFY(zipEntries(archive(2)).contains(entryOf(m_src + QStringLiteral("/new.txt"))));
        QCOMPARE(zipEntries(archive(2)).size(), 3);
    }

    void partsByFileCount()
    {
        for (int i = 0; i < 5; ++i)
            TestSupport::writeFile(m_src + QStringLiteral("/n%1.txt").arg(i), "x");
        RunOptions o = options();
        o.limitFiles = true;
        o.maxFiles = QStringLiteral("0"); // reads as one
        RecordingHost host;
        QCOMPARE(run(o, host), RunOutcome::Completed);
        for (int part = 1; part <= 7; ++part) {
            QVERIFY2(QFile::exists(archive(part)), qPrintable(QString::number(part)));
            expectToolsAccept(archive(part));
            QCOMPARE(zipEntries(archive(part)).size(), 1);
        }
        QVERIFY(!QFile::exists(archive(8)));
    }

    // Another program (or the user) deletes a working file while the run is busy: the part is
    // never reported as delivered, the run fails and names the file.
    void aVanishedWorkingFileFailsTheRun_data()
    {
        QTest::addColumn<QString>("gone");
        QTest::newRow("working archive") << QStringLiteral("archive");
        QTest::newRow("archive log") << QStringLiteral("log");
        QTest::newRow("split piece") << QStringLiteral("piece");
    }

    void aVanishedWorkingFileFailsTheRun()
    {
        QFETCH(QString, gone);
        RunOptions o = options();
        RecordingHost host;
        const QString working = m_temp + QLatin1Char('/') + ArchiveFileName(o.profile, ArchivePeriod::Daily, Clock::today(), 1, false);
        if (gone == QStringLiteral("piece")) {
            TestSupport::writeFile(m_src + QStringLiteral("/sub/huge.bin"), noise(120000, 7));
            o.maxZipSize = QStringLiteral("0.05");
            o.split = true;
            // Once a piece is cut and about to be added.
            host.onStatus = [&](const QString& status) {
                if (status == LangText(146))
                    QDir(m_temp + QStringLiteral("/splitfile")).removeRecursively();
            };
        } else {
            const QString file = gone == QStringLiteral("log") ? working + QStringLiteral(".log") : working;
            host.onFileSeen = [&, file](const QString& path) {
                if (path.endsWith(QStringLiteral("/sub/c.doc")))
                    QVERIFY(QFile::remove(file));
            };
        }
        QFile::remove(ErrorLogPath());
        QCOMPARE(run(o, host), RunOutcome::Failed);
        const QString errors = errorEntries().join(QLatin1Char('\n'));
        QVERIFY2(errors.contains(QStringLiteral("vanished")), qPrintable(errors));
        if (gone == QStringLiteral("piece")) {
            QVERIFY2(errors.contains(m_temp + QStringLiteral("/splitfile")), qPrintable(errors));
            return;
        }
        QVERIFY2(errors.contains(gone == QStringLiteral("log") ? working + QStringLiteral(".log") : working), qPrintable(errors));
        QVERIFY(!QFile::exists(archive(1)));
        QVERIFY(host.cleared.isEmpty()); // the files stay marked for the next backup
    }

    // A row too short to be a folder's pattern is named once, at its turn, also in a run whose
    // bytes are measured before the walk.
    void aRowTooShortToListIsNamedOnce()
    {
        RunOptions o = options();
        o.sources = {{QStringLiteral("/*"), true}, {m_src + QStringLiteral("/*.*"), true}};
        QFile::remove(ErrorLogPath());
        RecordingHost host;
        (void)run(o, host);
        const QString errors = errorEntries().join(QLatin1Char('\n'));
        QCOMPARE(errors.count(QStringLiteral("Find_Files of")), 1);
    }

    // A file whose size reads as 0 though it has content goes in with its content.
    void aFileWithoutASizeIsStoredWithItsContent()
    {
        const QString version = QStringLiteral("/proc/version");
        if (QFileInfo(version).size() != 0 || TestSupport::readFile(version).isEmpty())
            QSKIP("no file here whose size reads as 0 though it has content");
        RunOptions o = options();
        o.sources.append({version, true});
        RecordingHost host;
        QCOMPARE(run(o, host), RunOutcome::Completed);
        const QString unpacked = TestSupport::freshFolder(QStringLiteral("unpacked"));
        QCOMPARE(TestSupport::runTool(QStringLiteral("unzip"), {QStringLiteral("-qo"), archive(1), QStringLiteral("-d"), unpacked}), 0);
        QCOMPARE(TestSupport::readFile(unpacked + version), TestSupport::readFile(version));
    }

    // A pipe, a socket and a device node have no content to back up: never opened, and no
    // problem for the outcome, in a ZIP run as in a file copy.
    void specialFilesArePassedOver_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("zip") << int(BackupMode::ZipArchive);
        QTest::newRow("copy") << int(BackupMode::FileCopy);
    }

    void specialFilesArePassedOver()
    {
        QFETCH(int, mode);
        QCOMPARE(::mkfifo(QFile::encodeName(m_src + QStringLiteral("/pipe")).constData(), 0600), 0);
        const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray socketPath = QFile::encodeName(m_src + QStringLiteral("/S.agent"));
        QVERIFY(size_t(socketPath.size()) < sizeof address.sun_path);
        memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
        QCOMPARE(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), m_src + QStringLiteral("/sub/device")));
        RunOptions o = options();
        o.mode = BackupMode(mode);
        o.hiddenFiles = true;
        QFile::remove(ErrorLogPath());
        RecordingHost host;
        const RunOutcome outcome = run(o, host);
        ::close(sock);
        QCOMPARE(outcome, RunOutcome::Completed);
        QVERIFY2(errorEntries().isEmpty(), qPrintable(errorEntries().join(QLatin1Char('\n'))));
        QStringList taken = mode == int(BackupMode::ZipArchive) ? zipEntries(archive(1)) : TestSupport::readTree(m_dest).keys();
        for (QString& name : taken)
            name = name.section(QLatin1Char('/'), -1);
        taken.sort();
        QCOMPARE(taken, (QStringList{QStringLiteral(".hidden"), QStringLiteral("a.txt"), QStringLiteral("c.doc")}));
    }

    void partsBySizeAndTooLargeFiles_data()
    {
        QTest::addColumn<bool>("split");
        QTest::newRow("skipped") << false;
        QTest::newRow("split") << true;
    }

    void partsBySizeAndTooLargeFiles()
    {
        QFETCH(bool, split);
        for (int i = 0; i < 4; ++i)
            TestSupport::writeFile(m_src + QStringLiteral("/r%1.bin").arg(i), noise(20000, quint32(i + 1)));
        TestSupport::writeFile(m_src + QStringLiteral("/huge.bin"), noise(120000, 99));
        RunOptions o = options();
        o.maxZipSize = QStringLiteral("0.05"); // 52428 bytes
        o.split = split;
        RecordingHost host;
        QCOMPARE(run(o, host), split ? RunOutcome::Completed : RunOutcome::CompletedWithProblems);
        QStringList all;
        int parts = 0;
        for (int part = 1; QFile::exists(archive(part)); ++part, ++parts) {
            expectToolsAccept(archive(part));
            QVERIFY(QFileInfo(archive(part)).size() <= 52428 + 2048);
            all += zipEntries(archive(part));
        }
        QVERIFY(parts >= 2);
        const bool hasPiece = std::any_of(all.begin(), all.end(), [](const QString& n) { return n.endsWith(QStringLiteral("huge.bin.1")); });
        QCOMPARE(hasPiece, split);
        QVERIFY(!all.contains(entryOf(m_src + QStringLiteral("/huge.bin"))));
        const QString expected = split ? QStringLiteral("to large - file was splitted") : QStringLiteral("to large - file was skipped");
        QVERIFY(host.newsLog.join(QLatin1Char('\n')).contains(expected));
    }

    void aFileLargerThanAPartIsSplitIntoPiecesThatFit_data()
    {
        QTest::addColumn<QString>("maxZipSize");
        QTest::addColumn<bool>("random");
        QTest::addColumn<double>("times"); // the file's size in maxima
        QTest::addColumn<qint64>("beside"); // bytes added to that
        QTest::addColumn<bool>("encrypt");
        for (const char* max : {"0.05", "0.3"}) {
            for (const bool random : {true, false}) {
                for (const bool encrypt : {false, true}) {
                    const QString row = QStringLiteral("%1 MB, %2%3, ").arg(QLatin1String(max), random ? QStringLiteral("random") : QStringLiteral("text"),
                                                                               encrypt ? QStringLiteral(", encrypted") : QString());
                    QTest::newRow(qPrintable(row + QStringLiteral("just below"))) << QString::fromLatin1(max) << random << 1.0 << qint64(-64) << encrypt;
                    QTest::newRow(qPrintable(row + QStringLiteral("at"))) << QString::fromLatin1(max) << random << 1.0 << qint64(0) << encrypt;
                    QTest::newRow(qPrintable(row + QStringLiteral("a byte above"))) << QString::fromLatin1(max) << random << 1.0 << qint64(1) << encrypt;
                    QTest::newRow(qPrintable(row + QStringLiteral("several"))) << QString::fromLatin1(max) << random << 2.5 << qint64(0) << encrypt;
                }
            }
        }
    }

    // Whatever the data, every part that holds a piece keeps to the maximum, encrypted too; no
    // piece is split again, the small files beside go in, and the joiner gives the file back.
    void aFileLargerThanAPartIsSplitIntoPiecesThatFit()
    {
        QFETCH(QString, maxZipSize);
        QFETCH(bool, random);
        QFETCH(double, times);
        QFETCH(qint64, beside);
        QFETCH(bool, encrypt);
        const qint64 max = qint64(maxZipSize.toDouble() * 1048576);
        const int size = int(qint64(double(max) * times) + beside);
        const QByteArray data = random ? noise(size, 3) : QByteArray("a line of text, 0123456789\n").repeated(size / 27 + 1).left(size);
        const QString big = m_src + QStringLiteral("/sub/image.bin");
        TestSupport::writeFile(big, data);
        RunOptions o = options();
        o.maxZipSize = maxZipSize;
        o.split = true;
        o.encrypt = encrypt;
        o.password = QStringLiteral("geheim");
        RecordingHost host;
        QCOMPARE(run(o, host), RunOutcome::Completed);
        const QString unpacked = TestSupport::freshFolder(QStringLiteral("unpacked"));
        QStringList entries;
        for (int part = 1; QFile::exists(archive(part) + (encrypt ? QStringLiteral(".cry") : QString())); ++part) {
            QString zip = archive(part);
            if (encrypt) {
                QVERIFY2(QFileInfo(zip + QStringLiteral(".cry")).size() <= max, qPrintable(QString::number(QFileInfo(zip + QStringLiteral(".cry")).size())));
                zip = m_temp + QStringLiteral("/plain.zip");
                clsBlowfish cipher;
                QVERIFY(cipher.DecryptFile(archive(part) + QStringLiteral(".cry"), zip, true, ArchiveKey(o.password)));
            }
            QVERIFY2(QFileInfo(zip).size() <= max, qPrintable(QString::number(QFileInfo(zip).size())));
            expectToolsAccept(zip);
            // Pieces of random data are stored, pieces of text deflated.
            ZipArchive read;
            QVERIFY(read.OpenReadOnly(zip));
            for (int i = 0; i < read.Files().Count(); ++i) {
                const ZipEntry entry = read.Files().Item(i);
                if (entry.Name().contains(QStringLiteral("image.bin."))
                    && !entry.Name().endsWith(QStringLiteral(".sh")))
                    QCOMPARE(entry.CompressedSize() == entry.UncompressedSize(), random);
            }
            entries += zipEntries(zip);
            QCOMPARE(TestSupport::runTool(QStringLiteral("unzip"), {QStringLiteral("-qo"), zip, QStringLiteral("-d"), unpacked}), 0);
        }
        for (const QString& entry : std::as_const(entries))
            QVERIFY2(!entry.contains(QStringLiteral(".bin.1.")), qPrintable(entry));
        QVERIFY(entries.contains(entryOf(m_src + QStringLiteral("/a.txt"))));
        QVERIFY(entries.contains(entryOf(m_src + QStringLiteral("/sub/c.doc"))));
        const QStringList joiners = entries.filter(QRegularExpression(QStringLiteral("/image\\.bin\\.sh$")));
        QCOMPARE(joiners.size(), 1);
        QString out;
        QCOMPARE(TestSupport::runTool(QStringLiteral("sh"), {unpacked + QLatin1Char('/') + joiners.first()}, &out), 0);
        const QString joined = unpacked + QLatin1Char('/') + joiners.first().chopped(3);
        QVERIFY(TestSupport::readFile(joined) == data);
        QVERIFY(!QFileInfo::exists(m_temp + QStringLiteral("/splitfile")));
    }

    // Many small files with long names: headers and names count towards the maximum.
    void partsOfSmallFilesKeepToTheMaximum()
    {
        const QString deep = m_src + QStringLiteral("/a-rather-long-folder-name-to-make-the-stored-names-long");
        for (int i = 0; i < 300; ++i)
            TestSupport::writeFile(deep + QStringLiteral("/file-with-a-long-name-number-%1.txt").arg(i), "tiny");
        RunOptions o = options();
        o.sources = {{deep + QStringLiteral("/*.*"), true}};
        o.maxZipSize = QStringLiteral("0.02"); // 20971 bytes
        RecordingHost host;
        QCOMPARE(run(o, host), RunOutcome::Completed);
        int parts = 0;
        int entries = 0;
        for (int part = 1; QFile::exists(archive(part)); ++part, ++parts) {
            QVERIFY2(QFileInfo(archive(part)).size() <= 20971, qPrintable(QString::number(QFileInfo(archive(part)).size())));
            entries += int(zipEntries(archive(part)).size());
        }
        expectToolsAccept(archive(1));
        QVERIFY(parts >= 2);
        QCOMPARE(entries, 300);
    }

    void aFileThatGrewAfterItsLookKeepsThePartWithinTheMaximum_data()
    {
        QTest::addColumn<bool>("oneCore");
        QTest::newRow("read on one core") << true;
        QTest::newRow("read ahead on every core") << false;
    }

    // The run measures a folder's files before it reads them; both grow once the first is in
    // the archive, so the second no longer fits the part the measure made room in.
    void aFileThatGrewAfterItsLookKeepsThePartWithinTheMaximum()
    {
        QFETCH(bool, oneCore);
        const QString folder = m_src + QStringLiteral("/grows");
        const QStringList files = {folder + QStringLiteral("/one.bin"), folder + QStringLiteral("/two.bin")};
        for (const QString& file : files)
            TestSupport::writeFile(file, noise(20000, 1));
        const QByteArray grown = noise(45000, 2);
        RunOptions o = options();
        o.sources = {{folder + QStringLiteral("/*.*"), true}};
        o.maxZipSize = QStringLiteral("0.05"); // 52428 bytes
        RecordingHost host;
        host.onFileAdded = [&] {
            for (const QString& file : files)
                TestSupport::writeFile(file, grown);
            host.onFileAdded = nullptr;
        };
        std::optional<OneCore> one;
        if (oneCore)
            one.emplace();
        QCOMPARE(run(o, host), RunOutcome::Completed);
        one.reset();
        QMap<qint64, int> sizes;
        for (int part = 1; QFile::exists(archive(part)); ++part) {
            expectToolsAccept(archive(part));
            QVERIFY2(QFileInfo(archive(part)).size() <= 52428, qPrintable(QString::number(QFileInfo(archive(part)).size())));
            ZipArchive zip;
            QVERIFY(zip.OpenReadOnly(archive(part)));
            for (int i = 0; i < zip.Files().Count(); ++i)
                ++sizes[zip.Files().Item(i).UncompressedSize()];
        }
        // The first went in as it was; on one core the second is read only after it grew.
        QCOMPARE(sizes.value(20000) + sizes.value(45000), 2);
        if (oneCore)
            QCOMPARE(sizes.value(45000), 1);
    }

    // With the size limit switched off, one archive takes everything, whatever the box holds.
    void sizeLimitSwitchedOff()
    {
        QByteArray noise(40000, Qt::Uninitialized);
        for (int i = 0; i < noise.size(); ++i)
            noise[i] = char((i * 7919 + (i >> 3) * 104729) & 0xff);
        for (int i = 0; i < 3; ++i)
            TestSupport::writeFile(m_src + QStringLiteral("/big%1.bin").arg(i), noise + QByteArray::number(i));
        RunOptions o = options();
        o.maxZipSize = QStringLiteral("not a number");
        o.limitZipSize = false;
        RecordingHost host;
        QCOMPARE(run(o, host), RunOutcome::Completed);
        QVERIFY(QFile::exists(archive(1)));
        QVERIFY(!QFile::exists(archive(2)));
        expectToolsAccept(archive(1));
        QCOMPARE(zipEntries(archive(1)).size(), 5);
    }

    // A part is written and then copied by its closing: the check asks for twice its size.
    void tempSpaceCheckAsksForWhatAPartNeeds()
    {
        constexpr double kMax = 1000.0 * 1048576.0;
        RunOptions o = options();
        o.maxZipSize = QStringLiteral("1000");
        // Leave 1.6 times the maximum free to the run: enough for 1.2, too little for 2.
        const double reserve = DriveFreeBytes(m_temp) - 1.6 * kMax;
        if (reserve < 0)
            QSKIP("too little free space to set the case up");
        o.spareSpace = QString::number(qint64(reserve / 1024));
        RecordingHost host;
        QCOMPARE(run(o, host), RunOutcome::Abandoned);
        QCOMPARE(MessageBoxSeam::shown().size(), 1);
        QCOMPARE(MessageBoxSeam::shown().first().text.section(QLatin1Char('\n'), 0, 0), LangText(111));
        QVERIFY(TestSupport::readTree(m_dest).isEmpty());
    }

    void encryptedArchiveDecryptsToAZip()
    {
        RunOptions o = options();
        o.encrypt = true;
        o.password = QStringLiteral("geheim");
        RecordingHost host;
        QCOMPARE(run(o, host), RunOutcome::Completed);
        const QString cry = archive(1) + QStringLiteral(".cry");
        QVERIFY(QFile::exists(cry));
        QVERIFY(!QFile::exists(archive(1)));
        QVERIFY(QFile::exists(cry + QStringLiteral(".log")));
        QCOMPARE(host.archivesShown.last(), cry); // the window names what was delivered
        const QString plain = m_temp + QStringLiteral("/check.zip");
        clsBlowfish cipher;
        QVERIFY(cipher.DecryptFile(cry, plain, true, ArchiveKey(o.password)));
        expectToolsAccept(plain);
        QCOMPARE(zipEntries(plain).size(), 2);
    }

    // An encrypted run's plain working archive goes as soon as its enciphered copy is whole,
    // not when the part is next handed on.
    void thePlainCopyGoesOnceItIsEnciphered()
    {
        for (int i = 0; i < 12; ++i)
            TestSupport::writeFile(m_src + QStringLiteral("/n%1.bin").arg(i), TestSupport::noise(15000, quint32(i + 1)));
        RunOptions o = options();
        o.maxZipSize = QStringLiteral("0.05");
        o.encrypt = true;
        o.password = QStringLiteral("geheim");
        RecordingHost host;
        int enciphered = 0;
        QStringList kept;
        // Each part handed on before the one being packed is enciphered meanwhile: once its
        // enciphered copy is whole (its name was held by an empty file), the plain one goes.
        const auto whole = [](const QString& path) {
            const QDeadlineTimer deadline(5000);
            while (QFileInfo(path).size() == 0 && !deadline.hasExpired())
                QThread::msleep(5);
            return QFileInfo(path).size() > 0;
        };
        host.onFileAdded = [&] {
            QStringList copies = QDir(m_temp).entryList({QStringLiteral("*.zip.cry")}, QDir::Files);
            std::sort(copies.begin(), copies.end(), [](const QString& a, const QString& b) {
                return ArchivePartNumber(a.chopped(4)) < ArchivePartNumber(b.chopped(4));
            });
            if (!copies.isEmpty())
                copies.removeLast(); // of the part being packed
            for (const QString& name : std::as_const(copies)) {
                const QString plain = m_temp + QLatin1Char('/') + name.chopped(4);
                if (!whole(plain + QStringLiteral(".cry")))
                    continue;
                ++enciphered;
                const QDeadlineTimer deadline(5000);
                while (QFile::exists(plain) && !deadline.hasExpired())
                    QThread::msleep(5);
                if (QFile::exists(plain))
                    kept << plain;
            }
        };
        QCOMPARE(run(o, host), RunOutcome::Completed);
        QVERIFY(QFile::exists(archive(3) + QStringLiteral(".cry")));
        QVERIFY(enciphered > 0);
        QVERIFY2(kept.isEmpty(), qPrintable(kept.join(QLatin1Char('\n'))));
    }

    // No password would give an archive anyone can decrypt: refused before anything is touched.
    void encryptedRunWithoutAPasswordIsRefused()
    {
        RunOptions o = options();
        o.encrypt = true;
        o.password.clear();
        o.appendArchive = true;
        const QString earlier = archive(0) + QStringLiteral(".cry");
        const QString working = m_temp + QLatin1Char('/') + ArchiveFileName(o.profile, o.period, Clock::today(), 1, false);
        TestSupport::writeFile(earlier, "earlier part");
        TestSupport::writeFile(working, "left by an earlier run");
        QFile::remove(ErrorLogPath());
        g_bAutoRun = true;
        RecordingHost host;
        const RunOutcome outcome = run(o, host);
        g_bAutoRun = false;
        QCOMPARE(RunExitCode(outcome), 1);
        QCOMPARE(host.exitCode, 1);
        QVERIFY2(errorEntries().join(QLatin1Char('\n')).contains(QStringLiteral("\"Archive password\"")),
                 qPrintable(errorEntries().join(QLatin1Char('\n'))));
        QCOMPARE(TestSupport::readTree(m_dest), (TestSupport::Tree{{sParseFile(earlier), "earlier part"}}));
        QCOMPARE(TestSupport::readFile(working), QByteArray("left by an earlier run"));
        QVERIFY(host.cleared.isEmpty());
        // In the window the user is told which box to fill in.
        MessageBoxSeam::clearShown();
        QCOMPARE(run(o, host), RunOutcome::Abandoned);
        QCOMPARE(MessageBoxSeam::shown().size(), 1);
        QVERIFY(MessageBoxSeam::shown().first().text.contains(QStringLiteral("\"Archive password\"")));
    }

    // An earlier part the run cannot extend (another password, damaged, a folder in its place)
    // stays as it was; the log names it and the run goes on in a new part.
    // The day's archive replaced by another while the run packs its extension: that file is
    // kept as it is, the extension takes the next number, and the error log says so once.
    void anArchiveReplacedWhileThePartIsPackedIsKept()
    {
        RunOptions o = options();
        RecordingHost host;
        QCOMPARE(run(o, host), RunOutcome::Completed);
        const QByteArray other = plantedZip();
        bool replaced = false;
        host.onFileAdded = [&] {
            if (!std::exchange(replaced, true))
                TestSupport::writeFile(archive(1), other);
        };
        QFile::remove(ErrorLogPath());
        o.appendArchive = true;
        QCOMPARE(run(o, host), RunOutcome::Completed);
        QVERIFY(replaced);
        QCOMPARE(TestSupport::readFile(archive(1)), other);
        expectToolsAccept(archive(2));
        QVERIFY(zipEntries(archive(2)).contains(entryOf(m_src + QStringLiteral("/a.txt"))));
        const QStringList lines = errorEntries();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().contains(QStringLiteral("is not the file this run may replace"))
                     && lines.first().contains(QFileInfo(archive(2)).fileName()),
                 qPrintable(lines.first()));
    }

    void anEarlierPartThatCannotBeExtendedIsNamed_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("another password") << QStringLiteral("password");
        QTest::newRow("damaged archive") << QStringLiteral("damaged");
        // Whole to unzip, refused by other readers: extended, every one of tonight's files
        // would be in an archive they refuse.
        QTest::newRow("an extra field runs past its record") << QStringLiteral("extra");
        QTest::newRow("a folder in its place") << QStringLiteral("folder");
        QTest::newRow("cut to nothing") << QStringLiteral("empty");
    }

    void anEarlierPartThatCannotBeExtendedIsNamed()
    {
        QFETCH(QString, kind);
        const bool encrypt = kind == QStringLiteral("password");
        RunOptions o = options();
        o.encrypt = encrypt;
        o.password = QStringLiteral("first");
        RecordingHost host;
        QString earlier = archive(1) + (encrypt ? QStringLiteral(".cry") : QString());
        if (kind == QStringLiteral("folder")) {
            earlier = archive(0);
            TestSupport::writeFile(earlier + QStringLiteral("/kept.txt"), "the user's");
        } else {
            QCOMPARE(run(o, host), RunOutcome::Completed);
        }
        if (kind == QStringLiteral("damaged") || kind == QStringLiteral("empty")) {
            QFile f(earlier);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.resize(kind == QStringLiteral("empty") ? 0 : f.size() / 2));
        } else if (kind == QStringLiteral("extra")) {
            QByteArray bytes = TestSupport::readFile(earlier);
            const qsizetype record = bytes.indexOf("PK\x01\x02");
            const qsizetype extra = record + 46 + quint8(bytes[record + 28])
                                    + 256 * quint8(bytes[record + 29]);
            bytes[extra + 2] = char(quint8(bytes[extra + 2]) + 40); // the first field's length
            TestSupport::writeFile(earlier, bytes);
            QVERIFY(!TestSupport::zipReadersRefusing(earlier).isEmpty());
        }
        const TestSupport::Tree before = TestSupport::readTree(m_dest);
        QFile::remove(ErrorLogPath());
        o.appendArchive = true;
        o.password = QStringLiteral("second");
        MessageBoxSeam::clearShown();
        QCOMPARE(run(o, host), RunOutcome::Completed);
        const QString errors = errorEntries().join(QLatin1Char('\n'));
        QVERIFY2(errors.contains(QStringLiteral("not appended to")) && errors.contains(earlier), qPrintable(errors));
        // Each fallback's box names the cause the run met: decryption only for another password.
        QStringList boxes;
        for (const MsgRequest& box : MessageBoxSeam::shown())
            boxes << box.text;
        const QString told = boxes.join(QStringLiteral(" | "));
        QVERIFY2(told.contains(LangText(302)) == encrypt, qPrintable(told));
        if (kind == QStringLiteral("folder"))
            QVERIFY2(told.contains(LangText(530) + QStringLiteral(" it is not a file.")), qPrintable(told));
        if (kind == QStringLiteral("empty"))
            QVERIFY2(told.contains(LangText(530) + QStringLiteral(" it is empty.")), qPrintable(told));
        const TestSupport::Tree after = TestSupport::readTree(m_dest);
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            QCOMPARE(after.value(it.key()), it.value());
        const int part = kind == QStringLiteral("folder") ? 1 : 2;
        QVERIFY(QFile::exists(archive(part) + (encrypt ? QStringLiteral(".cry") : QString())));
        if (!encrypt) {
            const QStringList refusing = TestSupport::zipReadersRefusing(archive(part));
            QVERIFY2(refusing.isEmpty(), qPrintable(refusing.join(QLatin1Char('\n'))));
        }
    }

    // The destination has room for tonight's new files but not for the extended copy of the
    // day's archive beside it: the run writes them in a new part and keeps the earlier one.
    void anEarlierPartWithoutRoomToGrowGetsANewPart()
    {
        TestSupport::writeFile(m_src + QStringLiteral("/big.bin"), noise(3 << 20, 5));
        RunOptions o = options();
        o.resetArchiveBit = true;
        RecordingHost host;
        QCOMPARE(run(o, host), RunOutcome::Completed);
        const QByteArray earlier = TestSupport::readFile(archive(1));
        TestSupport::writeFile(m_src + QStringLiteral("/tonight.txt"), "new tonight");
        QFile::remove(ErrorLogPath());
        MessageBoxSeam::clearShown();
        o.appendArchive = true;
        o.selection = SelectionMode::NewOnly;
        host.mediaFree = double(earlier.size()) - 1000;
        QCOMPARE(run(o, host), RunOutcome::Completed);
        QCOMPARE(TestSupport::readFile(archive(1)), earlier);
        QCOMPARE(zipEntries(archive(2)),
                 QStringList{entryOf(m_src + QStringLiteral("/tonight.txt"))});
        const QString errors = errorEntries().join(QLatin1Char('\n'));
        QVERIFY2(errors.contains(QStringLiteral("no room for the extended copy")),
                 qPrintable(errors));
        // The one box names that cause; the archive was never enciphered.
        QCOMPARE(MessageBoxSeam::shown().size(), 1);
        const QString told = MessageBoxSeam::shown().first().text;
        QVERIFY2(told.startsWith(LangText(530) + QStringLiteral(" the destination has no room for the extended copy"))
                     && told.endsWith(LangText(531)),
                 qPrintable(told));
    }

    // The user asked for encryption: no plain copy of the part stays behind.
    void failedEncryptionDeliversNothingAndKeepsNoPlainCopy()
    {
        RunOptions o = options();
        o.encrypt = true;
        o.password = QStringLiteral("x");
        const QString blocker = m_temp + QLatin1Char('/')
                                + ArchiveFileName(o.profile, o.period, Clock::today(), 1, true);
        QVERIFY(QDir().mkpath(blocker)); // the encrypted file cannot be written
        o.resetArchiveBit = true;
        RecordingHost host;
        QCOMPARE(run(o, host), RunOutcome::Failed);
        QVERIFY(TestSupport::readTree(m_dest).isEmpty());
        QVERIFY(!QFile::exists(m_temp + QLatin1Char('/')
                               + ArchiveFileName(o.profile, o.period, Clock::today(), 1, false)));
        QVERIFY(errorEntries()
                    .join(QLatin1Char('\n'))
                    .contains(QStringLiteral("could not be encrypted")));
        QVERIFY(host.cleared.isEmpty());
        QVERIFY(!host.statisticsCounted);
    }

    void archiveAttributesAreClearedOnlyForDeliveredFiles()
    {
        RunOptions o = options();
        o.resetArchiveBit = true;
        RecordingHost host;
        QCOMPARE(run(o, host), RunOutcome::Completed);
        QCOMPARE(host.cleared.size(), 2);
        // Incremental: nothing changed, so nothing is taken and no archive is delivered.
        o.selection = SelectionMode::NewOnly;
        QCOMPARE(run(o, host), RunOutcome::Completed);
        QVERIFY(!QFile::exists(archive(2)));
    }

    // A split file loses its mark once the part of its last piece is delivered, as any file
    // does: a run with nothing changed delivers nothing, and a changed file is split again.
    void aSplitFileIsTakenAgainOnlyWhenItChanged()
    {
        const QString big = m_src + QStringLiteral("/sub/image.bin");
        RunOptions o = splitRunOf(big);
        o.selection = SelectionMode::NewOnly;
        RecordingHost host;
        QCOMPARE(run(o, host), RunOutcome::Completed);
        QVERIFY2(host.cleared.contains(big), qPrintable(host.cleared.join(QLatin1Char(' '))));
        int parts = 0;
        while (QFile::exists(archive(parts + 1)))
            ++parts;
        QVERIFY(parts >= 3);
        QCOMPARE(run(o, host), RunOutcome::Completed);
        QVERIFY(!QFile::exists(archive(parts + 1)));
        host.cleared.removeAll(big); // changed since
        QCOMPARE(run(o, host), RunOutcome::Completed);
        QStringList entries;
        for (int part = parts + 1; QFile::exists(archive(part)); ++part)
            entries += zipEntries(archive(part));
        QCOMPARE(entries.filter(QStringLiteral("/image.bin.")).size(), 4); // three pieces and the joiner
        QVERIFY(host.cleared.contains(big));
    }

    void archivedFilesAreClearedAcrossBatches_data()
    {
        QTest::addColumn<QString>("maxFiles");
        QTest::newRow("one part") << QString();
        QTest::newRow("parts of 1500 files") << QStringLiteral("1500");
    }

    // Each part clears the attributes of exactly its own files once it is delivered, however
    // many there are and however much their names share.
    void archivedFilesAreClearedAcrossBatches()
    {
        QFETCH(QString, maxFiles);
        QStringList files;
        for (int i = 0; i < 2300; ++i)
            files << m_src + QStringLiteral("/many/%1/f%2.txt").arg(i % 3 ? QStringLiteral("d") : QStringLiteral("dä-long-folder")).arg(i);
        for (const QString& file : files)
            TestSupport::writeFile(file, "x");
        RunOptions o = options();
        o.resetArchiveBit = true;
        o.limitFiles = !maxFiles.isEmpty();
        o.maxFiles = maxFiles;
        o.sources.append({m_src + QStringLiteral("/many/d/*.*"), true});
        o.sources.append({m_src + QStringLiteral("/many/dä-long-folder/*.*"), true});
        RecordingHost host;
        QCOMPARE(run(o, host), RunOutcome::Completed);
        QStringList archived;
        for (int part = 1; QFile::exists(archive(part)); ++part) {
            expectToolsAccept(archive(part));
            for (const QString& entry : zipEntries(archive(part)))
                archived.append(QLatin1Char('/') + entry);
        }
        QStringList cleared = host.cleared;
        QCOMPARE(cleared.size(), 2302);
        archived.sort();
        cleared.sort();
        QCOMPARE(cleared, archived);
        QVERIFY(QFile::exists(archive(maxFiles.isEmpty() ? 1 : 2)));
    }

    // Only one folder for both is refused: the clean-ups never go below their folder, so a
    // temp folder inside the destination (the default) or above it loses nothing.
    void tempFolderIsRefusedOnlyAsTheDestinationItself_data()
    {
        QTest::addColumn<QString>("tempBelowDest");
        QTest::addColumn<bool>("link");
        QTest::addColumn<bool>("refused");
        QTest::newRow("temp inside destination") << QStringLiteral("/work") << false << false;
        QTest::newRow("temp is destination") << QString() << false << true;
        QTest::newRow("temp links to destination") << QString() << true << true;
        QTest::newRow("temp above destination") << QStringLiteral("/..") << false << false;
    }

    void tempFolderIsRefusedOnlyAsTheDestinationItself()
    {
        QFETCH(QString, tempBelowDest);
        QFETCH(bool, link);
        QFETCH(bool, refused);
        const QString finished = m_dest + QStringLiteral("/Standard_BackUp_d20200101__1.zip");
        TestSupport::writeFile(finished, "an archive the user keeps");
        RunOptions o = options();
        o.pathTemp = QDir::cleanPath(m_dest + tempBelowDest);
        if (link) {
            o.pathTemp = m_temp + QStringLiteral("/link");
            QVERIFY(QFile::link(m_dest, o.pathTemp));
        }
        QDir().mkpath(o.pathTemp);
        RecordingHost host;
        QCOMPARE(run(o, host), refused ? RunOutcome::Abandoned : RunOutcome::Completed);
        QCOMPARE(TestSupport::readFile(finished), QByteArray("an archive the user keeps"));
        QCOMPARE(QFile::exists(archive(1)), !refused);
        QCOMPARE(MessageBoxSeam::shown().size(), refused ? 1 : 0);
    }

    void syncOfAMissingSourceCreatesNothing_data()
    {
        QTest::addColumn<bool>("bothWays");
        QTest::newRow("one way") << false;
        QTest::newRow("both ways") << true;
    }

    void syncOfAMissingSourceCreatesNothing()
    {
        QFETCH(bool, bothWays);
        const QString other = TestSupport::freshFolder(QStringLiteral("other"));
        TestSupport::writeFile(other + QStringLiteral("/kept.txt"), "kept");
        RunOptions o = options();
        o.mode = BackupMode::FileSync;
        o.sourceSync = m_src + QStringLiteral("/absent-drive");
        o.destinySync = other;
        o.syncBothDirections = bothWays;
        RecordingHost host;
        QCOMPARE(run(o, host), RunOutcome::Failed);
        QVERIFY(!QFileInfo::exists(o.sourceSync));
        QCOMPARE(TestSupport::readTree(other).keys(), QStringList{QStringLiteral("kept.txt")});
        QVERIFY(TestSupport::readFile(ErrorLogPath()).contains("absent-drive"));
    }

    // A temp folder the run cannot keep its working files in alone is refused before anything
    // is written, ZIP and file copy alike: none, "/" however spelt, or one that is no full path
    // (it would lie wherever the program was started).
    void unusableTempFolderIsRefused_data()
    {
        QTest::addColumn<QString>("temp");
        QTest::addColumn<int>("mode");
        for (const BackupMode mode : {BackupMode::ZipArchive, BackupMode::FileCopy}) {
            const char* name = mode == BackupMode::ZipArchive ? "zip" : "copy";
            QTest::addRow("%s, none", name) << QString() << int(mode);
            QTest::addRow("%s, the root", name) << QStringLiteral("/") << int(mode);
            QTest::addRow("%s, the root spelt otherwise", name)
                << QStringLiteral("/tmp/../") << int(mode);
            QTest::addRow("%s, no full path", name) << QStringLiteral("relative/temp") << int(mode);
            QTest::addRow("%s, the home not spelt out", name)
                << QStringLiteral("~/temp") << int(mode);
        }
    }

    void unusableTempFolderIsRefused()
    {
        QFETCH(QString, temp);
        QFETCH(int, mode);
        const QString started = TestSupport::freshFolder(QStringLiteral("started-in"));
        const QString kept = QDir::currentPath();
        QVERIFY(QDir::setCurrent(started));
        RunOptions o = options();
        o.mode = BackupMode(mode);
        o.pathTemp = temp;
        RecordingHost host;
        const RunOutcome outcome = run(o, host);
        QVERIFY(QDir::setCurrent(kept));
        QCOMPARE(outcome, RunOutcome::Abandoned);
        QCOMPARE(MessageBoxSeam::shown().size(), 1);
        const QString log = QString::fromUtf8(TestSupport::readFile(ErrorLogPath()));
        QVERIFY2(temp.isEmpty() || log.contains(QLatin1Char('"') + temp + QLatin1Char('"')),
                 qPrintable(log));
        QVERIFY(TestSupport::readTree(m_dest).isEmpty());
        QCOMPARE(QDir(started).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        QCOMPARE(QDir(QStringLiteral("/")).entryList({QStringLiteral("Standard_BackUp_*")}),
                 QStringList());
    }

    // A temp folder every user may write is refused before anything is packed unless its sticky
    // bit keeps others from moving what the run puts there; ZIP and file copy alike.
    void aTempFolderOthersMayReplaceInIsRefused_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("backupMode");
        QTest::addColumn<bool>("refused");
        for (const BackupMode mode : {BackupMode::ZipArchive, BackupMode::FileCopy}) {
            const char* name = mode == BackupMode::ZipArchive ? "zip" : "copy";
            QTest::addRow("%s, 0777", name) << 0777 << int(mode) << true;
            QTest::addRow("%s, 0777 with the sticky bit", name) << 01777 << int(mode) << false;
            QTest::addRow("%s, 0775", name) << 0775 << int(mode) << false;
        }
    }

    void aTempFolderOthersMayReplaceInIsRefused()
    {
        QFETCH(int, mode);
        QFETCH(int, backupMode);
        QFETCH(bool, refused);
        QCOMPARE(::chmod(QFile::encodeName(m_temp).constData(), mode_t(mode)), 0);
        RunOptions o = options();
        o.mode = BackupMode(backupMode);
        QFile::remove(ErrorLogPath());
        RecordingHost host;
        QCOMPARE(run(o, host), refused ? RunOutcome::Abandoned : RunOutcome::Completed);
        QCOMPARE(TestSupport::readTree(m_dest).isEmpty(), refused);
        if (refused) {
            QCOMPARE(MessageBoxSeam::shown().size(), 1);
            const QStringList errors = errorEntries();
            QCOMPARE(errors.size(), 1);
            QVERIFY2(errors.first().contains(QStringLiteral("sticky")) && errors.first().contains(m_temp),
                     qPrintable(errors.first()));
            QVERIFY(QDir(m_temp).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System));
        }
    }

    // A working name that cannot be made at all (too long for a file name, below a plain file,
    // a folder of the user's in its place) is no name another user holds: the run ends at once
    // with 1 and names it once, by its cause.
    void aWorkingNameThatCannotBeMadeEndsTheRun_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("append");
        QTest::addColumn<QString>("cause");
        for (const bool append : {false, true}) {
            const char* how = append ? "appending" : "a new part";
            QTest::addRow("a profile name too long for its archive's name, %s", how)
                << QStringLiteral("long") << append << QString::fromLocal8Bit(std::strerror(ENAMETOOLONG));
            QTest::addRow("a temp folder below a plain file, %s", how)
                << QStringLiteral("below a file") << append << QString::fromLocal8Bit(std::strerror(ENOTDIR));
        }
        QTest::newRow("an own folder at the settings export's name")
            << QStringLiteral("export") << false << QString::fromLocal8Bit(std::strerror(EISDIR));
        QTest::newRow("a split file's folder too long for the temp folder")
            << QStringLiteral("split folder") << false << QString::fromLocal8Bit(std::strerror(ENAMETOOLONG));
        QTest::newRow("a split file's piece too long for the temp folder")
            << QStringLiteral("split piece") << false << QString::fromLocal8Bit(std::strerror(ENAMETOOLONG));
    }

    void aWorkingNameThatCannotBeMadeEndsTheRun()
    {
        QFETCH(QString, kind);
        QFETCH(bool, append);
        QFETCH(QString, cause);
        RunOptions o = options();
        o.appendArchive = append;
        o.writeLog = true;
        if (kind == QStringLiteral("long")) {
            o.profile = QString(240, QLatin1Char('p'));
        } else if (kind.startsWith(QStringLiteral("split"))) {
            // The path of the pieces' folder, or of the first piece, is one past the system's limit.
            const int limit = PATH_MAX - 1;
            const int root = int(m_temp.size() + QStringLiteral("/splitfile").size());
            const int pieceName = int(QStringLiteral("/big.bin.1").size());
            const int length = kind == QStringLiteral("split folder") ? limit + 1 - root : limit + 1 - root - pieceName;
            const QString deep = TestSupport::folderOfLength(m_src, length);
            o = splitRunOf(deep + QStringLiteral("/big.bin"));
            o.writeLog = true;
            o.sources.prepend({deep + QStringLiteral("/*.*"), true});
        } else if (kind == QStringLiteral("export")) {
            o.inclRegistry = true;
            o.registryAsText = false;
            QVERIFY(QDir().mkpath(m_temp + Clock::today().toString(QStringLiteral("/yyyyMMdd")) + QStringLiteral("registry.reg/kept")));
        } else {
            TestSupport::writeFile(m_temp + QStringLiteral("/file"), "a plain file");
            o.pathTemp = m_temp + QStringLiteral("/file/tmp");
        }
        QFile::remove(ErrorLogPath());
        RecordingHost host;
        int parts = 0;
        host.onStatus = [&](const QString& status) {
            // A run that counts its part number up without end would never return.
            if (status == LangText(106) && ++parts > 1000)
                qFatal("the run took more than 1000 part numbers");
        };
        QElapsedTimer took;
        took.start();
        QCOMPARE(run(o, host), RunOutcome::Failed);
        QVERIFY(took.elapsed() < 10000);
        const QStringList errors = errorEntries();
        QVERIFY2(errors.size() <= 3, qPrintable(errors.join(QLatin1Char('\n'))));
        QCOMPARE(errors.filter(cause).size(), 1);
        QCOMPARE(errors.filter(QStringLiteral("another user's file or a link")).size(), 0);
        QVERIFY(TestSupport::readTree(m_dest).isEmpty());
        if (kind == QStringLiteral("below a file"))
            QCOMPARE(TestSupport::readFile(m_temp + QStringLiteral("/file")), QByteArray("a plain file"));
        if (kind == QStringLiteral("export"))
            QVERIFY(QFileInfo(m_temp + Clock::today().toString(QStringLiteral("/yyyyMMdd")) + QStringLiteral("registry.reg/kept")).isDir());
        if (kind.startsWith(QStringLiteral("split"))) {
            QCOMPARE(errors.filter(QStringLiteral("left out")).size(), 0);
            QCOMPARE(QDir(m_temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
        }
    }

    void oldArchivesGoAfterDeliveryButNeverThisRunsOwn()
    {
        const QString old = m_dest + QStringLiteral("/Standard_BackUp_d20200101__1.zip");
        TestSupport::writeFile(old, "old");
        QFile f(old);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(QDateTime::currentDateTime().addDays(-40), QFileDevice::FileModificationTime));
        f.close();
        RunOptions o = options();
        o.deleteArchive = true;
        o.deleteArchiveDays = QStringLiteral("0");
        RecordingHost host;
        QCOMPARE(run(o, host), RunOutcome::Completed);
        QVERIFY(!QFile::exists(old));
        QVERIFY(QFile::exists(archive(1)));
        QVERIFY(QFile::exists(archive(1) + QStringLiteral(".log")));
    }

    void nothingToBackUpDeliversNothing()
    {
        RunOptions o = options();
        o.sources.clear();
        RecordingHost host;
        QCOMPARE(run(o, host), RunOutcome::Failed);
        QVERIFY(TestSupport::readTree(m_dest).isEmpty());
        QVERIFY(std::any_of(host.newsLog.begin(), host.newsLog.end(),
                            [](const QString& n) { return n.startsWith(LangText(116)); }));
    }

    // Stop while a file is split ends the split before its next piece is cut.
    void cancelStopsASplit()
    {
        TestSupport::writeFile(m_src + QStringLiteral("/sub/huge.bin"), noise(400000, 8));
        RunOptions o = options();
        o.maxZipSize = QStringLiteral("0.05");
        o.split = true;
        RecordingHost host;
        const QString split = m_temp + QStringLiteral("/splitfile");
        int piecesMade = 0;
        host.onStatus = [&](const QString& status) {
            if (status != LangText(146) || !QFileInfo::exists(split))
                return;
            piecesMade = int(QDirIterator(split, QDir::Files, QDirIterator::Subdirectories).hasNext());
            g_bCancelBackUp = true;
        };
        QCOMPARE(run(o, host), RunOutcome::Cancelled);
        QCOMPARE(piecesMade, 1); // one piece at a time in the temp folder
        QVERIFY(!QFileInfo::exists(split));
        QStringList entries;
        for (int part = 1; QFile::exists(archive(part)); ++part)
            entries += zipEntries(archive(part));
        QVERIFY(entries.filter(QStringLiteral("/huge.bin.")).size() <= 1);
    }

    void cancelStopsBeforeDelivery()
    {
        RecordingHost host;
        host.cancelAfterFiles = 1;
        QCOMPARE(run(options(), host), RunOutcome::Cancelled);
        QVERIFY(TestSupport::readTree(m_dest).isEmpty());
        QCOMPARE(host.status, LangText(120));
    }

    void parallelRunEndsAsOnOneCore_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("outcome");
        QTest::newRow("parts, split and filtered files") << QStringLiteral("parts") << int(RunOutcome::Completed);
        QTest::newRow("stopped in the middle") << QStringLiteral("stop") << int(RunOutcome::Cancelled);
        // Neither a pipe nor a dangling link is a problem: both are passed over.
        QTest::newRow("pipe and dangling link") << QStringLiteral("unreadable") << int(RunOutcome::Completed);
        QTest::newRow("temp folder fills up") << QStringLiteral("full") << int(RunOutcome::CompletedWithProblems);
        QTest::newRow("a row for each file") << QStringLiteral("file rows") << int(RunOutcome::Completed);
        // Folders, a file row between, an empty folder and an unreadable name in the second row:
        // each row's reports stay at its turn, though the next row is listed ahead.
        QTest::newRow("rows read on from one to the next") << QStringLiteral("rows") << int(RunOutcome::CompletedWithProblems);
        // Parts delivered while a row picked ahead waits: no file goes into two parts.
        QTest::newRow("one folder twice, new files only") << QStringLiteral("twice") << int(RunOutcome::Completed);
    }

    // Files read and compressed on every core: the same entries, parts, logs, news and outcome
    // as a run on one core, however the run goes.
    void parallelRunEndsAsOnOneCore()
    {
        QFETCH(QString, kind);
        QFETCH(int, outcome);
        for (int i = 0; i < 60; ++i)
            TestSupport::writeFile(m_src + QStringLiteral("/f%1.txt").arg(i, 2, 10, QLatin1Char('0')),
                                   QByteArray("some text ").repeated(50 + 37 * i) + noise(i * 20, quint32(i)));
        TestSupport::writeFile(m_src + QStringLiteral("/f30big.bin"), noise(700000, 5));
        RunOptions o = options();
        o.writeLog = true;
        o.maxZipSize = QStringLiteral("0.3"); // parts of 314572 bytes; the big file is split
        o.split = true;
        int cancelAfter = -1;
        rlim_t fileLimit = 0;
        if (kind == QStringLiteral("stop")) {
            cancelAfter = 25;
        } else if (kind == QStringLiteral("unreadable")) {
            QCOMPARE(::mkfifo(QFile::encodeName(m_src + QStringLiteral("/f20pipe")).constData(), 0600), 0);
            QVERIFY(QFile::link(m_src + QStringLiteral("/nowhere"), m_src + QStringLiteral("/f40gone")));
        } else if (kind == QStringLiteral("full")) {
            o.maxZipSize = QStringLiteral("10");
            fileLimit = 120000;
        } else if (kind == QStringLiteral("file rows")) {
            // Blocks of one file, as a disk image given as a row of its own has them, below the
            // part size that would split it.
            TestSupport::writeFile(m_src + QStringLiteral("/f31large.txt"), QByteArray("a line of text\n").repeated(20000));
            o.sources.clear();
            for (const QString& name : QDir(m_src).entryList(QDir::Files, QDir::Name))
                o.sources.append({m_src + QLatin1Char('/') + name, true});
        } else if (kind == QStringLiteral("rows")) {
            // One part; the large file is left out, named in the error log in the first row.
            o.maxZipSize = QStringLiteral("0.6");
            o.split = false;
            const QByteArray raw = QFile::encodeName(m_src + QStringLiteral("/sub/caf")) + "\xE9.txt";
            const int fd = ::open(raw.constData(), O_CREAT | O_WRONLY, 0600);
            QVERIFY(fd >= 0);
            ::close(fd);
            QVERIFY(QDir().mkpath(m_src + QStringLiteral("/empty")));
            for (int i = 0; i < 20; ++i)
                TestSupport::writeFile(m_src + QStringLiteral("/more/m%1.txt").arg(i), QByteArray("more ").repeated(300 + 71 * i));
            o.sources = {{m_src + QStringLiteral("/*.*"), true},
                         {m_src + QStringLiteral("/sub/*.*"), true},
                         {m_src + QStringLiteral("/a.txt"), true},
                         {m_src + QStringLiteral("/empty/*.*"), true},
                         {QStringLiteral("**") + m_src + QStringLiteral("/more/*.*"), true},
                         {m_src + QStringLiteral("/more/*.*"), false},
                         {m_src + QStringLiteral("/more/*.*"), true}};
        } else if (kind == QStringLiteral("twice")) {
            o.selection = SelectionMode::NewOnly;
            o.resetArchiveBit = true;
            o.sources = {{m_src + QStringLiteral("/*.*"), true},
                         {m_src + QStringLiteral("/*.*"), true},
                         {m_src + QStringLiteral("/sub/*.*"), true}};
        }
        if (ZipReadAhead::coresToUse() < 2)
            QSKIP("one core only: nothing is read ahead");
        RunTrace single;
        {
            const OneCore one;
            single = traceRun(o, cancelAfter, fileLimit);
        }
        const qint64 takenBefore = ZipReadAhead::filesTaken();
        const RunTrace parallel = traceRun(o, cancelAfter, fileLimit);
        // Every file added whole came read ahead: all but b.tmp, left out by the pattern, and
        // f30big.bin, split into pieces.
        if (kind == QStringLiteral("file rows"))
            QCOMPARE(ZipReadAhead::filesTaken() - takenBefore, qint64(o.sources.size() - 2));
        QCOMPARE(int(single.outcome), outcome);
        QCOMPARE(int(parallel.outcome), outcome);
        QCOMPARE(parallel.delivered.keys(), single.delivered.keys());
        // The split pieces are made anew by each run: their times differ, nothing else may.
        for (auto it = single.delivered.begin(); it != single.delivered.end(); ++it) {
            if (!it.key().endsWith(QStringLiteral(".zip")))
                QCOMPARE(parallel.delivered.value(it.key()), it.value());
            else
                QCOMPARE(zipSummary(o.pathBackUp, it.key(), parallel.delivered.value(it.key())),
                         zipSummary(o.pathBackUp, it.key(), it.value()));
        }
        QCOMPARE(parallel.news, single.news);
        QCOMPARE(parallel.errors, single.errors);
        if (kind == QStringLiteral("parts"))
            QVERIFY2(single.delivered.size() >= 6, qPrintable(single.delivered.keys().join(QLatin1Char(' '))));
        if (kind == QStringLiteral("full"))
            QVERIFY(single.news.join(QLatin1Char('\n')).contains(QStringLiteral("Temp folder write failed")));
        if (kind == QStringLiteral("rows")) {
            const QString errors = parallel.errors.join(QLatin1Char('\n'));
            const qsizetype large = errors.indexOf(QStringLiteral("f30big.bin"));
            QVERIFY2(large >= 0 && large < errors.indexOf(QStringLiteral("caf\\xE9.txt")), qPrintable(errors));
        }
        if (kind == QStringLiteral("twice")) {
            // The split file is split once, though the second row finds it still marked.
            QStringList entries;
            for (const QString& name : parallel.delivered.keys())
                if (name.endsWith(QStringLiteral(".zip")))
                    entries += zipEntries(o.pathBackUp + QLatin1Char('/') + name);
            entries.sort();
            QVERIFY2(entries.size() >= 61, qPrintable(entries.join(QLatin1Char(' '))));
            for (qsizetype i = 1; i < entries.size(); ++i)
                QVERIFY2(entries.at(i) != entries.at(i - 1), qPrintable(entries.at(i)));
        }
    }

    // Rows that name one folder, or one file, under other spellings take each file once: in
    // a run of new files only with small parts it would otherwise land in two parts.
    void oneSourceUnderTwoSpellingsIsTakenOnce_data()
    {
        QTest::addColumn<QString>("second");
        QTest::newRow("..") << QStringLiteral("%1/sub/../sub/*.*");
        QTest::newRow(".") << QStringLiteral("%1/sub/./*.*");
        QTest::newRow("doubled slash") << QStringLiteral("%1//sub//*.*");
        QTest::newRow("a link to the folder") << QStringLiteral("%1/link/*.*");
        QTest::newRow("a file row of the folder") << QStringLiteral("%1/sub/c.doc");
        QTest::newRow("a file row by another path") << QStringLiteral("%1/link/../sub/c.doc");
    }

    void oneSourceUnderTwoSpellingsIsTakenOnce()
    {
        QFETCH(QString, second);
        for (int i = 0; i < 12; ++i)
            TestSupport::writeFile(m_src + QStringLiteral("/sub/n%1.bin").arg(i), noise(20000, quint32(i)));
        QVERIFY(QFile::link(m_src + QStringLiteral("/sub"), m_src + QStringLiteral("/link")));
        RunOptions o = options();
        o.selection = SelectionMode::NewOnly;
        o.resetArchiveBit = true;
        o.maxZipSize = QStringLiteral("0.05"); // two files to a part
        o.sources = {{m_src + QStringLiteral("/sub/*.*"), true}, {second.arg(m_src), true}};
        RecordingHost host;
        QCOMPARE(run(o, host), RunOutcome::Completed);
        QStringList entries;
        const QStringList parts = QDir(m_dest).entryList({QStringLiteral("*.zip")}, QDir::Files);
        QVERIFY2(parts.size() >= 4, qPrintable(parts.join(QLatin1Char(' '))));
        for (const QString& name : parts) {
            expectToolsAccept(m_dest + QLatin1Char('/') + name);
            entries += zipEntries(m_dest + QLatin1Char('/') + name);
        }
        entries.sort();
        QCOMPARE(entries.size(), 13);
        QCOMPARE(entries.removeDuplicates(), 0);
    }

    // A run never takes its own output: the profile's archives and logs in a destination that
    // is a folder row, its working files in a temp folder that is one, a file copy's copies
    // below an auto-add row. The user's files beside them are taken; the place is named once.
    void ownOutputIsPassedOverAndNamedOnce_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("ZIP, destination a folder row") << QStringLiteral("zip dest");
        QTest::newRow("ZIP, temp folder a folder row") << QStringLiteral("zip temp");
        QTest::newRow("copy, destination below an auto-add row") << QStringLiteral("copy tree");
        QTest::newRow("flat copy, destination a folder row") << QStringLiteral("copy flat");
    }

    void ownOutputIsPassedOverAndNamedOnce()
    {
        QFETCH(QString, kind);
        RunOptions o = options();
        o.writeLog = true;
        QString own = m_dest;
        if (kind == QStringLiteral("zip temp"))
            own = m_temp;
        if (kind.startsWith(QStringLiteral("copy"))) {
            o.mode = BackupMode::FileCopy;
            o.inclSubDirStruct = kind == QStringLiteral("copy tree");
        }
        if (kind == QStringLiteral("copy tree")) {
            own = m_src + QStringLiteral("/copies");
            o.pathBackUp = own;
        }
        TestSupport::writeFile(own + QStringLiteral("/notes.txt"), "the user's own");
        // The rows a load makes of an auto-add row: the folder and each folder below it.
        const auto rows = [&] {
            QList<SourceRow> list{{kAutoAddPrefix + m_src + QLatin1Char('/'), true}};
            QDirIterator it(m_src, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
            list.append({m_src + QStringLiteral("/*.*"), true});
            while (it.hasNext())
                list.append({it.next() + QStringLiteral("/*.*"), true});
            if (!own.startsWith(m_src))
                list.append({own + QStringLiteral("/*.*"), true});
            return list;
        };
        RecordingHost host;
        for (int round = 1; round <= 3; ++round) {
            o.sources = rows();
            QFile::remove(ErrorLogPath());
            const RunOutcome outcome = run(o, host);
            const QString errors = errorEntries().join(QLatin1Char('\n'));
            // The first run finds no archives, logs or copies of its own yet where they are
            // mixed with the user's files; its working files and a flat copy's place are there.
            const bool passed = round > 1 || kind == QStringLiteral("zip temp") || kind == QStringLiteral("copy flat");
            QCOMPARE(outcome, passed ? RunOutcome::CompletedWithProblems : RunOutcome::Completed);
            QCOMPARE(errors.count(QStringLiteral("left out of the backup")), passed ? 1 : 0);
            if (passed)
                QVERIFY2(errors.contains(QStringLiteral("the run's own output")), qPrintable(errors));
        }
        if (kind.startsWith(QStringLiteral("zip"))) {
            const QStringList entries = zipEntries(archive(3));
            QVERIFY2(entries.contains(entryOf(own + QStringLiteral("/notes.txt"))), qPrintable(entries.join(QLatin1Char(' '))));
            QVERIFY2(entries.filter(QStringLiteral("_BackUp_")).isEmpty(), qPrintable(entries.join(QLatin1Char(' '))));
            QVERIFY(QFileInfo(archive(3)).size() < QFileInfo(archive(1)).size() + 1000);
        } else if (kind == QStringLiteral("copy tree")) {
            const TestSupport::Tree copies = TestSupport::readTree(own);
            QVERIFY(copies.contains(m_src.mid(1) + QStringLiteral("/a.txt")));
            QVERIFY(copies.contains(m_src.mid(1) + QStringLiteral("/copies/notes.txt")));
            for (auto it = copies.cbegin(); it != copies.cend(); ++it)
                QVERIFY2(!it.key().contains(QStringLiteral("/copies/") + m_src.mid(1)), qPrintable(it.key()));
        } else {
            QCOMPARE(TestSupport::readFile(own + QStringLiteral("/notes.txt")), QByteArray("the user's own"));
        }
    }

    // A folder whose name is not valid UTF-8 can be no row: where the rows ask for the
    // subfolders of its folder (an auto-add row, or the window's rows of a folder and its
    // subfolders), a ZIP or copy run names it and ends with problems.
    void undecodableFolderIsNamed_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("rows");
        QTest::addColumn<bool>("named");
        for (const int mode : {int(BackupMode::ZipArchive), int(BackupMode::FileCopy)}) {
            const char* m = mode == int(BackupMode::ZipArchive) ? "ZIP" : "copy";
            QTest::addRow("%s, auto-add row", m) << mode << QStringLiteral("auto") << true;
            QTest::addRow("%s, folder and subfolder rows", m) << mode << QStringLiteral("subs") << true;
            QTest::addRow("%s, the folder alone", m) << mode << QStringLiteral("alone") << false;
        }
    }

    void undecodableFolderIsNamed()
    {
        QFETCH(int, mode);
        QFETCH(QString, rows);
        QFETCH(bool, named);
        TestSupport::writeRawFile(QFile::encodeName(m_src) + "/Fotos \xe9t\xe9", "bild.jpg", "a picture");
        RunOptions o = options();
        o.mode = BackupMode(mode);
        o.sources = {{m_src + QStringLiteral("/*.*"), true}};
        if (rows == QStringLiteral("auto"))
            o.sources.prepend({kAutoAddPrefix + m_src + QLatin1Char('/'), true});
        if (rows != QStringLiteral("alone"))
            o.sources.append({m_src + QStringLiteral("/sub/*.*"), true});
        QFile::remove(ErrorLogPath());
        RecordingHost host;
        QCOMPARE(run(o, host), named ? RunOutcome::CompletedWithProblems : RunOutcome::Completed);
        const QString errors = errorEntries().join(QLatin1Char('\n'));
        QCOMPARE(errors.contains(QStringLiteral("/Fotos \\xE9t\\xE9/")), named);
    }

    void mediumChangeAnsweredBothWays()
    {
        RecordingHost host;
        host.mediaFree = 1024; // less than a fifth of 10 MB
        MessageBoxSeam::scriptAnswer(MsgResult::Cancel);
        MessageBoxSeam::scriptAnswer(MsgResult::Ok);
        QCOMPARE(run(options(), host), RunOutcome::Abandoned);
        QCOMPARE(host.exitCode, 1);
        QVERIFY(TestSupport::readTree(m_dest).isEmpty());

        RecordingHost second;
        second.mediaFree = 1024;
        MessageBoxSeam::clearScript();
        // The first answer puts a large medium in.
        MessageBoxSeam::setPresenter({});
        int asked = 0;
        MessageBoxSeam::setPresenter([&](const MsgRequest&) {
            ++asked;
            second.mediaFree = 1e12;
            return MsgResult::Ok;
        });
        QCOMPARE(run(options(), second), RunOutcome::Completed);
        MessageBoxSeam::setPresenter({});
        QCOMPARE(asked, 1);
        QVERIFY(QFile::exists(archive(1)));
    }

    // A medium refused at a part's delivery is asked for once: the program ends, and the run's
    // working files go from the temp folder first, named in the error log.
    void aRefusedMediumAtDeliveryAsksOnceAndRemovesTheWorkingFiles()
    {
        TestSupport::writeFile(m_src + QStringLiteral("/x1.txt"), "one of a row");
        TestSupport::writeFile(m_src + QStringLiteral("/x2.txt"), "two of a row");
        RecordingHost host;
        host.onFileAdded = [&host] { host.mediaFree = 10; };
        RunOptions o = options();
        o.limitFiles = true;
        o.maxFiles = QStringLiteral("1");
        int asked = 0;
        MessageBoxSeam::setPresenter([&](const MsgRequest& request) {
            asked += request.buttons == MsgButtons::OkCancel && request.text.contains(LangText(124)) ? 1 : 0;
            return MsgResult::Cancel;
        });
        QFile::remove(ErrorLogPath());
        QCOMPARE(run(o, host), RunOutcome::Abandoned);
        MessageBoxSeam::setPresenter({});
        QCOMPARE(asked, 1);
        QCOMPARE(host.exitCode, 1);
        QCOMPARE(QDir(m_temp).entryList(QDir::Files), QStringList());
        const QString errors = errorEntries().join(QLatin1Char('\n'));
        QVERIFY2(errors.contains(QStringLiteral("no new medium was put in (") + m_dest),
                 qPrintable(errors));
    }

    void programsBeforeAndAfterRun()
    {
        RunOptions o = options();
        o.before = {true, QStringLiteral("/bin/true"), QString(), WaitMode::WaitForExit, {}};
        o.after = {true, QStringLiteral("/bin/true"), QStringLiteral("x"), WaitMode::WaitSeconds, QStringLiteral("2.5")};
        RecordingHost host;
        QCOMPARE(run(o, host), RunOutcome::Completed);
        QCOMPARE(host.programs.size(), 2);
        QCOMPARE(host.programs.last().arguments, QStringLiteral("x"));
    }

    // No archive is made from a source whose preparation failed; the program after still runs.
    void beforeProgramThatEndsBadlyFailsTheRun()
    {
        RunOptions o = options();
        o.before = {true, QStringLiteral("/opt/prepare"), QString(), WaitMode::WaitForExit, {}};
        o.after = {true, QStringLiteral("/opt/finish"), QString(), WaitMode::WaitForExit, {}};
        RecordingHost host;
        host.failingProgram = o.before.path;
        int filesLookedAt = 0;
        host.onFileSeen = [&](const QString&) { ++filesLookedAt; };
        QCOMPARE(run(o, host), RunOutcome::Failed);
        QCOMPARE(filesLookedAt, 0);
        QVERIFY(TestSupport::readTree(m_dest).isEmpty());
        QCOMPARE(host.programs.size(), 2);
        QCOMPARE(host.programs.last().path, o.after.path);
        QVERIFY(TestSupport::readFile(ErrorLogPath()).contains("/opt/prepare"));
    }

    // The backup was delivered, but what was asked for after it did not happen: completed with
    // problems, the program named.
    void afterProgramThatEndsBadlyLeavesTheRunWithProblems()
    {
        RunOptions o = options();
        o.after = {true, QStringLiteral("/opt/finish"), QString(), WaitMode::WaitForExit, {}};
        RecordingHost host;
        host.failingProgram = o.after.path;
        QFile::remove(ErrorLogPath());
        QCOMPARE(run(o, host), RunOutcome::CompletedWithProblems);
        QVERIFY(QFile::exists(archive(1)));
        QVERIFY(errorEntries()
                    .join(QLatin1Char('\n'))
                    .contains(QStringLiteral("the program to run after did not run as it should "
                                             "(exit code 2): /opt/finish")));
    }

    // A program the run waits for ends with a run stopped meanwhile, and every process it
    // started with it. One the run does not wait for runs on, and a run stopped before its
    // program after began still waits for that program's end, as asked.
    void aStoppedWaitEndsTheProgramAndAllItStarted_data()
    {
        QTest::addColumn<int>("wait");
        QTest::addColumn<bool>("stoppedBefore");
        QTest::addColumn<bool>("done");
        QTest::addColumn<bool>("ended");
        const int forExit = int(WaitMode::WaitForExit);
        QTest::newRow("waited for, stopped meanwhile") << forExit << false << false << true;
        QTest::newRow("not waited for") << int(WaitMode::DoNotWait) << false << true << false;
        QTest::newRow("after a run stopped before it") << forExit << true << true << false;
    }

    void aStoppedWaitEndsTheProgramAndAllItStarted()
    {
        QFETCH(int, wait);
        QFETCH(bool, stoppedBefore);
        QFETCH(bool, done);
        QFETCH(bool, ended);
        const QString folder = TestSupport::freshFolder(QStringLiteral("program"));
        const QString pids = folder + QStringLiteral("/pids");
        const QString go = folder + QStringLiteral("/go");
        // The shell and a child of its own, which a signal to the shell alone would leave.
        const QString script = QStringLiteral("sleep 60 & echo $$ $! > %1.new; mv %1.new %1; "
                                              "while [ ! -e %2 ]; do sleep 0.1; done")
                                   .arg(pids, go);
        const RunProgram program{true,
                                 QStringLiteral("/bin/sh"),
                                 QStringLiteral("-c '") + script + QLatin1Char('\''),
                                 WaitMode(wait),
                                 {}};
        const auto alive = [](const QString& pid) {
            const QByteArray status = TestSupport::readFile(QStringLiteral("/proc/") + pid
                                                            + QStringLiteral("/status"));
            return !status.isEmpty() && !status.contains("State:\tZ");
        };
        // Whatever the outcome, nothing of the program outlives the case.
        const auto cleanUp = qScopeGuard([&] {
            TestSupport::writeFile(go, "");
            for (const QByteArray& pid : TestSupport::readFile(pids).simplified().split(' '))
                if (pid.toInt() > 0)
                    ::kill(pid_t(pid.toInt()), SIGKILL);
        });
        g_bCancelBackUp = stoppedBefore;
        QTimer once; // a stop, or the program's end, once it has started its child
        once.callOnTimeout([&] {
            if (!QFile::exists(pids))
                return;
            if (stoppedBefore)
                TestSupport::writeFile(go, "");
            else
                g_bCancelBackUp = true;
        });
        once.start(20);
        RecordingHost host;
        QString why;
        const bool result = host.RunHost::runProgram(program, &why);
        once.stop();
        g_bCancelBackUp = false;
        QTRY_VERIFY(QFile::exists(pids));
        const QStringList both
            = QString::fromLatin1(TestSupport::readFile(pids)).simplified().split(QLatin1Char(' '));
        QCOMPARE(both.size(), 2);
        QCOMPARE(result, done);
        if (ended) {
            QVERIFY2(why.contains(QStringLiteral("stopped")), qPrintable(why));
            QTRY_VERIFY(!alive(both.at(0)) && !alive(both.at(1)));
        } else {
            QVERIFY(alive(both.at(1)));
        }
    }

    void programsRunAndAreWaitedFor_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<int>("wait");
        QTest::addColumn<bool>("stop");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("failure");
        const int forExit = int(WaitMode::WaitForExit);
        QTest::newRow("ends well") << QStringLiteral("/bin/true") << QString() << forExit << false << true << QString();
        QTest::newRow("non-zero exit") << QStringLiteral("/bin/sh") << QStringLiteral("-c 'exit 4'") << forExit << false << false
                                       << QStringLiteral("exit code 4");
        QTest::newRow("reads its input") << QStringLiteral("/bin/sh")
                                         << QStringLiteral("-c '[ \"$(readlink /proc/self/fd/0)\" = /dev/null ] && cat'")
                                         << forExit << false << true << QString();
        QTest::newRow("pipes end as usual")
            << QStringLiteral("/bin/sh")
            << QStringLiteral("-c \"[ \\$(( 0x\\$(awk '/SigIgn/{print \\$2}' /proc/self/status) & 0x1000 )) -eq 0 ]\"")
            << forExit << false << true << QString();
        QTest::newRow("cannot start") << QStringLiteral("/nonexistent/prepare") << QString() << forExit << false << false
                                      << QStringLiteral("cannot start");
        QTest::newRow("wait for end stopped") << QStringLiteral("/bin/sleep") << QStringLiteral("5") << forExit << true
                                              << false << QStringLiteral("stopped");
        QTest::newRow("seconds stopped") << QStringLiteral("/bin/true") << QString() << int(WaitMode::WaitSeconds) << true
                                         << true << QString();
    }

    void programsRunAndAreWaitedFor()
    {
        QFETCH(QString, path);
        QFETCH(QString, arguments);
        QFETCH(int, wait);
        QFETCH(bool, stop);
        QFETCH(bool, ok);
        QFETCH(QString, failure);
        const RunProgram program{true, path, arguments, WaitMode(wait), QStringLiteral("3600")};
        QString why;
        // The program ignores SIGPIPE, as a scheduled run's closed output pipe must not end it.
        const auto handler = std::signal(SIGPIPE, SIG_IGN);
        const bool done = RunProgramAndWait(program, [stop] { return stop; }, &why);
        std::signal(SIGPIPE, handler);
        QCOMPARE(done, ok);
        QVERIFY2(why.contains(failure), qPrintable(why));
    }

    // A profile name is literal when parts are counted and old archives deleted.
    void profileNamesAreLiteral_data()
    {
        QTest::addColumn<QString>("profile");
        QTest::newRow("star") << QStringLiteral("*");
        QTest::newRow("brackets") << QStringLiteral("Photos [ext]");
        QTest::newRow("question mark") << QStringLiteral("Why?");
    }

    void profileNamesAreLiteral()
    {
        QFETCH(QString, profile);
        const QString others = m_dest + QStringLiteral("/Other_BackUp_d20200101__1.zip");
        writeOldFile(others, "another profile's archive", 40);
        writeOldFile(others + QStringLiteral(".log"), "its log", 40);
        const QString ownOld = m_dest + QLatin1Char('/') + profile + QStringLiteral("_BackUp_d20200101__1.zip");
        writeOldFile(ownOld, "this profile's old archive", 40);
        RunOptions o = options();
        o.profile = profile;
        o.deleteArchive = true;
        o.deleteArchiveDays = QStringLiteral("1");
        RecordingHost host;
        QCOMPARE(run(o, host), RunOutcome::Completed);
        TestSupport::writeFile(m_src + QStringLiteral("/second.txt"), "second run");
        QCOMPARE(run(o, host), RunOutcome::Completed);
        QVERIFY(QFile::exists(others));
        QVERIFY(QFile::exists(others + QStringLiteral(".log")));
        QVERIFY(!QFile::exists(ownOld));
        QCOMPARE(zipEntries(archive(1, profile)).size(), 2);
        QCOMPARE(zipEntries(archive(2, profile)).size(), 3);
    }

    void oldArchivesStayWhenALaterPartFails()
    {
        const QString old = m_dest + QStringLiteral("/Standard_BackUp_d20200101__1.zip");
        writeOldFile(old, "old", 40);
        RunOptions o = options();
        o.deleteArchive = true;
        o.deleteArchiveDays = QStringLiteral("0");
        o.limitFiles = true;
        o.maxFiles = QStringLiteral("1");
        o.encrypt = true;
        o.password = QStringLiteral("x");
        // The second part cannot be encrypted, so it is never delivered.
        QVERIFY(QDir().mkpath(m_temp + QLatin1Char('/') + ArchiveFileName(o.profile, o.period, Clock::today(), 2, true)));
        RecordingHost host;
        QCOMPARE(run(o, host), RunOutcome::Failed);
        QVERIFY(QFile::exists(archive(1) + QStringLiteral(".cry")));
        QVERIFY(QFile::exists(old));
    }

    // Another machine wrote a part of the same name meanwhile: it is kept, the run's part
    // takes the next number.
    void aPartNameTakenMeanwhileIsNeverReplaced()
    {
        RecordingHost host;
        const QString theirs = archive(1);
        host.onFileSeen = [&](const QString&) {
            if (!QFile::exists(theirs))
                TestSupport::writeFile(theirs, "written by another machine");
        };
        QCOMPARE(run(options(), host), RunOutcome::Completed);
        QCOMPARE(TestSupport::readFile(theirs), QByteArray("written by another machine"));
        expectToolsAccept(archive(2));
        QCOMPARE(zipEntries(archive(2)).size(), 2);
        QVERIFY(QFile::exists(archive(2) + QStringLiteral(".log")));
        QVERIFY(!QFile::exists(archive(1) + QStringLiteral(".log")));
    }

    void aPartNumberThatCannotGrowFailsTheRun()
    {
        const QString stray = archive(2147483647);
        TestSupport::writeFile(stray, "stray");
        RecordingHost host;
        QCOMPARE(run(options(), host), RunOutcome::Failed);
        QCOMPARE(TestSupport::readTree(m_dest).keys(), QStringList{sParseFile(stray)});
        QCOMPARE(TestSupport::readFile(stray), QByteArray("stray"));
    }

    void tempCleanUpsDeleteOnlyWorkingFiles()
    {
        const QString users = m_temp + QStringLiteral("/Taxes_BackUp_2019.xlsx");
        TestSupport::writeFile(users, "the user's own file");
        const QString leftover = m_temp + QStringLiteral("/Standard_BackUp_d20200101__3.zip");
        TestSupport::writeFile(leftover, "a working file of an earlier run");
        RecordingHost host;
        QCOMPARE(run(options(), host), RunOutcome::Completed);
        QVERIFY(QFile::exists(users));
        QVERIFY(!QFile::exists(leftover));
    }

    // Every working name of a run, taken ahead of it by a link or by another user's file: the
    // run never opens, adopts or writes it, names it once, ends 0 with the files delivered under
    // another name, and whatever it makes in the temp folder is private while it runs and after.
    void workingNamesHeldByOthersAreNeverUsed_data()
    {
        QTest::addColumn<QString>("name"); // in the temp folder; DATE and PART1 stand for today's
        QTest::addColumn<bool>("folder");
        QTest::addColumn<bool>("encrypt");
        QTest::addColumn<QString>("how");
        const struct {
            const char* row;
            const char* name;
            bool folder;
            bool encrypt;
        } kinds[] = {
            {"working archive", "PART1", false, false},
            {"encrypted run's archive", "PART1", false, true},
            {"enciphered copy", "PART1.cry", false, true},
            {"archive log", "PART1.log", false, false},
            {"encrypted run's log", "PART1.cry.log", false, true},
            {"split pieces' folder", "splitfile", true, true},
            {"settings export", "DATEregistry.reg", false, false},
        };
        for (const auto& kind : kinds) {
            for (const char* how : {"link", "another user's"})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(how), QLatin1String(kind.row))))
                    << QString::fromLatin1(kind.name) << kind.folder << kind.encrypt << QString::fromLatin1(how);
        }
    }

    void workingNamesHeldByOthersAreNeverUsed()
    {
        QFETCH(QString, name);
        QFETCH(bool, folder);
        QFETCH(bool, encrypt);
        QFETCH(QString, how);
        if (how != QStringLiteral("link") && !canPlantAsAnotherUser())
            QSKIP("a file of another user can be planted only where the suite runs as root");
        RunOptions o = splitRunOf(m_src + QStringLiteral("/sub/large.bin"));
        o.encrypt = encrypt;
        o.password = QStringLiteral("geheim");
        o.writeLog = true;
        o.inclRegistry = true;
        o.registryAsText = false;
        name.replace(QStringLiteral("PART1"), ArchiveFileName(o.profile, ArchivePeriod::Daily, Clock::today(), 1, false));
        name.replace(QStringLiteral("DATE"), Clock::today().toString(QStringLiteral("yyyyMMdd")));
        const QString planted = m_temp + QLatin1Char('/') + name;
        const QByteArray content = name.endsWith(QStringLiteral(".zip")) ? plantedZip() : QByteArray("PLANTED");
        const QString victim = plant(planted, how, folder, content);
        QFile::remove(ErrorLogPath());
        RecordingHost host;
        QStringList open;
        host.onFileAdded = [&] { open += notPrivate(m_temp, {planted}); };
        const RunOutcome outcome = run(o, host);
        // The planted name is as it was, and so is what a link points at.
        if (victim.isEmpty()) {
            QCOMPARE(QFileInfo(planted).ownerId(), kOtherUser);
            if (folder)
                QVERIFY(QDir(planted).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System));
            else
                QCOMPARE(TestSupport::readFile(planted), content);
        } else {
            QCOMPARE(QFileInfo(planted).symLinkTarget(), victim);
            if (folder)
                QVERIFY(QDir(victim).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System));
            else
                QCOMPARE(TestSupport::readFile(victim), content);
        }
        QCOMPARE(outcome, RunOutcome::Completed);
        QCOMPARE(errorEntries().filter(planted).size(), 1);
        open += notPrivate(m_temp, {planted});
        QVERIFY2(open.isEmpty(), qPrintable(open.join(QLatin1Char('\n'))));
        // Everything the run took is delivered, the planted archive's file not.
        QStringList entries;
        for (const QString& file : TestSupport::readTree(m_dest).keys()) {
            QString zip = m_dest + QLatin1Char('/') + file;
            if (file.endsWith(QStringLiteral(".log")))
                continue;
            if (encrypt) {
                zip = TestSupport::freshFolder(QStringLiteral("plain")) + QStringLiteral("/plain.zip");
                clsBlowfish cipher;
                QVERIFY(cipher.DecryptFile(m_dest + QLatin1Char('/') + file, zip, true, ArchiveKey(o.password)));
            }
            expectToolsAccept(zip);
            entries += zipEntries(zip);
        }
        QVERIFY(entries.contains(entryOf(m_src + QStringLiteral("/a.txt"))));
        QVERIFY(entries.contains(entryOf(m_src + QStringLiteral("/sub/c.doc"))));
        QCOMPARE(entries.filter(QStringLiteral("large.bin.sh")).size(), 1);
        QCOMPARE(entries.filter(QStringLiteral("registry")).size(), 1);
        QVERIFY(entries.filter(QStringLiteral("planted")).isEmpty());
    }

    // Names held by links are passed over at most a hundred times in a run, counted over every
    // working name: each split file seeks its own pieces' folder, and sixty planted names cost
    // each of two split files sixty tries.
    void plantedNamesAreCountedOverTheWholeRun()
    {
        RunOptions o = splitRunOf(m_src + QStringLiteral("/sub/large.bin"));
        TestSupport::writeFile(m_src + QStringLiteral("/sub/large2.bin"), noise(130000, 5));
        const QString own = TestSupport::freshFolder(QStringLiteral("own"));
        for (int n = 0; n < 60; ++n)
            QVERIFY(QFile::link(own, m_temp + QLatin1Char('/') + SplitRootName(n)));
        QFile::remove(ErrorLogPath());
        RecordingHost host;
        QElapsedTimer took;
        took.start();
        QCOMPARE(run(o, host), RunOutcome::Failed);
        QVERIFY(took.elapsed() < 10000);
        const QStringList lines = errorEntries();
        QCOMPARE(lines.filter(QStringLiteral("another name is taken")).size(), 100);
        QCOMPARE(lines.filter(QStringLiteral("no working name in the temp folder is free")).size(), 1);
        QVERIFY(QDir(own).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System));
    }

    // The load's clean-up of a killed run's leftovers takes only the user's own.
    void loadCleanUpTakesOnlyTheUsersOwnFiles_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("own") << QStringLiteral("own");
        QTest::newRow("link") << QStringLiteral("link");
        QTest::newRow("another user's") << QStringLiteral("another user's");
    }

    void loadCleanUpTakesOnlyTheUsersOwnFiles()
    {
        QFETCH(QString, how);
        if (how == QStringLiteral("another user's") && !canPlantAsAnotherUser())
            QSKIP("a file of another user can be planted only where the suite runs as root");
        const QString leftover = m_temp + QStringLiteral("/Standard_BackUp_d20200101__3.zip.Ab12Cd");
        if (how == QStringLiteral("own"))
            TestSupport::writeFile(leftover, "a killed run's archive");
        else
            (void)plant(leftover, how, false, "PLANTED");
        ClearWorkingFilesAtLoad(m_temp, m_dest, QStringLiteral("Standard"));
        QCOMPARE(QFileInfo(leftover).exists() || QFileInfo(leftover).isSymLink(), how != QStringLiteral("own"));
    }

    // Fetching the archive and its log for appending never follows a link planted in their place.
    void appendingFollowsNoLinks_data()
    {
        QTest::addColumn<QString>("linked");
        QTest::newRow("log") << QStringLiteral(".log");
        QTest::newRow("archive") << QString();
    }

    void appendingFollowsNoLinks()
    {
        QFETCH(QString, linked);
        RunOptions o = options();
        o.appendArchive = true;
        RecordingHost host;
        QCOMPARE(run(o, host), RunOutcome::Completed);
        const QString secret = TestSupport::freshFolder(QStringLiteral("private")) + QStringLiteral("/secret.txt");
        TestSupport::writeFile(secret, "SECRET-TEXT");
        const QString appended = archive(0); // a first appended archive has no part number
        QVERIFY(QFile::remove(appended + linked));
        QVERIFY(QFile::link(secret, appended + linked));
        QCOMPARE(run(o, host), RunOutcome::Completed);
        QCOMPARE(TestSupport::readFile(secret), QByteArray("SECRET-TEXT"));
        for (const QString& file : TestSupport::readTree(m_dest).keys()) {
            const QString path = m_dest + QLatin1Char('/') + file;
            QVERIFY2(QFileInfo(path).isSymLink() || !TestSupport::readFile(path).contains("SECRET-TEXT"), qPrintable(file));
        }
    }

    void registryExportHoldsNoPasswords()
    {
        const QString scope = QStringLiteral("QEV\\Quillaro\\someone\\Standard");
        SettingsStore::saveValue(scope, QStringLiteral("Settings"), QStringLiteral("txtFTPpassword"), QStringLiteral("ftp-secret-1"));
        SettingsStore::saveValue(scope, QStringLiteral("Settings"), QStringLiteral("txtEncryptPassword"), QStringLiteral("zip-secret-2"));
        SettingsStore::saveValue(scope, QStringLiteral("Settings"), QStringLiteral("txtFTPuser"), QStringLiteral("visible-user"));
        RunOptions o = options();
        o.inclRegistry = true;
        o.registryAsText = true;
        RecordingHost host;
        QCOMPARE(run(o, host), RunOutcome::Completed);
        const QString name = zipEntries(archive(1)).filter(QStringLiteral("registry.txt")).value(0);
        QVERIFY(!name.isEmpty());
        QString exported;
        QCOMPARE(TestSupport::runTool(QStringLiteral("unzip"), {QStringLiteral("-p"), archive(1), name}, &exported), 0);
        QVERIFY2(exported.contains(QStringLiteral("visible-user")), qPrintable(exported));
        QVERIFY(!exported.contains(QStringLiteral("ftp-secret-1")));
        QVERIFY(!exported.contains(QStringLiteral("zip-secret-2")));
    }

    void profileNameWithDoubleUnderscoreNeverOverwritesAPart()
    {
        RunOptions o = options();
        o.profile = QStringLiteral("my__office");
        RecordingHost host;
        QCOMPARE(run(o, host), RunOutcome::Completed);
        QCOMPARE(run(o, host), RunOutcome::Completed);
        QVERIFY(QFile::exists(archive(1, o.profile)));
        QVERIFY(QFile::exists(archive(2, o.profile)));
    }

    void fileCopyFlatOrWithStructure_data()
    {
        QTest::addColumn<bool>("structure");
        QTest::newRow("flat") << false;
        QTest::newRow("with structure") << true;
    }

    void fileCopyFlatOrWithStructure()
    {
        QFETCH(bool, structure);
        RunOptions o = options();
        o.mode = BackupMode::FileCopy;
        o.inclSubDirStruct = structure;
        o.resetArchiveBit = true;
        QFile source(m_src + QStringLiteral("/a.txt"));
        QVERIFY(source.open(QIODevice::ReadWrite));
        const QDateTime written = QDateTime::currentDateTime().addDays(-3);
        QVERIFY(source.setFileTime(written, QFileDevice::FileModificationTime));
        source.close();
        RecordingHost host;
        QCOMPARE(run(o, host), RunOutcome::Completed);
        const QString a = m_dest + (structure ? m_src : QString()) + QStringLiteral("/a.txt");
        const QString c = m_dest + (structure ? m_src + QStringLiteral("/sub") : QString()) + QStringLiteral("/c.doc");
        QCOMPARE(TestSupport::readFile(a), QByteArray("alpha alpha alpha"));
        QCOMPARE(TestSupport::readFile(c), QByteArray(5000, 'c'));
        QCOMPARE(TestSupport::readTree(m_dest).size(), 2);
        QCOMPARE(QFileInfo(a).lastModified().toSecsSinceEpoch(), written.toSecsSinceEpoch());
        QCOMPARE(host.cleared.size(), 2);

        // Incremental: files whose archive attribute was cleared are not copied again.
        QFile::setPermissions(a, QFile::ReadOwner);
        TestSupport::writeFile(m_src + QStringLiteral("/a.txt"), "changed");
        host.cleared.removeAll(m_src + QStringLiteral("/a.txt"));
        o.selection = SelectionMode::NewOnly;
        RecordingHost again;
        again.cleared = host.cleared;
        QCOMPARE(run(o, again), RunOutcome::Completed);
        QCOMPARE(TestSupport::readFile(a), QByteArray("changed")); // a read-only target is replaced
        QCOMPARE(again.cleared.size(), 2);
    }

    // Clears are written in batches; every file copied is cleared, whether the run ends or is
    // stopped, and no file is cleared that was not copied.
    void copiedFilesAreClearedAcrossBatches_data()
    {
        QTest::addColumn<int>("stopAfter");
        QTest::newRow("to the end") << -1;
        QTest::newRow("stopped past a batch") << 1100;
    }

    void copiedFilesAreClearedAcrossBatches()
    {
        QFETCH(int, stopAfter);
        for (int i = 0; i < 1205; ++i)
            TestSupport::writeFile(m_src + QStringLiteral("/many/f%1.txt").arg(i), "x");
        RunOptions o = options();
        o.mode = BackupMode::FileCopy;
        o.inclSubDirStruct = true;
        o.resetArchiveBit = true;
        o.sources.append({m_src + QStringLiteral("/many/*.*"), true});
        RecordingHost host;
        host.cancelAfterFiles = stopAfter;
        QCOMPARE(run(o, host), stopAfter < 0 ? RunOutcome::Completed : RunOutcome::Cancelled);
        QStringList copied;
        for (const QString& target : TestSupport::readTree(m_dest).keys())
            copied.append(QLatin1Char('/') + target);
        QStringList cleared = host.cleared;
        copied.sort();
        cleared.sort();
        QCOMPARE(cleared, copied);
        if (stopAfter < 0)
            QCOMPARE(copied.size(), 1207);
        else // stopped once past the first batch, well before the end
            QVERIFY2(copied.size() > 1000 && copied.size() < 1207, qPrintable(QString::number(copied.size())));
    }

    // A destination whose drive goes away (its mount point then lies bare on another drive,
    // here: the path turns to a folder on another file system) takes no more files nor folders:
    // the run fails at once, and only the files copied before are cleared.
    void copyWhoseDriveGoesAwayWritesNoMore()
    {
        const QString other = TestSupport::otherFileSystem(m_dest);
        if (other.isEmpty())
            QSKIP("no second file system to stand for the bare mount point");
        QTemporaryDir bare(other + QStringLiteral("/quillaro-bare-XXXXXX"));
        QVERIFY(bare.isValid());
        for (int i = 0; i < 40; ++i)
            TestSupport::writeFile(m_src + QStringLiteral("/many/f%1.txt").arg(i, 2, 10, QLatin1Char('0')), "x");
        const QString mount = TestSupport::freshFolder(QStringLiteral("mount")) + QStringLiteral("/drive");
        QVERIFY(QFile::link(m_dest, mount));
        RunOptions o = options();
        o.mode = BackupMode::FileCopy;
        o.inclSubDirStruct = true;
        o.resetArchiveBit = true;
        o.pathBackUp = mount;
        o.sources = {{m_src + QStringLiteral("/many/*.*"), true}};
        RecordingHost host;
        int added = 0;
        bool relinked = true;
        host.onFileAdded = [&] {
            if (++added == 10)
                relinked = QFile::remove(mount) && QFile::link(bare.path(), mount);
        };
        QCOMPARE(run(o, host), RunOutcome::Failed);
        QVERIFY(relinked);
        QCOMPARE(TestSupport::readTree(bare.path()).keys(), QStringList());
        QCOMPARE(TestSupport::readTree(m_dest).size(), 10);
        QCOMPARE(host.cleared.size(), 10);
        const QByteArray said = QByteArray("no longer on the drive the run started on: ").append(QFile::encodeName(mount));
        QVERIFY(TestSupport::readFile(ErrorLogPath()).contains(said));
    }

    void failedCopyIsNotCountedAndKeepsItsAttribute()
    {
        QVERIFY(QDir().mkpath(m_dest + QStringLiteral("/a.txt"))); // a folder stands in the way
        RunOptions o = options();
        o.mode = BackupMode::FileCopy;
        o.inclSubDirStruct = false;
        o.resetArchiveBit = true;
        RecordingHost host;
        QCOMPARE(run(o, host), RunOutcome::Failed);
        QCOMPARE(host.cleared, QStringList{m_src + QStringLiteral("/sub/c.doc")});
        QVERIFY(host.newsLog.join(QLatin1Char('\n')).contains(LangText(326)));
        QVERIFY(!host.statisticsCounted);
    }

    void fileCopyToTheCdWriterCopiesNothing()
    {
        RunOptions o = options();
        o.mode = BackupMode::FileCopy;
        o.cdRecorder = true;
        RecordingHost host;
        QCOMPARE(run(o, host), RunOutcome::Abandoned);
        QVERIFY(TestSupport::readTree(m_dest).isEmpty());
        QCOMPARE(MessageBoxSeam::shown().last().text, LangText(327));
    }

    void syncRunCopiesBothWays()
    {
        const QString other = TestSupport::freshFolder(QStringLiteral("other"));
        TestSupport::writeFile(other + QStringLiteral("/only-there.txt"), "there");
        RunOptions o = options();
        o.mode = BackupMode::FileSync;
        o.sourceSync = m_src;
        o.destinySync = other;
        o.syncBothDirections = true;
        RecordingHost host;
        QCOMPARE(run(o, host), RunOutcome::Completed);
        QCOMPARE(TestSupport::readFile(other + QStringLiteral("/a.txt")), QByteArray("alpha alpha alpha"));
        QCOMPARE(TestSupport::readFile(m_src + QStringLiteral("/only-there.txt")), QByteArray("there"));
        QVERIFY(TestSupport::readTree(m_dest).isEmpty());
    }

    void syncOfNestedFoldersFails()
    {
        RunOptions o = options();
        o.mode = BackupMode::FileSync;
        o.sourceSync = m_src;
        o.destinySync = m_src + QStringLiteral("/sub");
        RecordingHost host;
        QCOMPARE(run(o, host), RunOutcome::Failed);
        QVERIFY(!host.statisticsCounted);
    }

    void unattendedRunEndsTheProgram()
    {
        g_bAutoRun = true;
        RecordingHost host;
        QCOMPARE(run(options(), host), RunOutcome::Completed);
        g_bAutoRun = false;
        QCOMPARE(host.exitCode, 0);
        QVERIFY(!host.statisticsRecorded);
    }

    // Each thing the run was asked for and did not take is named in the error log, has its
    // own news line, and makes the run one that completed with problems.
    void leftOutItemsAreNamed_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("newsLine");
        QTest::newRow("missing file row") << QStringLiteral("missing file") << QString();
        QTest::newRow("missing folder row") << QStringLiteral("missing folder") << QString();
        QTest::newRow("vanished while the run ran") << QStringLiteral("vanished") << QStringLiteral("File vanished - skipped backup");
        QTest::newRow("vanished, new files only") << QStringLiteral("vanished new only") << QStringLiteral("File vanished - skipped backup");
        QTest::newRow("name not valid UTF-8") << QStringLiteral("bad name") << QString();
        QTest::newRow("too large, not split") << QStringLiteral("too large") << QStringLiteral("to large - file was skipped");
    }

    void leftOutItemsAreNamed()
    {
        QFETCH(QString, kind);
        QFETCH(QString, newsLine);
        RunOptions o = options();
        RecordingHost host;
        QString named;
        if (kind == QStringLiteral("missing file")) {
            named = m_src + QStringLiteral("/gone.txt");
            o.sources.append({named, true});
        } else if (kind == QStringLiteral("missing folder")) {
            named = m_src + QStringLiteral("/nowhere/*.*");
            o.sources.append({named, true});
        } else if (kind.startsWith(QStringLiteral("vanished"))) {
            if (kind.endsWith(QStringLiteral("new only")))
                o.selection = SelectionMode::NewOnly;
            named = m_src + QStringLiteral("/sub/c.doc");
            host.onFileSeen = [named](const QString& path) {
                if (path == named)
                    QFile::remove(path);
            };
        } else if (kind == QStringLiteral("bad name")) {
            const QByteArray raw = QFile::encodeName(m_src) + "/caf\xe9.txt";
            const int fd = ::open(raw.constData(), O_CREAT | O_WRONLY, 0600);
            QVERIFY(fd >= 0);
            ::close(fd);
            named = m_src + QStringLiteral("/caf\\xE9.txt");
        } else {
            named = m_src + QStringLiteral("/sub/c.doc"); // 5000 bytes
            o.maxZipSize = QStringLiteral("0.001");
        }
        QCOMPARE(run(o, host), RunOutcome::CompletedWithProblems);
        QCOMPARE(zipEntries(archive(1)).first(), entryOf(m_src + QStringLiteral("/a.txt")));
        const QString log = QString::fromUtf8(TestSupport::readFile(ErrorLogPath()));
        QVERIFY2(log.contains(QStringLiteral("left out of the backup: ") + named), qPrintable(log));
        const QString news = host.newsLog.join(QLatin1Char('\n'));
        QVERIFY(!newsLine.isEmpty() || !news.contains(QStringLiteral("File locked")));
        QVERIFY2(news.contains(newsLine), qPrintable(news));
        QCOMPARE(host.status.left(LangText(340).size()), LangText(340));
        QVERIFY(host.statisticsCounted);

        g_bAutoRun = true;
        RecordingHost unattended;
        unattended.onFileSeen = host.onFileSeen;
        if (kind.startsWith(QStringLiteral("vanished")))
            TestSupport::writeFile(named, "back again");
        (void)run(o, unattended);
        g_bAutoRun = false;
        QCOMPARE(unattended.exitCode, 3);
    }

    void copyRunLeavesOutWhatIsGoneOrBadlyNamed()
    {
        RunOptions o = options();
        o.mode = BackupMode::FileCopy;
        o.inclSubDirStruct = false;
        const QString gone = m_src + QStringLiteral("/sub/c.doc");
        const QByteArray raw = QFile::encodeName(m_src) + "/caf\xe9.txt";
        const int fd = ::open(raw.constData(), O_CREAT | O_WRONLY, 0600);
        QVERIFY(fd >= 0);
        ::close(fd);
        RecordingHost host;
        host.onFileSeen = [gone](const QString& path) {
            if (path == gone)
                QFile::remove(path);
        };
        QCOMPARE(run(o, host), RunOutcome::CompletedWithProblems);
        QCOMPARE(TestSupport::readTree(m_dest).keys(), QStringList{QStringLiteral("a.txt")});
        const QString log = QString::fromUtf8(TestSupport::readFile(ErrorLogPath()));
        QVERIFY(log.contains(QStringLiteral("left out of the backup: ") + gone));
        QVERIFY(log.contains(QStringLiteral("left out of the backup: ") + m_src + QStringLiteral("/caf\\xE9.txt")));
        QVERIFY(host.newsLog.join(QLatin1Char('\n')).contains(QStringLiteral("File vanished - skipped backup")));
    }

    void aStoreThatCannotBeUsedTakesEveryFile_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("damaged"); // else a folder stands in its place
        QTest::addColumn<int>("outcome");
        const int problems = int(RunOutcome::CompletedWithProblems);
        QTest::newRow("zip, damaged")
            << int(BackupMode::ZipArchive) << true << int(RunOutcome::Completed);
        QTest::newRow("zip, a folder") << int(BackupMode::ZipArchive) << false << problems;
        QTest::newRow("copy, damaged")
            << int(BackupMode::FileCopy) << true << int(RunOutcome::Completed);
        QTest::newRow("copy, a folder") << int(BackupMode::FileCopy) << false << problems;
    }

    // A run of new files only whose attribute store cannot be read takes every file as changed
    // and names the store once; a damaged store is moved aside and its new one holds the run's
    // clears, while clears that cannot be written leave the run completed with problems.
    void aStoreThatCannotBeUsedTakesEveryFile()
    {
        QFETCH(int, mode);
        QFETCH(bool, damaged);
        QFETCH(int, outcome);
        ArchiveStore::reset();
        QFile::remove(ArchiveStore::databaseFile());
        RunOptions o = options();
        o.mode = BackupMode(mode);
        o.resetArchiveBit = true;
        const auto runWithStore = [&o]() -> RunOutcome {
            RecordingHost host;
            host.realAttributes = true;
            const FileAttributes::RunSnapshot attributes;
            return run(o, host);
        };
        QCOMPARE(runWithStore(), RunOutcome::Completed); // every mark cleared
        const QString db = ArchiveStore::databaseFile();
        if (damaged) {
            QFile file(db);
            QVERIFY(file.open(QIODevice::ReadWrite));
            file.write(QByteArray(100, 'x'));
        } else {
            QVERIFY(QFile::remove(db));
            QVERIFY(QDir().mkpath(db));
        }
        QDir(m_dest).removeRecursively();
        QDir().mkpath(m_dest);
        QFile::remove(ErrorLogPath());
        o.selection = SelectionMode::NewOnly;
        QCOMPARE(int(runWithStore()), outcome);
        const QStringList taken = {m_src + QStringLiteral("/a.txt"),
                                   m_src + QStringLiteral("/sub/c.doc")};
        if (o.mode == BackupMode::ZipArchive)
            QCOMPARE(zipEntries(archive(1)), QStringList({entryOf(taken[0]), entryOf(taken[1])}));
        else
            QCOMPARE(TestSupport::readTree(m_dest).keys(),
                     QStringList({entryOf(taken[0]), entryOf(taken[1])}));
        const QStringList named = errorEntries().filter(db);
        QVERIFY2(named.size() == 1, qPrintable(errorEntries().join(QLatin1Char('\n'))));
        QCOMPARE(named.first().contains(QStringLiteral("moved aside")), damaged);
        QCOMPARE(QFileInfo(db).isDir(), !damaged);
        ArchiveStore::reset();
        if (damaged) // the new store holds the run's clears: the next run takes nothing
            QCOMPARE(runWithStore(), RunOutcome::Completed);
        QDir(db).removeRecursively();
        QFile::remove(db);
    }

    void aFileThatChangesWhileReadIsReadAgain_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("changes"); // how many reads of the file see it change
        const QList<std::pair<const char*, BackupMode>> modes = {{"zip", BackupMode::ZipArchive},
                                                                 {"copy", BackupMode::FileCopy},
                                                                 {"sync", BackupMode::FileSync}};
        for (const auto& [name, mode] : modes)
            for (const char* kind : {"cut", "grown"})
                for (const int changes : {1, 2})
                    QTest::addRow("%s, %s, %s", name, kind,
                                  changes == 1 ? "once" : "again when read again")
                        << int(mode) << QString::fromLatin1(kind) << changes;
    }

    // A file that changes while it is read is read once more: as it is then, when it holds still,
    // and the run completed; else as the second read gave it, named in the error log, kept marked
    // for the next backup, and the run completed with problems. The archive holds it once, whole.
    void aFileThatChangesWhileReadIsReadAgain()
    {
        QFETCH(int, mode);
        QFETCH(QString, kind);
        QFETCH(int, changes);
        const QString folder = m_src + QStringLiteral("/changing");
        const QString big = folder + QStringLiteral("/big.bin");
        TestSupport::writeFile(big, noise(3 * 262144 + 100, 1));
        RunOptions o = options();
        o.mode = BackupMode(mode);
        o.resetArchiveBit = true;
        o.sources = {{m_src + QStringLiteral("/*.*"), true},
                     {folder + QStringLiteral("/*.*"), true}};
        o.sourceSync = folder;
        o.destinySync = m_dest + QStringLiteral("/synced");
        // Once in each read that sees it change, after its first piece.
        int changed = 0;
        bool begun = false;
        ReadCheck::setWatch([&](const QString& path, qint64 bytesRead) {
            if (path != big)
                return;
            if (bytesRead == 0)
                begun = true;
            else if (std::exchange(begun, false) && changed < changes)
                changeWhileRead(big, kind, ++changed, 5000);
        });
        QFile::remove(ErrorLogPath());
        RecordingHost host;
        const RunOutcome outcome = run(o, host);
        ReadCheck::setWatch({});
        QCOMPARE(changed, changes);
        QCOMPARE(outcome, changes == 1 ? RunOutcome::Completed : RunOutcome::CompletedWithProblems);
        const QStringList named = errorEntries().filter(
            QStringLiteral("changed while it was read"));
        QCOMPARE(named.size(), changes == 1 ? 0 : 1);
        if (changes > 1)
            QVERIFY2(named.first().contains(big), qPrintable(named.first()));
        QByteArray stored;
        if (o.mode == BackupMode::ZipArchive) {
            expectToolsAccept(archive(1));
            QCOMPARE(zipEntries(archive(1)).filter(QStringLiteral("big.bin")).size(), 1);
            QCOMPARE(TestSupport::runTool(QStringLiteral("unzip"),
                                          {QStringLiteral("-qq"), archive(1), QStringLiteral("-d"),
                                           m_temp + QStringLiteral("/out")}),
                     0);
            stored = TestSupport::readFile(m_temp + QStringLiteral("/out") + big);
        } else {
            stored = TestSupport::readFile(o.mode == BackupMode::FileCopy
                                               ? m_dest + big
                                               : o.destinySync + QStringLiteral("/big.bin"));
        }
        // Read again as it held still, it is stored as it is.
        if (changes == 1)
            QCOMPARE(stored, TestSupport::readFile(big));
        else
            QVERIFY(!stored.isEmpty());
        if (o.mode != BackupMode::FileSync)
            QCOMPARE(host.cleared.contains(big), changes == 1);
    }

    // A file split into pieces that changes while it is cut cannot be read again without being in
    // the archive twice: its pieces stay as they were read, it is named, and it stays marked.
    void aSplitFileThatChangesWhileReadIsNamedAndStaysMarked()
    {
        const QString big = m_src + QStringLiteral("/sub/image.bin");
        const RunOptions o = splitRunOf(big);
        // While its first piece is cut (a read ahead of the whole file is over at once).
        bool grown = false;
        ReadCheck::setWatch([&](const QString& path, qint64 bytesRead) {
            if (path == big && bytesRead > 0 && bytesRead < 130000 && !std::exchange(grown, true))
                changeWhileRead(big, QStringLiteral("grown"), 1, 7000);
        });
        QFile::remove(ErrorLogPath());
        RecordingHost host;
        const RunOutcome outcome = run(o, host);
        ReadCheck::setWatch({});
        QVERIFY(grown);
        QCOMPARE(outcome, RunOutcome::CompletedWithProblems);
        const QStringList named = errorEntries().filter(
            QStringLiteral("changed while it was read"));
        QVERIFY2(named.size() == 1 && named.first().contains(big),
                 qPrintable(errorEntries().join(QLatin1Char('\n'))));
        QVERIFY(!host.cleared.contains(big));
        QVERIFY(host.cleared.contains(m_src + QStringLiteral("/a.txt")));
        QStringList entries;
        for (int part = 1; QFile::exists(archive(part)); ++part) {
            expectToolsAccept(archive(part));
            QVERIFY(QFileInfo(archive(part)).size() <= 52428);
            entries += zipEntries(archive(part));
        }
        QVERIFY(!entries.filter(QStringLiteral("/image.bin.sh")).isEmpty());
    }

    // A file that grows while it is read is read again, and goes to the next part when the grown
    // file no longer fits the one it was read for: every part keeps to the maximum.
    void aFileThatGrowsWhileReadKeepsThePartWithinTheMaximum()
    {
        const QString folder = m_src + QStringLiteral("/growing");
        TestSupport::writeFile(folder + QStringLiteral("/a-first.bin"), noise(150000, 3));
        const QString big = folder + QStringLiteral("/big.bin");
        TestSupport::writeFile(big, noise(300000, 4));
        RunOptions o = options();
        o.sources = {{folder + QStringLiteral("/*.*"), true}};
        o.maxZipSize = QStringLiteral("0.5"); // 524288 bytes
        bool grown = false;
        ReadCheck::setWatch([&](const QString& path, qint64) {
            if (path == big && !std::exchange(grown, true))
                changeWhileRead(big, QStringLiteral("grown"), 1, 100000);
        });
        RecordingHost host;
        const RunOutcome outcome = run(o, host);
        ReadCheck::setWatch({});
        QVERIFY(grown);
        QCOMPARE(outcome, RunOutcome::Completed);
        QStringList entries;
        for (int part = 1; QFile::exists(archive(part)); ++part) {
            expectToolsAccept(archive(part));
            QVERIFY2(QFileInfo(archive(part)).size() <= 524288,
                     qPrintable(QString::number(QFileInfo(archive(part)).size())));
            entries += zipEntries(archive(part));
        }
        QCOMPARE(entries.filter(QStringLiteral("big.bin")).size(), 1);
        QVERIFY(QFile::exists(archive(2)));
    }

    void aFileThatKeepsGrowingIsReadToItsSizeAtOpening_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("split");
        QTest::newRow("zip") << int(BackupMode::ZipArchive) << false;
        QTest::newRow("zip, split") << int(BackupMode::ZipArchive) << true;
        QTest::newRow("copy") << int(BackupMode::FileCopy) << false;
        QTest::newRow("sync") << int(BackupMode::FileSync) << false;
    }

    // A file that grows under every read (a recording, a download, a disc image being written)
    // is read to the size it had when it was opened, and once more as it is then: the run ends,
    // what it stored is the file as it was at the last opening, nothing past it, and the file is
    // named and stays marked. Read to its end, the file would be followed as long as it grows.
    void aFileThatKeepsGrowingIsReadToItsSizeAtOpening()
    {
        QFETCH(int, mode);
        QFETCH(bool, split);
        const QString folder = m_src + QStringLiteral("/growing");
        const QString big = folder + QStringLiteral("/big.bin");
        TestSupport::writeFile(big, noise(300000, 9));
        RunOptions o = options();
        o.mode = BackupMode(mode);
        o.resetArchiveBit = true;
        o.sources = {{m_src + QStringLiteral("/*.*"), true}, {folder + QStringLiteral("/*.*"), true}};
        o.sourceSync = folder;
        o.destinySync = m_dest + QStringLiteral("/synced");
        if (split) {
            o.maxZipSize = QStringLiteral("0.05");
            o.split = true;
        }
        QFile::remove(ErrorLogPath());
        RecordingHost host;
        Grower grower(big, 8 * 1024 * 1024);
        const RunOutcome outcome = run(o, host);
        grower.stop();
        QCOMPARE(outcome, RunOutcome::CompletedWithProblems);
        const QStringList named = errorEntries().filter(QStringLiteral("changed while it was read"));
        QVERIFY2(named.size() == 1 && named.first().contains(big),
                 qPrintable(errorEntries().join(QLatin1Char('\n'))));
        if (o.mode != BackupMode::FileSync)
            QVERIFY(!host.cleared.contains(big));
        const QByteArray stored = storedOf(o, big, split);
        QVERIFY(!grower.opened().isEmpty());
        QCOMPARE(stored.size(), grower.opened().last());
        QVERIFY(stored == TestSupport::readFile(big).left(stored.size()));
    }

    // Nothing new to take is no failure, even with a row missing: that row is the problem.
    void incrementalRunWithNothingNewAndAMissingRow()
    {
        RunOptions o = options();
        o.resetArchiveBit = true;
        RecordingHost host;
        QCOMPARE(run(o, host), RunOutcome::Completed);
        o.selection = SelectionMode::NewOnly;
        o.sources.append({m_src + QStringLiteral("/gone.txt"), true});
        RecordingHost again;
        again.cleared = host.cleared;
        QCOMPARE(run(o, again), RunOutcome::CompletedWithProblems);
        QVERIFY(!QFile::exists(archive(2)));
    }

    void alreadyInTheArchiveIsNotCalledLocked()
    {
        RunOptions o = options();
        o.appendArchive = true;
        o.overwriteFile = false;
        RecordingHost host;
        QCOMPARE(run(o, host), RunOutcome::Completed);
        RecordingHost again;
        QCOMPARE(run(o, again), RunOutcome::Completed);
        const QString news = again.newsLog.join(QLatin1Char('\n'));
        QVERIFY2(news.contains(QStringLiteral("Already in the archive - not overwritten")), qPrintable(news));
        QVERIFY(!news.contains(QStringLiteral("File locked")));
    }

    void runThatTakesNothingItWasAskedForFails_data()
    {
        QTest::addColumn<bool>("selected");
        QTest::addColumn<QString>("row");
        QTest::newRow("no row selected") << false << QStringLiteral("/*.*");
        QTest::newRow("every source missing") << true << QStringLiteral("/missing/*.*");
    }

    void runThatTakesNothingItWasAskedForFails()
    {
        QFETCH(bool, selected);
        QFETCH(QString, row);
        RunOptions o = options();
        o.sources = {{m_src + row, selected}};
        g_bAutoRun = true;
        RecordingHost host;
        QCOMPARE(run(o, host), RunOutcome::Failed);
        g_bAutoRun = false;
        QCOMPARE(host.exitCode, 1);
        QVERIFY(TestSupport::readTree(m_dest).isEmpty());
    }

    // A number box the run reads that holds no usable number stops the run before anything
    // is touched: earlier archives stay, nothing is written.
    void unusableNumberBoxesRefuseTheRun_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("name");
        QTest::newRow("days to keep, letters") << QStringLiteral("days") << QStringLiteral("thirty") << 344;
        QTest::newRow("days to keep, empty") << QStringLiteral("days") << QString() << 344;
        QTest::newRow("days to keep, negative") << QStringLiteral("days") << QStringLiteral("-3") << 344;
        QTest::newRow("file limit") << QStringLiteral("files") << QStringLiteral("many") << 343;
        QTest::newRow("young-file days") << QStringLiteral("young") << QStringLiteral("7d") << 345;
        QTest::newRow("maximum size") << QStringLiteral("size") << QStringLiteral("big") << 342;
        QTest::newRow("maximum size, zero") << QStringLiteral("size") << QStringLiteral("0") << 342;
        QTest::newRow("spare space") << QStringLiteral("spare") << QStringLiteral("-1") << 346;
        QTest::newRow("wait after") << QStringLiteral("wait") << QStringLiteral("soon") << 348;
    }

    void unusableNumberBoxesRefuseTheRun()
    {
        QFETCH(QString, box);
        QFETCH(QString, value);
        QFETCH(int, name);
        const QString earlier = archive(1);
        TestSupport::writeFile(earlier, "an earlier archive");
        QFile f(earlier);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(QDateTime::currentDateTime().addDays(-400), QFileDevice::FileModificationTime));
        f.close();
        const QString working = m_temp + QStringLiteral("/Standard_BackUp_d20200101__1.zip");
        TestSupport::writeFile(working, "kept");
        RunOptions o = options();
        o.deleteArchive = true;
        o.limitFiles = true;
        o.filters.chkExclYoungDayFiles = true;
        o.filters.txtExclYoungDay = QStringLiteral("0");
        o.after = {true, QStringLiteral("/bin/true"), QString(), WaitMode::WaitSeconds, QStringLiteral("0")};
        QString* field = box == QStringLiteral("days") ? &o.deleteArchiveDays
                         : box == QStringLiteral("files") ? &o.maxFiles
                         : box == QStringLiteral("young") ? &o.filters.txtExclYoungDay
                         : box == QStringLiteral("size") ? &o.maxZipSize
                         : box == QStringLiteral("spare") ? &o.spareSpace
                                                            : &o.after.waitSeconds;
        *field = value;
        RecordingHost host;
        QCOMPARE(run(o, host), RunOutcome::Abandoned);
        QCOMPARE(TestSupport::readTree(m_dest).keys(), QStringList{sParseFile(earlier)});
        QVERIFY(QFile::exists(working));
        QVERIFY(host.programs.isEmpty());
        QCOMPARE(MessageBoxSeam::shown().size(), 1);
        QVERIFY(MessageBoxSeam::shown().first().text.contains(LangText(name)));
    }

    void readNumberBox_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("value");
        QTest::newRow("whole") << QStringLiteral("30") << true << 30.0;
        QTest::newRow("blanks and fraction") << QStringLiteral(" 2.5 ") << true << 2.5;
        QTest::newRow("zero") << QStringLiteral("0") << true << 0.0;
        QTest::newRow("empty") << QString() << false << 0.0;
        QTest::newRow("negative") << QStringLiteral("-1") << false << 0.0;
        QTest::newRow("trailing letters") << QStringLiteral("12 seconds") << false << 0.0;
        QTest::newRow("decimal comma") << QStringLiteral("1,5") << false << 0.0;
        QTest::newRow("infinite") << QStringLiteral("inf") << false << 0.0;
    }

    void readNumberBox()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(double, value);
        double read = 0;
        QCOMPARE(ReadNumberBox(text, &read), ok);
        if (ok)
            QCOMPARE(read, value);
    }

    void leadingWholeNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        QTest::newRow("half to even down") << QStringLiteral("2.5") << 2;
        QTest::newRow("half to even up") << QStringLiteral("3.5") << 4;
        QTest::newRow("leading number") << QStringLiteral("12 seconds") << 12;
        QTest::newRow("none") << QStringLiteral("abc") << 0;
        QTest::newRow("blanks") << QStringLiteral(" 1 5") << 15;
    }

    void leadingWholeNumber()
    {
        QFETCH(QString, text);
        QFETCH(int, value);
        QCOMPARE(LeadingWholeNumber(text), value);
    }

    // ---- the FTP server as a destination -------------------------------------------------

private:
    RunOptions ftpOptions(int port, const QString& user) const
    {
        RunOptions o = options();
        o.media = false;
        o.ftp = true;
        o.pathBackUp.clear();
        o.ftpSettings = {QStringLiteral("127.0.0.1"), QString::number(port), user, QStringLiteral("pw"),
                         QStringLiteral("backups/quillaro"), 0, {}};
        return o;
    }
    static QString serverName(int part, bool encrypted)
    {
        return ArchiveFileName(QStringLiteral("Standard"), ArchivePeriod::Daily, Clock::today(), part, encrypted);
    }

private slots:

    // Every part and its log reach the server; encrypted parts decrypt to archives the tools accept.
    void ftpOnlyRunUploadsEachPartAndItsLog_data()
    {
        QTest::addColumn<bool>("encrypt");
        QTest::newRow("plain") << false;
        QTest::newRow("encrypted") << true;
    }
    void ftpOnlyRunUploadsEachPartAndItsLog()
    {
        QFETCH(bool, encrypt);
        const QString root = TestSupport::freshFolder(QStringLiteral("server"));
        FtpTestServer server;
        QVERIFY(server.start(root));
        RecordingHost host;
        RunOptions o = ftpOptions(server.port(), QStringLiteral("u"));
        o.limitFiles = true;
        o.maxFiles = QStringLiteral("1");
        o.encrypt = encrypt;
        o.password = QStringLiteral("secret");
        o.resetArchiveBit = true;
        QCOMPARE(run(o, host), RunOutcome::Completed);
        const QString folder = root + QStringLiteral("/backups/quillaro/");
        QStringList expected;
        for (int part : {1, 2})
            expected << serverName(part, encrypt) << serverName(part, encrypt) + QStringLiteral(".log");
        expected.sort();
        QCOMPARE(QDir(folder).entryList(QDir::Files), expected);
        for (int part : {1, 2}) {
            QString zip = folder + serverName(part, encrypt);
            if (encrypt) {
                clsBlowfish cipher;
                const QString plain = m_temp + QStringLiteral("/check.zip");
                QVERIFY(cipher.DecryptFile(zip, plain, true, ArchiveKey(o.password)));
                zip = plain;
            }
            expectToolsAccept(zip);
        }
        QVERIFY(QDir(m_temp).entryList(QDir::Files).filter(QStringLiteral("_BackUp_")).isEmpty());
        QCOMPARE(host.cleared.size(), 2);
    }

    // Appending fetches the server's last part and sends it back extended, under its own name.
    void ftpAppendingExtendsTheServersPart()
    {
        const QString root = TestSupport::freshFolder(QStringLiteral("server"));
        FtpTestServer server;
        QVERIFY(server.start(root));
        RecordingHost host;
        RunOptions o = ftpOptions(server.port(), QStringLiteral("u"));
        QCOMPARE(run(o, host), RunOutcome::Completed);
        TestSupport::writeFile(m_src + QStringLiteral("/new.txt"), "new");
        o.appendArchive = true;
        QCOMPARE(run(o, host), RunOutcome::Completed);
        const QString folder = root + QStringLiteral("/backups/quillaro/");
        QCOMPARE(QDir(folder).entryList({QStringLiteral("*.zip")}, QDir::Files), QStringList{serverName(1, false)});
        expectToolsAccept(folder + serverName(1, false));
        QVERIFY(zipEntries(folder + serverName(1, false)).contains(entryOf(m_src + QStringLiteral("/new.txt"))));
        QVERIFY(zipEntries(folder + serverName(1, false)).contains(entryOf(m_src + QStringLiteral("/a.txt"))));
    }

    // A part the run cannot fetch is never replaced: the run starts the next part.
    void ftpAppendingWhoseFetchFailsStartsANewPart()
    {
        const QString root = TestSupport::freshFolder(QStringLiteral("server"));
        const QString folder = root + QStringLiteral("/backups/quillaro/");
        TestSupport::writeFile(folder + serverName(1, false), "the server's part");
        FtpTestServer server;
        QVERIFY(server.start(root));
        RecordingHost host;
        RunOptions o = ftpOptions(server.port(), QStringLiteral("noread"));
        o.appendArchive = true;
        QCOMPARE(run(o, host), RunOutcome::Completed);
        QCOMPARE(TestSupport::readFile(folder + serverName(1, false)), QByteArray("the server's part"));
        expectToolsAccept(folder + serverName(2, false));
    }

    // An upload that fails fails the run, keeps the archive in the temp folder and clears no
    // archive attribute; an unreachable server fails the run before any archive is made.
    void ftpFailureFailsTheRun_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("archiveMade");
        QTest::newRow("read-only user") << QStringLiteral("ro") << true;
        QTest::newRow("server dies during the upload") << QStringLiteral("die") << true;
        QTest::newRow("wrong password") << QStringLiteral("nobody") << false;
    }
    void ftpFailureFailsTheRun()
    {
        QFETCH(QString, user);
        QFETCH(bool, archiveMade);
        const QString root = TestSupport::freshFolder(QStringLiteral("server"));
        QDir().mkpath(root + QStringLiteral("/backups/quillaro"));
        FtpTestServer server;
        QVERIFY(server.start(root));
        RecordingHost host;
        RunOptions o = ftpOptions(server.port(), user);
        o.resetArchiveBit = true;
        g_bAutoRun = true;
        QCOMPARE(run(o, host), RunOutcome::Failed);
        QCOMPARE(host.exitCode, 1);
        QVERIFY(host.cleared.isEmpty());
        QCOMPARE(QFileInfo::exists(m_temp + QLatin1Char('/') + serverName(1, false)), archiveMade);
        if (archiveMade)
            expectToolsAccept(m_temp + QLatin1Char('/') + serverName(1, false));
        QVERIFY(!QFileInfo::exists(root + QStringLiteral("/backups/quillaro/") + serverName(1, false)));
        const QString log = QString::fromUtf8(TestSupport::readFile(ErrorLogPath()));
        QVERIFY(log.contains(archiveMade ? QStringLiteral("Zip_Copy error_ftp") : QStringLiteral("FTP_ini of Modul QEV_InetFTP")));
    }

    // With the destination folder beside the server the archive is delivered there, and the
    // error log says so rather than send the user to an empty temp folder.
    void ftpFailureBesideTheFolderDeliversToTheFolder()
    {
        const QString root = TestSupport::freshFolder(QStringLiteral("server"));
        QDir().mkpath(root + QStringLiteral("/backups/quillaro"));
        FtpTestServer server;
        QVERIFY(server.start(root));
        RecordingHost host;
        QFile::remove(ErrorLogPath());
        RunOptions o = ftpOptions(server.port(), QStringLiteral("ro"));
        o.media = true;
        o.pathBackUp = m_dest;
        QCOMPARE(run(o, host), RunOutcome::CompletedWithProblems);
        expectToolsAccept(archive(1));
        QVERIFY(!QFileInfo::exists(m_temp + QLatin1Char('/') + serverName(1, false)));
        const QString log = QString::fromUtf8(TestSupport::readFile(ErrorLogPath()));
        QVERIFY2(log.contains(QStringLiteral("the archive was not uploaded and goes to the destination folder alone")), qPrintable(log));
        QVERIFY2(!log.contains(QStringLiteral("stays in the temp folder")), qPrintable(log));
    }
};

QTEST_GUILESS_MAIN(tst_BackupRun)
#include "tst_BackupRun.moc"

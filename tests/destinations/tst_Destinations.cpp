#include <cstdio>

#include <QSet>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include "Clock.h"
#include "DiscImage.h"
#include "FtpTestServer.h"
#include "Paths.h"
#include "ProfileFile.h"
#include "QEV_ErrorLog.h"
#include "QEV_GetSystemInfos.h"
#include "SettingsStore.h"
#include "SmtpSink.h"
#include "SystemInfo.h"
#include "TestSupport.h"

namespace {

const QString kAddress = QStringLiteral("me@example.test");

QString userScope()
{
    return QStringLiteral("QEV\\Quillaro\\") + UserFromLogon(SystemInfo::logonName());
}

void store(const QString& scope, const QString& key, const QString& value)
{
    SettingsStore::saveValue(scope, QStringLiteral("Settings"), key, value);
}

QString errorLog()
{
    return QString::fromUtf8(TestSupport::readFile(ErrorLogPath()));
}

QString stem(const QString& profile)
{
    return profile + QStringLiteral("_BackUp_d")
           + Clock::today().toString(QStringLiteral("yyyyMMdd"));
}

QString judged(const QByteArray& archive)
{
    const QString path = TestSupport::freshFolder(QStringLiteral("judged"))
                         + QStringLiteral("/a.zip");
    TestSupport::writeFile(path, archive);
    return path;
}

bool unzipAccepts(const QByteArray& archive)
{
    return TestSupport::runTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), judged(archive)})
           == 0;
}

// What unzip tells of each entry: size, date, CRC and name.
QSet<QString> entries(const QByteArray& archive)
{
    QString listing;
    if (TestSupport::runTool(QStringLiteral("unzip"), {QStringLiteral("-v"), judged(archive)},
                             &listing)
        != 0)
        return {};
    QSet<QString> lines;
    for (const QString& line : listing.split(QLatin1Char('\n'))) {
        if (line.contains(QStringLiteral("data.bin")))
            lines.insert(line.simplified());
    }
    return lines;
}

// A command line that runs the program, or the shell command before it and then the program,
// in a mount namespace of its own.
QStringList inOwnMounts(const QString& mounts, const QStringList& program)
{
    return QStringList{QStringLiteral("--user"),  QStringLiteral("--map-root-user"),
                       QStringLiteral("--mount"), QStringLiteral("sh"),
                       QStringLiteral("-c"),      mounts + QStringLiteral(" && exec \"$@\""),
                       QStringLiteral("sh")}
           + program;
}

} // namespace

// The shared suite of the destinations: each data row is one destination (a folder, a disc
// image, the FTP server, the mail) with its real loopback peer, and every case runs the built
// program as cron runs it and judges what arrived with tools nobody here wrote.
class tst_Destinations : public QObject
{
    Q_OBJECT

    // The destination of a row and its peer, ready for profiles that back up to it.
    struct Peer
    {
        QString kind;
        QString folder; // the destination folder, the server's root, the sink's folder
        QString image;
        std::unique_ptr<FtpTestServer> ftp;
        std::unique_ptr<TestSupport::SmtpSink> sink;
    };

    static std::unique_ptr<Peer> startPeer(const QString& kind, const QStringList& flags = {})
    {
        auto peer = std::make_unique<Peer>();
        peer->kind = kind;
        peer->folder = TestSupport::freshFolder(kind);
        store(userScope(), QStringLiteral("txtSMTPserver"), QStringLiteral("127.0.0.1"));
        store(userScope(), QStringLiteral("txtSMTPeMail"), kAddress);
        if (kind == QStringLiteral("disc")) {
            peer->image = TestSupport::freshFolder(QStringLiteral("drive"))
                          + QStringLiteral("/disc.iso");
            SettingsStore::saveValue(userScope(), QStringLiteral("CD Writer"),
                                     QStringLiteral("Drives"),
                                     QStringLiteral("stdio:") + peer->image);
        } else if (kind == QStringLiteral("ftp")) {
            peer->ftp = std::make_unique<FtpTestServer>();
            if (!peer->ftp->start(peer->folder, flags))
                return {};
            store(userScope(), QStringLiteral("txtFTPserver"), QStringLiteral("127.0.0.1"));
            store(userScope(), QStringLiteral("txtFTPport"), QString::number(peer->ftp->port()));
            store(userScope(), QStringLiteral("txtFTPuser"), QStringLiteral("u"));
            store(userScope(), QStringLiteral("txtFTPpassword"), QStringLiteral("pw"));
        } else if (kind == QStringLiteral("mail")) {
            peer->sink = std::make_unique<TestSupport::SmtpSink>(peer->folder, flags);
            if (!peer->sink->ready())
                return {};
            store(userScope(), QStringLiteral("txtSMTPport"), QString::number(peer->sink->port()));
        }
        return SettingsStore::flush() ? std::move(peer) : nullptr;
    }

    // A profile that backs up one file of that many random bytes, as one part, to the peer; a
    // mail goes beside a folder, which it only tells of.
    static void makeProfile(const Peer& peer, const QString& profile, int bytes,
                            const QString& folder = {},
                            const QMap<QString, QString>& overrides = {})
    {
        const QString src = TestSupport::freshFolder(profile);
        TestSupport::writeFile(src + QStringLiteral("/data.bin"),
                               TestSupport::noise(bytes, quint32(bytes)));
        QString error;
        QVERIFY(ProfileFile::write(ProfileFile::path(profile),
                                   {{src + QStringLiteral("/*.*"), true}}, &error));
        const QString scope = userScope() + QLatin1Char('\\') + profile;
        const bool server = peer.kind == QStringLiteral("ftp");
        const QString destination = !folder.isEmpty() ? folder
                                    : peer.kind == QStringLiteral("folder")
                                        ? peer.folder
                                        : TestSupport::freshFolder(QStringLiteral("dest"));
        QMap<QString, QString> values{
            {QStringLiteral("txtPathTemp"), Paths::tempFolder()},
            {QStringLiteral("chkWriteLog"), QStringLiteral("1")},
            {QStringLiteral("chkAppendArchive"), QStringLiteral("0")},
            {QStringLiteral("optNewOnly"), QStringLiteral("0")},
            {QStringLiteral("optComplete"), QStringLiteral("-1")},
            {QStringLiteral("chkMaxFiles"), QStringLiteral("0")},
            {QStringLiteral("chkEncrypt"), QStringLiteral("0")},
            {QStringLiteral("txtExclusions"), QString()},
            {QStringLiteral("txtDirExclusions"), QString()},
            {QStringLiteral("chkMedia"), server ? QStringLiteral("0") : QStringLiteral("1")},
            {QStringLiteral("txtPathBackUp"), server ? QString() : destination},
            {QStringLiteral("chkUseCDRecorder"),
             peer.kind == QStringLiteral("disc") ? QStringLiteral("1") : QStringLiteral("0")},
            {QStringLiteral("chkFTP"), server ? QStringLiteral("1") : QStringLiteral("0")},
            {QStringLiteral("txtFTPdir"), QStringLiteral("night")},
            {QStringLiteral("chkSendEmail"),
             peer.kind == QStringLiteral("mail") ? QStringLiteral("1") : QStringLiteral("0")}};
        values.insert(overrides);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            store(scope, it.key(), it.value());
        QVERIFY(SettingsStore::flush());
    }

    // What the peer holds of the profile's, name -> bytes.
    static TestSupport::Tree held(const Peer& peer, const QString& profile)
    {
        TestSupport::Tree all;
        if (peer.kind == QStringLiteral("disc")) {
            all = DiscImage::files(peer.image);
        } else if (peer.kind == QStringLiteral("mail")) {
            for (int n = 1; n <= peer.sink->messageCount(); ++n) {
                const QString decoded = TestSupport::freshFolder(QStringLiteral("decoded"));
                for (const QString& name :
                     TestSupport::decodeAttachments(peer.sink->message(n), decoded))
                    all.insert(name, TestSupport::readFile(decoded + QLatin1Char('/') + name));
            }
        } else {
            all = TestSupport::readTree(peer.kind == QStringLiteral("ftp")
                                            ? peer.folder + QStringLiteral("/night")
                                            : peer.folder);
        }
        TestSupport::Tree found;
        for (auto it = all.cbegin(); it != all.cend(); ++it) {
            if (it.key().startsWith(stem(profile)))
                found.insert(it.key(), it.value());
        }
        return found;
    }

    // The archives of the profile that arrived, name -> bytes.
    static TestSupport::Tree arrived(const Peer& peer, const QString& profile)
    {
        TestSupport::Tree found;
        const TestSupport::Tree all = held(peer, profile);
        for (auto it = all.cbegin(); it != all.cend(); ++it) {
            if (it.key().endsWith(QStringLiteral(".zip")))
                found.insert(it.key(), it.value());
        }
        return found;
    }

    // What the peer holds of the profile's that is neither a whole archive nor a log.
    static QStringList halfDelivered(const Peer& peer, const QString& profile)
    {
        QStringList half;
        const TestSupport::Tree all = held(peer, profile);
        for (auto it = all.cbegin(); it != all.cend(); ++it) {
            if (it.key().endsWith(QLatin1Char('/'))) // a folder holds nothing delivered
                continue;
            const bool archive = it.key().endsWith(QStringLiteral(".zip"));
            if ((archive && !unzipAccepts(it.value()))
                || (!archive && !it.key().endsWith(QStringLiteral(".zip.log"))))
                half.append(it.key());
        }
        return half;
    }

    // Starts the program as a scheduled task would, perhaps in its own mounts.
    static void startRun(QProcess& run, const QString& profile, const QString& mounts = {})
    {
        const QStringList program{QStringLiteral(QUILLARO_BINARY), QStringLiteral("/run"),
                                  QStringLiteral("/profile:") + profile};
        if (mounts.isEmpty())
            run.start(program.first(), program.mid(1));
        else
            run.start(QStringLiteral("unshare"), inOwnMounts(mounts, program));
    }
    static int runOnce(const QString& profile, const QString& mounts = {})
    {
        QProcess run;
        startRun(run, profile, mounts);
        if (!run.waitForFinished(300000)) {
            run.kill();
            run.waitForFinished();
            return -999;
        }
        return run.exitStatus() == QProcess::NormalExit ? run.exitCode() : -998;
    }

    static void addKinds()
    {
        QTest::addColumn<QString>("kind");
        for (const char* kind : {"folder", "disc", "ftp", "mail"})
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }

    static QStringList workingFiles()
    {
        return QDir(Paths::tempFolder()).entryList({QStringLiteral("*_BackUp_*")}, QDir::Files);
    }

    // An appending profile to the server alone, or to the server beside that folder.
    static void makeAppending(const Peer& server, const QString& profile, int bytes,
                              const QString& folder)
    {
        if (folder.isEmpty()) {
            makeProfile(server, profile, bytes, {},
                        {{QStringLiteral("chkAppendArchive"), QStringLiteral("1")}});
            return;
        }
        Peer beside;
        beside.kind = QStringLiteral("folder");
        beside.folder = folder;
        makeProfile(beside, profile, bytes, folder,
                    {{QStringLiteral("chkFTP"), QStringLiteral("1")},
                     {QStringLiteral("chkAppendArchive"), QStringLiteral("1")}});
    }

    static Peer folderPeer(const QString& folder)
    {
        Peer peer;
        peer.kind = QStringLiteral("folder");
        peer.folder = folder;
        return peer;
    }

    // The server of the row, started again on its folder with these flags.
    static bool restartServer(Peer& server, const QStringList& flags)
    {
        server.ftp = std::make_unique<FtpTestServer>();
        if (!server.ftp->start(server.folder, flags))
            return false;
        store(userScope(), QStringLiteral("txtFTPport"), QString::number(server.ftp->port()));
        return SettingsStore::flush();
    }

    static QString onServer(const Peer& server, const QString& name)
    {
        return server.folder + QStringLiteral("/night/") + name;
    }

    // The same bytes with another time, as a copy put back by hand has.
    static bool putBackAnHour(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadWrite)
               && file.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                   QFileDevice::FileModificationTime);
    }

    // Waits for a partial copy of the part of that name on the server: its upload is under way.
    static bool waitForUpload(const Peer& server, const QString& name, int seconds)
    {
        const QDir folder(onServer(server, QString()));
        QElapsedTimer waited;
        waited.start();
        const QStringList partials{name + QStringLiteral(".part"), name + QStringLiteral(".*.part")};
        while (folder.entryList(partials, QDir::Files).isEmpty()) {
            if (waited.elapsed() > seconds * 1000)
                return false;
            QTest::qWait(20);
        }
        return true;
    }

    // What another home sharing the profile name does to the server's archive while this run
    // packs: it adds a file of its own, and its copy takes the name as its upload's rename does.
    static QByteArray extendElsewhere(const QString& path)
    {
        const QString work = TestSupport::freshFolder(QStringLiteral("elsewhere"));
        const QString copy = work + QStringLiteral("/a.zip");
        TestSupport::writeFile(copy, TestSupport::readFile(path));
        TestSupport::writeFile(work + QStringLiteral("/other.txt"), "another home's file");
        if (TestSupport::runTool(QStringLiteral("zip"),
                                 {QStringLiteral("-qj"), copy, work + QStringLiteral("/other.txt")})
            != 0)
            return {};
        if (::rename(QFile::encodeName(copy).constData(), QFile::encodeName(path).constData()) != 0)
            return {};
        return TestSupport::readFile(path);
    }

private slots:
    void initTestCase() { QVERIFY(Paths::prepareFolders()); }
    void init() { QFile::remove(ErrorLogPath()); }

    // A part arrives whole, and what an earlier run left there stays as it was.
    void deliversWholeAndKeepsEarlierCopies_data() { addKinds(); }
    void deliversWholeAndKeepsEarlierCopies()
    {
        QFETCH(QString, kind);
        const auto peer = startPeer(kind);
        QVERIFY(peer);
        makeProfile(*peer, QStringLiteral("Alpha"), 200000);
        QCOMPARE(runOnce(QStringLiteral("Alpha")), 0);
        const TestSupport::Tree earlier = arrived(*peer, QStringLiteral("Alpha"));
        QCOMPARE(earlier.keys(),
                 QStringList{stem(QStringLiteral("Alpha")) + QStringLiteral("__1.zip")});
        makeProfile(*peer, QStringLiteral("Beta"), 300000);
        QVERIFY2(runOnce(QStringLiteral("Beta")) == 0, qPrintable(errorLog()));
        const TestSupport::Tree later = arrived(*peer, QStringLiteral("Beta"));
        QCOMPARE(later.size(), 1);
        QVERIFY(unzipAccepts(later.first()));
        QCOMPARE(arrived(*peer, QStringLiteral("Alpha")), earlier);
        QCOMPARE(halfDelivered(*peer, QStringLiteral("Beta")), QStringList());
        QCOMPARE(workingFiles(), QStringList());
    }

    // Two runs at once, of two profiles, both arrive whole; a drive is written by one at a time.
    void aSecondRunAtOnce_data() { addKinds(); }
    void aSecondRunAtOnce()
    {
        QFETCH(QString, kind);
        const auto peer = startPeer(kind);
        QVERIFY(peer);
        makeProfile(*peer, QStringLiteral("Alpha"), 1500000);
        makeProfile(*peer, QStringLiteral("Beta"), 1500000);
        QProcess first;
        QProcess second;
        startRun(first, QStringLiteral("Alpha"));
        startRun(second, QStringLiteral("Beta"));
        QVERIFY(first.waitForFinished(300000) && second.waitForFinished(300000));
        QVERIFY2(first.exitCode() == 0 && second.exitCode() == 0, qPrintable(errorLog()));
        for (const QString& profile : {QStringLiteral("Alpha"), QStringLiteral("Beta")}) {
            const TestSupport::Tree got = arrived(*peer, profile);
            QCOMPARE(got.size(), 1);
            QVERIFY(unzipAccepts(got.first()));
        }
    }

    // A peer that takes 50 KB a second gets a part of a few MB whole: the time-outs count
    // silence, never the length of a transfer that moves.
    void aSlowPeerGetsThePartWhole_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("ftp") << QStringLiteral("ftp");
        QTest::newRow("mail") << QStringLiteral("mail");
    }
    void aSlowPeerGetsThePartWhole()
    {
        QFETCH(QString, kind);
        const auto peer = startPeer(kind, {QStringLiteral("--read-limit=50000")});
        QVERIFY(peer);
        makeProfile(*peer, QStringLiteral("Slow"), 1500000);
        QVERIFY2(runOnce(QStringLiteral("Slow")) == 0, qPrintable(errorLog()));
        const TestSupport::Tree got = arrived(*peer, QStringLiteral("Slow"));
        QCOMPARE(got.size(), 1);
        QVERIFY(unzipAccepts(got.first()));
    }

    // Each failure is named by its real cause, once; nothing half-delivered stays, the run's
    // working files go, and a folder that cannot be written never asks for a new medium.
    void aFailureIsNamedByItsCause_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<QString>("mounts"); // of the destination folder, %1, in a namespace
        QTest::addColumn<QString>("profileFolder"); // what to put in the destination's place
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("cause");
        const QString tmpfs = QStringLiteral("mount -t tmpfs -o size=1m tmpfs '%1'");
        QTest::newRow("folder read-only")
            << QStringLiteral("folder") << QStringList()
            << tmpfs + QStringLiteral(" && mount -o remount,ro '%1'") << QString() << 1
            << QStringLiteral("read-only file system");
        QTest::newRow("folder not a folder")
            << QStringLiteral("folder") << QStringList() << QString() << QStringLiteral("file") << 1
            << QStringLiteral("is not a folder");
        QTest::newRow("folder full")
            << QStringLiteral("folder") << QStringList() << tmpfs << QString() << 1
            << QStringLiteral("no new medium was put in (");
        // The archive arrives, its log does not: named, completed with problems, as at a server.
        QTest::newRow("folder log blocked")
            << QStringLiteral("folder") << QStringList() << QString() << QStringLiteral("log") << 3
            << QStringLiteral("the archive log did not reach");
        QTest::newRow("ftp refused") << QStringLiteral("ftp") << QStringList() << QString()
                                     << QStringLiteral("badlogon") << 1 << QStringLiteral("530");
        QTest::newRow("ftp goes away")
            << QStringLiteral("ftp") << QStringList() << QString() << QStringLiteral("die") << 1
            << QStringLiteral("not uploaded");
        QTest::newRow("mail full")
            << QStringLiteral("mail") << QStringList{QStringLiteral("--refuse=552 Mailbox full")}
            << QString() << QString() << 3 << QStringLiteral("552 Mailbox full");
        QTest::newRow("mail goes away")
            << QStringLiteral("mail") << QStringList{QStringLiteral("--hang-up")} << QString()
            << QString() << 3 << QStringLiteral("closed the connection");
    }
    void aFailureIsNamedByItsCause()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, flags);
        QFETCH(QString, mounts);
        QFETCH(QString, profileFolder);
        QFETCH(int, exitCode);
        QFETCH(QString, cause);
        if (!mounts.isEmpty()
            && TestSupport::runTool(QStringLiteral("unshare"),
                                    inOwnMounts(QStringLiteral("true"), {QStringLiteral("true")}))
                   != 0)
            QSKIP("this machine refuses a mount namespace of the test's own (unshare --user "
                  "--mount)");
        const auto peer = startPeer(kind, flags);
        QVERIFY(peer);
        QString folder;
        if (profileFolder == QStringLiteral("file")) {
            folder = TestSupport::freshFolder(QStringLiteral("place")) + QStringLiteral("/backup");
            TestSupport::writeFile(folder, "a file where the folder should be");
        }
        if (profileFolder == QStringLiteral("log")) // a folder in the log's place
            QVERIFY(QDir().mkpath(peer->folder + QLatin1Char('/') + stem(QStringLiteral("Failing"))
                                  + QStringLiteral("__1.zip.log")));
        makeProfile(*peer, QStringLiteral("Failing"), 2500000, folder);
        if (profileFolder == QStringLiteral("badlogon") || profileFolder == QStringLiteral("die")) {
            store(userScope(), QStringLiteral("txtFTPuser"),
                  profileFolder == QStringLiteral("die") ? profileFolder
                                                         : QStringLiteral("nobody"));
            QVERIFY(SettingsStore::flush());
        }
        QCOMPARE(runOnce(QStringLiteral("Failing"),
                         mounts.isEmpty() ? QString() : mounts.arg(peer->folder)),
                 exitCode);
        const QString log = errorLog();
        QVERIFY2(log.contains(cause), qPrintable(log));
        if (kind == QStringLiteral("folder")) {
            QCOMPARE(log.count(cause), 1);
            // Only a full medium asks for another, naming the folder and the sizes.
            const bool full = cause.startsWith(QStringLiteral("no new medium"));
            QCOMPARE(log.contains(peer->folder + QStringLiteral(": "))
                         && log.contains(QStringLiteral(" MB free")),
                     full);
        }
        if (kind != QStringLiteral("ftp"))
            QCOMPARE(workingFiles(), QStringList());
        if (kind == QStringLiteral("ftp"))
            QCOMPARE(arrived(*peer, QStringLiteral("Failing")), TestSupport::Tree());
        if (profileFolder != QStringLiteral("die")) // a server that went away keeps its .part
            QCOMPARE(halfDelivered(*peer, QStringLiteral("Failing")), QStringList());
    }
    // A folder and the FTP server in one profile, over two or three runs: the server's folder
    // is made as for the server alone, no archive at either is replaced by one that does not
    // hold what it held, and nothing half-delivered stays at either.
    void withAFolderBeside_data()
    {
        QTest::addColumn<QString>("between"); // what happens before the next run
        QTest::addColumn<bool>("append");
        QTest::addColumn<int>("exitCode"); // of the last run
        QTest::newRow("the remote folder missing") << QString() << false << 0;
        QTest::newRow("the day's archive gone from the folder")
            << QStringLiteral("gone") << false << 0;
        QTest::newRow("the day's archive gone from the folder, appending")
            << QStringLiteral("gone") << true << 0;
        QTest::newRow("two homes sharing a profile name, appending")
            << QStringLiteral("other home") << true << 0;
        QTest::newRow("the server failing half-way") << QStringLiteral("cut") << false << 3;
        QTest::newRow("the server failing half-way, appending")
            << QStringLiteral("cut") << true << 3;
        QTest::newRow("the server refusing the log-on") << QStringLiteral("nobody") << true << 3;
    }
    void withAFolderBeside()
    {
        QFETCH(QString, between);
        QFETCH(bool, append);
        QFETCH(int, exitCode);
        const auto server = startPeer(QStringLiteral("ftp"));
        QVERIFY(server);
        // These rows are about the names: the server's folder is there already.
        if (between == QStringLiteral("gone") || between == QStringLiteral("other home"))
            QVERIFY(QDir().mkpath(server->folder + QStringLiteral("/night")));
        const QString profile = QStringLiteral("Shared");
        const QStringList homes{TestSupport::freshFolder(QStringLiteral("home")),
                                TestSupport::freshFolder(QStringLiteral("home"))};
        const QStringList order = between == QStringLiteral("other home")
                                      ? QStringList{homes[0], homes[1], homes[0]}
                                  : between.isEmpty() ? QStringList{homes[0]}
                                                      : QStringList{homes[0], homes[0]};
        TestSupport::Tree before;
        for (int run = 0; run < order.size(); ++run) {
            Peer folder;
            folder.kind = QStringLiteral("folder");
            folder.folder = order[run];
            const bool last = run == order.size() - 1;
            if (last && (between == QStringLiteral("cut") || between == QStringLiteral("nobody"))) {
                store(userScope(), QStringLiteral("txtFTPuser"), between);
            } else if (run > 0 && between == QStringLiteral("gone")) {
                for (const QString& name : held(folder, profile).keys())
                    QVERIFY(QFile::remove(order[run] + QLatin1Char('/') + name));
            }
            const TestSupport::Tree folderBefore = arrived(folder, profile);
            makeProfile(folder, profile, 200000 + 1000 * run, order[run],
                        {{QStringLiteral("chkFTP"), QStringLiteral("1")},
                         {QStringLiteral("chkAppendArchive"),
                          append ? QStringLiteral("1") : QStringLiteral("0")}});
            const int code = runOnce(profile);
            QVERIFY2(code == (last ? exitCode : 0), qPrintable(errorLog()));
            const TestSupport::Tree now = arrived(*server, profile);
            // Every archive the server held is there whole, or extended by this run.
            QSet<QString> kept;
            for (const QByteArray& archive : now)
                kept.unite(entries(archive));
            for (const QByteArray& archive : before)
                QVERIFY2(kept.contains(entries(archive)), qPrintable(errorLog()));
            QCOMPARE(halfDelivered(*server, profile), QStringList());
            QCOMPARE(halfDelivered(folder, profile), QStringList());
            // What this run put in the folder is on the server too, the same, unless it failed.
            const TestSupport::Tree folderNow = arrived(folder, profile);
            QVERIFY(folderNow != folderBefore);
            for (auto it = folderNow.cbegin(); it != folderNow.cend(); ++it) {
                if (code == 0 && folderBefore.value(it.key()) != it.value())
                    QCOMPARE(now.value(it.key()), it.value());
            }
            before = now;
        }
        QVERIFY(!before.isEmpty());
    }

    // Appending to a folder and the server, the server's copy of the day's archive is fetched
    // into the temp folder to be compared with the folder's: it is private while it is fetched
    // and compared, and a link or another user's file planted at its name is passed over, the
    // owner's file a link points at left as it was.
    void theComparedCopyIsPrivate_data()
    {
        QTest::addColumn<QString>("planted");
        QTest::newRow("nothing, watched through a slow download") << QString();
        QTest::newRow("a link to the owner's file") << QStringLiteral("link");
        QTest::newRow("another user's file") << QStringLiteral("another user's");
    }
    void theComparedCopyIsPrivate()
    {
        QFETCH(QString, planted);
        if (planted == QStringLiteral("another user's") && ::geteuid() != 0)
            QSKIP("a file of another user can be planted only where the suite runs as root");
        const auto server = startPeer(QStringLiteral("ftp"), planted.isEmpty() ? QStringList{QStringLiteral("--write-limit=100000")}
                                                                                : QStringList{});
        QVERIFY(server);
        QVERIFY(QDir().mkpath(server->folder + QStringLiteral("/night")));
        const QString profile = QStringLiteral("Compared");
        Peer folder;
        folder.kind = QStringLiteral("folder");
        folder.folder = TestSupport::freshFolder(QStringLiteral("home"));
        const QMap<QString, QString> appending{{QStringLiteral("chkFTP"), QStringLiteral("1")},
                                               {QStringLiteral("chkAppendArchive"), QStringLiteral("1")}};
        makeProfile(folder, profile, 300000, folder.folder, appending);
        QVERIFY2(runOnce(profile) == 0, qPrintable(errorLog()));
        const QString part = stem(profile) + QStringLiteral(".zip");
        QCOMPARE(arrived(*server, profile).keys(), QStringList{part});
        const QString name = Paths::tempFolder() + QLatin1Char('/') + part + QStringLiteral(".compared");
        const QString notes = TestSupport::freshFolder(QStringLiteral("own")) + QStringLiteral("/notes.txt");
        TestSupport::writeFile(notes, "the owner's notes");
        if (planted == QStringLiteral("link")) {
            QVERIFY(QFile::link(notes, name));
        } else if (planted == QStringLiteral("another user's")) {
            TestSupport::writeFile(name, "planted");
            QCOMPARE(::chown(QFile::encodeName(name).constData(), 65534, 65534), 0);
            QCOMPARE(::chmod(QFile::encodeName(name).constData(), 0666), 0);
        }
        QFile::remove(ErrorLogPath());
        // Without this machine's record of its delivery the server's copy is fetched to compare.
        QVERIFY(QDir(Paths::baseFolder() + QStringLiteral("/delivered")).removeRecursively());
        makeProfile(folder, profile, 301000, folder.folder, appending);
        QProcess run;
        startRun(run, profile);
        QStringList open;
        QElapsedTimer took;
        took.start();
        while (!run.waitForFinished(2) && took.elapsed() < 120000)
            open += TestSupport::notPrivate(Paths::tempFolder(), planted.isEmpty() ? QString() : name);
        QCOMPARE(run.state(), QProcess::NotRunning);
        QVERIFY2(run.exitCode() == 0, qPrintable(errorLog()));
        QVERIFY2(open.isEmpty(), qPrintable(open.join(QLatin1Char('\n'))));
        QCOMPARE(TestSupport::readFile(notes), QByteArray("the owner's notes"));
        if (planted == QStringLiteral("link")) {
            QCOMPARE(QFileInfo(name).symLinkTarget(), notes);
        } else if (planted == QStringLiteral("another user's")) {
            QCOMPARE(TestSupport::readFile(name), QByteArray("planted"));
            QCOMPARE(QFileInfo(name).ownerId(), 65534u);
        }
        if (!planted.isEmpty()) {
            QVERIFY2(errorLog().contains(name), qPrintable(errorLog()));
            QVERIFY(QFile::remove(name));
        }
        QVERIFY(!QFileInfo::exists(name));
        QCOMPARE(halfDelivered(*server, profile), QStringList());
        QCOMPARE(halfDelivered(folder, profile), QStringList());
    }

    // Another home extends the server's archive between this run's fetch (or comparison) and
    // the end of its upload: the look before the rename keeps the other's archive, and this
    // run's extension takes the next number free at every destination, named once.
    void aServerArchiveChangedDuringTheRunIsKept_data()
    {
        QTest::addColumn<bool>("beside");
        QTest::newRow("the server alone") << false;
        QTest::newRow("beside a folder") << true;
    }
    void aServerArchiveChangedDuringTheRunIsKept()
    {
        QFETCH(bool, beside);
        const auto server = startPeer(QStringLiteral("ftp"));
        QVERIFY(server);
        const QString profile = QStringLiteral("Shared");
        const QString folder = beside ? TestSupport::freshFolder(QStringLiteral("home")) : QString();
        makeAppending(*server, profile, 150000, folder);
        QVERIFY2(runOnce(profile) == 0, qPrintable(errorLog()));
        const QString name = stem(profile) + QStringLiteral(".zip");
        const QSet<QString> first = entries(TestSupport::readFile(onServer(*server, name)));
        QVERIFY(!first.isEmpty());
        // Slow enough that the other home's whole run fits into this one's upload.
        QVERIFY(restartServer(*server, {QStringLiteral("--read-limit=60000")}));
        makeAppending(*server, profile, 151000, folder);
        QProcess run;
        startRun(run, profile);
        QVERIFY(waitForUpload(*server, name, 120));
        const QByteArray others = extendElsewhere(onServer(*server, name));
        QVERIFY(!others.isEmpty());
        QVERIFY(run.waitForFinished(300000));
        QVERIFY2(run.exitCode() == 0, qPrintable(errorLog()));
        QCOMPARE(TestSupport::readFile(onServer(*server, name)), others);
        const TestSupport::Tree now = arrived(*server, profile);
        const QString next = stem(profile) + QStringLiteral("__1.zip");
        QCOMPARE(now.keys(), (QStringList{name, next}));
        QVERIFY(unzipAccepts(now.value(next)));
        QVERIFY(entries(now.value(next)).contains(first));
        QCOMPARE(errorLog().count(QStringLiteral("is no longer the file")), 1);
        if (beside) // the folder held this home's archive, which its extension replaced
            QCOMPARE(arrived(folderPeer(folder), profile).value(name), now.value(next));
        QCOMPARE(halfDelivered(*server, profile), QStringList());
    }

    // A stop in the middle of an upload ends it at once: the partial copy goes, the part does
    // not count, and the next run delivers it whole at both destinations.
    void aStopEndsTheUploadUnderWay()
    {
        const auto server = startPeer(QStringLiteral("ftp"), {QStringLiteral("--read-limit=50000")});
        QVERIFY(server);
        const QString profile = QStringLiteral("Stopped");
        const Peer folder = folderPeer(TestSupport::freshFolder(QStringLiteral("home")));
        makeProfile(folder, profile, 1500000, folder.folder,
                    {{QStringLiteral("chkFTP"), QStringLiteral("1")}});
        QProcess run;
        startRun(run, profile);
        QVERIFY(waitForUpload(*server, stem(profile) + QStringLiteral("__1.zip"), 120));
        QTest::qWait(500);
        QElapsedTimer stopping;
        stopping.start();
        run.terminate();
        QVERIFY(run.waitForFinished(60000));
        QVERIFY2(stopping.elapsed() < 5000, qPrintable(QString::number(stopping.elapsed())));
        QCOMPARE(run.exitCode(), 1);
        const QString log = errorLog();
        QVERIFY2(log.contains(QStringLiteral("the transfer was stopped"))
                     && log.contains(QStringLiteral("the run was stopped: the archive was not uploaded")),
                 qPrintable(log));
        QCOMPARE(arrived(*server, profile), TestSupport::Tree());
        QCOMPARE(halfDelivered(*server, profile), QStringList());
        QVERIFY(restartServer(*server, {}));
        QVERIFY2(runOnce(profile) == 0, qPrintable(errorLog()));
        const TestSupport::Tree atServer = arrived(*server, profile);
        QCOMPARE(atServer.size(), 1);
        QVERIFY(unzipAccepts(atServer.first()));
        QCOMPARE(arrived(folder, profile).value(atServer.firstKey()), atServer.first());
    }

    // An appending run beside a folder downloads nothing of a server that holds what this
    // machine delivered there; a server file whose figures changed is fetched to be compared,
    // and a comparison that cannot be made is named by its cause, a new part written.
    void anUnchangedServerIsNotFetchedAgain_data()
    {
        QTest::addColumn<bool>("touched"); // the server's copy given another time between runs
        QTest::addColumn<QString>("user"); // of the second run
        QTest::addColumn<bool>("extended");
        QTest::newRow("unchanged") << false << QStringLiteral("u") << true;
        QTest::newRow("its time changed") << true << QStringLiteral("u") << true;
        QTest::newRow("its time changed, the server refusing to send it")
            << true << QStringLiteral("noread") << false;
    }
    void anUnchangedServerIsNotFetchedAgain()
    {
        QFETCH(bool, touched);
        QFETCH(QString, user);
        QFETCH(bool, extended);
        const QString fetches = TestSupport::freshFolder(QStringLiteral("retr"))
                                + QStringLiteral("/retr.log");
        const auto server = startPeer(QStringLiteral("ftp"),
                                      {QStringLiteral("--retr-log=") + fetches});
        QVERIFY(server);
        const QString profile = QStringLiteral("Again");
        const Peer folder = folderPeer(TestSupport::freshFolder(QStringLiteral("home")));
        makeAppending(*server, profile, 200000, folder.folder);
        QVERIFY2(runOnce(profile) == 0, qPrintable(errorLog()));
        const QString name = stem(profile) + QStringLiteral(".zip");
        const QByteArray first = TestSupport::readFile(onServer(*server, name));
        if (touched)
            QVERIFY(putBackAnHour(onServer(*server, name)));
        store(userScope(), QStringLiteral("txtFTPuser"), user);
        makeAppending(*server, profile, 201000, folder.folder);
        QVERIFY2(runOnce(profile) == 0, qPrintable(errorLog()));
        // A refused fetch never reaches the server's log of what it sent.
        QCOMPARE(QString::fromUtf8(TestSupport::readFile(fetches)),
                 touched && extended ? name + QLatin1Char('\n') : QString());
        const QString log = errorLog();
        QCOMPARE(log.contains(QStringLiteral(" could not be compared with it (")), !extended);
        QVERIFY2(!log.contains(QStringLiteral("not the same archive")), qPrintable(log));
        const TestSupport::Tree atServer = arrived(*server, profile);
        QCOMPARE(arrived(folder, profile), atServer);
        if (!extended) {
            QCOMPARE(atServer.keys(), (QStringList{name, stem(profile) + QStringLiteral("__1.zip")}));
            return;
        }
        QCOMPARE(atServer.keys(), QStringList{name});
        QVERIFY(atServer.first() != first);
        QVERIFY(entries(atServer.first()).contains(entries(first)));
    }

    // What a killed upload left under a partial name goes with the next upload, and only what
    // was there is named: the part's own partial name is taken over by its upload.
    void aLeftoverPartialCopyGoesUnnamed_data()
    {
        QTest::addColumn<QString>("left");
        QTest::newRow("under the part's own name") << QStringLiteral("__1.zip.part");
        QTest::newRow("under another part's name") << QStringLiteral("__7.zip.part");
        QTest::newRow("under a name of its own") << QStringLiteral("__7.zip.0123abcd.part");
    }
    void aLeftoverPartialCopyGoesUnnamed()
    {
        QFETCH(QString, left);
        const auto server = startPeer(QStringLiteral("ftp"));
        QVERIFY(server);
        const QString profile = QStringLiteral("Leftover");
        TestSupport::writeFile(onServer(*server, stem(profile) + left), "half an upload");
        QVERIFY(putBackAnHour(onServer(*server, stem(profile) + left)));
        makeProfile(*server, profile, 100000);
        QVERIFY2(runOnce(profile) == 0, qPrintable(errorLog()));
        QVERIFY2(!errorLog().contains(QStringLiteral("delete of")), qPrintable(errorLog()));
        QCOMPARE(halfDelivered(*server, profile), QStringList());
        QCOMPARE(arrived(*server, profile).size(), 1);
    }
};

QTEST_GUILESS_MAIN(tst_Destinations)
#include "tst_Destinations.moc"

/*
 * Tests QEV_InetFTP end to end against FtpTestServer running on the loopback address: uploads,
 * listings, fetches by pattern or literal name, deletes, time-outs, proxy logon, refusals and
 * broken transfers. Each case builds a Session, which pairs a RecordingWindow with an FtpTransfer.
 * The window records the captions, news and listings the FTP object reports, and the transfer's
 * state signal drives the FTP object. serve() gives a case fresh server and local folders and
 * restarts the server with start flags. The flags and the logon user name choose how the server
 * behaves, as the cases show. Results are judged by return values, files on both sides, the
 * recorded captions and the error log.
 */
#include <QDir>
#include <QFile>
#include <QtTest>

#include <QTcpServer>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include "FtpTestServer.h"
#include "FtpTransfer.h"
#include "Modules.h"
#include "QEV_ErrorLog.h"
#include "QEV_InetFTP.h"
#include "QEV_Language.h"
#include "TestSupport.h"

namespace {

// Stands in for the window: ftpSettings hands out the current settings member, so a case may
// change the host, port, password or proxy after building the Session and before its call.
class RecordingWindow : public FtpWindow
{
public:
    FtpSettings settings;
    QString caption;
    // Every caption in order of arrival, while caption keeps only the last one; cases use it to
    // check that a state was passed through, not just where it ended.
    QStringList captions;
    QStringList news;
    QStringList shown;

    FtpSettings ftpSettings() const override { return settings; }
    void setFtpCaption(const QString& text) override
    {
        caption = text;
        captions.append(text);
    }
    void addFtpNews(const QString& line) override { news.append(line); }
    // Replaces the whole listing on each call, which is how the fetch test can see it emptied.
    void showServerFiles(const QStringList& entries) override { shown = entries; }
};

// One session object against one server, as the main window holds them.
struct Session
{
    // Declared before ftp so that window and inet are built before the FTP object takes references
    // to them, and destroyed after it.
    RecordingWindow window;
    FtpTransfer inet;
    QEV_InetFTP ftp{window, inet};

    Session(int port, const QString& user, const QString& dir)
    {
        // Settings point at the local server with password pw; single fields are overwritten
        // afterwards by the cases that need another host, port, password or proxy.
        window.settings = {QStringLiteral("127.0.0.1"), QString::number(port), user, QStringLiteral("pw"), dir, 0, {}};
        // Without this connection the FTP object would never hear the transfer's state changes.
        QObject::connect(&inet, &FtpTransfer::stateChanged, &ftp, &QEV_InetFTP::InetFTP_StateChanged);
    }
};

QString S(const char* text) { return QString::fromUtf8(text); }

QStringList L(std::initializer_list<const char*> texts)
{
    QStringList list;
    for (const char* t : texts)
        list.append(S(t));
    return list;
}

// Reads the whole log at each call, so an assertion always sees everything written up to that
// point.
QString errorLog()
{
    return QString::fromUtf8(TestSupport::readFile(ErrorLogPath()));
}

} // namespace

class tst_QEV_InetFTP : public QObject
{
    Q_OBJECT

private:
    QString m_root;
    QString m_local;
    FtpTestServer m_server;

    // A fresh pair of folders per case, and a stop before the start so that a server still
    // running, or one a case stopped, is restarted with this case's flags. A failing QVERIFY here
    // returns from serve only, but the failure is still recorded for the case.
    void serve(const QStringList& flags = {})
    {
        m_root = TestSupport::freshFolder(QStringLiteral("server"));
        m_local = TestSupport::freshFolder(QStringLiteral("local"));
        m_server.stop();
        QVERIFY(m_server.start(m_root, flags));
    }
    QString server(const char* relative) const { return m_root + QLatin1Char('/') + S(relative); }
    QString local(const char* relative) const { return m_local + QLatin1Char('/') + S(relative); }

private slots:
    void initTestCase()
    {
        // The assertions compare captions against LangText numbers, which resolve only once the
        // English language file is loaded.
        QVERIFY(LoadLanguageFile(TestSupport::sourceCommonFolder() + QStringLiteral("/language/english.lng")));
    }

    // A server that says nothing is given up after the time-out of silence, and named as silent;
    // one that takes an upload slowly keeps it going however long it lasts.
    void silenceEndsASessionAndASlowUploadArrives()
    {
        // Accepts connections at the socket level but never answers, so the session waits on pure
        // silence.
        QTcpServer mute;
        QVERIFY(mute.listen(QHostAddress::LocalHost));
        {
            Session session(mute.serverPort(), S("u"), QString());
            session.ftp.setTimeouts(2, 2);
            QElapsedTimer took;
            took.start();
            QVERIFY(!session.ftp.FTPcheck_directory(QString(), false));
            // The bound shows that the session gave up through its own silence time-out rather
            // than through some far longer system time-out.
            QVERIFY2(took.elapsed() < 30000, qPrintable(QString::number(took.elapsed())));
            QVERIFY2(errorLog().contains(S("silent for 2 seconds")), qPrintable(errorLog()));
        }
        // The flag makes the server read the upload slowly, so the 600000 bytes arrive well after
        // a 5-second silence time-out would have run out if it counted the whole transfer.
        serve({S("--read-limit=50000")});
        TestSupport::writeFile(local("slow.bin"), TestSupport::noise(600000, 7));
        Session session(m_server.port(), S("u"), QString());
        // Far shorter than the upload, which the kernel's buffers alone hold for longer.
        session.ftp.setTimeouts(5, 5);
        QVERIFY(session.ftp.FTPcopy_files(false, local("slow.bin"), S("slow.bin")));
        QCOMPARE(TestSupport::readFile(server("slow.bin")),
                 TestSupport::readFile(local("slow.bin")));
    }

    // A reply that trickles in, a byte a second, is never silence: each byte restarts the wait,
    // which lasts far longer than the time-out in all.
    void aReplyThatTricklesIsHeard()
    {
        // The server sends its replies a byte at a time, which only succeeds if each byte restarts
        // the silence wait.
        serve({S("--dribble=1")});
        TestSupport::writeFile(local("a.bin"), TestSupport::noise(5000, 3));
        Session session(m_server.port(), S("u"), QString());
        session.ftp.setTimeouts(3, 3);
        // A fresh log, so the failure message printed at the next line holds only this case's
        // entries.
        QFile::remove(ErrorLogPath());
        QVERIFY2(session.ftp.FTPcopy_files(false, local("a.bin"), S("a.bin")),
                 qPrintable(errorLog()));
        QCOMPARE(TestSupport::readFile(server("a.bin")), TestSupport::readFile(local("a.bin")));
    }

    void folderPieces_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("pieces");
        // The rows fix the splitting rule: with any '/' in the path only '/' separates and
        // backslashes stay inside names; with none, backslashes separate; empty pieces are
        // dropped, and blanks alone give no pieces, meaning the login folder.
        QTest::newRow("leading separator skipped") << S("/backup/2003") << L({"backup", "2003"});
        QTest::newRow("trailing separator, no empty piece") << S("backup/") << L({"backup"});
        QTest::newRow("slash wins over backslash") << S("a\\b/c") << L({"a\\b", "c"});
        QTest::newRow("backslashes alone") << S("a\\b") << L({"a", "b"});
        QTest::newRow("empty pieces skipped") << S("a//b") << L({"a", "b"});
        QTest::newRow("empty: the login folder") << S("  ") << QStringList{};
        QTest::newRow("blanks inside a name") << S("my backups/day 1") << L({"my backups", "day 1"});
    }
    void folderPieces()
    {
        QFETCH(QString, path);
        QFETCH(QStringList, pieces);
        // A static call: no server or session is needed to check the split.
        QCOMPARE(QEV_InetFTP::folderPieces(path), pieces);
    }

    void safeLocalNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("safe");
        // A local name is refused for separators of either kind, any "..", line breaks, NUL or
        // emptiness; blanks inside are allowed.
        QTest::newRow("plain") << S("Std_BackUp_d20260101__1.zip.cry") << true;
        QTest::newRow("blank inside") << S("a b.zip") << true;
        QTest::newRow("slash") << S("sub/a.zip") << false;
        QTest::newRow("backslash") << S("sub\\a.zip") << false;
        QTest::newRow("parent") << S("..") << false;
        QTest::newRow("dots inside") << S("a..zip") << false;
        QTest::newRow("line break") << S("a\nb.zip") << false;
        QTest::newRow("carriage return") << S("a\rb.zip") << false;
        QTest::newRow("nul") << QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b")) << false;
        QTest::newRow("empty") << S("") << false;
    }
    void safeLocalNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, safe);
        QCOMPARE(QEV_InetFTP::isSafeLocalName(name), safe);
    }

    // Upload into a folder tree that is not there yet, list it, fetch back by pattern, delete.
    void uploadListFetchDelete()
    {
        serve();
        TestSupport::writeFile(local("Std_BackUp_d1.zip"), QByteArray(300000, 'z'));
        // A folder two levels deep with blanks in both names, not yet on the server, so the upload
        // must create each piece.
        Session s(m_server.port(), QStringLiteral("u"), QStringLiteral("/my backups/day 1"));
        QVERIFY(s.ftp.FTPcopy_files(true, local("Std_BackUp_d1.zip"), QStringLiteral("Std_BackUp_d1.zip")));
        QCOMPARE(TestSupport::readFile(server("my backups/day 1/Std_BackUp_d1.zip")), QByteArray(300000, 'z'));
        // Exactly one file, so no partial or temporary copy is left beside the upload.
        QCOMPARE(QDir(server("my backups/day 1")).entryList(QDir::Files), L({"Std_BackUp_d1.zip"}));
        QCOMPARE(s.window.caption, LangText(38));
        QVERIFY(s.window.captions.contains(LangText(27)));

        TestSupport::writeFile(server("my backups/day 1/notes.txt"), "n");
        QDir().mkpath(server("my backups/day 1/sub"));
        // An empty folder argument lists the session's own folder.
        QVERIFY(s.ftp.FTPcheck_directory(QString(), false));
        QStringList listed = s.ftp.serverFiles();
        listed.sort();
        // Folders come back with a trailing '/', files as bare names.
        QCOMPARE(listed, (L({"Std_BackUp_d1.zip", "notes.txt", "sub/"})));
        QCOMPARE(s.window.shown, s.ftp.serverFiles());

        // A longer file of that name loses its old tail.
        TestSupport::writeFile(local("fetched/Std_BackUp_d1.zip"), QByteArray(400000, 'o'));
        // The pattern is lower case but matches Std_BackUp_d1.zip, so matching ignores case;
        // notes.txt and the folder sub do not match.
        QVERIFY(s.ftp.FTPretrieve_files(QString(), QStringLiteral("*_backup_*"), local("fetched"), QString()));
        // The local file was 400000 bytes and the fetched one is 300000, so the fetch replaced the
        // file rather than writing over it in place.
        QCOMPARE(TestSupport::readFile(local("fetched/Std_BackUp_d1.zip")), QByteArray(300000, 'z'));
        QCOMPARE(QDir(local("fetched")).entryList(QDir::Files), L({"Std_BackUp_d1.zip"}));
        QVERIFY(s.window.shown.isEmpty());

        QVERIFY(s.ftp.FTPdelete_files(false, QStringLiteral("Std_BackUp_d1.zip")));
        QVERIFY(!QFile::exists(server("my backups/day 1/Std_BackUp_d1.zip")));
        // The file is already gone, so a second delete reports failure and leaves its entry in the
        // error log.
        QVERIFY(!s.ftp.FTPdelete_files(false, QStringLiteral("Std_BackUp_d1.zip")));
        QCOMPARE(s.window.caption, LangText(38));
        QVERIFY(s.window.captions.contains(LangText(297)));
        QVERIFY(errorLog().contains(QStringLiteral("FTPdelete_files of Modul QEV_InetFTP")));
    }

    void emptyFolderTextIsTheLoginFolder()
    {
        serve();
        TestSupport::writeFile(local("a.zip"), "archive");
        // A folder text of one blank stands for the login folder, so the file lands at the server
        // root.
        Session s(m_server.port(), QStringLiteral("u"), QStringLiteral(" "));
        QVERIFY(s.ftp.FTPcopy_files(true, local("a.zip"), QStringLiteral("a.zip")));
        QCOMPARE(TestSupport::readFile(server("a.zip")), QByteArray("archive"));
    }

    // Through a proxy the session logs on at the proxy as user@server.
    void proxyLogsOnAsUserAtServer()
    {
        serve();
        TestSupport::writeFile(local("a.zip"), "archive");
        Session s(m_server.port(), QStringLiteral("u"), QStringLiteral("d"));
        // The server name cannot be resolved, so the upload can only reach the server through the
        // proxy host.
        s.window.settings.server = QStringLiteral("ftp.example.invalid");
        s.window.settings.proxy = 1;
        s.window.settings.proxyHost = QStringLiteral("127.0.0.1");
        QVERIFY(s.ftp.FTPcopy_files(true, local("a.zip"), QStringLiteral("a.zip")));
        // The test server files a proxied logon's uploads below proxied/, which proves the logon
        // went through the proxy.
        QCOMPARE(TestSupport::readFile(server("proxied/d/a.zip")), QByteArray("archive"));
    }

    // The listing comes by MLSD, by LIST where the server lacks it, by NLST where it lacks both.
    void listingFallsBack_data()
    {
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("MLSD") << QStringList{} << L({"a b.zip", "sub/"});
        QTest::newRow("LIST") << L({"--no-mlsd"}) << L({"a b.zip", "sub/"});
        // NLST gives bare names, so the folder comes back without its trailing '/'.
        QTest::newRow("NLST") << L({"--no-mlsd", "--no-list"}) << L({"a b.zip", "sub"});
    }
    void listingFallsBack()
    {
        QFETCH(QStringList, flags);
        QFETCH(QStringList, expected);
        serve(flags);
        TestSupport::writeFile(server("d/a b.zip"), "x");
        QDir().mkpath(server("d/sub"));
        Session s(m_server.port(), QStringLiteral("u"), QStringLiteral("d"));
        QVERIFY(s.ftp.FTPcheck_directory(QString(), false));
        QStringList listed = s.ftp.serverFiles();
        listed.sort();
        QCOMPARE(listed, expected);
    }

    // The pattern is the client's, without regard to case; folders and unsafe names stay.
    void fetchByPattern()
    {
        serve();
        TestSupport::writeFile(server("Std_BackUp_d1.zip.cry"), "1");
        TestSupport::writeFile(server("std_backup_d2.zip.cry"), "2");
        TestSupport::writeFile(server("Std_BackUp_d3.zip"), "3");
        // A name holding a backslash matches the pattern but is unsafe as a local name: it is
        // skipped and named in the error log.
        TestSupport::writeFile(server("x\\y_BackUp_d4.zip.cry"), "4");
        // A folder whose name matches the pattern is not fetched either.
        QDir().mkpath(server("f_BackUp_folder.cry"));
        Session s(m_server.port(), QStringLiteral("u"), QString());
        QVERIFY(s.ftp.FTPretrieve_files(QString(), QStringLiteral("*_Backup_*.cry"), local("in"), QString()));
        QStringList fetched = QDir(local("in")).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
        fetched.sort();
        QCOMPARE(fetched, (L({"Std_BackUp_d1.zip.cry", "std_backup_d2.zip.cry"})));
        QVERIFY(errorLog().contains(QStringLiteral("x\\y_BackUp_d4.zip.cry")));
    }

    // A file is fetched into a private file beside its name, which it takes only once whole:
    // a link or another user's file at the name is never written through or replaced, and
    // nothing of the fetch stays beside it.
    void aFetchIsPrivateAndFollowsNoLink_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("nothing") << QString();
        QTest::newRow("an own file") << S("own");
        QTest::newRow("a link to an own file") << S("link");
        QTest::newRow("another user's file") << S("another user's");
    }
    void aFetchIsPrivateAndFollowsNoLink()
    {
        QFETCH(QString, what);
        // Only root can give a file to another user, so that row runs only as root.
        if (what == S("another user's") && ::geteuid() != 0)
            QSKIP("a file of another user can be planted only where the suite runs as root");
        serve();
        const QByteArray archive = TestSupport::noise(400000, 58);
        TestSupport::writeFile(server("a.zip"), archive);
        const QString folder = local("shared");
        const QString target = folder + QStringLiteral("/work.zip");
        const QString own = local("own/notes.txt");
        TestSupport::writeFile(own, "the owner's notes");
        QVERIFY(QDir().mkpath(folder));
        if (what == S("own"))
            TestSupport::writeFile(target, "earlier");
        else if (what == S("link"))
            QVERIFY(QFile::link(own, target));
        else if (what == S("another user's")) {
            TestSupport::writeFile(target, "planted");
            // Gives the planted file to a user id other than the suite's.
            QCOMPARE(::chown(QFile::encodeName(target).constData(), 65534, 65534), 0);
        }
        (void)::chmod(QFile::encodeName(target).constData(), 0644);
        // The fetch may only take the name when it is free or already a regular file of the user's
        // own.
        const bool fetched = what.isEmpty() || what == S("own");
        Session s(m_server.port(), QStringLiteral("u"), QString());
        QStringList seen;
        QTimer watch;
        // Every 20 ms the timer lists anything in the folder that others could read; the existing
        // target is excluded. Qt timers fire only from an event loop, so this samples only while
        // the fetch processes events.
        connect(&watch, &QTimer::timeout, [&] { seen += TestSupport::notPrivate(folder, what.isEmpty() ? QString() : target); });
        watch.start(20);
        QCOMPARE(s.ftp.FTPretrieve_files(QString(), QStringLiteral("a.zip"), folder, QStringLiteral("work.zip")), fetched);
        watch.stop();
        QVERIFY2(seen.isEmpty(), qPrintable(seen.join(QLatin1Char('\n'))));
        // Only the target name is left, so no private working file stays beside it.
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot), L({"work.zip"}));
        QCOMPARE(TestSupport::readFile(own), QByteArray("the owner's notes"));
        if (fetched) {
            QCOMPARE(TestSupport::readFile(target), archive);
            // The earlier 0644 file was replaced by a private one, since nothing in the folder is
            // readable by others any more.
            QVERIFY(TestSupport::notPrivate(folder).isEmpty());
        } else {
            QVERIFY(errorLog().contains(target));
            if (what == S("link"))
                QCOMPARE(QFileInfo(target).symLinkTarget(), own);
            else
                QCOMPARE(TestSupport::readFile(target), QByteArray("planted"));
        }
    }

    // A named local file takes only the entry of exactly that name; nothing fetched is False.
    void fetchUnderLocalName()
    {
        serve();
        TestSupport::writeFile(server("A.zip"), "upper");
        Session s(m_server.port(), QStringLiteral("u"), QString());
        // With a local name given, the server name must match exactly: "a.zip" does not take
        // "A.zip".
        QVERIFY(!s.ftp.FTPretrieve_files(QString(), QStringLiteral("a.zip"), local("w"), QStringLiteral("work.zip")));
        QVERIFY(!QFile::exists(local("w/work.zip")));
        QVERIFY(s.ftp.FTPretrieve_files(QString(), QStringLiteral("A.zip"), local("w"), QStringLiteral("work.zip")));
        QCOMPARE(TestSupport::readFile(local("w/work.zip")), QByteArray("upper"));

        // Nothing matching the pattern counts as failure, reported with caption 25.
        QVERIFY(!s.ftp.FTPretrieve_files(QString(), QStringLiteral("*.none"), local("w"), QString()));
        QVERIFY(s.window.captions.contains(LangText(25)));
        QCOMPARE(QDir(local("w")).entryList(QDir::Files), L({"work.zip"}));
    }

    // A name asked for with a local name is taken literally, whatever wildcard characters
    // it holds; a name the characters would match as a pattern is not taken for it.
    void fetchUnderLocalNameIsLiteral_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("lookalike");
        QTest::newRow("hash") << S("Office #2_BackUp_d20261211.zip") << S("Office 22_BackUp_d20261211.zip");
        QTest::newRow("brackets") << S("Daily [a]_BackUp_d20261211.zip") << S("Daily a_BackUp_d20261211.zip");
        QTest::newRow("star and question mark") << S("A*?_BackUp_d20261211.zip") << S("Abc_BackUp_d20261211.zip");
    }
    void fetchUnderLocalNameIsLiteral()
    {
        QFETCH(QString, name);
        QFETCH(QString, lookalike);
        serve();
        TestSupport::writeFile(m_root + QLatin1Char('/') + lookalike, "lookalike");
        Session s(m_server.port(), QStringLiteral("u"), QString());
        // Each lookalike would match the asked-for name if it were read as a pattern, yet nothing
        // is fetched.
        QVERIFY(!s.ftp.FTPretrieve_files(QString(), name, local("w"), QStringLiteral("work.zip")));
        QVERIFY(!QFile::exists(local("w/work.zip")));
        TestSupport::writeFile(m_root + QLatin1Char('/') + name, "the archive");
        QVERIFY(s.ftp.FTPretrieve_files(QString(), name, local("w"), QStringLiteral("work.zip")));
        QCOMPARE(TestSupport::readFile(local("w/work.zip")), QByteArray("the archive"));
    }

    // Every refusal of a read-only account fails, and nothing is left behind on either side.
    void readOnlyUserFails()
    {
        serve();
        QDir().mkpath(server("d"));
        TestSupport::writeFile(server("d/keep.zip"), "keep");
        TestSupport::writeFile(local("a.zip"), "archive");
        Session s(m_server.port(), QStringLiteral("ro"), QStringLiteral("d"));
        QVERIFY(!s.ftp.FTPcopy_files(true, local("a.zip"), QStringLiteral("a.zip")));
        QVERIFY(s.window.captions.contains(LangText(26)));
        QVERIFY(!s.ftp.FTPdelete_files(false, QStringLiteral("keep.zip")));
        QVERIFY(!s.ftp.FTPcheck_directory(QStringLiteral("new"), true));
        QCOMPARE(TestSupport::readFile(local("a.zip")), QByteArray("archive"));
        QCOMPARE(QDir(server("d")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), L({"keep.zip"}));
        // The read-only account may still fetch; only writes are refused.
        QVERIFY(s.ftp.FTPretrieve_files(QString(), QStringLiteral("keep.zip"), local("r"), QString()));
        QVERIFY(errorLog().contains(QStringLiteral("FTPcopy_files of Modul QEV_InetFTP")));
    }

    void setUpFails_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("port");
        // An empty port text keeps the running server's port, so only the password is wrong.
        QTest::newRow("wrong password") << S("u") << S("nope") << S("");
        QTest::newRow("refused connection") << S("u") << S("pw") << S("closed");
        QTest::newRow("port zero") << S("u") << S("pw") << S("0");
        QTest::newRow("port too high") << S("u") << S("pw") << S("65536");
        QTest::newRow("port not a number") << S("u") << S("pw") << S("ftp");
    }
    void setUpFails()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, port);
        serve();
        TestSupport::writeFile(local("a.zip"), "archive");
        Session s(m_server.port(), user, QString());
        s.window.settings.password = password;
        // Stopping the server makes the connection attempt refused.
        if (port == QStringLiteral("closed")) {
            m_server.stop();
        } else if (!port.isEmpty()) {
            s.window.settings.port = port;
        }
        QVERIFY(!s.ftp.FTPcopy_files(false, local("a.zip"), QStringLiteral("a.zip")));
        QVERIFY(s.window.captions.contains(LangText(28)));
        QVERIFY(s.window.captions.contains(LangText(26)));
        // A second operation on the same session fails too.
        QVERIFY(!s.ftp.FTPcheck_directory(QString(), false));
        QVERIFY(errorLog().contains(QStringLiteral("FTP_ini of Modul QEV_InetFTP")));
        QVERIFY(!QFileInfo::exists(server("a.zip")));
    }

    // Without its module a transfer fails as a transfer that cannot start does, with the reason
    // in the error log.
    void aMissingFtpModuleFailsTheTransfer()
    {
        serve();
        TestSupport::writeFile(local("a.zip"), "archive");
        // Points module loading at an empty folder, so the FTP library cannot be loaded.
        Modules::setFolder(TestSupport::freshFolder(QStringLiteral("no-modules")));
        Session s(m_server.port(), QStringLiteral("u"), QString());
        const bool copied = s.ftp.FTPcopy_files(false, local("a.zip"), QStringLiteral("a.zip"));
        // Restored before any assertion, since a failing QVERIFY returns at once and would leave
        // later cases without the module.
        Modules::setFolder({});
        QVERIFY(!copied);
        QVERIFY2(errorLog().contains(QStringLiteral("libquillaro_ftp.so cannot be loaded")), qPrintable(errorLog()));
        QVERIFY(!QFileInfo::exists(server("a.zip")));
    }

    void serverDiesDuringUpload()
    {
        serve();
        TestSupport::writeFile(server("a.zip"), "old");
        // 4 << 20 is 4194304 bytes, large enough for the server to stop in mid-transfer.
        TestSupport::writeFile(local("a.zip"), QByteArray(4 << 20, 'n'));
        Session s(m_server.port(), QStringLiteral("die"), QString());
        QVERIFY(!s.ftp.FTPcopy_files(false, local("a.zip"), QStringLiteral("a.zip")));
        // The server's end comes asynchronously, so the check retries until it is seen.
        QTRY_VERIFY(!m_server.isRunning());
        QCOMPARE(TestSupport::readFile(server("a.zip")), QByteArray("old"));
        QCOMPARE(QFileInfo(local("a.zip")).size(), qint64(4 << 20));
        // The broken copy could not be taken away; the next good upload of it replaces it.
        QVERIFY(QFileInfo::exists(server("a.zip.part")));
        QVERIFY(m_server.start(m_root));
        Session again(m_server.port(), QStringLiteral("u"), QString());
        QVERIFY(again.ftp.FTPcopy_files(false, local("a.zip"), QStringLiteral("a.zip")));
        // After a good upload only a.zip remains, so the leftover .part from the broken one is
        // gone.
        QCOMPARE(QDir(m_root).entryList(QDir::Files), L({"a.zip"}));
        QCOMPARE(QFileInfo(server("a.zip")).size(), qint64(4 << 20));
    }

    // Whatever the server lets an upload rename or delete, the earlier file of the name is
    // replaced only by the complete new one, and is never gone while the new one is not there.
    void uploadOntoAnEarlierFile_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("uploaded");
        QTest::addColumn<QStringList>("left");
        // The user name sets which renames and deletes the server allows.
        QTest::newRow("renames over it") << S("u") << true << L({"a.zip"});
        QTest::newRow("renames onto free names only") << S("noreplace") << true << L({"a.zip"});
        QTest::newRow("deletes nothing") << S("nodelete") << true << L({"a.zip"});
        // When no rename is allowed, the new copy stays under .part and the old file stays as it
        // was; the upload counts as failed.
        QTest::newRow("renames nothing") << S("norename") << false << L({"a.zip", "a.zip.part"});
    }
    void uploadOntoAnEarlierFile()
    {
        QFETCH(QString, user);
        QFETCH(bool, uploaded);
        QFETCH(QStringList, left);
        serve();
        TestSupport::writeFile(server("a.zip"), "old");
        TestSupport::writeFile(local("a.zip"), "new archive");
        Session s(m_server.port(), user, QString());
        QCOMPARE(s.ftp.FTPcopy_files(false, local("a.zip"), QStringLiteral("a.zip")), uploaded);
        QCOMPARE(QDir(m_root).entryList(QDir::Files), left);
        QCOMPARE(TestSupport::readFile(server("a.zip")), uploaded ? QByteArray("new archive") : QByteArray("old"));
        if (!uploaded) {
            QCOMPARE(TestSupport::readFile(server("a.zip.part")), QByteArray("new archive"));
            QVERIFY2(errorLog().contains(QStringLiteral("the new copy stays as a.zip.part, any earlier a.zip as it was")),
                     qPrintable(errorLog()));
        }
    }

    // An upload broken off by a server that goes on serving leaves no partial copy behind,
    // and the file that was there stays.
    void brokenUploadLeavesNoPartialCopy()
    {
        serve();
        TestSupport::writeFile(server("a.zip"), "old");
        TestSupport::writeFile(local("a.zip"), QByteArray(4 << 20, 'n'));
        // The user name cut makes the server break off the upload but keep serving, so the session
        // itself must remove its partial copy.
        Session s(m_server.port(), QStringLiteral("cut"), QString());
        QVERIFY(!s.ftp.FTPcopy_files(false, local("a.zip"), QStringLiteral("a.zip")));
        QVERIFY(m_server.isRunning());
        QCOMPARE(QDir(m_root).entryList(QDir::Files), L({"a.zip"}));
        QCOMPARE(TestSupport::readFile(server("a.zip")), QByteArray("old"));
        QVERIFY(errorLog().contains(QStringLiteral("FTPcopy_files of Modul QEV_InetFTP")));
    }
};

// Runs the suite under a QCoreApplication, without a GUI but with the event loop that the timers
// and sockets need.
QTEST_GUILESS_MAIN(tst_QEV_InetFTP)
#include "tst_QEV_InetFTP.moc"

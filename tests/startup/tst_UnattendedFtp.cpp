/*
 * Runs the built program unattended, as a scheduled task would, against a local FtpTestServer
 * rooted in a fresh folder, then checks what reached the server. Each test writes the profile's
 * settings through SettingsStore and its file list through ProfileFile, flushes, starts the
 * process and inspects the server folder, error.log, the temp folder and file attributes.
 * setProfile places each setting at user or profile scope; singleArchiveProfile layers a test's
 * own values over a set of defaults; runOnce starts one run. Settings must be flushed before the
 * run starts, because the child process reads them from the store and not from this process.
 */
#include <QtTest>

#include "FileAttributes.h"
#include "FtpTestServer.h"
#include "Paths.h"
#include "ProfileFile.h"
#include "QEV_GetSystemInfos.h"
#include "SettingsStore.h"
#include "SystemInfo.h"
#include "TestSupport.h"
#include "clsBlowfish.h"

// An unattended ZIP run whose only destination is the FTP server, started as a scheduled task
// starts it: every part and its log land on the server.
class tst_UnattendedFtp : public QObject
{
    Q_OBJECT

private:
    // Writes each value under the logon user's key or one level below it under the profile name.
    // With user "bob", txtFTPport goes to "QEV\Quillaro\bob" and txtFTPdir to
    // "QEV\Quillaro\bob\Standard". The connection keys are therefore shared by every profile of
    // that user, so a later call that changes only txtFTPuser changes it for all of them.
    static void setProfile(const QMap<QString, QString>& values, const QString& name = QStringLiteral("Standard"))
    {
        const QString user = QStringLiteral("QEV\\Quillaro\\") + UserFromLogon(SystemInfo::logonName());
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            // The connection is the user's; the remote folder belongs to the profile.
            const bool userKey = it.key().startsWith(QStringLiteral("txtFTP")) && it.key() != QStringLiteral("txtFTPdir");
            SettingsStore::saveValue(userKey ? user : user + QLatin1Char('\\') + name, QStringLiteral("Settings"),
                                     it.key(), it.value());
        }
        // The flush is what makes the values visible to the program started next; without it the
        // run could read older settings.
        QVERIFY(SettingsStore::flush());
    }


    // A profile of a fresh source folder holding a.txt, whose parts are single archives
    // without a log, for the server on the port; the values given override these.
    static void singleArchiveProfile(const QString& profile, const QString& src, int port,
                                     const QMap<QString, QString>& values)
    {
        // 3000 bytes is enough for the archive to hold real content that unzip can list and test.
        TestSupport::writeFile(src + QStringLiteral("/a.txt"), QByteArray(3000, 'a'));
        QString error;
        // The profile's one entry is every file of the source folder; files added later, such as
        // b.txt, are picked up by the next run.
        QVERIFY(ProfileFile::write(ProfileFile::path(profile), {{src + QStringLiteral("/*.*"), true}}, &error));
        // Defaults: a complete backup, no log, no split by file count, no encryption, and an FTP
        // connection to the loopback server with user "u".
        QMap<QString, QString> all = {{QStringLiteral("txtPathTemp"), Paths::tempFolder()},
                                      {QStringLiteral("optNewOnly"), QStringLiteral("0")},
                                      {QStringLiteral("optComplete"), QStringLiteral("-1")},
                                      {QStringLiteral("chkWriteLog"), QStringLiteral("0")},
                                      {QStringLiteral("chkMaxFiles"), QStringLiteral("0")},
                                      {QStringLiteral("chkEncrypt"), QStringLiteral("0")},
                                      {QStringLiteral("txtExclusions"), QString()},
                                      {QStringLiteral("txtDirExclusions"), QString()},
                                      {QStringLiteral("txtFTPserver"), QStringLiteral("127.0.0.1")},
                                      {QStringLiteral("txtFTPport"), QString::number(port)},
                                      {QStringLiteral("txtFTPuser"), QStringLiteral("u")},
                                      {QStringLiteral("txtFTPpassword"), QStringLiteral("pw")}};
        // QMap::insert of a whole map replaces existing keys, so the caller's values win over the
        // defaults.
        all.insert(values);
        setProfile(all, profile);
    }
    // Runs the profile as a scheduled task would; its exit code.
    static int runOnce(const QString& profile)
    {
        QProcess run;
        run.start(QStringLiteral(QUILLARO_BINARY), {QStringLiteral("/run"), QStringLiteral("/profile:") + profile});
        // A run that does not finish within two minutes gives -999, a code the program never
        // returns, so a timeout fails any comparison with 0 or 1.
        return run.waitForFinished(120000) ? run.exitCode() : -999;
    }
    static QByteArray errorLog() { return TestSupport::readFile(Paths::commonFolder() + QStringLiteral("/error.log")); }

private slots:
    void initTestCase() { QVERIFY(Paths::prepareFolders()); }

    // An empty password stands for the run without encryption; any other password turns chkEncrypt
    // on and is the key the archives are encrypted with.
    void partsAndLogsReachTheServer_data()
    {
        QTest::addColumn<QString>("password");
        QTest::newRow("plain") << QString();
        QTest::newRow("encrypted") << QStringLiteral("geheim");
    }
    void partsAndLogsReachTheServer()
    {
        QFETCH(QString, password);
        const QString root = TestSupport::freshFolder(QStringLiteral("server"));
        FtpTestServer server;
        QVERIFY(server.start(root));
        const QString src = TestSupport::freshFolder(QStringLiteral("src"));
        TestSupport::writeFile(src + QStringLiteral("/a.txt"), QByteArray(3000, 'a'));
        TestSupport::writeFile(src + QStringLiteral("/b.txt"), QByteArray(3000, 'b'));
        QString error;
        QVERIFY(ProfileFile::write(ProfileFile::path(QStringLiteral("Standard")), {{src + QStringLiteral("/*.*"), true}}, &error));
        const bool encrypt = !password.isEmpty();
        // chkMaxFiles with txtMaxFiles 1 puts one file in each archive, so the two source files
        // give two parts, each with its own log because chkWriteLog is 1.
        setProfile({{QStringLiteral("chkMedia"), QStringLiteral("0")},
                    {QStringLiteral("chkFTP"), QStringLiteral("1")},
                    {QStringLiteral("txtPathBackUp"), QString()},
                    {QStringLiteral("txtPathTemp"), Paths::tempFolder()},
                    {QStringLiteral("optNewOnly"), QStringLiteral("0")},
                    {QStringLiteral("chkWriteLog"), QStringLiteral("1")},
                    {QStringLiteral("chkMaxFiles"), QStringLiteral("1")},
                    {QStringLiteral("txtMaxFiles"), QStringLiteral("1")},
                    {QStringLiteral("txtExclusions"), QString()},
                    {QStringLiteral("txtDirExclusions"), QString()},
                    {QStringLiteral("optComplete"), QStringLiteral("-1")},
                    {QStringLiteral("chkEncrypt"), encrypt ? QStringLiteral("1") : QStringLiteral("0")},
                    {QStringLiteral("chkRemeberPassword"), QStringLiteral("1")},
                    {QStringLiteral("txtEncryptPassword"), password},
                    {QStringLiteral("txtFTPdir"), QStringLiteral("night/quillaro")},
                    {QStringLiteral("txtFTPserver"), QStringLiteral("127.0.0.1")},
                    {QStringLiteral("txtFTPport"), QString::number(server.port())},
                    {QStringLiteral("txtFTPuser"), QStringLiteral("u")},
                    {QStringLiteral("txtFTPpassword"), QStringLiteral("pw")}});
        QProcess run;
        run.start(QStringLiteral(QUILLARO_BINARY), {QStringLiteral("/run"), QStringLiteral("/profile:Standard")});
        QVERIFY(run.waitForFinished(120000));
        // On a failed run the content of error.log becomes the failure message.
        QVERIFY2(run.exitCode() == 0, TestSupport::readFile(Paths::commonFolder() + QStringLiteral("/error.log")).constData());
        const QString folder = root + QStringLiteral("/night/quillaro/");
        // The date part of the name is today's, as the program writes it, in yyyyMMdd form.
        const QString stem = QStringLiteral("Standard_BackUp_d") + QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
        const QString ext = encrypt ? QStringLiteral(".zip.cry") : QStringLiteral(".zip");
        // Appending, the period's first archive bears no part number, as in a folder.
        const QStringList parts{stem + ext, stem + QStringLiteral("__1") + ext};
        QStringList expected;
        for (const QString& part : parts)
            expected << part << part + QStringLiteral(".log");
        // entryList returns the names sorted, so the expected list is sorted too before comparing.
        expected.sort();
        QCOMPARE(QDir(folder).entryList(QDir::Files), expected);
        for (const QString& part : parts) {
            QString zip = folder + part;
            // Each log must name at least one of the .txt files backed up in its part.
            QVERIFY(TestSupport::readFile(zip + QStringLiteral(".log")).contains(".txt"));
            if (encrypt) {
                const QString plain = TestSupport::freshFolder(QStringLiteral("plain")) + QStringLiteral("/p.zip");
                clsBlowfish cipher;
                // The key is the password placed between the fixed prefix and suffix shown here;
                // the plain copy goes to a fresh folder so unzip can test it as an ordinary zip.
                QVERIFY(cipher.DecryptFile(zip, plain, true, QStringLiteral("K8:w-") + password + QStringLiteral("Rb\\7@")));
                zip = plain;
            }
            QString output;
            QCOMPARE(TestSupport::runTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), zip}, &output), 0);
        }
        // The run removes its working files from the temp folder once they are uploaded.
        QVERIFY(QDir(Paths::tempFolder()).entryList(QDir::Files).isEmpty());
    }

    // Broken uploads of earlier runs left partial copies of the profile's archives; the next
    // good upload takes them away, and leaves every other file as it is, and a partial copy
    // that is being written.
    void aGoodUploadTakesAwayBrokenOnesOfTheProfile()
    {
        const QString root = TestSupport::freshFolder(QStringLiteral("server"));
        FtpTestServer server;
        QVERIFY(server.start(root));
        const QString destination = TestSupport::freshFolder(QStringLiteral("dest"));
        const QString folder = root + QStringLiteral("/night/");
        // The profile's partial copies in both forms, NAME.part and NAME.<8 hex digits>.part,
        // including the partial copy of a log.
        const QStringList broken = {QStringLiteral("Standard_BackUp_d20200101__1.zip.part"),
                                    QStringLiteral("Standard_BackUp_d20200101__2.zip.0123abcd.part"),
                                    QStringLiteral("Standard_BackUp_d20200101__1.zip.log.part")};
        // Files that must survive: a complete archive of the profile, partial copies belonging to
        // another profile, and a .part file that matches no profile.
        const QStringList others = {QStringLiteral("Standard_BackUp_d20200101__1.zip"),
                                    QStringLiteral("Other_BackUp_d20200101__1.zip.part"),
                                    QStringLiteral("Other_BackUp_d20200101__1.zip.0123abcd.part"),
                                    QStringLiteral("notes.part")};
        // Every file is dated one hour back so it counts as left over; only underWay, written
        // after this loop, keeps a current time.
        for (const QString& name : broken + others) {
            TestSupport::writeFile(folder + name, "left");
            QFile file(folder + name);
            // The file has to be open for writing before setFileTime can change its modification
            // time.
            QVERIFY(file.open(QIODevice::ReadWrite)
                    && file.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                        QFileDevice::FileModificationTime));
        }
        // Another machine's upload under way writes its partial copy now: it stays.
        const QString underWay = QStringLiteral("Standard_BackUp_d20200101__3.zip.89abcdef.part");
        TestSupport::writeFile(folder + underWay, "being written");
        // The run writes both to a local folder and to the server, without appending, so it
        // uploads a new archive.
        singleArchiveProfile(QStringLiteral("Standard"), TestSupport::freshFolder(QStringLiteral("src")), server.port(),
                             {{QStringLiteral("chkMedia"), QStringLiteral("1")},
                              {QStringLiteral("chkFTP"), QStringLiteral("1")},
                              {QStringLiteral("txtPathBackUp"), destination},
                              {QStringLiteral("chkAppendArchive"), QStringLiteral("0")},
                              {QStringLiteral("txtFTPdir"), QStringLiteral("night")}});
        QVERIFY2(runOnce(QStringLiteral("Standard")) == 0, errorLog().constData());
        const QStringList left = QDir(folder).entryList(QDir::Files);
        for (const QString& name : broken)
            QVERIFY2(!left.contains(name), qPrintable(left.join(QLatin1Char(' '))));
        for (const QString& name : others + QStringList{underWay})
            QVERIFY2(left.contains(name), qPrintable(left.join(QLatin1Char(' '))));
        // The local destination gets one archive; there is no log file because chkWriteLog is 0 by
        // default.
        QCOMPARE(QDir(destination).entryList(QDir::Files).size(), 1);
    }

    // An appending run replaces the day's archive on the server only with its complete new
    // copy: a server that renames nothing keeps the earlier archive and the new copy beside it,
    // the run fails, and the working archive and the marks of its files stay for the next run.
    void theEarlierArchiveStaysUntilTheNewOneHasItsName_data()
    {
        // The user names the server account the second run logs in with; only the account that
        // renames nothing is expected to make the run fail.
        QTest::addColumn<QString>("user");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("renames onto free names only") << QStringLiteral("noreplace") << 0;
        QTest::newRow("deletes nothing") << QStringLiteral("nodelete") << 0;
        QTest::newRow("renames nothing") << QStringLiteral("norename") << 1;
    }
    void theEarlierArchiveStaysUntilTheNewOneHasItsName()
    {
        QFETCH(QString, user);
        QFETCH(int, exitCode);
        const QString root = TestSupport::freshFolder(QStringLiteral("server"));
        FtpTestServer server;
        QVERIFY(server.start(root));
        const QString src = TestSupport::freshFolder(QStringLiteral("src"));
        const QMap<QString, QString> values = {{QStringLiteral("chkMedia"), QStringLiteral("0")},
                                               {QStringLiteral("chkFTP"), QStringLiteral("1")},
                                               {QStringLiteral("txtPathBackUp"), QString()},
                                               {QStringLiteral("chkAppendArchive"), QStringLiteral("1")},
                                               {QStringLiteral("chkResetArchiveBit"), QStringLiteral("1")},
                                               {QStringLiteral("txtFTPdir"), QStringLiteral("office")}};
        // The first run uses the default user "u", so the day's archive is uploaded normally
        // before the behaviour under test.
        singleArchiveProfile(QStringLiteral("Standard"), src, server.port(), values);
        QVERIFY2(runOnce(QStringLiteral("Standard")) == 0, errorLog().constData());
        const QString folder = root + QStringLiteral("/office/");
        const QStringList first = QDir(folder).entryList(QDir::Files);
        QCOMPARE(first.size(), 1);
        const QString name = first.first();
        // The bytes of the first upload are kept, so the failing row can prove the earlier archive
        // was left untouched.
        const QByteArray earlier = TestSupport::readFile(folder + name);
        // A new source file that the appending run must add to the archive; its archive attribute
        // shows later whether the run counted it as backed up.
        const QString added = src + QStringLiteral("/b.txt");
        TestSupport::writeFile(added, QByteArray(3000, 'b'));
        // Only the connection user changes; it is stored at user scope, so the profile's own
        // settings stay as they were.
        setProfile({{QStringLiteral("txtFTPuser"), user}});
        const int code = runOnce(QStringLiteral("Standard"));
        QVERIFY2(code == exitCode, errorLog().constData());
        const QStringList left = QDir(folder).entryList(QDir::Files);
        // The part's upload writes a partial name of its own: NAME.<8 hex digits>.part.
        const QStringList partials = left.filter(QRegularExpression(
            QStringLiteral("^") + QRegularExpression::escape(name) + QStringLiteral("\\.[0-9a-f]{8}\\.part$")));
        // value(0) gives an empty string when there is no partial copy, which is the expected case
        // when the run succeeds.
        const QString partial = partials.value(0);
        // After a success the new copy carries the archive's own name; after a failure it is only
        // found under its partial name.
        const QString newCopy = folder + (exitCode == 0 ? name : partial);
        QString listing;
        QCOMPARE(TestSupport::runTool(QStringLiteral("unzip"), {QStringLiteral("-l"), newCopy}, &listing), 0);
        QVERIFY2(listing.contains(QStringLiteral("b.txt")), qPrintable(listing));
        quint32 attributes = 0;
        QString error;
        QVERIFY(FileAttributes::get(added, &attributes, &error));
        // On success only the archive remains, and chkResetArchiveBit has cleared b.txt's archive
        // attribute.
        if (exitCode == 0) {
            QCOMPARE(left, QStringList{name});
            QVERIFY(!(attributes & FileAttributes::Archive));
            return;
        }
        // On failure the earlier archive is kept byte for byte next to the complete new copy, and
        // the log names both.
        QCOMPARE(left, (QStringList{name, partial}));
        QCOMPARE(TestSupport::readFile(folder + name), earlier);
        const QByteArray log = errorLog();
        QVERIFY2(log.contains((QStringLiteral("the new copy stays as ") + partial + QStringLiteral(", any earlier ")
                               + name + QStringLiteral(" as it was")).toUtf8()),
                 log.constData());
        // The working archive stays in the temp folder and b.txt keeps its archive attribute, so
        // the next run can finish the job.
        QVERIFY(QDir(Paths::tempFolder()).entryList(QDir::Files).contains(name));
        QVERIFY(attributes & FileAttributes::Archive);
    }

    // A profile name that holds wildcard characters is matched literally on the server:
    // the second run appends to the archive of the first instead of starting a new part.
    void appendingWorksForNamesWithWildcardCharacters_data()
    {
        // "#" and "[...]" are characters that some listing and matching code reads as patterns
        // rather than as literal text.
        QTest::addColumn<QString>("profile");
        QTest::newRow("hash") << QStringLiteral("Office #2");
        QTest::newRow("brackets") << QStringLiteral("Daily [a]");
    }
    void appendingWorksForNamesWithWildcardCharacters()
    {
        QFETCH(QString, profile);
        const QString root = TestSupport::freshFolder(QStringLiteral("server"));
        FtpTestServer server;
        QVERIFY(server.start(root));
        const QString src = TestSupport::freshFolder(QStringLiteral("src"));
        singleArchiveProfile(profile, src, server.port(),
                             {{QStringLiteral("chkMedia"), QStringLiteral("0")},
                              {QStringLiteral("chkFTP"), QStringLiteral("1")},
                              {QStringLiteral("txtPathBackUp"), QString()},
                              {QStringLiteral("chkAppendArchive"), QStringLiteral("1")},
                              {QStringLiteral("txtFTPdir"), QStringLiteral("office")}});
        QVERIFY2(runOnce(profile) == 0, errorLog().constData());
        const QString folder = root + QStringLiteral("/office/");
        const QStringList first = QDir(folder).entryList(QDir::Files);
        QCOMPARE(first.size(), 1);
        // The first run leaves one archive named after the profile, with no log.
        QVERIFY(first.first().startsWith(profile + QStringLiteral("_BackUp_d")));
        TestSupport::writeFile(src + QStringLiteral("/b.txt"), QByteArray(3000, 'b'));
        QVERIFY2(runOnce(profile) == 0, errorLog().constData());
        // The second run appended to the same archive, so the folder's file list is unchanged.
        QCOMPARE(QDir(folder).entryList(QDir::Files), first);
        // unzip reads wildcards in the name of an archive too.
        const QString plain = TestSupport::freshFolder(QStringLiteral("plain")) + QStringLiteral("/a.zip");
        QVERIFY(QFile::copy(folder + first.first(), plain));
        QString listing;
        QCOMPARE(TestSupport::runTool(QStringLiteral("unzip"), {QStringLiteral("-l"), plain}, &listing), 0);
        QVERIFY2(listing.contains(QStringLiteral("a.txt")) && listing.contains(QStringLiteral("b.txt")), qPrintable(listing));
    }
};

// Gives the test a main function that needs no GUI; the moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_GUILESS_MAIN(tst_UnattendedFtp)
#include "tst_UnattendedFtp.moc"

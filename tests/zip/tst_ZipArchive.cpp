/*
 * Exercises ZipArchive end to end. Each slot builds files in a fresh folder, then writes, appends
 * to or reads an archive through Create, Open or OpenReadOnly, Files().AddFileByName and Close. It
 * checks the result with ZipCheck, Python's zipfile, unzip and other readers, and by extracting it
 * again. Adding is checked for sizes known before Close, the choice between stored and deflated,
 * refusals read back through lastAddProblem, files that change while they are read, and read-ahead
 * on other cores giving the same bytes. Extracting is checked against names and links that lead
 * out of the target, folder modes, folders other users can write, and damaged entries.
 */
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ReadCheck.h"
#include "TestSupport.h"
#include "ZipArchive.h"
#include "ZipCheck.h"
#include "ZipReadAhead.h"

using namespace TestSupport;

namespace {

// Python's own reader: tests the archive and prints "name size crc-ok" lines and the comment.
const char* const kPyCheck = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    bad = z.testzip()
    if bad is not None:
        print("BAD", bad); sys.exit(2)
    for i in z.infolist():
        print(i.filename, i.file_size, i.compress_type, "utf8" if i.flag_bits & 0x800 else "-")
    print("COMMENT", z.comment.decode("utf-8"))
)";

// Runs the kPyCheck script under python3 and returns what it printed. That is one line per entry
// ("name size method utf8" or "-" in place of utf8), then "COMMENT" and the comment, or "BAD name"
// with exit code 2 when testzip finds an entry whose check fails. The exit code is written to rc
// only when a pointer is given.
QString pythonCheck(const QString& archive, int* rc = nullptr)
{
    QString out;
    const int code = runTool(QStringLiteral("python3"),
                             {QStringLiteral("-c"), QString::fromUtf8(kPyCheck), archive}, &out);
    if (rc)
        *rc = code;
    return out;
}

// Fails the calling test unless three separate readers accept the archive: ZipCheck's
// whole-archive check, the Python script above with exit 0, and unzip's quiet test. A failing
// QVERIFY2 returns from this helper, not from the caller, but QTest has already recorded the
// failure.
void expectToolsAccept(const QString& archive)
{
    QString checked;
    QVERIFY2(ZipCheck::wholeArchive(archive, &checked), qPrintable(checked));
    int rc = -1;
    const QString py = pythonCheck(archive, &rc);
    QVERIFY2(rc == 0, qPrintable(py));
    QString out;
    const int unzipRc = runTool(QStringLiteral("unzip"), {QStringLiteral("-tqq"), archive}, &out);
    // unzip warns about any archive without entries (exit 1); that is its only complaint allowed.
    const bool emptyWarning = unzipRc == 1
                              && out.trimmed().endsWith(QStringLiteral("zipfile is empty"));
    QVERIFY2(unzipRc == 0 || emptyWarning, qPrintable(out));
}

// Writes the content and returns the path, so one call both makes a file and names it. The tests
// never make the src or s folders first, so they count on writeFile to make folders on the way.
QString makeFile(const QString& path, const QByteArray& content)
{
    writeFile(path, content);
    return path;
}

// Builds exactly kib KiB of compressible text from numbered lines; the number on each line varies
// so the lines are not all alike. The loop stops once the text reaches the size, and left() trims
// the last line. So someText(3) is exactly 3072 bytes and someText(0) is empty.
QByteArray someText(int kib)
{
    QByteArray text;
    for (int i = 0; text.size() < kib * 1024; ++i)
        text += "line " + QByteArray::number(i * 7919 % 10007) + " of some text to pack\n";
    return text.left(kib * 1024);
}

// The entry name of a full path: without its leading "/".
QString entryName(const QString& path) { return path.mid(1); }

// What adding a list of files gave: the archive's bytes and each add's result.
struct AddRecord
{
    // The archive file's bytes, read after Close, so two runs can be compared byte for byte.
    QByteArray archive;
    // One "path ok problem" line per add, in order, followed by Create's or Close's error when
    // either one failed.
    QStringList results;
};

// Adds the files in order at the level, the expected ones told first when ahead; the temp
// folder (the spool's and the archive's drive) may not grow beyond fileLimit bytes while adding.
AddRecord addAll(const QString& dir, const QStringList& expected, const QStringList& added,
                 int level, bool ahead, rlim_t fileLimit)
{
    // The two runs write different files, so here.zip is still on disk after the ahead run and
    // either file can be handed to the tools afterwards.
    const QString path = dir + (ahead ? QStringLiteral("/ahead.zip") : QStringLiteral("/here.zip"));
    ZipArchive zip;
    QString error;
    AddRecord record;
    // A failed Create returns a record whose results hold only the error text, which cannot equal
    // the record of a run that worked.
    if (!zip.Create(path, &error))
        return {{}, {error}};
    // Each file added with the handle it was told with; one not told without.
    QHash<QString, ZipAhead> handles;
    // expect is told the whole expected list at once and returns one handle per name, in the same
    // order.
    if (ahead) {
        const std::vector<ZipAhead> told = zip.Files().expect(expected, level);
        // Filling the hash from the back lets the first handle win when a name appears twice: for
        // {a, b, a}, the entry for a ends up as told[0].
        for (qsizetype i = expected.size() - 1; i >= 0; --i)
            handles.insert(expected.at(i), told.at(size_t(i)));
    }
    {
        // The limit holds only inside this block, so Close and reading the archive back run
        // without it. The rows that expect every add to work pass 0.
        const FileSizeLimit full(fileLimit);
        for (const QString& file : added) {
            // handles.value returns a default ZipAhead for a file that was not told, and that add
            // then reads the file on this thread. The -1 takes the place where
            // fileBeyondTheRoomIsNotAdded passes a byte budget.
            const bool ok = zip.Files().AddFileByName(file, level, true, false, &error, -1,
                                                      handles.value(file));
            // arg(ok) prints the bool as 1 or 0, so an add that worked with no problem reads "path
            // 1 0". incompressibleFilesAreStored checks for that with endsWith.
            record.results << QStringLiteral("%1 %2 %3")
                                  .arg(file)
                                  .arg(ok)
                                  .arg(int(zip.Files().lastAddProblem()));
        }
    }
    // A Close error is appended after the add lines, so a run whose Close failed never compares
    // equal to one that closed.
    if (!zip.Close(&error))
        record.results << error;
    record.archive = readFile(path);
    return record;
}

// Python's zipfile writing the archive; link(name, target) stores a symbolic link entry.
void linkZip(const QString& archive, const QString& body)
{
    // The script opens the archive for writing and defines link() to store the target text as the
    // entry's data. link() sets Unix as the creating system and puts a symbolic-link mode into the
    // high 16 bits of the external attributes. The script then runs body and closes the archive.
    const QString script = QStringLiteral("import sys, zipfile, stat\n"
                                          "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
                                          "def link(name, target):\n"
                                          "    info = zipfile.ZipInfo(name)\n"
                                          "    info.create_system = 3\n"
                                          "    info.external_attr = (stat.S_IFLNK | 0o777) << 16\n"
                                          "    z.writestr(info, target)\n")
                           + body + QStringLiteral("\nz.close()\n");
    QCOMPARE(runTool(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, archive}),
             0);
}

// Each entry's result, in order: "ok" or the error.
QStringList extractEach(const QString& archive, const QString& target)
{
    // Opens read-only, so Close writes nothing back. A failed open gives a one-item list holding
    // its error.
    ZipArchive zip;
    QString error;
    if (!zip.OpenReadOnly(archive, &error))
        return {error};
    QStringList results;
    // Entries are extracted in index order, so a link made by an earlier entry is already in place
    // when a later entry's path is resolved.
    for (int i = 0; i < zip.Files().Count(); ++i)
        results << (zip.Files().Item(i).Extract(target, &error) ? QStringLiteral("ok") : error);
    (void)zip.Close(&error);
    return results;
}

// The folder a test's first start works in, when this process is that start (see
// inAnotherStart); empty otherwise.
QString firstStartFolder() { return qEnvironmentVariable("QUILLARO_TEST_FIRST_START"); }

// Runs the current test row again in a new process that does only its first start, in the
// folder given, with the same program home: nothing it kept in memory reaches this process.
bool inAnotherStart(const QString& folder)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child reads this variable through firstStartFolder, which makes it run only the
    // first-start half of the row.
    env.insert(QStringLiteral("QUILLARO_TEST_FIRST_START"), folder);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    // QTest runs only the function and data row named as "function:tag", so the child repeats just
    // this row. The child writes into the parent's folder.
    child.start(QCoreApplication::applicationFilePath(),
                {QString::fromLatin1(QTest::currentTestFunction()) + QLatin1Char(':')
                 + QString::fromLatin1(QTest::currentDataTag())});
    // Returns false on a timeout after 60 s, on a crash, or on any failed check in the child,
    // which makes it exit with a nonzero code.
    return child.waitForFinished(60000) && child.exitStatus() == QProcess::NormalExit
           && child.exitCode() == 0;
}

} // namespace

// QTest runs these slots in declaration order. A slot whose name ends in _data adds the rows that
// the slot of the same name without _data runs once each, reading them with QFETCH.
class tst_ZipArchive : public QObject
{
    Q_OBJECT

private slots:
    void createWritesTheFileAtOnce();
    void addedSizesAreKnownAndTheSourceMayGo();
    void storedAndDeflatedAreAccepted();
    void incompressibleFilesAreStored_data();
    void incompressibleFilesAreStored();
    void unreadableFileIsNotAdded_data();
    void unreadableFileIsNotAdded();
    void fileWithoutASizeIsReadToItsEnd();
    void aFileThatChangesWhileReadIsRefusedOrTold_data();
    void aFileThatChangesWhileReadIsRefusedOrTold();
    void overwriteKeepsTheCount();
    void manyReplacementsKeepOrderAndNewBytes_data();
    void manyReplacementsKeepOrderAndNewBytes();
    void fileBeyondTheRoomIsNotAdded_data();
    void fileBeyondTheRoomIsNotAdded();
    void appendKeepsEarlierEntries();
    void appendingKeepsOtherToolsEntries_data();
    void appendingKeepsOtherToolsEntries();
    void damagedArchiveFailsToOpen_data();
    void damagedArchiveFailsToOpen();
    void closeWritesOncePerPart();
    void closeFailureIsReported();
    void archiveLeftOpenIsWrittenAtTheEnd();
    void namesAreUtf8PathsWithoutLeadingSlash();
    void extractRoundTrip();
    void extractRefusesEscapingNames_data();
    void extractRefusesEscapingNames();
    void extractFollowsNoLinkBelowTheTarget_data();
    void extractFollowsNoLinkBelowTheTarget();
    void linkEntriesStayInsideTheTarget();
    void folderEntriesKeepTheirMode_data();
    void folderEntriesKeepTheirMode();
    void aUserWritesOnlyWhereNoOtherCan_data();
    void aUserWritesOnlyWhereNoOtherCan();
    void linksAnArchiveMadeLeadNoLaterRestore_data();
    void linksAnArchiveMadeLeadNoLaterRestore();
    void damagedEntryLeavesTheFileItWouldReplace();
    void readingListsEveryEntryOfADamagedArchive();
    void infoZipArchivesComeBackWithTheirTimes_data();
    void infoZipArchivesComeBackWithTheirTimes();
    void manyEntriesUseZip64();
    void largeFileUsesZip64();
    void readAheadStartsWithTheFirstFileToRead();
    void readAheadGivesTheSameArchive_data();
    void readAheadGivesTheSameArchive();
};

// Create makes the file at once. An archive with no entries is only its end record plus the
// comment. A Close with nothing added leaves the file in place, same bytes and same inode.
void tst_ZipArchive::createWritesTheFileAtOnce()
{
    const QString path = freshFolder(QStringLiteral("create")) + QStringLiteral("/a.zip");
    ZipArchive zip;
    QString error;
    // Close with nothing open must succeed, so a caller can close without first checking isOpen.
    QVERIFY(zip.Close(&error)); // harmless when none is open
    QVERIFY2(zip.Create(path, &error), qPrintable(error));
    QVERIFY(QFileInfo::exists(path));
    QCOMPARE(zip.Files().Count(), 0);
    const QString comment = QStringLiteral("Archiv created with q.e.v Quillaro 3.4");
    QVERIFY(zip.setComment(comment, &error));
    // An empty archive holds only the end of central directory record, 22 bytes, followed by the
    // comment. This comment is ASCII, so its 38 characters are 38 bytes, making 60 bytes in all.
    QCOMPARE(QFileInfo(path).size(), 22 + comment.size());
    QVERIFY(zip.Close(&error));
    QVERIFY(QFileInfo::exists(path));
    expectToolsAccept(path);
    QVERIFY(pythonCheck(path).contains(QStringLiteral("COMMENT ") + comment));

    QVERIFY2(zip.Open(path, &error), qPrintable(error));
    QCOMPARE(zip.Comment(), comment);
    QCOMPARE(zip.Files().Count(), 0);
    QVERIFY(zip.Close(&error));
    // After Close nothing is open, so adding fails even though the path names a real file.
    QVERIFY(!zip.Files().AddFileByName(path, 6, true, true, &error)); // nothing open

    // Made with its comment, the file is the same, written once: a Close() with nothing added
    // leaves that very file.
    const QByteArray inTwoSteps = readFile(path);
    QVERIFY(QFile::remove(path));
    // The three-argument Create writes the comment together with the file. Its bytes must match
    // the two-step archive read above.
    QVERIFY2(zip.Create(path, comment, &error), qPrintable(error));
    QCOMPARE(zip.Comment(), comment);
    QCOMPARE(readFile(path), inTwoSteps);
    struct stat made = {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &made), 0);
    QVERIFY(zip.Close(&error));
    struct stat closed = {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &closed), 0);
    // The same inode and the same bytes show that Close left the file where it was, rather than
    // writing a new file and putting it in the old one's place.
    QCOMPARE(closed.st_ino, made.st_ino);
    QCOMPARE(readFile(path), inTwoSteps);
}

// Size, name and time of an entry can be read right after AddFileByName, before Close writes
// anything. The source files are deleted before Close, so the archive must already hold their
// content.
void tst_ZipArchive::addedSizesAreKnownAndTheSourceMayGo()
{
    const QString dir = freshFolder(QStringLiteral("sizes"));
    const QByteArray text = someText(40);
    const QString a = makeFile(dir + QStringLiteral("/src/a.txt"), text);
    const QString b = makeFile(dir + QStringLiteral("/src/empty.txt"), {});
    ZipArchive zip;
    QString error;
    QVERIFY(zip.Create(dir + QStringLiteral("/out.zip"), &error));
    QVERIFY2(zip.Files().AddFileByName(a, 6, true, false, &error), qPrintable(error));
    QCOMPARE(zip.Files().Count(), 1);
    const ZipEntry first = zip.Files()(0);
    QCOMPARE(first.UncompressedSize(), text.size());
    // 40 KiB of someText must deflate to less than half its size at level 6.
    QVERIFY(first.CompressedSize() > 0 && first.CompressedSize() < text.size() / 2);
    QCOMPARE(first.Name(), entryName(a));
    // Compared in whole seconds, the precision an entry's time keeps.
    QCOMPARE(first.ModificationDate().toSecsSinceEpoch(),
             QFileInfo(a).lastModified().toSecsSinceEpoch());
    QVERIFY(zip.Files().AddFileByName(b, 6, true, false, &error));
    QCOMPARE(zip.Files().Item(1).UncompressedSize(), 0);
    QCOMPARE(zip.Files().Item(1).CompressedSize(), 0);
    // Index 2 is past the two entries; Item then returns an entry that reports itself invalid
    // instead of failing.
    QVERIFY(!zip.Files().Item(2).isValid());
    QVERIFY(QFile::remove(a));
    QVERIFY(QFile::remove(b));
    QVERIFY2(zip.Close(&error), qPrintable(error));
    expectToolsAccept(dir + QStringLiteral("/out.zip"));

    QVERIFY(zip.Open(dir + QStringLiteral("/out.zip"), &error));
    QCOMPARE(zip.Files().Count(), 2);
    // After reopening, the compressed size read from disk equals the one known before Close.
    QCOMPARE(zip.Files().Item(0).CompressedSize(), first.CompressedSize());
    QVERIFY(zip.Close(&error));
}

// Levels 0, 1, 6 and 9 each add a file of 64 + level KiB. Level 0 stores (method 0) and level 9
// deflates (method 8). So level0.txt is 65536 bytes and level9.txt is 73 × 1024 = 74752 bytes, as
// the listing checks.
void tst_ZipArchive::storedAndDeflatedAreAccepted()
{
    const QString dir = freshFolder(QStringLiteral("levels"));
    ZipArchive zip;
    QString error;
    QVERIFY(zip.Create(dir + QStringLiteral("/l.zip"), &error));
    for (int level : {0, 1, 6, 9}) {
        const QString f = makeFile(dir + QStringLiteral("/src/level%1.txt").arg(level),
                                   someText(64 + level));
        QVERIFY2(zip.Files().AddFileByName(f, level, true, false, &error), qPrintable(error));
    }
    QCOMPARE(zip.Files().Item(0).CompressedSize(), zip.Files().Item(0).UncompressedSize());
    QVERIFY(zip.Close(&error));
    expectToolsAccept(dir + QStringLiteral("/l.zip"));
    const QString listing = pythonCheck(dir + QStringLiteral("/l.zip"));
    QVERIFY2(listing.contains(QStringLiteral("level0.txt 65536 0 ")), qPrintable(listing));
    QVERIFY2(listing.contains(QStringLiteral("level9.txt 74752 8 ")), qPrintable(listing));
}

// The stored-or-deflated choice is made on the first block only. So 300000 random bytes make the
// file stored even though a MiB of text follows, while 300 KiB of text first makes it deflated
// despite the random tail.
void tst_ZipArchive::incompressibleFilesAreStored_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("method"); // 0 stored, 8 deflated
    QTest::newRow("random, one block") << noise(100000, 1) << 0;
    QTest::newRow("random, many blocks") << noise(1300000, 2) << 0;
    QTest::newRow("random, then text: stays stored") << noise(300000, 3) + someText(1024) << 0;
    QTest::newRow("text, then random: deflated") << someText(300) + noise(900000, 4) << 8;
    QTest::newRow("text") << someText(700) << 8;
    // A single byte is stored: deflate would only make it larger.
    QTest::newRow("one byte") << QByteArray("x") << 0;
}

// What deflate would not shrink, judged on a file's first block, is stored: read here or ahead
// on other cores, the archive is the same, every reader takes it, and no entry takes more than
// the bound of its size.
void tst_ZipArchive::incompressibleFilesAreStored()
{
    QFETCH(QByteArray, data);
    QFETCH(int, method);
    const QString dir = freshFolder(QStringLiteral("incompressible"));
    const QString file = makeFile(dir + QStringLiteral("/src/photo.jpg"), data);
    const QString other = makeFile(dir + QStringLiteral("/src/notes.txt"), someText(3));
    QByteArrayList archives;
    // Each row is added twice, once read on this thread and once through handles from expect. Both
    // archives must match byte for byte.
    for (const bool ahead : {false, true}) {
        const AddRecord added = addAll(dir, {file, other}, {file, other}, 6, ahead, 0);
        QCOMPARE(added.results.size(), 2);
        // The photo's result line must end in "1 0": added, with no problem.
        QVERIFY2(added.results.first().endsWith(QStringLiteral(" 1 0")),
                 qPrintable(added.results.first()));
        archives << added.archive;
    }
    QCOMPARE(archives.first(), archives.last());
    // here.zip is the run read on this thread, and it equals ahead.zip by the check above.
    const QString archive = dir + QStringLiteral("/here.zip");
    expectToolsAccept(archive);
    const QString listing = pythonCheck(archive);
    QVERIFY2(listing.contains(QStringLiteral("photo.jpg %1 %2 ").arg(data.size()).arg(method)),
             qPrintable(listing));
    QVERIFY2(listing.contains(QStringLiteral("notes.txt 3072 8 ")), qPrintable(listing));
    // 7z and bsdtar are two more readers. bsdtar extracts each entry's full path under out, and
    // entryName gives that path.
    QCOMPARE(runTool(QStringLiteral("7z"), {QStringLiteral("t"), archive}), 0);
    const QString out = dir + QStringLiteral("/bsdtar");
    QVERIFY(QDir().mkpath(out));
    QCOMPARE(runTool(QStringLiteral("bsdtar"),
                     {QStringLiteral("-xf"), archive, QStringLiteral("-C"), out}),
             0);
    QVERIFY(readFile(out + QLatin1Char('/') + entryName(file)) == data);
    ZipArchive zip;
    QString error;
    QVERIFY2(zip.OpenReadOnly(archive, &error), qPrintable(error));
    const ZipEntry entry = zip.Files().Item(0);
    // mostTaken(size, level) is the bound checked for what an entry may take. A stored entry's two
    // sizes must be exactly equal.
    QVERIFY(entry.CompressedSize() <= ZipFiles::mostTaken(data.size(), 6));
    if (method == 0)
        QCOMPARE(entry.CompressedSize(), entry.UncompressedSize());
}

// One row per refusal. "missing" never makes bad. "folder" and "fifo" put something there that is
// not a regular file. "again" adds good.txt a second time without overwrite. "full" makes a 1 MiB
// file that cannot fit in a 32 KiB working copy.
void tst_ZipArchive::unreadableFileIsNotAdded_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("problem");
    QTest::newRow("missing") << QStringLiteral("missing") << int(ZipAddProblem::Vanished);
    QTest::newRow("folder") << QStringLiteral("folder") << int(ZipAddProblem::Unreadable);
    QTest::newRow("fifo") << QStringLiteral("fifo") << int(ZipAddProblem::Unreadable);
    QTest::newRow("already in the archive")
        << QStringLiteral("again") << int(ZipAddProblem::AlreadyInArchive);
    QTest::newRow("temp folder cannot grow")
        << QStringLiteral("full") << int(ZipAddProblem::TempWrite);
}

// A refused add reports its reason through lastAddProblem and a non-empty error. It leaves the
// count at one entry and does not stop Close from writing an archive the tools accept.
void tst_ZipArchive::unreadableFileIsNotAdded()
{
    QFETCH(QString, kind);
    QFETCH(int, problem);
    const QString dir = freshFolder(QStringLiteral("unreadable"));
    const QString good = makeFile(dir + QStringLiteral("/good.txt"), "good");
    QString bad = dir + QStringLiteral("/bad");
    if (kind == QStringLiteral("folder"))
        QDir().mkpath(bad);
    if (kind == QStringLiteral("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(bad).constData(), 0600), 0);
    if (kind == QStringLiteral("again"))
        bad = good;
    if (kind == QStringLiteral("full"))
        makeFile(bad, QByteArray(1 << 20, 'x'));
    ZipArchive zip;
    QString error;
    QVERIFY(zip.Create(dir + QStringLiteral("/u.zip"), &error));
    QVERIFY(zip.Files().AddFileByName(good, 6, true, false, &error));
    error.clear();
    bool added = false;
    {
        // The working copy may not grow beyond 32 KB: the temp folder's drive is full.
        const FileSizeLimit full(kind == QStringLiteral("full") ? 32768 : 0);
        // Level 0 stores, so the full row's whole 1 MiB would have to pass through the working
        // copy. The fourth argument false makes the "again" row a duplicate instead of a
        // replacement.
        added = zip.Files().AddFileByName(bad, 0, true, false, &error);
    }
    QVERIFY(!added);
    QVERIFY(!error.isEmpty());
    QCOMPARE(int(zip.Files().lastAddProblem()), problem);
    QCOMPARE(zip.Files().Count(), 1);
    // The failed add must not spoil the part.
    QVERIFY2(zip.Close(&error), qPrintable(error));
    expectToolsAccept(dir + QStringLiteral("/u.zip"));
}

// A file whose size reads as 0 though it has content (procfs and the like) is stored with its
// content; one whose content has no end that a backup could wait for is not added.
void tst_ZipArchive::fileWithoutASizeIsReadToItsEnd()
{
    const QString version = QStringLiteral("/proc/version");
    const QByteArray content = readFile(version);
    // The row runs only when stat reports size 0 for /proc/version while reading it still returns
    // bytes; otherwise it is skipped.
    if (QFileInfo(version).size() != 0 || content.isEmpty())
        QSKIP("no file here whose size reads as 0 though it has content");
    const QString dir = freshFolder(QStringLiteral("sizeless"));
    ZipArchive zip;
    QString error;
    QVERIFY(zip.Create(dir + QStringLiteral("/g.zip"), &error));
    QVERIFY2(zip.Files().AddFileByName(version, 6, true, false, &error), qPrintable(error));
    // The size stored comes from the bytes actually read, not from the 0 that stat reported.
    QCOMPARE(zip.Files().Item(0).UncompressedSize(), qint64(content.size()));
    QVERIFY(zip.Files().lastAddChanged().isEmpty());
    // When pagemap cannot be opened, the check is left out. When it can, the add gives up as
    // Unreadable, and the error text carries strerror(EFBIG) after "tells no size: ".
    const QString endless = QStringLiteral("/proc/self/pagemap");
    if (QFile(endless).open(QIODevice::ReadOnly)) {
        QVERIFY(!zip.Files().AddFileByName(endless, 6, true, false, &error));
        QCOMPARE(int(zip.Files().lastAddProblem()), int(ZipAddProblem::Unreadable));
        QVERIFY2(error.contains(QStringLiteral("tells no size: ")
                                + QString::fromLocal8Bit(std::strerror(EFBIG))),
                 qPrintable(error));
    }
    // A file that holds what its size says did not grow, in one block or several.
    for (const int size : {0, 5000, 262144, 262144 * 2 + 7}) {
        const QString file = makeFile(dir + QStringLiteral("/still%1.bin").arg(size),
                                      noise(size, 5));
        // 262144 ends exactly on a block edge. 524295 leaves 7 bytes in a third block. Neither
        // counts as a change, as the empty lastAddChanged after each add shows.
        QVERIFY2(zip.Files().AddFileByName(file, 6, true, false, &error), qPrintable(error));
        QVERIFY(zip.Files().lastAddChanged().isEmpty());
    }
    QVERIFY(zip.Close(&error));
    expectToolsAccept(dir + QStringLiteral("/g.zip"));
    const QString out = pythonCheck(dir + QStringLiteral("/g.zip"));
    // The listing must show the entry deflated, method 8, with the length that was read.
    QVERIFY2(out.contains(QStringLiteral("proc/version %1 8").arg(content.size())),
             qPrintable(out));
}

namespace {

// Changes the file as the kind says, as another program would while it is read.
void changeFile(const QString& file, const QString& kind, int round)
{
    // "cut" shortens the file to 1000 + round bytes, far below the three blocks that are being
    // read.
    if (kind == QStringLiteral("cut")) {
        (void)QFile::resize(file, 1000 + round);
    } else if (kind == QStringLiteral("grown")) {
        // "grown" appends 5000 bytes, so the size at the end differs from the size at the start.
        QFile f(file);
        if (f.open(QIODevice::Append))
            f.write(noise(5000, quint32(round)));
    } else if (kind == QStringLiteral("written")) {
        // "written" keeps the size and overwrites the last 10 bytes. It then moves the
        // modification time round + 1 seconds forward; the file is reopened because setFileTime
        // works on an open QFile.
        QFile f(file);
        if (f.open(QIODevice::ReadWrite) && f.seek(f.size() - 10))
            f.write("0123456789");
        f.close();
        f.open(QIODevice::ReadWrite);
        f.setFileTime(QDateTime::currentDateTime().addSecs(round + 1),
                      QFileDevice::FileModificationTime);
    } else {
        // Any other kind ("replaced") writes a new 3000-byte file and renames it over the path, so
        // the path now names a different file.
        writeFile(file + QStringLiteral(".new"), noise(3000, quint32(round)));
        (void)std::rename(QFile::encodeName(file + QStringLiteral(".new")).constData(),
                          QFile::encodeName(file).constData());
    }
}

} // namespace

// Each kind of change, crossed with reading on this thread or ahead.
void tst_ZipArchive::aFileThatChangesWhileReadIsRefusedOrTold_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("ahead");
    for (const char* kind : {"cut", "grown", "written", "replaced"})
        for (const bool ahead : {false, true})
            QTest::addRow("%s, %s", kind, ahead ? "read ahead" : "read here")
                << QString::fromLatin1(kind) << ahead;
}

// A file that changes while it is read, after its first block: refused when asked, with nothing
// of it in the archive, stored as read and told otherwise; read again unchanged, it goes in as
// it is then. The archive holds one whole entry of it.
void tst_ZipArchive::aFileThatChangesWhileReadIsRefusedOrTold()
{
    QFETCH(QString, kind);
    QFETCH(bool, ahead);
    const QString dir = freshFolder(QStringLiteral("changing"));
    const QString file = makeFile(dir + QStringLiteral("/changing.bin"),
                                  noise(3 * 262144 + 100, 1));
    const QString other = makeFile(dir + QStringLiteral("/other.txt"), someText(3));
    int changes = 0;
    int changesWanted = 1;
    // The watch is called as the file is read, with the byte count so far. Once past the first
    // 262144-byte block, it changes the file, but only while changes < changesWanted, so each add
    // below meets no more changes than it was allowed.
    ReadCheck::setWatch([&](const QString& path, qint64 bytesRead) {
        if (path == file && bytesRead >= 262144 && changes < changesWanted)
            changeFile(file, kind, ++changes);
    });
    ZipArchive zip;
    QString error;
    QVERIFY(zip.Create(dir + QStringLiteral("/c.zip"), &error));
    QVERIFY(zip.Files().AddFileByName(other, 6, true, false, &error));
    // Read-ahead rows pass a handle, so the change happens while the file is read ahead.
    const ZipAhead handle = ahead ? zip.Files().expect({file}, 6).front() : ZipAhead{};
    // With OnChange::Refuse the change makes the add fail. Nothing of the file goes in, so the
    // count stays at 1.
    const bool refused = !zip.Files().AddFileByName(file, 6, true, true, &error, -1, handle,
                                                    ZipFiles::OnChange::Refuse);
    QVERIFY(refused);
    QCOMPARE(zip.Files().lastAddProblem(), ZipAddProblem::Changed);
    QCOMPARE(zip.Files().Count(), 1);
    // No handle, and changes already equals changesWanted, so this read sees a file that holds
    // still and the add works.
    QVERIFY2(
        zip.Files().AddFileByName(file, 6, true, true, &error, -1, {}, ZipFiles::OnChange::Refuse),
        qPrintable(error));
    QVERIFY(zip.Files().lastAddChanged().isEmpty()); // read again, it held still
    // New content of the same length, and one more change allowed, for an add that uses the
    // default behaviour on change.
    makeFile(file, noise(3 * 262144 + 100, 2));
    changesWanted = changes + 1;
    // By default the bytes as read are stored and the change is reported through lastAddChanged.
    // Overwrite is true, so this replaces the earlier entry and the count stays at 2.
    QVERIFY2(zip.Files().AddFileByName(file, 6, true, true, &error), qPrintable(error));
    QVERIFY(!zip.Files().lastAddChanged().isEmpty()); // stored as it was read, and told
    QCOMPARE(zip.Files().Count(), 2);
    QVERIFY(zip.Close(&error));
    // Cleared so that no later read in this process calls a lambda that holds references to this
    // test's locals.
    ReadCheck::setWatch({});
    expectToolsAccept(dir + QStringLiteral("/c.zip"));
    const QStringList extracted = extractEach(dir + QStringLiteral("/c.zip"),
                                              dir + QStringLiteral("/out"));
    // Both entries extract with their checksums correct, so each changed read went in as one
    // consistent entry.
    QCOMPARE(extracted, QStringList({QStringLiteral("ok"), QStringLiteral("ok")}));
}

void tst_ZipArchive::overwriteKeepsTheCount()
{
    const QString dir = freshFolder(QStringLiteral("overwrite"));
    const QString a = makeFile(dir + QStringLiteral("/a.txt"), "first version");
    const QString b = makeFile(dir + QStringLiteral("/b.txt"), "bee");
    const QString zipPath = dir + QStringLiteral("/o.zip");
    ZipArchive zip;
    QString error;
    QVERIFY(zip.Create(zipPath, &error));
    QVERIFY(zip.Files().AddFileByName(a, 6, true, true, &error));
    QVERIFY(zip.Files().AddFileByName(b, 6, true, true, &error));
    writeFile(a, "second, longer version");
    // Fourth argument false: an entry of that name already exists, so the add fails and the old
    // entry stays.
    QVERIFY(!zip.Files().AddFileByName(a, 6, true, false, &error)); // no overwrite: kept
    QCOMPARE(zip.Files().Count(), 2);
    // With overwrite the entry is replaced and moved to the end. Before, a was at 0 and b at 1;
    // now b is at 0 and a at 1.
    QVERIFY(zip.Files().AddFileByName(a, 6, true, true, &error));
    QCOMPARE(zip.Files().Count(), 2);
    QCOMPARE(zip.Files().Item(1).Name(), entryName(a)); // the replaced entry is the last
    // 22 is the length of "second, longer version".
    QCOMPARE(zip.Files().Item(1).UncompressedSize(), 22);
    QVERIFY(zip.Close(&error));
    expectToolsAccept(zipPath);

    // Replacing an entry that is already on disk.
    QVERIFY(zip.Open(zipPath, &error));
    // This time b is already last, so a stays at index 0. b's new size of 10, the length of "bee,
    // third", is read back after reopening.
    writeFile(b, "bee, third");
    QVERIFY(zip.Files().AddFileByName(b, 6, true, true, &error));
    QCOMPARE(zip.Files().Count(), 2);
    QVERIFY(zip.Close(&error));
    expectToolsAccept(zipPath);
    QVERIFY(zip.Open(zipPath, &error));
    QCOMPARE(zip.Files().Count(), 2);
    QCOMPARE(zip.Files().Item(0).Name(), entryName(a));
    QCOMPARE(zip.Files().Item(1).UncompressedSize(), 10);
    QVERIFY(zip.Close(&error));
}

void tst_ZipArchive::manyReplacementsKeepOrderAndNewBytes_data()
{
    // count sets stride = count / 40, so the pattern of replaced places is the same for 40 files
    // and for 12000.
    QTest::addColumn<bool>("reopened");
    QTest::addColumn<int>("count");
    QTest::newRow("new archive") << false << 40;
    QTest::newRow("archive opened to append") << true << 40;
    // The directory records of the first entries have left memory before they are replaced.
    QTest::newRow("new archive of many entries") << false << 12000;
}

// Entries replaced again and again, asked for by place in between: each stays once, the
// newest version last, the others in the order they were added.
void tst_ZipArchive::manyReplacementsKeepOrderAndNewBytes()
{
    QFETCH(bool, reopened);
    QFETCH(int, count);
    const QString dir = freshFolder(QStringLiteral("replacements"));
    const QString zipPath = dir + QStringLiteral("/r.zip");
    QStringList files;
    for (int i = 0; i < count; ++i)
        files << makeFile(dir + QStringLiteral("/f%1.txt").arg(i),
                          "version 0 of " + QByteArray::number(i));
    // Stride is 1 for 40 files and 300 for 12000.
    const int stride = count / 40;
    ZipArchive zip;
    QString error;
    QVERIFY(zip.Create(zipPath, &error));
    for (const QString& file : files)
        QVERIFY(zip.Files().AddFileByName(file, 6, true, true, &error));
    if (reopened) {
        QVERIFY(zip.Close(&error));
        QVERIFY(zip.Open(zipPath, &error));
    }
    // order models the expected entry list: each replaced file is taken from its place and
    // appended, as the archive does.
    QStringList order = files;
    for (int round = 1; round <= 3; ++round) {
        // Round r replaces indices r, r + (2 + r)·stride, and so on. With stride 1, round 1
        // replaces 1, 4, 7 … 37 and round 2 replaces 2, 6, 10 …, so one file may be replaced in
        // several rounds.
        for (int i = round; i < files.size(); i += (2 + round) * stride) {
            writeFile(files[i],
                      "version " + QByteArray::number(round) + " of " + QByteArray::number(i));
            QVERIFY2(zip.Files().AddFileByName(files[i], 6, true, true, &error), qPrintable(error));
            order.removeOne(files[i]);
            order.append(files[i]);
            QCOMPARE(zip.Files().Count(), files.size());
            QCOMPARE(zip.Files().Item(zip.Files().Count() - 1).Name(), entryName(files[i]));
        }
        // The probe asks by place between rounds: 7, 14 and 21 for 40 files, or 2100, 4200 and
        // 6300 for 12000. The size found there must be that file's newest version.
        const int probe = round * 7 * stride;
        QCOMPARE(zip.Files().Item(probe).Name(), entryName(order[probe]));
        QCOMPARE(zip.Files().Item(probe).UncompressedSize(), readFile(order[probe]).size());
    }
    for (int i = 0; i < order.size(); ++i)
        QCOMPARE(zip.Files().Item(i).Name(), entryName(order[i]));
    QVERIFY(zip.Close(&error));
    expectToolsAccept(zipPath);
    QVERIFY(zip.OpenReadOnly(zipPath, &error));
    QCOMPARE(zip.Files().Count(), files.size());
    const QString out = freshFolder(QStringLiteral("replacements-out"));
    for (int i = 0; i < order.size(); ++i) {
        QCOMPARE(zip.Files().Item(i).Name(), entryName(order[i]));
        QVERIFY2(zip.Files().Item(i).Extract(out, &error), qPrintable(error));
        // order holds absolute paths and the entries keep them without the leading slash, so out +
        // path is where each entry was extracted.
        QCOMPARE(readFile(out + order[i]), readFile(order[i]));
    }
    QVERIFY(zip.Close(&error));
}

// Room is checked for stored and deflated entries, and for an archive reopened to append.
void tst_ZipArchive::fileBeyondTheRoomIsNotAdded_data()
{
    QTest::addColumn<bool>("reopened");
    QTest::addColumn<int>("level");
    QTest::newRow("new archive, deflated") << false << 6;
    QTest::newRow("new archive, stored") << false << 0;
    QTest::newRow("archive opened to append, deflated") << true << 6;
}

// The room is judged on the file as it is when it is opened, before a byte of it is written.
void tst_ZipArchive::fileBeyondTheRoomIsNotAdded()
{
    QFETCH(bool, reopened);
    QFETCH(int, level);
    const QString dir = freshFolder(QStringLiteral("room"));
    const QString zipPath = dir + QStringLiteral("/room.zip");
    const QString first = makeFile(dir + QStringLiteral("/first.txt"), someText(2));
    const QString grows = makeFile(dir + QStringLiteral("/grows.bin"), noise(300000, 3));
    // The test needs the bound to be at least the file's 300000 bytes, as the next check requires.
    const qint64 needs = ZipFiles::mostTaken(300000, level);
    QVERIFY(needs >= 300000);
    ZipArchive zip;
    QString error;
    QVERIFY(zip.Create(zipPath, &error));
    QVERIFY(zip.Files().AddFileByName(first, level, true, false, &error));
    if (reopened) {
        QVERIFY(zip.Close(&error));
        QVERIFY(zip.Open(zipPath, &error));
    }
    const ZipAhead handle = zip.Files().expect({grows}, level).front();
    // A room one byte below the bound refuses the file with NoRoom, even with a read-ahead handle,
    // and the count stays at 1.
    QVERIFY(!zip.Files().AddFileByName(grows, level, true, false, &error, needs - 1, handle));
    QCOMPARE(zip.Files().lastAddProblem(), ZipAddProblem::NoRoom);
    QCOMPARE(zip.Files().Count(), 1);
    // Exactly the bound is enough. No handle is passed this time, so the file is read on this
    // thread.
    QVERIFY2(zip.Files().AddFileByName(grows, level, true, false, &error, needs),
             qPrintable(error));
    QVERIFY(zip.Files().Item(1).CompressedSize() <= needs);
    QVERIFY(zip.Close(&error));
    expectToolsAccept(zipPath);
    QVERIFY(zip.OpenReadOnly(zipPath, &error));
    QCOMPARE(zip.Files().Count(), 2);
    QCOMPARE(zip.Files().Item(1).UncompressedSize(), 300000);
    QVERIFY(zip.Close(&error));
}

// Each round reopens the archive, finds the entries of earlier rounds, adds one and closes. The
// comment set before the first Close survives both appends.
void tst_ZipArchive::appendKeepsEarlierEntries()
{
    const QString dir = freshFolder(QStringLiteral("append"));
    const QString zipPath = dir + QStringLiteral("/ap.zip");
    ZipArchive zip;
    QString error;
    QVERIFY(zip.Create(zipPath, &error));
    QVERIFY(zip.setComment(QStringLiteral("kept"), &error));
    QVERIFY(zip.Files().AddFileByName(makeFile(dir + QStringLiteral("/s/1.txt"), someText(5)), 6,
                                      true, false, &error));
    QVERIFY(zip.Close(&error));
    for (int round = 2; round <= 3; ++round) {
        QVERIFY2(zip.Open(zipPath, &error), qPrintable(error));
        QCOMPARE(zip.Files().Count(), round - 1);
        const QString f = makeFile(dir + QStringLiteral("/s/%1.txt").arg(round), someText(round));
        QVERIFY(zip.Files().AddFileByName(f, 6, true, false, &error));
        QVERIFY(zip.Close(&error));
        expectToolsAccept(zipPath);
    }
    QVERIFY(zip.Open(zipPath, &error));
    QCOMPARE(zip.Files().Count(), 3);
    QCOMPARE(zip.Comment(), QStringLiteral("kept"));
    QVERIFY(zip.Close(&error));
}

void tst_ZipArchive::appendingKeepsOtherToolsEntries_data()
{
    QTest::addColumn<QString>("maker");
    // Info-ZIP writing straight to a file.
    QTest::newRow("Info-ZIP") << QStringLiteral("cd src && zip -qr ../s.zip .");
    // Writing to a pipe, zip cannot seek back, so each entry's sizes come after its data in a data
    // descriptor.
    QTest::newRow("Info-ZIP to a pipe, with data descriptors")
        << QStringLiteral("cd src && zip -qr - . | cat > ../s.zip");
    // The script's argument picks the mode. "zip64" forces ZIP64 headers, "pipe" writes to stdout,
    // which cannot seek, and "reversed" reverses the file list, so the central directory runs in
    // the opposite order to the data.
    const QString python = QStringLiteral(
        "python3 -c 'import os, sys, zipfile\n"
        "z = zipfile.ZipFile(sys.stdout.buffer if sys.argv[1] == \"pipe\" else \"s.zip\", \"w\", "
        "8)\n"
        "for root, _, files in sorted(os.walk(\"src\")):\n"
        "    for f in sorted(files):\n"
        "        with z.open(os.path.relpath(os.path.join(root, f), \"src\"), \"w\", "
        "force_zip64=sys.argv[1] == \"zip64\") as out:\n"
        "            out.write(open(os.path.join(root, f), \"rb\").read())\n"
        "if sys.argv[1] == \"reversed\": z.filelist.reverse()\n"
        "z.close()' ");
    QTest::newRow("Python, ZIP64 headers") << python + QStringLiteral("zip64");
    QTest::newRow("Python to a pipe, with data descriptors")
        << python + QStringLiteral("pipe > s.zip");
    QTest::newRow("Python, the directory in another order than the entries")
        << python + QStringLiteral("reversed");
}

// An archive of another tool, appended to with one entry replaced and one added: every other
// entry keeps its bytes and what its record tells, and the replaced one leaves nothing behind.
void tst_ZipArchive::appendingKeepsOtherToolsEntries()
{
    QFETCH(QString, maker);
    const QString dir = freshFolder(QStringLiteral("othertools"));
    const Tree tree{{QStringLiteral("a.txt"), someText(40)},
                    {QStringLiteral("b.bin"), noise(100000, 1)},
                    {QStringLiteral("sub/c.txt"), someText(3)}};
    makeTree(dir + QStringLiteral("/src"), tree);
    // Runs the row's shell command in dir; each command leaves s.zip there, made from src.
    QCOMPARE(runTool(QStringLiteral("sh"), {QStringLiteral("-c"), maker}, nullptr, dir), 0);
    const QString zipPath = dir + QStringLiteral("/s.zip");
    const qint64 before = QFileInfo(zipPath).size();
    ZipArchive zip;
    QString error;
    // The entries as a read-only open sees them: name, time and both sizes.
    QVERIFY2(zip.OpenReadOnly(zipPath, &error), qPrintable(error));
    QList<QStringList> listed;
    for (int i = 0; i < zip.Files().Count(); ++i) {
        const ZipEntry e = zip.Files().Item(i);
        listed << QStringList{e.Name(), e.ModificationDate().toString(Qt::ISODate),
                              QString::number(e.UncompressedSize()),
                              QString::number(e.CompressedSize())};
    }
    // Opened to append, the same entries must list the same. b.bin is left out of names because it
    // will be replaced and moved to the end.
    QVERIFY2(zip.Open(zipPath, &error), qPrintable(error));
    QCOMPARE(zip.Files().Count(), listed.size());
    QStringList names;
    for (int i = 0; i < zip.Files().Count(); ++i) {
        const ZipEntry e = zip.Files().Item(i);
        QCOMPARE((QStringList{e.Name(), e.ModificationDate().toString(Qt::ISODate),
                              QString::number(e.UncompressedSize()),
                              QString::number(e.CompressedSize())}),
                 listed[i]);
        if (e.Name() != QStringLiteral("b.bin"))
            names << e.Name();
    }
    // The tree expected after extraction: b.bin with new content, plus e.txt.
    Tree expected = tree;
    expected[QStringLiteral("b.bin")] = noise(100000, 2);
    expected[QStringLiteral("e.txt")] = someText(2);
    writeFile(dir + QStringLiteral("/src/b.bin"), expected[QStringLiteral("b.bin")]);
    writeFile(dir + QStringLiteral("/src/e.txt"), expected[QStringLiteral("e.txt")]);
    for (const QString& added : {QStringLiteral("b.bin"), QStringLiteral("e.txt")}) {
        // The third argument false names the entries b.bin and e.txt, matching the other tool's
        // names, which are relative to src.
        QVERIFY2(zip.Files().AddFileByName(dir + QStringLiteral("/src/") + added, 6, false, true,
                                           &error),
                 qPrintable(error));
        names << added;
    }
    QVERIFY2(zip.Close(&error), qPrintable(error));
    expectToolsAccept(zipPath);
    // The old b.bin took about 100000 incompressible bytes. If they stayed behind, the file would
    // grow by that much on top of the new b.bin, far beyond the 20000-byte allowance.
    QVERIFY(QFileInfo(zipPath).size() < before + 20000);
    QVERIFY2(zip.OpenReadOnly(zipPath, &error), qPrintable(error));
    QStringList written;
    const QString out = dir + QStringLiteral("/out");
    for (int i = 0; i < zip.Files().Count(); ++i) {
        written << zip.Files().Item(i).Name();
        QVERIFY2(zip.Files().Item(i).Extract(out, &error), qPrintable(error));
    }
    QVERIFY(zip.Close(&error));
    // Entry order after the append: every untouched entry in its old place, then b.bin, then
    // e.txt.
    QCOMPARE(written, names);
    QCOMPARE(readTree(out), expected);
}

// Each row names one way of damaging the two-entry archive that the test builds.
void tst_ZipArchive::damagedArchiveFailsToOpen_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("truncated") << QStringLiteral("truncated");
    QTest::newRow("garbage") << QStringLiteral("garbage");
    QTest::newRow("empty file") << QStringLiteral("empty");
    QTest::newRow("local header broken") << QStringLiteral("header");
    QTest::newRow("directory record disagrees") << QStringLiteral("record");
    QTest::newRow("missing") << QStringLiteral("missing");
    // Damage some readers refuse while others read on: each is damage all the same.
    QTest::newRow("record's extra field runs past it") << QStringLiteral("record extra");
    QTest::newRow("record's extra field one byte short") << QStringLiteral("record extra by one");
    QTest::newRow("header's extra field runs past it") << QStringLiteral("header extra");
    QTest::newRow("ZIP64 field missing") << QStringLiteral("zip64 missing");
    QTest::newRow("ZIP64 field of another size") << QStringLiteral("zip64 size");
    QTest::newRow("record on another disk") << QStringLiteral("record disk");
    QTest::newRow("end record of another disk") << QStringLiteral("end disk");
    QTest::newRow("bytes between directory and end record") << QStringLiteral("gap");
    QTest::newRow("two records of one entry") << QStringLiteral("overlap");
}

namespace {

// Writes value little-endian, as every ZIP integer is stored: 0x1234 becomes the bytes 0x34, 0x12.
void put16At(QByteArray& bytes, qsizetype at, quint16 value)
{
    bytes[at] = char(value & 0xff);
    bytes[at + 1] = char(value >> 8);
}

// Reads a little-endian 16-bit value: the bytes 0x34, 0x12 give 0x1234.
quint16 le16At(const QByteArray& bytes, qsizetype at)
{
    return quint16(quint8(bytes[at]) | quint8(bytes[at + 1]) << 8);
}

// The damages a foreign write or a cut leaves in an archive of two entries of the same name
// length, as the records and headers of the ZIP format lay them out.
void damageRecords(QByteArray& bytes, const QString& damage)
{
    // The first central directory record. Its fixed part is 46 bytes, with the name length at +28,
    // so its extra field starts after the name.
    const qsizetype record = bytes.indexOf("PK\x01\x02");
    // In the record, +20 holds the compressed size, +24 the uncompressed size and +34 the disk
    // number start. "zip64 missing" and "record disk" write to these fields.
    const qsizetype recordExtra = record + 46 + le16At(bytes, record + 28);
    // The first local header has 30 fixed bytes, with the name length at +26.
    const qsizetype header = bytes.indexOf("PK\x03\x04");
    const qsizetype headerExtra = header + 30 + le16At(bytes, header + 26);
    // The end of central directory record is found from the back. "end disk" sets its disk number
    // at +4 to 1, and "gap" inserts four bytes just before it.
    const qsizetype end = bytes.lastIndexOf("PK\x05\x06");
    // Each extra field starts with a 2-byte id and a 2-byte size, so +2 is the first field's size.
    // Adding 40, or just 1, makes the field claim more bytes than the record or header holds.
    if (damage == QStringLiteral("record extra"))
        put16At(bytes, recordExtra + 2, le16At(bytes, recordExtra + 2) + 40);
    else if (damage == QStringLiteral("record extra by one"))
        put16At(bytes, recordExtra + 2, le16At(bytes, recordExtra + 2) + 1);
    else if (damage == QStringLiteral("header extra"))
        put16At(bytes, headerExtra + 2, le16At(bytes, headerExtra + 2) + 40);
    else if (damage == QStringLiteral("zip64 missing"))
        bytes.replace(record + 20, 4, QByteArray(4, '\xff')); // compressed size
    else if (damage == QStringLiteral("zip64 size")) {
        put16At(bytes, recordExtra, 1); // the timestamp's 5 bytes as the ZIP64 field
        // An uncompressed size of 0xFFFFFFFF asks the ZIP64 field for an 8-byte value that its 5
        // bytes cannot hold.
        bytes.replace(record + 24, 4, QByteArray(4, '\xff'));
    } else if (damage == QStringLiteral("record disk"))
        put16At(bytes, record + 34, 1);
    else if (damage == QStringLiteral("end disk"))
        put16At(bytes, end + 4, 1);
    else if (damage == QStringLiteral("gap"))
        bytes.insert(end, QByteArray(4, '\0'));
    else if (damage == QStringLiteral("overlap")) {
        // One record's full length: 46 fixed bytes, plus its name and extra field.
        const qsizetype length = 46 + le16At(bytes, record + 28) + le16At(bytes, record + 30);
        // Both entries' names have the same length, so copying the first record over the second
        // keeps every offset and makes one entry appear twice.
        bytes.replace(record + length, length, bytes.mid(record, length));
    }
}

} // namespace

// Every damage must make Open fail and leave nothing open. ZipCheck, the check run before a part
// is delivered, must report the file as one it cannot open.
void tst_ZipArchive::damagedArchiveFailsToOpen()
{
    QFETCH(QString, damage);
    const QString dir = freshFolder(QStringLiteral("damaged"));
    const QString zipPath = dir + QStringLiteral("/d.zip");
    {
        ZipArchive zip;
        QString error;
        QVERIFY(zip.Create(zipPath, &error));
        // Two entries whose paths differ only in x and y, so their names are the same length,
        // which the overlap row needs.
        QVERIFY(zip.Files().AddFileByName(makeFile(dir + QStringLiteral("/x.txt"), someText(30)), 6,
                                          true, false, &error));
        QVERIFY(zip.Files().AddFileByName(makeFile(dir + QStringLiteral("/y.txt"), someText(3)), 6,
                                          true, false, &error));
        QVERIFY(zip.Close(&error));
    }
    QByteArray bytes = readFile(zipPath);
    // "truncated" cuts off the last third, end record included. "header" searches from offset 10
    // to pass over the first local header. "record" flips a bit of the CRC-32 at +16, so record
    // and header disagree.
    if (damage == QStringLiteral("truncated"))
        bytes.chop(bytes.size() / 3);
    else if (damage == QStringLiteral("garbage"))
        bytes = QByteArray(4096, 'x');
    else if (damage == QStringLiteral("empty"))
        bytes.clear();
    else if (damage == QStringLiteral("header"))
        bytes[bytes.indexOf("PK\x03\x04", 10) + 26] = '\x7f'; // second entry's name length
    else if (damage == QStringLiteral("record"))
        bytes[bytes.indexOf("PK\x01\x02") + 16] ^= 1; // first entry's checksum
    else
        damageRecords(bytes, damage);
    // "missing" deletes the file instead of writing it; the other rows write the damaged bytes.
    if (damage == QStringLiteral("missing"))
        QVERIFY(QFile::remove(zipPath));
    else
        writeFile(zipPath, bytes);
    // What the check calls damage, some common reader does too.
    if (damage != QStringLiteral("missing") && damage != QStringLiteral("empty"))
        QVERIFY(!zipReadersRefusing(zipPath).isEmpty());
    // Missing and empty files give the readers no bytes to judge, so only the other rows are
    // checked with zipReadersRefusing before this.
    ZipArchive zip;
    QString error;
    QVERIFY(!zip.Open(zipPath, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!zip.isOpen());
    // The check a run makes before delivering a part finds it too.
    error.clear();
    QVERIFY(!ZipCheck::wholeArchive(zipPath, &error));
    QVERIFY(error.startsWith(QStringLiteral("cannot open ") + zipPath));
}

// While fifty files are added, the archive file stays exactly as Create wrote it; Close then
// writes it once. A reopen and Close with no change keeps both bytes and inode.
void tst_ZipArchive::closeWritesOncePerPart()
{
    const QString dir = freshFolder(QStringLiteral("once"));
    const QString zipPath = dir + QStringLiteral("/once.zip");
    ZipArchive zip;
    QString error;
    QVERIFY(zip.Create(zipPath, &error));
    // The bytes of the empty archive, for comparing after the adds.
    const QByteArray empty = readFile(zipPath);
    struct stat before
    {
    };
    QCOMPARE(::stat(QFile::encodeName(zipPath).constData(), &before), 0);
    for (int i = 0; i < 50; ++i)
        QVERIFY(zip.Files().AddFileByName(
            makeFile(dir + QStringLiteral("/s/%1").arg(i), someText(2)), 6, true, false, &error));
    // Nothing is written while files are added.
    QCOMPARE(readFile(zipPath), empty);
    QVERIFY(zip.Close(&error));
    const QByteArray written = readFile(zipPath);
    QVERIFY(written.size() > empty.size());
    expectToolsAccept(zipPath);

    // Opening and closing without changes leaves the file as it is (finishing does that).
    struct stat closed
    {
    };
    QCOMPARE(::stat(QFile::encodeName(zipPath).constData(), &closed), 0);
    QVERIFY(zip.Open(zipPath, &error));
    QVERIFY(zip.Close(&error));
    struct stat again
    {
    };
    QCOMPARE(::stat(QFile::encodeName(zipPath).constData(), &again), 0);
    QCOMPARE(again.st_ino, closed.st_ino);
    QCOMPARE(readFile(zipPath), written);
    // No file whose name contains "spool" is left in the archive's folder, hidden files included.
    QDir spool(dir);
    QCOMPARE(spool.entryList({QStringLiteral("*spool*")}, QDir::Files | QDir::Hidden).size(), 0);
}

void tst_ZipArchive::closeFailureIsReported()
{
    const QString dir = freshFolder(QStringLiteral("closefail"));
    const QString src = makeFile(dir + QStringLiteral("/s.txt"), "data");
    ZipArchive zip;
    QString error;
    // Create fails when the folder does not exist.
    QVERIFY(zip.Create(dir + QStringLiteral("/gone/c.zip"), &error) == false); // no such folder
    QVERIFY(!error.isEmpty());
    QDir().mkpath(dir + QStringLiteral("/gone"));
    QVERIFY(zip.Create(dir + QStringLiteral("/gone/c.zip"), &error));
    QVERIFY(zip.Files().AddFileByName(src, 6, true, false, &error));
    // The folder disappears after an add, so Close has nowhere to write. It must fail with an
    // error and still leave the object closed.
    QVERIFY(QDir(dir + QStringLiteral("/gone")).removeRecursively());
    error.clear();
    QVERIFY(!zip.Close(&error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!zip.isOpen());
}

// The ZipArchive goes out of scope without Close, and destroying it must write an archive the
// tools accept.
void tst_ZipArchive::archiveLeftOpenIsWrittenAtTheEnd()
{
    const QString dir = freshFolder(QStringLiteral("leftopen"));
    const QString zipPath = dir + QStringLiteral("/l.zip");
    {
        ZipArchive zip;
        QString error;
        QVERIFY(zip.Create(zipPath, &error));
        QVERIFY(zip.Files().AddFileByName(makeFile(dir + QStringLiteral("/f.txt"), "f"), 6, true,
                                          false, &error));
    }
    expectToolsAccept(zipPath);
    // One byte that deflate would only grow is stored.
    QVERIFY(pythonCheck(zipPath).contains(QStringLiteral("f.txt 1 0")));
}

void tst_ZipArchive::namesAreUtf8PathsWithoutLeadingSlash()
{
    const QString dir = freshFolder(QStringLiteral("names"));
    const QString odd = makeFile(dir + QStringLiteral("/Grüße/naïve file.txt"), "umlauts");
    const QString plain = makeFile(dir + QStringLiteral("/plain.txt"), "plain");
    ZipArchive zip;
    QString error;
    QVERIFY(zip.Create(dir + QStringLiteral("/n.zip"), &error));
    // The path goes into Grüße, out by .. and back in. The entry name is the resolved path without
    // its leading slash.
    QVERIFY(zip.Files().AddFileByName(dir + QStringLiteral("/Grüße/../Grüße/naïve file.txt"), 6,
                                      true, false, &error));
    // Third argument false: only the file name becomes the entry name.
    QVERIFY(zip.Files().AddFileByName(plain, 6, false, false, &error));
    QCOMPARE(zip.Files().Item(0).Name(), entryName(odd));
    QCOMPARE(zip.Files().Item(1).Name(), QStringLiteral("plain.txt"));
    QVERIFY(zip.Close(&error));
    expectToolsAccept(dir + QStringLiteral("/n.zip"));
    const QString listing = pythonCheck(dir + QStringLiteral("/n.zip"));
    // 7 bytes ("umlauts"), stored, with the UTF-8 name flag set.
    QVERIFY2(listing.contains(entryName(odd) + QStringLiteral(" 7 0 utf8")), qPrintable(listing));
    QVERIFY(zip.Open(dir + QStringLiteral("/n.zip"), &error));
    QCOMPARE(zip.Files().Item(0).Name(), entryName(odd));
    QVERIFY(zip.Close(&error));
}

void tst_ZipArchive::extractRoundTrip()
{
    const QString dir = freshFolder(QStringLiteral("extract"));
    const QByteArray text = someText(300);
    const QString src = makeFile(dir + QStringLiteral("/src/deep/r.txt"), text);
    // Owner read, write and execute, so the execute bit must come back after extraction.
    QFile::setPermissions(src, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile f(src);
    QVERIFY(f.open(QIODevice::ReadWrite));
    // An even whole second, within what the two-second DOS time in every record can hold.
    const QDateTime stamp = QDateTime::fromSecsSinceEpoch(1'100'000'000);
    QVERIFY(f.setFileTime(stamp, QFileDevice::FileModificationTime));
    f.close();
    ZipArchive zip;
    QString error;
    QVERIFY(zip.Create(dir + QStringLiteral("/e.zip"), &error));
    QVERIFY(zip.Files().AddFileByName(src, 6, true, false, &error));
    // The entry is only in memory until Close, so there is nothing to extract yet.
    QVERIFY(!zip.Files().Item(0).Extract(dir + QStringLiteral("/out"), &error)); // not yet written
    QVERIFY(zip.Close(&error));
    expectToolsAccept(dir + QStringLiteral("/e.zip"));
    QVERIFY(zip.Open(dir + QStringLiteral("/e.zip"), &error));
    QCOMPARE(zip.Files().Item(0).ModificationDate(), stamp);
    QVERIFY2(zip.Files().Item(0).Extract(dir + QStringLiteral("/out"), &error), qPrintable(error));
    QVERIFY(zip.Close(&error));
    const QString back = dir + QStringLiteral("/out/") + entryName(src);
    QCOMPARE(readFile(back), text);
    QCOMPARE(QFileInfo(back).lastModified(), stamp);
    QVERIFY(QFileInfo(back).isExecutable());
}

// Names that climb out with .., a leading slash, and backslashes used as separators.
void tst_ZipArchive::extractRefusesEscapingNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("parent") << QStringLiteral("../evil.txt");
    QTest::newRow("inner parent") << QStringLiteral("a/../../evil.txt");
    QTest::newRow("absolute") << QStringLiteral("/tmp/evil.txt");
    QTest::newRow("backslash parent") << QStringLiteral("a\\..\\..\\evil.txt");
}

void tst_ZipArchive::extractRefusesEscapingNames()
{
    QFETCH(QString, name);
    const QString dir = freshFolder(QStringLiteral("escape"));
    const QString zipPath = dir + QStringLiteral("/evil.zip");
    // zipfile stores the given name as it is, which the Name() check after opening confirms.
    const QString script = QStringLiteral("import sys, zipfile\n"
                                          "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
                                          "z.writestr(zipfile.ZipInfo(sys.argv[2]), b'evil')\n"
                                          "z.close()\n");
    QCOMPARE(runTool(QStringLiteral("python3"), {QStringLiteral("-c"), script, zipPath, name}), 0);
    ZipArchive zip;
    QString error;
    QVERIFY2(zip.Open(zipPath, &error), qPrintable(error));
    QCOMPARE(zip.Files().Item(0).Name(), name);
    // The target is three levels deep, so a climbing name would still land inside dir, where
    // readTree would find it. For example, "a/../../evil.txt" from dir/a/b/c resolves to
    // dir/a/b/evil.txt.
    const QString target = dir + QStringLiteral("/a/b/c");
    QVERIFY(!zip.Files().Item(0).Extract(target, &error));
    QVERIFY(error.contains(QStringLiteral("refused")));
    QVERIFY(zip.Close(&error));
    // Nothing but the archive exists under dir, not even a folder holding a file.
    QCOMPARE(readTree(dir).keys(), QStringList{QStringLiteral("evil.zip")});
    QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/evil.txt")));
}

void tst_ZipArchive::extractFollowsNoLinkBelowTheTarget_data()
{
    // A link planted in the target, where the entry's folder or the entry itself goes, and who
    // owns it.
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("mine");
    QTest::newRow("another user's link on the way") << QStringLiteral("docs") << false;
    QTest::newRow("the user's link on the way is followed") << QStringLiteral("docs") << true;
    QTest::newRow("the file's place") << QStringLiteral("docs/a.txt") << true;
}

void tst_ZipArchive::extractFollowsNoLinkBelowTheTarget()
{
    QFETCH(QString, link);
    QFETCH(bool, mine);
    if (!mine && ::geteuid() != 0)
        QSKIP("a link of another user needs root to make");
    const QString dir = freshFolder(QStringLiteral("links"));
    const QString outside = dir + QStringLiteral("/outside");
    makeTree(outside, {{QStringLiteral("a.txt"), "keep"}});
    const QString source = dir + QStringLiteral("/src");
    makeTree(source, {{QStringLiteral("docs/a.txt"), "from the archive"}});
    QString out;
    // Info-ZIP adds the docs/ folder entry before docs/a.txt, which is why the file is taken as
    // the last entry below.
    QCOMPARE(
        runTool(QStringLiteral("zip"),
                {QStringLiteral("-qr"), dir + QStringLiteral("/l.zip"), QStringLiteral("docs")},
                &out, source),
        0);
    const QString target = dir + QStringLiteral("/target");
    // The target's docs folder is made, then whatever is at the link's place is cleared. rmdir
    // takes away the empty docs folder when the link is docs; when the link is docs/a.txt, there
    // is nothing there to clear.
    QDir().mkpath(target + QStringLiteral("/docs"));
    // A link named docs is on the way to the file; one named docs/a.txt takes the file's own
    // place.
    const bool onTheWay = !link.endsWith(QStringLiteral(".txt"));
    const QString pointee = onTheWay ? outside : outside + QStringLiteral("/a.txt");
    QDir(target).remove(link);
    QDir(target).rmdir(link);
    const QString linkPath = target + QLatin1Char('/') + link;
    QVERIFY(QFile::link(pointee, linkPath));
    // In the other-user row, user 65534 owns the link itself.
    if (!mine)
        QCOMPARE(::lchown(QFile::encodeName(linkPath).constData(), 65534, 65534), 0);
    ZipArchive zip;
    QString error;
    QVERIFY2(zip.OpenReadOnly(dir + QStringLiteral("/l.zip"), &error), qPrintable(error));
    const ZipEntry file = zip.Files().Item(zip.Files().Count() - 1);
    QCOMPARE(file.Name(), QStringLiteral("docs/a.txt"));
    const bool extracted = file.Extract(target, &error);
    // The user's own link on the way is followed, so the file lands in outside and the link stays.
    if (onTheWay && mine) {
        // The user's own folder moved elsewhere: restoring in place writes there.
        QVERIFY2(extracted, qPrintable(error));
        QCOMPARE(readFile(outside + QStringLiteral("/a.txt")), QByteArray("from the archive"));
        QVERIFY(QFileInfo(linkPath).isSymLink());
    } else if (onTheWay) {
        QVERIFY(!extracted);
        QVERIFY(error.contains(QStringLiteral("link")));
        QCOMPARE(readFile(outside + QStringLiteral("/a.txt")), QByteArray("keep"));
    } else {
        QVERIFY2(extracted, qPrintable(error)); // the link itself is replaced, not written through
        QVERIFY(!QFileInfo(target + QStringLiteral("/docs/a.txt")).isSymLink());
        QCOMPARE(readFile(target + QStringLiteral("/docs/a.txt")), QByteArray("from the archive"));
        QCOMPARE(readFile(outside + QStringLiteral("/a.txt")), QByteArray("keep"));
    }
    // In every row, outside still holds only its one a.txt.
    QCOMPARE(QDir(outside).entryList(QDir::Files), QStringList{QStringLiteral("a.txt")});
    QVERIFY(zip.Close(&error));
}

void tst_ZipArchive::linkEntriesStayInsideTheTarget()
{
    const QString dir = freshFolder(QStringLiteral("link-entries"));
    const QString archive = dir + QStringLiteral("/l.zip");
    // Seven entries: a file, a link to it that stays inside, a link climbing out, an absolute
    // link, an empty folder, a link to that folder, and a file under the name of that link.
    const QString script = QStringLiteral("import sys, zipfile, stat\n"
                                          "def link(z, name, target):\n"
                                          "    info = zipfile.ZipInfo(name)\n"
                                          "    info.create_system = 3\n"
                                          "    info.external_attr = (stat.S_IFLNK | 0o777) << 16\n"
                                          "    z.writestr(info, target)\n"
                                          "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                          "    z.writestr('f.txt', b'file')\n"
                                          "    link(z, 'd/in', '../f.txt')\n"
                                          "    link(z, 'out', '../outside')\n"
                                          "    link(z, 'abs', '/etc/passwd')\n"
                                          "    z.writestr('sub/', b'')\n"
                                          "    link(z, 'hop', 'sub')\n"
                                          "    z.writestr('hop/evil.txt', b'evil')\n");
    QCOMPARE(runTool(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, archive}),
             0);
    const QString target = dir + QStringLiteral("/target");
    ZipArchive zip;
    QString error;
    QVERIFY2(zip.OpenReadOnly(archive, &error), qPrintable(error));
    QCOMPARE(zip.Files().Count(), 7);
    // Each of the first six extracts. Links that stay inside are made as links, and the others are
    // written some other way.
    for (int i = 0; i < 6; ++i)
        QVERIFY2(zip.Files().Item(i).Extract(target, &error), qPrintable(error));
    // A link the restore made leads no later entry anywhere, even inside.
    QVERIFY(!zip.Files().Item(6).Extract(target, &error));
    QVERIFY(zip.Close(&error));
    // d/in climbs one level to target/f.txt, still inside, so it is made as a real link.
    QCOMPARE(QFileInfo(target + QStringLiteral("/d/in")).symLinkTarget(),
             target + QStringLiteral("/f.txt"));
    QCOMPARE(QFile::symLinkTarget(target + QStringLiteral("/hop")),
             target + QStringLiteral("/sub"));
    // umask can only be read by setting it, so the mask is set and put straight back.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    // out and abs lead outside the target. Each becomes a regular file holding the link text, with
    // 0666 less the mask, which is 0644 under a 022 mask.
    for (const char* name : {"out", "abs"}) {
        const QString path = target + QLatin1Char('/') + QString::fromLatin1(name);
        struct stat st
        {
        };
        QCOMPARE(::lstat(QFile::encodeName(path).constData(), &st), 0);
        QVERIFY(S_ISREG(st.st_mode));
        QCOMPARE(st.st_mode & 0777, 0666 & ~mask);
    }
    QCOMPARE(readFile(target + QStringLiteral("/abs")), QByteArray("/etc/passwd"));
    // sub stays empty, so hop/evil.txt was not written through hop.
    QVERIFY(QDir(target + QStringLiteral("/sub")).isEmpty());
    QVERIFY(!QFileInfo::exists(dir + QStringLiteral("/outside")));
}

void tst_ZipArchive::folderEntriesKeepTheirMode_data()
{
    // The mode stored with the folder entry (-1: none stored), the mode of a folder already
    // there (0: none), whether the file in it comes first in the archive, and the mode the
    // folder then has before the mask is taken off.
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("there");
    QTest::addColumn<bool>("fileFirst");
    QTest::addColumn<int>("expected");
    // With no folder there, the stored mode is used as it is, before the mask.
    QTest::newRow("private") << 0700 << 0 << false << 0700;
    QTest::newRow("group may read") << 0750 << 0 << false << 0750;
    QTest::newRow("open to all") << 0777 << 0 << false << 0777;
    // 0500 comes back as 0700: the user's read, write and search bits are added.
    QTest::newRow("always open to the user") << 0500 << 0 << false << 0700;
    // With no mode stored, the folder gets 0777 before the mask.
    QTest::newRow("no mode stored") << -1 << 0 << false << 0777;
    QTest::newRow("a folder already there keeps its mode") << 0700 << 0755 << false << 0755;
    // The file comes first and makes d, and the folder entry that follows still sets 0700.
    QTest::newRow("made for the file before its own entry") << 0700 << 0 << true << 0700;
}

void tst_ZipArchive::folderEntriesKeepTheirMode()
{
    QFETCH(int, stored);
    QFETCH(int, there);
    QFETCH(bool, fileFirst);
    QFETCH(int, expected);
    const QString dir = freshFolder(QStringLiteral("folder-modes"));
    const QString archive = dir + QStringLiteral("/m.zip");
    // The folder entry d/ carries a Unix mode in the high 16 bits of its external attributes. For
    // -1 it carries only the DOS directory bit 0x10, with a DOS creating system. The third
    // argument puts d/f.txt before or after it.
    const QString script = QStringLiteral("import sys, zipfile, stat\n"
                                          "mode = int(sys.argv[2])\n"
                                          "info = zipfile.ZipInfo('d/')\n"
                                          "info.create_system = 3 if mode >= 0 else 0\n"
                                          "info.external_attr = 0x10 | ((stat.S_IFDIR | mode) << 16 "
                                          "if mode >= 0 else 0)\n"
                                          "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                          "    if sys.argv[3] == '1': z.writestr('d/f.txt', b'in it')\n"
                                          "    z.writestr(info, b'')\n"
                                          "    if sys.argv[3] == '0': z.writestr('d/f.txt', b'in it')\n");
    QCOMPARE(runTool(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-c"), script, archive, QString::number(stored),
                      QString::number(int(fileFirst))}),
             0);
    const QString target = dir + QStringLiteral("/target");
    const QByteArray made = QFile::encodeName(target + QStringLiteral("/d"));
    // A folder that is already there is made and given its mode before extraction.
    if (there != 0) {
        QVERIFY(QDir().mkpath(QFile::decodeName(made)));
        QCOMPARE(::chmod(made.constData(), mode_t(there)), 0);
    }
    ZipArchive zip;
    QString error;
    QVERIFY2(zip.OpenReadOnly(archive, &error), qPrintable(error));
    for (int i = 0; i < zip.Files().Count(); ++i)
        QVERIFY2(zip.Files().Item(i).Extract(target, &error), qPrintable(error));
    QVERIFY(zip.Close(&error));
    const mode_t mask = ::umask(022);
    ::umask(mask);
    struct stat st
    {
    };
    QCOMPARE(::lstat(made.constData(), &st), 0);
    // A folder that was already there is compared on its whole mode. A folder made by extraction
    // is compared on expected with the umask taken off: "open to all" under a 022 mask is 0777 &
    // ~022 = 0755.
    QCOMPARE(int(st.st_mode & 07777), int(mode_t(expected) & (there != 0 ? 07777 : ~mask)));
    QCOMPARE(readFile(target + QStringLiteral("/d/f.txt")), QByteArray("in it"));
}

void tst_ZipArchive::aUserWritesOnlyWhereNoOtherCan_data()
{
    // A folder that the restore of a user (nobody) passes through, its owner and mode (its group
    // is the user's), and whether the entry lands below it.
    QTest::addColumn<uint>("owner");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("written");
    // The sticky bit and root's ownership leave only the user able to rename or delete what the
    // user makes there, so the write goes ahead.
    QTest::newRow("root's, shared with a sticky bit") << 0u << 01777 << true;
    QTest::newRow("root's, others may write") << 0u << 0777 << false;
    QTest::newRow("root's, its group may write") << 0u << 0775 << false;
    // Others may write here, but the user owns the folder, so the write goes ahead.
    QTest::newRow("the user's own, others may write") << 65534u << 0777 << true;
    // Sticky, but owned by a third user who could still change things in it, so it is refused.
    QTest::newRow("a third user's, shared with a sticky bit") << 65533u << 01777 << false;
}

// Run by a child that takes the other user's id, in a folder of /tmp that user can reach (the
// test's home is root's alone).
void tst_ZipArchive::aUserWritesOnlyWhereNoOtherCan()
{
    QFETCH(uint, owner);
    QFETCH(int, mode);
    QFETCH(bool, written);
    if (::geteuid() != 0)
        QSKIP("a second user needs root to take its id");
    // Made under the temp path, outside the test's home.
    QTemporaryDir reachable(QDir::tempPath() + QStringLiteral("/quillaro-owners-XXXXXX"));
    QVERIFY(reachable.isValid());
    const QString top = reachable.path();
    // 0755, and the archive 0644 below, so user 65534 can reach the folder and read the archive.
    QCOMPARE(::chmod(QFile::encodeName(top).constData(), 0755), 0);
    const QString archive = top + QStringLiteral("/o.zip");
    const QString script = QStringLiteral("import sys, zipfile\n"
                                          "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                          "    z.writestr('docs/a.txt', b'restored')\n");
    QCOMPARE(runTool(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, archive}),
             0);
    QCOMPARE(::chmod(QFile::encodeName(archive).constData(), 0644), 0);
    const QByteArray passed = QFile::encodeName(top + QStringLiteral("/passed"));
    // passed gets the row's owner, the user's group and the row's mode. The target below it does
    // not exist yet; extraction makes it.
    QCOMPARE(::mkdir(passed.constData(), 0700), 0);
    QCOMPARE(::chown(passed.constData(), owner, 65534), 0); // the user's group
    QCOMPARE(::chmod(passed.constData(), mode_t(mode)), 0);
    const QString target = QFile::decodeName(passed) + QStringLiteral("/target");
    // A forked child takes the other user's id, so the parent's root rights take no part in the
    // extraction.
    const pid_t child = ::fork();
    if (child == 0) {
        ZipArchive zip;
        QString error;
        // setgid comes before setuid, because after dropping the uid the child could no longer
        // change its group. The exit code is 0 when written, 2 when refused because another user
        // can change the folder, and 1 for any other failure.
        const bool ok = ::setgid(65534) == 0 && ::setuid(65534) == 0
                        && zip.OpenReadOnly(archive, &error)
                        && zip.Files().Item(0).Extract(target, &error);
        ::_exit(ok ? 0 : error.contains(QStringLiteral("another user can change")) ? 2 : 1);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), written ? 0 : 2);
    QCOMPARE(QFileInfo::exists(target + QStringLiteral("/docs/a.txt")), written);
}

void tst_ZipArchive::linksAnArchiveMadeLeadNoLaterRestore_data()
{
    // A link entry of a first archive, what it leads to, and whether it is made as a link; the
    // second archive writes through it. The user's own Documents is a link to a folder elsewhere.
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("pointee");
    QTest::addColumn<bool>("madeAsLink");
    QTest::addColumn<bool>("sameStart");
    // Each row runs twice: the first archive is extracted in this process just before the second,
    // or by a child process before this one goes on.
    for (const bool same : {false, true}) {
        const char* const when = same ? ", the same start" : ", a later start";
        // ".." from inside Documents leads out of the linked folder, so it is stored as a file.
        QTest::addRow("up out of the linked folder%s", when)
            << QStringLiteral("Documents/up") << QStringLiteral("..") << false << same;
        QTest::addRow("two levels up out of the linked folder%s", when)
            << QStringLiteral("Documents/deep") << QStringLiteral("sub/../..") << false << same;
        QTest::addRow("into the linked folder from the target%s", when)
            << QStringLiteral("docs") << QStringLiteral("Documents") << false << same;
        // "sub" stays inside the linked folder, so it is made as a link.
        QTest::addRow("a link inside the linked folder%s", when)
            << QStringLiteral("Documents/here") << QStringLiteral("sub") << true << same;
        // ../real from real/l stays inside the target and is made as a link.
        QTest::addRow("a link inside the target%s", when)
            << QStringLiteral("real/l") << QStringLiteral("../real") << true << same;
    }
}

void tst_ZipArchive::linksAnArchiveMadeLeadNoLaterRestore()
{
    QFETCH(QString, link);
    QFETCH(QString, pointee);
    QFETCH(bool, madeAsLink);
    QFETCH(bool, sameStart);
    // A child started by inAnotherStart finds its folder in the environment, so it uses it and
    // skips the setup.
    const bool firstStart = !firstStartFolder().isEmpty();
    const QString dir = firstStart ? firstStartFolder() : freshFolder(QStringLiteral("planted"));
    const QString target = dir + QStringLiteral("/target");
    const QString docs = dir + QStringLiteral("/elsewhere/docs");
    if (!firstStart) {
        QVERIFY(QDir().mkpath(docs + QStringLiteral("/sub")));
        QVERIFY(QDir().mkpath(target + QStringLiteral("/real")));
        // Documents is the user's own link to a folder outside the target.
        QVERIFY(QFile::link(docs, target + QStringLiteral("/Documents")));
        // first.zip holds only the row's link. second.zip holds a file under that link's name and
        // one in Documents.
        linkZip(dir + QStringLiteral("/first.zip"),
                QStringLiteral("link('%1', '%2')").arg(link, pointee));
        linkZip(dir + QStringLiteral("/second.zip"),
                QStringLiteral("z.writestr('%1/escaped.txt', b'evil')\n"
                               "z.writestr('Documents/letter.txt', b'dear')")
                    .arg(link));
    }
    // A child, or a same-start row, extracts first.zip in this process; a later-start row has a
    // child do it.
    if (firstStart || sameStart)
        QCOMPARE(extractEach(dir + QStringLiteral("/first.zip"), target),
                 QStringList{QStringLiteral("ok")});
    else
        QVERIFY(inAnotherStart(dir));
    // The child's part ends once the first archive is extracted.
    if (firstStart)
        return;
    const QString placed = target + QLatin1Char('/') + link;
    // Links that lead out are stored as regular files holding their target text.
    QCOMPARE(QFileInfo(placed).isSymLink(), madeAsLink);
    if (!madeAsLink)
        QCOMPARE(readFile(placed), pointee.toUtf8());
    const QStringList results = extractEach(dir + QStringLiteral("/second.zip"), target);
    QCOMPARE(results.size(), 2);
    // The entry under the link's name fails with "not a folder", whether the place holds a file or
    // a link made by the earlier restore.
    QVERIFY2(results.first().contains(QStringLiteral("not a folder")), qPrintable(results.first()));
    // The user's own link still leads where the user wants.
    QCOMPARE(results.last(), QStringLiteral("ok"));
    QCOMPARE(readFile(docs + QStringLiteral("/letter.txt")), QByteArray("dear"));
    // No escaped.txt anywhere under dir, in subfolders or hidden; the failure message shows the
    // first one found.
    QDirIterator it(dir, {QStringLiteral("escaped.txt")}, QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    QVERIFY2(!it.hasNext(), qPrintable(it.hasNext() ? it.next() : QString()));
}

void tst_ZipArchive::damagedEntryLeavesTheFileItWouldReplace()
{
    const QString dir = freshFolder(QStringLiteral("damaged"));
    const QString archive = dir + QStringLiteral("/d.zip");
    // zipfile stores entries uncompressed unless told otherwise, so the text lies in the archive
    // as it is.
    const QString script = QStringLiteral("import sys, zipfile\n"
                                          "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                          "    z.writestr('doc.txt', b'archived ' * 5000)\n");
    QCOMPARE(runTool(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, archive}),
             0);
    // A flipped byte in the stored data: the entry reads to its end, then fails its check.
    QByteArray bytes = readFile(archive);
    // 100 bytes into the stored text. XOR with 0x20 flips the case of a letter, so the data reads
    // to its end and then fails its CRC.
    const qsizetype at = bytes.indexOf("archived archived") + 100;
    bytes[at] = static_cast<char>(bytes[at] ^ 0x20);
    writeFile(archive, bytes);
    const QString target = dir + QStringLiteral("/out");
    makeTree(target, {{QStringLiteral("doc.txt"), "the good file"}});
    ZipArchive zip;
    QString error;
    QVERIFY2(zip.OpenReadOnly(archive, &error), qPrintable(error));
    QVERIFY(!zip.Files().Item(0).Extract(target, &error));
    QVERIFY(zip.Close(&error));
    // The existing doc.txt keeps its content: the failed entry did not replace it.
    QCOMPARE(readTree(target), (Tree{{QStringLiteral("doc.txt"), "the good file"}}));
}

void tst_ZipArchive::readingListsEveryEntryOfADamagedArchive()
{
    const QString dir = freshFolder(QStringLiteral("partly"));
    const QString archive = dir + QStringLiteral("/p.zip");
    // Deflated entries, with twice.txt written twice. zipfile warns about the duplicate name, so
    // warnings are silenced.
    const QString script = QStringLiteral(
        "import sys, zipfile, warnings\n"
        "warnings.simplefilter('ignore')\n"
        "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
        "    z.writestr('good.txt', b'good')\n"
        "    z.writestr('flipped.txt', b'flipped ' * 5000)\n"
        "    z.writestr('header.txt', b'header')\n"
        "    z.writestr('twice.txt', b'first')\n"
        "    z.writestr('twice.txt', b'second')\n");
    QCOMPARE(runTool(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, archive}),
             0);
    QByteArray bytes = readFile(archive);
    // A byte flipped in one entry's data, and the local header of another broken.
    const qsizetype flipped = bytes.indexOf("flipped.txt") + 40;
    bytes[flipped] = static_cast<char>(bytes[flipped] ^ 0x55);
    // The local header of header.txt is the last signature before its name. Its name length
    // becomes 127, so it no longer matches the record.
    const qsizetype header = bytes.lastIndexOf("PK\x03\x04", bytes.indexOf("header.txt"));
    bytes[header + 26] = '\x7f';
    writeFile(archive, bytes);
    QString out;
    // unzip finds the damage as well.
    QVERIFY(runTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), archive}, &out) != 0);

    ZipArchive zip;
    QString error;
    QVERIFY2(zip.OpenReadOnly(archive, &error), qPrintable(error));
    QStringList names;
    for (int i = 0; i < zip.Files().Count(); ++i)
        names.append(zip.Files().Item(i).Name());
    // Every entry is listed from the central directory, damaged ones and the duplicate included.
    QCOMPARE(names, (QStringList{QStringLiteral("good.txt"), QStringLiteral("flipped.txt"),
                                 QStringLiteral("header.txt"), QStringLiteral("twice.txt"),
                                 QStringLiteral("twice.txt")}));
    const QString target = dir + QStringLiteral("/out");
    QVERIFY2(zip.Files().Item(0).Extract(target, &error), qPrintable(error));
    error.clear();
    // The error names the entry and its CRC failure.
    QVERIFY(!zip.Files().Item(1).Extract(target, &error));
    QVERIFY2(error.contains(QStringLiteral("flipped.txt")) && error.contains(QStringLiteral("CRC")),
             qPrintable(error));
    error.clear();
    QVERIFY(!zip.Files().Item(2).Extract(target, &error));
    QVERIFY2(error.contains(QStringLiteral("header.txt")), qPrintable(error));
    // The second twice.txt extracts. Item 3 is never extracted, so out holds "second".
    QVERIFY2(zip.Files().Item(4).Extract(target, &error), qPrintable(error));
    QVERIFY(zip.Close(&error));
    // Only the entries that extracted are in out.
    QCOMPARE(readTree(target),
             (Tree{{QStringLiteral("good.txt"), "good"}, {QStringLiteral("twice.txt"), "second"}}));
    // Adding to it is refused: it would be written again with its damage.
    QVERIFY(!zip.Open(archive, &error));
}

void tst_ZipArchive::infoZipArchivesComeBackWithTheirTimes_data()
{
    QTest::addColumn<QStringList>("zipOptions");
    QTest::newRow("with folder entries") << QStringList{QStringLiteral("-qr")};
    // -D leaves out folder entries, so folders come only from the file paths.
    QTest::newRow("without folder entries") << QStringList{QStringLiteral("-qrD")};
}

void tst_ZipArchive::infoZipArchivesComeBackWithTheirTimes()
{
    QFETCH(QStringList, zipOptions);
    const QString dir = freshFolder(QStringLiteral("infozip"));
    const Tree tree{{QStringLiteral("My Docs/Bericht für März.txt"), someText(40)},
                    {QStringLiteral("My Docs/sub/empty.bin"), QByteArray()},
                    {QStringLiteral("top.dat"), QByteArray(3000, '\x01')}};
    makeTree(dir + QStringLiteral("/src"), tree);
    // Odd seconds: only the extended timestamp holds them, the DOS time cannot.
    qint64 stamp = 1'300'000'001;
    // Each file gets a stamp 3 s after the one before, starting at an odd second, in the tree's
    // iteration order. The file is opened read-write only to set its time.
    for (auto it = tree.cbegin(); it != tree.cend(); ++it, stamp += 3) {
        QFile f(dir + QStringLiteral("/src/") + it.key());
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(
            f.setFileTime(QDateTime::fromSecsSinceEpoch(stamp), QFileDevice::FileModificationTime));
    }
    const QString archive = dir + QStringLiteral("/i.zip");
    // zip runs inside src, adding "." so the entry names are relative.
    QCOMPARE(runTool(QStringLiteral("zip"), zipOptions + QStringList{archive, QStringLiteral(".")},
                     nullptr, dir + QStringLiteral("/src")),
             0);
    ZipArchive zip;
    QString error;
    QVERIFY2(zip.OpenReadOnly(archive, &error), qPrintable(error));
    const QString out = dir + QStringLiteral("/out");
    for (int i = 0; i < zip.Files().Count(); ++i)
        QVERIFY2(zip.Files().Item(i).Extract(out, &error), qPrintable(error));
    QVERIFY(zip.Close(&error));
    QCOMPARE(readTree(out), tree);
    // The times must match the sources to the second, which DOS time alone could not do for the
    // odd stamps.
    for (auto it = tree.cbegin(); it != tree.cend(); ++it)
        QCOMPARE(QFileInfo(out + QLatin1Char('/') + it.key()).lastModified(),
                 QFileInfo(dir + QStringLiteral("/src/") + it.key()).lastModified());
}

void tst_ZipArchive::manyEntriesUseZip64()
{
    const QString dir = freshFolder(QStringLiteral("many"));
    // 65600 is more than the 65535 that the end record's 16-bit entry count can hold, so ZIP64 end
    // records are needed.
    constexpr int kCount = 65600;
    // 1000 files per folder: f0 to f999 in folder 0, and so on.
    for (int i = 0; i < kCount; ++i)
        makeFile(dir + QStringLiteral("/s/%1/f%2").arg(i / 1000).arg(i), QByteArray::number(i));
    ZipArchive zip;
    QString error;
    QVERIFY(zip.Create(dir + QStringLiteral("/m.zip"), &error));
    for (int i = 0; i < kCount; ++i) {
        if (!zip.Files().AddFileByName(dir + QStringLiteral("/s/%1/f%2").arg(i / 1000).arg(i), 6,
                                       true, false, &error))
            QFAIL(qPrintable(error));
    }
    QVERIFY2(zip.Close(&error), qPrintable(error));
    QString out;
    const QString count = QStringLiteral("import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1])\n"
                                         "print(len(z.namelist()), z.testzip())\n");
    QCOMPARE(runTool(QStringLiteral("python3"),
                     {QStringLiteral("-c"), count, dir + QStringLiteral("/m.zip")}, &out),
             0);
    // Python lists every entry, and testzip returns None.
    QCOMPARE(out.trimmed(), QStringLiteral("%1 None").arg(kCount));
    QCOMPARE(runTool(QStringLiteral("unzip"),
                     {QStringLiteral("-tqq"), dir + QStringLiteral("/m.zip")}, &out),
             0);
    // Reopened, the archive reports the full count.
    QVERIFY(zip.Open(dir + QStringLiteral("/m.zip"), &error));
    QCOMPARE(zip.Files().Count(), kCount);
    QVERIFY(zip.Close(&error));
}

void tst_ZipArchive::largeFileUsesZip64()
{
    // A sparse file over 4 GiB: its zeros pack fast, but its size needs the ZIP64 fields.
    const QString dir = freshFolder(QStringLiteral("large"));
    const QString big = dir + QStringLiteral("/big.bin");
    // 4 GiB + 12345 = 4294979641 bytes, beyond the 4294967295 that a 32-bit size field holds.
    const qint64 size = (qint64(4) << 30) + 12345;
    {
        QFile f(big);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // resize makes a sparse file without writing 4 GiB of data.
        QVERIFY(f.resize(size));
    }
    const QString small = makeFile(dir + QStringLiteral("/after.txt"), "after the big one");
    ZipArchive zip;
    QString error;
    QVERIFY(zip.Create(dir + QStringLiteral("/big.zip"), &error));
    QVERIFY2(zip.Files().AddFileByName(big, 1, true, false, &error), qPrintable(error));
    QCOMPARE(zip.Files().Item(0).UncompressedSize(), size);
    // A small entry after the big one, read back by Python as the second entry, shows the big
    // entry's end was placed correctly.
    QVERIFY(zip.Files().AddFileByName(small, 1, true, false, &error));
    QVERIFY2(zip.Close(&error), qPrintable(error));
    QString out;
    QCOMPARE(runTool(QStringLiteral("unzip"),
                     {QStringLiteral("-tqq"), dir + QStringLiteral("/big.zip")}, &out),
             0);
    const QString list = QStringLiteral(
        "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1])\n"
        "print([(i.filename.split('/')[-1], i.file_size) for i in z.infolist()])\n"
        "print(z.read(z.infolist()[1]))\n");
    QCOMPARE(runTool(QStringLiteral("python3"),
                     {QStringLiteral("-c"), list, dir + QStringLiteral("/big.zip")}, &out),
             0);
    // The size Python reads matches the file's full size.
    QVERIFY2(out.contains(QStringLiteral("('big.bin', %1)").arg(size)), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("after the big one")), qPrintable(out));
}

// Rows cover the levels, files passed over or added out of order, unreadable files, and a temp
// folder that fills.
void tst_ZipArchive::readAheadGivesTheSameArchive_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("level");
    QTest::newRow("small, empty and many-block files") << QStringLiteral("all") << 6;
    QTest::newRow("stored") << QStringLiteral("all") << 0;
    QTest::newRow("fastest") << QStringLiteral("all") << 1;
    QTest::newRow("passed over, out of order, not told") << QStringLiteral("skips") << 6;
    QTest::newRow("unreadable and vanished files") << QStringLiteral("unreadable") << 6;
    QTest::newRow("temp folder fills up") << QStringLiteral("full") << 6;
}

// Files read and compressed ahead on other cores give the archive, byte for byte, and the
// results that adding them one by one on this thread gives.
void tst_ZipArchive::readAheadGivesTheSameArchive()
{
    QFETCH(QString, kind);
    QFETCH(int, level);
    const QString dir = freshFolder(QStringLiteral("ahead"));
    QStringList files;
    // 40 small files of 1 to 7 KiB, with four more inserted between them.
    for (int i = 0; i < 40; ++i)
        files << makeFile(dir + QStringLiteral("/src/small%1.txt").arg(i), someText(1 + i % 7));
    files.insert(5, makeFile(dir + QStringLiteral("/src/empty.txt"), {}));
    // Blocks are 256 KiB: one file ends exactly on a block, the others across several.
    files.insert(10, makeFile(dir + QStringLiteral("/src/text.txt"), someText(1100)));
    files.insert(20, makeFile(dir + QStringLiteral("/src/noise.bin"), noise(3 * 262144 + 999, 7)));
    // exact.bin is 256 KiB of text plus 256 KiB of noise, 524288 bytes, ending on the second block
    // edge. text.txt is 1100 KiB, and noise.bin is three blocks plus 999 bytes.
    files.insert(
        30, makeFile(dir + QStringLiteral("/src/exact.bin"), someText(256) + noise(262144, 3)));
    QStringList added = files;
    rlim_t fileLimit = 0;
    // skips: expect is still told every file in files, but two are never added, one is added
    // early, and an untold file comes in between.
    if (kind == QStringLiteral("skips")) {
        // The second removeAt counts indices after the first removal has shifted them.
        added.removeAt(3);
        added.removeAt(20);
        added.move(10, 2);
        added.insert(15, makeFile(dir + QStringLiteral("/other/untold.txt"), someText(3)));
    } else if (kind == QStringLiteral("unreadable")) {
        // A fifo and a file that is never made join both lists, so each run tries them.
        const QString fifo = dir + QStringLiteral("/src/pipe");
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        files.insert(12, fifo);
        files.insert(25, dir + QStringLiteral("/src/gone.txt"));
        added = files;
    } else if (kind == QStringLiteral("full")) {
        // 900 KiB is too little for the working copies of the larger files, which gives TempWrite
        // failures.
        fileLimit = 900 * 1024;
    }
    // With fewer than two cores, the two runs would be the same run.
    if (ZipReadAhead::coresToUse() < 2)
        QSKIP("one core only: nothing is read ahead");
    // Here first: with ahead false, the expected list is not used.
    const AddRecord here = addAll(dir, files, added, level, false, fileLimit);
    const qint64 takenBefore = ZipReadAhead::filesTaken();
    const AddRecord ahead = addAll(dir, files, added, level, true, fileLimit);
    QVERIFY(ZipReadAhead::filesTaken() > takenBefore); // by their handles
    // Same result lines, so the same files were added or refused with the same problems.
    QCOMPARE(ahead.results, here.results);
    QVERIFY(ahead.archive == here.archive);
    expectToolsAccept(dir + QStringLiteral("/ahead.zip"));
    // full: at least one add failed with TempWrite and at least one worked.
    if (kind == QStringLiteral("full")) {
        QVERIFY(here.results.join(QLatin1Char('\n'))
                    .contains(QStringLiteral(" 0 %1").arg(int(ZipAddProblem::TempWrite))));
        QVERIFY(here.results.join(QLatin1Char('\n')).contains(QStringLiteral(" 1 0")));
    }
    if (kind == QStringLiteral("unreadable")) {
        QVERIFY(here.results.contains(
            dir + QStringLiteral("/src/pipe 0 %1").arg(int(ZipAddProblem::Unreadable))));
        QVERIFY(here.results.contains(
            dir + QStringLiteral("/src/gone.txt 0 %1").arg(int(ZipAddProblem::Vanished))));
    }
}

// The threads of this process, as the kernel lists them.
int threadCount()
{
    // The kernel lists each thread as a folder in /proc/self/task.
    return int(QDir(QStringLiteral("/proc/self/task"))
                   .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                   .size());
}

// No thread is started for an archive told of nothing to read ahead.
void tst_ZipArchive::readAheadStartsWithTheFirstFileToRead()
{
    if (ZipReadAhead::coresToUse() < 2)
        QSKIP("one core only: nothing is read ahead");
    const QString dir = freshFolder(QStringLiteral("lazy"));
    const QString file = makeFile(dir + QStringLiteral("/src/a.txt"), someText(3));
    ZipArchive zip;
    QString error;
    QVERIFY2(zip.Create(dir + QStringLiteral("/a.zip"), &error), qPrintable(error));
    // expect with an empty list, whichever way its third argument is set, starts no thread.
    const int before = threadCount();
    zip.Files().expect({}, 6, false);
    zip.Files().expect({}, 6, true);
    QCOMPARE(threadCount(), before);
    // A list of one file starts at least one thread.
    const ZipAhead handle = zip.Files().expect({file}, 6, true).front();
    QVERIFY(threadCount() > before);
    QVERIFY2(zip.Files().AddFileByName(file, 6, true, false, &error, -1, handle),
             qPrintable(error));
    QVERIFY2(zip.Close(&error), qPrintable(error));
    expectToolsAccept(dir + QStringLiteral("/a.zip"));
}

// Makes a main with a QCoreApplication and no GUI. It runs every slot, or only those named on the
// command line, such as the "function:tag" that inAnotherStart passes.
QTEST_GUILESS_MAIN(tst_ZipArchive)
#include "tst_ZipArchive.moc"

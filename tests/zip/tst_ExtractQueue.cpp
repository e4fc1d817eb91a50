/*
 * Checks that the parallel extraction queue leaves exactly what a plain one-entry-at-a-time
 * extraction of the same archive leaves, and that a restored file takes its name only once it is
 * complete. Archives are built by Python's zipfile in a child process, with helpers for
 * symbolic-link entries, seeded text and entries damaged after writing. describe turns a folder
 * into sorted lines of kind, size, content hash, modification time and mode, so two folders
 * compare as two lists. The crash cases fork a child that writes half a file and kills itself with
 * SIGKILL. The parent then inspects what is left in the folder.
 */
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTest>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ExtractQueue.h"
#include "ExtractTarget.h"
#include "TestSupport.h"
#include "ZipArchive.h"

using namespace TestSupport;

namespace {

// Python's zipfile writing the archive: the body writes to z; link(name, target) stores a
// symbolic link entry, and each name in flip gets a byte of its data flipped afterwards.
void pythonZip(const QString& archive, const QString& body)
{
    // The shared preamble defines z, flip, link and text, and the body is inserted between
    // preamble and close. text gives the same characters for the same seed, cut to at most size
    // bytes. After the archive is closed, each name in flip is found by its first occurrence in
    // the archive's bytes, and one byte at a fixed distance past it is XORed.
    const QString script = QStringLiteral(
                               "import sys, zipfile, stat, random, warnings\n"
                               "warnings.simplefilter('ignore')\n"
                               "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
                               "flip = []\n"
                               "def link(name, target):\n"
                               "    info = zipfile.ZipInfo(name)\n"
                               "    info.create_system = 3\n"
                               "    info.external_attr = (stat.S_IFLNK | 0o777) << 16\n"
                               "    z.writestr(info, target)\n"
                               "def text(seed, size):\n"
                               "    r = random.Random(seed)\n"
                               "    return (' '.join(str(r.randrange(10 ** 6)) for _ in "
                               "range(size // 4)))[:size].encode()\n")
                           + body
                           + QStringLiteral("\nz.close()\n"
                                            "data = bytearray(open(sys.argv[1], 'rb').read())\n"
                                            "for name in flip:\n"
                                            "    at = data.index(name.encode()) + len(name) + 40\n"
                                            "    data[at] ^= 0x55\n"
                                            "open(sys.argv[1], 'wb').write(data)\n");
    // A failing QCOMPARE returns from this helper only. The caller goes on and the failure is
    // recorded.
    QCOMPARE(runTool(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, archive}),
             0);
}

// Everything below root as one text a line: what each path is, its bytes, time and mode.
QStringList describe(const QString& root)
{
    QStringList lines;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    const QDir base(root);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString rel = base.relativeFilePath(info.filePath());
        // lstat does not follow links, so a link is described by its own target text and never by
        // what it points at.
        struct stat st
        {
        };
        (void)::lstat(QFile::encodeName(info.filePath()).constData(), &st);
        char target[4096];
        // readlink writes no terminating NUL and returns -1 for anything that is not a link. The
        // length is therefore passed explicitly and clamped to 0.
        const ssize_t length = ::readlink(QFile::encodeName(info.filePath()).constData(), target,
                                          sizeof target);
        if (S_ISLNK(st.st_mode))
            lines << rel + QStringLiteral(" link ")
                         + QString::fromUtf8(target, qMax<ssize_t>(0, length));
        else if (S_ISDIR(st.st_mode))
            lines << rel + QStringLiteral(" folder");
        else
            lines << QStringLiteral("%1 file %2 %3 %4 %5")
                         .arg(rel)
                         .arg(info.size())
                         .arg(qHash(readFile(info.filePath())))
                         .arg(qint64(st.st_mtim.tv_sec))
                         .arg(st.st_mode & 07777, 0, 8);
    }
    // Sorted, so the lines compare equal whatever order the iterator walked the folders in.
    lines.sort();
    return lines;
}

QString outcomeText(ExtractQueue::Outcome outcome)
{
    switch (outcome) {
    case ExtractQueue::Outcome::Restored:
        return QStringLiteral("ok");
    case ExtractQueue::Outcome::Kept:
        return QStringLiteral("kept");
    case ExtractQueue::Outcome::Failed:
        return QStringLiteral("failed");
    case ExtractQueue::Outcome::Waiting:
    // Both map to "not done", which oneByOne never reports, so an entry the queue never finished
    // fails the comparison.
    case ExtractQueue::Outcome::Cancelled:
        break;
    }
    return QStringLiteral("not done");
}

// Every entry in order, one after the other, as the restore window did before it used every
// core: what is there is kept unless overwrite.
QStringList oneByOne(const QString& archive, const QString& target, bool overwrite)
{
    ZipArchive zip;
    QString error;
    // An archive that will not open yields its error as the only line, so the comparison prints
    // it.
    if (!zip.OpenReadOnly(archive, &error))
        return {error};
    QStringList results;
    for (int i = 0; i < zip.Files().Count(); ++i) {
        const ZipEntry entry = zip.Files().Item(i);
        const QString relative = ExtractTarget::relativePath(entry.Name());
        // Existence is checked before each entry. With overwrite off, an entry whose name an
        // earlier entry already wrote comes out as "kept", so the first of a duplicated name
        // stays. With overwrite on, the later one wins.
        if (!overwrite && ExtractTarget::existsBelow(target, relative))
            results << QStringLiteral("kept");
        else
            results << (entry.Extract(target, &error) ? QStringLiteral("ok")
                                                      : QStringLiteral("failed"));
    }
    return results;
}

QStringList allAtOnce(const QString& archive, const QString& target, bool overwrite)
{
    ZipArchive zip;
    QString error;
    if (!zip.OpenReadOnly(archive, &error))
        return {error};
    ExtractQueue queue(target, overwrite);
    QList<qint64> tickets;
    // One ticket per entry, in archive order. Outcomes are read back by ticket, so the list lines
    // up with oneByOne's.
    for (int i = 0; i < zip.Files().Count(); ++i)
        tickets << queue.add(zip.Files().Item(i), &error);
    (void)zip.Close(&error); // the queue keeps what it needs of the archive
    // Spins until waitForMore returns true; outcomes are read only after that.
    while (!queue.waitForMore(20)) {}
    QStringList results;
    for (const qint64 ticket : tickets)
        results << outcomeText(queue.outcome(ticket));
    return results;
}

} // namespace

class tst_ExtractQueue : public QObject
{
    Q_OBJECT

private slots:
    // Written on every core, the entries leave what writing them one by one in their order
    // leaves: the same files, bytes, times and modes, and the same outcome for each.
    void sameAsOneByOne_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("overwrite");
        QTest::addColumn<Tree>("there");
        // 300 small files spread over seven folders by i % 7, plus large stored, deflated and
        // empty entries. For example, i = 10 gives 'd3/f010.txt' holding text(10, 370).
        const QString mixed = QStringLiteral(
            "for i in range(300):\n"
            "    z.writestr('d%d/f%03d.txt' % (i % 7, i), text(i, i * 37))\n"
            "z.writestr('big/deflated.txt', text(1, 3 << 20))\n"
            "z.writestr('big/stored.bin', random.Random(2).randbytes(5 << 20), "
            "zipfile.ZIP_STORED)\n"
            "z.writestr('big/empty.txt', b'')\n"
            "z.writestr('big/also.txt', text(3, 9 << 19))\n");
        QTest::newRow("small and large, stored and deflated") << mixed << true << Tree();
        QTest::newRow("a name twice: the later wins")
            << QStringLiteral("z.writestr('twice.txt', text(1, 1 << 20))\n"
                              "z.writestr('other.txt', b'other')\n"
                              "z.writestr('twice.txt', b'second')\n")
            << true << Tree();
        // other.txt already exists, so with overwrite off both paths must report it as kept and
        // leave "was there" in it.
        QTest::newRow("a name twice, nothing overwritten: the first stays")
            << QStringLiteral("z.writestr('twice.txt', b'first')\n"
                              "z.writestr('other.txt', b'other')\n"
                              "z.writestr('twice.txt', text(1, 1 << 20))\n")
            << false << Tree{{QStringLiteral("other.txt"), "was there"}};
        // 'a' arrives as a file before 'a/b.txt' needs it as a folder, and 'c' arrives the other
        // way round. Both paths must give the same outcome for each entry.
        QTest::newRow("a file where a folder goes, either way round")
            << QStringLiteral("z.writestr('a', b'a file')\n"
                              "z.writestr('a/b.txt', b'below a')\n"
                              "z.writestr('c/d.txt', text(4, 1 << 20))\n"
                              "z.writestr('c', b'a file')\n"
                              "z.writestr('e/', b'')\n"
                              "z.writestr('e/f.txt', b'in e')\n")
            << true << Tree();
        // 'up' points outside the target. The check at 764 looks for anything created at that
        // place beside the queue's target.
        QTest::newRow("links among files")
            << QStringLiteral("z.writestr('sub/', b'')\n"
                              "z.writestr('early.txt', text(5, 1 << 20))\n"
                              "link('l', 'sub')\n"
                              "z.writestr('l/x.txt', b'through the link')\n"
                              "z.writestr('sub/y.txt', b'in sub')\n"
                              "link('up', '../outside')\n"
                              "link('sub/back', '../early.txt')\n")
            << true << Tree();
        // A large and a small entry are damaged. bad.txt already holds other content, and both
        // paths must agree on what is left there.
        QTest::newRow("a damaged entry among good ones")
            << QStringLiteral("z.writestr('good1.txt', text(6, 3 << 20))\n"
                              "z.writestr('bad.txt', text(7, 3 << 20))\n"
                              "z.writestr('small-bad.txt', text(8, 9000))\n"
                              "z.writestr('good2.txt', text(9, 9000))\n"
                              "flip += ['bad.txt', 'small-bad.txt']\n")
            << true << Tree{{QStringLiteral("bad.txt"), "the good old file"}};
    }

    void sameAsOneByOne()
    {
        QFETCH(QString, body);
        QFETCH(bool, overwrite);
        QFETCH(Tree, there);
        const QString dir = freshFolder(QStringLiteral("same"));
        const QString archive = dir + QStringLiteral("/a.zip");
        pythonZip(archive, body);
        // Each target sits one level down in its own folder, so '../outside' from the queue's
        // target would be dir/all/outside, which 764 requires to be absent.
        const QString one = dir + QStringLiteral("/one/target");
        const QString all = dir + QStringLiteral("/all/target");
        makeTree(one, there);
        makeTree(all, there);
        const QStringList expected = oneByOne(archive, one, overwrite);
        QCOMPARE(allAtOnce(archive, all, overwrite), expected);
        QCOMPARE(describe(all), describe(one));
        QVERIFY(!QFileInfo::exists(dir + QStringLiteral("/all/outside")));
    }

    // The large entries, whose check and write run beside their inflate, come back as unzip
    // writes them.
    void largeEntriesComeBackAsUnzipWritesThem()
    {
        const QString dir = freshFolder(QStringLiteral("large"));
        const QString archive = dir + QStringLiteral("/a.zip");
        pythonZip(archive,
                  QStringLiteral("for i in range(6):\n"
                                 "    z.writestr('big%d.txt' % i, text(i, (i + 1) << 20))\n"
                                 "z.writestr('raw.bin', random.Random(1).randbytes(3 << 20), "
                                 "zipfile.ZIP_STORED)\n"));
        const QString theirs = dir + QStringLiteral("/unzip");
        QCOMPARE(runTool(QStringLiteral("unzip"),
                         {QStringLiteral("-qq"), archive, QStringLiteral("-d"), theirs}),
                 0);
        const QString ours = dir + QStringLiteral("/ours");
        // Seven entries, big0.txt to big5.txt and raw.bin, all restored.
        QCOMPARE(allAtOnce(archive, ours, true), QStringList(7, QStringLiteral("ok")));
        // Modes are left out of this comparison. Paths, sizes, content hashes and times must still
        // match unzip's.
        const auto withoutModes = [](QStringList lines) {
            for (QString& line : lines)
                line = line.section(QLatin1Char(' '), 0, -2);
            return lines;
        };
        QCOMPARE(withoutModes(describe(ours)), withoutModes(describe(theirs)));
    }

    void aFileTakesItsNameOnlyOnceWhole_data()
    {
        QTest::addColumn<QString>("end");
        QTest::addColumn<bool>("there"); // a file of the name was there before
        // Eight rows: four ways the write can end, each over an existing file and as a new name.
        for (const char* end : {"committed", "a write fails", "given up", "killed"})
            for (const bool there : {false, true})
                QTest::addRow("%s, %s", end, there ? "over a file" : "new")
                    << QString::fromLatin1(end) << there;
    }

    // A restored file is written under a hidden working name and takes its own only once whole
    // and committed: until then the name holds what it held; whatever ends the write before (a
    // failed write, a cancel, a kill) leaves nothing under the name but that, and a kill at most
    // a hidden working file beside it.
    void aFileTakesItsNameOnlyOnceWhole()
    {
        QFETCH(QString, end);
        QFETCH(bool, there);
        const QString folder = freshFolder(QStringLiteral("working"));
        const QString sub = folder + QStringLiteral("/sub");
        const QString name = sub + QStringLiteral("/file.bin");
        const QByteArray before = "the file as it was";
        if (there)
            writeFile(name, before);
        // 300000 bytes, so half is 150000.
        const QByteArray data = noise(300000, 1);
        const qsizetype half = data.size() / 2;
        // Opens a writer for the entry's relative path under the target and writes only the first
        // half.
        const auto writeHalf = [&](ExtractTarget::Target& target, ExtractTarget::FileWriter& out) {
            QString error;
            return out.open(target, QStringLiteral("sub/file.bin"), {}, &error)
                   && out.write(data.constData(), half, &error);
        };
        const auto atName = [&] {
            return QFileInfo::exists(name) ? readFile(name) : QByteArray("<nothing>");
        };
        const QByteArray was = there ? before : QByteArray("<nothing>");
        // The child kills itself only if the half write succeeded. Otherwise it exits with status
        // 1, which fails the signal check at 838.
        if (end == QStringLiteral("killed")) {
            const pid_t child = ::fork();
            if (child == 0) {
                ExtractTarget::Target target(folder);
                ExtractTarget::FileWriter out;
                if (writeHalf(target, out))
                    ::kill(::getpid(), SIGKILL);
                ::_exit(1);
            }
            int status = 0;
            QCOMPARE(::waitpid(child, &status, 0), child);
            QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        } else {
            ExtractTarget::Target target(folder);
            ExtractTarget::FileWriter out;
            QVERIFY(writeHalf(target, out));
            // After the half write, the name still holds what it held before: the old file or
            // nothing.
            QCOMPARE(atName(), was);
            QString error;
            if (end == QStringLiteral("committed")) {
                QVERIFY(out.write(data.constData() + half, data.size() - half, &error));
                QVERIFY2(out.commit(0644, QDateTime(), &error), qPrintable(error));
            } else if (end == QStringLiteral("a write fails")) {
                // While this limit object exists, the second half's write must fail.
                const FileSizeLimit full(1000);
                QVERIFY(!out.write(data.constData() + half, data.size() - half, &error));
            }
        }
        // "given up" takes neither branch above: its writer is destroyed uncommitted at the end of
        // the else block. Only "committed" changes what is under the name.
        QCOMPARE(atName(), end == QStringLiteral("committed") ? data : was);
        QStringList working = QDir(sub).entryList(QDir::Files | QDir::Hidden);
        working.removeOne(QStringLiteral("file.bin"));
        // A kill may leave at most one hidden file beside the name, and it must be named
        // .file.bin.part followed by anything. Every other ending must leave none.
        if (end == QStringLiteral("killed"))
            QVERIFY2(working.size() <= 1
                         && working.filter(QRegularExpression(QStringLiteral("^\\.file\\.bin\\.part")))
                                == working,
                     qPrintable(working.join(QLatin1Char(','))));
        else
            QCOMPARE(working, QStringList());
    }

    // Each restore killed outright leaves a hidden working file beside the entry's place; the
    // next restore of the entry removes them. It keeps what only looks like one: a working file
    // a live writer holds, another entry's, a link, a file others may read or another user owns.
    void killedRestoresLeaveNothingHiddenOnceOneIsWhole()
    {
        const QString folder = freshFolder(QStringLiteral("leftovers"));
        const QString sub = folder + QStringLiteral("/sub");
        QVERIFY(QDir().mkpath(sub));
        const QByteArray data = noise(200000, 2);
        const auto working = [&] {
            QStringList names = QDir(sub).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                    | QDir::NoDotAndDotDot);
            names.removeOne(QStringLiteral("file.bin"));
            names.sort();
            return names;
        };
        // What is kept.
        QStringList kept;
        // Writes a file that only looks like a leftover, sets its mode, and records it as one that
        // must survive.
        const auto plant = [&](const QString& name, QFile::Permissions mode) {
            writeFile(sub + QLatin1Char('/') + name, "the user's own");
            QVERIFY(QFile::setPermissions(sub + QLatin1Char('/') + name, mode));
            kept << name;
        };
        const QFile::Permissions privateMode = QFile::ReadOwner | QFile::WriteOwner;
        plant(QStringLiteral(".other.bin.part1x"), privateMode);
        plant(QStringLiteral(".file.bin.part2y"),
              privateMode | QFile::ReadGroup | QFile::ReadOther);
        plant(QStringLiteral(".file.bin.part.notes"), privateMode);
        QVERIFY(QFile::link(QStringLiteral("file.bin"), sub + QStringLiteral("/.file.bin.part3z")));
        kept << QStringLiteral(".file.bin.part3z");
        // Only root can give a file to another owner, so that case is planted only when running as
        // root.
        if (::geteuid() == 0) {
            plant(QStringLiteral(".file.bin.part4w"), privateMode);
            QCOMPARE(
                ::chown(QFile::encodeName(sub + QStringLiteral("/.file.bin.part4w")).constData(),
                        65534, 65534),
                0);
        }
        ExtractTarget::Target heldTarget(folder);
        ExtractTarget::FileWriter held;
        QString error;
        // This writer stays open in the test itself, so its working file belongs to a live writer.
        // kept is reread after it opens so that it includes that file.
        QVERIFY(held.open(heldTarget, QStringLiteral("sub/file.bin"), {}, &error));
        kept = working(); // with the live writer's

        // Five children, each killed halfway through the same entry, each leaving its own working
        // file. 922 confirms there are more files than the kept ones.
        for (int kill = 0; kill < 5; ++kill) {
            const pid_t child = ::fork();
            if (child == 0) {
                ExtractTarget::Target target(folder);
                ExtractTarget::FileWriter out;
                if (out.open(target, QStringLiteral("sub/file.bin"), {}, &error)
                    && out.write(data.constData(), data.size() / 2, &error))
                    ::kill(::getpid(), SIGKILL);
                ::_exit(1);
            }
            int status = 0;
            QCOMPARE(::waitpid(child, &status, 0), child);
            QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        }
        QVERIFY(working().size() > kept.size());

        const QString archive = freshFolder(QStringLiteral("leftovers-zip"))
                                + QStringLiteral("/a.zip");
        pythonZip(archive, QStringLiteral("z.writestr('sub/file.bin', text(2, 5000))"));
        // One full restore of the entry with overwrite on. Afterwards the entry is whole at 5000
        // bytes, the five leftovers are gone, and exactly the kept files remain.
        QCOMPARE(allAtOnce(archive, folder, true), QStringList{QStringLiteral("ok")});
        QCOMPARE(QFileInfo(sub + QStringLiteral("/file.bin")).size(), 5000);
        QCOMPARE(working(), kept);
    }
};

QTEST_GUILESS_MAIN(tst_ExtractQueue)
#include "tst_ExtractQueue.moc"

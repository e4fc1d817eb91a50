/*
 * Tests the file splitter, which cuts a source file into numbered pieces of a fixed size and
 * writes a shell joiner named after the file. The tests check piece sizes, the order of the
 * written paths, the joiner's text, and that running the joiner with sh gives back the exact
 * bytes, even for names full of shell syntax. Other cases check that stale pieces from an earlier
 * split go away, that every failure leaves no output and writes an error log entry, and that hooks
 * get each piece one by one and can end the split. One case sends pieces of equally named files
 * from two folders through a zip archive, and the last checks the two path helpers.
 */
#include <cerrno>
#include <climits>
#include <cstring>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

#include "Paths.h"
#include "QEV_ErrorLog.h"
#include "QEV_FileSplit.h"
#include "TestSupport.h"
#include "ZipArchive.h"

using namespace TestSupport;

namespace {

// Seeding the generator with the size gives the same bytes for the same size on every run, so a
// failure can be repeated; size 0 gives an empty array and the loop never runs.
QByteArray randomBytes(qint64 size)
{
    QByteArray data(size, '\0');
    QRandomGenerator gen(static_cast<quint32>(size));
    for (qint64 i = 0; i < size; ++i)
        data[i] = static_cast<char>(gen.bounded(256));
    return data;
}

// Hidden files are listed too, and the names are sorted so comparisons do not hang on the file
// system's order; a folder that does not exist gives an empty list.
QStringList namesIn(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    names.sort();
    return names;
}

// Runs the joiner the way a user would: sh with the script's path.
void join(const QString& script)
{
    QString out;
    const int rc = runTool(QStringLiteral("sh"), {script}, &out);
    // The joiner must exit with 0 and print "Done!"; on failure its whole output is shown.
    QVERIFY2(rc == 0, qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("Done!")), qPrintable(out));
}

} // namespace

// QtTest runs the private slots in declaration order, and each _data slot fills the table rows for
// the slot of the same name.
class tst_QEV_FileSplit : public QObject {
    Q_OBJECT

private slots:
    // Every test below relies on the common folders that Paths::prepareFolders makes.
    void initTestCase() { QVERIFY(Paths::prepareFolders()); }
    void piecesAndJoiner_data();
    void piecesAndJoiner();
    void joinerRestoresTheFile_data();
    void joinerRestoresTheFile();
    void stalePiecesAreRemoved();
    void unreadableSourceFailsAndIsNotCreated_data();
    void unreadableSourceFailsAndIsNotCreated();
    void failedPieceLeavesNothing();
    void onlyAFileThatCannotBeMadeIsUnmade_data();
    void onlyAFileThatCannotBeMadeIsUnmade();
    void piecesAreHandedOverOneByOne_data();
    void piecesAreHandedOverOneByOne();
    void sameNamesFromTwoFoldersDoNotCollide();
    void pathHelpers_data();
    void pathHelpers();
};

// Each row holds a source size and the piece sizes expected with a piece size of 1000; for example
// 2500 bytes give 1000, 1000 and 500, and an empty source gives no pieces at all.
void tst_QEV_FileSplit::piecesAndJoiner_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QList<qint64>>("pieces");
    QTest::newRow("two and a half") << qint64(2500) << QList<qint64>{1000, 1000, 500};
    QTest::newRow("exactly two") << qint64(2000) << QList<qint64>{1000, 1000};
    QTest::newRow("one piece") << qint64(1000) << QList<qint64>{1000};
    QTest::newRow("less than one") << qint64(10) << QList<qint64>{10};
    QTest::newRow("empty") << qint64(0) << QList<qint64>{};
}

void tst_QEV_FileSplit::piecesAndJoiner()
{
    QFETCH(qint64, size);
    QFETCH(QList<qint64>, pieces);
    const QString dir = freshFolder(QStringLiteral("pieces"));
    const QString source = dir + QStringLiteral("/src/data.bin");
    const QByteArray data = randomBytes(size);
    writeFile(source, data);
    const QString cwd = QDir::currentPath();
    QStringList written;
    QVERIFY(SplitFiles(source, dir + QStringLiteral("/out"), 1000, &written));
    // Splitting must not leave the working directory changed.
    QCOMPARE(QDir::currentPath(), cwd);
    QCOMPARE(readFile(source), data); // only read

    // The written list must hold the pieces in number order with the joiner last, and the folder
    // must hold nothing else.
    QStringList expected;
    for (int k = 1; k <= pieces.size(); ++k) {
        const QString piece = dir + QStringLiteral("/out/data.bin.%1").arg(k);
        expected << piece;
        QCOMPARE(QFileInfo(piece).size(), pieces[k - 1]);
    }
    // Even an empty source gets a joiner, so written is never empty on success.
    expected << dir + QStringLiteral("/out/data.bin.sh");
    QCOMPARE(written, expected);
    QCOMPARE(namesIn(dir + QStringLiteral("/out")).size(), expected.size());

    const QString script = QString::fromUtf8(readFile(expected.last()));
    QVERIFY(script.startsWith(QStringLiteral("#!/bin/sh\n")));
    // The joiner only concatenates when there is more than one piece.
    QCOMPARE(script.contains(QStringLiteral("cat -- ")), pieces.size() > 1);
    // Every piece but the first is removed by name; for three pieces that is two rm lines, and
    // qMax turns the empty case's -1 into 0.
    QCOMPARE(script.count(QRegularExpression(QStringLiteral("rm -f -- 'data\\.bin\\.\\d+'"))),
             qMax(0, int(pieces.size()) - 1));
    // The first piece is renamed to the file's name whenever a piece exists, and the joiner then
    // deletes itself.
    QCOMPARE(script.contains(QStringLiteral("mv -- 'data.bin.1' 'data.bin'")), !pieces.isEmpty());
    QVERIFY(script.contains(QStringLiteral("rm -f -- 'data.bin.sh'")));
    // The joiner must be executable.
    QVERIFY(QFileInfo(expected.last()).isExecutable());
}

// The names hold a single quote, command substitution, backticks, a leading dash, repeated blanks,
// a newline and a glob, each of which breaks an unquoted shell script.
void tst_QEV_FileSplit::joinerRestoresTheFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("size");
    QTest::newRow("plain") << QStringLiteral("video.mkv") << qint64(2'500'000);
    QTest::newRow("single piece") << QStringLiteral("small.dat") << qint64(999);
    QTest::newRow("empty") << QStringLiteral("empty.dat") << qint64(0);
    QTest::newRow("quote and command")
        << QStringLiteral("it's $(touch INJECTED); `touch INJECTED`.bin") << qint64(2500);
    QTest::newRow("leading dash, blanks") << QStringLiteral("-rf  two  blanks") << qint64(2100);
    QTest::newRow("newline and glob") << QStringLiteral("line\nbreak *") << qint64(1500);
}

void tst_QEV_FileSplit::joinerRestoresTheFile()
{
    QFETCH(QString, name);
    QFETCH(qint64, size);
    const QString dir = freshFolder(QStringLiteral("roundtrip"));
    const QByteArray data = randomBytes(size);
    writeFile(dir + QStringLiteral("/src/") + name, data);
    const QString out = dir + QStringLiteral("/out");
    // A piece size that is not a divisor, and larger than one copy chunk for the big file.
    const qint32 partSize = size > 1'000'000 ? 1'100'000 : 1000;
    QStringList written;
    QVERIFY(SplitFiles(dir + QStringLiteral("/src/") + name, out, partSize, &written));
    // The joiner is always the last path written.
    join(written.last());
    // After joining, only the restored file remains: the pieces and the joiner are gone.
    QCOMPARE(namesIn(out), QStringList{name});
    QCOMPARE(readFile(out + QLatin1Char('/') + name), data);
    // INJECTED would only appear if the joiner ran part of the name as a command.
    QVERIFY(!QFileInfo::exists(out + QStringLiteral("/INJECTED")));
    QVERIFY(!QFileInfo::exists(QDir::currentPath() + QStringLiteral("/INJECTED")));
}

// Leftovers of an earlier split lie in the output folder: a first piece larger than the new one, a
// piece number past the new count, and an old joiner, next to files that are not pieces of this
// file.
void tst_QEV_FileSplit::stalePiecesAreRemoved()
{
    const QString dir = freshFolder(QStringLiteral("stale"));
    const QString out = dir + QStringLiteral("/out");
    makeTree(out,
             {{QStringLiteral("f.bin.1"), QByteArray(5000, 'o')},
              {QStringLiteral("f.bin.2"), "old"},
              {QStringLiteral("f.bin.5"), "old"},
              {QStringLiteral("f.bin.sh"), "old joiner"},
              {QStringLiteral("f.bin.keep"), "other"},
              {QStringLiteral("g.bin.3"), "other file's piece"}});
    const QByteArray data = randomBytes(1500);
    writeFile(dir + QStringLiteral("/f.bin"), data);
    // 1500 bytes with 1000-byte pieces give f.bin.1 and f.bin.2; f.bin.5 must go, while f.bin.keep
    // and g.bin.3 stay.
    QVERIFY(SplitFiles(dir + QStringLiteral("/f.bin"), out, 1000));
    QCOMPARE(namesIn(out),
             (QStringList{QStringLiteral("f.bin.1"), QStringLiteral("f.bin.2"),
                          QStringLiteral("f.bin.keep"), QStringLiteral("f.bin.sh"),
                          QStringLiteral("g.bin.3")}));
    // The old f.bin.1 held 5000 bytes, so this catches a piece that was overwritten without being
    // cut down to its new size.
    QCOMPARE(readFile(out + QStringLiteral("/f.bin.1"))
                 + readFile(out + QStringLiteral("/f.bin.2")),
             data);
}

// A source that does not exist and a source that is a folder.
void tst_QEV_FileSplit::unreadableSourceFailsAndIsNotCreated_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing") << QStringLiteral("missing");
    QTest::newRow("folder") << QStringLiteral("folder");
}

void tst_QEV_FileSplit::unreadableSourceFailsAndIsNotCreated()
{
    QFETCH(QString, kind);
    const QString dir = freshFolder(QStringLiteral("unreadable"));
    const QString source = dir + QStringLiteral("/gone.bin");
    if (kind == QStringLiteral("folder"))
        QDir().mkpath(source);
    // The log is removed so the check at the end sees only this run's entry.
    QFile::remove(ErrorLogPath());
    // written starts non-empty to show that a failed split clears it.
    QStringList written{QStringLiteral("stale")};
    QVERIFY(!SplitFiles(source, dir + QStringLiteral("/out"), 1000, &written));
    QVERIFY(written.isEmpty());
    // Failing must neither create the missing source nor remove the folder.
    QCOMPARE(QFileInfo(source).isDir(), kind == QStringLiteral("folder"));
    QCOMPARE(QFileInfo::exists(source), kind == QStringLiteral("folder"));
    QVERIFY(namesIn(dir + QStringLiteral("/out")).isEmpty());
    // The log entry names the function and its module.
    QVERIFY(QString::fromUtf8(readFile(ErrorLogPath()))
                .contains(QStringLiteral("SplitFiles of Modul QEV_FileSplit")));
}

void tst_QEV_FileSplit::failedPieceLeavesNothing()
{
    // A file where the destination folder should be: no piece can be created.
    const QString dir = freshFolder(QStringLiteral("blocked"));
    writeFile(dir + QStringLiteral("/out"), "in the way");
    writeFile(dir + QStringLiteral("/f.bin"), randomBytes(3000));
    // out is a file, so the folder out/sub cannot be made.
    QVERIFY(!SplitFiles(dir + QStringLiteral("/f.bin"), dir + QStringLiteral("/out/sub"), 1000));
    // Nothing new appears beside the source and the blocking file.
    QCOMPARE(namesIn(dir), (QStringList{QStringLiteral("f.bin"), QStringLiteral("out")}));
}

// unmade says whether the unmade hook must fire; on a full drive the piece is made but cannot be
// written whole, so it must not.
void tst_QEV_FileSplit::onlyAFileThatCannotBeMadeIsUnmade_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("unmade");
    QTest::newRow("a file where the folder should be") << QStringLiteral("blocked") << true;
    QTest::newRow("a first piece's path too long") << QStringLiteral("piece") << true;
    QTest::newRow("a joiner's path too long") << QStringLiteral("joiner") << true;
    QTest::newRow("a full drive") << QStringLiteral("full") << false;
}

// The caller is told when a piece or the joiner cannot be made at all, as no other could be
// either, and not when one made could not be written whole; either way nothing stays.
void tst_QEV_FileSplit::onlyAFileThatCannotBeMadeIsUnmade()
{
    QFETCH(QString, kind);
    QFETCH(bool, unmade);
    const QString dir = freshFolder(QStringLiteral("unmade"));
    writeFile(dir + QStringLiteral("/f.bin"), randomBytes(3000));
    QString out = dir + QStringLiteral("/out");
    // Two pieces' names, "f.bin.1" and "f.bin.2", are one shorter than the joiner's.
    const int limit = PATH_MAX - 1;
    if (kind == QStringLiteral("blocked")) {
        writeFile(out, "in the way");
        out += QStringLiteral("/sub");
    } else if (kind == QStringLiteral("piece")) {
        out = folderOfLength(out, limit + 1 - int(QStringLiteral("/f.bin.1").size()));
    } else if (kind == QStringLiteral("joiner")) {
        out = folderOfLength(out, limit - int(QStringLiteral("/f.bin.1").size()));
    }
    // Only the full case caps file size, at 1000 bytes, under the 2000-byte first piece.
    const FileSizeLimit full(kind == QStringLiteral("full") ? 1000 : 0);
    int told = 0;
    SplitHooks hooks;
    hooks.unmade = [&told] { ++told; };
    QFile::remove(ErrorLogPath());
    // 3000 bytes in 2000-byte pieces would make two pieces.
    QVERIFY(!SplitFiles(dir + QStringLiteral("/f.bin"), out, 2000, nullptr, hooks));
    QCOMPARE(told, unmade ? 1 : 0);
    QVERIFY(QFileInfo(out).isFile() || namesIn(out).isEmpty());
    const QString log = QString::fromUtf8(readFile(ErrorLogPath()));
    // The log must hold the system's text for the error each case causes: ENOTDIR for the blocked
    // folder, EFBIG for the size cap and ENAMETOOLONG for the long paths.
    QVERIFY2(log.contains(QString::fromLocal8Bit(std::strerror(
                 kind == QStringLiteral("blocked") ? ENOTDIR
                 : kind == QStringLiteral("full")  ? EFBIG
                                                   : ENAMETOOLONG))),
             qPrintable(log));
}

void tst_QEV_FileSplit::piecesAreHandedOverOneByOne_data()
{
    QTest::addColumn<int>("stopAfterAsks"); // -1: never
    QTest::addColumn<int>("refusePiece");   // 0: none
    QTest::newRow("whole") << -1 << 0;
    // The test expects exactly one piece to have been handed over when the third ask ends the
    // split.
    QTest::newRow("stopped while a piece is cut") << 3 << 0;
    QTest::newRow("second piece refused") << -1 << 2;
}

// Each piece is handed over whole, before the next is cut, and may be taken away at once; the
// caller is asked between reads whether to go on. A split the caller ends leaves nothing and
// reports nothing.
void tst_QEV_FileSplit::piecesAreHandedOverOneByOne()
{
    QFETCH(int, stopAfterAsks);
    QFETCH(int, refusePiece);
    const QString dir = freshFolder(QStringLiteral("handed"));
    // 5 MiB + 10 bytes in 2 MiB pieces give three pieces: 2 MiB, 2 MiB and 1 MiB + 10 bytes.
    const QByteArray data = randomBytes(5 * 1024 * 1024 + 10);
    writeFile(dir + QStringLiteral("/f.bin"), data);
    const QString out = dir + QStringLiteral("/out");
    constexpr qint32 kPiece = 2 * 1024 * 1024;
    int asks = 0;
    QByteArray joined;
    QStringList handed;
    bool removed = true;
    SplitHooks hooks;
    // The split stops exactly at the stopAfterAsks-th ask; with -1 it never stops, since asks only
    // counts up from 1.
    hooks.keepGoing = [&] { return ++asks != stopAfterAsks; };
    // The hook records each name, collects the piece bytes (not the joiner's), deletes the file at
    // once, and refuses the refusePiece-th file; with 0 none is refused, as handed is never empty
    // here.
    hooks.written = [&](const QString& file) {
        handed << QFileInfo(file).fileName();
        if (!file.endsWith(QStringLiteral(".sh")))
            joined += readFile(file);
        // removed stays true only if every handed file could be deleted on the spot.
        removed = QFile::remove(file) && removed;
        return int(handed.size()) != refusePiece;
    };
    QFile::remove(ErrorLogPath());
    const bool whole = stopAfterAsks < 0 && refusePiece == 0;
    // Only a split that is neither stopped nor refused reports success.
    QCOMPARE(SplitFiles(dir + QStringLiteral("/f.bin"), out, kPiece, nullptr, hooks), whole);
    QVERIFY(removed);
    QVERIFY(namesIn(out).isEmpty());
    // A split ended by the caller writes no error log.
    QVERIFY(!QFileInfo::exists(ErrorLogPath()));
    if (whole) {
        QCOMPARE(handed, (QStringList{QStringLiteral("f.bin.1"), QStringLiteral("f.bin.2"),
                                      QStringLiteral("f.bin.3"), QStringLiteral("f.bin.sh")}));
        QCOMPARE(joined, data);
        // 5 MiB + 10 bytes read at most 1 MiB at a time take at least six reads.
        QVERIFY(asks >= 6); // reads of at most 1 MiB
    } else {
        // A stop gives one handed piece; refusing the second gives two, since the refused piece
        // was handed before it was refused.
        QCOMPARE(handed.size(), stopAfterAsks > 0 ? 1 : refusePiece);
    }
}

// SplitFolder must give the two sources with the same name different folders under one root.
void tst_QEV_FileSplit::sameNamesFromTwoFoldersDoNotCollide()
{
    const QString dir = freshFolder(QStringLiteral("collide"));
    const QString root = dir + QStringLiteral("/temp/splitfile");
    const QString first = dir + QStringLiteral("/a/movie.avi");
    const QString second = dir + QStringLiteral("/b/movie.avi");
    writeFile(first, randomBytes(2500));
    writeFile(second, randomBytes(1700));
    ZipArchive zip;
    QString error;
    QVERIFY(zip.Create(dir + QStringLiteral("/parts.zip"), &error));
    for (const QString& source : {first, second}) {
        QStringList written;
        QVERIFY(SplitFiles(source, SplitFolder(root, source), 1000, &written));
        for (const QString& piece : std::as_const(written))
            QVERIFY2(zip.Files().AddFileByName(piece, 6, true, false, &error), qPrintable(error));
    }
    // 2500 bytes give three pieces and 1700 give two, each set with its joiner: seven entries.
    QCOMPARE(zip.Files().Count(), 3 + 1 + 2 + 1);
    QVERIFY(zip.Close(&error));
    // The split folders are removed, so the restore can only come from the archive.
    QVERIFY(QDir(root).removeRecursively());

    QVERIFY(zip.Open(dir + QStringLiteral("/parts.zip"), &error));
    const QString restore = dir + QStringLiteral("/restore");
    for (int i = 0; i < zip.Files().Count(); ++i)
        QVERIFY2(zip.Files().Item(i).Extract(restore, &error), qPrintable(error));
    QVERIFY(zip.Close(&error));
    for (const QString& source : {first, second}) {
        // Each entry is expected back under restore at its full path, so the same SplitFolder call
        // finds it there.
        const QString folder = SplitFolder(restore + root, source);
        join(folder + QStringLiteral("/movie.avi.sh"));
        QCOMPARE(readFile(folder + QStringLiteral("/movie.avi")), readFile(source));
    }
    // unzip -tqq checks the archive independently and must exit with 0.
    QCOMPARE(runTool(QStringLiteral("unzip"),
                     {QStringLiteral("-tqq"), dir + QStringLiteral("/parts.zip")}),
             0);
}

// The directory part keeps its trailing slash; a bare name has an empty directory, and a path
// ending in a slash has an empty file name.
void tst_QEV_FileSplit::pathHelpers_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("directory");
    QTest::addColumn<QString>("file");
    QTest::newRow("full") << QStringLiteral("/data/x/f.bin") << QStringLiteral("/data/x/")
                          << QStringLiteral("f.bin");
    QTest::newRow("bare") << QStringLiteral("f.bin") << QString() << QStringLiteral("f.bin");
    QTest::newRow("folder") << QStringLiteral("/data/") << QStringLiteral("/data/") << QString();
}

void tst_QEV_FileSplit::pathHelpers()
{
    QFETCH(QString, path);
    QFETCH(QString, directory);
    QFETCH(QString, file);
    QCOMPARE(DetermineDirectory(path), directory);
    QCOMPARE(DetermineFilename(path), file);
}

// QTEST_GUILESS_MAIN builds main without a GUI application; the .moc include is needed because the
// Q_OBJECT class is declared in this file.
QTEST_GUILESS_MAIN(tst_QEV_FileSplit)
#include "tst_QEV_FileSplit.moc"

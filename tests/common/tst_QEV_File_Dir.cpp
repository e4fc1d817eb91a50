/*
 * Qt Test cases for the file and folder helpers of QEV_File_Dir. They cover existence and wildcard
 * checks, splitting a path into folder, last part and file name, creating and deleting folder
 * trees, comparing files, deleting by age, counting and listing matches, and waiting. Each case
 * builds its files under its own named folder from TestSupport::freshFolder. Failures inside the
 * helpers are checked through error.log in the common folder, where the helpers write their
 * function and module names. Two cases put a FIFO where a file is expected, and opening it for
 * reading would block.
 */
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include "Clock.h"
#include "Paths.h"
#include "QEV_File_Dir.h"
#include "TestSupport.h"

namespace {

// Returns the whole error log as text. Nothing in this file clears it, so a check that some text
// is absent relies on no earlier case having written that text.
QString errorLog()
{
    return QString::fromUtf8(TestSupport::readFile(Paths::commonFolder() + QStringLiteral("/error.log")));
}

// Moves a file's modification time back by the given number of days from now. The file must be
// open to set its time. A failing QVERIFY here returns only from this helper, so the calling case
// goes on after the failure is recorded.
void setAge(const QString& path, int days)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(QDateTime::currentDateTime().addDays(-days), QFileDevice::FileModificationTime));
}

} // namespace

class tst_QEV_File_Dir : public QObject
{
    Q_OBJECT

private slots:
    // FileExists trims the blanks around the path it is given and writes the trimmed text back,
    // which is why padded is compared afterwards. It is true for plain and hidden files and for a
    // wildcard with at least one match. It is false for a folder, a trailing slash, an empty path
    // and a missing folder, and a name with brackets is found as it stands.
    void fileExistsTrimsAndFindsFilesOnly()
    {
        const QString root = TestSupport::freshFolder(QStringLiteral("exists"));
        // Names ending in a slash are made as folders.
        TestSupport::makeTree(root, {{QStringLiteral("a.txt"), "x"}, {QStringLiteral(".hidden"), "h"},
                                     {QStringLiteral("sub/"), {}}, {QStringLiteral("name[1].txt"), "b"}});
        QString padded = QStringLiteral("  ") + root + QStringLiteral("/a.txt ");
        QVERIFY(FileExists(padded));
        QCOMPARE(padded, root + QStringLiteral("/a.txt"));
        QVERIFY(FileExists(root + QStringLiteral("/.hidden")));
        QVERIFY(!FileExists(root + QStringLiteral("/sub")));
        QVERIFY(!FileExists(root + QStringLiteral("/")));
        QVERIFY(!FileExists(QString()));
        QVERIFY(FileExists(root + QStringLiteral("/*.txt")));
        QVERIFY(!FileExists(root + QStringLiteral("/*.zip")));
        QVERIFY(FileExists(root + QStringLiteral("/name[1].txt")));
        QVERIFY(!FileExists(QStringLiteral("/no/such/folder/a.txt")));
    }

    // A FIFO with no writer blocks any reader that opens it, so this case would hang if FileExists
    // or GetFileCount opened entries. FileExists still reports the FIFO, while GetFileCount with a
    // bare star does not count it as a file.
    void fileExistsSeesFifoWithoutOpeningIt()
    {
        const QString root = TestSupport::freshFolder(QStringLiteral("fifo"));
        const QString fifo = root + QStringLiteral("/pipe");
        // mkfifo returns 0 on success, and mode 0600 gives only the owner read and write access.
        QCOMPARE(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
        QVERIFY(FileExists(fifo));
        QCOMPARE(GetFileCount(root + QStringLiteral("/*")), 0);
    }

    // Each row gives a path and what the parsers return: the last part and the changed variable
    // from sParseLastDir, the file name from sParseFile and the folder from sParsePath.
    void pathParts_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("lastDir");
        QTest::addColumn<QString>("lastDirVariable");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("folder");
        auto row = [](const char* tag, const char* p, const char* ld, const char* ldv, const char* f, const char* fo) {
            QTest::newRow(tag) << QString::fromUtf8(p) << QString::fromUtf8(ld) << QString::fromUtf8(ldv)
                               << QString::fromUtf8(f) << QString::fromUtf8(fo);
        };
        // A trailing slash is dropped from the variable, and the last folder name is returned, but
        // sParseFile finds no file name after the slash. For root, the last part, the variable and
        // the folder all stay "/". A file directly in root has "/" as its folder, while a bare
        // relative name has an empty folder.
        row("folder with slash", "/a/b/", "b", "/a/b", "", "/a/b");
        row("file", "/a/b.zip", "b.zip", "/a/b.zip", "b.zip", "/a");
        row("root", "/", "/", "/", "", "/");
        row("file in root", "/x", "x", "/x", "x", "/");
        row("empty", "", "", "", "", "");
        // Splitting works on slashes only, so a URL or a wildcard pattern splits like any other
        // path.
        row("url", "http://host/dir/v.txt", "v.txt", "http://host/dir/v.txt", "v.txt", "http://host/dir");
        row("pattern", "/data/*.*", "*.*", "/data/*.*", "*.*", "/data");
        row("relative name", "name", "name", "name", "name", "");
    }

    void pathParts()
    {
        QFETCH(QString, path);
        QFETCH(QString, lastDir);
        QFETCH(QString, lastDirVariable);
        QFETCH(QString, file);
        QFETCH(QString, folder);
        // sParseLastDir changes the string it is given, so a copy is passed and checked, and path
        // stays intact for the other two parsers.
        QString variable = path;
        QCOMPARE(sParseLastDir(variable), lastDir);
        QCOMPARE(variable, lastDirVariable);
        QCOMPARE(sParseFile(path), file);
        QCOMPARE(sParsePath(path), folder);
    }

    // sFixDirString appends a slash only when one is missing, and turns an empty path into the
    // root "/".
    void fixDirString()
    {
        QCOMPARE(sFixDirString(QStringLiteral("/a")), QStringLiteral("/a/"));
        QCOMPARE(sFixDirString(QStringLiteral("/a/")), QStringLiteral("/a/"));
        QCOMPARE(sFixDirString(QString()), QStringLiteral("/"));
    }

    // CreateDirectoryStruct makes every missing level and accepts a trailing slash. It returns
    // true when the folders already exist or the path is root, and none of these successful calls
    // may write a CreateDirectoryStruct line to the log.
    void createDirectoryStruct()
    {
        const QString root = TestSupport::freshFolder(QStringLiteral("mk"));
        QVERIFY(CreateDirectoryStruct(root + QStringLiteral("/a/b/c/")));
        QVERIFY(QFileInfo(root + QStringLiteral("/a/b/c")).isDir());
        QVERIFY(CreateDirectoryStruct(root + QStringLiteral("/a/b/c")));
        QVERIFY(CreateDirectoryStruct(QStringLiteral("/")));
        QVERIFY(!errorLog().contains(QStringLiteral("CreateDirectoryStruct")));
    }

    // A plain file in the middle of the path cannot hold a subfolder, so creation fails and
    // nothing is made below it. The log entry names the function and module, the full path, and
    // the system's message for a path part that is not a folder.
    void createDirectoryStructReportsTheLevelItCannotCreate()
    {
        const QString root = TestSupport::freshFolder(QStringLiteral("mkfail"));
        TestSupport::writeFile(root + QStringLiteral("/file"), "x");
        QVERIFY(!CreateDirectoryStruct(root + QStringLiteral("/file/below")));
        QVERIFY(!QFileInfo::exists(root + QStringLiteral("/file/below")));
        QVERIFY(errorLog().contains(QStringLiteral("/file/below: Not a directory")));
        QVERIFY(errorLog().contains(QStringLiteral("CreateDirectoryStruct of Modul QEV_File_Dir")));
        QVERIFY(errorLog().contains(root + QStringLiteral("/file/below")));
    }

    // Findfile fills a DirRecord with the name without its folder, the size in bytes and the
    // modification time. For a missing file it returns the name "Error", size 0 and an invalid
    // time instead of failing.
    void findfile()
    {
        const QString root = TestSupport::freshFolder(QStringLiteral("find"));
        TestSupport::writeFile(root + QStringLiteral("/f.bin"), "12345");
        const DirRecord rec = Findfile(root + QStringLiteral("/f.bin"));
        QCOMPARE(rec.fileName, QStringLiteral("f.bin"));
        QCOMPARE(rec.size, qint64(5));
        QVERIFY(rec.lastWriteTime.isValid());
        const DirRecord missing = Findfile(root + QStringLiteral("/none"));
        QCOMPARE(missing.fileName, QStringLiteral("Error"));
        QCOMPARE(missing.size, qint64(0));
        QVERIFY(!missing.lastWriteTime.isValid());
    }

    // Empty and "." are refused, but ".." is allowed. Slashes are allowed, while a star, a pipe, a
    // double quote and a backslash are refused. The length limit lies between 255 and 256
    // characters, and a trailing slash is accepted.
    void validFilename_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("valid");
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("dot") << QStringLiteral(".") << false;
        QTest::newRow("dotdot") << QStringLiteral("..") << true;
        QTest::newRow("full path") << QStringLiteral("/home/a/b.zip") << true;
        QTest::newRow("star") << QStringLiteral("/a/b*") << false;
        QTest::newRow("pipe") << QStringLiteral("a|b") << false;
        QTest::newRow("quote") << QStringLiteral("a\"b") << false;
        QTest::newRow("backslash") << QStringLiteral("a\\b") << false;
        QTest::newRow("255 chars") << QString(255, QLatin1Char('a')) << true;
        QTest::newRow("256 chars") << QString(256, QLatin1Char('a')) << false;
        QTest::newRow("trailing slash") << QStringLiteral("/a/") << true;
    }

    void validFilename()
    {
        QFETCH(QString, name);
        QFETCH(bool, valid);
        QCOMPARE(IsValidFilename(name), valid);
    }

    // Files are compared in fixed-size reads, so the rows put the only difference at the first or
    // last byte of a read, at the very end, or in the length alone. The 25001-byte rows differ
    // only at index 25000, the last byte, or at index 3 near the start.
    void compareFiles_data()
    {
        QTest::addColumn<QByteArray>("a");
        QTest::addColumn<QByteArray>("b");
        QTest::addColumn<bool>("equal");
        QTest::newRow("empty") << QByteArray() << QByteArray() << true;
        QTest::newRow("exact blocks") << QByteArray(20000, 'x') << QByteArray(20000, 'x') << true;
        QByteArray last(25001, 'y');
        QByteArray other = last;
        other[25000] = 'z';
        QTest::newRow("last byte differs") << last << other << false;
        QByteArray firstBlock = last;
        firstBlock[3] = 'q';
        QTest::newRow("first block differs") << last << firstBlock << false;
        QTest::newRow("lengths differ") << QByteArray("abc") << QByteArray("abcd") << false;
        // Both files are read 128 KiB at a time.
        constexpr int kRead = 128 * 1024;
        // With kRead = 131072, whole spans two full reads of 262144 bytes. Index 131071 is the
        // last byte of the first read, and index 131072 is the first byte of the second.
        const QByteArray whole(2 * kRead, 'w');
        QByteArray endOfRead = whole;
        endOfRead[kRead - 1] = 'v';
        QTest::newRow("last byte of a read differs") << whole << endOfRead << false;
        QByteArray startOfRead = whole;
        startOfRead[kRead] = 'v';
        QTest::newRow("first byte of the next read differs") << whole << startOfRead << false;
        // 3 * 131072 + 17 bytes end in a short fourth read of 17 bytes, which must still compare
        // equal.
        QTest::newRow("equal over several reads") << QByteArray(3 * kRead + 17, 's')
                                                  << QByteArray(3 * kRead + 17, 's') << true;
        // The appended byte equals all the others, so only the length tells these two files apart.
        QTest::newRow("one longer by a byte past a read") << whole << whole + 'w' << false;
    }

    // A missing file on either side makes the result unequal rather than raising an error.
    void compareFiles()
    {
        QFETCH(QByteArray, a);
        QFETCH(QByteArray, b);
        QFETCH(bool, equal);
        const QString root = TestSupport::freshFolder(QStringLiteral("cmp"));
        QString pa = root + QStringLiteral("/a");
        QString pb = root + QStringLiteral("/b");
        TestSupport::writeFile(pa, a);
        TestSupport::writeFile(pb, b);
        QCOMPARE(compare_files(pa, pb), equal);
        QString missing = root + QStringLiteral("/none");
        QVERIFY(!compare_files(pa, missing));
        QVERIFY(!compare_files(missing, pb));
        // A FIFO in a file's place differs, and is not waited on.
        QString fifo = root + QStringLiteral("/pipe");
        // QFile::encodeName gives the path in the local 8-bit form that the system call takes.
        QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QVERIFY(!compare_files(pa, fifo));
    }

    // DeleteFiles removes the files that match the pattern and are old enough for the given number
    // of days. The edge file is set exactly 5 days back and is a moment older by the time
    // DeleteFiles runs, so it goes with a limit of 5, while the file just written stays. The
    // hidden file is as old as the deleted one and its name fits the pattern's text, yet it
    // survives, and keep.txt does not match.
    void deleteFilesByAge()
    {
        const QString root = TestSupport::freshFolder(QStringLiteral("del"));
        TestSupport::makeTree(root, {{QStringLiteral("new_BackUp_1"), "n"}, {QStringLiteral("old_BackUp_2"), "o"},
                                     {QStringLiteral("edge_BackUp_3"), "e"}, {QStringLiteral(".hid_BackUp_4"), "h"},
                                     {QStringLiteral("keep.txt"), "k"}});
        setAge(root + QStringLiteral("/old_BackUp_2"), 10);
        setAge(root + QStringLiteral("/edge_BackUp_3"), 5);
        setAge(root + QStringLiteral("/.hid_BackUp_4"), 10);
        DeleteFiles(root + QStringLiteral("/*_BackUp_*"), 5);
        // The listing includes hidden files and sorts by name, so the expected list is written in
        // that order.
        const QStringList left = QDir(root).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        QCOMPARE(left, (QStringList{QStringLiteral(".hid_BackUp_4"), QStringLiteral("keep.txt"),
                                   QStringLiteral("new_BackUp_1")}));
        // With a limit of 0, even the file just written is deleted.
        DeleteFiles(root + QStringLiteral("/*_BackUp_*"), 0);
        QVERIFY(!QFile::exists(root + QStringLiteral("/new_BackUp_1")));
    }

    // The pattern *.* is refused outright, so the file stays even with a limit of 0.
    void deleteFilesRefusesStarDotStar()
    {
        const QString root = TestSupport::freshFolder(QStringLiteral("delall"));
        TestSupport::writeFile(root + QStringLiteral("/a.txt"), "a");
        DeleteFiles(root + QStringLiteral("/*.*"), 0);
        QVERIFY(QFile::exists(root + QStringLiteral("/a.txt")));
    }

    void deleteFilesGoesOnAfterAFileItCannotDelete()
    {
        // Root ignores the folder's permission bits, so the deletion would succeed and the case
        // would prove nothing.
        if (geteuid() == 0)
            QSKIP("root may delete anything");
        const QString root = TestSupport::freshFolder(QStringLiteral("dellocked"));
        TestSupport::makeTree(root, {{QStringLiteral("locked/a_BackUp_1"), "a"}});
        // Without write permission on the folder, its entries cannot be removed, so DeleteFiles
        // fails on the file and logs the failure.
        QFile::setPermissions(root + QStringLiteral("/locked"), QFile::ReadOwner | QFile::ExeOwner);
        DeleteFiles(root + QStringLiteral("/locked/*_BackUp_*"), 0);
        QVERIFY(errorLog().contains(QStringLiteral("DeleteFiles of Modul QEV_File_Dir")));
        // Write permission is given back so the folder's content can be removed later.
        QFile::setPermissions(root + QStringLiteral("/locked"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // DelDir removes a tree even when a subfolder inside it is read-only, and it accepts a
    // trailing slash. A second call on the removed folder returns false.
    void delDirRemovesReadOnlyContent()
    {
        const QString root = TestSupport::freshFolder(QStringLiteral("deldir"));
        TestSupport::makeTree(root, {{QStringLiteral("t/ro/f"), "x"}});
        QFile::setPermissions(root + QStringLiteral("/t/ro"), QFile::ReadOwner | QFile::ExeOwner);
        QVERIFY(DelDir(root + QStringLiteral("/t/")));
        QVERIFY(!QFileInfo::exists(root + QStringLiteral("/t")));
        QVERIFY(!DelDir(root + QStringLiteral("/t")));
    }

    // GetFileCount counts plain files only: the hidden .c.zip and the folder d.zip are left out,
    // and a pattern with no match gives 0.
    void fileCount()
    {
        const QString root = TestSupport::freshFolder(QStringLiteral("count"));
        TestSupport::makeTree(root, {{QStringLiteral("a.zip"), "1"}, {QStringLiteral("b.zip"), "2"},
                                     {QStringLiteral(".c.zip"), "3"}, {QStringLiteral("d.zip/"), {}}});
        QCOMPARE(GetFileCount(root + QStringLiteral("/*.zip")), 2);
        QCOMPARE(GetFileCount(root + QStringLiteral("/*.cry")), 0);
    }

    // A star and a plain ending as the profile and language lists ask for, and other patterns:
    // case counts, the ending is the whole ending, and the filter decides on hidden files and
    // folders.
    void listMatches_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<int>("filter");
        QTest::addColumn<QStringList>("names");
        const QStringList plain{QStringLiteral("a.pfl"), QStringLiteral("d[1].pfl")};
        QTest::newRow("ending") << QStringLiteral("*.pfl") << int(ListFilter::Plain) << plain;
        QTest::newRow("ending, folders too") << QStringLiteral("*.pfl") << int(ListFilter::Folders)
                                             << QStringList{QStringLiteral(".pfl"), QStringLiteral("a.pfl"),
                                                            QStringLiteral("d[1].pfl"), QStringLiteral("x.pfl")};
        QTest::newRow("question mark") << QStringLiteral("*.p?l") << int(ListFilter::Plain) << plain;
        // The brackets form a class that matches the single character 1, so the pattern asks for
        // names ending in 1.pfl, and d[1].pfl does not match.
        QTest::newRow("bracket is a class") << QStringLiteral("*[1].pfl") << int(ListFilter::Plain) << QStringList();
        QTest::newRow("other case") << QStringLiteral("*.PFL") << int(ListFilter::Plain) << QStringList{QStringLiteral("b.PFL")};
        QTest::newRow("star alone") << QStringLiteral("*") << int(ListFilter::Plain)
                                    << QStringList{QStringLiteral("a.pfl"), QStringLiteral("b.PFL"),
                                                   QStringLiteral("c.pfl.bak"), QStringLiteral("d[1].pfl")};
    }

    void listMatches()
    {
        QFETCH(QString, pattern);
        QFETCH(int, filter);
        QFETCH(QStringList, names);
        const QString root = TestSupport::freshFolder(QStringLiteral("matches"));
        TestSupport::makeTree(root, {{QStringLiteral("a.pfl"), "1"}, {QStringLiteral("b.PFL"), "2"},
                                     {QStringLiteral("c.pfl.bak"), "3"}, {QStringLiteral(".pfl"), "4"},
                                     {QStringLiteral("d[1].pfl"), "5"}, {QStringLiteral("x.pfl/"), {}}});
        // ListMatches returns bare names. They are sorted because the case fixes no order, and the
        // expected lists are written in sorted order.
        QStringList found = ListMatches(root + QLatin1Char('/') + pattern, ListFilter(filter));
        found.sort();
        QCOMPARE(found, names);
    }

    // Wait_Seconds(0) returns at once, and Wait_Seconds(1) alone must account for at least 1000 ms
    // between the two clock readings.
    void waitSecondsWaits()
    {
        const qint64 start = Clock::monotonicMs();
        Wait_Seconds(0);
        Wait_Seconds(1);
        QVERIFY(Clock::monotonicMs() - start >= 1000);
    }
};

// QTEST_GUILESS_MAIN builds main around a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(tst_QEV_File_Dir)
#include "tst_QEV_File_Dir.moc"

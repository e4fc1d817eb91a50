/*
 * Exercises the profile selection file through ProfileFile::write and ProfileFile::read, where
 * each row is a pair of lines: the path, then a flag line. Each test works in a new folder from
 * freshFolder. It writes either through ProfileFile::write or as raw bytes with writeFile, then
 * checks the ProfileFileContent read back: its rows, whether the read was complete, and its error
 * text. Raw bytes let the tests build cut, out-of-step and CR-LF files that write itself never
 * makes.
 */
#include <QTest>

#include "ProfileFile.h"
#include "TestSupport.h"

using namespace TestSupport;

// The profile selection file: what is written and what is read back.
class tst_ProfileFile : public QObject
{
    Q_OBJECT

private slots:
    void writesPairsWithFlags();
    void emptyListWritesEmptyFile();
    void roundTripKeepsEveryRow();
    void flagLines_data();
    void flagLines();
    void outOfStepFileRepairsItself();
    void cutFileStopsWithError_data();
    void cutFileStopsWithError();
    void crLfLinesAreRead();
    void missingFileIsAnError();
    void failedWriteKeepsOldFile();
};

void tst_ProfileFile::writesPairsWithFlags()
{
    const QString file = freshFolder(QStringLiteral("pfl")) + QStringLiteral("/a.pfl");
    QString error;
    QVERIFY(ProfileFile::write(
        file, {{QStringLiteral("/home/a/*.*"), true}, {QStringLiteral("/home/b.txt"), false}},
        &error));
    // A selected row gets the flag line "-1 " and an unselected one " 0 ", each line ended by a
    // bare "\n", with rows in list order.
    QCOMPARE(readFile(file), QByteArray("/home/a/*.*\n-1 \n/home/b.txt\n 0 \n"));
}

void tst_ProfileFile::emptyListWritesEmptyFile()
{
    const QString file = freshFolder(QStringLiteral("pfl")) + QStringLiteral("/e.pfl");
    QString error;
    QVERIFY(ProfileFile::write(file, {}, &error));
    // No rows means zero bytes, and reading zero bytes back is a complete read with no rows, not
    // an error.
    QCOMPARE(QFileInfo(file).size(), 0);
    const ProfileFileContent content = ProfileFile::read(file);
    QVERIFY(content.complete);
    QVERIFY(content.rows.isEmpty());
}

void tst_ProfileFile::roundTripKeepsEveryRow()
{
    const QString file = freshFolder(QStringLiteral("pfl")) + QStringLiteral("/r.pfl");
    // The rows cover a comma inside a path, non-ASCII letters, an auto-add row and the root
    // pattern, with both flags, and each text and flag must come back unchanged.
    const QList<ProfileRow> rows = {
        {QStringLiteral("/data/with, comma/*.*"), true},
        {QStringLiteral("/data/Ünïcode file.txt"), false},
        {kAutoAddPrefix + QStringLiteral("/data"), true},
        {QStringLiteral("/*.*"), false},
    };
    QString error;
    QVERIFY(ProfileFile::write(file, rows, &error));
    const ProfileFileContent content = ProfileFile::read(file);
    QVERIFY(content.complete);
    QCOMPARE(content.rows.size(), rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        QCOMPARE(content.rows.at(i).text, rows.at(i).text);
        QCOMPARE(content.rows.at(i).selected, rows.at(i).selected);
    }
    // The third row starts with kAutoAddPrefix, so after the read it counts as auto-add, and its
    // folder is what follows the prefix: "/data".
    QVERIFY(content.rows.at(2).isAutoAdd());
    QCOMPARE(content.rows.at(2).autoAddFolder(), QStringLiteral("/data"));
}

void tst_ProfileFile::flagLines_data()
{
    QTest::addColumn<QByteArray>("flag");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<bool>("selected");
    // The flag is read as a number with blanks around it allowed. "1" and "-1" both select, "0"
    // leaves the row unselected, and a word is no flag, so its pair is dropped.
    QTest::newRow("minus one") << QByteArray("-1 ") << true << true;
    QTest::newRow("one") << QByteArray("1") << true << true;
    QTest::newRow("minus one in blanks") << QByteArray("   -1   ") << true << true;
    QTest::newRow("zero") << QByteArray(" 0 ") << true << false;
    QTest::newRow("word") << QByteArray("yes") << false << false;
}

void tst_ProfileFile::flagLines()
{
    QFETCH(QByteArray, flag);
    QFETCH(bool, accepted);
    QFETCH(bool, selected);
    const QString file = freshFolder(QStringLiteral("pfl")) + QStringLiteral("/f.pfl");
    writeFile(file, "/home/x/*.*\n" + flag + "\n");
    const ProfileFileContent content = ProfileFile::read(file);
    QCOMPARE(content.rows.size(), accepted ? 1 : 0);
    if (accepted)
        QCOMPARE(content.rows.first().selected, selected);
}

void tst_ProfileFile::outOfStepFileRepairsItself()
{
    const QString file = freshFolder(QStringLiteral("pfl")) + QStringLiteral("/s.pfl");
    // A path that does not start with "/" is left out, and the pair after it is still read as a
    // pair, so the read stays complete with the one good row.
    writeFile(file, "relative/folder\n-1 \n/home/ok/*.*\n-1 \n");
    const ProfileFileContent content = ProfileFile::read(file);
    QVERIFY(content.complete);
    QCOMPARE(content.rows.size(), 1);
    QCOMPARE(content.rows.first().text, QStringLiteral("/home/ok/*.*"));
}

// A file cut anywhere in its last pair is told, and keeps the rows before the cut; one whose
// last flag line is whole but no number drops that pair as any such pair is dropped.
void tst_ProfileFile::cutFileStopsWithError_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<int>("rows");
    // Each row cuts the second pair at a different byte. A flag line "-1" that lacks its blank and
    // line end still reads as selected, so that file is complete with two rows.
    QTest::newRow("inside the path line") << QByteArray("/home/a/*.*\n-1 \n/home/b/*") << false << 1;
    QTest::newRow("after the path line") << QByteArray("/home/a/*.*\n-1 \n/home/b/*.*\n") << false << 1;
    QTest::newRow("inside a selected flag line") << QByteArray("/home/a/*.*\n-1 \n/home/b/*.*\n-") << false << 1;
    QTest::newRow("inside an unselected flag line") << QByteArray("/home/a/*.*\n-1 \n/home/b/*.*\n ") << false << 1;
    QTest::newRow("before the flag's blank") << QByteArray("/home/a/*.*\n-1 \n/home/b/*.*\n-1") << true << 2;
    QTest::newRow("whole, last flag no number") << QByteArray("/home/a/*.*\n-1 \n/home/b/*.*\nx\n") << true << 1;
}

void tst_ProfileFile::cutFileStopsWithError()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, complete);
    QFETCH(int, rows);
    const QString file = freshFolder(QStringLiteral("pfl")) + QStringLiteral("/m.pfl");
    writeFile(file, data);
    const ProfileFileContent content = ProfileFile::read(file);
    QCOMPARE(content.complete, complete);
    // The error text is empty exactly when the read was complete.
    QCOMPARE(content.error.isEmpty(), complete);
    if (!complete)
        QVERIFY2(content.error.contains(QStringLiteral("/home/b/")), qPrintable(content.error));
    QCOMPARE(content.rows.size(), rows);
    QCOMPARE(content.rows.first().text, QStringLiteral("/home/a/*.*"));
}

void tst_ProfileFile::crLfLinesAreRead()
{
    const QString file = freshFolder(QStringLiteral("pfl")) + QStringLiteral("/c.pfl");
    // Lines ended by "\r\n" give the same row, with no carriage return left in the path.
    writeFile(file, "/home/a/*.*\r\n-1 \r\n");
    const ProfileFileContent content = ProfileFile::read(file);
    QCOMPARE(content.rows.size(), 1);
    QCOMPARE(content.rows.first().text, QStringLiteral("/home/a/*.*"));
}

void tst_ProfileFile::missingFileIsAnError()
{
    const ProfileFileContent content = ProfileFile::read(QStringLiteral("/nonexistent/x.pfl"));
    QVERIFY(!content.complete);
}

void tst_ProfileFile::failedWriteKeepsOldFile()
{
    QString missing;
    // A folder that does not exist makes the write fail and fill the error text.
    QVERIFY(!ProfileFile::write(QStringLiteral("/nonexistent-folder/x.pfl"), {}, &missing));
    QVERIFY(!missing.isEmpty());
    const QString folder = freshFolder(QStringLiteral("pfl"));
    const QString file = folder + QStringLiteral("/k.pfl");
    writeFile(file, "/old/*.*\n-1 \n");
    // Only the folder loses its write permission. The old file stays writable, and the test
    // expects the write to fail and leave the old bytes untouched.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    QString error;
    const bool written = ProfileFile::write(file, {{QStringLiteral("/new/*.*"), true}}, &error);
    // Write permission comes back before any check or skip, since each of those ends the test at
    // once.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (written)
        QSKIP("the folder stays writable (running as root)");
    QVERIFY(!error.isEmpty());
    QCOMPARE(readFile(file), QByteArray("/old/*.*\n-1 \n"));
}

QTEST_GUILESS_MAIN(tst_ProfileFile)
#include "tst_ProfileFile.moc"

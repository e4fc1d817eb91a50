/*
 * Checks, row by row from data tables, how backup archive names are built and recognised.
 * ArchiveFileName joins a profile, a period letter with its date digits, an optional part and the
 * endings. IsArchiveFileName and IsUnfinishedArchiveFileName decide which names in a folder belong
 * to a profile, finished or still being written. ArchiveWeekNumber supplies the week digits, while
 * ArchivePartNumber and HighestArchivePart read part numbers back out of names. Each _data slot
 * fills the table that its matching slot fetches and compares.
 */
#include <QtTest>

#include "ArchiveNames.h"

class tst_ArchiveNames : public QObject
{
    Q_OBJECT

private slots:
    void names_data()
    {
        QTest::addColumn<int>("period");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<int>("part");
        QTest::addColumn<bool>("encrypted");
        QTest::addColumn<QString>("name");
        // The period column maps 0 to d with the full yyyyMMdd date, 1 to w, and 2 to m with year
        // and month. A part above zero adds two underscores and its number.
        QTest::newRow("daily first part") << 0 << QDate(2003, 1, 15) << 1 << false << QStringLiteral("Standard_BackUp_d20030115__1.zip");
        // Week digits are not padded. 1 January 2003, a Wednesday, is week 1, and each Sunday
        // begins the next week, so 15 January falls in week 3, giving w20033.
        QTest::newRow("weekly") << 1 << QDate(2003, 1, 15) << 2 << false << QStringLiteral("Standard_BackUp_w20033__2.zip");
        QTest::newRow("weekly year end") << 1 << QDate(2003, 12, 31) << 1 << false << QStringLiteral("Standard_BackUp_w200353__1.zip");
        // 2000 began on a Saturday, so week 2 began on 2 January, and the 366th day, a Sunday,
        // opens week 2 + 364/7 = 54.
        QTest::newRow("week 54") << 1 << QDate(2000, 12, 31) << 1 << false << QStringLiteral("Standard_BackUp_w200054__1.zip");
        // Encryption adds .cry after .zip rather than in place of it.
        QTest::newRow("monthly encrypted") << 2 << QDate(2003, 1, 15) << 5 << true << QStringLiteral("Standard_BackUp_m200301__5.zip.cry");
        // Part 0 leaves out both the underscores and the number.
        QTest::newRow("appended without part") << 0 << QDate(2003, 1, 15) << 0 << false << QStringLiteral("Standard_BackUp_d20030115.zip");
    }

    void names()
    {
        QFETCH(int, period);
        QFETCH(QDate, date);
        QFETCH(int, part);
        QFETCH(bool, encrypted);
        QFETCH(QString, name);
        QCOMPARE(ArchiveFileName(QStringLiteral("Standard"), ArchivePeriod(period), date, part, encrypted), name);
    }

    // Only names the program makes are its own; the profile name is literal.
    void ownNames_data()
    {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("own");
        QTest::newRow("part") << QStringLiteral("Standard") << QStringLiteral("Standard_BackUp_d20030115__1.zip") << true;
        QTest::newRow("encrypted log") << QStringLiteral("Standard") << QStringLiteral("Standard_BackUp_w20033__2.zip.cry.log") << true;
        QTest::newRow("monthly, no part") << QStringLiteral("Standard") << QStringLiteral("Standard_BackUp_m200301.zip") << true;
        QTest::newRow("a user's file") << QStringLiteral("Taxes") << QStringLiteral("Taxes_BackUp_2019.xlsx") << false;
        QTest::newRow("other ending") << QStringLiteral("Standard") << QStringLiteral("Standard_BackUp_d20030115__1.zip.bak") << false;
        // The profile is compared literally, so a star or brackets act as no wildcard or character
        // class, and only the exact text matches.
        QTest::newRow("star is literal") << QStringLiteral("*") << QStringLiteral("Other_BackUp_d20030115__1.zip") << false;
        QTest::newRow("star itself") << QStringLiteral("*") << QStringLiteral("*_BackUp_d20030115__1.zip") << true;
        QTest::newRow("brackets are literal") << QStringLiteral("Photos [ext]") << QStringLiteral("Photos e_BackUp_d20030115__1.zip") << false;
        QTest::newRow("brackets themselves") << QStringLiteral("Photos [ext]") << QStringLiteral("Photos [ext]_BackUp_d20030115__1.zip") << true;
        QTest::newRow("another profile's prefix") << QStringLiteral("Photo") << QStringLiteral("Photos_BackUp_d20030115__1.zip") << false;
        // Week digits may be five or six long, as the names above make them. Seven are rejected,
        // and a day needs all eight.
        QTest::newRow("week of five digits") << QStringLiteral("Standard") << QStringLiteral("Standard_BackUp_w20033.zip.log") << true;
        QTest::newRow("week of seven digits") << QStringLiteral("Standard") << QStringLiteral("Standard_BackUp_w2003533.zip") << false;
        QTest::newRow("day of seven digits") << QStringLiteral("Standard") << QStringLiteral("Standard_BackUp_d2003011__1.zip") << false;
        QTest::newRow("part without digits") << QStringLiteral("Standard") << QStringLiteral("Standard_BackUp_d20030115__.zip") << false;
        // The endings must come in the order .zip, .cry, .log, with nothing after them.
        QTest::newRow("log before cry") << QStringLiteral("Standard") << QStringLiteral("Standard_BackUp_d20030115.zip.log.cry") << false;
        // Only ASCII digits count; the escaped last character is a digit from another script.
        QTest::newRow("other digits") << QStringLiteral("Standard") << QStringLiteral("Standard_BackUp_d2003011\u0665.zip") << false;
        // Profile matching is case-sensitive.
        QTest::newRow("other case") << QStringLiteral("Standard") << QStringLiteral("standard_BackUp_d20030115.zip") << false;
        // A user's file that only ends in a line break is no archive, and is never cleared.
        QTest::newRow("line break after the name") << QStringLiteral("Standard") << QStringLiteral("Standard_BackUp_d20030115__1.zip\n") << false;
    }

    void ownNames()
    {
        QFETCH(QString, profile);
        QFETCH(QString, name);
        QFETCH(bool, own);
        QCOMPARE(IsArchiveFileName(name, profile), own);
    }

    // An archive or log not yet written whole carries the six letters of a temporary name; a
    // finished part or log, a user's file or another profile's archive does not count.
    void unfinishedNames_data()
    {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("unfinished");
        // An unfinished name is a whole archive or log name of the profile, followed by a dot and
        // exactly six ASCII letters or digits.
        QTest::newRow("working archive") << QStringLiteral("Standard") << QStringLiteral("Standard_BackUp_d20030115.zip.a1B2c3") << true;
        QTest::newRow("working part") << QStringLiteral("Standard") << QStringLiteral("Standard_BackUp_w20033__2.zip.QxYz09") << true;
        QTest::newRow("finished part") << QStringLiteral("Standard") << QStringLiteral("Standard_BackUp_d20030115__1.zip") << false;
        QTest::newRow("finished log") << QStringLiteral("Standard") << QStringLiteral("Standard_BackUp_d20030115.zip.log") << false;
        QTest::newRow("another profile's") << QStringLiteral("Standard") << QStringLiteral("Other_BackUp_d20030115.zip.a1B2c3") << false;
        QTest::newRow("five letters") << QStringLiteral("Standard") << QStringLiteral("Standard_BackUp_d20030115.zip.a1B2c") << false;
        QTest::newRow("seven letters") << QStringLiteral("Standard") << QStringLiteral("Standard_BackUp_d20030115.zip.a1B2c3d") << false;
        QTest::newRow("not a letter") << QStringLiteral("Standard") << QStringLiteral("Standard_BackUp_d20030115.zip.a1B-c3") << false;
        QTest::newRow("log being copied") << QStringLiteral("Standard") << QStringLiteral("Standard_BackUp_d20030115.zip.cry.log.a1B2c3") << true;
        // With .bak the base is no archive name, so the six letters after it do not count.
        QTest::newRow("after another ending") << QStringLiteral("Standard") << QStringLiteral("Standard_BackUp_d20030115.zip.bak.a1B2c3") << false;
        QTest::newRow("a user's file") << QStringLiteral("Taxes") << QStringLiteral("Taxes_BackUp_2019.xlsx.a1B2c3") << false;
    }

    void unfinishedNames()
    {
        QFETCH(QString, profile);
        QFETCH(QString, name);
        QFETCH(bool, unfinished);
        QCOMPARE(IsUnfinishedArchiveFileName(name, profile), unfinished);
    }

    void weekOneHoldsTheFirstOfJanuary()
    {
        // Weeks begin on Sunday, and week 1 holds 1 January however few of its days fall in the
        // year.
        QCOMPARE(ArchiveWeekNumber(QDate(2005, 1, 1)), 1); // a Saturday
        QCOMPARE(ArchiveWeekNumber(QDate(2005, 1, 2)), 2); // the Sunday after it
    }

    void partNumberAfterTheLastDoubleUnderscore_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("part");
        QTest::newRow("plain") << QStringLiteral("Standard_BackUp_d20030115__4.zip") << 4;
        // Only the last double underscore counts, so a profile that holds one does not hide the
        // part.
        QTest::newRow("profile holds double underscore") << QStringLiteral("my__office_BackUp_d20030115__7.zip") << 7;
        // A missing or non-numeric part reads as 0.
        QTest::newRow("no digits") << QStringLiteral("Standard_BackUp_d20030115__x.zip") << 0;
        QTest::newRow("no part") << QStringLiteral("Standard_BackUp_d20030115.zip") << 0;
    }

    void partNumberAfterTheLastDoubleUnderscore()
    {
        QFETCH(QString, name);
        QFETCH(int, part);
        QCOMPARE(ArchivePartNumber(name), part);
    }

    void highestPartOfTheStemOnly()
    {
        const QString stem = QStringLiteral("my__office_BackUp_d20030115");
        const QStringList found = {stem + QStringLiteral("__1.zip"), stem + QStringLiteral("__4.zip"),
                                   stem + QStringLiteral("__9.zip.cry"), stem + QStringLiteral("__12.zip.log"),
                                   QStringLiteral("other_BackUp_d20030115__30.zip")};
        // Unencrypted, only plain .zip parts of this stem count, so 1 and 4 give 4; encrypted,
        // only .zip.cry counts, giving 9. The log's 12 and the other profile's 30 never count, and
        // an empty list gives 0.
        QCOMPARE(HighestArchivePart(found, stem, false), 4);
        QCOMPARE(HighestArchivePart(found, stem, true), 9);
        QCOMPARE(HighestArchivePart({}, stem, false), 0);
    }
};

// Builds a main with a core application only, since no test here needs windows.
QTEST_GUILESS_MAIN(tst_ArchiveNames)
#include "tst_ArchiveNames.moc"

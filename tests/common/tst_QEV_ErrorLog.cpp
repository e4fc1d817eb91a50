/*
 * Tests the error log. Ini_ErrorLog writes a header only when the folder exists and the log does
 * not. The tests also cover the fields of a report line, the line WriteErrorLog prints, the
 * escaping that keeps each entry on one line, the main window's error hook, and a log that cannot
 * be written. Each test starts from a removed folder and cleared hooks, and reads the log back
 * line by line.
 */
#include <QtTest>

#include "Globals.h"
#include "Paths.h"
#include "QEV_ErrorLog.h"
#include "TestSupport.h"

namespace {

// Empty lines are dropped, so the count is of entries and header lines only.
QStringList logLines()
{
    return QString::fromUtf8(TestSupport::readFile(ErrorLogPath())).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

class tst_QEV_ErrorLog : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Removing the folder removes any log an earlier test left, so every test begins without
        // one.
        QDir(Paths::commonFolder()).removeRecursively();
        // Clears the hooks a test may have set, so no hook runs outside its own test.
        setMainWindowErrorHooks({});
    }

    void headerOnlyWhenTheFolderExistsAndTheLogDoesNot()
    {
        Ini_ErrorLog();
        // Without the folder, Ini_ErrorLog creates nothing.
        QVERIFY(!QFile::exists(ErrorLogPath()));
        QDir().mkpath(Paths::commonFolder());
        g_User = QStringLiteral("ALICE");
        g_MachineID = QStringLiteral("000000042");
        g_Company = QStringLiteral("MYCOMPANY");
        Ini_ErrorLog();
        const QStringList lines = logLines();
        // Seven header lines run from the opening marker to the end marker; a second call adds
        // none because the log now exists.
        QCOMPARE(lines.size(), 7);
        QVERIFY(lines.first().startsWith(QStringLiteral("########  q.e.v error log file - created ")));
        QCOMPARE(lines.at(1), QStringLiteral("300 ALICE 000000042 MYCOMPANY"));
        QCOMPARE(lines.last(), QStringLiteral("########  End of Header  ##########"));
        Ini_ErrorLog();
        QCOMPARE(logLines().size(), 7);
    }

    void errorLineFieldsAndNoHeaderWhenAReportCreatesTheLog()
    {
        // A report that creates the log writes its line alone, with no header, and the numbers 12
        // and -5 follow the place text.
        ErrorMsg(true, QStringLiteral("Quillaro"), QStringLiteral("X of Modul Y"), 12, -5, QString());
        const QStringList lines = logLines();
        QCOMPARE(lines.size(), 1);
        const QString expectedTail = QStringLiteral("  Quillaro : 300 v.") + QString::number(kVersionMajor)
                                     + QLatin1Char('.') + QString::number(kVersionMinor) + QLatin1Char('.')
                                     + QString::number(kVersionRevision)
                                     + QStringLiteral("  X of Modul Y  12  -5  ");
        QVERIFY2(lines.first().endsWith(expectedTail), qPrintable(lines.first()));
        Ini_ErrorLog();
        QCOMPARE(logLines().size(), 1);
    }

    void valueLinePrintForm()
    {
        // The empty QVariant adds neither text nor a separator: four values joined by single
        // spaces.
        WriteErrorLog(QStringLiteral("/a path"), 42, -3, QVariant(), QStringLiteral("end"));
        QCOMPARE(logLines().last(), QStringLiteral("/a path 42 -3 end"));
    }

    void everyEntryStaysOnOneLine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("written");
        // A raw line feed would start a line that looks like a new dated entry, so it must appear
        // as the text \x0A.
        QTest::newRow("line feed") << QStringLiteral("/home/a\n01.01.2026 00:00:00  forged")
                                   << QStringLiteral("/home/a\\x0A01.01.2026 00:00:00  forged");
        QTest::newRow("carriage return") << QStringLiteral("a\rb") << QStringLiteral("a\\x0Db");
        QTest::newRow("tab and escape") << QStringLiteral("a\tb\x1B") << QStringLiteral("a\\x09b\\x1B");
        QTest::newRow("next line") << QStringLiteral("a\u0085b") << QStringLiteral("a\\x85b");
        QTest::newRow("line separator") << QStringLiteral("a\u2028b\u2029") << QStringLiteral("a\\u2028b\\u2029");
        // Printable text, including a backslash sequence already in it, is written unchanged.
        QTest::newRow("printable text stays") << QStringLiteral("Grüße \\x41 ok") << QStringLiteral("Grüße \\x41 ok");
    }

    void everyEntryStaysOnOneLine()
    {
        QFETCH(QString, text);
        QFETCH(QString, written);
        ReportError(QStringLiteral("label"), 1, text);
        WriteErrorLog(text, 7);
        // Split without skipping, so the final line feed leaves an empty last element.
        const QStringList lines = QString::fromUtf8(TestSupport::readFile(ErrorLogPath())).split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 3); // two entries and the end of the last one
        // Both the report line and the value line carry the same escaped text.
        QVERIFY2(lines.at(0).endsWith(QStringLiteral("  label  0  1  ") + written), qPrintable(lines.at(0)));
        QCOMPARE(lines.at(1), written + QStringLiteral(" 7 "));
    }

    void indicatorHookRunsAndReporterDoesNotRecurse()
    {
        int calls = 0;
        QString told;
        // The hook itself reports an error; that inner report must neither call the hook again nor
        // reach the log.
        setMainWindowErrorHooks({[&calls, &told](const QString& description) {
                                     ++calls;
                                     told = description;
                                     ReportError(QStringLiteral("inner"), 1, QStringLiteral("nested"));
                                 },
                                 {},
                                 {}});
        ReportError(QStringLiteral("outer"), 1, QStringLiteral("first\nsecond line"));
        QCOMPARE(calls, 1);
        QCOMPARE(told, QStringLiteral("first second line")); // one line, for a status line
        QCOMPARE(logLines().size(), 1);
        setMainWindowErrorHooks({});
    }

    void unwritableLogLosesTheLineQuietly()
    {
        // A folder at the log's path makes every write fail; the report must return normally and
        // leave the folder in place.
        QDir().mkpath(ErrorLogPath()); // a folder where the log should be
        ReportError(QStringLiteral("lost"), 1, QStringLiteral("nowhere to go"));
        QVERIFY(QFileInfo(ErrorLogPath()).isDir());
    }
};

// Runs the tests with a core application and no widgets.
QTEST_GUILESS_MAIN(tst_QEV_ErrorLog)
#include "tst_QEV_ErrorLog.moc"

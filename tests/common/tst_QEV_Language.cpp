/*
 * Qt Test cases for loading language files with set_language and reading their texts with
 * LangText. They cover the entry line format, sparse and repeated numbers, logging of bad lines,
 * filling gaps from a shipped copy, and the message shown when a file is missing. Each case writes
 * test.lng into the language folder under the common folder, and init clears the message-box
 * record and the error log first.
 */
#include <QtTest>

#include "Paths.h"
#include "QEV_Language.h"
#include "MessageBox.h"
#include "TestSupport.h"

class tst_QEV_Language : public QObject
{
    Q_OBJECT

private:
    static void writeLanguage(const QByteArray& content)
    {
        TestSupport::writeFile(Paths::commonFolder() + QStringLiteral("/language/test.lng"), content);
    }
    static QString errorLog()
    {
        return QString::fromUtf8(TestSupport::readFile(Paths::commonFolder() + QStringLiteral("/error.log")));
    }

private slots:
    // Removing error.log means each case's log checks see only the lines it caused itself.
    void init() { MessageBoxSeam::clearShown(); QFile::remove(Paths::commonFolder() + QStringLiteral("/error.log")); }

    void sparseNumbersLeaveEmptyTexts()
    {
        writeLanguage("T0003\tStart\r\nT0001\tExit\r\n");
        QVERIFY(set_language(QStringLiteral("test.lng")));
        QCOMPARE(LangTextCount(), 3);
        QCOMPARE(LangText(1), QStringLiteral("Exit"));
        QCOMPARE(LangText(3), QStringLiteral("Start"));
        QCOMPARE(LangText(0), QString());
        QCOMPARE(LangText(2), QString());
        QCOMPARE(LangText(4), QString());
        QCOMPARE(LangText(-1), QString());
    }

    void entryLines_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("text");
        // Only the first tab separates number and text. Blanks around the text and before the T
        // are dropped, and a line starting with a small t is skipped, so its number stays empty.
        QTest::newRow("blanks around the text") << QByteArray("T0005\t  spaced  ") << 5 << QStringLiteral("spaced");
        QTest::newRow("later tabs belong to the text") << QByteArray("T0006\ta\tb") << 6 << QStringLiteral("a\tb");
        QTest::newRow("blanks before the T") << QByteArray("   T0007\tindented") << 7 << QStringLiteral("indented");
        QTest::newRow("number zero") << QByteArray("T0000\tzero") << 0 << QStringLiteral("zero");
        QTest::newRow("no text after the tab") << QByteArray("T0008\t") << 8 << QString();
        QTest::newRow("small t is a comment") << QByteArray("t0009\tcomment") << 9 << QString();
        QTest::newRow("utf-8 text") << QByteArray("T0010\t\xc3\xa4rger") << 10 << QString::fromUtf8("\xc3\xa4rger");
    }

    void entryLines()
    {
        QFETCH(QByteArray, line);
        QFETCH(int, number);
        QFETCH(QString, text);
        // A valid entry numbered 20 comes first, so the file holds at least one good line whatever
        // the tested line is.
        writeLanguage("T0020\tlast\n" + line + "\n");
        QVERIFY(set_language(QStringLiteral("test.lng")));
        QCOMPARE(LangText(number), text);
    }

    void laterLineWins()
    {
        // When a number appears twice, the text from the later line is kept.
        writeLanguage("T0005\tfirst\nT0005\tsecond\n");
        QVERIFY(set_language(QStringLiteral("test.lng")));
        QCOMPARE(LangText(5), QStringLiteral("second"));
    }

    // The line T12 lacks the four-digit number. It is logged with its line number 2 and skipped,
    // and loading still succeeds with the lines around it.
    void malformedLineIsLoggedAndSkipped()
    {
        writeLanguage("T0001\tone\nT12\tText\nT0002\ttwo\n");
        QVERIFY(set_language(QStringLiteral("test.lng")));
        QCOMPARE(LangText(1), QStringLiteral("one"));
        QCOMPARE(LangText(2), QStringLiteral("two"));
        QVERIFY(errorLog().contains(QStringLiteral("set_language of Modul QEV_Language")));
        QVERIFY(errorLog().contains(QStringLiteral("line 2")));
    }

    // A language file copied by an earlier version keeps the user's texts and gains the new ones.
    void shippedTextsFillTheGapsOfTheUsersFile()
    {
        QTemporaryDir shipped;
        TestSupport::writeFile(shipped.path() + QStringLiteral("/language/test.lng"),
                               "T0001\tshipped one\nT0002\tshipped two\n");
        Paths::setShippedAssetsFolder(shipped.path());
        writeLanguage("T0001\tmine\nT0003\tthree\n");
        // Entries in the user's file win, and numbers found only in the shipped copy are filled
        // from it.
        const bool loaded = set_language(QStringLiteral("test.lng"));
        // The shipped folder is reset before any check, because a failed QVERIFY returns at once
        // and would otherwise leave it set for later cases.
        Paths::setShippedAssetsFolder({});
        QVERIFY(loaded);
        QCOMPARE(LangText(1), QStringLiteral("mine"));
        QCOMPARE(LangText(2), QStringLiteral("shipped two"));
        QCOMPARE(LangText(3), QStringLiteral("three"));
    }

    void missingFileTellsTheUserAndFails()
    {
        // set_language returns false, and exactly one message box names the missing file.
        QVERIFY(!set_language(QStringLiteral("nowhere.lng")));
        QCOMPARE(MessageBoxSeam::shown().size(), 1);
        QVERIFY(MessageBoxSeam::shown().first().text.contains(QStringLiteral("nowhere.lng is missing")));
    }

    void shippedEnglishFileLoads()
    {
        // Loads the English file from the source tree rather than from the common folder, and
        // checks a sample of numbers that must hold text.
        QVERIFY(LoadLanguageFile(TestSupport::sourceCommonFolder() + QStringLiteral("/language/english.lng")));
        QVERIFY(!LangText(306).isEmpty());
        QVERIFY(!LangText(127).isEmpty());
        // Texts 16 and 23 title boxes of every kind: a failed decryption, a refused name.
        QVERIFY2(LangText(16).contains(QStringLiteral("Error")) && !LangText(16).contains(QStringLiteral("Drive")),
                 qPrintable(LangText(16)));
        QVERIFY2(LangText(23).contains(QStringLiteral("Notice")) && !LangText(23).contains(QStringLiteral("version")),
                 qPrintable(LangText(23)));
    }
};

QTEST_GUILESS_MAIN(tst_QEV_Language)
#include "tst_QEV_Language.moc"

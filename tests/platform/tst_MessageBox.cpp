/*
 * Exercises the message-box seam: scripted answers, the record of shown requests, a presenter used
 * in interactive runs, and an unattended mode that sends the request to a sink. init resets every
 * piece of seam state before each test. A script, presenter or unattended flag left by one test
 * therefore cannot answer the next one's box. Each test installs only the hooks it needs, calls
 * MsgBox, and checks the result and what was recorded.
 */
#include <QtTest>

#include "MessageBox.h"

class tst_MessageBox : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Queued answers are used up in order; clearing them keeps a leftover answer from taking
        // the next test's first box.
        MessageBoxSeam::clearScript();
        MessageBoxSeam::clearShown();
        MessageBoxSeam::setUnattended(false);
        // Empty functions drop hooks from the previous test, whose lambdas capture that test's
        // locals by reference.
        MessageBoxSeam::setPresenter({});
        MessageBoxSeam::setUnattendedSink({});
    }

    void scriptedAnswersComeInOrder()
    {
        // Retry answers the first MsgBox and Yes the second; both requests stay in shown(), and
        // index 1 holds the second text, "b".
        MessageBoxSeam::scriptAnswer(MsgResult::Retry);
        MessageBoxSeam::scriptAnswer(MsgResult::Yes);
        QCOMPARE(MsgBox(QStringLiteral("a"), MsgButtons::RetryCancel, MsgIcon::Critical, QStringLiteral("t")), MsgResult::Retry);
        QCOMPARE(MsgBox(QStringLiteral("b"), MsgButtons::YesNo, MsgIcon::Question, QStringLiteral("t")), MsgResult::Yes);
        QCOMPARE(MessageBoxSeam::shown().size(), 2);
        QCOMPARE(MessageBoxSeam::shown().at(1).text, QStringLiteral("b"));
    }

    void unattendedShowsNothingAndChoosesTheSafeButton_data()
    {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("answer");
        // The expected answer is the only button for Ok, otherwise Cancel, or No where there is no
        // Cancel.
        QTest::newRow("ok") << int(MsgButtons::Ok) << int(MsgResult::Ok);
        QTest::newRow("ok cancel") << int(MsgButtons::OkCancel) << int(MsgResult::Cancel);
        QTest::newRow("yes no") << int(MsgButtons::YesNo) << int(MsgResult::No);
        QTest::newRow("yes no cancel") << int(MsgButtons::YesNoCancel) << int(MsgResult::Cancel);
        QTest::newRow("retry cancel") << int(MsgButtons::RetryCancel) << int(MsgResult::Cancel);
    }

    void unattendedShowsNothingAndChoosesTheSafeButton()
    {
        QFETCH(int, buttons);
        QFETCH(int, answer);
        bool presented = false;
        QStringList sunk;
        // This presenter would answer Yes, which no row expects, so reaching it would also fail
        // the compare.
        MessageBoxSeam::setPresenter([&presented](const MsgRequest&) { presented = true; return MsgResult::Yes; });
        MessageBoxSeam::setUnattendedSink([&sunk](const MsgRequest& r) { sunk << r.text; });
        MessageBoxSeam::setUnattended(true);
        QCOMPARE(int(MsgBox(QStringLiteral("drive not ready"), MsgButtons(buttons), MsgIcon::None, QStringLiteral("t"))), answer);
        QVERIFY(!presented);
        QCOMPARE(sunk, QStringList{QStringLiteral("drive not ready")});
    }

    void interactiveUsesThePresenter()
    {
        MessageBoxSeam::setPresenter([](const MsgRequest& r) {
            // Yes comes back only if the fourth argument reached the presenter as the request's
            // title.
            return r.title == QStringLiteral("Q") ? MsgResult::Yes : MsgResult::No;
        });
        QCOMPARE(MsgBox(QStringLiteral("?"), MsgButtons::YesNo, MsgIcon::Question, QStringLiteral("Q")), MsgResult::Yes);
    }

    // A reader would say the carriage returns of the Windows texts; the box shows line breaks.
    void aBoxShowsLineBreaksWithoutCarriageReturns()
    {
        QStringList presented;
        MessageBoxSeam::setPresenter([&presented](const MsgRequest& r) {
            presented << r.text;
            return MsgResult::Ok;
        });
        (void)MsgBox(QStringLiteral("first\r\n\r\nsecond\rthird"), MsgButtons::Ok, MsgIcon::None,
                     QStringLiteral("t"));
        // Both "\r\n" and a lone "\r" become one "\n", so "first\r\n\r\nsecond\rthird" turns into
        // "first\n\nsecond\nthird", and shown() records the converted text.
        QCOMPARE(presented, QStringList{QStringLiteral("first\n\nsecond\nthird")});
        QCOMPARE(MessageBoxSeam::shown().last().text, presented.first());
    }
};

QTEST_GUILESS_MAIN(tst_MessageBox)
#include "tst_MessageBox.moc"

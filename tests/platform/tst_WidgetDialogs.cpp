/*
 * Tests the folder, open-file and text dialogs through their answer hooks, and the unattended flag
 * that keeps them from showing. It also tests the message-box presenter that WidgetDialogs
 * installs, by pressing Enter in a real box. cleanup clears the three answer hooks and the
 * unattended flag after each test, and the presenter test clears the presenter itself. Timers fire
 * inside the dialogs' modal event loops, where they find the active modal widget and close it or
 * press a key.
 */
#include <QApplication>
#include <QTest>
#include <QTimer>

#include "MessageBox.h"
#include "WidgetDialogs.h"

// The folder, open-file and input dialogs: their test seams and the unattended policy.
class tst_WidgetDialogs : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void seamsAnswerWithWhatTheDialogWasAskedFor();
    void unattendedRunShowsNoDialog();
    void enterAnswersTheSafeButton_data();
    void enterAnswersTheSafeButton();
};

void tst_WidgetDialogs::cleanup()
{
    // Empty answers drop lambdas that capture the finished test's locals by reference.
    WidgetDialogs::setFolderAnswer({});
    WidgetDialogs::setOpenFileAnswer({});
    WidgetDialogs::setTextAnswer({});
    MessageBoxSeam::setUnattended(false);
}

void tst_WidgetDialogs::seamsAnswerWithWhatTheDialogWasAskedFor()
{
    QStringList asked;
    WidgetDialogs::setFolderAnswer([&](const QString& prompt, const QString& start) {
        asked << prompt << start;
        return QStringLiteral("/chosen/folder");
    });
    WidgetDialogs::setOpenFileAnswer([&](const QString& title, const QString& filter) {
        asked << title << filter;
        return QStringLiteral("/usr/bin/true");
    });
    WidgetDialogs::setTextAnswer(
        [&](const QString& prompt, const QString& title, const QString& text) {
            asked << prompt << title << text;
            return QString();
        });
    // Each hook gets only the arguments it takes. The "/" passed last to chooseOpenFile never
    // reaches its hook, and askText passes prompt, title and text in that order, as the expected
    // list shows.
    QCOMPARE(WidgetDialogs::chooseFolder(nullptr, QStringLiteral("pick"), QStringLiteral("/tmp")),
             QStringLiteral("/chosen/folder"));
    QCOMPARE(WidgetDialogs::chooseOpenFile(nullptr, QStringLiteral("program"),
                                           QStringLiteral("Programs (*)"), QStringLiteral("/")),
             QStringLiteral("/usr/bin/true"));
    QVERIFY(WidgetDialogs::askText(nullptr, QStringLiteral("name?"), QStringLiteral("title"),
                                   QStringLiteral("Standard"))
                .isEmpty());
    const QStringList expected
        = QStringLiteral("pick|/tmp|program|Programs (*)|name?|title|Standard")
              .split(QLatin1Char('|'));
    QCOMPARE(asked, expected);
}

// A dialog shown by mistake is closed by the timer and counted, so the test fails rather
// than waits.
void tst_WidgetDialogs::unattendedRunShowsNoDialog()
{
    MessageBoxSeam::setUnattended(true);
    int shown = 0;
    QTimer closer;
    // The timer keeps firing inside a modal dialog's event loop, so a box shown by mistake is
    // found, counted and closed, and the call returns.
    connect(&closer, &QTimer::timeout, this, [&shown] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            ++shown;
            modal->close();
        }
    });
    closer.start(50);
    // With no answer hooks and the unattended flag set, each call must return an empty string.
    QVERIFY(WidgetDialogs::chooseFolder(nullptr, QStringLiteral("pick"), QStringLiteral("/"))
                .isEmpty());
    QVERIFY(WidgetDialogs::chooseOpenFile(nullptr, QStringLiteral("program"), QString(),
                                          QStringLiteral("/"))
                .isEmpty());
    QVERIFY(WidgetDialogs::askText(nullptr, QStringLiteral("name?"), QString(), QString()).isEmpty());
    QCOMPARE(shown, 0);
}

void tst_WidgetDialogs::enterAnswersTheSafeButton_data()
{
    QTest::addColumn<MsgButtons>("buttons");
    QTest::addColumn<MsgResult>("answer");
    // Enter takes the default button: No or Cancel for a question with Yes, and Ok or Retry where
    // the other button is Cancel.
    QTest::newRow("yes/no: no") << MsgButtons::YesNo << MsgResult::No;
    QTest::newRow("yes/no/cancel: cancel") << MsgButtons::YesNoCancel << MsgResult::Cancel;
    QTest::newRow("ok/cancel: ok") << MsgButtons::OkCancel << MsgResult::Ok;
    QTest::newRow("retry/cancel: retry") << MsgButtons::RetryCancel << MsgResult::Retry;
}

// A removing question that one Enter answers with Yes empties a list the user meant to keep.
void tst_WidgetDialogs::enterAnswersTheSafeButton()
{
    QFETCH(MsgButtons, buttons);
    QFETCH(MsgResult, answer);
    // This installs the widget presenter, so MsgBox shows an actual box for the timer to answer.
    WidgetDialogs::installMessageBoxPresenter();
    bool pressed = false;
    QTimer presser;
    connect(&presser, &QTimer::timeout, this, [&pressed] {
        // The flag limits the timer to one key click, even if the box is still modal on a later 20
        // ms tick.
        if (QWidget* modal = QApplication::activeModalWidget(); modal && !pressed) {
            pressed = true;
            QTest::keyClick(modal, Qt::Key_Return);
        }
    });
    presser.start(20);
    QCOMPARE(MsgBox(QStringLiteral("Remove every ticked row?"), buttons, MsgIcon::Question,
                    QStringLiteral("title")),
             answer);
    // This shows the answer came from the key press in the shown box.
    QVERIFY(pressed);
    // The presenter is cleared here because cleanup leaves it installed.
    MessageBoxSeam::setPresenter({});
}

// QTEST_MAIN creates a QApplication, which the widget dialogs need.
QTEST_MAIN(tst_WidgetDialogs)
#include "tst_WidgetDialogs.moc"

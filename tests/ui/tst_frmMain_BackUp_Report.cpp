/*
 * Exercises the real backup window's error lamp, bug-report archive, caption export and
 * shutdown-utility page. Each test builds a frmMain_BackUp and drives it by clicks, keys or direct
 * slot calls. Results are read back from four places: the message-box seam's recorded requests, a
 * page opener replaced for the test, files written under the program and common folders, and
 * values in the settings store. The helpers above the class list the report archive with the unzip
 * tool and write a Python script where the window looks for the utility. They also count the
 * script's starts through its log and pick out the captions a user reads.
 */
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QThread>
#include <QToolBar>

#include <csignal>

#include "FormLayout.h"
#include "Globals.h"
#include "MainWindowFixture.h"
#include "MessageBox.h"
#include "Paths.h"
#include "ProgramInstances.h"
#include "QEV_ErrorLog.h"
#include "QEV_Language.h"
#include "SettingsStore.h"
#include "TestSupport.h"
#include "WebAddresses.h"
#include "frmMain_BackUp.h"

namespace {

// The report archive lives in the common folder; tests place an older one there to see whether a
// report replaces it.
QString zipPath() { return Paths::commonFolder() + QStringLiteral("/error.zip"); }

// Names come from "unzip -Z1", one per line; a failing tool yields the single entry "unreadable",
// so the count checks fail rather than pass on an empty list.
QStringList zipEntries()
{
    QString listing;
    if (TestSupport::runTool(QStringLiteral("unzip"), {QStringLiteral("-Z1"), zipPath()}, &listing) != 0)
        return {QStringLiteral("unreadable")};
    return listing.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Reads from the utility's own scope for the current user g_User, not from a profile's scope.
QString utilitySetting(const char* key)
{
    return SettingsStore::getValue(QStringLiteral("QEV\\Pellovar\\") + g_User, QStringLiteral("Settings"),
                                   QString::fromLatin1(key));
}

// A stand-in utility: a script that notes each start and closes when asked (or never). It never
// forks: a shell's child between fork and exec would count as a second instance.
QString fakeUtility(bool closes)
{
    // Written where the window looks for the utility; once it exists, the page reports it as
    // installed.
    const QString program = Paths::baseFolder() + QStringLiteral("/Pellovar/Pellovar");
    // With closes the script exits on SIGTERM, otherwise it ignores it; every start appends one
    // "started" line to the script path plus ".log".
    TestSupport::writeFile(program, QByteArray("#!/usr/bin/python3\nimport signal, sys, time\n")
                                        + (closes ? "signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))\n"
                                                  : "signal.signal(signal.SIGTERM, signal.SIG_IGN)\n")
                                        + "with open(sys.argv[0] + '.log', 'a') as log:\n"
                                          "    log.write('started\\n')\n"
                                          "while True:\n"
                                          "    time.sleep(1)\n");
    // Owner-only rights, including execute; without ExeOwner the window could not start it.
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // A log left by an earlier test would inflate starts(), so each new script begins with none.
    QFile::remove(program + QStringLiteral(".log"));
    return program;
}

// SIGKILL cannot be ignored, so this also ends the script that ignores SIGTERM.
void killAll(const QString& program)
{
    for (const qint64 id : ProgramInstances::running(program))
        ::kill(pid_t(id), SIGKILL);
}

// One "started" line per start: after two starts the count is 2.
int starts(const QString& program)
{
    return int(TestSupport::readFile(program + QStringLiteral(".log")).count("started"));
}

// The text a user reads on a button, a label or a frame.
QString shownCaption(const QWidget* control)
{
    // A group box shows its title rather than a text property.
    if (qobject_cast<const QGroupBox*>(control))
        return control->property("title").toString();
    // Only buttons and labels count as captioned; any other widget yields an empty string and is
    // skipped by the export test.
    const bool captioned = qobject_cast<const QAbstractButton*>(control) || qobject_cast<const QLabel*>(control);
    return captioned ? control->property("text").toString() : QString();
}

// The inner parts of a control (a combo box's list, a date box's arrows, a toolbar's buttons)
// are captioned by their control.
bool partOfAnotherControl(const QWidget* control)
{
    // Object names beginning with "qt_" are taken as parts Qt builds inside a control.
    if (control->objectName().startsWith(QStringLiteral("qt_")))
        return true;
    // Walks every ancestor, so a label nested at any depth inside a toolbar, combo box, spin box,
    // tab bar or item view is excluded.
    for (const QObject* above = control->parent(); above; above = above->parent()) {
        if (qobject_cast<const QToolBar*>(above) || qobject_cast<const QComboBox*>(above)
            || qobject_cast<const QAbstractSpinBox*>(above) || qobject_cast<const QTabBar*>(above)
            || qobject_cast<const QAbstractItemView*>(above))
            return true;
    }
    // The tab bar itself is skipped too; tab captions are checked separately through tabText.
    return qobject_cast<const QTabBar*>(control) != nullptr;
}

} // namespace

// The error indicator, the bug report, the caption export and the shutdown-utility page of
// the real window.
class tst_frmMain_BackUp_Report : public QObject
{
    Q_OBJECT

private slots:
    // If the fixture cannot be prepared, initTestCase fails and QtTest runs none of the tests.
    void initTestCase() { QVERIFY(prepareMainWindowTest(QStringLiteral("TESTER"))); }

    // Clears scripted answers and recorded boxes so checks such as shown().size() == 1 see only
    // the current test's boxes.
    void init()
    {
        MessageBoxSeam::clearScript();
        MessageBoxSeam::clearShown();
    }

    void theIndicatorTurnsRedOnAnErrorAndGreenWhenTheLogIsOpened()
    {
        QList<QUrl> opened;
        // Records each URL and returns true, which the window takes as the log having been shown.
        setPageOpenerForTests([&opened](const QUrl& url) { opened.append(url); return true; });
        frmMain_BackUp w;
        QVERIFY(!w.errorIndicatorLit());
        QVERIFY(w.lblError->isHidden());
        ReportError(QStringLiteral("test"), ErrNo::FileNotFound, QStringLiteral("a failure"));
        QVERIFY(w.errorIndicatorLit());
        QVERIFY(!w.lblError->isHidden());
        QCOMPARE(w.lblError->text(), QStringLiteral("Click Error log"));
        // Clicking the label opens exactly the log's local-file URL and puts the lamp out.
        QTest::mouseClick(w.lblError, Qt::LeftButton);
        QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(ErrorLogPath())});
        QVERIFY(!w.errorIndicatorLit());
        QVERIFY(w.lblError->isHidden());

        ReportError(QStringLiteral("test"), ErrNo::FileNotFound, QStringLiteral("again"));
        // A double click on the lamp itself is the second way in, so the opener has now been
        // called twice.
        QTest::mouseDClick(w.ErrorIndicator, Qt::LeftButton);
        QCOMPARE(opened.size(), 2);
        QVERIFY(!w.errorIndicatorLit());
        // Cleared so the lambda, which holds a reference to the local list, is never called after
        // this test returns.
        setPageOpenerForTests({});
    }

    // At the start the lamp is red while the error log holds lines written since it was last
    // shown (by a run without the window, say), and when the log is not the one last shown.
    void theLampAtTheStartTellsWhatTheLogGotSinceItWasShown()
    {
        setPageOpenerForTests([](const QUrl&) { return true; });
        // Starts the window; opens the log when asked; tells whether the lamp was lit at the start.
        auto start = [](bool openTheLog) {
            frmMain_BackUp w;
            // The global points at the window only while it loads and is cleared before the window
            // is destroyed.
            g_frmMain = &w;
            w.Form_Load();
            // Lit means both the indicator flag and a visible label.
            const bool lit = w.errorIndicatorLit() && !w.lblError->isHidden();
            if (openTheLog)
                w.lblError_Click();
            g_frmMain = nullptr;
            return lit;
        };
        (void)start(true);
        // Trace: nothing new gives off; a new error gives on; still on at the next start until
        // opened; off once opened.
        QVERIFY(!start(false));
        ReportError(QStringLiteral("test"), ErrNo::FileNotFound, QStringLiteral("a scheduled run failed"));
        QVERIFY(start(false));
        QVERIFY(start(true));
        QVERIFY(!start(false));
        // Another log of the very size of the one shown: put in its place, or written over it.
        const qint64 shownSize = QFileInfo(ErrorLogPath()).size();
        const QString other = ErrorLogPath() + QStringLiteral(".other");
        // shownSize-1 bytes of 'x' plus a newline give exactly the old size, so a size comparison
        // alone cannot tell the files apart.
        TestSupport::writeFile(other, QByteArray(shownSize - 1, 'x') + '\n');
        QVERIFY(QFile::remove(ErrorLogPath()) && QFile::rename(other, ErrorLogPath()));
        QCOMPARE(QFileInfo(ErrorLogPath()).size(), shownSize);
        // A different file of equal size in the log's place lights the lamp.
        QVERIFY(start(false));
        QVERIFY(start(true));
        QVERIFY(!start(false));
        {
            // The block closes the file before the size and the lamp are checked.
            QFile log(ErrorLogPath());
            QVERIFY(log.open(QIODevice::ReadWrite));
            QThread::msleep(20); // a later modification time, even on a coarse clock
            // Overwriting in place keeps the size; only the later modification time differs.
            QCOMPARE(log.write(QByteArray(shownSize - 1, 'y') + '\n'), shownSize);
        }
        QCOMPARE(QFileInfo(ErrorLogPath()).size(), shownSize);
        // An overwritten log of unchanged size still lights the lamp.
        QVERIFY(start(false));
        setPageOpenerForTests({});
    }

    // The lamp's log and the bug report answer to keys from any page.
    void theLogAndTheBugReportAnswerToKeys_data()
    {
        QTest::addColumn<QKeySequence>("key");
        QTest::addColumn<bool>("log");
        QTest::newRow("error log") << QKeySequence(Qt::CTRL | Qt::Key_L) << true;
        QTest::newRow("bug report") << QKeySequence(Qt::CTRL | Qt::Key_B) << false;
    }

    void theLogAndTheBugReportAnswerToKeys()
    {
        QFETCH(QKeySequence, key);
        QFETCH(bool, log);
        QList<QUrl> opened;
        setPageOpenerForTests([&opened](const QUrl& url) { opened.append(url); return true; });
        frmMain_BackUp w;
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        ReportError(QStringLiteral("test"), ErrNo::FileNotFound, QStringLiteral("a failure"));
        for (int tab = 0; tab < w.SSTab1->count(); ++tab) {
            w.SSTab1->setCurrentIndex(tab);
            MessageBoxSeam::clearShown();
            // For the bug report, the scripted No declines the packing, leaving only the box to
            // check.
            if (!log)
                MessageBoxSeam::scriptAnswer(MsgResult::No);
            QWidget* focused = QApplication::focusWidget();
            // Sent to whatever holds focus on that page, falling back to the window, so the
            // shortcut must work from any focused control.
            QTest::keySequence(focused ? focused : &w, key);
            if (log) {
                // value() gives an empty URL if this tab's key opened nothing, so the compare
                // fails instead of indexing past the list.
                QCOMPARE(opened.value(tab), QUrl::fromLocalFile(ErrorLogPath()));
                QVERIFY(!w.errorIndicatorLit());
                // Relights the lamp so the next tab has something to open.
                ReportError(QStringLiteral("test"), ErrNo::FileNotFound, QStringLiteral("again"));
            } else {
                QCOMPARE(MessageBoxSeam::shown().size(), 1);
                QVERIFY(MessageBoxSeam::shown().at(0).text.contains(QStringLiteral("error.zip")));
            }
        }
        setPageOpenerForTests({});
    }

    // The log was not seen: the user is told where it is, and the lamp stays lit.
    void aLogNobodyCanShowIsToldAndTheLampStaysLit()
    {
        // Returning false tells the window that the log was not shown.
        setPageOpenerForTests([](const QUrl&) { return false; });
        frmMain_BackUp w;
        ReportError(QStringLiteral("test"), ErrNo::FileNotFound, QStringLiteral("a failure"));
        MessageBoxSeam::clearShown();
        QTest::mouseClick(w.lblError, Qt::LeftButton);
        QCOMPARE(MessageBoxSeam::shown().size(), 1);
        // The box ends with the log's file URL, telling the user where it is.
        QVERIFY(MessageBoxSeam::shown().first().text.endsWith(QUrl::fromLocalFile(ErrorLogPath()).toString()));
        QVERIFY(w.errorIndicatorLit());
        QVERIFY(!w.lblError->isHidden());
        setPageOpenerForTests({});
    }

    void theBugReportPacksTheLogAndPicturesOfTheWindow_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("pictures");
        QTest::newRow("ZIP archive: every tab") << 0 << 7;
        QTest::newRow("File sync: tabs 3 and 4 withdrawn") << 2 << 4;
    }

    void theBugReportPacksTheLogAndPicturesOfTheWindow()
    {
        QFETCH(int, mode);
        QFETCH(int, pictures);
        QList<QUrl> opened;
        setPageOpenerForTests([&opened](const QUrl& url) { opened.append(url); return true; });
        // An older archive makes a decline visible (left as it was) and an accepted report visible
        // (replaced).
        TestSupport::writeFile(zipPath(), "an older report");
        ReportError(QStringLiteral("test"), ErrNo::FileNotFound, QStringLiteral("something to report"));
        frmMain_BackUp w;
        // The mode, chkMedia and the current tab are set beforehand, so the later checks show what
        // the report changes and what it leaves.
        w.optBuMode(mode)->setChecked(true);
        QVERIFY(setChkValue(w.chkMedia, 0));
        w.SSTab1->setCurrentIndex(2);

        MessageBoxSeam::scriptAnswer(MsgResult::No); // the user is told first and may decline
        // First reached by calling the slot directly, then by a real mouse click.
        w.Label7_Click();
        QCOMPARE(TestSupport::readFile(zipPath()), QByteArray("an older report"));
        QVERIFY(MessageBoxSeam::shown().at(0).text.contains(QStringLiteral("folder names")));

        MessageBoxSeam::scriptAnswer(MsgResult::Yes);
        QTest::mouseClick(w.Label7, Qt::LeftButton);
        // "unzip -t" exits 0 only if every entry tests intact.
        QCOMPARE(TestSupport::runTool(QStringLiteral("unzip"), {QStringLiteral("-t"), zipPath()}), 0);
        const QStringList entries = zipEntries();
        QCOMPARE(entries.filter(QStringLiteral(".bmp")).size(), pictures);
        QVERIFY(entries.contains(QStringLiteral("error.log")));
        // Nothing besides the pictures and error.log is packed.
        QCOMPARE(entries.size(), pictures + 1);
        // The " BU Media" tab's two pages are two pictures: its destination and its FTP page.
        if (mode == 0) {
            const QString out = TestSupport::freshFolder(QStringLiteral("report"));
            QCOMPARE(TestSupport::runTool(QStringLiteral("unzip"), {QStringLiteral("-q"), zipPath(), QStringLiteral("-d"), out}), 0);
            const QByteArray media = TestSupport::readFile(out + QStringLiteral("/tmp3.bmp"));
            QVERIFY(!media.isEmpty());
            // These two named pictures must differ, showing that the media tab's two pages were
            // captured separately.
            QVERIFY(media != TestSupport::readFile(out + QStringLiteral("/tmp5.bmp")));
        }
        // The temporary pictures are gone from the common folder afterwards.
        QVERIFY(QDir(Paths::commonFolder()).entryList({QStringLiteral("tmp*.bmp")}).isEmpty());
        QCOMPARE(w.SSTab1->currentIndex(), 0);
        QCOMPARE(chkValue(w.chkMedia), 0); // no option of the profile was touched
        // Both password fields are back to hidden echo after the pictures were taken.
        QCOMPARE(w.txtFTPpassword->echoMode(), QLineEdit::Password);
        QCOMPARE(w.txtEncryptPassword->echoMode(), QLineEdit::Password);
        // Exactly one page opens: the bug-report page.
        QCOMPARE(opened, QList<QUrl>{QUrl(WebAddresses::bugReportPage())});
        setPageOpenerForTests({});
    }

    // Every caption the window was built with is exported under its number; what a run or
    // a refresh put into a control later (here a local path) is not.
    void theExportWritesEveryCaptionUnderItsNumber()
    {
        frmMain_BackUp w;
        // Command1 is hidden, yet click() still runs its export.
        QVERIFY(w.Command1->isHidden());
        QHash<QWidget*, QString> built;
        for (QWidget* control : w.findChildren<QWidget*>()) {
            const QString caption = shownCaption(control);
            // Collects each stand-alone control's caption at build time, leaving out status
            // labels.
            if (!caption.isEmpty() && !partOfAnotherControl(control) && !isStatusLabel(control))
                built.insert(control, caption);
        }
        // A path-like text put into controls after the build; it must appear in neither export
        // file.
        const QString local = QStringLiteral("/home/someone/private/folder");
        w.lblUtilityState->setText(local);
        w.lblDesc(1)->setText(local);
        w.Label4->setText(local);
        w.Command1->click();
        const QStringList texts = QString::fromUtf8(TestSupport::readFile(Paths::programFolder() + QStringLiteral("/quillaro.eng"))).split(QLatin1Char('\n'));
        const QStringList code = QString::fromUtf8(TestSupport::readFile(Paths::programFolder() + QStringLiteral("/quillaro2.tmp"))).split(QLatin1Char('\n'));
        QVERIFY(!texts.isEmpty());
        QVERIFY(texts.filter(local).isEmpty());
        QVERIFY(code.filter(local).isEmpty());
        // Nor what the window found out as it was built: where it looked for the utility.
        QVERIFY2(texts.filter(Paths::baseFolder()).isEmpty(), qPrintable(texts.filter(Paths::baseFolder()).join(QLatin1Char('|'))));
        QStringList unnamed;
        for (auto it = built.cbegin(); it != built.cend(); ++it)
            if (it.key()->objectName().isEmpty())
                unnamed << it.value();
        // A captioned control without an object name cannot be matched to an assignment line; such
        // captions are listed in the failure message.
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral(" | "))));
        // Strips a trailing "(n)" so array members such as lblDesc(1) match their shared
        // assignment line.
        static const QRegularExpression index(QStringLiteral("\\(\\d+\\)$"));
        for (auto it = built.cbegin(); it != built.cend(); ++it) {
            const QString name = it.key()->objectName();
            // The caption line and the assignment line carry the same number.
            const QString common = QString(name).remove(index);
            // Matches lines of the form "<name>.Caption= txc(<n>)".
            const QStringList assignments = code.filter(QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(common) + QStringLiteral("\\.Caption= txc\\(\\d+\\)$")));
            bool found = false;
            for (const QString& assignment : assignments) {
                // For example, "Label4.Caption= txc(12)" gives "12"; the text file must then hold
                // "C12" followed by the caption.
                const QString n = assignment.section(QLatin1Char('('), 1).chopped(1);
                // Any matching assignment suffices, since array members share one name.
                found = found || texts.contains(QLatin1Char('C') + n + it.value());
            }
            QVERIFY2(found, qPrintable(name + QStringLiteral(": ") + it.value()));
        }
        // Each of these captions must appear as a whole line "C<number><caption>".
        for (const char* caption : {"&Profile:", "&Temp directory:", "&Compression:", "Lan&guage:", "days"})
            QVERIFY2(!texts.filter(QRegularExpression(QStringLiteral("^C\\d+") + QRegularExpression::escape(QString::fromLatin1(caption)) + QLatin1Char('$'))).isEmpty(), caption);
        // Each tab's text appears exactly once after ".Caption".
        for (int tab = 0; tab < w.SSTab1->count(); ++tab)
            QVERIFY(texts.filter(QStringLiteral(".Caption") + w.SSTab1->tabText(tab)).size() == 1);
        QVERIFY(texts.filter(QRegularExpression(QStringLiteral("^C\\d+Start\\.CaptionStart$"))).size() == 1);
        // The text file begins with a "C" or an "O" line.
        QVERIFY(texts.first().startsWith(QLatin1Char('C')) || texts.first().startsWith(QLatin1Char('O')));
    }

    void theUtilityIsSetUpAndStarted()
    {
        frmMain_BackUp w;
        showProfile(w, QStringLiteral("Standard"));
        w.txtPathBackUp->setText(QStringLiteral("/media/backup"));
        QVERIFY(w.lblUtilityState->text().contains(QStringLiteral("not installed")));
        // Missing: the settings are written all the same, and the page says why nothing started.
        MessageBoxSeam::scriptAnswer(MsgResult::Ok);
        w.cmdConfigAS->click();
        QCOMPARE(MessageBoxSeam::shown().size(), 1);
        // Two language texts joined by a newline.
        QCOMPARE(MessageBoxSeam::shown().at(0).text, LangText(170) + QLatin1Char('\n') + LangText(149));
        // Parameters are built from the shown profile and its destination.
        QCOMPARE(utilitySetting("txtProgramParameters"), QStringLiteral("/run /profile:Standard /dir:/media/backup"));
        QCOMPARE(utilitySetting("txtStartProgram"), TaskProgram());
        QCOMPARE(utilitySetting("chkStartProgram"), QStringLiteral("1"));

        // Installed: started at once; started again after the running one was closed.
        const QString program = fakeUtility(true);
        MessageBoxSeam::clearShown();
        w.cmdConfigAS->click();
        QVERIFY(w.lblUtilityState->text().contains(QStringLiteral("is installed")));
        // QTRY because the start is asynchronous.
        QTRY_COMPARE(starts(program), 1);
        QTRY_COMPARE(ProgramInstances::running(program).size(), 1);
        // The first instance's id, used to show it was closed before the second start.
        const qint64 first = ProgramInstances::running(program).first();
        // An apostrophe in the path exercises the quoting of parameters.
        w.txtPathBackUp->setText(QStringLiteral("/media/it's mine"));
        w.cmdConfigAS->click();
        QTRY_COMPARE(starts(program), 2);
        QVERIFY(!ProgramInstances::running(program).contains(first));
        QVERIFY(MessageBoxSeam::shown().isEmpty());
        // Shell-style quoting: the whole argument is single-quoted, and the apostrophe becomes
        // '\''.
        QCOMPARE(utilitySetting("txtProgramParameters"), QStringLiteral("/run /profile:Standard '/dir:/media/it'\\''s mine'"));
        // The script keeps running until killed.
        killAll(program);
    }

    void aUtilityThatWillNotCloseIsReported()
    {
        const QString program = fakeUtility(false);
        // Started by the test, so an instance that ignores SIGTERM is already running when the
        // page asks it to close.
        QProcess running;
        running.start(program, QStringList());
        QVERIFY(running.waitForStarted());
        QTRY_COMPARE(starts(program), 1);
        QTRY_COMPARE(ProgramInstances::running(program).size(), 1);
        frmMain_BackUp w;
        MessageBoxSeam::scriptAnswer(MsgResult::Ok);
        w.cmdConfigAS->click();
        QCOMPARE(MessageBoxSeam::shown().size(), 1);
        // The box reports that the running utility would not close.
        QCOMPARE(MessageBoxSeam::shown().at(0).text, LangText(148) + QLatin1Char('\n') + LangText(149));
        // The start option is stored even though nothing restarted.
        QCOMPARE(utilitySetting("chkStartProgram"), QStringLiteral("1"));
        killAll(program);
        // Waits for the process to end before the QProcess object is destroyed.
        running.waitForFinished(10000);
    }
};

// Builds the application and runs each private slot in declaration order.
QTEST_MAIN(tst_frmMain_BackUp_Report)
#include "tst_frmMain_BackUp_Report.moc"

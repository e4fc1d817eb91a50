/*
 * Drives the backup main window through its scheduling tab, Run Now, backup runs and run locks,
 * and checks what lands in the crontab file, on the status line, in the message boxes and in the
 * error log. The helpers in the anonymous namespace act as the user: answerTexts queues input-box
 * answers, whenPagesOpen queues a zero-delay callback that fills the modal property pages, and
 * storeStandard writes a profile the way a run reads it. A test must set these answers before the
 * click that uses them, because that click blocks until its dialogs close. init removes the
 * crontab file and clears scripted and recorded message boxes, so each test starts with an empty
 * task table.
 */
#include <cstring>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "FormControls.h"
#include "Globals.h"
#include "MainWindowFixture.h"
#include "MessageBox.h"
#include "Paths.h"
#include "ProfileFile.h"
#include "QEV_ErrorLog.h"
#include "QEV_GetSystemInfos.h"
#include "QEV_Language.h"
#include "RunLock.h"
#include "SettingsKeys.h"
#include "SettingsStore.h"
#include "SystemInfo.h"
#include "TaskScheduler.h"
#include "TestSupport.h"
#include "WidgetDialogs.h"
#include "frmMain_BackUp.h"
#include "frmTaskProps.h"

namespace {

// Answers the next input boxes in order; an exhausted list answers as Cancel does.
void answerTexts(QStringList answers)
{
    // The list is captured by value in a mutable lambda, so each call takes the front answer from
    // its own copy. The empty QString returned once the list runs out is what the window gets on
    // Cancel.
    WidgetDialogs::setTextAnswer([answers](const QString&, const QString&, const QString&) mutable {
        return answers.isEmpty() ? QString() : answers.takeFirst();
    });
}

// Fills in the property pages once they are open, as a user would, and presses a button.
void whenPagesOpen(std::function<void(frmTaskProps&)> fill)
{
    // A zero-delay timer fires only once an event loop runs. Here that is the modal loop of the
    // pages opened by the next click, so this must be queued before that click.
    QTimer::singleShot(0, [fill] {
        auto* pages = qobject_cast<frmTaskProps*>(QApplication::activeModalWidget());
        // On failure QVERIFY returns only from this lambda, and fill is not called.
        QVERIFY(pages);
        fill(*pages);
    });
}

// Schedule option 1 is daily. With a start of 23:15 the crontab line begins "15 23 * * * ", minute
// first, as aNewTaskIsAskedForNamedAndShown checks.
void enableDaily(frmTaskProps& pages)
{
    pages.chkEnabled->setChecked(true);
    pages.optSchedule(1)->setChecked(true);
    pages.dtpStart->setTime(QTime(23, 15));
    pages.cmdOK->click();
}

// The whole crontab file as written; empty when the file does not exist.
QByteArray table() { return TestSupport::readFile(TestSupport::crontabFile()); }

void select(frmMain_BackUp& w, const QString& name)
{
    // An exact match keeps "Nightly" and "nightly" apart.
    const QList<QListWidgetItem*> items = w.lstTasks->findItems(name, Qt::MatchExactly);
    QVERIFY(!items.isEmpty());
    // The selected item is what Properties, Delete, Run and the lblInfo labels act on.
    items.first()->setSelected(true);
}

// Standard as a run reads it: one source row, that destination.
void storeStandard(const QString& src, const QString& dest)
{
    // The settings go under the Standard profile's scope, with no exclusions and with the append
    // and encrypt options off.
    const QString profile = SettingsKeys::profileScope(QStringLiteral("Standard"));
    for (const auto& [key, value] :
         {std::pair{"txtPathTemp", Paths::tempFolder()}, std::pair{"txtPathBackUp", dest},
          std::pair{"txtExclusions", QString()}, std::pair{"chkAppendArchive", QStringLiteral("0")},
          std::pair{"chkEncrypt", QStringLiteral("0")}})
        SettingsStore::saveValue(profile, QStringLiteral("Settings"), QString::fromLatin1(key),
                                 value);
    // The store must flush before the profile file is written, so that a run started as a separate
    // program finds these values on disk.
    QVERIFY(SettingsStore::flush());
    QString error;
    QVERIFY(ProfileFile::write(ProfileFile::path(QStringLiteral("Standard")),
                               {{src + QStringLiteral("/*.*"), true}}, &error));
}

// A task that runs the built program, made as the user makes one, and chosen in the list.
void addTaskOfTheProgram(frmMain_BackUp& w, const QString& task)
{
    // The task's program is the built binary only while this task is made. It is reset afterwards,
    // so later tasks use the default program again.
    setTaskProgramForTests(QStringLiteral(QUILLARO_BINARY));
    answerTexts({task});
    // Cancelling the pages keeps the task as it was created, which is enabled.
    whenPagesOpen([](frmTaskProps& pages) { pages.cmdCancel->click(); });
    w.cmdNew->click();
    setTaskProgramForTests({});
    // Choosing it lets cmdRun and the lblInfo labels act on this task.
    select(w, task);
}

} // namespace

// The " Schedule" tab, the utility page, the error indicator, bug report and caption export,
// driven in the real window against the file-backed crontab stand-in.
class tst_frmMain_BackUp_Tasks : public QObject
{
    Q_OBJECT

private slots:
    // The window tests run as the logged-on user, whose name also goes into profile keys such as
    // the one built in aTaskMadeInTheWindowBacksUpAsCronRunsIt.
    void initTestCase() { QVERIFY(prepareMainWindowTest(UserFromLogon(SystemInfo::logonName()))); }

    void init()
    {
        // Removing the file gives each test an empty task table. clearScript and clearShown drop
        // the answers and records left by the previous test.
        QFile::remove(TestSupport::crontabFile());
        MessageBoxSeam::clearScript();
        MessageBoxSeam::clearShown();
        // Any page the window opens is reported as opened, and nothing leaves the test.
        setPageOpenerForTests([](const QUrl&) { return true; });
    }

    void flagTexts_data()
    {
        // Each row pairs a flag word with the text TaskFlagsText must return. Each named bit adds
        // its name followed by " - ".
        QTest::addColumn<quint32>("flags");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << 0u << QString();
        QTest::newRow("delete when done and disabled") << 6u << QStringLiteral("Delete When Done - Disabled - ");
        // Bits 8, 256 and 1024 have no name and add nothing.
        QTest::newRow("unknown bits") << (8u | 256u | 1024u) << QString();
        // The names come in one fixed order whatever bits are set, so setting every named bit
        // checks that order.
        QTest::newRow("all, in their order")
            << (1u | 2u | 4u | 16u | 32u | 64u | 128u | 512u)
            << QStringLiteral("Delete When Done - Disabled - Don't Start If On Batteries - Hidden - "
                              "Interactive - Kill If Going On Batteries - Kill On Idle End - Start Only If Idle - ");
    }

    void flagTexts()
    {
        QFETCH(quint32, flags);
        QFETCH(QString, text);
        // TaskFlagsText is static and needs no window.
        QCOMPARE(frmMain_BackUp::TaskFlagsText(flags), text);
    }

    void aNewTaskIsAskedForNamedAndShown()
    {
        frmMain_BackUp w;
        showProfile(w, QStringLiteral("Standard"));
        // The folder name contains a blank. lblInfo(1) shows it after /dir: exactly as typed.
        w.txtPathBackUp->setText(QStringLiteral("/media/my backup"));
        // Empty, blanks and Cancel make nothing and show nothing.
        for (const QString& answer : {QStringLiteral(""), QStringLiteral("   ")}) {
            // An empty answer and an all-blank answer both end creation before the pages open.
            // Neither shows a message box or creates the crontab file.
            answerTexts({answer});
            w.cmdNew->click();
        }
        QVERIFY(MessageBoxSeam::shown().isEmpty());
        QVERIFY(!QFile::exists(TestSupport::crontabFile()));

        // "bad|name" is refused with a "Please try again !" message, and the input box then asks
        // again and takes "Nightly".
        answerTexts({QStringLiteral("bad|name"), QStringLiteral("Nightly")});
        whenPagesOpen(enableDaily);
        w.cmdNew->click();
        // Only the refusal shows a message; creating the valid task shows none.
        QCOMPARE(MessageBoxSeam::shown().size(), 1);
        QVERIFY(MessageBoxSeam::shown().at(0).text.startsWith(LangText(247) + QStringLiteral("\nPlease try again !")));
        QCOMPARE(w.lstTasks->count(), 1);
        QVERIFY(w.txtNews->text().startsWith(LangText(443) + QStringLiteral(" \"Nightly\"")));
        // The time comes from enableDaily: minute field 15, hour field 23, and any day, month and
        // weekday.
        QVERIFY(TestSupport::firstTaskLine(table()).startsWith("15 23 * * * "));

        select(w, QStringLiteral("Nightly"));
        // By index, lblInfo holds the program (0), its arguments (1), the last run (3), which
        // stays empty until the task runs, and the start time (4) with its date in the hh:mm:ss
        // dd-Mon-yyyy form.
        QCOMPARE(w.lblInfo(0)->text(), TaskProgram());
        QCOMPARE(w.lblInfo(1)->text(), QStringLiteral("/run /profile:Standard /dir:/media/my backup"));
        QCOMPARE(w.lblInfo(2)->text(), QString());
        QCOMPARE(w.lblInfo(3)->text(), QString()); // never ran
        QVERIFY(QRegularExpression(QStringLiteral("^23:15:00 \\d\\d-[A-Z][a-z]{2}-\\d{4}$")).match(w.lblInfo(4)->text()).hasMatch());

        // The same name again is refused; in other capitals it is another task.
        MessageBoxSeam::clearShown();
        // "Nightly" matches an existing name and is refused. The box then takes "nightly", so
        // names compare case-sensitively.
        answerTexts({QStringLiteral("Nightly"), QStringLiteral("nightly")});
        whenPagesOpen([](frmTaskProps& pages) { pages.cmdCancel->click(); });
        w.cmdNew->click();
        QCOMPARE(MessageBoxSeam::shown().size(), 1);
        QVERIFY(MessageBoxSeam::shown().at(0).text.startsWith(QStringLiteral("The taskname already exists on the tasklist")));
        QCOMPARE(w.lstTasks->count(), 2);
        select(w, QStringLiteral("nightly"));
        QCOMPARE(w.lblInfo(2)->text(), QString()); // pages cancelled: as created, enabled
        QVERIFY(TestSupport::readFile(TestSupport::crontabFile()).contains("\n#"));
    }

    // OKed as it opens, a new task runs: enabled, daily, from the next full hour on. A name
    // with "/" is refused as the text says.
    void aNewTaskOpensEnabledAndDaily()
    {
        frmMain_BackUp w;
        // /bin/true exits at once, which gives Run Now below a program to start. The program is
        // reset after the Run click.
        setTaskProgramForTests(QStringLiteral("/bin/true")); // what Run Now starts
        // "a/b" is refused, as "bad|name" was, before "Hourly" is taken.
        answerTexts({QStringLiteral("a/b"), QStringLiteral("Hourly")});
        bool enabled = false;
        int kind = -1;
        QDateTime start;
        // The callback records what the pages show as they open, then presses OK without changing
        // anything.
        whenPagesOpen([&](frmTaskProps& pages) {
            enabled = pages.chkEnabled->isChecked();
            // Only the checked option of the four sets kind; option 1 is daily, as in enableDaily.
            for (int i = 0; i < 4; ++i) {
                if (pages.optSchedule(i)->isChecked())
                    kind = i;
            }
            start = pages.dtpStart->dateTime();
            pages.cmdOK->click();
        });
        // before is read just ahead of the click, so that it falls in the hour the window uses for
        // the default start.
        const QDateTime before = QDateTime::currentDateTime();
        w.cmdNew->click();
        QCOMPARE(MessageBoxSeam::shown().size(), 1);
        QVERIFY(MessageBoxSeam::shown().first().text.startsWith(LangText(247)));
        QVERIFY(enabled);
        QCOMPARE(kind, 1);
        // The start is the next full hour: at 14:37 it is 15:00, and at 23:40 addSecs wraps it to
        // 00:00.
        QCOMPARE(start.time(), QTime(before.time().hour(), 0).addSecs(3600));
        select(w, QStringLiteral("Hourly"));
        QCOMPARE(w.lblInfo(2)->text(), QString());
        const QByteArray line = TestSupport::firstTaskLine(table());
        // Minute 0 and the next hour, wrapped with % 24: a before of 23:40 gives "0 0 * * * ".
        const QByteArray hourly
            = "0 " + QByteArray::number((before.time().hour() + 1) % 24) + " * * * ";
        QVERIFY2(line.startsWith(hourly), line.constData());

        // Run Now answers on the status line.
        w.txtNews->clear();
        // Run Now puts its start text on the status line at once.
        w.cmdRun->click();
        setTaskProgramForTests({});
        QVERIFY2(w.txtNews->text().startsWith(LangText(364) + QStringLiteral(" \"Hourly\"")),
                 qPrintable(w.txtNews->text()));
    }

    // The run Run Now started is a program of its own: the status line tells how it ended,
    // as its exit code says, and nothing stays behind.
    void runNowTellsHowTheRunEnded_data()
    {
        // The exit code of the run selects the status text: 0 gives 423, 3 gives 424 and 1 gives
        // 425.
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<int>("text");
        QTest::newRow("completed") << 0 << 423;
        QTest::newRow("completed with problems") << 3 << 424;
        QTest::newRow("failed") << 1 << 425;
    }

    void runNowTellsHowTheRunEnded()
    {
        QFETCH(int, exitCode);
        QFETCH(int, text);
        // A fresh script that only exits with the row's code becomes the task's program.
        const QString program = TestSupport::freshFolder(QStringLiteral("runnow")) + QStringLiteral("/run.sh");
        TestSupport::writeFile(program, "#!/bin/sh\nexit " + QByteArray::number(exitCode) + "\n");
        // The owner's execute bit is needed for the script to be started directly.
        QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        frmMain_BackUp w;
        setTaskProgramForTests(program);
        answerTexts({QStringLiteral("Now")});
        whenPagesOpen(enableDaily);
        w.cmdNew->click();
        setTaskProgramForTests({});
        select(w, QStringLiteral("Now"));
        w.cmdRun->click();
        // The start text appears right away; the end text follows only after the program exits.
        QVERIFY(w.txtNews->text().startsWith(LangText(364)));
        const QString told = LangText(text) + QStringLiteral(" \"Now\"");
        // Polls for up to 15 seconds until the end text names the task.
        QTRY_VERIFY2_WITH_TIMEOUT(w.txtNews->text().startsWith(told), qPrintable(w.txtNews->text()), 15000);
        // Once the end has been reported, no end is left pending for the task.
        QCOMPARE(TaskScheduler::takeRunNowEnd(QStringLiteral("Now")), std::nullopt);
    }

    // A crontab that cannot be read or written is told, with the reason, once.
    void aFailingCrontabIsTold()
    {
        // The variable points the scheduler at a crontab path that cannot exist. Its old value is
        // put back after the window is destroyed at the end of the inner block.
        const QByteArray saved = qgetenv("QUILLARO_CRONTAB");
        qputenv("QUILLARO_CRONTAB", "/nonexistent/crontab");
        {
            frmMain_BackUp w;
            w.show();
            // Tab 5 is the scheduling page; showing it reads the crontab, and the read fails.
            w.SSTab1->setCurrentIndex(5);
            QCOMPARE(MessageBoxSeam::shown().size(), 1);
            QVERIFY(MessageBoxSeam::shown().first().text.startsWith(LangText(365)));
            // The message is longer than the lead text plus a few characters, so a reason follows
            // that text.
            QVERIFY(MessageBoxSeam::shown().first().text.size() > LangText(365).size() + 4);
            // Calling the refresh slot directly repeats the failed read without waiting for the
            // timer.
            w.TimerRT_Timer(); // the same failure again is not told again
            QCOMPARE(MessageBoxSeam::shown().size(), 1);
            answerTexts({QStringLiteral("Nightly")});
            // Writing the new task fails as well, and that is shown as a second message with the
            // same lead text.
            w.cmdNew->click();
            QCOMPARE(MessageBoxSeam::shown().size(), 2);
            QVERIFY(MessageBoxSeam::shown().last().text.startsWith(LangText(365)));
        }
        qputenv("QUILLARO_CRONTAB", saved);
    }

    void propertiesDeleteAndRunWantAChosenTask()
    {
        frmMain_BackUp w;
        answerTexts({QStringLiteral("Weekly one")});
        whenPagesOpen([](frmTaskProps& pages) { pages.cmdCancel->click(); });
        w.cmdNew->click();
        // With no task chosen, the three buttons below must change nothing and show nothing.
        w.lstTasks->clearSelection();
        const QByteArray before = table();
        // No pages callback is queued here, so if the pages opened, their modal loop would never
        // return.
        w.cmdProps->click(); // would block in its pages if it opened them
        w.cdmDelete->click();
        w.cmdRun->click();
        QVERIFY(MessageBoxSeam::shown().isEmpty());
        // The table is byte for byte the same as before.
        QCOMPARE(table(), before);

        select(w, QStringLiteral("Weekly one"));
        // A weekly schedule needs a day. The first OK is refused with one message and the pages
        // stay open; after day box 6 is checked, OK closes them.
        whenPagesOpen([](frmTaskProps& pages) {
            pages.chkEnabled->setChecked(true);
            pages.optSchedule(2)->setChecked(true);
            pages.cmdOK->click(); // no day chosen: refused
            QCOMPARE(MessageBoxSeam::shown().size(), 1);
            pages.chkDay(6)->setChecked(true);
            pages.cmdOK->click();
        });
        w.txtNews->clear();
        w.cmdProps->click();
        // Day box 6 is written as 0 in the weekday field, which follows the starred day-of-month
        // and month fields; the command then starts with cd.
        QVERIFY(TestSupport::firstTaskLine(table()).contains(" * * 0 cd "));
        QVERIFY(w.txtNews->text().startsWith(LangText(443) + QStringLiteral(" \"Weekly one\"")));
        // Saving the properties leaves the task selected.
        QVERIFY(w.lstTasks->findItems(QStringLiteral("Weekly one"), Qt::MatchExactly).first()->isSelected());

        // Answering No to the delete question keeps the task and leaves the last status text in
        // place.
        MessageBoxSeam::scriptAnswer(MsgResult::No);
        w.cdmDelete->click();
        QCOMPARE(w.lstTasks->count(), 1);
        QVERIFY(MessageBoxSeam::shown().last().text.contains(QStringLiteral("Weekly one")));
        QVERIFY(w.txtNews->text().startsWith(LangText(443)));
        // With Yes the task leaves both the list and the table, and the status line names it.
        MessageBoxSeam::scriptAnswer(MsgResult::Yes);
        w.cdmDelete->click();
        QCOMPARE(w.lstTasks->count(), 0);
        QVERIFY(w.txtNews->text().startsWith(LangText(444) + QStringLiteral(" \"Weekly one\"")));
        QVERIFY(TestSupport::firstTaskLine(table()).isEmpty());
    }

    void theListFollowsTheTableWhileItsPageIsShown()
    {
        frmMain_BackUp w;
        w.show();
        // The refresh timer runs only while the scheduling page is shown.
        QVERIFY(!w.TimerRT->isActive());
        // A second scheduler object writes a task to the table without the window knowing.
        TaskScheduler outside;
        ScheduledTask task;
        task.name = QStringLiteral("made elsewhere");
        task.program = QStringLiteral("/bin/true");
        task.trigger.start = QDateTime(QDate(2030, 1, 1), QTime(1, 0));
        QVERIFY(outside.save(task, nullptr));
        // Showing the page starts the timer and reads the table at once, so the outside task is
        // listed without waiting.
        w.SSTab1->setCurrentIndex(5);
        QVERIFY(w.TimerRT->isActive());
        // The timer refreshes every 5000 ms.
        QCOMPARE(w.TimerRT->interval(), 5000);
        QCOMPARE(w.lstTasks->count(), 1);
        select(w, task.name);
        QCOMPARE(w.lblInfo(0)->text(), QStringLiteral("/bin/true"));

        // A run of the task leaves its time; the next rebuild keeps the choice and shows it.
        QVERIFY(TaskScheduler::recordLastRun(task.name, QDateTime(QDate(2026, 12, 9), QTime(3, 4, 5))));
        // The timer's slot, called directly, rebuilds the list. It keeps the selection and shows
        // the recorded run in the hh:mm:ss dd-Mon-yyyy form.
        w.TimerRT_Timer();
        QVERIFY(w.lstTasks->item(0)->isSelected());
        QCOMPARE(w.lblInfo(3)->text(), QStringLiteral("03:04:05 09-Dec-2026"));

        // From the keyboard: entering the list chooses the task there, and a refresh that finds
        // the same tasks leaves the place and the choice as they are.
        ScheduledTask second = task;
        second.name = QStringLiteral("second");
        QVERIFY(outside.save(second, nullptr));
        w.TimerRT_Timer();
        w.lstTasks->clearSelection();
        // NoUpdate moves the current row to 1 without selecting it, so any selection seen next
        // comes from the focus.
        w.lstTasks->setCurrentRow(1, QItemSelectionModel::NoUpdate);
        // Focus events reach only widgets of an active window, so the window is activated and
        // waited for before setFocus.
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.lstTasks->setFocus();
        // Entering the list selected its current row.
        QVERIFY(w.lstTasks->item(1)->isSelected());
        QListWidgetItem* place = w.lstTasks->currentItem();
        // The same item pointer after the refresh shows that a refresh finding the same tasks
        // keeps the existing items instead of making new ones.
        w.TimerRT_Timer();
        QCOMPARE(w.lstTasks->currentItem(), place);
        QCOMPARE(w.lstTasks->selectedItems().size(), 1);
        QVERIFY(outside.remove(second.name, nullptr));
        QVERIFY(outside.remove(task.name, nullptr));
        // With both tasks removed from outside, the next refresh empties the list and clears the
        // info labels.
        w.TimerRT_Timer();
        QCOMPARE(w.lstTasks->count(), 0);
        QCOMPARE(w.lblInfo(0)->text(), QString());

        // Tab 1 of the inner tab widget stops the timer and tab 0 starts it again; leaving tab 5
        // of the outer one stops it too.
        w.SSTab2->setCurrentIndex(1);
        QVERIFY(!w.TimerRT->isActive());
        w.SSTab2->setCurrentIndex(0);
        QVERIFY(w.TimerRT->isActive());
        w.SSTab1->setCurrentIndex(0);
        QVERIFY(!w.TimerRT->isActive());
    }

    // Made in the window, run as cron runs it while another instance of the program is open.
    void aTaskMadeInTheWindowBacksUpAsCronRunsIt()
    {
        const QString src = TestSupport::freshFolder(QStringLiteral("src"));
        TestSupport::writeFile(src + QStringLiteral("/keep.txt"), "kept");
        // The folder holds a quote, $HOME, a semicolon, backticks, % and text that looks like
        // program arguments. A shell would expand $HOME and the backticks and split at the
        // semicolon, and cron treats an unescaped % as a line end, yet the run must still get the
        // folder as one literal path.
        const QString dest = TestSupport::freshFolder(QStringLiteral("dest")) + QStringLiteral("/it's $HOME; `x` 100% /run /profile:x");
        // The settings key is built by hand: QEV\Quillaro\, then the logged-on user, then the
        // profile name.
        const QString profile = QStringLiteral("QEV\\Quillaro\\") + g_User + QStringLiteral("\\Standard");
        for (const auto& [key, value] : {std::pair{"txtPathTemp", Paths::tempFolder()},
                                         std::pair{"chkAppendArchive", QStringLiteral("0")},
                                         std::pair{"chkEncrypt", QStringLiteral("0")}})
            SettingsStore::saveValue(profile, QStringLiteral("Settings"), QString::fromLatin1(key), value);
        QVERIFY(SettingsStore::flush());
        QString error;
        QVERIFY(ProfileFile::write(ProfileFile::path(QStringLiteral("Standard")), {{src + QStringLiteral("/*.*"), true}}, &error));

        // With the built binary as the task's program, the crontab line starts the real program.
        setTaskProgramForTests(QStringLiteral(QUILLARO_BINARY));
        frmMain_BackUp w;
        showProfile(w, QStringLiteral("Standard"));
        w.txtPathBackUp->setText(dest);
        answerTexts({QStringLiteral("Nightly")});
        whenPagesOpen(enableDaily);
        w.cmdNew->click();
        setTaskProgramForTests({});

        // Removing the log means the wait below sees only what the second instance writes.
        QFile::remove(ErrorLogPath());
        QProcess open;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The variable goes only into the second instance's environment.
        env.insert(QStringLiteral("QUILLARO_NO_DIALOGS"), QStringLiteral("1"));
        open.setProcessEnvironment(env);
        open.start(QStringLiteral(QUILLARO_BINARY), QStringList());
        // "End of Header" in the fresh log shows the second instance has started; the wait is up
        // to 30 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(TestSupport::readFile(ErrorLogPath()).contains("End of Header"), 30000);

        QString output;
        // asCronWould turns the first task line into the command cron would run. That run must
        // exit with 0 while the second instance is still running.
        QCOMPARE(TestSupport::runAsCron(TestSupport::asCronWould(TestSupport::firstTaskLine(table())), &output), 0);
        QCOMPARE(open.state(), QProcess::Running);
        const QStringList zips = QDir(dest).entryList({QStringLiteral("*.zip")}, QDir::Files);
        QCOMPARE(zips.size(), 1);
        // unzip -t tests the single archive that was written.
        QCOMPARE(TestSupport::runTool(QStringLiteral("unzip"), {QStringLiteral("-t"), dest + QLatin1Char('/') + zips.first()}), 0);
        // The run records its last run under the task's name, and after RefreshList lblInfo(3)
        // shows it.
        QVERIFY(TaskScheduler::lastRun(QStringLiteral("Nightly")).isValid());
        w.RefreshList();
        select(w, QStringLiteral("Nightly"));
        QVERIFY(!w.lblInfo(3)->text().isEmpty());
        open.terminate();
        QVERIFY(open.waitForFinished(10000));
    }

    // Run Now runs the profile as stored. Changes on screen not saved yet are asked about first:
    // Cancel runs nothing, "run the saved profile" leaves them out, "save and run" takes them.
    // The status line names the profile and how it ran, and Last Runtime follows the run.
    void runNowAsksAboutChangesNotSaved_data()
    {
        QTest::addColumn<MsgResult>("answer");
        QTest::addColumn<QStringList>("archived");
        QTest::newRow("cancel") << MsgResult::Cancel << QStringList();
        QTest::newRow("run the saved profile")
            << MsgResult::No << QStringList{QStringLiteral("one.txt")};
        QTest::newRow("save and run")
            << MsgResult::Yes
            << QStringList{QStringLiteral("added.txt"), QStringLiteral("one.txt")};
    }

    void runNowAsksAboutChangesNotSaved()
    {
        QFETCH(MsgResult, answer);
        QFETCH(QStringList, archived);
        // A task of its own for each row: a task's last run is kept for its name.
        const QString task = QString::fromLatin1(QTest::currentDataTag());
        const QString src = TestSupport::freshFolder(QStringLiteral("saved-src"));
        TestSupport::writeFile(src + QStringLiteral("/one.txt"), "1");
        const QString added = TestSupport::freshFolder(QStringLiteral("added-src"));
        TestSupport::writeFile(added + QStringLiteral("/added.txt"), "2");
        const QString dest = TestSupport::freshFolder(QStringLiteral("runnow-dest"));
        // The stored profile holds only src, so a run of the saved profile archives only one.txt.
        storeStandard(src, dest);

        frmMain_BackUp w;
        // The window is set as the global main window for the code the run reaches, and the
        // pointer is reset before each return.
        g_frmMain = &w;
        w.Form_Load();
        addTaskOfTheProgram(w, task);
        // The new task has not run yet.
        QCOMPARE(w.lblInfo(3)->text(), QString());
        // Adding and selecting the added folder on screen is the change that has not been saved.
        setListSelected(w.List1, listAddItem(w.List1, added + QStringLiteral("/*.*")), true);

        MessageBoxSeam::clearShown();
        MessageBoxSeam::scriptAnswer(answer);
        w.cmdRun->click();
        // Run Now asks exactly once. The question has Yes, No and Cancel, names the profile in
        // quotes, and uses texts 447 and 448 as its two captions.
        QCOMPARE(MessageBoxSeam::shown().size(), 1);
        const MsgRequest asked = MessageBoxSeam::shown().first();
        QCOMPARE(asked.buttons, MsgButtons::YesNoCancel);
        QVERIFY(asked.text.startsWith(LangText(445))
                && asked.text.contains(QStringLiteral("\"Standard\"")));
        QCOMPARE(asked.captions, (QStringList{LangText(447), LangText(448)}));
        // The file has two rows only if the on-screen row was saved, which only Yes does.
        const bool saved
            = ProfileFile::read(ProfileFile::path(QStringLiteral("Standard"))).rows.size() == 2;
        QCOMPARE(saved, answer == MsgResult::Yes);
        // Cancel starts nothing: no start text appears and the destination stays empty.
        if (answer == MsgResult::Cancel) {
            QVERIFY(!w.txtNews->text().startsWith(LangText(364)));
            QVERIFY(QDir(dest).isEmpty());
            g_frmMain = nullptr;
            return;
        }
        // After " - " the status text carries text 450 when the profile was saved and text 449
        // when it was not, then the profile name.
        const QString ran = QStringLiteral(" \"") + task + QStringLiteral("\" - ")
                            + LangText(saved ? 450 : 449) + QStringLiteral(" \"Standard\"");
        QVERIFY2(w.txtNews->text().startsWith(LangText(364) + ran), qPrintable(w.txtNews->text()));
        // Polls for up to 60 seconds for text 423, the end text for an exit code of 0 in
        // runNowTellsHowTheRunEnded.
        QTRY_VERIFY2_WITH_TIMEOUT(w.txtNews->text().startsWith(LangText(423) + ran),
                                  qPrintable(w.txtNews->text()), 60000);
        QVERIFY(!w.lblInfo(3)->text().isEmpty());
        const QStringList zips = QDir(dest).entryList({QStringLiteral("*.zip")}, QDir::Files);
        QCOMPARE(zips.size(), 1);
        QString listing;
        // unzip -Z1 lists entry names, one per line.
        QCOMPARE(TestSupport::runTool(
                     QStringLiteral("unzip"),
                     {QStringLiteral("-Z1"), dest + QLatin1Char('/') + zips.first()}, &listing),
                 0);
        QStringList names;
        // Only the part after the last "/" is kept and the names are sorted, so folder paths
        // inside the archive do not matter.
        for (const QString& entry : listing.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            names.append(entry.section(QLatin1Char('/'), -1));
        names.sort();
        QCOMPARE(names, archived);
        // Nothing left unsaved: the next Run Now asks nothing.
        if (saved) {
            MessageBoxSeam::clearShown();
            w.cmdRun->click();
            QVERIFY(MessageBoxSeam::shown().isEmpty());
            QTRY_VERIFY_WITH_TIMEOUT(w.txtNews->text().startsWith(LangText(423)), 60000);
        }
        g_frmMain = nullptr;
    }

    // A Run Now that fails is told as a run of the window is: its first failure named on the
    // status line, and the lamp red at once.
    void aFailedRunNowNamesItsFirstFailureAndLightsTheLamp()
    {
        const QString src = TestSupport::freshFolder(QStringLiteral("failing-src"));
        TestSupport::writeFile(src + QStringLiteral("/one.txt"), "1");
        // A regular file called "a file" sits where a folder is needed, so the run cannot create
        // "a file/dest".
        const QString file = TestSupport::freshFolder(QStringLiteral("failing"))
                             + QStringLiteral("/a file");
        TestSupport::writeFile(file, "no folder");
        storeStandard(src, file + QStringLiteral("/dest"));
        setPageOpenerForTests([](const QUrl&) { return true; });
        frmMain_BackUp w;
        g_frmMain = &w;
        w.Form_Load();
        // Clicking the indicator first marks what loading logged as seen, so the lamp starts off.
        w.lblError_Click(); // whatever the load logged is seen
        setPageOpenerForTests({});
        QVERIFY(!w.errorIndicatorLit());
        addTaskOfTheProgram(w, QStringLiteral("Failing"));
        // Only the log text after this offset belongs to the run.
        const qint64 logBefore = QFileInfo(ErrorLogPath()).size();
        w.cmdRun->click();
        // Text 425 is the end text of a failed run.
        QTRY_VERIFY2_WITH_TIMEOUT(w.txtNews->text().startsWith(LangText(425)),
                                  qPrintable(w.txtNews->text()), 60000);
        const QString logged = QString::fromUtf8(
            TestSupport::readFile(ErrorLogPath()).mid(logBefore));
        QVERIFY2(w.txtNews->text().contains(QLatin1Char(' ') + LangText(455) + QLatin1Char(' ')),
                 qPrintable(w.txtNews->text()));
        // Everything after text 455 and a space on the status line is the named failure, and the
        // first line the run logged must end with it.
        const QString named = w.txtNews->text().section(LangText(455) + QLatin1Char(' '), 1);
        QVERIFY2(!named.isEmpty() && logged.split(QLatin1Char('\n')).first().endsWith(named),
                 qPrintable(named + QStringLiteral(" | ") + logged));
        // The run itself lit the lamp; there was no click after it.
        QVERIFY(w.errorIndicatorLit());
        g_frmMain = nullptr;
    }

    // The counters are shown a few times a second during a run: at its end they hold the last
    // values all the same.
    void theCountersHoldTheLastValuesAtTheEndOfARun()
    {
        const QString src = TestSupport::freshFolder(QStringLiteral("counted"));
        // Three files of 2048 bytes, each filled with its own letter.
        for (int i = 0; i < 3; ++i)
            TestSupport::writeFile(src + QStringLiteral("/f%1.txt").arg(i), QByteArray(2048, 'a' + i));
        const QString dest = TestSupport::freshFolder(QStringLiteral("counted-dest"));
        frmMain_BackUp w;
        showProfile(w, QStringLiteral("Counted"));
        w.txtPathBackUp->setText(dest);
        w.txtPathTemp->setText(Paths::tempFolder());
        w.txtSpareSpace->setText(QStringLiteral("0"));
        w.chkAppendArchive->setCheckState(Qt::Unchecked);
        w.chkEncrypt->setCheckState(Qt::Unchecked);
        w.chkMedia->setCheckState(Qt::Checked);
        w.List1->clear();
        setListSelected(w.List1, listAddItem(w.List1, src + QStringLiteral("/*.*")), true);
        // cmdBackUpNow returns while the run goes on; QTRY_VERIFY waits until it has ended.
        w.cmdBackUpNow();
        QTRY_VERIFY(!w.isRunActive());
        // On failure the message carries the status line and the whole error log.
        QVERIFY2(w.runExitCode() == 0, qPrintable(w.txtNews->text() + QString::fromUtf8(TestSupport::readFile(ErrorLogPath()))));
        // Both counter fields show 3, the final value and not one from an earlier timed update.
        QCOMPARE(w.txtTotalFiles->text(), QStringLiteral("3"));
        QCOMPARE(w.txtAnzFiles->text(), QStringLiteral("3"));
        QVERIFY(!w.txtZipArchive->text().isEmpty());
    }

    void aSecondRunOfABusyProfileIsRefused()
    {
        frmMain_BackUp w;
        showProfile(w, QStringLiteral("Busy"));
        // Holding the lock named "busy" makes a run of profile "Busy" be refused.
        RunLock held(QStringLiteral("busy"));
        QVERIFY(held.tryAcquire());
        // The Ok answer closes the message box that the refusal may show.
        MessageBoxSeam::scriptAnswer(MsgResult::Ok);
        w.cmdBackUpNow();
        // A refused run ends at once with exit code 1 and "is busy" both on the status line and in
        // the log.
        QVERIFY(!w.isRunActive());
        QCOMPARE(w.runExitCode(), 1);
        QVERIFY(w.txtNews->text().contains(QStringLiteral("is busy")));
        QVERIFY(TestSupport::readFile(ErrorLogPath()).contains("is busy"));
    }

    // A lock folder that cannot hold a lock makes no profile busy: the window names the folder
    // and the system's reason.
    void aRunWhoseLockCannotBeTakenNamesTheLockFolder()
    {
        frmMain_BackUp w;
        showProfile(w, QStringLiteral("Locked"));
        // A plain file where the locks folder belongs makes taking any lock fail with ENOTDIR.
        const QString locks = Paths::baseFolder() + QStringLiteral("/locks");
        QDir(locks).removeRecursively();
        TestSupport::writeFile(locks, "not a folder");
        MessageBoxSeam::clearShown();
        MessageBoxSeam::scriptAnswer(MsgResult::Ok);
        w.cmdBackUpNow();
        // The file is removed right after the run, so later runs can take locks again.
        QFile::remove(locks);
        QVERIFY(!w.isRunActive());
        QCOMPARE(w.runExitCode(), 1);
        const QString expected = QStringLiteral("the lock folder ") + locks
                                 + QStringLiteral(" cannot hold the lock of a run");
        QVERIFY2(w.txtNews->text().contains(expected), qPrintable(w.txtNews->text()));
        // The reason is the system's text for ENOTDIR, read in the local encoding.
        QVERIFY(w.txtNews->text().contains(QString::fromLocal8Bit(::strerror(ENOTDIR))));
        // This failure is not reported as a busy profile.
        QVERIFY(!w.txtNews->text().contains(QStringLiteral("is busy")));
        // One message box shows the same text, and the log holds it too.
        QCOMPARE(MessageBoxSeam::shown().size(), 1);
        QVERIFY(MessageBoxSeam::shown().first().text.contains(expected));
        QVERIFY(QString::fromUtf8(TestSupport::readFile(ErrorLogPath())).contains(expected));
    }
};

// QTEST_MAIN creates the QApplication that the widgets and modal dialogs need, then runs each
// private slot of the class in the order declared.
QTEST_MAIN(tst_frmMain_BackUp_Tasks)
#include "tst_frmMain_BackUp_Tasks.moc"

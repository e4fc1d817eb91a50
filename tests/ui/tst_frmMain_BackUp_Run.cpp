#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QProgressBar>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QToolBar>

#include <csignal>

#include "Clock.h"
#include "DriveInfo.h"
#include "FormControls.h"
#include "Globals.h"
#include "MessageBox.h"
#include "Paths.h"
#include "ProfileFixture.h"
#include "QEV_API.h"
#include "QEV_ErrorLog.h"
#include "QEV_GetSystemInfos.h"
#include "QEV_Language.h"
#include "SettingsKeys.h"
#include "SettingsStore.h"
#include "StopSignals.h"
#include "SystemInfo.h"
#include "TestSupport.h"
#include "frmMain_BackUp.h"

// A backup run started from the real window's toolbar, and the tray.
class tst_frmMain_BackUp_Run : public QObject
{
    Q_OBJECT

private:
    // A loaded window (the defaults of a new profile) backing up one file into dest.
    static void prepare(frmMain_BackUp& w, const QString& dest, const QString& temp)
    {
        const QString src = TestSupport::freshFolder(QStringLiteral("src"));
        TestSupport::writeFile(src + QStringLiteral("/one.txt"), "1");
        g_frmMain = &w;
        w.Form_Load();
        w.List1->clear();
        setListSelected(w.List1, listAddItem(w.List1, src + QStringLiteral("/*.*")), true);
        w.txtPathBackUp->setText(dest);
        w.txtPathTemp->setText(temp);
        w.txtExclusions->setText(QString());
    }
    static void start(frmMain_BackUp& w)
    {
        w.tbTools->findChild<QAction*>(QStringLiteral("Start"))->trigger();
    }
    // The file names in the archives of the folder, sorted, as unzip lists them.
    static QStringList archivedNames(const QString& folder)
    {
        QStringList names;
        for (const QString& zip : QDir(folder).entryList({QStringLiteral("*.zip")}, QDir::Files)) {
            QString out;
            if (TestSupport::runTool(QStringLiteral("unzip"), {QStringLiteral("-Z1"), folder + QLatin1Char('/') + zip}, &out) != 0)
                return {};
            for (const QString& entry : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                names.append(entry.section(QLatin1Char('/'), -1));
        }
        names.sort();
        return names;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(TestSupport::prepareProgram());
    }

    void startDeliversAndShowsTheOutcome()
    {
        const QString dest = TestSupport::freshFolder(QStringLiteral("dest"));
        frmMain_BackUp w;
        prepare(w, dest, Paths::tempFolder());
        w.lblLastBackupDate->setText(QStringLiteral("N/A"));
        start(w);
        QVERIFY2(w.txtNews->text().startsWith(LangText(121)), qPrintable(w.txtNews->text()));
        // The date alone, in the form every stored date has.
        QCOMPARE(w.lblLastBackupDate->text(), Clock::today().toString(QStringLiteral("yyyy-MM-dd")));
        const QString stem = QStringLiteral("Standard_BackUp_d") + Clock::today().toString(QStringLiteral("yyyyMMdd"));
        QCOMPARE(QDir(dest).entryList({stem + QStringLiteral("*.zip")}, QDir::Files).size(), 1);
        QVERIFY(w.tbTools->findChild<QAction*>(QStringLiteral("Start"))->isEnabled());
        QVERIFY(!w.tbTools->findChild<QAction*>(QStringLiteral("Stop"))->isEnabled());
        QVERIFY(!w.isRunActive());
    }

    // F5 runs; the pages are locked meanwhile. The focus then goes back where it was, or to the
    // tabs when that control is on a page the run left, so that Ctrl+Tab works at once.
    void afterARunTheFocusIsWhereItWas_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("focusAfter");
        QTest::newRow("profile box")
            << 0 << QStringLiteral("cmbProfiles") << QStringLiteral("cmbProfiles");
        QTest::newRow("source list") << 1 << QStringLiteral("List1") << QString();
    }

    void afterARunTheFocusIsWhereItWas()
    {
        QFETCH(int, page);
        QFETCH(QString, control);
        QFETCH(QString, focusAfter);
        frmMain_BackUp w;
        prepare(w, TestSupport::freshFolder(QStringLiteral("dest")), Paths::tempFolder());
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.SSTab1->setCurrentIndex(page);
        w.findChild<QWidget*>(control)->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
        QVERIFY2(w.txtNews->text().startsWith(LangText(121)), qPrintable(w.txtNews->text()));
        QWidget* focused = QApplication::focusWidget();
        QVERIFY(focused);
        if (!focusAfter.isEmpty()) {
            QVERIFY2(focused == w.findChild<QWidget*>(focusAfter)
                         || focused->parentWidget() == w.findChild<QWidget*>(focusAfter),
                     qPrintable(focused->objectName()));
            return;
        }
        QCOMPARE(focused, static_cast<QWidget*>(w.SSTab1->tabBar()));
        QCOMPARE(w.SSTab1->currentIndex(), 0);
        QTest::keyClick(focused, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(w.SSTab1->currentIndex(), 1);
    }

    // A medium with less than a fifth of the maximum archive size free is changed: the question
    // says that rule and its figure. Cancel ends the program with the cause on the status line,
    // the lamp and a warning, and the next start still shows that an error was logged.
    void anAbandonedRunIsToldAndSeenAtTheNextStart()
    {
        // The spare space counts on every drive: the destination is on a drive of its own, so
        // that only it comes near full and the temp folder keeps room for two parts.
        QTemporaryDir shared(QStringLiteral("/dev/shm/quillaro-test-XXXXXX"));
        const QString dest = shared.path();
        const double reserve = (DriveFreeBytes(dest) - 50.0 * 1048576) / 1024;
        if (!shared.isValid() || reserve <= 0
            || DriveFreeBytes(Paths::tempFolder()) - reserve * 1024 < 2500.0 * 1048576)
            QSKIP("no drive of its own with room for the destination (/dev/shm)");
        {
            frmMain_BackUp w;
            prepare(w, dest, Paths::tempFolder());
            // What earlier tests logged has been seen.
            setPageOpenerForTests([](const QUrl&) { return true; });
            w.lblError_Click();
            setPageOpenerForTests({});
            QVERIFY(!w.errorIndicatorLit());
            QVERIFY(setChkValue(w.chkMaxZIPsize, 1));
            w.txtMaxZIPsize->setText(QStringLiteral("1000"));
            // About 50 MB stay free for the backup, far below the fifth of 1000 MB.
            w.txtSpareSpace->setText(QString::number(qint64(reserve)));
            QString statusAtTheLastBox;
            bool lampAtTheLastBox = false;
            MessageBoxSeam::clearShown();
            MessageBoxSeam::setPresenter([&](const MsgRequest& box) {
                if (box.buttons == MsgButtons::OkCancel)
                    return MsgResult::Cancel;
                // Read from its start, however long.
                statusAtTheLastBox = w.txtNews->text().mid(w.txtNews->cursorPosition());
                lampAtTheLastBox = w.errorIndicatorLit();
                return MsgResult::Ok;
            });
            start(w);
            MessageBoxSeam::setPresenter({});
            const QList<MsgRequest> boxes = MessageBoxSeam::shown();
            QVERIFY2(boxes.size() == 2, qPrintable(boxes.value(0).text + w.txtNews->text()));
            QVERIFY2(boxes.first().text.contains(LangText(532) + QStringLiteral(" 200.0 MB."))
                         && !boxes.first().text.contains(QStringLiteral("needed")),
                     qPrintable(boxes.first().text));
            QCOMPARE(boxes.last().icon, MsgIcon::Exclamation);
            QVERIFY2(boxes.last().text.startsWith(LangText(533) + QLatin1Char('\n') + LangText(124))
                         && boxes.last().text.contains(LangText(532)),
                     qPrintable(boxes.last().text));
            QVERIFY2(statusAtTheLastBox.startsWith(LangText(325) + QLatin1Char(' ') + LangText(455)
                                                   + QStringLiteral(" no new medium was put in")),
                     qPrintable(statusAtTheLastBox));
            QVERIFY(lampAtTheLastBox);
            QCOMPARE(w.runExitCode(), 1);
        }
        frmMain_BackUp next;
        g_frmMain = &next;
        next.Form_Load();
        QVERIFY(next.errorIndicatorLit());
        QVERIFY(!next.lblError->isHidden());
        next.txtSpareSpace->setText(QStringLiteral("0")); // kept for the tests after this one
        next.close();
        g_frmMain = nullptr;
    }

    // A run of new files only takes what changed since an earlier run delivered it.
    void secondRunOfNewFilesTakesWhatChanged()
    {
        frmMain_BackUp w;
        prepare(w, TestSupport::freshFolder(QStringLiteral("dest")), Paths::tempFolder());
        const QString src = w.List1->item(0)->text().chopped(4);
        TestSupport::writeFile(src + QStringLiteral("/two.txt"), "2");
        (void)setChkValue(w.chkResetArchiveBit, 1);
        w.optNewOnly->setChecked(true);
        start(w);
        QCOMPARE(archivedNames(w.txtPathBackUp->text()), (QStringList {QStringLiteral("one.txt"), QStringLiteral("two.txt")}));
        TestSupport::writeFile(src + QStringLiteral("/two.txt"), "changed");
        w.txtPathBackUp->setText(TestSupport::freshFolder(QStringLiteral("dest2")));
        start(w);
        QVERIFY2(w.txtNews->text().startsWith(LangText(121)), qPrintable(w.txtNews->text()));
        QCOMPARE(archivedNames(w.txtPathBackUp->text()), QStringList {QStringLiteral("two.txt")});
    }

    // The bars tell how much of the run's data is done: with the first row holding most of it,
    // the top bar moves before that row's file is counted, and both are full at the end.
    void theBarsFollowTheRunsData()
    {
        frmMain_BackUp w;
        prepare(w, TestSupport::freshFolder(QStringLiteral("dest")), Paths::tempFolder());
        const QString small = w.List1->item(0)->text();
        const QString big = TestSupport::freshFolder(QStringLiteral("big"));
        TestSupport::writeFile(big + QStringLiteral("/big.bin"), TestSupport::noise(8 << 20, 3));
        w.List1->clear();
        for (const QString& row : QStringList{big + QStringLiteral("/*.*"), small})
            setListSelected(w.List1, listAddItem(w.List1, row), true);
        bool paused = false;
        connect(w.txtNews, &QLineEdit::textChanged, &w, [&paused](const QString& status) {
            // Time passes as the first file is added, so that the window shows the bars meanwhile.
            if (!paused && status == LangText(146)) {
                paused = true;
                QThread::msleep(300);
            }
        });
        QList<int> early; // the top bar as shown before the first file was counted
        connect(w.ProgressBar1, &QProgressBar::valueChanged, &w, [&](int value) {
            if (w.txtTotalFiles->text().toInt() == 0)
                early.append(value);
        });
        start(w);
        QVERIFY2(w.txtNews->text().startsWith(LangText(121)), qPrintable(w.txtNews->text()));
        QVERIFY2(std::any_of(early.begin(), early.end(), [](int v) { return v > 0 && v < 100; }),
                 qPrintable(QDebug::toString(early)));
        QCOMPARE(w.ProgressBar1->value(), 100);
        QCOMPARE(w.ProgressBar2->value(), 100);
    }

    void refusedRunIsNoBackup()
    {
        const QString dest = TestSupport::freshFolder(QStringLiteral("dest"));
        frmMain_BackUp w;
        prepare(w, dest, dest); // one folder for both is refused
        const QString lastBackup = w.lblLastBackupDate->text();
        MessageBoxSeam::scriptAnswer(MsgResult::Ok);
        start(w);
        // The status line names why, as the error log does; the news box names the profile that
        // ran, and that it was saved first.
        QCOMPARE(w.txtNews->text(), LangText(325) + QLatin1Char(' ') + LangText(455)
                                        + QLatin1Char(' ') + LangText(322));
        QVERIFY(w.RtbNews1->toPlainText().endsWith(LangText(451) + QStringLiteral(" \"Standard\"")));
        QCOMPARE(w.lblLastBackupDate->text(), lastBackup);
        QVERIFY(TestSupport::readTree(dest).keys().filter(QStringLiteral(".zip")).isEmpty());
    }

    // A profile ends the same, started in the window or as cron starts it: out-of-range number
    // boxes refused by both, a profile file cut short completed with problems by both, an
    // encryption flag neither 0 nor 1 refused by both without a password.
    void windowAndScheduledRunEndAlike_data()
    {
        QTest::addColumn<QStringList>("entries"); // "key=value", "*key=value" for the user's own
        QTest::addColumn<QByteArray>("file"); // the profile file's end after its good row
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("named");
        QTest::newRow("file limit of zero")
            << QStringList{QStringLiteral("chkMaxFiles=1"), QStringLiteral("txtMaxFiles=0")}
            << QByteArray() << 1 << QStringLiteral("(\"0\")");
        QTest::newRow("part size below the box's range")
            << QStringList{QStringLiteral("txtMaxZIPsize=0.5")} << QByteArray() << 1
            << QStringLiteral("(\"0.5\")");
        QTest::newRow("part size above the box's range")
            << QStringList{QStringLiteral("txtMaxZIPsize=5000")} << QByteArray() << 1
            << QStringLiteral("(\"5000\")");
        QTest::newRow("age beyond 32 bits") << QStringList{QStringLiteral("chkDeleteArchive=1"),
                                                           QStringLiteral("txtDeleteArchive=1e12")}
                                            << QByteArray() << 1 << QStringLiteral("(\"1e12\")");
        QTest::newRow("spare space beyond 32 bits")
            << QStringList{QStringLiteral("*txtSpareSpace=1e12")} << QByteArray() << 1
            << QStringLiteral("(\"1e12\")");
        QTest::newRow("young-file days beyond 32 bits")
            << QStringList{QStringLiteral("chkExclYoungDayFiles=1"),
                           QStringLiteral("txtExclYoungDay=1e12")}
            << QByteArray() << 1 << QStringLiteral("(\"1000000000000\")");
        QTest::newRow("a wait beyond 32 bits")
            << QStringList{QStringLiteral("chkRunBefore=1"),
                           QStringLiteral("txtPathBefore=/bin/true"),
                           QStringLiteral("optWaitBefore2=-1"),
                           QStringLiteral("txtWaitSecondsBefore=1e12")}
            << QByteArray() << 1 << QStringLiteral("(\"1000000000000\")");
        QTest::newRow("profile file cut short")
            << QStringList{} << QByteArray("/gone/*.*\n") << 3 << QStringLiteral("/Standard.pfl)");
        QTest::newRow("encryption neither on nor off, no password")
            << QStringList{QStringLiteral("chkEncrypt=2")} << QByteArray() << 1
            << QStringLiteral("\"Archive password\"");
        QTest::newRow("every box in its range")
            << QStringList{QStringLiteral("txtMaxZIPsize=0.7"), QStringLiteral("chkMaxFiles=1"),
                           QStringLiteral("txtMaxFiles=1")}
            << QByteArray() << 0 << QString();
    }

    void windowAndScheduledRunEndAlike()
    {
        QFETCH(QStringList, entries);
        QFETCH(QByteArray, file);
        QFETCH(int, exitCode);
        QFETCH(QString, named);
        // The user the program itself finds, so that both runs read the same settings.
        const QString testUser = g_User;
        g_User = UserFromLogon(SystemInfo::logonName());
        const auto restoreUser = qScopeGuard([&] { g_User = testUser; });
        const QString src = TestSupport::freshFolder(QStringLiteral("src"));
        TestSupport::writeFile(src + QStringLiteral("/one.txt"), "1");
        const QString dest = TestSupport::freshFolder(QStringLiteral("dest"));
        const auto store = [&] {
            TestSupport::clearProfiles();
            const QString profile = SettingsKeys::profileScope(QStringLiteral("Standard"));
            for (const QString& entry :
                 QStringList{QStringLiteral("txtPathBackUp=") + dest,
                             QStringLiteral("txtPathTemp=") + Paths::tempFolder(),
                             QStringLiteral("txtExclusions="), QStringLiteral("optComplete=-1"),
                             QStringLiteral("optNewOnly=0"), QStringLiteral("chkAppendArchive=0")}
                     + entries) {
                const bool user = entry.startsWith(QLatin1Char('*'));
                const QString pair = user ? entry.mid(1) : entry;
                SettingsStore::saveValue(
                    user ? SettingsKeys::userScope() : profile, QStringLiteral("Settings"),
                    pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
            }
            QVERIFY(SettingsStore::flush());
            SettingsStore::reset();
            TestSupport::writeFile(Paths::programFolder() + QStringLiteral("/Standard.pfl"),
                                   (src + QStringLiteral("/*.*\n-1 \n")).toUtf8() + file);
            QDir(dest).removeRecursively();
            QDir().mkpath(dest);
        };
        store();
        {
            frmMain_BackUp w;
            g_frmMain = &w;
            MessageBoxSeam::setPresenter([](const MsgRequest&) { return MsgResult::Ok; });
            w.Form_Load();
            start(w);
            MessageBoxSeam::setPresenter({});
            QTRY_VERIFY(!w.isRunActive());
            QCOMPARE(w.runExitCode(), exitCode);
            const QString log = QString::fromUtf8(TestSupport::readFile(ErrorLogPath()));
            QVERIFY2(log.contains(named), qPrintable(log));
            w.close();
            g_frmMain = nullptr;
        }
        const QStringList windowWrote = QDir(dest).entryList(QDir::Files);
        store();
        QString out;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        QProcess cron;
        cron.setProcessEnvironment(env);
        cron.start(QStringLiteral(QUILLARO_BINARY),
                   {QStringLiteral("/run"), QStringLiteral("/profile:Standard")});
        QVERIFY(cron.waitForFinished(60000));
        QCOMPARE(cron.exitCode(), exitCode);
        const QString log = QString::fromUtf8(TestSupport::readFile(ErrorLogPath()));
        QVERIFY2(log.contains(named), qPrintable(log));
        QCOMPARE(QDir(dest).entryList(QDir::Files).size(), windowWrote.size());
    }

    void destinationPanelFollowsThePath()
    {
        frmMain_BackUp w;
        w.chkMedia->setChecked(true);
        w.txtSpareSpace->setText(QStringLiteral("12.7"));
        QCOMPARE(w.txtSpareSpace->text(), QStringLiteral("13"));
        // A trailing "/" stays while typing and goes when the box is left.
        w.txtPathBackUp->setText(Paths::baseFolder() + QLatin1Char('/'));
        QCOMPARE(w.txtPathBackUp->text(), Paths::baseFolder() + QLatin1Char('/'));
        QFocusEvent left(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(w.txtPathBackUp, &left);
        QCOMPARE(w.txtPathBackUp->text(), Paths::baseFolder());
        QCOMPARE(w.lblDriveInfo(4)->text(), LangText(5));
        w.txtPathBackUp->setText(QStringLiteral("relative/path"));
        QCOMPARE(w.lblDriveInfo(4)->text(), LangText(14));
    }

    // Closing the window, Exit or a signal that asks the program to end (a shutdown's SIGTERM)
    // during a run stops the run; the window closes once the run has unwound, and the close
    // saves what a close saves.
    void closeDuringARunWaitsForItsEnd_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("close box") << QStringLiteral("close");
        QTest::newRow("exit command") << QStringLiteral("exit");
        QTest::newRow("SIGTERM") << QStringLiteral("signal");
    }
    void closeDuringARunWaitsForItsEnd()
    {
        QFETCH(QString, how);
        const QString dest = TestSupport::freshFolder(QStringLiteral("dest"));
        frmMain_BackUp w;
        prepare(w, dest, Paths::tempFolder());
        w.show();
        const StopSignals stops([&w](int signal) { w.stopBySignal(StopSignals::name(signal)); });
        bool activeWhenAsked = false;
        bool openAfterAsking = false;
        QTimer::singleShot(0, &w, [&] {
            activeWhenAsked = w.isRunActive();
            if (how == QStringLiteral("signal"))
                ::raise(SIGTERM);
            else
                how == QStringLiteral("exit") ? w.mnuExit_Click() : (void)w.close();
            openAfterAsking = w.isVisible();
        });
        start(w);
        QVERIFY(activeWhenAsked);
        QVERIFY(openAfterAsking);
        QVERIFY(!w.isVisible());
        QVERIFY(!w.isRunActive());
        QCOMPARE(w.runExitCode(), 1); // stopped, not completed
        QCOMPARE(stops.received(), how == QStringLiteral("signal") ? SIGTERM : 0);
        QCOMPARE(SettingsStore::getValue(SettingsKeys::profileScope(QStringLiteral("Standard")),
                                         QStringLiteral("Settings"), QStringLiteral("txtPathBackUp"),
                                         QString()),
                 dest);
    }

    void trayAndBack()
    {
        setTrayAvailableForTests([] { return false; });
        frmMain_BackUp w;
        w.show();
        w.cmdSetTray();
        QVERIFY(w.isMinimized() || !w.isVisible());
        w.mnuShow_Click();
        QTRY_VERIFY(w.isVisible() && !w.isMinimized());
        // Brought back another way (the task bar), Minimize still works, again and again.
        for (int round = 0; round < 2; ++round) {
            w.cmdSetTray();
            QTRY_VERIFY(w.isMinimized());
            w.showNormal();
            QTRY_VERIFY(!w.isMinimized());
            QVERIFY(!IsInTray());
        }
        setTrayAvailableForTests({});
    }
};

QTEST_MAIN(tst_frmMain_BackUp_Run)
#include "tst_frmMain_BackUp_Run.moc"

// The main window's part in a backup run: the run reads its options from the controls and
// shows its progress in them.

#include "frmMain_BackUp.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QProgressBar>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>

#include "CdRecorder.h"
#include "Clock.h"
#include "Events.h"
#include "FileAttributes.h"
#include "Globals.h"
#include "MessageBox.h"
#include "QEV_Disk.h"
#include "QEV_ErrorLog.h"
#include "QEV_File_Dir.h"
#include "QEV_Language.h"
#include "QEV_PlaySound.h"
#include "QEV_modShutDown.h"
#include "Quillaro_BackupRun.h"
#include "Quillaro_FileSelect.h"
#include "Quillaro_Sub.h"
#include "RunHost.h"
#include "RunLock.h"
#include "SettingsKeys.h"

namespace {

bool ticked(const QCheckBox* box) { return chkValue(box) == 1; }

QAction* toolButton(const frmMain_BackUp& w, const char* key)
{
    return w.tbTools->findChild<QAction*>(QString::fromLatin1(key));
}

// The main window as the run's host.
class MainWindowRunHost : public RunHost
{
public:
    MainWindowRunHost(frmMain_BackUp& window, bool saved)
        : w(window)
        , m_news(window.RtbNews1->toPlainText())
        , m_saved(saved)
    {
    }

    // A status longer than the line is read from its start.
    void setStatus(const QString& text) override
    {
        w.txtNews->setText(text);
        w.txtNews->setCursorPosition(0);
    }
    // The news box takes a line per file; laying its text out as often would cost more than
    // the backup, so it shows the text a few times a second and at the end.
    void setNewsText(const QString& text) override
    {
        m_news = text;
        if (Clock::monotonicMs() - m_newsShownAt >= kRefreshMs)
            showNews();
    }
    QString newsText() const override { return m_news; }
    // A counter changes with every file and a line edit lays its text out at each change: the
    // counters are shown with the news, a few times a second and at the end.
    void setCounter(Counter counter, const QString& text) override
    {
        m_counters.insert(counter, text);
        if (Clock::monotonicMs() - m_newsShownAt >= kRefreshMs)
            showNews();
    }
    // A progress bar paints at once at every visible change, and with it whatever else of the
    // window waits to be painted: its value is shown with the news, a few times a second.
    void setProgress(int bar, int value) override
    {
        progressBar(bar)->setVisible(value >= 0 || bar != 3);
        m_progress.insert(bar, qBound(0, value, 100));
        if (Clock::monotonicMs() - m_newsShownAt >= kRefreshMs)
            showNews();
    }
    void playAnimation(const QString& clip) override
    {
        w.Animation1->setVisible(!clip.isEmpty());
        w.Animation1->setToolTip(clip);
    }
    // Asked for per file. What changed (status, news, counters, bars) has marked itself and
    // is painted at the next pump of events, a few times a second; marking the whole window
    // as well would paint every control of it again.
    void repaint() override {}
    void setFtpCaption(const QString& caption) override { w.setFtpCaption(caption); }
    void speak(const QString& text) override
    {
        if (ticked(w.chkSound))
            (void)SpeakText(text);
    }
    void beginRun() override
    {
        w.rememberFocus();
        QApplication::setOverrideCursor(Qt::WaitCursor);
        w.SSTab1->setCurrentIndex(0);
        w.Frame7->setVisible(false);
        lockToolbar(true);
        w.SSTab1->setEnabled(false);
        w.TimerRT->stop();
        w.repaint();
        DoEvents();
        DoEvents();
    }
    // The status line of a run that did not go through names its first failure, which the
    // error log holds with the rest.
    void showOutcome(RunOutcome outcome, const QString& status) override
    {
        const bool failed = outcome != RunOutcome::Completed && outcome != RunOutcome::Cancelled;
        setStatus(failed ? frmMain_BackUp::withFirstFailure(status, w.firstRunError()) : status);
    }
    // The news box names what ran: the profile as shown, which the run saved first.
    void endRun(RunOutcome outcome, const QString& status) override
    {
        showOutcome(outcome, status);
        m_news += QStringLiteral("\n\n") + LangText(m_saved ? 451 : 452) + QStringLiteral(" \"")
                  + w.loadedProfile() + QLatin1Char('"');
        showNews();
        QApplication::restoreOverrideCursor();
        playAnimation({});
        if (!w.optBuMode(2)->isChecked())
            w.Frame7->setVisible(true);
        // A run that went through shows its data all done; one that stopped shows how far it came.
        if (outcome == RunOutcome::Completed || outcome == RunOutcome::CompletedWithProblems) {
            w.ProgressBar1->setValue(100);
            w.ProgressBar2->setValue(100);
        }
        lockToolbar(false);
        w.SSTab1->setEnabled(true);
        w.giveFocusBack();
        // A failed run is no backup: the date of the last one stays.
        if (outcome == RunOutcome::Completed || outcome == RunOutcome::CompletedWithProblems
            || outcome == RunOutcome::Cancelled)
            w.lblLastBackupDate->setText(SettingsKeys::dateText(Clock::today()));
    }
    bool updateMedia() override { return w.Update_Media(); }
    CdRecorder* cdRecorder() override { return &w.cdRecorder(); }
    QString driveTypeText() const override { return w.lblDriveInfo(1)->text(); }
    // The window saved before the run began, where a failure could still keep it from starting.
    void saveSettings() override {}
    void recordStatistics(bool countRun) override
    {
        if (countRun)
            save_statistics();
        load_statistics();
    }
    void playEndSound() override
    {
        if (ticked(w.chkSound) && SoundOn()) {
            QString sound = QStringLiteral("close");
            bool scheme = true;
            PlaySoundOnce(sound, scheme);
        } else {
            QApplication::beep();
        }
    }
    void shutdownAfterRun() override
    {
        ExitWindowsSession(8, 1);
        exitProgram(0);
    }
    void exitProgram(int exitCode) override
    {
        showNews();
        w.endProgram(exitCode);
    }

private:
    QProgressBar* progressBar(int bar) const
    {
        return bar == 1 ? w.ProgressBar1 : bar == 2 ? w.ProgressBar2 : w.ProgressBar3;
    }
    QLineEdit* field(Counter counter) const
    {
        switch (counter) {
        case Counter::TotalFiles:
            return w.txtTotalFiles;
        case Counter::TotalSize:
            return w.txtTotalSize;
        case Counter::CompSize:
            return w.txtCompSize;
        case Counter::BackUpTime:
            return w.txtBackUpTime;
        case Counter::ZipSize:
            return w.txtZipSize;
        case Counter::AnzFiles:
            return w.txtAnzFiles;
        case Counter::ZipArchive:
            return w.txtZipArchive;
        case Counter::RemainSpace:
            break;
        }
        return w.txtRemainSpace;
    }
    void lockToolbar(bool running)
    {
        // While a run is active nothing may change the profile; Exit stops the run and ends the
        // program once it has unwound.
        for (QAction* action : w.tbTools->actions()) {
            const QString key = action->objectName();
            action->setEnabled(!running || key == QStringLiteral("Stop")
                               || key == QStringLiteral("Exit"));
        }
        if (!running)
            toolButton(w, "Stop")->setEnabled(false);
        w.cmbProfiles->setEnabled(!running);
    }

    void showNews()
    {
        m_newsShownAt = Clock::monotonicMs();
        if (w.RtbNews1->toPlainText() != m_news)
            w.RtbNews1->setPlainText(m_news);
        for (auto it = m_counters.cbegin(); it != m_counters.cend(); ++it)
            field(it.key())->setText(it.value());
        m_counters.clear();
        for (auto it = m_progress.cbegin(); it != m_progress.cend(); ++it)
            progressBar(it.key())->setValue(it.value());
        m_progress.clear();
    }

    static constexpr qint64 kRefreshMs = 250;
    frmMain_BackUp& w;
    QString m_news;
    QMap<Counter, QString> m_counters; // changed since last shown
    QMap<int, int> m_progress; // bar -> value, changed since last shown
    qint64 m_newsShownAt = 0;
    bool m_saved = false;
};

// The destination panel shows the folder as typed and CD mode as ticked. It is refreshed before
// each source row of a run, so it reads the destination's own controls, not the whole profile.
MediaOptions mediaOptionsOf(const frmMain_BackUp& w)
{
    RunOptions run;
    run.media = ticked(w.chkMedia);
    run.ftp = ticked(w.chkFTP);
    run.cdRecorder = ticked(w.chkUseCDRecorder);
    run.pathBackUp = w.txtPathBackUp->text();
    run.pathTemp = w.txtPathTemp->text();
    run.spareSpace = w.txtSpareSpace->text();
    return MediaOptionsOf(run, w.cdRecorder());
}

} // namespace

void frmMain_BackUp::cmdBackUpNow()
{
    if (m_runActive)
        return;
    const RunOptions options = runOptions();
    bool saved = false;
    if (!saveBeforeLeaving(&saved))
        return;
    RunLock lock(loadedProfile());
    if (!TakeRunLock(lock, RunLock::kBriefHoldMs)) {
        refuseRunWithoutLock(lock);
        return;
    }
    m_runActive = true;
    m_firstRunError.clear();
    const FileAttributes::RunSnapshot attributes;
    MainWindowRunHost host(*this, saved);
    BackupRun run(options, host);
    const RunOutcome outcome = run.cmdBackUpNow();
    m_runActive = false;
    if (m_runExitCode < 0)
        m_runExitCode = RunExitCode(outcome);
    closeAfterRun();
}

RunOptions frmMain_BackUp::runOptions()
{
    txtPathBackUp_LostFocus(); // the path as it is used: no trailing "/"
    return RunOptionsOf(profileStateOf(*this));
}

// Another run of this profile is active, in this window or in a scheduled run, or its lock
// cannot be taken at all.
void frmMain_BackUp::refuseRunWithoutLock(const RunLock& lock)
{
    const QString text = ReportRunLockRefusal(lock, loadedProfile());
    txtNews->setText(text);
    MsgBox(text, MsgButtons::Ok, MsgIcon::Exclamation, AppName + QStringLiteral(" Info"));
    if (m_runExitCode < 0)
        m_runExitCode = 1;
}

QString frmMain_BackUp::shorten_path(const QString& TmpStr, int NewPathLen)
{
    return ::shorten_path(TmpStr, NewPathLen);
}

void frmMain_BackUp::cmdCancelBackUp_Click() { g_bCancelBackUp = true; }

void frmMain_BackUp::stopBySignal(const QString& signalName)
{
    ReportError(FormularLabel("Form_Unload", "frmMain_BackUp"), ErrNo::InvalidCall,
                signalName
                    + (m_runActive ? QStringLiteral(
                           " received: the run stops as by the Stop command and the program ends")
                                   : QStringLiteral(" received: the program ends")));
    m_endingBySignal = true;
    if (m_runActive)
        deferUntilRunEnds(PendingClose::Close);
    else
        closeAfterWindowsOver();
}

// A window open over this one (the restore's, a box) is closed first, its own way: a restore
// stops and takes away the file it had half written. This one closes once none is left.
void frmMain_BackUp::closeAfterWindowsOver()
{
    QWidget* over = QApplication::activeModalWidget();
    if (!over || over == this) {
        close();
        return;
    }
    if (auto* dialog = qobject_cast<QDialog*>(over))
        dialog->reject();
    else
        over->close();
    QTimer::singleShot(50, this, &frmMain_BackUp::closeAfterWindowsOver);
}

bool frmMain_BackUp::Update_Media()
{
    MediaPanel panel;
    const bool usable = ::Update_Media(mediaOptionsOf(*this), panel);
    for (int i = 0; i < 12; ++i) {
        if (lblDriveInfo(i))
            lblDriveInfo(i)->setText(panel.driveInfo[i]);
    }
    for (int i = 0; i < 14; ++i) {
        if (panel.desc[i] && lblDesc(i))
            lblDesc(i)->setText(*panel.desc[i]);
    }
    if (panel.remainSpace)
        txtRemainSpace->setText(*panel.remainSpace);
    return usable;
}

void frmMain_BackUp::endProgram(int exitCode)
{
    m_runExitCode = exitCode;
    close();
    QCoreApplication::exit(exitCode);
}

void frmMain_BackUp::connectRunEvents() {}

QString frmMain_BackUp::withFirstFailure(const QString& status, const QString& failure)
{
    return failure.isEmpty()
               ? status
               : status + QLatin1Char(' ') + LangText(455) + QLatin1Char(' ') + failure;
}

void frmMain_BackUp::noteRunError(const QString& description)
{
    if (m_runActive && m_firstRunError.isEmpty())
        m_firstRunError = description;
}

void frmMain_BackUp::rememberFocus() { m_focusBeforeLock = focusWidget(); }

// Disabled pages lose the focus: it goes back where it was when that control can take it,
// else to the tabs, so that Ctrl+Tab and the arrow keys work at once.
void frmMain_BackUp::giveFocusBack()
{
    QWidget* before = m_focusBeforeLock.data();
    m_focusBeforeLock.clear();
    if (before && before->isVisible() && before->isEnabled())
        before->setFocus(Qt::OtherFocusReason);
    else
        SSTab1->tabBar()->setFocus(Qt::OtherFocusReason);
}

// Driver of scripts/bench-window.sh: carries out one backup run of the profile "Standard" into
// DEST, either from the shown main window, prepared as start-up does for "/profile:Standard
// /dir:DEST" (without the splash; the run alone is timed), or as "/run /profile:Standard
// /dir:DEST" does (its load of the profile, a few milliseconds, is timed with it). Prints the
// run's milliseconds and its exit code. Usage: bench_window window|unattended DEST
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTextStream>

#include "Globals.h"
#include "MessageBox.h"
#include "Paths.h"
#include "QEV_ErrorLog.h"
#include "QEV_GetSystemInfos.h"
#include "QEV_Language.h"
#include "Quillaro_Main.h"
#include "UnattendedRun.h"
#include "frmMain_BackUp.h"

namespace {

void print(qint64 ms, int exitCode) { QTextStream(stdout) << ms << ' ' << exitCode << '\n'; }

int runUnattended(const QString& dest)
{
    QElapsedTimer timer;
    timer.start();
    const int exitCode = RunUnattended({QStringLiteral("/run"), QStringLiteral("/profile:Standard"),
                                        QStringLiteral("/dir:") + dest});
    print(timer.elapsed(), exitCode);
    return 0;
}

int runFromWindow(const QString& dest)
{
    bShowErrorBox = false;
    AppName = QStringLiteral("Quillaro");
    GetPCInfos();
    MessageBoxSeam::setPresenter(
        [](const MsgRequest& r) { return MessageBoxSeam::safeAnswer(r.buttons); });
    if (!set_language(QStringLiteral("english.lng")))
        return 2;
    Ini_ErrorLog();
    auto* window = new frmMain_BackUp;
    g_frmMain = window;
    window->Form_Load();
    QCoreApplication::processEvents();
    if (!ApplyProfileSwitch(*window, QStringLiteral("Standard")))
        return 2;
    window->txtPathBackUp->setText(dest);
    QCoreApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    window->cmdBackUpNow();
    print(timer.elapsed(), window->runExitCode());
    window->close();
    delete g_frmMain;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString mode = argc == 3 ? QString::fromLocal8Bit(argv[1]) : QString();
    if ((mode != QStringLiteral("window") && mode != QStringLiteral("unattended"))
        || !Paths::prepareFolders())
        return 2;
    const QString dest = QString::fromLocal8Bit(argv[2]);
    return mode == QStringLiteral("window") ? runFromWindow(dest) : runUnattended(dest);
}

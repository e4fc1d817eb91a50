/*
 * Starts a program that runs before or after a backup and waits for it as its WaitMode asks: for
 * its exit, checked by ProcessRunner, or for a number of seconds while window events keep being
 * handled. Both waits poll stopRequested, so a stop from the user ends them early. Only a program
 * waited for to its end can turn a start into a failure after the fact; the reason goes to
 * *failure.
 */
#include "RunProgram.h"

#include "Clock.h"
#include "Events.h"
#include "ProcessRunner.h"
#include "RunState.h"

namespace {

// Only a normal exit with code 0 counts as success. On Stopped, the reason that waitForExit wrote
// is extended, not replaced. A non-zero exit replaces it, e.g. code 2 gives "exit code 2".
bool waitForEnd(qint64 processId, const std::function<bool()>& stopRequested, QString* failure)
{
    int exitCode = 0;
    switch (ProcessRunner::waitForExit(processId, stopRequested, &exitCode, failure)) {
    case ProcessRunner::Ending::Exited:
        break;
    case ProcessRunner::Ending::Stopped:
        // Waited for as part of the run, it ends with the run, and all it started with it.
        ProcessRunner::end(processId);
        *failure += QStringLiteral("; it was ended with all it started");
        return false;
    case ProcessRunner::Ending::Crashed:
    case ProcessRunner::Ending::Unknown:
        return false;
    }
    if (exitCode == 0)
        return true;
    *failure = QStringLiteral("exit code %1").arg(exitCode);
    return false;
}

void waitSeconds(int seconds, const std::function<bool()>& stopRequested)
{
    // The deadline is on the monotonic clock, so changing the wall clock does not stretch the
    // wait. For 5 seconds, end is now + 5000 ms. A zero or negative figure leaves end at or before
    // now, so there is no wait.
    const qint64 end = Clock::monotonicMs() + qint64(seconds) * 1000;
    while (Clock::monotonicMs() < end && !stopRequested())
        DoEventsFor(50);
}

} // namespace

bool RunProgramAndWait(const RunProgram& program, const std::function<bool()>& stopRequested, QString* failure)
{
    const qint64 processId = ProcessRunner::start(program.path.trimmed(), program.arguments, failure);
    // A process id of zero or less means it never started; ProcessRunner::start has already filled
    // in *failure.
    if (processId <= 0)
        return false;
    if (program.wait == WaitMode::WaitForExit)
        return waitForEnd(processId, stopRequested, failure);
    if (program.wait == WaitMode::WaitSeconds)
        waitSeconds(LeadingWholeNumber(program.waitSeconds), stopRequested);
    return true;
}

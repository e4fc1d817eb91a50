/*
 * Turns the stop signals into a call on the event loop. The handler writes the signal's number as
 * one byte into a pipe shared by every object of the class, and a socket notifier on the pipe's
 * read end wakes readPending, which passes on the first signal.
 */
#include "StopSignals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

// The pipe the handler writes to; only its write end is touched in the handler.
int g_pipe[2] = {-1, -1};

extern "C" void noteSignal(int signal)
{
    // The handler can interrupt code that is about to read errno after a failed call, so errno is
    // restored before returning.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    (void)!::write(g_pipe[1], &byte, 1);
    errno = saved;
}

void setHandler(void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // Calls the handler interrupts go on, so that no write of the run fails for it.
    action.sa_flags = SA_RESTART;
    for (const int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
}

} // namespace

StopSignals::StopSignals(std::function<void(int signal)> stop, QObject* parent)
    : QObject(parent)
    , m_stop(std::move(stop))
{
    // The pipe is made once per process and reused by later objects. If pipe2 fails, no notifier
    // or handler is set, and the signals keep their default action. O_NONBLOCK keeps the handler
    // from blocking on a full pipe and ends the read loop once the pipe is empty.
    if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &StopSignals::readPending);
    setHandler(noteSignal);
}

StopSignals::~StopSignals()
{
    // Only an object that installed the handler puts the default actions back.
    if (m_notifier)
        setHandler(SIG_DFL);
}

void StopSignals::readPending()
{
    unsigned char bytes[16];
    ssize_t got = 0;
    // Every queued byte is drained, so the notifier does not fire again for it; bytes after the
    // first are read and dropped.
    while ((got = ::read(g_pipe[0], bytes, sizeof bytes)) > 0) {
        if (m_received != 0)
            continue;
        m_received = bytes[0];
        if (m_stop)
            m_stop(m_received);
    }
}

QString StopSignals::name(int signal)
{
    switch (signal) {
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    case SIGINT:
        return QStringLiteral("SIGINT");
    default:
        return QStringLiteral("signal ") + QString::number(signal);
    }
}

#include "Events.h"

#include <cerrno>
#include <thread>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMetaObject>
#include <QThread>

namespace {

// Well under the tenth of a second within which the window answers, whatever a piece costs.
constexpr qint64 kAnswerMs = 20;

// Set on the thread that runs a call of AnswerWhile.
thread_local bool t_aside = false;

QElapsedTimer& lastServed()
{
    static QElapsedTimer served;
    return served;
}

} // namespace

void DoEvents()
{
    if (!QCoreApplication::instance())
        return;
    QCoreApplication::processEvents();
    if (QThread::currentThread() == QCoreApplication::instance()->thread())
        lastServed().start();
}

void DoEventsFor(int milliseconds)
{
    if (!QCoreApplication::instance())
        return;
    QCoreApplication::processEvents(QEventLoop::AllEvents, milliseconds);
    QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents,
                                        static_cast<int>(qMax<qint64>(1, deadline.remainingTime())));
    }
    lastServed().start();
}

void KeepAnswering()
{
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return;
    if (lastServed().isValid() && lastServed().elapsed() < kAnswerMs)
        return;
    QCoreApplication::processEvents();
    lastServed().start();
}

void AnswerWhile(const std::function<void()>& call)
{
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        call();
        return;
    }
    QEventLoop loop;
    int error = 0;
    std::thread worker([&] {
        t_aside = true;
        call();
        error = errno;
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    // What the call handed over is done before its caller goes on, also when the loop ended
    // early (the program quitting).
    QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
    errno = error;
    lastServed().start();
}

void AnswerWhile(qint64 bytes, const std::function<void()>& call)
{
    constexpr qint64 kLarge = 1 << 20;
    if (bytes >= kLarge)
        AnswerWhile(call);
    else
        call();
}

void OnCallerThread(const std::function<void()>& work)
{
    if (t_aside)
        QMetaObject::invokeMethod(QCoreApplication::instance(), work, Qt::QueuedConnection);
    else
        work();
}

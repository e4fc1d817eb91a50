#include "Events.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>

namespace {

// Well under the tenth of a second within which the window answers, whatever a piece costs.
constexpr qint64 kAnswerMs = 40;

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

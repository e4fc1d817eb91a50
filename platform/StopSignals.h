#pragma once

#include <functional>

#include <QObject>
#include <QString>

class QSocketNotifier;

// The signals that ask the program to end: SIGTERM (a shutdown, a service stop), SIGHUP (the
// terminal went away) and SIGINT (Ctrl+C). While an object of this class lives, they no longer
// end the process at once: the handler only notes the signal, and the event loop then calls
// stop(signal), once, for the first of them. Later ones are noted and passed over.
class StopSignals : public QObject
{
    Q_OBJECT
public:
    explicit StopSignals(std::function<void(int signal)> stop, QObject* parent = nullptr);
    ~StopSignals() override;

    // The first signal seen by the event loop; 0 while none came.
    [[nodiscard]] int received() const { return m_received; }
    // "SIGTERM" and the like.
    [[nodiscard]] static QString name(int signal);

private:
    void readPending();

    std::function<void(int)> m_stop;
    QSocketNotifier* m_notifier = nullptr;
    int m_received = 0;
};

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include <QtTest>

#include "Events.h"

// A call that may wait in the kernel for long runs beside the main thread, which meanwhile goes
// on serving its messages (the window's, the accessibility bus's).
class tst_Events : public QObject
{
    Q_OBJECT

private slots:
    void aLongCallLeavesTheMainThreadServing_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<bool>("aside");
        QTest::newRow("large file") << qint64(64) * 1024 * 1024 << true;
        QTest::newRow("small file") << qint64(4096) << false;
    }

    void aLongCallLeavesTheMainThreadServing()
    {
        QFETCH(qint64, bytes);
        QFETCH(bool, aside);
        std::atomic<bool> served{false};
        // Unserved (the call ran in place), the message dies with this case, not in the next.
        QObject receiver;
        QTimer::singleShot(0, &receiver, [&] { served = true; });
        bool ranOnMain = false;
        bool sawServed = false;
        AnswerWhile(bytes, [&] {
            ranOnMain = QThread::currentThread() == qApp->thread();
            // Beside the main thread, the message posted there is served while this call lasts;
            // in place, waiting for it would never end, so the wait is bounded.
            for (int i = 0; aside && !served && i < 1000; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            sawServed = served;
        });
        QCOMPARE(ranOnMain, !aside);
        QCOMPARE(sawServed, aside);
    }

    void errnoIsAsTheCallLeftIt()
    {
        errno = 0;
        AnswerWhile([] { errno = ENOSPC; });
        QCOMPARE(errno, ENOSPC);
    }

    // The window's progress may be told only on its thread, and before the copy is over.
    void whatTheCallHandsOverRunsOnTheMainThreadBeforeItEnds()
    {
        QList<bool> onMain;
        AnswerWhile(qint64(1) << 30, [&] {
            for (int i = 0; i < 3; ++i)
                OnCallerThread([&] { onMain.append(QThread::currentThread() == qApp->thread()); });
        });
        QCOMPARE(onMain, QList<bool>({true, true, true}));
        OnCallerThread([&] { onMain.clear(); });
        QVERIFY(onMain.isEmpty());
    }

    void anotherThreadRunsTheCallInPlace()
    {
        std::thread::id caller;
        std::thread::id ran;
        std::thread other([&] {
            caller = std::this_thread::get_id();
            AnswerWhile(qint64(1) << 30, [&] { ran = std::this_thread::get_id(); });
        });
        other.join();
        QVERIFY(ran == caller);
    }
};

QTEST_GUILESS_MAIN(tst_Events)
#include "tst_Events.moc"

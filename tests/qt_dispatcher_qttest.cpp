// The dispatcher over the GUI thread's event loop: tasks posted from other threads run on the GUI
// thread in the order posted, send waits for its task, a cancelled timer never runs, and nothing
// runs once it is stopped.
#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QtTest>

#include <thread>
#include <vector>

#include "qt_dispatcher.h"

using qm::shell::QtDispatcher;

class QtDispatcherTest : public QObject {
    Q_OBJECT

private slots:
    void postedTasksRunInOrderOnTheGuiThread() {
        QtDispatcher dispatcher;
        QEventLoop loop;
        std::vector<int> seen;  // GUI thread only
        bool elsewhere = false;
        constexpr int kTasks = 2000;
        std::thread poster([&] {
            for (int i = 0; i < kTasks; ++i)
                dispatcher.post([&, i] {
                    elsewhere = elsewhere || QThread::currentThread() != dispatcher.thread();
                    seen.push_back(i);
                });
            dispatcher.post([&loop] { loop.quit(); });
        });
        loop.exec();
        poster.join();
        QCOMPARE(static_cast<int>(seen.size()), kTasks);
        for (int i = 0; i < kTasks; ++i)
            QCOMPARE(seen[static_cast<std::size_t>(i)], i);
        QVERIFY(!elsewhere);
    }

    void sendWaitsForItsTaskAndTimersFromOtherThreadsRun() {
        QtDispatcher dispatcher;
        QEventLoop loop;
        int value = 0;  // written on the GUI thread, read by the sender after send returned
        bool sent = false;
        bool timerRan = false;
        std::thread sender([&] {
            sent = dispatcher.send([&value] { value = 42; });
            const int seen = value;
            dispatcher.postAfter(std::chrono::milliseconds(1), [&, seen] {
                timerRan = seen == 42;
                loop.quit();
            });
        });
        loop.exec();
        sender.join();
        QVERIFY(sent);
        QVERIFY(timerRan);
    }

    void aCancelledTimerNeverRuns() {
        QtDispatcher dispatcher;
        QEventLoop loop;
        bool ran = false;
        const auto id = dispatcher.postAfter(std::chrono::milliseconds(1), [&ran] { ran = true; });
        dispatcher.cancel(id);
        // Cancelled from another thread too, before the posted start of its timer ran.
        std::thread other([&] {
            const auto later =
                dispatcher.postAfter(std::chrono::milliseconds(1), [&ran] { ran = true; });
            dispatcher.cancel(later);
        });
        other.join();
        dispatcher.postAfter(std::chrono::milliseconds(30), [&loop] { loop.quit(); });
        loop.exec();
        QVERIFY(!ran);
    }

    void nothingRunsOnceStoppedAndSendGivesUp() {
        QtDispatcher dispatcher;
        bool ran = false;
        dispatcher.post([&ran] { ran = true; });
        dispatcher.stop();
        bool sent = true;
        std::thread sender([&] { sent = dispatcher.send([&ran] { ran = true; }); });
        sender.join();
        QCoreApplication::processEvents();
        QVERIFY(!ran);
        QVERIFY(!sent);
    }
};

QTEST_MAIN(QtDispatcherTest)
#include "qt_dispatcher_qttest.moc"

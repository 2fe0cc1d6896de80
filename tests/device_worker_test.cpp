// The per-device worker: jobs run off the calling thread in the order queued, finish steps and
// tickets complete on the UI thread, a newer job of the same key replaces a waiting one, and a
// stop cancels what waits.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "device/model/device_worker.h"
#include "platform/dispatcher.h"
#include "device/transport/usb_transport.h"

namespace {

using namespace qm;

// A job that holds the worker until the test opens the gate.
class Gate {
public:
    int hold() {
        std::unique_lock guard(m_Lock);
        m_Entered = true;
        m_Changed.notify_all();
        m_Changed.wait(guard, [this] { return m_Open; });
        return kResultOk;
    }
    void waitEntered() {
        std::unique_lock guard(m_Lock);
        m_Changed.wait(guard, [this] { return m_Entered; });
    }
    void open() {
        std::lock_guard guard(m_Lock);
        m_Open = true;
        m_Changed.notify_all();
    }

private:
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    bool m_Entered = false;
    bool m_Open = false;
};

class DeviceWorkerTest : public ::testing::Test {
protected:
    int wait(const WorkTicket& ticket) {
        loop.runUntil([&] { return ticket.done(); });
        return ticket.result();
    }

    LoopDispatcher loop;
    DeviceWorker worker{loop, "test", DeviceWorkMode::Thread};
};

TEST_F(DeviceWorkerTest, JobsRunOffTheUiThreadInOrderAndFinishOnIt) {
    const std::thread::id ui = std::this_thread::get_id();
    std::vector<int> ran;  // written by the worker, read after the tickets are done
    std::vector<std::thread::id> exchangeThreads(3);
    std::vector<WorkTicket> tickets;
    for (int i = 0; i < 3; ++i) {
        tickets.push_back(worker.queue(
            "",
            [&, i] {
                exchangeThreads[i] = std::this_thread::get_id();
                ran.push_back(i);
                return i == 1 ? kResultStatusBusy : kResultOk;
            },
            [ui, i](int result) {
                EXPECT_EQ(std::this_thread::get_id(), ui);
                return i == 2 ? kResultNoAnswer : result;  // the finish step has the last word
            }));
    }
    EXPECT_EQ(wait(tickets[0]), kResultOk);
    EXPECT_EQ(wait(tickets[1]), kResultStatusBusy);
    EXPECT_EQ(wait(tickets[2]), kResultNoAnswer);
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
    for (const std::thread::id& id : exchangeThreads)
        EXPECT_NE(id, ui);
}

TEST_F(DeviceWorkerTest, ANewerJobOfTheSameKeyReplacesTheWaitingOne) {
    Gate gate;
    const WorkTicket busy = worker.queue("other", [&] { return gate.hold(); });
    gate.waitEntered();
    int runs = 0;
    const WorkTicket first = worker.queue("settings", [&] {
        ++runs;
        return kResultStatusError;
    });
    const WorkTicket second = worker.queue("settings", [&] {
        ++runs;
        return kResultOk;
    });
    gate.open();
    EXPECT_EQ(wait(busy), kResultOk);
    // Only the newer write went out; whoever waited for the older one hears its result.
    EXPECT_EQ(wait(first), kResultOk);
    EXPECT_EQ(wait(second), kResultOk);
    EXPECT_EQ(runs, 1);
}

TEST_F(DeviceWorkerTest, StopCancelsWhatWaitsAndTheWorkerRunsAgainAfterwards) {
    Gate gate;
    const WorkTicket running = worker.queue("", [&] { return gate.hold(); });
    gate.waitEntered();
    bool ranWaiting = false;
    bool finished = false;
    const WorkTicket waiting = worker.queue(
        "",
        [&] {
            ranWaiting = true;
            return kResultOk;
        },
        [&](int result) {
            finished = true;
            return result;
        });
    worker.cancelWaiting();
    gate.open();
    worker.stop();
    EXPECT_EQ(wait(waiting), kResultNoAnswer);
    EXPECT_FALSE(ranWaiting);
    EXPECT_FALSE(finished);
    EXPECT_EQ(wait(running), kResultOk);

    EXPECT_EQ(wait(worker.queue("", [] { return kResultOk; })), kResultOk);
}

TEST_F(DeviceWorkerTest, NothingOfADestroyedWorkerRunsOnTheUiThread) {
    bool called = false;
    WorkTicket ticket;
    {
        DeviceWorker gone(loop, "gone", DeviceWorkMode::Thread);
        ticket = gone.queue(
            "", [] { return kResultOk; },
            [&](int result) {
                called = true;
                return result;
            });
        ticket.onDone([&](int) { called = true; });
    }
    loop.runDue();
    EXPECT_TRUE(ticket.done());
    EXPECT_EQ(ticket.result(), kResultNoAnswer);
    EXPECT_FALSE(called);
}

}  // namespace

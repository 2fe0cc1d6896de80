/*
 * Checks the loop dispatcher's scheduling and its send call. The fake clock moves only when
 * advanced, so each runDue sees a chosen time. Delayed tasks run by due time and cancelled ones
 * never run. From another thread, send blocks until the loop runs the task, and returns false once
 * the loop has stopped. Called on the loop thread, send runs the task in place.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/dispatcher.h"

namespace {

using namespace std::chrono_literals;

TEST(LoopDispatcher, TimersRunInDueOrderAndCancelledOnesNever) {
    qm::FakeClock clock;
    qm::LoopDispatcher loop(clock);
    std::vector<int> ran;
    loop.postAfter(50ms, [&] { ran.push_back(50); });
    const auto cancelled = loop.postAfter(20ms, [&] { ran.push_back(20); });
    loop.postAfter(10ms, [&] { ran.push_back(10); });
    loop.post([&] { ran.push_back(0); });
    loop.cancel(cancelled);

    // At time zero only the plain post is due, so one task runs and the 10 ms timer waits for the
    // next advance.
    EXPECT_EQ(loop.runDue(), 1);
    clock.advance(10ms);
    loop.runDue();
    clock.advance(100ms);
    loop.runDue();
    EXPECT_EQ(ran, (std::vector<int>{0, 10, 50}));
    // Once the cancelled 20 ms timer is dropped and the others have run, no timer is left, and
    // nextDue reports that as the largest time point.
    EXPECT_EQ(loop.nextDue(), qm::Clock::time_point::max());
}

TEST(LoopDispatcher, SendWaitsForTheLoopThreadAndFailsOnceStopped) {
    qm::LoopDispatcher loop;
    std::atomic<bool> sent{false};
    std::thread::id ranOn;
    std::thread sender([&] {
        // The sender blocks here until run, on the test's thread, executes the task; the stop that
        // follows lets run return so the join completes.
        sent = loop.send([&] { ranOn = std::this_thread::get_id(); });
        loop.stop();
    });
    loop.run();
    sender.join();
    EXPECT_TRUE(sent);
    EXPECT_EQ(ranOn, std::this_thread::get_id());

    // A stopped loop runs nothing more; a send from another thread does not wait for it.
    bool ran = false;
    std::thread late([&] { sent = loop.send([&] { ran = true; }); });
    late.join();
    EXPECT_FALSE(sent);
    EXPECT_FALSE(ran);
}

TEST(LoopDispatcher, SendOnTheLoopThreadRunsInPlace) {
    qm::FakeClock clock;
    qm::LoopDispatcher loop(clock);
    int depth = 0;
    // Waiting for its own thread would never end, so send must have run the task before returning
    // true inside this posted task.
    loop.post([&] { EXPECT_TRUE(loop.send([&] { depth = 1; })); });
    loop.runDue();
    EXPECT_EQ(depth, 1);
}

}  // namespace

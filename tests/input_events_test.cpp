// The input device reader over a pipe that carries input_event records as a device would (no
// input device of the machine is opened): presses and releases reach the sink from the reader
// thread, auto-repeats and other event types do not, and stop() wakes and joins the reader.
#include <gtest/gtest.h>
#include <linux/input.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include "platform/input_events.h"

namespace {

struct Received {
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<qm::InputKeyEvent> events;

    void add(const qm::InputKeyEvent& event) {
        {
            const std::lock_guard guard(lock);
            events.push_back(event);
        }
        arrived.notify_all();
    }
    std::vector<qm::InputKeyEvent> waitFor(std::size_t count) {
        std::unique_lock guard(lock);
        arrived.wait(guard, [&] { return events.size() >= count; });
        return events;
    }
};

void send(int fd, std::initializer_list<input_event> events) {
    const std::vector<input_event> records(events);
    const auto bytes = static_cast<ssize_t>(records.size() * sizeof(input_event));
    ASSERT_EQ(::write(fd, records.data(), static_cast<std::size_t>(bytes)), bytes);
}

input_event ev(unsigned short type, unsigned short code, int value) {
    input_event event{};
    event.type = type;
    event.code = code;
    event.value = value;
    return event;
}

TEST(InputEvents, PressesAndReleasesReachTheSink) {
    Received received;
    qm::InputEvents input([&](const qm::InputKeyEvent& event) { received.add(event); });
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ASSERT_TRUE(input.addDescriptor(ends[0]));
    ASSERT_TRUE(input.start());
    send(ends[1],
         {ev(EV_KEY, KEY_LEFTCTRL, 1), ev(EV_SYN, SYN_REPORT, 0), ev(EV_KEY, KEY_C, 1),
          ev(EV_KEY, KEY_C, 2), ev(EV_KEY, KEY_C, 2), ev(EV_MSC, MSC_SCAN, 6), ev(EV_KEY, KEY_C, 0),
          ev(EV_KEY, KEY_LEFTCTRL, 0), ev(EV_REL, REL_X, 5), ev(EV_KEY, BTN_LEFT, 1)});
    const std::vector<qm::InputKeyEvent> got = received.waitFor(5);
    input.stop();
    ASSERT_EQ(got.size(), 5U);
    const std::pair<unsigned, bool> expected[] = {{KEY_LEFTCTRL, true},
                                                  {KEY_C, true},
                                                  {KEY_C, false},
                                                  {KEY_LEFTCTRL, false},
                                                  {BTN_LEFT, true}};
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].code, expected[i].first) << i;
        EXPECT_EQ(got[i].press, expected[i].second) << i;
    }
    EXPECT_FALSE(input.running());
    EXPECT_EQ(input.openCount(), 0U);  // stop closed the descriptor
    ::close(ends[1]);
}

TEST(InputEvents, StopsWithoutInputAndOpensNothingThatIsNoDevice) {
    qm::InputEvents input([](const qm::InputKeyEvent&) {});
    EXPECT_FALSE(input.start());  // nothing open
    EXPECT_FALSE(input.addDescriptor(-1));

    // A folder with a file named like a device node, which is none.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("qm-input-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "event0") << "not a device";
    EXPECT_EQ(input.openDevices(folder.string(), true), 0);
    EXPECT_EQ(input.openDevices((folder / "missing").string(), true), 0);
    std::filesystem::remove_all(folder);

    // A reader waiting on a quiet descriptor is woken and joined; a second stop is harmless.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ASSERT_TRUE(input.addDescriptor(ends[0]));
    ASSERT_TRUE(input.start());
    EXPECT_TRUE(input.running());
    input.stop();
    input.stop();
    EXPECT_FALSE(input.running());
    ::close(ends[1]);
}

}  // namespace

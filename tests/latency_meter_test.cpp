// The music latency: an onset counts from its sample's entry to the first frame that leaves
// after the renderer took a band update including it.
#include <gtest/gtest.h>

#include "music/latency_meter.h"

namespace {

using namespace std::chrono_literals;
using qm::Clock;
using qm::music::LatencyMeter;

TEST(LatencyMeter, AnOnsetEndsWithTheFirstFrameRenderedFromItsBands) {
    const Clock::time_point t0{};
    LatencyMeter meter;
    meter.onset(t0);
    meter.frameLeaving(0, t0 + 2ms);  // before any band update: not it
    meter.bandsDue(1);
    meter.frameLeaving(0, t0 + 8ms);  // the renderer has not taken update 1 yet
    meter.onset(t0 + 9ms);            // a second burst, in the next update
    meter.frameLeaving(1, t0 + 12ms);
    meter.bandsDue(2);
    meter.frameLeaving(3, t0 + 30ms);
    meter.frameLeaving(4, t0 + 40ms);  // nothing left to complete
    const LatencyMeter::Figures f = meter.figures();
    EXPECT_EQ(f.onsets, 2u);
    EXPECT_EQ(f.measured, 2u);
    ASSERT_TRUE(f.medianMs);
    EXPECT_DOUBLE_EQ(*f.medianMs, (12.0 + 21.0) / 2);
    EXPECT_DOUBLE_EQ(*f.worstMs, 21.0);
}

TEST(LatencyMeter, NoOnsetNoFigures) {
    LatencyMeter meter;
    meter.bandsDue(1);
    meter.frameLeaving(1, Clock::time_point{} + 5ms);
    EXPECT_FALSE(meter.figures().medianMs);
    EXPECT_EQ(meter.figures().onsets, 0u);
}

}  // namespace

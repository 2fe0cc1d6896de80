// The host's mouse blocks against the virtual mice: the settings block written on the cable and
// through the receiver and read back, the recoil block, and the step scale of each sensor.
#include <gtest/gtest.h>

#include <algorithm>

#include "device/transport/usb_transport.h"
#include "mouse/mouse_settings.h"
#include "mouse/recoil_pattern.h"
#include "mouse/step_scale.h"
#include "virtual_fixtures.h"

namespace {

using namespace qm;
using namespace qm::mouse;

// The bus is declared before the transport, so it exists when the transport is built on *bus;
// swapping the two members would hand the transport a null bus.
struct Link {
    Link(std::string_view name, int mode) : bus(qm::testing::virtualBus({name})), transport(*bus) {
        EXPECT_EQ(transport.OpenCommandInterface(emu::VirtualBus::commandPath(name), mode), 0);
    }
    std::unique_ptr<emu::VirtualBus> bus;
    CUsbTransport transport;
};

// The device info block read from the virtual mouse sets the sensor's step scale, the same scale
// the unit tests build by hand.
StepScale readScale(CUsbTransport& transport) {
    std::array<std::uint8_t, report::kDeviceInfoSize> info{};
    EXPECT_EQ(transport.ReadDeviceInfo(info), kResultOk);
    return StepScale(DeviceInfoBlock::decode(info));
}

TEST(MouseVirtual, EachSensorHasItsScale) {
    struct Case {
        const char* mouse;
        std::uint32_t top;
        std::uint32_t typed;
        std::uint16_t step;
    };
    // The virtual "mouse" has the two-slope scale (top 26000, 5400 at step 50) and "mouse-linear"
    // the single-step scale (top 16100, 1675 at step 31).
    const Case cases[] = {{"mouse", 26000, 5400, 50}, {"mouse-linear", 16100, 1675, 31}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mouse);
        Link link(c.mouse, kModeCable);
        const StepScale scale = readScale(link.transport);
        EXPECT_EQ(scale.highestResolution(), c.top);
        EXPECT_EQ(scale.stepOf(c.typed), c.step);
    }
}

// The same block goes over the cable and through the receiver: the active slot is read first, and
// the write is framed by BeginConfig and EndConfig.
TEST(MouseVirtual, TheSettingsBlockGoesOnBothConnectionsAndReadsBack) {
    for (const auto& [name, mode] :
         {std::pair{"mouse", kModeCable}, std::pair{"mouse-receiver", kModeReceiver}}) {
        SCOPED_TRACE(name);
        Link link(name, mode);
        const StepScale scale = readScale(link.transport);
        MouseBlockSource source;
        source.light.SelectItem = 2;
        source.light.Light = 4;
        source.activeStage = 3;
        source.reportRate = 1;
        source.stages.resize(5);
        source.stages[2].enabled = 1;
        source.stages[2].setDpiX(*scale.stepOf(1600));
        source.screenWidth = 1920;
        source.screenHeight = 1080;
        const MouseSettingsBlock block = encodeMouseSettings(source, {});

        std::array<std::uint8_t, 1> slot{};
        ASSERT_EQ(link.transport.ReadParams(kMouseActiveSlotOffset, slot), kResultOk);
        ASSERT_EQ(link.transport.BeginConfig(), kResultOk);
        // mouseSlotOffset turns the slot byte read above into the address of that slot's settings
        // block, and the read-back below uses the same address.
        ASSERT_EQ(link.transport.WriteParams(mouseSlotOffset(slot[0]), block), kResultOk);
        ASSERT_EQ(link.transport.EndConfig(), kResultOk);

        MouseSettingsReadBack back{};
        ASSERT_EQ(link.transport.ReadParams(mouseSlotOffset(slot[0]), back), kResultOk);
        EXPECT_TRUE(std::equal(block.begin(), block.end(), back.begin()));
        const DecodedMouseSettings decoded = decodeMouseSettings(back, {}, {}, 0);
        EXPECT_EQ(decoded.activeStage, 3);
        EXPECT_EQ(decoded.light.SelectItem, 2);
        // On the two-slope scale 1600 is (1600 − 200) / 100 = step 14.
        EXPECT_EQ(decodeMouseBlock(back).stages[2].dpiX, 14);  // 1600 cpi below the knee
    }
}

TEST(MouseVirtual, TheRecoilBlockGoesWholeThroughTheReceiver) {
    Link link("mouse-receiver", kModeReceiver);
    std::array<RecoilPattern, kRecoilPatternCount> patterns{};
    // Only the first entry of pattern 3 is set, which is enough to tell whether the whole block
    // reached the firmware unchanged.
    patterns[3][0] = {true, 4, true, 8, 90};
    const auto block = recoilBlock(patterns);
    ASSERT_TRUE(block);
    ASSERT_EQ(link.transport.BeginConfig(), kResultOk);
    ASSERT_EQ(link.transport.WriteShootData(*block), kResultOk);
    ASSERT_EQ(link.transport.EndConfig(), kResultOk);
    // The firmware's shoot-data area may be larger than the block, so only its front is compared.
    const auto memory = link.bus->firmware("mouse")->area(emu::Area::ShootData);
    ASSERT_GE(memory.size(), block->size());
    EXPECT_TRUE(std::equal(block->begin(), block->end(), memory.begin()));
}

}  // namespace

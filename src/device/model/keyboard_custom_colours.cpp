// The keyboard's custom colours (mode 19): a colour per layout position in custom colour groups
// of the profile, and the keyboard's custom colour page of the selected group.
#include <algorithm>
#include <memory>

#include "device/model/keyboard_device.h"
#include "device/transport/config_session.h"
#include "lighting/light_tables.h"
#include "platform/trace.h"
#include "protocol/custom_colour_page.h"

namespace qm {
namespace {

// RGB comes from the profile colour and the fourth channel is the given alpha: 0xFF for the
// preview, the brightness weight for the page sent to the keyboard.
LedColour ledColourOf(const RgbaColor& colour, std::uint8_t alpha) {
    return {colour.red, colour.green, colour.blue, alpha};
}

}  // namespace

void CTessarinKeyboardDevice::loadCustomGroup() {
    // The group's colours are read for every layout position; the resize then pads or trims to
    // exactly kLayoutPositions, so indexing by position stays in range whatever the profile
    // returned.
    std::vector<RgbaColor> colours = m_Profile.ReadCustomLightColors(
        m_LightInfo.CustomGroup, static_cast<int>(kLayoutPositions));
    colours.resize(kLayoutPositions);
    m_CustomColours = std::move(colours);
    // Without a preview only the held colours change; the preview shows them fully opaque.
    if (light::KeyboardPreview* preview = m_Lighting.preview()) {
        std::array<LedColour, kLayoutPositions> shown{};
        for (std::size_t p = 0; p < kLayoutPositions; ++p)
            shown[p] = ledColourOf(m_CustomColours[p], 0xFF);
        preview->setCustomColours(shown);
    }
}

bool CTessarinKeyboardDevice::storeCustomGroup() {
    // Stops at the first failing step: if the colour write fails, the group number is not written
    // and nothing is saved.
    if (!m_Profile.WriteCustomLightColors(m_CustomColours, m_LightInfo.CustomGroup) ||
        !m_Profile.WriteCustomLightGroup(m_LightInfo.CustomGroup))
        return false;
    return m_Profile.SaveActiveEntry();
}

WorkTicket CTessarinKeyboardDevice::queueCustomColourWrite(bool weighted, bool profileSaved) {
    const int group = m_LightInfo.CustomGroup;
    // Only the groups the page offers: each is a page the keyboard holds, at an offset the
    // report can carry.
    const std::optional<std::uint16_t> offset = customColourPageOffset(group);
    // Refused before the transport is looked at, so an unknown group gives kResultInvalidParam
    // even with no keyboard linked.
    if (group >= kKeyboardCustomGroups || !offset)
        return WorkTicket::completed(kResultInvalidParam);
    // Without a valid layout the LED map holds no LEDs, so there would be nothing to place in the
    // page.
    if (!m_Transport.IsOpen() || !m_Layout.valid())
        return WorkTicket::completed(kResultNoAnswer);
    // The weight is the brightness level the mode shows, whatever the preview drew last.
    const std::uint8_t weight = light::brightnessOf(m_LightInfo.Light);
    std::array<LedColour, kLayoutPositions> positions{};
    for (std::size_t p = 0; p < kLayoutPositions; ++p)
        positions[p] = ledColourOf(m_CustomColours[p], weight);
    // Shared so the worker task keeps the encoded page alive after this call returns.
    auto page = std::make_shared<CustomColourPage>();
    const PositionMap& leds = m_Layout.ledMap();
    // A negative key count is clamped to 0 before it becomes a size, so it cannot wrap into a huge
    // count.
    const std::size_t length = encodeCustomColourPage(
        positions, leds, static_cast<std::size_t>(std::max(m_Layout.deviceKeyCount(), 0)),
        weighted ? CustomColourWeight::ByAlpha : CustomColourWeight::Raw, *page);
    // A newer page of colours replaces one still waiting: each is whole.
    return runOnWorker(
        "custom-colours",
        [this, page, length, group] {
            return configSession(m_Transport, [&] {
                return m_Transport.WriteCustomLighting(group, {page->data(), length});
            });
        },
        [this, group, profileSaved](int result) {
            if (result != kResultOk)
                tracef("%s: custom colour page of group %d failed (%d)", m_DeviceName.c_str(),
                       group, result);
            // A write that went through while the profile did not save reports
            // kResultProfileNotSaved; a failed write keeps its own result.
            return result == kResultOk && !profileSaved ? kResultProfileNotSaved : result;
        });
}

WorkTicket CTessarinKeyboardDevice::SetCustomColours(std::span<const int> positions,
                                                     RgbaColor colour) {
    if (m_LightInfo.SelectItem != kKeyboardCustomMode)
        return WorkTicket::completed(kResultInvalidParam);
    // Positions outside the layout are skipped, and a position listed twice is simply set twice.
    for (const int p : positions) {
        if (p >= 0 && p < static_cast<int>(kLayoutPositions))
            m_CustomColours[static_cast<std::size_t>(p)] = colour;
    }
    // The profile is written first and then read back, so the page sent is built from the colours
    // the profile returns.
    const bool saved = storeCustomGroup();
    loadCustomGroup();
    // Colours set one position at a time go out raw; a fill or a whole write weights them by the
    // brightness alpha.
    return queueCustomColourWrite(false, saved);
}

WorkTicket CTessarinKeyboardDevice::FillCustomColours(RgbaColor colour) {
    if (m_LightInfo.SelectItem != kKeyboardCustomMode)
        return WorkTicket::completed(kResultInvalidParam);
    std::fill(m_CustomColours.begin(), m_CustomColours.end(), colour);
    const bool saved = storeCustomGroup();
    loadCustomGroup();
    return queueCustomColourWrite(true, saved);
}

WorkTicket CTessarinKeyboardDevice::WriteCustomColours() {
    if (m_LightInfo.SelectItem != kKeyboardCustomMode)
        return WorkTicket::completed(kResultInvalidParam);
    // Nothing in the profile changed here, so the write is reported as if the profile were saved.
    return queueCustomColourWrite(true, true);
}

void CTessarinKeyboardDevice::followCustomMode(const LightInfo& before) {
    if (m_LightInfo.SelectItem != kKeyboardCustomMode)
        return;
    // A write is needed only when the mode was just entered, the group changed or the brightness
    // changed, because the brightness is the weight in the page. The returned ticket is dropped.
    if (before.SelectItem == kKeyboardCustomMode && before.CustomGroup == m_LightInfo.CustomGroup &&
        before.Light == m_LightInfo.Light)
        return;
    queueCustomColourWrite(true, true);
}

}  // namespace qm

/*
 * Finds the open keyboard running the music mode, makes it the target of the sound bands while the
 * app is awake, and keeps an audio watchdog running only while such a target exists. update runs
 * on the UI thread and swaps the target under m_TargetLock. audioLevels and audioBands arrive on
 * the watchdog's thread and forward under the same lock. The watchdog's status callback turns
 * companion states into app::MusicSource values for the report.
 */
#include "music_feed.h"

#include "device/model/device_manager.h"
#include "device/model/keyboard_device.h"
#include "lighting/fade_steps.h"
#include "platform/clock.h"
#include "platform/trace.h"

namespace qm::shell {

MusicFeed::MusicFeed(DeviceManager& manager, Dispatcher& dispatcher,
                     music::LevelSourceStarter& starter, Report report)
    : m_Manager(manager),
      m_Dispatcher(dispatcher),
      m_Starter(starter),
      m_Report(std::move(report)) {}

MusicFeed::~MusicFeed() {
    // The watchdog is stopped before the unique_ptr destroys it, the same order update uses.
    if (m_Watchdog)
        m_Watchdog->stop();
}

// Scans in the manager's order and returns the first match, so with two keyboards in music mode
// only the first gets the bands; null when none qualifies.
CTessarinKeyboardDevice* MusicFeed::musicKeyboard() const {
    for (CTessarinUSBDevice* device : m_Manager.Devices(KindGroup::Keyboard)) {
        auto* keyboard = dynamic_cast<CTessarinKeyboardDevice*>(device);
        if (keyboard != nullptr && keyboard->Transport().IsOpen() &&
            keyboard->GetLightInfo().SelectItem == light::kMusicMode)
            return keyboard;
    }
    return nullptr;
}

void MusicFeed::update(bool awake) {
    // Asleep forces a null target, which ends the capture below exactly as losing the keyboard
    // would.
    CTessarinKeyboardDevice* keyboard = awake ? musicKeyboard() : nullptr;
    {
        std::lock_guard lock(m_TargetLock);
        m_Target = keyboard;
    }
    // A watchdog is created only on the change from no target to a target; a switch between two
    // music keyboards just moves the target and keeps the capture running.
    if (keyboard != nullptr && !m_Watchdog) {
        trace("music: a keyboard runs the music mode; the sound capture starts");
        m_Watchdog = std::make_unique<music::AudioWatchdog>(
            systemClock(), m_Starter, *this, &m_Dispatcher,
            [this](const music::CompanionStatus& status) {
                using State = music::CompanionStatus::State;
                // An empty report silently drops every status.
                if (!m_Report)
                    return;
                // Every state other than Running and NoSoundServer is reported as
                // RecordOpenFailed.
                m_Report(status.state == State::Running ? app::MusicSource::Running
                         : status.state == State::NoSoundServer
                             ? app::MusicSource::NoSoundServer
                             : app::MusicSource::RecordOpenFailed);
            });
        m_Watchdog->start();
    } else if (keyboard == nullptr && m_Watchdog) {
        trace("music: no keyboard runs the music mode; the sound capture ends");
        m_Watchdog->stop();
        m_Watchdog.reset();
    }
}

CTessarinKeyboardDevice* MusicFeed::target() const {
    std::lock_guard lock(m_TargetLock);
    return m_Target;
}

void MusicFeed::audioLevels(const music::Bands& bands) {
    std::lock_guard lock(m_TargetLock);
    if (m_Target != nullptr)
        m_Target->OnAudioLevels(bands);
}

void MusicFeed::audioBands(const audio_packets::BandValues& values) {
    std::lock_guard lock(m_TargetLock);
    if (m_Target != nullptr)
        m_Target->OnAudioBands(values);
}

}  // namespace qm::shell

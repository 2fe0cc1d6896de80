// Music lighting in the app: while an attached keyboard runs the music mode and the app is awake,
// the audio companion captures the machine's sound and its bands go to that keyboard; what the
// watchdog learns about the sound source reaches the window, once.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "app/music_status.h"
#include "music/audio_watchdog.h"
#include "music/level_source.h"

namespace qm {
class CTessarinKeyboardDevice;
class DeviceManager;
class Dispatcher;
}  // namespace qm

namespace qm::shell {

class MusicFeed final : public music::MusicListener {
public:
    using Report = std::function<void(app::MusicSource source)>;
    // report runs on the dispatcher's (UI) thread. The manager's devices must outlive the feed.
    MusicFeed(DeviceManager& manager, Dispatcher& dispatcher, music::LevelSourceStarter& starter,
              Report report);
    ~MusicFeed() override;
    MusicFeed(const MusicFeed&) = delete;
    MusicFeed& operator=(const MusicFeed&) = delete;

    // UI thread: looks at the keyboards again and starts or stops the capture.
    void update(bool awake);
    // The keyboard the bands go to; null while the capture is off.
    CTessarinKeyboardDevice* target() const;

    // The watchdog's thread: the bands to the target keyboard.
    void audioLevels(const music::Bands& bands) override;
    void audioBands(const audio_packets::BandValues& values) override;

private:
    CTessarinKeyboardDevice* musicKeyboard() const;

    DeviceManager& m_Manager;
    Dispatcher& m_Dispatcher;
    music::LevelSourceStarter& m_Starter;
    Report m_Report;
    // The watchdog's thread hands the bands to the target under this lock, so that the UI
    // thread's change of target never races a delivery.
    mutable std::mutex m_TargetLock;
    CTessarinKeyboardDevice* m_Target = nullptr;
    std::unique_ptr<music::AudioWatchdog> m_Watchdog;
};

}  // namespace qm::shell

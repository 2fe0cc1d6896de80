// What the app tells the user about the music's sound source, said once: a one-line notice on
// the lighting page while there is no sound server (not a message on every watchdog pass), and
// "Record open failed!" once for each run of failed starts of the capture program. UI thread
// only: the watchdog's results are posted to it.
#pragma once

#include <string>

namespace qm::app {

enum class MusicSource {
    Running,           // the capture program runs and hears the machine's sound
    NoSoundServer,     // it runs, but there is no sound server to capture from
    RecordOpenFailed,  // it could not be started
};

class MusicStatus {
public:
    // The watchdog's latest result. Returns the language key of a message to show now, or
    // empty: a failure already told in this run of failures is not told again.
    std::string report(MusicSource source);
    // The language key of the one-line notice the lighting page shows now; empty for none.
    const std::string& notice() const { return m_Notice; }

private:
    std::string m_Notice;
    bool m_FailureTold = false;
};

inline constexpr const char* kNoSoundServerNotice = "audio_no_sound_server_text";
inline constexpr const char* kRecordOpenFailedMessage = "audio_record_open_failed_text";

}  // namespace qm::app

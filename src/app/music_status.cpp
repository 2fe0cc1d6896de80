/*
 * Tracks what the user has been told about the sound source. report updates the notice and returns
 * a message key only for the first failure of a run; any other result ends the run.
 */
#include "app/music_status.h"

namespace qm::app {

std::string MusicStatus::report(MusicSource source) {
    switch (source) {
        case MusicSource::Running:
            m_Notice.clear();
            m_FailureTold = false;
            return {};
        case MusicSource::NoSoundServer:
            m_Notice = kNoSoundServerNotice;
            m_FailureTold = false;
            return {};
        case MusicSource::RecordOpenFailed:
            if (m_FailureTold)
                return {};
            m_FailureTold = true;
            return kRecordOpenFailedMessage;
    }
    return {};
}

}  // namespace qm::app

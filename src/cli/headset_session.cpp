/*
 * Implements attach by asking the base session for a headset-kind device, passing its name and
 * failure message, and keeping the pointer that headset() returns.
 */
#include "headset_session.h"

namespace qm::cli {

bool HeadsetSession::attach() {
    m_Headset = attachAs<CTessarinHS6533Device>(
        {DEVICE_HEADSET, "headset", true, "the headset could not be read"});
    return m_Headset != nullptr;
}

}  // namespace qm::cli

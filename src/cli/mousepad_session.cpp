/*
 * Attaches the mousepad through attachAs with its kind, name and failure message.
 */
#include "mousepad_session.h"

namespace qm::cli {

bool MousepadSession::attach() {
    m_Pad = attachAs<CTessarinMousePadDevice>(
        {DEVICE_MOUSEPAD, "mousepad", true, "the mousepad does not answer"});
    return m_Pad != nullptr;
}

}  // namespace qm::cli

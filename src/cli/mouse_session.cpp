/*
 * Attaches the mouse through attachAs with its kind, name and failure message.
 */
#include "mouse_session.h"

namespace qm::cli {

bool MouseSession::attach() {
    m_Mouse = attachAs<CTessarinMouseDevice>(
        {DEVICE_MOUSE, "mouse", false, "the mouse's settings could not be read"});
    return m_Mouse != nullptr;
}

}  // namespace qm::cli

/*
 * Every copy of a ticket shares one locked state, so all copies see the same completion. pending()
 * creates that state, and complete() records the result once and runs the callbacks that were
 * waiting. A ticket without state counts as done with result 0.
 */
#include "device/model/work_ticket.h"

namespace qm {

WorkTicket WorkTicket::completed(int result) {
    WorkTicket ticket = pending();
    ticket.complete(result);
    return ticket;
}

WorkTicket WorkTicket::pending() {
    WorkTicket ticket;
    ticket.m_State = std::make_shared<State>();
    return ticket;
}

bool WorkTicket::done() const {
    if (!m_State)
        return true;
    std::lock_guard guard(m_State->lock);
    return m_State->done;
}

int WorkTicket::result() const {
    if (!m_State)
        return 0;
    std::lock_guard guard(m_State->lock);
    return m_State->result;
}

void WorkTicket::onDone(Callback callback) const {
    if (!callback)
        return;
    if (m_State) {
        std::unique_lock guard(m_State->lock);
        if (!m_State->done) {
            m_State->callbacks.push_back(std::move(callback));
            return;
        }
    }
    // Reached with the lock already released, so the callback may call back into this ticket.
    callback(result());
}

void WorkTicket::complete(int result) {
    if (!m_State)
        return;
    std::vector<Callback> callbacks;
    {
        std::lock_guard guard(m_State->lock);
        if (m_State->done)
            return;
        m_State->done = true;
        m_State->result = result;
        callbacks.swap(m_State->callbacks);
    }
    // Swapped out under the lock and run after it, so a callback added meanwhile sees done and
    // runs at once instead.
    for (Callback& callback : callbacks)
        callback(result);
}

void WorkTicket::abandon() {
    if (!m_State)
        return;
    std::lock_guard guard(m_State->lock);
    m_State->done = true;
    m_State->callbacks.clear();
}

}  // namespace qm

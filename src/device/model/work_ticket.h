// The outcome of one piece of device work queued on a device's worker: done or not, and its
// result (the transport's codes: 1 success, 0 no answer or cancelled, negative failures).
// Tickets are completed on the UI thread; callbacks given to onDone run there too.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace qm {

class WorkTicket {
public:
    using Callback = std::function<void(int result)>;

    // A ticket that is already done with result (work refused or with nothing to do).
    static WorkTicket completed(int result);
    // A ticket not done yet; complete() finishes it.
    static WorkTicket pending();
    // An empty ticket is done with result 0: nothing was asked.
    WorkTicket() = default;

    bool done() const;
    // The result once done; 0 before.
    int result() const;
    // Runs callback with the result when the ticket completes, or at once when it is done.
    void onDone(Callback callback) const;
    // Completes the ticket and runs its callbacks; a second completion is ignored.
    void complete(int result);
    // Completes the ticket with 0 without running its callbacks: whoever gave them is gone.
    void abandon();

private:
    struct State {
        mutable std::mutex lock;
        bool done = false;
        int result = 0;
        std::vector<Callback> callbacks;
    };
    std::shared_ptr<State> m_State;
};

}  // namespace qm

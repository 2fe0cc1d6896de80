// A pause that a thread's stop request ends at once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace qm {

// Waits until stop is requested or the time has passed; true when stopped.
inline bool waitForStop(const std::stop_token& stop, std::chrono::milliseconds time) {
    std::mutex lock;
    std::condition_variable_any wake;
    std::unique_lock guard(lock);
    return wake.wait_for(guard, stop, time, [] { return false; }) || stop.stop_requested();
}

}  // namespace qm

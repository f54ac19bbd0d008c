// Waiting in tests for a condition, never for a fixed time: polls `done` until it holds or `timeout` ends.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace orvane::testing {

inline bool waitFor(std::chrono::nanoseconds timeout, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

} // namespace orvane::testing

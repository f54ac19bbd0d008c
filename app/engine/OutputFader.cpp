/*
 * Lets a main-thread caller hand the audio thread a mono, fade or track-suspend change and wait a
 * bounded time for its answer. Settings are stored first, then request_ is raised and done_
 * polled, so the block that sees the request also sees the settings. mutex_ keeps two handshakes
 * from sharing those flags. A false result means late, not cancelled.
 */
#include "app/engine/OutputFader.h"

#include "app/engine/EngineConstants.h"
#include "app/engine/RenderCore.h"

#include <chrono>
#include <thread>

namespace vesk::bramel {

OutputFader::OutputFader(RenderCore& owner)
    : owner_(owner), timeoutMilliseconds_(kHandshakeTimeoutMilliseconds) {}

// Polls `answered` every 10 ms until it holds or the bound passes; true when it held.
template <typename Predicate> bool OutputFader::waitBounded_(Predicate answered) const {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(timeoutMilliseconds_.load(std::memory_order_relaxed));
    while (!answered()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(kHandshakePollMilliseconds));
    }
    return true;
}

bool OutputFader::requestAndWait_() {
    // Both flags are cleared before request_ is raised, so a leftover answer cannot end this wait
    // early.
    immediate_.store(0, std::memory_order_release);
    done_.store(0, std::memory_order_release);
    request_.store(1, std::memory_order_release);
    if (waitBounded_([this] { return done_.load(std::memory_order_acquire) != 0; })) {
        done_.store(0, std::memory_order_release);
        return true;
    }
    // No block took the change (the output is stopped or stalled): the next block applies it at once.
    if (request_.load(std::memory_order_acquire) != 0)
        immediate_.store(1, std::memory_order_release);
    return false;
}

bool OutputFader::SetMono(bool mono) {
    std::lock_guard guard(mutex_);
    mono_.store(mono ? 1 : 0, std::memory_order_release);
    return requestAndWait_();
}

bool OutputFader::PrepareProgramChange(bool muting) {
    std::lock_guard guard(mutex_);
    transitionMuting_.store(muting ? 1 : 0, std::memory_order_release);
    outputOn_.store(muting ? 0 : 1, std::memory_order_release);
    bool answered = requestAndWait_();
    if (muting) {
        owner_.suspendTracksRequest.store(1, std::memory_order_release);
        // The wait stands left of && so that it runs even when the fade timed out; two bounds of
        // 250 ms make about 500 ms at worst.
        answered =
            waitBounded_([this] { return owner_.suspendTracksAck.load(std::memory_order_acquire) == 1; }) &&
            answered;
    }
    return answered;
}

bool OutputFader::FinishProgramChange() {
    std::lock_guard guard(mutex_);
    bool answered = true;
    // transitionMuting_ starts at 1, so a finish without a prepare also waits for suspendTracksAck
    // to be 0.
    if (transitionMuting_.load(std::memory_order_acquire) != 0) {
        owner_.suspendTracksRequest.store(0, std::memory_order_release);
        answered =
            waitBounded_([this] { return owner_.suspendTracksAck.load(std::memory_order_acquire) == 0; });
    }
    outputOn_.store(1, std::memory_order_release);
    return requestAndWait_() && answered;
}

} // namespace vesk::bramel

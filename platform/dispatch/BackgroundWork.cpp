#include "platform/dispatch/BackgroundWork.h"

#include "platform/dispatch/DispatchQueue.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace orvane::platform::dispatch {

namespace {

// The owners alive, for stopAndWaitForAll(). Never destroyed: owners may end during exit.
struct Owners {
    std::mutex mutex;
    std::vector<std::weak_ptr<void>> states;
};

Owners& owners() {
    static auto* all = new Owners();
    return *all;
}

} // namespace

BackgroundWork::BackgroundWork() : state_(std::make_shared<State>()) {
    // Owners that live for the whole run are never destroyed: their work is stopped and waited for at
    // exit, before the objects made until now (the first owner comes with the first screen) are torn down.
    static std::once_flag atExit;
    std::call_once(atExit, [] { std::atexit([] { stopAndWaitForAll(); }); });
    Owners& all = owners();
    std::lock_guard lock(all.mutex);
    std::erase_if(all.states, [](const std::weak_ptr<void>& s) { return s.expired(); });
    all.states.push_back(state_);
}

BackgroundWork::~BackgroundWork() {
    stopAndWait();
}

void BackgroundWork::run(Task task) {
    {
        std::lock_guard lock(state_->mutex);
        ++state_->outstanding;
    }
    DispatchQueue::global().async([state = state_, task = std::move(task)]() mutable {
        task(state->stop);
        // Whatever the task holds goes before its owner hears it is done.
        task = nullptr;
        std::lock_guard lock(state->mutex);
        if (--state->outstanding == 0)
            state->idle.notify_all();
    });
}

void BackgroundWork::stopAndWait() {
    state_->stop = true;
    std::unique_lock lock(state_->mutex);
    state_->idle.wait(lock, [this] { return state_->outstanding == 0; });
}

int BackgroundWork::outstanding() const {
    std::lock_guard lock(state_->mutex);
    return state_->outstanding;
}

void BackgroundWork::stopAndWaitForAll() {
    std::vector<std::shared_ptr<void>> alive;
    {
        Owners& all = owners();
        std::lock_guard lock(all.mutex);
        for (const auto& s : all.states)
            if (auto state = s.lock())
                alive.push_back(std::move(state));
    }
    for (const auto& s : alive) {
        auto* state = static_cast<State*>(s.get());
        state->stop = true;
        std::unique_lock lock(state->mutex);
        state->idle.wait(lock, [state] { return state->outstanding == 0; });
    }
}

} // namespace orvane::platform::dispatch

// Scheduling priority of a render call: raises the calling thread's priority within its own policy for
// the lifetime of the scope and puts the previous priority back afterwards. A thread whose policy has
// no priorities (the normal time-sharing policy), or a system that refuses the change, keeps running
// as it was; nothing is reported. No allocation, no lock.
#pragma once

namespace orvane::platform::audiounit {

class RenderThreadPriority {
public:
    explicit RenderThreadPriority(int priority) noexcept;
    ~RenderThreadPriority();
    RenderThreadPriority(const RenderThreadPriority&) = delete;
    RenderThreadPriority& operator=(const RenderThreadPriority&) = delete;
    bool raised() const { return raised_; }

private:
    int policy_ = 0;
    int previous_ = 0;
    bool raised_ = false;
};

} // namespace orvane::platform::audiounit

// The interface of a thread pool: worker threads that run posted tasks.
#pragma once

namespace vesk::nubix::core {

template <typename Task> class ThreadPoolBase {
public:
    virtual ~ThreadPoolBase() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
    // Returns once every posted task has run.
    virtual void wait() = 0;
    virtual void post(Task task) = 0;
};

} // namespace vesk::nubix::core

// The interface of a task dispatcher: a queue of tasks that worker threads drain.
#pragma once

namespace vesk::nubix::core {

template <typename Task> class TaskDispatcherBase {
public:
    virtual ~TaskDispatcherBase() = default;
    // Runs at most one queued task on the calling thread.
    virtual void runOne() = 0;
    // Runs queued tasks on the calling thread until the queue is empty.
    virtual void runAll() = 0;
    // Runs tasks and sleeps while there are none, until stopped.
    virtual void runLoop() = 0;
    virtual void stop() = 0;
    // Returns once the queue is empty and no task is running.
    virtual void waitIdle() = 0;
    virtual void post(Task task) = 0;
    // Sleeps until a task is queued (or the dispatcher is stopped).
    virtual void waitForTask() = 0;
};

} // namespace vesk::nubix::core

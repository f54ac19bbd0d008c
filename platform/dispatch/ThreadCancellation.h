// JACK's client library ends a client's threads (its process thread, the thread that delivers the
// server's notifications) by cancelling them asynchronously when the client is deactivated or closed, as
// it is when its server goes away. A cancellation that lands while such a thread runs our callback unwinds
// through code that may not throw and ends the process ("terminate called without an active exception",
// seen when a server went away under a loaded machine). So a callback on those threads holds cancellation
// off while it runs:
//
//     const int cancellation = dispatch::holdOffCancellation();
//     ... the callback's work, in a scope of its own ...
//     dispatch::allowCancellation(cancellation);
//
// A cancellation asked for meanwhile is acted on in allowCancellation, as the thread leaves our code; so
// that call must not sit in a destructor, and no object of the callback may still be alive at it. Both
// calls only flip the thread's own state (no system call, no lock): fit for the audio thread.
#pragma once

#include <pthread.h>

namespace orvane::platform::dispatch {

inline int holdOffCancellation() {
    int previous = PTHREAD_CANCEL_ENABLE;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &previous);
    return previous;
}

inline void allowCancellation(int previous) {
    int ignored = 0;
    pthread_setcancelstate(previous, &ignored);
}

} // namespace orvane::platform::dispatch

// Flushes denormal floats to zero (FTZ and DAZ) for the life of the guard on the calling thread, and
// puts the previous mode back afterwards. Put one at the top of every render callback. This is the one
// guard of the tree: the engine, the tone generators, the app's plug-ins and the audio unit all use it.
#pragma once

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace orvane::platform::audio {

class DenormalGuard {
public:
#if defined(__SSE__) || defined(__x86_64__)
    DenormalGuard() noexcept : saved_(_mm_getcsr()) {
        _mm_setcsr(saved_ | kFlushToZero | kDenormalsAreZero);
    }
    ~DenormalGuard() {
        _mm_setcsr(saved_);
    }
#elif defined(__aarch64__)
    DenormalGuard() noexcept {
        asm volatile("mrs %0, fpcr" : "=r"(saved_));
        unsigned long flushed = saved_ | kFlushToZeroBit;
        asm volatile("msr fpcr, %0" : : "r"(flushed));
    }
    ~DenormalGuard() {
        asm volatile("msr fpcr, %0" : : "r"(saved_));
    }
#else
    DenormalGuard() noexcept = default;
#endif
    DenormalGuard(const DenormalGuard&) = delete;
    DenormalGuard& operator=(const DenormalGuard&) = delete;

private:
#if defined(__SSE__) || defined(__x86_64__)
    static constexpr unsigned kFlushToZero = 0x8000;
    static constexpr unsigned kDenormalsAreZero = 0x0040;
    unsigned saved_;
#elif defined(__aarch64__)
    static constexpr unsigned long kFlushToZeroBit = 1ul << 24;
    unsigned long saved_;
#endif
};

} // namespace orvane::platform::audio

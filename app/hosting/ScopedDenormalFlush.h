// Flushes subnormal floats to zero (FTZ and DAZ) on the calling thread while it lives, restoring the
// previous mode afterwards. Every render entry of the app's wrappers starts with one.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace vesk::morv {

class ScopedDenormalFlush {
public:
    ScopedDenormalFlush() {
#if defined(__x86_64__) || defined(__i386__)
        saved_ = _mm_getcsr();
        _mm_setcsr(saved_ | kFlushBits);
#endif
    }
    ~ScopedDenormalFlush() {
#if defined(__x86_64__) || defined(__i386__)
        _mm_setcsr(saved_);
#endif
    }
    ScopedDenormalFlush(const ScopedDenormalFlush&) = delete;
    ScopedDenormalFlush& operator=(const ScopedDenormalFlush&) = delete;

private:
    static constexpr unsigned kFlushBits = 0x8040; // flush-to-zero and denormals-are-zero
    unsigned saved_ = 0;
};

} // namespace vesk::morv

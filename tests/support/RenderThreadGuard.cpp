// Counting side of the render-thread guard: the armed flag, the counters, and the interposed calls.
// Everything here runs inside allocation, lock and file calls of any thread, so it allocates nothing,
// locks nothing and touches only lock-free atomics and a constant-initialised thread-local.
#include "tests/support/RenderThreadGuard.h"

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdlib>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Set where the sanitizer brings its own allocator: malloc and its family are then left alone and
// hooks do the counting.
#define ORVANE_GUARD_SANITIZER_ALLOCATOR 1
#endif
#if defined(__SANITIZE_THREAD__)
#define ORVANE_GUARD_THREAD_SANITIZER 1
#endif

namespace {

// Constant-initialised, so reading it needs no thread-local initialisation call (and no allocation).
thread_local int tArmedDepth = 0;

std::atomic<long> gAllocations{0};
std::atomic<long> gFrees{0};
std::atomic<long> gWaitingLocks{0};
std::atomic<long> gFileAccesses{0};
// Points at string literals only, so a store copies nothing and a reader's pointer stays valid.
std::atomic<const char*> gLast{"none"};
std::atomic<bool> gAbortOnViolation{false};

enum class Kind { kAllocation, kFree, kLock, kFile };

inline bool Armed() {
    return tArmedDepth > 0;
}

// Relaxed order is enough since each counter stands alone; a reader on another thread must
// synchronise with the render thread by other means, such as joining it, to be sure of its counts.
void Record(Kind kind, const char* what) {
    switch (kind) {
    case Kind::kAllocation:
        gAllocations.fetch_add(1, std::memory_order_relaxed);
        break;
    case Kind::kFree:
        gFrees.fetch_add(1, std::memory_order_relaxed);
        break;
    case Kind::kLock:
        gWaitingLocks.fetch_add(1, std::memory_order_relaxed);
        break;
    case Kind::kFile:
        gFileAccesses.fetch_add(1, std::memory_order_relaxed);
        break;
    }
    gLast.store(what, std::memory_order_relaxed);
    // Comes last, so the counter and gLast already name the violation when the process stops.
    if (gAbortOnViolation.load(std::memory_order_relaxed))
        std::abort();
}

// Called before the real call is made, so a call that waits or fails is counted too, and the errno
// it sets is not disturbed.
inline void Check(Kind kind, const char* what) {
    if (Armed())
        Record(kind, what);
}

// The next definition of `name` after this program's own: the sanitizer's interceptor when there is
// one, else the C library's. Resolved once and cached.
template <typename F>
F NextDefinition(std::atomic<void*>& cache, const char* name, const char* version = nullptr) {
    // Threads that meet an empty cache together each do the lookup and store the same address, so
    // no lock is needed.
    void* fn = cache.load(std::memory_order_acquire);
    if (fn == nullptr) {
        fn = version != nullptr ? dlvsym(RTLD_NEXT, name, version) : dlsym(RTLD_NEXT, name);
        // For a C library that lacks the requested version: the unversioned lookup is tried before
        // giving up.
        if (fn == nullptr)
            fn = dlsym(RTLD_NEXT, name);
        if (fn == nullptr)
            std::abort(); // the C library always has these
        cache.store(fn, std::memory_order_release);
    }
    return reinterpret_cast<F>(fn);
}

// The condition-variable calls exist in two versions in the C library; the thread sanitizer's
// interceptors carry no version.
#if defined(ORVANE_GUARD_THREAD_SANITIZER)
constexpr const char* kCondVersion = nullptr;
constexpr const char* kClockWaitVersion = nullptr;
#else
// Named because an unversioned lookup may find the older implementation, which treats
// pthread_cond_t differently from the one programs are built against.
constexpr const char* kCondVersion = "GLIBC_2.3.2";
constexpr const char* kClockWaitVersion = "GLIBC_2.34";
#endif

#if defined(ORVANE_GUARD_SANITIZER_ALLOCATOR)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*,
                                                                            std::size_t),
                                                         void (*freeHook)(const volatile void*));
// Runs inside the sanitizer's allocation, so it may only do what Check does: read a thread-local
// and touch atomics.
void MallocHook(const volatile void*, std::size_t) {
    Check(Kind::kAllocation, "allocation on a render thread");
}
void FreeHook(const volatile void* p) {
    if (p != nullptr)
        Check(Kind::kFree, "free on a render thread");
}
#endif

struct Setup {
    Setup() {
        const char* abortFlag = std::getenv("ORVANE_RENDER_GUARD_ABORT");
        // Looks at the first character alone: "1" and "10" turn the abort on, "0", "true" and an
        // empty value leave it off.
        gAbortOnViolation.store(abortFlag != nullptr && abortFlag[0] == '1');
#if defined(ORVANE_GUARD_SANITIZER_ALLOCATOR)
        __sanitizer_install_malloc_and_free_hooks(MallocHook, FreeHook);
#endif
    }
};
const Setup gSetup;

} // namespace

namespace orvane::testing {

// The depth is thread-local, so a guard must be destroyed on the thread that made it. Two nested
// guards give 2; when the inner one ends the depth is 1 and the thread stays armed.
RenderThreadGuard::RenderThreadGuard() {
    ++tArmedDepth;
}
RenderThreadGuard::~RenderThreadGuard() {
    --tArmedDepth;
}

long RenderThreadViolations::total() const {
    return allocations + frees + waitingLocks + fileAccesses;
}

RenderThreadViolations renderThreadViolations() {
    RenderThreadViolations v;
    v.allocations = gAllocations.load();
    v.frees = gFrees.load();
    v.waitingLocks = gWaitingLocks.load();
    v.fileAccesses = gFileAccesses.load();
    return v;
}

// Leaves armed guards and the abort flag as they are. A violation recorded on another thread
// during the reset may be kept in one place and lost in another.
void resetRenderThreadViolations() {
    gAllocations.store(0);
    gFrees.store(0);
    gWaitingLocks.store(0);
    gFileAccesses.store(0);
    gLast.store("none");
}

const char* lastRenderThreadViolation() {
    return gLast.load();
}

// Builds strings and so allocates: on an armed thread it would add to the counts itself, so call
// it after the guard's scope. Two mallocs and then a mutex lock read as "2 allocations, 0 frees, 1
// waiting locks, 0 file accesses; last: mutex lock on a render thread".
std::string renderThreadViolationSummary() {
    const RenderThreadViolations v = renderThreadViolations();
    return std::to_string(v.allocations) + " allocations, " + std::to_string(v.frees) + " frees, " +
           std::to_string(v.waitingLocks) + " waiting locks, " + std::to_string(v.fileAccesses) +
           " file accesses; last: " + lastRenderThreadViolation();
}

} // namespace orvane::testing

// ---- Interposed calls ------------------------------------------------------------------------------

#define ORVANE_NEXT(type, name, ...)                                                                         \
    static std::atomic<void*> cache{nullptr};                                                                \
    auto next = NextDefinition<type>(cache, name __VA_OPT__(, ) __VA_ARGS__)

extern "C" {

#if !defined(ORVANE_GUARD_SANITIZER_ALLOCATOR)
// The plain build replaces the allocator's entry points with forwarders to the C library's own
// allocator (operator new and delete reach these too).
void* __libc_malloc(std::size_t size);
// Calling these by name avoids dlsym, which may allocate and so re-enter the very function being
// looked up.
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* p);

void* malloc(std::size_t size) noexcept {
    Check(Kind::kAllocation, "malloc on a render thread");
    return __libc_malloc(size);
}
// The product is not formed here; a count and size that overflow are left to the C library to
// refuse.
void* calloc(std::size_t count, std::size_t size) noexcept {
    Check(Kind::kAllocation, "calloc on a render thread");
    return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size) noexcept {
    Check(Kind::kAllocation, "realloc on a render thread");
    return __libc_realloc(p, size);
}
void free(void* p) noexcept {
    // Freeing null releases nothing, so it is passed on without being counted.
    if (p != nullptr)
        Check(Kind::kFree, "free on a render thread");
    __libc_free(p);
}
void* memalign(std::size_t alignment, std::size_t size) noexcept {
    Check(Kind::kAllocation, "memalign on a render thread");
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
    Check(Kind::kAllocation, "aligned_alloc on a render thread");
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept {
    Check(Kind::kAllocation, "posix_memalign on a render thread");
    // A power of two has no bit in common with the number below it: 16 & 15 is 0 and passes, 24 &
    // 23 is 16 and is refused. With 8-byte pointers, 4 is refused as too small.
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* p = __libc_memalign(alignment, size);
    // Failure is returned as a code, and `*out` keeps its old value.
    if (p == nullptr)
        return ENOMEM;
    *out = p;
    return 0;
}
#endif

// Waiting locks (try-locks are not counted: they never wait).
int pthread_mutex_lock(pthread_mutex_t* m) noexcept {
    // Counted even when the mutex is free, since the call could wait; whether it does depends on
    // other threads.
    Check(Kind::kLock, "mutex lock on a render thread");
    // The macro gives each function its own static cache, so `next` is looked up on the first call
    // and read from the cache afterwards. The cache is constant-initialised, so it needs no
    // initialisation guard that could lock.
    ORVANE_NEXT(int (*)(pthread_mutex_t*), "pthread_mutex_lock");
    return next(m);
}
int pthread_rwlock_rdlock(pthread_rwlock_t* l) noexcept {
    Check(Kind::kLock, "read lock on a render thread");
    ORVANE_NEXT(int (*)(pthread_rwlock_t*), "pthread_rwlock_rdlock");
    return next(l);
}
int pthread_rwlock_wrlock(pthread_rwlock_t* l) noexcept {
    Check(Kind::kLock, "write lock on a render thread");
    ORVANE_NEXT(int (*)(pthread_rwlock_t*), "pthread_rwlock_wrlock");
    return next(l);
}
// Not noexcept, unlike the lock calls: the C library declares its cancellation points without it,
// and the definitions here have to agree with its headers.
int pthread_cond_wait(pthread_cond_t* c, pthread_mutex_t* m) {
    Check(Kind::kLock, "condition wait on a render thread");
    ORVANE_NEXT(int (*)(pthread_cond_t*, pthread_mutex_t*), "pthread_cond_wait", kCondVersion);
    return next(c, m);
}
int pthread_cond_timedwait(pthread_cond_t* c, pthread_mutex_t* m, const struct timespec* t) {
    Check(Kind::kLock, "timed condition wait on a render thread");
    ORVANE_NEXT(int (*)(pthread_cond_t*, pthread_mutex_t*, const struct timespec*), "pthread_cond_timedwait",
                kCondVersion);
    return next(c, m, t);
}
int pthread_cond_clockwait(pthread_cond_t* c, pthread_mutex_t* m, clockid_t clock, const struct timespec* t) {
    Check(Kind::kLock, "clock condition wait on a render thread");
    ORVANE_NEXT(int (*)(pthread_cond_t*, pthread_mutex_t*, clockid_t, const struct timespec*),
                "pthread_cond_clockwait", kClockWaitVersion);
    return next(c, m, clock, t);
}

// File access.
static mode_t ModeArgument(int flags, va_list args) {
    // O_TMPFILE is made of several bits, one shared with O_DIRECTORY, so the whole mask is
    // compared: O_DIRECTORY alone does not match.
    const bool needsMode = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
    // Without those flags the caller may have passed no mode, and reading one would be undefined;
    // the mode is then 0 and ignored by the real call.
    return needsMode ? static_cast<mode_t>(va_arg(args, int)) : 0;
}
// A variadic call cannot be forwarded as it is, so the mode is taken out and passed on explicitly.
int open(const char* path, int flags, ...) {
    Check(Kind::kFile, "open on a render thread");
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeArgument(flags, args);
    va_end(args);
    ORVANE_NEXT(int (*)(const char*, int, ...), "open");
    return next(path, flags, mode);
}
int open64(const char* path, int flags, ...) {
    Check(Kind::kFile, "open on a render thread");
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeArgument(flags, args);
    va_end(args);
    ORVANE_NEXT(int (*)(const char*, int, ...), "open64");
    return next(path, flags, mode);
}
int openat(int dir, const char* path, int flags, ...) {
    Check(Kind::kFile, "open on a render thread");
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeArgument(flags, args);
    va_end(args);
    ORVANE_NEXT(int (*)(int, const char*, int, ...), "openat");
    return next(dir, path, flags, mode);
}
// Counted here because the C library's own open inside fopen does not come through the `open`
// above.
FILE* fopen(const char* path, const char* mode) {
    Check(Kind::kFile, "fopen on a render thread");
    ORVANE_NEXT(FILE * (*)(const char*, const char*), "fopen");
    return next(path, mode);
}
FILE* fopen64(const char* path, const char* mode) {
    Check(Kind::kFile, "fopen on a render thread");
    ORVANE_NEXT(FILE * (*)(const char*, const char*), "fopen64");
    return next(path, mode);
}
DIR* opendir(const char* path) {
    Check(Kind::kFile, "opendir on a render thread");
    ORVANE_NEXT(DIR * (*)(const char*), "opendir");
    return next(path);
}
// A path that does not exist counts as well: asking the file system is the violation, whatever the
// answer.
int stat(const char* path, struct stat* out) noexcept {
    Check(Kind::kFile, "stat on a render thread");
    ORVANE_NEXT(int (*)(const char*, struct stat*), "stat");
    return next(path, out);
}
int stat64(const char* path, struct stat64* out) noexcept {
    Check(Kind::kFile, "stat on a render thread");
    ORVANE_NEXT(int (*)(const char*, struct stat64*), "stat64");
    return next(path, out);
}
int lstat(const char* path, struct stat* out) noexcept {
    Check(Kind::kFile, "stat on a render thread");
    ORVANE_NEXT(int (*)(const char*, struct stat*), "lstat");
    return next(path, out);
}
int fstat(int fd, struct stat* out) noexcept {
    Check(Kind::kFile, "stat on a render thread");
    ORVANE_NEXT(int (*)(int, struct stat*), "fstat");
    return next(fd, out);
}
int fstatat(int dir, const char* path, struct stat* out, int flags) noexcept {
    Check(Kind::kFile, "stat on a render thread");
    ORVANE_NEXT(int (*)(int, const char*, struct stat*, int), "fstatat");
    return next(dir, path, out, flags);
}
int statx(int dir, const char* path, int flags, unsigned int mask, struct statx* out) noexcept {
    Check(Kind::kFile, "stat on a render thread");
    ORVANE_NEXT(int (*)(int, const char*, int, unsigned int, struct statx*), "statx");
    return next(dir, path, flags, mask, out);
}
int access(const char* path, int how) noexcept {
    Check(Kind::kFile, "access on a render thread");
    ORVANE_NEXT(int (*)(const char*, int), "access");
    return next(path, how);
}
// Any descriptor counts, a pipe or socket as much as a file, since the descriptor is not examined.
ssize_t read(int fd, void* buffer, std::size_t size) {
    Check(Kind::kFile, "read on a render thread");
    ORVANE_NEXT(ssize_t(*)(int, void*, std::size_t), "read");
    return next(fd, buffer, size);
}
ssize_t pread(int fd, void* buffer, std::size_t size, off_t offset) {
    Check(Kind::kFile, "read on a render thread");
    ORVANE_NEXT(ssize_t(*)(int, void*, std::size_t, off_t), "pread");
    return next(fd, buffer, size, offset);
}
ssize_t pread64(int fd, void* buffer, std::size_t size, off64_t offset) {
    Check(Kind::kFile, "read on a render thread");
    ORVANE_NEXT(ssize_t(*)(int, void*, std::size_t, off64_t), "pread64");
    return next(fd, buffer, size, offset);
}
int close(int fd) {
    Check(Kind::kFile, "close on a render thread");
    ORVANE_NEXT(int (*)(int), "close");
    return next(fd);
}
// Counted per call, even when the bytes are already in the stream's buffer and no system read
// follows.
std::size_t fread(void* buffer, std::size_t size, std::size_t count, FILE* file) {
    Check(Kind::kFile, "fread on a render thread");
    ORVANE_NEXT(std::size_t(*)(void*, std::size_t, std::size_t, FILE*), "fread");
    return next(buffer, size, count, file);
}

} // extern "C"

// Test-only replacements of the global allocation functions and of the pthread lock calls, so that
// a test can prove that a piece of code neither allocates nor locks on its thread.

#include "support/RealtimeCheck.h"

#include <cerrno>
#include <cstdlib>
#include <new>

#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 // Under AddressSanitizer or ThreadSanitizer the runtime supplies malloc and free itself, so the C
 // overrides below are left out and counting falls back to operator new and delete.
 #define PLINKTON_COUNT_C_ALLOCATIONS 0
#else
 #define PLINKTON_COUNT_C_ALLOCATIONS 1
#endif

namespace
{
// Per-thread nesting depth of live checks; nothing is counted while it is zero, so threads without
// a check never count.
thread_local int countingDepth = 0;
// Running per-thread totals that are never reset. Each check answers the difference from the
// totals it saw when it was made, so nested checks each see their own share, and an outer check
// also sees what an inner one counted.
thread_local int64_t allocationCount = 0;
thread_local int64_t lockCount = 0;

inline void noteAllocation() noexcept
{
    if (countingDepth > 0)
        ++allocationCount;
}

inline void noteLock() noexcept
{
    if (countingDepth > 0)
        ++lockCount;
}

// When the C allocation functions count, operator new and delete reach them and count there.
inline void noteNewOrDelete() noexcept
{
    // When the C functions count, every new reaches std::malloc and every delete reaches
    // std::free, both overridden below, so counting here too would count twice: one make_unique
    // would read as 2.
    if constexpr (! PLINKTON_COUNT_C_ALLOCATIONS)
        noteAllocation();
}

// A request for 0 bytes still asks for 1 so that each new answers a distinct non-null pointer;
// failure throws, as the throwing forms of new must.
void* allocate (std::size_t size)
{
    noteNewOrDelete();

    if (void* p = std::malloc (size != 0 ? size : 1))
        return p;

    throw std::bad_alloc();
}

void* allocateNoThrow (std::size_t size) noexcept
{
    noteNewOrDelete();
    return std::malloc (size != 0 ? size : 1);
}

void* allocateAligned (std::size_t size, std::align_val_t alignment) noexcept
{
    noteNewOrDelete();
    const auto align = static_cast<std::size_t> (alignment);
    // aligned_alloc needs a size that is a multiple of the alignment: 20 bytes at alignment 16
    // become 32, and 0 bytes become 16.
    const std::size_t rounded = ((size != 0 ? size : 1) + align - 1) / align * align;
    return std::aligned_alloc (align, rounded);
}

void release (void* p) noexcept
{
    // Deleting a null pointer is not counted, as free(nullptr) is not counted below.
    if (p != nullptr)
        noteNewOrDelete();

    std::free (p);
}
} // namespace

namespace plinkton::test
{
// The start totals are read before the depth is raised, so nothing done while constructing is
// counted.
RealtimeCheck::RealtimeCheck() noexcept
    : allocationsAtStart (allocationCount), locksAtStart (lockCount)
{
    ++countingDepth;
}

// Only the depth drops; the totals keep what was counted so an enclosing check still sees it.
RealtimeCheck::~RealtimeCheck()
{
    --countingDepth;
}

// Reads the calling thread's totals, so the answers mean something only on the thread that made
// the check.
int64_t RealtimeCheck::allocations() const noexcept { return allocationCount - allocationsAtStart; }
int64_t RealtimeCheck::locks() const noexcept { return lockCount - locksAtStart; }

bool RealtimeCheck::countsCAllocations() noexcept
{
    return PLINKTON_COUNT_C_ALLOCATIONS != 0;
}

bool RealtimeCheck::countsLocks() noexcept
{
#if defined(__SANITIZE_THREAD__)
    return false;
#else
    return true;
#endif
}
} // namespace plinkton::test

// ---- allocation functions ----

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return allocateNoThrow (size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return allocateNoThrow (size); }

void* operator new (std::size_t size, std::align_val_t alignment)
{
    if (void* p = allocateAligned (size, alignment))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size, std::align_val_t alignment)
{
    if (void* p = allocateAligned (size, alignment))
        return p;
    throw std::bad_alloc();
}

void* operator new (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept { return allocateAligned (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept { return allocateAligned (size, alignment); }

void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { release (p); }

// ---- C allocation functions ----

#if PLINKTON_COUNT_C_ALLOCATIONS
extern "C"
{
// glibc's own entry points, declared so the overrides can forward to the real allocator without
// calling themselves.
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void __libc_free (void*);
void* __libc_memalign (std::size_t, std::size_t);

void* malloc (std::size_t size) { noteAllocation(); return __libc_malloc (size); }
void* calloc (std::size_t n, std::size_t size) { noteAllocation(); return __libc_calloc (n, size); }
// Counted once, whether it grows, shrinks or frees the block.
void* realloc (void* p, std::size_t size) { noteAllocation(); return __libc_realloc (p, size); }
void* aligned_alloc (std::size_t alignment, std::size_t size) { noteAllocation(); return __libc_memalign (alignment, size); }
void* memalign (std::size_t alignment, std::size_t size) { noteAllocation(); return __libc_memalign (alignment, size); }

// On failure answers ENOMEM and leaves *result untouched; on success stores the pointer and
// answers 0.
int posix_memalign (void** result, std::size_t alignment, std::size_t size)
{
    noteAllocation();
    void* p = __libc_memalign (alignment, size);

    if (p == nullptr)
        return ENOMEM;

    *result = p;
    return 0;
}

void free (void* p)
{
    if (p != nullptr)
        noteAllocation();

    __libc_free (p);
}
}
#endif

// ---- lock and wait calls ----

#if ! defined(__SANITIZE_THREAD__)
namespace
{
template <typename Function>
Function realFunction (const char* name) noexcept
{
    // RTLD_NEXT finds the next definition after this object in load order, the library's own
    // function, so the wrappers below forward instead of calling themselves.
    return reinterpret_cast<Function> (::dlsym (RTLD_NEXT, name));
}

using MutexFn = int (*) (pthread_mutex_t*);
using RwFn = int (*) (pthread_rwlock_t*);
using CondWaitFn = int (*) (pthread_cond_t*, pthread_mutex_t*);
using CondTimedWaitFn = int (*) (pthread_cond_t*, pthread_mutex_t*, const struct timespec*);
using SemFn = int (*) (sem_t*);
using SemTimedFn = int (*) (sem_t*, const struct timespec*);

// Looked up once, before any test runs, so that the lookup's own work is never counted.
struct RealLockFunctions
{
    MutexFn mutexLock = realFunction<MutexFn> ("pthread_mutex_lock");
    MutexFn mutexTryLock = realFunction<MutexFn> ("pthread_mutex_trylock");
    RwFn readLock = realFunction<RwFn> ("pthread_rwlock_rdlock");
    RwFn writeLock = realFunction<RwFn> ("pthread_rwlock_wrlock");
    CondWaitFn condWait = realFunction<CondWaitFn> ("pthread_cond_wait");
    CondTimedWaitFn condTimedWait = realFunction<CondTimedWaitFn> ("pthread_cond_timedwait");
    SemFn semWait = realFunction<SemFn> ("sem_wait");
    SemTimedFn semTimedWait = realFunction<SemTimedFn> ("sem_timedwait");
};

const RealLockFunctions& real() noexcept
{
    static const RealLockFunctions functions;
    return functions;
}

// A namespace-scope initialiser runs during static initialisation, which forces the lookup in
// real() before main and so before any check exists.
[[maybe_unused]] const bool realFunctionsResolved = (real(), true);
} // namespace

extern "C"
{
// Each wrapper counts first and then forwards unchanged; a try-lock counts even when it fails, and
// a condition or semaphore wait counts as one call.
int pthread_mutex_lock (pthread_mutex_t* m) { noteLock(); return real().mutexLock (m); }
int pthread_mutex_trylock (pthread_mutex_t* m) { noteLock(); return real().mutexTryLock (m); }
int pthread_rwlock_rdlock (pthread_rwlock_t* l) { noteLock(); return real().readLock (l); }
int pthread_rwlock_wrlock (pthread_rwlock_t* l) { noteLock(); return real().writeLock (l); }
int pthread_cond_wait (pthread_cond_t* c, pthread_mutex_t* m) { noteLock(); return real().condWait (c, m); }
int pthread_cond_timedwait (pthread_cond_t* c, pthread_mutex_t* m, const struct timespec* t) { noteLock(); return real().condTimedWait (c, m, t); }
int sem_wait (sem_t* s) { noteLock(); return real().semWait (s); }
int sem_timedwait (sem_t* s, const struct timespec* t) { noteLock(); return real().semTimedWait (s, t); }
}
#endif

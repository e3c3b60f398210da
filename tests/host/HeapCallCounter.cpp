/*
 * Replaces the C heap functions with versions that note the call and forward it to glibc, when
 * QUORLEN_HEAP_COUNTING is set. A call is noted only while a HeapCallCounter has switched counting
 * on for the calling thread. The flag, the running total and the kept return addresses are all
 * thread-local, so a counter must be created, read and destroyed on the thread it measures.
 */
#include "tests/host/HeapCallCounter.h"

#include <cerrno>
#include <cstddef>
#include <dlfcn.h>

namespace
{
// Constant-initialised, so reading them never calls the heap (and never recurses into it).
thread_local bool counting = false;
// Never reset; each counter subtracts the total it found at its start.
thread_local long calls = 0;
constexpr int kCallersKept = 8;
thread_local void* callers[kCallersKept] = {};
thread_local int callersKept = 0;

inline void note(void* caller)
{
    if (!counting)
        return;
    ++calls;
    if (callersKept < kCallersKept)
        callers[callersKept++] = caller;
}
} // namespace

#if QUORLEN_HEAP_COUNTING
// glibc's own entry points; every replacement below forwards to them.
extern "C"
{
    void* __libc_malloc(std::size_t);
    void* __libc_calloc(std::size_t, std::size_t);
    void* __libc_realloc(void*, std::size_t);
    void* __libc_memalign(std::size_t, std::size_t);
    void __libc_free(void*);

    void* malloc(std::size_t size)
    {
        // Taken here, not inside note(), so that the address lies in the code that called malloc.
        note(__builtin_return_address(0));
        return __libc_malloc(size);
    }

    void* calloc(std::size_t count, std::size_t size)
    {
        note(__builtin_return_address(0));
        return __libc_calloc(count, size);
    }

    void* realloc(void* p, std::size_t size)
    {
        note(__builtin_return_address(0));
        return __libc_realloc(p, size);
    }

    void free(void* p)
    {
        if (p != nullptr) // free(nullptr) touches no heap
            note(__builtin_return_address(0));
        __libc_free(p);
    }

    int posix_memalign(void** result, std::size_t alignment, std::size_t size)
    {
        note(__builtin_return_address(0));
        // An alignment of 24 passes the first test with 8-byte pointers but fails the second, as
        // 24 & 23 is 16.
        if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0)
            return EINVAL;
        void* p = __libc_memalign(alignment, size);
        if (p == nullptr)
            return ENOMEM;
        *result = p;
        return 0;
    }

    void* aligned_alloc(std::size_t alignment, std::size_t size)
    {
        note(__builtin_return_address(0));
        return __libc_memalign(alignment, size);
    }

    void* memalign(std::size_t alignment, std::size_t size)
    {
        note(__builtin_return_address(0));
        return __libc_memalign(alignment, size);
    }
} // extern "C"
#endif

namespace qn::test
{
HeapCallCounter::HeapCallCounter() : start(calls), wasCounting(counting)
{
    counting = true;
}

HeapCallCounter::~HeapCallCounter()
{
    // Restoring the earlier flag instead of clearing it lets an outer counter go on counting after
    // a nested one ends.
    counting = wasCounting;
}

long HeapCallCounter::count() const
{
    return calls - start;
}

std::vector<std::string> HeapCallCounter::firstCallers()
{
    // Growing this vector calls the heap, so call this with no counter alive, or its own calls are
    // noted too.
    std::vector<std::string> names;
    for (int i = 0; i < callersKept; ++i)
    {
        Dl_info info{};
        names.push_back(dladdr(callers[i], &info) != 0 && info.dli_fname != nullptr ? info.dli_fname : "?");
    }
    return names;
}

bool HeapCallCounter::available()
{
    return QUORLEN_HEAP_COUNTING != 0;
}
} // namespace qn::test

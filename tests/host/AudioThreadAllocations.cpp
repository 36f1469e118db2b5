/*
 * Counts heap allocations and frees made on threads marked by a ScopedAudioThread. The marker sets
 * a thread-local flag that its destructor clears, and noteAllocation and noteFree add to counters
 * shared by every thread only while that flag is set. Under AddressSanitizer or ThreadSanitizer
 * the sanitizer's malloc and free hooks call them; otherwise the program defines malloc, free and
 * their relatives itself, each noting the call and forwarding to glibc's __libc_ entry points.
 */
#include "AudioThreadAllocations.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>

#if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
 // GCC announces these sanitizers with predefined macros; clang reports them through
 // __has_feature.
 #define KX_SANITIZER_OWNS_MALLOC 1
#elif defined (__has_feature)
 #if __has_feature (address_sanitizer) || __has_feature (thread_sanitizer)
  #define KX_SANITIZER_OWNS_MALLOC 1
 #endif
#endif

#if KX_SANITIZER_OWNS_MALLOC
// Declared here: GCC ships no allocator_interface.h, though its sanitizer runtimes
// export the hook as clang's do.
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*mallocHook) (const volatile void*, std::size_t),
                                                          void (*freeHook) (const volatile void*));
#endif

namespace kxhost::test
{

namespace
{
    // Static TLS in the executable: reading it never allocates, so malloc may read it.
    thread_local bool isMarked __attribute__ ((tls_model ("initial-exec"))) = false;

    // Relaxed increments are enough: only the totals are read, never used to order other memory.
    std::atomic<std::int64_t> numAllocations { 0 }, numFrees { 0 };

    void noteAllocation() noexcept
    {
        if (isMarked)
            numAllocations.fetch_add (1, std::memory_order_relaxed);
    }

    void noteFree (const volatile void* pointer) noexcept
    {
        // free(nullptr) does nothing, so it is not counted as a free.
        if (isMarked && pointer != nullptr)
            numFrees.fetch_add (1, std::memory_order_relaxed);
    }

   #if KX_SANITIZER_OWNS_MALLOC
    void onSanitizerMalloc (const volatile void*, std::size_t) { noteAllocation(); }
    void onSanitizerFree (const volatile void* pointer)        { noteFree (pointer); }

    // Installing the hooks in a namespace-scope initializer runs it during static initialisation,
    // before main.
    [[maybe_unused]] const auto hooksInstalled = __sanitizer_install_malloc_and_free_hooks (onSanitizerMalloc, onSanitizerFree);
   #endif
}

AudioThreadAllocations::ScopedAudioThread::ScopedAudioThread() noexcept   { isMarked = true; }
// The flag is cleared, not restored: with nested markers on one thread, counting stops when the
// inner one ends.
AudioThreadAllocations::ScopedAudioThread::~ScopedAudioThread()           { isMarked = false; }

std::int64_t AudioThreadAllocations::getNumAllocations() noexcept   { return numAllocations.load(); }
std::int64_t AudioThreadAllocations::getNumFrees() noexcept         { return numFrees.load(); }

} // namespace kxhost::test

//==============================================================================
#if ! KX_SANITIZER_OWNS_MALLOC

// glibc's allocator under its own names, which replacements of malloc may call.
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void* __libc_valloc (std::size_t);
    void* __libc_pvalloc (std::size_t);
    void __libc_free (void*);
}

// Exported from the program, so that every library, a plug-in loaded later included,
// binds to these. libstdc++'s operator new and delete call malloc and free.
#define KX_REPLACES_LIBC extern "C" __attribute__ ((visibility ("default")))

using kxhost::test::noteAllocation;
using kxhost::test::noteFree;

KX_REPLACES_LIBC void* malloc (std::size_t size) noexcept
{
    noteAllocation();
    return __libc_malloc (size);
}

KX_REPLACES_LIBC void* calloc (std::size_t count, std::size_t size) noexcept
{
    noteAllocation();
    return __libc_calloc (count, size);
}

KX_REPLACES_LIBC void* realloc (void* pointer, std::size_t size) noexcept
{
    // Each call counts once, whether it grows, shrinks or frees.
    noteAllocation();
    return __libc_realloc (pointer, size);
}

KX_REPLACES_LIBC void* reallocarray (void* pointer, std::size_t count, std::size_t size) noexcept
{
    std::size_t total;

    // On a 64-bit build, 2^63 elements of 2 bytes overflow: ENOMEM, nullptr, and nothing counted.
    // Otherwise realloc below does the counting.
    if (__builtin_mul_overflow (count, size, &total))
    {
        errno = ENOMEM;
        return nullptr;
    }

    return realloc (pointer, total);
}

KX_REPLACES_LIBC void* memalign (std::size_t alignment, std::size_t size) noexcept
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

KX_REPLACES_LIBC void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
{
    // Counted once, in memalign.
    return memalign (alignment, size);
}

KX_REPLACES_LIBC int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
{
    // The alignment must be a power of two and a multiple of sizeof (void*): 24 fails the first
    // (24 & 23 is 16), and 4 fails the second on 64-bit. Neither case is counted, and *result is
    // left untouched.
    if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;

    noteAllocation();

    if (auto* pointer = __libc_memalign (alignment, size))
    {
        *result = pointer;
        return 0;
    }

    return ENOMEM;
}

KX_REPLACES_LIBC void* valloc (std::size_t size) noexcept
{
    noteAllocation();
    return __libc_valloc (size);
}

KX_REPLACES_LIBC void* pvalloc (std::size_t size) noexcept
{
    noteAllocation();
    return __libc_pvalloc (size);
}

KX_REPLACES_LIBC void free (void* pointer) noexcept
{
    // The free is noted first, while the pointer is still owned.
    noteFree (pointer);
    __libc_free (pointer);
}

#endif

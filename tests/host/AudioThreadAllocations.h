#pragma once

#include <cstdint>

namespace kxhost::test
{

//==============================================================================
/**
    Counts the heap allocations and frees that threads make while they are marked as a
    host's audio thread, whichever code makes them: the host's, JUCE's, the plug-in's.

    In a plain build the test program supplies malloc and its relatives (forwarding to
    glibc's), so every allocation in the process passes through here, operator new's
    included; a plug-in loaded later binds to them too. Under AddressSanitizer or
    ThreadSanitizer, which own malloc, the sanitizer's allocation hooks count instead.

    Counting costs a thread-local test and, while marked, an atomic increment.
*/
class AudioThreadAllocations
{
public:
    /** Marks the thread that makes it until it is destroyed: its allocations and frees
        are counted meanwhile. Make one on the thread to watch, around the host's call.
    */
    class ScopedAudioThread
    {
    public:
        ScopedAudioThread() noexcept;
        ~ScopedAudioThread();

        ScopedAudioThread (const ScopedAudioThread&) = delete;
        ScopedAudioThread& operator= (const ScopedAudioThread&) = delete;
    };

    /** Allocations (malloc, calloc, realloc, the aligned forms, operator new) and frees
        counted so far, on every marked thread. Any thread.
    */
    static std::int64_t getNumAllocations() noexcept;
    static std::int64_t getNumFrees() noexcept;
};

} // namespace kxhost::test

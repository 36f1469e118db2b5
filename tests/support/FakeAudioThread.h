#pragma once

#include "processor/PluginProcessor.h"

#include <atomic>
#include <thread>

namespace kxtest
{

/** Plays noise into a processor the way a host's audio thread does: every block under
    the processor's callback lock, as JUCE's wrappers call processBlock. Block sizes vary
    (1 to 4096 samples, and empty blocks), and now and then a block has no channels.
*/
class FakeAudioThread
{
public:
    FakeAudioThread (PluginProcessor& processor, juce::int64 seed);
    ~FakeAudioThread();

    int getNumBlocks() const noexcept   { return numBlocks.load(); }

    /** Waits until this many more blocks have been played, or the time is up. */
    void waitForBlocks (int count, int timeoutMs) const;

private:
    void run();

    PluginProcessor& processor;
    juce::Random random;
    std::atomic<bool> stop { false };
    std::atomic<int> numBlocks { 0 };
    std::thread thread;
};

} // namespace kxtest

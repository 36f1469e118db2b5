/*
 * Runs a background thread that keeps calling processBlock on a processor until this object is
 * destroyed. The thread counts blocks in an atomic, which the test thread reads through
 * getNumBlocks and waitForBlocks. Construction starts the thread and destruction sets stop and
 * joins it, so the processor must outlive this object.
 */
#include "FakeAudioThread.h"

#include <iterator>

namespace kxtest
{

FakeAudioThread::FakeAudioThread (PluginProcessor& p, juce::int64 seed)
    : processor (p), random (seed)
{
    thread = std::thread ([this] { run(); });
}

FakeAudioThread::~FakeAudioThread()
{
    stop = true;
    thread.join();
}

void FakeAudioThread::waitForBlocks (int count, int timeoutMs) const
{
    // The target is relative to the current count: with 10 blocks played and count 3, it waits for
    // 13.
    const auto target = getNumBlocks() + count;
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (getNumBlocks() < target && juce::Time::getMillisecondCounter() < deadline)
        std::this_thread::yield();
}

void FakeAudioThread::run()
{
    juce::AudioBuffer<float> buffer (2, 4096);
    juce::MidiBuffer midi;
    const int sizes[] = { 1, 17, 64, 512, 4096, 0, 333, 128 };
    size_t next = 0;

    while (! stop)
    {
        // Sizes cycle through eight entries, including 0. Every 13th block (next 12, 25, ...) has
        // no channels.
        const auto size = sizes[next % std::size (sizes)];
        const auto numChannels = (next % 13 == 12) ? 0 : 2;
        ++next;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < size; ++i)
                buffer.setSample (ch, i, random.nextFloat() - 0.5f);

        // The block refers to the buffer's memory without copying, seeing only numChannels
        // channels and the first size samples.
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), numChannels, size);

        {
            const juce::ScopedLock sl (processor.getCallbackLock());
            processor.processBlock (block, midi);
        }

        // A block is counted only after processBlock returns and the lock is released.
        ++numBlocks;
    }
}

} // namespace kxtest

/*
 * Runs the processor on a high-priority thread paced like an audio device: each pass fills the
 * block from the source, copies it, calls processBlock under the callback lock with an empty MIDI
 * buffer, then counts the block, as changed when it differs from the copy.
 */
#include "BlockFeeder.h"
#include "Passthrough.h"

namespace kxhost
{

BlockFeeder::BlockFeeder (juce::AudioProcessor& p, SignalSource& s, int blockSize)
    : juce::Thread ("kxhost audio"),
      processor (p),
      source (s)
{
    // At least two channels, so a processor with one input and no output still gets a stereo
    // block.
    const auto numChannels = juce::jmax (2, processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
    block.setSize (numChannels, juce::jmax (1, blockSize));
    original.makeCopyOf (block);
    midi.ensureSize (256);
}

BlockFeeder::~BlockFeeder()
{
    stop();
}

void BlockFeeder::start()
{
    startThread (juce::Thread::Priority::high);
}

void BlockFeeder::stop()
{
    stopThread (5000);
}

void BlockFeeder::run()
{
    const auto blockMs = 1000.0 * block.getNumSamples() / source.getSampleRate();
    auto due = juce::Time::getMillisecondCounterHiRes();

    while (! threadShouldExit())
    {
        source.fillNextBlock (block);
        for (int ch = 0; ch < block.getNumChannels(); ++ch)
            original.copyFrom (ch, 0, block, ch, 0, block.getNumSamples());

        midi.clear();

        {
            const juce::ScopedLock sl (processor.getCallbackLock());
            processor.processBlock (block, midi);
        }

        ++numBlocks;

        if (! isBitIdentical (block, original))
            ++numChangedBlocks;

        // Deadlines step one block at a time from the start, so rounding in wait never
        // accumulates; 512 samples at 48000 Hz give about 10.67 ms a step.
        due += blockMs;
        const auto now = juce::Time::getMillisecondCounterHiRes();

        if (now - due > 1000.0)   // fell far behind (a debugger, a loaded machine): catch up
            due = now;
        else if (due > now)
            wait (juce::jmax (1, (int) (due - now)));
    }
}

} // namespace kxhost

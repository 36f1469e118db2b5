/*
 * Two sources of stereo test audio for the host. TestSignal synthesises tones plus pink noise,
 * with phases carried across blocks. AudioFileSignal reads a whole file into a two-channel buffer
 * once, then loops it, keeping its read position between blocks.
 */
#include "SignalSources.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <limits>

namespace kxhost
{

//==============================================================================
TestSignal::TestSignal (double rate)  : sampleRate (rate) {}

void TestSignal::fillNextBlock (juce::AudioBuffer<float>& buffer)
{
    // This is the phase advance per sample: at 48000 Hz, 2π·440/48000 is about 0.0576 radians.
    const auto stepLow  = juce::MathConstants<double>::twoPi * 440.0 / sampleRate;
    const auto stepHigh = juce::MathConstants<double>::twoPi * 5000.0 / sampleRate;

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const auto tones = (float) (0.25 * std::sin (phaseLow) + 0.125 * std::sin (phaseHigh));
        // fmod keeps each phase within one turn, so it never grows large enough to lose precision
        // over a long run.
        phaseLow  = std::fmod (phaseLow + stepLow, juce::MathConstants<double>::twoPi);
        phaseHigh = std::fmod (phaseHigh + stepHigh, juce::MathConstants<double>::twoPi);

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            // Channels share a filter by parity, so channels 0 and 2 advance the same filter
            // state. Because random is seeded, each run gives the same noise.
            const auto noise = 0.11f * pink[ch % 2].process (random.nextFloat() * 2.0f - 1.0f);
            buffer.setSample (ch, i, tones + 0.1f * noise);
        }
    }
}

//==============================================================================
std::unique_ptr<AudioFileSignal> AudioFileSignal::open (const juce::File& file, juce::String& error)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
    {
        error = "cannot read audio from " + file.getFullPathName();
        return {};
    }

    if (reader->lengthInSamples <= 0 || reader->numChannels == 0 || reader->sampleRate <= 0.0)
    {
        error = "no audio in " + file.getFullPathName();
        return {};
    }

    // AudioBuffer sizes are int, so a longer file could not be held.
    if (reader->lengthInSamples > std::numeric_limits<int>::max())
    {
        error = "too long to hold in memory: " + file.getFullPathName();
        return {};
    }

    // A mono file lands on both channels.
    juce::AudioBuffer<float> samples (2, (int) reader->lengthInSamples);

    if (! reader->read (&samples, 0, samples.getNumSamples(), 0, true, true))
    {
        error = "cannot read audio from " + file.getFullPathName();
        return {};
    }

    return std::unique_ptr<AudioFileSignal> (new AudioFileSignal (std::move (samples), reader->sampleRate));
}

AudioFileSignal::AudioFileSignal (juce::AudioBuffer<float>&& s, double rate)
    : samples (std::move (s)),
      sampleRate (rate)
{
}

void AudioFileSignal::fillNextBlock (juce::AudioBuffer<float>& buffer)
{
    for (int done = 0; done < buffer.getNumSamples();)
    {
        // Each chunk runs to the end of the block or the end of the file, whichever comes first.
        // With 1000 samples, position 900 and a 256-sample block, 100 samples are copied, position
        // wraps to 0, then 156 more are copied.
        const auto chunk = juce::jmin (buffer.getNumSamples() - done, samples.getNumSamples() - position);

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.copyFrom (ch, done, samples, juce::jmin (ch, 1), position, chunk);

        done += chunk;
        // open rejects empty files, so each chunk is at least one sample and the loop always
        // progresses.
        position = (position + chunk) % samples.getNumSamples();
    }
}

} // namespace kxhost

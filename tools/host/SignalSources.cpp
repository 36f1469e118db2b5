#include "SignalSources.h"

namespace kxhost
{

//==============================================================================
TestSignal::TestSignal (double rate)  : sampleRate (rate) {}

void TestSignal::fillNextBlock (juce::AudioBuffer<float>& buffer)
{
    const auto stepLow  = juce::MathConstants<double>::twoPi * 440.0 / sampleRate;
    const auto stepHigh = juce::MathConstants<double>::twoPi * 5000.0 / sampleRate;

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const auto tones = (float) (0.25 * std::sin (phaseLow) + 0.125 * std::sin (phaseHigh));
        phaseLow  = std::fmod (phaseLow + stepLow, juce::MathConstants<double>::twoPi);
        phaseHigh = std::fmod (phaseHigh + stepHigh, juce::MathConstants<double>::twoPi);

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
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

    return std::unique_ptr<AudioFileSignal> (new AudioFileSignal (std::move (reader)));
}

AudioFileSignal::AudioFileSignal (std::unique_ptr<juce::AudioFormatReader> r)  : reader (std::move (r)) {}

double AudioFileSignal::getSampleRate() const
{
    return reader->sampleRate;
}

void AudioFileSignal::fillNextBlock (juce::AudioBuffer<float>& buffer)
{
    int done = 0;

    while (done < buffer.getNumSamples())
    {
        const auto chunk = (int) juce::jmin ((juce::int64) (buffer.getNumSamples() - done),
                                             reader->lengthInSamples - position);

        // A mono file lands on both channels of a stereo buffer.
        reader->read (&buffer, done, chunk, position, true, true);

        done += chunk;
        position += chunk;

        if (position >= reader->lengthInSamples)
            position = 0;
    }
}

} // namespace kxhost

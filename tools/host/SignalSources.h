#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <common/PinkNoiseFilter.h>

#include <memory>

namespace kxhost
{

//==============================================================================
/** Where the host's audio comes from: it fills stereo blocks, one after the other. */
class SignalSource
{
public:
    virtual ~SignalSource() = default;

    /** The rate the samples are meant to be played at. */
    virtual double getSampleRate() const = 0;

    /** Feeder thread. Fills every channel and sample of the buffer with the next block. */
    virtual void fillNextBlock (juce::AudioBuffer<float>&) = 0;
};

//==============================================================================
/** Pink noise (independent on each channel) plus sines at 440 Hz and 5 kHz (the same on
    each channel), at a moderate level: something for every display to show.
*/
class TestSignal  : public SignalSource
{
public:
    explicit TestSignal (double sampleRate = 48000.0);

    double getSampleRate() const override   { return sampleRate; }
    void fillNextBlock (juce::AudioBuffer<float>&) override;

private:
    double sampleRate;
    double phaseLow = 0.0, phaseHigh = 0.0;
    juce::Random random { 1234 };
    kxtools::PinkNoiseFilter pink[2];

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TestSignal)
};

//==============================================================================
/** Plays an audio file (WAV or AIFF) in a loop: mono files on both channels, files with
    more channels by their first two, and the second on any further channel of the block.
    The whole file is read into memory when it is opened, so the feeder thread never
    touches the disk.
*/
class AudioFileSignal  : public SignalSource
{
public:
    /** Message thread. Returns null and sets error when the file cannot be read. */
    static std::unique_ptr<AudioFileSignal> open (const juce::File&, juce::String& error);

    double getSampleRate() const override   { return sampleRate; }
    void fillNextBlock (juce::AudioBuffer<float>&) override;

private:
    AudioFileSignal (juce::AudioBuffer<float>&& samples, double sampleRate);

    juce::AudioBuffer<float> samples;   // two channels
    double sampleRate;
    int position = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioFileSignal)
};

} // namespace kxhost

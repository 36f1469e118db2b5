/*
 * Gives a spectrum analyser a juce::AudioProcessor that reports a fixed sample rate and otherwise
 * does nothing: it processes no audio, takes and makes no MIDI, has no editor, has one program
 * with an empty name, and saves and restores nothing. The rate is set once in the constructor and
 * nothing else changes it.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace kxtest
{

/** A processor that only reports a sample rate: all a spectrum analyser reads from the
    processor it taps. Used by tests, benchmarks and the gallery.
*/
class RateOnlyProcessor  : public juce::AudioProcessor
{
public:
    // A block size of 512 is reported along with the rate. prepareToPlay ignores its arguments, so
    // a host calling it leaves the reported rate as constructed.
    explicit RateOnlyProcessor (double rate)    { setRateAndBufferSizeDetails (rate, 512); }

    const juce::String getName() const override                 { return "RateOnly"; }
    void prepareToPlay (double, int) override                   {}
    void releaseResources() override                            {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override                { return 0.0; }
    bool acceptsMidi() const override                           { return false; }
    bool producesMidi() const override                          { return false; }
    juce::AudioProcessorEditor* createEditor() override         { return nullptr; }
    bool hasEditor() const override                             { return false; }
    int getNumPrograms() override                               { return 1; }
    int getCurrentProgram() override                            { return 0; }
    void setCurrentProgram (int) override                       {}
    const juce::String getProgramName (int) override            { return {}; }
    void changeProgramName (int, const juce::String&) override  {}
    void getStateInformation (juce::MemoryBlock&) override      {}
    void setStateInformation (const void*, int) override        {}
};

} // namespace kxtest

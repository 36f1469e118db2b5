#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace kxhost
{

//==============================================================================
/**
    A stereo processor that passes audio through untouched, with an editor that only
    fills its bounds with black: what the host runs instead of a plug-in to measure its
    own cost, the same window and audio thread with nothing loaded in them. Built as a
    plug-in too (bench's BlankEditor), it shows what any JUCE editor's window costs.
*/
class EmptyProcessor  : public juce::AudioProcessor
{
public:
    EmptyProcessor();

    const juce::String getName() const override                 { return "No plug-in"; }
    void prepareToPlay (double, int) override                   {}
    void releaseResources() override                            {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override                { return 0.0; }
    bool acceptsMidi() const override                           { return false; }
    bool producesMidi() const override                          { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override                             { return true; }
    int getNumPrograms() override                               { return 1; }
    int getCurrentProgram() override                            { return 0; }
    void setCurrentProgram (int) override                       {}
    const juce::String getProgramName (int) override            { return {}; }
    void changeProgramName (int, const juce::String&) override  {}
    void getStateInformation (juce::MemoryBlock&) override      {}
    void setStateInformation (const void*, int) override        {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EmptyProcessor)
};

} // namespace kxhost

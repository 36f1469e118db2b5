/*
 * A minimal product on kx::PluginProcessor for testing the library's base. The constructor gives
 * the base a stereo layout, the parameter layout and two state identifiers. The getters read the
 * parameters' raw values, and the setters convert plain values to normalised ones before notifying
 * the host. Both go through the parameters member, which comes from the base.
 */
#pragma once

#include <kx/application/PluginProcessor.h>

namespace kxtest
{

/** The smallest product on the library's processor base: two parameters ("gain", a
    float 0 to 1, default 0.5, and "mode", an int 0 to 4, default 1), parameter state
    "KX_TEST_STATE", extra state "EXTRA"; no audio work, no editor.
*/
class LibraryProcessor  : public kx::PluginProcessor
{
public:
    // The two strings name the parameter state and the extra state, in that order.
    LibraryProcessor()
        : kx::PluginProcessor (BusesProperties().withInput  ("Input",  juce::AudioChannelSet::stereo(), true)
                                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true),
                               makeLayout(), "KX_TEST_STATE", "EXTRA")
    {
    }

    using juce::AudioProcessor::processBlock;

    // The audio callbacks do nothing, so only the base class's state handling is exercised.
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    juce::AudioProcessorEditor* createEditor() override   { return nullptr; }

    // The raw value is the plain value, such as 0.5 for the default gain, not the normalised one.
    float getGain() const   { return parameters.getRawParameterValue ("gain")->load(); }
    // The mode is held as a float, so it is rounded: 2.9999 gives 3.
    int getMode() const     { return juce::roundToInt (parameters.getRawParameterValue ("mode")->load()); }

    void setGain (float gain)
    {
        auto* parameter = parameters.getParameter ("gain");
        // Gain's range is 0 to 1, so a gain of 0.25 is sent as 0.25.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (gain));
    }

    void setMode (int mode)
    {
        auto* parameter = parameters.getParameter ("mode");
        // Mode's range is 0 to 4, so mode 2 is sent as 0.5.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) mode));
    }

private:
    static juce::AudioProcessorValueTreeState::ParameterLayout makeLayout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "gain", 1 }, "Gain",
                                                                 juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f));
        // Both parameter IDs carry version 1.
        layout.add (std::make_unique<juce::AudioParameterInt> (juce::ParameterID { "mode", 1 }, "Mode", 0, 4, 1));
        return layout;
    }
};

} // namespace kxtest

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <kx/analysis/LevelMeter.h>

#include "CorrelationMeter.h"

class PluginProcessor;

//==============================================================================
/**
    The "Meters" page of the editor's tab column: two meter pairs side by side, each a
    held-peak meter under an RMS level meter with a channel letter above, and a dB scale
    between them. With more than one input channel it also shows a box choosing the
    processor's channel layout at the top and the correlation meter at the bottom.

    It registers its four meters and its correlation meter as the processor's taps when
    it is built and removes them when it is destroyed. Choosing a layout writes it into
    the processor, whose editors then show it on this page too (showChannelLayout()), and
    posts the channel-layout id on the message bus.

    Message thread only.
*/
class MetersComponent  : public juce::Component,
                         private juce::ComboBox::Listener
{
public:
    //==============================================================================
    explicit MetersComponent (PluginProcessor&);

    /** Removes the page's taps from the processor before its meters are destroyed. */
    ~MetersComponent() override;

    /** Shows a channel layout in the box, the letters and the meters' modes and colours,
        without writing anything; a layout outside mono..side leaves the box without a
        selection and changes nothing else. The page shows its processor's layout when
        it is built; the editor calls this for every later change.
    */
    void showChannelLayout (int layout);

    //==============================================================================
    juce::ComboBox& getChannelLayoutBox() noexcept          { return channelLayoutBox; }
    juce::Label& getLabel (int pair) noexcept               { return pair == 0 ? labelA : labelB; }
    kx::LevelMeter& getPeakMeter (int pair) noexcept        { return pair == 0 ? peakMeterA : peakMeterB; }
    kx::LevelMeter& getLevelMeter (int pair) noexcept       { return pair == 0 ? levelMeterA : levelMeterB; }
    CorrelationMeter& getCorrelationMeter() noexcept        { return correlationMeter; }
    juce::Label& getMinusOneLabel() noexcept                { return minusOneLabel; }
    juce::Label& getPlusOneLabel() noexcept                 { return plusOneLabel; }

    /** The y of a level on the scale beside the meters, in this component. */
    float getScaleY (float levelDb) const;

    //==============================================================================
    /** @internal */
    void paint (juce::Graphics&) override;
    /** @internal */
    void resized() override;

private:
    //==============================================================================
    void comboBoxChanged (juce::ComboBox*) override;
    bool hasMultipleInputs() const;
    void setUpPair (juce::Label&, kx::LevelMeter& peakMeter, kx::LevelMeter& levelMeter);

    //==============================================================================
    PluginProcessor& processor;
    juce::ComboBox channelLayoutBox;
    juce::Label labelA;
    kx::LevelMeter peakMeterA;
    kx::LevelMeter levelMeterA;
    juce::Label labelB;
    kx::LevelMeter peakMeterB;
    kx::LevelMeter levelMeterB;
    const juce::NormalisableRange<float> meterRange { -60.0f, 6.0f };
    const float meterCurveExponent = 1.25f;
    juce::Label minusOneLabel;
    CorrelationMeter correlationMeter;
    juce::Label plusOneLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MetersComponent)
};

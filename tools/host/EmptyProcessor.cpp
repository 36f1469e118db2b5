/*
 * Supplies the do-nothing processor's editor. It is an editor that paints solid black, opens at
 * 720 x 360 and lets a host resize it freely, and createEditor makes a new one on each call.
 */
#include "EmptyProcessor.h"

namespace kxhost
{

namespace
{
    /** Black, any size a host asks for, and nothing else. */
    class EmptyEditor  : public juce::AudioProcessorEditor
    {
    public:
        explicit EmptyEditor (juce::AudioProcessor& p)
            : juce::AudioProcessorEditor (p)
        {
            setOpaque (true);
            setResizable (true, false);
            // Wide enough that sizes up to 16000 x 9000 are accepted as asked.
            setResizeLimits (1, 1, 16000, 9000);
            setSize (720, 360);
        }

        void paint (juce::Graphics& g) override   { g.fillAll (juce::Colours::black); }
    };
}

EmptyProcessor::EmptyProcessor()
    : juce::AudioProcessor (BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo())
                                             .withOutput ("Output", juce::AudioChannelSet::stereo()))
{
}

juce::AudioProcessorEditor* EmptyProcessor::createEditor()
{
    return new EmptyEditor (*this);
}

} // namespace kxhost

// A plug-in whose editor fills itself with one colour and never repaints: what the window of
// any JUCE editor costs in a host, with nothing of KX Analyser's in it. bench/editor-cpu
// measures it beside KX Analyser with --blank-editor, and kxhost opens it like any plug-in:
//
//   kxhost editor build/bench/BlankEditor_artefacts/<config>/VST3/BlankEditor.vst3 --size 16000x9000 --report-stalls
//
// Its sizes are KX Analyser's, so the two can be compared at the largest.

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{

class BlankEditor final : public juce::AudioProcessorEditor
{
public:
    explicit BlankEditor (juce::AudioProcessor& owner)
        : juce::AudioProcessorEditor (owner)
    {
        setOpaque (true);
        setResizable (true, false);
        setResizeLimits (300, 150, 16000, 9000);
        setSize (720, 360);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colours::darkgrey);
    }
};

class BlankProcessor final : public juce::AudioProcessor
{
public:
    BlankProcessor()
        : juce::AudioProcessor (BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo())
                                                 .withOutput ("Output", juce::AudioChannelSet::stereo()))
    {
    }

    using juce::AudioProcessor::processBlock;

    const juce::String getName() const override                  { return "BlankEditor"; }
    void prepareToPlay (double, int) override                     {}
    void releaseResources() override                              {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}   // in place: the input passes through
    double getTailLengthSeconds() const override                  { return 0.0; }
    bool acceptsMidi() const override                             { return false; }
    bool producesMidi() const override                            { return false; }
    juce::AudioProcessorEditor* createEditor() override           { return new BlankEditor (*this); }
    bool hasEditor() const override                               { return true; }
    int getNumPrograms() override                                 { return 1; }
    int getCurrentProgram() override                              { return 0; }
    void setCurrentProgram (int) override                         {}
    const juce::String getProgramName (int) override              { return {}; }
    void changeProgramName (int, const juce::String&) override    {}
    void getStateInformation (juce::MemoryBlock&) override        {}
    void setStateInformation (const void*, int) override          {}
};

} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new BlankProcessor();
}

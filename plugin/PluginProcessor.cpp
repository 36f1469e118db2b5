/*
 * Runs the plug-in, which passes audio through untouched and keeps the settings in atomics that
 * SavedState writes and reads. An editor registers its displays as taps, then calls openTaps().
 * processBlock feeds blocks only while that flag is raised. Sample-rate changes and tap removal
 * take the callback lock, so they never overlap a block being processed. When an input is single
 * or disabled, the channel layout is forced to mono.
 */
#include "PluginProcessor.h"
#include "PluginEditor.h"
#include "SavedState.h"
#include "SnapshotsComponent.h"

//==============================================================================
PluginProcessor::PluginProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "Parameters", createParameterLayout())
{
    // The parameter layout is empty; the state tree only gets a type here, and the settings are
    // saved as XML attributes by SavedState instead.
    parameters.state = juce::ValueTree ("kx analyser");
    useMonoWhenSingleInput();
}

PluginProcessor::~PluginProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout PluginProcessor::createParameterLayout()
{
    return {};
}

//==============================================================================
const juce::String PluginProcessor::getName() const
{
    return "KX Analyser";
}

const juce::String PluginProcessor::getProgramName (int)
{
    // Hosts and the VST3 validator reject programs without a name.
    return "Default";
}

void PluginProcessor::prepareToPlay (double sampleRate, int)
{
    // Re-checks the mono rule with the channel count the host has settled on before playback.
    numChannelsChanged();

    // An open editor's analysers and recorder map frequencies to bins with the host's rate.
    const juce::ScopedLock sl (getCallbackLock());

    // The records are changed under this same lock, so the loop never sees a half-changed list.
    for (auto* analyser : analysers)
        analyser->setSampleRate (sampleRate);

    if (snapshotsRecorder != nullptr)
        snapshotsRecorder->setSampleRate (sampleRate);
}

void PluginProcessor::releaseResources() {}

void PluginProcessor::numChannelsChanged()
{
    useMonoWhenSingleInput();
}

void PluginProcessor::useMonoWhenSingleInput()
{
    // With one input channel or none, no view has a second channel to show, so the layout becomes
    // mono; with two or more, the stored layout is kept.
    if (getTotalNumInputChannels() <= 1)
        channelLayout = ChannelLayout::mono;
}

// Stereo in and stereo out is accepted; mono in and stereo out is rejected; two disabled buses
// compare equal and are accepted.
bool PluginProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // A layout that lacks a main bus reports the disabled (empty) set for it.
    return layouts.getMainInputChannelSet() == layouts.getMainOutputChannelSet();
}

//==============================================================================
void PluginProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // The acquire pairs with the release in openTaps(), so a block that sees the flag raised also
    // sees every tap registered before it.
    if (! editorOpen.load (std::memory_order_acquire))
        return;

    // Flushes denormals while the receivers do their arithmetic, so near-silent input does not
    // slow them.
    juce::ScopedNoDenormals noDenormals;

    for (auto* analyser : analysers)
        analyser->pushBuffer (buffer);

    if (snapshotsRecorder != nullptr)
        snapshotsRecorder->pushBuffer (buffer);
}

//==============================================================================
void PluginProcessor::removeTaps()
{
    // The wrappers hold the callback lock around processBlock, so once we own it no
    // block that saw the flag raised is still running.
    const juce::ScopedLock sl (getCallbackLock());

    // The flag is lowered before the records are emptied, so a later block returns at once instead
    // of reading them.
    editorOpen.store (false, std::memory_order_release);
    analysers.clear();
    meters.clear();
    correlationMeter = nullptr;
    snapshotsRecorder = nullptr;
}

//==============================================================================
juce::AudioProcessorEditor* PluginProcessor::createEditor()
{
    // The editor's constructor registers its taps and opens them, so blocks start reaching it only
    // once it is fully built.
    return new PluginEditor (*this);
}

void PluginProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    SavedState::write (*this, destData);
}

void PluginProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // SavedState::read returns without changing anything when the data does not parse as XML;
    // missing or bad values take their defaults.
    SavedState::read (*this, data, sizeInBytes);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // Each call makes an independent instance, but all instances in the process share the message
    // bus and the snapshot store.
    return new PluginProcessor();
}

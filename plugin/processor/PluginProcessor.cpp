#include "PluginProcessor.h"
#include "editor/CorrelationMeter.h"
#include "editor/PluginEditor.h"
#include "SavedState.h"
#include "snapshots/SnapshotsComponent.h"

#include <kx/core/ProductInfo.h>

#include <algorithm>

//==============================================================================
PluginProcessor::PluginProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "Parameters", createParameterLayout())
{
    parameters.state = juce::ValueTree (juce::String (kx::product::name).toLowerCase());

    // Nobody listens yet, so nobody is told: a constructor that may run on any thread
    // posts no message.
    if (getTotalNumInputChannels() <= 1)
        settings.channelLayout = ChannelLayout::mono;

    // An editor registers a handful of receivers; room for far more, so that adding them
    // under the callback lock never allocates.
    taps.reserve (32);
    analysers.reserve (8);
    meters.ensureStorageAllocated (8);

    // The open editor hears of it with the settings, at the message thread's next turn.
    projectSnapshots->onNamesNoLongerStored = [this] { triggerAsyncUpdate(); };
}

PluginProcessor::~PluginProcessor()
{
    projectSnapshots->onNamesNoLongerStored = nullptr;
    cancelPendingUpdate();
}

juce::AudioProcessorValueTreeState::ParameterLayout PluginProcessor::createParameterLayout()
{
    return {};
}

//==============================================================================
const juce::String PluginProcessor::getName() const
{
    return kx::product::name;
}

const juce::String PluginProcessor::getProgramName (int)
{
    // Hosts and the VST3 validator reject programs without a name.
    return "Default";
}

void PluginProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    numChannelsChanged();

    const juce::ScopedLock sl (getCallbackLock());

    tapFormat = { sampleRate,
                  juce::jmax (minTapSamples, maximumExpectedSamplesPerBlock),
                  juce::jmax (1, getTotalNumInputChannels(), getTotalNumOutputChannels()) };

    // An open editor's taps learn the new rate and shape before the next block.
    for (auto* tap : taps)
        tap->prepare (tapFormat);
}

void PluginProcessor::releaseResources() {}

void PluginProcessor::numChannelsChanged()
{
    useMonoWhenSingleInput();
}

void PluginProcessor::useMonoWhenSingleInput()
{
    if (getTotalNumInputChannels() <= 1)
        setSetting (SettingsTable::channelLayout, ChannelLayout::mono);
}

//==============================================================================
PluginSettings PluginProcessor::getSettings() const
{
    const juce::ScopedLock sl (settingsLock);
    return settings;
}

void PluginProcessor::setSettings (const PluginSettings& newSettings)
{
    changeSettings ([&newSettings] (PluginSettings& edited) { edited = newSettings; });
}

bool PluginProcessor::storeSettings (const PluginSettings& newSettings)
{
    const auto constrained = newSettings.constrained();

    if (constrained == settings)
        return false;

    settings = constrained;
    return true;
}

void PluginProcessor::tellSettingsListeners()
{
    // Editors are told on the message thread only. A restore from a host thread hands
    // over through the message queue, so the editors show it at the loop's next turn,
    // and no lock is held while they update.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        cancelPendingUpdate();
        settingsListeners.call ([] (SettingsListener& l) { l.settingsChanged(); });
    }
    else
    {
        triggerAsyncUpdate();
    }
}

void PluginProcessor::handleAsyncUpdate()
{
    settingsListeners.call ([] (SettingsListener& l) { l.settingsChanged(); });
}

void PluginProcessor::addSettingsListener (SettingsListener* listener)
{
    settingsListeners.add (listener);
}

void PluginProcessor::removeSettingsListener (SettingsListener* listener)
{
    settingsListeners.remove (listener);
}

bool PluginProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // A layout that lacks a main bus reports the disabled (empty) set for it.
    return layouts.getMainInputChannelSet() == layouts.getMainOutputChannelSet();
}

//==============================================================================
void PluginProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (! editorOpen.load (std::memory_order_acquire))
        return;

    juce::ScopedNoDenormals noDenormals;

    for (auto* tap : taps)
        tap->pushBuffer (buffer);
}

//==============================================================================
void PluginProcessor::addTap (kx::BlockReceiver& receiver)
{
    insertTap (receiver, [] {});
}

void PluginProcessor::addTap (kx::SpectrumAnalyser& analyser)
{
    insertTap (analyser, [this, &analyser] { analysers.push_back (&analyser); });
}

void PluginProcessor::addTap (kx::LevelMeter& meter)
{
    insertTap (meter, [this, &meter] { meters.add (&meter); });
}

void PluginProcessor::addTap (SnapshotsComponent& recorder)
{
    insertTap (recorder, [this, &recorder] { snapshotsRecorder = &recorder; });
}

void PluginProcessor::addTap (CorrelationMeter& meter)
{
    insertTap (meter, [this, &meter] { correlationMeter = &meter; });
}

void PluginProcessor::insertTap (kx::BlockReceiver& receiver, const std::function<void()>& recordUnderLock)
{
    // Allocate outside the callback lock, so the audio thread never waits for it ...
    const auto format = [this]
    {
        const juce::ScopedLock sl (getCallbackLock());
        return tapFormat;
    }();

    receiver.prepare (format);

    std::vector<kx::BlockReceiver*> biggerList;

    if (taps.size() == taps.capacity())
        biggerList.reserve (taps.capacity() * 2 + 1);

    const juce::ScopedLock sl (getCallbackLock());

    // ... unless the host prepared the processor again in the meantime.
    if (tapFormat != format)
        receiver.prepare (tapFormat);

    if (biggerList.capacity() > taps.capacity())
    {
        biggerList.assign (taps.begin(), taps.end());
        std::swap (taps, biggerList);
    }

    taps.push_back (&receiver);
    recordUnderLock();
}

void PluginProcessor::removeTap (kx::BlockReceiver& receiver)
{
    // Each record's entries are compared as receivers: an entry is the receiver when it
    // is the same object, whatever its type.
    const auto isReceiver = [&receiver] (const kx::BlockReceiver* tap) { return tap == &receiver; };

    const juce::ScopedLock sl (getCallbackLock());

    taps.erase (std::remove_if (taps.begin(), taps.end(), isReceiver), taps.end());
    analysers.erase (std::remove_if (analysers.begin(), analysers.end(), isReceiver), analysers.end());
    meters.removeIf (isReceiver);

    if (isReceiver (correlationMeter))
        correlationMeter = nullptr;

    if (isReceiver (snapshotsRecorder))
        snapshotsRecorder = nullptr;
}

void PluginProcessor::removeTaps()
{
    // The wrappers hold the callback lock around processBlock, so once we own it no
    // block that saw the flag raised is still running.
    const juce::ScopedLock sl (getCallbackLock());

    editorOpen.store (false, std::memory_order_release);
    analysers.clear();
    taps.clear();
    meters.clearQuick();
    correlationMeter = nullptr;
    snapshotsRecorder = nullptr;
}

//==============================================================================
juce::AudioProcessorEditor* PluginProcessor::createEditor()
{
    return new PluginEditor (*this);
}

void PluginProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    SavedState::write (*this, destData);
}

void PluginProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    SavedState::read (*this, data, sizeInBytes);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PluginProcessor();
}

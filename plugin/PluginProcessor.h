#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <kx/BlockReceiver.h>
#include <kx/SpectrumAnalyser.h>

#include "ChannelLayout.h"
#include "SettingsTable.h"

#include <atomic>
#include <functional>
#include <vector>

class CorrelationMeter;
class SnapshotsComponent;
namespace kx { class LevelMeter; }

//==============================================================================
/**
    The plug-in's processor: passes audio through untouched and, while an editor is
    open, feeds every block to the editor's displays (the taps).

    The settings live here as plain values so the host can save them with its project.
    They are atomics because the message thread writes them while a host thread may
    be saving or restoring state.
*/
class PluginProcessor  : public juce::AudioProcessor
{
public:
    //==============================================================================
    PluginProcessor();
    ~PluginProcessor() override;

    //==============================================================================
    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;

    /** Audio thread. Feeds the taps while an editor is open; never changes the audio. */
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override     { return 0.0; }
    bool acceptsMidi() const override                { return false; }
    bool producesMidi() const override               { return false; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override                  { return true; }

    int getNumPrograms() override                    { return 1; }
    int getCurrentProgram() override                 { return 0; }
    void setCurrentProgram (int) override            {}
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    void numChannelsChanged() override;
    bool isBusesLayoutSupported (const BusesLayout&) const override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    //==============================================================================
    /** Message thread. Lowers the editor-open flag and empties every tap while holding
        the callback lock, so that when this returns no processBlock can still be using
        anything the taps pointed at.
    */
    void removeTaps();

    /** Message thread. Prepares the receiver for the blocks this processor hands out, then
        adds it to the taps under the callback lock, with its record: an analyser goes
        into `analysers`, a level meter into `meters`, the correlation meter into
        `correlationMeter` and the recorder into `snapshotsRecorder`.
    */
    void addTap (kx::SpectrumAnalyser&);
    void addTap (kx::LevelMeter&);
    void addTap (SnapshotsComponent&);

    void addTap (CorrelationMeter&);

    /** Message thread. Removes the receiver from the taps and from the records of who is
        registered, under the callback lock: once this returns no block reaches it.
    */
    void removeTap (kx::BlockReceiver&);

    /** Message thread. Raises the editor-open flag; call it once every tap is in place. */
    void openTaps() noexcept                          { editorOpen.store (true, std::memory_order_release); }

    //==============================================================================
    std::atomic<int> lastWidth { SettingsTable::lastWidth.defaultValue };
    std::atomic<int> lastHeight { SettingsTable::lastHeight.defaultValue };
    std::atomic<int> channelLayout { SettingsTable::channelLayout.defaultValue };

    // Records of the registered taps, in registration order, filled by the editor before
    // editorOpen is raised. The audio thread reaches the taps only through the list of
    // receivers; these are changed only under the callback lock, with that list.
    std::vector<kx::SpectrumAnalyser*> analysers;
    juce::Array<kx::LevelMeter*> meters;
    CorrelationMeter* correlationMeter = nullptr;

    std::atomic<double> analyserDecayTime { SettingsTable::analyserDecayTime.defaultValue };
    std::atomic<double> analyserHoldTime { SettingsTable::analyserHoldTime.defaultValue };
    std::atomic<double> analyserRange { SettingsTable::analyserRange.defaultValue };
    std::atomic<int> analyserFFTOrder { SettingsTable::analyserFFTOrder.defaultValue };
    std::atomic<double> analyserTilt { SettingsTable::analyserTilt.defaultValue };

    std::atomic<bool> editorOpen { false };
    SnapshotsComponent* snapshotsRecorder = nullptr;   // a record, like those above

    juce::AudioProcessorValueTreeState parameters;

private:
    //==============================================================================
    /** The shape receivers are prepared for: the processor's channel count and the
        largest block the host announced, but never fewer than minTapSamples samples, as
        some hosts send longer blocks than they announce.
    */
    struct TapShape
    {
        int numChannels = 2;
        int maxSamples = minTapSamples;

        bool operator== (const TapShape& other) const noexcept
        {
            return numChannels == other.numChannels && maxSamples == other.maxSamples;
        }
    };

    static constexpr int minTapSamples = 4096;

    void useMonoWhenSingleInput();
    void insertTap (kx::BlockReceiver&, const std::function<void()>& recordUnderLock);

    //==============================================================================
    // Every receiver the audio thread feeds. Room is reserved up front, and the list is
    // changed only under the callback lock, which the wrappers hold around processBlock.
    std::vector<kx::BlockReceiver*> taps;
    TapShape tapShape;   // guarded by the callback lock

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProcessor)
};

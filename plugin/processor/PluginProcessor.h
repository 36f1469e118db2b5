#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <kx/audio/BlockReceiver.h>
#include <kx/analysis/SpectrumAnalyser.h>

#include "ChannelLayout.h"
#include "ProjectSnapshots.h"
#include "SettingsTable.h"
#include "snapshots/PendingRecordings.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class CorrelationMeter;
class SnapshotsComponent;
namespace kx { class LevelMeter; }

//==============================================================================
/**
    The plug-in's processor: passes audio through untouched and, while an editor is
    open, feeds every block to the editor's displays (the taps).

    The settings live here, so the host can save them with its project, and every
    change of them goes through here: a page's control, a double click, a restored
    state, the switch to mono. The processor keeps them on their controls' limits and
    steps and tells every open editor, which shows them all.
*/
class PluginProcessor  : public juce::AudioProcessor,
                         private juce::AsyncUpdater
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
    /** Told of every change of the processor's settings. */
    class SettingsListener
    {
    public:
        virtual ~SettingsListener() = default;

        /** Message thread. Some setting changed: read them all with getSettings(). Also
            called when the project's snapshots have news for its editor
            (ProjectSnapshots::takeNamesNoLongerStored()).
        */
        virtual void settingsChanged() = 0;
    };

    /** The settings as they are now, read together. Any thread but the audio thread
        (it takes the settings lock briefly).
    */
    PluginSettings getSettings() const;

    /** Takes new settings, each constrained to its control's limits and step, and tells
        the settings listeners when anything changed: before returning when called on
        the message thread, otherwise at the message thread's next turn. No lock is held
        while they are told. Any thread but the audio thread.
    */
    void setSettings (const PluginSettings&);

    /** Changes one setting, as setSettings() does. */
    template <typename Value>
    void setSetting (const Setting<Value>& setting, typename Setting<Value>::ValueType value)
    {
        changeSettings ([&setting, value] (PluginSettings& edited) { edited.*(setting.field) = value; });
    }

    /** Calls change with the settings to edit under the settings lock (keep it short),
        then stores them as setSettings() does, so a restore on another thread cannot
        come in between.
    */
    template <typename Change>
    void changeSettings (Change&& change)
    {
        bool changed;

        {
            const juce::ScopedLock sl (settingsLock);
            auto edited = settings;
            change (edited);
            changed = storeSettings (edited);
        }

        if (changed)
            tellSettingsListeners();
    }

    /** Message thread. An editor registers while it is open. */
    void addSettingsListener (SettingsListener*);
    void removeSettingsListener (SettingsListener*);

    //==============================================================================
    /** The snapshots the project shows, which the host saves with it. Any thread. */
    ProjectSnapshots& getProjectSnapshots() noexcept               { return *projectSnapshots; }
    const ProjectSnapshots& getProjectSnapshots() const noexcept   { return *projectSnapshots; }

    /** The same, for what may outlive the processor (a menu left open as its editor
        closes): null once the processor is gone.
    */
    std::weak_ptr<ProjectSnapshots> getProjectSnapshotsWhileAlive() const     { return projectSnapshots; }

    /** Recordings stopped while the snapshot file was busy, stored once it is free,
        whether or not an editor is open then. Message thread.
    */
    PendingRecordings& getPendingRecordings() noexcept             { return pendingRecordings; }

    //==============================================================================
    /** Message thread. Lowers the editor-open flag and empties every tap while holding
        the callback lock, so that when this returns no processBlock can still be using
        anything the taps pointed at.
    */
    void removeTaps();

    /** Message thread. Prepares the receiver with the sample rate and block shape this
        processor was last prepared for, then adds it to the taps under the callback lock,
        so that it knows both before its first block. A receiver added before the host
        first prepares the processor gets a rate of 0 until then.
    */
    void addTap (kx::BlockReceiver&);

    /** As addTap (kx::BlockReceiver&), and enters the receiver in its record, which the
        audio thread never reads: an analyser in `analysers`, a level meter in `meters`,
        the correlation meter in `correlationMeter`, the recorder in `snapshotsRecorder`.
    */
    void addTap (kx::SpectrumAnalyser&);
    void addTap (kx::LevelMeter&);
    void addTap (SnapshotsComponent&);
    void addTap (CorrelationMeter&);

    /** Message thread. Removes the receiver, found by identity, from the taps and from its
        record under the callback lock: once this returns no block reaches it. A receiver
        that is no tap is ignored.
    */
    void removeTap (kx::BlockReceiver&);

    /** Message thread. Raises the editor-open flag; call it once every tap is in place. */
    void openTaps() noexcept                          { editorOpen.store (true, std::memory_order_release); }

    //==============================================================================
    // Records of the registered taps, in registration order, filled by the editor before
    // editorOpen is raised. The audio thread reaches the taps only through the list of
    // receivers; these are changed only under the callback lock, with that list.
    std::vector<kx::SpectrumAnalyser*> analysers;
    juce::Array<kx::LevelMeter*> meters;
    CorrelationMeter* correlationMeter = nullptr;

    std::atomic<bool> editorOpen { false };
    SnapshotsComponent* snapshotsRecorder = nullptr;   // a record, like those above

    juce::AudioProcessorValueTreeState parameters;

private:
    //==============================================================================
    // Receivers are prepared for blocks of at least this many samples, as some hosts send
    // longer blocks than they announce.
    static constexpr int minTapSamples = 4096;

    void useMonoWhenSingleInput();
    bool storeSettings (const PluginSettings&);   // under settingsLock; true when they changed
    void tellSettingsListeners();
    void handleAsyncUpdate() override;
    void insertTap (kx::BlockReceiver&, const std::function<void()>& recordUnderLock);

    //==============================================================================
    juce::CriticalSection settingsLock;
    PluginSettings settings = PluginSettings::defaults();   // guarded by settingsLock
    juce::ListenerList<SettingsListener> settingsListeners;  // message thread only
    std::shared_ptr<ProjectSnapshots> projectSnapshots
        = std::make_shared<ProjectSnapshots>();               // any thread, locks itself
    PendingRecordings pendingRecordings { *projectSnapshots }; // message thread; after the names it adds to

    // Every receiver the audio thread feeds. Room is reserved up front, and the list is
    // changed only under the callback lock, which the wrappers hold around processBlock.
    std::vector<kx::BlockReceiver*> taps;

    // What the taps are prepared for: the rate the host last prepared the processor for,
    // its channel count and the largest block it announced (at least minTapSamples).
    // Guarded by the callback lock.
    kx::BlockFormat tapFormat { 0.0, minTapSamples, 2 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProcessor)
};

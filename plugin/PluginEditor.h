#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <kx/LookAndFeel.h>
#include <kx/SpectrumAnalyser.h>
#include <kx/TabbedComponent.h>
#include <qv/GlobalMessagesSystem.h>

#include "MetersComponent.h"
#include "PluginProcessor.h"
#include "SettingsComponent.h"
#include "SnapshotsComponent.h"
#include "SnapshotsListComponent.h"
#include "SnapshotsManager.h"

//==============================================================================
/**
    The plug-in's window: two spectrum analysers stacked over the snapshot overlay, the
    snapshot list over them, and a column of two tabs, "Meters" and "Settings", on the right.

    It connects the window to its processor: it registers its analysers and its snapshot
    recorder as the processor's taps and then raises the editor-open flag; it follows the
    message bus and applies its own processor's settings to the analysers; it stores its
    size in the processor on every resize, so the host saves it with the project.

    Message thread only.
*/
class PluginEditor  : public juce::AudioProcessorEditor,
                      public qv::GlobalMessagesSystem::Listener
{
public:
    //==============================================================================
    /** Builds the window for the processor at the size stored in it, within the resize
        limits, and opens the processor's taps last.
    */
    explicit PluginEditor (PluginProcessor&);

    /** Closes the processor's taps before any component they reach is destroyed. */
    ~PluginEditor() override;

    //==============================================================================
    /** Reapplies the processor's settings on any settings id (the bus keeps only the id
        posted last, so one id may stand for several changes), and the channel layout on
        the record id; ignores every other id.
    */
    void messageReceived (int id) override;

    /** Shows, hides and colours the analysers for the processor's channel layout. While
        the recorder records, the analysers are hidden and its live curve shows instead.
    */
    void updateChannelLayout();

    //==============================================================================
    /** The analyser drawing the first (0) or the second (1) curve. */
    kx::SpectrumAnalyser& getAnalyser (int index) const      { return *analysers.getUnchecked (index); }

    SnapshotsComponent& getSnapshotsComponent() noexcept     { return snapshotsComponent; }
    kx::TabbedComponent& getTabs() noexcept                  { return tabs; }
    MetersComponent& getMetersComponent() noexcept           { return metersComponent; }
    SettingsComponent& getSettingsComponent() noexcept       { return settingsComponent; }
    const juce::AttributedString& getHeaderText() const noexcept  { return headerText; }

    /** The smallest and largest sizes the window takes. */
    static constexpr int minWidth = 720, minHeight = 360, maxWidth = 16000, maxHeight = 9000;

    //==============================================================================
    /** @internal */
    void paint (juce::Graphics&) override;
    /** @internal */
    void resized() override;

private:
    //==============================================================================
    void applySettings();
    void applyCurveSettings (kx::SpectrumAnalyser&) const;   // decay, hold, range, tilt
    void applyRecorderSettings();                             // tilt, range
    void applyCurveFills();
    bool hasMultipleInputs() const;

    //==============================================================================
    PluginProcessor& processor;
    kx::LookAndFeel lookAndFeel;

    // Keeps the shared snapshot store's contents while this editor is open; the last
    // editor of the process to close empties it.
    SnapshotsManager::EditorReference snapshotsStore;

    SnapshotsComponent snapshotsComponent;
    juce::OwnedArray<kx::SpectrumAnalyser> analysers;
    juce::AttributedString headerText;
    SnapshotsListComponent snapshotsList;
    kx::TabbedComponent tabs;
    MetersComponent metersComponent;
    SettingsComponent settingsComponent;

    juce::Colour curveColours[2];
    int appliedFFTOrder = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginEditor)
};

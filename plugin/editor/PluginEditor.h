#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <kx/lookandfeel/LookAndFeel.h>
#include <kx/analysis/SpectrumAnalyser.h>
#include <kx/widgets/TabbedComponent.h>
#include <qv/GlobalMessagesSystem.h>

#include <optional>

#include "MetersComponent.h"
#include "NoticeComponent.h"
#include "processor/PluginProcessor.h"
#include "SettingsComponent.h"
#include "processor/SettingsTable.h"
#include "snapshots/SnapshotsComponent.h"
#include "snapshots/SnapshotsListComponent.h"
#include "snapshots/SnapshotsManager.h"

//==============================================================================
/**
    The plug-in's window: two spectrum analysers stacked over the snapshot overlay, the
    snapshot list over them, and a column of two tabs, "Meters" and "Settings", on the right.
    When the snapshot store cannot do what the user asked, a notice over the top of the
    analysers says so, and why.

    It connects the window to its processor: it registers its analysers and its snapshot
    recorder as the processor's taps and then raises the editor-open flag; it shows its
    processor's settings, from one function, whenever the processor says they changed
    (and on every settings id on the message bus, re-reading its own processor); it
    stores its size in the processor on every resize, so the host saves it with the
    project.

    Message thread only.
*/
class PluginEditor  : public juce::AudioProcessorEditor,
                      public qv::GlobalMessagesSystem::Listener,
                      private PluginProcessor::SettingsListener
{
public:
    //==============================================================================
    /** Builds the window for the processor at the size stored in it, within the resize
        limits, shows the project's snapshots (loading those the store has let go), and
        opens the processor's taps last.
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

    /** Shows every setting of the processor: the analysers' FFT size, decay, hold, range,
        tilt and channel layout, the recorder's curves, the Settings page's controls, the
        Meters page's box, letters and meter modes, and the window's size (a restored
        size resizes an open window, within its limits). What did not change since the
        last call costs next to nothing. Called when the editor opens and whenever the
        processor's settings change.
    */
    void applySettings();

    /** Shows, hides and colours the analysers for the processor's channel layout. While
        the recorder records, the analysers are hidden and its live curve shows instead.
    */
    void updateChannelLayout();

    /** Shows a notice over the top of the analysers, in place of any earlier one: what
        the user asked for that was not done, and why. The snapshot recorder, the
        Settings page and the snapshot list call it when the snapshot store fails.
    */
    void showNotice (const juce::String& title, const juce::String& message);

    //==============================================================================
    /** The analyser drawing the first (0) or the second (1) curve. */
    kx::SpectrumAnalyser& getAnalyser (int index) const      { return *analysers.getUnchecked (index); }

    SnapshotsComponent& getSnapshotsComponent() noexcept     { return snapshotsComponent; }
    kx::TabbedComponent& getTabs() noexcept                  { return tabs; }
    MetersComponent& getMetersComponent() noexcept           { return metersComponent; }
    SettingsComponent& getSettingsComponent() noexcept       { return settingsComponent; }
    SnapshotsListComponent& getSnapshotsList() noexcept      { return snapshotsList; }
    NoticeComponent& getNotice() noexcept                    { return notice; }
    const juce::AttributedString& getHeaderText() const noexcept  { return headerText; }

    /** Where the cross-hair and its readout are drawn, relative to the editor: the last
        mouse position seen over the analysers and outside the snapshot list's rows, or
        nothing while the mouse is elsewhere.
    */
    std::optional<juce::Point<int>> getCrossHairPosition() const noexcept  { return crossHair; }

    /** The smallest and largest sizes the window takes: the limits of the saved size. */
    static constexpr int minWidth = SettingsTable::lastWidth.minimum, minHeight = SettingsTable::lastHeight.minimum,
                         maxWidth = SettingsTable::lastWidth.maximum, maxHeight = SettingsTable::lastHeight.maximum;

    //==============================================================================
    /** @internal */
    void paint (juce::Graphics&) override;
    /** @internal */
    void paintOverChildren (juce::Graphics&) override;
    /** @internal */
    void resized() override;
    /** @internal */
    void mouseMove (const juce::MouseEvent&) override;
    /** @internal */
    void mouseEnter (const juce::MouseEvent&) override;
    /** @internal */
    void mouseExit (const juce::MouseEvent&) override;
    /** @internal */
    void mouseDrag (const juce::MouseEvent&) override;

private:
    //==============================================================================
    void settingsChanged() override;
    void applyCurveSettings (kx::SpectrumAnalyser&, const PluginSettings&) const;   // decay, hold, range, tilt
    void applyCurveFills();
    bool hasMultipleInputs() const;

    void drawHeader (juce::Graphics&) const;
    void drawCursorReadout (juce::Graphics&, juce::Point<int>) const;
    bool showsReadoutAt (juce::Point<int>) const;
    void followMouse (const juce::MouseEvent&);
    void repaintCrossHair (juce::Point<int>);
    void layOutNotice();
    void showNamesNoLongerStored();

    //==============================================================================
    PluginProcessor& processor;
    kx::LookAndFeel lookAndFeel;

    // Keeps the shared snapshot store's contents while this editor is open; the last
    // editor of the process to close empties it.
    SnapshotsManager::EditorReference snapshotsStore;

    // Before the components that report to it, so it outlives them.
    NoticeComponent notice;

    SnapshotsComponent snapshotsComponent;
    juce::OwnedArray<kx::SpectrumAnalyser> analysers;
    juce::AttributedString headerText;
    SnapshotsListComponent snapshotsList;
    kx::TabbedComponent tabs;
    MetersComponent metersComponent;
    SettingsComponent settingsComponent;

    // Laid out once: the header's width never changes, and paint stays free of layout work.
    juce::TextLayout headerLayout;
    float headerWidth = 0.0f;
    juce::Font readoutFont;
    std::optional<juce::Point<int>> crossHair;

    juce::Colour curveColours[2];
    std::optional<PluginSettings> appliedSettings;   // what applySettings() showed last

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginEditor)
};

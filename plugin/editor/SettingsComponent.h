#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <kx/lookandfeel/LookAndFeel.h>
#include <kx/widgets/LabelOnlySlider.h>

#include "processor/SettingsTable.h"
#include <functional>
#include <memory>

class PluginProcessor;
class ProjectSnapshots;
class SnapshotsComponent;

//==============================================================================
/**
    The "Settings" page of the editor's tab column: the analyser's Decay, Hold, Range and
    Tilt sliders and its FFT size box, and the snapshot buttons Record/Stop and "Load...".

    A change on the page, or a double click that returns a slider to its default, is
    written into the processor, whose editors then show it (showSettings()), and its id
    is posted on the message bus. Record posts the record id; its caption follows this
    editor's own recorder. "Load..." offers the stored snapshots that are not loaded,
    each in its colour, and loads the one chosen by its name, also when the page has
    gone by then (the menu stays open when the editor closes).

    The sliders show as many digits as their value needs: two significant digits (three
    for the tilt), more where those would round the stored value away.

    Message thread only.
*/
class SettingsComponent  : public juce::Component,
                           private juce::Slider::Listener,
                           private juce::Button::Listener,
                           private juce::ComboBox::Listener
{
public:
    //==============================================================================
    /** Builds the page showing the processor's settings; it writes nothing and posts
        nothing until the user changes a control. The caption of Record follows the
        recorder, which must outlive the page.
    */
    SettingsComponent (PluginProcessor&, SnapshotsComponent& recorder);
    ~SettingsComponent() override;

    /** Shows the settings in the sliders and the FFT size box, without writing anything.
        An FFT order without a size leaves the box without a selection.
    */
    void showSettings (const PluginSettings&);

    //==============================================================================
    /** The "Load..." menu as it would show now, the stored names by item id - 1, and
        the outcome of reading the file.
    */
    struct LoadMenu
    {
        juce::PopupMenu menu;
        juce::StringArray storedNames;
        juce::Result outcome = juce::Result::ok();
    };

    /** Reads the snapshot file once, under the lock readers share: a "Snapshots" header
        and one item per stored snapshot that is not loaded, in file order, with id its
        place in the file + 1 and text in its stored colour. When the file cannot be read
        (too large, unreadable, locked by another process for longer than about a
        second) only the header, and the outcome says why.
    */
    LoadMenu createLoadMenu();

    /** What the "Load..." menu does with the choice, an id of a menu made by
        createLoadMenu() (the snapshot of the name it showed; 0, dismissed, or an unknown
        id does nothing), whatever became of the page that showed it (the menu stays open
        when the editor closes): the snapshot becomes the project's
        (ProjectSnapshots::adopt): loaded into the store that every open editor shows, and
        named by the project's state even when its editor has closed. Once the processor
        is gone too, it is loaded only while an editor shows the store. A failure is told
        to the page if it is still there, to every open editor otherwise.
    */
    static void loadMenuChoice (int result, const juce::StringArray& storedNames,
                                juce::Component::SafePointer<SettingsComponent> page,
                                std::weak_ptr<ProjectSnapshots> project);

    /** Called when "Load..." cannot offer or load the stored snapshots, with what was
        not done and the store's reason in plain words; the menu is then not shown.
    */
    std::function<void (const juce::String& title, const juce::String& reason)> onStoreFailure;

    //==============================================================================
    kx::LabelOnlySlider& getDecaySlider() noexcept      { return decaySlider; }
    kx::LabelOnlySlider& getHoldSlider() noexcept       { return holdSlider; }
    kx::LabelOnlySlider& getRangeSlider() noexcept      { return rangeSlider; }
    kx::LabelOnlySlider& getTiltSlider() noexcept       { return tiltSlider; }
    juce::ComboBox& getFFTSizeBox() noexcept            { return fftSizeBox; }
    juce::TextButton& getRecordButton() noexcept        { return recordButton; }
    juce::TextButton& getLoadButton() noexcept          { return loadButton; }

    //==============================================================================
    /** @internal */
    void paint (juce::Graphics&) override;
    /** @internal */
    void resized() override;

private:
    //==============================================================================
    void sliderValueChanged (juce::Slider*) override;
    void buttonClicked (juce::Button*) override;
    void comboBoxChanged (juce::ComboBox*) override;

    void setUpSlider (kx::LabelOnlySlider&, const char* name, const char* suffix, juce::Colour,
                      const Setting<double>&, int id, int digits);
    void updateRecordCaption();
    void showLoadMenu();
    void reportFailure (const juce::String& title, const juce::Result&);

    //==============================================================================
    PluginProcessor& processor;
    SnapshotsComponent& recorder;

    juce::Label analyserLabel;
    kx::LabelOnlySlider decaySlider, holdSlider, rangeSlider;
    juce::ComboBox fftSizeBox;
    kx::LabelOnlySlider tiltSlider;
    juce::Label snapshotsLabel;
    juce::TextButton recordButton, loadButton;

    // The "Load..." menu's: the editor's own would go with the editor, while the menu
    // may stay open after it closes.
    juce::SharedResourcePointer<kx::LookAndFeel> menuLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsComponent)
};

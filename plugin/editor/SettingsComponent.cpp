/*
 * Builds the Settings page and carries out what its controls ask for. Each slider and the FFT size
 * box writes its value into the processor and posts that setting's id on the global message bus,
 * and showSettings() puts values back into the controls without notifying listeners, so showing a
 * value never writes it again. Record only posts the record id, while its caption follows the
 * recorder through a callback that the constructor sets and the destructor clears. "Load..."
 * builds a menu of stored snapshots that are not loaded, and carries out the choice through a
 * static function that needs only the project's weak pointer and the store. Store failures go to
 * onStoreFailure.
 */
#include "SettingsComponent.h"

#include <kx/lookandfeel/Colours.h>
#include <kx/lookandfeel/Fonts.h>
#include <kx/lookandfeel/Styles.h>
#include <qv/GlobalMessageId.h>
#include <qv/GlobalMessagesSystem.h>

#include "processor/PluginProcessor.h"
#include "processor/SettingsTable.h"
#include "snapshots/SnapshotsComponent.h"
#include "snapshots/SnapshotsFile.h"
#include "snapshots/SnapshotsManager.h"
#include "snapshots/SnapshotsXml.h"

namespace
{
    // Bottom-left justification puts each heading's text against the control rows below it.
    void setUpHeading (juce::Label& label, const juce::String& text)
    {
        kx::LabelStyle style;
        style.text = text;
        style.font = kx::getMontserratFont (16.0f);
        style.justification = juce::Justification::bottomLeft;
        style.textColour = kx::Colours::lightGrey;
        kx::applyLabelStyle (label, style);
    }

    // Title shared by both failure paths of loadMenuChoice, whether or not the page still exists.
    const char* const notLoadedTitle = "The snapshot was not loaded";

    // The two buttons differ only in text and text colour: red for Record, orange for Load.
    void setUpButton (juce::TextButton& button, const juce::String& text, juce::Colour textColour)
    {
        kx::TextButtonStyle style;
        style.text = text;
        style.font = kx::getOpenSansFont (13.0f);
        style.textColourOff = textColour;
        kx::applyTextButtonStyle (button, style);
    }
}

//==============================================================================
SettingsComponent::SettingsComponent (PluginProcessor& processorToUse, SnapshotsComponent& recorderToFollow)
    : processor (processorToUse), recorder (recorderToFollow)
{
    addAndMakeVisible (analyserLabel);
    setUpHeading (analyserLabel, "Analyser");

    // Each slider is tied to one Setting, which gives its range, step and double-click default,
    // and to the id posted when it changes; the last argument is its significant digits.
    setUpSlider (decaySlider, "Decay", "s",  kx::Colours::green,   SettingsTable::analyserDecayTime, GlobalMessageId::decayTimeChanged, 2);
    setUpSlider (holdSlider,  "Hold",  "s",  kx::Colours::cyan,    SettingsTable::analyserHoldTime,  GlobalMessageId::holdTimeChanged,  2);
    setUpSlider (rangeSlider, "Range", "dB", kx::Colours::skyBlue, SettingsTable::analyserRange,     GlobalMessageId::rangeChanged,     2);

    addAndMakeVisible (fftSizeBox);
    {
        kx::ComboBoxStyle style;
        style.font = kx::getOpenSansFont (14.0f);
        style.colour = kx::Colours::purple;
        kx::applyComboBoxStyle (fftSizeBox, style);
    }

    // The id is the FFT order, the text the size.
    for (int order = SettingsTable::analyserFFTOrder.minimum; order <= SettingsTable::analyserFFTOrder.maximum; ++order)
        fftSizeBox.addItem (juce::String (1 << order), order);

    fftSizeBox.addListener (this);

    setUpSlider (tiltSlider, "Tilt", "dB", kx::Colours::pink, SettingsTable::analyserTilt, GlobalMessageId::tiltChanged, 3);

    addAndMakeVisible (snapshotsLabel);
    setUpHeading (snapshotsLabel, "Snapshots");

    addAndMakeVisible (recordButton);
    setUpButton (recordButton, "Record", kx::Colours::red);
    recordButton.addListener (this);

    addAndMakeVisible (loadButton);
    setUpButton (loadButton, "Load...", kx::Colours::orange);
    loadButton.addListener (this);

    recorder.onRecordingStateChange = [this] { updateRecordCaption(); };
    // Set once here because the recorder may already be recording when the page is built.
    updateRecordCaption();

    // Called last, after every slider has its range and the box has its items, so each value is
    // matched against the full set.
    showSettings (processor.getSettings());
}

SettingsComponent::~SettingsComponent()
{
    // The recorder outlives the page, so its callback must not keep calling into a page that is
    // gone.
    recorder.onRecordingStateChange = nullptr;
}

void SettingsComponent::setUpSlider (kx::LabelOnlySlider& slider, const char* name, const char* suffix, juce::Colour colour,
                                     const Setting<double>& setting, int id, int digits)
{
    addAndMakeVisible (slider);
    slider.setName (name);
    slider.setSuffix (suffix);
    slider.setColour (kx::LabelOnlySlider::textColourId, colour);
    // The setting's step becomes the slider's interval, so the slider holds only values on that
    // grid.
    slider.setRange (setting.minimum, setting.maximum, setting.step);
    slider.setSignificantDigits (digits);
    slider.setShowsValueInFull (true);
    // A double click returns the slider to the setting's default; onDoubleClickReturn then writes
    // that default and posts the id.
    slider.setDoubleClickReturnValue (true, setting.defaultValue);

    // The default is saved whatever the slider showed: until the editors are told of a
    // restore from a host thread, the processor holds another value than the one shown.
    slider.onDoubleClickReturn = [this, &setting, id]
    {
        processor.setSetting (setting, setting.defaultValue);
        qv::globalMessagesSystem->postMessage (id);
    };

    slider.addListener (this);
}

void SettingsComponent::showSettings (const PluginSettings& settings)
{
    // Shown without notification: showing a value is no change of the user's.
    decaySlider.setValue (settings.analyserDecayTime, juce::dontSendNotification);
    holdSlider.setValue (settings.analyserHoldTime, juce::dontSendNotification);
    rangeSlider.setValue (settings.analyserRange, juce::dontSendNotification);
    // An order with no item in the box leaves it without a selection (id 0), which comboBoxChanged
    // ignores.
    fftSizeBox.setSelectedId (settings.analyserFFTOrder, juce::dontSendNotification);
    tiltSlider.setValue (settings.analyserTilt, juce::dontSendNotification);
}

//==============================================================================
void SettingsComponent::sliderValueChanged (juce::Slider* slider)
{
    // Every open editor of the processor shows the new value, this page included.
    const auto write = [this, slider] (const Setting<double>& setting, GlobalMessageId id)
    {
        processor.setSetting (setting, slider->getValue());
        qv::globalMessagesSystem->postMessage (id);
    };

    // The slider is identified by address; a slider that matches none of these writes nothing.
    if (slider == &decaySlider)      write (SettingsTable::analyserDecayTime, GlobalMessageId::decayTimeChanged);
    else if (slider == &holdSlider)  write (SettingsTable::analyserHoldTime, GlobalMessageId::holdTimeChanged);
    else if (slider == &rangeSlider) write (SettingsTable::analyserRange, GlobalMessageId::rangeChanged);
    else if (slider == &tiltSlider)  write (SettingsTable::analyserTilt, GlobalMessageId::tiltChanged);
}

void SettingsComponent::comboBoxChanged (juce::ComboBox* box)
{
    if (box != &fftSizeBox)
        return;

    // A box without a selection (id 0) holds no order to write.
    const auto order = fftSizeBox.getSelectedId();

    if (order == 0)
        return;

    // The selected id is the FFT order itself; for example, choosing "4096" writes order 12, since
    // 1 << 12 = 4096.
    processor.setSetting (SettingsTable::analyserFFTOrder, order);
    qv::globalMessagesSystem->postMessage (GlobalMessageId::fftOrderChanged);
}

void SettingsComponent::buttonClicked (juce::Button* button)
{
    // The record id toggles every open editor's recorder; the caption changes when this
    // editor's own recorder does.
    if (button == &recordButton)
        qv::globalMessagesSystem->postMessage (GlobalMessageId::recordingToggled);
    else if (button == &loadButton)
        showLoadMenu();
}

void SettingsComponent::updateRecordCaption()
{
    // Read from the recorder on each call, so the caption matches whatever state it reports now.
    recordButton.setButtonText (recorder.isRecording() ? "Stop" : "Record");
}

//==============================================================================
SettingsComponent::LoadMenu SettingsComponent::createLoadMenu()
{
    LoadMenu result;
    // The shared look and feel is also captured by the menu's callback, so it stays alive for as
    // long as the menu is open.
    result.menu.setLookAndFeel (&menuLookAndFeel.get());
    result.menu.addSectionHeader ("Snapshots");

    SnapshotsFile file;
    // On failure the menu keeps only its header, and showLoadMenu reports this outcome.
    result.outcome = file.openForReading();

    // A file that opens but holds no document also gives only the header, with the outcome left
    // ok.
    if (result.outcome.failed() || file.getDocument() == nullptr)
        return result;

    // Names already in the store; stored snapshots with these names are left out of the menu.
    juce::StringArray loadedNames;

    for (auto& snapshot : SnapshotsManager::getInstance()->getSnapshots())
        loadedNames.add (snapshot->getName());

    int id = 0;

    for (auto* element : file.getDocument()->getChildIterator())
    {
        // Every element advances the id, offered or not, so item id - 1 indexes storedNames; for
        // example, with A, B and C stored and B loaded, the menu shows A as 1 and C as 3.
        ++id;
        const auto name = element->getStringAttribute (SnapshotsXml::nameAttribute);
        const auto colour = SnapshotsXml::readColour (*element);
        // Loaded names are stored too, which keeps storedNames aligned with the ids.
        result.storedNames.add (name);

        if (! loadedNames.contains (name))
            result.menu.addColouredItem (id, name, colour);
    }

    return result;
}

void SettingsComponent::showLoadMenu()
{
    auto loadMenu = createLoadMenu();

    // A menu with only its header would hide why the stored snapshots are missing.
    if (loadMenu.outcome.failed())
    {
        reportFailure ("Stored snapshots cannot be offered", loadMenu.outcome);
        return;
    }

    // The menu outlives the page when the editor closes while it is open: it keeps its
    // look and feel alive, and the choice is carried out all the same.
    loadMenu.menu.showMenuAsync (juce::PopupMenu::Options(),
                                 [page = juce::Component::SafePointer<SettingsComponent> (this),
                                  project = processor.getProjectSnapshotsWhileAlive(),
                                  names = loadMenu.storedNames,
                                  lookAndFeel = menuLookAndFeel] (int result)
                                 {
                                     // The page is a SafePointer that turns null once the page is
                                     // destroyed, and the project is a weak pointer, so the open
                                     // menu keeps neither alive.
                                     loadMenuChoice (result, names, page, project);
                                 });
}

void SettingsComponent::loadMenuChoice (int result, const juce::StringArray& storedNames,
                                        juce::Component::SafePointer<SettingsComponent> page,
                                        std::weak_ptr<ProjectSnapshots> project)
{
    // A dismissed menu gives 0, and ids outside 1 to storedNames.size() name no stored snapshot.
    if (result < 1 || result > storedNames.size())
        return;

    // Needs nothing of the page: the project and the store outlive its editor.
    const auto& name = storedNames[result - 1];
    // Starts as ok, so that when no editor shows the store nothing is loaded and no failure is
    // reported.
    auto outcome = juce::Result::ok();

    if (auto projectSnapshots = project.lock())
    {
        // adopt's result decides whether a failure is reported below.
        outcome = projectSnapshots->adopt (name);
    }
    else
    {
        // No project to name it: only an open editor could show it.
        auto& store = *SnapshotsManager::getInstance();

        // Loads only when the store reports a shown session, passing that session so the snapshot
        // goes where it is shown.
        if (const auto session = store.getShownSession())
            store.loadSnapshots (juce::StringArray (name), &outcome, session);
    }

    if (outcome.wasOk())
        return;

    // Goes to the page's own callback while the page exists, and otherwise to the store, which
    // tells every open editor.
    if (page != nullptr)
        page->reportFailure (notLoadedTitle, outcome);
    else
        SnapshotsManager::getInstance()->reportFailure (notLoadedTitle, outcome.getErrorMessage());
}

void SettingsComponent::reportFailure (const juce::String& title, const juce::Result& outcome)
{
    // A successful outcome, or a page without a callback, reports nothing.
    if (outcome.failed() && onStoreFailure != nullptr)
        onStoreFailure (title, outcome.getErrorMessage());
}

//==============================================================================
void SettingsComponent::paint (juce::Graphics&)
{
}

void SettingsComponent::resized()
{
    using Track = juce::Grid::TrackInfo;

    juce::Grid grid;
    grid.rowGap = juce::Grid::Px (10);

    grid.templateColumns.add (Track (juce::Grid::Fr (1)));

    // One row height for each child listed below, in the same order: 14 px for the Analyser
    // heading, 19 px for the Snapshots heading and 25 px for each control. With eight 10 px gaps,
    // the rows need 208 + 80 = 288 px.
    for (auto height : { 14, 25, 25, 25, 25, 25, 19, 25, 25 })
        grid.templateRows.add (Track (juce::Grid::Px (height)));

    for (auto* child : { (juce::Component*) &analyserLabel, (juce::Component*) &decaySlider, (juce::Component*) &holdSlider,
                         (juce::Component*) &rangeSlider, (juce::Component*) &fftSizeBox, (juce::Component*) &tiltSlider,
                         (juce::Component*) &snapshotsLabel, (juce::Component*) &recordButton, (juce::Component*) &loadButton })
        grid.items.add (juce::GridItem (*child));

    auto area = getLocalBounds();
    // The grid fills the page less a 15 px margin on each side; jmax keeps the size from going
    // negative on a page smaller than 30 px.
    grid.performLayout (area.withSizeKeepingCentre (juce::jmax (0, area.getWidth() - 30),
                                                    juce::jmax (0, area.getHeight() - 30)));
}

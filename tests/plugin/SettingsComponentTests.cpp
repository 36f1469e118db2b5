/*
 * Tests the settings page of a plug-in editor: what it shows, what it writes back into the
 * processor's settings and saved state, and which ids it posts on the global message bus. Each
 * test opens an editor through the fixture's open(), which drains pending messages first, so the
 * page has taken up the stored settings before any check. A BusLog made just before an action
 * records the ids that action posts. Parameterised suites share one test body across the four
 * sliders through a getter member pointer and a PluginSettings field pointer, and some look up the
 * hand-written SettingExpectation by key. Later groups cover the "Load..." menu against the shared
 * SnapshotsManager store, the notices shown when the snapshots file cannot be offered, and the row
 * layout.
 */
#include <gtest/gtest.h>
#include <support/CaseName.h>
#include <support/MessageLoop.h>
#include <support/LockHeldElsewhere.h>
#include <support/MouseEvents.h>
#include <support/PluginState.h>
#include <kx/core/SafeXml.h>
#include <qv/GlobalMessageId.h>

#include "PluginEditorTestSupport.h"
#include <support/SettingExpectations.h>

#include <thread>
#include <vector>

namespace
{

/** The ids the bus delivers. */
struct BusLog  : public qv::GlobalMessagesSystem::Listener
{
    // Appends each id in arrival order, so a test can compare the whole vector with the exact
    // sequence it expects; a second, duplicate post makes the comparison fail.
    void messageReceived (int id) override    { ids.push_back (id); }
    std::vector<int> ids;
};

class SettingsComponentTest  : public kxtest::PluginEditorFixture
{
protected:
    // Draining the queue before returning lets the work queued while the editor was built run now,
    // so later checks see a settled page and a BusLog made afterwards does not catch ids posted
    // during opening.
    std::unique_ptr<PluginEditor> open()
    {
        auto editor = kxtest::openEditor (*processor);
        kxtest::dispatchPendingMessages();
        return editor;
    }

    /** Chooses an item of the editor's "Load..." menu as the menu's callback does. */
    void choose (PluginEditor& editor, int result, const juce::StringArray& storedNames)
    {
        // Passes a page pointer and the processor's project snapshots, as the menu callback does;
        // LoadChosenAfterThePageWent makes the same call with a page that may be null and a
        // project that may have expired.
        SettingsComponent::loadMenuChoice (result, storedNames, &editor.getSettingsComponent(),
                                           processor->getProjectSnapshotsWhileAlive());
    }
};

//==============================================================================
struct OpeningCase
{
    const char* name;
    PluginSettings settings;
};

// Starts from the defaults, so width, height and channel layout keep their default values and only
// the five analyser fields differ; the order is an int because the FFT box selects by integer id.
PluginSettings withValues (double decay, double hold, double range, int order, double tilt)
{
    auto settings = PluginSettings::defaults();
    settings.analyserDecayTime = decay;
    settings.analyserHoldTime = hold;
    settings.analyserRange = range;
    settings.analyserFFTOrder = order;
    settings.analyserTilt = tilt;
    return settings;
}

class SettingsOpening  : public SettingsComponentTest,
                         public ::testing::WithParamInterface<OpeningCase> {};

// The settings are stored before the editor opens and the log is made before opening, so any id
// posted or value written while the page takes up the stored settings would show up here; the test
// demands none.
TEST_P (SettingsOpening, ShowsTheStoredValuesAndWritesAndPostsNothing)
{
    const auto& stored = GetParam().settings;
    processor->setSettings (stored);
    // Guards the premise: every case lies within its limits, so setSettings must keep the values
    // as given, or the later comparisons would test nothing.
    ASSERT_EQ (processor->getSettings(), stored);

    BusLog log;
    auto editor = open();
    auto& page = editor->getSettingsComponent();

    EXPECT_TRUE (log.ids.empty());
    EXPECT_EQ (processor->getSettings(), stored);

    EXPECT_DOUBLE_EQ (page.getDecaySlider().getValue(), stored.analyserDecayTime);
    EXPECT_DOUBLE_EQ (page.getHoldSlider().getValue(), stored.analyserHoldTime);
    EXPECT_DOUBLE_EQ (page.getRangeSlider().getValue(), stored.analyserRange);
    EXPECT_DOUBLE_EQ (page.getTiltSlider().getValue(), stored.analyserTilt);
    // The box's item ids are FFT orders, so the selected id equals the stored order; the default
    // 13 is the item whose text is 1024 << 3 = 8192.
    EXPECT_EQ (page.getFFTSizeBox().getSelectedId(), stored.analyserFFTOrder);
}

// Each value lies on its slider's step: 2.05 and 1.15 on the 0.05 step, 104 on the step of 4 from
// 60, and -11.9 on the tilt's 0.1 step; the upper limits are each setting's maximum.
INSTANTIATE_TEST_SUITE_P (Settings, SettingsOpening, ::testing::Values (
    OpeningCase { "Defaults",           PluginSettings::defaults() },
    OpeningCase { "AtTheLowerLimits",   withValues (0.0, 0.0, 60.0, 10, -36.0) },
    OpeningCase { "BetweenTheOldTexts", withValues (2.05, 1.15, 104.0, 16, -11.9) },
    OpeningCase { "NoTilt",             withValues (2.0, 0.5, 96.0, 13, 0.0) },
    OpeningCase { "AtTheUpperLimits",   withValues (10.0, 10.0, 120.0, 16, 36.0) }),
    kxtest::caseName<OpeningCase>);

TEST_F (SettingsComponentTest, AValueOutOfRangeIsStoredAndShownAtTheLimit)
{
    // 130 lies above the range maximum of 120; the test expects the stored setting itself to read
    // 120 after opening, not only the slider.
    processor->setSetting (SettingsTable::analyserRange, 130.0);
    auto editor = open();

    EXPECT_EQ (processor->getSettings().analyserRange, 120.0);
    EXPECT_EQ (editor->getSettingsComponent().getRangeSlider().getValue(), 120.0);
}

// Order 20 has no item, since the ids run 10 to 16, so the box shows no selection, id 0. Showing
// settings must stay display-only: the stored order keeps its default 13 and nothing is posted.
// The log is made after opening, so only the showing counts.
TEST_F (SettingsComponentTest, AnFFTOrderWithoutASizeLeavesTheBoxEmptyAndWritesNothing)
{
    auto editor = open();
    auto& page = editor->getSettingsComponent();
    BusLog log;

    auto shown = processor->getSettings();
    shown.analyserFFTOrder = 20;
    // Hands the page a changed copy directly, bypassing the processor, so any write seen
    // afterwards could only come from the page itself.
    page.showSettings (shown);
    kxtest::dispatchPendingMessages();

    EXPECT_EQ (page.getFFTSizeBox().getSelectedId(), 0);
    EXPECT_EQ (processor->getSettings().analyserFFTOrder, 13);
    EXPECT_TRUE (log.ids.empty());
}

TEST_F (SettingsComponentTest, ChoosingASizeWritesItsOrder)
{
    auto editor = open();
    BusLog log;

    auto& box = editor->getSettingsComponent().getFFTSizeBox();
    // Seven sizes: item i has id 10 + i and the text of 1024 << i, so i = 2 gives id 12 and
    // "4096", and i = 6 gives id 16 and "65536".
    ASSERT_EQ (box.getNumItems(), 7);

    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ (box.getItemId (i), 10 + i);
        EXPECT_EQ (box.getItemText (i), juce::String (1024 << i));
    }

    // The selection change reaches the processor only after the queue is drained; exactly one
    // fftOrderChanged id must follow, with no other ids.
    box.setSelectedId (12);
    kxtest::dispatchPendingMessages();

    EXPECT_EQ (box.getText(), juce::String ("4096"));
    EXPECT_EQ (processor->getSettings().analyserFFTOrder, 12);
    EXPECT_EQ (log.ids, std::vector<int> { GlobalMessageId::fftOrderChanged });
}

//==============================================================================
struct SliderCase
{
    std::string name;
    // A getter member pointer lets one test body reach any of the four sliders on whichever page
    // the test opened.
    kx::LabelOnlySlider& (SettingsComponent::*slider)();
    // Points at the PluginSettings field this slider controls, read back through stored() and
    // written through withOtherValue().
    double PluginSettings::*field;
    const char* key;
    const char* caption;
    const char* suffix;
    juce::String valueText;        // of the stored default
    double defaultValue;
    double otherValue;             // a step that is not the default
    // The bus id expected when this setting changes; it must be the only id a double-click posts.
    int id;
};

// Gives gtest the case's name to print instead of a byte dump of the struct.
void PrintTo (const SliderCase& c, std::ostream* os) { *os << c.name; }

class SettingsSliders  : public SettingsComponentTest,
                         public ::testing::WithParamInterface<SliderCase>
{
protected:
    // Reads the case's field from the processor's current settings through the member pointer.
    double stored() const    { return processor->getSettings().*(GetParam().field); }

    // Copies the current settings and replaces only the case's field, so every other setting is
    // restored unchanged.
    PluginSettings withOtherValue() const
    {
        auto settings = processor->getSettings();
        settings.*(GetParam().field) = GetParam().otherValue;
        return settings;
    }
};

// Moving to the minimum first makes the double-click a real change; the asynchronous notification
// means the write lands only when the queue is drained.
TEST_P (SettingsSliders, ShowTheirSettingAndReturnToTheirDefaultOnDoubleClick)
{
    const auto& c = GetParam();
    auto editor = open();
    auto& slider = (editor->getSettingsComponent().*c.slider)();

    EXPECT_EQ (slider.getName(), juce::String (c.caption));
    EXPECT_EQ (slider.getValueText(), c.valueText);

    // Move away, then double-click back.
    slider.setValue (slider.getMinimum(), juce::sendNotificationAsync);
    kxtest::dispatchPendingMessages();
    EXPECT_EQ (stored(), slider.getMinimum());

    // Made after the move, so only the double-click's id is counted and the vector must hold
    // exactly that one id.
    BusLog log;
    slider.mouseDoubleClick (kxtest::mouseAt (slider, 5, 5));
    kxtest::dispatchPendingMessages();

    EXPECT_EQ (stored(), c.defaultValue);
    EXPECT_EQ (slider.getValue(), c.defaultValue);
    EXPECT_EQ (slider.getValueText(), c.valueText);
    EXPECT_EQ (log.ids, std::vector<int> { c.id });
}

TEST_P (SettingsSliders, ADoubleClickSavesTheDefaultWhateverThePageShowed)
{
    const auto& c = GetParam();
    auto editor = open();
    auto& slider = (editor->getSettingsComponent().*c.slider)();

    // A host restores another value on its own thread; the page still shows the default
    // when the user double-clicks, before the message thread has handed the change over.
    const auto restored = withOtherValue();
    // The thread is joined before any check, so setSettings has finished off the message thread
    // while nothing has yet been dispatched to the page.
    std::thread host ([&] { processor->setSettings (restored); });
    host.join();

    ASSERT_EQ (stored(), c.otherValue);
    // The slider already sits at its double-click value, so setting it to that value may report no
    // change; the test still requires the default to be written and saved.
    ASSERT_EQ (slider.getValue(), c.defaultValue);

    slider.mouseDoubleClick (kxtest::mouseAt (slider, 5, 5));
    kxtest::dispatchPendingMessages();

    EXPECT_EQ (stored(), c.defaultValue);
    EXPECT_EQ (slider.getValue(), c.defaultValue);
    // Reads the attribute from the state the processor saves, so the default must reach the saved
    // settings, not only the in-memory ones.
    EXPECT_EQ (kxtest::savedSettings (*processor)->getDoubleAttribute (c.key),
               c.defaultValue);
}

// Each otherValue lies on its slider's step and differs from the default: 3.05 and 1.15 on 0.05,
// 104 on 4 from 60, 4.5 on 0.1. The value texts are the page's display of each default.
INSTANTIATE_TEST_SUITE_P (Settings, SettingsSliders, ::testing::Values (
    SliderCase { "DecayTime", &SettingsComponent::getDecaySlider, &PluginSettings::analyserDecayTime, "analyserDecayTime", "Decay", "s",  "2.0",   2.0,   3.05,  GlobalMessageId::decayTimeChanged },
    SliderCase { "HoldTime",  &SettingsComponent::getHoldSlider,  &PluginSettings::analyserHoldTime,  "analyserHoldTime",  "Hold",  "s",  "0.50",  0.5,   1.15,  GlobalMessageId::holdTimeChanged },
    SliderCase { "Range",     &SettingsComponent::getRangeSlider, &PluginSettings::analyserRange,     "analyserRange",     "Range", "dB", "96",    96.0,  104.0, GlobalMessageId::rangeChanged },
    SliderCase { "Tilt",      &SettingsComponent::getTiltSlider,  &PluginSettings::analyserTilt,      "analyserTilt",      "Tilt",  "dB", "-12.0", -12.0, 4.5,   GlobalMessageId::tiltChanged }),
    kxtest::caseName<SliderCase>);

//==============================================================================
/** Every step of a slider, from its minimum to its maximum, as the text the page shows. */
struct StepTextsCase
{
    std::string name;
    kx::LabelOnlySlider& (SettingsComponent::*slider)();
    double PluginSettings::*field;
    double minimum, maximum, step;
    std::vector<std::pair<double, const char*>> namedTexts;   // values whose text is known
};

void PrintTo (const StepTextsCase& c, std::ostream* os) { *os << c.name; }

class SettingsStepTexts  : public SettingsComponentTest,
                           public ::testing::WithParamInterface<StepTextsCase> {};

TEST_P (SettingsStepTexts, NameTheStoredValueAndDifferFromTheNeighbouringSteps)
{
    const auto& c = GetParam();
    auto editor = open();
    auto& slider = (editor->getSettingsComponent().*c.slider)();

    // Writes the value through the processor and reads the slider's text without dispatching
    // messages, so the test requires the text to follow the change at once.
    const auto textFor = [&] (double value)
    {
        processor->changeSettings ([&] (PluginSettings& s) { s.*(c.field) = value; });
        return slider.getValueText();
    };

    // Rounding absorbs the floating-point quotient: decay gives 10 / 0.05 = 200 steps, range 60 /
    // 4 = 15, tilt 72 / 0.1 = 720, so the loop reaches the maximum itself.
    const auto numSteps = juce::roundToInt ((c.maximum - c.minimum) / c.step);
    juce::String previous;

    for (int i = 0; i <= numSteps; ++i)
    {
        // Computing each value from the minimum avoids the drift of summing steps; for the tilt, i
        // = 241 gives -36 + 24.1, about -11.9.
        const auto value = c.minimum + i * c.step;
        const auto text = textFor (value);

        // The text reads back as the value stored, to well within half a step.
        EXPECT_NEAR (text.getDoubleValue(), processor->getSettings().*(c.field), 1.0e-9) << text;
        EXPECT_NEAR (text.getDoubleValue(), value, 1.0e-9) << text;
        // A format with too few digits would give neighbouring steps one text; with two
        // significant digits 2.05 could not be told apart from 2.0 or 2.1.
        EXPECT_NE (text, previous) << "step " << i;
        previous = text;
    }

    for (const auto& [value, expected] : c.namedTexts)
        EXPECT_EQ (textFor (value), juce::String (expected)) << value;
}

// The named texts: values that two significant digits would round away, and values that two
// significant digits (three for the tilt) already show exactly, which keep their text.
INSTANTIATE_TEST_SUITE_P (Settings, SettingsStepTexts, ::testing::Values (
    StepTextsCase { "DecayTime", &SettingsComponent::getDecaySlider, &PluginSettings::analyserDecayTime, 0.0, 10.0, 0.05,
                    { { 2.05, "2.05" }, { 2.0, "2.0" }, { 0.05, "0.050" }, { 0.0, "0.0" }, { 9.95, "9.95" }, { 10.0, "10" } } },
    StepTextsCase { "HoldTime",  &SettingsComponent::getHoldSlider,  &PluginSettings::analyserHoldTime,  0.0, 10.0, 0.05,
                    { { 1.05, "1.05" }, { 1.15, "1.15" }, { 0.5, "0.50" }, { 1.1, "1.1" }, { 0.25, "0.25" } } },
    StepTextsCase { "Range",     &SettingsComponent::getRangeSlider, &PluginSettings::analyserRange,     60.0, 120.0, 4.0,
                    { { 104.0, "104" }, { 108.0, "108" }, { 112.0, "112" }, { 96.0, "96" }, { 100.0, "100" }, { 120.0, "120" }, { 60.0, "60" } } },
    StepTextsCase { "Tilt",      &SettingsComponent::getTiltSlider,  &PluginSettings::analyserTilt,      -36.0, 36.0, 0.1,
                    { { -12.0, "-12.0" }, { -11.9, "-11.9" }, { 0.0, "0.00" }, { 0.1, "0.100" }, { -0.1, "-0.100" }, { 35.9, "35.9" } } }),
    kxtest::caseName<StepTextsCase>);

//==============================================================================
struct SliderLimitsCase
{
    std::string name;
    kx::LabelOnlySlider& (SettingsComponent::*slider)();
    const char* key;
};

void PrintTo (const SliderLimitsCase& c, std::ostream* os) { *os << c.name; }

class SettingsSliderLimits  : public SettingsComponentTest,
                              public ::testing::WithParamInterface<SliderLimitsCase> {};

TEST_P (SettingsSliderLimits, RangeStepAndDoubleClickValueAreTheSettingsOwn)
{
    const auto& c = GetParam();
    // expectationFor throws std::invalid_argument for an unknown key, so a mistyped key fails the
    // case instead of comparing against another setting.
    const auto& expected = kxtest::expectationFor (c.key);
    auto editor = open();
    auto& slider = (editor->getSettingsComponent().*c.slider)();

    // Exact comparisons: the slider must be set up with the same numbers as the hand-written
    // table, not with values merely close to them.
    EXPECT_EQ (slider.getMinimum(), expected.minimum);
    EXPECT_EQ (slider.getMaximum(), expected.maximum);
    EXPECT_EQ (slider.getInterval(), expected.step);
    EXPECT_EQ (slider.getDoubleClickReturnValue(), expected.defaultValue);
    // The return value alone is not enough; without double-click return enabled it would never be
    // used.
    EXPECT_TRUE (slider.isDoubleClickReturnEnabled());
}

INSTANTIATE_TEST_SUITE_P (Settings, SettingsSliderLimits, ::testing::Values (
    SliderLimitsCase { "Decay", &SettingsComponent::getDecaySlider, "analyserDecayTime" },
    SliderLimitsCase { "Hold",  &SettingsComponent::getHoldSlider,  "analyserHoldTime" },
    SliderLimitsCase { "Range", &SettingsComponent::getRangeSlider, "analyserRange" },
    SliderLimitsCase { "Tilt",  &SettingsComponent::getTiltSlider,  "analyserTilt" }),
    kxtest::caseName<SliderLimitsCase>);

//==============================================================================
TEST_F (SettingsComponentTest, RecordCaptionFollowsEachEditorsOwnRecorder)
{
    // Both editors share one processor. One click on the first must post a single recordingToggled
    // id and switch both editors to recording with the caption "Stop".
    auto first = open();
    auto second = open();
    auto& firstButton = first->getSettingsComponent().getRecordButton();
    auto& secondButton = second->getSettingsComponent().getRecordButton();

    EXPECT_EQ (firstButton.getButtonText(), juce::String ("Record"));

    BusLog log;
    firstButton.triggerClick();
    kxtest::dispatchPendingMessages();

    EXPECT_EQ (log.ids, std::vector<int> { GlobalMessageId::recordingToggled });
    EXPECT_TRUE (first->getSnapshotsComponent().isRecording());
    EXPECT_TRUE (second->getSnapshotsComponent().isRecording());
    EXPECT_EQ (firstButton.getButtonText(), juce::String ("Stop"));
    EXPECT_EQ (secondButton.getButtonText(), juce::String ("Stop"));

    // An editor opened during the recording is idle, and says so.
    auto third = open();
    EXPECT_EQ (third->getSettingsComponent().getRecordButton().getButtonText(), juce::String ("Record"));
    // Closing the third editor before the stopping click keeps the final checks to the first two
    // editors.
    third.reset();

    // A click on the second editor stops what the first started, and both captions return to
    // "Record".
    secondButton.triggerClick();
    kxtest::dispatchPendingMessages();

    EXPECT_FALSE (first->getSnapshotsComponent().isRecording());
    EXPECT_EQ (firstButton.getButtonText(), juce::String ("Record"));
    EXPECT_EQ (secondButton.getButtonText(), juce::String ("Record"));
}

//==============================================================================
struct MenuItem
{
    int id;
    juce::String text;
    juce::Colour colour;
    bool isHeader;
};

// Walks the menu's items in order, including section headers, into plain records that the tests
// can index and compare.
std::vector<MenuItem> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<MenuItem> items;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        items.push_back ({ item.itemID, item.text, item.colour, item.isSectionHeader });
    }

    return items;
}

TEST_F (SettingsComponentTest, LoadOffersTheStoredSnapshotsNotLoadedInTheirColours)
{
    auto editor = open();
    auto& store = *SnapshotsManager::getInstance();

    // Three distinct opaque colours, so each offered item's colour can be matched to the snapshot
    // it came from.
    const juce::Colour colours[] = { juce::Colour (0xff112233), juce::Colour (0xff445566), juce::Colour (0xff778899) };
    std::vector<Snapshot::Ptr> made;

    for (auto colour : colours)
        made.push_back (store.createSnapshot (colour));

    // Every creation must have succeeded before made[0] and made[2] are removed and indexed.
    ASSERT_NE (made[2], nullptr);
    store.removeSnapshot (made[0].get());
    store.removeSnapshot (made[2].get());

    // Snapshots 1 and 3 are stored but no longer loaded; snapshot 2 is still loaded, so the menu
    // offers only the other two, with ids 1 and 3 matching the numbers in their names.
    auto loadMenu = editor->getSettingsComponent().createLoadMenu();
    const auto items = itemsOf (loadMenu.menu);

    ASSERT_EQ (items.size(), 3u);
    EXPECT_TRUE (items[0].isHeader);
    EXPECT_EQ (items[0].text, juce::String ("Snapshots"));
    EXPECT_EQ (items[1].id, 1);
    EXPECT_EQ (items[1].text, juce::String ("Snapshot 1"));
    EXPECT_EQ (items[1].colour, colours[0]);
    EXPECT_EQ (items[2].id, 3);
    EXPECT_EQ (items[2].text, juce::String ("Snapshot 3"));
    EXPECT_EQ (items[2].colour, colours[2]);

    // Choosing id 3 loads "Snapshot 3" after the still loaded "Snapshot 2", hence at index 1.
    choose (*editor, 3, loadMenu.storedNames);

    const auto loaded = store.getSnapshots();
    ASSERT_EQ (loaded.size(), 2u);
    EXPECT_EQ (loaded[1]->getName(), juce::String ("Snapshot 3"));

    // Everything loaded: only the header.
    choose (*editor, 1, loadMenu.storedNames);
    EXPECT_EQ (itemsOf (editor->getSettingsComponent().createLoadMenu().menu).size(), 1u);
}

TEST_F (SettingsComponentTest, LoadPicksTheNameShownEvenWhenTheFileChangedMeanwhile)
{
    auto editor = open();
    auto& store = *SnapshotsManager::getInstance();

    auto first = store.createSnapshot (juce::Colours::red);
    auto second = store.createSnapshot (juce::Colours::blue);
    ASSERT_NE (second, nullptr);
    store.removeSnapshot (first.get());
    store.removeSnapshot (second.get());

    // The menu and its stored names are captured before the file changes.
    auto loadMenu = editor->getSettingsComponent().createLoadMenu();

    // Meanwhile the first stored snapshot is deleted (as another instance could).
    auto gone = store.loadSnapshot ("Snapshot 1");
    ASSERT_NE (gone, nullptr);
    ASSERT_TRUE (store.deleteSnapshot (gone.get()));

    // Snapshot 1 is gone from the file, yet choosing id 2 must still load "Snapshot 2", so the
    // choice is resolved through the names captured when the menu was built.
    choose (*editor, 2, loadMenu.storedNames);

    const auto loaded = store.getSnapshots();
    ASSERT_EQ (loaded.size(), 1u);
    EXPECT_EQ (loaded[0]->getName(), juce::String ("Snapshot 2"));
}

TEST_F (SettingsComponentTest, DismissingTheMenuLoadsNothing)
{
    auto editor = open();
    auto& store = *SnapshotsManager::getInstance();
    auto made = store.createSnapshot (juce::Colours::red);
    store.removeSnapshot (made.get());

    // Result 0 is what a dismissed menu hands its callback; the store must stay empty.
    choose (*editor, 0, editor->getSettingsComponent().createLoadMenu().storedNames);
    EXPECT_TRUE (store.getSnapshots().empty());
}

//==============================================================================
/** What keeps "Load..." from offering the stored snapshots. */
struct UnofferedCase
{
    const char* name;
    bool fileOverTheLimit;   // otherwise another process holds the lock
    const char* reason;
};

class LoadWithoutOffer  : public SettingsComponentTest,
                          public ::testing::WithParamInterface<UnofferedCase>
{
};

TEST_P (LoadWithoutOffer, SaysWhyAndLeavesTheFileAlone)
{
    const auto& c = GetParam();
    auto editor = open();
    auto& page = editor->getSettingsComponent();
    const auto file = SnapshotsManager::getSnapshotsFile();

    std::unique_ptr<kxtest::LockHeldElsewhere> holder;

    // Either the file is one byte over the reading limit or the lock file next to it is held
    // exclusively, as another process would hold it.
    if (c.fileOverTheLimit)
    {
        // Nothing but spaces: the size alone keeps it from being read, never its text.
        juce::MemoryBlock spaces ((size_t) kx::SafeXml::maxBytes + 1);
        spaces.fillWith (' ');
        ASSERT_TRUE (file.replaceWithData (spaces.getData(), spaces.getSize()));
    }
    else
    {
        // Takes the lock on the file next to the snapshots file; the assertion makes sure the lock
        // was actually taken, or the case would test nothing.
        holder = std::make_unique<kxtest::LockHeldElsewhere> (file.getSiblingFile ("snapshots.lock"),
                                                               kx::InterProcessFileLock::Mode::exclusive);
        ASSERT_TRUE (holder->isHolding());
    }

    // Taken after the setup, so a difference at the end can only come from the page.
    const auto sizeBefore = file.getSize();

    const auto loadMenu = page.createLoadMenu();
    // The reason is matched as a substring of the outcome's error message, and the menu must offer
    // nothing but its header.
    EXPECT_TRUE (loadMenu.outcome.getErrorMessage().contains (c.reason)) << loadMenu.outcome.getErrorMessage();
    EXPECT_EQ (itemsOf (loadMenu.menu).size(), 1u);

    // The button shows no empty menu, but a notice with the reason.
    page.getLoadButton().triggerClick();
    kxtest::dispatchPendingMessages();

    // dismissAllActiveMenus returns whether it dismissed any menu, so false shows that the button
    // opened none.
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus());
    EXPECT_TRUE (editor->getNotice().isVisible());
    EXPECT_EQ (editor->getNotice().getTitle(), "Stored snapshots cannot be offered");
    EXPECT_TRUE (editor->getNotice().getMessage().contains (c.reason)) << editor->getNotice().getMessage();

    // Releases the lock, if held, before the final checks; neither case may write to the file or
    // move it aside into a backup.
    holder.reset();
    EXPECT_EQ (file.getSize(), sizeBefore);
    EXPECT_FALSE (file.getSiblingFile ("snapshots.xml.bak-1").exists());
}

// The reasons are fragments looked for inside longer messages, not whole messages.
INSTANTIATE_TEST_SUITE_P (SettingsComponentTest, LoadWithoutOffer, ::testing::Values (
    UnofferedCase { "FileOverTheLimit",  true,  "is larger than 64 MiB" },
    UnofferedCase { "LockHeldElsewhere", false, "Another program" }),
    kxtest::caseName<UnofferedCase>);

TEST_F (SettingsComponentTest, LoadOnAFileThatCannotBeReadSaysWhereItWasKept)
{
    auto editor = open();
    auto& page = editor->getSettingsComponent();
    const auto file = SnapshotsManager::getSnapshotsFile();
    // The element is cut off, so the file cannot be parsed; the page is expected to move it aside
    // as snapshots.xml.bak-1 and name the backup's full path in the notice.
    ASSERT_TRUE (file.replaceWithText ("<SNAPSHOTS><SNAPSHOT name=\"Kick\""));

    page.getLoadButton().triggerClick();
    kxtest::dispatchPendingMessages();

    // No empty menu, but a notice that says what became of the file.
    const auto backup = file.getSiblingFile ("snapshots.xml.bak-1");
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus());
    EXPECT_TRUE (editor->getNotice().isVisible());
    EXPECT_EQ (editor->getNotice().getTitle(), "Stored snapshots cannot be offered");
    EXPECT_TRUE (editor->getNotice().getMessage().contains ("could not be read, so it was kept as \"" + backup.getFullPathName() + "\""))
        << editor->getNotice().getMessage();
    // The backup must hold the original text byte for byte.
    EXPECT_EQ (backup.loadFileAsString(), "<SNAPSHOTS><SNAPSHOT name=\"Kick\"");
}

//==============================================================================
struct SavedStepsCase
{
    std::string name;
    kx::LabelOnlySlider& (SettingsComponent::*slider)();
    const char* key;
};

void PrintTo (const SavedStepsCase& c, std::ostream* os) { *os << c.name; }

class SettingsSavedSteps  : public SettingsComponentTest,
                            public ::testing::WithParamInterface<SavedStepsCase> {};

TEST_P (SettingsSavedSteps, EveryStepTheUserSetsIsSavedAsItsDecimal)
{
    const auto& c = GetParam();
    const auto& expected = kxtest::expectationFor (c.key);
    auto editor = open();
    auto& slider = (editor->getSettingsComponent().*c.slider)();

    // Steps run from 0 through numStepsOf inclusive, so the maximum is saved too.
    for (int step = 0; step <= kxtest::numStepsOf (expected); ++step)
    {
        // As a drag sets it: the slider snaps the value to its own step.
        slider.setValue (expected.minimum + step * expected.step, juce::sendNotificationSync);

        const auto xml = kxtest::savedSettings (*processor);
        ASSERT_NE (xml, nullptr);
        // Compares the attribute's text, not a parsed double, so each step must be saved as its
        // exact decimal text.
        ASSERT_EQ (xml->getStringAttribute (c.key).toStdString(), kxtest::savedTextOfStep (expected, step)) << "step " << step;
    }
}

INSTANTIATE_TEST_SUITE_P (Settings, SettingsSavedSteps, ::testing::Values (
    SavedStepsCase { "DecayTime", &SettingsComponent::getDecaySlider, "analyserDecayTime" },
    SavedStepsCase { "HoldTime",  &SettingsComponent::getHoldSlider,  "analyserHoldTime" },
    SavedStepsCase { "Range",     &SettingsComponent::getRangeSlider, "analyserRange" },
    SavedStepsCase { "Tilt",      &SettingsComponent::getTiltSlider,  "analyserTilt" }),
    kxtest::caseName<SavedStepsCase>);

//==============================================================================
/** What happens to the page between the menu showing and the choice. */
struct LateChoiceCase
{
    const char* name;
    bool anotherEditorOpen;
    bool lockHeldAtTheChoice;
    bool processorGone;   // the plug-in was removed as well
};

void PrintTo (const LateChoiceCase& c, std::ostream* os) { *os << c.name; }

class LoadChosenAfterThePageWent  : public SettingsComponentTest,
                                    public ::testing::WithParamInterface<LateChoiceCase> {};

TEST_P (LoadChosenAfterThePageWent, BecomesTheProjectsAndStaysOutOfAStoreNoEditorShows)
{
    const auto& c = GetParam();
    auto& store = *SnapshotsManager::getInstance();
    // A second prepared processor stands for another project whose editor and snapshots must stay
    // apart from this one.
    auto other = kxtest::makePreparedProcessor();
    auto editor = open();
    std::unique_ptr<PluginEditor> otherEditor;

    if (c.anotherEditorOpen)
        otherEditor = kxtest::openEditor (*other);

    // Each snapshot is created and then removed, leaving it stored in the file but loaded nowhere.
    for (auto colour : { juce::Colours::red, juce::Colours::blue })
    {
        auto made = store.createSnapshot (colour);
        ASSERT_NE (made, nullptr);
        store.removeSnapshot (made.get());
    }

    // The menu as it showed, then the host closes the window; the menu stays up.
    const auto storedNames = editor->getSettingsComponent().createLoadMenu().storedNames;
    // The safe pointer becomes null once the page is deleted, which is how loadMenuChoice sees
    // that the page has gone.
    juce::Component::SafePointer<SettingsComponent> page (&editor->getSettingsComponent());
    // Held without keeping the processor alive: after the processor is reset, the project must
    // report expired.
    const auto project = processor->getProjectSnapshotsWhileAlive();
    editor.reset();
    kxtest::dispatchPendingMessages();
    ASSERT_EQ (page, nullptr);

    if (c.processorGone)
    {
        processor.reset();
        ASSERT_TRUE (project.expired());
    }

    std::unique_ptr<kxtest::LockHeldElsewhere> holder;

    if (c.lockHeldAtTheChoice)
    {
        holder = std::make_unique<kxtest::LockHeldElsewhere> (SnapshotsManager::getSnapshotsFile().getSiblingFile ("snapshots.lock"),
                                                               kx::InterProcessFileLock::Mode::exclusive);
        ASSERT_TRUE (holder->isHolding());
    }

    // Makes the choice the menu would report after the window closed, with the names captured
    // earlier, a null page and a project that may have expired.
    SettingsComponent::loadMenuChoice (2, storedNames, page, project);
    kxtest::dispatchPendingMessages();

    // The project names it, loaded or not, and shows it when its editor next opens.
    if (! c.processorGone)
        EXPECT_EQ (kxtest::snapshotNamesIn (*processor), juce::StringArray ("Snapshot 2"));

    // The lock case always has another editor open, which is where the notice appears; once the
    // lock is released, reopening this editor loads "Snapshot 2".
    if (c.lockHeldAtTheChoice)
    {
        EXPECT_TRUE (store.getSnapshots().empty());
        ASSERT_NE (otherEditor, nullptr);
        EXPECT_TRUE (otherEditor->getNotice().isVisible());
        EXPECT_EQ (otherEditor->getNotice().getTitle(), "The snapshot was not loaded");
        EXPECT_TRUE (otherEditor->getNotice().getMessage().startsWith ("Another program")) << otherEditor->getNotice().getMessage();

        ASSERT_TRUE (holder->release());
        otherEditor.reset();
        editor = open();
        EXPECT_EQ (kxtest::loadedNames(), juce::StringArray ("Snapshot 2"));
        return;
    }

    // With no editor showing the store, the choice must stay out of it, so the other project
    // neither shows nor records the snapshot; this processor's next editor loads it.
    if (! c.anotherEditorOpen)
    {
        // Nothing showed the store: it holds nothing that another project would save.
        EXPECT_TRUE (store.getSnapshots().empty());
        otherEditor = kxtest::openEditor (*other);
        EXPECT_EQ (otherEditor->getSnapshotsList().getNumRows(), 0);
        EXPECT_TRUE (kxtest::snapshotNamesIn (*other).isEmpty());

        if (c.processorGone)
            return;

        otherEditor.reset();
        editor = open();
        EXPECT_EQ (editor->getSnapshotsList().getNumRows(), 1);
        EXPECT_EQ (kxtest::loadedNames(), juce::StringArray ("Snapshot 2"));
        return;
    }

    // An open editor shows the store, and so shows it.
    EXPECT_EQ (kxtest::loadedNames(), juce::StringArray ("Snapshot 2"));
    EXPECT_EQ (otherEditor->getSnapshotsList().getNumRows(), 1);
}

// The lock is held only in a case with another editor open, since that editor shows the notice.
INSTANTIATE_TEST_SUITE_P (SettingsComponentTest, LoadChosenAfterThePageWent, ::testing::Values (
    LateChoiceCase { "AnotherEditorOpen",                 true,  false, false },
    LateChoiceCase { "NoEditorOpen",                      false, false, false },
    LateChoiceCase { "LockHeldElsewhereAtTheChoice",      true,  true,  false },
    LateChoiceCase { "ProcessorGoneAnotherEditorOpen",    true,  false, true },
    LateChoiceCase { "ProcessorGoneNoEditorOpen",         false, false, true }),
    kxtest::caseName<LateChoiceCase>);

//==============================================================================
TEST_F (SettingsComponentTest, RowsStackFromTheInsetWithTenPixelGaps)
{
    auto editor = open();
    auto& page = editor->getSettingsComponent();
    // Inset 15 on each side leaves 200 - 2 * 15 = 170 for every row's width.
    page.setBounds (0, 0, 200, 400);

    const auto row = [&page] (int index) { return page.getChildComponent (index)->getBounds(); };

    ASSERT_EQ (page.getNumChildComponents(), 9);
    // Each row starts 10 below the one above: 15 + 14 + 10 = 39, 39 + 25 + 10 = 74, and after the
    // 19-tall row, 214 + 19 + 10 = 243.
    EXPECT_EQ (row (0), juce::Rectangle<int> (15, 15, 170, 14));
    EXPECT_EQ (row (1), juce::Rectangle<int> (15, 39, 170, 25));
    EXPECT_EQ (row (2), juce::Rectangle<int> (15, 74, 170, 25));
    EXPECT_EQ (row (3), juce::Rectangle<int> (15, 109, 170, 25));
    EXPECT_EQ (row (4), juce::Rectangle<int> (15, 144, 170, 25));
    EXPECT_EQ (row (5), juce::Rectangle<int> (15, 179, 170, 25));
    EXPECT_EQ (row (6), juce::Rectangle<int> (15, 214, 170, 19));
    EXPECT_EQ (row (7), juce::Rectangle<int> (15, 243, 170, 25));
    EXPECT_EQ (row (8), juce::Rectangle<int> (15, 278, 170, 25));
    // Ties the child order to the layout: the eighth child, at index 7, must be the record button.
    EXPECT_EQ (page.getChildComponent (7), &page.getRecordButton());
}

} // namespace

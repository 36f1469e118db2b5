/*
 * Tests the preset list inside kx::PresetBar: hit-testing rows, painting stripes and highlights,
 * the name editor that the New button opens, and the Save, Load and Delete buttons acting on the
 * selected row. PresetListTest writes empty preset files up front and builds bars of a given size
 * with rows of rowHeight, 20 pixels as the row helpers here assume. click calls the list's
 * buttonClicked directly, and commit types into the name editor and presses return. While the
 * editor is shown it takes the first row and pushes the presets one row down, which shifts both
 * hit-testing and selection.
 */
#include "PresetTestSupport.h"

#include <support/CaseName.h>

namespace
{

using kxtest::caseName;
using kxtest::joined;
using kxtest::mouseAt;

/** A preset list in a bar, over presets made up front. */
class PresetListTest : public kxtest::PresetTest
{
protected:
    void makePresets (std::initializer_list<const char*> names)
    {
        for (auto* name : names)
            writeText (folder.getChildFile (juce::String (name) + ".kxpreset"), "<PRESETSTATE/>");
    }

    // Zero-padded names p00, p01 and so on, so the alphabetical order matches the number order.
    void makeNumberedPresets (int count)
    {
        for (int i = 0; i < count; ++i)
            writeText (folder.getChildFile ("p" + juce::String (i).paddedLeft ('0', 2) + ".kxpreset"), "<PRESETSTATE/>");
    }

    std::unique_ptr<kx::PresetBar> makeBar (int width = 300, int height = 200)
    {
        // Passes rowHeight explicitly, so the row arithmetic in these tests matches the list.
        auto bar = std::make_unique<kx::PresetBar> (state, folder, rowHeight);
        bar->setSize (width, height);
        return bar;
    }

    static void click (kx::PresetBar& bar, juce::Button& button)
    {
        // Calls the listener directly, so the list's own checks decide what happens, not the
        // button's enabled flag.
        bar.getPresetList().buttonClicked (&button);
    }

    static void commit (kx::PresetBar& bar, const juce::String& text)
    {
        auto& editor = bar.getPresetList().getNameEditor();
        // false sends no change message; the return-key handler alone acts on the text.
        editor.setText (text, false);
        bar.getPresetList().textEditorReturnKeyPressed (editor);
    }
};

//==============================================================================
struct RowClickCase
{
    std::string name;
    bool editorShown;
    // Click position in list pixels.
    int y;
    // Row index expected afterwards, -1 for no selection.
    int expectedIndex;
};

void PrintTo (const RowClickCase& c, std::ostream* os) { *os << c.name; }

class PresetListClicks : public PresetListTest,
                         public ::testing::WithParamInterface<RowClickCase> {};

// Three presets in rows of 20 pixels; before each click the first preset is selected.
TEST_P (PresetListClicks, SelectThePresetInTheRowOrNothing)
{
    const auto& c = GetParam();
    makePresets ({ "a", "b", "c" });
    auto bar = makeBar();

    if (c.editorShown)
        click (*bar, bar->getNewButton());

    // Select the first preset, which sits one row down while the editor is shown.
    clickRow (*bar, (c.editorShown ? rowHeight : 0) + 5);
    ASSERT_EQ (bar->getSelectedIndex(), 0);

    clickRow (*bar, c.y);

    EXPECT_EQ (bar->getSelectedIndex(), c.expectedIndex);
    EXPECT_EQ (editingButtonsEnabled (*bar), c.expectedIndex >= 0);
}

// With 20-pixel rows, y 20 is the first pixel of row 1, 59 the last of row 2, and 60 the first
// below three presets. With the editor in row 0, y 45 hits row 2, which holds preset index 1; y 85
// falls past the last preset in row 3; and y 10 hits the editor row.
INSTANTIATE_TEST_SUITE_P (Table, PresetListClicks, ::testing::Values (
    RowClickCase { "ThirdRow",                     false, 45, 2 },
    RowClickCase { "TopOfTheSecondRow",            false, 20, 1 },
    RowClickCase { "BottomOfTheThirdRow",          false, 59, 2 },
    RowClickCase { "JustBelowTheLast",             false, 60, -1 },
    RowClickCase { "FurtherBelow",                 false, 75, -1 },
    RowClickCase { "EditorShownThirdRow",          true,  45, 1 },
    RowClickCase { "EditorShownBelowTheLast",      true,  85, -1 },
    RowClickCase { "EditorRow",                    true,  10, -1 }),
    caseName<RowClickCase>);

//==============================================================================
const juce::Colour backdrop (0xff808080);

juce::Image paintList (kx::PresetBar& bar)
{
    return kxtest::paintOver (backdrop, bar.getPresetList());
}

juce::Colour stripe()
{
    // The stripe colour: the darker black shade over the backdrop.
    return backdrop.overlaidWith (juce::Colours::black.withAlpha ((juce::uint8) 0x3f));
}

::testing::AssertionResult rowIs (const juce::Image& image, int row, juce::Colour expected)
{
    // The right end of a row: short names never reach it.
    return kxtest::pixelIs (image, image.getWidth() - 10, row * 20 + 10, expected) << "row " << row;
}

/** True if any pixel of the row differs from the colour: something was written there. */
bool rowHasInk (const juce::Image& image, int row, juce::Colour background)
{
    // Scans the whole 20-pixel band of the row and stops at the first pixel that differs.
    for (int y = row * 20; y < (row + 1) * 20; ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y) != background)
                return true;

    return false;
}

TEST_F (PresetListTest, RowsAreStripedAndHighlighted)
{
    makePresets ({ "a", "b", "c" });
    auto bar = makeBar();
    auto& list = bar->getPresetList();

    clickRow (*bar, 5);
    // Row 0 selected and the mouse over row 2 (y 45).
    list.mouseMove (mouseAt (list, 10, 45));

    auto image = paintList (*bar);
    EXPECT_TRUE (rowIs (image, 0, juce::Colour (0xff1e7a2d)));     // selected
    EXPECT_TRUE (rowIs (image, 1, stripe()));
    EXPECT_TRUE (rowIs (image, 2, juce::Colour (0xff4c4944)));     // under the mouse
    // Striping continues past the presets on odd rows; even rows show the backdrop.
    EXPECT_TRUE (rowIs (image, 3, stripe()));                      // past the presets: stripes only
    EXPECT_TRUE (rowIs (image, 4, backdrop));
    EXPECT_TRUE (rowHasInk (image, 2, juce::Colour (0xff4c4944)));
    EXPECT_FALSE (rowHasInk (image, 4, backdrop));

    // The selection wins over the mouse; below the presets nothing lights up.
    list.mouseMove (mouseAt (list, 10, 5));
    // The hovered row is still tracked, but the selected colour is painted.
    EXPECT_EQ (list.getHoveredRow(), 0);
    image = paintList (*bar);
    EXPECT_TRUE (rowIs (image, 0, juce::Colour (0xff1e7a2d)));

    list.mouseMove (mouseAt (list, 10, 85));
    // The hovered row is reported as 4 even though no preset is there, and nothing is highlighted.
    EXPECT_EQ (list.getHoveredRow(), 4);
    image = paintList (*bar);
    EXPECT_TRUE (rowIs (image, 2, backdrop));
    EXPECT_TRUE (rowIs (image, 4, backdrop));

    list.mouseExit (mouseAt (list, 10, 85));
    // Leaving the list clears the hovered row to -1.
    EXPECT_EQ (list.getHoveredRow(), -1);
}

//==============================================================================
TEST_F (PresetListTest, NewButtonOpensTheEditorInTheFirstRow)
{
    makePresets ({ "a", "b", "c" });
    auto bar = makeBar();

    // y 25 is row 1, preset b.
    clickRow (*bar, 25);
    ASSERT_TRUE (editingButtonsEnabled (*bar));

    click (*bar, bar->getNewButton());

    auto& editor = bar->getPresetList().getNameEditor();
    EXPECT_TRUE (editor.isVisible());
    // The editor spans the list width, 253 in a 300 x 200 bar, and one row.
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 253, rowHeight));
    EXPECT_EQ (bar->getSelectedIndex(), -1);
    EXPECT_FALSE (editingButtonsEnabled (*bar));

    // The presets moved one row down.
    clickRow (*bar, 25);
    // y 25 now hits row 1, which holds preset index 0.
    EXPECT_EQ (bar->getSelectedIndex(), 0);
}

TEST_F (PresetListTest, NewButtonGrowsTheListAndLeavesRoomForTheScrollBar)
{
    makeNumberedPresets (5);
    auto bar = makeBar (300, 100);
    auto& list = bar->getPresetList();
    EXPECT_EQ (list.getHeight(), 5 * rowHeight);

    click (*bar, bar->getNewButton());

    // Six rows overflow the viewport, so the scroll bar appears and the editor is narrowed by its
    // thickness.
    EXPECT_EQ (list.getHeight(), 6 * rowHeight);
    ASSERT_TRUE (bar->getViewport().getVerticalScrollBar().isVisible());
    EXPECT_EQ (list.getNameEditor().getBounds(),
               juce::Rectangle<int> (0, 0, 253 - bar->getViewport().getScrollBarThickness(), rowHeight));
}

TEST_F (PresetListTest, EscapePutsTheEditorAwayAndSavesNothing)
{
    makePresets ({ "a" });
    auto bar = makeBar();
    click (*bar, bar->getNewButton());

    auto& editor = bar->getPresetList().getNameEditor();
    editor.setText ("typed", false);
    bar->getPresetList().textEditorEscapeKeyPressed (editor);

    EXPECT_FALSE (editor.isVisible());
    // Escape also clears the typed text.
    EXPECT_TRUE (editor.isEmpty());
    EXPECT_EQ (joined (bar->getPresetNames()), "a");
    EXPECT_EQ (bar->getSelectedIndex(), -1);
}

//==============================================================================
TEST_F (PresetListTest, CommittingANewNameSavesSelectsAndScrollsItToTheTop)
{
    makeNumberedPresets (20);
    auto bar = makeBar (300, 100);
    setParameters (0.25f, 3);

    click (*bar, bar->getNewButton());
    // p10a sorts right after p10, at index 11 (p00 to p10 take 0 to 10); with the editor closed
    // the rows are not shifted.
    commit (*bar, "p10a");

    EXPECT_TRUE (folder.getChildFile ("p10a.kxpreset").existsAsFile());
    EXPECT_FALSE (bar->getPresetList().getNameEditor().isVisible());
    EXPECT_TRUE (bar->getPresetList().getNameEditor().isEmpty());
    EXPECT_EQ (bar->getPresetNames()[11], "p10a");
    EXPECT_EQ (bar->getSelectedIndex(), 11);
    EXPECT_TRUE (editingButtonsEnabled (*bar));
    // The new preset's row is scrolled to the top of the viewport.
    EXPECT_EQ (bar->getViewport().getViewPositionY(), 11 * rowHeight);

    setParameters (1.0f, 0);
    // Load acts on the newly selected preset.
    click (*bar, bar->getLoadButton());
    EXPECT_FLOAT_EQ (getGain(), 0.25f);
    EXPECT_EQ (getMode(), 3);
}

TEST_F (PresetListTest, CommittingAnExistingNameOverwritesItAndSelectsIt)
{
    makePresets ({ "a", "b", "c" });
    auto bar = makeBar();
    setParameters (0.75f, 2);

    click (*bar, bar->getNewButton());
    // The existing file is overwritten and listed once.
    commit (*bar, "b");

    EXPECT_EQ (joined (bar->getPresetNames()), "a|b|c");
    EXPECT_EQ (bar->getSelectedIndex(), 1);

    setParameters (0.0f, 0);
    bar->loadPreset ("b");
    EXPECT_FLOAT_EQ (getGain(), 0.75f);
}

TEST_F (PresetListTest, CommittingAnEmptyNameOnlyHidesTheEditor)
{
    makePresets ({ "a" });
    auto bar = makeBar();

    click (*bar, bar->getNewButton());
    // An empty name writes nothing.
    commit (*bar, {});

    EXPECT_FALSE (bar->getPresetList().getNameEditor().isVisible());
    EXPECT_EQ (joined (listSandbox()), "user|user/presets|user/presets/a.kxpreset");
    EXPECT_EQ (bar->getSelectedIndex(), -1);
    EXPECT_FALSE (editingButtonsEnabled (*bar));
}

TEST_F (PresetListTest, CommittingANameThatMatchesNoPresetSelectsNothing)
{
    makePresets ({ "a", "b" });
    auto bar = makeBar();

    // Each refused name writes nothing and leaves no selection.
    for (auto* name : { "x/y", "../x", "..", "tab\there" })
    {
        click (*bar, bar->getNewButton());
        commit (*bar, name);

        EXPECT_EQ (bar->getSelectedIndex(), -1) << name;
        EXPECT_FALSE (editingButtonsEnabled (*bar)) << name;
    }

    EXPECT_EQ (joined (listSandbox()), "user|user/presets|user/presets/a.kxpreset|user/presets/b.kxpreset");
}

//==============================================================================
TEST_F (PresetListTest, ButtonsActOnTheSelectedPreset)
{
    makePresets ({ "a", "b", "c" });
    auto bar = makeBar();

    clickRow (*bar, 25);
    setParameters (0.25f, 1);
    // Save overwrites the selected preset, b.
    click (*bar, bar->getSaveButton());

    setParameters (1.0f, 0);
    click (*bar, bar->getLoadButton());
    EXPECT_FLOAT_EQ (getGain(), 0.25f);
    EXPECT_EQ (getMode(), 1);
    EXPECT_EQ (bar->getSelectedIndex(), 1);

    click (*bar, bar->getDeleteButton());
    EXPECT_EQ (joined (bar->getPresetNames()), "a|c");
    EXPECT_EQ (bar->getSelectedIndex(), -1);
    EXPECT_FALSE (editingButtonsEnabled (*bar));
}

TEST_F (PresetListTest, ButtonsWithoutASelectionDoNothing)
{
    makePresets ({ "a" });
    auto bar = makeBar();
    setParameters (0.25f, 1);
    bar->savePreset ("a");
    setParameters (1.0f, 2);

    ASSERT_EQ (bar->getSelectedIndex(), -1);

    // With no selection, none of the three buttons may act.
    for (auto* button : { &bar->getSaveButton(), &bar->getLoadButton(), &bar->getDeleteButton() })
        click (*bar, *button);

    EXPECT_EQ (joined (listSandbox()), "user|user/presets|user/presets/a.kxpreset");
    EXPECT_FLOAT_EQ (getGain(), 1.0f);

    bar->loadPreset ("a");
    EXPECT_FLOAT_EQ (getGain(), 0.25f);
}

TEST_F (PresetListTest, DeletingTheLastPresetLeavesAnEmptyStripedListOfTheSameHeight)
{
    makeNumberedPresets (6);
    auto bar = makeBar (300, 100);
    auto& list = bar->getPresetList();
    ASSERT_EQ (list.getHeight(), 6 * rowHeight);

    // Always deletes whatever is in the top row.
    for (int remaining = 6; remaining > 0; --remaining)
    {
        clickRow (*bar, 5);
        click (*bar, bar->getDeleteButton());
    }

    EXPECT_TRUE (bar->getPresetNames().isEmpty());
    // The list keeps its six-row height though no presets remain.
    EXPECT_EQ (list.getHeight(), 6 * rowHeight);

    const auto image = paintList (*bar);

    for (int row = 0; row < 6; ++row)
    {
        // Odd rows are striped, even rows show the backdrop, and no row carries text.
        const auto colour = row % 2 != 0 ? stripe() : backdrop;
        EXPECT_TRUE (rowIs (image, row, colour));
        EXPECT_FALSE (rowHasInk (image, row, colour)) << "row " << row;
    }
}

TEST_F (PresetListTest, NothingShownClearsTheSelection)
{
    makePresets ({ "a", "b" });
    auto bar = makeBar();
    auto& list = bar->getPresetList();

    clickRow (*bar, 25);
    // With two rows shown, selection 1 is still in range and stays.
    list.shownChanged (2);
    EXPECT_EQ (bar->getSelectedIndex(), 1);
    EXPECT_TRUE (editingButtonsEnabled (*bar));

    // Nothing shown clears the selection and disables the editing buttons.
    list.shownChanged (0);
    EXPECT_EQ (bar->getSelectedIndex(), -1);
    EXPECT_FALSE (editingButtonsEnabled (*bar));
}

} // namespace

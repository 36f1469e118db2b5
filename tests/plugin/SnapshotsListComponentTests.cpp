/*
 * Drives the snapshot list, its rows and the SnapshotsManager store behind them through gtest
 * cases. Each test writes the snapshot XML file with storeSnapshots, loads some of it into the
 * store, and builds one or more lists inside a shared parent. It then clicks, types or answers
 * delete boxes through the small helpers above the fixtures. Results are read back three ways: the
 * rows a list shows, the snapshots the store holds, and the file parsed afresh by readElement.
 * Several lists or editors watch one store, so most cases check that a change made through one
 * reaches the others, with queued messages dispatched before anything is checked.
 */
#include <gtest/gtest.h>
#include "snapshots/SnapshotsListComponent.h"
#include "snapshots/SnapshotsXml.h"
#include <kx/lookandfeel/Fonts.h>
#include <kx/lookandfeel/LookAndFeel.h>
#include <qv/GlobalMessageId.h>
#include <support/CaseName.h>
#include <support/ComponentProbes.h>
#include <support/MessageLoop.h>
#include <support/MouseEvents.h>
#include <support/TemporaryHome.h>

#include "PluginEditorTestSupport.h"

#include <cmath>
#include <functional>
#include <thread>
#include <vector>

using kxtest::pixelIs;

namespace
{

// One entry for storeSnapshots: the name and colour it writes as attributes of a snapshot element.
struct StoredSnapshot
{
    juce::String name;
    juce::Colour colour;
};

/** Writes the snapshot file with these snapshots, each a flat curve at -60 dB. */
void storeSnapshots (const std::vector<StoredSnapshot>& snapshots)
{
    // Built whole in memory and written in one go, so each call replaces the file and drops any
    // snapshot it is not given; the deleted-elsewhere test relies on that.
    juce::XmlElement root (SnapshotsXml::rootTag);

    for (auto& s : snapshots)
    {
        auto* element = root.createNewChildElement (SnapshotsXml::snapshotTag);
        element->setAttribute (SnapshotsXml::nameAttribute, s.name);
        element->setAttribute (SnapshotsXml::colourAttribute, s.colour.toString());

        // Five points, x = 0, 250, 500, 750 and 1000, each at y 500; the cross test later expects
        // these five children to survive an unload.
        for (int x = 0; x <= 1000; x += 250)
        {
            auto* point = element->createNewChildElement (SnapshotsXml::pointTag);
            point->setAttribute (SnapshotsXml::xAttribute, x);
            point->setAttribute (SnapshotsXml::yAttribute, 500);
        }
    }

    // An ASSERT in a void helper only returns from the helper; the calling test carries on but is
    // already marked failed.
    ASSERT_TRUE (root.writeTo (SnapshotsManager::getSnapshotsFile()));
}

// Names in the given order, as loadSnapshots takes them.
juce::StringArray namesOf (const std::vector<StoredSnapshot>& snapshots)
{
    juce::StringArray names;

    for (auto& s : snapshots)
        names.add (s.name);

    return names;
}

/** The file's element of that name, read afresh; null when there is none. */
std::unique_ptr<juce::XmlElement> readElement (const juce::String& name)
{
    // Parsed on every call, so it shows what the store last wrote to disk, not what it holds in
    // memory.
    auto root = juce::XmlDocument::parse (SnapshotsManager::getSnapshotsFile());

    // A missing or unparsable file counts as having no such element.
    if (root == nullptr)
        return {};

    // Copied out because the parsed root, and every child in it, is freed when root goes out of
    // scope.
    if (auto* element = root->getChildByAttribute (SnapshotsXml::nameAttribute, name))
        return std::make_unique<juce::XmlElement> (*element);

    return {};
}

// What a list shows, top row first, read from each row's label text.
juce::StringArray rowNames (const SnapshotsListComponent& list)
{
    juce::StringArray names;

    for (int i = 0; i < list.getNumRows(); ++i)
        names.add (list.getRow (i)->getNameLabel().getText());

    return names;
}

// The store's loaded snapshots in its own order, which the tests expect every list's rows to
// match.
juce::StringArray loadedNames()
{
    juce::StringArray names;

    for (auto& snapshot : SnapshotsManager::getInstance()->getSnapshots())
        names.add (snapshot->getName());

    return names;
}

// Returns a null Ptr when no loaded snapshot has that name; the meanwhile cases pass the result
// straight on to the store.
Snapshot::Ptr loaded (const juce::String& name)
{
    for (auto& snapshot : SnapshotsManager::getInstance()->getSnapshots())
        if (snapshot->getName() == name)
            return snapshot;

    return {};
}

/** The width the Part's row asks for: its text in Open Sans SemiBold 14 with kerning
    0.1, rounded up, plus 68.
*/
int preferredWidthOf (const juce::String& name)
{
    auto font = kx::openSansSemiBoldFont();
    font.setHeight (14.0f);
    font.setExtraKerningFactor (0.1f);
    // For a text measuring 41.3 px, ceil gives 42 and adding 68 gives 110. The layout test
    // subtracts the same 68 for the label, so a row at exactly this width leaves the label the
    // text's width.
    return (int) std::ceil (font.getStringWidthFloat (name)) + 68;
}

// Tests that pick green or blue need the palette to hold a swatch of exactly that colour, or
// pickColour fails.
const juce::Colour red (0xffff5f3f), green (0xff33cc4c), blue (0xff6666ff);

void click (juce::Button& button)
{
    // triggerClick delivers the click asynchronously, so the queue is dispatched before the caller
    // looks at the result.
    button.triggerClick();
    kxtest::dispatchPendingMessages();
}

/** Clicks the row's bin; the box it opened, if any. */
juce::AlertWindow* askToDelete (SnapshotsListComponent& list, int row)
{
    // Read after the click's messages have run, so a box the click opened is already there; null
    // when none is open.
    click (list.getRow (row)->getDeleteButton());
    return list.getDeleteConfirmation();
}

/** As the user does; the handlers are reached through Component, where they are public. */
void doubleClick (juce::Component& component)
{
    // Calls the handler directly rather than going through the desktop's mouse sources, so no
    // window or peer is needed.
    component.mouseDoubleClick (kxtest::mouseAt (component, 5, 5));
}

void press (juce::Component& component, const juce::KeyPress& key)
{
    // Whether the key was used is ignored; tests check the outcome instead.
    component.keyPressed (key);
}

void answer (juce::AlertWindow& box, const juce::String& buttonName)
{
    // The button is found by its name, "OK" or "Cancel"; the dispatch lets the answer's callback
    // run.
    box.triggerButtonClick (buttonName);
    kxtest::dispatchPendingMessages();
}

//==============================================================================
class SnapshotsListTest  : public ::testing::Test
{
protected:
    // The store is a singleton, so deleting it first makes each test start with nothing loaded and
    // no listeners left over.
    void SetUp() override
    {
        SnapshotsManager::deleteInstance();
        // Every list sits at (15, 15) inside this 600 by 400 parent, so the default 400 by 300
        // list fits.
        parent.setBounds (0, 0, 600, 400);
    }

    void TearDown() override
    {
        // Lists go first so they close their boxes and stop following the store while it still
        // exists; the dispatch runs whatever their teardown queued, and only then is the store
        // deleted.
        lists.clear();
        kxtest::dispatchPendingMessages();
        SnapshotsManager::deleteInstance();
    }

    /** Stores and loads the snapshots. */
    void load (const std::vector<StoredSnapshot>& snapshots)
    {
        // Asserting the count catches any name that failed to load.
        storeSnapshots (snapshots);
        ASSERT_EQ (SnapshotsManager::getInstance()->loadSnapshots (namesOf (snapshots)).size(), snapshots.size());
    }

    /** A list inside the parent at (15, 15), as the editor places it. */
    SnapshotsListComponent& makeList (int width = 400, int height = 300)
    {
        // Owned by lists, so the returned reference stays valid until TearDown or an explicit
        // removeObject.
        auto* list = lists.add (new SnapshotsListComponent());
        parent.addAndMakeVisible (list);
        list->setBounds (15, 15, width, height);
        return *list;
    }

    // Declared first, so it is constructed before parent and lists and destroyed after them.
    kxtest::TemporaryHome home;
    juce::Component parent;
    // Every list makeList built; clearing it, or removing one, is how tests destroy a list.
    juce::OwnedArray<SnapshotsListComponent> lists;
};

} // namespace

//==============================================================================
namespace
{

// One layout: the name gtest shows, the snapshot names in load order, and the list's own width and
// height.
struct LayoutCase
{
    std::string name;
    std::vector<juce::String> names;
    int width, height;
};

class SnapshotsListLayout  : public SnapshotsListTest,
                             public ::testing::WithParamInterface<LayoutCase> {};

} // namespace

TEST_P (SnapshotsListLayout, RowsStackInARightAlignedColumnAsWideAsTheWidestRow)
{
    const auto& c = GetParam();
    std::vector<StoredSnapshot> snapshots;
    // 50 is the width asked for with no rows; each name's preferred width is at least 68, so 50
    // only survives in NoRows.
    int widest = 50;

    for (auto& name : c.names)
    {
        snapshots.push_back ({ name, red });
        widest = juce::jmax (widest, preferredWidthOf (name));
    }

    // NoRows stores and loads nothing, so its list starts from an empty store.
    if (! snapshots.empty())
        load (snapshots);

    auto& list = makeList (c.width, c.height);
    ASSERT_EQ (list.getNumRows(), (int) c.names.size());
    EXPECT_EQ (list.getRowsWidth(), widest);

    // Rows are never wider than the list: in NarrowerThanTheWidestRow the long name asks for more
    // than 60, so the column is 60 and starts at 15 + 60 - 60 = 15, the list's own left edge.
    const auto column = juce::jmin (c.width, widest);
    const auto numRows = (int) c.names.size();
    // Rows are 20 high with 5 px between them, so n rows span 25 (n - 1) + 20: three rows span 70,
    // cut to the list's 30 in LowerThanItsRows.
    const auto rowsHeight = numRows == 0 ? 0 : juce::jmin (c.height, 25 * (numRows - 1) + 20);
    // The rows' bounds are in the parent's space, hence the 15s, and right-aligned: at width 400
    // the column starts at 15 + 400 - column.
    EXPECT_EQ (list.getRowsBounds(), juce::Rectangle<int> (15 + c.width - column, 15, column, rowsHeight));

    for (int i = 0; i < numRows; ++i)
    {
        auto& row = *list.getRow (i);
        SCOPED_TRACE (row.getNameLabel().getText());
        // Row bounds are in the list's space, so they carry no 15 offset.
        EXPECT_EQ (row.getBounds(), juce::Rectangle<int> (c.width - column, 25 * i, column, 20));

        // Inside the row, from the right; the label takes what is left, never less than nothing.
        const auto w = column;
        // From the right edge: the 10 px cross, 5 px of space, the 12 px bin, 4 px, then the 12 px
        // colour button; the swatch holds the left 15 px and the label starts at 20.
        EXPECT_EQ (row.getCrossButton().getBounds(), juce::Rectangle<int> (w - 10, 5, 10, 10));
        EXPECT_EQ (row.getDeleteButton().getBounds(), juce::Rectangle<int> (w - 27, 4, 12, 12));
        EXPECT_EQ (row.getColourButton().getBounds(), juce::Rectangle<int> (w - 43, 4, 12, 12));
        EXPECT_EQ (row.getSwatchBounds(), juce::Rectangle<int> (0, 0, 15, 20));
        // At column 60 the label would be 60 - 68 = -8 wide, so it is expected at 0.
        EXPECT_EQ (row.getNameLabel().getBounds(), juce::Rectangle<int> (20, 0, juce::jmax (0, w - 68), 20));
    }
}

INSTANTIATE_TEST_SUITE_P (SnapshotsList, SnapshotsListLayout, ::testing::Values (
    LayoutCase { "NoRows",                     {},                                         400, 300 },
    LayoutCase { "TwoNamesOfDifferentWidths",  { "Kick", "A much longer snapshot name" },   400, 300 },
    LayoutCase { "NarrowerThanTheWidestRow",   { "A much longer snapshot name", "Kick" },   60, 300 },
    LayoutCase { "LowerThanItsRows",           { "One", "Two", "Three" },                  400, 30 }),
    kxtest::caseName<LayoutCase>);

TEST_F (SnapshotsListTest, ARowAtItsPreferredWidthGivesTheLabelExactlyTheTextWidth)
{
    const juce::String name ("Snare, room mics");
    load ({ { name, green } });
    auto& list = makeList();

    auto& label = list.getRow (0)->getNameLabel();
    // The list is 400 wide, wider than this name needs, yet the label gets the text width only,
    // because the column is only as wide as the widest row.
    EXPECT_EQ (label.getWidth(), preferredWidthOf (name) - 68);
    EXPECT_EQ (label.getFont().getTypefaceName(), juce::String ("Open Sans SemiBold"));
    EXPECT_FLOAT_EQ (label.getFont().getHeight(), 14.0f);
}

TEST_F (SnapshotsListTest, ClicksBesideTheRowsReachWhatLiesBeneath)
{
    load ({ { "Kick", red } });
    auto& list = makeList();
    // getComponentAt finds nothing in an invisible component, so the parent is shown first.
    parent.setVisible (true);
    const auto rows = list.getRowsBounds();

    // Beside the column and below the rows: the parent, not the list.
    EXPECT_EQ (parent.getComponentAt (rows.getX() - 5, rows.getY() + 5), &parent);
    // The row ends at y 35; 20 px lower is still inside the list's 300 px height, so getting the
    // parent here shows the list lets clicks outside its rows pass through.
    EXPECT_EQ (parent.getComponentAt (rows.getX() + 5, rows.getBottom() + 20), &parent);

    // On a row: the row or one of its children.
    auto* hit = parent.getComponentAt (rows.getX() + 3, rows.getY() + 10);
    // A button or the label inside the row may take the hit, so either counts.
    EXPECT_TRUE (hit == list.getRow (0) || list.getRow (0)->isParentOf (hit));
}

//==============================================================================
TEST_F (SnapshotsListTest, ARowShowsItsColourInTheLegendTheButtonsAndTheName)
{
    load ({ { "Kick", blue } });
    auto& list = makeList();
    auto& row = *list.getRow (0);
    ASSERT_EQ (row.getHeight(), 20);

    // The three buttons differ in type, so each is cast to Component to share one initializer
    // list.
    for (juce::Component* button : { (juce::Component*) &row.getColourButton(), (juce::Component*) &row.getDeleteButton(),
                                     (juce::Component*) &row.getCrossButton() })
        EXPECT_EQ (button->findColour (juce::TextButton::buttonColourId), blue);

    auto& label = row.getNameLabel();
    // The name is drawn in the row colour taken 60% of the way toward white, the same while
    // editing, with a fully transparent editing outline.
    EXPECT_EQ (label.findColour (juce::Label::textColourId), blue.interpolatedWith (juce::Colours::white, 0.6f));
    EXPECT_EQ (label.findColour (juce::Label::textWhenEditingColourId), blue.interpolatedWith (juce::Colours::white, 0.6f));
    EXPECT_EQ (label.findColour (juce::Label::outlineWhenEditingColourId), juce::Colour (0x00000000));
    EXPECT_EQ (label.findColour (juce::TextEditor::highlightColourId), juce::Colour (0x3f6666ff));
    EXPECT_EQ (label.findColour (juce::CaretComponent::caretColourId), blue);

    // The sample: a dark bar (0, 8, 15, 3) around a blue line (1, 9, 13, 1).
    const auto backdrop = juce::Colours::white;
    // Painted over an opaque white backdrop, so any pixel the row leaves untouched reads as white.
    const auto image = kxtest::paintOver (backdrop, row);
    const juce::Colour dark (0xff191817);

    for (int x = 1; x <= 13; ++x)
        EXPECT_TRUE (pixelIs (image, x, 9, blue, 0)) << x;

    // x 0 to 14 covers the bar's 15 px; rows 7 and 11, just outside it, must stay backdrop.
    for (int x = 0; x <= 14; ++x)
    {
        EXPECT_TRUE (pixelIs (image, x, 8, dark, 0)) << x;
        EXPECT_TRUE (pixelIs (image, x, 10, dark, 0)) << x;
        EXPECT_TRUE (pixelIs (image, x, 7, backdrop, 0)) << x;
        EXPECT_TRUE (pixelIs (image, x, 11, backdrop, 0)) << x;
    }

    // The bar's ends frame the line on row 9, and x 15 lies past the swatch.
    EXPECT_TRUE (pixelIs (image, 0, 9, dark, 0));
    EXPECT_TRUE (pixelIs (image, 14, 9, dark, 0));
    EXPECT_TRUE (pixelIs (image, 15, 9, backdrop, 0));
}

//==============================================================================
namespace
{

struct RenameCase
{
    std::string name;
    juce::String typed;
    juce::String expected;   // the name the snapshot ends with
};

class SnapshotsListRename  : public SnapshotsListTest,
                             public ::testing::WithParamInterface<RenameCase> {};

} // namespace

TEST_P (SnapshotsListRename, ADoubleClickedNameTakesTheTypedTextOrKeepsItsOwn)
{
    const auto& c = GetParam();

    // "Hat" is stored but not loaded: its name is taken all the same.
    storeSnapshots ({ { "Kick", red }, { "Snare", green }, { "Hat", blue } });
    // Only Kick and Snare are loaded, so the rows are Kick then Snare while Hat stays in the file
    // only.
    ASSERT_EQ (SnapshotsManager::getInstance()->loadSnapshots ({ "Kick", "Snare" }).size(), 2u);

    // A second list shows that a rename made through one list reaches the other.
    auto& first = makeList();
    auto& second = makeList();
    auto& label = first.getRow (0)->getNameLabel();

    doubleClick (label);
    auto* editor = label.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);

    // false sends no change message, so only the return key commits the text.
    editor->setText (c.typed, false);
    editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    kxtest::dispatchPendingMessages();

    EXPECT_FALSE (label.isBeingEdited());
    EXPECT_EQ (loadedNames(), juce::StringArray (c.expected, "Snare"));
    EXPECT_EQ (rowNames (first), juce::StringArray (c.expected, "Snare"));
    EXPECT_EQ (rowNames (second), juce::StringArray (c.expected, "Snare"));
    EXPECT_NE (readElement (c.expected), nullptr);

    // For every case but the empty one, Kick's element must be gone from the file, so the rename
    // replaced it rather than copying it.
    if (c.expected != "Kick")
    {
        EXPECT_EQ (readElement ("Kick"), nullptr);
    }

    // The column follows the new name's width.
    EXPECT_EQ (first.getRowsWidth(), juce::jmax (preferredWidthOf (c.expected), preferredWidthOf ("Snare")));
}

// Snare is loaded and Hat only stored, yet both names are taken and get " Alt"; "hat" differs from
// "Hat" only in case and is kept as typed; an empty name leaves Kick as it was.
INSTANTIATE_TEST_SUITE_P (SnapshotsList, SnapshotsListRename, ::testing::Values (
    RenameCase { "AFreeName",                   "Kick, close mic",  "Kick, close mic" },
    RenameCase { "SpacesAreKept",               " Kick ",           " Kick " },
    RenameCase { "ALoadedNameGetsAlt",          "Snare",            "Snare Alt" },
    RenameCase { "AStoredNameGetsAlt",          "Hat",              "Hat Alt" },
    RenameCase { "NamesDifferingInCaseAreFree", "hat",              "hat" },
    RenameCase { "AnEmptyNameRestoresTheOld",   "",                 "Kick" }),
    kxtest::caseName<RenameCase>);

TEST_F (SnapshotsListTest, ARenameOrDeleteTheFileRefusesChangesNothingAndSaysWhy)
{
    load ({ { "Kick", red } });
    auto& list = makeList();
    auto& label = list.getRow (0)->getNameLabel();
    juce::StringArray failures;
    // Both refusals arrive here as a title and a reason, joined for matching.
    list.onStoreFailure = [&failures] (const juce::String& title, const juce::String& reason) { failures.add (title + ": " + reason); };

    // A file where the snapshot file's folder should be: nothing can be read or written.
    const auto folder = SnapshotsManager::getSnapshotsFile().getParentDirectory();
    // Deleting the folder and writing a file at its path means the folder cannot be made again
    // while the test runs.
    ASSERT_TRUE (folder.deleteRecursively());
    ASSERT_TRUE (folder.replaceWithText ("in the way"));

    doubleClick (label);
    ASSERT_NE (label.getCurrentTextEditor(), nullptr);
    label.getCurrentTextEditor()->setText ("Bass", false);
    // false keeps the typed text, so ending the edit commits "Bass" rather than discarding it.
    label.hideEditor (false);

    // A refused rename leaves the row's label and the store on the old name.
    EXPECT_EQ (label.getText(), juce::String ("Kick"));
    EXPECT_EQ (loadedNames(), juce::StringArray ("Kick"));

    // The bin's OK cannot delete it either: the row stays, and both say why.
    auto* box = askToDelete (list, 0);
    ASSERT_NE (box, nullptr);
    answer (*box, "OK");
    EXPECT_EQ (rowNames (list), juce::StringArray ("Kick"));

    // Rename first, then delete, each title followed by the same reason.
    ASSERT_EQ (failures.size(), 2);
    EXPECT_TRUE (failures[0].startsWith ("The snapshot was not renamed: The snapshot folder cannot be made")) << failures[0];
    EXPECT_TRUE (failures[1].startsWith ("The snapshot was not deleted: The snapshot folder cannot be made")) << failures[1];
    // The file in the folder's place is removed so later tests can make the folder.
    EXPECT_TRUE (folder.deleteFile());
}

//==============================================================================
namespace
{

// Looks only at the parent's direct children for a call-out box, then at that box's children for
// the palette.
kx::ColourPalette* findPalette (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
        if (auto* box = dynamic_cast<juce::CallOutBox*> (child))
            for (auto* content : box->getChildren())
                if (auto* palette = dynamic_cast<kx::ColourPalette*> (content))
                    return palette;

    return nullptr;
}

/** Opens the row's palette inside the box parent and picks the swatch of that colour. */
void pickColour (SnapshotsListItem& row, juce::Component& boxParent, juce::Colour colour)
{
    // The box opens inside boxParent, where findPalette searches, instead of on the desktop.
    row.getColourButton().setBoxParent (&boxParent);
    row.getColourButton().triggerClick();
    // The palette appears only after messages run, so they are dispatched until it shows or the
    // 2000 limit passes.
    ASSERT_TRUE (kxtest::dispatchMessagesUntil ([&] { return findPalette (boxParent) != nullptr; }, 2000));

    auto* palette = findPalette (boxParent);

    // Picks the first swatch whose colour equals the one asked for.
    for (int i = 0; i < palette->getNumSwatches(); ++i)
    {
        if (palette->getSwatch (i)->getColour() == colour)
        {
            palette->getSwatch (i)->triggerClick();
            kxtest::dispatchPendingMessages();
            return;
        }
    }

    // Reached only when no swatch matched.
    FAIL() << "no swatch of " << colour.toString();
}

void closeBoxes (juce::Component& boxParent)
{
    // Every call-out box directly inside boxParent is dismissed.
    for (auto* child : boxParent.getChildren())
        if (auto* box = dynamic_cast<juce::CallOutBox*> (child))
            box->dismiss();

    // Waits until no palette is left, so later checks do not see a box still closing.
    kxtest::dispatchMessagesUntil ([&] { return findPalette (boxParent) == nullptr; }, 2000);
}

} // namespace

TEST_F (SnapshotsListTest, APickedColourRecolorsTheFileTheButtonsAndTheLegendButNotTheName)
{
    load ({ { "Kick", red } });
    auto& list = makeList();
    auto& other = makeList();
    auto& row = *list.getRow (0);

    // Set around the pick and cleared before lookAndFeel goes out of scope, so the parent never
    // holds a pointer to a destroyed look-and-feel.
    kx::LookAndFeel lookAndFeel;
    parent.setLookAndFeel (&lookAndFeel);
    pickColour (row, parent, green);
    closeBoxes (parent);
    parent.setLookAndFeel (nullptr);

    auto element = readElement ("Kick");
    ASSERT_NE (element, nullptr);
    // The file stores green's text form, the same one storeSnapshots writes with toString.
    EXPECT_EQ (element->getStringAttribute (SnapshotsXml::colourAttribute), juce::String ("ff33cc4c"));
    EXPECT_EQ (SnapshotsManager::getInstance()->getSnapshots().front()->getColour(), green);

    EXPECT_EQ (row.getColourButton().findColour (juce::TextButton::buttonColourId), green);
    EXPECT_EQ (row.getDeleteButton().findColour (juce::TextButton::buttonColourId), green);
    EXPECT_EQ (row.getCrossButton().findColour (juce::TextButton::buttonColourId), green);
    // (7, 9) lies on the legend line inside the swatch.
    EXPECT_TRUE (pixelIs (kxtest::paintOver (juce::Colours::black, row), 7, 9, green, 0));

    // The name keeps the colour it was built with.
    EXPECT_EQ (row.getNameLabel().findColour (juce::Label::textColourId), red.interpolatedWith (juce::Colours::white, 0.6f));

    // Another list's row keeps its colours until it is built again.
    EXPECT_EQ (other.getRow (0)->getCrossButton().findColour (juce::TextButton::buttonColourId), red);
    EXPECT_TRUE (pixelIs (kxtest::paintOver (juce::Colours::black, *other.getRow (0)), 7, 9, red, 0));
}

TEST_F (SnapshotsListTest, ActionsOnSnapshotsDeletedElsewhereSayWhyAndDropTheirRows)
{
    load ({ { "Kick", red }, { "Snare", green }, { "Hat", blue } });
    auto& list = makeList();
    auto& other = makeList();
    juce::StringArray failures;
    list.onStoreFailure = [&failures] (const juce::String& title, const juce::String& reason) { failures.add (title + ": " + reason); };

    // Another program deletes all three while they are shown here.
    storeSnapshots ({ { "Tom", red } });
    // Kept so the end of the test can show that none of the failed actions wrote to the file.
    const auto stored = readElement ("Tom");

    // Renamed as the user does, with the return key.
    auto& label = list.getRow (0)->getNameLabel();
    doubleClick (label);
    ASSERT_NE (label.getCurrentTextEditor(), nullptr);
    label.getCurrentTextEditor()->setText ("Kick drum", false);
    press (*label.getCurrentTextEditor(), juce::KeyPress (juce::KeyPress::returnKey));
    kxtest::dispatchPendingMessages();
    // The rename found Kick missing from the file, so Kick's row went and Snare moved up to row 0.
    EXPECT_EQ (rowNames (list), juce::StringArray ("Snare", "Hat"));

    kx::LookAndFeel lookAndFeel;
    parent.setLookAndFeel (&lookAndFeel);
    // Recolouring Snare, now row 0, fails the same way and drops its row.
    pickColour (*list.getRow (0), parent, blue);
    closeBoxes (parent);
    parent.setLookAndFeel (nullptr);
    EXPECT_EQ (rowNames (list), juce::StringArray ("Hat"));

    // Hat, the only row left, is asked about and confirmed.
    auto* box = askToDelete (list, 0);
    ASSERT_NE (box, nullptr);
    answer (*box, "OK");

    EXPECT_EQ (list.getNumRows(), 0);
    // The other list loses its rows too, so each drop went through the store and not just the list
    // that acted.
    EXPECT_EQ (other.getNumRows(), 0);
    EXPECT_TRUE (loadedNames().isEmpty());
    EXPECT_EQ (readElement ("Kick drum"), nullptr);
    ASSERT_NE (readElement ("Tom"), nullptr);
    EXPECT_TRUE (readElement ("Tom")->isEquivalentTo (stored.get(), false));

    ASSERT_EQ (failures.size(), 3);
    const juce::StringArray titles { "The snapshot was not renamed", "The colour was not changed", "The snapshot was not deleted" };
    const juce::StringArray names { "Kick", "Snare", "Hat" };

    // Each message is its title, a colon, the quoted name and the same reason.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (failures[i].startsWith (titles[i] + ": \"" + names[i] + "\" is no longer in the snapshot file")) << failures[i];
}

//==============================================================================
TEST_F (SnapshotsListTest, TheCrossUnloadsItsSnapshotAndTheFileKeepsIt)
{
    load ({ { "Kick", red }, { "Snare", green }, { "Hat", blue } });
    auto& list = makeList();
    auto& other = makeList();
    const auto widthWithSnare = list.getRowsWidth();

    // Unloads Snare, the middle row.
    click (list.getRow (1)->getCrossButton());

    EXPECT_EQ (rowNames (list), juce::StringArray ("Kick", "Hat"));
    EXPECT_EQ (rowNames (other), juce::StringArray ("Kick", "Hat"));
    EXPECT_EQ (loadedNames(), juce::StringArray ("Kick", "Hat"));
    // Unloading leaves the file alone, so all three names are still stored.
    EXPECT_EQ (SnapshotsManager::getInstance()->getStoredNames(), juce::StringArray ("Kick", "Snare", "Hat"));
    // Hat moved up into Snare's old slot at y 25.
    EXPECT_EQ (list.getRow (1)->getBounds().getY(), 25);
    EXPECT_EQ (list.getRowsWidth(), juce::jmax (preferredWidthOf ("Kick"), preferredWidthOf ("Hat")));
    EXPECT_LE (list.getRowsWidth(), widthWithSnare);

    // Loaded again, it gets a row again, in both lists, once.
    ASSERT_NE (SnapshotsManager::getInstance()->loadSnapshot ("Snare"), nullptr);
    EXPECT_EQ (rowNames (list), juce::StringArray ("Kick", "Hat", "Snare"));
    EXPECT_EQ (rowNames (other), juce::StringArray ("Kick", "Hat", "Snare"));
}

TEST_F (SnapshotsListTest, ASnapshotLoadedBeforeTheListIsShownOnceAndChangesFollow)
{
    load ({ { "Kick", red } });
    auto& list = makeList();
    EXPECT_EQ (rowNames (list), juce::StringArray ("Kick"));

    // createSnapshot chooses the name, so the test reads it back rather than expecting one.
    auto snare = SnapshotsManager::getInstance()->createSnapshot (green);
    ASSERT_NE (snare, nullptr);
    EXPECT_EQ (rowNames (list), juce::StringArray ("Kick", snare->getName()));

    // A rename through the store, not the row, still reaches the row's label.
    ASSERT_TRUE (SnapshotsManager::getInstance()->renameSnapshot (snare.get(), "Snare"));
    EXPECT_EQ (rowNames (list), juce::StringArray ("Kick", "Snare"));

    ASSERT_TRUE (SnapshotsManager::getInstance()->deleteSnapshot (snare.get()));
    EXPECT_EQ (rowNames (list), juce::StringArray ("Kick"));
}

TEST_F (SnapshotsListTest, ASnapshotLoadedOnAnotherThreadGetsItsRowOnTheMessageThread)
{
    storeSnapshots ({ { "Kick", red }, { "Snare", green } });
    auto& list = makeList();

    // As a host restoring its state does, off the message thread.
    std::thread restore ([] { SnapshotsManager::getInstance()->loadSnapshots ({ "Kick", "Snare" }); });
    restore.join();

    // Joined but not yet dispatched: the rows appear only once the queued notice reaches the
    // message thread.
    EXPECT_EQ (list.getNumRows(), 0);
    // Dispatched until both rows appear or the 5000 limit passes.
    EXPECT_TRUE (kxtest::dispatchMessagesUntil ([&] { return list.getNumRows() == 2; }, 5000));
    EXPECT_EQ (rowNames (list), juce::StringArray ("Kick", "Snare"));

    // A list made meanwhile shows each once too.
    std::thread unload ([] { SnapshotsManager::getInstance()->removeSnapshot (loaded ("Kick").get()); });
    unload.join();

    // Built while Kick's removal is still queued, this list shows the store as it now is; after
    // the queue runs, neither list may lose Snare or show Kick.
    auto& later = makeList();
    EXPECT_EQ (rowNames (later), juce::StringArray ("Snare"));
    EXPECT_TRUE (kxtest::dispatchMessagesUntil ([&] { return list.getNumRows() == 1; }, 5000));
    EXPECT_EQ (rowNames (list), juce::StringArray ("Snare"));
    EXPECT_EQ (rowNames (later), juce::StringArray ("Snare"));
}

TEST_F (SnapshotsListTest, RowsLeftByADiscardedStoreDoNoHarm)
{
    load ({ { "Kick", red } });
    auto& list = makeList();
    auto& row = *list.getRow (0);

    // The store forgets its snapshots and listeners without a word.
    SnapshotsManager::deleteInstance();

    // A rename or recolour of the stale row changes nothing stored.
    auto& label = row.getNameLabel();
    doubleClick (label);
    ASSERT_NE (label.getCurrentTextEditor(), nullptr);
    label.getCurrentTextEditor()->setText ("Bass", false);
    label.hideEditor (false);
    // The stale row refuses the rename, and the file keeps Kick under its old name.
    EXPECT_EQ (label.getText(), juce::String ("Kick"));
    EXPECT_NE (readElement ("Kick"), nullptr);

    // Delete confirmed: nothing leaves the file; the cross drops the row.
    auto* box = askToDelete (list, 0);
    ASSERT_NE (box, nullptr);
    answer (*box, "OK");
    EXPECT_NE (readElement ("Kick"), nullptr);

    // The cross still works locally: the row goes even though its store is gone.
    click (list.getRow (0)->getCrossButton());
    EXPECT_EQ (list.getNumRows(), 0);
    EXPECT_NE (readElement ("Kick"), nullptr);
}

//==============================================================================
TEST_F (SnapshotsListTest, TheBinAsksByNameBeforeDeleting)
{
    // The ampersand and angle brackets check that the name reaches the title and description
    // exactly as typed.
    load ({ { "Kick & <Snare>", red } });
    auto& list = makeList();

    auto* box = askToDelete (list, 0);
    ASSERT_NE (box, nullptr);
    // The box is modal while it waits for an answer.
    EXPECT_TRUE (box->isCurrentlyModal());
    EXPECT_EQ (box->getName(), juce::String ("Delete Kick & <Snare>?"));
    EXPECT_EQ (box->getNumButtons(), 2);

    // The box reads out its title and message together.
    EXPECT_EQ (box->getDescription(),
               juce::String ("Delete Kick & <Snare>?. Are you sure you want to permanently delete this snapshot?\n\n"
                             "The snapshot will be deleted from your system and you won't be able to use it again "
                             "in any instance of KX Analyser!"));

    // Nothing changes until it is answered.
    EXPECT_EQ (list.getNumRows(), 1);
    EXPECT_NE (readElement ("Kick & <Snare>"), nullptr);

    // Answered so no modal box outlives the test.
    answer (*box, "Cancel");
}

namespace
{

// One way to answer the box, and whether it should delete.
struct AnswerCase
{
    std::string name;
    std::function<void (juce::AlertWindow&)> answer;
    bool deletes;
};

class SnapshotsListDeleteAnswer  : public SnapshotsListTest,
                                   public ::testing::WithParamInterface<AnswerCase> {};

} // namespace

TEST_P (SnapshotsListDeleteAnswer, OnlyOKDeletesTheSnapshotFromTheFileAndTheList)
{
    const auto& c = GetParam();
    load ({ { "Kick", red }, { "Snare", green } });
    auto& list = makeList();
    auto& other = makeList();

    auto* box = askToDelete (list, 1);
    ASSERT_NE (box, nullptr);
    // SafePointer turns null once the box is deleted, which the test checks after the answer.
    juce::Component::SafePointer<juce::AlertWindow> watch (box);

    c.answer (*box);
    // The answer's callback runs only once messages are dispatched.
    kxtest::dispatchPendingMessages();

    // Every answer closes and deletes the box, and the list forgets it.
    EXPECT_EQ (watch, nullptr);
    EXPECT_EQ (list.getDeleteConfirmation(), nullptr);

    const auto remaining = c.deletes ? juce::StringArray ("Kick") : juce::StringArray ("Kick", "Snare");
    EXPECT_EQ (rowNames (list), remaining);
    EXPECT_EQ (rowNames (other), remaining);
    EXPECT_EQ (loadedNames(), remaining);
    // The file changes only when the answer deletes.
    EXPECT_EQ (SnapshotsManager::getInstance()->getStoredNames(), remaining);
}

// Return acts as OK and Escape as Cancel.
INSTANTIATE_TEST_SUITE_P (SnapshotsList, SnapshotsListDeleteAnswer, ::testing::Values (
    AnswerCase { "OK",          [] (juce::AlertWindow& box) { box.triggerButtonClick ("OK"); },                              true },
    AnswerCase { "ReturnKey",   [] (juce::AlertWindow& box) { press (box, juce::KeyPress (juce::KeyPress::returnKey)); }, true },
    AnswerCase { "Cancel",      [] (juce::AlertWindow& box) { box.triggerButtonClick ("Cancel"); },                          false },
    AnswerCase { "EscapeKey",   [] (juce::AlertWindow& box) { press (box, juce::KeyPress (juce::KeyPress::escapeKey)); }, false }),
    kxtest::caseName<AnswerCase>);

//==============================================================================
namespace
{

/** What happens elsewhere while the box is open, and what OK then leaves. */
struct MeanwhileCase
{
    std::string name;
    std::function<void()> meanwhile;
    std::vector<juce::String> loadedAfterOK;
    std::vector<juce::String> storedAfterOK;
};

class SnapshotsListDeleteMeanwhile  : public SnapshotsListTest,
                                      public ::testing::WithParamInterface<MeanwhileCase> {};

} // namespace

TEST_P (SnapshotsListDeleteMeanwhile, OKActsOnlyOnTheRowThatAskedIfItsSnapshotIsStillThere)
{
    const auto& c = GetParam();
    storeSnapshots ({ { "Kick", red }, { "Snare", green }, { "Hat", blue } });
    // Hat is stored but not loaded, so the meanwhile cases can load it.
    ASSERT_EQ (SnapshotsManager::getInstance()->loadSnapshots ({ "Kick", "Snare" }).size(), 2u);
    auto& list = makeList();

    // Asks about Snare.
    auto* box = askToDelete (list, 1);
    ASSERT_NE (box, nullptr);

    // Runs while the box is open, then its messages are dispatched so the list has caught up
    // before OK.
    c.meanwhile();
    kxtest::dispatchPendingMessages();

    // The box stays open through every change, even its own snapshot leaving.
    ASSERT_EQ (list.getDeleteConfirmation(), box);
    answer (*box, "OK");

    EXPECT_EQ (list.getDeleteConfirmation(), nullptr);
    EXPECT_EQ (loadedNames(), juce::StringArray (c.loadedAfterOK.data(), (int) c.loadedAfterOK.size()));
    EXPECT_EQ (rowNames (list), loadedNames());
    EXPECT_EQ (SnapshotsManager::getInstance()->getStoredNames(), juce::StringArray (c.storedAfterOK.data(), (int) c.storedAfterOK.size()));
}

// RowsAddedAndAnEarlierOneRemoved: Hat joins and Kick leaves, so Snare moves from row 1 to row 0
// and Hat takes row 1; OK still deletes Snare, leaving Hat loaded and Kick and Hat stored.
// ItsSnapshotRenamedElsewhere: Snare becomes Clap and OK still deletes it, so Clap leaves both
// store and file.
INSTANTIATE_TEST_SUITE_P (SnapshotsList, SnapshotsListDeleteMeanwhile, ::testing::Values (
    MeanwhileCase { "NothingChanged",
                    [] {},
                    { "Kick" }, { "Kick", "Hat" } },
    MeanwhileCase { "RowsAddedAndAnEarlierOneRemoved",
                    [] { SnapshotsManager::getInstance()->loadSnapshot ("Hat");
                         SnapshotsManager::getInstance()->removeSnapshot (loaded ("Kick").get()); },
                    { "Hat" }, { "Kick", "Hat" } },
    MeanwhileCase { "ItsSnapshotUnloadedElsewhere",
                    [] { SnapshotsManager::getInstance()->removeSnapshot (loaded ("Snare").get()); },
                    { "Kick" }, { "Kick", "Snare", "Hat" } },
    MeanwhileCase { "ItsSnapshotUnloadedAndLoadedAgain",
                    [] { SnapshotsManager::getInstance()->removeSnapshot (loaded ("Snare").get());
                         // Snare returns as a newly loaded snapshot; OK leaves it alone, so it
                         // stays loaded and all three stay stored.
                         SnapshotsManager::getInstance()->loadSnapshot ("Snare"); },
                    { "Kick", "Snare" }, { "Kick", "Snare", "Hat" } },
    MeanwhileCase { "ItsSnapshotDeletedElsewhere",
                    [] { SnapshotsManager::getInstance()->deleteSnapshot (loaded ("Snare").get()); },
                    { "Kick" }, { "Kick", "Hat" } },
    MeanwhileCase { "ItsSnapshotRenamedElsewhere",
                    [] { SnapshotsManager::getInstance()->renameSnapshot (loaded ("Snare").get(), "Clap"); },
                    { "Kick" }, { "Kick", "Hat" } }),
    kxtest::caseName<MeanwhileCase>);

TEST_F (SnapshotsListTest, ASecondBinWhileTheBoxIsOpenKeepsTheFirstQuestion)
{
    load ({ { "Kick", red }, { "Snare", green } });
    auto& list = makeList();

    auto* box = askToDelete (list, 0);
    ASSERT_NE (box, nullptr);
    // A second bin while the box is open returns the same box.
    EXPECT_EQ (askToDelete (list, 1), box);
    // The box still asks about Kick, and OK then deletes Kick, not Snare.
    EXPECT_EQ (box->getName(), juce::String ("Delete Kick?"));

    answer (*box, "OK");
    EXPECT_EQ (loadedNames(), juce::StringArray ("Snare"));
    EXPECT_EQ (SnapshotsManager::getInstance()->getStoredNames(), juce::StringArray ("Snare"));
}

TEST_F (SnapshotsListTest, DestroyingTheListClosesItsBoxAndItsAnswerIsNeverActedOn)
{
    load ({ { "Kick", red } });
    auto& list = makeList();
    auto& other = makeList();

    // SafePointer so the test can see the box go when the list does.
    juce::Component::SafePointer<juce::AlertWindow> box (askToDelete (list, 0));
    ASSERT_NE (box, nullptr);

    lists.removeObject (&list);
    // The box is gone as soon as the list is, before any message is dispatched.
    EXPECT_EQ (box, nullptr);
    kxtest::dispatchPendingMessages();

    // No modal component is left, and the store still has Kick, loaded and stored.
    EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 0);
    EXPECT_EQ (loadedNames(), juce::StringArray ("Kick"));
    EXPECT_EQ (SnapshotsManager::getInstance()->getStoredNames(), juce::StringArray ("Kick"));

    // The remaining list goes on following the store.
    EXPECT_EQ (rowNames (other), juce::StringArray ("Kick"));
    // The cross in the remaining list unloads Kick but leaves it in the file.
    click (other.getRow (0)->getCrossButton());
    EXPECT_TRUE (loadedNames().isEmpty());
    EXPECT_EQ (SnapshotsManager::getInstance()->getStoredNames(), juce::StringArray ("Kick"));
}

//==============================================================================
namespace
{

// Builds on the editor fixture's processor; TearDown only dispatches whatever is still queued.
class SnapshotsListInEditors  : public kxtest::PluginEditorFixture
{
protected:
    void TearDown() override
    {
        kxtest::dispatchPendingMessages();
    }

    // The list the editor shows over its analysers.
    static SnapshotsListComponent& listOf (PluginEditor& editor)    { return editor.getSnapshotsList(); }
};

// Counts every pixel within isNear's tolerance of 8 of the colour; the curve tests only compare
// the count with zero.
int countPixelsNear (const juce::Image& image, juce::Colour colour)
{
    int count = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (kxtest::isNear (image.getPixelAt (x, y), colour, 8))
                ++count;

    return count;
}

} // namespace

TEST_F (SnapshotsListInEditors, RecordThenStopAddsOneSnapshotPerEditorAndEveryListShowsThem)
{
    // A second processor: record is pressed in the first editor only, yet both editors record and
    // each adds one snapshot on stop.
    auto other = kxtest::makePreparedProcessor();
    auto first = kxtest::openEditor (*processor);
    auto second = kxtest::openEditor (*other);

    auto& record = first->getSettingsComponent().getRecordButton();
    record.triggerClick();
    kxtest::dispatchPendingMessages();
    ASSERT_TRUE (first->getSnapshotsComponent().isRecording());
    ASSERT_TRUE (second->getSnapshotsComponent().isRecording());

    record.triggerClick();
    kxtest::dispatchPendingMessages();

    const auto stored = SnapshotsManager::getInstance()->getStoredNames();
    // Snapshot names are numbered in the order the snapshots were made.
    EXPECT_EQ (stored, juce::StringArray ("Snapshot 1", "Snapshot 2"));
    EXPECT_EQ (rowNames (listOf (*first)), stored);
    EXPECT_EQ (rowNames (listOf (*second)), stored);

    auto root = juce::XmlDocument::parse (SnapshotsManager::getSnapshotsFile());
    ASSERT_NE (root, nullptr);
    // Exactly two snapshot elements and nothing else in the file.
    EXPECT_EQ (root->getNumChildElements(), 2);

    for (auto* element : root->getChildIterator())
        EXPECT_EQ (element->getTagName(), juce::String (SnapshotsXml::snapshotTag));
}

TEST_F (SnapshotsListInEditors, TheCrossHairHidesOverTheRowsOnly)
{
    storeSnapshots ({ { "Kick", red } });
    auto editor = kxtest::openEditor (*processor);
    ASSERT_NE (SnapshotsManager::getInstance()->loadSnapshot ("Kick"), nullptr);

    // The list lies 15 px inside the analysers, its rows at its top right.
    const auto analysers = editor->getAnalyser (0).getBounds();
    const auto rows = listOf (*editor).getRowsBounds();
    // The list lies 15 px inside the analyser, so its one row ends 15 px left of the analyser's
    // right edge and starts 15 px below its top.
    EXPECT_EQ (rows, juce::Rectangle<int> (analysers.getRight() - 15 - preferredWidthOf ("Kick"), analysers.getY() + 15,
                                           preferredWidthOf ("Kick"), 20));

    // Moves the mouse and reports whether the editor now shows a crosshair.
    const auto moveTo = [&] (juce::Point<int> p)
    {
        editor->mouseMove (kxtest::mouseAt (*editor, p.x, p.y));
        return editor->getCrossHairPosition().has_value();
    };

    EXPECT_FALSE (moveTo (rows.getCentre()));
    // The top-left corner is inside the rows, so the crosshair stays hidden there.
    EXPECT_FALSE (moveTo (rows.getTopLeft()));
    EXPECT_TRUE (moveTo (rows.getTopLeft() - juce::Point<int> (1, 0)));
    // getBottomLeft lies one past the last row pixel, so it is outside and the crosshair shows.
    EXPECT_TRUE (moveTo (rows.getBottomLeft()));
    EXPECT_TRUE (moveTo (rows.getTopLeft() - juce::Point<int> (0, 1)));
}

TEST_F (SnapshotsListInEditors, ARecolourReachesTheOverlayCurve)
{
    storeSnapshots ({ { "Kick", red } });
    auto editor = kxtest::openEditor (*processor);
    ASSERT_NE (SnapshotsManager::getInstance()->loadSnapshot ("Kick"), nullptr);

    auto& list = listOf (*editor);
    ASSERT_EQ (list.getNumRows(), 1);
    // Before the recolour the overlay draws red somewhere.
    EXPECT_GT (countPixelsNear (kxtest::render (editor->getSnapshotsComponent()), red), 0);

    // The editor is the box parent here, so findPalette searches the editor's children.
    pickColour (*list.getRow (0), *editor, blue);
    closeBoxes (*editor);

    const auto overlay = kxtest::render (editor->getSnapshotsComponent());
    // After picking blue no pixel near red remains and some near blue appear.
    EXPECT_EQ (countPixelsNear (overlay, red), 0);
    EXPECT_GT (countPixelsNear (overlay, blue), 0);
}

TEST_F (SnapshotsListInEditors, TheCrossTakesTheCurveOffAndLoadOffersItAgain)
{
    storeSnapshots ({ { "Kick", red } });
    auto editor = kxtest::openEditor (*processor);
    ASSERT_NE (SnapshotsManager::getInstance()->loadSnapshot ("Kick"), nullptr);
    ASSERT_EQ (editor->getSettingsComponent().createLoadMenu().menu.getNumItems(), 1);   // the header only

    click (listOf (*editor).getRow (0)->getCrossButton());

    EXPECT_EQ (listOf (*editor).getNumRows(), 0);
    EXPECT_EQ (countPixelsNear (kxtest::render (editor->getSnapshotsComponent()), red), 0);
    // Kick is offered again in the load menu, one item after the header.
    EXPECT_EQ (editor->getSettingsComponent().createLoadMenu().menu.getNumItems(), 2);
    // The unloaded snapshot keeps all five of its points in the file.
    EXPECT_EQ (readElement ("Kick")->getNumChildElements(), 5);
}

TEST_F (SnapshotsListInEditors, UnloadingOrDeletingInOneEditorDropsTheOthersRows)
{
    storeSnapshots ({ { "Kick", red }, { "Snare", green }, { "Hat", blue } });
    auto other = kxtest::makePreparedProcessor();
    auto first = kxtest::openEditor (*processor);
    auto second = kxtest::openEditor (*other);
    // A third editor on the first editor's processor.
    auto third = kxtest::openEditor (*processor);
    ASSERT_EQ (SnapshotsManager::getInstance()->loadSnapshots ({ "Kick", "Snare", "Hat" }).size(), 3u);

    // Unloads Kick from the first editor's list.
    click (listOf (*first).getRow (0)->getCrossButton());
    EXPECT_EQ (rowNames (listOf (*second)), juce::StringArray ("Snare", "Hat"));
    EXPECT_EQ (rowNames (listOf (*third)), juce::StringArray ("Snare", "Hat"));

    // After Kick left, row 1 of the second editor is Hat.
    auto* box = askToDelete (listOf (*second), 1);
    ASSERT_NE (box, nullptr);
    answer (*box, "OK");

    EXPECT_EQ (rowNames (listOf (*first)), juce::StringArray ("Snare"));
    EXPECT_EQ (rowNames (listOf (*third)), juce::StringArray ("Snare"));
    // Hat is deleted from the file; Kick was only unloaded, so it stays stored.
    EXPECT_EQ (SnapshotsManager::getInstance()->getStoredNames(), juce::StringArray ("Kick", "Snare"));
}

TEST_F (SnapshotsListInEditors, ClosingAnEditorWithItsBoxOpenLeavesTheOtherWorking)
{
    storeSnapshots ({ { "Kick", red }, { "Snare", green } });
    auto other = kxtest::makePreparedProcessor();
    auto first = kxtest::openEditor (*processor);
    auto second = kxtest::openEditor (*other);
    ASSERT_EQ (SnapshotsManager::getInstance()->loadSnapshots ({ "Kick", "Snare" }).size(), 2u);

    juce::Component::SafePointer<juce::AlertWindow> box (askToDelete (listOf (*first), 0));
    ASSERT_NE (box, nullptr);

    // Closing the first editor with its box open destroys the box along with it.
    first.reset();
    EXPECT_EQ (box, nullptr);
    kxtest::dispatchPendingMessages();

    // Nothing was deleted, the store kept its snapshots for the open editor, and its list
    // goes on working.
    EXPECT_EQ (SnapshotsManager::getInstance()->getStoredNames(), juce::StringArray ("Kick", "Snare"));
    EXPECT_EQ (loadedNames(), juce::StringArray ("Kick", "Snare"));

    auto& list = listOf (*second);
    EXPECT_EQ (rowNames (list), juce::StringArray ("Kick", "Snare"));

    click (list.getRow (1)->getCrossButton());
    EXPECT_EQ (rowNames (list), juce::StringArray ("Kick"));

    auto* secondBox = askToDelete (list, 0);
    ASSERT_NE (secondBox, nullptr);
    answer (*secondBox, "OK");
    EXPECT_EQ (list.getNumRows(), 0);
    // Only Kick was deleted; Snare, unloaded by the cross, stays stored.
    EXPECT_EQ (SnapshotsManager::getInstance()->getStoredNames(), juce::StringArray ("Snare"));

    ASSERT_NE (SnapshotsManager::getInstance()->createSnapshot (blue), nullptr);
    // A snapshot created afterwards still gets a row in the remaining editor's list.
    EXPECT_EQ (list.getNumRows(), 1);
}

/*
 * Tests kx::PresetBar against the sandboxed preset folder that PresetTest supplies. Saving writes
 * the current parameter state as a .kxpreset XML file, scanning lists those files by name, and
 * loading and deleting act on a name. Name tables check that only plain file names are accepted,
 * so nothing is written, read or deleted outside the folder; hostile, oddly typed and oversized
 * files must leave the parameters unchanged and stay on disk. Layout, paint and icon tables fix
 * geometry and colours to the pixel, and a PipeWatchdog releases a reader blocked on a FIFO so
 * that case fails instead of hanging.
 */
#include "PresetTestSupport.h"

#include <kx/lookandfeel/Colours.h>
#include <support/CaseName.h>
#include <support/ComponentProbes.h>
#include <support/HostileXml.h>

#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{

using kxtest::caseName;
using kxtest::joined;
using kxtest::pixelIs;

// Gives these tests their own suite name while sharing PresetTest's state, folder and helpers.
class PresetBarTest : public kxtest::PresetTest {};

//==============================================================================
TEST_F (PresetBarTest, SavingIntoAMissingFolderCreatesItAndListsTheOneName)
{
    kx::PresetBar bar (state, folder);
    EXPECT_TRUE (bar.getPresetNames().isEmpty());
    // The preset folder does not exist before the first save.
    EXPECT_FALSE (folder.exists());

    // savePreset creates the missing folder, writes the file and rescans, so the list then holds
    // the new name.
    bar.savePreset ("First");

    EXPECT_TRUE (folder.getChildFile ("First.kxpreset").existsAsFile());
    EXPECT_EQ (joined (bar.getPresetNames()), "First");
}

TEST_F (PresetBarTest, FileIsTheStateAsUtf8XmlWithWindowsLineEnds)
{
    kx::PresetBar bar (state, folder);
    bar.savePreset ("Look");

    const auto text = folder.getChildFile ("Look.kxpreset").loadFileAsString();

    // The XML declaration, a blank line, then the root element on its own line, each line ending
    // in CRLF.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PRESETSTATE>\r\n")) << text;
    EXPECT_TRUE (text.contains ("<PARAM id=\"gain\" value=\"0.5\"/>\r\n")) << text;
    // Once every CRLF is removed no LF is left, so no line ends with a bare LF.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));
}

TEST_F (PresetBarTest, SavingUnderAnExistingNameOverwritesAndKeepsOneEntry)
{
    kx::PresetBar bar (state, folder);
    setParameters (0.25f, 1);
    bar.savePreset ("Same");
    setParameters (0.75f, 3);
    // Saving again under the same name replaces the file's contents with the newer values.
    bar.savePreset ("Same");

    EXPECT_EQ (joined (bar.getPresetNames()), "Same");

    setParameters (0.0f, 0);
    // Parameters are zeroed first, so the values read back can only come from the second save.
    bar.loadPreset ("Same");
    EXPECT_FLOAT_EQ (getGain(), 0.75f);
    EXPECT_EQ (getMode(), 3);
}

TEST_F (PresetBarTest, ParametersComeBackFromTheirPreset)
{
    kx::PresetBar bar (state, folder);

    setParameters (0.25f, 2);
    bar.savePreset ("Quiet");
    setParameters (1.0f, 1);
    bar.savePreset ("Loud");

    bar.loadPreset ("Quiet");
    EXPECT_FLOAT_EQ (getGain(), 0.25f);
    EXPECT_EQ (getMode(), 2);

    bar.loadPreset ("Loud");
    EXPECT_FLOAT_EQ (getGain(), 1.0f);
    EXPECT_EQ (getMode(), 1);

    // Loading leaves the list alone.
    EXPECT_EQ (joined (bar.getPresetNames()), "Loud|Quiet");
    // loadPreset does not select a row; -1 means no selection.
    EXPECT_EQ (bar.getSelectedIndex(), -1);
}

//==============================================================================
TEST_F (PresetBarTest, ListsPresetFilesOnlySortedWithoutRegardToCase)
{
    // Only files whose extension is exactly .kxpreset count: notes.txt and old.kxpreset.bak are
    // skipped, and a file named just kxpreset has no extension; a.b.kxpreset lists with its inner
    // dot kept.
    for (auto* name : { "beta.kxpreset", "Alpha.kxpreset", "a.b.kxpreset", "gamma.kxpreset", "Beta.kxpreset",
                        "notes.txt", "old.kxpreset.bak", "kxpreset" })
        writeText (folder.getChildFile (name), "<PRESETSTATE/>");

    // The scan does not go into subfolders.
    writeText (folder.getChildFile ("sub").getChildFile ("nested.kxpreset"), "<PRESETSTATE/>");
    // A folder that carries the extension is not a preset.
    folder.getChildFile ("folder.kxpreset").createDirectory();

    kx::PresetBar bar (state, folder);

    // The sort ignores case, so a.b comes before Alpha, and Beta and beta both stay as separate
    // entries.
    EXPECT_EQ (joined (bar.getPresetNames()), "a.b|Alpha|Beta|beta|gamma");
}

TEST_F (PresetBarTest, ScanClearsOnlyASelectionPastTheLastName)
{
    for (auto* name : { "a", "b", "c", "d" })
        writeText (folder.getChildFile (juce::String (name) + ".kxpreset"), "<PRESETSTATE/>");

    kx::PresetBar bar (state, folder);
    bar.setSize (300, 200);
    // Row 3 starts at 3 * rowHeight; the extra 5 pixels land inside it, on the fourth name, d.
    clickRow (bar, 3 * rowHeight + 5);
    ASSERT_EQ (bar.getSelectedIndex(), 3);

    // A fifth name sorted before the selected one: the index stays, on another name.
    writeText (folder.getChildFile ("0.kxpreset"), "<PRESETSTATE/>");
    bar.scanPresets();
    // The list is now 0, a, b, c, d: the index stays 3 and now points at c.
    EXPECT_EQ (bar.getSelectedIndex(), 3);
    EXPECT_EQ (bar.getPresetNames()[3], "c");

    // Down to three names: index 3 is gone.
    folder.getChildFile ("0.kxpreset").deleteFile();
    folder.getChildFile ("d.kxpreset").deleteFile();
    bar.scanPresets();
    // Only a, b and c remain, so index 3 is past the last name and the selection is cleared.
    EXPECT_EQ (bar.getSelectedIndex(), -1);
}

TEST_F (PresetBarTest, DeletingRemovesTheExactNameOnlyAndClearsTheSelection)
{
    for (auto* name : { "keep", "Keep", "gone" })
        writeText (folder.getChildFile (juce::String (name) + ".kxpreset"), "<PRESETSTATE/>");

    kx::PresetBar bar (state, folder);
    bar.setSize (300, 200);
    // A selected row enables the editing buttons, giving the delete a selection to clear.
    clickRow (bar, 2 * rowHeight + 5);
    ASSERT_TRUE (editingButtonsEnabled (bar));

    // Only the file with this exact case is removed; Keep.kxpreset remains.
    bar.deletePreset ("keep");

    EXPECT_EQ (joined (bar.getPresetNames()), "gone|Keep");
    EXPECT_FALSE (folder.getChildFile ("keep.kxpreset").exists());
    EXPECT_EQ (bar.getSelectedIndex(), -1);
    EXPECT_FALSE (editingButtonsEnabled (bar));
    // The New button stays enabled without a selection.
    EXPECT_TRUE (bar.getNewButton().isEnabled());
}

//==============================================================================
TEST_F (PresetBarTest, LoadingWithARootTagDifferingOnlyInCaseReplacesTheState)
{
    kx::PresetBar bar (state, folder);
    setParameters (0.25f, 2);
    bar.savePreset ("Source");

    const auto text = folder.getChildFile ("Source.kxpreset").loadFileAsString();
    // The same document with the root tag differing only in case must load.
    writeText (folder.getChildFile ("Lower.kxpreset"), text.replace ("PRESETSTATE", "presetState"));
    // A different root tag with a different gain, so a wrong load would show up as 0.5.
    writeText (folder.getChildFile ("Other.kxpreset"), text.replace ("PRESETSTATE", "OTHERSTATE").replace ("0.25", "0.5"));
    // Unterminated XML, then an empty file, then (in the loop below) a name with no file at all.
    writeText (folder.getChildFile ("Broken.kxpreset"), "<PRESETSTATE><PARAM id=\"gain\" value=\"1\"");
    writeText (folder.getChildFile ("Empty.kxpreset"), {});

    setParameters (0.75f, 0);

    // None of these may change the parameters.
    for (auto* name : { "Other", "Broken", "Empty", "Missing" })
    {
        bar.loadPreset (name);
        EXPECT_FLOAT_EQ (getGain(), 0.75f) << name;
        EXPECT_EQ (getMode(), 0) << name;
    }

    bar.loadPreset ("Lower");
    EXPECT_FLOAT_EQ (getGain(), 0.25f);
    EXPECT_EQ (getMode(), 2);
}

//==============================================================================
/** A name typed for a preset, and whether it may become a file in the preset folder. */
struct NameCase
{
    std::string name;
    // The text handed to isValidPresetName, savePreset and getPresetFile; name is only the case
    // label.
    juce::String presetName;
    // Whether isValidPresetName must accept the name and savePreset must write it.
    bool accepted;
};

// Lets gtest print a case by its label instead of dumping its fields.
void PrintTo (const NameCase& c, std::ostream* os) { *os << c.name; }

class PresetNames : public kxtest::PresetTest,
                    public ::testing::WithParamInterface<NameCase> {};

TEST_P (PresetNames, WriteOnlyDirectlyIntoThePresetFolder)
{
    const auto& c = GetParam();
    kx::PresetBar bar (state, folder);

    EXPECT_EQ (kx::PresetBar::isValidPresetName (c.presetName), c.accepted);

    bar.savePreset (c.presetName);

    if (c.accepted)
    {
        const auto fileName = c.presetName + ".kxpreset";
        // listSandbox lists every path under the sandbox, so the save may add only the user and
        // presets folders and this one file.
        EXPECT_EQ (joined (listSandbox()), "user|user/presets|user/presets/" + fileName.toStdString());
;
        EXPECT_EQ (joined (bar.getPresetNames()), c.presetName.toStdString());
;
        EXPECT_EQ (bar.getPresetFile (c.presetName).getParentDirectory(), folder);
        EXPECT_EQ (bar.getPresetFile (c.presetName).getFileName(), fileName);
    }
    else
    {
        EXPECT_EQ (joined (listSandbox()), "");
        EXPECT_TRUE (bar.getPresetNames().isEmpty());
        // A refused name gives the default File, not a path.
        EXPECT_EQ (bar.getPresetFile (c.presetName), juce::File());
    }
}

// Dots and a tilde are accepted anywhere unless the whole name is "." or ".."; both kinds of
// separator, tab, LF, CR, DEL and U+0085 are refused, the latter shown by the NextLine case.
INSTANTIATE_TEST_SUITE_P (Table, PresetNames, ::testing::Values (
    NameCase { "Plain",              "Warm Pad", true },
    NameCase { "DotsInside",         "v1.2", true },
    NameCase { "LeadingDots",        "..x", true },
    NameCase { "LeadingTilde",       "~draft", true },
    NameCase { "NonAscii",           juce::String (juce::CharPointer_UTF8 ("R\xc3\xa4um")), true },
    NameCase { "Empty",              "", false },
    NameCase { "Dot",                ".", false },
    NameCase { "DotDot",             "..", false },
    NameCase { "ParentFolder",       "../escape", false },
    NameCase { "DeepParentFolder",   "../../../escape", false },
    NameCase { "Subfolder",          "a/b", false },
    NameCase { "TrailingSeparator",  "a/", false },
    NameCase { "Absolute",           "/tmp/escape", false },
    NameCase { "Backslash",          "a\\b", false },
    NameCase { "BackslashParent",    "..\\escape", false },
    NameCase { "Tab",                "a\tb", false },
    NameCase { "LineFeed",           "a\nb", false },
    NameCase { "CarriageReturn",     "a\r", false },
    NameCase { "Delete",             "a\x7f", false },
    NameCase { "NextLine",           juce::String::charToString ((juce::juce_wchar) 0x85) + "a", false }),
    caseName<NameCase>);

TEST_F (PresetBarTest, LoadingNeverReadsOutsideThePresetFolder)
{
    kx::PresetBar bar (state, folder);
    setParameters (0.25f, 2);
    bar.savePreset ("Inside");

    const auto text = folder.getChildFile ("Inside.kxpreset").loadFileAsString();
    // The folder is sandbox/user/presets, so these two files sit where "../escape" and
    // "../../escape" would lead.
    writeText (sandbox.getChildFile ("user").getChildFile ("escape.kxpreset"), text);
    writeText (sandbox.getChildFile ("escape.kxpreset"), text);

    setParameters (0.75f, 0);

    // "a/../../escape" resolves to the same place as "../escape".
    for (auto* name : { "../escape", "../../escape", "a/../../escape" })
    {
        bar.loadPreset (name);
        EXPECT_FLOAT_EQ (getGain(), 0.75f) << name;
    }
}

TEST_F (PresetBarTest, DeletingWithATraversingNameDeletesNothing)
{
    writeText (sandbox.getChildFile ("user").getChildFile ("escape.kxpreset"), "<PRESETSTATE/>");
    writeText (folder.getChildFile ("kept.kxpreset"), "<PRESETSTATE/>");
    kx::PresetBar bar (state, folder);

    // A traversing name, an empty name, a dot and a wildcard must each delete nothing.
    for (auto* name : { "../escape", "", ".", "*" })
        bar.deletePreset (name);

    EXPECT_TRUE (sandbox.getChildFile ("user").getChildFile ("escape.kxpreset").existsAsFile());
    EXPECT_EQ (joined (bar.getPresetNames()), "kept");
}

TEST_F (PresetBarTest, AStateWithoutXmlWritesNothing)
{
    kx::PresetBar bar (state, folder);
    // An invalid ValueTree has no XML form, so there is nothing to write.
    state.state = juce::ValueTree();

    bar.savePreset ("Nothing");

    EXPECT_FALSE (folder.getChildFile ("Nothing.kxpreset").exists());
    EXPECT_TRUE (bar.getPresetNames().isEmpty());
}

//==============================================================================
struct BarLayoutCase
{
    std::string name;
    int width, height;
    // Expected viewport bounds in the bar's coordinates.
    juce::Rectangle<int> viewport;
    // Expected bounds of the New, Load, Save and Delete buttons, in that order.
    std::vector<juce::Rectangle<int>> buttons;
};

void PrintTo (const BarLayoutCase& c, std::ostream* os) { *os << c.name; }

class PresetBarLayout : public kxtest::PresetTest,
                        public ::testing::WithParamInterface<BarLayoutCase> {};

TEST_P (PresetBarLayout, ListOnTheLeftButtonsInAColumnOnTheRight)
{
    const auto& c = GetParam();
    kx::PresetBar bar (state, folder);
    bar.setSize (c.width, c.height);

    EXPECT_EQ (bar.getViewport().getBounds(), c.viewport);
    // The list is sized to fill the viewport's visible area.
    EXPECT_EQ (bar.getPresetList().getWidth(), c.viewport.getWidth());
    EXPECT_EQ (bar.getPresetList().getHeight(), c.viewport.getHeight());
    EXPECT_EQ (bar.getNewButton().getBounds(), c.buttons[0]);
    EXPECT_EQ (bar.getLoadButton().getBounds(), c.buttons[1]);
    EXPECT_EQ (bar.getSaveButton().getBounds(), c.buttons[2]);
    EXPECT_EQ (bar.getDeleteButton().getBounds(), c.buttons[3]);
}

// At width 300 the 35-pixel button column starts at 300 - 35 = 265; the viewport is inset 1 pixel
// for the frame, runs 253 wide to x 254, and leaves a gap before the column. Buttons are 45 apart
// (35 plus 10); at height 100 the third keeps 100 - 90 = 10 pixels and the fourth is 0 high at y
// 100. At width 30 the column shrinks to 20 pixels at x 10 and the viewport width clamps to 0.
INSTANTIATE_TEST_SUITE_P (Table, PresetBarLayout, ::testing::Values (
    BarLayoutCase { "Roomy300x200", 300, 200, { 1, 1, 253, 198 },
                    { { 265, 0, 35, 35 }, { 265, 45, 35, 35 }, { 265, 90, 35, 35 }, { 265, 135, 35, 35 } } },
    BarLayoutCase { "Low300x100", 300, 100, { 1, 1, 253, 98 },
                    { { 265, 0, 35, 35 }, { 265, 45, 35, 35 }, { 265, 90, 35, 10 }, { 265, 100, 35, 0 } } },
    BarLayoutCase { "NarrowerThanTheColumn30x50", 30, 50, { 1, 1, 0, 48 },
                    { { 10, 0, 20, 35 }, { 10, 45, 20, 5 }, { 10, 50, 20, 0 }, { 10, 50, 20, 0 } } }),
    caseName<BarLayoutCase>);

//==============================================================================
const juce::Colour backdrop (0xff808080);

// The colour black at the given alpha gives when painted over under, the way the bar's translucent
// fills come out.
juce::Colour shade (juce::Colour under, int alpha)
{
    return under.overlaidWith (juce::Colours::black.withAlpha ((juce::uint8) alpha));
}

TEST_F (PresetBarTest, FramesAndShadesTheList)
{
    kx::PresetBar bar (state, folder);
    bar.setSize (300, 200);

    const auto image = kxtest::paintOver (backdrop, bar);
    // The list area takes a light shade; odd rows add the darker shade on top, and the frame uses
    // the darker shade over the bare backdrop.
    const auto listShade = shade (backdrop, 0x19);

    EXPECT_TRUE (pixelIs (image, 0, 100, shade (backdrop, 0x3f)));      // frame, left
    EXPECT_TRUE (pixelIs (image, 254, 100, shade (backdrop, 0x3f)));    // frame, right
    EXPECT_TRUE (pixelIs (image, 100, 199, shade (backdrop, 0x3f)));    // frame, bottom
    EXPECT_TRUE (pixelIs (image, 100, 10, listShade));                  // first row: no stripe
    EXPECT_TRUE (pixelIs (image, 100, 30, shade (listShade, 0x3f)));    // second row: striped
    // x 258 lies between the frame's right edge at 254 and the button column at 265.
    EXPECT_TRUE (pixelIs (image, 258, 100, backdrop));                  // gap before the buttons
}

//==============================================================================
struct IconLookCase
{
    std::string name;
    // The button state handed to getIconLook.
    bool enabled, over, down;
    // Expected glyph colour as ARGB.
    juce::uint32 glyph;
    // Whether a ring is drawn around the icon.
    bool outlined;
};

void PrintTo (const IconLookCase& c, std::ostream* os) { *os << c.name; }

class PresetIconLook : public ::testing::TestWithParam<IconLookCase> {};

TEST_P (PresetIconLook, FollowsTheButtonsState)
{
    const auto& c = GetParam();
    // A static query, so no bar or button is needed.
    const auto look = kx::PresetBar::getIconLook (c.enabled, c.over, c.down);

    EXPECT_EQ (look.glyphColour.getARGB(), c.glyph);
    EXPECT_EQ (look.outlined, c.outlined);
}

// The ring appears only when the button is enabled and over; enabled, over and down darkens the
// glyph; down without over looks idle; a disabled button ignores the mouse entirely.
INSTANTIATE_TEST_SUITE_P (Table, PresetIconLook, ::testing::Values (
    IconLookCase { "Idle",                  true,  false, false, 0xff33cc4c, false },
    IconLookCase { "DownButNotOver",        true,  false, true,  0xff33cc4c, false },
    IconLookCase { "Hovered",               true,  true,  false, 0xff33cc4c, true },
    IconLookCase { "Pressed",               true,  true,  true,  0xff28a33c, true },
    IconLookCase { "Disabled",              false, false, false, 0xff14521e, false },
    IconLookCase { "DisabledUnderTheMouse", false, true,  true,  0xff14521e, false }),
    caseName<IconLookCase>);

/** A pixel of a 40 x 40 icon that the glyph covers fully, or that it leaves alone. */
struct IconProbe
{
    int x, y;
    bool onGlyph;
};

struct IconCase
{
    std::string name;
    // One of PresetBar's static paint routines; it draws into g for the given component.
    void (*routine) (juce::Component&, juce::Graphics&);
    std::vector<IconProbe> probes;
};

void PrintTo (const IconCase& c, std::ostream* os) { *os << c.name; }

class PresetIcons : public ::testing::TestWithParam<IconCase> {};

TEST_P (PresetIcons, DrawTheirGlyphOnADarkDisc)
{
    const auto& c = GetParam();

    for (auto enabled : { true, false })
    {
        // A plain 40 x 40 Component carries the size and the enabled flag the routine draws from.
        juce::Component button;
        button.setSize (40, 40);
        button.setEnabled (enabled);

        juce::Image image (juce::Image::ARGB, 40, 40, true);
        {
            juce::Graphics g (image);
            g.fillAll (backdrop);
            c.routine (button, g);
        }

        // The disabled glyph colour is the same literal that the Disabled look case expects.
        const auto glyph = enabled ? kx::Colours::green : juce::Colour (0xff14521e);
        // The disc is the darker shade over the backdrop.
        const auto disc = shade (backdrop, 0x3f);

        for (const auto& probe : c.probes)
            EXPECT_TRUE (pixelIs (image, probe.x, probe.y, probe.onGlyph ? glyph : disc)) << (enabled ? "enabled" : "disabled");

        // No ring while the mouse is elsewhere: the top of the circle is not in the glyph colour.
        EXPECT_FALSE (pixelIs (image, 20, 0, glyph, 40));
        // The corner lies outside the disc and keeps the backdrop.
        EXPECT_TRUE (pixelIs (image, 0, 0, backdrop));
    }
}

// The Plus probes sit on both arms near the centre, while the corner and the spot above the arm
// are off the glyph; the two arrows share the tray probes and differ only in which side of the
// shaft the head probes fall.
INSTANTIATE_TEST_SUITE_P (Table, PresetIcons, ::testing::Values (
    IconCase { "Plus", kx::PresetBar::paintPlusIcon,
               { { 19, 14, true }, { 20, 25, true }, { 14, 19, true }, { 25, 20, true }, { 13, 13, false }, { 19, 7, false } } },
    IconCase { "Cross", kx::PresetBar::paintCrossIcon,
               { { 19, 19, true }, { 14, 14, true }, { 25, 14, true }, { 19, 13, false }, { 19, 26, false } } },
    IconCase { "ArrowIntoTray", kx::PresetBar::paintArrowIcon,
               { { 19, 12, true }, { 16, 20, true }, { 22, 21, true }, { 19, 29, true }, { 9, 22, true }, { 30, 22, true },
                 { 16, 11, false }, { 22, 10, false } } },
    IconCase { "ArrowOutOfTray", kx::PresetBar::paintArrowIconMirrored,
               { { 19, 12, true }, { 16, 11, true }, { 22, 10, true }, { 19, 29, true }, { 9, 22, true }, { 30, 22, true },
                 { 16, 20, false }, { 22, 21, false } } }),
    caseName<IconCase>);

//==============================================================================
juce::MemoryBlock readBytes (const juce::File& file)
{
    // Raw file bytes, for an exact before-and-after comparison.
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

class HostilePreset  : public kxtest::PresetTest,
                       public ::testing::WithParamInterface<kxtest::HostileText> {};

TEST_P (HostilePreset, ChangesNothingAndStaysOnDisk)
{
    const auto& text = GetParam().bytes;
    const auto file = folder.getChildFile ("Hostile.kxpreset");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    // The hostile text is written raw, byte for byte, before the bar exists, so the bar's first
    // scan lists it.
    ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));

    kx::PresetBar bar (state, folder);
    setParameters (0.25f, 2);
    bar.loadPreset ("Hostile");

    EXPECT_FLOAT_EQ (getGain(), 0.25f);
    EXPECT_EQ (getMode(), 2);
    EXPECT_EQ (joined (bar.getPresetNames()), "Hostile");
    // Loading must never rewrite or remove the file.
    EXPECT_EQ (readBytes (file), juce::MemoryBlock (text.data(), text.size()));
}

// These hostile texts are built around the preset root tag.
INSTANTIATE_TEST_SUITE_P (Table, HostilePreset,
                          ::testing::ValuesIn (kxtest::makeHostileTexts ("PRESETSTATE")),
                          caseName<kxtest::HostileText>);

//==============================================================================
/** Should a reader block opening the pipe, opens its writing end after a while so the
    reader gets free, and notes that it had to: the test then fails instead of hanging.
*/
class PipeWatchdog
{
public:
    // The thread waits up to 10 seconds for stop(); on timeout it opens the write end with
    // O_NONBLOCK, which on a FIFO succeeds only while a reader holds it open, so success means a
    // reader was stuck and this open releases it.
    explicit PipeWatchdog (const juce::File& pipeToWatch)
        : pipe (pipeToWatch.getFullPathName().toStdString()),
          thread ([this]
          {
              std::unique_lock<std::mutex> lock (mutex);

              // The predicate covers spurious wakeups and a stop() that ran before the wait began.
              if (condition.wait_for (lock, std::chrono::seconds (10), [this] { return done; }))
                  return;

              const auto fd = ::open (pipe.c_str(), O_WRONLY | O_NONBLOCK);

              if (fd >= 0)
              {
                  // Written under the mutex and read only after join, so stop() sees it.
                  blocked = true;
                  ::close (fd);
              }
          })
    {
    }

    /** True when a reader was found blocked on the pipe. */
    bool stop()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            // done is set under the lock, so the waiting thread cannot miss it between its check
            // and its wait.
            done = true;
        }

        condition.notify_all();
        // Joining before returning blocked makes the thread's write visible.
        thread.join();
        return blocked;
    }

private:
    const std::string pipe;
    std::mutex mutex;
    std::condition_variable condition;
    bool done = false, blocked = false;
    // Members are initialised in declaration order, so the thread is declared last and starts only
    // after the path, mutex, condition and flags exist.
    std::thread thread;
};

enum class PresetPlace { fifo, linkToDevZero, folder, linkToPreset, atLimit, overLimit };

struct PresetPlaceCase
{
    std::string name;
    PresetPlace place;
    bool loads;
};

class PresetPlaces  : public kxtest::PresetTest,
                      public ::testing::WithParamInterface<PresetPlaceCase> {};

TEST_P (PresetPlaces, OnlyRegularFilesWithinTheLimitAreLoaded)
{
    kx::PresetBar bar (state, folder);
    setParameters (0.75f, 3);
    bar.savePreset ("Source");
    const auto source = folder.getChildFile ("Source.kxpreset");
    const auto sourceText = source.loadFileAsString();

    const auto file = folder.getChildFile ("Odd.kxpreset");
    const auto path = file.getFullPathName().toStdString();

    // Spaces after the document element are ignored: a state of any size.
    const auto padded = [&] (juce::int64 size)
    {
        // Pads with spaces to an exact size in UTF-8 bytes; sourceText is ASCII XML, so one space
        // adds one byte.
        return sourceText + juce::String::repeatedString (" ", (int) (size - (juce::int64) sourceText.getNumBytesAsUTF8()));
    };

    switch (GetParam().place)
    {
        // A FIFO with no writer: opening it for reading in the blocking way would wait forever.
        case PresetPlace::fifo:          ASSERT_EQ (::mkfifo (path.c_str(), 0600), 0); break;
        // A link to an endless device, which must not be read to its end.
        case PresetPlace::linkToDevZero: ASSERT_EQ (::symlink ("/dev/zero", path.c_str()), 0); break;
        case PresetPlace::folder:        ASSERT_TRUE (file.createDirectory().wasOk()); break;
        // A link to a real preset loads like the preset itself.
        case PresetPlace::linkToPreset:  ASSERT_EQ (::symlink (source.getFullPathName().toRawUTF8(), path.c_str()), 0); break;
        // Exactly maxFileBytes loads, and one byte more is refused.
        case PresetPlace::atLimit:       ASSERT_TRUE (file.replaceWithText (padded (kx::PresetBar::maxFileBytes))); break;
        case PresetPlace::overLimit:     ASSERT_TRUE (file.replaceWithText (padded (kx::PresetBar::maxFileBytes + 1))); break;
    }

    setParameters (0.25f, 2);

    // Started just before the load, so its 10-second timeout covers only loadPreset.
    PipeWatchdog watchdog (file);
    bar.loadPreset ("Odd");
    EXPECT_FALSE (watchdog.stop()) << "the pipe was opened for reading in the blocking way";

    EXPECT_FLOAT_EQ (getGain(), GetParam().loads ? 0.75f : 0.25f);
    EXPECT_EQ (getMode(), GetParam().loads ? 3 : 2);

    // Whatever it is, it is still there, as it was.
    struct stat info {};
    // lstat checks the entry itself without following a link, so the FIFO, the link or the folder
    // must still exist.
    EXPECT_EQ (::lstat (path.c_str(), &info), 0);
    // The link's target is unchanged too.
    EXPECT_EQ (source.loadFileAsString(), sourceText);
}

INSTANTIATE_TEST_SUITE_P (Table, PresetPlaces, ::testing::Values (
    PresetPlaceCase { "Fifo",           PresetPlace::fifo,           false },
    PresetPlaceCase { "LinkToDevZero",  PresetPlace::linkToDevZero,  false },
    PresetPlaceCase { "Folder",         PresetPlace::folder,         false },
    PresetPlaceCase { "LinkToPreset",   PresetPlace::linkToPreset,   true },
    PresetPlaceCase { "AtTheLimit",     PresetPlace::atLimit,        true },
    PresetPlaceCase { "OverTheLimit",   PresetPlace::overLimit,      false }),
    caseName<PresetPlaceCase>);

} // namespace

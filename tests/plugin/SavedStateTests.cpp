/*
 * Tests how the plugin processor saves and restores its state: the exact bytes getStateInformation
 * writes, how setStateInformation reads settings and snapshot names back, and how those names meet
 * the process-wide SnapshotsManager store and the editors that show it. binaryBlock and stateWith
 * build saved states by hand, settingsOf reads the eight settings in save order, and the
 * PluginState fixture gives each test a temporary home, a fresh processor and a store deleted
 * before and after. Parameterised suites feed foreign blocks, out-of-range text, values between
 * steps, sequences of restores and editor opens, locked or unreadable snapshot files, restores on
 * other threads, and snapshots the file no longer holds.
 */
#include <gtest/gtest.h>
#include "processor/PluginProcessor.h"
#include "processor/SavedState.h"
#include "snapshots/SnapshotsManager.h"
#include "snapshots/SnapshotsXml.h"

#include "PluginEditorTestSupport.h"
#include "support/SettingExpectations.h"
#include "support/BlockedStore.h"
#include "support/CaseName.h"
#include "support/MessageLoop.h"
#include "support/PluginState.h"
#include "support/TemporaryHome.h"

#include <cmath>
#include <optional>
#include <sys/stat.h>
#include <thread>

namespace
{

//==============================================================================
/** JUCE's binary XML block, built by hand: magic "VC2!", little-endian length, text, zero. */
juce::MemoryBlock binaryBlock (const juce::String& text)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    // writeInt writes little-endian, so the length fills bytes 4 to 7, the field zeroLength()
    // clears; it counts UTF-8 bytes, not characters, and leaves out the zero written after the
    // text.
    out.writeInt ((int) text.getNumBytesAsUTF8());
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    return out.getMemoryBlock();
}

juce::MemoryBlock stateWith (const juce::String& attributes, const juce::String& tag = "KX_ANALYSER")
{
    // Attributes go in raw, so callers do their own quoting; empty attributes give an element with
    // no attributes at all.
    return binaryBlock ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <" + tag + " " + attributes + "/>");
}

/** The eight settings in the order they are saved, as doubles. */
std::vector<double> settingsOf (const PluginProcessor& p)
{
    // Every setting widened to double so one vector compares them all; index 6, for example, is
    // the FFT order, matching settingKeys and defaultSettings.
    const auto s = p.getSettings();
    return { (double) s.lastWidth, (double) s.lastHeight, (double) s.channelLayout,
             s.analyserDecayTime, s.analyserHoldTime, s.analyserRange,
             (double) s.analyserFFTOrder, s.analyserTilt };
}

const juce::StringArray settingKeys { "lastWidth", "lastHeight", "channelLayout", "analyserDecayTime",
                                      "analyserHoldTime", "analyserRange", "analyserFFTOrder", "analyserTilt" };

// In settingKeys order; an FFT order of 13 is a 1 << 13 = 8192-point transform.
const std::vector<double> defaultSettings { 720, 360, 1, 2.0, 0.5, 96.0, 13, -12.0 };

void setNonDefaults (PluginProcessor& p)
{
    // Every field differs from its default, so a restore that resets a setting, and one that
    // leaves it alone, give different results.
    PluginSettings s;
    s.lastWidth = 1234;
    s.lastHeight = 567;
    s.channelLayout = ChannelLayout::midSide;
    s.analyserDecayTime = 3.25;
    s.analyserHoldTime = 1.75;
    s.analyserRange = 72.0;
    s.analyserFFTOrder = 15;
    s.analyserTilt = -11.9;
    p.setSettings (s);
}

using kxtest::loadedNames;

/** Audio passes through untouched; false if anything changed it. */
bool processesUnchanged (PluginProcessor& processor)
{
    // Prepared at 48 kHz with 256-sample blocks before processing, as a host would.
    processor.prepareToPlay (48000.0, 256);

    juce::AudioBuffer<float> buffer (2, 256), original (2, 256);

    for (int i = 0; i < 256; ++i)
    {
        // Different waveforms and rates per channel, so a swap of channels would also be caught.
        buffer.setSample (0, i, std::sin ((float) i * 0.1f));
        buffer.setSample (1, i, std::cos ((float) i * 0.07f));
    }

    // The copy is taken before processBlock; any sample that differs afterwards, however slightly,
    // makes the result false.
    original.makeCopyOf (buffer);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; ++i)
            if (buffer.getSample (ch, i) != original.getSample (ch, i))
                return false;

    return true;
}

//==============================================================================
class PluginState  : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The store is shared by every processor in the process, so it is deleted before and after
        // each test to keep one test's loaded snapshots out of the next.
        SnapshotsManager::deleteInstance();
    }

    void TearDown() override
    {
        SnapshotsManager::deleteInstance();
        // Runs messages the test left queued now, while its objects still exist, rather than in a
        // later test.
        kxtest::dispatchPendingMessages();
    }

    void storeSnapshots (const juce::StringArray& names)
    {
        // Writes the snapshot file directly, without going through the store, each snapshot with a
        // fixed colour and one point.
        juce::XmlElement root (SnapshotsXml::rootTag);

        for (auto& name : names)
        {
            auto* snapshot = root.createNewChildElement (SnapshotsXml::snapshotTag);
            snapshot->setAttribute (SnapshotsXml::nameAttribute, name);
            snapshot->setAttribute (SnapshotsXml::colourAttribute, "ff00ff00");
            auto* point = snapshot->createNewChildElement (SnapshotsXml::pointTag);
            point->setAttribute (SnapshotsXml::xAttribute, 1);
            point->setAttribute (SnapshotsXml::yAttribute, 2);
        }

        // A fatal assertion here returns only from this helper; the calling test carries on after
        // it.
        ASSERT_TRUE (root.writeTo (SnapshotsManager::getSnapshotsFile()));
    }

    void restore (const juce::MemoryBlock& block)
    {
        processor.setStateInformation (block.getData(), (int) block.getSize());
    }

    // Declared before the processor, so the temporary home is made first and removed last,
    // outliving the processor.
    kxtest::TemporaryHome home;
    PluginProcessor processor;
};

//==============================================================================
TEST_F (PluginState, DefaultStateIsTheExactBlock)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);

    // Double settings are written with at least one decimal and integers plainly, in fixed order;
    // with no snapshot shown, no snapshot attribute appears.
    EXPECT_EQ (state, binaryBlock ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> "
                                   "<KX_ANALYSER lastWidth=\"720\" lastHeight=\"360\" channelLayout=\"1\" "
                                   "analyserDecayTime=\"2.0\" analyserHoldTime=\"0.5\" analyserRange=\"96.0\" "
                                   "analyserFFTOrder=\"13\" analyserTilt=\"-12.0\"/>"));
}

TEST_F (PluginState, WithTheEditorOpenTheShownSnapshotsFollowTheSettingsInLoadOrder)
{
    // A name full of XML special characters must survive escaping on save and reading on load.
    storeSnapshots ({ "P", "Q <&> \"R\"" });
    const auto editor = kxtest::openEditor (processor);
    auto* store = SnapshotsManager::getInstance();
    // Loaded Q first, then P; the saved attributes follow this load order, not the file's order.
    store->loadSnapshot ("Q <&> \"R\"");
    store->loadSnapshot ("P");

    const auto xml = kxtest::savedSettings (processor);
    ASSERT_NE (xml, nullptr);

    // Eight settings, then one attribute per shown snapshot, numbered from 0.
    ASSERT_EQ (xml->getNumAttributes(), 10);

    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (xml->getAttributeName (i), settingKeys[i]);

    EXPECT_EQ (xml->getAttributeName (8), "snapshot0");
    EXPECT_EQ (xml->getAttributeValue (8), "Q <&> \"R\"");
    EXPECT_EQ (xml->getAttributeName (9), "snapshot1");
    EXPECT_EQ (xml->getAttributeValue (9), "P");
}

TEST_F (PluginState, RoundTripRestoresEverySettingAndSnapshot)
{
    storeSnapshots ({ "P", "Q" });
    setNonDefaults (processor);

    juce::MemoryBlock state;

    {
        // The editor lives only in this block, so it has closed, and the store has emptied, before
        // the restore below.
        const auto editor = kxtest::openEditor (processor);
        SnapshotsManager::getInstance()->loadSnapshot ("Q");
        SnapshotsManager::getInstance()->loadSnapshot ("P");
        processor.getStateInformation (state);
    }

    // A project opened after the editor closed: the store is empty again.
    ASSERT_TRUE (loadedNames().isEmpty());

    // A second processor, restoring into an empty store with no editor open.
    PluginProcessor restored;
    restored.setStateInformation (state.getData(), (int) state.getSize());

    const auto expected = settingsOf (processor);
    const auto actual = settingsOf (restored);

    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_DOUBLE_EQ (actual[i], expected[i]) << settingKeys[(int) i];

    // Without an editor the restored processor still names the snapshots, in their saved order.
    EXPECT_EQ (kxtest::snapshotNamesIn (restored), juce::StringArray ("Q", "P"));

    // Its editor shows them.
    const auto editor = kxtest::openEditor (restored);
    EXPECT_EQ (loadedNames(), juce::StringArray ("Q", "P"));
    // Index 1 is P; its one point shows it was read in full from the file.
    EXPECT_EQ (SnapshotsManager::getInstance()->getSnapshots()[1]->getPoints().size(), 1);
}

TEST_F (PluginState, EveryAttributeStartingWithSnapshotIsKeptOnceAndLoadsInDocumentOrder)
{
    storeSnapshots ({ "A", "B", "C" });

    // A and C each appear twice and are kept once; snapshotB counts because only the prefix
    // matters; Missing is kept although the file lacks it.
    const auto state = stateWith ("snapshot0=\"A\" snapshotB=\"B\" snapshot1=\"A\" snapshot2=\"Missing\" "
                                  "Snapshot3=\"C\" snapshot4=\"C\"");
    restore (state);

    // Nothing shows them yet: the project keeps them as they came.
    EXPECT_TRUE (loadedNames().isEmpty());
    EXPECT_EQ (kxtest::snapshotNamesIn (processor), juce::StringArray ("A", "B", "Missing", "C"));

    // Its editor shows those the file holds, and the state names what it shows.
    const auto editor = kxtest::openEditor (processor);
    // Once an editor opens, Missing is not loaded, and the processor's names drop it to match what
    // is shown.
    EXPECT_EQ (loadedNames(), juce::StringArray ("A", "B", "C"));
    EXPECT_EQ (kxtest::snapshotNamesIn (processor), juce::StringArray ("A", "B", "C"));

    // So does a restore while it is open.
    SnapshotsManager::getInstance()->removeSnapshot (SnapshotsManager::getInstance()->getSnapshots()[0].get());
    restore (state);
    EXPECT_EQ (loadedNames(), juce::StringArray ("B", "C", "A"));
}

TEST_F (PluginState, AnyTagIsReadAndMissingValuesTakeTheirDefaults)
{
    setNonDefaults (processor);
    // An unknown tag is read like the usual one, and every setting absent from the state returns
    // to its default instead of keeping its earlier value.
    restore (stateWith ("analyserFFTOrder=\"11\"", "SOMETHING_ELSE"));

    auto expected = defaultSettings;
    expected[6] = 11;
    EXPECT_EQ (settingsOf (processor), expected);

    // An element with no attributes brings back all eight defaults.
    restore (stateWith ("", "KX_ANALYSER"));
    EXPECT_EQ (settingsOf (processor), defaultSettings);
}

//==============================================================================
struct ForeignCase
{
    const char* name;
    juce::MemoryBlock block;
};

class ForeignState  : public PluginState,
                      public ::testing::WithParamInterface<ForeignCase>
{
};

TEST_P (ForeignState, ChangesNothing)
{
    storeSnapshots ({ "A" });
    setNonDefaults (processor);
    const auto before = settingsOf (processor);

    // Each foreign block must leave the non-default settings as they were, load nothing, and leave
    // processing working.
    restore (GetParam().block);

    EXPECT_EQ (settingsOf (processor), before);
    EXPECT_TRUE (loadedNames().isEmpty());
    EXPECT_TRUE (processesUnchanged (processor));
}

juce::MemoryBlock withoutMagic()
{
    auto block = stateWith ("lastWidth=\"800\" snapshot0=\"A\"");
    // Drops the eight header bytes, magic and length, leaving bare XML text.
    block.removeSection (0, 8);
    return block;
}

juce::MemoryBlock zeroLength()
{
    auto block = stateWith ("lastWidth=\"800\" snapshot0=\"A\"");
    // Clears the length field while the text stays in the block.
    juce::zeromem (block.begin() + 4, 4);
    return block;
}

juce::MemoryBlock deeplyNested()
{
    // Built in one allocation: the cases are made in every test process, and growing the
    // text one tag at a time copies gigabytes under AddressSanitizer.
    const auto text = "<KX_ANALYSER lastWidth=\"800\" snapshot0=\"A\">"
                    + juce::String::repeatedString ("<X>", 100000);

    return binaryBlock (text);
}

juce::MemoryBlock invalidUtf8()
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    // Unterminated text ending in the byte the case calls invalid UTF-8; it is written without the
    // trailing zero, and its length leaves out the literal's own terminator.
    const char text[] = "<KX_ANALYSER lastWidth=\"800\" snapshot0=\"A\xf7";
    out.writeInt ((int) sizeof (text) - 1);
    out.write (text, sizeof (text) - 1);
    return out.getMemoryBlock();
}

INSTANTIATE_TEST_SUITE_P (PluginState, ForeignState, ::testing::Values (
    ForeignCase { "DeeplyNested",  deeplyNested() },
    ForeignCase { "InvalidUtf8",   invalidUtf8() },
    ForeignCase { "Empty",         {} },
    ForeignCase { "ShortBlock",    juce::MemoryBlock ("VC2!", 4) },
    ForeignCase { "PlainText",     juce::MemoryBlock ("not a saved state at all", 24) },
    ForeignCase { "XmlWithoutMagic", withoutMagic() },
    ForeignCase { "ZeroLength",    zeroLength() },
    ForeignCase { "MagicThenJunk", binaryBlock ("<<<< not xml") },
    ForeignCase { "TruncatedXml",  binaryBlock ("<KX_ANALYSER lastWidth=\"800\" snapshot0=\"A") }),
    kxtest::caseName<ForeignCase>);

TEST_F (PluginState, NullDataChangesNothing)
{
    setNonDefaults (processor);
    const auto before = settingsOf (processor);

    // A null pointer with a non-zero size, then with zero size; neither may read memory or change
    // a setting.
    processor.setStateInformation (nullptr, 100);
    processor.setStateInformation (nullptr, 0);

    EXPECT_EQ (settingsOf (processor), before);
}

//==============================================================================
struct HostileCase
{
    const char* name;
    const char* key;
    const char* text;
    double expected;
};

class HostileState  : public PluginState,
                      public ::testing::WithParamInterface<HostileCase>
{
};

TEST_P (HostileState, IsSanitisedAndTheProcessorKeepsWorking)
{
    setNonDefaults (processor);
    const auto& param = GetParam();

    // A state holding only this one attribute, so every other setting must come back at its
    // default.
    restore (stateWith (juce::String (param.key) + "=\"" + param.text + "\""));

    auto expected = defaultSettings;
    expected[(size_t) settingKeys.indexOf (param.key)] = param.expected;
    EXPECT_EQ (settingsOf (processor), expected);

    // Whatever the text, the FFT order ends between 10 and 16, sizes 1024 to 65536; 4294967309 is
    // 2^32 + 13, which wrapping to 32 bits would read as 13, yet it must clamp to 16.
    const auto fftSize = 1 << processor.getSettings().analyserFFTOrder;
    EXPECT_GE (fftSize, 1024);
    EXPECT_LE (fftSize, 65536);
    // The processor must still prepare and pass audio through with the clamped setting.
    EXPECT_TRUE (processesUnchanged (processor));
}

INSTANTIATE_TEST_SUITE_P (PluginState, HostileState, ::testing::Values (
    HostileCase { "FFTOrderTooHigh",       "analyserFFTOrder",  "99",                     16 },
    HostileCase { "FFTOrderThatWouldWrap", "analyserFFTOrder",  "4294967309",             16 },
    HostileCase { "FFTOrderNegative",      "analyserFFTOrder",  "-5",                     10 },
    HostileCase { "FFTOrderHugeNegative",  "analyserFFTOrder",  "-99999999999999999999", 10 },
    HostileCase { "FFTOrderText",          "analyserFFTOrder",  "abc",                    13 },
    HostileCase { "FFTOrderEmpty",         "analyserFFTOrder",  "",                       13 },
    HostileCase { "FFTOrderLeadingDigits", "analyserFFTOrder",  " 12xyz",                 12 },
    HostileCase { "FFTOrderPlusSign",      "analyserFFTOrder",  "+11",                    11 },
    HostileCase { "FFTOrderFraction",      "analyserFFTOrder",  "14.9",                   14 },
    HostileCase { "RangeZero",             "analyserRange",     "0",                      60 },
    HostileCase { "RangeNaN",              "analyserRange",     "nan",                    96 },
    HostileCase { "RangeInfinite",         "analyserRange",     "inf",                    96 },
    HostileCase { "RangeMinusInfinite",    "analyserRange",     "-inf",                   96 },
    HostileCase { "RangeOverflows",        "analyserRange",     "1e999",                  96 },
    HostileCase { "RangeTooHigh",          "analyserRange",     "200",                    120 },
    HostileCase { "RangeText",             "analyserRange",     "loud",                   96 },
    HostileCase { "LayoutTooHigh",         "channelLayout",     "42",                     6 },
    HostileCase { "LayoutNegative",        "channelLayout",     "-1",                     0 },
    HostileCase { "WidthZero",             "lastWidth",         "0",                      720 },
    HostileCase { "WidthHuge",             "lastWidth",         "99999999999",            16000 },
    HostileCase { "HeightHugeNegative",    "lastHeight",        "-99999999999",           360 },
    HostileCase { "HeightInRange",         "lastHeight",        "5000",                   5000 },
    HostileCase { "DecayNegative",         "analyserDecayTime", "-1",                     0 },
    HostileCase { "DecayHuge",             "analyserDecayTime", "1e308",                  10 },
    HostileCase { "HoldNaN",               "analyserHoldTime",  "NaN",                    0.5 },
    HostileCase { "HoldLeadingPoint",      "analyserHoldTime",  ".25",                    0.25 },
    HostileCase { "TiltTooLow",            "analyserTilt",      "-100",                   -36 },
    HostileCase { "TiltTooHigh",           "analyserTilt",      "100",                    36 },
    HostileCase { "TiltWithExponent",      "analyserTilt",      "1.5e1",                  15 }),
    kxtest::caseName<HostileCase>);

//==============================================================================
class SettingLimits  : public PluginState,
                       public ::testing::WithParamInterface<kxtest::SettingExpectation>
{
protected:
    /** The setting after restoring a state that holds only it, as the given text. */
    double restored (const juce::String& text)
    {
        // Non-defaults first, so the checked setting starts off somewhere other than the result
        // expected.
        setNonDefaults (processor);
        restore (stateWith (juce::String (GetParam().key) + "=\"" + text + "\""));
        return settingsOf (processor)[(size_t) settingKeys.indexOf (GetParam().key)];
    }

    /** Whole values as integers, so that the integer settings read them as written. */
    static juce::String textOf (double value)
    {
        // Whole values drop the decimal so an integer setting reads them as written: a minimum of
        // 10 less 1 gives "9".
        return value == std::floor (value) ? juce::String ((juce::int64) value) : juce::String (value);
    }
};

TEST_P (SettingLimits, ANewProcessorAndAStateWithoutTheSettingTakeItsDefault)
{
    const auto& c = GetParam();
    const auto index = (size_t) settingKeys.indexOf (c.key);
    // indexOf gives -1 for an unknown key, which becomes a huge size_t; this stops the test before
    // indexing with it.
    ASSERT_LT (index, settingKeys.size());

    EXPECT_EQ (settingsOf (processor)[index], c.defaultValue);

    setNonDefaults (processor);
    // A state that mentions only an unrelated attribute resets this setting to its default.
    restore (stateWith ("unrelated=\"1\""));
    EXPECT_EQ (settingsOf (processor)[index], c.defaultValue);

    EXPECT_EQ (restored ("not a number"), c.defaultValue);
}

TEST_P (SettingLimits, ARestoredValueIsKeptWithinTheLimits)
{
    const auto& c = GetParam();
    // The minimum plus the whole number of steps nearest half the range: with minimum 60, maximum
    // 120 and step 4, floor(60 / 4 / 2) = 7 gives 88.
    const auto middle = c.minimum + c.step * std::floor ((c.maximum - c.minimum) / c.step / 2.0);

    // One below the minimum and one above the maximum clamp to them; the limits themselves and the
    // middle step come back unchanged.
    EXPECT_EQ (restored (textOf (c.minimum - 1.0)), c.minimum);
    EXPECT_EQ (restored (textOf (c.minimum)),       c.minimum);
    EXPECT_EQ (restored (textOf (middle)),          middle);
    EXPECT_EQ (restored (textOf (c.maximum)),       c.maximum);
    EXPECT_EQ (restored (textOf (c.maximum + 1.0)), c.maximum);
}

INSTANTIATE_TEST_SUITE_P (PluginState, SettingLimits, ::testing::ValuesIn (kxtest::settingExpectations),
                          kxtest::caseName<kxtest::SettingExpectation>);

//==============================================================================
struct BetweenStepsCase
{
    const char* name;
    const char* key;
    const char* text;
    const char* savedAs;
};

class BetweenSteps  : public PluginState,
                      public ::testing::WithParamInterface<BetweenStepsCase>
{
};

TEST_P (BetweenSteps, ARestoredValueTakesTheNearestStepOfItsControlAndIsSavedAsIt)
{
    const auto& c = GetParam();
    restore (stateWith (juce::String (c.key) + "=\"" + c.text + "\""));

    const auto xml = kxtest::savedSettings (processor);
    ASSERT_NE (xml, nullptr);
    // Compares the saved text, so both the chosen step and how it is written count.
    EXPECT_EQ (xml->getStringAttribute (c.key), c.savedAs);
}

// Steps of 0.05 s, 4 dB and 0.1 dB, the last saved by earlier versions whose tilt step
// was 0.1 in single precision.
INSTANTIATE_TEST_SUITE_P (PluginState, BetweenSteps, ::testing::Values (
    BetweenStepsCase { "DecayBetweenSteps",     "analyserDecayTime", "2.03",               "2.05" },
    BetweenStepsCase { "DecayOnAStep",          "analyserDecayTime", "2.05",               "2.05" },
    BetweenStepsCase { "HoldJustBelowAStep",    "analyserHoldTime",  "1.1499999",          "1.15" },
    BetweenStepsCase { "RangeBetweenSteps",     "analyserRange",     "91",                 "92.0" },
    BetweenStepsCase { "RangeOnAStep",          "analyserRange",     "104",                "104.0" },
    BetweenStepsCase { "TiltSinglePrecision",   "analyserTilt",      "-11.999999642372131", "-12.0" },
    BetweenStepsCase { "TiltNearZero",          "analyserTilt",      "5.364418029785156e-7", "0.0" },
    BetweenStepsCase { "TiltNegativeNearZero",  "analyserTilt",      "-0.04",              "0.0" },
    BetweenStepsCase { "TiltOneDecimal",        "analyserTilt",      "-11.7",              "-11.7" }),
    kxtest::caseName<BetweenStepsCase>);

//==============================================================================
TEST_F (PluginState, ARestoreLoadsManyNamesAndCreatesNothingWhenNoneIsStored)
{
    // Joined in one allocation: appending one at a time copies the text thousands of times,
    // a minute under ThreadSanitizer.
    juce::StringArray pairs;

    // Ten thousand attributes naming only forty distinct snapshots, "Name 0" to "Name 39", in that
    // order of first appearance.
    for (int i = 0; i < 10000; ++i)
        pairs.add ("snapshot" + juce::String (i) + "=\"Name " + juce::String (i % 40) + "\"");

    const auto attributes = pairs.joinIntoString (" ");

    // Loaded while an editor shows them.
    const auto editor = kxtest::openEditor (processor);
    // With the snapshot file not yet written, a restore while the editor is open loads nothing.
    restore (stateWith (attributes));
    EXPECT_TRUE (loadedNames().isEmpty());
    // The restore also creates no folder under the temporary home.
    EXPECT_FALSE (home.getFolder().getChildFile (".veltmor").exists());

    juce::StringArray stored;

    // The file holds only names 20 to 39, written in descending order.
    for (int i = 39; i >= 20; --i)
        stored.add ("Name " + juce::String (i));

    storeSnapshots (stored);
    restore (stateWith (attributes));

    juce::StringArray expected;

    for (int i = 20; i < 40; ++i)
        expected.add ("Name " + juce::String (i));

    // The loaded names follow the state's order of first appearance, ascending, not the file's,
    // and names 0 to 19, which the file lacks, are left out.
    EXPECT_EQ (loadedNames(), expected);
}

//==============================================================================
struct RecordingListener  : public SnapshotsManager::Listener
{
    void snapshotAdded (Snapshot* s) override
    {
        // Fails the test if the store reports an addition on any thread but the message thread.
        EXPECT_TRUE (juce::MessageManager::existsAndIsCurrentThread());
        added.add (s->getName());
    }

    void snapshotChanged (Snapshot*) override {}
    void snapshotRemoved (Snapshot*) override {}

    juce::StringArray added;
};

TEST_F (PluginState, RestoreOnAHostThreadTellsListenersOnTheMessageThread)
{
    storeSnapshots ({ "A", "B" });
    const auto editor = kxtest::openEditor (processor);
    RecordingListener listener;
    SnapshotsManager::getInstance()->addListener (&listener);

    const auto state = stateWith ("snapshot0=\"A\" snapshot1=\"B\"");
    // The restore runs on another thread, as a host may call it, and finishes before the checks.
    std::thread host ([&] { restore (state); });
    host.join();

    // The store has them at once, so a save straight after lists them.
    EXPECT_EQ (loadedNames(), juce::StringArray ("A", "B"));
    // The store holds both names as soon as the restore returns, but listeners have not been told
    // yet.
    EXPECT_TRUE (listener.added.isEmpty());

    // Runs the message loop until both additions arrive or the limit passes, then checks they came
    // in load order.
    EXPECT_TRUE (kxtest::dispatchMessagesUntil ([&] { return listener.added.size() == 2; }, 5000));
    EXPECT_EQ (listener.added, juce::StringArray ("A", "B"));

    SnapshotsManager::getInstance()->removeListener (&listener);
}

//==============================================================================
/** A list of what happens to a project, with what its saves must hold:
    "restore" gives it back the state naming P and Q, "other" a state naming A;
    "open" and "close" open and close its editor, "neighbourOpen" and "neighbourClose"
    those of another instance in the process (whose closing, as the last, empties the
    store); "neighbourLoads" loads A in the neighbour's editor; "save" checks the whole
    saved state against the first state's bytes, and "shown" that the store shows P and Q.
*/
struct SequenceCase
{
    const char* name;
    const char* steps;
};

class ProjectSequence  : public PluginState,
                         public ::testing::WithParamInterface<SequenceCase>
{
};

TEST_P (ProjectSequence, LeavesTheSnapshotNamesByteForByte)
{
    // The file holds A as well as P and Q, so the "other" and "neighbourLoads" steps have
    // something to load.
    storeSnapshots ({ "A", "P", "Q" });

    // The state as this version writes it: the same bytes come back from every save.
    const auto state = stateWith ("lastWidth=\"720\" lastHeight=\"360\" channelLayout=\"1\" analyserDecayTime=\"2.0\" "
                                  "analyserHoldTime=\"0.5\" analyserRange=\"96.0\" analyserFFTOrder=\"13\" "
                                  "analyserTilt=\"-12.0\" snapshot0=\"P\" snapshot1=\"Q\"");
    const auto other = stateWith ("snapshot0=\"A\"");
    juce::MemoryBlock saved;

    {
        // A throwaway processor restores the state and saves it; every "save" step must give
        // exactly these bytes.
        PluginProcessor reference;
        reference.setStateInformation (state.getData(), (int) state.getSize());
        reference.getStateInformation (saved);
        ASSERT_EQ (kxtest::snapshotNamesIn (reference), juce::StringArray ("P", "Q"));
    }

    PluginProcessor neighbour;
    std::unique_ptr<juce::AudioProcessorEditor> editor, neighbourEditor;

    // Splits the steps on whitespace; no step uses quotes.
    for (auto& step : juce::StringArray::fromTokens (GetParam().steps, false))
    {
        SCOPED_TRACE (step.toStdString());

        if (step == "restore")              restore (state);
        else if (step == "other")           restore (other);
        else if (step == "open")            editor = kxtest::openEditor (processor);
        else if (step == "close")           editor.reset();
        else if (step == "neighbourOpen")   neighbourEditor = kxtest::openEditor (neighbour);
        else if (step == "neighbourClose")  neighbourEditor.reset();
        else if (step == "neighbourLoads")  ASSERT_NE (SnapshotsManager::getInstance()->loadSnapshot ("A"), nullptr);
        else if (step == "shown")           EXPECT_EQ (loadedNames(), juce::StringArray ("P", "Q"));
        else if (step == "save")
        {
            juce::MemoryBlock now;
            processor.getStateInformation (now);
            EXPECT_EQ (now, saved) << kxtest::snapshotNamesIn (processor).joinIntoString (", ");
        }
        else FAIL() << "unknown step";
    }
}

INSTANTIATE_TEST_SUITE_P (PluginState, ProjectSequence, ::testing::Values (
    SequenceCase { "RestoredAndSaved",                 "restore save" },
    SequenceCase { "OpenedAndClosed",                  "restore save open shown save close save" },
    SequenceCase { "ReopenedShowsThemAgain",           "restore open close save open shown save close save" },
    SequenceCase { "RestoredWhileOpen",                "open restore shown save close save open shown save" },
    SequenceCase { "RestoredTwiceWithoutAnEditor",     "other restore save open shown save close save" },
    SequenceCase { "AnotherEditorEmptiedTheStore",     "restore open close neighbourOpen neighbourClose save open shown save" },
    SequenceCase { "AnotherEditorClosedWhileOpen",     "restore neighbourOpen open neighbourClose save close save" },
    SequenceCase { "AnotherInstancesSnapshotStaysOut", "neighbourOpen neighbourLoads restore save neighbourClose save open save" }),
    kxtest::caseName<SequenceCase>);

TEST_F (PluginState, ANewProjectNamesNoSnapshotWhateverTheStoreHolds)
{
    storeSnapshots ({ "P" });
    PluginProcessor neighbour;
    auto neighbourEditor = kxtest::openEditor (neighbour);
    ASSERT_NE (SnapshotsManager::getInstance()->loadSnapshot ("P"), nullptr);

    // A processor that never restored names nothing, even while the store holds P loaded by
    // another instance.
    EXPECT_TRUE (kxtest::snapshotNamesIn (processor).isEmpty());
    EXPECT_EQ (kxtest::snapshotNamesIn (neighbour), juce::StringArray ("P"));

    // Closing the last editor empties the store; the neighbour keeps what it showed.
    neighbourEditor.reset();
    EXPECT_TRUE (loadedNames().isEmpty());
    EXPECT_TRUE (kxtest::snapshotNamesIn (processor).isEmpty());
    EXPECT_EQ (kxtest::snapshotNamesIn (neighbour), juce::StringArray ("P"));
}

//==============================================================================
/** What keeps the store from reading the snapshot file at a restore. */
struct UnreadableCase
{
    const char* name;
    bool lockHeldElsewhere;   // otherwise the file cannot be read (no read permission)
    bool editorOpenAtRestore;
    const char* reason;
};

class UnreadableAtRestore  : public PluginState,
                             public ::testing::WithParamInterface<UnreadableCase>
{
protected:
    void block()
    {
        const auto file = SnapshotsManager::getSnapshotsFile();

        if (GetParam().lockHeldElsewhere)
        {
            // An exclusive lock on the file beside the snapshot file, held elsewhere so the store
            // cannot take it.
            holder = std::make_unique<kxtest::LockHeldElsewhere> (file.getSiblingFile ("snapshots.lock"),
                                                                   kx::InterProcessFileLock::Mode::exclusive);
            ASSERT_TRUE (holder->isHolding());
        }
        else
        {
            // Removes every permission from the snapshot file; the test stops if isObeying reports
            // that the change does not hold.
            ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), 0), 0);
            obeyed.emplace();
            ASSERT_TRUE (obeyed->isObeying());
        }
    }

    void unblock()
    {
        obeyed.reset();
        holder.reset();
        // Gives the owner read and write again whichever way the file was blocked, so the store
        // can read it and later steps can remove it.
        ASSERT_EQ (::chmod (SnapshotsManager::getSnapshotsFile().getFullPathName().toRawUTF8(), 0600), 0);
    }

    void expectNotice (juce::AudioProcessorEditor& editor, const juce::String& title)
    {
        // A reference dynamic_cast, so an editor of any other type throws rather than giving null.
        auto& notice = dynamic_cast<PluginEditor&> (editor).getNotice();
        EXPECT_TRUE (notice.isVisible());
        EXPECT_EQ (notice.getTitle(), title);
        EXPECT_TRUE (notice.getMessage().contains (GetParam().reason)) << notice.getMessage();
    }

    std::unique_ptr<kxtest::LockHeldElsewhere> holder;
    std::optional<kxtest::ScopedFilePermissionsObeyed> obeyed;
};

TEST_P (UnreadableAtRestore, KeepsTheNamesAndLoadsThemWhenAnEditorNextOpens)
{
    const auto& c = GetParam();
    storeSnapshots ({ "P", "Q" });
    const auto state = stateWith ("snapshot0=\"P\" snapshot1=\"Q\"");
    const juce::StringArray both ("P", "Q");

    std::unique_ptr<juce::AudioProcessorEditor> editor;

    if (c.editorOpenAtRestore)
        editor = kxtest::openEditor (processor);

    // block() asserts in a helper; ASSERT_NO_FATAL_FAILURE stops the test if any of those
    // assertions failed.
    ASSERT_NO_FATAL_FAILURE (block());
    restore (state);
    // Runs queued messages so that any load the restore posted has been tried before the checks.
    kxtest::dispatchPendingMessages();

    // The store could not read the file, yet the processor keeps both restored names.
    EXPECT_TRUE (loadedNames().isEmpty());
    EXPECT_EQ (kxtest::snapshotNamesIn (processor), both);

    // An editor that opens while the file still cannot be read says so, and keeps them.
    if (editor == nullptr)
    {
        editor = kxtest::openEditor (processor);
        // The notice's title depends on whether the editor opened after the restore or was already
        // open during it.
        expectNotice (*editor, "The project's snapshots were not loaded");
    }
    else
    {
        expectNotice (*editor, "The snapshots of the restored state were not loaded");
    }

    EXPECT_TRUE (loadedNames().isEmpty());
    EXPECT_EQ (kxtest::snapshotNamesIn (processor), both);

    // Closing the editor without loading still leaves the names in the processor.
    editor.reset();
    EXPECT_EQ (kxtest::snapshotNamesIn (processor), both);

    // Readable again: the next editor loads and shows them.
    ASSERT_NO_FATAL_FAILURE (unblock());
    editor = kxtest::openEditor (processor);
    EXPECT_FALSE (dynamic_cast<PluginEditor&> (*editor).getNotice().isVisible());
    EXPECT_EQ (loadedNames(), both);
    // The editor's list shows both loaded snapshots.
    EXPECT_EQ (dynamic_cast<PluginEditor&> (*editor).getSnapshotsList().getNumRows(), 2);
    EXPECT_EQ (kxtest::snapshotNamesIn (processor), both);

    editor.reset();
    EXPECT_EQ (kxtest::snapshotNamesIn (processor), both);
}

INSTANTIATE_TEST_SUITE_P (PluginState, UnreadableAtRestore, ::testing::Values (
    UnreadableCase { "LockHeldElsewhere",             true,  false, "Another program" },
    UnreadableCase { "LockHeldElsewhereEditorOpen",   true,  true,  "Another program" },
    UnreadableCase { "FileUnreadable",                false, false, "cannot be read" },
    UnreadableCase { "FileUnreadableEditorOpen",      false, true,  "cannot be read" }),
    kxtest::caseName<UnreadableCase>);

//==============================================================================
// Every value of each setting but the window's size, whose steps are whole pixels.
class EveryStep  : public PluginState,
                   public ::testing::WithParamInterface<kxtest::SettingExpectation>
{
};

TEST_P (EveryStep, IsSavedAsItsDecimalAndReadsBackExactly)
{
    const auto& c = GetParam();
    const auto index = (size_t) settingKeys.indexOf (c.key);
    ASSERT_LT (index, settingKeys.size());

    // Inclusive bound: both the minimum and the maximum are tried.
    for (int step = 0; step <= kxtest::numStepsOf (c); ++step)
    {
        // The value as a slider computes it, a rounding error off the decimal.
        const auto value = c.minimum + step * c.step;
        const auto expected = kxtest::savedTextOfStep (c, step);

        // Visits every setting type; only the one with this key is set, with the value cast to
        // that setting's own type.
        SettingsTable::forEach ([&] (const auto& setting)
        {
            if (juce::String (setting.key) == c.key)
                processor.setSetting (setting, (typename std::decay_t<decltype (setting)>::ValueType) value);
        });

        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        // Reads the saved block back into XML so the one attribute can be checked as text.
        const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
        ASSERT_NE (xml, nullptr);
        ASSERT_EQ (xml->getStringAttribute (c.key).toStdString(), expected) << "step " << step;

        // Read back, it is the same value, and saved again the same bytes.
        PluginProcessor restored;
        restored.setStateInformation (saved.getData(), (int) saved.getSize());
        ASSERT_EQ (settingsOf (restored)[index], settingsOf (processor)[index]) << expected;

        juce::MemoryBlock savedAgain;
        restored.getStateInformation (savedAgain);
        // Saving the restored processor again must give identical bytes, so restore and save are
        // stable together.
        ASSERT_EQ (savedAgain, saved) << expected;
    }
}

INSTANTIATE_TEST_SUITE_P (PluginState, EveryStep,
                          ::testing::ValuesIn (std::vector<kxtest::SettingExpectation> (kxtest::settingExpectations.begin() + 2,
                                                                                        kxtest::settingExpectations.end())),
                          kxtest::caseName<kxtest::SettingExpectation>);

struct TextCase
{
    const char* name;
    double value;
    const char* text;
};

class SavedText  : public ::testing::TestWithParam<TextCase> {};

TEST_P (SavedText, IsTheShortestDecimalThatReadsBack)
{
    // toText must give the shortest decimal that reads back as the same double: "2.0" for 2.0, yet
    // 17 significant digits for 0.1 + 0.2.
    EXPECT_EQ (SavedState::toText (GetParam().value), juce::String (GetParam().text));
    EXPECT_EQ (juce::String (GetParam().text).getDoubleValue(), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P (PluginState, SavedText, ::testing::Values (
    TextCase { "Whole",          2.0,      "2.0" },
    TextCase { "NegativeWhole",  -12.0,    "-12.0" },
    TextCase { "Zero",           0.0,      "0.0" },
    TextCase { "Half",           0.5,      "0.5" },
    TextCase { "OneDecimal",     8.2,      "8.2" },
    TextCase { "NearestOf9_95",  9.95,     "9.95" },
    TextCase { "OneTenthNegative", -27.8,  "-27.8" },
    TextCase { "NotOnAStep",     0.1 + 0.2, "0.30000000000000004" },
    TextCase { "Tiny",           1.0e-300, "1e-300" },
    TextCase { "Huge",           -1.5e300, "-1.5e+300" }),
    kxtest::caseName<TextCase>);

//==============================================================================
/** Whose editor is the last of the process to close while a restore reads the file. */
struct RaceCase
{
    const char* name;
    bool ownEditor;   // the restored processor's; otherwise another instance's
};

void PrintTo (const RaceCase& c, std::ostream* os) { *os << c.name; }

class RestoreRacingTheLastClose  : public PluginState,
                                   public ::testing::WithParamInterface<RaceCase> {};

TEST_P (RestoreRacingTheLastClose, KeepsTheRestoredNamesAndLeavesNothingInTheStore)
{
    storeSnapshots ({ "Snapshot 1", "Snapshot 2" });
    PluginProcessor neighbour, third;
    // The one editor open is either the processor's own or the neighbour's; when it closes, the
    // store has no editor left.
    auto editor = kxtest::openEditor (GetParam().ownEditor ? processor : neighbour);
    // Snapshot 1 is shown in that editor before the restore starts.
    ASSERT_NE (SnapshotsManager::getInstance()->loadSnapshot ("Snapshot 1"), nullptr);

    // The restore's load waits on the file until the editor has closed.
    kxtest::LockHeldElsewhere holder (SnapshotsManager::getSnapshotsFile().getSiblingFile ("snapshots.lock"),
                                      kx::InterProcessFileLock::Mode::exclusive);
    // While this lock is held, the restore on the host thread cannot read the snapshot file.
    ASSERT_TRUE (holder.isHolding());

    const auto state = stateWith ("snapshot0=\"Snapshot 2\"");
    std::thread host ([&] { restore (state); });

    // Runs the message loop until the processor names the restored snapshot, which happens before
    // the blocked load finishes.
    const auto restoredNamesTaken = kxtest::dispatchMessagesUntil ([this]
    {
        return kxtest::snapshotNamesIn (processor).contains ("Snapshot 2");
    }, 10000);

    // Closing the last editor while the load still waits; only then is the lock released and the
    // host thread joined.
    editor.reset();
    kxtest::dispatchPendingMessages();
    EXPECT_TRUE (holder.release());
    host.join();
    kxtest::dispatchPendingMessages();
    ASSERT_TRUE (restoredNamesTaken);

    // Only when its own editor showed Snapshot 1 does the processor keep that name too, ahead of
    // the restored one.
    const auto expected = GetParam().ownEditor ? juce::StringArray ("Snapshot 1", "Snapshot 2")
                                               : juce::StringArray ("Snapshot 2");
    // The last editor closed before the load could finish, so the store ends up empty.
    EXPECT_TRUE (loadedNames().isEmpty());
    EXPECT_EQ (kxtest::snapshotNamesIn (processor), expected);

    // Another project's editor neither shows nor saves it.
    auto thirdEditor = kxtest::openEditor (third);
    EXPECT_TRUE (loadedNames().isEmpty());
    EXPECT_TRUE (kxtest::snapshotNamesIn (third).isEmpty());
    thirdEditor.reset();

    // The project's own does.
    editor = kxtest::openEditor (processor);
    EXPECT_EQ (loadedNames(), expected);
    EXPECT_EQ (kxtest::snapshotNamesIn (processor), expected);
}

INSTANTIATE_TEST_SUITE_P (PluginState, RestoreRacingTheLastClose, ::testing::Values (
    RaceCase { "OwnEditorCloses",     true },
    RaceCase { "AnotherEditorCloses", false }),
    kxtest::caseName<RaceCase>);

//==============================================================================
/** When the project meets a file that no longer holds some of its snapshots. */
struct GoneCase
{
    const char* name;
    bool editorOpenAtRestore;
    const char* restored;      // the state's snapshot attributes
    const char* title;
    const char* gone;          // the names the notice gives, as it gives them
    const char* kept;          // what the project names afterwards, comma-separated
};

void PrintTo (const GoneCase& c, std::ostream* os) { *os << c.name; }

class NoLongerStored  : public PluginState,
                        public ::testing::WithParamInterface<GoneCase> {};

TEST_P (NoLongerStored, IsNamedOnceInTheEditorAndLeavesTheProject)
{
    const auto& c = GetParam();
    storeSnapshots ({ "Kick", "Snare" });
    const auto state = stateWith (c.restored);
    // Comma-separated, with no quote characters, as the cases' `kept` text is written.
    const auto kept = juce::StringArray::fromTokens (c.kept, ",", {});

    std::unique_ptr<juce::AudioProcessorEditor> editor;

    if (c.editorOpenAtRestore)
        editor = kxtest::openEditor (processor);

    restore (state);
    // Runs queued messages so that a load started by the restore has finished before the editor's
    // notice is checked.
    kxtest::dispatchPendingMessages();

    if (editor == nullptr)
        editor = kxtest::openEditor (processor);

    auto& notice = dynamic_cast<PluginEditor&> (*editor).getNotice();
    EXPECT_TRUE (notice.isVisible());
    EXPECT_EQ (notice.getTitle(), c.title);
    // The notice lists the missing names, each quoted, joined with commas and a final "and", then
    // a colon.
    EXPECT_TRUE (notice.getMessage().startsWith (juce::String ("The snapshot file no longer holds ") + c.gone + ":"))
        << notice.getMessage();

    // Names the file lacks are dropped from both the store and the processor, leaving only those
    // that loaded.
    EXPECT_EQ (loadedNames(), kept);
    EXPECT_EQ (kxtest::snapshotNamesIn (processor), kept);

    // Said once: the project no longer names them.
    editor.reset();
    EXPECT_EQ (kxtest::snapshotNamesIn (processor), kept);
    // Reopening shows no notice, since the project no longer names what was missing.
    editor = kxtest::openEditor (processor);
    kxtest::dispatchPendingMessages();
    EXPECT_FALSE (dynamic_cast<PluginEditor&> (*editor).getNotice().isVisible());
}

INSTANTIATE_TEST_SUITE_P (PluginState, NoLongerStored, ::testing::Values (
    GoneCase { "OneAtOpening", false, "snapshot0=\"Kick\" snapshot1=\"Clap\"",
               "A snapshot of the project is no longer stored", "\"Clap\"", "Kick" },
    GoneCase { "ThreeAtOpening", false, "snapshot0=\"Hat\" snapshot1=\"Snare\" snapshot2=\"Clap\" snapshot3=\"Tom\"",
               "Snapshots of the project are no longer stored", "\"Hat\", \"Clap\" and \"Tom\"", "Snare" },
    GoneCase { "OneRestoredWhileOpen", true, "snapshot0=\"Clap\" snapshot1=\"Snare\"",
               "A snapshot of the project is no longer stored", "\"Clap\"", "Snare" }),
    kxtest::caseName<GoneCase>);

} // namespace

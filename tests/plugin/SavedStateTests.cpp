#include <gtest/gtest.h>
#include "processor/PluginProcessor.h"
#include "snapshots/SnapshotsManager.h"
#include "snapshots/SnapshotsXml.h"

#include "SettingExpectations.h"
#include "support/CaseName.h"
#include "support/MessageLoop.h"
#include "support/PluginState.h"
#include "support/TemporaryHome.h"

#include <cmath>
#include <thread>

namespace
{

//==============================================================================
/** JUCE's binary XML block, built by hand: magic "VC2!", little-endian length, text, zero. */
juce::MemoryBlock binaryBlock (const juce::String& text)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) text.getNumBytesAsUTF8());
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    return out.getMemoryBlock();
}

juce::MemoryBlock stateWith (const juce::String& attributes, const juce::String& tag = "KX_ANALYSER")
{
    return binaryBlock ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <" + tag + " " + attributes + "/>");
}

/** The eight settings in the order they are saved, as doubles. */
std::vector<double> settingsOf (const PluginProcessor& p)
{
    const auto s = p.getSettings();
    return { (double) s.lastWidth, (double) s.lastHeight, (double) s.channelLayout,
             s.analyserDecayTime, s.analyserHoldTime, s.analyserRange,
             (double) s.analyserFFTOrder, s.analyserTilt };
}

const juce::StringArray settingKeys { "lastWidth", "lastHeight", "channelLayout", "analyserDecayTime",
                                      "analyserHoldTime", "analyserRange", "analyserFFTOrder", "analyserTilt" };

const std::vector<double> defaultSettings { 720, 360, 1, 2.0, 0.5, 96.0, 13, -12.0 };

void setNonDefaults (PluginProcessor& p)
{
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
    processor.prepareToPlay (48000.0, 256);

    juce::AudioBuffer<float> buffer (2, 256), original (2, 256);

    for (int i = 0; i < 256; ++i)
    {
        buffer.setSample (0, i, std::sin ((float) i * 0.1f));
        buffer.setSample (1, i, std::cos ((float) i * 0.07f));
    }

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
        SnapshotsManager::deleteInstance();
    }

    void TearDown() override
    {
        SnapshotsManager::deleteInstance();
        kxtest::dispatchPendingMessages();
    }

    void storeSnapshots (const juce::StringArray& names)
    {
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

        ASSERT_TRUE (root.writeTo (SnapshotsManager::getSnapshotsFile()));
    }

    void restore (const juce::MemoryBlock& block)
    {
        processor.setStateInformation (block.getData(), (int) block.getSize());
    }

    kxtest::TemporaryHome home;
    PluginProcessor processor;
};

//==============================================================================
TEST_F (PluginState, DefaultStateIsTheExactBlock)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);

    EXPECT_EQ (state, binaryBlock ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> "
                                   "<KX_ANALYSER lastWidth=\"720\" lastHeight=\"360\" channelLayout=\"1\" "
                                   "analyserDecayTime=\"2.0\" analyserHoldTime=\"0.5\" analyserRange=\"96.0\" "
                                   "analyserFFTOrder=\"13\" analyserTilt=\"-12.0\"/>"));
}

TEST_F (PluginState, LoadedSnapshotsFollowTheSettingsInLoadOrder)
{
    storeSnapshots ({ "P", "Q <&> \"R\"" });
    auto* store = SnapshotsManager::getInstance();
    store->loadSnapshot ("Q <&> \"R\"");
    store->loadSnapshot ("P");

    const auto xml = kxtest::savedSettings (processor);
    ASSERT_NE (xml, nullptr);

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
    SnapshotsManager::getInstance()->loadSnapshot ("Q");
    SnapshotsManager::getInstance()->loadSnapshot ("P");
    setNonDefaults (processor);

    juce::MemoryBlock state;
    processor.getStateInformation (state);

    // A project opened after the editor closed: the store is empty again.
    SnapshotsManager::deleteInstance();

    PluginProcessor restored;
    restored.setStateInformation (state.getData(), (int) state.getSize());

    const auto expected = settingsOf (processor);
    const auto actual = settingsOf (restored);

    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_DOUBLE_EQ (actual[i], expected[i]) << settingKeys[(int) i];

    EXPECT_EQ (loadedNames(), juce::StringArray ("Q", "P"));
    EXPECT_EQ (SnapshotsManager::getInstance()->getSnapshots()[1]->getPoints().size(), 1);
}

TEST_F (PluginState, SavingAfterTheStoreWasDiscardedListsNoSnapshot)
{
    storeSnapshots ({ "P" });
    SnapshotsManager::getInstance()->loadSnapshot ("P");

    {
        SnapshotsManager::EditorReference onlyEditor;
    }

    const auto xml = kxtest::savedSettings (processor);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getNumAttributes(), 8);
}

TEST_F (PluginState, EveryAttributeStartingWithSnapshotLoadsInDocumentOrder)
{
    storeSnapshots ({ "A", "B", "C" });

    restore (stateWith ("snapshot0=\"A\" snapshotB=\"B\" snapshot1=\"A\" snapshot2=\"Missing\" "
                        "Snapshot3=\"C\" snapshot4=\"C\""));

    EXPECT_EQ (loadedNames(), juce::StringArray ("A", "B", "C"));
}

TEST_F (PluginState, AnyTagIsReadAndMissingValuesTakeTheirDefaults)
{
    setNonDefaults (processor);
    restore (stateWith ("analyserFFTOrder=\"11\"", "SOMETHING_ELSE"));

    auto expected = defaultSettings;
    expected[6] = 11;
    EXPECT_EQ (settingsOf (processor), expected);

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

    restore (GetParam().block);

    EXPECT_EQ (settingsOf (processor), before);
    EXPECT_TRUE (loadedNames().isEmpty());
    EXPECT_TRUE (processesUnchanged (processor));
}

juce::MemoryBlock withoutMagic()
{
    auto block = stateWith ("lastWidth=\"800\" snapshot0=\"A\"");
    block.removeSection (0, 8);
    return block;
}

juce::MemoryBlock zeroLength()
{
    auto block = stateWith ("lastWidth=\"800\" snapshot0=\"A\"");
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

    restore (stateWith (juce::String (param.key) + "=\"" + param.text + "\""));

    auto expected = defaultSettings;
    expected[(size_t) settingKeys.indexOf (param.key)] = param.expected;
    EXPECT_EQ (settingsOf (processor), expected);

    const auto fftSize = 1 << processor.getSettings().analyserFFTOrder;
    EXPECT_GE (fftSize, 1024);
    EXPECT_LE (fftSize, 65536);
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
        setNonDefaults (processor);
        restore (stateWith (juce::String (GetParam().key) + "=\"" + text + "\""));
        return settingsOf (processor)[(size_t) settingKeys.indexOf (GetParam().key)];
    }

    /** Whole values as integers, so that the integer settings read them as written. */
    static juce::String textOf (double value)
    {
        return value == std::floor (value) ? juce::String ((juce::int64) value) : juce::String (value);
    }
};

TEST_P (SettingLimits, ANewProcessorAndAStateWithoutTheSettingTakeItsDefault)
{
    const auto& c = GetParam();
    const auto index = (size_t) settingKeys.indexOf (c.key);
    ASSERT_LT (index, settingKeys.size());

    EXPECT_EQ (settingsOf (processor)[index], c.defaultValue);

    setNonDefaults (processor);
    restore (stateWith ("unrelated=\"1\""));
    EXPECT_EQ (settingsOf (processor)[index], c.defaultValue);

    EXPECT_EQ (restored ("not a number"), c.defaultValue);
}

TEST_P (SettingLimits, ARestoredValueIsKeptWithinTheLimits)
{
    const auto& c = GetParam();
    const auto middle = c.minimum + c.step * std::floor ((c.maximum - c.minimum) / c.step / 2.0);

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

    for (int i = 0; i < 10000; ++i)
        pairs.add ("snapshot" + juce::String (i) + "=\"Name " + juce::String (i % 40) + "\"");

    const auto attributes = pairs.joinIntoString (" ");

    restore (stateWith (attributes));
    EXPECT_TRUE (loadedNames().isEmpty());
    EXPECT_FALSE (home.getFolder().getChildFile (".veltmor").exists());

    juce::StringArray stored;

    for (int i = 39; i >= 20; --i)
        stored.add ("Name " + juce::String (i));

    storeSnapshots (stored);
    restore (stateWith (attributes));

    juce::StringArray expected;

    for (int i = 20; i < 40; ++i)
        expected.add ("Name " + juce::String (i));

    EXPECT_EQ (loadedNames(), expected);
}

//==============================================================================
struct RecordingListener  : public SnapshotsManager::Listener
{
    void snapshotAdded (Snapshot* s) override
    {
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
    RecordingListener listener;
    SnapshotsManager::getInstance()->addListener (&listener);

    const auto state = stateWith ("snapshot0=\"A\" snapshot1=\"B\"");
    std::thread host ([&] { restore (state); });
    host.join();

    // The store has them at once, so a save straight after lists them.
    EXPECT_EQ (loadedNames(), juce::StringArray ("A", "B"));
    EXPECT_TRUE (listener.added.isEmpty());

    EXPECT_TRUE (kxtest::dispatchMessagesUntil ([&] { return listener.added.size() == 2; }, 5000));
    EXPECT_EQ (listener.added, juce::StringArray ("A", "B"));

    SnapshotsManager::getInstance()->removeListener (&listener);
}

} // namespace

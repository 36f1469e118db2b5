#include "HostedPlugin.h"

#include <host/BlockFeeder.h>
#include <host/Passthrough.h>
#include <host/X11Support.h>
#include <support/CaseName.h>
#include <support/SettingExpectations.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kxhost::test
{

namespace
{
    /** The plug-in runs in this process, so it shares this process's temporary home. */
    juce::File snapshotFile()
    {
        return juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                   .getChildFile (".veltmor").getChildFile (".kx analyser").getChildFile ("snapshots.xml");
    }

    void storeSnapshots (const juce::StringArray& names)
    {
        const auto file = snapshotFile();
        ASSERT_TRUE (file.getParentDirectory().createDirectory());

        juce::XmlElement root ("SNAPSHOTS");

        for (auto& name : names)
        {
            auto* snapshot = root.createNewChildElement ("SNAPSHOT");
            snapshot->setAttribute ("name", name);
            snapshot->setAttribute ("colour", "ff33cccc");
        }

        ASSERT_TRUE (root.writeTo (file));
    }

    juce::StringArray snapshotNamesIn (const juce::XmlElement& settings)
    {
        juce::StringArray names;

        for (int i = 0; i < settings.getNumAttributes(); ++i)
            if (settings.getAttributeName (i).startsWith ("snapshot"))
                names.add (settings.getAttributeValue (i));

        return names;
    }
}

//==============================================================================
using HostState = HostedPlugin;

TEST_F (HostState, RoundTripGivesBackTheSameBytes)
{
    const auto first = saveHostState (*plugin);
    ASSERT_GT (first.getSize(), 0u);

    plugin->setStateInformation (first.getData(), (int) first.getSize());
    const auto second = saveHostState (*plugin);

    EXPECT_EQ (first, second);
    EXPECT_EQ (getComponentChunk (first), getComponentChunk (second));
}

TEST_F (HostState, ComponentChunkHoldsTheSettingsElementWithItsDefaults)
{
    const auto chunk = getComponentChunk (saveHostState (*plugin));
    ASSERT_GT (chunk.getSize(), 8u);
    EXPECT_EQ (std::memcmp (chunk.getData(), "VC2!", 4), 0);

    auto settings = readSettings (chunk);
    ASSERT_NE (settings, nullptr);

    EXPECT_EQ (settings->getTagName(), "KX_ANALYSER");
    EXPECT_EQ (settings->getStringAttribute ("lastWidth"), "720");
    EXPECT_EQ (settings->getStringAttribute ("lastHeight"), "360");
    EXPECT_EQ (settings->getStringAttribute ("channelLayout"), "1");
    EXPECT_EQ (settings->getStringAttribute ("analyserDecayTime"), "2.0");
    EXPECT_EQ (settings->getStringAttribute ("analyserHoldTime"), "0.5");
    EXPECT_EQ (settings->getStringAttribute ("analyserRange"), "96.0");
    EXPECT_EQ (settings->getStringAttribute ("analyserFFTOrder"), "13");
    EXPECT_EQ (settings->getStringAttribute ("analyserTilt"), "-12.0");
}

TEST_F (HostState, SettingsRestoredThroughTheHostAreSavedAgain)
{
    const auto original = saveHostState (*plugin);
    auto settings = readSettings (getComponentChunk (original));
    ASSERT_NE (settings, nullptr);

    settings->setAttribute ("lastWidth", 1000);
    settings->setAttribute ("channelLayout", 4);
    settings->setAttribute ("analyserFFTOrder", 15);
    settings->setAttribute ("analyserTilt", 4.5);

    juce::MemoryBlock edited;
    juce::AudioProcessor::copyXmlToBinary (*settings, edited);
    const auto restored = withComponentChunk (original, edited);
    plugin->setStateInformation (restored.getData(), (int) restored.getSize());

    auto saved = getSavedSettings (*plugin);
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getIntAttribute ("lastWidth"), 1000);
    EXPECT_EQ (saved->getIntAttribute ("channelLayout"), 4);
    EXPECT_EQ (saved->getIntAttribute ("analyserFFTOrder"), 15);
    EXPECT_EQ (saved->getDoubleAttribute ("analyserTilt"), 4.5);

    plugin->setStateInformation (original.getData(), (int) original.getSize());
    EXPECT_EQ (saveHostState (*plugin), original);
}

//==============================================================================
/** The plug-in's saved state as a host keeps it: given back through the host's own
    state calls, and read back the same way. */
class HostSavedState  : public PreparedHostedPlugin<512>
{
protected:
    void restore (const juce::XmlElement& settings)
    {
        juce::MemoryBlock chunk;
        juce::AudioProcessor::copyXmlToBinary (settings, chunk);

        const auto edited = withComponentChunk (saveHostState (*plugin), chunk);
        ASSERT_FALSE (edited.isEmpty());
        plugin->setStateInformation (edited.getData(), (int) edited.getSize());
    }
};

TEST_F (HostSavedState, RoundTripRestoresSettingsAndLoadsTheNamedSnapshots)
{
    storeSnapshots ({ "Host P", "Host Q", "Host R" });

    juce::XmlElement settings ("KX_ANALYSER");
    settings.setAttribute ("lastWidth", 1280);
    settings.setAttribute ("lastHeight", 800);
    settings.setAttribute ("channelLayout", 4);
    settings.setAttribute ("analyserDecayTime", 3.25);
    settings.setAttribute ("analyserHoldTime", 1.5);
    settings.setAttribute ("analyserRange", 72.0);
    settings.setAttribute ("analyserFFTOrder", 15);
    settings.setAttribute ("analyserTilt", 4.5);
    settings.setAttribute ("snapshot0", "Host Q");
    settings.setAttribute ("snapshot1", "Host P");
    settings.setAttribute ("snapshot2", "Not stored");
    restore (settings);

    const auto saved = getSavedSettings (*plugin);
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getTagName(), "KX_ANALYSER");

    for (int i = 0; i < 8; ++i)
    {
        const auto key = settings.getAttributeName (i);
        EXPECT_EQ (saved->getAttributeName (i), key);
        EXPECT_EQ (saved->getStringAttribute (key), settings.getStringAttribute (key)) << key;
    }

    // No editor shows them yet: the project keeps the names it was given, in their order.
    EXPECT_EQ (snapshotNamesIn (*saved), juce::StringArray ("Host Q", "Host P", "Not stored"));
}

//==============================================================================
class HostSavedSteps  : public HostSavedState,
                        public ::testing::WithParamInterface<kxtest::SettingExpectation>
{
};

TEST_P (HostSavedSteps, EveryStepIsSavedAsItsDecimalAndReadsBack)
{
    const auto& c = GetParam();

    for (int step = 0; step <= kxtest::numStepsOf (c); ++step)
    {
        // As earlier versions saved it: JUCE's form of the sum, noise digits and all.
        juce::XmlElement settings ("KX_ANALYSER");
        settings.setAttribute (c.key, c.minimum + step * c.step);
        restore (settings);

        const auto saved = saveHostState (*plugin);
        const auto xml = readSettings (getComponentChunk (saved));
        ASSERT_NE (xml, nullptr);
        ASSERT_EQ (xml->getStringAttribute (c.key).toStdString(), kxtest::savedTextOfStep (c, step)) << "step " << step;

        // Given back, it comes back the same.
        plugin->setStateInformation (saved.getData(), (int) saved.getSize());
        ASSERT_EQ (saveHostState (*plugin), saved) << "step " << step;
    }
}

INSTANTIATE_TEST_SUITE_P (HostSavedState, HostSavedSteps,
                          ::testing::ValuesIn (std::vector<kxtest::SettingExpectation> (kxtest::settingExpectations.begin() + 3,
                                                                                        kxtest::settingExpectations.end())),
                          kxtest::caseName<kxtest::SettingExpectation>);

//==============================================================================
/** Holds the snapshot file's lock in this process, as another instance of the plug-in
    changing the file would; the plug-in's own lock then waits and gives up. */
class SnapshotLockHolder
{
public:
    SnapshotLockHolder()
    {
        const auto lockFile = snapshotFile().getSiblingFile ("snapshots.lock");
        descriptor = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);

        if (descriptor >= 0 && ::flock (descriptor, LOCK_EX | LOCK_NB) != 0)
            release();
    }

    ~SnapshotLockHolder()      { release(); }

    bool isHolding() const     { return descriptor >= 0; }

    void release()
    {
        if (descriptor >= 0)
            ::close (descriptor);

        descriptor = -1;
    }

private:
    int descriptor = -1;
};

/** A project's snapshots as the host saves them, around its editor's window. */
class HostProjectSnapshots  : public WithEditorWindow<PreparedHostedPlugin<512>>
{
protected:
    void SetUp() override
    {
        WithEditorWindow<PreparedHostedPlugin<512>>::SetUp();
        storeSnapshots ({ "Project A", "Project B", "Project C" });

        juce::XmlElement settings ("KX_ANALYSER");
        settings.setAttribute ("snapshot0", "Project C");
        settings.setAttribute ("snapshot1", "Project A");
        projectState = hostStateWith (settings);
        emptyState = hostStateWith (juce::XmlElement ("KX_ANALYSER"));
    }

    juce::MemoryBlock hostStateWith (const juce::XmlElement& settings)
    {
        juce::MemoryBlock chunk;
        juce::AudioProcessor::copyXmlToBinary (settings, chunk);
        return withComponentChunk (saveHostState (*plugin), chunk);
    }

    void restoreProject()
    {
        plugin->setStateInformation (projectState.getData(), (int) projectState.getSize());
    }

    void closeEditorWindow()
    {
        window = nullptr;
        pumpMessages (20);
    }

    juce::MemoryBlock projectState, emptyState;
};

TEST_F (HostProjectSnapshots, TwoRestoredEditorOpenAndClosedAreSavedByteForByte)
{
    restoreProject();
    const auto restored = saveHostState (*plugin);
    ASSERT_EQ (snapshotNamesIn (*readSettings (getComponentChunk (restored))), juce::StringArray ("Project C", "Project A"));

    // Open, the state names what the editor shows: the two, loaded.
    openEditorWindow();
    EXPECT_TRUE (saveHostState (*plugin) == restored) << "open";

    closeEditorWindow();
    EXPECT_TRUE (saveHostState (*plugin) == restored) << "closed";

    // Opened again, the editor loads them again.
    openEditorWindow();
    EXPECT_TRUE (saveHostState (*plugin) == restored) << "reopened";

    closeEditorWindow();
    EXPECT_TRUE (saveHostState (*plugin) == restored) << "closed again";
}

TEST_F (HostProjectSnapshots, RestoredWhileTheStoreIsLockedEditorOpenAndClosedAreSavedByteForByte)
{
    restoreProject();
    const auto restored = saveHostState (*plugin);

    for (auto editorOpenAtRestore : { false, true })
    {
        SCOPED_TRACE (editorOpenAtRestore ? "editor open at the restore" : "no editor at the restore");
        plugin->setStateInformation (emptyState.getData(), (int) emptyState.getSize());

        if (editorOpenAtRestore)
            openEditorWindow();

        SnapshotLockHolder holder;
        ASSERT_TRUE (holder.isHolding());

        restoreProject();
        EXPECT_TRUE (saveHostState (*plugin) == restored) << "restored";

        if (! editorOpenAtRestore)
            openEditorWindow();

        // Not loaded, yet kept.
        EXPECT_TRUE (saveHostState (*plugin) == restored) << "open, locked";
        closeEditorWindow();
        EXPECT_TRUE (saveHostState (*plugin) == restored) << "closed, locked";

        holder.release();
        openEditorWindow();
        EXPECT_TRUE (saveHostState (*plugin) == restored) << "open, unlocked";
        closeEditorWindow();
        EXPECT_TRUE (saveHostState (*plugin) == restored) << "closed, unlocked";
    }
}

//==============================================================================
namespace
{
    /** Silence, so that nothing but the notice is drawn near the top of the analysers. */
    class Silence  : public SignalSource
    {
    public:
        double getSampleRate() const override                  { return 48000.0; }
        void fillNextBlock (juce::AudioBuffer<float>& block) override  { block.clear(); }
    };

    /** Where a user clicks in an editor of this width: the "Settings" tab's title, and
        the Record/Stop button on that page (the tab column is the editor's right 135
        pixels under a 25 pixel bar; the page's rows start 15 pixels down, Record the
        eighth of them).
    */
    juce::Point<int> settingsTabAt (int editorWidth)   { return { editorWidth - 135 + 68 + 34, 12 }; }
    juce::Point<int> recordButtonAt (int editorWidth)  { return { editorWidth - 67, 25 + 15 + 228 + 12 }; }

    /** True once the editor shows a notice: its red left edge, at the top of the
        analysers of a 720 pixel wide editor.
    */
    bool showsNotice (juce::Component& editor)
    {
        const auto image = captureOnScreen (editor);
        const juce::Colour red (0xffff5f3f);
        int numRed = 0;

        for (int y = 15; y < 60 && y < image.getHeight(); ++y)
        {
            const auto pixel = image.getPixelAt (72, y);

            if (std::abs (pixel.getRed() - red.getRed()) <= 30 && std::abs (pixel.getGreen() - red.getGreen()) <= 30
                 && std::abs (pixel.getBlue() - red.getBlue()) <= 30)
                ++numRed;
        }

        return numRed >= 20;
    }
}

TEST_F (HostProjectSnapshots, ARecordingStoppedEditorOpenWhileTheFileIsLockedIsSavedOnceStored)
{
    plugin->setStateInformation (emptyState.getData(), (int) emptyState.getSize());

    Silence silence;
    BlockFeeder feeder (*plugin, silence, 512);
    feeder.start();

    openEditorWindow();
    window->toFront (false);
    auto& editor = *window->getEditor();
    ASSERT_EQ (editor.getWidth(), 720);

    ASSERT_TRUE (clickOnScreen (editor, settingsTabAt (editor.getWidth())));
    pumpMessages (100);
    ASSERT_TRUE (clickOnScreen (editor, recordButtonAt (editor.getWidth())));
    pumpMessages (300);
    EXPECT_FALSE (showsNotice (editor));

    // Stopped while another program holds the file: the plug-in waits its second, gives
    // up, and says it will store the recording later.
    {
        SnapshotLockHolder holder;
        ASSERT_TRUE (holder.isHolding());
        ASSERT_TRUE (clickOnScreen (editor, recordButtonAt (editor.getWidth())));

        bool noticed = false;

        for (int attempt = 0; attempt < 100 && ! noticed; ++attempt)
        {
            pumpMessages (100);
            noticed = showsNotice (editor);
        }

        ASSERT_TRUE (noticed);

        // The window closes before the file is free.
        closeEditorWindow();
        EXPECT_EQ (snapshotNamesIn (*getSavedSettings (*plugin)), juce::StringArray());
    }

    const auto stored = []
    {
        const auto root = juce::XmlDocument::parse (snapshotFile());
        return root != nullptr && root->getNumChildElements() == 4;
    };

    for (int attempt = 0; attempt < 100 && ! stored(); ++attempt)
        pumpMessages (100);

    feeder.stop();
    ASSERT_TRUE (stored());
    EXPECT_EQ (juce::XmlDocument::parse (snapshotFile())->getChildElement (3)->getStringAttribute ("name"), "Snapshot 4");
    EXPECT_EQ (snapshotNamesIn (*getSavedSettings (*plugin)), juce::StringArray ("Snapshot 4"));
}

//==============================================================================
struct HostileCase
{
    const char* name;
    const char* key;
    const char* text;
    const char* savedAs;
};

class HostHostileState  : public HostSavedState,
                          public ::testing::WithParamInterface<HostileCase>
{
};

TEST_P (HostHostileState, IsSanitisedAndAudioStillPassesBitForBit)
{
    juce::XmlElement settings ("KX_ANALYSER");
    settings.setAttribute (GetParam().key, GetParam().text);
    restore (settings);

    const auto saved = getSavedSettings (*plugin);
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getStringAttribute (GetParam().key), GetParam().savedAs);

    juce::Random random (42);
    juce::String firstDifference;

    runOnAudioThread ([&]
    {
        for (int i = 0; i < 8 && firstDifference.isEmpty(); ++i)
            firstDifference = processAndCompare (*plugin, 512, random);
    });

    EXPECT_TRUE (firstDifference.isEmpty()) << firstDifference;
}

INSTANTIATE_TEST_SUITE_P (HostSavedState, HostHostileState, ::testing::Values (
    HostileCase { "FFTOrderTooHigh",       "analyserFFTOrder",  "99",          "16" },
    HostileCase { "FFTOrderThatWouldWrap", "analyserFFTOrder",  "4294967309",  "16" },
    HostileCase { "FFTOrderText",          "analyserFFTOrder",  "big",         "13" },
    HostileCase { "RangeZero",             "analyserRange",     "0",           "60.0" },
    HostileCase { "RangeNaN",              "analyserRange",     "nan",         "96.0" },
    HostileCase { "TiltInfinite",          "analyserTilt",      "-inf",        "-12.0" },
    HostileCase { "LayoutOutOfRange",      "channelLayout",     "42",          "6" },
    HostileCase { "WidthNegative",         "lastWidth",         "-720",        "720" },
    HostileCase { "HeightHuge",            "lastHeight",        "99999999999", "9000" },
    HostileCase { "DecayHuge",             "analyserDecayTime", "1e308",       "10.0" }),
    kxtest::caseName<HostileCase>);

} // namespace kxhost::test

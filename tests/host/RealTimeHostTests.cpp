#include "AudioThreadAllocations.h"
#include "HostedPlugin.h"

#include <host/EditorWindow.h>
#include <host/Passthrough.h>
#include <support/CaseName.h>

#include <array>
#include <cstdlib>
#include <new>
#include <tuple>

namespace kxhost::test
{

namespace
{
    constexpr int preparedBlockSize = 512;

    enum class Editor { closed, open };
}

//==============================================================================
/** The loaded plug-in set to a layout and prepared for blocks of 512, its editor open in
    a window or not, as a DAW's audio thread meets it. These suites also run under the
    sanitizers.
*/
class RealTimeHostedPlugin  : public WithEditorWindow<HostedPlugin>
{
protected:
    void setUpAs (const juce::AudioChannelSet& channels, Editor editor)
    {
        ASSERT_NE (plugin, nullptr);

        if (prepared)
            plugin->releaseResources();

        auto layout = plugin->getBusesLayout();
        layout.getChannelSet (true, 0) = channels;
        layout.getChannelSet (false, 0) = channels;
        ASSERT_TRUE (plugin->setBusesLayout (layout)) << channels.getDescription();

        prepare (preparedBlockSize);
        ASSERT_EQ (plugin->getTotalNumInputChannels(), channels.size());

        if (editor == Editor::open)
            openEditorWindow();
    }
};

//==============================================================================
struct AllocationCase
{
    const char* name;
    juce::AudioChannelSet channels;   // in and out alike, as the plug-in accepts them
    Editor editor;
};

[[maybe_unused]] void PrintTo (const AllocationCase& c, std::ostream* out)
{
    *out << c.name;
}

class HostRealTimeAllocations  : public RealTimeHostedPlugin,
                                 public ::testing::WithParamInterface<AllocationCase>
{
protected:
    void SetUp() override
    {
        HostedPlugin::SetUp();
        setUpAs (GetParam().channels, GetParam().editor);
    }
};

/** Nothing on the audio thread allocates or frees, from the host's call to its return:
    not the wrapper, not the processor, not the displays it feeds. Blocks of the
    announced size, shorter ones as at the end of a loop, and longer ones, which some
    hosts send. The audio comes back bit for bit all along.
*/
TEST_P (HostRealTimeAllocations, NothingAllocatesOnTheAudioThread)
{
    static constexpr std::array blockSizes { preparedBlockSize, 1, 333, preparedBlockSize - 1, preparedBlockSize + 1, 4 * preparedBlockSize };
    constexpr int numBlocks = 1200;

    const auto numChannels = plugin->getTotalNumInputChannels();
    juce::Random random (numChannels);
    std::vector<juce::AudioBuffer<float>> inputs, blocks;

    for (auto size : blockSizes)
    {
        inputs.emplace_back (numChannels, size);

        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < size; ++i)
                inputs.back().setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

        blocks.push_back (inputs.back());
    }

    juce::MidiBuffer midi;
    int numChanged = 0;

    const auto process = [&] (juce::AudioBuffer<float>& block)
    {
        const juce::ScopedLock sl (plugin->getCallbackLock());
        plugin->processBlock (block, midi);
    };

    const auto allocationsBefore = AudioThreadAllocations::getNumAllocations();
    const auto freesBefore = AudioThreadAllocations::getNumFrees();

    runOnAudioThread ([&]
    {
        // JUCE's VST3 host fills its lists of channel pointers for the plug-in on its first
        // block; that is the host's own doing, so it is left out of the count.
        for (auto& block : blocks)
            process (block);

        for (int n = 0; n < numBlocks; ++n)
        {
            const auto index = (size_t) n % blockSizes.size();
            auto& block = blocks[index];
            block.makeCopyOf (inputs[index], true);

            {
                const AudioThreadAllocations::ScopedAudioThread audioThread;
                process (block);
            }

            if (! isBitIdentical (block, inputs[index]))
                ++numChanged;
        }
    });

    EXPECT_EQ (AudioThreadAllocations::getNumAllocations() - allocationsBefore, 0);
    EXPECT_EQ (AudioThreadAllocations::getNumFrees() - freesBefore, 0);
    EXPECT_EQ (numChanged, 0);
}

INSTANTIATE_TEST_SUITE_P (Layouts, HostRealTimeAllocations,
    ::testing::Values (AllocationCase { "MonoEditorClosed",   juce::AudioChannelSet::mono(),   Editor::closed },
                       AllocationCase { "MonoEditorOpen",     juce::AudioChannelSet::mono(),   Editor::open },
                       AllocationCase { "StereoEditorClosed", juce::AudioChannelSet::stereo(), Editor::closed },
                       AllocationCase { "StereoEditorOpen",   juce::AudioChannelSet::stereo(), Editor::open },
                       AllocationCase { "FiveOneEditorClosed", juce::AudioChannelSet::create5point1(), Editor::closed },
                       AllocationCase { "FiveOneEditorOpen",   juce::AudioChannelSet::create5point1(), Editor::open }),
    kxtest::caseName<AllocationCase>);

/** The counter sees what it is there to see: an allocation and a free made on a marked
    thread, and nothing from a thread that is not marked.
*/
TEST (HostRealTimeAllocationCounter, CountsOnlyMarkedThreads)
{
    const auto allocationsBefore = AudioThreadAllocations::getNumAllocations();
    const auto freesBefore = AudioThreadAllocations::getNumFrees();

    // Called through pointers the compiler cannot see through, so no call is optimised away.
    static void* (* volatile allocate) (std::size_t) = std::malloc;
    static void (* volatile release) (void*) = std::free;
    static void* (* volatile newMemory) (std::size_t) = ::operator new;
    static void (* volatile deleteMemory) (void*) = ::operator delete;

    release (allocate (16));
    EXPECT_EQ (AudioThreadAllocations::getNumAllocations(), allocationsBefore);

    {
        const AudioThreadAllocations::ScopedAudioThread audioThread;
        release (allocate (16));
        deleteMemory (newMemory (16));
    }

    EXPECT_EQ (AudioThreadAllocations::getNumAllocations() - allocationsBefore, 2);
    EXPECT_EQ (AudioThreadAllocations::getNumFrees() - freesBefore, 2);
}

//==============================================================================
using LongBlockCase = std::tuple<Editor, int>;   // editor state, block size

namespace
{
    std::string longBlockName (const ::testing::TestParamInfo<LongBlockCase>& info)
    {
        return (std::get<0> (info.param) == Editor::open ? "EditorOpen_" : "EditorClosed_")
               + std::to_string (std::get<1> (info.param));
    }
}

/** Blocks longer than the host announced, which the format forbids and some hosts send
    all the same: awkward samples come back bit for bit, and nothing is read or written
    past a buffer (the sanitizer builds run these).
*/
class HostRealTimeLongBlocks  : public RealTimeHostedPlugin,
                                public ::testing::WithParamInterface<LongBlockCase>
{
protected:
    void SetUp() override
    {
        HostedPlugin::SetUp();
        setUpAs (juce::AudioChannelSet::stereo(), std::get<0> (GetParam()));
    }
};

TEST_P (HostRealTimeLongBlocks, ComeBackBitForBit)
{
    const auto blockSize = std::get<1> (GetParam());
    juce::Random random (blockSize);
    juce::String firstDifference;

    runOnAudioThread ([&]
    {
        for (int i = 0; i < 4 && firstDifference.isEmpty(); ++i)
        {
            firstDifference = processAndCompare (*plugin, blockSize, random);

            // An announced block between them: the plug-in goes on as before.
            if (firstDifference.isEmpty())
                firstDifference = processAndCompare (*plugin, preparedBlockSize, random);
        }
    });

    EXPECT_TRUE (firstDifference.isEmpty()) << firstDifference;
}

INSTANTIATE_TEST_SUITE_P (BlockSizes, HostRealTimeLongBlocks,
                          ::testing::Combine (::testing::Values (Editor::closed, Editor::open),
                                              ::testing::Values (preparedBlockSize + 1, 600, 2048, 16384)),
                          longBlockName);

} // namespace kxhost::test

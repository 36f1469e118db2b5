#include "HostedPlugin.h"

#include <host/EditorWindow.h>
#include <host/Passthrough.h>

#include <tuple>

namespace kxhost::test
{

namespace
{
    enum class Editor { closed, open };

    using PassthroughCase = std::tuple<Editor, int>;   // editor state, block size

    [[maybe_unused]] void PrintTo (Editor editor, std::ostream* out)
    {
        *out << (editor == Editor::open ? "editor open" : "editor closed");
    }

    std::string nameOf (const ::testing::TestParamInfo<PassthroughCase>& info)
    {
        return (std::get<0> (info.param) == Editor::open ? "EditorOpen_" : "EditorClosed_")
               + std::to_string (std::get<1> (info.param));
    }
}

//==============================================================================
/** Awkward random blocks (denormals, NaNs, infinities) through the loaded plug-in on a
    thread of their own: what comes back must be bit for bit what went in. */
class HostPassthrough  : public WithEditorWindow<PreparedHostedPlugin<4096>>,
                         public ::testing::WithParamInterface<PassthroughCase>
{
protected:
    void SetUp() override
    {
        HostedPlugin::SetUp();

        if (std::get<0> (GetParam()) == Editor::open)
            openEditorWindow();
    }
};

TEST_P (HostPassthrough, EveryBlockComesBackBitForBit)
{
    const auto blockSize = std::get<1> (GetParam());
    const auto numBlocks = juce::jmax (8, 2048 / blockSize);   // small blocks: many, to meet every kind of sample
    juce::Random random (blockSize);
    juce::String firstDifference;

    runOnAudioThread ([&]
    {
        for (int i = 0; i < numBlocks && firstDifference.isEmpty(); ++i)
            firstDifference = processAndCompare (*plugin, blockSize, random);
    });

    EXPECT_TRUE (firstDifference.isEmpty()) << firstDifference;
}

INSTANTIATE_TEST_SUITE_P (BlockSizes, HostPassthrough,
                          ::testing::Combine (::testing::Values (Editor::closed, Editor::open),
                                              ::testing::Values (1, 17, 64, 512, 4096)),
                          nameOf);

} // namespace kxhost::test

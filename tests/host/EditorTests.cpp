/*
 * Opens the plug-in's editor in a real window while a BlockFeeder keeps audio running through the
 * suite's instance, prepared once for 512-sample blocks and fed a 48 kHz TestSignal. One test
 * captures the editor's on-screen pixels to check that the plug-in draws most of them. The other
 * opens and closes the editor twenty times without stopping the audio. Both require the feeder to
 * report no changed blocks.
 */
#include "HostedPlugin.h"

#include <host/BlockFeeder.h>
#include <host/EditorWindow.h>
#include <host/X11Support.h>

namespace kxhost::test
{

namespace
{
    constexpr int blockSize = 512;
}

/** The editor in a real window, with audio running as in a DAW. */
class HostEditor  : public PreparedHostedPlugin<blockSize>
{
protected:
    TestSignal signal { 48000.0 };
};

//==============================================================================
TEST_F (HostEditor, ShowsThePluginsOwnDrawingOnScreen)
{
    BlockFeeder feeder (*plugin, signal, blockSize);
    feeder.start();

    EditorWindow window (*plugin, nullptr);
    ASSERT_TRUE (window.hasEditor());
    window.toFront (false);
    // A full second of message pumping gives the window time to map and the editor time to paint
    // before the capture.
    pumpMessages (1000);

    auto* editor = window.getEditor();
    // The capture comes before the feeder stops, so the picture is drawn while audio is running.
    const auto image = captureOnScreen (*editor);
    feeder.stop();

    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getBounds(), editor->getLocalBounds());
    EXPECT_GT (editor->getWidth(), 10);
    EXPECT_GT (editor->getHeight(), 10);

    // The host side only ever paints black behind the plug-in's embedded window, so any
    // other colour is the plug-in's own drawing.
    int numDrawn = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y) != juce::Colours::black)
                ++numDrawn;

    // More than half the pixels must be non-black: for a 720 by 360 editor, over 129600 of 259200.
    EXPECT_GT (numDrawn, image.getWidth() * image.getHeight() / 2);
    EXPECT_EQ (feeder.getNumChangedBlocks(), 0);
}

TEST_F (HostEditor, EditorOpenedAndClosedTwentyTimesWhileAudioRunsStress)
{
    BlockFeeder feeder (*plugin, signal, blockSize);
    feeder.start();

    for (int i = 0; i < 20; ++i)
    {
        auto window = std::make_unique<EditorWindow> (*plugin, nullptr);
        ASSERT_TRUE (window->hasEditor());
        // Each open lasts 40, 50, 60 or 70 ms, in turn by i % 4; for example, i = 5 waits 50 ms.
        pumpMessages (40 + 10 * (i % 4));
        window = nullptr;
        // Even rounds reopen the editor with no pumping after the close, and odd rounds wait 15 ms
        // first.
        pumpMessages (i % 2 == 0 ? 0 : 15);
    }

    pumpMessages (100);
    feeder.stop();

    // More than 50 blocks shows the audio kept flowing through all twenty cycles.
    EXPECT_GT (feeder.getNumBlocks(), 50);
    EXPECT_EQ (feeder.getNumChangedBlocks(), 0);
}

} // namespace kxhost::test

#include "HostedPlugin.h"

#include <host/BlockFeeder.h>
#include <host/EditorWindow.h>
#include <host/X11Support.h>

#include <atomic>
#include <cmath>

namespace kxhost::test
{

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    /** The tone at the centre of the FFT bin that display point `point` (0 to 255) of the
        plug-in's analysers reads at their default FFT size (8192) and 48 kHz: bins spaced
        linearly between those of 20 Hz and 20 kHz, points spaced logarithmically.
    */
    double toneAtPoint (int point)
    {
        constexpr int fftSize = 8192;
        const auto minBin = juce::roundToInt (fftSize * 20.0f / (float) sampleRate);
        const auto maxBin = juce::roundToInt (fftSize * 20000.0f / (float) sampleRate);
        const auto frequency = 20.0f * std::pow (1000.0f, (float) point / 255.0f);
        const auto bin = juce::roundToInt ((float) minBin + (float) (maxBin - minBin) * (frequency - 20.0f) / 19980.0f);
        return bin * sampleRate / fftSize;
    }

    /** A different tone on each channel, so each curve has a place of its own. */
    class TwoToneSignal  : public SignalSource
    {
    public:
        TwoToneSignal (double leftFrequency, double rightFrequency)
            : frequencies { leftFrequency, rightFrequency } {}

        double getSampleRate() const override   { return sampleRate; }

        void fillNextBlock (juce::AudioBuffer<float>& block) override
        {
            const auto traded = channelsTraded.load() ? 1 : 0;

            for (int ch = 0; ch < block.getNumChannels(); ++ch)
                for (int i = 0; i < block.getNumSamples(); ++i)
                    block.setSample (ch, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi
                                                                      * frequencies[(ch + traded) % 2] * (double) (position + i) / sampleRate));

            position += block.getNumSamples();
        }

        /** From the next block on, each channel carries the other's tone. Any thread. */
        void tradeChannels() noexcept           { channelsTraded = ! channelsTraded.load(); }

    private:
        double frequencies[2];
        juce::int64 position = 0;
        std::atomic<bool> channelsTraded { false };
    };

    bool isNear (juce::Colour pixel, juce::Colour colour)
    {
        return std::abs (pixel.getRed() - colour.getRed()) <= 30
            && std::abs (pixel.getGreen() - colour.getGreen()) <= 30
            && std::abs (pixel.getBlue() - colour.getBlue()) <= 30;
    }

    /** True when a pixel near the colour lies in the upper half of the analyser area,
        within 4 columns of display point `point`. The analysers fill the editor but for
        its 136 pixel tab column.
    */
    bool peaksAt (const juce::Image& image, juce::Colour colour, int point)
    {
        const auto width = image.getWidth() - 136;
        const auto x = juce::roundToInt (width * point / 255.0);

        for (int y = 0; y < image.getHeight() / 2; ++y)
            for (int column = x - 4; column <= x + 4; ++column)
                if (isNear (image.getPixelAt (column, y), colour))
                    return true;

        return false;
    }

    const juce::Colour blue (0xff6666ff), red (0xffff5f3f);
    constexpr int leftPoint = 100, rightPoint = 200;
}

//==============================================================================
/** The editor as a DAW shows it: the built bundle loaded, audio running, a real window. */
class HostAnalyserWindow  : public PreparedHostedPlugin<blockSize>
{
protected:
    TwoToneSignal signal { toneAtPoint (leftPoint), toneAtPoint (rightPoint) };

    /** Pumps messages until the window shows the blue curve's peak at bluePoint and the red
        one's at redPoint, or 5 seconds pass.
    */
    static juce::Image waitForBothPeaks (juce::AudioProcessorEditor& editor,
                                         int bluePoint = leftPoint, int redPoint = rightPoint)
    {
        juce::Image image;

        for (int attempt = 0; attempt < 25; ++attempt)
        {
            pumpMessages (200);
            image = captureOnScreen (editor);

            if (peaksAt (image, blue, bluePoint) && peaksAt (image, red, redPoint))
                break;
        }

        return image;
    }
};

TEST_F (HostAnalyserWindow, StereoEditorOpenShowsLeftInBlueAndRightInRed)
{
    BlockFeeder feeder (*plugin, signal, blockSize);
    feeder.start();

    EditorWindow window (*plugin, nullptr);
    ASSERT_TRUE (window.hasEditor());
    window.toFront (false);

    const auto image = waitForBothPeaks (*window.getEditor());
    feeder.stop();

    EXPECT_EQ (window.getEditor()->getWidth(), 720);
    EXPECT_EQ (window.getEditor()->getHeight(), 360);
    EXPECT_TRUE (peaksAt (image, blue, leftPoint));
    EXPECT_TRUE (peaksAt (image, red, rightPoint));
    EXPECT_FALSE (peaksAt (image, red, leftPoint));
    EXPECT_FALSE (peaksAt (image, blue, rightPoint));
    EXPECT_EQ (feeder.getNumChangedBlocks(), 0);
}

TEST_F (HostAnalyserWindow, EditorOpenBlocksLongerThanAnnouncedStillReachTheAnalysers)
{
    // Prepared for 512 samples, fed blocks of 2048 as some hosts do: the plug-in takes them
    // in pieces, and the analysers see every one.
    BlockFeeder feeder (*plugin, signal, 4 * blockSize);
    feeder.start();

    EditorWindow window (*plugin, nullptr);
    ASSERT_TRUE (window.hasEditor());
    window.toFront (false);

    const auto image = waitForBothPeaks (*window.getEditor());
    feeder.stop();

    EXPECT_TRUE (peaksAt (image, blue, leftPoint));
    EXPECT_TRUE (peaksAt (image, red, rightPoint));
    EXPECT_GT (feeder.getNumBlocks(), 0);
    EXPECT_EQ (feeder.getNumChangedBlocks(), 0);
}

TEST_F (HostAnalyserWindow, AHostResizeWithEditorOpenReachesTheSavedState)
{
    {
        EditorWindow window (*plugin, nullptr);
        ASSERT_TRUE (window.hasEditor());
        pumpMessages (100);

        // Smaller than the editor allows: it takes its smallest size.
        window.getEditor()->setSize (500, 300);
        pumpMessages (200);

        auto settings = getSavedSettings (*plugin);
        ASSERT_NE (settings, nullptr);
        EXPECT_EQ (settings->getIntAttribute ("lastWidth"), 720);
        EXPECT_EQ (settings->getIntAttribute ("lastHeight"), 360);

        window.getEditor()->setSize (900, 480);
        pumpMessages (200);

        settings = getSavedSettings (*plugin);
        ASSERT_NE (settings, nullptr);
        EXPECT_EQ (settings->getIntAttribute ("lastWidth"), 900);
        EXPECT_EQ (settings->getIntAttribute ("lastHeight"), 480);
    }

    // The next window opens at the stored size; put the default back for other tests.
    EditorWindow window (*plugin, nullptr);
    ASSERT_TRUE (window.hasEditor());
    EXPECT_EQ (window.getEditor()->getWidth(), 900);
    EXPECT_EQ (window.getEditor()->getHeight(), 480);
    window.getEditor()->setSize (720, 360);
    pumpMessages (100);
}

TEST_F (HostAnalyserWindow, TwoInstancesEditorOpenClosingOneLeavesTheOtherDrawing)
{
    juce::String error;
    auto second = loadVST3 (getBuiltBundle(), sampleRate, blockSize, error);
    ASSERT_NE (second, nullptr) << error;
    second->prepareToPlay (sampleRate, blockSize);

    // Its tones start on each other's channels.
    TwoToneSignal secondSignal { toneAtPoint (rightPoint), toneAtPoint (leftPoint) };
    BlockFeeder feeder (*plugin, signal, blockSize);
    BlockFeeder secondFeeder (*second, secondSignal, blockSize);
    feeder.start();
    secondFeeder.start();

    auto window = std::make_unique<EditorWindow> (*plugin, nullptr);
    auto secondWindow = std::make_unique<EditorWindow> (*second, nullptr);
    ASSERT_TRUE (window->hasEditor());
    ASSERT_TRUE (secondWindow->hasEditor());
    window->setTopLeftPosition (0, 0);
    secondWindow->setTopLeftPosition (800, 0);

    const auto before = waitForBothPeaks (*secondWindow->getEditor(), rightPoint, leftPoint);
    EXPECT_TRUE (peaksAt (before, blue, rightPoint));
    EXPECT_TRUE (peaksAt (before, red, leftPoint));

    window = nullptr;
    feeder.stop();

    // The second editor goes on drawing after the first has gone: its tones trade channels
    // only now, so a picture with each peak in its place again was drawn after the close.
    secondSignal.tradeChannels();
    secondWindow->toFront (false);
    const auto image = waitForBothPeaks (*secondWindow->getEditor());
    EXPECT_TRUE (peaksAt (image, blue, leftPoint));
    EXPECT_TRUE (peaksAt (image, red, rightPoint));

    // And it closes cleanly too, while its audio still runs.
    secondWindow = nullptr;
    pumpMessages (100);
    secondFeeder.stop();

    EXPECT_EQ (secondFeeder.getNumChangedBlocks(), 0);
    second->releaseResources();
}

namespace
{
    /** The brightest channel value of the pixels in an area: a tab's title is drawn in
        off-white (0xe5) while its page shows, in grey (0x7f) otherwise.
    */
    int brightestIn (const juce::Image& image, juce::Rectangle<int> area)
    {
        int brightest = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto pixel = image.getPixelAt (x, y);
                brightest = juce::jmax (brightest, (int) pixel.getRed(), (int) pixel.getGreen(), (int) pixel.getBlue());
            }

        return brightest;
    }

    /** The title areas of the "Meters" and "Settings" tabs in an editor of this width:
        the tab column is the editor's right 135 pixels, its bar 25 pixels high.
    */
    juce::Rectangle<int> tabTitleArea (int editorWidth, int index)
    {
        return { editorWidth - 135 + index * 68 + 4, 4, 60, 17 };
    }

    constexpr int selectedTitle = 0xd0, unselectedTitle = 0x90;
}

TEST_F (HostAnalyserWindow, EditorOpenClickOnATabTitleShowsThatPage)
{
    EditorWindow window (*plugin, nullptr);
    ASSERT_TRUE (window.hasEditor());
    window.toFront (false);
    auto& editor = *window.getEditor();

    const auto titles = [&]
    {
        const auto image = captureOnScreen (editor);
        return std::pair { brightestIn (image, tabTitleArea (image.getWidth(), 0)),
                           brightestIn (image, tabTitleArea (image.getWidth(), 1)) };
    };

    const auto waitForTitles = [&] (bool metersShown)
    {
        for (int attempt = 0; attempt < 50; ++attempt)
        {
            pumpMessages (100);
            const auto [meters, settings] = titles();

            if (metersShown ? (meters >= selectedTitle && settings <= unselectedTitle)
                            : (settings >= selectedTitle && meters <= unselectedTitle))
                break;
        }

        return titles();
    };

    const auto [metersAtOpen, settingsAtOpen] = waitForTitles (true);
    EXPECT_GE (metersAtOpen, selectedTitle);
    EXPECT_LE (settingsAtOpen, unselectedTitle);

    const auto settingsTitle = tabTitleArea (editor.getWidth(), 1).getCentre();
    ASSERT_TRUE (clickOnScreen (editor, settingsTitle));

    const auto [metersAfter, settingsAfter] = waitForTitles (false);
    EXPECT_LE (metersAfter, unselectedTitle);
    EXPECT_GE (settingsAfter, selectedTitle);
}

} // namespace kxhost::test

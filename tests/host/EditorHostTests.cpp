#include "HostedPlugin.h"

#include <host/BlockFeeder.h>
#include <host/EditorWindow.h>
#include <host/X11Support.h>
#include <support/ToneAtPoint.h>

#include <array>
#include <atomic>
#include <cmath>

namespace kxhost::test
{

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    using kxtest::toneAtPoint;   // at the analysers' default FFT size and 48 kHz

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
    pumpMessages (1000);

    auto* editor = window.getEditor();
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
        pumpMessages (40 + 10 * (i % 4));
        window = nullptr;
        pumpMessages (i % 2 == 0 ? 0 : 15);
    }

    pumpMessages (100);
    feeder.stop();

    EXPECT_GT (feeder.getNumBlocks(), 50);
    EXPECT_EQ (feeder.getNumChangedBlocks(), 0);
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

    /** Brings the window to the front while the feeder plays, waits for both peaks to
        show (as waitForBothPeaks does), then stops the feeder; returns the last picture. */
    static juce::Image showUntilBothPeaks (EditorWindow& window, BlockFeeder& feeder)
    {
        window.toFront (false);
        const auto image = waitForBothPeaks (*window.getEditor());
        feeder.stop();
        return image;
    }
};

TEST_F (HostAnalyserWindow, StereoEditorOpenShowsLeftInBlueAndRightInRed)
{
    BlockFeeder feeder (*plugin, signal, blockSize);
    feeder.start();

    EditorWindow window (*plugin, nullptr);
    ASSERT_TRUE (window.hasEditor());
    const auto image = showUntilBothPeaks (window, feeder);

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
    const auto image = showUntilBothPeaks (window, feeder);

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
    // One above the other: both fit whole on the smallest screen the tests are run on
    // (xvfb-run's default is 1280 x 1024), and what lies off screen is never painted.
    window->setTopLeftPosition (0, 0);
    secondWindow->setTopLeftPosition (0, 400);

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

//==============================================================================
namespace kxhost::test
{

namespace
{
    /** The host's state for the instance with the plug-in's own chunk holding these settings. */
    juce::MemoryBlock hostStateWith (juce::AudioPluginInstance& instance, const juce::XmlElement& settings)
    {
        juce::MemoryBlock chunk;
        juce::AudioProcessor::copyXmlToBinary (settings, chunk);
        return withComponentChunk (saveHostState (instance), chunk);
    }

    /** Every setting away from its default, with values two significant digits would
        round away. */
    juce::XmlElement restoredSettings()
    {
        juce::XmlElement settings ("KX_ANALYSER");
        settings.setAttribute ("lastWidth", 720);
        settings.setAttribute ("lastHeight", 360);
        settings.setAttribute ("channelLayout", 4);
        settings.setAttribute ("analyserDecayTime", 2.05);
        settings.setAttribute ("analyserHoldTime", 1.15);
        settings.setAttribute ("analyserRange", 104.0);
        settings.setAttribute ("analyserFFTOrder", 15);
        settings.setAttribute ("analyserTilt", 4.5);
        return settings;
    }

    juce::XmlElement defaultSettings()
    {
        return *juce::parseXML ("<KX_ANALYSER lastWidth=\"720\" lastHeight=\"360\" channelLayout=\"1\" "
                                "analyserDecayTime=\"2.0\" analyserHoldTime=\"0.5\" analyserRange=\"96.0\" "
                                "analyserFFTOrder=\"13\" analyserTilt=\"-12.0\"/>");
    }

    /** Restores the state on a thread of its own, as some hosts do, while the message
        loop runs here. */
    void restoreOnAnotherThread (juce::AudioPluginInstance& instance, const juce::MemoryBlock& state)
    {
        runOnAudioThread ([&] { instance.setStateInformation (state.getData(), (int) state.getSize()); });
    }

    /** The editor's pixels, or an invalid image when the window is not on screen. */
    juce::Image capture (EditorWindow& window)
    {
        window.toFront (false);
        return captureOnScreen (*window.getEditor());
    }

    /** The plug-in's settings in a host state, as one line of text for messages. */
    juce::String settingsText (const juce::MemoryBlock& hostState)
    {
        const auto xml = readSettings (getComponentChunk (hostState));
        return xml != nullptr ? xml->toString (juce::XmlElement::TextFormat().singleLine()) : juce::String ("none");
    }

    int countDifferentPixels (const juce::Image& a, const juce::Image& b)
    {
        if (a.getBounds() != b.getBounds())
            return a.getWidth() * a.getHeight() + 1;

        int count = 0;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    ++count;

        return count;
    }

    /** Pumps messages until the window shows exactly the image, or 3 seconds pass;
        returns the pixels that still differ. */
    int waitToShow (EditorWindow& window, const juce::Image& expected)
    {
        auto different = countDifferentPixels (capture (window), expected);

        for (int attempt = 0; attempt < 30 && different != 0; ++attempt)
        {
            pumpMessages (100);
            different = countDifferentPixels (capture (window), expected);
        }

        return different;
    }

    /** Clicks a tab's title and waits for its page to show. */
    void showTab (EditorWindow& window, int index)
    {
        auto& editor = *window.getEditor();
        ASSERT_TRUE (clickOnScreen (editor, tabTitleArea (editor.getWidth(), index).getCentre()));

        for (int attempt = 0; attempt < 50; ++attempt)
        {
            pumpMessages (100);

            if (brightestIn (capture (window), tabTitleArea (editor.getWidth(), index)) >= selectedTitle)
                return;
        }

        FAIL() << "tab " << index << " did not show";
    }
}

/** The editor's pages and analysers as the user sees them, without audio: a state the
    host restores while the window is open shows as it does in a window opened with it. */
class HostEditorRestore  : public PreparedHostedPlugin<blockSize>
{
protected:
    void SetUp() override
    {
        PreparedHostedPlugin<blockSize>::SetUp();
        const auto defaults = hostStateWith (*plugin, defaultSettings());
        plugin->setStateInformation (defaults.getData(), (int) defaults.getSize());
    }

    /** What a window opened with the restored settings shows on each tab. */
    std::array<juce::Image, 2> referencePages()
    {
        const auto state = hostStateWith (*plugin, restoredSettings());
        const auto before = saveHostState (*plugin);
        plugin->setStateInformation (state.getData(), (int) state.getSize());

        std::array<juce::Image, 2> pages;
        {
            EditorWindow window (*plugin, nullptr);
            window.setTopLeftPosition (0, 0);
            pumpMessages (300);
            pages[0] = capture (window);
            showTab (window, 1);
            pumpMessages (100);
            pages[1] = capture (window);
        }

        plugin->setStateInformation (before.getData(), (int) before.getSize());
        return pages;
    }
};

TEST_F (HostEditorRestore, AStateRestoredWithTheEditorOpenShowsOnBothPagesAsInAFreshWindow)
{
    const auto expected = referencePages();
    ASSERT_TRUE (expected[0].isValid() && expected[1].isValid());

    const auto state = hostStateWith (*plugin, restoredSettings());

    for (auto onAnotherThread : { false, true })
    {
        EditorWindow window (*plugin, nullptr);
        window.setTopLeftPosition (0, 0);
        pumpMessages (300);

        // The defaults show: the restored state is a change to see.
        ASSERT_NE (countDifferentPixels (capture (window), expected[0]), 0);

        if (onAnotherThread)
            restoreOnAnotherThread (*plugin, state);
        else
            plugin->setStateInformation (state.getData(), (int) state.getSize());

        EXPECT_EQ (waitToShow (window, expected[0]), 0) << (onAnotherThread ? "host thread" : "message thread");

        showTab (window, 1);
        EXPECT_EQ (waitToShow (window, expected[1]), 0) << (onAnotherThread ? "host thread" : "message thread");

        // Showing it wrote nothing back.
        const auto saved = getSavedSettings (*plugin);
        const auto restored = restoredSettings();
        ASSERT_NE (saved, nullptr);
        EXPECT_TRUE (saved->isEquivalentTo (&restored, false)) << saved->toString();

        const auto defaults = hostStateWith (*plugin, defaultSettings());
        plugin->setStateInformation (defaults.getData(), (int) defaults.getSize());
    }
}

TEST_F (HostEditorRestore, SavedStateIsTheSameBytesBeforeWhileAndAfterTheEditorOpens)
{
    for (const auto& settings : { defaultSettings(), restoredSettings() })
    {
        const auto state = hostStateWith (*plugin, settings);
        plugin->setStateInformation (state.getData(), (int) state.getSize());
        const auto before = saveHostState (*plugin);

        {
            EditorWindow window (*plugin, nullptr);
            ASSERT_TRUE (window.hasEditor());
            pumpMessages (300);
            showTab (window, 1);

            const auto whileOpen = saveHostState (*plugin);
            EXPECT_TRUE (whileOpen == before) << "with the editor open: " << settingsText (whileOpen)
                                              << "\nbefore: " << settingsText (before);
        }

        pumpMessages (100);
        const auto after = saveHostState (*plugin);

        EXPECT_TRUE (after == before) << "after: " << settingsText (after) << "\nbefore: " << settingsText (before);
    }
}

TEST_F (HostEditorRestore, AStateOfAnotherSizeRestoredWithTheEditorOpenResizesTheWindow)
{
    EditorWindow window (*plugin, nullptr);
    ASSERT_TRUE (window.hasEditor());
    pumpMessages (100);
    ASSERT_EQ (window.getEditor()->getWidth(), 720);

    struct SizeCase { int restoredWidth, restoredHeight, width, height; bool onAnotherThread; };

    for (const auto& c : { SizeCase { 1000, 500, 1000, 500, false },
                           SizeCase { 800,  600, 800,  600, true },
                           SizeCase { 300,  200, 720,  360, false } })
    {
        auto settings = defaultSettings();
        settings.setAttribute ("lastWidth", c.restoredWidth);
        settings.setAttribute ("lastHeight", c.restoredHeight);
        const auto state = hostStateWith (*plugin, settings);

        if (c.onAnotherThread)
            restoreOnAnotherThread (*plugin, state);
        else
            plugin->setStateInformation (state.getData(), (int) state.getSize());

        auto& editor = *window.getEditor();

        for (int attempt = 0; attempt < 30 && editor.getWidth() != c.width; ++attempt)
            pumpMessages (100);

        EXPECT_EQ (editor.getWidth(), c.width) << c.restoredWidth;
        EXPECT_EQ (editor.getHeight(), c.height) << c.restoredHeight;

        // The state saves the size the window shows.
        const auto saved = getSavedSettings (*plugin);
        ASSERT_NE (saved, nullptr);
        EXPECT_EQ (saved->getIntAttribute ("lastWidth"), c.width);
        EXPECT_EQ (saved->getIntAttribute ("lastHeight"), c.height);
    }

    // JUCE's embedding window posts calls to itself as it resizes: let them arrive
    // before it goes, or they reach a deleted window.
    pumpMessages (100);
}

TEST_F (HostAnalyserWindow, ALayoutRestoredWithTheEditorOpenMovesTheCurves)
{
    BlockFeeder feeder (*plugin, signal, blockSize);
    feeder.start();

    EditorWindow window (*plugin, nullptr);
    ASSERT_TRUE (window.hasEditor());
    window.toFront (false);
    ASSERT_TRUE (peaksAt (waitForBothPeaks (*window.getEditor()), blue, leftPoint));

    // Only the right channel, in red: the blue curve on the left tone goes.
    auto settings = defaultSettings();
    settings.setAttribute ("channelLayout", 3);
    restoreOnAnotherThread (*plugin, hostStateWith (*plugin, settings));

    juce::Image image;

    for (int attempt = 0; attempt < 25; ++attempt)
    {
        pumpMessages (200);
        image = captureOnScreen (*window.getEditor());

        if (peaksAt (image, red, rightPoint) && ! peaksAt (image, blue, leftPoint))
            break;
    }

    feeder.stop();

    EXPECT_TRUE (peaksAt (image, red, rightPoint));
    EXPECT_FALSE (peaksAt (image, blue, leftPoint));
    EXPECT_FALSE (peaksAt (image, blue, rightPoint));
    EXPECT_EQ (feeder.getNumChangedBlocks(), 0);

    const auto defaults = hostStateWith (*plugin, defaultSettings());
    plugin->setStateInformation (defaults.getData(), (int) defaults.getSize());
}

} // namespace kxhost::test

#include <gtest/gtest.h>

#include "SpectrumAnalyserTestSupport.h"
#include <support/MessageLoop.h>

#include <atomic>
#include <thread>

namespace
{

using kx::test::RateOnlyProcessor;

const juce::Colour background { 0xff000000 };

juce::AudioBuffer<float> makeNoise (int numChannels, int numSamples)
{
    juce::Random random (7);
    juce::AudioBuffer<float> block (numChannels, numSamples);

    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            block.setSample (ch, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));

    return block;
}

// Paints the analyser until its curve shows (some pixel of the top half differs from the
// background), for at most the given time. The messages are delivered meanwhile: the
// thread draws a new image only once the timer has asked for the last one and a paint
// has shown it, so an image drawn before the blocks arrived would otherwise stay.
bool waitForCurve (kx::SpectrumAnalyser& analyser, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (juce::Time::getMillisecondCounter() < end)
    {
        const auto image = analyser.createComponentSnapshot (analyser.getLocalBounds(), true, 1.0f);

        for (int y = 0; y < image.getHeight() / 2; y += 2)
            for (int x = 0; x < image.getWidth(); x += 2)
                if (image.getPixelAt (x, y) != background)
                    return true;

        kxtest::dispatchPendingMessages();
        juce::Thread::sleep (10);
    }

    return false;
}

void configureForPixels (kx::SpectrumAnalyser& analyser)
{
    analyser.setBackgroundFill (juce::FillType (background));
    analyser.setFrequencyGridColour (juce::Colours::transparentBlack);
    analyser.setLevelGridColour (juce::Colours::transparentBlack);
    analyser.setSize (400, 200);
}

//==============================================================================
TEST (SpectrumAnalyserStress, ItsThreadRendersTheBlocksItIsFed)
{
    RateOnlyProcessor processor { 48000.0 };
    kx::SpectrumAnalyser analyser { processor };
    analyser.prepare ({ 48000.0, 4096, 2 });

    // The blocks arrive before the analyser has a size, so its first image holds them.
    analyser.pushBuffer (makeNoise (2, 4096));
    configureForPixels (analyser);

    EXPECT_TRUE (waitForCurve (analyser, 10000));
}

TEST (SpectrumAnalyserStress, OwnerChangesEverythingWhileBlocksArriveAndFramesRender)
{
    RateOnlyProcessor processor { 48000.0 };
    auto analyser = std::make_unique<kx::SpectrumAnalyser> (processor);
    analyser->setSize (400, 200);

    std::atomic<bool> running { true };

    // The host's audio thread: stereo blocks of odd sizes, as fast as it can.
    std::thread audio ([&]
    {
        auto noise = makeNoise (2, 4099);
        const int sizes[] = { 1, 7, 64, 127, 511, 1000, 4099 };
        size_t k = 0;

        while (running.load())
        {
            const juce::AudioBuffer<float> block (noise.getArrayOfWritePointers(), 2, sizes[k++ % std::size (sizes)]);
            analyser->pushBuffer (block);
        }
    });

    // prepareToPlay may tell the rate from another host thread.
    std::thread host ([&]
    {
        const double rates[] = { 44100.0, 48000.0, 96000.0, 0.0, 8000.0 };
        size_t k = 0;

        while (running.load())
        {
            analyser->setSampleRate (rates[k++ % std::size (rates)]);
            std::this_thread::sleep_for (std::chrono::milliseconds (3));
        }
    });

    const int orders[] = { 10, 11, 12, 13, 14, 15, 16, 20, -1, 0 };
    const int modes[] = { -1, 0, 1, 2, 3, 7 };
    const juce::ColourGradient gradient (juce::Colours::red, 0.0f, 0.0f, juce::Colours::blue, 0.0f, 200.0f, false);
    const auto end = juce::Time::getMillisecondCounter() + 2000;

    for (int i = 0; juce::Time::getMillisecondCounter() < end; ++i)
    {
        const auto odd = (i % 2) != 0;

        analyser->setLineFill (odd ? juce::FillType (gradient) : juce::FillType (juce::Colours::green));
        analyser->setAreaFill (odd ? juce::FillType (juce::Colours::yellow) : juce::FillType (gradient));
        analyser->setBackgroundFill (odd ? juce::FillType (gradient) : juce::FillType (background));
        analyser->setLevelRange ({ -96.0f + (float) (i % 60), (float) (i % 7) });
        analyser->setTilt ((float) (i % 25) - 12.0f);
        analyser->setHoldTime ((float) (i % 11), 10.0f);
        analyser->setDecayTime ((float) (i % 5) * 0.5f);
        analyser->setChannelMode (static_cast<kx::ChannelMode> (modes[(size_t) i % std::size (modes)]));
        analyser->setFrequencyGridColour (odd ? juce::Colours::transparentBlack : juce::Colours::grey);
        analyser->setLevelGridColour (odd ? juce::Colours::grey : juce::Colours::transparentBlack);
        analyser->setShowFrequencyLabels (odd);
        analyser->setShowLevelLabels (! odd);

        if (i % 3 == 0)
            analyser->setFFTOrder (orders[(size_t) (i / 3) % std::size (orders)]);

        if (i % 4 == 0)
            analyser->setSize (odd ? 300 : 400, (i % 8) == 0 ? 500 : 200);

        analyser->createComponentSnapshot (analyser->getLocalBounds(), true, 1.0f);
        EXPECT_LE (analyser->getMinDb(), analyser->getMaxDb());
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    // The processor stops feeding before the analyser goes; the analysis thread may still
    // be inside a frame when it is destroyed.
    running.store (false);
    audio.join();
    host.join();
    analyser.reset();
}

TEST (SpectrumAnalyserStress, AnalysersComeAndGoWhileTheirThreadsWork)
{
    RateOnlyProcessor processor { 44100.0 };
    const auto noise = makeNoise (2, 1 << 16);

    for (int i = 0; i < 12; ++i)
    {
        kx::SpectrumAnalyser analyser { processor };
        analyser.prepare ({ 44100.0, 4096, 2 });
        analyser.setSize (200, 100);
        analyser.setFFTOrder (16);
        analyser.pushBuffer (noise);
        std::this_thread::sleep_for (std::chrono::milliseconds (i * 5));
    }
}

} // namespace

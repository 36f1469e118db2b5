#include <gtest/gtest.h>
#include <CorrelationMeter.h>
#include <PluginProcessor.h>
#include <kx/LevelMeter.h>
#include <kx/SpectrumAnalyser.h>
#include <support/CaseName.h>
#include <support/MessageLoop.h>

#include <cmath>
#include <cstring>

namespace
{

juce::AudioProcessor::BusesLayout makeLayout (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    juce::AudioProcessor::BusesLayout layout;
    if (! in.isDisabled())   layout.inputBuses.add (in);
    if (! out.isDisabled())  layout.outputBuses.add (out);
    return layout;
}

juce::AudioBuffer<float> makeNoise (int numChannels, int numSamples, juce::Random& random)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);

    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

    return buffer;
}

bool sameBits (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;

    return true;
}

} // namespace

//==============================================================================
TEST (PluginProcessor, StartsWithTheDocumentedSettings)
{
    PluginProcessor processor;

    EXPECT_EQ (processor.getName(), "KX Analyser");
    EXPECT_EQ (processor.parameters.state.getType().toString(), "kx analyser");
    EXPECT_EQ (processor.lastWidth.load(), 720);
    EXPECT_EQ (processor.lastHeight.load(), 360);
    EXPECT_EQ (processor.channelLayout.load(), (int) ChannelLayout::stereo);
    EXPECT_DOUBLE_EQ (processor.analyserDecayTime.load(), 2.0);
    EXPECT_DOUBLE_EQ (processor.analyserHoldTime.load(), 0.5);
    EXPECT_DOUBLE_EQ (processor.analyserRange.load(), 96.0);
    EXPECT_EQ (processor.analyserFFTOrder.load(), 13);
    EXPECT_DOUBLE_EQ (processor.analyserTilt.load(), -12.0);
    EXPECT_FALSE (processor.editorOpen.load());
    EXPECT_TRUE (processor.analysers.empty());
    EXPECT_EQ (processor.snapshotsRecorder, nullptr);

    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");

    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_FALSE (processor.getProgramName (0).isEmpty());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.parameters.state.getType().toString(), "kx analyser");
    EXPECT_TRUE (processor.getParameters().isEmpty());
}

//==============================================================================
struct LayoutCase
{
    const char* name;
    juce::AudioChannelSet input, output;
    bool accepted;
};

class PluginProcessorLayouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P (PluginProcessorLayouts, AcceptsOnlyMatchingMainBuses)
{
    PluginProcessor processor;
    const auto& c = GetParam();
    EXPECT_EQ (processor.isBusesLayoutSupported (makeLayout (c.input, c.output)), c.accepted);
}

INSTANTIATE_TEST_SUITE_P (Table, PluginProcessorLayouts, ::testing::Values (
    LayoutCase { "MonoMono",       juce::AudioChannelSet::mono(),        juce::AudioChannelSet::mono(),        true },
    LayoutCase { "StereoStereo",   juce::AudioChannelSet::stereo(),      juce::AudioChannelSet::stereo(),      true },
    LayoutCase { "StereoMono",     juce::AudioChannelSet::stereo(),      juce::AudioChannelSet::mono(),        false },
    LayoutCase { "MonoStereo",     juce::AudioChannelSet::mono(),        juce::AudioChannelSet::stereo(),      false },
    LayoutCase { "FivePointOne",   juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::create5point1(), true },
    LayoutCase { "NoMainBuses",    juce::AudioChannelSet::disabled(),    juce::AudioChannelSet::disabled(),    true }),
    kxtest::caseName<LayoutCase>);

//==============================================================================
TEST (PluginProcessor, MonoInstanceShowsMonoEvenAfterARestoredLayout)
{
    PluginProcessor processor;
    ASSERT_TRUE (processor.setBusesLayout (makeLayout (juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono())));
    EXPECT_EQ (processor.channelLayout.load(), (int) ChannelLayout::mono);

    processor.channelLayout = ChannelLayout::midSide;   // as a restored state would
    processor.prepareToPlay (48000.0, 512);
    EXPECT_EQ (processor.channelLayout.load(), (int) ChannelLayout::mono);

    // Going back to stereo never turns mono back into stereo by itself.
    ASSERT_TRUE (processor.setBusesLayout (makeLayout (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo())));
    EXPECT_EQ (processor.channelLayout.load(), (int) ChannelLayout::mono);
}

TEST (PluginProcessor, StereoInstanceKeepsTheChosenLayout)
{
    PluginProcessor processor;
    processor.channelLayout = ChannelLayout::side;
    processor.prepareToPlay (44100.0, 256);
    EXPECT_EQ (processor.channelLayout.load(), (int) ChannelLayout::side);
}

//==============================================================================
TEST (PluginProcessor, BlocksPassUntouchedWithoutAnEditor)
{
    PluginProcessor processor;
    processor.prepareToPlay (48000.0, 4096);
    juce::Random random (1);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 3);

    for (int size : { 0, 1, 17, 512, 4096 })
    {
        auto buffer = makeNoise (2, size, random);
        if (size > 2)
        {
            buffer.setSample (0, 0, std::numeric_limits<float>::quiet_NaN());
            buffer.setSample (1, 1, std::numeric_limits<float>::infinity());
            buffer.setSample (0, 2, std::numeric_limits<float>::denorm_min());
        }

        const auto original = buffer;
        const auto midiBefore = midi.getNumEvents();

        processor.processBlock (buffer, midi);

        EXPECT_TRUE (sameBits (buffer, original)) << "size " << size;
        EXPECT_EQ (midi.getNumEvents(), midiBefore);
    }
}

namespace
{

/** Plays one block under the callback lock, as the wrappers do. */
void playBlock (PluginProcessor& processor, juce::AudioBuffer<float>& block)
{
    juce::MidiBuffer midi;
    const juce::ScopedLock sl (processor.getCallbackLock());
    processor.processBlock (block, midi);
}

/** A block of `value` everywhere except a first sample of 1 on every channel. */
juce::AudioBuffer<float> blockWithLeadingPeak (int numChannels, int numSamples, float value)
{
    juce::AudioBuffer<float> block (numChannels, numSamples);

    for (int ch = 0; ch < numChannels; ++ch)
    {
        juce::FloatVectorOperations::fill (block.getWritePointer (ch), value, numSamples);
        block.setSample (ch, 0, 1.0f);
    }

    return block;
}

} // namespace

TEST (PluginProcessor, RemovingTapsLowersTheFlagAndEmptiesEveryTap)
{
    PluginProcessor processor;
    kx::LevelMeter meter;
    CorrelationMeter correlation;

    processor.addTap (meter);
    processor.addTap (correlation);
    processor.openTaps();
    ASSERT_TRUE (processor.editorOpen.load());
    ASSERT_EQ (processor.meters.size(), 1);
    ASSERT_EQ (processor.correlationMeter, &correlation);

    processor.removeTaps();

    EXPECT_FALSE (processor.editorOpen.load());
    EXPECT_TRUE (processor.analysers.empty());
    EXPECT_TRUE (processor.meters.isEmpty());
    EXPECT_EQ (processor.correlationMeter, nullptr);
    EXPECT_EQ (processor.snapshotsRecorder, nullptr);
}

TEST (PluginProcessor, OneListFeedsEveryKindOfTap)
{
    PluginProcessor processor;
    processor.prepareToPlay (48000.0, 512);

    kx::SpectrumAnalyser analyser (processor);
    kx::LevelMeter meter;
    CorrelationMeter correlation;

    processor.addTap (analyser);
    processor.addTap (meter);
    processor.addTap (correlation);
    processor.openTaps();

    ASSERT_EQ (processor.analysers.size(), 1u);
    EXPECT_EQ (processor.analysers[0], &analyser);

    // The same signal on both channels: the meter measures it, the correlation meter
    // heads for +1.
    auto block = blockWithLeadingPeak (2, 512, 0.5f);

    ASSERT_TRUE (kxtest::dispatchMessagesUntil ([&]
    {
        playBlock (processor, block);
        return meter.getRms() > 0.0f && correlation.getCorrelation() > 0.5f;
    }, 5000));

    processor.removeTap (analyser);
    EXPECT_TRUE (processor.analysers.empty());
    processor.removeTaps();
}

TEST (PluginProcessor, RemovingOneTapKeepsTheOthers)
{
    PluginProcessor processor;
    kx::LevelMeter first, second;
    CorrelationMeter correlation;

    processor.addTap (first);
    processor.addTap (correlation);
    processor.addTap (second);

    processor.removeTap (first);
    processor.removeTap (correlation);

    ASSERT_EQ (processor.meters.size(), 1);
    EXPECT_EQ (processor.meters[0], &second);
    EXPECT_EQ (processor.correlationMeter, nullptr);
}


TEST (PluginProcessor, TapsGetWholeBlocksOfTheAnnouncedSize)
{
    PluginProcessor processor;
    processor.prepareToPlay (48000.0, 16384);

    kx::LevelMeter meter;
    processor.addTap (meter);
    processor.openTaps();

    // The block's first sample is its peak: the meter only sees it if it kept the whole block.
    auto block = blockWithLeadingPeak (2, 16384, 0.25f);
    playBlock (processor, block);

    ASSERT_TRUE (kxtest::dispatchMessagesUntil ([&] { return meter.getPeak() > 0.0f; }, 5000));
    EXPECT_FLOAT_EQ (meter.getPeak(), 1.0f);

    // Preparing again for another shape reaches the registered meters too.
    processor.prepareToPlay (48000.0, 20000);
    auto longer = blockWithLeadingPeak (2, 20000, 0.5f);
    playBlock (processor, longer);

    ASSERT_TRUE (kxtest::dispatchMessagesUntil ([&] { return meter.getRms() > 0.4f; }, 5000));
    EXPECT_FLOAT_EQ (meter.getPeak(), 1.0f);
    processor.removeTaps();
}

TEST (PluginProcessor, TapsAreFedOnlyWhileTheEditorIsOpen)
{
    PluginProcessor processor;
    processor.prepareToPlay (48000.0, 512);

    kx::LevelMeter meter;
    processor.addTap (meter);

    auto block = blockWithLeadingPeak (2, 512, 0.25f);
    playBlock (processor, block);
    processor.openTaps();
    auto silent = blockWithLeadingPeak (2, 512, 0.0f);
    playBlock (processor, silent);

    // Only the second block reached the meter: its RMS is that of a lone 1 in 512 samples.
    ASSERT_TRUE (kxtest::dispatchMessagesUntil ([&] { return meter.getPeak() > 0.0f; }, 5000));
    EXPECT_NEAR (meter.getRms(), std::sqrt (1.0f / 512.0f), 1.0e-6f);
    processor.removeTaps();
}

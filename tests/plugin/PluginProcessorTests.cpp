/*
 * Tests for PluginProcessor: its defaults, which bus layouts it accepts, how the channel-layout
 * setting follows mono buses, that blocks pass through unchanged, how taps are registered and fed,
 * which block format taps receive, how settings are constrained, and on which thread settings
 * listeners are called. Each tap test follows one order: prepareToPlay, addTap, openTaps, then
 * blocks played under the callback lock, then removeTap or removeTaps before the taps go out of
 * scope. Meter readings are awaited by dispatching messages until a predicate holds or a timeout
 * passes. Helpers in the anonymous namespaces build layouts and blocks and compare buffers bit for
 * bit.
 */
#include <gtest/gtest.h>
#include "editor/CorrelationMeter.h"
#include "processor/PluginProcessor.h"
#include <kx/analysis/LevelMeter.h>
#include <kx/analysis/SpectrumAnalyser.h>
#include <support/CaseName.h>
#include <support/MessageLoop.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

namespace
{

// A disabled channel set adds no bus, so passing two disabled sets gives a layout with no main
// buses at all, as the NoMainBuses case needs.
juce::AudioProcessor::BusesLayout makeLayout (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    juce::AudioProcessor::BusesLayout layout;
    if (! in.isDisabled())   layout.inputBuses.add (in);
    if (! out.isDisabled())  layout.outputBuses.add (out);
    return layout;
}

// Samples are uniform in [-1, 1): nextFloat gives [0, 1), so a draw of 0.25 becomes 0.25 * 2 - 1 =
// -0.5.
juce::AudioBuffer<float> makeNoise (int numChannels, int numSamples, juce::Random& random)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);

    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

    return buffer;
}

// Compares raw bytes with memcmp rather than ==, so a NaN matches itself and -0 differs from +0.
// Exact equality could never pass for the NaN samples the pass-through test writes.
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
    EXPECT_EQ (processor.getSettings().lastWidth, 720);
    EXPECT_EQ (processor.getSettings().lastHeight, 360);
    EXPECT_EQ (processor.getSettings().channelLayout, (int) ChannelLayout::stereo);
    EXPECT_DOUBLE_EQ (processor.getSettings().analyserDecayTime, 2.0);
    EXPECT_DOUBLE_EQ (processor.getSettings().analyserHoldTime, 0.5);
    EXPECT_DOUBLE_EQ (processor.getSettings().analyserRange, 96.0);
    EXPECT_EQ (processor.getSettings().analyserFFTOrder, 13);
    EXPECT_DOUBLE_EQ (processor.getSettings().analyserTilt, -12.0);
    EXPECT_FALSE (processor.editorOpen.load());
    // No spectrum analysers are registered and no snapshot recorder exists until taps are added.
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
    // The processor exposes no host parameters. Its state type is checked again here, after the
    // other queries, and must still be unchanged.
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

// Only identical input and output sets are accepted, whatever their width. The case with no main
// buses on either side is accepted too.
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
    // Giving the processor mono buses switches the channelLayout setting to mono straight away.
    ASSERT_TRUE (processor.setBusesLayout (makeLayout (juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono())));
    EXPECT_EQ (processor.getSettings().channelLayout, (int) ChannelLayout::mono);

    // A stereo-only layout restored onto a mono instance is overridden by the next prepareToPlay,
    // so the setting reads mono again.
    processor.setSetting (SettingsTable::channelLayout, ChannelLayout::midSide);   // as a restored state would
    processor.prepareToPlay (48000.0, 512);
    EXPECT_EQ (processor.getSettings().channelLayout, (int) ChannelLayout::mono);

    // Going back to stereo never turns mono back into stereo by itself.
    ASSERT_TRUE (processor.setBusesLayout (makeLayout (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo())));
    // Returning to stereo buses leaves the setting at mono; only an explicit setting change moves
    // it off mono.
    EXPECT_EQ (processor.getSettings().channelLayout, (int) ChannelLayout::mono);
}

TEST (PluginProcessor, StereoInstanceKeepsTheChosenLayout)
{
    PluginProcessor processor;
    // With stereo buses the chosen side layout survives prepareToPlay untouched.
    processor.setSetting (SettingsTable::channelLayout, ChannelLayout::side);
    processor.prepareToPlay (44100.0, 256);
    EXPECT_EQ (processor.getSettings().channelLayout, (int) ChannelLayout::side);
}

//==============================================================================
TEST (PluginProcessor, BlocksPassUntouchedWithoutAnEditor)
{
    PluginProcessor processor;
    processor.prepareToPlay (48000.0, 4096);
    juce::Random random (1);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 3);

    // Sizes 0 and 1 also run, but the special values below need at least three samples, hence the
    // size > 2 guard.
    for (int size : { 0, 1, 17, 512, 4096 })
    {
        auto buffer = makeNoise (2, size, random);
        if (size > 2)
        {
            // NaN, infinity and the smallest denormal must come out bit-identical, so nothing in
            // processBlock may sanitise or flush them.
            buffer.setSample (0, 0, std::numeric_limits<float>::quiet_NaN());
            buffer.setSample (1, 1, std::numeric_limits<float>::infinity());
            buffer.setSample (0, 2, std::numeric_limits<float>::denorm_min());
        }

        // The copy is taken before processing. The MIDI buffer, which holds one note-on, must keep
        // its event count too.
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
    // processBlock runs while the processor's callback lock is held, in the same way the host
    // wrappers call it.
    const juce::ScopedLock sl (processor.getCallbackLock());
    processor.processBlock (block, midi);
}

/** A block of `value` everywhere except a first sample of 1 on every channel. */
juce::AudioBuffer<float> blockWithLeadingPeak (int numChannels, int numSamples, float value)
{
    // For example, (2, 512, 0.25f) gives two channels of 0.25 whose first sample is 1, so peak is
    // 1 and RMS is just above 0.25.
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

    // addTap sorts each tap by its kind: the level meter lands in meters and the correlation meter
    // in correlationMeter. openTaps then raises editorOpen.
    processor.addTap (meter);
    processor.addTap (correlation);
    processor.openTaps();
    ASSERT_TRUE (processor.editorOpen.load());
    ASSERT_EQ (processor.meters.size(), 1);
    ASSERT_EQ (processor.correlationMeter, &correlation);

    processor.removeTaps();

    EXPECT_FALSE (processor.editorOpen.load());
    // removeTaps clears every list and pointer and lowers the flag, so no block can reach a tap
    // the editor is about to destroy.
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

    // The spectrum analyser goes through the same addTap call and lands in the analysers list.
    ASSERT_EQ (processor.analysers.size(), 1u);
    EXPECT_EQ (processor.analysers[0], &analyser);

    // The same signal on both channels: the meter measures it, the correlation meter
    // heads for +1.
    auto block = blockWithLeadingPeak (2, 512, 0.5f);

    // The predicate plays another block each time it is polled, so both meters keep receiving
    // signal until they settle or 5000 ms pass. Identical channels drive the correlation towards
    // +1.
    ASSERT_TRUE (kxtest::dispatchMessagesUntil ([&]
    {
        playBlock (processor, block);
        return meter.getRms() > 0.0f && correlation.getCorrelation() > 0.5f;
    }, 5000));

    // A single analyser can be removed on its own; removeTaps then clears the remaining meters.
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

    // Taps are removed in a different order from how they were added. The second meter must stay,
    // and removing the correlation meter clears its pointer.
    processor.removeTap (first);
    processor.removeTap (correlation);

    ASSERT_EQ (processor.meters.size(), 1);
    EXPECT_EQ (processor.meters[0], &second);
    EXPECT_EQ (processor.correlationMeter, nullptr);
}


TEST (PluginProcessor, TapsGetWholeBlocksOfTheAnnouncedSize)
{
    PluginProcessor processor;
    // A large announced block size, so that taps must accept 16384-sample blocks in one piece.
    processor.prepareToPlay (48000.0, 16384);

    kx::LevelMeter meter;
    processor.addTap (meter);
    processor.openTaps();

    // The block's first sample is its peak: the meter only sees it if it kept the whole block.
    auto block = blockWithLeadingPeak (2, 16384, 0.25f);
    // Only one block is played, so a peak of 1 proves the tap saw the block's first sample and not
    // only a later slice of it.
    playBlock (processor, block);

    ASSERT_TRUE (kxtest::dispatchMessagesUntil ([&] { return meter.getPeak() > 0.0f; }, 5000));
    EXPECT_FLOAT_EQ (meter.getPeak(), 1.0f);

    // Preparing again for another shape reaches the registered meters too.
    processor.prepareToPlay (48000.0, 20000);
    auto longer = blockWithLeadingPeak (2, 20000, 0.5f);
    playBlock (processor, longer);

    // The first block's RMS is about 0.25. The longer block's is sqrt((19999 * 0.25 + 1) / 20000),
    // about 0.50002. So passing 0.4 means the longer block arrived whole.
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
    // Played before openTaps, so editorOpen is still false and this block must not reach the
    // meter.
    playBlock (processor, block);
    processor.openTaps();
    auto silent = blockWithLeadingPeak (2, 512, 0.0f);
    playBlock (processor, silent);

    // Only the second block reached the meter: its RMS is that of a lone 1 in 512 samples.
    ASSERT_TRUE (kxtest::dispatchMessagesUntil ([&] { return meter.getPeak() > 0.0f; }, 5000));
    // A lone 1 in 512 zeros gives RMS sqrt(1/512), about 0.0442. The value holds only if none of
    // the first block's 0.25 samples reached the meter.
    EXPECT_NEAR (meter.getRms(), std::sqrt (1.0f / 512.0f), 1.0e-6f);
    processor.removeTaps();
}

//==============================================================================
namespace
{

/** A tap that notes every block format it is prepared with, and the one it held when each
    block came. The blocks are played on the test's own thread, so nothing here is shared.
*/
struct FormatProbe  : public kx::BlockReceiver
{
    // Keeps every format the processor prepares this tap with, in order.
    void prepare (const kx::BlockFormat& format) override
    {
        prepared.push_back (format);
    }

    // Records the format in force when a block arrives. An empty optional marks a block that came
    // before any prepare call.
    void pushBuffer (const juce::AudioBuffer<float>&) noexcept override
    {
        heldAtBlocks.push_back (prepared.empty() ? std::optional<kx::BlockFormat>() : prepared.back());
    }

    std::vector<kx::BlockFormat> prepared;
    std::vector<std::optional<kx::BlockFormat>> heldAtBlocks;
};

struct TapFormatCase
{
    const char* name;
    juce::AudioChannelSet channels;
    double sampleRate;
    int blockSize;
};

class PluginProcessorTapFormats : public ::testing::TestWithParam<TapFormatCase> {};

} // namespace

TEST_P (PluginProcessorTapFormats, ATapAddedWhilePreparedKnowsTheRateAndShapeBeforeItsFirstBlock)
{
    const auto& c = GetParam();
    PluginProcessor processor;
    // The bus layout is set to the case's channel set before prepareToPlay, so the prepared format
    // carries that channel count.
    ASSERT_TRUE (processor.setBusesLayout (makeLayout (c.channels, c.channels)));
    processor.prepareToPlay (c.sampleRate, c.blockSize);

    FormatProbe probe;
    // The tap is added after the processor was prepared. It must be prepared by addTap or
    // openTaps, because no later prepareToPlay call comes.
    processor.addTap (probe);
    processor.openTaps();

    auto block = blockWithLeadingPeak (c.channels.size(), c.blockSize, 0.25f);
    playBlock (processor, block);
    processor.removeTaps();

    ASSERT_EQ (probe.heldAtBlocks.size(), 1u);
    ASSERT_TRUE (probe.heldAtBlocks[0].has_value());

    const auto format = *probe.heldAtBlocks[0];
    EXPECT_EQ (format.sampleRate, c.sampleRate);
    EXPECT_EQ (format.numChannels, c.channels.size());
    // Compared with at least rather than equal, so the processor may announce a larger maximum
    // than the host's block size.
    EXPECT_GE (format.maximumBlockSize, c.blockSize);
}

INSTANTIATE_TEST_SUITE_P (Table, PluginProcessorTapFormats, ::testing::Values (
    TapFormatCase { "Stereo96kHz",        juce::AudioChannelSet::stereo(),        96000.0,  512 },
    TapFormatCase { "Mono44k1Hz",         juce::AudioChannelSet::mono(),          44100.0,  64 },
    TapFormatCase { "FivePointOne48kHz",  juce::AudioChannelSet::create5point1(), 48000.0,  256 },
    TapFormatCase { "Stereo192kHzLongBlocks", juce::AudioChannelSet::stereo(),    192000.0, 16384 }),
    kxtest::caseName<TapFormatCase>);

TEST (PluginProcessor, ARateChangeReachesEveryTapBeforeTheNextBlock)
{
    PluginProcessor processor;
    processor.prepareToPlay (44100.0, 512);

    FormatProbe first, second, third;
    processor.addTap (first);
    processor.addTap (second);
    processor.addTap (third);
    processor.openTaps();

    auto block = blockWithLeadingPeak (2, 512, 0.25f);
    playBlock (processor, block);

    // This rate and size change falls between two blocks, and every one of the three probes must
    // hold the new format before the second block.
    processor.prepareToPlay (96000.0, 1024);
    auto longer = blockWithLeadingPeak (2, 1024, 0.25f);
    playBlock (processor, longer);
    processor.removeTaps();

    for (auto* probe : { &first, &second, &third })
    {
        ASSERT_EQ (probe->heldAtBlocks.size(), 2u);
        ASSERT_TRUE (probe->heldAtBlocks[0].has_value() && probe->heldAtBlocks[1].has_value());
        EXPECT_EQ (probe->heldAtBlocks[0]->sampleRate, 44100.0);
        EXPECT_EQ (probe->heldAtBlocks[1]->sampleRate, 96000.0);
        EXPECT_EQ (probe->heldAtBlocks[1]->numChannels, 2);
        EXPECT_GE (probe->heldAtBlocks[1]->maximumBlockSize, 1024);
    }
}

TEST (PluginProcessor, ATapAddedBeforeTheHostPreparesLearnsTheRateWhenItDoes)
{
    PluginProcessor processor;
    FormatProbe probe;
    processor.addTap (probe);
    processor.openTaps();

    // A tap registered before any prepareToPlay is still prepared once, with a sample rate of 0.
    ASSERT_FALSE (probe.prepared.empty());
    EXPECT_EQ (probe.prepared.back().sampleRate, 0.0);

    // The later host preparation must reach the already-registered tap before its first block.
    processor.prepareToPlay (88200.0, 256);
    auto block = blockWithLeadingPeak (2, 256, 0.25f);
    playBlock (processor, block);
    processor.removeTaps();

    ASSERT_EQ (probe.heldAtBlocks.size(), 1u);
    ASSERT_TRUE (probe.heldAtBlocks[0].has_value());
    EXPECT_EQ (probe.heldAtBlocks[0]->sampleRate, 88200.0);
}

TEST (PluginProcessor, RemovingATapStopsItsBlocksAndNoOthers)
{
    PluginProcessor processor;
    processor.prepareToPlay (48000.0, 512);

    FormatProbe kept, removed, neverAdded;
    processor.addTap (kept);
    processor.addTap (removed);
    processor.openTaps();

    auto block = blockWithLeadingPeak (2, 512, 0.25f);
    playBlock (processor, block);

    // Removing a tap that was never added must be harmless. Afterwards the kept tap has seen both
    // blocks, the removed one only the first, and the other none.
    processor.removeTap (removed);
    processor.removeTap (neverAdded);
    playBlock (processor, block);
    processor.removeTaps();

    EXPECT_EQ (kept.heldAtBlocks.size(), 2u);
    EXPECT_EQ (removed.heldAtBlocks.size(), 1u);
    EXPECT_TRUE (neverAdded.heldAtBlocks.empty());
}

//==============================================================================
namespace
{

/** Counts the times the processor tells it of a change, and where. */
struct SettingsLog  : public PluginProcessor::SettingsListener
{
    // Counts each call, and separately the calls that arrived on a thread other than the message
    // thread.
    void settingsChanged() override
    {
        ++calls;
        offMessageThread += juce::MessageManager::existsAndIsCurrentThread() ? 0 : 1;
    }

    int calls = 0;
    int offMessageThread = 0;
};

struct ConstrainCase
{
    const char* name;
    // A pointer to a member, so that each case picks which double field of PluginSettings it sets
    // and reads back.
    double PluginSettings::*field;
    double given, kept;
};

class PluginProcessorConstrains  : public ::testing::TestWithParam<ConstrainCase> {};

} // namespace

TEST_P (PluginProcessorConstrains, EveryValueToItsControlsLimitsAndStep)
{
    PluginProcessor processor;
    auto settings = processor.getSettings();
    settings.*(GetParam().field) = GetParam().given;
    // The whole struct goes through setSettings, which must constrain the field before storing it.
    processor.setSettings (settings);

    // Exact equality, so the stored value must be the very double nearest the table's decimal. For
    // example, 2.07 must come back as 2.05, NaN as the default 2.0, and -36 + 82 * 0.1, which
    // carries rounding error, as exactly -27.8.
    EXPECT_EQ (processor.getSettings().*(GetParam().field), GetParam().kept);
}

// Values made in decimal, so that each is the double nearest its text.
INSTANTIATE_TEST_SUITE_P (PluginProcessor, PluginProcessorConstrains, ::testing::Values (
    ConstrainCase { "DecayOnAStep",        &PluginSettings::analyserDecayTime, 2.05,  2.05 },
    ConstrainCase { "DecayBetweenSteps",   &PluginSettings::analyserDecayTime, 2.07,  2.05 },
    ConstrainCase { "DecayBelowTheLimit",  &PluginSettings::analyserDecayTime, -3.0,  0.0 },
    ConstrainCase { "DecayNotANumber",     &PluginSettings::analyserDecayTime, std::nan (""), 2.0 },
    ConstrainCase { "HoldAboveTheLimit",   &PluginSettings::analyserHoldTime,  11.0,  10.0 },
    ConstrainCase { "RangeBetweenSteps",   &PluginSettings::analyserRange,     101.0, 100.0 },
    ConstrainCase { "TiltSteppedSum",      &PluginSettings::analyserTilt,      -36.0 + 82 * 0.1, -27.8 },
    ConstrainCase { "TiltSinglePrecision", &PluginSettings::analyserTilt,      (double) -12.0f + 3.5762786865234375e-7, -12.0 },
    ConstrainCase { "TiltNegativeZero",    &PluginSettings::analyserTilt,      -0.0,  0.0 }),
    kxtest::caseName<ConstrainCase>);

TEST (PluginProcessor, ATiltOfZeroIsStoredWithoutASign)
{
    PluginProcessor processor;
    // EXPECT_EQ cannot tell -0 from +0, so signbit checks that a tilt rounded to zero from -0.01
    // is stored as positive zero.
    processor.setSetting (SettingsTable::analyserTilt, -0.01);
    EXPECT_FALSE (std::signbit (processor.getSettings().analyserTilt));
}

TEST (PluginProcessor, IntegerSettingsAreKeptWithinTheirLimits)
{
    PluginProcessor processor;
    // changeSettings edits all four fields in one call. Each must be brought within its limits:
    // width 100 rises to 720, height 20000 falls to 9000, layout 9 becomes side, and FFT order 4
    // becomes 10.
    processor.changeSettings ([] (PluginSettings& s)
    {
        s.lastWidth = 100;
        s.lastHeight = 20000;
        s.channelLayout = 9;
        s.analyserFFTOrder = 4;
    });

    const auto settings = processor.getSettings();
    EXPECT_EQ (settings.lastWidth, 720);
    EXPECT_EQ (settings.lastHeight, 9000);
    EXPECT_EQ (settings.channelLayout, (int) ChannelLayout::side);
    EXPECT_EQ (settings.analyserFFTOrder, 10);
}

TEST (PluginProcessor, OnTheMessageThreadListenersAreToldOfAChangeBeforeItReturns)
{
    PluginProcessor processor;
    SettingsLog log;
    processor.addSettingsListener (&log);

    // On the message thread the listener is called synchronously, before setSetting returns.
    processor.setSetting (SettingsTable::analyserRange, 72.0);
    EXPECT_EQ (log.calls, 1);

    // The same value again is no change.
    processor.setSetting (SettingsTable::analyserRange, 72.0);
    processor.setSettings (processor.getSettings());
    kxtest::dispatchPendingMessages();
    EXPECT_EQ (log.calls, 1);

    // Once removed, the listener is not called even for a real change.
    processor.removeSettingsListener (&log);
    processor.setSetting (SettingsTable::analyserRange, 76.0);
    EXPECT_EQ (log.calls, 1);
}

TEST (PluginProcessor, AChangeOnAnotherThreadIsToldOnTheMessageThreadAtItsNextTurn)
{
    PluginProcessor processor;
    SettingsLog log;
    processor.addSettingsListener (&log);

    // Fifty changes made on a non-message thread. None may call the listener directly, so the
    // count is still 0 after join.
    std::thread host ([&]
    {
        for (int i = 0; i < 50; ++i)
            processor.setSetting (SettingsTable::analyserFFTOrder, 10 + i % 7);
    });

    host.join();
    EXPECT_EQ (log.calls, 0);

    // Handed over through the message queue: the next message posted after it finds it done.
    bool markerDelivered = false;
    // Posted after the changes, so once this marker runs the queued notification has already been
    // delivered.
    juce::MessageManager::callAsync ([&] { markerDelivered = true; });
    ASSERT_TRUE (kxtest::dispatchMessagesUntil ([&] { return markerDelivered; }, 5000));

    // All fifty changes are reported as one call on the message thread. The last write wins: 10 +
    // 49 % 7 = 10 + 0 = 10.
    EXPECT_EQ (log.calls, 1);
    EXPECT_EQ (log.offMessageThread, 0);
    EXPECT_EQ (processor.getSettings().analyserFFTOrder, 10 + 49 % 7);

    processor.removeSettingsListener (&log);
}

TEST (PluginProcessor, SettingsChangedOnManyThreadsAtOnceAreNeverTorn)
{
    PluginProcessor processor;
    SettingsLog log;
    processor.addSettingsListener (&log);

    // Each writer sets all of its own values together; a reader must see one writer's set.
    std::atomic<bool> torn { false };
    std::vector<std::thread> threads;

    for (int writer = 0; writer < 3; ++writer)
        threads.emplace_back ([&processor, writer]
        {
            for (int i = 0; i < 200; ++i)
                processor.changeSettings ([writer] (PluginSettings& s)
                {
                    s.analyserFFTOrder = 10 + writer;
                    s.analyserRange = 60.0 + 4.0 * writer;
                    s.channelLayout = writer;
                });
        });

    threads.emplace_back ([&]
    {
        for (int i = 0; i < 600; ++i)
        {
            const auto s = processor.getSettings();
            const auto writer = s.analyserFFTOrder - 10;

            // Order 13 is the default, so an untouched initial snapshot is skipped, since its
            // range of 96 matches no writer.
            if (s.analyserFFTOrder != 13 && (s.analyserRange != 60.0 + 4.0 * writer || s.channelLayout != writer))
                torn = true;
        }
    });

    for (auto& t : threads)
        t.join();

    // Notifications from the worker threads are delivered here. There must be at least one, and
    // none off the message thread.
    kxtest::dispatchPendingMessages();
    EXPECT_FALSE (torn.load());
    EXPECT_GE (log.calls, 1);
    EXPECT_EQ (log.offMessageThread, 0);
    processor.removeSettingsListener (&log);
}

#pragma once

// Part of the build's copy of JUCE's VST3 wrapper (see plugin/CMakeLists.txt), which
// includes it after the VST3 SDK's headers and juce_VST3Common.h; nothing else does.

#include <vector>

static_assert (! JucePlugin_WantsMidiInput && ! JucePlugin_ProducesMidiOutput,
               "A piece carries audio alone: a plug-in with MIDI needs its events split too.");

//==============================================================================
/**
    Cuts a block longer than the host announced into pieces no longer than announced,
    for JUCE's VST3 wrapper.

    The format forbids such blocks, yet some hosts send them. The wrapper copies each
    block into scratch channels of the announced length, so a longer block was written
    past their end. A piece is the host's block seen from an offset: the same buses and
    channels, later samples. The processor gets every sample in order, and the wrapper
    writes each piece's output where the host reads it, so the audio is what one call
    would have made of it.

    The plug-in takes and makes no MIDI and reads no play head, so a piece needs nothing
    but its audio: the wrapper's (empty) MIDI buffer and its play head serve every piece.
*/
class VST3BlockSplitter
{
public:
    /** Sizes the pieces' views of the host's buffers for the processor's buses, and
        returns the length of a piece: the announced block size, at least one sample.
        Allocates. Message thread, never while the host processes.
    */
    int prepare (const juce::AudioProcessor& processor, int announcedBlockSize)
    {
        size_t numBuses = 0, numChannels = 0;

        for (const auto isInput : { true, false })
        {
            for (int i = 0; i < processor.getBusCount (isInput); ++i)
            {
                ++numBuses;
                numChannels += (size_t) processor.getBus (isInput, i)->getLastEnabledLayout().size();
            }
        }

        buses.resize (numBuses);
        channels32.resize (numChannels);
        channels64.resize (numChannels);
        pieceSize = juce::jmax (1, announcedBlockSize);
        return pieceSize;
    }

    /** True when the block is longer than a piece. Audio thread. */
    bool isTooLong (const Steinberg::Vst::ProcessData& data) const noexcept
    {
        return data.numSamples > pieceSize;
    }

    /** Calls processPiece (Steinberg::Vst::ProcessData&) with each piece of the block in
        turn. Buses with more channels than prepared for are a layout the wrapper cannot
        map either: their block's outputs are cleared instead, as the wrapper clears them.
        Audio thread; allocates nothing.
    */
    template <typename FloatType, typename ProcessPiece>
    void forEachPiece (Steinberg::Vst::ProcessData& data, ProcessPiece&& processPiece)
    {
        const auto numInputs  = (size_t) juce::jmax (0, (int) data.numInputs);
        const auto numOutputs = (size_t) juce::jmax (0, (int) data.numOutputs);
        auto& channels = getChannels (juce::detail::Tag<FloatType>{});

        if (numInputs + numOutputs > buses.size()
            || countChannels<FloatType> (data.inputs, numInputs) + countChannels<FloatType> (data.outputs, numOutputs) > channels.size())
        {
            clearOutputs<FloatType> (data, numOutputs);
            return;
        }

        auto piece = data;
        piece.inputs  = buses.data();
        piece.outputs = buses.data() + numInputs;

        for (Steinberg::int32 start = 0; start < data.numSamples; start += pieceSize)
        {
            auto* nextChannel = channels.data();
            viewFrom (data.inputs,  numInputs,  start, piece.inputs,  nextChannel);
            viewFrom (data.outputs, numOutputs, start, piece.outputs, nextChannel);
            piece.numSamples = juce::jmin (pieceSize, data.numSamples - start);
            processPiece (piece);
        }
    }

private:
    template <typename FloatType>
    static size_t countChannels (Steinberg::Vst::AudioBusBuffers* hostBuses, size_t numBuses)
    {
        size_t numChannels = 0;

        for (size_t i = 0; i < numBuses; ++i)
            if (juce::getAudioBusPointer (juce::detail::Tag<FloatType>{}, hostBuses[i]) != nullptr)
                numChannels += (size_t) juce::jmax (0, (int) hostBuses[i].numChannels);

        return numChannels;
    }

    /** Each bus as the host gave it, its channels starting `start` samples later. */
    template <typename FloatType>
    static void viewFrom (Steinberg::Vst::AudioBusBuffers* hostBuses, size_t numBuses, Steinberg::int32 start,
                          Steinberg::Vst::AudioBusBuffers* views, FloatType**& nextChannel)
    {
        for (size_t i = 0; i < numBuses; ++i)
        {
            views[i] = hostBuses[i];
            auto** hostChannels = juce::getAudioBusPointer (juce::detail::Tag<FloatType>{}, hostBuses[i]);

            if (hostChannels == nullptr)
                continue;

            juce::getAudioBusPointer (juce::detail::Tag<FloatType>{}, views[i]) = nextChannel;

            for (Steinberg::int32 channel = 0; channel < hostBuses[i].numChannels; ++channel)
                *nextChannel++ = hostChannels[channel] != nullptr ? hostChannels[channel] + start : nullptr;
        }
    }

    template <typename FloatType>
    static void clearOutputs (Steinberg::Vst::ProcessData& data, size_t numOutputs)
    {
        for (size_t i = 0; i < numOutputs; ++i)
            if (auto** hostChannels = juce::getAudioBusPointer (juce::detail::Tag<FloatType>{}, data.outputs[i]))
                for (Steinberg::int32 channel = 0; channel < data.outputs[i].numChannels; ++channel)
                    if (hostChannels[channel] != nullptr)
                        juce::FloatVectorOperations::clear (hostChannels[channel], (size_t) data.numSamples);
    }

    auto& getChannels (juce::detail::Tag<float>)  { return channels32; }
    auto& getChannels (juce::detail::Tag<double>) { return channels64; }

    int pieceSize = 1;
    std::vector<Steinberg::Vst::AudioBusBuffers> buses;    // the inputs' views, then the outputs'
    std::vector<float*> channels32;
    std::vector<double*> channels64;
};

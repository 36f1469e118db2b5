/*
 * A component holding a reference to an audio processor, with entry points for audio blocks, an
 * FFT order and a sample rate, all with empty bodies.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace kx
{

/** Placeholder: the real analyser replaces this file. */
class SpectrumAnalyser : public juce::Component
{
public:
    explicit SpectrumAnalyser (juce::AudioProcessor& p) : processor (p) {}

    void pushBuffer (const juce::AudioBuffer<float>&) {}
    void setFFTOrder (int) {}
    void setSampleRate (double) {}

private:
    juce::AudioProcessor& processor;
};

} // namespace kx

#pragma once

#include <gtest/gtest.h>
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include <kx/analysis/SpectrumMaths.h>
#include <support/MessageLoop.h>
#include <support/TemporaryHome.h>
#include <support/ToneAtPoint.h>

#include <cmath>
#include <functional>
#include <memory>

namespace kxtest
{

//==============================================================================
/** Opens the processor's own editor, as a host does, and owns it. The message loop
    then runs once, as a host's does before the user can click.
*/
inline std::unique_ptr<PluginEditor> openEditor (PluginProcessor& processor)
{
    std::unique_ptr<PluginEditor> editor (dynamic_cast<PluginEditor*> (processor.createEditor()));
    dispatchPendingMessages();
    return editor;
}

/** A processor prepared as a host prepares it, with its input channels set. */
inline std::unique_ptr<PluginProcessor> makePreparedProcessor (int numChannels = 2, double sampleRate = 48000.0)
{
    auto processor = std::make_unique<PluginProcessor>();
    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    processor->setBusesLayout (layout);
    processor->setRateAndBufferSizeDetails (sampleRate, 512);
    processor->prepareToPlay (sampleRate, 512);
    return processor;
}

/** Plays numSamples into the processor in blocks of 512, each under the callback lock as
    the wrappers call it. signal (channel, sample index) gives each value.
*/
inline void play (PluginProcessor& processor, int numSamples,
                  const std::function<float (int, int)>& signal, int numChannels = 2)
{
    juce::AudioBuffer<float> block (numChannels, 512);
    juce::MidiBuffer midi;

    for (int start = 0; start < numSamples; start += 512)
    {
        const auto count = juce::jmin (512, numSamples - start);
        block.setSize (numChannels, count, false, false, true);

        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < count; ++i)
                block.setSample (ch, i, signal (ch, start + i));

        const juce::ScopedLock sl (processor.getCallbackLock());
        processor.processBlock (block, midi);
    }
}

inline float sine (double frequency, double sampleRate, int index, float amplitude = 1.0f)
{
    return amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * index / sampleRate);
}

/** Plays numSamples of a sine at 48 kHz, the same on every channel. */
inline void playSine (PluginProcessor& processor, double frequency, float amplitude, int numSamples)
{
    play (processor, numSamples, [=] (int, int i) { return sine (frequency, 48000.0, i, amplitude); });
}

//==============================================================================
/** What each editor test starts from: a temporary home, an empty snapshot store and a
    prepared stereo processor.
*/
class PluginEditorFixture  : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SnapshotsManager::deleteInstance();
        processor = makePreparedProcessor();
    }

    /** Posts the id on the message bus and delivers it, as the controls do. */
    void post (int id)
    {
        qv::globalMessagesSystem->postMessage (id);
        dispatchPendingMessages();
    }

    TemporaryHome home;
    std::unique_ptr<PluginProcessor> processor;
};

//==============================================================================
/** The component as the user sees it. */
inline juce::Image render (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()), true);
    juce::Graphics g (image);
    component.paintEntireComponent (g, true);
    return image;
}

/** The column of a display point (0 to 255) in a display width pixels wide. */
inline int columnOfPoint (int point, int width)
{
    return juce::roundToInt (width * point / 255.0);
}

/** True when the pixel is opaque and within `tolerance` of the colour on every channel. */
inline bool isNear (juce::Colour pixel, juce::Colour colour, int tolerance = 30)
{
    return pixel.getAlpha() > 200
        && std::abs (pixel.getRed() - colour.getRed()) <= tolerance
        && std::abs (pixel.getGreen() - colour.getGreen()) <= tolerance
        && std::abs (pixel.getBlue() - colour.getBlue()) <= tolerance;
}

/** The topmost row, within columns x - halfWidth .. x + halfWidth, holding a pixel near
    the colour; -1 when there is none.
*/
inline int topmostRowOf (const juce::Image& image, juce::Colour colour, int x, int halfWidth = 4)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < image.getHeight(); ++y)
        for (int column = juce::jmax (0, x - halfWidth); column <= juce::jmin (image.getWidth() - 1, x + halfWidth); ++column)
            if (isNear (pixels.getPixelColour (column, y), colour))
                return y;

    return -1;
}

/** The topmost pixel near the colour anywhere in the image; (-1, -1) when there is none.
    Reads through one BitmapData: Image::getPixelAt maps the image anew for every pixel.
*/
inline juce::Point<int> topmostPixelOf (const juce::Image& image, juce::Colour colour)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (isNear (pixels.getPixelColour (x, y), colour))
                return { x, y };

    return { -1, -1 };
}

} // namespace kxtest

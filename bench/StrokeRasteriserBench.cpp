#include <benchmark/benchmark.h>

#include <kx/analysis/SpectrumMaths.h>
#include <kx/rendering/StrokeRasteriser.h>

namespace
{

/** A jagged curve like the analyser's on noise: 256 points at random heights in the
    middle half of the image, corners rounded to a point's spacing, closed below outside
    the image.
*/
juce::Path makeNoisyCurve (int width, int height, int seed)
{
    juce::Random random (seed);
    juce::Path path;

    for (int i = 0; i < 256; ++i)
    {
        const juce::Point<float> p ((float) width * (float) i / 255.0f,
                                    (0.25f + 0.5f * random.nextFloat()) * (float) height);

        if (i == 0)
            path.startNewSubPath (p);
        else
            path.lineTo (p);
    }

    path = path.createPathWithRoundedCorners ((float) width / 256.0f);

    kx::spectrum::closeCurveBelow (path, (float) width, (float) height, 2.5f);
    return path;
}

// The analyser's two strokes (3.5 px outline, 1.5 px line) of a new noisy curve each time;
// args: width (height half), 1 = through StrokeRasteriser, 0 = through juce::Graphics.
void curveStrokes (benchmark::State& state)
{
    const auto width = (int) state.range (0);
    const auto height = width / 2;
    const auto rasterise = state.range (1) != 0;

    std::vector<juce::Path> curves;

    for (int seed = 0; seed < 16; ++seed)
        curves.push_back (makeNoisyCurve (width, height, seed));

    juce::Image image (juce::Image::ARGB, width, height, true, juce::NativeImageType());
    kx::StrokeRasteriser rasteriser;
    size_t next = 0;

    for (auto _ : state)
    {
        const auto& path = curves[next++ % curves.size()];

        if (rasterise)
        {
            rasteriser.setPath (path);
            rasteriser.stroke (image, 3.5f, juce::Colour (0xff191817), 1.5f, juce::Colour (0xff6666ff));
        }
        else
        {
            juce::Graphics g (image);
            g.setColour (juce::Colour (0xff191817));
            g.strokePath (path, juce::PathStrokeType (3.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
            g.setColour (juce::Colour (0xff6666ff));
            g.strokePath (path, juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
        }
    }

    state.SetLabel (rasterise ? "StrokeRasteriser" : "Graphics::strokePath");
}

BENCHMARK (curveStrokes)
    ->ArgNames ({ "width", "rasterise" })
    ->ArgsProduct ({ { 720, 1600 }, { 0, 1 } })
    ->Unit (benchmark::kMicrosecond);

} // namespace

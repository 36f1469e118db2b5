/*
 * Tests for kx::ImageBlend. blendRow composites a row of premultiplied ARGB source pixels over a
 * row of destination pixels. It is checked against a by-hand formula and against JUCE's
 * PixelARGB::blend for every source alpha and every row length up to 11, and to make sure it
 * writes nothing past the row. blendOnto draws an image at an origin within a list of areas
 * through a Graphics and returns whether it drew. Its result is compared with drawImageAt under
 * the same clip, or with the untouched background when it declines (scaled, path-clipped,
 * translucent or RGB).
 */
#include <gtest/gtest.h>
#include <kx/rendering/ImageBlend.h>
#include <support/CaseName.h>

#include <functional>

namespace
{

//==============================================================================
// Per channel: min (255, source + dest * (256 - source alpha) / 256), rounded down.
juce::uint32 blendedByHand (juce::uint32 dest, juce::uint32 source)
{
    // For example, source alpha 0x80 gives keep = 128, so a dest channel of 200 contributes 100
    // before the source channel is added. The alpha byte at shift 24 goes through the same sum.
    const auto keep = 256u - (source >> 24);
    juce::uint32 result = 0;

    for (int shift = 0; shift < 32; shift += 8)
    {
        const auto channel = ((source >> shift) & 255u) + ((((dest >> shift) & 255u) * keep) >> 8);
        result |= std::min (channel, 255u) << shift;
    }

    return result;
}

// Splits each 0xAARRGGBB value into the four bytes of a PixelARGB.
std::vector<juce::PixelARGB> toPixels (const std::vector<juce::uint32>& values)
{
    std::vector<juce::PixelARGB> pixels;

    for (auto v : values)
        pixels.emplace_back (juce::PixelARGB ((juce::uint8) (v >> 24), (juce::uint8) (v >> 16), (juce::uint8) (v >> 8), (juce::uint8) v));

    return pixels;
}

TEST (ImageBlendRow, EveryAlphaOverEveryKindOfDestMatchesTheSumsAndJuce)
{
    // Premultiplied sources at every alpha, plus sums past 255 (channels above alpha), over
    // dests from black to white and translucent; rows of every length up to 11, so each
    // length of the tail after whole groups of four is met.
    std::vector<juce::uint32> sources, dests;

    for (juce::uint32 alpha = 0; alpha < 256; ++alpha)
    {
        // Premultiplied: every colour channel is at most alpha.
        sources.push_back ((alpha << 24) | ((alpha * 3 / 4) << 16) | ((alpha / 2) << 8) | (alpha / 5));
        sources.push_back ((alpha << 24) | (alpha << 16) | (alpha << 8) | alpha);
    }

    // Channels above alpha (0x10ffffff, 0x00ffffff) make the sums pass 255 and so test the clamp.
    sources.insert (sources.end(), { 0x80ff0000u, 0x10ffffffu, 0x00000000u, 0x00ffffffu, 0xff000000u });

    const juce::uint32 destKinds[] = { 0x00000000u, 0xffffffffu, 0xff191817u, 0x7f3f1f0fu, 0xff6666ffu, 0x19123456u };

    for (int length = 0; length <= 11; ++length)
    {
        // Each row is a window of length sources, and the next window starts one past its end.
        for (size_t start = 0; start + (size_t) length <= sources.size(); start += (size_t) length + 1)
        {
            std::vector<juce::uint32> source (sources.begin() + (long) start, sources.begin() + (long) start + length);

            for (auto kind : destKinds)
            {
                std::vector<juce::uint32> dest ((size_t) length, kind);

                for (size_t i = 0; i < dest.size(); ++i)
                    dest[i] ^= (juce::uint32) (i * 0x01020304u) & 0x00ffffffu;   // not all alike

                auto pixels = toPixels (dest);
                const auto sourcePixels = toPixels (source);
                kx::ImageBlend::blendRow (pixels.data(), sourcePixels.data(), length);

                for (size_t i = 0; i < dest.size(); ++i)
                {
                    auto juceBlend = toPixels ({ dest[i] })[0];
                    juceBlend.blend (sourcePixels[i]);

                    ASSERT_EQ (pixels[i].getNativeARGB(), blendedByHand (dest[i], source[i]))
                        << "length " << length << ", pixel " << i << std::hex << ": " << source[i] << " over " << dest[i];
                    // The by-hand sum and JUCE must both agree with blendRow.
                    ASSERT_EQ (pixels[i].getNativeARGB(), juceBlend.getNativeARGB());
                }
            }
        }
    }
}

TEST (ImageBlendRow, WritesNothingPastTheRow)
{
    auto dest = toPixels (std::vector<juce::uint32> (9, 0xff101010u));
    const auto source = toPixels (std::vector<juce::uint32> (9, 0xff808080u));

    // Seven pixels written into dest[1] to dest[7]. An opaque source gives keep = 1, and 0x10 * 1
    // >> 8 = 0, so each pixel becomes the source exactly, while dest[0] and dest[8] must keep
    // their value.
    kx::ImageBlend::blendRow (dest.data() + 1, source.data(), 7);

    EXPECT_EQ (dest.front().getNativeARGB(), 0xff101010u);
    EXPECT_EQ (dest.back().getNativeARGB(), 0xff101010u);
    EXPECT_EQ (dest[1].getNativeARGB(), 0xff808080u);
    EXPECT_EQ (dest[7].getNativeARGB(), 0xff808080u);
}

//==============================================================================
/** A state for the Graphics both sides draw with: its clip, origin, transform or layer. */
struct BlendOntoCase
{
    const char* name;
    juce::Image::PixelFormat targetFormat, imageFormat;
    // Applied to both Graphics, so the reference and blendOnto draw under the same state.
    std::function<void (juce::Graphics&)> prepare;
    bool blends;   // whether blendOnto() draws it itself, or leaves it to JUCE
    bool endsLayer = false;   // whether prepare began a transparency layer
};

juce::Image makeImage (juce::Image::PixelFormat format, int width, int height, int seed)
{
    juce::Image image (format, width, height, true);
    // Seeded, so each call with the same seed gives the same pixels.
    juce::Random random (seed);

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (random.nextInt (4) != 0)   // a quarter stays transparent
                image.setPixelAt (x, y, juce::Colour ((juce::uint32) random.nextInt()));

    return image;
}

class ImageBlendOnto : public ::testing::TestWithParam<BlendOntoCase> {};

// The reference is JUCE drawing the image at full opacity inside the same areas.
TEST_P (ImageBlendOnto, DrawsWhatDrawImageAtDrawsOrNothing)
{
    const auto& c = GetParam();
    const auto image = makeImage (c.imageFormat, 40, 30, 2);
    const juce::Point<int> origin (6, 4);

    juce::RectangleList<int> areas;
    areas.add ({ 0, 0, 15, 50 });      // reaches past the image
    areas.add ({ 15, 10, 15, 12 });
    areas.add ({ 30, 2, 20, 40 });     // reaches past the image's right edge
    areas.add ({ -10, -10, 5, 5 });    // outside everything

    const auto background = makeImage (c.targetFormat, 64, 48, 1);
    // Both sides start from identical copies of the same background.
    auto expected = background.createCopy();
    auto blended = background.createCopy();

    {
        juce::Graphics g (expected);
        c.prepare (g);
        g.reduceClipRegion (areas);
        g.drawImageAt (image, origin.x, origin.y);

        // Ends the layer so it is composited into the image before the comparison.
        if (c.endsLayer)
            g.endTransparencyLayer();
    }

    bool drew = false;

    {
        juce::Graphics g (blended);
        c.prepare (g);
        drew = kx::ImageBlend::blendOnto (g, image, origin, areas);

        if (c.endsLayer)
            g.endTransparencyLayer();
    }

    ASSERT_EQ (drew, c.blends);
    // When blendOnto declines, blended must be left exactly as the background.
    const auto& reference = drew ? expected : background;

    for (int y = 0; y < blended.getHeight(); ++y)
        for (int x = 0; x < blended.getWidth(); ++x)
            ASSERT_EQ (blended.getPixelAt (x, y).getARGB(), reference.getPixelAt (x, y).getARGB()) << x << ", " << y;
}

// Several disjoint rectangles, used as the clip in two of the cases.
juce::RectangleList<int> someRectangles()
{
    juce::RectangleList<int> clip;
    clip.add ({ 0, 0, 64, 5 });
    clip.add ({ 8, 9, 3, 30 });
    clip.add ({ 20, 12, 30, 7 });
    clip.add ({ 33, 25, 31, 23 });
    return clip;
}

// blends is true for rectangle clips, a moved origin, a transparency layer and even an empty clip.
// It is false for a scale, a path clip, opacity below one and either image in RGB.
INSTANTIATE_TEST_SUITE_P (Table, ImageBlendOnto, ::testing::Values (
    BlendOntoCase { "Unclipped", juce::Image::ARGB, juce::Image::ARGB, [] (juce::Graphics&) {}, true },
    BlendOntoCase { "ClippedToRectangles", juce::Image::ARGB, juce::Image::ARGB,
                    [] (juce::Graphics& g) { g.reduceClipRegion (someRectangles()); }, true },
    BlendOntoCase { "MovedOrigin", juce::Image::ARGB, juce::Image::ARGB,
                    [] (juce::Graphics& g) { g.setOrigin ({ 7, -3 }); g.reduceClipRegion (someRectangles()); }, true },
    BlendOntoCase { "InATransparencyLayer", juce::Image::ARGB, juce::Image::ARGB,
                    [] (juce::Graphics& g) { g.reduceClipRegion (juce::Rectangle<int> (5, 6, 40, 30)); g.beginTransparencyLayer (0.5f); }, true, true },
    BlendOntoCase { "EmptyClip", juce::Image::ARGB, juce::Image::ARGB,
                    [] (juce::Graphics& g) { g.reduceClipRegion (juce::Rectangle<int> (100, 100, 5, 5)); }, true },
    BlendOntoCase { "Scaled", juce::Image::ARGB, juce::Image::ARGB,
                    [] (juce::Graphics& g) { g.addTransform (juce::AffineTransform::scale (1.5f)); }, false },
    BlendOntoCase { "ClippedToAPath", juce::Image::ARGB, juce::Image::ARGB,
                    [] (juce::Graphics& g) { juce::Path p; p.addEllipse (3.0f, 2.0f, 50.0f, 40.0f); g.reduceClipRegion (p); }, false },
    BlendOntoCase { "Translucent", juce::Image::ARGB, juce::Image::ARGB,
                    [] (juce::Graphics& g) { g.setOpacity (0.5f); }, false },
    BlendOntoCase { "RGBTarget", juce::Image::RGB, juce::Image::ARGB, [] (juce::Graphics&) {}, false },
    BlendOntoCase { "RGBImage", juce::Image::ARGB, juce::Image::RGB, [] (juce::Graphics&) {}, false }),
    kxtest::caseName<BlendOntoCase>);

} // namespace

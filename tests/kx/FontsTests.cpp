/*
 * Tests for the two embedded faces. Each FaceCase pairs a function that returns a shared font with
 * one that builds a copy at a given height, and also holds the typeface name and kerning factor
 * the copy should have. The parameterised tests check several things: the shared font keeps height
 * 14 with no kerning, sized copies carry their own height and kerning but point at the same
 * typeface object, glyphs have real outlines, drawn text leaves ink, and widths differ from JUCE's
 * default face. Two plain tests compare the faces with each other and measure the width that
 * kerning adds.
 */
#include <gtest/gtest.h>

#include <kx/lookandfeel/Fonts.h>
#include <support/CaseName.h>

namespace
{

// One embedded face: how to reach its shared font and its sized copies, and what they should
// report.
struct FaceCase
{
    const char* name;
    // Returns a reference, so every call is checked against the same font; the sized-copy tests
    // rely on this to see that it is never altered.
    const juce::Font& (*sharedFont)();
    // Builds a new Font by value at the requested height.
    juce::Font (*sizedFont) (float);
    const char* expectedTypefaceName;
    // Extra kerning factor of a sized copy, a fraction of the height added per character, as
    // KerningWidensText measures it.
    float expectedKerning;
};

class EmbeddedFontTest : public ::testing::TestWithParam<FaceCase> {};

// Fraction of a text's bounding box that the font's glyphs cover, drawn black on white.
float inkedFraction (const juce::Font& font, const juce::String& text, int width, int height)
{
    // Black ink is then counted against a white fill, so any pixel darker than mid-grey comes from
    // a glyph.
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::white);
    g.setColour (juce::Colours::black);
    g.setFont (font);
    g.drawText (text, image.getBounds(), juce::Justification::centred, false);

    int inked = 0;

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (image.getPixelAt (x, y).getBrightness() < 0.5f)
                ++inked;

    // For example, 300 inked pixels in the 200 x 30 image used below give 300 / 6000 = 0.05.
    return (float) inked / (float) (width * height);
}

} // namespace

TEST_P (EmbeddedFontTest, SharedFontHasFullNameDefaultHeightAndNoKerning)
{
    const auto& font = GetParam().sharedFont();

    EXPECT_EQ (font.getTypefaceName(), GetParam().expectedTypefaceName);
    // Asks the typeface object itself, not only the name stored in the Font.
    EXPECT_EQ (font.getTypefacePtr()->getName(), GetParam().expectedTypefaceName);
    EXPECT_FLOAT_EQ (font.getHeight(), 14.0f);
    EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), 0.0f);
    EXPECT_FLOAT_EQ (font.getHorizontalScale(), 1.0f);
    EXPECT_FALSE (font.isUnderlined());
}

TEST_P (EmbeddedFontTest, SizedCopyHasHeightAndKerningAndLeavesSharedFontAlone)
{
    const auto font = GetParam().sizedFont (16.0f);

    EXPECT_EQ (font.getTypefaceName(), GetParam().expectedTypefaceName);
    EXPECT_FLOAT_EQ (font.getHeight(), 16.0f);
    EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), GetParam().expectedKerning);

    // Building a sized copy must not change the shared font's height or kerning.
    EXPECT_FLOAT_EQ (GetParam().sharedFont().getHeight(), 14.0f);
    EXPECT_FLOAT_EQ (GetParam().sharedFont().getExtraKerningFactor(), 0.0f);
}

TEST_P (EmbeddedFontTest, EveryCopySharesTheEmbeddedTypeface)
{
    // Even a copy of a copy at another height keeps the same typeface pointer, so no new face is
    // made per height.
    const auto copy = GetParam().sizedFont (30.0f).withHeight (9.0f);

    EXPECT_EQ (copy.getTypefacePtr(), GetParam().sharedFont().getTypefacePtr());
}

TEST_P (EmbeddedFontTest, GlyphsHaveOutlines)
{
    auto typeface = GetParam().sharedFont().getTypefacePtr();
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    // "Ag" must map to two glyphs; the ASSERT stops the test before the loop if it does not.
    typeface->getGlyphPositions ("Ag", glyphs, offsets);

    ASSERT_EQ (glyphs.size(), 2);

    for (auto glyph : glyphs)
    {
        juce::Path outline;
        EXPECT_TRUE (typeface->getOutlineForGlyph (glyph, outline));
        EXPECT_FALSE (outline.isEmpty());
    }

    juce::GlyphArrangement arrangement;
    arrangement.addLineOfText (GetParam().sizedFont (20.0f), "Analyser", 0.0f, 20.0f);
    juce::Path textPath;
    arrangement.createPath (textPath);
    // Eight characters at 20 px should span well over 40 px once laid out as paths.
    EXPECT_GT (textPath.getBounds().getWidth(), 40.0f);
}

TEST_P (EmbeddedFontTest, DrawnTextPutsInkOnTheImage)
{
    const auto fraction = inkedFraction (GetParam().sizedFont (20.0f), "Meters Settings", 200, 30);

    // The 5 % to 60 % band rules out both a blank image and one that is mostly black.
    EXPECT_GT (fraction, 0.05f);
    EXPECT_LT (fraction, 0.6f);
}

TEST_P (EmbeddedFontTest, MeasuresUnlikeJuceDefaultFace)
{
    const juce::String text ("The quick brown fox jumps over the lazy dog 0123456789");
    const auto ours = GetParam().sharedFont().getStringWidthFloat (text);
    // Same height as the shared font (14) but JUCE's default face; a gap of more than 2 px over
    // this long string shows the embedded face is the one measuring.
    const auto juceDefault = juce::Font (14.0f).getStringWidthFloat (text);

    EXPECT_GT (ours, 0.0f);
    EXPECT_GT (std::abs (ours - juceDefault), 2.0f) << "ours " << ours << ", default " << juceDefault;
}

// kxtest::caseName is passed as gtest's name generator for the two cases.
INSTANTIATE_TEST_SUITE_P (Fonts, EmbeddedFontTest,
                          ::testing::Values (FaceCase { "Montserrat", kx::montserratMediumFont, kx::getMontserratFont, "Montserrat Medium", 0.15f },
                                             FaceCase { "OpenSans", kx::openSansSemiBoldFont, kx::getOpenSansFont, "Open Sans SemiBold", 0.1f }),
                          kxtest::caseName<FaceCase>);

TEST (Fonts, TheTwoFacesDiffer)
{
    const juce::String text ("Spectrum Analyser");

    // Distinct typeface pointers as well as distinct widths.
    EXPECT_NE (kx::montserratMediumFont().getTypefacePtr(), kx::openSansSemiBoldFont().getTypefacePtr());
    EXPECT_GT (std::abs (kx::montserratMediumFont().getStringWidthFloat (text)
                         - kx::openSansSemiBoldFont().getStringWidthFloat (text)), 1.0f);
}

TEST (Fonts, KerningWidensText)
{
    const juce::String text ("Settings");
    // withHeight keeps the shared font's zero kerning, while the factory adds 0.1. For the 8
    // characters of "Settings" at 14 px, that is 8 * 1.4 = 11.2 px more, within 0.5 px.
    const auto plain = kx::openSansSemiBoldFont().withHeight (14.0f).getStringWidthFloat (text);
    const auto spaced = kx::getOpenSansFont (14.0f).getStringWidthFloat (text);

    // 0.1 of the height per character.
    EXPECT_NEAR (spaced - plain, 0.1f * 14.0f * (float) text.length(), 0.5f);
}

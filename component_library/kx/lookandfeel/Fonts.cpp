#include <kx/lookandfeel/Fonts.h>

#include <KXFontData.h>

namespace kx
{

namespace
{

/*  FreeType names a typeface loaded from memory after its family ("Open Sans"), while the
    look and feel and the fonts' users tell the faces apart by their full names
    ("Open Sans SemiBold"). This typeface carries the full name and hands every query to
    the typeface made from the font file.
*/
class NamedTypeface final : public juce::Typeface
{
public:
    NamedTypeface (juce::Typeface::Ptr typefaceToWrap, const juce::String& fullName)
        : juce::Typeface (fullName, "Regular"),
          wrapped (std::move (typefaceToWrap))
    {
        jassert (wrapped != nullptr);
    }

    bool isSuitableForFont (const juce::Font& font) const override      { return wrapped->isSuitableForFont (font); }
    float getAscent() const override                                   { return wrapped->getAscent(); }
    float getDescent() const override                                  { return wrapped->getDescent(); }
    float getHeightToPointsFactor() const override                     { return wrapped->getHeightToPointsFactor(); }
    float getStringWidth (const juce::String& text) override           { return wrapped->getStringWidth (text); }
    bool getOutlineForGlyph (int glyph, juce::Path& path) override     { return wrapped->getOutlineForGlyph (glyph, path); }
    bool isHinted() const override                                     { return wrapped->isHinted(); }

    void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override
    {
        wrapped->getGlyphPositions (text, glyphs, xOffsets);
    }

    juce::EdgeTable* getEdgeTableForGlyph (int glyph, const juce::AffineTransform& transform, float fontHeight) override
    {
        return wrapped->getEdgeTableForGlyph (glyph, transform, fontHeight);
    }

private:
    juce::Typeface::Ptr wrapped;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NamedTypeface)
};

juce::Font makeEmbeddedFont (const char* data, int size, const juce::String& fullName)
{
    auto typeface = juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
    return juce::Font (juce::Typeface::Ptr (new NamedTypeface (std::move (typeface), fullName)));
}

} // namespace

//==============================================================================
// Built on first use rather than by static initialisers, which may run before JUCE's
// font machinery exists.
const juce::Font& montserratMediumFont()
{
    static const juce::Font font = makeEmbeddedFont (KXFontData::MontserratMedium_ttf,
                                                     KXFontData::MontserratMedium_ttfSize,
                                                     "Montserrat Medium");
    return font;
}

const juce::Font& openSansSemiBoldFont()
{
    static const juce::Font font = makeEmbeddedFont (KXFontData::OpenSansSemiBold_ttf,
                                                     KXFontData::OpenSansSemiBold_ttfSize,
                                                     "Open Sans SemiBold");
    return font;
}

//==============================================================================
juce::Font getMontserratFont (float height)
{
    auto font = montserratMediumFont();
    font.setExtraKerningFactor (0.15f);
    return font.withHeight (height);
}

juce::Font getOpenSansFont (float height)
{
    auto font = openSansSemiBoldFont();
    font.setExtraKerningFactor (0.1f);
    return font.withHeight (height);
}

} // namespace kx

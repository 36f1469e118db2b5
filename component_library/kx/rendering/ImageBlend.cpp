/*
 * Composites a premultiplied ARGB image straight into the software renderer's target pixels.
 * blendOnto goes ahead only for a LowLevelGraphicsSoftwareRenderer with a translation-only
 * transform, an opaque fill colour, ARGB source and target, and a rectangle-list clip. Otherwise
 * it returns false, and the caller must draw some other way. It returns true after drawing, or
 * when the clip is empty. Each requested area is cut down to the image, the target and each clip
 * rectangle, then blended row by row through blendRow, which uses SSE2 four pixels at a time when
 * built for it.
 */
#include "ImageBlend.h"

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif

namespace kx
{

namespace
{
    using SoftwareState = juce::RenderingHelpers::SoftwareRendererSavedState;
    using RectangleListClip = juce::RenderingHelpers::ClipRegions<SoftwareState>::RectangleListRegion;

    /** The software renderer keeps its current state in a protected member; a derived
        class may name it for any renderer.
    */
    struct StateAccess  : public juce::LowLevelGraphicsSoftwareRenderer
    {
        // A pointer to the protected stack member, taken through this derived class, is applied to
        // the renderer. The stack's operator-> yields its current state. Other kinds of context
        // give nullptr.
        static const SoftwareState* getState (juce::LowLevelGraphicsContext& context) noexcept
        {
            if (auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&context))
                return (renderer->*(&StateAccess::stack)).operator->();

            return nullptr;
        }
    };
}

//==============================================================================
bool ImageBlend::blendOnto (juce::Graphics& g, const juce::Image& image, juce::Point<int> origin,
                            const juce::RectangleList<int>& areas)
{
    const auto* state = StateAccess::getState (g.getInternalContext());

    // Pixels must map one to one, so only a translation is allowed. blendRow applies no opacity,
    // so the fill colour must be fully opaque.
    if (state == nullptr || ! state->transform.isOnlyTranslated
         || state->fillType.colour.getAlpha() != 255
         || ! image.isValid() || image.getFormat() != juce::Image::ARGB
         || ! state->image.isValid() || state->image.getFormat() != juce::Image::ARGB)
        return false;

    // A null clip region means everything has been clipped away.
    if (state->clip == nullptr)
        return true;   // an empty clip: nothing to draw

    const auto* clip = dynamic_cast<const RectangleListClip*> (state->clip.get());

    // Clip kinds other than a rectangle list, such as edge tables, are left to the caller.
    if (clip == nullptr)
        return false;

    // Everything in the target's pixels.
    const auto offset = state->transform.offset;
    // For example, origin (10, 5), offset (100, 50) and a 64 x 32 image give (110, 55, 64, 32) in
    // target pixels.
    const auto imageArea = image.getBounds() + origin + offset;
    const juce::Image::BitmapData source (image, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData target (state->image, juce::Image::BitmapData::readWrite);
    const auto targetArea = state->image.getBounds();

    for (const auto& area : areas)
    {
        // The requested areas are in user space, so they are shifted by the same offset as the
        // image.
        const auto wanted = (area + offset).getIntersection (imageArea).getIntersection (targetArea);

        if (wanted.isEmpty())
            continue;

        for (const auto& allowed : clip->clip)
        {
            const auto r = wanted.getIntersection (allowed);

            if (r.isEmpty())
                continue;

            // Converts back from target coordinates to the image's own column and row.
            const auto sourceX = r.getX() - imageArea.getX();

            for (int y = r.getY(); y < r.getBottom(); ++y)
                blendRow (reinterpret_cast<juce::PixelARGB*> (target.getPixelPointer (r.getX(), y)),
                          reinterpret_cast<const juce::PixelARGB*> (source.getPixelPointer (sourceX, y - imageArea.getY())),
                          r.getWidth());
        }
    }

    return true;
}

// For each channel, dest becomes source + ((dest * (256 - source alpha)) >> 8), the premultiplied
// source-over blend.
void ImageBlend::blendRow (juce::PixelARGB* dest, const juce::PixelARGB* source, int numPixels) noexcept
{
    int i = 0;

   #if defined (__SSE2__)
    // Four pixels at once, each channel widened to 16 bits: dest * (256 - alpha) is at
    // most 255 * 256, the shift is JUCE's division, and packing caps the sum at 255.
    const auto zero = _mm_setzero_si128();
    const auto full = _mm_set1_epi32 (256);

    for (; i + 4 <= numPixels; i += 4)
    {
        const auto s = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (source + i));

        // All 16 bytes are zero, meaning four fully transparent pixels.
        if (_mm_movemask_epi8 (_mm_cmpeq_epi32 (s, zero)) == 0xffff)
            continue;   // transparent: JUCE's sums leave dest as it is

        const auto d = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (dest + i));

        // Gives 256 - alpha per pixel, copied into both 16-bit halves. The unpacks below then give
        // each widened channel of a pixel its own factor.
        auto keep = _mm_sub_epi32 (full, _mm_srli_epi32 (s, 24));
        keep = _mm_or_si128 (keep, _mm_slli_epi32 (keep, 16));
        const auto keepLow = _mm_unpacklo_epi32 (keep, keep);
        const auto keepHigh = _mm_unpackhi_epi32 (keep, keep);

        // For example, a dest channel of 200, alpha 128 and a source channel of 50 give (200 *
        // 128) >> 8 + 50 = 150.
        const auto low = _mm_add_epi16 (_mm_srli_epi16 (_mm_mullo_epi16 (_mm_unpacklo_epi8 (d, zero), keepLow), 8),
                                        _mm_unpacklo_epi8 (s, zero));
        const auto high = _mm_add_epi16 (_mm_srli_epi16 (_mm_mullo_epi16 (_mm_unpackhi_epi8 (d, zero), keepHigh), 8),
                                         _mm_unpackhi_epi8 (s, zero));

        _mm_storeu_si128 (reinterpret_cast<__m128i*> (dest + i), _mm_packus_epi16 (low, high));
    }
   #endif

    // Handles the last one to three pixels, or every pixel in builds without SSE2.
    for (; i < numPixels; ++i)
        dest[i].blend (source[i]);
}

} // namespace kx

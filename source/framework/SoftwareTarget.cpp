/*
 * Decides whether a graphics context's pixels can be written directly, and if so copies or blends
 * picture rows into them. findSoftwareTarget reads the renderer's current state and returns its
 * image, a copy of its clip rectangles and a whole-pixel origin, or an empty optional when the
 * context does not qualify. copyPixels and blendOver take that target and hand a row operation to
 * forEachRow, which does the clipping and the mapping between picture and image coordinates. The
 * clip and origin are those of the moment of the call, so a target does not follow later changes
 * to the context's clip or transform.
 */
#include "framework/SoftwareTarget.h"
#include "framework/PixelBlend.h"

#include <cmath>
#include <cstring>

namespace orvex::ui
{
    namespace
    {
        using SavedState = juce::RenderingHelpers::SoftwareRendererSavedState;
        using RectangleRegion = juce::RenderingHelpers::ClipRegions<SavedState>::RectangleListRegion;

        // The renderer keeps its state stack to itself and its subclasses; a pointer to the
        // member, taken as a subclass, reads it without pretending the object is one.
        struct StateAccess : juce::LowLevelGraphicsSoftwareRenderer
        {
            // Naming the member through StateAccess satisfies the protected access check, while
            // the pointer's type still belongs to the base that declares it, so it applies to a
            // plain renderer.
            static auto states() noexcept   { return &StateAccess::stack; }
        };

        bool isWhole (float v, int& whole) noexcept
        {
            // The tolerance absorbs float error from combined transforms: 12.001 passes as 12,
            // 12.01 fails. The rounded value is written even when the answer is false.
            whole = (int) std::lround (v);
            return std::abs (v - (float) whole) < 0.002f;
        }

        // Pixels of one format copied as they are; RGB ones into ARGB made opaque.
        void copyRow (juce::uint8* dest, int destStride, const juce::uint8* src, int srcStride, int width) noexcept
        {
            // Equal strides stand for equal formats here.
            if (destStride == srcStride)
            {
                std::memcpy (dest, src, (size_t) (width * srcStride));
                return;
            }

            jassert (srcStride == 3 && destStride == 4);

            // Four pixels from three 32-bit words at a time (little-endian, as the images are).
            constexpr juce::uint32 opaque = 0xff000000u;
            int i = 0;

            // Each pass reads exactly 12 bytes and writes 16, so it never reads past the row. A
            // width of 10 takes two passes and leaves two pixels to the loop below.
            for (; i + 4 <= width; i += 4)
            {
                juce::uint32 w[3], p[4];
                std::memcpy (w, src + 3 * i, sizeof (w));
                p[0] = opaque | (w[0] & 0xffffffu);
                p[1] = opaque | (w[0] >> 24) | ((w[1] & 0xffffu) << 8);
                p[2] = opaque | (w[1] >> 16) | ((w[2] & 0xffu) << 16);
                p[3] = opaque | (w[2] >> 8);
                std::memcpy (dest + 4 * i, p, sizeof (p));
            }

            for (; i < width; ++i)
            {
                const auto* s = src + 3 * i;
                const juce::uint32 v = opaque | (juce::uint32) s[0] | ((juce::uint32) s[1] << 8) | ((juce::uint32) s[2] << 16);
                std::memcpy (dest + 4 * i, &v, 4);
            }
        }
    }

    std::optional<SoftwareTarget> findSoftwareTarget (juce::Graphics& g, const juce::AffineTransform& pictureToCaller)
    {
        auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext());

        if (renderer == nullptr)
            return {};

        // A null clip, or one that is not a rectangle list, makes the cast yield null, which the
        // next test turns into an empty result.
        const auto& state = *(renderer->*StateAccess::states());
        const auto* region = dynamic_cast<const RectangleRegion*> (state.clip.get());

        if (region == nullptr || ! state.image.isValid())
            return {};

        const auto t = pictureToCaller.followedBy (state.transform.getTransform());
        SoftwareTarget target { state.image, region->clip, {} };

        // The scale may be off by 0.0001, which drifts a tenth of a pixel over 1000 pixels; shear
        // and rotation must be exactly zero. The isWhole calls also fill in the origin.
        if (std::abs (t.mat00 - 1.0f) > 1.0e-4f || std::abs (t.mat11 - 1.0f) > 1.0e-4f
             || t.mat01 != 0.0f || t.mat10 != 0.0f
             || ! isWhole (t.mat02, target.origin.x) || ! isWhole (t.mat12, target.origin.y))
            return {};

        // The row operations handle only three-byte and four-byte pixels, so single-channel images
        // are turned away.
        const auto format = state.image.getFormat();

        if (format != juce::Image::ARGB && format != juce::Image::RGB)
            return {};

        return target;
    }

    namespace
    {
        // Calls rowOp (dest, dest stride, src, src stride, width) for each row of the area inside
        // the target's clip.
        template <typename RowOp>
        void forEachRow (const SoftwareTarget& target, const juce::Image& picture, juce::Rectangle<int> area, RowOp&& rowOp)
        {
            // Clipped in picture coordinates first, then shifted into the image's. With a picture
            // 100 wide and an origin x of 20, an area from 90 to 120 becomes 90 to 100, then 110
            // to 120.
            area = area.getIntersection (picture.getBounds()) + target.origin;
            const juce::Image::BitmapData from (picture, juce::Image::BitmapData::readOnly);
            const juce::Image::BitmapData to (target.image, juce::Image::BitmapData::readWrite);

            for (auto r : target.clip)
            {
                // The image's bounds keep the pixel pointers inside its memory even if a clip
                // rectangle reaches beyond them.
                r = r.getIntersection (area).getIntersection (target.image.getBounds());

                if (r.isEmpty())
                    continue;

                for (int y = r.getY(); y < r.getBottom(); ++y)
                    rowOp (to.getPixelPointer (r.getX(), y), to.pixelStride,
                           from.getPixelPointer (r.getX() - target.origin.x, y - target.origin.y), from.pixelStride, r.getWidth());
            }
        }

        // The renderer's own blend of premultiplied pixels: each 8-bit channel of the destination
        // scaled by 256 less the source's alpha, then the source added, saturating at 255.
        template <typename DestPixel>
        void blendRow (juce::uint8* dest, const juce::uint8* src, int width) noexcept
        {
            // The source steps four bytes a pixel whatever the destination, which steps by the
            // size of DestPixel, so that must match the image's pixel stride.
            auto* d = reinterpret_cast<DestPixel*> (dest);
            const auto* s = reinterpret_cast<const juce::PixelARGB*> (src);

            for (int i = 0; i < width; ++i)
                d[i].blend (s[i]);
        }

       #if defined (__SSE2__) || defined (_M_X64)
        template <>
        void blendRow<juce::PixelARGB> (juce::uint8* dest, const juce::uint8* src, int width) noexcept
        {
            int i = 0;

            for (; i + 4 <= width; i += 4)
            {
                const auto sp = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (src + 4 * i));
                const auto dp = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (dest + 4 * i));
                _mm_storeu_si128 (reinterpret_cast<__m128i*> (dest + 4 * i), blendFour (dp, sp));
            }

            // Carries on from the same i, blending the last zero to three pixels one at a time.
            auto* d = reinterpret_cast<juce::PixelARGB*> (dest);
            const auto* s = reinterpret_cast<const juce::PixelARGB*> (src);

            for (; i < width; ++i)
                d[i].blend (s[i]);
        }
       #endif
    }

    void copyPixels (const SoftwareTarget& target, const juce::Image& picture, juce::Rectangle<int> area)
    {
        // An ARGB picture needs an ARGB target: copyRow can widen RGB but has no path that drops
        // alpha.
        jassert (picture.getFormat() == target.image.getFormat() || picture.getFormat() == juce::Image::RGB);
        forEachRow (target, picture, area, copyRow);
    }

    void blendOver (const SoftwareTarget& target, const juce::Image& picture, juce::Rectangle<int> area)
    {
        jassert (picture.getFormat() == juce::Image::ARGB);

        forEachRow (target, picture, area, [] (juce::uint8* dest, int destStride, const juce::uint8* src, int, int width)
        {
            // The stride tells the formats apart, as findSoftwareTarget lets only ARGB and RGB
            // images through.
            if (destStride == 4)
                blendRow<juce::PixelARGB> (dest, src, width);
            else
                blendRow<juce::PixelRGB> (dest, src, width);
        });
    }
}

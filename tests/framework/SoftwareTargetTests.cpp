// An opaque picture copied straight into the software renderer's image must leave exactly the
// pixels the renderer's own drawing of it leaves, and contexts where that cannot hold must not
// offer a target.

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "framework/SoftwareTarget.h"

#include <functional>

using orvex::ui::copyPixels;
using orvex::ui::findSoftwareTarget;

namespace
{
    // The seed makes the picture repeatable. Alpha is forced to 255, so the result is opaque in
    // either format, and as every pixel is written the image need not be cleared first.
    juce::Image noise (juce::Image::PixelFormat format, int w, int h, int seed)
    {
        juce::Image image (format, w, h, false);
        juce::Random random (seed);

        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image.setPixelAt (x, y, juce::Colour ((juce::uint32) random.nextInt()).withAlpha ((juce::uint8) 255));

        return image;
    }

    // A context as a window's peer makes one: device pixels clipped to a list of rectangles,
    // offset into its image, then scaled to the component's coordinates.
    struct PeerContext
    {
        // The renderer must be declared before g: g keeps a reference to it, and members are built
        // in declaration order and destroyed in reverse.
        juce::LowLevelGraphicsSoftwareRenderer renderer;
        juce::Graphics g { renderer };

        PeerContext (const juce::Image& image, juce::Point<int> origin, const juce::RectangleList<int>& clip, float scale)
            : renderer (image, origin, clip)
        {
            renderer.addTransform (juce::AffineTransform::scale (scale));
        }
    };

    // Premultiplied pixels of every alpha, a quarter of them empty.
    juce::Image translucentNoise (int w, int h, int seed)
    {
        // Cleared at the start, because the pixels skipped below must be fully transparent.
        juce::Image image (juce::Image::ARGB, w, h, true);
        juce::Random random (seed);

        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (random.nextInt (4) != 0)
                    image.setPixelAt (x, y, juce::Colour ((juce::uint32) random.nextInt()).withAlpha ((juce::uint8) random.nextInt (256)));

        return image;
    }

    // Walks the size of the first image, so the second must be at least as large. The tests pass
    // an image and its copy.
    int differingPixels (const juce::Image& a, const juce::Image& b)
    {
        int count = 0;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                count += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;

        return count;
    }
}

TEST (SoftwareTarget, CopyLeavesThePixelsTheRendererDrawsInsideTheClip)
{
    struct Case
    {
        juce::Image::PixelFormat format;
        float scale;
        juce::Point<int> origin;
    };

    const Case cases[] { { juce::Image::ARGB, 1.0f, { 0, 0 } }, { juce::Image::ARGB, 1.0f, { -13, 7 } },
                         { juce::Image::ARGB, 1.5f, { 21, -4 } }, { juce::Image::RGB, 1.0f, { 5, 9 } },
                         { juce::Image::RGB, 2.0f, { -8, 3 } } };

    // A different seed from the background's, so a pixel that was not copied shows up as a
    // difference.
    const auto picture = noise (juce::Image::RGB, 180, 120, 1);
    juce::RectangleList<int> clip;
    clip.add ({ 0, 0, 40, 30 });
    clip.add ({ 60, 10, 1, 90 });       // one column wide
    clip.add ({ 70, 50, 150, 1 });      // one row, past the picture's right edge
    clip.add ({ 100, 80, 90, 70 });
    clip.add ({ 45, 0, 7, 9 });         // rows of every length modulo four
    clip.add ({ 55, 0, 6, 9 });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.scale) + (c.format == juce::Image::RGB ? " RGB " : " ARGB ") + c.origin.toString());
        const auto drawn = noise (c.format, 200, 160, 2);
        // A real copy is needed: assigning a juce::Image shares its pixels, and both methods would
        // then draw into the same image.
        const auto copied = drawn.createCopy();
        const juce::Rectangle<int> area { 3, 2, 170, 112 };    // device pixels of the picture

        {
            // The clipped image starts at its own (0, 0), so the translation puts it back at (3,
            // 2). Scaling by 1 / scale cancels the peer's scale: at 1.5 the two multiply to 1, and
            // one picture pixel covers one device pixel.
            PeerContext peer (drawn, c.origin, clip, c.scale);
            peer.g.drawImageTransformed (picture.getClippedImage (area),
                                         juce::AffineTransform::translation ((float) area.getX(), (float) area.getY())
                                             .scaled (1.0f / c.scale));
        }

        PeerContext peer (copied, c.origin, clip, c.scale);
        // The transform maps picture pixels to component coordinates. Together with the peer's
        // scale it leaves only the whole-pixel offset, which is the origin checked below.
        const auto target = findSoftwareTarget (peer.g, juce::AffineTransform::scale (1.0f / c.scale));
        ASSERT_TRUE (target.has_value());
        EXPECT_EQ (target->origin, c.origin);
        copyPixels (*target, picture, area);

        EXPECT_EQ (differingPixels (drawn, copied), 0);
    }
}

// Pixels of the target's own format are copied as they are, translucent ones included, and
// only inside the clip.
TEST (SoftwareTarget, CopyOfTheTargetsFormatReplacesThePixelsInsideTheClipOnly)
{
    const auto picture = translucentNoise (90, 70, 6);
    const auto before = noise (juce::Image::ARGB, 90, 70, 7);
    // The untouched original stays as the reference for pixels that must not change.
    auto target = before.createCopy();
    juce::RectangleList<int> clip;
    clip.add ({ 5, 5, 30, 20 });
    clip.add ({ 50, 0, 1, 70 });
    clip.add ({ 0, 60, 90, 3 });
    const juce::Rectangle<int> area { 2, 2, 80, 62 };

    // The target is put together by hand from image, clip and a zero origin, so no graphics
    // context takes part.
    copyPixels ({ target, clip, {} }, picture, area);

    for (int y = 0; y < 70; ++y)
    {
        for (int x = 0; x < 90; ++x)
        {
            // A pixel changes only where clip and area overlap. For example, (1, 61) is in the
            // clip's last rectangle but left of the area, which starts at x = 2, so it keeps its
            // old value.
            const bool inside = clip.containsPoint ({ x, y }) && area.contains (x, y);
            // Read back from the picture, since storing premultiplied pixels rounds the colours
            // that were set.
            const auto expected = inside ? picture.getPixelAt (x, y) : before.getPixelAt (x, y);
            // Stops at the first wrong pixel instead of reporting up to 6300 of them.
            ASSERT_EQ (target.getPixelAt (x, y), expected) << x << ", " << y;
        }
    }
}

TEST (SoftwareTarget, BlendLeavesThePixelsTheRendererDrawsInsideTheClip)
{
    const auto picture = translucentNoise (150, 100, 4);
    juce::RectangleList<int> clip;
    clip.add ({ 10, 5, 120, 40 });
    clip.add ({ 0, 60, 200, 1 });
    clip.add ({ 40, 70, 1, 80 });
    const juce::Rectangle<int> area { 2, 3, 140, 90 };

    for (const auto format : { juce::Image::ARGB, juce::Image::RGB })
    {
        for (const float scale : { 1.0f, 2.0f })
        {
            SCOPED_TRACE (juce::String (scale) + (format == juce::Image::RGB ? " RGB" : " ARGB"));
            const auto drawn = noise (format, 320, 220, 5);
            const auto blended = drawn.createCopy();
            // The offset is in component units. At scale 2 it becomes (14, 8) device pixels, and
            // the peer's origin (3, -2) then puts the picture's corner at (17, 6). It stays on
            // whole pixels at both scales, as a target requires.
            const auto placed = juce::AffineTransform::scale (1.0f / scale).translated (7.0f, 4.0f);

            {
                PeerContext peer (drawn, { 3, -2 }, clip, scale);
                // The area's offset is in picture pixels, so it has to be applied before the
                // placing transform scales it.
                peer.g.drawImageTransformed (picture.getClippedImage (area),
                                             juce::AffineTransform::translation ((float) area.getX(), (float) area.getY())
                                                 .followedBy (placed));
            }

            PeerContext peer (blended, { 3, -2 }, clip, scale);
            const auto target = findSoftwareTarget (peer.g, placed);
            ASSERT_TRUE (target.has_value());
            orvex::ui::blendOver (*target, picture, area);

            // No tolerance is given: the blend must round exactly as the renderer does, for both
            // formats.
            EXPECT_EQ (differingPixels (drawn, blended), 0);
        }
    }
}

TEST (SoftwareTarget, ContextsThatDoNotMapPicturePixelsOntoWholeDevicePixelsOfferNone)
{
    const auto image = noise (juce::Image::ARGB, 64, 64, 3);
    const juce::RectangleList<int> clip { image.getBounds() };

    // Each case alters one thing in a context at scale 1 with no offset, a setup that does offer a
    // target in the first test. The refusal therefore comes from that one change.
    const std::pair<const char*, std::function<void (juce::Graphics&)>> cases[] {
        { "half-pixel offset", [] (juce::Graphics& g) { g.addTransform (juce::AffineTransform::translation (0.5f, 0.0f)); } },
        { "rotated", [] (juce::Graphics& g) { g.addTransform (juce::AffineTransform::rotation (0.1f)); } },
        { "another scale", [] (juce::Graphics& g) { g.addTransform (juce::AffineTransform::scale (1.25f)); } },
        { "clip of a path", [] (juce::Graphics& g)
          {
              // An ellipse covers some edge pixels only in part, which a list of whole-pixel
              // rectangles cannot express.
              juce::Path ellipse;
              ellipse.addEllipse (4.0f, 4.0f, 40.0f, 30.0f);
              g.reduceClipRegion (ellipse);
          } },
    };

    for (const auto& [name, prepare] : cases)
    {
        PeerContext peer (image, {}, clip, 1.0f);
        prepare (peer.g);
        EXPECT_FALSE (findSoftwareTarget (peer.g, {}).has_value()) << name;
    }

    // Any renderer but the software one.
    juce::MemoryOutputStream out;
    // This renderer writes drawing commands to a stream and has no pixel image to copy into, so it
    // must be refused even with an identity transform.
    juce::LowLevelGraphicsPostScriptRenderer postScript (out, "picture", 64, 64);
    juce::Graphics g (postScript);
    EXPECT_FALSE (findSoftwareTarget (g, {}).has_value());
}

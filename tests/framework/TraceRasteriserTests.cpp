// The trace rasteriser against JUCE's software renderer drawing the same curves: a fill under a
// curve with a vertical gradient and strokes of three widths, over a table of curves (flat, steep,
// spiky noise, clipped at the top and at the bottom) at display scales 1, 1.5 and 2. Away from
// the curves every pixel is the renderer's; along them the two anti-alias the same outlines.

#include "framework/GlassTestImages.h"
#include "framework/TraceRasteriser.h"
#include "UiTestSupport.h"

#include "../../bench/RendererTraces.h"

#include <cmath>
#include <functional>
#include <random>

namespace
{
    using orvex::ui::TraceRasteriser;

    // Sizes are in logical pixels. The 70 points span the whole width, which puts neighbours 300 /
    // 69, about 4.35 pixels, apart.
    constexpr int width = 300, height = 120, points = 70;

    struct Curve
    {
        const char* name;
        std::function<float (int point)> y;    // in logical pixels, top 0
    };

    // The clipped curves really leave the picture: clipped_top runs between -30 and 90,
    // clipped_bottom between 50 and 150 with the edge at 120. steep falls from 8 to 114 between
    // two neighbouring points, and at_the_bottom lies on the edge itself.
    const Curve curves[] = {
        { "flat", [] (int) { return 60.3f; } },
        { "gentle", [] (int i) { return 60.0f + 30.0f * std::sin ((float) i * 0.15f); } },
        { "steep", [] (int i) { return i < points / 2 ? 8.0f : (float) height - 6.0f; } },
        { "spiky_noise", [] (int i) { std::mt19937 random ((unsigned) i * 7919u + 13u);
                                      // The generator is seeded from the index, so a point has the
                                      // same height whenever it is asked for. tracePath asks for a
                                      // point several times, as an end and as a neighbour, and a
                                      // shared generator would tear the curve apart. Heights lie
                                      // between 4 and just under 116.
                                      return 4.0f + (float) (random() % 1000) * 0.001f * (float) (height - 8); } },
        { "clipped_top", [] (int i) { return 30.0f - 60.0f * std::sin ((float) i * 0.2f); } },
        { "clipped_bottom", [] (int i) { return (float) height - 20.0f + 50.0f * std::sin ((float) i * 0.23f); } },
        { "at_the_bottom", [] (int) { return (float) height; } },
    };

    // The fractional scale makes the picture 450 by 180 pixels and puts logical pixel edges
    // between device pixels.
    const float scales[] = { 1.0f, 1.5f, 2.0f };

    // Catmull-Rom through the points, as the analyser draws its traces.
    juce::Path tracePath (const Curve& curve, float shift)
    {
        // Indexes beyond the ends are clamped, so the end points serve as their own missing
        // neighbours: point (-1) is point (0), and point (70) is point (69).
        auto point = [&] (int i)
        {
            i = juce::jlimit (0, points - 1, i);
            return juce::Point<float> ((float) i * (float) width / (float) (points - 1), curve.y (i) + shift);
        };

        juce::Path path;
        path.startNewSubPath (point (0));

        // The cubic's inner control points lie a sixth of the distance between the neighbours away
        // from the ends. On evenly spaced points in x that is 2 * 4.35 / 6, about 1.45 pixels, a
        // third of the segment.
        for (int i = 0; i < points - 1; ++i)
            path.cubicTo (point (i) + (point (i + 1) - point (i - 1)) / 6.0f,
                          point (i + 1) - (point (i + 2) - point (i)) / 6.0f, point (i + 1));

        return path;
    }

    const juce::Colour background { 0xFF24181C };

    juce::ColourGradient fillGradient()
    {
        // Runs upwards, from the bottom edge at 120 to y = 2, so position 0 is the faint end. The
        // extra stop at 0.4 therefore lies at 120 - 0.4 * 118 = 72.8. Equal x values make it
        // purely vertical.
        juce::ColourGradient gradient (juce::Colour (0xFF1B2A44).withAlpha (0.06f), 0.0f, (float) height,
                                       juce::Colour (0xFF5AB6E6).withAlpha (0.32f), 0.0f, 2.0f, false);
        gradient.addColour (0.4, juce::Colour (0xFF357098).withAlpha (0.14f));
        return gradient;
    }

    struct Stroke
    {
        // Both in logical pixels; a negative shift moves the curve up.
        float width, shift;
        juce::Colour colour;
    };

    // The strokes are translucent and overlap, so their order affects the result. Both ways of
    // drawing walk this array from the front, after the fill.
    const Stroke strokes[] = {
        { 3.6f, 0.0f, juce::Colour (0xFF5AB6E6).withAlpha (0.07f) },
        { 1.3f, 0.0f, juce::Colour (0xFFAEC6DA).withAlpha (0.52f) },
        { 1.0f, -7.0f, juce::Colour (0xFFFFFFFF).withAlpha (0.5f) },
    };

    // The left third gets a second colour, so the translucent drawing is blended over two
    // different grounds. The image is created uncleared, which is why fillAll has to come first.
    juce::Image backdrop (float scale, juce::Image::PixelFormat format = juce::Image::RGB)
    {
        juce::Image image (format, juce::roundToInt ((float) width * scale), juce::roundToInt ((float) height * scale),
                           false, juce::SoftwareImageType());
        juce::Graphics g (image);
        g.fillAll (background);
        g.setColour (juce::Colours::darkred);
        g.fillRect (image.getBounds().withWidth (image.getWidth() / 3).toFloat());
        return image;
    }

    juce::Image drawnByTheRenderer (const Curve& curve, float scale)
    {
        auto image = backdrop (scale);
        juce::Graphics g (image);
        // Lets the renderer work in logical coordinates, whereas the rasteriser's path is
        // transformed and its widths multiplied beforehand.
        g.addTransform (juce::AffineTransform::scale (scale));

        bench::fillUnderWithRenderer (g, tracePath (curve, 0.0f), fillGradient(), (float) width, (float) height);

        for (const auto& s : strokes)
            bench::strokeWithRenderer (g, tracePath (curve, s.shift), s.width, s.colour, scale);

        return image;
    }

    juce::Image drawnByTheRasteriser (const Curve& curve, float scale, TraceRasteriser& rasteriser,
                                      juce::Image::PixelFormat format = juce::Image::RGB)
    {
        auto image = backdrop (scale, format);

        std::vector<juce::PixelARGB> rows;
        // The gradient is given in logical pixels but filled in for device rows, hence both the
        // scale and the image height. rows has to stay alive and unchanged until draw has run, as
        // addFill gets a bare pointer to it.
        TraceRasteriser::gradientRows (fillGradient(), scale, image.getHeight(), rows);

        TraceRasteriser::Polyline line;
        TraceRasteriser::flatten (tracePath (curve, 0.0f), juce::AffineTransform::scale (scale), line);

        // The order of calls is begin with the picture's size, then the fill, then the strokes,
        // then draw.
        rasteriser.begin (image.getWidth(), image.getHeight());
        rasteriser.addFill (line, rows.data(), nullptr);

        // Sized once for all strokes, so no polyline moves in memory while the later ones are
        // flattened, and all of them still exist when draw runs.
        std::vector<TraceRasteriser::Polyline> shifted (std::size (strokes));

        for (size_t i = 0; i < std::size (strokes); ++i)
        {
            const auto& s = strokes[i];
            TraceRasteriser::flatten (tracePath (curve, s.shift), juce::AffineTransform::scale (scale), shifted[i]);
            // The width is converted to device pixels here: 3.6 at scale 1.5 becomes 5.4.
            rasteriser.addStroke (shifted[i], s.width * scale, scale, s.colour.getPixelARGB());
        }

        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
        rasteriser.draw (pixels, image.getBounds(), {});
        return image;
    }

    // The share of pixels that either picture changes from the backdrop and that lie within
    // the given channel difference of each other.
    struct Comparison
    {
        int worst = 0, inked = 0, outsideInkDiffer = 0;
        // These starting values describe a perfect match and remain if no pixel was inked, so a
        // caller has to check inked as well.
        double withinEight = 1.0, mean = 0.0;
    };

    // Takes the plain backdrop as a third picture to tell which pixels were drawn on.
    Comparison compare (const juce::Image& mine, const juce::Image& renderers, const juce::Image& plain)
    {
        Comparison c;
        int within = 0;
        double sum = 0.0;

        for (int y = 0; y < mine.getHeight(); ++y)
        {
            for (int x = 0; x < mine.getWidth(); ++x)
            {
                const auto a = mine.getPixelAt (x, y), b = renderers.getPixelAt (x, y), p = plain.getPixelAt (x, y);
                const int d = quarl::test::channelDifference (a, b);

                // Pixels that neither side touched are left out. They match trivially, and
                // counting them would push the share within 8 towards 1 and the mean towards 0
                // however badly the curves agreed.
                if (a == p && b == p)
                    continue;

                if (a != p && b == p && d > 8)
                    ++c.outsideInkDiffer;

                ++c.inked;
                c.worst = juce::jmax (c.worst, d);
                within += d <= 8 ? 1 : 0;
                sum += d;
            }
        }

        if (c.inked > 0)
        {
            c.withinEight = (double) within / (double) c.inked;
            c.mean = sum / (double) c.inked;
        }

        return c;
    }
}

TEST (TraceRasteriser, DrawsWhatTheRendererDrawsForEveryCurveAndScale)
{
    // One rasteriser draws all curves at all scales, so anything left over from an earlier picture
    // of another size would show up as a difference.
    TraceRasteriser rasteriser;

    for (const auto& curve : curves)
    {
        for (const float scale : scales)
        {
            SCOPED_TRACE (juce::String (curve.name) + " at scale " + juce::String (scale));
            const auto renderers = drawnByTheRenderer (curve, scale);
            const auto mine = drawnByTheRasteriser (curve, scale, rasteriser);
            const auto c = compare (mine, renderers, backdrop (scale));

            // The same limit as the check below: the two pictures are saved just when that check
            // is about to fail.
            if (c.worst > 32)
            {
                quarl::test::saveTestImage (mine, juce::String ("trace_rasteriser_") + curve.name + "_" + juce::String (scale) + ".png");
                quarl::test::saveTestImage (renderers, juce::String ("trace_rasteriser_") + curve.name + "_" + juce::String (scale) + "_renderer.png");
            }

            EXPECT_GT (c.inked, 0);
            EXPECT_LE (c.worst, 32);
            // The limits work together: a single pixel may be off by up to 32, but of 5000 inked
            // pixels at most 50 may be off by more than 8.
            EXPECT_GE (c.withinEight, 0.99);
            EXPECT_LT (c.mean, 1.5);
            std::printf ("[ %s x%.1f: inked %d, worst %d, within 8: %.4f, mean %.3f ]\n", curve.name, (double) scale,
                         c.inked, c.worst, c.withinEight, c.mean);
        }
    }
}

// The frame's pictures are RGB and a window's pixels may be ARGB: over the same opaque backdrop
// both get the very same colours.
TEST (TraceRasteriser, RgbAndArgbPicturesGetTheSamePixels)
{
    TraceRasteriser rasteriser;

    for (const auto& curve : curves)
    {
        for (const float scale : scales)
        {
            SCOPED_TRACE (juce::String (curve.name) + " at scale " + juce::String (scale));
            const auto rgb = drawnByTheRasteriser (curve, scale, rasteriser, juce::Image::RGB);
            const auto argb = drawnByTheRasteriser (curve, scale, rasteriser, juce::Image::ARGB);
            EXPECT_EQ (quarl::test::maxImageDifference (rgb, argb), 0);
        }
    }
}

// Blending four pixels at a time gives, pixel for pixel, the renderer's own blend at the level
// the coverage makes: over a table of coverages (none, barely, every level, nearly and wholly
// whole, beyond, negative: the other winding) and colours (opaque, faint, one per pixel), over
// opaque and translucent pixels, with counts that leave a remainder.
TEST (TraceRasteriser, BlendsCoveredPixelsExactlyAsTheRenderer)
{
    // Values around the places where the level changes: 0.5 / 256 still gives level 0, 1 / 256
    // gives 1, 254.5 / 256 gives 254 and 255 / 256 already counts as whole.
    std::vector<float> coverage { 0.0f, 1.0e-4f, 0.5f / 256.0f, 1.0f / 256.0f, 0.25f, 0.5f, 0.999f,
                                  254.5f / 256.0f, 255.0f / 256.0f, 255.9f / 256.0f, 1.0f, 1.7f, -0.3f, -1.2f };

    // The offset of 0.37 keeps the values clear of the steps, so a tiny rounding error cannot
    // change the level: 100.37 / 256 is cut to level 100.
    for (int level = 0; level <= 256; ++level)
        coverage.push_back (((float) level + 0.37f) / 256.0f);

    // A fixed seed, so a failing pixel turns up again in the next run.
    std::mt19937 random (7);
    auto anyColour = [&random] (bool opaque)
    {
        const auto alpha = opaque ? (juce::uint8) 255 : (juce::uint8) (random() % 256);
        return juce::Colour ((juce::uint8) (random() % 256), (juce::uint8) (random() % 256), (juce::uint8) (random() % 256), alpha)
                   .getPixelARGB();
    };

    const juce::PixelARGB single[] = { juce::Colour (0xFFAEC6DA).withAlpha (0.52f).getPixelARGB(),
                                       juce::Colour (0xFF5AB6E6).withAlpha (0.07f).getPixelARGB(),
                                       juce::Colour (0xFFFFFFFF).getPixelARGB() };

    for (const bool opaqueBeneath : { true, false })
    {
        // Variants 0 to 2 use one of the single colours for the whole row, variant 3 a colour of
        // its own for each pixel.
        for (int variant = 0; variant <= 3; ++variant)
        {
            // Groups of four leave remainders of 1, 3, 0 and 3 here; the full table of 271 values
            // leaves 3 again.
            for (const int count : { 1, 3, 4, 7, (int) coverage.size() })
            {
                SCOPED_TRACE ("variant " + juce::String (variant) + ", " + juce::String (count) + " pixels, "
                              + (opaqueBeneath ? "opaque" : "translucent") + " beneath");
                std::vector<juce::PixelARGB> colours;
                std::vector<juce::uint32> pixels, expected;

                for (int i = 0; i < count; ++i)
                {
                    colours.push_back (anyColour (i % 3 == 0));
                    auto beneath = anyColour (opaqueBeneath);
                    pixels.push_back (beneath.getNativeARGB());

                    const auto colour = variant < 3 ? single[variant] : colours.back();
                    // The sign is dropped, the value limited to 1 and the fraction cut off: -0.3
                    // becomes 76.8 and so level 76, while 1.7 becomes 256.
                    const int level = (int) (std::min (std::abs (coverage[(size_t) i]), 1.0f) * 256.0f);

                    // From 255 up the colour is blended whole, without a level, and at level 0 the
                    // pixel stays untouched. Using blend with a level of 255 would give slightly
                    // different values.
                    if (level >= 255)
                        beneath.blend (colour);
                    else if (level > 0)
                        beneath.blend (colour, (juce::uint32) level);

                    expected.push_back (beneath.getNativeARGB());
                }

                // A null colour pointer selects the single colour. With a colour per pixel, the
                // single one is just a placeholder.
                TraceRasteriser::blendCovered (pixels.data(), coverage.data(), variant < 3 ? nullptr : colours.data(),
                                               variant < 3 ? single[variant] : juce::PixelARGB(), count);

                for (int i = 0; i < count; ++i)
                    EXPECT_EQ (pixels[(size_t) i], expected[(size_t) i]) << "pixel " << i << ", coverage " << coverage[(size_t) i];
            }
        }
    }
}

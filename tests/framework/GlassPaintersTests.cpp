#include <gtest/gtest.h>

#include "GlassTestImages.h"
#include "framework/GlassPainters.h"

#include <cmath>

using namespace quarl::test;

namespace
{
    const juce::Colour control { 0xff1b1f26 };
    const juce::Colour controlHover { 0xff242933 };
    const juce::Colour accent { 0xffff4a2b };
    const juce::Colour accentLight { 0xffff7861 };
    const juce::Colour opaqueBlack { 0xff000000 };

    // Colour of a vertical two-stop gradient over [top, bottom] at the centre of a pixel row.
    juce::Colour gradientAtRow (juce::Colour topColour, juce::Colour bottomColour, float top, float bottom, int row)
    {
        return topColour.interpolatedWith (bottomColour, ((float) row + 0.5f - top) / (bottom - top));
    }

    // Fraction of the pixels of an area of one image equal to those of another image at an offset.
    double matchingFraction (const juce::Image& a, juce::Rectangle<int> area, const juce::Image& b, juce::Point<int> offset)
    {
        int same = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                same += a.getPixelAt (x, y) == b.getPixelAt (x + offset.x, y + offset.y) ? 1 : 0;

        return same / (double) (area.getWidth() * area.getHeight());
    }

    // The colour with the given alpha composited over opaque black.
    juce::Colour overBlack (juce::Colour c, float alpha)
    {
        return opaqueBlack.overlaidWith (c.withAlpha (alpha));
    }
}

//==============================================================================
TEST (GlassPills, NeutralBodyFollowsItsGradientAndPressedLosesTheShadow)
{
    const juce::Rectangle<float> body (10.0f, 5.0f, 80.0f, 20.0f);

    struct Case { bool highlighted, down; juce::Colour top, bottom; };
    const Case cases[] {
        { false, false, controlHover, control.darker (0.1f) },
        { true,  false, controlHover.brighter (0.07f), control.darker (0.1f) },
        { false, true,  control.darker (0.1f), control.darker (0.02f) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("highlighted ") + (c.highlighted ? "1" : "0") + " down " + (c.down ? "1" : "0"));
        const auto image = renderImage (100, 40, juce::Colours::transparentBlack, [&] (juce::Graphics& g)
        {
            orvex::glass::drawGlassPill (g, body, 6.0f, c.highlighted, c.down);
        });

        // Middle row: below the sheen and the pressed shade, plain body gradient.
        EXPECT_LE (channelDifference (pixel (image, 50, 15), gradientAtRow (c.top, c.bottom, 5.0f, 25.0f, 15)), 2);

        // Row 26 is past the outline: only the drop shadows reach it (a tenth of the first one at 66,
        // the whole second one at 26), unless pressed.
        const auto below = pixel (image, 50, 26);
        if (c.down)
            EXPECT_EQ (below.getAlpha(), 0);
        else
            EXPECT_NEAR (below.getAlpha(), 255.0 * (1.0 - (1.0 - 0.1 * 66.0 / 255.0) * (1.0 - 26.0 / 255.0)), 2.0);
    }
}

TEST (GlassPills, CornerRadiusIsClampedToHalfTheHeight)
{
    const juce::Rectangle<float> body (10.0f, 5.0f, 80.0f, 20.0f);

    const auto draw = [&] (float radius, bool on)
    {
        return renderImage (100, 40, juce::Colours::transparentBlack, [&] (juce::Graphics& g)
        {
            if (on)
                orvex::glass::drawGlassPillOn (g, body, accent, accentLight, radius, false);
            else
                orvex::glass::drawGlassPill (g, body, radius, false, false);
        });
    };

    for (const bool on : { false, true })
    {
        EXPECT_EQ (maxImageDifference (draw (10.0f, on), draw (500.0f, on)), 0);
        EXPECT_GT (maxImageDifference (draw (10.0f, on), draw (3.0f, on)), 20);
    }

    // Fully rounded ends: the body's corner pixel stays outside the pill.
    const auto rounded = draw (500.0f, false);
    EXPECT_LT (pixel (rounded, 10, 5).getAlpha(), 40);
    EXPECT_EQ (pixel (rounded, 50, 15).getAlpha(), 255);
}

TEST (GlassPills, OnPillIsAccentColouredAndDarkerWhenPressed)
{
    const juce::Rectangle<float> body (10.0f, 8.0f, 80.0f, 24.0f);

    const auto draw = [&] (bool down)
    {
        return renderImage (100, 40, juce::Colours::transparentBlack, [&] (juce::Graphics& g)
        {
            orvex::glass::drawGlassPillOn (g, body, accent, accentLight, 12.0f, down);
        });
    };

    const auto up = draw (false), down = draw (true);

    for (const auto* image : { &up, &down })
    {
        const auto centre = pixel (*image, 50, 20);
        EXPECT_EQ (centre.getAlpha(), 255);
        EXPECT_NEAR (centre.getHue(), accent.getHue(), 0.03f);
        EXPECT_GT (centre.getRed(), 2 * centre.getGreen());
    }

    EXPECT_LT (pixel (down, 50, 20).getBrightness(), pixel (up, 50, 20).getBrightness() - 0.05f);

    // The accent glow reaches 1.8 pixels around the body in both states.
    EXPECT_GT (pixel (up, 50, 7).getAlpha(), 30);
    EXPECT_GT (pixel (down, 50, 7).getAlpha(), 30);
}

//==============================================================================
TEST (GlassBackdrop, TintFollowsWarmHuesOnly)
{
    const juce::Colour reference (0.5f, 0.2f, 0.6f, 1.0f);

    struct Case { float hueDegrees, saturation; float expectedSaturation; bool changesHue; };
    const Case cases[] {
        { 30.0f,  1.0f, 0.2f + 1.0f * (1.0f - 0.2f), true },   // warm: full weight
        { 85.0f,  1.0f, 0.2f + 0.5f * (1.0f - 0.2f), true },   // half weight
        { 340.0f, 1.0f, 0.2f + 0.5f * (1.0f - 0.2f), true },   // (340 - 320) / 40
        { 30.0f,  0.1f, 0.2f + 0.4f * (0.27f - 0.2f), true },  // weak saturation: f = 4 x 0.1
        { 200.0f, 1.0f, 0.2f, false },                          // cool hue: unchanged
        { 100.0f, 1.0f, 0.2f, false },
        { 320.0f, 1.0f, 0.2f, false },
        { 30.0f,  0.0f, 0.2f, false },                          // grey: unchanged
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.hueDegrees) + " deg, saturation " + juce::String (c.saturation));
        const juce::Colour colour (c.hueDegrees / 360.0f, c.saturation, 1.0f, 1.0f);
        const auto result = orvex::glass::backdropTint (colour, reference);

        if (! c.changesHue)
        {
            EXPECT_EQ (result.getARGB(), reference.getARGB());
            continue;
        }

        EXPECT_NEAR (result.getHue(), c.hueDegrees / 360.0f, 0.01f);
        EXPECT_NEAR (result.getSaturation(), c.expectedSaturation, 0.01f);
        EXPECT_NEAR (result.getBrightness(), reference.getBrightness(), 0.01f);
        EXPECT_EQ (result.getAlpha(), 255);
    }
}

TEST (GlassBackdrop, ZeroIntensityOrEmptyStyleDrawsNothing)
{
    const orvex::glass::BackdropStyle strong { 0.3f, 0.8f, 0.5f, -0.06f, 0.6f, 0.0f, 0.0f, 0.5f, 0.5f, 0.9f };
    const orvex::glass::BackdropStyle none {};
    const auto base = renderImage (200, 100, opaqueBlack, [] (juce::Graphics&) {});

    for (const auto& [style, intensity] : { std::pair { strong, 0.0f }, std::pair { strong, -1.0f }, std::pair { none, 1.0f } })
    {
        const auto image = renderImage (200, 100, opaqueBlack, [&, s = style, i = intensity] (juce::Graphics& g)
        {
            orvex::glass::paintBackdrop (g, { 0.0f, 0.0f, 200.0f, 100.0f }, accent, s, i);
        });
        EXPECT_EQ (maxImageDifference (image, base), 0);
    }
}

TEST (GlassBackdrop, WashAndGlowsLandWhereTheyShould)
{
    const juce::Rectangle<float> area (0.0f, 0.0f, 200.0f, 100.0f);
    const auto glow = accent.interpolatedWith (accent.brighter (0.4f), 0.4f); // accent is already at full brightness

    // Flat wash, scaled by the intensity.
    {
        orvex::glass::BackdropStyle style {};
        style.wash = 0.4f;
        const auto image = renderImage (200, 100, opaqueBlack, [&] (juce::Graphics& g) { orvex::glass::paintBackdrop (g, area, accent, style, 0.5f); });
        EXPECT_LE (channelDifference (pixel (image, 3, 97), overBlack (accent, 0.2f)), 1);
        EXPECT_LE (channelDifference (pixel (image, 150, 20), overBlack (accent, 0.2f)), 1);
    }

    // Core glow: full at its centre, nothing outside its square of side 0.44 x 200.
    {
        orvex::glass::BackdropStyle style {};
        style.coreGlow = 0.8f;
        style.glowX = 0.5f;
        style.glowY = 0.5f;
        const auto image = renderImage (200, 100, opaqueBlack, [&] (juce::Graphics& g) { orvex::glass::paintBackdrop (g, area, accent, style, 1.0f); });
        // (the pixel centre lies 0.7 px out, where the first stop has faded by about 2 %)
        EXPECT_LE (channelDifference (pixel (image, 100, 50), overBlack (glow, 0.8f)), 8);
        EXPECT_EQ (pixel (image, 150, 50), opaqueBlack);
        EXPECT_EQ (pixel (image, 58, 8), opaqueBlack); // inside the square, beyond the radius
        EXPECT_GT (pixel (image, 120, 50).getRed(), 10);
    }

    // Floor glow: strongest on the bottom row, nothing above the lowest 38 %.
    {
        orvex::glass::BackdropStyle style {};
        style.floorGlow = 0.5f;
        const auto image = renderImage (200, 100, opaqueBlack, [&] (juce::Graphics& g) { orvex::glass::paintBackdrop (g, area, accent, style, 1.0f); });
        EXPECT_LE (channelDifference (pixel (image, 100, 99), overBlack (glow, 0.5f)), 8);
        EXPECT_EQ (pixel (image, 100, 61), opaqueBlack);
        EXPECT_GT (pixel (image, 100, 99).getRed(), pixel (image, 100, 80).getRed());
    }

    // Hue-shifted glow at the lower left: the glow's hue moved by the shift, wrapped into 0..1.
    {
        orvex::glass::BackdropStyle style {};
        style.shiftedGlow = 0.9f;
        style.hueShift = -0.06f;
        const auto image = renderImage (200, 100, opaqueBlack, [&] (juce::Graphics& g) { orvex::glass::paintBackdrop (g, area, accent, style, 1.0f); });
        const auto centre = pixel (image, 48, 88);
        auto expectedHue = glow.getHue() - 0.06f;
        expectedHue -= std::floor (expectedHue);
        EXPECT_NEAR (centre.getHue(), expectedHue, 0.02f);
        EXPECT_GT (centre.getBrightness(), 0.7f);
    }
}

TEST (GlassBackdrop, VignetteDarkensCornersSymmetricallyAndIsCapped)
{
    const juce::Colour white (0xffffffff);

    const auto draw = [&] (float strength)
    {
        return renderImage (200, 100, white, [&] (juce::Graphics& g)
        {
            orvex::glass::paintVignette (g, { 0.0f, 0.0f, 200.0f, 100.0f }, strength);
        });
    };

    const auto mild = draw (0.15f);
    EXPECT_NEAR (pixel (mild, 0, 0).getRed(), 255.0 * (1.0 - 0.15), 2.0);
    EXPECT_EQ (pixel (mild, 100, 50), white);

    for (int y = 0; y < 100; y += 7)
        for (int x = 0; x < 200; x += 9)
        {
            const auto p = pixel (mild, x, y);
            EXPECT_LE (channelDifference (p, pixel (mild, 199 - x, y)), 1);
            EXPECT_LE (channelDifference (p, pixel (mild, x, 99 - y)), 1);
        }

    // Strength beyond 0.2 is capped.
    EXPECT_NEAR (pixel (draw (0.9f), 0, 0).getRed(), 255.0 * 0.8, 2.0);
    EXPECT_EQ (maxImageDifference (draw (0.9f), draw (0.2f)), 0);
    EXPECT_EQ (maxImageDifference (draw (0.0f), renderImage (200, 100, white, [] (juce::Graphics&) {})), 0);
}

TEST (GlassBackdrop, GrainIsDeterministicTiledAndFaint)
{
    const juce::Colour grey (0xff808080);

    const auto draw = [&] (float amount, float x)
    {
        return renderImage (300, 300, grey, [&] (juce::Graphics& g)
        {
            orvex::glass::paintGrain (g, { x, 0.0f, 300.0f - x, 300.0f }, amount);
        });
    };

    const auto first = draw (0.5f, 0.0f);
    EXPECT_EQ (maxImageDifference (first, draw (0.5f, 0.0f)), 0);

    // Capped at 0.012 opacity: a half-opaque noise at most moves a channel by a couple of units.
    EXPECT_EQ (maxImageDifference (first, draw (0.012f, 0.0f)), 0);
    EXPECT_LE (maxImageDifference (first, renderImage (300, 300, grey, [] (juce::Graphics&) {})), 3);
    EXPECT_GT (maxImageDifference (first, draw (0.004f, 0.0f)), 0);

    // The noise repeats every 128 pixels (a pixel or two may round differently), unlike its neighbours.
    EXPECT_GT (matchingFraction (first, { 0, 0, 128, 128 }, first, { 128, 0 }), 0.99);
    EXPECT_GT (matchingFraction (first, { 0, 0, 128, 128 }, first, { 0, 128 }), 0.99);
    EXPECT_LT (matchingFraction (first, { 0, 0, 128, 128 }, first, { 1, 0 }), 0.8);
    EXPECT_LT (matchingFraction (first, { 0, 0, 128, 128 }, renderImage (300, 300, grey, [] (juce::Graphics&) {}), {}), 0.75);

    // The tile is anchored at the area's whole-pixel origin.
    const auto shifted = draw (0.5f, 3.7f);
    EXPECT_GT (matchingFraction (first, { 4, 0, 120, 128 }, shifted, { 3, 0 }), 0.99);

    EXPECT_EQ (maxImageDifference (draw (0.0f, 0.0f), renderImage (300, 300, grey, [] (juce::Graphics&) {})), 0);
}

//==============================================================================
TEST (GlassEasing, EaseOutMatchesTheBezierCurve)
{
    // Independent truth: solve the curve's x(t) = x by bisection, then take y(t).
    const auto bezier = [] (double t, double p1, double p2)
    {
        const auto s = 1.0 - t;
        return 3.0 * s * s * t * p1 + 3.0 * s * t * t * p2 + t * t * t;
    };

    const auto reference = [&] (double x)
    {
        double lo = 0.0, hi = 1.0;
        for (int i = 0; i < 60; ++i)
        {
            const auto mid = 0.5 * (lo + hi);
            (bezier (mid, 0.16, 0.3) < x ? lo : hi) = mid;
        }
        return bezier (0.5 * (lo + hi), 1.0, 1.0);
    };

    for (const double x : { 0.0, 0.01, 0.05, 0.1, 0.2, 0.3, 0.45, 0.5, 0.6, 0.75, 0.9, 0.97, 1.0 })
        EXPECT_NEAR (orvex::glass::easeOut ((float) x), reference (x), 1.0e-4) << "x = " << x;

    EXPECT_EQ (orvex::glass::easeOut (0.0f), 0.0f);
    EXPECT_FLOAT_EQ (orvex::glass::easeOut (1.0f), 1.0f);
    EXPECT_EQ (orvex::glass::easeOut (-3.0f), orvex::glass::easeOut (0.0f));
    EXPECT_EQ (orvex::glass::easeOut (7.0f), orvex::glass::easeOut (1.0f));
}

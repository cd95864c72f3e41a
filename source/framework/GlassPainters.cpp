/*
 * Paints glass button bodies and a tinted, softly lit background as stacks of translucent JUCE
 * fills, where later layers tint the ones below. Both pill painters take the same path: shadow,
 * gradient body, light and shade clipped to the rounded shape, then the outline once the clip is
 * lifted. paintBackdrop derives its glow colours from the accent, adds the glows its style asks
 * for and ends with paintVignette and paintGrain, which also work alone. Nothing is kept between
 * calls, but the painters leave the context's current fill changed. easeOut is separate arithmetic
 * without any drawing.
 */
#include "GlassPainters.h"
#include "GlassColours.h"

#include <cmath>
#include <initializer_list>
#include <iterator>

namespace orvex::glass
{
    namespace
    {
        using colours::withAlphaByte;

        using colours::black;
        using colours::white;

        // Linear gradient between two points on the vertical line through the rectangle's centre.
        juce::ColourGradient verticalGradient (juce::Rectangle<float> r, juce::Colour top, juce::Colour bottom)
        {
            return { top, r.getCentreX(), r.getY(), bottom, r.getCentreX(), r.getBottom(), false };
        }

        juce::ColourGradient radialGradient (juce::Point<float> centre, float radius,
                                             juce::Colour inner, juce::Colour outer)
        {
            // JUCE takes the radius of a radial gradient from the distance between its two points,
            // so the second point only has to lie one radius away, in whichever direction.
            return { inner, centre, outer, centre.translated (radius, 0.0f), true };
        }

        struct Stop
        {
            double position;
            juce::Colour colour;
        };

        // A radial gradient through the given stops, the first at 0 and the last at 1.
        juce::ColourGradient radialStops (juce::Point<float> centre, float radius, std::initializer_list<Stop> stops)
        {
            // The outer stops become the gradient's end colours and their positions are not read.
            // The list needs at least two stops, because with a single one the loop below would
            // start past its own end condition.
            auto gradient = radialGradient (centre, radius, stops.begin()->colour, std::prev (stops.end())->colour);

            for (auto stop = std::next (stops.begin()); stop != std::prev (stops.end()); ++stop)
                gradient.addColour (stop->position, stop->colour);

            return gradient;
        }

        juce::Colour withHueShift (juce::Colour c, float shift)
        {
            // Subtracting the floor wraps the hue into one turn both ways: 0.9 + 0.2 gives 0.1,
            // and 0.05 - 0.1 gives 0.95. The source alpha is dropped for full opacity, so callers
            // set their own afterwards.
            const auto hue = c.getHue() + shift;
            return juce::Colour (hue - std::floor (hue), c.getSaturation(), c.getBrightness(), (juce::uint8) 255);
        }

        // Fills the square of the given side centred on a point, cut to the area.
        void fillSquareWithin (juce::Graphics& g, juce::Point<float> centre, float side, juce::Rectangle<float> area)
        {
            // Callers pass twice the gradient radius as the side. Their gradients end fully
            // transparent, so nothing visible is lost outside the square and fewer pixels are
            // blended.
            const auto square = juce::Rectangle<float> (side, side).withCentre (centre).getIntersection (area);

            if (! square.isEmpty())
                g.fillRect (square);
        }
    }

    void drawGlassPill (juce::Graphics& g, juce::Rectangle<float> b, float cornerRadius, bool highlighted, bool down)
    {
        const auto x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();
        // Half the height is the largest usable radius and gives round ends: a height of 24 with a
        // requested radius of 99 yields 12. A negative request becomes square corners.
        const auto r = juce::jmax (0.0f, juce::jmin (h * 0.5f, cornerRadius));

        // The shadow goes under the body, so only its offset rim shows. A pressed pill has none
        // and looks pushed in.
        if (! down)
        {
            g.setColour (withAlphaByte (black, 66));
            g.fillRoundedRectangle (x, y + 1.1f, w, h, r);
            g.setColour (withAlphaByte (black, 26));
            // The wider, fainter shadow sticks out 0.6 at the left and right and 2.6 below, so the
            // painting reaches beyond b and needs that much room in the clip.
            g.fillRoundedRectangle (x - 0.6f, y + 1.4f, juce::jmax (w + 1.2f, 0.0f), juce::jmax (h + 1.2f, 0.0f), r + 0.6f);
        }

        if (down)
            g.setGradientFill (verticalGradient (b, colours::control.darker (0.1f), colours::control.darker (0.02f)));
        else
            g.setGradientFill (verticalGradient (b, highlighted ? colours::controlHover.brighter (0.07f) : colours::controlHover,
                                                 colours::control.darker (0.1f)));

        g.fillRoundedRectangle (b, r);

        {
            // The strips below are plain rectangles and would show square corners without this
            // clip. The scope restores the old clip before the outline, whose stroke reaches 0.1
            // outside b and would otherwise be trimmed.
            juce::Graphics::ScopedSaveState state (g);
            juce::Path body;
            body.addRoundedRectangle (b, r);
            g.reduceClipRegion (body);

            if (down)
            {
                const juce::Rectangle<float> shade (x, y, w, 0.45f * h);
                auto gradient = verticalGradient (shade, withAlphaByte (black, 76), withAlphaByte (black, 0));
                gradient.addColour (0.45, withAlphaByte (black, 31));
                g.setGradientFill (gradient);
                g.fillRect (shade);

                g.setColour (withAlphaByte (white, 13));
                g.fillRect (x, y + h - 1.2f, w, 1.2f);
            }
            else
            {
                g.setColour (white.withAlpha (highlighted ? 0.16f : 0.11f));
                g.fillRect (x + 1.0f, y + 0.8f, juce::jmax (w - 2.0f, 0.0f), 1.0f);

                const juce::Rectangle<float> sheen (x, y, w, 0.38f * h);
                g.setGradientFill (verticalGradient (sheen, white.withAlpha (highlighted ? 0.07f : 0.05f), withAlphaByte (white, 0)));
                g.fillRect (sheen);
            }
        }

        g.setColour (withAlphaByte (colours::outline, 242));
        g.drawRoundedRectangle (x + 0.4f, y + 0.4f, juce::jmax (w - 0.8f, 0.0f), juce::jmax (h - 0.8f, 0.0f),
                                juce::jmax (r - 0.4f, 0.0f), 1.0f);
    }

    void drawGlassPillOn (juce::Graphics& g, juce::Rectangle<float> b, juce::Colour accent, juce::Colour accentLight,
                          float cornerRadius, bool down)
    {
        const auto x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();
        const auto r = juce::jmax (0.0f, juce::jmin (h * 0.5f, cornerRadius));

        if (! down)
        {
            g.setColour (withAlphaByte (black, 56));
            g.fillRoundedRectangle (x, y + 1.1f, w, h, r);
        }

        // The accent halo extends 1.8 on each side of b, and its radius grows by the same amount
        // to stay concentric with the body. It must come before the body, which hides its middle.
        g.setColour (withAlphaByte (accent, 56));
        g.fillRoundedRectangle (x - 1.8f, y - 1.8f, juce::jmax (w + 3.6f, 0.0f), juce::jmax (h + 3.6f, 0.0f), r + 1.8f);

        if (down)
            g.setGradientFill (verticalGradient (b, accentLight.darker (0.08f), accent.darker (0.25f)));
        else
            g.setGradientFill (verticalGradient (b, accentLight.brighter (0.18f), accent.darker (0.15f)));

        g.fillRoundedRectangle (b, r);

        {
            juce::Graphics::ScopedSaveState state (g);
            juce::Path body;
            body.addRoundedRectangle (b, r);
            g.reduceClipRegion (body);

            const juce::Rectangle<float> highlight (x, y, w, 0.55f * h);
            auto highlightGradient = verticalGradient (highlight, white.withAlpha (down ? 0.18f : 0.42f), withAlphaByte (white, 0));
            highlightGradient.addColour (0.38, white.withAlpha (down ? 0.10f : 0.22f));
            g.setGradientFill (highlightGradient);
            g.fillRect (highlight);

            // Starts at 0.76 of the height and covers 0.24, so it ends exactly on the bottom edge,
            // where its white is strongest.
            const juce::Rectangle<float> reflection (x, y + 0.76f * h, w, 0.24f * h);
            g.setGradientFill (verticalGradient (reflection, withAlphaByte (white, 0), withAlphaByte (white, 46)));
            g.fillRect (reflection);

            g.setColour (withAlphaByte (accent.darker (0.55f), 115));
            g.fillRect (x, y + h - 1.4f, w, 1.4f);

            // Comes after the highlight and reflection so that it dims them too. It uses a
            // darkened accent instead of black, which keeps the pressed pill in its own hue.
            if (down)
            {
                const juce::Rectangle<float> shade (x, y, w, 0.48f * h);
                const auto dark = accent.darker (0.62f);
                auto gradient = verticalGradient (shade, withAlphaByte (dark, 107), withAlphaByte (dark, 0));
                gradient.addColour (0.45, withAlphaByte (dark, 41));
                g.setGradientFill (gradient);
                g.fillRect (shade);
            }
        }

        g.setColour (accentLight.brighter (0.35f).withAlpha (down ? 0.3f : 0.6f));
        g.drawRoundedRectangle (x + 0.9f, y + 0.9f, juce::jmax (w - 1.8f, 0.0f), juce::jmax (h - 1.8f, 0.0f),
                                juce::jmax (r - 0.9f, 0.0f), 1.1f);
    }

    juce::Colour backdropTint (juce::Colour c, juce::Colour reference)
    {
        // The weight is 1 from 0 to 70 degrees, fades to 0 at 100, stays 0 up to 320 and climbs
        // back towards 1 at 360. A hue of 85 degrees gets 0.5.
        const auto degrees = 360.0f * c.getHue();
        float weight = 0.0f;

        if (degrees <= 70.0f)
            weight = 1.0f;
        else if (degrees < 100.0f)
            weight = 1.0f - (degrees - 70.0f) / 30.0f;
        else if (degrees > 320.0f)
            weight = (degrees - 320.0f) / 40.0f;

        // Grey reports hue 0 and would pass for red, so the weight is scaled by saturation,
        // reaching full effect at 0.25. A grey c gives 0 and returns the reference untouched.
        const auto f = juce::jmin (4.0f * c.getSaturation(), 1.0f) * weight;

        if (f <= 0.0f)
            return reference;

        const auto sRef = reference.getSaturation();
        // Only the saturation is blended by f; the hue switches to that of c at once. With
        // saturations of 0.4 for the reference and 0.6 for c, the target is 0.81, and f = 0.5
        // gives 0.605. The result is opaque whatever alpha the reference had.
        const auto target = juce::jlimit (0.0f, 1.0f, 1.35f * juce::jmax (sRef, c.getSaturation()));
        return juce::Colour (c.getHue(), sRef + f * (target - sRef), reference.getBrightness(), 1.0f);
    }

    void paintBackdrop (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour accent,
                        const BackdropStyle& style, float intensity)
    {
        const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

        if (w <= 0.0f || h <= 0.0f)
            return;

        const auto H = juce::jlimit (0.0f, 1.0f, intensity);
        // Glow radii follow the longer side, so they keep their reach in wide and in tall areas.
        const auto I = juce::jmax (w, h);

        const juce::Colour bright (accent.getHue(), accent.getSaturation(),
                                   juce::jmin (accent.getBrightness() * 1.55f, 1.0f), accent.getAlpha());
        const auto glow = bright.interpolatedWith (accent.brighter (0.4f), 0.4f);
        // For an accent outside the warm range this is just glow, and the blends from glow to warm
        // below then change nothing.
        const auto warm = backdropTint (accent, glow);

        // Intensity scales only the accent layers. At 0 they are skipped, while the vignette and
        // grain are still painted at full style strength.
        if (H > 0.0f)
        {
            if (style.wash > 0.0f)
            {
                g.setColour (accent.withAlpha (H * style.wash));
                g.fillRect (area);
            }

            const juce::Point<float> centre (x + w * style.glowX, y + h * style.glowY);

            if (style.glow > 0.0f)
            {
                const auto a = H * style.glow;
                // The stop at 0.55 is capped at 0.02 to keep the wide tail faint. With a style
                // glow of 0.1 at full intensity the alphas run 0.1, 0.062, 0.03, 0.02 and then 0
                // from 0.7 outwards.
                g.setGradientFill (radialStops (centre, 0.85f * I, {
                    { 0.0,  glow.withAlpha (a) },
                    { 0.18, glow.interpolatedWith (warm, 0.3f).withAlpha (0.62f * a) },
                    { 0.36, glow.interpolatedWith (warm, 0.7f).withAlpha (0.3f * a) },
                    { 0.55, warm.withAlpha (H * juce::jmin (style.glow, 0.02f)) },
                    { 0.7,  warm.withAlpha (0.0f) },
                    { 1.0,  warm.withAlpha (0.0f) } }));
                g.fillRect (area);
            }

            if (style.coreGlow > 0.0f)
            {
                const auto a = H * style.coreGlow;
                g.setGradientFill (radialStops (centre, 0.22f * I, {
                    { 0.0,  glow.withAlpha (a) },
                    { 0.3,  glow.interpolatedWith (warm, 0.25f).withAlpha (0.6f * a) },
                    { 0.6,  glow.interpolatedWith (warm, 0.65f).withAlpha (0.22f * a) },
                    { 0.85, warm.withAlpha (0.06f * a) },
                    { 1.0,  warm.withAlpha (0.0f) } }));
                fillSquareWithin (g, centre, 0.44f * I, area);
            }

            if (style.shiftedGlow > 0.0f)
            {
                const auto a = H * style.shiftedGlow;
                const auto shifted = withHueShift (glow, style.hueShift);
                // The accent is shifted as well, so that backdropTint judges warmth by the hue
                // actually shown here and not by the original one.
                const auto tint = backdropTint (withHueShift (accent, style.hueShift), shifted);
                g.setGradientFill (radialStops ({ x + 0.24f * w, y + h - 0.12f * h }, 0.6f * I, {
                    { 0.0,  shifted.withAlpha (a) },
                    { 0.3,  shifted.interpolatedWith (tint, 0.4f).withAlpha (0.42f * a) },
                    { 0.55, tint.withAlpha (H * juce::jmin (style.shiftedGlow, 0.015f)) },
                    { 0.7,  tint.withAlpha (0.0f) },
                    { 1.0,  tint.withAlpha (0.0f) } }));
                g.fillRect (area);
            }

            if (style.floorGlow > 0.0f)
            {
                const auto a = H * style.floorGlow;
                // The band takes the lowest 38 percent: for a height of 100 it runs from 62 to
                // 100. Its gradient starts at zero alpha, so the upper edge leaves no visible
                // line.
                const juce::Rectangle<float> band (x, y + 0.62f * h, w, 0.38f * h);
                auto gradient = verticalGradient (band, warm.withAlpha (0.0f), glow.withAlpha (a));
                gradient.addColour (0.3, warm.withAlpha (0.09f * a));
                gradient.addColour (0.55, glow.interpolatedWith (warm, 0.55f).withAlpha (0.28f * a));
                gradient.addColour (0.8, glow.interpolatedWith (warm, 0.2f).withAlpha (0.62f * a));
                g.setGradientFill (gradient);
                g.fillRect (band);
            }
        }

        // The order matters: the vignette darkens the finished glows, and the grain lies over
        // everything.
        paintVignette (g, area, style.vignette);
        paintGrain (g, area, style.grain);
    }

    void paintVignette (juce::Graphics& g, juce::Rectangle<float> area, float strength)
    {
        const auto w = area.getWidth(), h = area.getHeight();

        if (w <= 0.0f || h <= 0.0f || strength <= 0.0f)
            return;

        // Strengths above 0.2 have no further effect.
        const auto s = juce::jmin (0.2f, juce::jlimit (0.0f, 1.0f, strength));
        // This is 0.4 of half the diagonal: an area of 300 by 400 has a diagonal of 500 and gets a
        // radius of 100. Of the square around each corner only the quarter inside the area is
        // filled.
        const auto radius = 0.4f * std::sqrt (w * w + h * h) / 2.0f;

        for (const auto corner : { area.getTopLeft(), area.getTopRight(), area.getBottomLeft(), area.getBottomRight() })
        {
            auto gradient = radialGradient (corner, radius, black.withAlpha (s), colours::transparent);
            gradient.addColour (0.4, black.withAlpha (0.42f * s));
            gradient.addColour (0.7, black.withAlpha (0.12f * s));
            g.setGradientFill (gradient);
            fillSquareWithin (g, corner, 2.0f * radius, area);
        }
    }

    void paintGrain (juce::Graphics& g, juce::Rectangle<float> area, float amount)
    {
        if (area.getWidth() <= 0.0f || area.getHeight() <= 0.0f || amount <= 0.0f)
            return;

        constexpr int tileSize = 128;
        constexpr juce::int64 grainSeed = 0x4b6f72766578LL;

        // The image is not cleared because the loops write each pixel. The software type keeps the
        // pixels in ordinary memory for direct access.
        juce::Image tile (juce::Image::ARGB, tileSize, tileSize, false, juce::SoftwareImageType());

        {
            // The fixed seed repeats the same noise on each call, so the grain does not flicker
            // between repaints. The inner scope ends the BitmapData's write access before the tile
            // is used as a fill.
            juce::Random random (grainSeed);
            const juce::Image::BitmapData pixels (tile, juce::Image::BitmapData::writeOnly);

            for (int row = 0; row < tileSize; ++row)
            {
                for (int column = 0; column < tileSize; ++column)
                {
                    const auto isWhite = random.nextBool();
                    const auto u1 = random.nextFloat();
                    const auto u2 = random.nextFloat();
                    // Averaging two random numbers gathers the alphas around 0.5, within 0.25 to
                    // 0.75.
                    const auto alpha = juce::Colour (0u).withAlpha (0.25f + 0.5f * (u1 + u2) / 2.0f).getAlpha();
                    // PixelARGB holds premultiplied colour, so white at a given alpha has that
                    // alpha in its colour channels and black has 0. Writing 255 would break the
                    // format.
                    const auto level = isWhite ? alpha : (juce::uint8) 0;

                    reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (column, row))->setARGB (alpha, level, level, level);
                }
            }
        }

        // The anchor is floored to whole pixels, also for negative positions, where a bare cast
        // would round towards zero.
        g.setTiledImageFill (tile, (int) std::floor (area.getX()), (int) std::floor (area.getY()),
                             juce::jmin (amount, 0.012f));
        g.fillRect (area);
    }

    float easeOut (float x)
    {
        x = juce::jlimit (0.0f, 1.0f, x);
        auto t = x;

        // Four Newton steps find the curve parameter t whose horizontal Bezier value equals x. The
        // slope polynomial has no real root, so the division cannot hit zero. For x = 0.5, t goes
        // from 0.5 to about 0.737, 0.697 and 0.696.
        for (int step = 0; step < 4; ++step)
        {
            const auto value = ((0.58f * t - 0.06f) * t + 0.48f) * t;
            const auto slope = (1.74f * t - 0.12f) * t + 0.48f;
            t -= (value - x) / slope;
        }

        t = juce::jlimit (0.0f, 1.0f, t);
        // Both control points have height 1, which reduces the vertical curve to 1 - (1 - t)^3.
        // The example above ends at about 0.972, while 0 and 1 map to themselves.
        const auto rest = 1.0f - t;
        return 1.0f - rest * rest * rest;
    }
}

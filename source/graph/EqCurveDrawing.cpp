/*
 * Paints the response graph, either from scratch or as kept layers with one changing band redrawn
 * between them. A paint starts in prepareFrame, which reads the bands into inputs, sums their
 * responses and picks the live band; the curve drawing relies on those results and must come after
 * it. A live band of -1 draws everything directly, while a band number composes the layers around
 * that band. Every route stacks the same way: labels, band curves in slot order, sum curve, marker
 * line, nodes, pointer readout. The path members are scratch space shared by successive curves, so
 * one curve has to be drawn before the next is built.
 */
#include "EqCurve.h"

#include "EqCurveCache.h"

#include "Rounding.h"
#include "engine/BandFilter.h"
#include "ThemePalette.h"
#include "ValueControl.h"

#include "framework/GlassFont.h"
#include "framework/Tolerance.h"

namespace pendra::ui
{
    namespace
    {
        // The kerning is a proportion of the font height: 0.04 at a height of 10.5 adds about 0.4
        // px after each character.
        juce::Font kernedFont (float height, bool bold, float kerning)
        {
            return orvex::glass::makeFont (height, bold).withExtraKerningFactor (kerning);
        }

        // An alpha byte scaled by the opacity, rounded, at most 255.
        juce::Colour withAlphaByte (juce::Colour colour, int alphaByte, float opacity)
        {
            // At half opacity an alpha byte of 217 becomes 108.5 and rounds to 109.
            return colour.withAlpha ((juce::uint8) juce::jmin (255, roundHalfAwayFromZero (alphaByte * (double) opacity)));
        }

        // The final false turns the ellipsis off, so a text too wide for its box does not end in
        // dots.
        void drawTextIn (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                         juce::Justification justification)
        {
            g.drawText (text, area, justification, false);
        }
    }

    //==============================================================================
    float EqCurve::decibelStep() const noexcept
    {
        return (displayRangeDb > 6.0f && displayRangeDb <= 12.0f) ? displayRangeDb / 2.0f : displayRangeDb / 3.0f;
    }

    juce::String EqCurve::decibelLabelText (float value, float step) const
    {
        // A step that is not a whole number of dB keeps its decimal (a 9 dB range labels 4.5, not 4).
        const bool wholeStep = orvex::approximatelyEqual (step, std::round (step));
        // The decimal depends on the range and step, not on the value, so all labels of one axis
        // match: with a 9 dB range the outer line reads +9.0 beside +4.5.
        const bool oneDecimal = displayRangeDb <= 6.0f || ! wholeStep;
        const auto text = oneDecimal ? juce::String (value, 1) : juce::String ((int) value);
        // Negative values bring their own minus sign, and zero stays unsigned.
        return value > 0.0f ? "+" + text : text;
    }

    float EqCurve::decibelLabelCentreY (float lineY, float fontHeight) const
    {
        // A label on the top or bottom edge (the outer lines of a 12 dB range) moves in just
        // far enough to be whole.
        const float inset = 0.5f * fontHeight + 1.0f;
        // The inner jmax keeps the upper limit from falling below the lower one when the graph is
        // lower than two insets, since jlimit needs ordered limits.
        return juce::jlimit (inset, juce::jmax (inset, (float) getHeight() - inset), lineY);
    }

    // The map is built for the caller's area, not for this component's bounds, so the lines land
    // correctly in a background drawn in other coordinates. The graph's own opacity plays no part
    // here.
    void EqCurve::drawGrid (juce::Graphics& g, juce::Rectangle<float> area) const
    {
        const auto map = coordinateMap (area);
        const float step = decibelStep();

        // Three steps each way reach the edge when the step is a third of the range. When it is
        // half, the third step lies outside and is skipped: 18 dB in a 12 dB range.
        for (int k = -3; k <= 3; ++k)
        {
            const float v = (float) k * step;

            // The small allowance keeps the outermost line when k times a third of the range
            // rounds to slightly more than the range.
            if (std::abs (v) > displayRangeDb + 0.01f)
                continue;

            // Labels in drawAxisLabels round their line position the same way; change both
            // together or text and line drift apart.
            const auto y = (float) roundHalfAwayFromZero (map.yForGain (v));
            g.setColour (ThemePalette::gridLine.withAlpha (k == 0 ? 0.26f : 0.1f));
            g.fillRect (area.getX(), y, area.getWidth(), 1.0f);
        }

        for (const auto& row : gridFrequencies)
        {
            const auto x = (float) roundHalfAwayFromZero (map.xForFrequency (row.frequency));
            g.setColour (ThemePalette::gridLine.withAlpha (row.major ? 0.2f : 0.11f));
            g.fillRect (x, area.getY(), 1.0f, area.getHeight());
        }
    }

    //==============================================================================
    void EqCurve::paint (juce::Graphics& g)
    {
        // Rendering the whole of the graph's cached image: the layers go straight into its
        // pixels, and anything else is drawn over a cleared image.
        auto* cache = dynamic_cast<EqCurveCache*> (getCachedComponentImage());
        // Taken before any early return: the cache reads a target still waiting after the paint as
        // a sign that this paint did not run, and then renders the graph a second time.
        auto* target = cache != nullptr ? cache->takeWholeRenderTarget() : nullptr;
        const bool drawable = getWidth() > 1 && getHeight() > 1 && opacity > 0.0f;
        const int live = drawable ? prepareFrame (g.getInternalContext().getPhysicalPixelScaleFactor()) : -1;
        // The layers are copied pixel for pixel, so they must have exactly the target's size. If
        // they differ, the layers are composited through the graphics context instead.
        const bool composeIntoTarget = live >= 0 && target != nullptr && target->getBounds() == layers.below.image.getBounds();

        // For a whole rendering the cache leaves the old pixels in place. This clear therefore has
        // to happen even when nothing will be drawn, or the previous frame would stay visible.
        if (target != nullptr && ! composeIntoTarget)
            target->clear (target->getBounds());

        if (! drawable)
            return;

        // No single band stands apart in this frame, so every part is drawn anew.
        if (live < 0)
        {
            paintDirectly (g);
            return;
        }

        if (composeIntoTarget)
            composeOverLayers (g, *target, live);
        else
            paintOverLayers (g, live);
    }

    // Draws the frame from the bottom up without layers. While bypassed, the band curves are left
    // out and the sum is drawn in its plain form; the nodes remain.
    void EqCurve::paintDirectly (juce::Graphics& g)
    {
        drawAxisLabels (g);

        if (inputs.anyActive)
        {
            // Without a frequency grid that fits the width, the response arrays do not match the
            // columns, so the curves are skipped while marker and nodes are still drawn.
            if (inputs.curves)
            {
                if (! inputs.bypassed)
                    drawBandCurves (g, 0, numBands);

                drawSumCurve (g);
            }

            drawMarkerLine (g);
            drawNodes (g, -1);
        }
        else
        {
            drawEmptyHint (g);
        }

        drawReadout (g, getLocalBounds().toFloat());
    }

    // The way used when the cache offers no matching target, for example when just part of its
    // image is drawn again: the layers pass through g and so respect its clip and transform.
    void EqCurve::paintOverLayers (juce::Graphics& g, int liveBand)
    {
        const LayerCompositor composite = [this, &g] (const DrawingLayer& layer)
        {
            compositeDrawnTiles (g, layer.image, getLocalBounds(), layer.drawnPixels);
        };

        composite (layers.below);
        drawBandCurves (g, liveBand, liveBand + 1);
        composite (layers.above);
        paintOverBandCurves (g, liveBand, composite);
    }

    void EqCurve::composeOverLayers (juce::Graphics& g, juce::Image& target, int liveBand)
    {
        // The first copy replaces every pixel of the target, which is why paint does not clear it.
        // It is already the right picture wherever the live band leaves no ink.
        copyImagePixels (target, layers.withoutLive, target.getBounds());

        // Inside the live band's ink the picture is rebuilt in drawing order: the layer below
        // replaces the pixels, the live band is drawn through g into the same image, and the layer
        // above is blended on top. For a band switched off the list is empty and nothing changes.
        const auto liveInk = bandInkPixels (liveBand, layers.frame.pixelScale, target.getBounds());
        copyImagePixels (target, layers.below.image, liveInk);
        drawBandCurves (g, liveBand, liveBand + 1);
        blendDrawnPixels (target, layers.above.image, liveInk);

        paintOverBandCurves (g, liveBand, [&target] (const DrawingLayer& layer)
                             { blendDrawnPixels (target, layer.image, layer.drawnPixels); });
    }

    // Draws what lies above the band curves. The sum is never kept in a layer because it changes
    // with the live band. The caller passes its own way of putting down the node layer, so both
    // layer routes share this order.
    void EqCurve::paintOverBandCurves (juce::Graphics& g, int liveBand, const LayerCompositor& composite)
    {
        drawSumCurve (g);
        drawMarkerLine (g);

        // The node layer leaves out the live band, which is drawn over it here. When the live band
        // is not the selected one, its node belongs somewhere beneath another, so all nodes are
        // drawn again in order.
        if (layers.hasNodes)
        {
            composite (layers.nodes);

            if (bandActive (*params, liveBand))
                drawNode (g, liveBand);
        }
        else
        {
            drawNodes (g, -1);
        }

        drawReadout (g, getLocalBounds().toFloat());
    }

    // Walks the image in runs of 8 pixels and finds the highest and lowest point the band draws
    // near each run. The result must cover all of the band's ink: a pixel left out would keep the
    // picture without the live band.
    juce::RectangleList<int> EqCurve::bandInkPixels (int band, float pixelScale, juce::Rectangle<int> imageBounds)
    {
        juce::RectangleList<int> ink;
        const auto& look = inputs.looks[(size_t) band];
        const auto& s = look.snapshot;

        if (! (s.active && s.on) || ! inputs.curves)
            return ink;

        const auto& map = inputs.map;
        const auto& curve = model.displayedResponses[(size_t) band].magnitudeDb;
        const auto* ghost = ghostResponse (band);
        // This is the same threshold as in drawBandCurves. If the two differed, a fill could be
        // drawn outside the rectangles found here.
        const bool filled = bandFillAlpha (look) > 0.006f;
        const float zeroY = map.yForGain (0.0f);
        const float top = map.area.getY() - 4.0f, bottom = map.area.getBottom() + 4.0f;

        // Half the widest stroke plus antialiasing, in the graph's pixels, around every point.
        constexpr float reach = 3.0f;
        constexpr int run = 8;

        for (int x = imageBounds.getX(); x < imageBounds.getRight(); x += run)
        {
            // Image pixels become graph columns, widened by the stroke's reach. At a scale of 2,
            // the run from 16 to 24 looks at columns 5 to 15, as a steep stroke from a
            // neighbouring column can reach into it.
            const int first = juce::jmax (0, (int) std::floor ((float) x / pixelScale - reach));
            const int last = juce::jmin (inputs.columns, (int) std::ceil ((float) (x + run) / pixelScale + reach));
            // A fill spans from the curve to the 0 dB line, so that line is part of the extent
            // from the start. Without a fill the limits start reversed, and the first point sets
            // both.
            float lo = filled ? zeroY : bottom, hi = filled ? zeroY : top;

            for (int c = first; c <= last; ++c)
            {
                for (const auto* db : { &curve, ghost != nullptr ? &ghost->magnitudeDb : nullptr })
                {
                    if (db == nullptr)
                        continue;

                    // Clamped as buildCurvePaths clamps, so the extent follows the drawn line and
                    // not the raw response.
                    const float y = juce::jlimit (top, bottom, map.yForGain ((*db)[(size_t) c]));
                    lo = juce::jmin (lo, y);
                    hi = juce::jmax (hi, y);
                }
            }

            // Rounded outwards to whole pixels: at a scale of 2, points between 40 and 60 give
            // rows 74 to 126.
            const int y0 = juce::jmax (imageBounds.getY(), (int) std::floor ((lo - reach) * pixelScale));
            const int y1 = juce::jmin (imageBounds.getBottom(), (int) std::ceil ((hi + reach) * pixelScale));

            // Runs lie side by side and cannot overlap, so they can be added unchecked. The
            // blending in composeOverLayers depends on that, since an overlap would be blended
            // twice.
            if (y1 > y0)
                ink.addWithoutMerging ({ x, y0, juce::jmin (run, imageBounds.getRight() - x), y1 - y0 });
        }

        return ink;
    }

    void EqCurve::drawAxisLabels (juce::Graphics& g)
    {
        const float s = scale();
        const auto width = (float) getWidth();
        const auto height = (float) getHeight();
        const auto map = coordinateMap();
        const float step = decibelStep();

        const auto decibelFont = orvex::glass::makeFont (10.5f * s, false);
        g.setFont (decibelFont);

        // Two steps each way: an 18 dB range labels 12, 6 and 0 but leaves its edge lines at 18
        // bare, while a 12 dB range labels its edges.
        for (int k = 2; k >= -2; --k)
        {
            const float v = (float) k * step;

            if (std::abs (v) > displayRangeDb + 0.01f)
                continue;

            const bool zero = k == 0;
            g.setColour (zero ? withAlphaByte (ThemePalette::textSecondary, 217, opacity)
                              : withAlphaByte (ThemePalette::textMuted, 178, opacity));
            const float centreY = decibelLabelCentreY ((float) roundHalfAwayFromZero (map.yForGain (v)), decibelFont.getHeight());
            // The box ends 16 scaled pixels before the right edge and is centred on the line, so
            // labels of different lengths line up on their right side.
            drawTextIn (g, decibelLabelText (v, step), { width - 50.0f * s, centreY - 11.0f * s, 34.0f * s, 22.0f * s },
                        juce::Justification::centredRight);
        }

        g.setColour (ThemePalette::textMuted.withAlpha (0.9f * opacity));
        g.setFont (kernedFont (10.5f * s, false, 0.04f));

        for (const auto& label : frequencyLabels)
        {
            const auto x = (float) roundHalfAwayFromZero (map.xForFrequency (label.frequency));
            drawTextIn (g, label.text, { x - 23.0f * s, height - 21.0f * s, 46.0f * s, 16.0f * s }, juce::Justification::centred);
        }

        g.setFont (kernedFont (9.0f * s, false, 0.06f));
        drawTextIn (g, "Hz", { 0.0f, height - 21.0f * s, juce::jmin (width, 28.0f * s), 16.0f * s }, juce::Justification::centred);
    }

    void EqCurve::drawEmptyHint (juce::Graphics& g)
    {
        g.setColour (ThemePalette::textMuted.withAlpha (0.9f * opacity));
        g.setFont (kernedFont (14.0f * scale(), false, 0.03f));
        drawTextIn (g, "Double-click to add a band", getLocalBounds().toFloat(), juce::Justification::centred);
    }

    // Marks the selected band's displayed frequency over the full height, and draws nothing
    // without an active selection.
    void EqCurve::drawMarkerLine (juce::Graphics& g)
    {
        if (selectedBand < 0 || ! bandActive (*params, selectedBand))
            return;

        const auto x = juce::jlimit (0.0f, (float) getWidth(), displayedBandPosition (selectedBand).x);
        g.setColour (juce::Colours::white.withAlpha (0.07f * opacity));
        // Half a pixel back centres the line on the rounded position: at x = 100 it covers 99.5 to
        // 100.5.
        g.fillRect ((float) roundHalfAwayFromZero (x) - 0.5f, 0.0f, 1.0f, (float) getHeight());
    }

    // Draws the active bands' nodes in slot order. An exceptBand of -1 leaves none out; the node
    // layer passes the live band, which is then drawn separately on top.
    void EqCurve::drawNodes (juce::Graphics& g, int exceptBand)
    {
        // The selected node lies on top.
        for (int b = 0; b < numBands; ++b)
            if (b != selectedBand && b != exceptBand && bandActive (*params, b))
                drawNode (g, b);

        if (selectedBand >= 0 && selectedBand != exceptBand && bandActive (*params, selectedBand))
            drawNode (g, selectedBand);
    }

    //==============================================================================
    void EqCurve::buildCurvePaths (const std::vector<float>& magnitudeDb, const GraphCoordinateMap& map, int columns,
                                   juce::Path& stroke, juce::Path* fill) const
    {
        // Turns one response into a stroke with a point per graph pixel and, if asked, a closed
        // fill down to the 0 dB line. The array must hold columns + 1 values, because both edges
        // get a point; a width of 600 reads 601.
        const auto& area = map.area;
        const float zeroY = map.yForGain (0.0f);
        stroke.clear();

        if (fill != nullptr)
        {
            fill->clear();
            fill->startNewSubPath (area.getX(), zeroY);
        }

        for (int i = 0; i <= columns; ++i)
        {
            const float x = area.getX() + (float) i;
            // Values far outside the range are held 4 px beyond the edge, so the line runs out of
            // view instead of lying along the border. The clip in drawSumCurve and the extent in
            // bandInkPixels count on this limit.
            const float y = juce::jlimit (area.getY() - 4.0f, area.getBottom() + 4.0f, map.yForGain (magnitudeDb[(size_t) i]));

            if (i == 0)
                stroke.startNewSubPath (x, y);
            else
                stroke.lineTo (x, y);

            if (fill != nullptr)
                fill->lineTo (x, y);
        }

        if (fill != nullptr)
        {
            // Returning to the 0 dB line under the last point makes the closing edge run along
            // that line, so boosts and cuts both fill towards it.
            fill->lineTo (area.getX() + (float) columns, zeroY);
            fill->closeSubPath();
        }
    }

    namespace
    {
        // The dynamic offset counts only while the band is dynamic: a gain of 6 dB with an offset
        // of -2.5 dB is drawn at 3.5 dB.
        float drawnGain (const BandSnapshot& s) noexcept
        {
            return s.gain + (s.dyn ? s.dynOffsetDb : 0.0f);
        }

        // With proportional Q the width depends on the gain given here, so the displayed curve and
        // its static ghost can differ in width as well as height. Shapes without a gain keep their
        // set Q.
        float drawnQ (const BandSnapshot& s, float gain, bool propQ) noexcept
        {
            return propQ && shapeTakesGain (s.type) ? proportionalQ (s.q, gain, 1.0f) : s.q;
        }

        juce::PathStrokeType bandStroke (float width)
        {
            return { width, juce::PathStrokeType::beveled, juce::PathStrokeType::butt };
        }
    }

    // Collects the frame's inputs in a fixed order: first the map and the band looks, then the
    // responses, and last the layers, which are drawn from those responses.
    int EqCurve::prepareFrame (float pixelScale)
    {
        const auto area = getLocalBounds().toFloat();
        auto& in = inputs;
        in.map = coordinateMap (area);
        in.columns = (int) std::ceil (area.getWidth());
        // The grid needs one frequency per column plus one for the right edge. This check guards
        // the indexing in the summing and path building that follow.
        in.curves = model.frequencies.size() == (size_t) in.columns + 1;
        in.bypassed = params->globalSwitch (RawParameterTable::bypass);
        in.propQ = params->globalSwitch (RawParameterTable::propQ);
        in.anyActive = false;

        for (int k = 0; k < numBands; ++k)
        {
            in.looks[(size_t) k] = { readBandState (k), params->displayOrdinal (k), k == selectedBand };
            in.anyActive = in.anyActive || in.looks[(size_t) k].snapshot.active;
        }

        if (in.curves)
            sumBandResponses();

        // Layers only for what a frame with one changing band looks like.
        if (! (in.curves && in.anyActive) || in.bypassed)
        {
            // Dropping the live band forces the layers to be rendered anew later, as they are not
            // kept up to date during this frame. The looks are still stored, so the next paint
            // compares against what was really shown.
            layers.liveBand = -1;
            layers.looks = in.looks;
            return -1;
        }

        // The hovered band is left out of the frame because it affects the nodes alone;
        // prepareLiveBandLayers tracks it separately.
        return prepareLiveBandLayers ({ area, pixelScale, displayRangeDb, opacity, sampleRate, in.propQ, selectedBand });
    }

    // Adds the bands in decibels, which corresponds to filters in series: 3 dB and -1 dB at one
    // frequency give 2 dB. Bands that are inactive or switched off add nothing, and their stored
    // responses are not refreshed.
    void EqCurve::sumBandResponses()
    {
        std::fill (model.sumDb.begin(), model.sumDb.end(), 0.0f);
        // The phases belong to the frequency grid and sample rate and are shared by all bands, so
        // they must be current before the first response is updated.
        model.phases.update (model.frequencies, sampleRate);

        for (int k = 0; k < numBands; ++k)
        {
            const auto& s = inputs.looks[(size_t) k].snapshot;

            if (! (s.active && s.on))
                continue;

            const float gain = drawnGain (s);
            auto& response = model.displayedResponses[(size_t) k];
            response.update (model.phases, s.type, s.freq, gain, drawnQ (s, gain, inputs.propQ), s.slope);

            for (size_t i = 0; i <= (size_t) inputs.columns; ++i)
                model.sumDb[i] += response.magnitudeDb[i];
        }
    }

    // Draws the half-open range from firstBand to endBand. The layers split the slots at the live
    // band into those before, the band itself and those after, which together keep the order of a
    // direct paint.
    void EqCurve::drawBandCurves (juce::Graphics& g, int firstBand, int endBand)
    {
        const auto& map = inputs.map;
        const int columns = inputs.columns;

        for (int band = firstBand; band < endBand; ++band)
        {
            const auto& look = inputs.looks[(size_t) band];
            const auto& s = look.snapshot;

            if (! (s.active && s.on))
                continue;

            buildCurvePaths (model.displayedResponses[(size_t) band].magnitudeDb, map, columns, bandStrokePath, &bandFillPath);

            const auto colour = bandColourForOrdinal (look.ordinal);
            const float fillAlpha = bandFillAlpha (look);

            // A fill this faint is skipped. For an unselected gain band at full opacity that means
            // a gain of up to about 0.25 dB, as 0.25 times 0.024 is 0.006.
            if (fillAlpha > 0.006f)
            {
                g.setColour (colour.withAlpha (fillAlpha));
                g.fillPath (bandFillPath);
            }

            g.setColour (colour.withAlpha ((look.selected ? 0.85f : 0.55f) * opacity));
            g.strokePath (bandStrokePath, bandStroke (look.selected ? 1.7f : 1.35f));

            if (const auto* ghost = ghostResponse (band))
            {
                buildCurvePaths (ghost->magnitudeDb, map, columns, ghostPath, nullptr);
                g.setColour (colour.withAlpha (0.3f * opacity));
                g.strokePath (ghostPath, bandStroke (1.0f));
            }
        }
    }

    float EqCurve::bandFillAlpha (const BandLook& look) const noexcept
    {
        const auto& s = look.snapshot;
        // The fill grows stronger with the drawn gain, boost or cut, up to 10 dB: 6 dB gives
        // 0.144, and 10 dB or more gives 0.24. Shapes without a gain use a fixed strength.
        const float alpha = shapeTakesGain (s.type) ? juce::jlimit (0.0f, 10.0f, std::abs (drawnGain (s))) * 0.024f : 0.11f;
        return alpha * (look.selected ? 1.3f : 1.0f) * opacity;
    }

    const BandResponseCache* EqCurve::ghostResponse (int band)
    {
        // A dynamic band's static curve, while its dynamic gain acts.
        const auto& s = inputs.looks[(size_t) band].snapshot;

        if (! (s.dyn && std::abs (s.dynOffsetDb) > 0.15f))
            return nullptr;

        // The phases are the frame's, brought up to date by sumBandResponses.
        auto& ghost = model.staticResponses[(size_t) band];
        // Uses the set gain without the dynamic offset and is kept apart from the displayed
        // response, so the curve being drawn is not overwritten.
        ghost.update (model.phases, s.type, s.freq, s.gain, drawnQ (s, s.gain, inputs.propQ), s.slope);
        return &ghost;
    }

    // Compares this frame with the last one and decides which band, if any, is live. The layers
    // stay valid because a change in any other band either makes that band live, which renders
    // them again, or comes with further changes, which drops them.
    int EqCurve::prepareLiveBandLayers (const CurveFrame& frame)
    {
        auto& l = layers;
        int changedBand = -1, changes = 0;

        for (int k = 0; k < numBands; ++k)
        {
            if (inputs.looks[(size_t) k] != l.looks[(size_t) k])
            {
                changedBand = k;
                ++changes;
            }
        }

        const bool sameFrame = l.frame == frame;
        // Stored before the early return, so that a frame drawn directly also becomes the basis
        // for the next comparison.
        l.frame = frame;
        l.looks = inputs.looks;

        // Several bands at once (a preset, the intro's fade, a new size or selection): draw
        // them directly, and leave the layers for when one band changes on its own.
        if (! sameFrame || changes > 1)
        {
            l.liveBand = -1;
            return -1;
        }

        // A lone changed band becomes live. With no change the present live band stays, and
        // without one the selected band is prepared, or slot 0 if nothing is selected. If band 2
        // is live and band 5 alone changes, 5 takes over.
        const int live = changes == 1 ? changedBand : l.liveBand >= 0 ? l.liveBand : juce::jmax (0, selectedBand);

        if (live != l.liveBand)
        {
            renderLayer (l.below, frame, [this, live] (juce::Graphics& g) { drawAxisLabels (g); drawBandCurves (g, 0, live); });
            renderLayer (l.above, frame, [this, live] (juce::Graphics& g) { drawBandCurves (g, live + 1, numBands); });
            // This image already joins what lies below and above the live band, so
            // composeOverLayers can start with one plain copy. It is copied whole, so no list of
            // drawn tiles is made for it.
            renderLayerImage (l.withoutLive, frame, [this, live] (juce::Graphics& g)
                         {
                             drawAxisLabels (g);
                             drawBandCurves (g, 0, live);
                             drawBandCurves (g, live + 1, numBands);
                         });

            l.liveBand = live;
            // No hover state has the value -2 (no hover is -1), so the node layer is rendered
            // again for the new live band.
            l.nodesHoveredBand = -2;
        }

        // The other nodes lie under the live one only when it is the selected node, drawn last.
        // They follow the hover on their own, without the curves being drawn again.
        l.hasNodes = live == selectedBand;

        if (l.hasNodes && l.nodesHoveredBand != hoveredBand)
        {
            renderLayer (l.nodes, frame, [this, live] (juce::Graphics& g) { drawNodes (g, live); });
            l.nodesHoveredBand = hoveredBand;
        }

        return live;
    }

    void EqCurve::renderLayer (DrawingLayer& layer, const CurveFrame& frame, const std::function<void (juce::Graphics&)>& draw)
    {
        renderLayerImage (layer.image, frame, draw);
        // The list must come from the image just drawn; an older one would leave new drawing out
        // of the composite.
        layer.drawnPixels = findDrawnTiles (layer.image);
    }

    void EqCurve::renderLayerImage (juce::Image& image, const CurveFrame& frame, const std::function<void (juce::Graphics&)>& draw)
    {
        // The size is worked out by the same scaling of whole bounds as in EqCurveCache::paint,
        // which lets the two images match in size.
        const auto imageBounds = frame.area.getSmallestIntegerContainer() * frame.pixelScale;
        const int w = juce::jmax (1, imageBounds.getWidth()), h = juce::jmax (1, imageBounds.getHeight());

        // An image of the right size is cleared and reused. A new one is explicitly a software
        // image, because the tile search and the pixel copies work directly on its memory.
        if (image.getWidth() != w || image.getHeight() != h)
            image = juce::Image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
        else
            image.clear (image.getBounds());

        juce::Graphics g (image);
        // With this scale in place, the drawing methods work in the graph's coordinates, as they
        // do when painting directly.
        g.addTransform (juce::AffineTransform::scale (frame.pixelScale));
        draw (g);
    }

    void EqCurve::drawSumCurve (juce::Graphics& g)
    {
        const auto& map = inputs.map;
        buildCurvePaths (model.sumDb, map, inputs.columns, sumStrokePath, &sumFillPath);

        auto roundedStroke = [] (float width)
        {
            return juce::PathStrokeType (width, juce::PathStrokeType::beveled, juce::PathStrokeType::rounded);
        };

        // While bypassed, the sum is a single muted line without fill or glow.
        if (inputs.bypassed)
        {
            g.setColour (ThemePalette::textSecondary.withAlpha (0.5f * opacity));
            g.strokePath (sumStrokePath, roundedStroke (1.8f));
            return;
        }

        const auto& area = map.area;
        const float zeroY = map.yForGain (0.0f);
        const auto accent = ThemePalette::accent;

        {
            // The gradient ends transparent at the 0 dB line, so only the part above it (the
            // curves reach 4 px past the edges) is filled at all.
            juce::Graphics::ScopedSaveState saved (g);
            g.reduceClipRegion (juce::Rectangle<float>::leftTopRightBottom (area.getX() - 1.0f, area.getY() - 6.0f,
                                                                             area.getRight() + 1.0f, zeroY + 2.0f)
                                    .getSmallestIntegerContainer());
            g.setGradientFill (juce::ColourGradient (accent.withAlpha (0.18f * opacity), 0.0f, area.getY(),
                                                     accent.withAlpha (0.0f), 0.0f, zeroY, false));
            g.fillPath (sumFillPath);
        }

        // The glow is built from wide to narrow: two faint strokes of 9 and 5 px lie under the
        // solid 1.8 px line, so the colour thickens towards the middle.
        g.setColour (accent.withAlpha (0.06f * opacity));
        g.strokePath (sumStrokePath, roundedStroke (9.0f));
        g.setColour (accent.withAlpha (0.18f * opacity));
        g.strokePath (sumStrokePath, roundedStroke (5.0f));
        g.setColour (accent.withMultipliedAlpha (opacity));
        g.strokePath (sumStrokePath, roundedStroke (1.8f));
    }

    //==============================================================================
    juce::String EqCurve::channelTagText (int placement)
    {
        switch (placement)
        {
            case placeLeft:  return "L";
            case placeRight: return "R";
            case placeMid:   return "M";
            case placeSide:  return "S";
            default:         return {};
        }
    }

    // Returns an empty rectangle when the band has no tag, which labelBounds uses to tell whether
    // it must make room for one.
    juce::Rectangle<float> EqCurve::tagBounds (int band) const
    {
        const auto s = readBandState (band);

        if (! s.dyn && s.channel == placeStereo)
            return {};

        const float k = scale();
        const float r = (band == selectedBand ? 7.5f : 5.5f) * k;
        const auto c = nodeCentre (band);
        const float w = 24.0f * k, h = 9.0f * k;
        const float x = juce::jmax (2.0f, juce::jmin (c.x - 12.0f * k, (float) getWidth() - w - 2.0f));
        float y = c.y + r + 3.5f * k;

        // A tag that would run past the bottom moves above the node. At scale 1 and a height of
        // 400, a selected node at y = 385 would put it at 396 to 405, so it goes to 365 to 374.
        if (y + h > (float) getHeight() - k)
            y = c.y - r - 12.5f * k;

        return { x, y, w, h };
    }

    juce::Rectangle<float> EqCurve::labelBounds (int band) const
    {
        const float k = scale();
        const auto c = nodeCentre (band);
        const auto tag = tagBounds (band);
        const bool tagExists = tag.getWidth() > 0.0f && tag.getHeight() > 0.0f;
        const bool tagAbove = tagExists && c.y > tag.getCentreY();
        const float x = juce::jmax (2.0f, juce::jmin (c.x - 48.0f * k, (float) getWidth() - 96.0f * k - 2.0f));
        // The label normally sits above the node, and higher still if the tag is there too. For a
        // node at y = 385 with its tag at 365 to 374, it covers 350.5 to 362.5.
        float y = c.y - ((tagAbove ? 27.0f : 16.0f) + 7.5f) * k;

        // Too close to the top, the label goes below the node instead, and further down when a tag
        // lies in between. At scale 1 a node at y = 20 without a tag gets its label at 31.5.
        if (y < 3.0f * k)
            y = c.y + ((tagExists ? 15.0f : 4.0f) + 7.5f) * k;

        return { x, y, 96.0f * k, 12.0f * k };
    }

    // Draws from the back to the front: glow, body, number, then tag and label. It reads the band
    // itself rather than the frame's inputs.
    void EqCurve::drawNode (juce::Graphics& g, int band)
    {
        const auto s = readBandState (band);
        const float k = scale();
        const auto c = nodeCentre (band);
        const int ordinal = params->displayOrdinal (band);
        const auto colour = bandColourForOrdinal (ordinal);
        const auto number = juce::String (ordinal + 1);
        const bool selected = band == selectedBand;
        const bool hovered = band == hoveredBand;
        const float f = s.on ? 1.0f : 0.42f;
        const float r = (selected ? 7.5f : 5.5f) * k;

        // A band that is switched off glows only while selected or hovered, so its node can still
        // be found.
        if (s.on || selected || hovered)
        {
            const float glowRadius = (selected ? 16.0f : hovered ? 12.5f : 10.5f) * k;
            const float strength = selected ? 0.34f : hovered ? 0.24f : 0.16f;
            g.setGradientFill (juce::ColourGradient (colour.withAlpha (strength * opacity), c.x, c.y,
                                                     colour.withAlpha (0.0f), c.x + glowRadius, c.y, true));
            g.fillEllipse (c.x - glowRadius, c.y - glowRadius, 2.0f * glowRadius, 2.0f * glowRadius);
        }

        const juce::Rectangle<float> body (c.x - r, c.y - r, 2.0f * r, 2.0f * r);

        // Switched on, the node is a filled disc with a rim, white when selected; switched off,
        // just a dimmed ring remains.
        if (s.on)
        {
            g.setColour (colour.withMultipliedAlpha (opacity));
            g.fillEllipse (body);

            if (selected)
            {
                g.setColour (juce::Colours::white.withAlpha (0.92f * opacity));
                g.drawEllipse (body, 1.5f * k);
            }
            else
            {
                g.setColour (colour.darker (0.4f).withAlpha (0.6f * opacity));
                g.drawEllipse (body, 1.25f * k);
            }
        }
        else
        {
            g.setColour (colour.withMultipliedBrightness (0.5f).withAlpha (0.55f * opacity));
            g.drawEllipse (body, 1.25f * k);
        }

        g.setFont (orvex::glass::makeFont (8.0f * k, true));
        g.setColour (s.on ? ThemePalette::textOnAccent.withAlpha (opacity) : colour.withAlpha (0.42f * opacity));
        drawTextIn (g, number, body, juce::Justification::centred);

        auto tag = channelTagText (s.channel);

        // The letter for dynamics follows the channel letter, so a dynamic gain band on the left
        // reads LD. It is lower case for shapes that take no gain.
        if (s.dyn)
            tag << (shapeTakesGain (s.type) ? "D" : "d");

        if (tag.isNotEmpty())
        {
            g.setFont (orvex::glass::makeFont (7.5f * k, true));
            g.setColour (colour.withAlpha ((shapeTakesGain (s.type) ? 0.85f : 0.45f) * f * opacity));
            drawTextIn (g, tag, tagBounds (band), juce::Justification::centred);
        }

        if (selected)
        {
            g.setFont (kernedFont (9.5f * k, true, 0.06f));
            g.setColour (ThemePalette::nodeGlow.withAlpha (0.95f * opacity));
            drawTextIn (g, "BAND " + number, labelBounds (band), juce::Justification::centred);
        }
    }

    //==============================================================================
    EqCurve::ReadoutTexts EqCurve::readoutTexts() const
    {
        const auto map = coordinateMap();
        const double fp = juce::jlimit (GraphCoordinateMap::lowestFrequency, GraphCoordinateMap::highestFrequency,
                                        map.frequencyForX (pointerPos.x));
        ReadoutTexts texts;
        // The panel's formatter: a band set to 1 kHz reads "1.00 kHz" here as there.
        texts.main = formatFrequency (fp);

        // Counts semitones on the MIDI scale, where 440 Hz is 69. At 445 Hz the result is about
        // 69.2, which gives note 69 with +20 cents; 69 / 12 - 1 makes the octave 4.
        const double semitones = 12.0 * std::log2 (fp / 440.0) + 69.0;
        const int midiNote = roundHalfAwayFromZero (semitones);
        const int cents = roundHalfAwayFromZero ((semitones - midiNote) * 100.0);

        // Outside the MIDI range the note stays empty, and drawReadout then leaves out its space.
        if (midiNote >= 0 && midiNote <= 127)
        {
            texts.note << noteNames[(size_t) (midiNote % 12)] << (midiNote / 12 - 1);

            if (cents > 0)
                texts.note << " +" << cents;
            else if (cents < 0)
                texts.note << " " << cents;
        }

        // Over an active band the main text switches to that band's values, while the note still
        // belongs to the pointer's frequency.
        if (hoveredBand >= 0 && bandActive (*params, hoveredBand))
        {
            const auto s = readBandState (hoveredBand);
            texts.main = formatFrequency (displayFrequency (hoveredBand));

            if (shapeTakesGain (s.type))
            {
                const auto total = zeroIfShownAsZero (s.gain + s.dynOffsetDb);
                texts.main << "   " << (total >= 0.0 ? "+" : "") << formatOneDecimal (total) << " dB";
            }

            texts.main << "   Q " << juce::String (s.q, 2);
        }
        else
        {
            texts.main << "   " << formatOneDecimal (map.gainForY (pointerPos.y)) << " dB";
        }

        return texts;
    }

    void EqCurve::hideReadout()
    {
        pointerInside = false;

        if (readoutDrawn)
            repaint();
    }

    void EqCurve::drawReadout (juce::Graphics& g, juce::Rectangle<float> area)
    {
        // Recorded before the early return, because hideReadout uses it to decide whether a
        // repaint is needed. The opacity condition keeps the readout away while the graph is
        // faded.
        readoutDrawn = pointerInside && opacity >= 0.99f;

        if (! readoutDrawn)
            return;

        const auto texts = readoutTexts();
        const auto& mainText = texts.main;
        const auto& noteText = texts.note;

        const auto mainFont = orvex::glass::makeFont (10.0f, true);
        const auto noteFont = orvex::glass::makeFont (9.0f, false);
        const float tw = mainFont.getStringWidthFloat (mainText);
        // The note's width includes the 8 px gap before it. With a main text of 100 px and a note
        // of 30, the box is 38 + 100 + 16 = 154 px wide.
        const float nw = noteText.isNotEmpty() ? noteFont.getStringWidthFloat (noteText) + 8.0f : 0.0f;
        const float boxWidth = nw + tw + 16.0f;

        float x = pointerPos.x + 14.0f;

        // With no room on the right, the box flips to the pointer's left. In a graph 600 px wide,
        // a 154 px box at pointer x = 500 would end at 668, so it starts at 332.
        if (x + boxWidth > area.getRight() - 4.0f)
            x = pointerPos.x - boxWidth - 14.0f;

        // If the box is wider than the graph, the upper limit gives way to the lower one and the
        // box starts 4 px from the left edge.
        x = juce::jlimit (area.getX() + 4.0f, juce::jmax (area.getX() + 4.0f, area.getRight() - boxWidth - 4.0f), x);
        const float y = juce::jlimit (area.getY() + 4.0f, juce::jmax (area.getY() + 4.0f, area.getBottom() - 22.0f),
                                      pointerPos.y - 30.0f);

        const juce::Rectangle<float> box (x, y, boxWidth, 18.0f);
        g.setColour (ThemePalette::surface.withAlpha ((juce::uint8) 219));
        g.fillRoundedRectangle (box, 4.0f);
        g.setColour (ThemePalette::outline.withAlpha ((juce::uint8) 204));
        g.drawRoundedRectangle (box, 4.0f, 1.0f);

        g.setColour (ThemePalette::textPrimary);
        g.setFont (mainFont);
        drawTextIn (g, mainText, { x + 8.0f, y, tw, 18.0f }, juce::Justification::centredLeft);

        if (noteText.isNotEmpty())
        {
            g.setColour (ThemePalette::textMuted);
            g.setFont (noteFont);
            drawTextIn (g, noteText, { x + 8.0f + tw + 8.0f, y, nw - 8.0f, 18.0f }, juce::Justification::centredLeft);
        }
    }
}

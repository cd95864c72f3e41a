/*
 * Paints the window behind the children and runs the intro that fades and slides them in.
 * graphBackdrop owns the cached picture of the graph area; paint draws it during the intro, and
 * once the intro is done the analyser also fetches it through a callback. The intro moves from
 * Pending through Running to Done, driven by onVBlank, with finishRevealIfOverdue as the way out
 * when frames do not carry it to the end. After either of them changes the state,
 * applyRevealProgress must run to carry it over to the children.
 */
#include "PluginEditor.h"

#include "framework/GlassPainters.h"
#include "framework/Tolerance.h"
#include "graph/ThemePalette.h"

namespace
{
    namespace palette = pendra::ui::ThemePalette;

    constexpr float firstFrameMs = 16.666666f;
    // A longer gap between frames counts as this much, so a 200 ms stall advances the intro by 50
    // ms instead of jumping through it.
    constexpr double longestFrameMs = 50.0;

    // The cast selects the overload that takes a byte from 0 to 255, not the one that takes a
    // fraction from 0 to 1.
    juce::Colour withAlphaByte (juce::Colour c, int alpha)   { return c.withAlpha ((juce::uint8) alpha); }

    // Colour stops as (position, alpha byte) pairs on a gradient whose ends are already set.
    void addStops (juce::ColourGradient& gradient, juce::Colour colour,
                   std::initializer_list<std::pair<double, int>> stops)
    {
        for (auto [position, alpha] : stops)
            gradient.addColour (position, withAlphaByte (colour, alpha));
    }
}

//==============================================================================
void PendraAudioProcessorEditor::paint (juce::Graphics& g)
{
    // Called for its effect on the cache; the code below reads backgroundCache, cacheArea and
    // cachePixelScale.
    graphBackdrop (juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor()));

    float opacity = 0.0f;

    if (backgroundCache.isValid() && revealState == RevealState::Done)
    {
        opacity = 1.0f;
    }
    else if (backgroundCache.isValid() && revealState == RevealState::Running)
    {
        const float total = revealDuration();
        // With a duration of 520 ms the backdrop stays hidden for the first 156 ms and fades in
        // over the remaining 364. At 338 ms the easing receives 182 / 364 = 0.5.
        opacity = juce::jmax (0.0f, orvex::glass::easeOut ((revealElapsedMs - 0.3f * total) / juce::jmax (0.7f * total, 1.0f)));
    }

    // Once fully shown, the analyser draws the cache as its backdrop: the plain fill goes
    // only around it.
    {
        // The exclusion has to end with this scope, or the backdrop drawn below would be clipped
        // away as well.
        const juce::Graphics::ScopedSaveState state (g);

        if (opacity >= 1.0f)
            g.excludeClipRegion (cacheArea);

        if (! g.isClipEmpty())
            g.fillAll (palette::windowBackground);
    }

    if (opacity > 0.0f && g.getClipBounds().intersects (cacheArea))
    {
        g.setOpacity (opacity);
        // The cache is in device pixels, so it is scaled back down to the component's units before
        // it is moved to the graph area.
        g.drawImageTransformed (backgroundCache,
                                juce::AffineTransform::scale (1.0f / cachePixelScale)
                                    .translated ((float) cacheArea.getX(), (float) cacheArea.getY()));
        g.setOpacity (1.0f);
    }
}

void PendraAudioProcessorEditor::paintOverChildren (juce::Graphics&)
{
    // The window waits for the window system to finish this paint's blits before its next one.
    flushAfterPaint.request();
}

juce::Image PendraAudioProcessorEditor::graphBackdrop (float pixelScale)
{
    const auto area = computeLayout().graph;

    // The display range counts because the grid is painted into the picture; a new range would
    // otherwise leave old grid lines behind the curves.
    const bool cacheValid = backgroundCache.isValid() && cacheArea == area
                         && orvex::approximatelyEqual (pixelScale, cachePixelScale)
                         && orvex::approximatelyEqual (graph.getDisplayRange(), cacheRange);

    if (! cacheValid)
        updateBackgroundCache (area, pixelScale);

    return backgroundCache;
}

void PendraAudioProcessorEditor::updateBackgroundCache (juce::Rectangle<int> area, float pixelScale)
{
    // An empty area drops the picture, and isValid then keeps paint from drawing it.
    if (area.getWidth() < 1 || area.getHeight() < 1)
    {
        backgroundCache = {};
        cacheArea = {};
        return;
    }

    cacheArea = area;
    cachePixelScale = pixelScale;
    cacheRange = graph.getDisplayRange();

    // Rounded up so that a partly covered last pixel is still filled: 1201 units at a scale of
    // 1.25 need 1501.25 pixels and get 1502.
    const int w = juce::jmax (1, (int) std::ceil (pixelScale * (float) area.getWidth()));
    const int h = juce::jmax (1, (int) std::ceil (pixelScale * (float) area.getHeight()));
    // The first layer is an opaque fill, so the cache carries no alpha: drawing it is a plain
    // copy rather than a blend, which matters as the analyser repaints the area every frame.
    backgroundCache = juce::Image (juce::Image::RGB, w, h, true, juce::NativeImageType());

    juce::Graphics cacheGraphics (backgroundCache);
    cacheGraphics.addTransform (juce::AffineTransform::scale (pixelScale));
    renderBackground (cacheGraphics, (float) area.getWidth(), (float) area.getHeight());
}

// Draws in unscaled units, since the caller has already set the pixel scale on the context. The
// order matters: the opaque fill first, the grid over the glows, and the vignette and grain last
// so that they also cover the grid.
void PendraAudioProcessorEditor::renderBackground (juce::Graphics& g, float width, float height)
{
    const juce::Rectangle<float> bounds (0.0f, 0.0f, width, height);
    const auto accent = palette::accent;

    g.setColour (palette::graphBackground);
    g.fillRect (bounds);

    orvex::glass::BackdropStyle style;
    style.wash = 0.025f;
    style.glow = 0.0f;
    style.shiftedGlow = 0.045f;
    style.hueShift = -0.06f;
    style.floorGlow = 0.085f;
    style.vignette = 0.0f;
    style.grain = 0.0f;
    style.glowX = 0.55f;
    style.glowY = 0.45f;
    style.coreGlow = 0.11f;
    orvex::glass::paintBackdrop (g, bounds, accent, style, 1.0f);

    // A warm glow behind the curves.
    const auto lifted = juce::Colour::fromHSV (accent.getHue(), accent.getSaturation(),
                                               juce::jmin (1.0f, accent.getBrightness() * 1.55f), accent.getFloatAlpha());
    const auto glowColour = lifted.interpolatedWith (accent.brighter (0.4f), 0.4f);
    const float cx = 0.55f * width, cy = 0.45f * height, radius = 0.44f * juce::jmax (width, height);

    // A radial gradient that runs from the centre to a point one radius to the right. Its alpha
    // reaches 0 at 0.8 of the radius, before the gradient's own end.
    juce::ColourGradient glow (withAlphaByte (glowColour, 38), cx, cy, withAlphaByte (glowColour, 0), cx + radius, cy, true);
    addStops (glow, glowColour, { { 0.18, 24 }, { 0.4, 12 }, { 0.64, 4 }, { 0.8, 0 } });
    g.setGradientFill (glow);
    g.fillRect (bounds);

    graph.drawGrid (g, bounds);

    juce::ColourGradient hairline (withAlphaByte (accent, 0), 0.0f, 0.0f, withAlphaByte (accent, 0), width, 0.0f, false);
    addStops (hairline, accent, { { 0.1, 28 }, { 0.3, 56 }, { 0.5, 69 }, { 0.7, 56 }, { 0.9, 28 } });
    g.setGradientFill (hairline);
    g.fillRect (0.0f, 0.0f, width, 1.0f);

    orvex::glass::paintVignette (g, bounds, 0.15f);
    orvex::glass::paintGrain (g, bounds, 0.008f);
}

//==============================================================================
float PendraAudioProcessorEditor::revealDuration() const
{
    // The stages alone need 2 * 40 + 280 = 360 ms, so the 520 decides; the backdrop's slower fade
    // in paint uses the rest.
    return juce::jmax (520.0f, (float) (revealStages - 1) * revealStaggerMs + revealStageMs);
}

float PendraAudioProcessorEditor::stageProgress (int stage) const
{
    // Stage 0 starts at 0 ms, stage 1 at 40 and stage 2 at 80. Stage 2 therefore ends at 360 ms.
    const float start = (float) juce::jmin (stage, revealStages - 1) * revealStaggerMs;
    return orvex::glass::easeOut ((revealElapsedMs - start) / juce::jmax (revealStageMs, 1.0f));
}

// Carries revealState and revealElapsedMs over to the children. The toolbar follows stage 0, the
// analyser and the graph share stage 1 so that traces and curves stay aligned, and the band panel
// follows stage 2.
void PendraAudioProcessorEditor::applyRevealProgress()
{
    std::array<float, revealStages> offsets {}, opacities {};

    for (int stage = 0; stage < revealStages; ++stage)
    {
        switch (revealState)
        {
            case RevealState::Done:    offsets[(size_t) stage] = 0.0f;        opacities[(size_t) stage] = 1.0f; break;
            case RevealState::Pending: offsets[(size_t) stage] = revealSlide; opacities[(size_t) stage] = 0.0f; break;
            case RevealState::Running:
            {
                const float progress = stageProgress (stage);
                offsets[(size_t) stage] = (1.0f - progress) * revealSlide;
                opacities[(size_t) stage] = progress;
                break;
            }
        }
    }

    const auto slide = [] (juce::Component& c, float offset)
    {
        c.setTransform (offset == 0.0f ? juce::AffineTransform() : juce::AffineTransform::translation (0.0f, offset));
    };

    slide (toolbar, offsets[0]);
    slide (analyser, offsets[1]);
    slide (graph, offsets[1]);
    slide (bandPanel, offsets[2]);

    // Buffered while it moves, so the per-frame transform and alpha do not re-run its paint.
    // The band panel stays buffered for good (see the constructor).
    toolbar.setBufferedToImage (revealState != RevealState::Done);

    const auto fade = [] (juce::Component& c, float opacity)
    {
        const int alpha = juce::jlimit (0, 255, juce::roundToInt (opacity * 255.0f));

        // Compared as bytes, so a change too small to alter the 8-bit alpha does not touch the
        // component.
        if (juce::roundToInt (c.getAlpha() * 255.0f) != alpha)
            c.setAlpha ((float) alpha / 255.0f);
    };

    fade (toolbar, opacities[0]);
    fade (bandPanel, opacities[2]);

    const float areaOpacity = juce::jlimit (0.0f, 1.0f, opacities[1]);
    analyser.setOpacity (areaOpacity);

    // While the backdrop fades in, it is drawn here and the traces over it.
    if (revealState == RevealState::Done)
        analyser.setBackdropSource ([this] (float pixelScale) { return graphBackdrop (pixelScale); });
    else
        analyser.setBackdropSource (nullptr);
    graph.setOpacity (areaOpacity);

    repaint (computeLayout().graph.getIntersection (getLocalBounds()));
}

void PendraAudioProcessorEditor::onVBlank (double timestampSeconds)
{
    if (revealState == RevealState::Done)
        return;

    // Time spent hidden is not counted. Clearing the last timestamp makes the next visible frame
    // advance by the nominal first step, while the progress made so far is kept.
    if (! isShowing())
    {
        lastFrameSeconds = -1.0;
        return;
    }

    const float dt = lastFrameSeconds < 0.0
                   ? firstFrameMs
                   : (float) juce::jlimit (0.0, longestFrameMs, (timestampSeconds - lastFrameSeconds) * 1000.0);
    lastFrameSeconds = timestampSeconds;

    // The first visible frame only switches to Running with nothing elapsed, so the intro is seen
    // from its start.
    if (revealState == RevealState::Pending)
        revealState = RevealState::Running;
    else
        revealElapsedMs += dt;

    if (revealElapsedMs >= revealDuration())
        revealState = RevealState::Done;

    applyRevealProgress();
}

void PendraAudioProcessorEditor::finishRevealIfOverdue (double nowMs)
{
    if (revealState == RevealState::Done)
        return;

    if (! isShowing())
    {
        // The wait starts over when the editor is hidden, so only an unbroken stretch of showing
        // adds up to revealFallbackMs.
        showingSinceMs = -1.0;
        return;
    }

    if (showingSinceMs < 0.0)
        showingSinceMs = nowMs;

    if (nowMs - showingSinceMs >= revealFallbackMs)
    {
        revealState = RevealState::Done;
        applyRevealProgress();
    }
}

#include "SpectrumTestSupport.h"

#include "UiTestSupport.h"
#include "framework/GlassTestImages.h"
#include "engine/ProcessorTestRig.h"
#include "graph/ThemePalette.h"

#include <gtest/gtest.h>

using namespace quarl::test::spectrum;

namespace
{
    constexpr double rate = 48000.0;
    constexpr int n = 8192;
    constexpr int width = 1200, height = 676;

    // Left 0.5 at bin 17 (99.6 Hz), right 0.5 at bin 853 (4998 Hz); the same N samples every tick,
    // so the trace settles exactly on the target.
    const auto lowTone = binSine (17, n, 0.5, n);
    const auto highTone = binSine (853, n, 0.5, n);
    const std::vector<float> silence (n, 0.0f);

    // Expected level and y of a settled tone, from the window's gain and the default tilt (4.5 dB/oct)
    // on the default scale (6 dB at y = 2, -84 dB at y = 676).
    double toneLevelDb (const std::vector<float>& tone, int bin)
    {
        return windowedBinLevelDb (tone, n, bin) + tiltDb (4.5, bin * rate / n);
    }

    double yOf (double levelDb)
    {
        return height + (2.0 - height) * juce::jlimit (0.0, 1.0, (levelDb + 84.0) / 90.0);
    }

    juce::Image render (const pendra::ui::SpectrumAnalyzer& analyser)
    {
        juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        const_cast<pendra::ui::SpectrumAnalyzer&> (analyser).paint (g);
        return image;
    }

    // The rendered traces over the graph's background, for looking at.
    void saveOverBackground (const juce::Image& traces, const juce::String& name)
    {
        juce::Image picture (juce::Image::RGB, width, height, true, juce::SoftwareImageType());
        juce::Graphics g (picture);
        g.fillAll (pendra::ui::ThemePalette::graphBackground);
        g.drawImageAt (traces, 0, 0);
        quarl::test::saveTestImage (picture, name);
    }

    int alphaAt (const juce::Image& image, double x, double y)
    {
        return image.getPixelAt (juce::roundToInt (x), juce::roundToInt (y)).getAlpha();
    }

    // First row from y0 down where any pixel of the columns x - spread .. x + spread is drawn
    // (alpha above 8); -1 when none up to y1.
    int firstDrawnRow (const juce::Image& image, double x, int spread, int y0, int y1)
    {
        const int xi = juce::roundToInt (x);
        for (int y = juce::jmax (0, y0); y <= juce::jmin (image.getHeight() - 1, y1); ++y)
            for (int px = xi - spread; px <= xi + spread; ++px)
                if (image.getPixelAt (px, y).getAlpha() > 8)
                    return y;
        return -1;
    }

    int strongestAlpha (const juce::Image& image, double x, int y0, int y1)
    {
        int strongest = 0;
        for (int y = y0; y <= y1; ++y)
            strongest = juce::jmax (strongest, alphaAt (image, x, y));
        return strongest;
    }

    // The fill's alpha at a height: stops 0.06 (bottom), 0.14 at 0.4, 0.22 at 0.74, 0.32 at the top (y = 2).
    double fillAlpha (double y, double strength)
    {
        const double t = (height - y) / (height - 2.0);
        const double stops[][2] = { { 0.0, 0.06 }, { 0.4, 0.14 }, { 0.74, 0.22 }, { 1.0, 0.32 } };
        for (int i = 1; i < 4; ++i)
            if (t <= stops[i][0])
                return strength * (stops[i - 1][1] + (t - stops[i - 1][0]) / (stops[i][0] - stops[i - 1][0]) * (stops[i][1] - stops[i - 1][1]));
        return strength * 0.32;
    }

    void settle (Rig& rig, const std::vector<float>& postLeft, const std::vector<float>& postRight,
                 const std::vector<float>& preLeft, const std::vector<float>& preRight, int ticks = 40)
    {
        for (int t = 0; t < ticks; ++t)
        {
            push (rig.post, postLeft, postRight);
            push (rig.pre, preLeft, preRight);
            rig.tick();
        }
    }
}

TEST (SpectrumDrawing, SettledTonesDrawAtTheirPointsAndLevels)
{
    Rig rig (rate, width, height);
    settle (rig, lowTone, highTone, lowTone, highTone);
    const auto image = render (*rig.analyser);
    saveOverBackground (image, "spectrum_post.png");

    // 99.6 Hz: -12.04 dB (0.5 under the window) - 14.98 dB tilt = -27.0 dB, y = 676 - 674 x 57.0 / 90 = 249;
    // 4998 Hz: -12.04 + 10.45 = -1.6 dB, y = 59. The 4998 Hz peak is a spike one point wide.
    struct Tone { const char* name; const std::vector<float>& samples; int bin; double approximateY; };
    const Tone tones[] = { { "99.6 Hz left", lowTone, 17, 249.0 }, { "4998 Hz right", highTone, 853, 59.0 } };

    for (auto& tone : tones)
    {
        SCOPED_TRACE (tone.name);
        const int p = pointOf (tone.bin * rate / n);
        const double x = pointX (p, width);
        const double y = yOf (toneLevelDb (tone.samples, tone.bin));
        ASSERT_NEAR (y, tone.approximateY, 1.0);
        ASSERT_NEAR (rig.analyser->getDisplayX()[(size_t) p], x, 0.01);

        // The top of the drawing is the tone's level, less half the glow's width; the fill lies below it.
        const int top = firstDrawnRow (image, x, 3, 0, height - 1);
        EXPECT_GE (top, (int) y - 3);
        EXPECT_LE (top, (int) y + 1);
        EXPECT_GT (alphaAt (image, x, (y + height) * 0.5), 0);
        EXPECT_GT (alphaAt (image, x, height - 3), 0);

        // Nothing left or right of the peak at its height.
        EXPECT_EQ (firstDrawnRow (image, x - 40, 0, 0, (int) y + 20), -1);
        EXPECT_EQ (firstDrawnRow (image, x + 40, 0, 0, (int) y + 20), -1);
    }

    // The post line is the pale blue 0xFFAEC6DA: at the broad low peak its pixels are blue over red.
    const double xLow = pointX (pointOf (17 * rate / n), width);
    const int lineRow = firstDrawnRow (image, xLow, 0, 0, height - 1) + 2;
    const auto line = image.getPixelAt (juce::roundToInt (xLow), lineRow);
    EXPECT_GT (line.getBlue(), line.getRed());
    EXPECT_GT (line.getAlpha(), 100);

    // Between the tones and above 24 kHz the trace lies on the floor: nothing above the bottom rows.
    for (double hz : { 1000.0, 26000.0 })
    {
        SCOPED_TRACE (hz);
        EXPECT_EQ (firstDrawnRow (image, pointX (pointOf (hz), width), 2, 0, height - 8), -1);
    }
}

// Under the broad 99.6 Hz peak the column holds only the fill, whose alpha follows the gradient stops
// times the strength: the opacity for the post trace.
TEST (SpectrumDrawing, FillFollowsTheGradientStopsAndTheOpacity)
{
    Rig rig (rate, width, height);
    settle (rig, lowTone, lowTone, silence, silence);
    const double x = pointX (pointOf (17 * rate / n), width);
    const double top = yOf (toneLevelDb (lowTone, 17));

    for (float opacity : { 1.0f, 0.5f, 0.25f })
    {
        SCOPED_TRACE (opacity);
        rig.analyser->setOpacity (opacity);
        const auto image = render (*rig.analyser);
        if (opacity == 1.0f)
            saveOverBackground (image, "spectrum_fill.png");

        for (double y : { 670.0, 541.0, 406.0, 330.0, top + 20.0 })
        {
            SCOPED_TRACE (y);
            EXPECT_NEAR (alphaAt (image, x, y), 255.0 * fillAlpha (y, opacity), 2.0);
        }
    }

    // At 0.4 of the height the fill is the deep blue 0xFF357098 itself at alpha 0.14: premultiplied
    // 0x35, 0x70, 0x98 x 0.14 = 7.4, 15.7, 21.3 (within the 8-bit steps of the renderer).
    rig.analyser->setOpacity (1.0f);
    const auto deep = render (*rig.analyser).getPixelAt (juce::roundToInt (x), juce::roundToInt (height - 0.4 * (height - 2.0)))
                          .getPixelARGB();
    EXPECT_NEAR (deep.getRed(), 7.4, 2.0);
    EXPECT_NEAR (deep.getGreen(), 15.7, 2.0);
    EXPECT_NEAR (deep.getBlue(), 21.3, 2.0);

    rig.analyser->setOpacity (0.0f);
    const auto none = render (*rig.analyser);
    for (int py = 0; py < height; py += 3)
        for (int px = 0; px < width; px += 3)
            ASSERT_EQ (none.getPixelAt (px, py).getAlpha(), 0) << px << "," << py;
}

TEST (SpectrumDrawing, PeakLineHoldsAboveAFallingTrace)
{
    Rig rig (rate, width, height);
    settle (rig, lowTone, lowTone, silence, silence);

    // 30 dB down; after 20 ticks at "Medium" the trace is within 30 x 0.84^20 = 0.92 dB of its new level
    // and the peak line 20 x 0.3 = 6 dB below the old one.
    const auto quiet = binSine (17, n, 0.5 * std::pow (10.0, -1.5), n);
    settle (rig, quiet, quiet, silence, silence, 20);
    const auto image = render (*rig.analyser);
    saveOverBackground (image, "spectrum_peak_hold.png");

    const double x = pointX (pointOf (17 * rate / n), width);
    const double high = toneLevelDb (lowTone, 17);
    const double peakY = yOf (high - 6.0);
    const double traceY = yOf (high - 30.0 + 30.0 * std::pow (0.84, 20));
    ASSERT_GT (traceY - peakY, 100.0);

    // A 1 px peak line, empty space, then the trace with its glow and fill.
    const int peakTop = firstDrawnRow (image, x, 0, 0, height - 1);
    EXPECT_GE (peakTop, (int) peakY - 2);
    EXPECT_LE (peakTop, (int) peakY + 1);
    EXPECT_EQ (firstDrawnRow (image, x, 0, (int) peakY + 3, (int) traceY - 4), -1);
    const int traceTop = firstDrawnRow (image, x, 0, (int) peakY + 3, height - 1);
    EXPECT_GE (traceTop, (int) traceY - 3);
    EXPECT_LE (traceTop, (int) traceY + 1);
}

// Post carries the 99.6 Hz tone, pre the 4998 Hz tone; the pre trace is the main one.
TEST (SpectrumDrawing, PreMainTraceWithThePostLineBehindIt)
{
    Rig rig (rate, width, height);
    settle (rig, lowTone, silence, silence, highTone);
    rig.analyser->setMainTapPre (true);

    const double xPost = pointX (pointOf (17 * rate / n), width);
    const double yPost = yOf (toneLevelDb (lowTone, 17));
    const double xPre = pointX (pointOf (853 * rate / n), width);
    const double yPre = yOf (toneLevelDb (highTone, 853));

    const auto alone = render (*rig.analyser);
    rig.analyser->setShowBoth (true);
    const auto both = render (*rig.analyser);
    saveOverBackground (both, "spectrum_pre_with_post.png");

    for (auto* image : { &alone, &both })
    {
        const int top = firstDrawnRow (*image, xPre, 3, 0, height - 1);
        EXPECT_GE (top, (int) yPre - 3);
        EXPECT_LE (top, (int) yPre + 1);
    }

    // The post trace shows only as a faint 1 px line (0.34 alpha), without fill or glow.
    EXPECT_EQ (firstDrawnRow (alone, xPost, 2, 0, height - 8), -1);
    const int lineTop = firstDrawnRow (both, xPost, 0, 0, height - 1);
    EXPECT_NEAR (lineTop, yPost, 2.0);
    const int strongest = strongestAlpha (both, xPost, lineTop, lineTop + 2);
    EXPECT_GT (strongest, 40);
    EXPECT_LE (strongest, 88);
    EXPECT_EQ (firstDrawnRow (both, xPost, 0, lineTop + 4, height - 8), -1);
}

// Noise falling with frequency through the processor: the trace spans the band up to the last bin
// below 24 kHz and lies on the floor above it.
TEST (SpectrumDrawing, BroadbandSignalThroughTheProcessorSpansTheBand)
{
    quarl::test::ProcessorRig processorRig (rate, 512, 0);
    juce::AudioBuffer<float> input (2, 2 * n);
    juce::Random random (77);
    float smoothed[2] {};
    for (int i = 0; i < input.getNumSamples(); ++i)
        for (int c = 0; c < 2; ++c)
        {
            smoothed[c] += 0.2f * (random.nextFloat() - 0.5f - smoothed[c]);
            input.setSample (c, i, smoothed[c] + 0.02f * (random.nextFloat() - 0.5f));
        }
    processorRig.run (input);

    pendra::ui::SpectrumAnalyzer analyser (&processorRig.processor->postEqFifo, &processorRig.processor->preEqFifo, rate);
    analyser.stopTimer();
    analyser.setSize (width, height);
    analyser.setSpeedIndex (2);
    for (int t = 0; t < 20; ++t)
        analyser.timerCallback();

    const auto image = render (analyser);
    saveOverBackground (image, "spectrum_broadband.png");

    for (double hz : { 20.0, 200.0, 2000.0, 20000.0 })
    {
        SCOPED_TRACE (hz);
        const double x = pointX (pointOf (hz), width);
        EXPECT_LT (firstDrawnRow (image, x, 0, 0, height - 1), height - 60);
    }
    EXPECT_EQ (firstDrawnRow (image, pointX (pointOf (26000.0), width), 2, 0, height - 8), -1);
}

// A tick repaints only from the traces' top down. A window that repaints just the requested regions
// (and now and then a region of its own, as when a component above repaints) must show exactly what
// a full paint shows, and once the traces are low the request leaves the upper part alone.
TEST (SpectrumDrawing, TicksRepaintEveryChangedPixelAndNothingAboveTheTraces)
{
    constexpr int w = 600, h = 338;

    struct Requests : public juce::CachedComponentImage
    {
        juce::RectangleList<int> areas;
        bool everything = false;

        void paint (juce::Graphics&) override {}
        bool invalidateAll() override                               { everything = true; return false; }
        bool invalidate (const juce::Rectangle<int>& area) override { areas.add (area); return false; }
        void releaseResources() override {}
    };

    Rig rig (rate, w, h);
    auto& analyser = *rig.analyser;
    auto* requests = new Requests();
    analyser.setCachedComponentImage (requests);
    analyser.setVisible (true);

    auto paintInto = [&] (juce::Image& target, juce::Rectangle<int> area)
    {
        target.clear (area);
        juce::Graphics g (target);
        g.reduceClipRegion (area);
        analyser.paint (g);
    };

    juce::Image screen (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    paintInto (screen, screen.getBounds());

    // The faint pre line falls fastest when its tones stop: the fast speed, both traces shown.
    analyser.setShowBoth (true);
    analyser.setSpeedIndex (2);
    const auto quietTone = binSine (853, n, 0.001, n);
    juce::Rectangle<int> lastRequest;
    juce::RectangleList<int> pending { screen.getBounds() };

    for (int t = 0; t < 260; ++t)
    {
        // The main (post) trace holds one quiet tone; the pre line has loud tones for 30 ticks, then
        // silence, and drops far in a tick.
        const bool loud = t < 30;
        push (rig.post, quietTone);
        push (rig.pre, loud ? highTone : silence, loud ? lowTone : silence);
        requests->areas.clear();
        requests->everything = false;
        rig.tick();

        const auto requested = requests->everything ? screen.getBounds() : requests->areas.getBounds();
        if (! requested.isEmpty())
            lastRequest = requested;
        pending.add (requested);

        // Now and then another component repaints the lower half before the window gets round to
        // the requested regions, which then wait for the next tick's.
        if (t % 9 == 4)
        {
            paintInto (screen, { 0, h / 2, w, h - h / 2 });
            continue;
        }

        paintInto (screen, pending.getBounds());
        pending.clear();

        if (t < 45 || t % 10 == 0 || t > 250)
        {
            SCOPED_TRACE (t);
            juce::Image full (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
            paintInto (full, full.getBounds());
            ASSERT_EQ (quarl::test::maxImageDifference (screen, full), 0);
        }
    }

    // The quiet tone: -66.02 dB under the window (-60 dB, halved), +10.45 dB tilt = -55.6 dB,
    // y = 338 - 336 x 28.4 / 90 = 232; every other point of both taps lies on
    // the floor. The request starts above the tone's spike, within the stroke's margin.
    EXPECT_EQ (lastRequest.getWidth(), w);
    EXPECT_EQ (lastRequest.getBottom(), h);
    EXPECT_GT (lastRequest.getY(), 220);
    EXPECT_LT (lastRequest.getY(), 231);
}

#include "ToolbarTestSupport.h"

#include "editor/PendraLookAndFeel.h"
#include "graph/ThemePalette.h"

using namespace quarl::test;
namespace tp = pendra::ui::ThemePalette;

namespace
{
    struct PaintRig : ToolbarRig
    {
        pendra::ui::PendraLookAndFeel look;   // the editor's look, as the bar is drawn in the editor

        PaintRig (int width, int height, float scale) : ToolbarRig (width, height)
        {
            look.setScale (scale);
            toolbar.setLookAndFeel (&look);
            toolbar.setScale (scale);
        }

        ~PaintRig() { toolbar.setLookAndFeel (nullptr); }

        juce::Image render (float pixelScale = 1.0f)
        {
            return toolbar.createComponentSnapshot (toolbar.getLocalBounds(), true, pixelScale);
        }
    };

    int brightness (juce::Colour c)   { return c.getRed() + c.getGreen() + c.getBlue(); }
    bool reddish (juce::Colour c)     { return c.getRed() > c.getBlue() + 60 && c.getRed() > c.getGreen() + 40; }
}

TEST (ToolbarPaint, MeterBarsAndHoldTickSitOnTheTrack)
{
    PaintRig rig (1200, 44, 1.0f);
    auto& t = rig.toolbar;

    // Well (777.5, 9.5, 103, 25); track from x 785.5, 87 wide, 2 high, top 9.5 + 25 - 2 - 3.5 = 29.
    // Peak -30 dB fills 87 x 0.5 = 43.5 (to 829), RMS -45 dB 87 x 0.25 = 21.75 (to 807.25),
    // the hold at -20 dB stands at 785.5 + 87 x 2/3 = 843.5.
    t.peakDisplayDb = -30.0f;
    t.rmsDisplayDb = -45.0f;
    t.peakHoldDb = -20.0f;
    const auto image = rig.render();
    saveTestImage (image.getClippedImage (t.meterArea).rescaled (104 * 8, 26 * 8, juce::Graphics::lowResamplingQuality),
                   "toolbar_meter_x8.png");

    const auto rmsAndPeak = image.getPixelAt (795, 29);
    const auto peakOnly = image.getPixelAt (815, 29);
    const auto trackOnly = image.getPixelAt (860, 29);
    EXPECT_GT (brightness (rmsAndPeak), brightness (peakOnly) + 30);
    EXPECT_GT (brightness (peakOnly), brightness (trackOnly) + 20);
    EXPECT_GT (rmsAndPeak.getBlue(), rmsAndPeak.getRed());
    EXPECT_LT (brightness (trackOnly), 3 * 40) << "the empty track is dark";
    EXPECT_GT (brightness (image.getPixelAt (843, 29)), brightness (trackOnly) + 40) << "hold tick";
    EXPECT_EQ (image.getPixelAt (795, 27), image.getPixelAt (860, 27)) << "bars stay inside the track's rows";

    // A hold at -0.05 dB draws the tick in the accent, one pixel above and below the track:
    // x = min(785.5 + 87 - 1, 785.5 + 87 x 59.95 / 60) = 871.43.
    t.peakHoldDb = -0.05f;
    const auto hot = rig.render();
    saveTestImage (hot.getClippedImage (t.meterArea).rescaled (104 * 8, 26 * 8, juce::Graphics::lowResamplingQuality),
                   "toolbar_meter_hot_x8.png");
    EXPECT_TRUE (reddish (hot.getPixelAt (871, 28)));
    EXPECT_TRUE (reddish (hot.getPixelAt (871, 31)));
    EXPECT_FALSE (reddish (image.getPixelAt (871, 28)));

    // Silence: nothing on the track.
    t.peakDisplayDb = t.rmsDisplayDb = t.peakHoldDb = -100.0f;
    const auto silent = rig.render();
    EXPECT_EQ (silent.getPixelAt (795, 29), silent.getPixelAt (860, 29));
}

TEST (ToolbarPaint, BarSwitchesAndBypassChipShowTheirState)
{
    PaintRig rig (1200, 44, 1.0f);
    auto& t = rig.toolbar;
    const auto off = rig.render();
    saveTestImage (off, "toolbar_1200x44.png");

    // The bar's surface, its bottom line and the logo's light letters.
    EXPECT_EQ (off.getPixelAt (600, 30), tp::surface);
    EXPECT_NE (off.getPixelAt (600, 43), tp::surface);
    int lightLogoPixels = 0;
    for (int y = 11; y < 33; ++y)
        for (int x = 16; x < 106; ++x)
            lightLogoPixels += brightness (off.getPixelAt (x, y)) > 400 ? 1 : 0;
    EXPECT_GT (lightLogoPixels, 60);
    EXPECT_NE (off.getPixelAt (116, 22), tp::surface) << "separator 9 pixels left of the title";

    // A-B shows A: the accent bar under the left half (rows 23-24 of the switch at 890, 9).
    EXPECT_TRUE (reddish (off.getPixelAt (890 + 18, 9 + 23)));
    EXPECT_FALSE (reddish (off.getPixelAt (890 + 54, 9 + 23)));
    // PRE-POST shows POST: the bar is under the right half.
    EXPECT_TRUE (reddish (off.getPixelAt (971 + 84, 9 + 23)));
    EXPECT_FALSE (reddish (off.getPixelAt (971 + 28, 9 + 23)));

    // Bypass: the dot at x 1092 + 11 + 0.5 + 3.5 = 1107, mid-height 22, turns to the accent.
    EXPECT_FALSE (reddish (off.getPixelAt (1107, 22)));
    t.switchSnapshot (1);
    rig.set ("bypass", 1.0f);
    rig.set ("analyzerPrePost", 0.0f);
    const auto on = rig.render();
    saveTestImage (on, "toolbar_1200x44_bypassed_B_pre.png");
    EXPECT_TRUE (reddish (on.getPixelAt (1107, 22)));
    EXPECT_TRUE (reddish (on.getPixelAt (890 + 54, 9 + 23)));
    EXPECT_TRUE (reddish (on.getPixelAt (971 + 28, 9 + 23)));
}

TEST (ToolbarPaint, ScalesWithTheBarAndWithThePixelScale)
{
    PaintRig rig (2400, 77, 1.75f);
    rig.toolbar.peakDisplayDb = -12.0f;
    rig.toolbar.rmsDisplayDb = -18.0f;
    rig.toolbar.peakHoldDb = -6.0f;
    rig.set ("bypass", 1.0f);
    const auto large = rig.render();
    saveTestImage (large, "toolbar_2400x77.png");

    // Bypass dot: centre x = 2211 + 11 x 1.75 + 0.5 + 3.5 x 1.75 = 2236.9, y = 15 + 23 = 38.
    EXPECT_TRUE (reddish (large.getPixelAt (2237, 38)));

    // The same bar at scale 1 painted through a 1.5 pixel scale: every coordinate x 1.5.
    PaintRig small (1200, 44, 1.0f);
    small.set ("bypass", 1.0f);
    const auto scaled = small.render (1.5f);
    saveTestImage (scaled, "toolbar_1200x44_at_1.5.png");
    ASSERT_EQ (scaled.getWidth(), 1800);
    ASSERT_EQ (scaled.getHeight(), 66);
    EXPECT_TRUE (reddish (scaled.getPixelAt (juce::roundToInt (1107 * 1.5f), 33)));
    EXPECT_EQ (scaled.getPixelAt (900, 45), tp::surface);
}

TEST (ToolbarPaint, MeterShowsAKnownSignalFromTheProcessor)
{
    PaintRig rig (1200, 44, 1.0f);
    auto& p = rig.processor;
    prepareFlat (p);
    juce::MidiBuffer midi;

    for (int tick = 0; tick < 40; ++tick)
    {
        auto block = halfScaleSineBlock();
        p.processBlock (block, midi);
        rig.toolbar.timerCallback();
    }

    // Track from 785.5, 87 wide: RMS to 785.5 + 87 x (60 - 9.03) / 60 = 859.4, peak to
    // 785.5 + 87 x (60 - 6.02) / 60 = 863.8, and the hold tick at the peak.
    const auto image = rig.render();
    saveTestImage (image.getClippedImage (rig.toolbar.meterArea).rescaled (104 * 8, 26 * 8, juce::Graphics::lowResamplingQuality),
                   "toolbar_meter_sine_x8.png");

    const auto rms = image.getPixelAt (855, 29), peakOnly = image.getPixelAt (861, 29), empty = image.getPixelAt (868, 29);
    EXPECT_GT (brightness (rms), brightness (peakOnly) + 30);
    EXPECT_GT (brightness (peakOnly), brightness (empty) + 20);
    EXPECT_GT (brightness (image.getPixelAt (864, 29)), brightness (empty) + 40) << "hold tick";
    EXPECT_FALSE (reddish (image.getPixelAt (864, 28))) << "below -0.1 dB the tick is not the accent";
    p.releaseResources();
}

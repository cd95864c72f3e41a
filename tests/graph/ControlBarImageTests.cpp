#include "PanelTestSupport.h"

#include "editor/PendraLookAndFeel.h"
#include "graph/Rounding.h"
#include "graph/ThemePalette.h"

using namespace pendra::ui;
using namespace quarl::test;

namespace
{
    // Source-over of a colour with the given alpha on an opaque background, per channel.
    int over (int background, int colour, int alpha)
    {
        return background + (int) std::lround ((colour - background) * alpha / 255.0);
    }

    // The plate's vertical fill from 0xFF353534 at y 0.75 to 0xFF242628 at y b = h - 0.75.
    juce::Colour fillAt (float y, float h)
    {
        const auto t = juce::jlimit (0.0f, 1.0f, (y + 0.5f - 0.75f) / (h - 1.5f));
        return juce::Colour (0xFF353534).interpolatedWith (juce::Colour (0xFF242628), t);
    }

    void expectNear (juce::Colour actual, juce::Colour expected, int tolerance)
    {
        EXPECT_NEAR (actual.getRed(), expected.getRed(), tolerance);
        EXPECT_NEAR (actual.getGreen(), expected.getGreen(), tolerance);
        EXPECT_NEAR (actual.getBlue(), expected.getBlue(), tolerance);
        EXPECT_EQ (actual.getAlpha(), expected.getAlpha());
    }
}

TEST (ControlBarImage, PlateDrawsItsOctagonGripAndDividersAtEachScaleTabAndShape)
{
    PanelRig rig;
    auto& panel = *rig.panel;
    pendra::ui::PendraLookAndFeel look;
    panel.setLookAndFeel (&look);
    panel.setBand (1);

    struct Shape { BandShape shape; bool dyn; const char* name; };
    const Shape shapes[] = { { shapeBell, true, "bell_dyn" }, { shapeHighPass, false, "highpass" }, { shapeNotch, true, "notch_stored" } };

    for (auto scale : { 1.0f, 1.5f })
        for (const auto& shape : shapes)
            for (int tab : { 0, 1 })
            {
                const auto name = juce::String ("band_panel_") + shape.name + (tab == 0 ? "_eq_" : "_dyn_") + juce::String (scale, 1) + ".png";
                SCOPED_TRACE (name);

                rig.hostSet (1, bandType, (float) shape.shape);
                rig.hostSet (1, bandDyn, shape.dyn ? 1.0f : 0.0f);
                rig.hostSet (1, bandGain, 4.5f);
                pumpMessages (160); // two timer ticks: texts, Q/SLOPE and the ring follow
                panel.setScale (scale);
                look.setScale (scale);
                panel.setSize (panel.preferredWidth(), panel.preferredHeight());
                panel.selectTab (tab);

                const auto image = panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f);
                saveTestImage (image, name);

                const auto s = (double) scale;
                const auto w = image.getWidth(), h = image.getHeight();
                const auto px = [s] (double v) { return roundHalfToEven (v * s); };

                // Corners cut at 45 degrees: outside transparent, just inside opaque.
                EXPECT_EQ (image.getPixelAt (1, 1).getAlpha(), 0);
                EXPECT_EQ (image.getPixelAt (w - 2, h - 2).getAlpha(), 0);
                EXPECT_EQ (image.getPixelAt (px (5), px (5)).getAlpha(), 255);

                // The fill on an empty spot near the top (x 310, y 12 unscaled).
                expectNear (image.getPixelAt (px (310), px (12)), fillAt ((float) px (12), (float) h), 2);

                // The grip: textMuted at alpha 0xC7 over the fill at y round(5 s), 0x73 at round(8 s).
                for (auto [y, alpha] : { std::pair { px (5), 0xC7 }, std::pair { px (8), 0x73 } })
                {
                    const auto bg = fillAt ((float) y, (float) h);
                    const juce::Colour expected ((juce::uint8) over (bg.getRed(), ThemePalette::textMuted.getRed(), alpha),
                                                 (juce::uint8) over (bg.getGreen(), ThemePalette::textMuted.getGreen(), alpha),
                                                 (juce::uint8) over (bg.getBlue(), ThemePalette::textMuted.getBlue(), alpha));
                    expectNear (image.getPixelAt (px (208), y), expected, 3);
                }

                // Dividers on the EQ tab only: black at alpha 0x40 at x round(80 s) and round(335 s).
                const auto y = px (60);
                const auto bg = fillAt ((float) y, (float) h);
                const auto dark = juce::Colour ((juce::uint8) over (bg.getRed(), 0, 0x40), (juce::uint8) over (bg.getGreen(), 0, 0x40),
                                                (juce::uint8) over (bg.getBlue(), 0, 0x40));

                if (tab == 0)
                {
                    expectNear (image.getPixelAt (px (80), y), dark, 2);
                    expectNear (image.getPixelAt (px (335), y), dark, 2);
                    expectNear (image.getPixelAt (px (80) + 2, y), bg, 2);
                }

                // The DYN switch's dot (4 s, h / 2 - 1.6 s, 3.2 s): lit in the accent when on, muted
                // when the shape only stores its dynamics.
                const auto dynBounds = panel.dynButton.getBounds();
                const auto dot = image.getPixelAt (dynBounds.getX() + px (5.6), dynBounds.getCentreY());
                const auto reddish = dot.getRed() - dot.getGreen() > 60;
                EXPECT_EQ (reddish, shape.shape == shapeBell);

                // The range ring's thumb sits at the top of the ring (the middle value, 0 dB) in the
                // band colour brightened, only on the EQ tab of a band that processes dynamics.
                if (tab == 0)
                {
                    const auto ring = panel.rangeControl.knob.getBounds();
                    const auto radius = ring.getWidth() / 2.0 - 2.0 * s;
                    const auto thumb = image.getPixelAt (ring.getCentreX(), roundHalfToEven (ring.getY() + ring.getHeight() / 2.0 - radius));
                    const auto showsRing = shape.shape == shapeBell;
                    EXPECT_EQ (panel.rangeControl.knob.isVisible(), showsRing);
                    EXPECT_EQ (thumb.getRed() > 200 && thumb.getGreen() > 110 && thumb.getBlue() < 140, showsRing);
                }
            }

    panel.setLookAndFeel (nullptr);
}

/*
 * Places, scales and paints the control plate, and decides which of its parts show. Lengths are
 * written for a plate of 416 by 128, then multiplied by the scale and rounded to whole pixels. A
 * new size or a new scale ends in layoutControls, which reads the tab, the band and the dynamics
 * switch. That pass first gives the value controls their plain places and states, then overrides
 * some of them for the selected band, so the order of its steps matters.
 */
#include "ControlBar.h"

#include "Rounding.h"
#include "ThemePalette.h"
#include "framework/GlassFont.h"
#include "framework/Tolerance.h"

namespace pendra::ui
{
    using namespace ThemePalette;

    namespace
    {
        const char* const rangeRingTooltip = "Dynamic range ring. Drag or wheel to set the permitted boost or cut; Shift is fine. Click the range value below DYN for exact entry.";
    }

    // Every length is in unscaled pixels; each coordinate and size is scaled and rounded on its own.
    int ControlBar::scaledLength (double v) const
    {
        return roundHalfToEven (v * (double) scale);
    }

    // Position and size round separately, so a right edge can land a pixel away from where its own
    // rounding would put it. The title at x 12, width 49 and scale 0.7 gets 8 + 34 = 42, while 61
    // * 0.7 alone rounds to 43.
    juce::Rectangle<int> ControlBar::scaled (double x, double y, double w, double h) const
    {
        return { scaledLength (x), scaledLength (y), scaledLength (w), scaledLength (h) };
    }

    int ControlBar::preferredWidth() const  { return scaledLength (416.0); }
    int ControlBar::preferredHeight() const { return scaledLength (128.0); }

    void ControlBar::setScale (float newScale)
    {
        // The floor keeps the scale above zero, so fonts and bounds never get a zero or negative
        // factor.
        newScale = std::max (newScale, 0.05f);

        // Repeating the current scale does no work. Controls set up later need no second call,
        // because setUpValueControl reads the scale itself.
        if (orvex::approximatelyEqual (newScale, scale))
            return;

        scale = newScale;

        for (auto* c : valueControls())
        {
            c->label.setFont (orvex::glass::makeFont (14.0f * scale, true));
            c->label.scale = scale;
            c->caption.setFont (orvex::glass::makeFont (10.0f * scale, false).withExtraKerningFactor (0.06f));
        }

        // Both selectors are used without a null check, so they must exist before the scale first
        // changes.
        shapeSelector->setScale (scale);
        channelSelector->setScale (scale);
        // Called directly because JUCE calls resized only when the component's size changes, and a
        // new scale needs a new layout even at the same size.
        resized();
        repaint();
    }

    void ControlBar::setControlEnabled (ValueControl& c, bool enabled)
    {
        c.knob.setEnabled (enabled);
        c.label.setEnabled (enabled);
        c.caption.setEnabled (enabled);
    }

    // Centres a square knob in its column, with the caption 13 above the knob's top and the value
    // on a fixed row at 104. For the frequency control, x 88, width 72 and knob size 66 put the
    // knob at 88 + 3 = 91 and the caption at 37 - 13 = 24.
    void ControlBar::layoutValueControl (ValueControl& c, double x, double width, double knobTop, double knobSize, bool visible)
    {
        c.caption.setBounds (scaled (x, knobTop - 13.0, width, 12.0));
        c.knob.setBounds (scaled (x + (width - knobSize) / 2.0, knobTop, knobSize, knobSize));
        // Colouring the knob here means that a layout pass also brings it up to date with the
        // band's colour.
        c.knob.setColour (juce::Slider::rotarySliderFillColourId, bandColour());
        c.label.setBounds (scaled (x - 2.0, 104.0, width + 4.0, 22.0));
        c.caption.setVisible (visible);
        c.knob.setVisible (visible);
        c.label.setVisible (visible);
    }

    void ControlBar::resized()
    {
        layoutControls();
    }

    void ControlBar::layoutControls()
    {
        const bool eq = ! dynamicsTabShown;

        title.setText ("BAND " + juce::String (displayOrdinal() + 1), juce::dontSendNotification);
        title.setFont (orvex::glass::makeFont (10.0f * scale, true));
        title.setBounds (scaled (12, 7, 49, 16));
        onButton.setBounds (scaled (65, 6, 33, 18));

        // SOLO and DYN sit in the bottom row on the EQ tab and move up into the title row on the
        // DYN tab, where the value row needs that space.
        soloButton.setBounds (eq ? scaled (15, 90, 50, 20) : scaled (251, 6, 44, 18));
        dynButton.setBounds (eq ? scaled (335, 90, 76, 20) : scaled (103, 6, 76, 18));
        closeButton.setBounds (scaled (393, 5, 18, 18));

        dynamicsTab.setBounds (scaled (358, 6, 29, 18));
        eqTab.setBounds (scaled (331, 6, 24, 18));
        // Set without notification, so a layout pass does not act like a click on a tab.
        eqTab.setToggleState (eq, juce::dontSendNotification);
        dynamicsTab.setToggleState (! eq, juce::dontSendNotification);

        layoutValueControl (freqControl, 88, 72, 37, 66, eq);
        layoutValueControl (gainControl, 167, 82, 25, 80, eq);
        layoutValueControl (widthControl, 256, 72, 37, 66, eq);
        // Must follow the gain layout above, which put this caption at 25 - 13 = 12; the larger
        // gain knob needs it slightly higher.
        gainControl.caption.setBounds (scaled (167, 10, 82, 11));

        shapeSelector->setBounds (scaled (12, 38, 61, 44));
        channelSelector->setBounds (scaled (342, 38, 62, 44));
        shapeSelector->setVisible (eq && band >= 0);
        channelSelector->setVisible (eq && band >= 0);

        int k = 0;

        for (auto* c : { &thresholdControl, &rangeControl, &attackControl, &releaseControl })
        {
            // Every pass turns the range knob back into a plain one. Without this, a ring set up
            // on the EQ tab would keep its ring-shaped hit area and tooltip on the DYN tab.
            c->knob.getProperties().set ("quarlRangeRing", false);
            c->knob.setTooltip (c->label.getTooltip());
            // Columns start at 20, 121, 222 and 323, so the last one ends at 396, inside the
            // plate's 416.
            layoutValueControl (*c, 20.0 + 101.0 * k, 73, 37, 66, ! eq);
            setControlEnabled (*c, dynamicsOn);
            ++k;
        }

        // With no band the ring step is skipped too, so the range control stays hidden on the EQ
        // tab.
        if (band < 0)
            return;

        const auto supports = supportsDynamics();
        // The gain control follows the same test as the dynamics controls: a band that cannot take
        // dynamics has its gain disabled as well.
        setControlEnabled (gainControl, supports);

        if (! eq)
        {
            for (auto* c : { &thresholdControl, &rangeControl, &attackControl, &releaseControl })
                setControlEnabled (*c, dynamicsOn && supports);

            return;
        }

        if (dynamicsOn)
        {
            // The range knob becomes a ring around the gain knob; it lies above it, and its
            // ring-shaped hit area lets presses inside reach the gain knob.
            auto& ring = rangeControl.knob;
            ring.getProperties().set ("quarlRangeRing", true);
            // Shares its centre (208, 65) with the gain knob, which covers 168 to 248 across and
            // 25 to 105 down, and extends 5 beyond it on each side.
            ring.setBounds (scaled (163, 20, 90, 90));
            ring.setVisible (supports);
            ring.setEnabled (supports);
            ring.setTooltip (rangeRingTooltip);
            // The place under the knob already holds the gain value, so the range value goes
            // beside it, near the DYN switch. Unlike the ring, it stays visible but disabled when
            // the band does not support dynamics.
            rangeControl.label.setBounds (scaled (335, 108, 78, 18));
            rangeControl.label.setVisible (true);
            rangeControl.label.setEnabled (supports);
        }
    }

    //==============================================================================
    bool ControlBar::hitTest (int x, int y)
    {
        const auto w = getWidth(), h = getHeight();

        if (x < 0 || y < 0 || x >= w || y >= h)
            return false;

        // The rectangle with its corners cut off at 45 degrees.
        const auto e = scaledLength (8.0);
        // Each sum is the distance along both axes from one corner. At scale 1, (3, 4) adds up to
        // 7 and misses, while (4, 4) reaches 8 and hits.
        return x + y >= e && (w - x) + y >= e && (h - y) + x >= e && (w - x) + (h - y) >= e;
    }

    void ControlBar::paint (juce::Graphics& g)
    {
        const auto w = (float) getWidth(), h = (float) getHeight(), s = scale;
        // The outline is inset by 0.75 on each side, which leaves room for the outer half of the
        // 0.8 stroke. The max keeps the edge from falling below 0.75 on a tiny plate.
        const auto r = std::max (w - 1.5f, 0.0f) + 0.75f;
        const auto b = std::max (h - 1.5f, 0.0f) + 0.75f;
        const auto c = 7.0f * s;

        juce::Path outline;
        outline.startNewSubPath (c + 0.75f, 0.75f);
        outline.lineTo (r - c, 0.75f);
        outline.lineTo (r, c + 0.75f);
        outline.lineTo (r, b - c);
        outline.lineTo (r - c, b);
        outline.lineTo (c + 0.75f, b);
        outline.lineTo (0.75f, b - c);
        outline.lineTo (0.75f, c + 0.75f);
        outline.closeSubPath();

        g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF353534), 0.0f, 0.75f,
                                                 juce::Colour (0xFF242628), 0.0f, b, false));
        g.fillPath (outline);
        g.setColour (juce::Colour (0x73878782));
        g.strokePath (outline, juce::PathStrokeType (0.8f));

        g.setColour (juce::Colour (0x40A8A8A0));
        g.drawLine (c + 0.75f, 1.75f, r - c, 1.75f, 0.7f);
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x4C));
        g.drawLine (c + 0.75f, b - 1.0f, r - c, b - 1.0f, 1.0f);

        // The grip.
        const auto gripLeft = (float) scaledLength (196.0), gripRight = (float) scaledLength (220.0);
        g.setColour (textMuted.withAlpha ((juce::uint8) 0xC7));
        // Only the position scales; the line stays one unit thick so that it remains thin on a
        // large plate.
        g.fillRect (juce::Rectangle<float>::leftTopRightBottom (gripLeft, (float) scaledLength (5.0), gripRight, (float) scaledLength (5.0) + 1.0f));
        g.setColour (textMuted.withAlpha ((juce::uint8) 0x73));
        g.fillRect (juce::Rectangle<float>::leftTopRightBottom (gripLeft, (float) scaledLength (8.0), gripRight, (float) scaledLength (8.0) + 1.0f));

        if (! dynamicsTabShown)
        {
            g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x40));
            const auto top = (float) scaledLength (37.0), bottom = (float) scaledLength (83.0);

            // These dividers stand in the gaps between the selectors and the knobs, which exist
            // only in the EQ layout.
            for (auto x : { 80.0, 335.0 })
                g.fillRect (juce::Rectangle<float>::leftTopRightBottom ((float) scaledLength (x), top, (float) scaledLength (x) + 1.0f, bottom));
        }
    }
}

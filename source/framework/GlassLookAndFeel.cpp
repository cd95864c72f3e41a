/*
 * Paints buttons, combo boxes, slider value labels and sliders through JUCE's look-and-feel
 * callbacks. The costly knob body is rendered once into an image and kept in a small cache, while
 * tracks, arcs, pointers and focus rings are drawn afresh on each paint. For a slider the path
 * runs from physicalScaleOf to getKnobImage, which calls renderKnob on a miss, and then to
 * drawKnob. The callbacks read the current accent as they paint, so a new accent reaches the cache
 * through its colour key.
 */
#include "GlassLookAndFeel.h"
#include "GlassColours.h"
#include "GlassFont.h"
#include "GlassPainters.h"
#include "Tolerance.h"

#include <cmath>

namespace orvex::glass
{
    namespace
    {
        using colours::withAlphaByte;

        using colours::black;
        using colours::white;

        // Rounds to the nearest 1/steps: 0.53 with 24 steps gives 12.72, then 13, then 13/24 or
        // about 0.542.
        float quantise (float value, float steps)
        {
            return std::round (value * steps) / steps;
        }

        // The accent quantised in HSB, so that small accent changes reuse the cached knobs.
        std::uint32_t knobColourKey (juce::Colour accent)
        {
            // Hue moves in steps of 15 degrees, saturation and brightness in sixteenths. Alpha is
            // fixed at 1, so the accent's transparency has no part in the key.
            return juce::Colour (quantise (accent.getHue(), 24.0f),
                                 quantise (accent.getSaturation(), 16.0f),
                                 quantise (accent.getBrightness(), 16.0f),
                                 1.0f).getARGB();
        }

        // Angle 0 points up and angles grow clockwise, as in JUCE's arcs: a quarter turn gives (cx
        // + radius, cy). Ticks, pointer and dot line up with the arcs because both use this
        // convention.
        juce::Point<float> polar (float cx, float cy, float radius, float angle)
        {
            return { cx + radius * std::sin (angle), cy - radius * std::cos (angle) };
        }

        juce::Path arc (float cx, float cy, float radius, float from, float to)
        {
            juce::Path p;
            p.addCentredArc (cx, cy, radius, radius, 0.0f, from, to, true);
            return p;
        }

        juce::PathStrokeType roundStroke (float width)
        {
            // Rounded caps reach half the width beyond each end of the path.
            return { width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
        }

        void drawKnob (juce::Graphics& g, const juce::Image& image, float scale, juce::Point<float> centre)
        {
            // Dividing by the render scale gives back the logical size: 87 pixels at scale 1.5
            // cover 58 units. The padding is equal on each side, so centring the image centres the
            // knob.
            const auto bounds = juce::Rectangle<float> ((float) image.getWidth() / scale, (float) image.getHeight() / scale)
                                    .withCentre (centre);
            g.setOpacity (1.0f); // drawImage takes the opacity of whatever fill was set before
            g.drawImage (image, bounds, juce::RectanglePlacement::stretchToFit);
        }
    }

    float sliderValueFontHeight (const juce::Slider& slider)
    {
        // A slider without the property gives an empty var, which converts to false and so to the
        // larger height.
        return static_cast<bool> (slider.getProperties()["oxTightValue"]) ? 10.5f : 13.5f;
    }

    ScopedControlFrame::ScopedControlFrame (juce::Graphics& g, const juce::Component& component)
        : graphics (g), state (g)
    {
        if (! component.isEnabled())
        {
            // The layer fades the finished control as one picture; fading each shape by itself
            // would let overlapping parts show through one another.
            graphics.beginTransparencyLayer (disabledOpacity);
            inLayer = true;
        }
    }

    ScopedControlFrame::~ScopedControlFrame()
    {
        // This body runs before the state member is destroyed, so the layer is closed first and
        // the saved graphics state restored after it, the reverse of the opening order.
        if (inLayer)
            graphics.endTransparencyLayer();
    }

    //==============================================================================
    GlassLookAndFeel::GlassLookAndFeel()
    {
        using colours::transparent;

        setColour (juce::ResizableWindow::backgroundColourId, colours::windowBackground);
        setColour (juce::Label::textColourId, colours::text);
        setColour (juce::Label::textWhenEditingColourId, colours::brightText);
        setColour (juce::Slider::textBoxBackgroundColourId, transparent);
        setColour (juce::Slider::textBoxOutlineColourId, transparent);
        setColour (juce::Slider::textBoxTextColourId, colours::brightText);
        setColour (juce::TextEditor::backgroundColourId, colours::control);
        setColour (juce::TextEditor::outlineColourId, transparent);
        setColour (juce::TextEditor::focusedOutlineColourId, transparent);
        setColour (juce::TextEditor::textColourId, colours::brightText);
        setColour (juce::ComboBox::backgroundColourId, colours::control);
        setColour (juce::ComboBox::outlineColourId, transparent);
        setColour (juce::ComboBox::textColourId, colours::text);
        setColour (juce::ComboBox::arrowColourId, colours::mutedText);
        setColour (juce::PopupMenu::backgroundColourId, colours::control);
        setColour (juce::PopupMenu::textColourId, colours::text);

        // Fills in the colours that depend on the accent, so they are set from construction on.
        // The arguments are taken by value, so passing the members themselves does no harm.
        setAccentColours (accent, accentLight);
    }

    GlassLookAndFeel::~GlassLookAndFeel() = default;

    // Cached knobs are not cleared here: getKnobImage compares the colour key at the next paint.
    // Colour ids derived from the accent have to be set again here, since setColour stores a fixed
    // value.
    void GlassLookAndFeel::setAccentColours (juce::Colour newAccent, juce::Colour newAccentLight)
    {
        accent = newAccent;
        accentLight = newAccentLight;

        setColour (juce::PopupMenu::highlightedBackgroundColourId, withAlphaByte (accent, 230));
        setColour (juce::PopupMenu::highlightedTextColourId, colours::ink);
        setColour (juce::TextEditor::highlightColourId, withAlphaByte (accent, 89));
        setColour (juce::CaretComponent::caretColourId, accent);
    }

    float GlassLookAndFeel::physicalScaleOf (juce::Graphics& g)
    {
        // Below a factor of 1 the knob is still rendered at full size and shrunk when drawn. The
        // same figure must go to getKnobImage and drawKnob, or the knob would come out at the
        // wrong size.
        return juce::jmax (g.getInternalContext().getPhysicalPixelScaleFactor(), 1.0f);
    }

    //==============================================================================
    const juce::Image& GlassLookAndFeel::getKnobImage (int diameter, float scale)
    {
        const auto key = knobColourKey (accent);

        // Falls back to the first slot, which the search below replaces with the one for this
        // diameter or, failing that, the least recently used.
        auto* slot = &knobCache.front();
        bool sameDiameter = false;

        for (auto& s : knobCache)
        {
            if (s.diameter == diameter)
            {
                slot = &s;
                sameDiameter = true;
                break;
            }
        }

        if (! sameDiameter)
            for (auto& s : knobCache)
                if (s.lastUse < slot->lastUse)
                    slot = &s;

        // A diameter occupies one slot at a time. Asking for 40 at scale 2 after 40 at scale 1
        // renders into the same slot and pushes out no other size.
        const bool hit = sameDiameter && slot->colourKey == key && orvex::approximatelyEqual (slot->scale, scale);

        if (! hit)
        {
            slot->diameter = diameter;
            slot->colourKey = key;
            slot->scale = scale;
            // Rendered from the rounded key and not from the accent, so the picture does not
            // depend on which of several similar accents came first.
            slot->image = renderKnob (diameter, scale, juce::Colour (key));
        }

        // The growing counter orders the slots by age. The reference returned below stays good for
        // this picture until the slot is rendered again, so callers draw it at once.
        slot->lastUse = ++useCounter;
        return slot->image;
    }

    juce::Image GlassLookAndFeel::renderKnob (int diameter, float scale, juce::Colour keyColour) const
    {
        // Padding leaves room for the shadow. Diameter 36 gives r 18, pad 11 (10.8 rounded up),
        // side 58 and centre 29; at scale 1.5 the image is 87 pixels square.
        const auto D = (float) juce::jmax (diameter, 8);
        const auto r = D / 2.0f;
        const auto pad = std::ceil (0.3f * D);
        const auto side = D + 2.0f * pad;
        const auto c = side / 2.0f;
        const auto pixels = juce::jmax ((int) std::ceil (side * scale), 1);

        juce::Image image (juce::Image::ARGB, pixels, pixels, true);
        juce::Graphics g (image);
        // From here on shapes are given in logical units and the transform maps them to the
        // image's pixels.
        g.addTransform (juce::AffineTransform::scale (scale));

        // Drop shadow
        {
            // The shadow sits slightly below the knob. For diameter 36 its radius is 0.9 * 11 + 18
            // = 27.9, so the stop at 0.6 lies about 16.7 from its centre, close to the knob's
            // edge, and the fall from 82 to 0 is what shows around it.
            const juce::Point<float> centre (c, c + 0.11f * r);
            const auto radius = 0.9f * pad + r;
            juce::ColourGradient shadow (withAlphaByte (black, 122), centre, withAlphaByte (black, 0),
                                         centre.translated (radius, 0.0f), true);
            shadow.addColour (0.6, withAlphaByte (black, 82));
            shadow.addColour (0.78, withAlphaByte (black, 33));
            shadow.addColour (0.91, withAlphaByte (black, 10));
            g.setGradientFill (shadow);
            g.fillEllipse (juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (centre));
        }

        // Body
        const juce::Rectangle<float> body (c - r, c - r, D, D);
        {
            juce::ColourGradient fill (colours::controlHover.brighter (0.1f), c, body.getY(),
                                       colours::control.darker (0.16f), c, body.getBottom(), false);
            fill.addColour (0.52, colours::controlHover.darker (0.03f));
            g.setGradientFill (fill);
            g.fillEllipse (body);
        }

        // Sheen
        {
            // Limits the circular clip to this block; the shapes drawn later would otherwise be
            // cut off at the body's edge.
            juce::Graphics::ScopedSaveState state (g);
            juce::Path circle;
            circle.addEllipse (body);
            g.reduceClipRegion (circle);

            // Covers the top 42 percent and fades to nothing at its lower side, so the rectangle
            // leaves no visible edge.
            const juce::Rectangle<float> sheen (c - r, c - r, D, juce::jmax (0.42f * D, 0.0f));
            g.setGradientFill (juce::ColourGradient (withAlphaByte (white, 17), c, sheen.getY(),
                                                     withAlphaByte (white, 0), c, sheen.getBottom(), false));
            g.fillRect (sheen);
        }

        // Inner ring and rim
        const auto ringInset = 0.055f * r;
        // The inset is half the stroke width, so the ring's outer side meets the edge of the body.
        // Below a radius of about 9 the minimum width of 1 takes over.
        g.setColour (withAlphaByte (black, 26));
        g.drawEllipse (c - r + ringInset, c - r + ringInset, juce::jmax (D - 0.11f * r, 0.0f), juce::jmax (D - 0.11f * r, 0.0f),
                       juce::jmax (0.11f * r, 1.0f));

        g.setColour (withAlphaByte (colours::outline, 242));
        g.drawEllipse (c - r + 0.5f, c - r + 0.5f, juce::jmax (D - 1.0f, 0.0f), juce::jmax (D - 1.0f, 0.0f), 1.1f);

        // Lower shade
        g.setColour (withAlphaByte (black, 87));
        // Pi is straight down in this convention, so the arc spans 1.15 radians to either side of
        // the bottom.
        g.strokePath (arc (c, c, r - 0.8f, juce::MathConstants<float>::pi - 1.15f, juce::MathConstants<float>::pi + 1.15f),
                      roundStroke (1.2f));

        // Highlights
        const juce::Colour highlight (keyColour.getHue(), keyColour.getSaturation() * 0.16f,
                                      juce::jlimit (0.0f, 1.0f, keyColour.getBrightness() * 0.4f + 0.55f), 1.0f);

        // The highlight keeps the accent's hue but little of its strength: saturation 0.8 becomes
        // 0.128 and brightness 0.5 becomes 0.75.
        struct Highlight { float halfAngle, width, alpha; };

        // Three arcs centred on the top lie over one another, from long, wide and faint to short,
        // thin and strong, so the light fades towards the sides.
        for (const auto& h : { Highlight { 1.45f, 1.6f, 0.12f }, Highlight { 1.15f, 1.3f, 0.3f }, Highlight { 0.8f, 1.0f, 0.6f } })
        {
            g.setColour (highlight.withAlpha (h.alpha));
            g.strokePath (arc (c, c, r - 1.0f, -h.halfAngle, h.halfAngle), roundStroke (h.width));
        }

        return image;
    }

    //==============================================================================
    void GlassLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                 bool highlighted, bool down)
    {
        const ScopedControlFrame frame (g, button);

        // Two units stay free on each side for the focus ring. An 80 by 28 button gives w 76, h 24
        // and r 12, half the height, which makes the ends round.
        const auto w = juce::jmax ((float) button.getWidth() - 4.0f, 0.0f);
        const auto h = juce::jmax ((float) button.getHeight() - 4.0f, 0.0f);
        const auto r = h / 2.0f;

        // The lit pill is inset by a further 0.6 on each side: for the 80-wide button it runs from
        // 2.6 to 77.4.
        if (button.getToggleState())
            drawGlassPillOn (g, { 2.6f, 2.6f, juce::jmax (w - 1.2f, 0.0f), juce::jmax (h - 1.2f, 0.0f) },
                             accent, accentLight, r, down);
        else
            drawGlassPill (g, { 2.0f, 2.0f, w, h }, r, highlighted, down);

        if (button.hasKeyboardFocus (false))
        {
            g.setColour (withAlphaByte (accent, 166));
            // Lies 1.4 outside the pill and has a radius larger by the same 1.4, so the two
            // outlines stay parallel round the ends.
            g.drawRoundedRectangle (0.6f, 0.6f, juce::jmax (w + 2.8f, 0.0f), juce::jmax (h + 2.8f, 0.0f), r + 1.4f, 1.2f);
        }
    }

    juce::Font GlassLookAndFeel::getTextButtonFont (juce::TextButton&, int)
    {
        return makeFont (10.5f, true).withExtraKerningFactor (0.08f);
    }

    void GlassLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool)
    {
        const ScopedControlFrame frame (g, button);

        // Goes through the virtual font method, so the painted text matches the font reported to
        // JUCE for this button.
        g.setFont (getTextButtonFont (button, button.getHeight()));

        const juce::Rectangle<int> area (4, 0, juce::jmax (button.getWidth() - 8, 0), juce::jmax (button.getHeight(), 0));
        const auto text = button.getButtonText();

        if (button.getToggleState())
        {
            // A darker accent copy one unit lower goes down first, so the ink text stands out from
            // the lit pill.
            g.setColour (withAlphaByte (accent.darker (0.55f), 140));
            g.drawFittedText (text, area.translated (0, 1), juce::Justification::centred, 1);
            g.setColour (colours::ink);
        }
        else
        {
            g.setColour (highlighted ? colours::brightText : colours::text);
        }

        g.drawFittedText (text, area, juce::Justification::centred, 1);
    }

    juce::Font GlassLookAndFeel::getPopupMenuFont()
    {
        return makeFont (13.0f, false);
    }

    //==============================================================================
    void GlassLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown,
                                         int, int, int, int, juce::ComboBox& box)
    {
        // The inset keeps the outline strokes inside the component; the width and height cannot go
        // below zero in a tiny box.
        const juce::Rectangle<float> area (0.8f, 0.8f, juce::jmax ((float) width - 1.6f, 0.0f),
                                           juce::jmax ((float) height - 1.6f, 0.0f));

        drawGlassPill (g, area, 8.0f, box.isMouseOver (false), isButtonDown);

        if (box.hasKeyboardFocus (true))
        {
            g.setColour (withAlphaByte (accent, 166));
            g.drawRoundedRectangle (area, 8.0f, 1.0f);
        }

        // The chevron's middle lies 14 units from the right edge of the area, and its arms reach 4
        // units to either side.
        const auto cx = area.getRight() - 14.0f;
        const auto cy = area.getCentreY() + 0.5f;

        juce::Path chevron;
        chevron.startNewSubPath (cx - 4.0f, cy - 2.0f);
        chevron.lineTo (cx, cy + 2.5f);
        chevron.lineTo (cx + 4.0f, cy - 2.0f);

        g.setColour (colours::mutedText);
        g.strokePath (chevron, roundStroke (1.6f));
    }

    juce::Font GlassLookAndFeel::getComboBoxFont (juce::ComboBox&)
    {
        return makeFont (10.5f, true).withExtraKerningFactor (0.06f);
    }

    //==============================================================================
    void GlassLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
    {
        // A label whose parent is a slider is taken to be its value box; other labels get the
        // stock drawing.
        auto* slider = dynamic_cast<juce::Slider*> (label.getParentComponent());

        if (slider == nullptr)
        {
            juce::LookAndFeel_V2::drawLabel (g, label);
            return;
        }

        // The open text editor shows the text itself, and painting it here as well would double
        // it.
        if (label.isBeingEdited())
            return;

        // No ScopedControlFrame is used here, so a disabled label is dimmed through its own alpha,
        // 102 of 255 or 40 percent.
        g.setColour (label.isEnabled() ? colours::brightText : withAlphaByte (colours::brightText, 102));
        g.setFont (makeFont (sliderValueFontHeight (*slider), true));
        g.drawFittedText (label.getText(), 0, 0, label.getWidth(), label.getHeight(), label.getJustificationType(), 1);
    }

    juce::Font GlassLookAndFeel::getLabelFont (juce::Label& label)
    {
        // Uses the same font as drawLabel, so the text keeps its size when JUCE asks for the
        // label's font, as it does for the editor.
        if (auto* slider = dynamic_cast<juce::Slider*> (label.getParentComponent()))
            return makeFont (sliderValueFontHeight (*slider), true);

        return label.getFont();
    }

    //==============================================================================
    void GlassLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                             float sliderPos, float minSliderPos, float maxSliderPos,
                                             juce::Slider::SliderStyle style, juce::Slider& slider)
    {
        const bool vertical = style == juce::Slider::LinearVertical;

        // Bars and multi-value styles need other geometry and go to the stock drawing.
        if (! vertical && style != juce::Slider::LinearHorizontal)
        {
            juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
            return;
        }

        const ScopedControlFrame frame (g, slider);

        // The track is 5 thick and stops 4 short of each end, with a length of at least 8. A
        // horizontal slider 100 wide at x 0 gets tw 92 and tx 4.
        const auto tw = vertical ? 5.0f : juce::jmax ((float) width - 8.0f, 8.0f);
        const auto th = vertical ? juce::jmax ((float) height - 8.0f, 8.0f) : 5.0f;
        const auto tx = (float) x + ((float) width - tw) / 2.0f;
        const auto ty = (float) y + ((float) height - th) / 2.0f;

        g.setColour (colours::linearTrack);
        g.fillRoundedRectangle (tx, ty, tw, th, 2.5f);

        // A dark line inside the left or top edge and a light one just past the opposite edge make
        // the track look sunken.
        g.setColour (withAlphaByte (black, 115));
        if (vertical) g.fillRect (tx, ty + 1.5f, 1.2f, th - 3.0f);
        else          g.fillRect (tx + 1.5f, ty, tw - 3.0f, 1.2f);

        g.setColour (withAlphaByte (white, 15));
        if (vertical) g.fillRect (tx + tw + 0.4f, ty + 1.5f, 1.0f, th - 3.0f);
        else          g.fillRect (tx + 1.5f, ty + th + 0.4f, tw - 3.0f, 1.0f);

        // sliderPos is a pixel position, not a proportion, and is kept within the track. A
        // vertical fill hangs from the thumb to the bottom: with ty 4, th 100 and sliderPos 29 it
        // runs from 29 to 104.
        const auto p = vertical ? juce::jlimit (ty, ty + th, sliderPos) : juce::jlimit (tx, tx + tw, sliderPos);
        const auto fill = vertical ? juce::Rectangle<float> (tx, p, tw, ty + th - p)
                                   : juce::Rectangle<float> (tx, ty, p - tx, th);

        // A fill of one unit or less is left out; its glow, widened by 2 on each side, would show
        // colour at the minimum.
        if ((vertical ? fill.getHeight() : fill.getWidth()) > 1.0f)
        {
            g.setColour (withAlphaByte (accent, 51));
            g.fillRoundedRectangle (fill.expanded (2.0f), 4.5f);

            // The gradient spans the fill and not the whole track, so the light end always sits at
            // the thumb.
            g.setGradientFill (juce::ColourGradient (accent, fill.getBottomLeft(), accentLight, fill.getTopRight(), false));
            g.fillRoundedRectangle (fill, 2.5f);
        }

        // The thumb follows the slider's thickness within limits: 20 gives 16, while 40 gives 36
        // and is cut to 20.
        const auto k = juce::jlimit (12, 20, (vertical ? width : height) - 4);
        const auto scale = physicalScaleOf (g);
        const auto thumb = vertical ? juce::Point<float> (tx + tw / 2.0f, p) : juce::Point<float> (p, ty + th / 2.0f);
        drawKnob (g, getKnobImage (k, scale), scale, thumb);

        if (slider.hasKeyboardFocus (true))
        {
            g.setColour (withAlphaByte (colours::brightText, 166));
            g.drawRoundedRectangle ((float) x + 1.0f, (float) y + 1.0f, juce::jmax ((float) width - 2.0f, 0.0f),
                                    juce::jmax ((float) height - 2.0f, 0.0f), 4.0f, 1.2f);
        }

        // The grip mark crosses the direction of travel. For a thumb of 20 it reaches 4.2 to each
        // side of the centre.
        const auto half = 0.21f * (float) k;
        g.setColour (withAlphaByte (colours::brightText, 235));

        if (vertical)
            g.drawLine (thumb.x - half, thumb.y, thumb.x + half, thumb.y, 1.6f);
        else
            g.drawLine (thumb.x, thumb.y - half, thumb.x, thumb.y + half, 1.6f);
    }

    void GlassLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                             float sliderPos, float startAngle, float endAngle, juce::Slider& slider)
    {
        const ScopedControlFrame frame (g, slider);

        // Fits the largest circle inside a margin of 6 and centres it. For 72 by 92 at the origin,
        // fw is 60 and fh 80, so d is 60, left 6, top 16 and the centre (36, 46).
        const auto fh = juce::jmax ((float) height - 12.0f, 0.0f);
        const auto fw = juce::jmax ((float) width - 12.0f, 0.0f);
        const auto d = juce::jmin (fw, fh);
        const auto R = d / 2.0f;
        const auto left = (float) x + 6.0f + (fw - d) / 2.0f;
        const auto top = (float) y + 6.0f + (fh - d) / 2.0f;
        const auto cx = left + R, cy = top + R;

        // Here sliderPos is a proportion from 0 to 1, unlike the pixel position in
        // drawLinearSlider.
        const auto angle = startAngle + sliderPos * (endAngle - startAngle);
        // t is the radius of the value arc and u that of the knob. With R 30 they are 25.5 and
        // 16.83, which rounds to a knob diameter of 34. The 4.5 taken off is half the width of the
        // glow stroke, so the glow stays inside the circle.
        const auto t = R - 4.5f;
        const auto u = 0.66f * t;

        const auto scale = physicalScaleOf (g);
        const auto knobDiameter = juce::jmax (juce::roundToInt (2.0f * u), 10);
        drawKnob (g, getKnobImage (knobDiameter, scale), scale, { cx, cy });

        const auto ring = juce::Rectangle<float> (left - 1.0f, top - 1.0f, juce::jmax (d + 2.0f, 0.0f), juce::jmax (d + 2.0f, 0.0f));

        // Keyboard focus takes precedence, so the fainter hover ring is not drawn on top of it.
        if (slider.hasKeyboardFocus (true))
        {
            g.setColour (colours::brightText.withAlpha (0.65f));
            g.drawEllipse (ring, 1.3f);
        }
        else if (slider.isMouseOverOrDragging())
        {
            g.setColour (colours::brightText.withAlpha (0.25f));
            g.drawEllipse (ring, 0.8f);
        }

        // Ticks need room between knob and arc. The gap is 0.34 * t, so they appear once t reaches
        // about 30.9, a dial roughly 71 across.
        if (t - u >= 10.5f)
        {
            const auto inner = u + 2.5f;
            // Ends the ticks at least 5 inside the arc's centre line, clear of the glow's half
            // width of 4.5.
            const auto outer = juce::jmin (t - 5.0f, u + 5.8f);

            for (int i = 0; i <= 20; ++i)
            {
                // Twenty equal parts need 21 marks, both ends included; every fifth one is
                // stronger and marks a quarter of the range.
                const auto a = startAngle + (float) i * (endAngle - startAngle) / 20.0f;
                g.setColour (colours::faintText.withAlpha (i % 5 == 0 ? 0.55f : 0.32f));
                g.drawLine ({ polar (cx, cy, inner, a), polar (cx, cy, outer, a) }, 1.0f);
            }
        }

        g.setColour (withAlphaByte (colours::outline, 230));
        g.strokePath (arc (cx, cy, t, startAngle, endAngle), roundStroke (1.6f));

        // Close to zero the arc would be little more than the round caps of its strokes, so it is
        // left out and the dot alone shows the position.
        if (sliderPos > 0.004f)
        {
            const auto valueArc = arc (cx, cy, t, startAngle, angle);
            g.setColour (withAlphaByte (accent, 41));
            g.strokePath (valueArc, roundStroke (9.0f));

            // The gradient is fixed to the dial, from lower left to upper right, so a point on the
            // arc keeps its colour as the value moves.
            g.setGradientFill (juce::ColourGradient (accent, cx - t, cy + t, accentLight, cx + t, cy - t, false));
            g.strokePath (valueArc, roundStroke (3.0f));
        }

        g.setColour (withAlphaByte (colours::brightText, 235));
        // The pointer lies on the knob's face: with u 16.83 it runs from about 7.6 to 14.8 from
        // the centre. It is drawn here and not in the cached image, which is shared by every
        // angle.
        g.drawLine ({ polar (cx, cy, 0.45f * u, angle), polar (cx, cy, 0.88f * u, angle) }, 2.0f);

        const auto dot = polar (cx, cy, t, angle);
        g.setColour (withAlphaByte (accentLight, 89));
        // A soft halo goes under the smaller solid dot, both centred on the end of the value arc.
        g.fillEllipse (juce::Rectangle<float> (9.0f, 9.0f).withCentre (dot));
        g.setColour (accentLight);
        g.fillEllipse (juce::Rectangle<float> (4.2f, 4.2f).withCentre (dot));
    }

    juce::Label* GlassLookAndFeel::createSliderTextBox (juce::Slider& slider)
    {
        auto* label = juce::LookAndFeel_V4::createSliderTextBox (slider);
        // Set on the label itself, these replace the colours the base method gave it.
        label->setJustificationType (juce::Justification::centred);
        label->setColour (juce::Label::textColourId, colours::brightText);
        label->setColour (juce::Label::backgroundColourId, colours::transparent);
        label->setColour (juce::Label::outlineColourId, colours::transparent);
        label->setColour (juce::Label::backgroundWhenEditingColourId, colours::control);
        // The accent is read once, when the label is made.
        label->setColour (juce::Label::outlineWhenEditingColourId, withAlphaByte (accent, 153));
        return label;
    }
}

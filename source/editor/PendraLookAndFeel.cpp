/*
 * Paints the editor's buttons, toggles, menus, combo boxes, rotary sliders and corner resizer in
 * the glass style. Properties set on a component choose its variant: plateKey swaps a button's
 * pill for a flat plate, compactKey selects the knobs drawn here, and rangeRingKey turns such a
 * knob into a ring. Text buttons and sliders without these keys fall back to GlassLookAndFeel for
 * their text or knob. The constructor registers default colours, and the knobs look up their fill
 * per slider, so a slider's own colour wins. Button and knob sizes follow scale; menu rows, combo
 * box outlines and the resizer use fixed sizes.
 */
#include "PendraLookAndFeel.h"

#include "framework/GlassColours.h"
#include "framework/GlassFont.h"
#include "framework/GlassPainters.h"
#include "graph/ThemePalette.h"

#include <cmath>

namespace pendra::ui
{
    namespace
    {
        namespace palette = ThemePalette;
        using orvex::glass::colours::transparent;
        using orvex::glass::colours::withAlphaByte;
        using orvex::glass::ScopedControlFrame;

        const juce::Colour knobTrack { 0x99070a0e };

        // An absent property reads as void, which converts to false, so leaving a key out and
        // setting it to false mean the same.
        bool hasProperty (const juce::Component& component, const char* key)
        {
            return static_cast<bool> (component.getProperties()[key]);
        }

        // Angle 0 points up and grows clockwise, as JUCE's arcs and rotary sliders count it; y is
        // subtracted because it grows downwards. With radius 10, an angle of pi / 2 lands 10 to
        // the right of the centre.
        juce::Point<float> polar (juce::Point<float> centre, float radius, float angle)
        {
            return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
        }

        // A plain (mitered, flat-ended) arc stroke.
        void strokeArc (juce::Graphics& g, juce::Point<float> centre, float radius, float from, float to, float width)
        {
            juce::Path arc;
            arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, from, to, true);
            g.strokePath (arc, juce::PathStrokeType (width));
        }

        // Hovered, dragged, or holding the keyboard focus itself or in a child (its text box).
        bool isSliderEngaged (const juce::Slider& slider)
        {
            return slider.hasKeyboardFocus (true) || slider.isMouseOverOrDragging();
        }
    }

    PendraLookAndFeel::PendraLookAndFeel()
    {
        setAccentColours (palette::accent, palette::accentLight);

        setColour (juce::Slider::textBoxTextColourId, palette::textPrimary);
        setColour (juce::Slider::textBoxOutlineColourId, transparent);
        setColour (juce::Slider::textBoxBackgroundColourId, transparent);
        setColour (juce::Slider::rotarySliderFillColourId, palette::active);
        setColour (juce::Slider::rotarySliderOutlineColourId, palette::control);
        setColour (juce::ComboBox::backgroundColourId, palette::control);
        setColour (juce::ComboBox::textColourId, palette::textPrimary);
        setColour (juce::ComboBox::outlineColourId, palette::outline);
        setColour (juce::ComboBox::arrowColourId, palette::textMuted);
        setColour (juce::ComboBox::focusedOutlineColourId, palette::active);
        setColour (juce::PopupMenu::backgroundColourId, palette::surface);
        setColour (juce::PopupMenu::textColourId, palette::textSecondary);
        // Alpha 41 of 255, about 16 %: the same wash that drawPopupMenuItem and an open combo box
        // paint.
        setColour (juce::PopupMenu::highlightedBackgroundColourId, withAlphaByte (palette::active, 41));
        setColour (juce::PopupMenu::highlightedTextColourId, palette::textPrimary);
        setColour (juce::ToggleButton::textColourId, palette::textMuted);
        setColour (juce::TextButton::textColourOnId, palette::textOnAccent);
        setColour (juce::TextButton::textColourOffId, palette::textMuted);
        setColour (juce::TextButton::buttonColourId, palette::control);
        setColour (juce::TextButton::buttonOnColourId, palette::active);
    }

    // Shared by plate buttons and plate toggles, so that their labels match.
    juce::Font PendraLookAndFeel::getPlateFont() const
    {
        return orvex::glass::makeFont (9.5f * scale, true);
    }

    //==============================================================================
    void PendraLookAndFeel::drawGlassButtonShape (juce::Graphics& g, juce::Button& button, juce::Rectangle<float> r,
                                                  bool lit, bool highlighted, bool down)
    {
        // Half a pixel in on each side, so that a 1 px outline falls on whole pixels when
        // unscaled: 60 x 24 gives a body of 59 x 23 at 0.5, 0.5. The clamps keep a tiny button
        // from getting a negative size.
        const juce::Rectangle<float> body (r.getX() + 0.5f, r.getY() + 0.5f,
                                           juce::jmax (r.getWidth() - 1.0f, 0.0f), juce::jmax (r.getHeight() - 1.0f, 0.0f));
        // Capped at half the height: at scale 1 a 24 px button gets corners of 8, a 12 px one gets
        // 6 and so fully round ends.
        const auto corner = juce::jmin (r.getHeight() * 0.5f, 8.0f * scale);

        // The lit pill sits a further 1.2 px inside the body. It is not given the hover state, so
        // hovering changes the unlit pill alone.
        if (lit)
            orvex::glass::drawGlassPillOn (g, { body.getX() + 1.2f, body.getY() + 1.2f,
                                                juce::jmax (body.getWidth() - 2.4f, 0.0f), juce::jmax (body.getHeight() - 2.4f, 0.0f) },
                                           getAccentColour(), getAccentLightColour(), corner, down);
        else
            orvex::glass::drawGlassPill (g, body, corner, highlighted, down);

        // Asks about the button's own focus, not that of a child. The ring is drawn last so that
        // it lies over either pill.
        if (button.hasKeyboardFocus (false))
        {
            g.setColour (withAlphaByte (getAccentColour(), 153));
            g.drawRoundedRectangle ({ body.getX() + 0.5f, body.getY() + 0.5f,
                                      juce::jmax (body.getWidth() - 1.0f, 0.0f), juce::jmax (body.getHeight() - 1.0f, 0.0f) },
                                    corner, 1.0f);
        }
    }

    void PendraLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                  bool highlighted, bool down)
    {
        const ScopedControlFrame frame (g, button);
        const auto bounds = button.getLocalBounds().toFloat();

        if (! hasProperty (button, plateKey))
        {
            drawGlassButtonShape (g, button, bounds, button.getToggleState(), highlighted, down);
            return;
        }

        // Plate: no pill; an accent line when on and a faint wash when hovered or focused.
        button.setColour (juce::TextButton::textColourOnId, palette::textPrimary);
        button.setColour (juce::TextButton::textColourOffId, palette::textMuted);

        if (button.getToggleState())
        {
            // A 1 px line that leaves one pixel free below it: on a 24 px high button it covers y
            // = 22 to 23.
            g.setColour (withAlphaByte (getAccentColour(), 166));
            g.fillRect (0.0f, bounds.getHeight() - 2.0f, bounds.getWidth(), 1.0f);
        }

        if (highlighted || button.hasKeyboardFocus (false))
        {
            g.setColour (withAlphaByte (palette::textPrimary, 20));
            g.fillRect (bounds);
        }
    }

    juce::Font PendraLookAndFeel::getTextButtonFont (juce::TextButton& button, int buttonHeight)
    {
        // Scales the height of the base class's font and keeps its typeface and style.
        const auto font = GlassLookAndFeel::getTextButtonFont (button, buttonHeight);
        return font.withHeight (font.getHeight() * scale);
    }

    void PendraLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down)
    {
        // The same test as in drawButtonBackground, so that background and label use the same
        // variant.
        if (! hasProperty (button, plateKey))
        {
            GlassLookAndFeel::drawButtonText (g, button, highlighted, down);
            return;
        }

        const ScopedControlFrame frame (g, button);

        g.setColour (button.getToggleState() || highlighted ? palette::textPrimary : palette::textMuted);
        g.setFont (getPlateFont());
        g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, true);
    }

    void PendraLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down)
    {
        const ScopedControlFrame frame (g, button);

        // inactiveToggleKey makes a toggle that is on look as if it were off; its state is not
        // touched. Everything below must use lit, not the toggle state, or the two looks would
        // mix.
        const auto lit = button.getToggleState() && ! hasProperty (button, inactiveToggleKey);
        const auto w = (float) button.getWidth();
        const auto h = (float) button.getHeight();
        const auto s = scale;

        if (hasProperty (button, plateKey))
        {
            // A plate has no focus ring, so this wash shows keyboard focus as well as hover.
            if (highlighted || button.hasKeyboardFocus (false))
            {
                g.setColour (withAlphaByte (palette::textPrimary, 15));
                g.fillRect (0.0f, 0.0f, w, h);
            }

            g.setColour (lit ? getAccentColour() : withAlphaByte (palette::textMuted, 140));
            // At scale 1 the dot spans x = 4 to 7.2 and is centred on the height; the label starts
            // at 10.
            g.fillEllipse (4.0f * s, h / 2.0f - 1.6f * s, 3.2f * s, 3.2f * s);

            g.setColour (lit ? palette::textPrimary : palette::textMuted);
            g.setFont (getPlateFont());
            g.drawText (button.getButtonText(), juce::Rectangle<float> (10.0f * s, 0.0f, juce::jmax (w - 10.0f * s, 0.0f), h),
                        juce::Justification::centredLeft, true);
            return;
        }

        drawGlassButtonShape (g, button, { 0.0f, 0.0f, w, h }, lit, highlighted, down);

        g.setColour (lit ? palette::textOnAccent : palette::textMuted);
        // Half the height, but at most 12 times scale: 20 px high gives 10, and 40 px gives 12 at
        // scale 1.
        g.setFont (orvex::glass::makeFont (juce::jmin (h * 0.5f, 12.0f * s), true));
        g.drawText (button.getButtonText(), juce::Rectangle<float> (0.0f, 0.0f, w, h), juce::Justification::centred, false);
    }

    //==============================================================================
    void PendraLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                               bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool,
                                               const juce::String& text, const juce::String&,
                                               const juce::Drawable*, const juce::Colour*)
    {
        // Nothing here reads scale, so rows keep their sizes whatever the editor's scale. The
        // unnamed arguments (submenu flag, shortcut text, icon and text colour) have no effect on
        // the drawing.
        const auto r = area.toFloat();

        if (isSeparator)
        {
            g.setColour (withAlphaByte (palette::outline, 128));
            g.fillRect (r.getX() + 8.0f, r.getY() + r.getHeight() / 2.0f, juce::jmax (r.getWidth() - 16.0f, 0.0f), 1.0f);
            return;
        }

        // A disabled row gets no highlight, even with the mouse over it.
        if (isHighlighted && isActive)
        {
            const juce::Rectangle<float> back (r.getX() + 3.0f, r.getY() + 1.5f,
                                               juce::jmax (r.getWidth() - 6.0f, 0.0f), juce::jmax (r.getHeight() - 3.0f, 0.0f));
            const auto corner = juce::jmin (back.getHeight() / 2.0f, 8.0f);

            g.setColour (withAlphaByte (palette::active, 41));
            g.fillRoundedRectangle (back, corner);
            g.setColour (withAlphaByte (palette::active, 115));
            g.drawRoundedRectangle (back, corner, 1.0f);
        }

        // Disabled is tested first, so a ticked but disabled row is still dimmed.
        if (! isActive)
            g.setColour (withAlphaByte (palette::textMuted, 128));
        else
            g.setColour (isTicked || isHighlighted ? palette::textPrimary : palette::textSecondary);

        // No tick mark is drawn: a ticked row shows by its font and its brighter text.
        g.setFont (orvex::glass::makeFont (12.0f, isTicked));
        g.drawText (text, juce::Rectangle<float> (r.getX() + 12.0f, r.getY(), juce::jmax (r.getWidth() - 24.0f, 0.0f), r.getHeight()),
                    juce::Justification::centredLeft, true);
    }

    //==============================================================================
    void PendraLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool,
                                          int, int, int, int, juce::ComboBox& box)
    {
        const auto w = juce::jmax ((float) width - 1.0f, 0.0f);
        const auto h = juce::jmax ((float) height - 1.0f, 0.0f);
        // The outline is inset by half a pixel: a box 120 wide gives an area from 0.5 to 119.5.
        const juce::Rectangle<float> area (0.5f, 0.5f, w, h);
        const auto open = box.isPopupActive();

        // The open look replaces the pill, hover and focus ring altogether, so focus is drawn for
        // a closed box alone.
        if (open)
        {
            g.setColour (withAlphaByte (palette::active, 41));
            g.fillRoundedRectangle (area, 8.0f);
            g.setColour (palette::active);
            g.drawRoundedRectangle (area, 8.0f, 1.0f);
        }
        else
        {
            orvex::glass::drawGlassPill (g, area, 8.0f, box.isMouseOver (false), false);

            if (box.hasKeyboardFocus (false))
            {
                g.setColour (withAlphaByte (palette::active, 153));
                g.drawRoundedRectangle (area, 8.0f, 1.0f);
            }
        }

        // The arrow's centre lies 13 px left of the outline's right edge: for a 120 px box that is
        // 119 + 0.5 - 13 = 106.5.
        const auto cx = w + 0.5f - 13.0f;
        const auto cy = h / 2.0f + 0.5f;

        juce::Path chevron;
        chevron.startNewSubPath (cx - 3.5f, cy - 1.5f);
        chevron.lineTo (cx, cy + 2.5f);
        chevron.lineTo (cx + 3.5f, cy - 1.5f);

        g.setColour (open ? palette::textPrimary : palette::textMuted);
        g.strokePath (chevron, juce::PathStrokeType (1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    juce::Font PendraLookAndFeel::getComboBoxFont (juce::ComboBox& box)
    {
        return orvex::glass::makeFont (juce::jmin ((float) box.getHeight() * 0.5f, 12.0f * scale), true);
    }

    void PendraLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
    {
        // Leaves 8 px on the left and 16 px on the right for the arrow: a 120 px box gets a label
        // from x = 8 to 104.
        label.setBounds (8, 0, box.getWidth() - 24, box.getHeight());
        label.setFont (getComboBoxFont (box));
        label.setJustificationType (juce::Justification::centredLeft);
        label.setColour (juce::Label::textColourId, palette::textPrimary);
    }

    //==============================================================================
    void PendraLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                              float sliderPos, float startAngle, float endAngle, juce::Slider& slider)
    {
        // rangeRingKey is looked at after this test, so it has no effect on a slider without
        // compactKey.
        if (! hasProperty (slider, compactKey))
        {
            GlassLookAndFeel::drawRotarySlider (g, x, y, width, height, sliderPos, startAngle, endAngle, slider);
            return;
        }

        const ScopedControlFrame frame (g, slider);

        const juce::Point<float> centre ((float) x + (float) width / 2.0f, (float) y + (float) height / 2.0f);
        // The shorter side sets the size, so the knob stays round: 44 x 50 at scale 1 gives 44 / 2
        // - 2 = 20.
        const auto radius = (float) juce::jmin (width, height) / 2.0f - 2.0f * scale;
        // sliderPos runs from 0 to 1, so 0.5 gives the angle halfway between start and end.
        const auto angle = startAngle + sliderPos * (endAngle - startAngle);

        if (hasProperty (slider, rangeRingKey))
            drawRangeRing (g, centre, radius, angle, startAngle, endAngle, slider);
        else
            drawCompactKnob (g, centre, radius, angle, startAngle, endAngle, slider);
    }

    // Draws a thin full track, then the value arc twice, wide and faint below narrow and bright,
    // then a thumb at its end. At sliderPos 0.5 the angle equals the middle, so the arc has no
    // length and the thumb stands alone on the track.
    void PendraLookAndFeel::drawRangeRing (juce::Graphics& g, juce::Point<float> centre, float D, float angle,
                                           float startAngle, float endAngle, juce::Slider& slider)
    {
        const auto s = scale;
        const auto fill = slider.findColour (juce::Slider::rotarySliderFillColourId);
        const auto mid = startAngle + (endAngle - startAngle) / 2.0f;

        g.setColour (withAlphaByte (palette::textMuted, 46));
        strokeArc (g, centre, D, startAngle, endAngle, 1.0f * s);

        // Bipolar: from the middle (no range) towards the value.
        const auto from = juce::jmin (angle, mid), to = juce::jmax (angle, mid);
        // from and to are sorted, so a value below the middle gives an arc that ends there instead
        // of starting there.
        g.setColour (withAlphaByte (fill, 41));
        strokeArc (g, centre, D, from, to, 5.0f * s);
        g.setColour (withAlphaByte (fill.brighter (0.25f), 204));
        strokeArc (g, centre, D, from, to, 2.0f * s);

        const auto thumb = polar (centre, D, angle);
        g.setColour (fill.brighter (0.35f));
        g.fillEllipse (juce::Rectangle<float> (4.0f * s, 4.0f * s).withCentre (thumb));

        if (isSliderEngaged (slider))
        {
            g.setColour (withAlphaByte (palette::textPrimary, 204));
            g.drawEllipse (juce::Rectangle<float> (6.0f * s, 6.0f * s).withCentre (thumb), 1.0f);
        }
    }

    // Layers the knob from back to front: body image, tick marks, arc track, value arc, pointer
    // and, when engaged, a ring. D is the radius at which the ticks end; the body is smaller so
    // that the ticks stay visible around it.
    void PendraLookAndFeel::drawCompactKnob (juce::Graphics& g, juce::Point<float> centre, float D, float angle,
                                             float startAngle, float endAngle, juce::Slider& slider)
    {
        const auto s = scale;
        const auto fill = slider.findColour (juce::Slider::rotarySliderFillColourId);
        // The body's radius: with D = 20 at scale 1 it is 14, while the longest ticks reach
        // inwards to 16.8.
        const auto k = D - 6.0f * s;

        {
            // The image is asked for at the context's physical scale, then its pixel size is
            // divided by that scale to get the drawn size. One image pixel thus meets one device
            // pixel, and the body stays sharp on a dense display.
            const auto physical = physicalScaleOf (g);
            const auto& image = getKnobImage (juce::roundToInt (2.0f * k), physical);
            const auto bounds = juce::Rectangle<float> ((float) image.getWidth() / physical, (float) image.getHeight() / physical)
                                    .withCentre (centre);
            // JUCE draws images with the context's current opacity, so one left over from an
            // earlier translucent colour would fade the knob.
            g.setOpacity (1.0f);
            g.drawImage (image, bounds, juce::RectanglePlacement::stretchToFit);
        }

        // Seventeen marks divide the sweep into 16 equal steps. Every fourth is long, which gives
        // five long marks, and i = 8 falls on the middle, where a gain arc begins.
        for (int i = 0; i <= 16; ++i)
        {
            const auto major = i % 4 == 0;
            const auto a = startAngle + (float) i * (endAngle - startAngle) / 16.0f;
            const auto length = (major ? 3.2f : 1.7f) * s;

            g.setColour (palette::textMuted.withAlpha (major ? 0.62f : 0.28f));
            g.drawLine ({ polar (centre, D - length, a), polar (centre, D, a) }, 0.8f * s);
        }

        // Just outside the ticks' outer ends. Track and value arc share this radius, so the value
        // covers the track.
        const auto arcRadius = D + 0.3f * s;
        g.setColour (knobTrack);
        strokeArc (g, centre, arcRadius, startAngle, endAngle, 1.25f * s);

        // Gain knobs grow from the middle (0 dB), the others from the start. The band panel
        // names its knob by its caption "GAIN", so the name is matched in any case.
        const auto origin = slider.getName().containsIgnoreCase ("gain") ? startAngle + (endAngle - startAngle) / 2.0f : startAngle;
        // Sorted so that the arc runs forwards on either side of the origin: a gain knob at
        // sliderPos 0.25 fills from a quarter to half of the sweep, any other from the start to a
        // quarter.
        const auto from = juce::jmin (angle, origin), to = juce::jmax (angle, origin);
        g.setColour (withAlphaByte (fill, 36));
        strokeArc (g, centre, arcRadius, from, to, 4.0f * s);
        g.setColour (withAlphaByte (fill, 230));
        strokeArc (g, centre, arcRadius, from, to, 1.6f * s);

        g.setColour (withAlphaByte (palette::textPrimary, 242));
        // The pointer stays inside the body: for k = 14 it runs from radius 7.6 to 12.3.
        g.drawLine ({ polar (centre, 0.54f * k, angle), polar (centre, 0.88f * k, angle) }, 1.8f * s);

        if (isSliderEngaged (slider))
        {
            g.setColour (withAlphaByte (fill, 166));
            g.drawEllipse (juce::Rectangle<float> (2.0f * k, 2.0f * k).withCentre (centre), 1.0f);
        }
    }

    juce::Label* PendraLookAndFeel::createSliderTextBox (juce::Slider& slider)
    {
        // The base class makes the label; this restyles it before handing it to the slider.
        auto* label = GlassLookAndFeel::createSliderTextBox (slider);
        label->setColour (juce::Label::textColourId, palette::textPrimary);
        label->setColour (juce::Label::backgroundColourId, transparent);
        label->setColour (juce::Label::outlineColourId, transparent);
        // The two TextEditor colours are set on the label because JUCE's label passes them to the
        // editor it opens for typing.
        label->setColour (juce::TextEditor::highlightColourId, withAlphaByte (palette::active, 76));
        label->setColour (juce::TextEditor::focusedOutlineColourId, palette::active);
        label->setJustificationType (juce::Justification::centred);
        return label;
    }

    //==============================================================================
    void PendraLookAndFeel::drawCornerResizer (juce::Graphics& g, int w, int h, bool isMouseOver, bool isMouseDragging)
    {
        g.setColour (isMouseOver || isMouseDragging ? withAlphaByte (palette::textMuted, 217)
                                                    : withAlphaByte (palette::outline, 230));

        const auto fw = (float) w, fh = (float) h;

        for (int i = 1; i <= 3; ++i)
        {
            // Gives 7, 11 and 15, so the three diagonals span 4, 8 and 12 px, all ending 3 px
            // short of the right and bottom edges.
            const auto reach = (float) (4 * i + 3);
            g.drawLine (fw - reach, fh - 3.0f, fw - 3.0f, fh - reach, 1.0f);
        }
    }
}

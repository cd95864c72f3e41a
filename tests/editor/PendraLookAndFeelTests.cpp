/*
 * Draws controls through PendraLookAndFeel into small images in memory and reads single pixels
 * back, so most of these tests need no window. Expected colours are built by blending palette
 * colours in drawing order, and expected positions are worked out from the control's size and the
 * UI scale, so a change to the drawing's measures has to be followed in the numbers here. Empty
 * areas are compared exactly, flat fills within a few steps, and text or thin lines by their
 * brightest pixel. The look is called directly, except in the sheet, where a component owns it and
 * its children inherit it.
 */
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "framework/GlassTestImages.h"
#include "graph/WindowTestSupport.h"

#include "editor/PendraLookAndFeel.h"
#include "graph/ThemePalette.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace pendra::ui;
using namespace quarl::test;

namespace
{
    namespace palette = ThemePalette;

    const juce::Colour black { 0xff000000 };
    // Used where the drawing's own opacity matters: on an opaque background the alpha of what was
    // drawn could no longer be read.
    const juce::Colour clear { 0x00000000 };
    // Green 196 against red 91, a lead of 105, so fillNear recognises it easily. The look's own
    // accent leads in red and is not mistaken for it.
    const juce::Colour green { 0xff5bc48e };   // a band colour as the knob fill

    constexpr float pi = juce::MathConstants<float>::pi;
    // Rotary angles count clockwise from 12 o'clock. The range spans 270 degrees, so a position p
    // points at -135 + 270 p degrees and 0.5 points straight up.
    constexpr float startAngle = -0.75f * pi;   // -135 degrees
    constexpr float endAngle = 0.75f * pi;

    float degrees (float d) { return d * pi / 180.0f; }

    juce::Colour over (juce::Colour base, juce::Colour c, int alpha)
    {
        // withAlpha replaces the alpha the colour had. Alpha runs from 0 to 255, so 128 over black
        // leaves about half the colour. In nested calls the innermost one is the layer drawn
        // first.
        return base.overlaidWith (c.withAlpha ((juce::uint8) alpha));
    }

    juce::Point<int> polarPixel (juce::Point<float> centre, float radius, float angle)
    {
        // With angle 0 pointing up and y growing downwards, x takes the sine and y the negative
        // cosine: radius 50 at angle 0 around (66, 66) gives (66, 16). Rounding down yields the
        // pixel that contains the point.
        return { (int) std::floor (centre.x + radius * std::sin (angle)), (int) std::floor (centre.y - radius * std::cos (angle)) };
    }

    // The largest channel sum within one pixel of (x, y): how strongly something was drawn there.
    int strongestAround (const juce::Image& image, juce::Point<int> p)
    {
        // Searching 3 x 3 pixels allows for a thin antialiased line that falls between two pixels.
        // Neighbours outside the image are skipped. On black the result runs from 0 for nothing
        // drawn to 765 for white.
        int best = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (image.getBounds().contains (p.x + dx, p.y + dy))
                {
                    const auto c = image.getPixelAt (p.x + dx, p.y + dy);
                    best = juce::jmax (best, (int) c.getRed() + (int) c.getGreen() + (int) c.getBlue());
                }
        return best;
    }

    // The knob fill drawn near (x, y): a pixel nearby whose green clearly leads.
    bool fillNear (const juce::Image& image, juce::Point<int> p)
    {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (image.getBounds().contains (p.x + dx, p.y + dy))
                {
                    const auto c = image.getPixelAt (p.x + dx, p.y + dy);
                    // Greys have nearly equal channels and fail the second condition, so ticks,
                    // track and knob body do not count as fill. A faint trace of the fill fails
                    // the first: over black, the green of 196 must cover more than about 56
                    // percent of the pixel to pass 110.
                    if (c.getGreen() > 110 && c.getGreen() > c.getRed() + 40)
                        return true;
                }
        return false;
    }

    // Brightest pixel in an area, as the largest channel sum.
    int brightestIn (const juce::Image& image, juce::Rectangle<int> area)
    {
        int best = 0;
        // Parts of the area beyond the image are cut off. An area wholly outside gives 0.
        area = area.getIntersection (image.getBounds());
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                best = juce::jmax (best, (int) c.getRed() + (int) c.getGreen() + (int) c.getBlue());
            }
        return best;
    }

    int sum (juce::Colour c) { return (int) c.getRed() + (int) c.getGreen() + (int) c.getBlue(); }

    // A compact knob as the band panel makes it, drawn by the look at the given UI scale.
    struct Knob
    {
        // The name matters to the drawing: the arc of a knob named for gain starts at the middle,
        // the arc of others at the left end. The look must outlive the knob, which keeps a
        // reference to it.
        Knob (PendraLookAndFeel& lookToUse, const juce::String& name, int size, bool ring = false)
            : look (lookToUse), slider (name)
        {
            slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
            slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
            // Selects the compact drawing. Without this property the slider gets the plain glass
            // knob, even if the ring property is set.
            slider.getProperties().set (PendraLookAndFeel::compactKey, true);
            slider.getProperties().set (PendraLookAndFeel::rangeRingKey, ring);
            slider.setColour (juce::Slider::rotarySliderFillColourId, green);
            slider.setSize (size, size);
        }

        juce::Image draw (float position, juce::Colour background = black)
        {
            return renderImage (slider.getWidth(), slider.getHeight(), background, [&] (juce::Graphics& g)
            {
                // The position is handed over as a proportion from 0 to 1 and is independent of
                // the slider's own value, which these tests leave alone.
                look.drawRotarySlider (g, 0, 0, slider.getWidth(), slider.getHeight(), position, startAngle, endAngle, slider);
            });
        }

        PendraLookAndFeel& look;
        juce::Slider slider;
    };

    // Draws the same thing enabled and disabled, and expects the second image to be the first one
    // faded as a whole. Fading each shape by itself would differ where shapes overlap: two layers
    // at half opacity cover 75 percent there, one faded layer only 50.
    void expectDisabledDrawingAtOneLayer (juce::Component& component, int width, int height,
                                          const std::function<void (juce::Graphics&)>& draw)
    {
        component.setEnabled (true);
        const auto enabled = renderImage (width, height, clear, draw);
        component.setEnabled (false);
        const auto disabled = renderImage (width, height, clear, draw);
        // Leaves the component enabled, so that a caller can run it through here again with other
        // properties.
        component.setEnabled (true);
        expectDrawnAtDisabledOpacity (enabled, disabled);
    }
}

//==============================================================================
TEST (PendraLook, ColourIdsAndAccent)
{
    PendraLookAndFeel look;

    // The values are ARGB with the alpha first. An entry of 0x00000000 is fully transparent, so
    // the slider's text box shows neither a back nor an outline.
    const std::pair<int, juce::uint32> expected[] {
        { juce::Slider::textBoxTextColourId, 0xFFF2F5F8 },
        { juce::Slider::textBoxOutlineColourId, 0x00000000 },
        { juce::Slider::textBoxBackgroundColourId, 0x00000000 },
        { juce::Slider::rotarySliderFillColourId, 0xFFFF4A2B },
        { juce::Slider::rotarySliderOutlineColourId, 0xFF1B1F26 },
        { juce::ComboBox::backgroundColourId, 0xFF1B1F26 },
        { juce::ComboBox::textColourId, 0xFFF2F5F8 },
        { juce::ComboBox::outlineColourId, 0xFF272C35 },
        { juce::ComboBox::arrowColourId, 0xFF79818C },
        { juce::ComboBox::focusedOutlineColourId, 0xFFFF4A2B },
        { juce::PopupMenu::backgroundColourId, 0xFF14161C },
        { juce::PopupMenu::textColourId, 0xFFC4CAD3 },
        { juce::PopupMenu::highlightedBackgroundColourId, 0x29FF4A2B },   // alpha 41
        { juce::PopupMenu::highlightedTextColourId, 0xFFF2F5F8 },
        { juce::ToggleButton::textColourId, 0xFF79818C },
        { juce::TextButton::textColourOnId, 0xFF0B0D11 },
        { juce::TextButton::textColourOffId, 0xFF79818C },
        { juce::TextButton::buttonColourId, 0xFF1B1F26 },
        { juce::TextButton::buttonOnColourId, 0xFFFF4A2B },
        // Set by the glass look from the accent pair.
        { juce::TextEditor::highlightColourId, 0x59FF4A2B },
        { juce::CaretComponent::caretColourId, 0xFFFF4A2B },
        { juce::ResizableWindow::backgroundColourId, 0xFF050608 },
    };

    for (const auto& [id, argb] : expected)
        EXPECT_EQ (look.findColour (id).getARGB(), argb) << "colour id 0x" << juce::String::toHexString (id);

    EXPECT_EQ (look.getAccentColour().getARGB(), 0xFFFF4A2Bu);
    EXPECT_EQ (look.getAccentLightColour().getARGB(), 0xFFFF7861u);
    // No scale has been set on this look, so this is the value it starts with.
    EXPECT_FLOAT_EQ (look.getScale(), 1.0f);
}

TEST (PendraLook, FontsFollowTheScale)
{
    PendraLookAndFeel look;
    juce::TextButton button ("b");
    juce::ComboBox box;

    struct Case { float scale; float buttonHeight; float plateHeight; int boxHeight; float boxFont; };
    // Button and plate fonts are 10.5 and 9.5 times the scale. The combo box font is the smaller
    // of half the box height and 12 times the scale, so a box 30 high at scale 1.5 gets 15, not
    // 18.
    const Case cases[] {
        { 1.0f, 10.5f, 9.5f, 30, 12.0f },      // min (15, 12)
        { 1.0f, 10.5f, 9.5f, 16, 8.0f },       // min (8, 12)
        { 1.5f, 15.75f, 14.25f, 40, 18.0f },   // min (20, 18)
        { 1.5f, 15.75f, 14.25f, 30, 15.0f },   // min (15, 18)
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scale);
        // The last case leaves the scale at 1.5, so the popup font check after the loop also shows
        // that its 13 does not grow with the scale.
        look.setScale (c.scale);
        box.setSize (120, c.boxHeight);

        const auto buttonFont = look.getTextButtonFont (button, 24);
        EXPECT_FLOAT_EQ (buttonFont.getHeight(), c.buttonHeight);
        EXPECT_TRUE (buttonFont.isBold());
        EXPECT_FLOAT_EQ (buttonFont.getExtraKerningFactor(), 0.08f);

        EXPECT_FLOAT_EQ (look.getPlateFont().getHeight(), c.plateHeight);
        EXPECT_TRUE (look.getPlateFont().isBold());

        EXPECT_FLOAT_EQ (look.getComboBoxFont (box).getHeight(), c.boxFont);
        EXPECT_TRUE (look.getComboBoxFont (box).isBold());
    }

    // Popup menus keep the glass font; the items draw their own at 12.
    EXPECT_FLOAT_EQ (look.getPopupMenuFont().getHeight(), 13.0f);
}

//==============================================================================
TEST (PendraLook, PlateToggleDotAndTextFollowTheLitState)
{
    // Scale 2 on 152 x 40: dot (8, 20 - 3.2, 6.4, 6.4), centre (11.2, 20); text from x 20.
    PendraLookAndFeel look;
    look.setScale (2.0f);

    juce::ToggleButton toggle ("DYN ON");
    toggle.getProperties().set (PendraLookAndFeel::plateKey, true);
    toggle.setSize (152, 40);

    const auto mutedDot = over (black, palette::textMuted, 140);

    // The last field is the expected result: a toggle is lit when it is on and not marked
    // inactive. Hovering adds a wash but does not light it.
    struct Case { const char* what; bool on; bool inactive; bool highlighted; bool lit; };
    const Case cases[] {
        { "on",                          true,  false, false, true },
        { "off",                         false, false, false, false },
        { "on but stored (inactive)",    true,  true,  false, false },
        { "off and hovered",             false, false, true,  false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        toggle.setToggleState (c.on, juce::dontSendNotification);
        toggle.getProperties().set (PendraLookAndFeel::inactiveToggleKey, c.inactive);

        const auto image = renderImage (152, 40, black, [&] (juce::Graphics& g) { look.drawToggleButton (g, toggle, c.highlighted, false); });
        // The hover wash lies beneath dot and text, so it becomes the backdrop from which the
        // expected colours are worked out.
        const auto base = c.highlighted ? over (black, palette::textPrimary, 15) : black;

        // Pixel (11, 20) contains the dot's centre. A lit dot is opaque and hides the backdrop. An
        // unlit one at alpha 140 covers about 55 percent, so the wash shows through it and has to
        // be part of the expected colour.
        EXPECT_LE (channelDifference (image.getPixelAt (11, 20), c.lit ? palette::accent : base.overlaidWith (palette::textMuted.withAlpha ((juce::uint8) 140))), 3);
        // Hover wash over the whole button, nothing else far from the dot and text.
        EXPECT_LE (channelDifference (image.getPixelAt (148, 3), base), 1);

        // Text: primary when lit, muted otherwise.
        const auto brightest = brightestIn (image, { 20, 0, 132, 40 });
        // Antialiased strokes may not quite reach the full text colour, so bright text is tested
        // against a lower bound and muted text against an upper one.
        if (c.lit)
            EXPECT_GT (brightest, sum (palette::textPrimary) - 40);
        else
            EXPECT_LE (brightest, sum (palette::textMuted) + 12);
    }

    EXPECT_EQ (mutedDot, over (black, palette::textMuted, 140));
}

TEST (PendraLook, GlassToggleIsLitOnlyWithoutTheInactiveProperty)
{
    PendraLookAndFeel look;
    // Without the plate property the same method draws the glass pill, so the inactive property is
    // checked here for the second style too.
    juce::ToggleButton toggle ("DYN");
    toggle.setSize (120, 32);

    struct Case { const char* what; bool on; bool inactive; bool lit; };
    const Case cases[] {
        { "on",       true,  false, true },
        { "off",      false, false, false },
        { "inactive", true,  true,  false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        toggle.setToggleState (c.on, juce::dontSendNotification);
        toggle.getProperties().set (PendraLookAndFeel::inactiveToggleKey, c.inactive);

        const auto image = renderImage (120, 32, black, [&] (juce::Graphics& g) { look.drawToggleButton (g, toggle, false, false); });

        // Left of the text, inside the pill: the accent body when lit, the neutral grey otherwise.
        const auto body = image.getPixelAt (12, 20);

        if (c.lit)
        {
            // The accent has red 255 and green 74. The wide margins leave room for the glass
            // shading on top of it.
            EXPECT_GT (body.getRed(), 180);
            EXPECT_LT (body.getGreen(), 140);
        }
        else
        {
            EXPECT_LT (body.getRed(), 60);
            // Red and blue lie close together in a grey, so this rules out a leftover tint of the
            // accent.
            EXPECT_NEAR ((int) body.getRed(), (int) body.getBlue(), 20);
            // Muted text on the neutral pill: nothing brighter than the muted colour.
            EXPECT_LE (brightestIn (image, { 30, 8, 60, 16 }), sum (palette::textMuted) + 12);
        }
    }
}

TEST (PendraLook, PlateButtonDrawsLineAndWashWithoutPill)
{
    PendraLookAndFeel look;
    juce::TextButton button ("EQ");
    button.getProperties().set (PendraLookAndFeel::plateKey, true);
    button.setSize (48, 36);
    button.setToggleState (true, juce::dontSendNotification);

    // Red is passed as the button's background colour, yet the expected values below contain none
    // of it: a plate has to ignore this argument.
    const auto image = renderImage (48, 36, black, [&] (juce::Graphics& g) { look.drawButtonBackground (g, button, juce::Colours::red, true, false); });

    // The accent line (0, 34, 48, 1) at alpha 166 under the hover wash of textPrimary at alpha 20.
    const auto wash = over (black, palette::textPrimary, 20);
    // The line is drawn first and the wash over it, so the wash lightens the line as well.
    // Blending in the other order would give another colour.
    const auto line = over (over (black, palette::accent, 166), palette::textPrimary, 20);

    // Both end pixels and the middle: the line runs over the full width of 48 and is not shortened
    // or rounded at the ends.
    for (int x : { 0, 24, 47 })
        EXPECT_LE (channelDifference (image.getPixelAt (x, 34), line), 2) << x;

    // Everything else is the flat wash, corners included: no pill, no outline.
    for (auto [x, y] : { std::pair { 0, 0 }, { 47, 0 }, { 24, 18 }, { 0, 35 }, { 47, 33 } })
        EXPECT_LE (channelDifference (image.getPixelAt (x, y), wash), 1) << x << ", " << y;

    // The plate sets its own text colours.
    EXPECT_EQ (button.findColour (juce::TextButton::textColourOnId), palette::textPrimary);
    // The drawing above set both colours on the button itself. The button was never given this
    // look, so findColour could not have fetched them from it.
    EXPECT_EQ (button.findColour (juce::TextButton::textColourOffId), palette::textMuted);

    // Off and idle: nothing at all.
    button.setToggleState (false, juce::dontSendNotification);
    const auto idle = renderImage (48, 36, black, [&] (juce::Graphics& g) { look.drawButtonBackground (g, button, juce::Colours::red, false, false); });
    // Compared with a tolerance of 0, so even a wash of the lowest alpha that changes a pixel
    // would be found.
    EXPECT_EQ (countPixelsDifferentFrom (idle, idle.getBounds(), black, 0), 0);

    // Plate text: primary when on or hovered, muted otherwise.
    struct Case { bool on; bool highlighted; bool bright; };
    // Hovering alone brightens the text of a plate button, unlike that of a plate toggle, which
    // stays muted until it is lit.
    for (const auto& c : { Case { true, false, true }, Case { false, true, true }, Case { false, false, false } })
    {
        button.setToggleState (c.on, juce::dontSendNotification);
        const auto text = renderImage (48, 36, black, [&] (juce::Graphics& g) { look.drawButtonText (g, button, c.highlighted, false); });
        const auto brightest = brightestIn (text, text.getBounds());
        if (c.bright) EXPECT_GT (brightest, sum (palette::textPrimary) - 40);
        else          EXPECT_LE (brightest, sum (palette::textMuted) + 12);
    }
}

TEST (PendraLook, GlassButtonPillAndText)
{
    PendraLookAndFeel look;
    juce::TextButton button ("A");
    button.setSize (80, 30);

    button.setToggleState (true, juce::dontSendNotification);
    auto on = renderImage (80, 30, black, [&] (juce::Graphics& g) { look.drawButtonBackground (g, button, juce::Colours::red, false, false); });
    EXPECT_GT (on.getPixelAt (40, 15).getRed(), 180);     // accent pill
    EXPECT_LT (on.getPixelAt (40, 15).getGreen(), 150);

    button.setToggleState (false, juce::dontSendNotification);
    auto off = renderImage (80, 30, black, [&] (juce::Graphics& g) { look.drawButtonBackground (g, button, juce::Colours::red, false, false); });
    EXPECT_LT (off.getPixelAt (40, 15).getRed(), 60);      // neutral pill
    // The lower bound shows that a pill is there at all, since the background's red is 0. The
    // neutral button colour has red 27, between the two limits.
    EXPECT_GT (off.getPixelAt (40, 15).getRed(), 15);
    // Corner c = min (15, 8) = 8: the outer corner pixel stays background.
    EXPECT_LE (channelDifference (off.getPixelAt (0, 0), black), 6);
}

//==============================================================================
TEST (PendraLook, PopupItemsWithoutTicksOrArrows)
{
    PendraLookAndFeel look;
    const juce::Rectangle<int> area (0, 0, 200, 24);

    // Every item is drawn with a shortcut text, and the ticked one also as a submenu, so the look
    // is offered all the extras it has to leave out.
    auto item = [&] (bool active, bool highlighted, bool ticked, bool subMenu)
    {
        return renderImage (200, 24, black, [&] (juce::Graphics& g)
        {
            look.drawPopupMenuItem (g, area, false, active, highlighted, ticked, subMenu, "Low Shelf", "Ctrl+L", nullptr, nullptr);
        });
    };

    // Ticked, not highlighted: bright bold text, no background, no tick, no arrow, no shortcut.
    const auto ticked = item (true, false, true, true);
    EXPECT_EQ (ticked.getPixelAt (6, 12), black);
    EXPECT_GT (brightestIn (ticked, { 12, 0, 176, 24 }), sum (palette::textPrimary) - 40);
    EXPECT_EQ (countPixelsDifferentFrom (ticked, { 0, 0, 12, 24 }, black, 0), 0);
    // The right-hand part of the row, from x 120 to 200, is where a shortcut or a submenu arrow
    // would be drawn.
    EXPECT_EQ (countPixelsDifferentFrom (ticked, { 120, 0, 80, 24 }, black, 0), 0);

    // Plain item: secondary text, regular weight (less ink than the bold one).
    const auto plain = item (true, false, false, false);
    const auto plainBrightest = brightestIn (plain, { 12, 0, 176, 24 });
    EXPECT_LE (plainBrightest, sum (palette::textSecondary) + 6);
    EXPECT_GT (plainBrightest, sum (palette::textSecondary) - 60);
    // Counting pixels that differ from black by more than 60 measures the ink. The fainter edge
    // pixels of the glyphs are left out of both counts.
    EXPECT_LT (countPixelsDifferentFrom (plain, area, black, 60), countPixelsDifferentFrom (ticked, area, black, 60));

    // Highlighted: a rounded back (3, 1.5, 194, 21) in the active colour at alpha 41, outlined at 115.
    const auto highlighted = item (true, true, false, false);
    // x 8 lies inside the back, which starts at 3, and left of the text, which starts at 12, so
    // the pixel shows the fill alone.
    EXPECT_LE (channelDifference (highlighted.getPixelAt (8, 12), over (black, palette::active, 41)), 2);
    // x 3 is the back's left edge. The outline lies on top of the fill there, so the pixel must be
    // clearly redder than the fill, while x 1 is outside and stays black.
    EXPECT_GT (highlighted.getPixelAt (3, 12).getRed(), over (black, palette::active, 41).getRed() + 20);
    EXPECT_EQ (highlighted.getPixelAt (1, 12), black);
    EXPECT_GT (brightestIn (highlighted, { 12, 0, 176, 24 }), sum (palette::textPrimary) - 60);

    // Disabled, even highlighted: no back, muted text at alpha 128.
    const auto disabled = item (false, true, false, false);
    EXPECT_EQ (disabled.getPixelAt (8, 12), black);
    EXPECT_LE (brightestIn (disabled, area), sum (over (black, palette::textMuted, 128)) + 6);
    // A lower bound too, so that a disabled item whose text was not drawn at all does not pass.
    EXPECT_GT (brightestIn (disabled, area), 60);

    // Separator on a 10 px row: (8, 5, 184, 1) in the outline colour at alpha 128.
    const auto separator = renderImage (200, 10, black, [&] (juce::Graphics& g)
    {
        // Active, highlighted and ticked are all set and a text is given. The separator flag has
        // to win over them, so that only the line appears.
        look.drawPopupMenuItem (g, { 0, 0, 200, 10 }, true, true, true, true, false, "x", {}, nullptr, nullptr);
    });
    EXPECT_LE (channelDifference (separator.getPixelAt (100, 5), over (black, palette::outline, 128)), 1);
    // The line covers x 8 to 191, as 8 + 184 = 192, so 7 and 192 are the first pixels beyond its
    // two ends.
    EXPECT_EQ (separator.getPixelAt (7, 5), black);
    EXPECT_EQ (separator.getPixelAt (192, 5), black);
    EXPECT_EQ (countPixelsDifferentFrom (separator, { 0, 0, 200, 5 }, black, 0), 0);
}

TEST (PendraLook, ComboBoxChevronAndText)
{
    PendraLookAndFeel look;
    juce::ComboBox box;
    box.setSize (120, 30);

    // The button rectangle is passed as zeros, so the chevron's place can come only from the width
    // and height of the box.
    const auto image = renderImage (120, 30, black, [&] (juce::Graphics& g) { look.drawComboBox (g, 120, 30, false, 0, 0, 0, 0, box); });

    // Chevron centre (119 + 0.5 - 13, 29 / 2 + 0.5) = (106.5, 15): apex (106.5, 17.5), arms up to 3.5 px out.
    EXPECT_GT (strongestAround (image, { 106, 17 }), sum (over (black, palette::textMuted, 150)));
    EXPECT_GT (strongestAround (image, { 103, 13 }), sum (over (black, palette::textMuted, 120)));
    // Looks between the arms, above the apex, where the chevron is open. That shows it points
    // down. The glass body is visible there, so the limit is not black but well below the muted
    // colour.
    EXPECT_LT (strongestAround (image, { 106, 11 }), sum (palette::textMuted) - 60);
    // The glass body fills the box.
    EXPECT_GT (image.getPixelAt (60, 15).getRed(), 15);

    juce::Label label;
    look.positionComboBoxText (box, label);
    // 120 - 8 - 96 leaves 16 px on the right for the chevron. The font follows the rule for combo
    // boxes, the smaller of 30 / 2 and 12.
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (8, 0, 96, 30));
    EXPECT_FLOAT_EQ (label.getFont().getHeight(), 12.0f);
    EXPECT_EQ (label.getJustificationType(), juce::Justification (juce::Justification::centredLeft));
    EXPECT_EQ (label.findColour (juce::Label::textColourId), palette::textPrimary);
}

TEST (PendraLook, CornerResizerLines)
{
    PendraLookAndFeel look;

    // 20 x 20: lines x + y = 30, 26 and 22 between (w - (4i + 3), h - 3) and (w - 3, h - (4i + 3)).
    auto draw = [&] (bool over, bool dragging)
    {
        // Within this lambda "over" is the hover flag and hides the blending function of the same
        // name.
        return renderImage (20, 20, black, [&] (juce::Graphics& g) { look.drawCornerResizer (g, 20, 20, over, dragging); });
    };

    const auto idle = draw (false, false);
    const auto hovered = draw (true, false);
    const auto dragged = draw (false, true);

    // One pixel on each line, judged by its centre: (14.5, 15.5) adds up to 30, (12.5, 13.5) to 26
    // and (10.5, 11.5) to 22. Pixel (13, 14), checked further down, adds up to 28, half-way
    // between two lines.
    for (auto p : { juce::Point<int> (14, 15), { 12, 13 }, { 10, 11 } })
    {
        EXPECT_GT (strongestAround (idle, p), 60);
        EXPECT_LE (strongestAround (idle, p), sum (over (black, palette::outline, 230)) + 3);
        EXPECT_GT (strongestAround (hovered, p), sum (palette::textMuted) / 2);
        // Dragging looks the same as hovering, so a drag that leaves the corner keeps the bright
        // lines.
        EXPECT_EQ (strongestAround (hovered, p), strongestAround (dragged, p));
    }

    // Between the lines, and beyond the last one, nothing is drawn.
    EXPECT_EQ (hovered.getPixelAt (13, 14), black);
    EXPECT_EQ (hovered.getPixelAt (4, 4), black);
    EXPECT_EQ (hovered.getPixelAt (18, 18), black);
}

TEST (PendraLook, SliderTextBoxColours)
{
    PendraLookAndFeel look;
    juce::Slider slider;
    // The look hands over a new label that the caller owns. The label is never given this look, so
    // the colours read below must have been set on the label itself.
    std::unique_ptr<juce::Label> label (look.createSliderTextBox (slider));

    EXPECT_EQ (label->findColour (juce::Label::textColourId), palette::textPrimary);
    EXPECT_EQ (label->findColour (juce::Label::backgroundColourId).getARGB(), 0u);
    EXPECT_EQ (label->findColour (juce::Label::outlineColourId).getARGB(), 0u);
    EXPECT_EQ (label->findColour (juce::TextEditor::highlightColourId).getARGB(), 0x4CFF4A2Bu);   // alpha 76
    EXPECT_EQ (label->findColour (juce::TextEditor::focusedOutlineColourId), palette::active);
    EXPECT_EQ (label->getJustificationType(), juce::Justification (juce::Justification::centred));
}

//==============================================================================
TEST (PendraLook, CompactKnobValueArcTicksAndPointer)
{
    // Scale 2, 132 x 132: centre (66, 66), D = 66 - 4 = 62, k = 62 - 12 = 50; value arc at radius
    // 62.6, 3.2 wide; ticks every 270 / 16 = 16.875 degrees, 6.4 long every fourth, else 3.4.
    PendraLookAndFeel look;
    look.setScale (2.0f);
    const juce::Point<float> centre (66.0f, 66.0f);
    // The arc is 3.2 wide around radius 62.6, so it covers 61 to 64.2 and the probe runs along its
    // middle.
    const auto onArc = [&] (float deg) { return polarPixel (centre, 62.6f, degrees (deg)); };

    // Probe angles half-way between ticks.
    const float probes[] { -126.6f, -92.8f, -41.2f, -7.5f, 43.1f, 76.9f, 110.6f };

    // The last two fields bound the lit part in degrees, both ends excluded, so equal limits mean
    // that no probe is lit.
    struct Case { const char* name; float position; float litBelow; float litAbove; };
    // The value's angle is -135 + 270 times the position: 0.75 gives 67.5 and 0.25 gives -67.5.
    // For the gain knob at 0.75 only the probe at 43.1 is lit, as -7.5 is below the middle and
    // 76.9 beyond the value.
    const Case cases[] {
        // Gain at its minimum: from the start (-135) to the middle (0).
        { "band4_gain knob (gain)", 0.0f,  -135.0f, 0.0f },
        // Gain at 0.75: from the middle to 67.5 degrees.
        { "gain",                   0.75f, 0.0f,   67.5f },
        // Any other knob at 0.75: from the start to 67.5.
        { "Frequency",              0.75f, -135.0f, 67.5f },
        // Any other knob at its minimum: no arc.
        { "Q",                      0.0f,  0.0f,   0.0f },
        // The band panel's knob is named by its caption: "GAIN" is a gain knob too.
        { "GAIN",                   0.25f, -67.5f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Knob knob (look, c.name, 132);
        const auto image = knob.draw (c.position);

        // Compares both ways: a probe inside the limits must be lit and one outside must not, so
        // an arc that is too long fails as well.
        for (auto deg : probes)
            EXPECT_EQ (fillNear (image, onArc (deg)), deg > c.litBelow && deg < c.litAbove) << deg << " degrees";
    }

    Knob knob (look, "freq", 132);
    const auto image = knob.draw (0.5f);
    saveTestImage (image, "pendra_look_compact_knob.png");

    // Ticks (at the minimum, so that no value arc glows near them): at radius 56 only the long
    // ones (i divisible by 4, from 55.6) reach in; the short ones start at 58.6.
    const auto atMinimum = knob.draw (0.0f);

    // 16 steps make 17 ticks, with one on each end of the range. The long ones are numbers 0, 4,
    // 8, 12 and 16.
    for (int i = 0; i <= 16; ++i)
    {
        const auto a = startAngle + (float) i * (endAngle - startAngle) / 16.0f;
        // The search reaches about one pixel around radius 56. That finds the long ticks, which
        // begin at 55.6, and stays short of 58.6, where the others begin.
        const auto strength = strongestAround (atMinimum, polarPixel (centre, 56.0f, a));

        if (i % 4 == 0) EXPECT_GT (strength, 120) << "tick " << i;
        else            EXPECT_LT (strength, 40) << "tick " << i;

        // Every tick reaches radius 60.5.
        EXPECT_GT (strongestAround (atMinimum, polarPixel (centre, 60.5f, a)), 60) << "tick " << i;
    }

    // Pointer at the value angle (0 at half way) from 0.54 k = 27 to 0.88 k = 44, bright.
    EXPECT_GT (strongestAround (image, polarPixel (centre, 36.0f, 0.0f)), sum (palette::textPrimary) - 60);
    // A quarter turn away there is only the knob body. It is not black, so the limit merely has to
    // stay below what the bright pointer reaches.
    EXPECT_LT (strongestAround (image, polarPixel (centre, 36.0f, degrees (90.0f))), 400);

    // The knob body (a cached glass knob of diameter 100) fills the middle.
    EXPECT_GT (sum (image.getPixelAt (66, 80)), 45);
    // No hover or focus: no ring at radius k = 50.
    EXPECT_FALSE (fillNear (image, polarPixel (centre, 50.0f, degrees (120.0f))));
}

TEST (PendraLook, RangeRingIsBipolarAroundTheMiddle)
{
    // Scale 2, 180 x 180: centre (90, 90), D = 90 - 4 = 86.
    PendraLookAndFeel look;
    look.setScale (2.0f);
    const juce::Point<float> centre (90.0f, 90.0f);
    // The third argument of the name, size and ring list turns on the ring property. The name
    // contains no "gain", so the start in the middle comes from the ring drawing itself.
    Knob ring (look, "band3_dynRange", 180, true);

    // At the middle value the arc has no length and the thumb sits at 12 o'clock (90, 4).
    const auto middle = ring.draw (0.5f);
    saveTestImage (middle, "pendra_look_range_ring.png");
    const auto thumb = middle.getPixelAt (90, 4);
    // The fill colour's own green is 196, so a value above 200 shows that the thumb is lighter
    // than the arc.
    EXPECT_GT (thumb.getGreen(), 200);
    for (auto deg : { -100.0f, -40.0f, 40.0f, 100.0f })
    {
        EXPECT_FALSE (fillNear (middle, polarPixel (centre, 86.0f, degrees (deg)))) << deg;
        // The faint track is still there.
        EXPECT_GT (strongestAround (middle, polarPixel (centre, 86.0f, degrees (deg))), 30) << deg;
    }

    // No knob: the centre stays empty.
    EXPECT_EQ (middle.getPixelAt (90, 90), black);

    // At 0.8 the arc runs from the middle to -135 + 0.8 * 270 = 81 degrees; at 0.2 to -81.
    const auto up = ring.draw (0.8f);
    const auto down = ring.draw (0.2f);
    // Both angles lie within the 81 degrees of the arc. Each is also tried on the opposite side,
    // which must stay unlit, so an arc drawn from the end of the range would be noticed.
    for (auto deg : { 20.0f, 60.0f })
    {
        EXPECT_TRUE (fillNear (up, polarPixel (centre, 86.0f, degrees (deg)))) << deg;
        EXPECT_FALSE (fillNear (up, polarPixel (centre, 86.0f, degrees (-deg)))) << deg;
        EXPECT_TRUE (fillNear (down, polarPixel (centre, 86.0f, degrees (-deg)))) << deg;
        EXPECT_FALSE (fillNear (down, polarPixel (centre, 86.0f, degrees (deg)))) << deg;
    }
    // 110 degrees is past the value at 81 but still on the track, so the arc has to stop at the
    // value.
    EXPECT_FALSE (fillNear (up, polarPixel (centre, 86.0f, degrees (110.0f))));
}

TEST (PendraLook, DisabledControlsAreDrawnInOneLayerAtReducedOpacity)
{
    PendraLookAndFeel look;

    {
        SCOPED_TRACE ("compact knob");
        Knob knob (look, "freq", 66);
        // The look is called directly here and not through Knob::draw, so that the helper can
        // supply its transparent background and switch the slider's enabled state between the two
        // drawings.
        expectDisabledDrawingAtOneLayer (knob.slider, 66, 66, [&] (juce::Graphics& g)
            { look.drawRotarySlider (g, 0, 0, 66, 66, 0.6f, startAngle, endAngle, knob.slider); });
    }
    {
        SCOPED_TRACE ("range ring");
        Knob ring (look, "range", 90, true);
        expectDisabledDrawingAtOneLayer (ring.slider, 90, 90, [&] (juce::Graphics& g)
            { look.drawRotarySlider (g, 0, 0, 90, 90, 0.9f, startAngle, endAngle, ring.slider); });
    }
    {
        SCOPED_TRACE ("glass knob, drawn by the glass look with its own single layer");
        juce::Slider slider;
        expectDisabledDrawingAtOneLayer (slider, 90, 90, [&] (juce::Graphics& g)
            { look.drawRotarySlider (g, 0, 0, 90, 90, 0.6f, startAngle, endAngle, slider); });
    }
    {
        SCOPED_TRACE ("plate toggle");
        juce::ToggleButton toggle ("SOLO");
        toggle.getProperties().set (PendraLookAndFeel::plateKey, true);
        toggle.setToggleState (true, juce::dontSendNotification);
        toggle.setSize (50, 20);
        // The dot measures 3.2 px per unit of scale, so this makes it 9.6 px wide inside the 20 px
        // high button.
        look.setScale (3.0f);   // a dot large enough to compare
        expectDisabledDrawingAtOneLayer (toggle, 50, 20, [&] (juce::Graphics& g) { look.drawToggleButton (g, toggle, true, false); });
        // The blocks share one look, so the scale is put back for the ones that follow.
        look.setScale (1.0f);
    }
    {
        SCOPED_TRACE ("glass toggle");
        juce::ToggleButton toggle ("DYN");
        toggle.setToggleState (true, juce::dontSendNotification);
        toggle.setSize (80, 24);
        expectDisabledDrawingAtOneLayer (toggle, 80, 24, [&] (juce::Graphics& g) { look.drawToggleButton (g, toggle, false, false); });
    }
    {
        SCOPED_TRACE ("glass and plate button backgrounds");
        juce::TextButton button ("x");
        button.setToggleState (true, juce::dontSendNotification);
        button.setSize (60, 24);
        expectDisabledDrawingAtOneLayer (button, 60, 24, [&] (juce::Graphics& g) { look.drawButtonBackground (g, button, black, true, false); });
        // The same button goes through a second time, now as a plate. The helper has enabled it
        // again after the first pass.
        button.getProperties().set (PendraLookAndFeel::plateKey, true);
        expectDisabledDrawingAtOneLayer (button, 60, 24, [&] (juce::Graphics& g) { look.drawButtonBackground (g, button, black, true, false); });
    }
}

TEST (PendraLook, PlainRotarySlidersKeepTheGlassDrawing)
{
    PendraLookAndFeel look;
    orvex::glass::GlassLookAndFeel glass;
    // Named "gain" on purpose of the comparison: without the compact property the name must not
    // change the drawing either.
    juce::Slider slider ("gain");

    // Takes the common base class, so that both looks are called through the same virtual method
    // with the same slider.
    auto draw = [&] (juce::LookAndFeel_V4& lf)
    {
        return renderImage (90, 90, black, [&] (juce::Graphics& g) { lf.drawRotarySlider (g, 0, 0, 90, 90, 0.3f, startAngle, endAngle, slider); });
    };

    EXPECT_EQ (maxImageDifference (draw (look), draw (glass)), 0);

    // The range ring key alone does not make a compact knob.
    slider.getProperties().set (PendraLookAndFeel::rangeRingKey, true);
    EXPECT_EQ (maxImageDifference (draw (look), draw (glass)), 0);
}

TEST (PendraLook, FocusedControls)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    // Within the scenario a failure is noted through checks.check and does not end it. The
    // collected failures are reported once at the end.
    const auto failures = runFocusScenario ([] (ScenarioChecks& checks)
    {
        PendraLookAndFeel look;
        TestWindow window;

        juce::TextButton plate ("EQ");
        plate.getProperties().set (PendraLookAndFeel::plateKey, true);
        plate.setWantsKeyboardFocus (true);
        plate.setToggleState (true, juce::dontSendNotification);

        Knob knob (look, "freq", 66);
        knob.slider.setWantsKeyboardFocus (true);

        window.addAndMakeVisible (plate);
        window.addAndMakeVisible (knob.slider);
        plate.setBounds (10, 10, 48, 36);
        knob.slider.setBounds (100, 10, 66, 66);
        // A component can take the keyboard focus only while it is showing, so the window gets
        // time to appear before the first grab.
        pumpMessages (50);

        // A focused plate button shows the wash even when not hovered.
        plate.grabKeyboardFocus();
        checks.check (plate.hasKeyboardFocus (false), "plate focused");
        // The highlighted argument is false, so the wash can come only from the keyboard focus.
        const auto button = renderImage (48, 36, black, [&] (juce::Graphics& g) { look.drawButtonBackground (g, plate, black, false, false); });
        checks.check (channelDifference (button.getPixelAt (24, 10), over (black, palette::textPrimary, 20)) <= 1, "focus wash");

        // A focused compact knob draws its ring of diameter 2k = 50 around the centre (33, 33).
        knob.slider.grabKeyboardFocus();
        checks.check (knob.slider.hasKeyboardFocus (false), "knob focused");
        const auto image = knob.draw (0.0f);
        // 160 degrees lies in the gap below the range, which ends at 135, and the arc is empty at
        // position 0. Fill colour at that spot can only belong to the focus ring.
        checks.check (fillNear (image, polarPixel ({ 33.0f, 33.0f }, 25.0f, degrees (160.0f))), "focus ring of the knob");
    });

    EXPECT_TRUE (failures.empty()) << describe (failures);
}

//==============================================================================
namespace
{
    // The band panel's kinds of controls, laid out at a UI scale, for a look at the whole drawing.
    struct LookSheet : juce::Component
    {
        explicit LookSheet (float s) : scale (s)
        {
            look.setScale (s);
            // The children inherit the look from here, so it must be set before anything is laid
            // out or painted with it.
            setLookAndFeel (&look);

            auto plateToggle = [&] (const char* text, bool on, bool inactive)
            {
                auto& t = *toggles.add (std::make_unique<juce::ToggleButton> (text));
                t.getProperties().set (PendraLookAndFeel::plateKey, true);
                t.getProperties().set (PendraLookAndFeel::inactiveToggleKey, inactive);
                t.setToggleState (on, juce::dontSendNotification);
                addAndMakeVisible (t);
            };

            // The order of these calls is the order from left to right. "ON" must stay first: the
            // pixel count in the sheet test looks for its dot in the first slot.
            plateToggle ("ON", true, false);
            plateToggle ("SOLO", false, false);
            plateToggle ("DYN STORED", true, true);

            for (bool on : { true, false })
            {
                auto& t = *toggles.add (std::make_unique<juce::ToggleButton> (on ? "GLASS ON" : "GLASS OFF"));
                t.setToggleState (on, juce::dontSendNotification);
                addAndMakeVisible (t);
            }

            struct ButtonEntry { const char* text; bool plate; bool on; };
            for (auto entry : { ButtonEntry { "EQ", true, true }, ButtonEntry { "DYN", true, false }, ButtonEntry { "x", true, false },
                                ButtonEntry { "PRESETS", false, false }, ButtonEntry { "A", false, true } })
            {
                auto& b = *buttons.add (std::make_unique<juce::TextButton> (entry.text));
                b.getProperties().set (PendraLookAndFeel::plateKey, entry.plate);
                b.setToggleState (entry.on, juce::dontSendNotification);
                addAndMakeVisible (b);
            }

            struct KnobEntry { const char* name; double value; int colour; bool ring; bool enabled; };
            // The order matters to resized, which lays the sixth entry as a ring around the fifth.
            // Both use the same colour index.
            for (auto entry : { KnobEntry { "freq", 0.5, 0, false, true }, KnobEntry { "gain", 0.2, 1, false, true },
                                KnobEntry { "gain", 0.9, 2, false, true }, KnobEntry { "q", 0.3, 3, false, false },
                                KnobEntry { "gain", 0.5, 4, false, true }, KnobEntry { "dynRange", 0.8, 4, true, true } })
            {
                auto& k = *knobs.add (std::make_unique<juce::Slider> (entry.name));
                k.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
                k.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
                k.setRange (0.0, 1.0);
                k.setValue (entry.value, juce::dontSendNotification);
                k.getProperties().set (PendraLookAndFeel::compactKey, true);
                k.getProperties().set (PendraLookAndFeel::rangeRingKey, entry.ring);
                k.setColour (juce::Slider::rotarySliderFillColourId, bandColours[(size_t) entry.colour]);
                k.setEnabled (entry.enabled);
                addAndMakeVisible (k);
            }

            disabledToggle.getProperties().set (PendraLookAndFeel::plateKey, true);
            disabledToggle.setToggleState (true, juce::dontSendNotification);
            disabledToggle.setEnabled (false);
            addAndMakeVisible (disabledToggle);

            box.addItemList ({ "Zero Latency", "2x Oversampled" }, 1);
            box.setSelectedId (2, juce::dontSendNotification);
            addAndMakeVisible (box);

            addAndMakeVisible (resizer);

            // Comes last because it calls resized, which needs all the controls to exist, the
            // sixth knob among them.
            setSize (px (640), px (270));
        }

        // The look is a member and is destroyed before the Component base, so it has to be
        // detached first.
        ~LookSheet() override { setLookAndFeel (nullptr); }

        int px (float v) const { return juce::roundToInt (v * scale); }

        void resized() override
        {
            int x = 10;
            for (auto* t : toggles)
            {
                // x counts in unscaled units and is scaled only here: 76 wide plus a gap of 8
                // makes the step of 84. At scale 2 the toggle is 152 x 40, the size used in the
                // plate toggle test.
                t->setBounds (px ((float) x), px (10), px (76), px (20));
                x += 84;
            }

            x = 10;
            for (auto* b : buttons)
            {
                b->setBounds (px ((float) x), px (40), px (60), px (20));
                x += 68;
            }

            // Takes the slot after the last button. Five buttons at 68 each put it at 10 + 5 * 68
            // = 350 units.
            disabledToggle.setBounds (px ((float) x), px (40), px (60), px (20));

            x = 10;
            for (int i = 0; i < knobs.size(); ++i)
            {
                // Knob 4 already has its bounds when the loop gets here. Growing them by 12 on
                // each side turns 66 into 90 units for the ring.
                if (i == 5)
                    knobs[i]->setBounds (knobs[4]->getBounds().expanded (px (12)));   // the ring around the last gain knob
                else
                    knobs[i]->setBounds (px ((float) x), px (80), px (66), px (66));
                x += 80;
            }

            box.setBounds (px (440), px (80), px (140), px (28));
            resizer.setBounds (getWidth() - px (16), getHeight() - px (16), px (16), px (16));
        }

        void paint (juce::Graphics& g) override
        {
            g.fillAll (palette::windowBackground);
            g.setColour (juce::Colour (0xFF2C2D2E));
            g.fillRect (getLocalBounds().removeFromTop (px (70)));

            // Popup menu items: ticked, plain, highlighted, disabled, a separator.
            const juce::Rectangle<int> menu (px (440), px (120), 180, 4 * 24 + 10);
            g.setColour (palette::surface);
            g.fillRect (menu);

            struct Item { const char* text; bool active, highlighted, ticked, separator; };
            int y = menu.getY();
            for (auto item : { Item { "Bell", true, false, true, false }, Item { "Low Shelf", true, false, false, false },
                               Item { "High Shelf", true, true, false, false }, Item { "", true, false, false, true },
                               Item { "Notch (disabled)", false, true, false, false } })
            {
                const auto h = item.separator ? 10 : 24;
                // The items are painted directly with this look, so they appear in the snapshot
                // without a popup menu being opened.
                look.drawPopupMenuItem (g, { menu.getX(), y, menu.getWidth(), h }, item.separator, item.active,
                                        item.highlighted, item.ticked, true, item.text, "Ctrl+B", nullptr, nullptr);
                y += h;
            }
        }

        float scale;
        // Declared before the controls, so it is destroyed after them: they use it for as long as
        // they exist.
        PendraLookAndFeel look;
        juce::OwnedArray<juce::ToggleButton> toggles;
        juce::OwnedArray<juce::TextButton> buttons;
        juce::OwnedArray<juce::Slider> knobs;
        juce::ToggleButton disabledToggle { "DISABLED" };
        juce::ComboBox box;
        juce::ResizableCornerComponent resizer { this, nullptr };
    };
}

TEST (PendraLook, SheetAtScaleOneAndTwo)
{
    LookSheet one (1.0f), two (2.0f);
    // The snapshot itself is taken at scale 1 for both, so the difference in size comes from the
    // UI scale alone: 640 x 270 against 1280 x 540.
    const auto first = one.createComponentSnapshot (one.getLocalBounds(), true, 1.0f).convertedToFormat (juce::Image::ARGB);
    const auto second = two.createComponentSnapshot (two.getLocalBounds(), true, 1.0f).convertedToFormat (juce::Image::ARGB);

    juce::Image sheet (juce::Image::ARGB, second.getWidth(), first.getHeight() + second.getHeight(), true);
    {
        // The inner scope ends the drawing before the image is saved.
        juce::Graphics g (sheet);
        g.fillAll (black);
        g.drawImageAt (first, 0, 0);
        g.drawImageAt (second, 0, first.getHeight());
    }

    saveTestImage (sheet, "pendra_look_sheet.png");

    // The same control at twice the UI scale covers about four times the pixels: ON's lit dot,
    // (14, 18.4, 3.2, 3.2) at scale 1 and (28, 36.8, 6.4, 6.4) at scale 2.
    auto accentPixels = [] (const juce::Image& image, juce::Rectangle<int> area)
    {
        // The helper counts the pixels that differ from the accent by more than 60. Subtracting
        // them from the area leaves those close to it.
        return area.getWidth() * area.getHeight() - countPixelsDifferentFrom (image, area, palette::accent, 60);
    };
    const auto small = accentPixels (first, { 12, 16, 8, 8 });
    // The first area with every number doubled, so both hold the same part of the control.
    const auto large = accentPixels (second, { 24, 32, 16, 16 });
    EXPECT_GT (small, 3);
    // A dot 3.2 wide covers about 8 pixels and one 6.4 wide about 32, which gives the 4. With so
    // few pixels a single edge pixel shifts the ratio by about half, hence the wide tolerance.
    EXPECT_NEAR ((double) large / (double) small, 4.0, 2.0);
}

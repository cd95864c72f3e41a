/*
 * Tests the look-and-feel by calling its drawing methods directly or by taking snapshots of real
 * JUCE components, then probing pixels, fonts and colour ids. Most drawing tests render two states
 * that differ in one condition, such as enabled, focus or slider position, and compare the images.
 * Geometry such as the arc radius is recomputed in the tests, so a change to the drawing
 * proportions has to be repeated here. The knob cache tests depend on the order of their calls,
 * since each request also updates which entry was used last. The last test draws a whole sheet of
 * controls, writes it to PNG files and checks that the controls can be seen against the backdrop.
 */
#include <gtest/gtest.h>

#include "GlassTestImages.h"
#include "TestSupport.h"
#include "framework/GlassLookAndFeel.h"
#include "framework/GlassPainters.h"
#include "framework/GlassTooltip.h"

using namespace quarl::test;

namespace
{
    // Equals the accent a newly constructed look starts with (the caret colour below is the same
    // value), so tests that set no accent can compare against it.
    const juce::Colour accent { 0xffff4a2b };
    const juce::Colour opaqueBlack { 0xff000000 };

    // JUCE measures rotary angles clockwise from twelve o'clock, so the sweep is 270 degrees and
    // position 0.5 points straight up.
    constexpr float startAngle = -2.35619449f; // -135 degrees
    constexpr float endAngle = 2.35619449f;

    // The size comes from the arguments, not from the slider's bounds, so callers can pass a
    // slider that was never laid out or given a value. The slider only supplies state such as
    // enabled, focus and hover.
    juce::Image drawRotary (orvex::glass::GlassLookAndFeel& look, juce::Slider& slider, int size, float position)
    {
        return renderImage (size, size, opaqueBlack, [&] (juce::Graphics& g)
        {
            look.drawRotarySlider (g, 0, 0, size, size, position, startAngle, endAngle, slider);
        });
    }

    // Pixels that differ by more than a few units between two images of the same size.
    int countChangedPixels (const juce::Image& a, const juce::Image& b)
    {
        int changed = 0;
        // The loop runs over the size of the first image, so the second must match it. A
        // difference of exactly 4 does not count as a change.
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                changed += channelDifference (a.getPixelAt (x, y), b.getPixelAt (x, y)) > 4 ? 1 : 0;
        return changed;
    }
}

//==============================================================================
TEST (GlassLook, ColourIdsAfterConstructionAndAccentChange)
{
    orvex::glass::GlassLookAndFeel look;

    // Values are ARGB. The last entries mix in the accent ff4a2b at different alphas: e6 is 230,
    // about 0.9 of 255, and 59 is 89, about 0.35. The highlighted menu text stays dark because it
    // sits on the accent.
    const std::pair<int, juce::uint32> expected[] {
        { juce::ResizableWindow::backgroundColourId, 0xff050608 },
        { juce::Label::textColourId, 0xffc4cad3 },
        { juce::Label::textWhenEditingColourId, 0xfff2f5f8 },
        { juce::Slider::textBoxBackgroundColourId, 0x00000000 },
        { juce::Slider::textBoxOutlineColourId, 0x00000000 },
        { juce::Slider::textBoxTextColourId, 0xfff2f5f8 },
        { juce::TextEditor::backgroundColourId, 0xff1b1f26 },
        { juce::TextEditor::outlineColourId, 0x00000000 },
        { juce::TextEditor::focusedOutlineColourId, 0x00000000 },
        { juce::TextEditor::textColourId, 0xfff2f5f8 },
        { juce::ComboBox::backgroundColourId, 0xff1b1f26 },
        { juce::ComboBox::outlineColourId, 0x00000000 },
        { juce::ComboBox::textColourId, 0xffc4cad3 },
        { juce::ComboBox::arrowColourId, 0xff79818c },
        { juce::PopupMenu::backgroundColourId, 0xff1b1f26 },
        { juce::PopupMenu::textColourId, 0xffc4cad3 },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xe6ff4a2b },
        { juce::PopupMenu::highlightedTextColourId, 0xff0b0d11 },
        { juce::TextEditor::highlightColourId, 0x59ff4a2b },
        { juce::CaretComponent::caretColourId, 0xffff4a2b },
    };

    for (const auto& [id, argb] : expected)
        EXPECT_EQ (look.findColour (id).getARGB(), argb) << "colour id 0x" << juce::String::toHexString (id);

    // Ids the look leaves alone keep the V4 scheme's values.
    juce::LookAndFeel_V4 plain;
    // Compared with a plain V4 look instead of a literal, so the expectation follows whatever
    // scheme the JUCE in use provides.
    EXPECT_EQ (look.findColour (juce::TextButton::buttonColourId), plain.findColour (juce::TextButton::buttonColourId));

    // The accent-derived ids have to be written again on an accent change, with the same alphas as
    // before: e6 for the menu highlight, 59 for selected text, ff for the caret.
    look.setAccentColours (juce::Colour (0xff3080ff), juce::Colour (0xff70a8ff));
    EXPECT_EQ (look.findColour (juce::PopupMenu::highlightedBackgroundColourId).getARGB(), 0xe63080ffu);
    EXPECT_EQ (look.findColour (juce::TextEditor::highlightColourId).getARGB(), 0x593080ffu);
    EXPECT_EQ (look.findColour (juce::CaretComponent::caretColourId).getARGB(), 0xff3080ffu);
    EXPECT_EQ (look.getAccentLightColour().getARGB(), 0xff70a8ffu);
}

TEST (GlassLook, FontsOfButtonsComboBoxesMenusAndValueLabels)
{
    orvex::glass::GlassLookAndFeel look;
    juce::TextButton button ("b");
    juce::ComboBox box;

    EXPECT_FLOAT_EQ (look.getTextButtonFont (button, 30).getHeight(), 10.5f);
    EXPECT_TRUE (look.getTextButtonFont (button, 30).isBold());
    EXPECT_FLOAT_EQ (look.getTextButtonFont (button, 30).getExtraKerningFactor(), 0.08f);
    EXPECT_FLOAT_EQ (look.getComboBoxFont (box).getHeight(), 10.5f);
    EXPECT_FLOAT_EQ (look.getComboBoxFont (box).getExtraKerningFactor(), 0.06f);
    EXPECT_FLOAT_EQ (look.getPopupMenuFont().getHeight(), 13.0f);
    EXPECT_FALSE (look.getPopupMenuFont().isBold());

    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::TextBoxBelow);
    // Setting the look makes the slider rebuild its value label through it, so this has to come
    // before the label is fetched below.
    slider.setLookAndFeel (&look);
    slider.setBounds (0, 0, 120, 60);
    // The value label is the slider's first child. The cast and the assertion stop the test here
    // if that order changes, before the pointer is used.
    auto* valueLabel = dynamic_cast<juce::Label*> (slider.getChildComponent (0));
    ASSERT_NE (valueLabel, nullptr);

    EXPECT_FLOAT_EQ (look.getLabelFont (*valueLabel).getHeight(), 13.5f);
    EXPECT_TRUE (look.getLabelFont (*valueLabel).isBold());
    // The property is set on the slider while the font is asked for its label, and nothing is
    // rebuilt in between. The look therefore has to find the owning slider and read the property
    // at each call.
    slider.getProperties().set ("oxTightValue", true);
    EXPECT_FLOAT_EQ (look.getLabelFont (*valueLabel).getHeight(), 10.5f);
    EXPECT_FLOAT_EQ (orvex::glass::sliderValueFontHeight (slider), 10.5f);

    juce::Label plainLabel ("p", "text");
    // A label outside a slider keeps the font it was given; the value sizes must not leak into it.
    plainLabel.setFont (juce::Font (21.0f));
    EXPECT_FLOAT_EQ (look.getLabelFont (plainLabel).getHeight(), 21.0f);

    // The value box is centred and transparent, with an accent outline while edited.
    EXPECT_EQ (valueLabel->getJustificationType(), juce::Justification::centred);
    EXPECT_EQ (valueLabel->findColour (juce::Label::backgroundColourId).getARGB(), 0u);
    // Alpha 99 is 153, which is 0.6 of 255, on the default accent.
    EXPECT_EQ (valueLabel->findColour (juce::Label::outlineWhenEditingColourId).getARGB(), 0x99ff4a2bu);
    // JUCE expects that no component still refers to a look when the look is destroyed. If an
    // assertion returns early and skips this line, the slider still goes first, because it was
    // declared after the look.
    slider.setLookAndFeel (nullptr);
}

//==============================================================================
TEST (GlassLook, DisabledButtonsAndSlidersDrawWholeAtReducedOpacity)
{
    orvex::glass::GlassLookAndFeel look;

    // Each of a button's drawings (body, then text) is one layer at 0.38.
    for (const bool toggled : { false, true })
    {
        juce::TextButton button ("BYPASS");
        button.setBounds (0, 0, 90, 28);
        button.setToggleState (toggled, juce::dontSendNotification);

        // Body and text are rendered apart, because each is its own layer. On a transparent image
        // the resulting alpha shows the opacity directly. The body is drawn with the highlighted
        // flag on, in the enabled and the disabled pass alike.
        const auto draw = [&] (bool text)
        {
            return renderImage (90, 28, juce::Colours::transparentBlack, [&] (juce::Graphics& g)
            {
                if (text)
                    look.drawButtonText (g, button, false, false);
                else
                    look.drawButtonBackground (g, button, {}, true, false);
            });
        };

        for (const bool text : { false, true })
        {
            SCOPED_TRACE (juce::String ("toggled ") + (toggled ? "1" : "0") + (text ? " text" : " body"));
            button.setEnabled (true);
            const auto enabled = draw (text);
            button.setEnabled (false);
            expectDrawnAtDisabledOpacity (enabled, draw (text), 50);
        }
    }

    // A slider is drawn in one operation: all of it at 0.38, also when only its parent is disabled.
    juce::Component parent;
    juce::Slider rotary (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    rotary.setBounds (0, 0, 100, 100);
    // Places the value at 60 percent of whatever range the slider has; for 0 to 10 that is 6. At
    // the minimum the value arc would be missing, and its dimming would go untested.
    rotary.setValue (rotary.getMinimum() + 0.6 * (rotary.getMaximum() - rotary.getMinimum()));

    juce::Slider linear (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    linear.setBounds (0, 0, 160, 30);
    linear.setValue (linear.getMinimum() + 0.4 * (linear.getMaximum() - linear.getMinimum()));

    for (auto* slider : { &rotary, &linear })
    {
        parent.addChildComponent (slider);
        slider->setLookAndFeel (&look);
        const auto enabled = snapshot (*slider);
        // Only the parent is disabled. JUCE's isEnabled() also looks at the parents, so the slider
        // reports disabled although its own flag is still set.
        parent.setEnabled (false);
        expectDrawnAtDisabledOpacity (enabled, snapshot (*slider), 50);
        // Enabled again before the next slider, whose first snapshot must show the enabled state.
        parent.setEnabled (true);
        slider->setLookAndFeel (nullptr);
        parent.removeChildComponent (slider);
    }
}

TEST (GlassLook, DisabledComboBoxLooksEnabledAndDisabledValueTextIsDimmed)
{
    orvex::glass::GlassLookAndFeel look;

    juce::ComboBox box;
    box.setLookAndFeel (&look);
    box.setBounds (0, 0, 140, 28);
    const auto enabled = snapshot (box);
    box.setEnabled (false);
    // The box body and chevron are unchanged (its own text label dims as JUCE draws it).
    const auto disabled = snapshot (box);
    // Only the rightmost 40 of the 140 pixels are compared: they hold the chevron and part of the
    // body, away from the text, which does dim.
    EXPECT_EQ (maxImageDifference (enabled.getClippedImage ({ 100, 0, 40, 28 }), disabled.getClippedImage ({ 100, 0, 40, 28 })), 0);
    box.setLookAndFeel (nullptr);

    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::TextBoxBelow);
    slider.setLookAndFeel (&look);
    slider.setBounds (0, 0, 160, 60);
    slider.setValue (3.0);
    auto* valueLabel = dynamic_cast<juce::Label*> (slider.getChildComponent (0));
    ASSERT_NE (valueLabel, nullptr);

    // Returns the strongest alpha in the drawn label. The cores of the glyph strokes reach the
    // full text opacity, while antialiased edges stay below it, so the maximum reads that opacity.
    const auto maxAlphaOf = [&] (bool isEnabled)
    {
        slider.setEnabled (isEnabled);
        const auto image = renderImage (valueLabel->getWidth(), valueLabel->getHeight(), juce::Colours::transparentBlack,
                                        [&] (juce::Graphics& g) { look.drawLabel (g, *valueLabel); });
        int most = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                most = juce::jmax (most, (int) image.getPixelAt (x, y).getAlpha());
        return most;
    };

    EXPECT_GE (maxAlphaOf (true), 250);
    // 102 is 0.4 of 255. The tolerance of 2 is tight enough to tell this from the 0.38 used for
    // buttons and sliders, which would give about 97.
    EXPECT_NEAR (maxAlphaOf (false), 102, 2);

    // While edited, the label itself draws nothing (only its editor shows).
    slider.setEnabled (true);
    // With an editor open, anything the label still drew would show behind the text being typed.
    valueLabel->showEditor();
    const auto editing = renderImage (valueLabel->getWidth(), valueLabel->getHeight(), juce::Colours::transparentBlack,
                                      [&] (juce::Graphics& g) { look.drawLabel (g, *valueLabel); });
    EXPECT_EQ (countPixelsDifferentFrom (editing, editing.getBounds(), juce::Colours::transparentBlack, 0), 0);
    // Passing true discards the editor's contents, so closing it leaves the slider's value alone.
    valueLabel->hideEditor (true);
    slider.setLookAndFeel (nullptr);
}

//==============================================================================
TEST (GlassLook, RotaryValueArcAppearsJustAboveItsThreshold)
{
    orvex::glass::GlassLookAndFeel look;
    juce::Slider slider;

    // Around 0.004 only the arc's presence changes much (the pointer and dot move by far less than a pixel).
    const auto noArc = drawRotary (look, slider, 100, 0.0039f);
    const auto atThreshold = drawRotary (look, slider, 100, 0.004f);
    const auto withArc = drawRotary (look, slider, 100, 0.0042f);

    // The threshold is exclusive: at exactly 0.004 the picture still matches the one without an
    // arc. The 15 pixels allow for the tiny movement of the pointer.
    EXPECT_LE (countChangedPixels (noArc, atThreshold), 15);
    EXPECT_GE (countChangedPixels (atThreshold, withArc), 50);

    // Halfway along a half-turned value the arc is accent-coloured; at zero it is the grey track.
    const auto half = drawRotary (look, slider, 100, 0.5f);
    // Radius of the arc's centre line, repeating the look's own geometry: for size 100 the dial
    // radius is 44, less 4.5 gives 39.5.
    const float t = (100.0f - 12.0f) / 2.0f - 4.5f;
    const auto onArc = [&] (const juce::Image& image)
    {
        // A quarter of the sweep is the middle of the part filled at position 0.5. The angle is
        // -135 + 67.5 = -67.5 degrees, which lands on pixel (13, 34). Pixel centres lie at half
        // coordinates, hence the -0.5 before rounding.
        const auto a = startAngle + 0.25f * (endAngle - startAngle);
        return image.getPixelAt (juce::roundToInt (50.0f + t * std::sin (a) - 0.5f), juce::roundToInt (50.0f - t * std::cos (a) - 0.5f));
    };

    EXPECT_GT (onArc (half).getRed(), 150);
    // Rules out a bright grey, whose red and green would be about equal; the accent has red 255
    // and green 74.
    EXPECT_GT (onArc (half).getRed(), 2 * onArc (half).getGreen());
    EXPECT_LT (onArc (noArc).getRed(), 80);
}

// Ticks are drawn only if the gap between knob and arc is wide enough, so small dials stay
// uncluttered. The test brackets the switching size from both sides and adds one clearly larger
// dial.
TEST (GlassLook, RotaryTicksOnlyWhenThereIsRoomBetweenKnobAndArc)
{
    orvex::glass::GlassLookAndFeel look;
    juce::Slider slider;

    // Tick brightness at twelve o'clock (tick 10) between the knob and the arc, against the
    // same radius halfway to the next tick.
    const auto tickContrast = [&] (int size)
    {
        // Position 0 keeps the value arc out of the picture, so it cannot brighten the sampled
        // spots.
        const auto image = drawRotary (look, slider, size, 0.0f);
        const auto R = (float) (size - 12) / 2.0f;
        // t is the arc radius and u the knob radius. Size 84 gives R = 36, t = 31.5 and u = 20.79.
        const auto t = R - 4.5f, u = 0.66f * t;
        // Middle of the band the ticks occupy. The outer end is the smaller of two limits: at size
        // 84 it is t - 5 = 26.5, so the radius is about 24.9; at size 140 it is u + 5.8 = 45.07,
        // so the radius is about 43.4.
        const auto radius = 0.5f * ((u + 2.5f) + juce::jmin (t - 5.0f, u + 5.8f));
        const auto c = (float) size / 2.0f;

        const auto brightnessAt = [&] (float angle, int spread)
        {
            float most = 0.0f;
            // The centre of an even-sized dial falls on the border between two pixel columns, so
            // the tick may land on either. Taking the brightest of the neighbouring columns avoids
            // depending on the rounding.
            for (int dx = -spread; dx <= spread; ++dx)
                most = juce::jmax (most, image.getPixelAt (juce::roundToInt (c + radius * std::sin (angle) - 0.5f) + dx,
                                                           juce::roundToInt (c - radius * std::cos (angle) - 0.5f)).getBrightness());
            return most;
        };

        // Twenty steps over 270 degrees put the ticks 13.5 degrees apart, with tick 10 at angle 0.
        // The comparison point lies 6.75 degrees further on, between two ticks.
        const auto step = (endAngle - startAngle) / 20.0f;
        return brightnessAt (0.0f, 1) - brightnessAt (step / 2.0f, 0);
    };

    // t - u = 0.34 t crosses 10.5 between these sizes.
    EXPECT_LT (std::abs (tickContrast (82)), 0.02f);
    EXPECT_GT (tickContrast (84), 0.08f);
    EXPECT_GT (tickContrast (140), 0.08f);
}

TEST (GlassLook, KnobsDrawWhateverFillTheContextWasLeftWith)
{
    orvex::glass::GlassLookAndFeel look;
    juce::Slider slider;

    const auto draw = [&] (float leftOverOpacity)
    {
        return renderImage (100, 100, opaqueBlack, [&] (juce::Graphics& g)
        {
            // JUCE draws images with the opacity of the context's current fill. A knob image drawn
            // without setting the opacity first would be nearly invisible after this 0.01 fill.
            g.setTiledImageFill (juce::Image (juce::Image::ARGB, 4, 4, true), 0, 0, leftOverOpacity);
            look.drawRotarySlider (g, 0, 0, 100, 100, 0.3f, startAngle, endAngle, slider);
            // Drawn in the same context right after the rotary, so the linear slider also has to
            // cope with whatever state the rotary leaves.
            look.drawLinearSlider (g, 0, 80, 100, 20, 30.0f, 0.0f, 100.0f, juce::Slider::LinearHorizontal, slider);
        });
    };

    const auto image = draw (0.01f);
    EXPECT_EQ (maxImageDifference (image, draw (1.0f)), 0);
    // Two equally blank pictures would pass the comparison above, so this makes sure a knob is
    // there. The point lies above the linear slider, which starts at y = 80.
    EXPECT_GT (image.getPixelAt (50, 50).getBrightness(), 0.12f); // the knob's grey body
}

TEST (GlassLook, KeyboardFocusDrawsItsOutlineOrRing)
{
    if (! quarl::test::hasDisplay())
        GTEST_SKIP() << "needs a display";

    orvex::glass::GlassLookAndFeel look;
    juce::Component window;
    window.setLookAndFeel (&look);
    window.setSize (300, 200);
    // A component can take the keyboard focus only inside a window that is on the desktop, which
    // is why this test needs a display.
    window.addToDesktop (0);
    window.setVisible (true);

    juce::TextButton button ("BYPASS");
    juce::Slider rotary (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    juce::Slider linear (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    juce::ComboBox box;

    struct Case { juce::Component* control; juce::Rectangle<int> bounds; juce::Point<int> probe; juce::Colour colour; };
    // Each probe is a pixel on the top edge of the control where the focus outline passes. The
    // pill and the combo box use the accent, the sliders a near-white.
    const Case cases[] {
        { &button, { 0, 0, 90, 30 },   { 45, 0 }, accent },                   // outline 0.6 px outside the pill
        { &rotary, { 0, 0, 100, 100 }, { 50, 5 }, juce::Colour (0xfff2f5f8) }, // ring 1 px outside the dial
        { &linear, { 0, 0, 160, 30 },  { 80, 1 }, juce::Colour (0xfff2f5f8) },
        { &box,    { 0, 0, 140, 30 },  { 70, 1 }, accent },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bounds.toString());
        window.addAndMakeVisible (c.control);
        c.control->setBounds (c.bounds);
        c.control->setWantsKeyboardFocus (true);

        // Taken before the focus is requested, as the reference for the probe pixel.
        const auto plain = snapshot (*c.control);

        // Other programs on the same display may take the focus away: retry until a snapshot was focused throughout.
        juce::Image focused;
        for (int attempt = 0; attempt < 5 && focused.isNull(); ++attempt)
        {
            c.control->grabKeyboardFocus();
            // Focus arrives through the message loop, so it has to be pumped until the control
            // reports it. Passing true also accepts focus on a child, such as a label inside the
            // control.
            if (quarl::test::pumpUntil ([&] { return c.control->hasKeyboardFocus (true); }, 2000))
            {
                auto image = snapshot (*c.control);
                // Checked again after drawing: if the focus was lost meanwhile, the snapshot may
                // lack the outline and is dropped, leaving the image null for another attempt.
                if (c.control->hasKeyboardFocus (true))
                    focused = image;
            }
        }
        ASSERT_FALSE (focused.isNull());

        const auto before = plain.getPixelAt (c.probe.x, c.probe.y), after = focused.getPixelAt (c.probe.x, c.probe.y);
        EXPECT_GT (channelDifference (after, before), 30);
        // Hue is a circle from 0 to 1, and the accent's red lies close to its seam. Hues 0.99 and
        // 0.01 differ by 0.98 directly but only by 0.02 the short way round, so the smaller
        // distance counts.
        const auto hueDistance = std::abs (after.getHue() - c.colour.getHue());
        EXPECT_LT (juce::jmin (hueDistance, 1.0f - hueDistance), 0.05f);

        // Gives the focus back and removes the control, so that the next one starts unfocused and
        // alone in the window.
        c.control->giveAwayKeyboardFocus();
        window.removeChildComponent (c.control);
    }

    window.setLookAndFeel (nullptr);
}

TEST (GlassLook, RotaryRingShowsOnlyForFocusOrHover)
{
    orvex::glass::GlassLookAndFeel look;
    juce::Slider slider;
    const auto plain = drawRotary (look, slider, 100, 0.3f);

    // The ring (an ellipse just outside the dial) is absent without focus or hover: left of the dial is black.
    EXPECT_EQ (countPixelsDifferentFrom (plain, { 0, 45, 6, 10 }, opaqueBlack, 3), 0);
}

//==============================================================================
TEST (GlassLook, KnobCacheHitsEvictsAndRerenders)
{
    orvex::glass::GlassLookAndFeel look;

    const auto first = look.getKnobImage (30, 1.0f);
    // The image is wider than the knob by a margin of 9 on each side, giving 48 for diameter 30.
    EXPECT_EQ (first.getWidth(), 30 + 2 * 9);
    EXPECT_TRUE (look.getKnobImage (30, 1.0f) == first); // same pixels: a hit

    // A new scale renders at that scale; the old scale then renders again.
    const auto doubled = look.getKnobImage (30, 2.0f);
    EXPECT_FALSE (doubled == first);
    // The margin scales too: 48 logical pixels become 96 physical ones.
    EXPECT_EQ (doubled.getWidth(), 2 * 48);
    EXPECT_TRUE (look.getKnobImage (30, 2.0f) == doubled);

    // Fill all 24 slots, touch the oldest, then a 25th diameter evicts the least recently used one.
    std::vector<juce::Image> held;
    for (int d = 10; d < 34; ++d)
        held.push_back (look.getKnobImage (d, 1.0f));

    // This request makes 10 the most recently used, which leaves 11 as the oldest when 34 needs a
    // slot.
    EXPECT_TRUE (look.getKnobImage (10, 1.0f) == held[0]);
    const auto newcomer = look.getKnobImage (34, 1.0f);
    // The order of these checks matters, since each one changes the cache. Asking for 12 leaves 13
    // as the oldest; asking for the evicted 11 then renders it again and pushes 13 out, which the
    // last check confirms.
    EXPECT_TRUE (look.getKnobImage (10, 1.0f) == held[0]);
    EXPECT_TRUE (look.getKnobImage (12, 1.0f) == held[2]);
    EXPECT_FALSE (look.getKnobImage (11, 1.0f) == held[1]);   // evicted, rendered again
    EXPECT_TRUE (look.getKnobImage (34, 1.0f) == newcomer) << "34 was used after 13, so 13 went";
    EXPECT_FALSE (look.getKnobImage (13, 1.0f) == held[3]);

    // Degenerate diameters still render at least 8 logical pixels.
    EXPECT_EQ (look.getKnobImage (0, 1.0f).getWidth(), 8 + 2 * 3);
}

TEST (GlassLook, KnobCacheFollowsTheQuantisedAccent)
{
    orvex::glass::GlassLookAndFeel look;
    const auto original = look.getKnobImage (40, 1.0f);

    // A change too small to move the quantised colour keeps the image.
    look.setAccentColours (accent.withRotatedHue (0.005f), juce::Colour (0xffff7861));
    EXPECT_TRUE (look.getKnobImage (40, 1.0f) == original);

    // A real change renders once, then hits again.
    look.setAccentColours (juce::Colour (0xff3080ff), juce::Colour (0xff70a8ff));
    const auto blue = look.getKnobImage (40, 1.0f);
    EXPECT_FALSE (blue == original);
    EXPECT_TRUE (look.getKnobImage (40, 1.0f) == blue);
    // The inequality above only proves a new image; this proves that its pixels differ too.
    EXPECT_GT (maxImageDifference (blue, original), 0); // highlights take the accent's hue
}

//==============================================================================
// A sheet of the look's controls, saved as a PNG next to the test binary for a visual check.
TEST (GlassLook, ControlSheetDrawsEveryControl)
{
    orvex::glass::GlassLookAndFeel look;

    juce::Component sheet;
    sheet.setLookAndFeel (&look);
    sheet.setSize (640, 420);

    // Owns the controls, since a JUCE parent does not delete its children. It is declared after
    // the sheet, so the controls are destroyed first and detach themselves from a sheet that still
    // exists.
    juce::OwnedArray<juce::Component> controls;
    // Returns the component under its base type, so callers that need the concrete class cast it
    // back to the type they just created.
    const auto add = [&] (juce::Component* c, juce::Rectangle<int> bounds)
    {
        controls.add (c);
        sheet.addAndMakeVisible (c);
        c->setBounds (bounds);
        return c;
    };

    add (new juce::TextButton ("BYPASS"), { 20, 20, 100, 30 });
    auto* on = static_cast<juce::TextButton*> (add (new juce::TextButton ("A / B"), { 130, 20, 100, 30 }));
    on->setToggleState (true, juce::dontSendNotification);
    add (new juce::TextButton ("DISABLED"), { 240, 20, 100, 30 })->setEnabled (false);

    auto* box = static_cast<juce::ComboBox*> (add (new juce::ComboBox(), { 360, 20, 150, 30 }));
    box->addItem ("Bell", 1);
    box->setSelectedId (1, juce::dontSendNotification);

    add (new juce::Label ("label", "Label text"), { 520, 20, 110, 30 });

    // The proportion runs from 0 to 1 over a range of 0 to 10 in steps of 0.1, so 0.65 sets the
    // value 6.5.
    const auto addSlider = [&] (juce::Slider::SliderStyle style, juce::Slider::TextEntryBoxPosition textBox, double proportion,
                                juce::Rectangle<int> bounds)
    {
        auto* s = static_cast<juce::Slider*> (add (new juce::Slider (style, textBox), bounds));
        s->setRange (0.0, 10.0, 0.1);
        s->setValue (10.0 * proportion, juce::dontSendNotification);
        return s;
    };

    // The rotaries cover a value at zero, which has no value arc, two partly turned ones, one of
    // them with a text box, and a disabled one.
    addSlider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox, 0.0, { 20, 70, 110, 110 });
    addSlider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox, 0.65, { 140, 70, 110, 110 });
    addSlider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow, 0.3, { 260, 70, 110, 140 });
    addSlider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox, 0.8, { 380, 70, 110, 110 })->setEnabled (false);
    addSlider (juce::Slider::LinearVertical, juce::Slider::NoTextBox, 0.7, { 520, 70, 40, 160 });
    addSlider (juce::Slider::LinearVertical, juce::Slider::NoTextBox, 0.2, { 580, 70, 40, 160 })->setEnabled (false);
    addSlider (juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight, 0.45, { 20, 240, 300, 30 });
    addSlider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox, 0.9, { 20, 280, 300, 30 });

    // Shared by the sheet and by the empty background further down. The two must use the same
    // backdrop, or the comparison would count backdrop differences as visible controls.
    const orvex::glass::BackdropStyle style { 0.025f, 0.0f, 0.045f, -0.06f, 0.085f, 0.15f, 0.008f, 0.55f, 0.45f, 0.11f };

    // At 2x the knobs come from images rendered for that display scale.
    const auto renderSheet = [&] (int scale)
    {
        // The image grows by the same factor as the transform below, so scale 2 gives 1280 by 840
        // pixels showing the same layout.
        return renderImage (sheet.getWidth() * scale, sheet.getHeight() * scale, juce::Colour (0xff050608), [&] (juce::Graphics& g)
        {
            g.addTransform (juce::AffineTransform::scale ((float) scale));
            orvex::glass::paintBackdrop (g, sheet.getLocalBounds().toFloat(), accent, style, 1.0f);
            sheet.paintEntireComponent (g, false);

            // A tooltip panel as its window would draw it.
            orvex::ui::GlassTooltipLookAndFeel tooltipLook;
            const juce::String tip (juce::CharPointer_UTF8 ("BYPASS \xe2\x80\x94 bypasses the whole EQ; click-free crossfade"));
            const auto bounds = tooltipLook.getTooltipBounds (tip, { 330, 370 }, sheet.getLocalBounds());
            // drawTooltip draws from the origin, so the origin is moved to the panel's position
            // first. It is not restored, which is why the tooltip comes last.
            g.setOrigin (bounds.getPosition());
            tooltipLook.drawTooltip (g, tip, bounds.getWidth(), bounds.getHeight());
        });
    };

    // Kept for the pixel checks below, where control bounds can serve directly as image
    // coordinates because the scale is 1.
    const auto image = renderSheet (1);

    for (const auto& [scale, name] : { std::pair { 1, "glass_controls_sheet.png" }, std::pair { 2, "glass_controls_sheet@2x.png" } })
    {
        const auto file = juce::File (QUARL_TEST_BINARY_DIR).getChildFile (name);
        // A juce::FileOutputStream appends to an existing file, so without this a second run would
        // write its PNG after the old one.
        file.deleteFile();
        {
            // The inner scope closes the stream and flushes its buffer before the file size is
            // read.
            juce::FileOutputStream out (file);
            ASSERT_TRUE (out.openedOk());
            ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (scale == 1 ? image : renderSheet (scale), out));
        }
        EXPECT_GT (file.getSize(), 1000);
    }

    // Every control leaves clearly visible pixels in its bounds.
    const auto background = renderImage (sheet.getWidth(), sheet.getHeight(), juce::Colour (0xff050608), [&] (juce::Graphics& g)
    {
        orvex::glass::paintBackdrop (g, sheet.getLocalBounds().toFloat(), accent, style, 1.0f);
    });

    // A control counts as visible when more than one twentieth of its area differs from the bare
    // backdrop. For a 100 by 30 button that is more than 150 pixels.
    for (auto* c : controls)
    {
        int visible = 0;
        const auto area = c->getBounds();
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                visible += channelDifference (image.getPixelAt (x, y), background.getPixelAt (x, y)) > 12 ? 1 : 0;

        EXPECT_GT (visible, area.getWidth() * area.getHeight() / 20) << c->getName() << " at " << area.toString();

        // A rotary's centre shows its knob.
        if (auto* slider = dynamic_cast<juce::Slider*> (c); slider != nullptr && slider->isRotary() && slider->isEnabled())
        {
            // A text box below the dial moves the dial's centre up by half the box height. The
            // position is checked as well as the height, because a slider without a text box can
            // still report a height. Disabled rotaries are left out, since at reduced opacity the
            // knob may not clear the brightness margin.
            const auto centre = area.withTrimmedBottom (slider->getTextBoxHeight() > 0 && slider->getTextBoxPosition() == juce::Slider::TextBoxBelow
                                                            ? slider->getTextBoxHeight() : 0).getCentre();
            EXPECT_GT (image.getPixelAt (centre.x, centre.y).getBrightness(),
                       background.getPixelAt (centre.x, centre.y).getBrightness() + 0.08f) << area.toString();
        }
    }

    sheet.setLookAndFeel (nullptr);
}

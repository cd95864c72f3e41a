/*
 * Shows the registry's rows as a scrolling list in a centred panel over its darkened parent, until
 * Esc or a click outside the panel. open copies the rows into the list, then resized derives the
 * panel, viewport and list sizes from one content height. contentHeightFor and the list's paint
 * walk the rows with the same steps, so a change to one must be made in the other, or the last
 * rows are cut off or trailed by empty space. Measuring and drawing of tokens share tokenWidth for
 * the same reason.
 */
#include "ShortcutSheet.h"

#include "GlassColours.h"
#include "GlassFont.h"

namespace orvex::ui
{
    namespace
    {
        // The palette's colours of the same names, which are the glass look's fixed colours.
        namespace palette = orvex::glass::colours;
        const juce::Colour& surface = palette::surface;
        const juce::Colour& graphBackground = palette::ink;
        const juce::Colour& textPrimary = palette::brightText;
        const juce::Colour& textSecondary = palette::text;
        const juce::Colour& textMuted = palette::mutedText;
        const juce::Colour& textFaint = palette::faintText;
        const juce::Colour& outline = palette::outline;
        const juce::Colour& control = palette::control;
        const juce::Colour sectionRule { 0xff1a1e25 };

        constexpr int rowHeight = 25;
        // Applies to every section header; those after the first also add laterHeaderGap, so they
        // take 34 in all.
        constexpr int firstHeaderHeight = 24;
        constexpr int laterHeaderGap = 10;
        constexpr float tokenGap = 4.0f;

        juce::Font plainTokenFont()   { return orvex::glass::makeFont (11.5f, false); }
        juce::Font keyCapFont()       { return orvex::glass::makeFont (9.5f, true).withExtraKerningFactor (0.08f); }
        juce::Font sectionFont()      { return orvex::glass::makeFont (9.5f, true).withExtraKerningFactor (0.18f); }

        juce::StringArray tokensOf (const juce::String& keysText)
        {
            return juce::StringArray::fromTokens (keysText, " ", {});
        }
    }

    //==============================================================================
    bool ShortcutSheet::isKeyCapToken (const juce::String& token)
    {
        // Capitals mark a key: "SHIFT" and "ESC" become caps, while "drag", "Wheel" and "+" stay
        // plain. A key name written with a lower-case letter would lose its cap.
        return token.isNotEmpty() && token != "+" && ! token.containsAnyOf ("abcdefghijklmnopqrstuvwxyz");
    }

    float ShortcutSheet::tokenWidth (const juce::String& token)
    {
        // The extra 12 leaves 6 px on each side of the centred text.
        if (isKeyCapToken (token))
            return keyCapFont().getStringWidthFloat (token) + 12.0f;

        return plainTokenFont().getStringWidthFloat (token);
    }

    float ShortcutSheet::keysTextWidth (const juce::String& keysText)
    {
        float width = 0.0f;

        // A gap is counted after the last token too, just as paint advances x.
        for (const auto& token : tokensOf (keysText))
            width += tokenWidth (token) + tokenGap;

        return width;
    }

    int ShortcutSheet::contentHeightFor (const std::vector<ShortcutEntry>& rows)
    {
        int y = 0;
        juce::String previousSection;

        for (const auto& row : rows)
        {
            // Only a change from the row before starts a header, so a section whose rows are not
            // adjacent gets one for each run. Leading rows with an empty section get none.
            if (row.section != previousSection)
            {
                if (y > 0)
                    y += laterHeaderGap;

                y += firstHeaderHeight;
                previousSection = row.section;
            }

            y += rowHeight;
        }

        // For the registry's 7 control and 10 display rows: 24 + 175 = 199, then 34 + 250 makes
        // 483, and 4 px of room at the end gives 487.
        return y + 4;
    }

    juce::Rectangle<int> ShortcutSheet::panelBoundsFor (int width, int height, int contentHeight)
    {
        const int panelWidth = juce::jlimit (280, 620, width - 60);
        // The 72 is the 40 px title band plus the 32 px footer band, and the minimum of 97 leaves
        // one 25 px row between them. In an 800 by 600 parent with content 487, the height is min
        // (480, 559) = 480 and the panel sits at 90, 60 with width 620.
        const int panelHeight = juce::jmax (juce::jmin ((int) std::floor (0.8 * height), contentHeight + 72), 97);
        return { (width - panelWidth) / 2, (height - panelHeight) / 2, panelWidth, panelHeight };
    }

    //==============================================================================
    ShortcutSheet::ListComponent::~ListComponent()
    {
        entries.clear();
    }

    void ShortcutSheet::ListComponent::setEntries (std::vector<ShortcutEntry> newEntries)
    {
        // Sizes are not updated here; open calls resized afterwards, which needs the new rows.
        entries = std::move (newEntries);
    }

    int ShortcutSheet::ListComponent::getContentHeight() const
    {
        return contentHeightFor (entries);
    }

    void ShortcutSheet::ListComponent::updateKeyColumnWidth()
    {
        float widest = 0.0f;

        for (const auto& row : entries)
            widest = juce::jmax (widest, keysTextWidth (row.keysText));

        // Rounded up so that a fraction of a pixel is not lost: 151.2 gives 152.
        keyColumnWidth = juce::jlimit (110, 240, (int) std::ceil (widest));
    }

    void ShortcutSheet::ListComponent::paint (juce::Graphics& g)
    {
        const float listWidth = (float) getWidth();
        float y = 0.0f;
        juce::String previousSection;

        for (const auto& row : entries)
        {
            if (row.section != previousSection)
            {
                if (y > 0.0f)
                    y += (float) laterHeaderGap;

                const auto title = row.section.toUpperCase();
                const auto font = sectionFont();
                // The 2 px of slack keep a rounding difference from shortening the title with an
                // ellipsis.
                const float titleWidth = juce::jmin (listWidth, font.getStringWidthFloat (title) + 2.0f);

                g.setColour (textMuted);
                g.setFont (font);
                g.drawText (title, juce::Rectangle<float> (0.0f, y, titleWidth, (float) firstHeaderHeight),
                            juce::Justification::centredLeft, true);

                // The title is at most as wide as the list, so the gap shrinks to 0 and the rule's
                // width cannot go negative.
                const float gap = juce::jmin (8.0f, listWidth - titleWidth);
                const float ruleWidth = listWidth - titleWidth - gap;

                if (ruleWidth > 1.0f)
                {
                    g.setColour (sectionRule);
                    // An offset of 11.5 centres the 1 px rule in the 24 px header.
                    g.fillRect (juce::Rectangle<float> (titleWidth + gap, y + 11.5f, ruleWidth, 1.0f));
                }

                y += (float) firstHeaderHeight;
                previousSection = row.section;
            }

            float x = 0.0f;

            for (const auto& token : tokensOf (row.keysText))
            {
                const float width = tokenWidth (token);

                if (isKeyCapToken (token))
                {
                    const juce::Rectangle<float> cap (x, y + 3.5f, width, 17.0f);
                    g.setColour (control);
                    g.fillRoundedRectangle (cap, 4.0f);
                    g.setColour (outline);
                    // Inset by half a pixel on each side, so the 1 px stroke stays within the
                    // filled cap.
                    g.drawRoundedRectangle ({ x + 0.5f, y + 4.0f, juce::jmax (width - 1.0f, 0.0f), 16.0f }, 4.0f, 1.0f);
                    g.setColour (textSecondary);
                    g.setFont (keyCapFont());
                    g.drawText (token, cap, juce::Justification::centred, false);
                }
                else
                {
                    g.setColour (textMuted);
                    g.setFont (plainTokenFont());
                    // The box is 2 px wider than the measured text, but x below advances by the
                    // measured width alone.
                    g.drawText (token, juce::Rectangle<float> (x, y, width + 2.0f, (float) rowHeight),
                                juce::Justification::centredLeft, false);
                }

                x += width + tokenGap;
            }

            const float descriptionX = (float) keyColumnWidth + 14.0f;
            g.setColour (textSecondary);
            g.setFont (orvex::glass::makeFont (13.0f, false));
            // On a list narrower than the key column the width is held at 0 instead of going
            // negative.
            g.drawText (row.description,
                        juce::Rectangle<float> (descriptionX, y, juce::jmax (listWidth - descriptionX, 0.0f), (float) rowHeight),
                        juce::Justification::centredLeft, true);

            y += (float) rowHeight;
        }
    }

    //==============================================================================
    ShortcutSheet::ShortcutSheet()
    {
        setTitle ("Keyboard shortcuts");
        setDescription ("The plugin's shortcut and gesture guide");
        // Needed for open to take the keyboard focus, without which Esc would not reach
        // keyPressed.
        setWantsKeyboardFocus (true);
        setTooltip (juce::String (juce::CharPointer_UTF8 ("KEYBOARD SHORTCUTS \xe2\x80\x94 gesture and key guide; Esc or click outside closes")));

        addAndMakeVisible (viewport);
        // The list is a member, so false keeps the viewport from deleting it.
        viewport.setViewedComponent (&list, false);
        viewport.setScrollBarsShown (true, false);
        viewport.setScrollBarThickness (8);

        auto& scrollBar = viewport.getVerticalScrollBar();
        scrollBar.setColour (juce::ScrollBar::thumbColourId, textFaint);
        scrollBar.setColour (juce::ScrollBar::trackColourId, juce::Colours::transparentBlack);
        scrollBar.setColour (juce::ScrollBar::backgroundColourId, juce::Colours::transparentBlack);
    }

    ShortcutSheet::~ShortcutSheet()
    {
        // Detached while both still exist, so their order of destruction does not matter.
        viewport.setViewedComponent (nullptr, false);
    }

    void ShortcutSheet::open (const ShortcutRegistry& registry)
    {
        if (auto* parent = getParentComponent())
            setBounds (parent->getLocalBounds());

        list.setEntries (registry.entries);

        // setBounds calls resized only when the size changes, and then with the old rows. This
        // call lays out the new ones, also when the sheet reopens at the same size.
        if (getWidth() > 0)
            resized();

        // Visible first: a component that is not showing cannot take the keyboard focus.
        setVisible (true);
        toFront (true);
        grabKeyboardFocus();
    }

    void ShortcutSheet::dismiss()
    {
        setVisible (false);

        // A copy is called, so a callback that replaces onDismiss does not destroy the function
        // while it runs.
        if (auto callback = onDismiss)
            callback();
    }

    void ShortcutSheet::resized()
    {
        const int contentHeight = list.getContentHeight();
        panel = panelBoundsFor (getWidth(), getHeight(), contentHeight);

        // These insets match the bands paint uses: 22 px at each side, 40 for the title and 32 for
        // the footer.
        viewport.setBounds (panel.getX() + 22, panel.getY() + 40, panel.getWidth() - 44, panel.getHeight() - 72);
        list.updateKeyColumnWidth();
        // Room for the scroll bar is kept even when it is hidden, so row width does not depend on
        // it: a 620 px panel gives a viewport of 576 and a list of 566.
        list.setSize (juce::jmax (viewport.getWidth() - viewport.getScrollBarThickness() - 2, 50), contentHeight);
    }

    void ShortcutSheet::parentSizeChanged()
    {
        // The sheet has to cover the whole parent, both to darken it and to receive the clicks
        // that close it.
        if (auto* parent = getParentComponent())
            setBounds (0, 0, parent->getWidth(), parent->getHeight());
    }

    void ShortcutSheet::paint (juce::Graphics& g)
    {
        // The cast picks the overload that takes 0 to 255, not the float one: 140 is about 55%
        // black.
        g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 140));

        const auto area = panel.toFloat();
        juce::Path body;
        body.addRoundedRectangle (area, 10.0f);

        // Drawn before the body, which then covers the shadow's inner part.
        juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8) 128), 22, { 0, 8 }).drawForPath (g, body);

        g.setGradientFill (juce::ColourGradient (surface.brighter (0.05f).withAlpha ((juce::uint8) 251), area.getX(), area.getY(),
                                                 graphBackground.withAlpha ((juce::uint8) 251), area.getX(), area.getBottom(),
                                                 false));
        g.fillPath (body);

        g.setColour (textPrimary.withAlpha ((juce::uint8) 14));
        // At 0.8 px below the top edge a 10 px corner has curved in to about 6 px from the side,
        // so the 6 px inset keeps this highlight within the outline.
        g.fillRect (juce::Rectangle<float> (area.getX() + 6.0f, area.getY() + 0.8f, area.getWidth() - 12.0f, 1.0f));

        g.setColour (outline);
        g.strokePath (body, juce::PathStrokeType (1.0f));

        const int left = panel.getX() + 22;
        const int textWidth = panel.getWidth() - 44;
        const int titleBand = juce::jmin (panel.getHeight(), 40);
        const int footerBand = juce::jmin (panel.getHeight(), 32);

        g.setColour (textMuted);
        g.setFont (orvex::glass::makeFont (11.0f, true).withExtraKerningFactor (0.22f));
        g.drawText ("KEYBOARD SHORTCUTS", left, panel.getY() + 14, textWidth, titleBand - 14,
                    juce::Justification::centredLeft, true);

        g.setColour (textFaint);
        g.setFont (orvex::glass::makeFont (9.5f, true).withExtraKerningFactor (0.1f));
        g.drawText ("ESC OR CLICK OUTSIDE TO CLOSE", left, panel.getBottom() - footerBand, textWidth,
                    juce::jmax (footerBand - 14, 0), juce::Justification::centredLeft, true);
    }

    bool ShortcutSheet::keyPressed (const juce::KeyPress& key)
    {
        // Esc with a modifier is not taken. Returning false passes the key on to the parent
        // components.
        if (key.getKeyCode() == juce::KeyPress::escapeKey && ! key.getModifiers().isAnyModifierKeyDown())
        {
            dismiss();
            return true;
        }

        return false;
    }

    void ShortcutSheet::mouseDown (const juce::MouseEvent& event)
    {
        // Both are in the sheet's own coordinates. Clicks on the panel's title or margins land
        // here too and are ignored.
        if (! panel.contains (event.getPosition()))
            dismiss();
    }
}

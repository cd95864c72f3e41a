/*
 * Lays out, sizes and draws tooltips as rounded glass panels with an optional bold heading.
 * getTooltipBounds and drawTooltip both go through layoutTooltipText, and their paddings have to
 * match or the text would wrap differently from how it was measured. The window only installs the
 * look that supplies these two methods and removes it again on destruction.
 */
#include "GlassTooltip.h"
#include "GlassColours.h"
#include "GlassFont.h"

namespace orvex::ui
{
    namespace colours = orvex::glass::colours;

    juce::TextLayout layoutTooltipText (const juce::String& text, float maximumWidth)
    {
        constexpr float fontHeight = 13.0f;
        constexpr int longestHeading = 47;

        const juce::String separator = juce::String (" ") + juce::String::charToString ((juce::juce_wchar) 0x2014) + " ";
        // The first spaced dash splits heading from body: "Gain — Output level" gives n = 4, so
        // "Gain" is bold and the rest, dash included, uses the body font. No dash gives -1, and
        // that, an empty heading or one over 47 characters leaves the whole text plain.
        const auto n = text.indexOf (separator);

        juce::AttributedString string;
        string.setJustification (juce::Justification::topLeft);
        string.setLineSpacing (2.0f);
        string.setWordWrap (juce::AttributedString::byWord);

        const auto bodyFont = orvex::glass::makeFont (fontHeight, false);

        if (n >= 1 && n <= longestHeading)
        {
            string.append (text.substring (0, n), orvex::glass::makeFont (fontHeight, true), colours::brightText);
            string.append (text.substring (n), bodyFont, colours::text);
        }
        else
        {
            string.append (text, bodyFont, colours::text);
        }

        juce::TextLayout layout;
        layout.createLayout (string, maximumWidth, 10000000.0f);
        return layout;
    }

    juce::Rectangle<int> GlassTooltipLookAndFeel::getTooltipBounds (const juce::String& tipText,
                                                                    juce::Point<int> p,
                                                                    juce::Rectangle<int> parentArea)
    {
        const auto layout = layoutTooltipText (tipText, maximumTextWidth);
        // Rounding up keeps the popup from being narrower than its text: a width of 100.3 becomes
        // 101 + 24 = 125, and drawTooltip gets 101 back.
        const auto w = (int) std::ceil (layout.getWidth()) + 24;
        const auto h = (int) std::ceil (layout.getHeight()) + 18;

        // The popup opens towards the roomier side. In a parent from 0 to 1000, a 200 wide popup
        // for p.x = 800 starts at 588, and for p.x = 300 at 318.
        const auto x = parentArea.getCentreX() < p.x ? p.x - w - 12 : p.x + 18;
        const auto y = parentArea.getCentreY() < p.y ? p.y - h - 8 : p.y + 22;

        return juce::Rectangle<int> (x, y, w, h).constrainedWithin (parentArea);
    }

    void GlassTooltipLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
    {
        // One pixel less, with the 0.5 offset, centres the outline on the edge pixels so that its
        // full width stays inside the component.
        const auto c = (float) juce::jmax (width - 1, 0);
        const auto d = (float) juce::jmax (height - 1, 0);
        const juce::Rectangle<float> panelArea (0.5f, 0.5f, c, d);
        constexpr float corner = 7.0f;

        juce::Path panel;
        panel.addRoundedRectangle (panelArea, corner);

        g.setGradientFill (juce::ColourGradient (colours::withAlphaByte (colours::surface.brighter (0.05f), 251),
                                                 panelArea.getCentreX(), panelArea.getY(),
                                                 colours::withAlphaByte (colours::ink, 251),
                                                 panelArea.getCentreX(), panelArea.getBottom(), false));
        g.fillPath (panel);

        {
            juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (panel);
            g.setColour (colours::withAlphaByte (colours::brightText, 14));
            g.fillRect (4.7f, 1.3f, c - 8.4f, 1.0f);
        }

        g.setColour (colours::outline);
        g.drawRoundedRectangle (panelArea, corner, 1.0f);

        // Wrap at the width the popup was sized for (the text width + 24), so that a line that
        // just fitted when the bounds were computed does not wrap again here.
        const auto textWidth = juce::jlimit (0.0f, maximumTextWidth, (float) (width - 24));
        layoutTooltipText (text, textWidth).draw (g, { 12.5f, 9.5f, textWidth, juce::jmax (d - 18.0f, 0.0f) });
    }

    //==============================================================================
    GlassTooltipWindow::GlassTooltipWindow (juce::Component* parent, int delayMilliseconds)
        : juce::TooltipWindow (parent, delayMilliseconds)
    {
        // The rounded corners stay unpainted and the panel is slightly translucent, so whatever
        // lies behind must be drawn too.
        setOpaque (false);
        setLookAndFeel (&look);
    }

    GlassTooltipWindow::~GlassTooltipWindow()
    {
        // Detaches the look while it still exists, since the base class destructor runs after this
        // body.
        setLookAndFeel (nullptr);
    }
}

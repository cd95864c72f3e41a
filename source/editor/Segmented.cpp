/*
 * Implements a switch with two halves of which exactly one is selected. Mouse handling turns a
 * position into a segment through segmentAt, and hover and selection are kept as separate indices
 * that paint reads. Both setters repaint only on a real change, and setIndex can change the
 * selection silently or report it through onChange.
 */
#include "Toolbar.h"

#include "framework/GlassFont.h"
#include "framework/GlassLookAndFeel.h"
#include "graph/ThemePalette.h"

namespace pendra::ui
{
    Toolbar::Segmented::Segmented (const juce::String& leftLabel, const juce::String& rightLabel)
        : labels { leftLabel, rightLabel }
    {
    }

    void Toolbar::Segmented::setIndex (int newIndex, bool notify)
    {
        newIndex = juce::jlimit (0, 1, newIndex);

        // Choosing the current segment again neither repaints nor notifies, so a listener that
        // sets the same index back cannot start a loop.
        if (newIndex == index)
            return;

        index = newIndex;
        repaint();

        // Comes last, when the index is already stored, so the callback sees the new selection and
        // nothing here is touched after it returns.
        if (notify)
            callThroughCopy (onChange, newIndex);
    }

    int Toolbar::Segmented::segmentAt (juce::Point<int> point) const noexcept
    {
        if (! getLocalBounds().contains (point))
            return -1;

        // At a width of 101 the half is 50, so x 49 belongs to the left segment and x 50 to the
        // right.
        return point.x >= getWidth() / 2 ? 1 : 0;
    }

    void Toolbar::Segmented::setHover (int newHover)
    {
        if (newHover != hover)
        {
            hover = newHover;
            repaint();
        }
    }

    void Toolbar::Segmented::mouseMove (const juce::MouseEvent& e)   { setHover (segmentAt (e.getPosition())); }
    void Toolbar::Segmented::mouseExit (const juce::MouseEvent&)     { setHover (-1); }

    void Toolbar::Segmented::mouseUp (const juce::MouseEvent& e)
    {
        const auto segment = segmentAt (e.getPosition());

        // Acts on release, and only where the pointer is then: a press dragged off the control
        // gives -1 and changes nothing.
        if (segment >= 0 && segment != index)
            setIndex (segment, true);
    }

    void Toolbar::Segmented::paint (juce::Graphics& g)
    {
        namespace tp = ThemePalette;
        const orvex::glass::ScopedControlFrame frame (g, *this);

        const auto s = scale;
        // One pixel less than the width; with the body starting at 0.5, the one pixel outline
        // falls on whole pixels. A width of 101 gives a body from 0.5 to 100.5 and a middle at
        // 50.5.
        const auto c = (float) juce::jmax (getWidth() - 1, 0);
        const auto e = (float) juce::jmax (getHeight() - 1, 0);
        const auto mid = c / 2.0f + 0.5f;
        const auto radius = juce::jmin (e / 2.0f, 8.0f * s);
        const juce::Rectangle<float> body (0.5f, 0.5f, c, e);

        g.setColour (tp::control);
        g.fillRoundedRectangle (body, radius);

        const auto half = [&] (int segment)
        {
            return segment == 0 ? juce::Rectangle<float>::leftTopRightBottom (0.5f, 0.5f, mid, e + 0.5f)
                                : juce::Rectangle<float>::leftTopRightBottom (mid, 0.5f, c + 0.5f, e + 0.5f);
        };

        {
            // The square fills below are cut to the rounded body. The clip ends with this scope,
            // so the outline is drawn afterwards at its full width.
            const juce::Graphics::ScopedSaveState saved (g);
            juce::Path clip;
            clip.addRoundedRectangle (body, radius);
            g.reduceClipRegion (clip);

            // Only the half that is not selected shows a hover tint.
            if (hover >= 0 && hover != index)
            {
                g.setColour (tp::controlHover.withAlpha ((juce::uint8) 160));
                g.fillRect (half (hover));
            }

            const auto selected = half (index);
            g.setColour (tp::controlHover.withAlpha ((juce::uint8) 242));
            g.fillRect (selected);
            g.setColour (tp::active.withAlpha ((juce::uint8) 36));
            g.fillRect (selected);

            g.setColour (tp::active);
            // The accent bar lies along the bottom edge of the selected half, inset by 3 scaled
            // pixels at each end; its width is held at 0 when the half is narrower than the
            // insets.
            g.fillRect (juce::Rectangle<float> (selected.getX() + 3.0f * s, e + 0.5f - 2.5f * s,
                                                juce::jmax (selected.getWidth() - 6.0f * s, 0.0f), 2.5f * s));

            g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha ((juce::uint8) 71), 0.0f, 0.5f,
                                                     juce::Colours::black.withAlpha ((juce::uint8) 0), 0.0f, 0.5f + 0.4f * e, false));
            g.fillRect (juce::Rectangle<float> (0.0f, 0.5f, (float) getWidth(), 0.4f * e));

            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 11));
            g.fillRect (juce::Rectangle<float> (2.5f, e + 0.5f - 1.2f, juce::jmax (c - 4.0f, 0.0f), 1.0f));
        }

        const auto dividerTop = 5.0f * s + 0.5f;
        const auto dividerBottom = e + 0.5f - 5.0f * s;

        // A low control gets no divider: at scale 1 a height of 11 puts both its top and its
        // bottom at 5.5.
        if (dividerBottom > dividerTop)
        {
            g.setColour (tp::outline.withAlpha ((juce::uint8) 128));
            g.fillRect (juce::Rectangle<float> (mid, dividerTop, 1.0f, dividerBottom - dividerTop));
        }

        g.setColour (tp::outline);
        g.drawRoundedRectangle (body, radius, 1.0f);

        g.setFont (orvex::glass::makeFont (10.0f * s, true));
        const auto halfWidth = juce::roundToInt (c / 2.0f);
        // The text areas are whole-pixel versions of the two halves, with equal widths so that
        // both labels centre alike.
        const juce::Rectangle<int> areas[] = { { 0, 0, halfWidth, juce::roundToInt (e) },
                                               { juce::roundToInt (mid), 0, halfWidth, juce::roundToInt (e) } };

        for (int segment = 0; segment < 2; ++segment)
        {
            g.setColour (segment == index ? tp::textPrimary : tp::textMuted);
            g.drawText (labels[(size_t) segment], areas[segment], juce::Justification::centred, false);
        }
    }
}

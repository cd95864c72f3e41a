/*
 * Draws the settings button as a glass pill with three dots in a row at its centre, brighter while
 * hovered, with sizes that follow scale.
 */
#include "Toolbar.h"

#include "framework/GlassLookAndFeel.h"
#include "framework/GlassPainters.h"
#include "graph/ThemePalette.h"

namespace pendra::ui
{
    Toolbar::MenuChip::MenuChip() : juce::Button ("Settings") {}

    void Toolbar::MenuChip::paintButton (juce::Graphics& g, bool highlighted, bool down)
    {
        const orvex::glass::ScopedControlFrame frame (g, *this);
        const auto body = getLocalBounds().toFloat().reduced (0.5f);
        orvex::glass::drawGlassPill (g, body, juce::jmin (body.getHeight() * 0.5f, 8.0f * scale), highlighted, down);

        const auto diameter = 2.8f * scale;
        const auto centre = getLocalBounds().toFloat().getCentre();
        g.setColour (highlighted ? ThemePalette::textSecondary : ThemePalette::textMuted);

        // Offsets of -6, 0 and 6 at scale 1 leave gaps of 3.2 between dots 2.8 wide.
        for (int dot = -1; dot <= 1; ++dot)
            g.fillEllipse (juce::Rectangle<float> (diameter, diameter).withCentre (centre.translated ((float) dot * 6.0f * scale, 0.0f)));
    }
}

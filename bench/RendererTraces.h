#pragma once

// The analyser's traces as JUCE's software renderer draws them, the way the analyser drew them
// before it had a rasteriser of its own: shared by the trace benchmark (the old way) and the
// rasteriser's tests (the pixels it is held to).

#include <juce_graphics/juce_graphics.h>

namespace bench
{
    // The area from a curve down to the bottom of an area of width x height, with a gradient.
    inline void fillUnderWithRenderer (juce::Graphics& g, const juce::Path& curve, const juce::ColourGradient& gradient,
                                       float width, float height)
    {
        auto fill = curve;
        fill.lineTo (width, height);
        fill.lineTo (0.0f, height);
        fill.closeSubPath();
        g.setGradientFill (gradient);
        g.fillPath (fill);
    }

    // A stroke along a curve: bevelled joins, round ends, flattened for the pixel scale.
    inline void strokeWithRenderer (juce::Graphics& g, const juce::Path& curve, float thickness, juce::Colour colour,
                                    float pixelScale)
    {
        juce::Path outline;
        juce::PathStrokeType (thickness, juce::PathStrokeType::beveled, juce::PathStrokeType::rounded)
            .createStrokedPath (outline, curve, {}, pixelScale);
        g.setColour (colour);
        g.fillPath (outline);
    }
}

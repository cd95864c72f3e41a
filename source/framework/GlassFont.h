#pragma once

#include <juce_graphics/juce_graphics.h>

namespace orvex::glass
{
    // The one place that makes UI fonts: the default typeface, the given height, "Bold" or "Regular".
    juce::Font makeFont (float height, bool bold);
}

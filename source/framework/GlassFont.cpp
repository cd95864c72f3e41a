/*
 * Builds a default sans-serif font in one of two styles.
 */
#include "GlassFont.h"

namespace orvex::glass
{
    juce::Font makeFont (float height, bool bold)
    {
        return juce::Font (juce::Font::getDefaultSansSerifFontName(), bold ? "Bold" : "Regular", height);
    }
}

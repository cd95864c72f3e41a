/*
 * Defines the band colours and wraps an ordinal into them, so the seventh active band shares the
 * first one's colour.
 */
#include "ThemePalette.h"

namespace pendra::ui
{
    const std::array<juce::Colour, 6> bandColours {
        juce::Colour (0xFFE5533A), juce::Colour (0xFFF0883C), juce::Colour (0xFFE8C24A),
        juce::Colour (0xFF5BC48E), juce::Colour (0xFF43A6E0), juce::Colour (0xFF9B8CFF)
    };

    juce::Colour bandColourForOrdinal (int ordinal) noexcept
    {
        // Clamped before the modulo because -1 % 6 is -1, which would become a huge index.
        return bandColours[(size_t) (juce::jmax (0, ordinal) % (int) bandColours.size())];
    }
}

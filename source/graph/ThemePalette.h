#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

// The product UI's colours. Every product source file draws from these; translucent variants
// take a palette colour and set the alpha where they draw. Derived entries follow their base.
namespace pendra::ui::ThemePalette
{
    const juce::Colour windowBackground { 0xFF050608 };
    const juce::Colour graphBackground  { 0xFF0B0D11 };
    const juce::Colour surface          { 0xFF14161C };
    const juce::Colour control          { 0xFF1B1F26 };
    const juce::Colour controlHover     { 0xFF242933 };
    const juce::Colour outline          { 0xFF272C35 };
    const juce::Colour gridLine         = outline.brighter (0.35f);
    const juce::Colour textPrimary      { 0xFFF2F5F8 };
    const juce::Colour textSecondary    { 0xFFC4CAD3 };
    const juce::Colour textMuted        { 0xFF79818C };
    const juce::Colour textFaint        { 0xFF4E555F };
    const juce::Colour textOnAccent     { 0xFF0B0D11 };
    const juce::Colour accent           { 0xFFFF4A2B };
    const juce::Colour accentLight      = accent.brighter (0.35f);
    const juce::Colour analyserPeak     { 0xFFC6D6E4 };
    const juce::Colour analyserFill     { 0xFF86D4F2 };
    const juce::Colour active           = accent;
    const juce::Colour readout          = accentLight;
    const juce::Colour nodeGlow         = accentLight;
}

namespace pendra::ui
{
    // Six colours that tell bands apart, taken by display ordinal (see RawParameterTable).
    extern const std::array<juce::Colour, 6> bandColours;

    // bandColours[ordinal mod 6]; a negative ordinal takes the first colour.
    juce::Colour bandColourForOrdinal (int ordinal) noexcept;
}

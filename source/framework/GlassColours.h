/*
 * Holds the look's colour constants, written as 0xAARRGGBB, and a helper that gives such a colour
 * another alpha. The leading ff marks a colour as opaque.
 */
#pragma once

#include <juce_graphics/juce_graphics.h>

// The fixed colours of the framework's glass look.
namespace orvex::glass::colours
{
    inline const juce::Colour windowBackground { 0xff050608 };
    inline const juce::Colour text             { 0xffc4cad3 };
    inline const juce::Colour brightText       { 0xfff2f5f8 };
    inline const juce::Colour mutedText        { 0xff79818c };
    inline const juce::Colour faintText        { 0xff4e555f };
    inline const juce::Colour control          { 0xff1b1f26 };
    inline const juce::Colour controlHover     { 0xff242933 };
    inline const juce::Colour outline          { 0xff272c35 };
    inline const juce::Colour surface          { 0xff14161c };
    inline const juce::Colour ink              { 0xff0b0d11 };
    inline const juce::Colour linearTrack      { 0xff10141a };
    inline const juce::Colour transparent      { 0x00000000 };
    inline const juce::Colour black            { 0xff000000 };
    inline const juce::Colour white            { 0xffffffff };

    // A colour's RGB with an alpha byte (0..255).
    inline juce::Colour withAlphaByte (juce::Colour colour, int alpha) noexcept
    {
        // The limit comes before the cast: 300 becomes 255, where a bare cast to eight bits would
        // wrap to 44 and turn a strong colour faint.
        return colour.withAlpha ((juce::uint8) juce::jlimit (0, 255, alpha));
    }
}

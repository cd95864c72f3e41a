#pragma once

#include <juce_graphics/juce_graphics.h>

namespace orvex::glass
{
    // Opacities and placement of the backdrop's accent glows.
    struct BackdropStyle
    {
        float wash = 0.0f;        // flat accent wash over the whole area
        float glow = 0.0f;        // peak of the large radial glow
        float shiftedGlow = 0.0f; // peak of the hue-shifted glow at the lower left
        float hueShift = 0.0f;    // hue offset of that glow, in turns
        float floorGlow = 0.0f;   // peak of the glow rising from the bottom edge
        float vignette = 0.0f;    // strength handed to paintVignette
        float grain = 0.0f;       // amount handed to paintGrain
        float glowX = 0.0f;       // centre of the large and core glows, fraction of the width
        float glowY = 0.0f;       // ... and of the height
        float coreGlow = 0.0f;    // peak of the small radial glow at the glow centre
    };

    // Neutral glass body of buttons, chips and combo boxes.
    void drawGlassPill (juce::Graphics& g, juce::Rectangle<float> area, float cornerRadius,
                        bool highlighted, bool down);

    // Accent-coloured glass body for the toggled-on state.
    void drawGlassPillOn (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour accent,
                          juce::Colour accentLight, float cornerRadius, bool down);

    // The reference colour, more saturated and in the hue of c when c is a warm colour.
    juce::Colour backdropTint (juce::Colour c, juce::Colour reference);

    // Accent glows over a background, then the vignette and the grain.
    void paintBackdrop (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour accent,
                        const BackdropStyle& style, float intensity);

    // Darkens the four corners.
    void paintVignette (juce::Graphics& g, juce::Rectangle<float> area, float strength);

    // Tiles a fixed noise image at a low opacity (at most 0.012).
    void paintGrain (juce::Graphics& g, juce::Rectangle<float> area, float amount);

    // Easing of the reveal animation: cubic Bezier timing curve (0.16, 1), (0.3, 1).
    float easeOut (float x);
}

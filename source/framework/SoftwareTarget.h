#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace orvex::ui
{
    // Where a context of JUCE's software renderer puts its pixels, so that an opaque copy can go
    // straight there: the renderer blends an image pixel by pixel even where nothing shows through.
    struct SoftwareTarget
    {
        juce::Image image;                  // the image the context draws into
        juce::RectangleList<int> clip;      // in that image's pixels
        juce::Point<int> origin;            // where the caller's device pixel (0, 0) lands
    };

    // Found when the context is the software renderer's, maps the caller's coordinates at
    // pixelScale onto whole device pixels without rotation, and clips to rectangles.
    std::optional<SoftwareTarget> findSoftwareTarget (juce::Graphics&, float pixelScale);

    // Copies an area of an opaque RGB image, in device pixels, into the target inside its clip:
    // the pixels drawing the area there at full opacity would make.
    void copyOpaque (const SoftwareTarget&, const juce::Image& source, juce::Rectangle<int> sourceArea);
}

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace orvex::ui
{
    // Where a context of JUCE's software renderer puts its pixels, so that a picture that maps
    // one to one onto them can go straight there: the renderer turns the clip into an edge table
    // for each image it draws, and copies even opaque pixels one blend at a time.
    struct SoftwareTarget
    {
        juce::Image image;                  // the image the context draws into
        juce::RectangleList<int> clip;      // in that image's pixels
        juce::Point<int> origin;            // where the picture's pixel (0, 0) lands
    };

    // Found when the context is the software renderer's, clips to rectangles, and maps a
    // picture's pixels (placed in the caller's coordinates by pictureToCaller) one to one onto
    // whole pixels of its image.
    std::optional<SoftwareTarget> findSoftwareTarget (juce::Graphics&, const juce::AffineTransform& pictureToCaller);

    // Copies an area of a picture into the target inside its clip, replacing what is there:
    // pixels of the target's format as they are, RGB ones into ARGB as opaque pixels (what
    // drawing an RGB picture at full opacity makes).
    void copyPixels (const SoftwareTarget&, const juce::Image& picture, juce::Rectangle<int> area);

    // Blends an area of a premultiplied ARGB picture into the target inside its clip at full
    // opacity: the pixels the renderer's drawing would make.
    void blendOver (const SoftwareTarget&, const juce::Image& picture, juce::Rectangle<int> area);
}

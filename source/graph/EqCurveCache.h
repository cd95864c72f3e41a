#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>

namespace pendra::ui
{
    // The 32-pixel tiles of an image holding any pixel that is not fully transparent, in the
    // image's own pixels.
    juce::RectangleList<int> findDrawnTiles (const juce::Image& image);

    // Those tiles in the coordinates of the component that was drawn into the image at this
    // pixel scale.
    juce::RectangleList<int> componentTiles (const juce::RectangleList<int>& imageTiles, float pixelScale);

    // An image rendered at a component's size times its pixel scale, drawn back over the
    // component's bounds, but only over the tiles it holds drawing in (in its own pixels): most
    // of a graph's image is transparent.
    void compositeDrawnTiles (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> bounds,
                              const juce::RectangleList<int>& drawnPixels, float alpha = 1.0f);

    // Straight pixel copies between software ARGB images of one size: the first layer of a
    // frame replaces what was there (no clear, no blend).
    void copyImagePixels (juce::Image& target, const juce::Image& source, const juce::RectangleList<int>& pixels);

    // A layer blended over an image of its size as the software renderer blends an image
    // (source over), but only inside these pixels (which must not overlap).
    void blendDrawnPixels (juce::Image& target, const juce::Image& source, const juce::RectangleList<int>& pixels);

    // The response graph's rendering kept in an image, as a buffered component keeps it, but
    // composited only over the tiles it drew into: the graph is mostly transparent, and it is
    // composited again every time the spectrum beneath it repaints.
    class EqCurveCache : public juce::CachedComponentImage
    {
    public:
        explicit EqCurveCache (juce::Component& component) noexcept : owner (component) {}

        void paint (juce::Graphics&) override;
        bool invalidateAll() override;
        bool invalidate (const juce::Rectangle<int>& area) override;
        void releaseResources() override;

        // The image while the graph is rendered into the whole of it (nothing of it kept): the
        // graph composes its layers straight into the pixels, or clears it before drawing;
        // null otherwise.
        // Taken once per rendering.
        juce::Image* takeWholeRenderTarget() noexcept         { return std::exchange (wholeRenderTarget, nullptr); }

        // What the last rendering drew into, in the component's coordinates.
        const juce::RectangleList<int>& getDrawnArea() const noexcept { return drawnArea; }

    private:
        juce::Component& owner;
        juce::Image image;
        juce::RectangleList<int> validArea, drawnArea, drawnPixels;
        juce::Image* wholeRenderTarget = nullptr;

        JUCE_DECLARE_NON_COPYABLE (EqCurveCache)
    };
}

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace pendra::ui
{
    // The 32-pixel tiles of an image holding any pixel that is not fully transparent, in the
    // coordinates of the component that was drawn into it at this pixel scale.
    juce::RectangleList<int> findDrawnTiles (const juce::Image& image, float pixelScale);

    // An image rendered at a component's size times its pixel scale, drawn back over the
    // component's bounds, but only over the tiles it holds drawing in: most of a graph's
    // image is transparent.
    void compositeDrawnTiles (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> bounds,
                              const juce::RectangleList<int>& drawnTiles, float alpha = 1.0f);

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

        // What the last rendering drew into, in the component's coordinates.
        const juce::RectangleList<int>& getDrawnArea() const noexcept { return drawnArea; }

    private:
        juce::Component& owner;
        juce::Image image;
        juce::RectangleList<int> validArea, drawnArea;
        float scale = 1.0f;

        JUCE_DECLARE_NON_COPYABLE (EqCurveCache)
    };
}

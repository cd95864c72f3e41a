#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvex::ui
{
    // A component's drawing kept as an image, as setBufferedToImage keeps it, and composited
    // straight into the software renderer's image wherever its pixels map one to one onto it
    // (SoftwareTarget); elsewhere it is drawn as the framework draws its own cache.
    class DirectCachedImage : public juce::CachedComponentImage
    {
    public:
        explicit DirectCachedImage (juce::Component& c) noexcept : owner (c) {}

        void paint (juce::Graphics&) override;
        bool invalidateAll() override                               { validArea.clear(); return true; }
        bool invalidate (const juce::Rectangle<int>& area) override { validArea.subtract (area); return true; }
        void releaseResources() override                            { image = {}; }

    private:
        juce::Component& owner;
        juce::Image image;
        juce::RectangleList<int> validArea;   // in the component's coordinates

        JUCE_DECLARE_NON_COPYABLE (DirectCachedImage)
    };
}

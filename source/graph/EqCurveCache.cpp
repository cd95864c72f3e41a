#include "EqCurveCache.h"

namespace pendra::ui
{
    namespace
    {
        constexpr int tileSize = 32;   // image pixels
    }

    void EqCurveCache::paint (juce::Graphics& g)
    {
        scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        const auto bounds = owner.getLocalBounds();
        const auto imageBounds = bounds * scale;

        if (image.isNull() || image.getBounds() != imageBounds)
        {
            image = juce::Image (juce::Image::ARGB, juce::jmax (1, imageBounds.getWidth()),
                                 juce::jmax (1, imageBounds.getHeight()), true);
            validArea.clear();
        }

        if (! validArea.containsRectangle (bounds))
        {
            {
                juce::Graphics imageGraphics (image);
                auto& context = imageGraphics.getInternalContext();
                context.addTransform (juce::AffineTransform::scale (scale));

                for (auto& valid : validArea)
                    context.excludeClipRectangle (valid);

                context.setFill (juce::Colours::transparentBlack);
                context.fillRect (bounds, true);
                context.setFill (juce::Colours::black);
                owner.paintEntireComponent (imageGraphics, true);
            }

            validArea = bounds;
            findDrawnTiles();
        }

        juce::Graphics::ScopedSaveState saved (g);

        if (g.reduceClipRegion (drawnArea))
        {
            g.setColour (juce::Colours::black.withAlpha (owner.getAlpha()));
            g.drawImageTransformed (image, juce::AffineTransform::scale ((float) bounds.getWidth() / (float) image.getWidth(),
                                                                         (float) bounds.getHeight() / (float) image.getHeight()),
                                    false);
        }
    }

    void EqCurveCache::findDrawnTiles()
    {
        drawnArea.clear();
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

        for (int ty = 0; ty < pixels.height; ty += tileSize)
        {
            for (int tx = 0; tx < pixels.width; tx += tileSize)
            {
                const int right = juce::jmin (pixels.width, tx + tileSize), bottom = juce::jmin (pixels.height, ty + tileSize);
                bool drawn = false;

                for (int y = ty; y < bottom && ! drawn; ++y)
                {
                    auto* pixel = pixels.getPixelPointer (tx, y);

                    for (int x = tx; x < right && ! drawn; ++x, pixel += pixels.pixelStride)
                        drawn = reinterpret_cast<const juce::PixelARGB*> (pixel)->getAlpha() != 0;
                }

                if (drawn)
                    drawnArea.add ((juce::Rectangle<int> (tx, ty, right - tx, bottom - ty).toFloat() / scale)
                                       .getSmallestIntegerContainer());
            }
        }

        drawnArea.consolidate();
    }

    bool EqCurveCache::invalidateAll()
    {
        validArea.clear();
        return true;
    }

    bool EqCurveCache::invalidate (const juce::Rectangle<int>& area)
    {
        validArea.subtract (area);
        return true;
    }

    void EqCurveCache::releaseResources()
    {
        image = {};
        validArea.clear();
        drawnArea.clear();
    }
}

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
            drawnArea = findDrawnTiles (image, scale);
        }

        compositeDrawnTiles (g, image, bounds, drawnArea, owner.getAlpha());
    }

    juce::RectangleList<int> findDrawnTiles (const juce::Image& image, float pixelScale)
    {
        juce::RectangleList<int> drawn;
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

        for (int ty = 0; ty < pixels.height; ty += tileSize)
        {
            for (int tx = 0; tx < pixels.width; tx += tileSize)
            {
                const int right = juce::jmin (pixels.width, tx + tileSize), bottom = juce::jmin (pixels.height, ty + tileSize);
                bool any = false;

                for (int y = ty; y < bottom && ! any; ++y)
                {
                    auto* pixel = pixels.getPixelPointer (tx, y);

                    for (int x = tx; x < right && ! any; ++x, pixel += pixels.pixelStride)
                        any = reinterpret_cast<const juce::PixelARGB*> (pixel)->getAlpha() != 0;
                }

                if (any)
                    drawn.add ((juce::Rectangle<int> (tx, ty, right - tx, bottom - ty).toFloat() / pixelScale)
                                   .getSmallestIntegerContainer());
            }
        }

        drawn.consolidate();
        return drawn;
    }

    void compositeDrawnTiles (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> bounds,
                              const juce::RectangleList<int>& drawnTiles, float alpha)
    {
        juce::Graphics::ScopedSaveState saved (g);

        if (g.reduceClipRegion (drawnTiles))
        {
            g.setColour (juce::Colours::black.withAlpha (alpha));
            g.drawImageTransformed (image, juce::AffineTransform::scale ((float) bounds.getWidth() / (float) image.getWidth(),
                                                                         (float) bounds.getHeight() / (float) image.getHeight())
                                               .translated ((float) bounds.getX(), (float) bounds.getY()),
                                    false);
        }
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

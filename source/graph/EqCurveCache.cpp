#include "EqCurveCache.h"

#include "framework/SoftwareTarget.h"

#include <utility>

namespace pendra::ui
{
    namespace
    {
        constexpr int tileSize = 32;   // image pixels

        // The alpha byte of a software image's ARGB pixel read as one (little-endian) 32-bit word.
        constexpr juce::uint32 alphaMask = 0xffu << (8 * juce::PixelARGB::indexA);
    }

    void EqCurveCache::paint (juce::Graphics& g)
    {
        const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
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

                // Rendering the whole image, the graph clears it itself, unless its first
                // layer replaces every pixel anyway.
                const bool whole = validArea.isEmpty();

                for (auto& valid : validArea)
                    context.excludeClipRectangle (valid);

                if (! whole)
                {
                    context.setFill (juce::Colours::transparentBlack);
                    context.fillRect (bounds, true);
                    context.setFill (juce::Colours::black);
                }

                wholeRenderTarget = whole ? &image : nullptr;
                owner.paintEntireComponent (imageGraphics, true);

                // The graph's paint did not run (its children hid it): clear and draw as usual.
                if (std::exchange (wholeRenderTarget, nullptr) != nullptr)
                {
                    image.clear (image.getBounds());
                    owner.paintEntireComponent (imageGraphics, true);
                }
            }

            validArea = bounds;
            drawnPixels = findDrawnTiles (image);
            drawnArea = componentTiles (drawnPixels, scale);
        }

        compositeDrawnTiles (g, image, bounds, drawnPixels, owner.getAlpha());
    }

    juce::RectangleList<int> findDrawnTiles (const juce::Image& image)
    {
        juce::RectangleList<int> drawn;
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        const int tilesAcross = (pixels.width + tileSize - 1) / tileSize;
        std::vector<bool> tileDrawn ((size_t) tilesAcross);

        for (int ty = 0; ty < pixels.height; ty += tileSize)
        {
            const int bottom = juce::jmin (pixels.height, ty + tileSize);
            std::fill (tileDrawn.begin(), tileDrawn.end(), false);
            int found = 0;

            // Whole rows at a time, the alpha bytes of a tile's run ORed together; a tile found
            // drawn is not looked at again.
            for (int y = ty; y < bottom && found < tilesAcross; ++y)
            {
                const auto* row = reinterpret_cast<const juce::uint32*> (pixels.getLinePointer (y));

                for (int t = 0; t < tilesAcross; ++t)
                {
                    if (tileDrawn[(size_t) t])
                        continue;

                    const int x0 = t * tileSize, x1 = juce::jmin (pixels.width, x0 + tileSize);
                    juce::uint32 any = 0;

                    for (int x = x0; x < x1; ++x)
                        any |= row[x];

                    if ((any & alphaMask) != 0)
                    {
                        tileDrawn[(size_t) t] = true;
                        ++found;
                    }
                }
            }

            // Each run of drawn tiles in this row of tiles becomes one rectangle.
            for (int t = 0; t < tilesAcross;)
            {
                if (! tileDrawn[(size_t) t])
                {
                    ++t;
                    continue;
                }

                const int first = t;

                while (t < tilesAcross && tileDrawn[(size_t) t])
                    ++t;

                drawn.add ({ first * tileSize, ty, juce::jmin (pixels.width, t * tileSize) - first * tileSize, bottom - ty });
            }
        }

        return drawn;
    }

    juce::RectangleList<int> componentTiles (const juce::RectangleList<int>& imageTiles, float pixelScale)
    {
        juce::RectangleList<int> tiles;

        // Added, not appended: at a fractional scale neighbouring rows overlap by a pixel.
        for (const auto& tile : imageTiles)
            tiles.add ((tile.toFloat() / pixelScale).getSmallestIntegerContainer());

        return tiles;
    }

    void copyImagePixels (juce::Image& target, const juce::Image& source, const juce::RectangleList<int>& pixels)
    {
        jassert (target.getBounds() == source.getBounds());
        orvex::ui::copyPixels ({ target, pixels, {} }, source, source.getBounds());
    }

    void blendDrawnPixels (juce::Image& target, const juce::Image& source, const juce::RectangleList<int>& pixels)
    {
        jassert (target.getBounds() == source.getBounds());
        orvex::ui::blendOver ({ target, pixels, {} }, source, source.getBounds());
    }

    void compositeDrawnTiles (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> bounds,
                              const juce::RectangleList<int>& drawnPixels, float alpha)
    {
        juce::Graphics::ScopedSaveState saved (g);
        g.setColour (juce::Colours::black.withAlpha (alpha));

        const auto toComponent = juce::AffineTransform::scale ((float) bounds.getWidth() / (float) image.getWidth(),
                                                               (float) bounds.getHeight() / (float) image.getHeight())
                                     .translated ((float) bounds.getX(), (float) bounds.getY());

        // At full opacity, straight into the software renderer's image where it maps one to one.
        if (juce::Colours::black.withAlpha (alpha).getAlpha() == 255)
        {
            if (const auto target = orvex::ui::findSoftwareTarget (g, toComponent))
            {
                for (const auto& pixels : drawnPixels)
                    orvex::ui::blendOver (*target, image, pixels);

                return;
            }
        }

        // Each run of tiles as an image of its own: the renderer then blends just its pixels,
        // where one image under a clip of many rectangles would first turn the clip into an
        // edge table, and an image fill would wrap every pixel's position.
        for (const auto& pixels : drawnPixels)
            if (g.clipRegionIntersects (pixels.toFloat().transformedBy (toComponent).getSmallestIntegerContainer()))
                g.drawImageTransformed (image.getClippedImage (pixels),
                                        juce::AffineTransform::translation ((float) pixels.getX(), (float) pixels.getY())
                                            .followedBy (toComponent),
                                        false);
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
        drawnPixels.clear();
    }
}

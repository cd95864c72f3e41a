/*
 * Repaints the stale parts of a component's cached image, then composites that image into the
 * target. Invalidation takes areas out of validArea; paint() draws what validArea lacks and marks
 * the whole bounds valid, so later paints just composite.
 */
#include "framework/DirectCachedImage.h"

#include "framework/SoftwareTarget.h"

namespace orvex::ui
{
    void DirectCachedImage::paint (juce::Graphics& g)
    {
        const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        const auto bounds = owner.getLocalBounds();
        const auto imageBounds = bounds * scale;

        if (image.isNull() || image.getBounds() != imageBounds)
        {
            image = juce::Image (owner.isOpaque() ? juce::Image::RGB : juce::Image::ARGB,
                                 juce::jmax (1, imageBounds.getWidth()), juce::jmax (1, imageBounds.getHeight()),
                                 ! owner.isOpaque());
            // A new image holds no drawing yet, and releaseResources() drops the image without
            // touching validArea.
            validArea.clear();
        }

        if (! validArea.containsRectangle (bounds))
        {
            juce::Graphics imageGraphics (image);
            auto& context = imageGraphics.getInternalContext();
            context.addTransform (juce::AffineTransform::scale (scale));

            for (const auto& valid : validArea)
                context.excludeClipRectangle (valid);

            if (! owner.isOpaque())
            {
                // Replaces the stale pixels with transparency; otherwise translucent drawing would
                // build up over the old.
                context.setFill (juce::Colours::transparentBlack);
                context.fillRect (bounds, true);
                context.setFill (juce::Colours::black);
            }

            // The component's alpha is ignored here because it is applied when compositing.
            owner.paintEntireComponent (imageGraphics, true);
        }

        validArea = bounds;

        const auto alpha = juce::Colours::black.withAlpha (owner.getAlpha());
        // Derived from the image's whole-pixel size: 101 units at scale 1.25 give 126 pixels, so
        // the factor is 101/126, not 0.8.
        const auto toComponent = juce::AffineTransform::scale ((float) bounds.getWidth() / (float) image.getWidth(),
                                                               (float) bounds.getHeight() / (float) image.getHeight());

        if (alpha.getAlpha() == 255)
        {
            if (const auto target = findSoftwareTarget (g, toComponent))
            {
                if (image.getFormat() == juce::Image::ARGB)
                    blendOver (*target, image, image.getBounds());
                else
                    copyPixels (*target, image, image.getBounds());

                return;
            }
        }

        g.setColour (alpha);
        g.drawImageTransformed (image, toComponent, false);
    }
}

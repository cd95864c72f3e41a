#pragma once

// Small helpers of the glass look tests: render into images and read pixels back.

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace quarl::test
{
    // A software ARGB image filled with the given colour, drawn on by the function.
    inline juce::Image renderImage (int width, int height, juce::Colour background,
                                    const std::function<void (juce::Graphics&)>& draw)
    {
        juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        g.fillAll (background);
        draw (g);
        return image;
    }

    // The unpremultiplied colour of a pixel.
    inline juce::Colour pixel (const juce::Image& image, int x, int y)
    {
        return image.getPixelAt (x, y);
    }

    // Largest difference of any channel (alpha included) between two colours.
    inline int channelDifference (juce::Colour a, juce::Colour b)
    {
        return juce::jmax (std::abs ((int) a.getRed() - (int) b.getRed()),
                           std::abs ((int) a.getGreen() - (int) b.getGreen()),
                           std::abs ((int) a.getBlue() - (int) b.getBlue()),
                           std::abs ((int) a.getAlpha() - (int) b.getAlpha()));
    }

    // Largest channel difference over two images of the same size.
    inline int maxImageDifference (const juce::Image& a, const juce::Image& b)
    {
        int worst = 0;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                worst = juce::jmax (worst, channelDifference (pixel (a, x, y), pixel (b, x, y)));

        return worst;
    }

    // How two images of the same size differ: the largest channel difference (alpha included), the
    // mean channel difference (over red, green and blue, and alpha too if asked) and a picture of
    // the red, green and blue differences amplified to be seen.
    struct ImageDifference
    {
        int worst = 0;
        double mean = 0.0;
        juce::Image picture;
    };

    inline ImageDifference imageDifference (const juce::Image& a, const juce::Image& b, bool alphaInMean, int amplification)
    {
        ImageDifference d;
        d.picture = juce::Image (juce::Image::RGB, a.getWidth(), a.getHeight(), true, juce::SoftwareImageType());
        const auto amplified = [amplification] (int v) { return (juce::uint8) juce::jmin (255, v * amplification); };
        double sum = 0.0;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
            {
                const auto p = pixel (a, x, y), q = pixel (b, x, y);
                const int dr = std::abs ((int) p.getRed() - (int) q.getRed());
                const int dg = std::abs ((int) p.getGreen() - (int) q.getGreen());
                const int db = std::abs ((int) p.getBlue() - (int) q.getBlue());
                d.worst = juce::jmax (d.worst, channelDifference (p, q));
                sum += dr + dg + db + (alphaInMean ? std::abs ((int) p.getAlpha() - (int) q.getAlpha()) : 0);
                d.picture.setPixelAt (x, y, juce::Colour (amplified (dr), amplified (dg), amplified (db)));
            }

        d.mean = sum / ((alphaInMean ? 4.0 : 3.0) * a.getWidth() * a.getHeight());
        return d;
    }

    // Number of pixels inside the area whose colour differs from the reference by more than the tolerance.
    inline int countPixelsDifferentFrom (const juce::Image& image, juce::Rectangle<int> area,
                                         juce::Colour reference, int tolerance)
    {
        int count = 0;
        area = area.getIntersection (image.getBounds());

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (channelDifference (pixel (image, x, y), reference) > tolerance)
                    ++count;

        return count;
    }

    // A component painted whole (with its children) into an image.
    inline juce::Image snapshot (juce::Component& component)
    {
        return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f)
                        .convertedToFormat (juce::Image::ARGB);
    }

    // For every pixel that the enabled drawing covers well, the disabled one has 0.38 of its alpha.
    inline void expectDrawnAtDisabledOpacity (const juce::Image& enabled, const juce::Image& disabled, int minimumCompared = 20)
    {
        int compared = 0;

        for (int y = 0; y < enabled.getHeight(); ++y)
        {
            for (int x = 0; x < enabled.getWidth(); ++x)
            {
                const auto on = (int) enabled.getPixelAt (x, y).getAlpha();

                if (on < 120)
                    continue;

                ++compared;
                ASSERT_NEAR ((double) disabled.getPixelAt (x, y).getAlpha(), 0.38 * on, 2.0) << "at " << x << ", " << y;
            }
        }

        EXPECT_GT (compared, minimumCompared);
    }
}

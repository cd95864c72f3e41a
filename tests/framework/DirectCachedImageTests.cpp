// A component cached by DirectCachedImage must look in its parent exactly as one buffered by
// the framework's own cache: translucent or opaque, faded or not, at whole and fractional scales.

#include <gtest/gtest.h>

#include "GlassTestImages.h"
#include "TestSupport.h"
#include "framework/DirectCachedImage.h"

namespace
{
    struct Panel : juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            if (isOpaque())
                g.fillAll (juce::Colour (0xff203040));

            g.setColour (juce::Colour (0x80ff8040));
            g.fillRoundedRectangle (getLocalBounds().toFloat().reduced (3.5f), 7.0f);
            g.setColour (juce::Colour (0xc040a0ff));
            g.drawLine (0.0f, 0.0f, (float) getWidth(), (float) getHeight(), 2.5f);
        }
    };

    struct Backdrop : juce::Component
    {
        Panel panel;

        Backdrop()
        {
            setSize (160, 120);
            panel.setBounds (23, 17, 101, 77);
            addAndMakeVisible (panel);
        }

        void paint (juce::Graphics& g) override
        {
            g.setGradientFill ({ juce::Colours::darkred, 0.0f, 0.0f, juce::Colours::teal, 160.0f, 120.0f, false });
            g.fillAll();
        }
    };
}

TEST (DirectCachedImage, LooksAsTheFrameworksOwnCache)
{
    for (const bool opaque : { false, true })
    {
        for (const float alpha : { 1.0f, 0.6f })
        {
            for (const float scale : { 1.0f, 1.5f, 2.0f })
            {
                SCOPED_TRACE (juce::String (opaque ? "opaque" : "translucent") + " alpha " + juce::String (alpha) + " at " + juce::String (scale));
                Backdrop framework, direct;

                for (auto* b : { &framework, &direct })
                {
                    b->panel.setOpaque (opaque);
                    b->panel.setAlpha (alpha);
                }

                framework.panel.setBufferedToImage (true);
                direct.panel.setCachedComponentImage (new orvex::ui::DirectCachedImage (direct.panel));

                // Twice: the second paint composites the kept image without drawing it again.
                for (int pass = 0; pass < 2; ++pass)
                {
                    const auto expected = framework.createComponentSnapshot (framework.getLocalBounds(), true, scale);
                    const auto actual = direct.createComponentSnapshot (direct.getLocalBounds(), true, scale);
                    EXPECT_EQ (quarl::test::maxImageDifference (expected, actual), 0) << "pass " << pass;
                }

                direct.panel.setCachedComponentImage (nullptr);
            }
        }
    }
}

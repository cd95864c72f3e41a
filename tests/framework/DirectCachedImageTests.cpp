// A component cached by DirectCachedImage must look in its parent exactly as one buffered by
// the framework's own cache: translucent or opaque, faded or not, at whole and fractional scales,
// after a change to all of it or to a part; and it is drawn again only after a change.

#include <gtest/gtest.h>

#include "GlassTestImages.h"
#include "TestSupport.h"
#include "framework/DirectCachedImage.h"

#include <functional>

namespace
{
    struct Panel : juce::Component
    {
        inline static const juce::Rectangle<int> spotArea { 10, 10, 20, 16 };   // whole pixels at every scale tried

        juce::Colour line { 0xc040a0ff }, spot { 0xff30c060 };
        int paints = 0;

        void paint (juce::Graphics& g) override
        {
            ++paints;

            if (isOpaque())
                g.fillAll (juce::Colour (0xff203040));

            g.setColour (juce::Colour (0x80ff8040));
            g.fillRoundedRectangle (getLocalBounds().toFloat().reduced (3.5f), 7.0f);
            g.setColour (line);
            g.drawLine (0.0f, 0.0f, (float) getWidth(), (float) getHeight(), 2.5f);
            g.setColour (spot);
            g.fillRect (spotArea);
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

    // What happens to the panel before the next paint, and whether it must be drawn again.
    struct Step
    {
        const char* what;
        std::function<void (Panel&)> change;
        bool drawsAgain;
    };

    const Step steps[] {
        { "first paint", [] (Panel&) {}, true },
        { "unchanged: the kept image is composited", [] (Panel&) {}, false },
        { "the whole panel changed", [] (Panel& p) { p.line = juce::Colour (0xe0f0f020); p.repaint(); }, true },
        { "a part changed", [] (Panel& p) { p.spot = juce::Colour (0xa0e02080); p.repaint (Panel::spotArea); }, true },
        { "unchanged again", [] (Panel&) {}, false },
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

                for (const auto& step : steps)
                {
                    SCOPED_TRACE (step.what);
                    step.change (framework.panel);
                    step.change (direct.panel);
                    const auto paintsBefore = direct.panel.paints;

                    const auto expected = framework.createComponentSnapshot (framework.getLocalBounds(), true, scale);
                    const auto actual = direct.createComponentSnapshot (direct.getLocalBounds(), true, scale);
                    EXPECT_EQ (quarl::test::maxImageDifference (expected, actual), 0);
                    EXPECT_EQ (direct.panel.paints > paintsBefore, step.drawsAgain);
                }

                direct.panel.setCachedComponentImage (nullptr);
            }
        }
    }
}

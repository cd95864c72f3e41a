#include "EqCurveTestSupport.h"

#include "graph/EqCurveCache.h"

using namespace pendra::ui;
using quarl::test::BandSetup;

namespace
{
    // The graph, counting how often its drawing code runs.
    struct CountingGraph : public EqCurve
    {
        using EqCurve::EqCurve;
        int paints = 0;

        void paint (juce::Graphics& g) override
        {
            ++paints;
            EqCurve::paint (g);
        }
    };

    // Stands in for the spectrum display: a layer under the graph that repaints on its own.
    struct Beneath : public juce::Component
    {
        juce::Colour colour { 0xFF203040 };
        void paint (juce::Graphics& g) override { g.fillAll (colour); }
    };

    struct CacheTest : public quarl::test::GraphFixture
    {
        CountingGraph counted { processor.apvts, table, &processor.undoManager, 48000.0 };
        juce::Component parent;
        Beneath beneath;

        CacheTest()
        {
            graph.reset();
            deactivateAll();
            setBand (0, { shapeBell, 1000.0f, 6.0f, 1.0f });
            setBand (1, { shapeHighShelf, 6000.0f, -4.0f, 0.707f });

            counted.stopTimer();
            counted.setSelectedBand (0);
            counted.timerCallback();

            parent.setSize (960, 400);
            beneath.setBounds (parent.getLocalBounds());
            counted.setBounds (parent.getLocalBounds());
            parent.addAndMakeVisible (beneath);
            parent.addAndMakeVisible (counted);
        }

        // The parent painted as a window would paint it: children through their cached images.
        juce::Image renderParent()
        {
            juce::Image image (juce::Image::ARGB, 960, 400, true, juce::SoftwareImageType());
            juce::Graphics g (image);
            parent.paintEntireComponent (g, false);
            return image;
        }

        // The graph drawn straight over the layer's colour, bypassing any cache.
        juce::Image renderDirect()
        {
            juce::Image image (juce::Image::ARGB, 960, 400, true, juce::SoftwareImageType());
            juce::Graphics g (image);
            g.fillAll (beneath.colour);
            counted.paintEntireComponent (g, true);
            return image;
        }
    };
}

TEST_F (CacheTest, RepaintsBeneathOnlyCompositeTheCachedGraph)
{
    auto first = renderParent();
    ASSERT_EQ (counted.paints, 1);
    quarl::test::saveTestImage (first, "graph_cached_first.png");

    // Inside the selected node's body, left of its number.
    const auto node = (counted.nodeCentre (0) - juce::Point<float> (4.0f, 0.0f)).toInt();
    const juce::Point<int> empty { 5, 5 };

    const juce::Colour colours[] { juce::Colour (0xFF102030), juce::Colour (0xFF406080), juce::Colour (0xFF000000),
                                   juce::Colour (0xFF7090A0), juce::Colour (0xFF203040) };

    for (auto colour : colours)
    {
        SCOPED_TRACE (colour.toDisplayString (true).toStdString());
        beneath.colour = colour;
        beneath.repaint();
        const auto frame = renderParent();

        // The drawing code did not run again, and the layer's new colour shows through.
        EXPECT_EQ (counted.paints, 1);
        EXPECT_EQ (frame.getPixelAt (empty.x, empty.y), colour);

        // The composited cache looks as the graph drawn straight over the layer.
        const auto direct = renderDirect();
        --counted.paints;
        EXPECT_LE (quarl::test::maxImageDifference (frame, direct), 4);   // rounding of the premultiplied cache
        EXPECT_GT (quarl::test::channelDifference (frame.getPixelAt (node.x, node.y), colour), 60);
    }
}

TEST_F (CacheTest, CompositesOnlyWhereTheGraphDrew)
{
    renderParent();
    auto* cache = dynamic_cast<EqCurveCache*> (counted.getCachedComponentImage());
    ASSERT_NE (cache, nullptr);
    const auto& drawn = cache->getDrawnArea();

    // Every pixel the graph draws lies in the composited area...
    juce::Image alone (juce::Image::ARGB, 960, 400, true, juce::SoftwareImageType());
    {
        juce::Graphics g (alone);
        counted.paintEntireComponent (g, true);
    }

    int outside = 0;
    for (int y = 0; y < alone.getHeight(); ++y)
        for (int x = 0; x < alone.getWidth(); ++x)
            if (alone.getPixelAt (x, y).getAlpha() != 0 && ! drawn.containsPoint ({ x, y }))
                ++outside;

    EXPECT_EQ (outside, 0);

    // ...and that area leaves out most of the graph: above the bell and below the shelf nothing is drawn.
    const auto bounds = drawn.getBounds();
    EXPECT_EQ (bounds.getWidth(), 960);
    int covered = 0;
    for (auto& r : drawn)
        covered += r.getWidth() * r.getHeight();
    EXPECT_LT (covered, 960 * 400 * 6 / 10);
    EXPECT_FALSE (drawn.containsPoint ({ 200, 40 }));
    EXPECT_FALSE (drawn.containsPoint ({ 200, 320 }));
}

TEST_F (CacheTest, OwnChangesRenderTheGraphAgain)
{
    auto previous = renderParent();
    ASSERT_EQ (counted.paints, 1);

    struct Step { const char* what; std::function<void()> change; };
    const Step steps[] {
        { "opacity", [&] { counted.setOpacity (0.5f); } },
        { "opacity back", [&] { counted.setOpacity (1.0f); } },
        { "selection", [&] { counted.setSelectedBand (1); } },
        { "hover and readout", [&] { counted.mouseMove (quarl::test::mouseAt (counted, counted.nodeCentre (0))); } },
        { "pointer leaves", [&] { counted.mouseExit (quarl::test::mouseAt (counted, { -10.0f, -10.0f })); } },
        { "gain from the host", [&] { set (makeBandParamId (0, bandGain), -8.0f); counted.timerCallback(); } },
        { "proportional Q", [&] { set ("propQ", 1.0f); counted.timerCallback(); } },
        { "bypass", [&] { set ("bypass", 1.0f); counted.timerCallback(); } },
        { "display range", [&] { counted.setDisplayRange (6.0f); } },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        const int before = counted.paints;
        step.change();
        const auto frame = renderParent();

        EXPECT_EQ (counted.paints, before + 1);
        EXPECT_GT (quarl::test::maxImageDifference (frame, previous), 20);

        // What the cache shows is what the graph draws now.
        const auto direct = renderDirect();
        --counted.paints;
        EXPECT_LE (quarl::test::maxImageDifference (frame, direct), 4);   // rounding of the premultiplied cache
        previous = frame;
    }

    // A refresh that finds nothing new leaves the cache alone.
    counted.timerCallback();
    renderParent();
    const int settled = counted.paints;
    counted.timerCallback();
    renderParent();
    EXPECT_EQ (counted.paints, settled);
}

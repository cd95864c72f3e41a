#include "EqCurveTestSupport.h"

using namespace pendra::ui;
using quarl::test::BandSetup;
using quarl::test::blendOver;

namespace
{
    juce::Colour at (const juce::Image& image, juce::Point<float> p)
    {
        return image.getPixelAt ((int) std::floor (p.x), (int) std::floor (p.y));
    }

    // A pixel inside a node's body, left of its number: 3.5 to 4.5 px from the centre.
    juce::Colour nodeBodyPixel (const juce::Image& image, juce::Point<float> centre)
    {
        return image.getPixelAt ((int) std::floor (centre.x - 4.0f), (int) std::floor (centre.y));
    }

    bool isGrey (juce::Colour c)
    {
        return std::abs ((int) c.getRed() - (int) c.getGreen()) <= 12 && std::abs ((int) c.getGreen() - (int) c.getBlue()) <= 12;
    }

    struct DrawingTest : public quarl::test::GraphFixture
    {
        DrawingTest() { deactivateAll(); }
    };
}

TEST_F (DrawingTest, GridLinesLieWhereTheAxesPutThem)
{
    const auto background = ThemePalette::graphBackground;
    const auto grid = ThemePalette::gridLine;

    struct Probe { int x, y; float alpha; const char* what; };

    // 18 dB range on 960 x 400 at (20, 10): y = 10 + round ((0.5 - v/36) * 400): 0 dB -> 210,
    // +6 -> 10 + 133 = 143, +12 -> 77, +18 -> 10, -6 -> 277, -12 -> 343.
    // x = 20 + round ((log10 f - 1) / 3.47712 * 960): 10 Hz -> 20, 20 Hz -> 20 + 83 = 103,
    // 50 Hz -> 213, 100 Hz -> 296, 1 kHz -> 572, 10 kHz -> 848.
    const Probe probes[] {
        { 400, 210, 0.26f, "0 dB line" },     { 400, 143, 0.1f, "+6 dB line" },   { 400, 77, 0.1f, "+12 dB line" },
        { 400, 10, 0.1f, "+18 dB edge" },     { 400, 277, 0.1f, "-6 dB line" },   { 400, 343, 0.1f, "-12 dB line" },
        { 20, 120, 0.2f, "10 Hz, major" },    { 103, 120, 0.11f, "20 Hz" },       { 213, 120, 0.11f, "50 Hz" },
        { 296, 120, 0.2f, "100 Hz, major" },  { 572, 120, 0.2f, "1 kHz, major" }, { 848, 120, 0.2f, "10 kHz, major" },
        { 400, 120, 0.0f, "empty" },          { 573, 120, 0.0f, "right of 1 kHz" }, { 400, 209, 0.0f, "above 0 dB" },
        { 10, 120, 0.0f, "left of the area" },
    };

    juce::Image image (juce::Image::ARGB, 1000, 420, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        g.fillAll (background);
        graph->drawGrid (g, { 20.0f, 10.0f, 960.0f, 400.0f });
    }

    for (const auto& p : probes)
    {
        SCOPED_TRACE (p.what);
        EXPECT_LE (quarl::test::channelDifference (image.getPixelAt (p.x, p.y), blendOver (background, grid, p.alpha)), 1);
    }

    // A 12 dB range steps by 6: lines at y = 10 + (0.5 - 6/24) * 400 = 110 and the edges.
    graph->setDisplayRange (12.0f);
    image.clear (image.getBounds(), background);
    {
        juce::Graphics g (image);
        graph->drawGrid (g, { 20.0f, 10.0f, 960.0f, 400.0f });
    }
    EXPECT_LE (quarl::test::channelDifference (image.getPixelAt (400, 110), blendOver (background, grid, 0.1f)), 1);
    EXPECT_LE (quarl::test::channelDifference (image.getPixelAt (400, 143), background), 1);
}

TEST_F (DrawingTest, NodesTakeTheirColourFromTheirDisplayOrdinal)
{
    setBand (0, { shapeBell, 100.0f });
    setBand (2, { shapeBell, 1000.0f });
    setBand (5, { shapeBell, 8000.0f });

    auto image = render();
    EXPECT_LE (quarl::test::channelDifference (nodeBodyPixel (image, graph->nodeCentre (0)), juce::Colour (0xFFE5533A)), 3);
    EXPECT_LE (quarl::test::channelDifference (nodeBodyPixel (image, graph->nodeCentre (2)), juce::Colour (0xFFF0883C)), 3);
    EXPECT_LE (quarl::test::channelDifference (nodeBodyPixel (image, graph->nodeCentre (5)), juce::Colour (0xFFE8C24A)), 3);

    // Band 2 goes: band 5 becomes the second band and takes the second colour.
    set (makeBandParamId (2, ::bandActive), 0.0f);
    image = render();
    EXPECT_LE (quarl::test::channelDifference (nodeBodyPixel (image, graph->nodeCentre (5)), juce::Colour (0xFFF0883C)), 3);

    // A band that is off shows only a dimmed ring: its body is not filled and, unselected, it has
    // no glow. At +9 dB its node lies clear of the sum line (which leaves it out).
    set (makeBandParamId (5, bandGain), 9.0f);
    set (makeBandParamId (5, bandOn), 0.0f);
    image = render();
    EXPECT_LE (quarl::test::channelDifference (nodeBodyPixel (image, graph->nodeCentre (5)), juce::Colours::black), 6);
}

TEST_F (DrawingTest, BypassLeavesOnlyTheGreySumAndItStillSumsTheBands)
{
    setBand (0, { shapeBell, 1000.0f, 8.0f, 1.0f });
    setBand (1, { shapeBell, 3000.0f, 4.0f, 1.0f });

    auto saturatedPixels = [] (const juce::Image& image, int x)
    {
        int n = 0;
        for (int y = 0; y < 370; ++y)
            n += isGrey (image.getPixelAt (x, y)) ? 0 : 1;
        return n;
    };

    const int column = 700;   // 10^(700/960 x 3.477 + 1) = 3.43 kHz, away from both nodes
    const auto normal = render();
    EXPECT_GT (saturatedPixels (normal, column), 20);

    set ("bypass", 1.0f);
    const auto bypassed = render();
    quarl::test::saveTestImage (bypassed, "graph_bypassed.png");
    EXPECT_EQ (saturatedPixels (bypassed, column), 0);

    // The grey line is where the sum of both bands puts it.
    const float expectedY = graph->coordinateMap().yForGain (graph->responseModel().sumDb[(size_t) column]);
    int brightest = -1, brightness = 0;
    for (int y = 0; y < 370; ++y)
    {
        const auto c = bypassed.getPixelAt (column, y);
        if (c.getGreen() > brightness)
        {
            brightness = c.getGreen();
            brightest = y;
        }
    }
    EXPECT_NEAR ((float) brightest, expectedY, 1.5f);
    EXPECT_GT (brightness, 60);   // textSecondary at half alpha over black: about 0x62

    // The nodes stay.
    EXPECT_LE (quarl::test::channelDifference (nodeBodyPixel (bypassed, graph->nodeCentre (0)), juce::Colour (0xFFE5533A)), 3);
}

TEST_F (DrawingTest, ReadoutShowsOnlyAtFullOpacityWhileThePointerIsInside)
{
    const juce::Point<float> pointer (300.0f, 100.0f);
    graph->mouseMove (quarl::test::mouseAt (*graph, pointer));

    // The box: x = 300 + 14, y = 100 - 30, 18 high; its left padding is plain surface at
    // alpha 219/255 over black: 0x14, 0x16, 0x1C x 0.859 = (17, 19, 24).
    const juce::Point<float> inBox (317.0f, 79.0f);
    const auto surface = blendOver (juce::Colours::black, ThemePalette::surface, 219.0f / 255.0f);

    auto image = render();
    EXPECT_LE (quarl::test::channelDifference (at (image, inBox), surface), 2);

    graph->setOpacity (0.98f);
    image = render();
    EXPECT_LE (quarl::test::channelDifference (at (image, inBox), juce::Colours::black), 0);

    graph->setOpacity (1.0f);
    graph->mouseExit (quarl::test::mouseAt (*graph, pointer));
    image = render();
    EXPECT_LE (quarl::test::channelDifference (at (image, inBox), juce::Colours::black), 0);

    // Nothing at all at opacity 0, and nothing on a graph 1 px wide.
    graph->setOpacity (0.0f);
    setBand (0, { shapeBell, 1000.0f, 6.0f });
    image = render();
    EXPECT_EQ (quarl::test::countPixelsDifferentFrom (image, image.getBounds(), juce::Colours::black, 0), 0);
}

TEST_F (DrawingTest, TimerRepaintsOnlyWhenSomethingDrawnChanged)
{
    graph->stopTimer();
    auto* counter = new quarl::test::RepaintCounter();
    graph->setCachedComponentImage (counter);
    graph->setVisible (true);
    counter->requests = 0;

    float dynamicGain = 0.0f;
    graph->getDynamicGain = [&dynamicGain] (int) { return dynamicGain; };
    setBand (0, { shapeBell, 1000.0f, 3.0f, 1.0f, 0, placeStereo, true });

    graph->timerCallback();
    EXPECT_EQ (counter->requests, 1);

    struct Step { const char* what; std::function<void()> change; int repaints; };
    const Step steps[] {
        { "nothing changed", [] {}, 0 },
        { "dynamic gain -3.01 dB (shows -3.00)", [&] { dynamicGain = -3.01f; }, 1 },
        { "dynamic gain -3.02 dB (still -3.00)", [&] { dynamicGain = -3.02f; }, 0 },
        { "dynamic gain -3.05 dB", [&] { dynamicGain = -3.05f; }, 1 },
        { "gain from the host", [&] { set (makeBandParamId (0, bandGain), 4.0f); }, 1 },
        { "a band far away", [&] { set (makeBandParamId (17, bandFreq), 300.0f); }, 1 },
        { "bypass", [&] { set ("bypass", 1.0f); }, 1 },
        { "proportional Q", [&] { set ("propQ", 1.0f); }, 1 },
        { "nothing again", [] {}, 0 },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        const int before = counter->requests;
        step.change();
        graph->timerCallback();
        EXPECT_EQ (counter->requests - before, step.repaints);
    }

    // Driven by the graph's own 16 ms timer.
    graph->startTimer (16);
    const int before = counter->requests;
    quarl::test::pumpMessages (200);
    EXPECT_EQ (counter->requests, before);

    set (makeBandParamId (0, bandQ), 2.0f);
    EXPECT_TRUE (quarl::test::pumpUntil ([&] { return counter->requests > before; }, 2000));
    quarl::test::pumpMessages (100);
    EXPECT_EQ (counter->requests, before + 1);
}

TEST_F (DrawingTest, DefaultAndBusyLayoutsRender)
{
    // The default six bands, as a fresh processor has them.
    for (int b = 0; b < 6; ++b)
        set (makeBandParamId (b, ::bandActive), 1.0f);

    auto image = renderWithGrid();
    quarl::test::saveTestImage (image, "graph_default.png");
    // Flat bands: the sum lies on the 0 dB line, drawn in the accent colour.
    EXPECT_LE (quarl::test::channelDifference (image.getPixelAt (700, 200), ThemePalette::accent), 40);

    deactivateAll();
    graph->getDynamicGain = [] (int b) { return b == 3 ? -4.0f : 0.0f; };
    setBand (0, { shapeHighPass, 30.0f, 0.0f, 0.707f, 1 });
    setBand (1, { shapeLowShelf, 90.0f, 4.0f, 0.8f });
    setBand (2, { shapeBell, 400.0f, -5.0f, 2.0f, 0, placeLeft });
    setBand (3, { shapeBell, 2000.0f, 3.0f, 1.2f, 0, placeStereo, true });
    setBand (4, { shapeNotch, 6000.0f, 0.0f, 4.0f, 0, placeSide });
    setBand (5, { shapeHighShelf, 9000.0f, 2.5f, 0.707f });
    setBand (6, { shapeLowPass, 17000.0f, 0.0f, 0.707f, 2 });
    setBand (7, { shapeBell, 700.0f, 6.0f, 3.0f, 0, placeStereo, true, false });
    graph->setSelectedBand (3);
    graph->mouseMove (quarl::test::mouseAt (*graph, graph->nodeCentre (2)));

    image = renderWithGrid();
    quarl::test::saveTestImage (image, "graph_busy.png");

    // The selected dynamic band draws its ghost: its static response differs from the displayed one.
    const auto& model = graph->responseModel();
    EXPECT_TRUE (model.staticResponses[3].valid);
    EXPECT_NEAR (model.displayedResponses[3].gainDb - model.staticResponses[3].gainDb, -4.0f, 1e-5);
    // The band that is off is not part of the sum.
    EXPECT_FALSE (model.displayedResponses[7].valid);
    // The selected node's fill and its white rim.
    EXPECT_LE (quarl::test::channelDifference (nodeBodyPixel (image, graph->nodeCentre (3)), juce::Colour (0xFF5BC48E)), 3);
}

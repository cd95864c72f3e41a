#include "EqCurveTestSupport.h"

#include "graph/ValueControl.h"

using namespace pendra::ui;
using quarl::test::BandSetup;

namespace
{
    // L = log10 (30000) - 1 = 3.47712125; x(f) = (log10 f - 1) / L * width.
    constexpr double decadesAcross = 3.4771212547;

    struct GeometryCase
    {
        int width, height;
        float scale;
        float x1000;       // x of 1 kHz
        float yPlus6;      // y of +6 dB at an 18 dB range
    };

    // 960 x 400: s = 1; x(1000) = 2 / L * 960 = 552.180; y(+6) = (0.5 - 6/18 * 0.5) * 400 = 133.333.
    // 1440 x 480: s = 1440/960 = 1.5; x(1000) = 2 / L * 1440 = 828.270; y(+6) = (0.5 - 1/6) * 480 = 160.
    const GeometryCase geometryCases[] { { 960, 400, 1.0f, 552.180f, 133.333f },
                                         { 1440, 480, 1.5f, 828.270f, 160.0f } };

    struct GeometryTest : public quarl::test::GraphFixture
    {
        void useSize (const GeometryCase& c)
        {
            graph->setSize (c.width, c.height);
            deactivateAll();
        }
    };
}

TEST_F (GeometryTest, AxesMapFrequencyAndGainAsWorkedOutByHand)
{
    for (const auto& c : geometryCases)
    {
        SCOPED_TRACE (juce::String (c.width) + "x" + juce::String (c.height));
        useSize (c);
        const auto map = graph->coordinateMap();

        EXPECT_FLOAT_EQ (graph->scale(), c.scale);
        EXPECT_NEAR (map.xForFrequency (1000.0), c.x1000, 0.01);
        EXPECT_NEAR (map.xForFrequency (10.0), 0.0, 1e-4);
        EXPECT_NEAR (map.xForFrequency (30000.0), (float) c.width, 1e-3);
        EXPECT_NEAR (map.frequencyForX (c.x1000), 1000.0, 0.01);
        EXPECT_NEAR (map.yForGain (6.0f), c.yPlus6, 1e-3);
        EXPECT_NEAR (map.yForGain (0.0f), c.height / 2.0f, 1e-4);
        EXPECT_NEAR (map.gainForY (c.yPlus6), 6.0f, 1e-4);
        EXPECT_NEAR (map.yForGain (-18.0f), (float) c.height, 1e-4);
    }

    // A 3 dB range at 400 px: +1 dB sits at (0.5 - 1/3 * 0.5) * 400 = 133.333.
    graph->setSize (960, 400);
    graph->setDisplayRange (3.0f);
    EXPECT_NEAR (graph->coordinateMap().yForGain (1.0f), 133.333f, 1e-3);

    // The scale stops at 1.75: 2000 / 960 = 2.08 -> 1.75; 480 / 960 = 0.5 -> 1.
    graph->setSize (2000, 400);
    EXPECT_FLOAT_EQ (graph->scale(), 1.75f);
    graph->setSize (480, 400);
    EXPECT_FLOAT_EQ (graph->scale(), 1.0f);
    EXPECT_NEAR (std::log10 (30000.0) - 1.0, decadesAcross, 1e-9);
}

TEST_F (GeometryTest, NodeCentresFollowTheBandAndStayInsideTheGraph)
{
    for (const auto& c : geometryCases)
    {
        SCOPED_TRACE (juce::String (c.width) + "x" + juce::String (c.height));
        useSize (c);
        setBand (2, { shapeBell, 1000.0f, 6.0f });
        graph->setSelectedBand (-1);

        auto centre = graph->nodeCentre (2);
        EXPECT_NEAR (centre.x, c.x1000, 0.01);
        EXPECT_NEAR (centre.y, c.yPlus6, 0.01);

        // +30 dB at an 18 dB range lies above the top: held at r + 3s, r = 5.5s (7.5s selected).
        setBand (2, { shapeBell, 1000.0f, 30.0f });
        EXPECT_NEAR (graph->nodeCentre (2).y, (5.5f + 3.0f) * c.scale, 1e-4);
        graph->setSelectedBand (2);
        EXPECT_NEAR (graph->nodeCentre (2).y, (7.5f + 3.0f) * c.scale, 1e-4);

        // -30 dB and 10 Hz: bottom-left corner, inside by r + 3s.
        setBand (2, { shapeBell, 10.0f, -30.0f });
        centre = graph->nodeCentre (2);
        EXPECT_NEAR (centre.x, 10.5f * c.scale, 1e-4);
        EXPECT_NEAR (centre.y, (float) c.height - 10.5f * c.scale, 1e-3);
    }

    // Too small to fit a node: the lower bound wins (8.5 px for an unselected node at s = 1).
    graph->setSize (12, 12);
    graph->setSelectedBand (-1);
    EXPECT_FLOAT_EQ (graph->nodeCentre (2).x, 8.5f);
}

TEST_F (GeometryTest, BandsAboveTheDesignLimitAreShownAtItAndDynamicGainMovesTheDisplayedNode)
{
    deactivateAll();
    makeGraph (960, 400, 44100.0);
    setBand (0, { shapeBell, 30000.0f, 0.0f });

    // 0.475 x 44100 = 20947.5 Hz; x = (log10 20947.5 - 1) / L * 960 = (4.321133 - 1) / 3.477121 * 960 = 916.93.
    EXPECT_DOUBLE_EQ (graph->displayFrequency (0), 20947.5);
    EXPECT_NEAR (graph->bandPosition (0).x, 916.93f, 0.01f);

    set (makeBandParamId (0, bandFreq), 10.0f);
    EXPECT_DOUBLE_EQ (graph->displayFrequency (0), 10.0);

    // Dynamic gain -2.97 dB shows as -2.95 (0.05 dB steps): displayed y = (0.5 + 2.95/36) * 400 = 232.78.
    graph->getDynamicGain = [] (int) { return -2.97f; };
    set (makeBandParamId (0, bandDyn), 1.0f);
    EXPECT_FLOAT_EQ (graph->readBandState (0).dynOffsetDb, -2.95f);
    EXPECT_NEAR (graph->displayedBandPosition (0).y, 232.778f, 1e-3);
    EXPECT_NEAR (graph->bandPosition (0).y, 200.0f, 1e-4);

    // Half-way values round away from zero: -3.025 -> -3.05.
    graph->getDynamicGain = [] (int) { return -3.025f; };
    EXPECT_NEAR (graph->readBandState (0).dynOffsetDb, -3.05f, 1e-6);
}

TEST_F (GeometryTest, HitTestFindsTheNearestNodeAndTheSelectedOneReachesFurther)
{
    for (const auto& c : geometryCases)
    {
        SCOPED_TRACE (juce::String (c.width) + "x" + juce::String (c.height));
        useSize (c);
        const float s = c.scale;

        // Band 3 at 1 kHz, 0 dB: its node at (x1000, h/2). R = 16 s.
        setBand (3, { shapeBell, 1000.0f, 0.0f });
        graph->setSelectedBand (-1);
        const auto node = graph->nodeCentre (3);

        EXPECT_EQ (graph->hitTestNode (node.translated (0.0f, 15.0f * s)), 3);
        EXPECT_EQ (graph->hitTestNode (node.translated (17.0f * s, 0.0f)), -1);
        EXPECT_EQ (graph->hitTestNode (node.translated (0.0f, -18.0f * s)), -1);

        // Selected: reaches sqrt (1.6) x 16 s = 20.24 s.
        graph->setSelectedBand (3);
        EXPECT_EQ (graph->hitTestNode (node.translated (0.0f, -18.0f * s)), 3);
        EXPECT_EQ (graph->hitTestNode (node.translated (20.2f * s, 0.0f)), 3);
        EXPECT_EQ (graph->hitTestNode (node.translated (20.3f * s, 0.0f)), -1);

        // Band 5 at 1 kHz, +2.25 dB sits 2.25/36 x h above (25 px at h = 400, 30 px at h = 480).
        setBand (5, { shapeBell, 1000.0f, 2.25f });
        const float gap = 2.25f / 36.0f * (float) c.height;
        EXPECT_NEAR (graph->nodeCentre (5).y, node.y - gap, 1e-3);

        // One pixel nearer band 5 than the selected band 3: band 5 wins.
        EXPECT_EQ (graph->hitTestNode (node.translated (0.0f, -(gap / 2.0f + 0.5f))), 5);
        // Equidistant: the selected band keeps the pointer.
        EXPECT_EQ (graph->hitTestNode (node.translated (0.0f, -gap / 2.0f)), 3);

        // Without a selection an exact tie goes to the lower index; selecting 5 hands it to 5.
        graph->setSelectedBand (-1);
        EXPECT_EQ (graph->hitTestNode (node.translated (0.0f, -gap / 2.0f)), 3);
        graph->setSelectedBand (5);
        EXPECT_EQ (graph->hitTestNode (node.translated (0.0f, -gap / 2.0f)), 5);

        // Inactive bands are never hit, not even when selected.
        set (makeBandParamId (5, ::bandActive), 0.0f);
        EXPECT_EQ (graph->hitTestNode (graph->nodeCentre (5)), -1);
        EXPECT_EQ (graph->hitTestNode (node.translated (0.0f, -gap / 2.0f)), 3);
        set (makeBandParamId (3, ::bandActive), 0.0f);
        EXPECT_EQ (graph->hitTestNode (node), -1);
    }
}

TEST_F (GeometryTest, TagAndLabelBoxesFlipAtTheEdges)
{
    useSize (geometryCases[0]);
    graph->setSelectedBand (-1);

    // Stereo, not dynamic: no tag.
    setBand (1, { shapeBell, 1000.0f, 0.0f });
    EXPECT_TRUE (graph->tagBounds (1).isEmpty());
    // Label above: y = 200 - (16 + 7.5) = 176.5; x = 552.18 - 48.
    EXPECT_NEAR (graph->labelBounds (1).getY(), 176.5f, 1e-3);
    EXPECT_NEAR (graph->labelBounds (1).getX(), 504.18f, 0.01f);

    // Left placement: tag (x - 12, 200 + 5.5 + 3.5 = 209, 24, 9) below; label stays at 176.5.
    setBand (1, { shapeBell, 1000.0f, 0.0f, 0.707f, 0, placeLeft });
    auto tag = graph->tagBounds (1);
    EXPECT_NEAR (tag.getX(), 540.18f, 0.01f);
    EXPECT_FLOAT_EQ (tag.getY(), 209.0f);
    EXPECT_FLOAT_EQ (tag.getWidth(), 24.0f);
    EXPECT_FLOAT_EQ (tag.getHeight(), 9.0f);
    EXPECT_NEAR (graph->labelBounds (1).getY(), 176.5f, 1e-3);

    // At the top (centre 8.5): the label drops below the node and the tag: 8.5 + (15 + 7.5) = 31.
    setBand (1, { shapeBell, 1000.0f, 30.0f, 0.707f, 0, placeLeft });
    EXPECT_FLOAT_EQ (graph->tagBounds (1).getY(), 17.5f);
    EXPECT_FLOAT_EQ (graph->labelBounds (1).getY(), 31.0f);

    // At the bottom (centre 391.5): 391.5 + 9 + 9 > 399, so the tag goes above at 391.5 - 5.5 - 12.5
    // = 373.5, and the label above it: 391.5 - (27 + 7.5) = 357.
    setBand (1, { shapeBell, 1000.0f, -30.0f, 0.707f, 0, placeLeft });
    EXPECT_FLOAT_EQ (graph->tagBounds (1).getY(), 373.5f);
    EXPECT_FLOAT_EQ (graph->labelBounds (1).getY(), 357.0f);

    // Near the right edge: 30 kHz shows at 0.475 x 48000 = 22800 Hz, x = (log10 22800 - 1) / L * 960
    // = 927.09. The tag (927.09 - 12 = 915.09) fits; the label (927.09 - 48 = 879.09) is held at
    // 960 - 96 - 2 = 862.
    setBand (1, { shapeBell, 30000.0f, 0.0f, 0.707f, 0, placeLeft });
    EXPECT_NEAR (graph->tagBounds (1).getX(), 915.09f, 0.01f);
    EXPECT_FLOAT_EQ (graph->labelBounds (1).getX(), 862.0f);
    // At 96 kHz 30 kHz is shown at the right edge: the node is held at 640 - 8.5 = 631.5 on a 640 px
    // graph, its tag at 631.5 - 12 = 619.5 would stick out and is held at 640 - 24 - 2 = 614.
    makeGraph (640, 400, 96000.0);
    EXPECT_FLOAT_EQ (graph->nodeCentre (1).x, 631.5f);
    EXPECT_FLOAT_EQ (graph->tagBounds (1).getX(), 614.0f);
}

TEST (EqCurveTexts, ReadoutFrequenciesAndDecibelLabels)
{
    struct Case { double hz; const char* text; };
    for (const auto& c : { Case { 12500.0, "12.5 kHz" }, Case { 1250.0, "1.25 kHz" }, Case { 250.4, "250 Hz" },
                           Case { 45.0, "45.0 Hz" }, Case { 10000.0, "10.0 kHz" }, Case { 999.4, "999 Hz" } })
    {
        SCOPED_TRACE (c.hz);
        EXPECT_EQ (formatFrequency (c.hz), c.text);
    }

    EXPECT_EQ (EqCurve::channelTagText (placeStereo), "");
    EXPECT_EQ (EqCurve::channelTagText (placeSide), "S");

    PendraAudioProcessor processor;
    auto table = makeRawParameterTable (processor.apvts);
    EqCurve graph (processor.apvts, table, &processor.undoManager, 48000.0);

    EXPECT_TRUE (graph.getTooltip().startsWith (juce::String::fromUTF8 (u8"EQ GRAPH — double-click empty adds a band")));
    EXPECT_TRUE (graph.getTooltip().endsWith ("right-click for options; ? = shortcuts"));
    EXPECT_TRUE (graph.getWantsKeyboardFocus());
    EXPECT_TRUE (graph.getMouseClickGrabsKeyboardFocus());
    EXPECT_FALSE (graph.isOpaque());

    struct LabelCase { float range, step; float value; const char* text; };
    const LabelCase labels[] {
        { 18.0f, 6.0f, 6.0f, "+6" }, { 18.0f, 6.0f, 0.0f, "0" }, { 18.0f, 6.0f, -12.0f, "-12" },
        { 12.0f, 6.0f, 6.0f, "+6" },                                   // 6 < range <= 12: step range / 2
        { 3.0f, 1.0f, 2.0f, "+2.0" }, { 3.0f, 1.0f, 0.0f, "0.0" },     // range <= 6: one decimal
        { 30.0f, 10.0f, -20.0f, "-20" },
        { 9.0f, 4.5f, 4.5f, "+4.5" }, { 9.0f, 4.5f, -4.5f, "-4.5" },  // a step that is not whole keeps its decimal
    };

    for (const auto& c : labels)
    {
        SCOPED_TRACE (juce::String (c.range) + " dB: " + c.text);
        graph.setDisplayRange (c.range);
        EXPECT_FLOAT_EQ (graph.decibelStep(), c.step);
        EXPECT_EQ (graph.decibelLabelText (c.value, graph.decibelStep()), c.text);
    }

    graph.setDisplayRange (100.0f);
    EXPECT_FLOAT_EQ (graph.getDisplayRange(), 60.0f);
    graph.setDisplayRange (0.0f);
    EXPECT_FLOAT_EQ (graph.getDisplayRange(), 1.0f);
}

TEST_F (GeometryTest, ResizingRebuildsTheColumnsAndInvalidatesEveryCachedResponse)
{
    setBand (0, { shapeBell, 1000.0f, 6.0f });
    graph->setSize (960, 400);
    (void) render();

    const auto& model = graph->responseModel();
    ASSERT_EQ (model.frequencies.size(), 961u);   // ceil (960) + 1 columns
    EXPECT_DOUBLE_EQ (model.frequencies.front(), 10.0);
    EXPECT_NEAR (model.frequencies.back(), 30000.0, 1e-6);
    EXPECT_TRUE (model.displayedResponses[0].valid);

    // Same width, new height: the responses stay.
    graph->setSize (960, 300);
    EXPECT_TRUE (model.displayedResponses[0].valid);

    graph->setSize (801, 300);
    EXPECT_EQ (model.frequencies.size(), 802u);
    EXPECT_EQ (model.sumDb.size(), 802u);
    for (const auto& cache : model.displayedResponses)
    {
        EXPECT_FALSE (cache.valid);
        EXPECT_EQ (cache.magnitudeDb.size(), 802u);
    }

    // Narrower than 2 px: no columns, and painting draws nothing.
    graph->setSize (1, 300);
    EXPECT_TRUE (model.frequencies.empty());
    EXPECT_TRUE (model.sumDb.empty());
    const auto image = render();
    EXPECT_EQ (quarl::test::countPixelsDifferentFrom (image, image.getBounds(), juce::Colours::black, 0), 0);
}

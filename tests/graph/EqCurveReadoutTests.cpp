// The pointer readout and the dB labels: texts as the band panel shows the same values, labels
// wholly inside the graph, and a readout that never outlives the pointer.

#include "EqCurveTestSupport.h"

using namespace pendra::ui;
using quarl::test::BandSetup;

namespace
{
    struct ReadoutTest : public quarl::test::GraphFixture
    {
        ReadoutTest() { deactivateAll(); }

        // Ink of the graph's own drawing, rendered over black with room above and below it,
        // so anything drawn past the top or bottom edge shows.
        static constexpr int margin = 20;

        juce::Image renderWithRoom()
        {
            juce::Image image (juce::Image::ARGB, graph->getWidth(), graph->getHeight() + 2 * margin, true,
                               juce::SoftwareImageType());
            juce::Graphics g (image);
            g.fillAll (juce::Colours::black);
            g.setOrigin (0, margin);
            graph->paint (g);
            return image;
        }

        // Rows (in the graph's coordinates) holding any ink in the right-most 12 columns of the
        // right-aligned dB labels (clear of the frequency labels).
        std::vector<int> labelInkRows (const juce::Image& image)
        {
            const int x1 = graph->getWidth() - juce::roundToInt (16.0f * graph->scale()), x0 = x1 - 12;
            std::vector<int> rows;

            for (int y = 0; y < image.getHeight(); ++y)
            {
                bool ink = false;

                for (int x = x0; x < x1 && ! ink; ++x)
                    ink = image.getPixelAt (x, y).getBrightness() > 0.08f;

                if (ink)
                    rows.push_back (y - margin);
            }

            return rows;
        }
    };
}

TEST_F (ReadoutTest, TextsReadWhatThePanelReadsForValuesSetThroughTheParameter)
{
    struct Case { BandSetup band; const char* main; };

    // Values come back through each parameter's normalised float: 1 kHz reads 999.99..., which
    // must not show as "1000 Hz", nor 100 Hz as "100.0 Hz", nor 10 kHz as "10.00 kHz".
    const Case cases[] {
        { { shapeBell, 1000.0f, 3.0f }, "1.00 kHz   +3.0 dB   Q 0.71" },
        { { shapeBell, 100.0f, -6.5f, 2.0f }, "100 Hz   -6.5 dB   Q 2.00" },
        { { shapeLowPass, 10000.0f, 0.0f }, "10.0 kHz   Q 0.71" },
        { { shapeLowShelf, 1000.0f, -0.04f }, "1.00 kHz   +0.0 dB   Q 0.71" },    // never "-0.0 dB"
        { { shapeHighShelf, 12500.0f, 0.04f }, "12.5 kHz   +0.0 dB   Q 0.71" },
        { { shapeNotch, 45.0f, 0.0f, 4.0f }, "45.0 Hz   Q 4.00" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.main);
        setBand (0, c.band);
        graph->mouseMove (quarl::test::mouseAt (*graph, graph->nodeCentre (0)));
        ASSERT_EQ (graph->getHoveredBand(), 0);
        EXPECT_EQ (graph->readoutTexts().main, juce::String (c.main));
    }

    // The pointer's own gain just below the 0 dB line (400 px for 36 dB: 0.3 px is -0.027 dB).
    set (makeBandParamId (0, ::bandActive), 0.0f);
    const float x = graph->coordinateMap().xForFrequency (1000.0);
    graph->mouseMove (quarl::test::mouseAt (*graph, { x, 200.3f }));
    EXPECT_EQ (graph->readoutTexts().main, juce::String ("1.00 kHz   0.0 dB"));
    graph->mouseMove (quarl::test::mouseAt (*graph, { x, 211.0f }));
    EXPECT_EQ (graph->readoutTexts().main, juce::String ("1.00 kHz   -1.0 dB"));
}

TEST_F (ReadoutTest, DecibelLabelsLieWhollyInsideTheGraph)
{
    // At 12 dB the labels +12 and -12 sit on the edges: each is shifted in until whole, and
    // still lies next to its edge.
    graph->setDisplayRange (12.0f);
    auto rows = labelInkRows (renderWithRoom());
    ASSERT_FALSE (rows.empty());
    EXPECT_GE (rows.front(), 0);
    EXPECT_LT (rows.back(), graph->getHeight());
    EXPECT_LE (rows.front(), 4);
    EXPECT_GE (rows.back(), graph->getHeight() - 5);

    // Labels between the edges stay centred on their lines: the ink of each label is a run of
    // rows whose middle lies on the line.
    struct Case { float range; std::vector<float> values; };
    const Case cases[] { { 18.0f, { 12.0f, 6.0f, 0.0f, -6.0f, -12.0f } }, { 3.0f, { 2.0f, 1.0f, 0.0f, -1.0f, -2.0f } },
                         { 30.0f, { 20.0f, 10.0f, 0.0f, -10.0f, -20.0f } }, { 12.0f, { 6.0f, 0.0f, -6.0f } } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.range);
        graph->setDisplayRange (c.range);
        rows = labelInkRows (renderWithRoom());

        // Split the ink rows into runs, one per label.
        std::vector<std::pair<int, int>> runs;

        for (int y : rows)
        {
            if (runs.empty() || y > runs.back().second + 1)
                runs.push_back ({ y, y });
            else
                runs.back().second = y;
        }

        if (c.range == 12.0f)   // the edge labels' runs are checked above
            runs = std::vector<std::pair<int, int>> (runs.begin() + 1, runs.end() - 1);

        ASSERT_EQ (runs.size(), c.values.size());

        for (size_t i = 0; i < runs.size(); ++i)
        {
            const float line = std::round ((0.5f - c.values[i] / c.range * 0.5f) * 400.0f);
            EXPECT_NEAR (0.5f * (float) (runs[i].first + runs[i].second), line, 2.0f) << c.values[i];
        }
    }
}

TEST_F (ReadoutTest, LeavingAfterAPressAndDragOnEmptySpaceHidesTheReadout)
{
    // Painted through its cached image inside a parent, as in the editor's window.
    juce::Component parent;
    parent.setSize (960, 400);
    parent.addAndMakeVisible (*graph);
    graph->stopTimer();

    auto renderParent = [&parent]
    {
        juce::Image image (juce::Image::ARGB, 960, 400, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        parent.paintEntireComponent (g, false);
        return image;
    };

    const auto empty = renderParent();
    const juce::Point<float> press (300.0f, 100.0f);
    const juce::Point<float> inBox (317.0f, 79.0f);   // left padding of the box at the press point

    struct Case { const char* what; std::vector<juce::Point<float>> drag; };
    const Case cases[] { { "press, drag and leave", { { 340.0f, 120.0f }, { 420.0f, 160.0f }, { 980.0f, 160.0f } } },
                         { "press and leave", {} } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        graph->mouseMove (quarl::test::mouseAt (*graph, press));
        EXPECT_NE (renderParent().getPixelAt ((int) inBox.x, (int) inBox.y), empty.getPixelAt ((int) inBox.x, (int) inBox.y));
        EXPECT_TRUE (graph->isReadoutDrawn());

        graph->mouseDown (quarl::test::mouseAt (*graph, press));

        for (auto p : c.drag)
            graph->mouseDrag (quarl::test::mouseAt (*graph, p, {}, true, press));

        graph->mouseExit (quarl::test::mouseAt (*graph, c.drag.empty() ? press : c.drag.back()));
        graph->mouseUp (quarl::test::mouseAt (*graph, c.drag.empty() ? press : c.drag.back()));

        // Not a pixel differs from the picture before the pointer came in, wherever it went.
        EXPECT_EQ (quarl::test::maxImageDifference (renderParent(), empty), 0);
        EXPECT_FALSE (graph->isReadoutDrawn());
    }
}

// The graph's look held against frames rendered once and kept as PNG under
// tests/graph/reference: a busy 24-band layout with a selected dynamic band at the editor's
// 1440 x 864 graph size, at editor scale 1.5 and at a display scale of 1.5, the default bands,
// and frames in the middle of a node drag (with the pointer readout) rendered after the frames
// before them, so that whatever the graph keeps between paints is part of the picture.
// Set QUARL_WRITE_REFERENCE_FRAMES=1 to write the references anew.

#include "EqCurveTestSupport.h"

using namespace pendra::ui;
using quarl::test::BandSetup;

namespace
{
    juce::File referenceFile (const juce::String& name)
    {
        return juce::File (QUARL_TEST_SOURCE_DIR).getChildFile ("graph/reference").getChildFile (name + ".png");
    }

    // Stands in for the editor: its background and the graph's grid beneath the graph, which is
    // painted through its cached image as in a window.
    struct Backdrop : public juce::Component
    {
        pendra::ui::EqCurve* graph = nullptr;

        void paint (juce::Graphics& g) override
        {
            g.fillAll (ThemePalette::graphBackground);
            graph->drawGrid (g, graph->getBounds().toFloat());
        }
    };

    struct ReferenceFrameTest : public quarl::test::GraphFixture
    {
        Backdrop backdrop;

        void makeFramedGraph (int width, int height)
        {
            makeGraph (width, height, 48000.0);
            graph->stopTimer();
            backdrop.graph = graph.get();
            backdrop.setSize (width, height);
            backdrop.addAndMakeVisible (*graph);
        }

        juce::Image renderFrame (float displayScale = 1.0f)
        {
            const auto w = juce::roundToInt ((float) backdrop.getWidth() * displayScale);
            const auto h = juce::roundToInt ((float) backdrop.getHeight() * displayScale);
            juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (displayScale));
            backdrop.paintEntireComponent (g, false);
            return image;
        }

        void expectMatchesReference (const juce::Image& actual, const juce::String& name)
        {
            SCOPED_TRACE (name.toStdString());
            const auto file = referenceFile (name);

            if (juce::SystemStats::getEnvironmentVariable ("QUARL_WRITE_REFERENCE_FRAMES", {}).getIntValue() != 0)
            {
                file.getParentDirectory().createDirectory();
                file.deleteFile();
                juce::FileOutputStream stream (file);
                ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (actual, stream));
                return;
            }

            const auto expected = juce::ImageFileFormat::loadFrom (file);
            ASSERT_TRUE (expected.isValid()) << file.getFullPathName();
            ASSERT_EQ (expected.getBounds(), actual.getBounds());

            // The mean over all four channels; the difference picture 32 times amplified.
            const auto d = quarl::test::imageDifference (expected, actual, true, 32);
            EXPECT_LE (d.worst, 8);
            EXPECT_LT (d.mean, 0.5);

            if (d.worst > 8 || d.mean >= 0.5)
            {
                quarl::test::saveTestImage (actual, "reference_" + name + "_new.png");
                quarl::test::saveTestImage (d.picture, "reference_" + name + "_diff.png");
            }
        }

        // Every shape, placements, dynamic bands (two of them acting), a band switched off and
        // gains across the range; band 4, a dynamic Bell whose gain is pulled down, is selected.
        void setBusyLayout()
        {
            static constexpr int shapes[] { shapeBell, shapeLowShelf, shapeHighShelf, shapeNotch, shapeHighPass, shapeLowPass };

            for (int b = 0; b < numBands; ++b)
            {
                BandSetup s;
                s.shape = shapes[b % 6];
                s.freq = 25.0f * std::pow (1.32f, (float) b);
                s.gain = (float) ((b * 5) % 19) - 9.0f;
                s.q = 0.5f + 0.25f * (float) (b % 5);
                s.slope = b % 5;
                s.channel = b % 5;
                s.dyn = b % 8 == 0 || b == 4;
                s.on = b != 11;
                setBand (b, s);
            }

            setBand (4, { shapeBell, 180.0f, 8.0f, 1.2f, 0, placeStereo, true, true });
            graph->getDynamicGain = [] (int b) { return b == 4 ? -5.0f : b == 16 ? -2.5f : 0.0f; };
            graph->setSelectedBand (4);
            graph->timerCallback();
        }

        void hover (juce::Point<float> p)
        {
            graph->mouseMove (quarl::test::mouseAt (*graph, p));
        }
    };
}

TEST_F (ReferenceFrameTest, BusyLayoutsLookAsBefore)
{
    struct Case { int width, height; float displayScale; const char* name; };

    // Editor 1440 x 864 (graph below a 53 px toolbar), editor 1800 x 1080 (scale 1.5, 66 px
    // toolbar), and the 1200 x 720 editor on a display of scale 1.5.
    const Case cases[] { { 1440, 811, 1.0f, "busy24_1440x811" },
                         { 1800, 1014, 1.0f, "busy24_1800x1014" },
                         { 1200, 676, 1.5f, "busy24_1200x676_display1.5" } };

    for (const auto& c : cases)
    {
        makeFramedGraph (c.width, c.height);
        setBusyLayout();
        expectMatchesReference (renderFrame (c.displayScale), c.name);
    }
}

TEST_F (ReferenceFrameTest, DefaultBandsLookAsBefore)
{
    makeFramedGraph (1200, 676);
    graph->setSelectedBand (0);
    expectMatchesReference (renderFrame(), "default_1200x676");
}

TEST_F (ReferenceFrameTest, FramesOfANodeDragLookAsBefore)
{
    makeFramedGraph (1440, 811);
    setBusyLayout();
    renderFrame();

    // Band 9 dragged across three frames, each painted after the one before; then the pointer
    // rests over band 15's node with its readout.
    const auto start = graph->nodeCentre (9);
    graph->mouseDown (quarl::test::mouseAt (*graph, start));
    renderFrame();

    for (int step = 1; step <= 3; ++step)
    {
        const auto p = start + juce::Point<float> (37.0f * (float) step, -21.0f * (float) step);
        graph->mouseDrag (quarl::test::mouseAt (*graph, p, {}, true, start));
        graph->timerCallback();

        if (step < 3)
            renderFrame();
    }

    expectMatchesReference (renderFrame(), "drag_band9");

    graph->mouseUp (quarl::test::mouseAt (*graph, start + juce::Point<float> (111.0f, -63.0f), {}, true, start));
    hover (graph->nodeCentre (15) + juce::Point<float> (3.0f, 2.0f));
    graph->timerCallback();
    expectMatchesReference (renderFrame(), "drag_band9_then_readout");

    // Another band changes while the pointer rests: what was kept for the drag is stale now.
    set (makeBandParamId (2, bandGain), 7.0f);
    graph->timerCallback();
    expectMatchesReference (renderFrame(), "drag_band9_then_band2");
}

TEST_F (ReferenceFrameTest, FramesComposedFromKeptLayersMatchAFreshDrawing)
{
    // A sequence of frames in which one band changes at a time (the graph then composes what it
    // kept from earlier frames), each compared with the same state drawn by a new graph.
    struct Case { float displayScale; const char* what; };

    for (const auto& c : { Case { 1.0f, "display scale 1" }, Case { 1.5f, "display scale 1.5" } })
    {
        SCOPED_TRACE (c.what);
        makeFramedGraph (1200, 676);
        setBusyLayout();
        float band16Dynamics = -2.5f;
        juce::Point<float> pointer (-100.0f, -100.0f);
        graph->getDynamicGain = [&band16Dynamics] (int b) { return b == 4 ? -5.0f : b == 16 ? band16Dynamics : 0.0f; };
        graph->setSelectedBand (9);
        graph->timerCallback();
        renderFrame (c.displayScale);

        const auto pointAtOtherNodes = [&] (int i)
        {
            pointer = graph->nodeCentre (12 + i);
            graph->mouseMove (quarl::test::mouseAt (*graph, pointer));
        };

        struct Step { const char* what; int band; std::function<void (int)> change; };
        const Step steps[] {
            { "the selected band moves", 9, [&] (int i) { set (makeBandParamId (9, bandFreq), 300.0f + 40.0f * (float) i);
                                                       set (makeBandParamId (9, bandGain), -6.0f + 0.7f * (float) i); } },
            { "another band's dynamic gain", 16, [&] (int i) { band16Dynamics = -2.9f - 0.4f * (float) i; } },
            { "a band under the selected one", 2, [&] (int i) { set (makeBandParamId (2, bandQ), 0.5f + 0.3f * (float) i); } },
            { "the pointer over other nodes", 2, pointAtOtherNodes },
            { "the selected band moves under the pointer", 9, [&] (int i) { set (makeBandParamId (9, bandGain), 2.0f * (float) i); } },
            // Live and selected, band 9 is drawn over a layer of the other nodes, which must follow the hover.
            { "the pointer over other nodes, the selected band live", 9, pointAtOtherNodes },
        };

        for (const auto& step : steps)
        {
            SCOPED_TRACE (step.what);

            for (int i = 0; i < 4; ++i)
            {
                step.change (i);
                graph->timerCallback();
                const auto composed = renderFrame (c.displayScale);
                EXPECT_EQ (graph->getLayeredBand(), step.band);

                // The same state drawn by a graph that has kept nothing.
                Backdrop freshBackdrop;
                EqCurve fresh (processor.apvts, table, &processor.undoManager, 48000.0);
                fresh.stopTimer();
                fresh.getDynamicGain = graph->getDynamicGain;
                fresh.setSize (graph->getWidth(), graph->getHeight());
                fresh.setSelectedBand (9);

                if (graph->getBounds().contains (pointer.toInt()))
                    fresh.mouseMove (quarl::test::mouseAt (fresh, pointer));

                freshBackdrop.graph = &fresh;
                freshBackdrop.setSize (graph->getWidth(), graph->getHeight());
                freshBackdrop.addAndMakeVisible (fresh);

                juce::Image direct (juce::Image::ARGB, composed.getWidth(), composed.getHeight(), true, juce::SoftwareImageType());
                {
                    juce::Graphics g (direct);
                    g.addTransform (juce::AffineTransform::scale (c.displayScale));
                    freshBackdrop.paintEntireComponent (g, false);
                }

                const auto d = quarl::test::imageDifference (direct, composed, true, 32);
                EXPECT_LE (d.worst, 8) << i;
                EXPECT_LT (d.mean, 0.5) << i;
                freshBackdrop.removeAllChildren();
            }
        }
    }
}

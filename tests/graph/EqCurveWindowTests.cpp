#include "EqCurveTestSupport.h"

using namespace pendra::ui;
using quarl::test::HostGestureRecorder;

namespace
{
    // What the editor does around the graph: its background with the graph's grid, the graph on top.
    struct GraphHost : public juce::Component
    {
        EqCurve& graph;

        explicit GraphHost (EqCurve& g) : graph (g) { addAndMakeVisible (graph); }

        void paint (juce::Graphics& g) override
        {
            g.fillAll (ThemePalette::graphBackground);
            graph.drawGrid (g, graph.getBounds().toFloat());
        }

        void resized() override { graph.setBounds (getLocalBounds()); }
    };

    // The graph in a real window on the test display, band 0 a high-pass at 40 Hz, with a
    // recording host and no undo history.
    struct GraphWindowTest : public quarl::test::GraphFixture
    {
        HostGestureRecorder recorder { processor };
        std::unique_ptr<GraphHost> host;

        juce::ComponentPeer* showInWindow()
        {
            deactivateAll();
            setBand (0, { shapeHighPass, 40.0f, 0.0f, 0.707f, 1 });
            set (makeBandParamId (0, bandOn), 1.0f);

            host = std::make_unique<GraphHost> (*graph);
            host->setSize (960, 400);
            host->addToDesktop (0);
            host->setVisible (true);
            quarl::test::pumpMessages (200);

            quarl::test::flushParameterWrites (processor.apvts);
            processor.undoManager.clearUndoHistory();
            recorder.clear();
            return host->getPeer();
        }

        ~GraphWindowTest() override
        {
            juce::ModifierKeys::currentModifiers = {};

            if (host != nullptr)
                host->removeFromDesktop();
        }
    };

    // Mouse input as the windowing layer delivers it: the modifier state first, then the peer's event.
    struct PeerMouse
    {
        juce::ComponentPeer& peer;
        juce::int64 timeMs = juce::Time::currentTimeMillis();

        void send (juce::Point<float> position, int flags, int advanceMs = 20)
        {
            timeMs += advanceMs;
            juce::ModifierKeys::currentModifiers = juce::ModifierKeys (flags);
            peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, juce::ModifierKeys (flags),
                                   juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                   timeMs);
        }

        void click (juce::Point<float> position, int buttonFlag = juce::ModifierKeys::leftButtonModifier)
        {
            send (position, 0);
            send (position, buttonFlag);
            send (position, 0, 40);
        }
    };
}

TEST_F (GraphWindowTest, InARealWindowADoubleClickAddsABandAndADragMovesIt)
{
    if (! quarl::test::hasDisplay())
        GTEST_SKIP() << "no display";

    juce::Array<int> selections;
    graph->onBandSelected = [&selections] (int b) { selections.add (b); };
    auto* peer = showInWindow();
    ASSERT_NE (peer, nullptr);

    PeerMouse mouse { *peer };
    const juce::Point<float> at (300.0f, 120.0f);
    mouse.click (at);
    mouse.click (at);

    // f = 10^(300/960 x L + 1) = 122.07 Hz; g = (0.5 - 120/400) x 36 = +7.2 dB; slot 1 was free.
    EXPECT_EQ (band (1, "active"), 1.0f);
    EXPECT_NEAR (band (1, "freq"), 122.068f, 0.01f);
    EXPECT_NEAR (band (1, "gain"), 7.2f, 0.006f);
    EXPECT_EQ (graph->getSelectedBand(), 1);
    EXPECT_EQ (selections.getLast(), 1);
    EXPECT_TRUE (recorder.balanced());
    EXPECT_EQ (undoName(), "Add band");

    // Drag the new node 100 px right and 40 px up: x = 400 -> 10^(400/960 x L + 1) = 281.06 Hz,
    // y = 80 -> (0.5 - 80/400) x 36 = +10.8 dB (0.2 from 11: no snap).
    const auto node = graph->nodeCentre (1);
    EXPECT_NEAR (node.x, 300.0f, 0.01f);
    EXPECT_NEAR (node.y, 120.0f, 0.01f);
    mouse.send (node, 0, 600);
    mouse.send (node, juce::ModifierKeys::leftButtonModifier);

    for (int i = 1; i <= 10; ++i)
        mouse.send (node.translated (10.0f * (float) i, -4.0f * (float) i), juce::ModifierKeys::leftButtonModifier);

    EXPECT_EQ (recorder.openGestures(), 2);
    mouse.send (node.translated (100.0f, -40.0f), 0);

    EXPECT_NEAR (band (1, "freq"), 281.06f, 0.05f);
    EXPECT_NEAR (band (1, "gain"), 10.8f, 0.006f);
    EXPECT_TRUE (recorder.balanced());
    EXPECT_EQ (undoName(), "Move band");

    quarl::test::pumpMessages (150);
    const auto shot = host->createComponentSnapshot (host->getLocalBounds());
    quarl::test::saveTestImage (shot, "graph_window_after_drag.png");

    // The moved node is drawn where the band now is, in the second band colour.
    const auto moved = graph->nodeCentre (1);
    EXPECT_NEAR (moved.x, 400.0f, 0.05f);
    const auto body = shot.getPixelAt ((int) std::floor (moved.x - 4.0f), (int) std::floor (moved.y));
    EXPECT_LE (quarl::test::channelDifference (body, juce::Colour (0xFFF0883C)), 3);

    // A right-click opens the band menu on screen.
    const auto windowsBefore = juce::Desktop::getInstance().getNumComponents();
    mouse.click (moved, juce::ModifierKeys::rightButtonModifier);
    // The menu window appears asynchronously; a loaded machine may take a while.
    EXPECT_TRUE (quarl::test::pumpUntil ([&] { return juce::Desktop::getInstance().getNumComponents() > windowsBefore; }, 3000));
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    quarl::test::pumpMessages (50);

    // Undo twice: the move, then the add.
    ASSERT_TRUE (undoStep (processor.undoManager));
    EXPECT_NEAR (band (1, "freq"), 122.068f, 0.01f);
    ASSERT_TRUE (undoStep (processor.undoManager));
    EXPECT_EQ (band (1, "active"), 0.0f);
}

TEST_F (GraphWindowTest, InARealWindowADoubleClickHeldOnEmptySpaceAddsABandAndDragsIt)
{
    if (! quarl::test::hasDisplay())
        GTEST_SKIP() << "no display";

    auto* peer = showInWindow();
    ASSERT_NE (peer, nullptr);

    // Press, release, press and hold, move 100 px right and 40 px up, release.
    PeerMouse mouse { *peer };
    const juce::Point<float> at (300.0f, 120.0f);
    const auto held = juce::ModifierKeys::leftButtonModifier;
    mouse.click (at);
    mouse.send (at, held);

    // The band is there from the second press: f = 122.07 Hz, g = +7.2 dB, in the free slot 1.
    EXPECT_EQ (band (1, "active"), 1.0f);
    EXPECT_NEAR (band (1, "freq"), 122.068f, 0.01f);

    for (int i = 1; i <= 10; ++i)
        mouse.send (at.translated (10.0f * (float) i, -4.0f * (float) i), held);

    EXPECT_EQ (recorder.openGestures(), 2);
    const auto end = at.translated (100.0f, -40.0f);
    mouse.send (end, 0);
    quarl::test::pumpMessages (150);

    // x = 400 -> 281.06 Hz, y = 80 -> +10.8 dB; one band added, no bubble opened over it.
    EXPECT_NEAR (band (1, "freq"), 281.06f, 0.05f);
    EXPECT_NEAR (band (1, "gain"), 10.8f, 0.006f);
    EXPECT_EQ (band (2, "active"), 0.0f);
    EXPECT_EQ (graph->getSelectedBand(), 1);
    EXPECT_TRUE (graph->getValueBubble() == nullptr || ! graph->getValueBubble()->isVisible());
    EXPECT_TRUE (recorder.balanced());
    EXPECT_EQ (undoName(), "Add band");
    EXPECT_EQ (processor.undoManager.getUndoDescriptions(), juce::StringArray ("Add band"));

    const auto shot = host->createComponentSnapshot (host->getLocalBounds());
    quarl::test::saveTestImage (shot, "graph_window_double_click_drag.png");

    // The new node is drawn at the release point, in the second band colour.
    const auto node = graph->nodeCentre (1);
    EXPECT_NEAR (node.x, end.x, 0.05f);
    EXPECT_NEAR (node.y, end.y, 0.05f);
    const auto body = shot.getPixelAt ((int) std::floor (node.x - 4.0f), (int) std::floor (node.y));
    EXPECT_LE (quarl::test::channelDifference (body, juce::Colour (0xFFF0883C)), 3);

    // One undo removes it.
    ASSERT_TRUE (undoStep (processor.undoManager));
    EXPECT_EQ (band (1, "active"), 0.0f);
    EXPECT_FALSE (processor.undoManager.canUndo());
}

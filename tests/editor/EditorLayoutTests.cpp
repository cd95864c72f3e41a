#include "EditorTestSupport.h"

namespace ids = pendra::ui::displayIds;
using quarl::test::EditorTest;
using Rect = juce::Rectangle<int>;

// Worked by hand: scale = min(h / 720, w / 1200) within 1..1.75; toolbar height min(h, round(44 s));
// panel margin m = round(12 s), width min(gw - 2m, round(416 s)), height round(128 s), vertical
// travel (gh - 2m) - round(18 s); a pinned panel sits at left + round(free width * fx), top + round(free travel * fy).
TEST_F (EditorTest, LayoutAtThreeSizesMatchesTheHandWorkedFigures)
{
    struct Case
    {
        const char* name;
        int width, height;
        float scale;
        Rect toolbar, graph;
        double pinX, pinY;
        Rect panel;
    };

    const Case cases[] = {
        // s = 1; t = 44; graph 1200 x 676. m = 12, W = 416, H = 128, left 12, top 56,
        // free width 1176 - 416 = 760, travel 652 - 18 = 634, free travel 634 - 128 = 506.
        // (0.5, 1): x = 12 + 380 = 392, y = 56 + 506 = 562.
        { "1200 x 720", 1200, 720, 1.0f, { 0, 0, 1200, 44 }, { 0, 44, 1200, 676 }, 0.5, 1.0, { 392, 562, 416, 128 } },

        // s = min(1400 / 720 = 1.94, 2) capped to 1.75; t = 77; graph 2400 x 1323. m = 21,
        // W = 728, H = 224, left 21, top 98, free width 2358 - 728 = 1630,
        // travel 1281 - round(31.5) = 1249, free travel 1025.
        // (0.25, 0.5): x = 21 + round(407.5) = 429, y = 98 + round(512.5) = 611.
        { "2400 x 1400", 2400, 1400, 1.75f, { 0, 0, 2400, 77 }, { 0, 77, 2400, 1323 }, 0.25, 0.5, { 429, 611, 728, 224 } },

        // s = min(420 / 720, 760 / 1200) raised to 1; t = 44; graph 760 x 376. m = 12, W = 416,
        // H = 128, free width 736 - 416 = 320, travel 352 - 18 = 334, free travel 206.
        // (1, 0): x = 12 + 320 = 332, y = 56.
        { "760 x 420", 760, 420, 1.0f, { 0, 0, 760, 44 }, { 0, 44, 760, 376 }, 1.0, 0.0, { 332, 56, 416, 128 } },

        // s = 1.25; t = 55; graph 1500 x 845. m = 15, W = 520, H = 160, left 15, top 70,
        // free width 1470 - 520 = 950, travel 815 - round(22.5) = 792, free travel 632.
        // (0.1, 0.75): x = 15 + 95 = 110, y = 70 + 474 = 544.
        { "1500 x 900", 1500, 900, 1.25f, { 0, 0, 1500, 55 }, { 0, 55, 1500, 845 }, 0.1, 0.75, { 110, 544, 520, 160 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setDisplay (ids::compactViewRevision, 1);
        setDisplay (ids::uiWidth, c.width);
        setDisplay (ids::uiHeight, c.height);
        setDisplay (ids::panelPinned, true);
        setDisplay (ids::panelX, c.pinX);
        setDisplay (ids::panelY, c.pinY);

        auto editor = makeEditor();
        ASSERT_EQ (editor->getBounds(), Rect (0, 0, c.width, c.height));

        const auto layout = editor->computeLayout();
        EXPECT_FLOAT_EQ (layout.scale, c.scale);
        EXPECT_EQ (layout.toolbar, c.toolbar);
        EXPECT_EQ (layout.graph, c.graph);

        EXPECT_EQ (editor->getToolbar().getBounds(), c.toolbar);
        EXPECT_EQ (editor->getGraph().getBounds(), c.graph);
        EXPECT_EQ (editor->getAnalyser().getBounds(), c.graph);
        EXPECT_FLOAT_EQ (editor->getToolbar().getScale(), c.scale);
        EXPECT_FLOAT_EQ (editor->getBandPanel().getScale(), c.scale);
        EXPECT_FLOAT_EQ (editor->getLook().getScale(), c.scale);

        ASSERT_GE (editor->getBandPanel().getBand(), 0);
        EXPECT_TRUE (editor->getBandPanel().isVisible());
        EXPECT_EQ (editor->getBandPanel().getBounds(), c.panel);
    }
}

TEST_F (EditorTest, UnpinnedPanelStandsAtTheBottomUnderItsNodeAndStaysPutForTheSameBand)
{
    auto editor = makeEditor();
    auto& panel = editor->getBandPanel();
    const int band = panel.getBand();
    ASSERT_GE (band, 0);

    // 1200 x 720: W = 416, left 12, rightmost 12 + 1176 - 416 = 772, y = 56 + 634 - 128 = 562.
    const auto node = editor->getGraph().nodeCentre (band);
    const int expectedX = juce::jlimit (12, 772, pendra::ui::roundHalfAwayFromZero (node.x - 208.0));
    EXPECT_EQ (panel.getBounds(), Rect (expectedX, 562, 416, 128));

    // Placing again for the same band and area keeps where the panel is (within its travel).
    panel.setTopLeftPosition (300, 562);
    editor->placeBandPanel();
    EXPECT_EQ (panel.getX(), 300);

    panel.setTopLeftPosition (5000, 562);
    editor->placeBandPanel();
    EXPECT_EQ (panel.getX(), 772);

    // A new graph area follows the node again.
    editor->setSize (1300, 720);
    const auto movedNode = editor->getGraph().nodeCentre (band);
    EXPECT_EQ (panel.getX(), juce::jlimit (12, 12 + 1276 - 416, pendra::ui::roundHalfAwayFromZero (movedNode.x - 208.0)));
}

TEST_F (EditorTest, DroppingThePanelPinsItAtTheEdgesOfItsTravelAndTheGripUnpinsIt)
{
    auto editor = makeEditor();
    auto& panel = editor->getBandPanel();

    struct Drop { const char* name; juce::Point<int> at; double fx, fy; Rect bounds; };

    // 1200 x 720: left 12, top 56, free width 760, free travel 506.
    const Drop drops[] = {
        { "far up and left", { -1000, -1000 }, 0.0, 0.0, { 12, 56, 416, 128 } },
        { "far down and right", { 99999, 99999 }, 1.0, 1.0, { 772, 562, 416, 128 } },
        { "inside: (202, 309)", { 202, 309 }, 190.0 / 760.0, 253.0 / 506.0, { 202, 309, 416, 128 } },
    };

    for (const auto& d : drops)
    {
        SCOPED_TRACE (d.name);
        editor->pinBandPanel (d.at);

        EXPECT_TRUE (editor->isPanelPinned());
        EXPECT_TRUE ((bool) display (ids::panelPinned));
        EXPECT_DOUBLE_EQ ((double) display (ids::panelX), d.fx);
        EXPECT_DOUBLE_EQ ((double) display (ids::panelY), d.fy);
        EXPECT_EQ (panel.getBounds(), d.bounds);

        // A later layout puts it at the same place from the fractions.
        editor->placeBandPanel();
        EXPECT_EQ (panel.getBounds(), d.bounds);
    }

    editor->unpinBandPanel();
    EXPECT_FALSE (editor->isPanelPinned());
    EXPECT_FALSE ((bool) display (ids::panelPinned));
    EXPECT_EQ (panel.getY(), 562);
}

TEST_F (EditorTest, StoredPinnedFractionsAreClampedAndNonFiniteOnesFallBack)
{
    struct Case { const char* name; juce::var x, y; float fx, fy; };

    const Case cases[] = {
        { "below 0 and above 1", -0.5, 3.0, 0.0f, 1.0f },
        { "not finite", std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 0.5f, 1.0f },
        { "inside", 0.25, 0.75, 0.25f, 0.75f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setDisplay (ids::panelPinned, true);
        setDisplay (ids::panelX, c.x);
        setDisplay (ids::panelY, c.y);

        auto editor = makeEditor();
        EXPECT_FLOAT_EQ (editor->getPanelFractions().x, c.fx);
        EXPECT_FLOAT_EQ (editor->getPanelFractions().y, c.fy);
    }
}

TEST_F (EditorTest, APanelBeingTypedIntoStaysPutOnAResizeAndHidingTheEditorEndsTheEdit)
{
    ASSERT_TRUE (quarl::test::hasDisplay());
    auto editor = makeEditor();
    quarl::test::TestWindow window (*editor, 1400, 900);
    auto& panel = editor->getBandPanel();

    // Pinned at (0.25, 0.5) of the 1200 x 720 travel: (202, 309).
    editor->pinBandPanel ({ 202, 309 });
    ASSERT_EQ (panel.getPosition(), juce::Point<int> (202, 309));

    auto& label = panel.freqControl.label;
    label.showEditor();
    ASSERT_NE (label.getCurrentTextEditor(), nullptr);
    ASSERT_TRUE (panel.isUserInteracting());

    // At 1250 wide the fractions alone would give x = 12 + round(810 x 0.25) = 215.
    editor->setSize (1250, 720);
    EXPECT_EQ (panel.getPosition(), juce::Point<int> (202, 309));

    editor->setVisible (false);
    EXPECT_EQ (label.getCurrentTextEditor(), nullptr);
    EXPECT_FALSE (panel.isUserInteracting());

    editor->setVisible (true);
    editor->placeBandPanel();
    EXPECT_EQ (panel.getPosition(), juce::Point<int> (215, 309));
}

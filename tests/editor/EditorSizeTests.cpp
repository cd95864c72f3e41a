/*
 * Checks how the editor's size moves between the stored display properties and the screen: the
 * size it opens at, its way through a saved state, and the limits of a corner drag. Stored values
 * are written before the editor is made, because it reads them while being built, and it then
 * stores the size it really took. Widths stay within 760 to 2400 and heights within 420 to 1400.
 */
#include "EditorTestSupport.h"

namespace ids = pendra::ui::displayIds;
using quarl::test::EditorTest;
using quarl::test::TestWindow;

namespace
{
    juce::MemoryBlock saveState (PendraAudioProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    }
}

TEST_F (EditorTest, StoredSizesOpenAtTheDefaultOrClampedSize)
{
    struct Case
    {
        const char* name;
        // These are vars so that a case can leave a property unwritten (void) or store text where
        // a number belongs.
        juce::var width, height, revision;
        int expectedWidth, expectedHeight;
    };

    const juce::var none;

    // The revision rule comes before the clamp: the text "wide" reads as 0, which clamping would
    // raise to 760, yet the result is the default 1200. Width and height are clamped separately,
    // so 3000 x 300 becomes 2400 x 420.
    const Case cases[] = {
        { "nothing stored: the default", none, none, none, 1200, 720 },
        { "old compact size without revision: replaced by the default", 900, 500, none, 1200, 720 },
        { "compact size with revision 1: kept", 900, 500, 1, 900, 500 },
        { "960 x 560 is still the old compact size", 960, 560, 0, 1200, 720 },
        { "961 wide is not", 961, 500, 0, 961, 500 },
        { "too wide and too low: clamped to 2400 x 420", 3000, 300, 1, 2400, 420 },
        { "too small: clamped to 760 x 420", 500, 300, 1, 760, 420 },
        { "a width that is no number reads 0 and falls under the revision rule", "wide", 500, none, 1200, 720 },
        { "too large: clamped to 2400 x 1400", 5000, 5000, 1, 2400, 1400 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh processor for each case keeps one case's stored values out of the next.
        PendraAudioProcessor p;

        if (! c.width.isVoid())    pendra::ui::writeDisplayProperty (p, ids::uiWidth, c.width);
        if (! c.height.isVoid())   pendra::ui::writeDisplayProperty (p, ids::uiHeight, c.height);
        if (! c.revision.isVoid()) pendra::ui::writeDisplayProperty (p, ids::compactViewRevision, c.revision);

        auto editor = makeEditor (p);
        EXPECT_EQ (editor->getWidth(), c.expectedWidth);
        EXPECT_EQ (editor->getHeight(), c.expectedHeight);

        // The revision is written whatever was read, and the size the window really has.
        EXPECT_EQ ((int) pendra::ui::readDisplayProperty (p, ids::compactViewRevision), 1);
        EXPECT_EQ ((int) pendra::ui::readDisplayProperty (p, ids::uiWidth), c.expectedWidth);
        EXPECT_EQ ((int) pendra::ui::readDisplayProperty (p, ids::uiHeight), c.expectedHeight);
    }
}

TEST_F (EditorTest, SizeAndPinnedPlaceSurviveSaveAndANewProcessorAndEditor)
{
    juce::MemoryBlock saved;

    {
        auto editor = makeEditor();
        editor->setSize (1000, 600);
        editor->pinBandPanel ({ -1000, -1000 });
        // The editor is gone before the save, so size and pin must already be in the processor.
        editor.reset();
        saved = saveState (processor);
    }

    PendraAudioProcessor restored;
    // The state is loaded before the editor exists, so the editor has to open with it.
    restored.setStateInformation (saved.getData(), (int) saved.getSize());

    auto editor = makeEditor (restored);
    EXPECT_EQ (editor->getWidth(), 1000);
    EXPECT_EQ (editor->getHeight(), 600);
    EXPECT_TRUE (editor->isPanelPinned());
    EXPECT_FLOAT_EQ (editor->getPanelFractions().x, 0.0f);
    EXPECT_FLOAT_EQ (editor->getPanelFractions().y, 0.0f);
}

TEST_F (EditorTest, ResizeLimitsHoldWhenTheCornerIsDraggedInARealWindow)
{
    ASSERT_TRUE (quarl::test::hasDisplay());

    auto editor = makeEditor();
    // Larger than the 2400 x 1400 maximum, so that the editor's own limit stops the drag.
    TestWindow window (*editor, 2600, 1500);

    juce::Component* corner = nullptr;
    for (auto* child : editor->getChildren())
        if (dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr)
            corner = child;

    ASSERT_NE (corner, nullptr);
    ASSERT_TRUE (corner->isVisible());

    struct Drag { const char* name; juce::Point<float> to; int width, height; };

    // A size of -1 means that the expected size is worked out from the pointer's travel.
    const Drag drags[] = {
        { "far beyond the maximum", { 5000.0f, 5000.0f }, 2400, 1400 },
        { "far below the minimum", { 10.0f, 10.0f }, 760, 420 },
        { "inside the limits", { 1100.0f, 700.0f }, -1, -1 },
    };

    for (const auto& d : drags)
    {
        SCOPED_TRACE (d.name);
        // Read again for each drag, since the corner moves with the editor. The third drag starts
        // from 760 x 420: with the corner's centre at x = 750, a pointer at 1100 would give 760 +
        // 350 = 1110.
        const auto start = corner->getBounds().getCentre().toFloat();
        const auto before = editor->getBounds();

        window.mouse (start, juce::ModifierKeys::leftButtonModifier);
        window.mouse (d.to, juce::ModifierKeys::leftButtonModifier);
        window.mouse (d.to, {});

        // Inside the limits the window follows the pointer exactly.
        const int expectedWidth = d.width > 0 ? d.width : before.getWidth() + juce::roundToInt (d.to.x - start.x);
        const int expectedHeight = d.height > 0 ? d.height : before.getHeight() + juce::roundToInt (d.to.y - start.y);
        EXPECT_EQ (editor->getWidth(), expectedWidth);
        EXPECT_EQ (editor->getHeight(), expectedHeight);
        EXPECT_EQ ((int) display (ids::uiWidth), editor->getWidth());
        EXPECT_EQ ((int) display (ids::uiHeight), editor->getHeight());
    }
}

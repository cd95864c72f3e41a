/*
 * Checks the glass tooltips in stages that build on each other: how a text is split into a bold
 * heading and a regular body, where the popup opens, what gets painted, and how the live window
 * brings these together. layoutTooltipText is the common source: the bounds test derives the
 * expected popup size from its layout, and the whole-text drawing test paints into the size that
 * getTooltipBounds returned. The window test goes through displayTip and meets the same offsets
 * again on a real component. Colours, offsets and margins are literals here, so a change of one in
 * the look has to be repeated here.
 */
#include <gtest/gtest.h>

#include "GlassTestImages.h"
#include "TestSupport.h"
#include "framework/GlassTooltip.h"

using namespace quarl::test;

namespace
{
    // Built from the code point, so the character does not depend on the encoding the compiler
    // assumes for source files.
    const juce::String emDash = juce::String::charToString ((juce::juce_wchar) 0x2014);

    juce::String withDash (const juce::String& heading, const juce::String& body)
    {
        return heading + " " + emDash + " " + body;
    }

    struct RunInfo
    {
        // Half-open range of character positions in the whole text: "BYPASS" at the start is [0,
        // 6).
        juce::Range<int> range;
        bool bold;
        juce::uint32 colour;
    };

    // The runs of a layout merged by font weight and colour, in text order.
    std::vector<RunInfo> runsOf (const juce::TextLayout& layout)
    {
        std::vector<RunInfo> runs;

        for (const auto& line : layout)
        {
            for (auto* run : line.runs)
            {
                const RunInfo info { run->stringRange, run->font.isBold(), run->colour.getARGB() };

                // A layout holds separate runs for separate lines, so a wrapped body arrives in
                // pieces. Neighbours of equal weight and colour are joined by the union of their
                // ranges, which also bridges characters between them: [6, 40) and [41, 70) become
                // [6, 70).
                if (! runs.empty() && runs.back().bold == info.bold && runs.back().colour == info.colour)
                    runs.back().range = runs.back().range.getUnionWith (info.range);
                else
                    runs.push_back (info);
            }
        }

        return runs;
    }
}

//==============================================================================
TEST (GlassTooltipLayout, HeadingBeforeTheDashIsBoldAndBright)
{
    const auto text = withDash ("BYPASS", "bypasses the whole EQ; click-free crossfade");
    const auto runs = runsOf (orvex::ui::layoutTooltipText (text, 316.0f));

    // ASSERT and not EXPECT, since the lines below index both runs.
    ASSERT_EQ (runs.size(), 2u);
    EXPECT_TRUE (runs[0].bold);
    EXPECT_EQ (runs[0].colour, 0xfff2f5f8u);
    EXPECT_EQ (runs[0].range.getStart(), 0);
    EXPECT_EQ (runs[0].range.getEnd(), 6);
    EXPECT_FALSE (runs[1].bold);
    EXPECT_EQ (runs[1].colour, 0xffc4cad3u);
    // The regular part begins with the blank before the dash, so the separator itself is neither
    // bold nor bright.
    EXPECT_EQ (runs[1].range.getStart(), 6);
}

TEST (GlassTooltipLayout, TextsWithoutAUsableSeparatorAreOneRegularRun)
{
    const juce::String longHeading = juce::String::repeatedString ("h", 48);

    // The texts miss the separator rule in different ways: no dash, a hyphen in its place, an
    // empty heading, a heading of 48 characters, a dash without blanks around it.
    const juce::String texts[] {
        "Plain tooltip without any heading",
        "BYPASS - a plain hyphen is not the separator",
        " " + emDash + " separator at the very start",
        withDash (longHeading, "the heading is too long to count"),
        "BYPASS" + emDash + "no spaces around the dash",
    };

    for (const auto& text : texts)
    {
        const auto runs = runsOf (orvex::ui::layoutTooltipText (text, 316.0f));
        ASSERT_EQ (runs.size(), 1u) << text;
        EXPECT_FALSE (runs[0].bold) << text;
        EXPECT_EQ (runs[0].colour, 0xffc4cad3u) << text;
    }

    // 47 characters of heading still count.
    const auto runs = runsOf (orvex::ui::layoutTooltipText (withDash (longHeading.dropLastCharacters (1), "body"), 316.0f));
    ASSERT_EQ (runs.size(), 2u);
    EXPECT_TRUE (runs[0].bold);
}

TEST (GlassTooltipLayout, LongTextWrapsWithinTheWidth)
{
    const auto text = withDash ("Q", juce::String::repeatedString ("a long description that goes on ", 12));
    const auto layout = orvex::ui::layoutTooltipText (text, 316.0f);

    // The two width limits belong together: the upper one shows that the 384 characters of body
    // wrap, the lower one that the lines are filled and not broken far too early.
    EXPECT_GT (layout.getNumLines(), 3);
    EXPECT_LE (layout.getWidth(), 316.0f);
    EXPECT_GT (layout.getWidth(), 250.0f);
}

//==============================================================================
TEST (GlassTooltipBounds, OpensAwayFromTheParentCentreAndStaysInside)
{
    orvex::ui::GlassTooltipLookAndFeel look;
    const auto text = withDash ("BYPASS", "bypasses the whole EQ; click-free crossfade");
    const juce::Rectangle<int> parent (100, 50, 800, 600); // centre (500, 350)

    const auto layout = orvex::ui::layoutTooltipText (text, 316.0f);
    // The text's width rounded up plus 12 pixels on either side; the height below gets 9 above and
    // 9 below. Rounding down instead would leave a line up to a pixel short of its room.
    const auto w = (int) std::ceil (layout.getWidth()) + 24;
    const auto h = (int) std::ceil (layout.getHeight()) + 18;

    // The flags say on which side of the mouse the popup has to lie.
    struct Case { juce::Point<int> mouse; bool leftOfMouse, aboveMouse; };
    const Case cases[] {
        { { 300, 200 }, false, false },
        { { 700, 200 }, true,  false },
        { { 300, 500 }, false, true },
        { { 700, 500 }, true,  true },
        { { 500, 350 }, false, false }, // exactly at the centre: right and below
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mouse.toString());
        const auto bounds = look.getTooltipBounds (text, c.mouse, parent);
        EXPECT_EQ (bounds.getWidth(), w);
        EXPECT_EQ (bounds.getHeight(), h);
        // Compares the edge that faces the mouse, because its distance is fixed whatever size the
        // text needs. Mouse (300, 200) gives left 318 and top 222; mouse (700, 500) gives right
        // 688 and bottom 492.
        EXPECT_EQ (c.leftOfMouse ? bounds.getRight() : bounds.getX(), c.leftOfMouse ? c.mouse.x - 12 : c.mouse.x + 18);
        EXPECT_EQ (c.aboveMouse ? bounds.getBottom() : bounds.getY(), c.aboveMouse ? c.mouse.y - 8 : c.mouse.y + 22);
    }

    // Near the edges the popup is pushed back inside the parent.
    for (const juce::Point<int> mouse : { juce::Point<int> { 105, 55 }, { 895, 55 }, { 105, 645 }, { 895, 645 }, { 890, 60 } })
    {
        const auto bounds = look.getTooltipBounds (text, mouse, { 100, 50, 800, 600 });
        EXPECT_TRUE (parent.contains (bounds)) << mouse.toString() << " -> " << bounds.toString();
        // The full width must survive: the popup has to fit by its position, not by being trimmed.
        EXPECT_EQ (bounds.getWidth(), w);
    }

    // A parent smaller than the popup cuts it to the parent's size.
    const juce::Rectangle<int> tiny (10, 10, 60, 20);
    EXPECT_EQ (look.getTooltipBounds (text, { 40, 20 }, tiny), tiny);
}

//==============================================================================
// The whole text lands inside the popup: nothing is drawn outside the bounds the look asked for,
// also for texts whose longest line only just fits.
TEST (GlassTooltipDrawing, WholeTextIsDrawnInsideThePopup)
{
    orvex::ui::GlassTooltipLookAndFeel look;

    juce::StringArray texts { withDash ("BYPASS", "bypasses the whole EQ; click-free crossfade"),
                              "Short", withDash ("GAIN", "drag up or down; double-click resets") };

    // Growing descriptions: somewhere one of them fills a line to within a pixel.
    juce::String body;
    // body keeps growing, so the texts are "HEADING", the dash and the first 1, 2, 3 and so on up
    // to 32 words. The line width thus creeps up to the wrapping limit in steps of one word.
    for (auto word : juce::StringArray::fromTokens ("the quick brown fox jumps over the lazy dog while "
                                                    "a glass panel shows every word of this line and the next "
                                                    "one wraps at its own width without losing a word", " ", {}))
        texts.add (withDash ("HEADING", body += word + " "));

    for (const auto& text : texts)
    {
        const auto bounds = look.getTooltipBounds (text, { 10, 10 }, { 0, 0, 2000, 2000 });
        // A strip beyond the popup. In a picture of the exact size, anything painted too far out
        // would be clipped by the image and go unnoticed.
        const int margin = 40;

        const auto image = renderImage (bounds.getWidth() + margin, bounds.getHeight() + margin, juce::Colours::transparentBlack,
                                        [&] (juce::Graphics& g) { look.drawTooltip (g, text, bounds.getWidth(), bounds.getHeight()); });

        const juce::Rectangle<int> below (0, bounds.getHeight(), image.getWidth(), margin);
        const juce::Rectangle<int> right (bounds.getWidth(), 0, margin, image.getHeight());
        EXPECT_EQ (countPixelsDifferentFrom (image, below, juce::Colours::transparentBlack, 0), 0) << text;
        EXPECT_EQ (countPixelsDifferentFrom (image, right, juce::Colours::transparentBlack, 0), 0) << text;

        // Text pixels (brighter than the panel) stay inside the 12 / 9 pixel text margins.
        int bright = 0;
        for (int y = 0; y < bounds.getHeight(); ++y)
            for (int x = 0; x < bounds.getWidth(); ++x)
                if (image.getPixelAt (x, y).getBrightness() > 0.35f)
                {
                    ++bright;
                    // The limits lie a pixel or two outside the text margins, which leaves room
                    // for anti-aliased glyph edges. For a popup 200 wide, x may run from 11 to 189
                    // while the text area itself is 12 to 187.
                    EXPECT_TRUE (x >= 11 && x <= bounds.getWidth() - 11 && y >= 8 && y <= bounds.getHeight() - 8)
                        << text << " at " << x << ", " << y;
                }

        // Without this, a popup with no text at all would pass the loop above.
        EXPECT_GT (bright, 10) << text;
    }
}

TEST (GlassTooltipDrawing, PanelIsARoundedDarkGlassRectangle)
{
    orvex::ui::GlassTooltipLookAndFeel look;
    // An empty text keeps glyphs away from the sampled pixels, so they show the bare panel.
    const auto image = renderImage (200, 60, juce::Colours::transparentBlack,
                                    [&] (juce::Graphics& g) { look.drawTooltip (g, {}, 200, 60); });

    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);                 // rounded corner
    EXPECT_GE (image.getPixelAt (100, 30).getAlpha(), 250);            // 251 of 255 inside
    EXPECT_LT (image.getPixelAt (100, 30).getBrightness(), 0.12f);
    EXPECT_GT (image.getPixelAt (100, 5).getBrightness(), image.getPixelAt (100, 55).getBrightness()); // lighter top
    EXPECT_LE (channelDifference (image.getPixelAt (100, 59), juce::Colour (0xff272c35)), 40); // outline along the bottom

    // Degenerate sizes draw without trouble.
    for (const auto size : { 0, 1, 10, 30 })
        renderImage (40, 40, juce::Colours::transparentBlack, [&] (juce::Graphics& g)
        {
            // The test is that these calls return. With margins of 12 and 9 pixels there is no
            // room for text at sizes 0, 1 and 10, and 6 by 12 pixels at size 30.
            look.drawTooltip (g, withDash ("BYPASS", "bypasses the whole EQ"), size, size);
        });
}

//==============================================================================
TEST (GlassTooltipWindow, IsTransparentUsesTheGlassLookAndShowsTipsInItsParent)
{
    // Declared outside the inner block, so that the parent outlives the window and can be examined
    // after it is gone.
    juce::Component parent;
    parent.setSize (800, 600);

    {
        orvex::ui::GlassTooltipWindow window (&parent, 700);
        // JUCE may skip painting what lies behind an opaque component, and the rounded corners
        // need the parent painted behind them.
        EXPECT_FALSE (window.isOpaque());
        EXPECT_NE (dynamic_cast<orvex::ui::GlassTooltipLookAndFeel*> (&window.getLookAndFeel()), nullptr);
        EXPECT_EQ (window.getParentComponent(), &parent);

        const auto tip = withDash ("BYPASS", "bypasses the whole EQ; click-free crossfade");
        // displayTip takes a screen position, while the bounds checked below are relative to the
        // parent. (600, 450) is right of and below the parent's centre (400, 300), so the popup
        // opens to the left and above.
        window.displayTip (parent.localPointToGlobal (juce::Point<int> (600, 450)), tip);
        EXPECT_TRUE (window.isVisible());
        EXPECT_EQ (window.getBottom(), 450 - 8);
        EXPECT_EQ (window.getRight(), 600 - 12);

        // Drawn by the glass look: rounded see-through corners around a dark panel.
        const auto image = snapshot (window);
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
        // Row 4 is above the 9 pixel text margin, so the sample hits the panel and not a letter.
        EXPECT_GE (image.getPixelAt (image.getWidth() / 2, 4).getAlpha(), 250);
        EXPECT_LT (image.getPixelAt (image.getWidth() / 2, 4).getBrightness(), 0.15f);
        window.hideTip();
    }

    // The window's destructor has to take it out of the parent's child list.
    EXPECT_EQ (parent.getNumChildComponents(), 0);
}

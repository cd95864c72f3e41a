/*
 * Tests the shortcut list from its data to its pixels. A registry collects rows of keys text,
 * description and section; the sheet copies those rows when opened, sizes its panel from their
 * total height and the editor's size, and draws capital tokens as key caps. Layout is checked
 * against heights and rectangles worked out by hand, and painting by rendering into an image and
 * sampling pixels. Key and mouse handlers are called directly, so no message loop is needed.
 */
#include <framework/ShortcutSheet.h>
#include <framework/GlassFont.h>

#include <gtest/gtest.h>

#include "FeelTestSupport.h"

using orvex::ui::ShortcutEntry;
using orvex::ui::ShortcutRegistry;
using orvex::ui::ShortcutSheet;

namespace
{
    // Gives 17 rows: 7 for controls, then 10 for display objects. The tests below rely on these
    // counts and on this order.
    ShortcutRegistry frameworkRegistry()
    {
        ShortcutRegistry registry;
        registry.addControlsSection();
        registry.addDisplayObjectsSection();
        return registry;
    }

    // Height of the framework's two sections, counted by hand: a 24 header, 7 rows,
    // a 34 header (10 gap + 24), 10 rows of 25, and 4 below.
    constexpr int frameworkContentHeight = 24 + 7 * 25 + 34 + 10 * 25 + 4;

    const juce::Colour keyCapFill { 0xff1b1f26 };

    // The tolerance of 2 per channel absorbs rounding in the renderer. Alpha must be exactly 255,
    // so soft cap edges blended onto a transparent image do not count as fill.
    bool isKeyCapFill (juce::Colour c)
    {
        return std::abs (c.getRed() - keyCapFill.getRed()) <= 2
            && std::abs (c.getGreen() - keyCapFill.getGreen()) <= 2
            && std::abs (c.getBlue() - keyCapFill.getBlue()) <= 2
            && c.getAlpha() == 255;
    }

    // Key caps crossing a horizontal line of the image, counted as runs of the cap fill.
    int countKeyCapsOnLine (const juce::Image& image, int y)
    {
        // A run is counted at its first pixel, so one that reaches the right edge still counts.
        // Lettering would split a cap into several runs, so callers must choose a line that misses
        // the text.
        int runs = 0;
        bool inRun = false;

        for (int x = 0; x < image.getWidth(); ++x)
        {
            const bool fill = isKeyCapFill (image.getPixelAt (x, y));

            if (fill && ! inRun)
                ++runs;

            inRun = fill;
        }

        return runs;
    }

    // Builds a single left click without a drag. The position is in the component's own
    // coordinates, and the same component serves as event target and originator.
    juce::MouseEvent pressAt (juce::Component& component, juce::Point<float> position)
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys::leftButtonModifier,
                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                 &component, &component, now, position, now, 1, false };
    }
}

TEST (ShortcutRegistry, KeysTextOfKeyPresses)
{
    using KP = juce::KeyPress;
    using MK = juce::ModifierKeys;

    // The CTRL texts hold where JUCE's command modifier is the Ctrl key, as on Linux and Windows.
    // Backspace and delete share one name, and the '/' key that types '?' is shown by its typed
    // character.
    const struct { KP key; const char* text; } cases[] = {
        { KP ('z', MK::commandModifier, 0),                          "CTRL Z" },
        { KP ('z', MK::commandModifier | MK::shiftModifier, 0),      "CTRL SHIFT Z" },
        { KP ('a', MK::noModifiers, 0),                              "A" },
        { KP (KP::leftKey, MK::altModifier, 0),                      "ALT LEFT" },
        { KP (KP::upKey), "UP" }, { KP (KP::rightKey), "RIGHT" }, { KP (KP::downKey), "DOWN" },
        { KP (KP::deleteKey), "DELETE" }, { KP (KP::backspaceKey), "DELETE" },
        { KP (KP::tabKey), "TAB" }, { KP (KP::returnKey), "ENTER" }, { KP (KP::escapeKey), "ESC" },
        { KP (KP::spaceKey), "SPACE" },
        { KP ('/', MK::shiftModifier, '?'),                          "SHIFT ?" },
        { KP (KP::F1Key),                                            "F1" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ShortcutRegistry::keysTextFor (c.key), c.text) << c.text;
}

TEST (ShortcutRegistry, SectionsAreStampedOnTheirRows)
{
    auto registry = frameworkRegistry();

    bool toggled = false;
    // The registry's current section is copied onto rows added from here on; the 17 rows already
    // present keep theirs.
    registry.section = "QUARL EQ";
    registry.addKey (juce::KeyPress ('a'), "Toggle A/B", [&] { toggled = true; });
    registry.add ({}, "?", "Open this shortcut sheet", {});

    // 7 controls, 10 display objects and the 2 rows added above.
    ASSERT_EQ (registry.entries.size(), 19u);

    // The controls texts assume the default modifier pair, the first case of the next test.
    const juce::StringArray expectedKeys { "Drag", "SHIFT + drag", "Wheel", "SHIFT + wheel", "Double-click", "CMD + click", "ARROWS",
                                           "Double-click empty", "Drag object", "SHIFT + drag", "ALT SHIFT + drag", "CMD + drag",
                                           "Wheel over object", "ALT + click", "Double-click object", "DELETE", "ARROWS",
                                           "A", "?" };

    for (size_t i = 0; i < registry.entries.size(); ++i)
    {
        const auto& row = registry.entries[i];
        EXPECT_EQ (row.keysText, expectedKeys[(int) i]) << i;
        EXPECT_EQ (row.section, i < 7 ? "CONTROLS" : i < 17 ? "DISPLAY OBJECTS" : "QUARL EQ") << i;
        EXPECT_TRUE (row.description.isNotEmpty());
        // Only row 17 was given an action and a key press; the other rows just document a gesture.
        // The "?" row has keys text but an empty key list.
        EXPECT_EQ (row.action != nullptr, i == 17) << i;
        EXPECT_EQ (row.keys.size(), i == 17 ? 1 : 0) << i;
    }

    EXPECT_EQ (registry.entries[1].description, "Fine adjust, 10x finer");
    EXPECT_EQ (registry.entries[5].description, "Reset to default");
    EXPECT_EQ (registry.entries[17].keys[0], juce::KeyPress ('a'));

    registry.entries[17].action();
    EXPECT_TRUE (toggled);
}

TEST (ShortcutRegistry, ControlsFollowTheHostsModifierPair)
{
    struct Case { bool proTools; const char* fine; const char* reset; };
    const Case cases[] = { { false, "SHIFT + drag", "CMD + click" }, { true, "CMD + drag", "ALT + click" } };

    for (const auto& c : cases)
    {
        // The host must be in place before the section is added, because the row texts are chosen
        // at that moment.
        quarl::test::ScopedFeelHost host (c.proTools);
        ShortcutRegistry registry;
        registry.addControlsSection();
        ASSERT_EQ (registry.entries.size(), 7u);
        EXPECT_EQ (registry.entries[1].keysText, c.fine) << c.proTools;
        EXPECT_EQ (registry.entries[5].keysText, c.reset) << c.proTools;
    }
}

TEST (ShortcutSheet, KeyCapRule)
{
    // One lower-case letter is enough to make a token plain text, as "SHIFTy" shows. "?" is a cap
    // although it has no letters, while "+" and an empty token are not.
    const struct { const char* token; bool cap; } cases[] = {
        { "SHIFT", true }, { "CMD", true }, { "ARROWS", true }, { "?", true }, { "F1", true }, { "ALT", true },
        { "+", false }, { "", false }, { "drag", false }, { "Double-click", false }, { "SHIFTy", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ShortcutSheet::isKeyCapToken (c.token), c.cap) << c.token;

    // A cap is its bold text with kerning plus 12; plain text its regular width.
    const auto capFont = orvex::glass::makeFont (9.5f, true).withExtraKerningFactor (0.08f);
    // The extra kerning is part of the measured width, so measuring without it would give caps too
    // narrow for their lettering.
    EXPECT_FLOAT_EQ (ShortcutSheet::tokenWidth ("ALT"), capFont.getStringWidthFloat ("ALT") + 12.0f);
    EXPECT_FLOAT_EQ (ShortcutSheet::tokenWidth ("drag"), orvex::glass::makeFont (11.5f, false).getStringWidthFloat ("drag"));
}

TEST (ShortcutSheet, ContentHeightCountsHeadersAndRows)
{
    EXPECT_EQ (ShortcutSheet::contentHeightFor (frameworkRegistry().entries), frameworkContentHeight);
    // With no rows only the 4 below the list remain.
    EXPECT_EQ (ShortcutSheet::contentHeightFor ({}), 4);

    // Rows without a section come first without a header; the later header gets the gap.
    std::vector<ShortcutEntry> rows (3);
    // The two unnamed rows take 50, the header 34 because it is not at the top, and its row 25;
    // with 4 below that makes 113.
    rows[2].section = "LATER";
    EXPECT_EQ (ShortcutSheet::contentHeightFor (rows), 3 * 25 + 34 + 4);
}

TEST (ShortcutSheet, PanelFollowsTheEditorSize)
{
    // The content height is 487. At 1200 x 720 the panel wants 487 + 72 = 559, less than 0.8 * 720
    // = 576, and the width stops at 620. At 300 x 100 the width 240 is raised to 280 and the
    // height 80 to 97. Halves from centring are cut towards zero: (720 - 559) / 2 gives 80, and
    // (80 - 97) / 2 gives -8, not -9.
    const struct { int w, h; juce::Rectangle<int> panel; } cases[] = {
        { 1200, 720, { 290, 80, 620, 559 } },     // content + 72 fits below 0.8 h
        { 800, 500,  { 90, 50, 620, 400 } },      // 0.8 h limits the height
        { 600, 400,  { 30, 40, 540, 320 } },      // width - 60 between the limits
        { 300, 100,  { 10, 1, 280, 97 } },        // both minimums
        { 200, 80,   { -40, -8, 280, 97 } },      // larger than the sheet, still centred
    };

    for (const auto& c : cases)
        EXPECT_EQ (ShortcutSheet::panelBoundsFor (c.w, c.h, frameworkContentHeight), c.panel) << c.w << "x" << c.h;
}

TEST (ShortcutSheet, OpenCoversTheEditorAndLaysOutTheList)
{
    juce::Component editor;
    editor.setSize (1200, 720);
    ShortcutSheet sheet;
    editor.addChildComponent (sheet);

    auto registry = frameworkRegistry();
    sheet.open (registry);

    EXPECT_TRUE (sheet.isVisible());
    EXPECT_EQ (sheet.getBounds(), editor.getLocalBounds());
    EXPECT_EQ (sheet.getPanelBounds(), juce::Rectangle<int> (290, 80, 620, 559));
    // The panel inset by 22 at each side and 40 at the top. Its height of 559 - 72 = 487 equals
    // the content height, so the whole list fits without scrolling.
    EXPECT_EQ (sheet.getViewport().getBounds(), juce::Rectangle<int> (312, 120, 576, 487));
    EXPECT_EQ (sheet.getList().getWidth(), 576 - 8 - 2);
    EXPECT_EQ (sheet.getList().getHeight(), frameworkContentHeight);
    EXPECT_EQ (sheet.getList().getEntries().size(), registry.entries.size());

    // The key column fits the widest keys text, within its limits.
    float widest = 0.0f;
    for (const auto& row : registry.entries)
        widest = juce::jmax (widest, ShortcutSheet::keysTextWidth (row.keysText));
    // Rounded up, so that the widest text does not lose a fraction of a pixel.
    EXPECT_EQ (sheet.getList().getKeyColumnWidth(), juce::jlimit (110, 240, (int) std::ceil (widest)));

    // A new opening takes a fresh copy of the rows; a resized editor resizes the sheet.
    registry.section = "QUARL EQ";
    // The sheet is still open with its old copy of the rows; the next call to open brings this one
    // in.
    registry.add ({}, "?", "Open this shortcut sheet", {});
    sheet.open (registry);
    EXPECT_EQ (sheet.getList().getEntries().size(), registry.entries.size());
    // The new section adds a header with its gap and one row: 487 + 34 + 25 = 546.
    EXPECT_EQ (sheet.getList().getHeight(), frameworkContentHeight + 34 + 25);

    // Nothing is reopened here, so the sheet must follow the editor's size by itself. The width
    // 700 - 60 = 640 is capped at 620, and 0.8 * 450 = 360 is below the wanted 546 + 72.
    editor.setSize (700, 450);
    EXPECT_EQ (sheet.getBounds(), editor.getLocalBounds());
    EXPECT_EQ (sheet.getPanelBounds().getWidth(), 620);
    EXPECT_EQ (sheet.getPanelBounds().getHeight(), 360);
}

TEST (ShortcutSheet, EscapeAloneOrAClickOutsideDismisses)
{
    juce::Component editor;
    editor.setSize (1200, 720);
    ShortcutSheet sheet;
    editor.addChildComponent (sheet);

    int dismissals = 0;
    // Starts as true, so the check below passes only if the callback ran after the sheet was
    // hidden.
    bool wasVisibleAtDismissal = true;
    sheet.onDismiss = [&] { ++dismissals; wasVisibleAtDismissal = sheet.isVisible(); };

    sheet.open (frameworkRegistry());

    // Returning false leaves the key unhandled, so JUCE can offer it to other components.
    EXPECT_FALSE (sheet.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (sheet.keyPressed (juce::KeyPress ('a')));
    EXPECT_TRUE (sheet.isVisible());

    EXPECT_TRUE (sheet.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (sheet.isVisible());
    EXPECT_EQ (dismissals, 1);
    EXPECT_FALSE (wasVisibleAtDismissal);

    sheet.open (frameworkRegistry());
    // Called on the sheet itself, without hit testing, so the handler has to tell the panel from
    // the area around it.
    sheet.mouseDown (pressAt (sheet, sheet.getPanelBounds().getCentre().toFloat()));
    EXPECT_TRUE (sheet.isVisible());

    sheet.mouseDown (pressAt (sheet, { 5.0f, 5.0f }));
    EXPECT_FALSE (sheet.isVisible());
    EXPECT_EQ (dismissals, 2);
}

TEST (ShortcutSheet, OnlyCapitalTokensAreDrawnAsKeyCaps)
{
    ShortcutSheet::ListComponent list;
    std::vector<ShortcutEntry> rows (3);
    rows[0] = { "ALT SHIFT + drag", "Lock frequency: vertical only", "SECTION", {}, {} };
    rows[1] = { "?", "Open this shortcut sheet", "SECTION", {}, {} };
    rows[2] = { "Double-click object", "Type exact values", "SECTION", {}, {} };
    // The rows must be set first, because both the key column width and the content height are
    // computed from them.
    list.setEntries (rows);
    list.updateKeyColumnWidth();
    list.setSize (500, list.getContentHeight());

    // Cleared to transparent, so only painted pixels can pass as cap fill.
    juce::Image image (juce::Image::ARGB, list.getWidth(), list.getHeight(), true);
    {
        juce::Graphics g (image);
        list.paint (g);
    }

    // Row tops are 24 (after the header), 49 and 74; a cap spans 3.5 to 20.5 below the row top,
    // so 5 px below the top crosses caps above their lettering.
    EXPECT_EQ (countKeyCapsOnLine (image, 24 + 5), 2);
    EXPECT_EQ (countKeyCapsOnLine (image, 49 + 5), 1);
    EXPECT_EQ (countKeyCapsOnLine (image, 74 + 5), 0);
    EXPECT_EQ (countKeyCapsOnLine (image, 10), 0);

    // The "?" cap is its text width plus 12 wide, starting at the row's left edge.
    const int capWidth = (int) ShortcutSheet::tokenWidth ("?");
    // Half the cap's width lies well inside it. Two pixels past the truncated width is outside,
    // even when the real width has a fraction.
    EXPECT_TRUE (isKeyCapFill (image.getPixelAt (capWidth / 2, 49 + 5)));
    EXPECT_FALSE (isKeyCapFill (image.getPixelAt (capWidth + 2, 49 + 5)));
}

TEST (ShortcutSheet, PaintsTheDimmedBackdropAndPanel)
{
    ShortcutSheet sheet;
    sheet.setSize (1200, 720);
    sheet.getList().setEntries (frameworkRegistry().entries);
    // setSize has already laid out the sheet with an empty list. Without this second layout the
    // panel would keep the size for no rows.
    sheet.resized();

    juce::Image image (juce::Image::ARGB, 1200, 720, true);
    {
        juce::Graphics g (image);
        // Paints the sheet alone: a direct paint call does not draw child components, so no list
        // rows can disturb the samples.
        sheet.paint (g);
    }

    const auto corner = image.getPixelAt (2, 2);
    // Black at alpha 140 over a transparent image, with 1 allowed for rounding.
    EXPECT_NEAR (corner.getAlpha(), 140, 1);
    EXPECT_EQ (corner.getRed(), 0);

    // Inside the panel below its title: the near-opaque dark glass body.
    const auto inside = image.getPixelAt (600, 110);
    EXPECT_GE (inside.getAlpha(), 250);
    EXPECT_LT (inside.getBrightness(), 0.15f);
    // The lower limit tells the glass body from plain black like the backdrop's.
    EXPECT_GT (inside.getBrightness(), 0.02f);
}

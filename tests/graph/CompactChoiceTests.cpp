#include "TestSupport.h"
#include "UiTestSupport.h"
#include "framework/GlassTestImages.h"
#include "graph/WindowTestSupport.h"

#include "engine/Parameters.h"
#include "graph/ChannelSelector.h"
#include "graph/CompactChoice.h"
#include "graph/ShapeSelector.h"
#include "graph/ThemePalette.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace pendra::ui;
using namespace quarl::test;

namespace
{
    const juce::Colour black { 0xff000000 };
    const juce::Colour blueBand { 0xff43a6e0 };

    // A control whose owner keeps the index and records every reported choice.
    struct ChoiceRig
    {
        explicit ChoiceRig (std::unique_ptr<CompactChoice> c) : choice (std::move (c))
        {
            choice->getSelectedIndex = [this] { return index; };
            choice->onChange = [this] (int i) { chosen.push_back (i); };
            choice->getTargetBand = [this] { return band; };
        }

        std::unique_ptr<CompactChoice> choice;
        int index = 0;
        int band = 3;
        std::vector<int> chosen;
    };

    juce::MouseEvent pressAt (juce::Component& c, juce::Point<float> pos, juce::ModifierKeys mods)
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), pos, mods, juce::MouseInputSource::defaultPressure,
                 juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                 juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY,
                 &c, &c, now, pos, now, 1, false };
    }

    juce::Image paintChoice (CompactChoice& choice)
    {
        return renderImage (choice.getWidth(), choice.getHeight(), black, [&] (juce::Graphics& g) { choice.paint (g); });
    }

    // Some pixel within one pixel of (x, y) is close to the colour.
    bool colourNear (const juce::Image& image, int x, int y, juce::Colour expected, int tolerance = 40)
    {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (image.getBounds().contains (x + dx, y + dy)
                    && channelDifference (image.getPixelAt (x + dx, y + dy), expected) <= tolerance)
                    return true;

        return false;
    }

    // Every pixel within one pixel of (x, y) is still the black background.
    bool blankAround (const juce::Image& image, int x, int y)
    {
        return countPixelsDifferentFrom (image, { x - 1, y - 1, 3, 3 }, black, 12) == 0;
    }

    // A colour at an alpha byte, composited over black.
    juce::Colour overBlack (juce::Colour c, int alpha)
    {
        return black.overlaidWith (c.withAlpha ((juce::uint8) alpha));
    }
}

//==============================================================================
TEST (CompactChoice, ConstructionTakesTitleItemsAndFocus)
{
    ShapeSelector shape;
    ChannelSelector placement;

    EXPECT_EQ (shape.getName(), "Filter shape");
    EXPECT_EQ (shape.getItems(), shapeChoices());
    EXPECT_EQ (placement.getName(), "Band placement");
    EXPECT_EQ (placement.getItems(), channelChoices());
    EXPECT_TRUE (shape.getWantsKeyboardFocus());
    EXPECT_FLOAT_EQ (shape.getScale(), 1.0f);

    // The panel may also build them with an explicit title and items.
    ShapeSelector named ("Filter shape", shapeChoices());
    EXPECT_EQ (named.getItems().size(), 6);
}

TEST (CompactChoice, MenuListsEveryItemWithTheCurrentOneTicked)
{
    ChoiceRig rig (std::make_unique<ShapeSelector>());

    for (int current : { 0, 2, 5 })
    {
        SCOPED_TRACE (current);
        rig.index = current;
        const auto menu = rig.choice->buildMenu();

        int count = 0;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            EXPECT_EQ (item.itemID, count + 1);
            EXPECT_EQ (item.text, shapeChoices()[count]);
            EXPECT_TRUE (item.isEnabled);
            EXPECT_EQ (item.isTicked, count == current);
            ++count;
        }

        EXPECT_EQ (count, 6);
    }

    // Without an owner's index the first item is the current one.
    rig.choice->getSelectedIndex = nullptr;
    const auto plainMenu = rig.choice->buildMenu();   // the iterator only refers to its menu
    juce::PopupMenu::MenuItemIterator it (plainMenu);
    ASSERT_TRUE (it.next());
    EXPECT_TRUE (it.getItem().isTicked);
}

TEST (CompactChoice, MenuResultActsOnlyForTheBandItWasOpenedFor)
{
    ChoiceRig rig (std::make_unique<ChannelSelector>());
    rig.band = 7;

    auto handler = rig.choice->makeMenuResultHandler();
    handler (0);                 // dismissed
    handler (-1);
    EXPECT_TRUE (rig.chosen.empty());

    handler (4);                 // item ID 4 is index 3 ("Mid")
    EXPECT_EQ (rig.chosen, (std::vector<int> { 3 }));

    // The panel was pointed at another band while the menu was open.
    rig.chosen.clear();
    rig.band = 8;
    handler (2);
    EXPECT_TRUE (rig.chosen.empty());

    // Back on the band it was opened for, the choice applies again.
    rig.band = 7;
    handler (2);
    EXPECT_EQ (rig.chosen, (std::vector<int> { 1 }));

    // Without a target band supplier no band check can refuse it.
    rig.chosen.clear();
    rig.choice->getTargetBand = nullptr;
    handler (5);
    EXPECT_EQ (rig.chosen, (std::vector<int> { 4 }));

    // A control destroyed while its menu was open: the result does nothing.
    auto late = rig.choice->makeMenuResultHandler();
    rig.chosen.clear();
    rig.choice.reset();
    late (1);
    EXPECT_TRUE (rig.chosen.empty());
}

TEST (CompactChoice, ArrowKeysStepAndClampWithoutWrapping)
{
    ChoiceRig rig (std::make_unique<ShapeSelector>());
    auto& choice = *rig.choice;

    const juce::ModifierKeys none, shift (juce::ModifierKeys::shiftModifier),
                             ctrl (juce::ModifierKeys::ctrlModifier), alt (juce::ModifierKeys::altModifier),
                             cmd (juce::ModifierKeys::commandModifier);

    struct Case { const char* what; int index; int key; juce::ModifierKeys mods; bool handled; int reported; };

    const Case cases[] {
        { "Right steps up",               2, juce::KeyPress::rightKey, none,  true,  3 },
        { "Up steps up",                  2, juce::KeyPress::upKey,    none,  true,  3 },
        { "Left steps down",              2, juce::KeyPress::leftKey,  none,  true,  1 },
        { "Down steps down",              2, juce::KeyPress::downKey,  none,  true,  1 },
        { "Right on the last item",       5, juce::KeyPress::rightKey, none,  true,  5 },
        { "Left on the first item",       0, juce::KeyPress::leftKey,  none,  true,  0 },
        { "Shift+Right steps like Right", 1, juce::KeyPress::rightKey, shift, true,  2 },
        { "out-of-range index clamps",    9, juce::KeyPress::upKey,    none,  true,  5 },
        { "Ctrl+Right is refused",        1, juce::KeyPress::rightKey, ctrl,  false, -1 },
        { "Alt+Left is refused",          1, juce::KeyPress::leftKey,  alt,   false, -1 },
        { "Cmd+Down is refused",          1, juce::KeyPress::downKey,  cmd,   false, -1 },
        { "Alt+Return is refused",        1, juce::KeyPress::returnKey, alt,  false, -1 },
        { "Ctrl+Space is refused",        1, juce::KeyPress::spaceKey, ctrl,  false, -1 },
        { "a letter is not used",         1, 'a',                      none,  false, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        rig.chosen.clear();
        rig.index = c.index;

        EXPECT_EQ (choice.keyPressed (juce::KeyPress (c.key, c.mods, 0)), c.handled);

        if (c.reported >= 0)
            EXPECT_EQ (rig.chosen, (std::vector<int> { c.reported }));
        else
            EXPECT_TRUE (rig.chosen.empty());
    }

    // Without an owner's index or a change callback the arrows are left to others.
    choice.onChange = nullptr;
    EXPECT_FALSE (choice.keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    choice.onChange = [&] (int i) { rig.chosen.push_back (i); };
    choice.getSelectedIndex = nullptr;
    EXPECT_FALSE (choice.keyPressed (juce::KeyPress (juce::KeyPress::leftKey)));
}

TEST (CompactChoice, ChangeCallbackMayDestroyTheControl)
{
    auto choice = std::make_unique<ShapeSelector>();
    choice->getSelectedIndex = [] { return 1; };
    choice->onChange = [&] (int) { choice.reset(); };

    auto* raw = choice.get();
    EXPECT_TRUE (raw->keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_EQ (choice, nullptr);
}

//==============================================================================
TEST (CompactChoice, ShapeIconFollowsTheCurveOfEachShape)
{
    // Scale 2 on a 122 x 88 tile: icon area (30, 6, 62, 40), curve point
    // (30 + 62 x, 26 - 24 F(x)); stroke 2.4 wide in the accent at alpha 217.
    ChoiceRig rig (std::make_unique<ShapeSelector>());
    auto& choice = *rig.choice;
    choice.setScale (2.0f);
    choice.setSize (122, 88);
    choice.getAccentColour = [] { return blueBand; };

    const auto stroke = overBlack (blueBand, 217);

    struct Probe { int x, y; };
    struct Case { int index; const char* name; std::vector<Probe> lit, dark; };

    const std::vector<Case> cases {
        // Bell: F(0.5) = 1 -> y 2; F(0) = exp(-6.25) = 0.002 -> y 26.
        { 0, "Bell",       { { 61, 2 }, { 31, 25 }, { 91, 25 } },  { { 61, 26 }, { 61, 48 } } },
        // Low shelf: F(0) = 1 / (exp(-6.5) + 1) = 0.9985 -> y 2; F(1) = 0.0015 -> y 26.
        { 1, "Low Shelf",  { { 31, 2 }, { 91, 25 } },              { { 31, 25 }, { 91, 4 } } },
        { 2, "High Shelf", { { 31, 25 }, { 91, 2 } },              { { 31, 4 }, { 91, 22 } } },
        // Notch: F(0.5) = -1 -> y 50.
        { 3, "Notch",      { { 61, 49 }, { 31, 25 } },             { { 61, 2 }, { 61, 26 } } },
        // High pass: F(0) = -1 -> y 50 at x 30; F(1) = 0 -> y 26 at x 92.
        { 4, "High Pass",  { { 31, 48 }, { 91, 25 } },             { { 31, 26 }, { 91, 48 } } },
        { 5, "Low Pass",   { { 31, 25 }, { 91, 48 } },             { { 31, 48 }, { 91, 26 } } },
        // An index beyond the list draws the last shape.
        { 9, "Low Pass",   { { 31, 25 }, { 91, 48 } },             { { 31, 48 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        rig.index = c.index;
        const auto image = paintChoice (choice);

        for (auto p : c.lit)
            EXPECT_TRUE (colourNear (image, p.x, p.y, stroke)) << "lit at " << p.x << ", " << p.y;

        for (auto p : c.dark)
            EXPECT_TRUE (blankAround (image, p.x, p.y)) << "dark at " << p.x << ", " << p.y;

        // The item name sits below the icon (y from 54), in the secondary text colour.
        EXPECT_GT (countPixelsDifferentFrom (image, { 0, 54, 115, 34 }, black, 40), 20);
        EXPECT_TRUE (blankAround (image, 8, 40));
    }
}

TEST (CompactChoice, OnlyTheExactShapeTitleDrawsTheShapeIcon)
{
    // Placement icon at scale 2 on 122 x 88: circles of diameter 24, line 2, centred at
    // (61 -+ 8, 26), in the secondary text colour at alpha 166.
    const auto ring = overBlack (ThemePalette::textSecondary, 166);

    struct Case { const char* title; juce::StringArray items; bool shapeIcon; };
    const Case cases[] {
        { "Filter shape",   shapeChoices(),   true },
        { "Band placement", channelChoices(), false },
        { "Band placement", shapeChoices(),   false },
        { "filter shape",   shapeChoices(),   false },
        { "Filter shape ",  shapeChoices(),   false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.title);
        CompactChoice choice (c.title, c.items);
        choice.setScale (2.0f);
        choice.setSize (122, 88);
        const auto image = paintChoice (choice);

        // Left edge of the left circle (41, 26), top of it (53, 14), right edge of the right one (81, 26).
        const bool circles = colourNear (image, 41, 26, ring) && colourNear (image, 53, 14, ring)
                          && colourNear (image, 81, 26, ring) && blankAround (image, 61, 26);
        EXPECT_EQ (circles, ! c.shapeIcon);

        // Bell peak of the shape icon, in the default accent.
        EXPECT_EQ (colourNear (image, 61, 2, overBlack (ThemePalette::active, 217)), c.shapeIcon);
    }
}

TEST (CompactChoice, UnderlineChevronAndTintAtScaleOne)
{
    ChoiceRig rig (std::make_unique<ChannelSelector>());
    auto& choice = *rig.choice;
    choice.setSize (62, 44);
    rig.index = 3;

    const auto image = paintChoice (choice);
    saveTestImage (image, "compact_choice_placement_s1.png");

    // Underline (3, 43, 56, 1) in the muted text colour at alpha 76.
    const auto underline = overBlack (ThemePalette::textMuted, 76);
    EXPECT_LE (channelDifference (image.getPixelAt (3, 43), underline), 3);
    EXPECT_LE (channelDifference (image.getPixelAt (58, 43), underline), 3);
    EXPECT_EQ (image.getPixelAt (1, 43), black);
    EXPECT_EQ (image.getPixelAt (60, 43), black);

    // Chevron (56, 34) -> (58, 36) -> (60, 34), one pixel wide, in the muted colour.
    EXPECT_GT (image.getPixelAt (57, 35).getBrightness(), 0.2f);
    EXPECT_EQ (image.getPixelAt (58, 31), black);

    // Without hover or focus there is no tint.
    EXPECT_EQ (image.getPixelAt (1, 1), black);
}

//==============================================================================
TEST (CompactChoice, MouseOpensTheMenuOnlyForAPlainLeftPress)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    const auto failures = runFocusScenario ([] (ScenarioChecks& checks)
    {
        TestWindow window;
        ChoiceRig rig (std::make_unique<ShapeSelector>());
        window.addAndMakeVisible (*rig.choice);
        rig.choice->setBounds (10, 10, 61, 44);
        pumpMessages (50);

        const juce::ModifierKeys right (juce::ModifierKeys::rightButtonModifier);
        const juce::ModifierKeys both (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::rightButtonModifier);
        const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);

        rig.choice->mouseDown (pressAt (*rig.choice, { 20, 20 }, right));
        checks.check (! juce::PopupMenu::dismissAllActiveMenus(), "a right press opens no menu");

        rig.choice->mouseDown (pressAt (*rig.choice, { 20, 20 }, both));
        checks.check (! juce::PopupMenu::dismissAllActiveMenus(), "a left press with the right button down opens no menu");
        checks.check (! rig.choice->hasKeyboardFocus (false), "a refused press takes no focus");

        rig.choice->mouseDown (pressAt (*rig.choice, { 20, 20 }, left));
        checks.check (rig.choice->hasKeyboardFocus (false), "a left press takes the focus");
        checks.check (juce::PopupMenu::dismissAllActiveMenus(), "a left press opens the menu");
        pumpMessages (30);

        // Return and Space open it from the keyboard, Shift allowed.
        for (auto key : { juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::spaceKey),
                          juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::shiftModifier, 0) })
        {
            checks.check (rig.choice->keyPressed (key), "key handled: " + key.getTextDescription().toStdString());
            checks.check (juce::PopupMenu::dismissAllActiveMenus(), "key opens the menu: " + key.getTextDescription().toStdString());
            pumpMessages (30);
        }

        checks.check (rig.chosen.empty(), "a dismissed menu chooses nothing");
    });

    EXPECT_TRUE (failures.empty()) << describe (failures);
}

TEST (CompactChoice, TabMovesFocusAmongSiblings)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    const auto failures = runFocusScenario ([] (ScenarioChecks& checks)
    {
        TestWindow window;
        ShapeSelector first;
        ChannelSelector second;
        window.addAndMakeVisible (first);
        window.addAndMakeVisible (second);
        first.setBounds (10, 10, 61, 44);
        second.setBounds (100, 10, 62, 44);
        pumpMessages (50);

        first.grabKeyboardFocus();
        checks.check (first.hasKeyboardFocus (false), "the first tile takes the focus");

        checks.check (first.keyPressed (juce::KeyPress (juce::KeyPress::tabKey)), "Tab handled");
        checks.check (second.hasKeyboardFocus (false), "Tab moves to the next sibling");

        checks.check (second.keyPressed (juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0)), "Shift+Tab handled");
        checks.check (first.hasKeyboardFocus (false), "Shift+Tab moves to the previous sibling");

        // Tab is taken whatever other modifiers are held.
        checks.check (first.keyPressed (juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::ctrlModifier, 0)), "Ctrl+Tab handled");
        checks.check (second.hasKeyboardFocus (false), "Ctrl+Tab moves on");

        // The focused tile is tinted with its accent at alpha 18.
        const auto image = paintChoice (second);
        checks.check (channelDifference (image.getPixelAt (1, 1), overBlack (ThemePalette::active, 18)) <= 2, "focus tint");
    });

    EXPECT_TRUE (failures.empty()) << describe (failures);
}

TEST (CompactChoice, PollRepaintsOnlyWhenTheIndexChanges)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    struct CountingChoice : ShapeSelector
    {
        int paints = 0;
        void paint (juce::Graphics& g) override { ++paints; ShapeSelector::paint (g); }
    };

    TestWindow window;
    CountingChoice choice;
    int index = 0;
    choice.getSelectedIndex = [&] { return index; };
    window.addAndMakeVisible (choice);
    choice.setBounds (10, 10, 61, 44);

    // Buffered, so that the window being covered and uncovered by other test programs redraws
    // from the cache: paint then runs only for the tile's own repaints.
    choice.setBufferedToImage (true);

    ASSERT_TRUE (pumpUntil ([&] { return choice.paints > 0; }, 2000));
    pumpMessages (300);

    // Many ticks without a change: no repaint.
    const auto settled = choice.paints;
    pumpMessages (500);
    EXPECT_EQ (choice.paints, settled);

    // A change made elsewhere (host, undo, graph) reaches the tile by the next tick.
    index = 4;
    EXPECT_TRUE (pumpUntil ([&] { return choice.paints > settled; }, 2000));

    const auto afterChange = choice.paints;
    pumpMessages (400);
    EXPECT_EQ (choice.paints, afterChange);
}

TEST (CompactChoice, SheetOfTilesAtScaleOneAndTwo)
{
    // Every shape and the placement tile at the panel's size, for a look at the drawing.
    juce::Image sheet (juce::Image::ARGB, 8 * 130, 44 + 88 + 12, true);
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (0xff2a2c2e));

    for (int scaleIndex = 0; scaleIndex < 2; ++scaleIndex)
    {
        const auto s = (float) (scaleIndex + 1);
        const auto top = scaleIndex == 0 ? 0 : 50;

        for (int i = 0; i <= 6; ++i)
        {
            std::unique_ptr<CompactChoice> choice;
            if (i < 6) choice = std::make_unique<ShapeSelector>();
            else       choice = std::make_unique<ChannelSelector>();

            const int index = i < 6 ? i : 2;
            choice->getSelectedIndex = [index] { return index; };
            choice->getAccentColour = [i] { return bandColours[(size_t) (i % 6)]; };
            choice->setScale (s);
            choice->setSize (juce::roundToInt (61 * s), juce::roundToInt (44 * s));

            juce::Graphics::ScopedSaveState state (g);
            g.setOrigin (i * 130 + 4, top + 4);
            choice->paint (g);
        }
    }

    saveTestImage (sheet, "compact_choice_sheet.png");
    SUCCEED();
}

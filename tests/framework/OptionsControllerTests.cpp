/*
 * Checks the options part of a popup menu by building it, flattening it into rows and calling the
 * rows' actions directly, without showing a menu. Effects are read back from three places: the
 * controller's tooltip window, the stored settings and a freshly built menu. In each test the
 * settings home is declared before the editors, so it is still there while they are destroyed.
 */
#include "SettingsTestHome.h"

#include <framework/OptionsController.h>
#include <framework/SharedSettingsFile.h>

#include <gtest/gtest.h>

using orvex::ui::OptionsController;
using orvex::ui::detail::SharedSettingsFile;
using quarl::test::ScopedSettingsHome;

namespace
{
    // Holds copies of an item's text, state and action, so a row stays usable after its menu is
    // destroyed.
    struct MenuRow
    {
        juce::String text;
        bool header, enabled, ticked;
        std::function<void()> action;
    };

    std::vector<MenuRow> rowsOf (const juce::PopupMenu& menu)
    {
        std::vector<MenuRow> rows;

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            rows.push_back ({ item.text, item.isSectionHeader, item.isEnabled, item.isTicked, item.action });
        }

        return rows;
    }

    // The tests rely on the resulting order: 0 the section header, 1 the tooltips item, 2 the
    // update check, 3 the shortcuts item. Ticks are a picture of the moment of building, so a
    // later state needs a new call.
    std::vector<MenuRow> buildMenu (OptionsController& options, std::function<void()> openShortcuts = {})
    {
        juce::PopupMenu menu;
        options.addOptionsSection (menu);
        options.addShortcutsItem (menu, std::move (openShortcuts));
        return rowsOf (menu);
    }

    struct Editor
    {
        juce::Component component;
        // Declared after the component it refers to, so it is destroyed first.
        OptionsController options { component, 700 };

        Editor()
        {
            component.setSize (400, 300);
            options.applyTooltipSetting();
        }
    };
}

TEST (OptionsController, NoSettingsFileShowsTooltipsAndTicksBothItems)
{
    ScopedSettingsHome home;
    Editor editor;

    // An ASSERT, because the window pointer is dereferenced below.
    ASSERT_TRUE (editor.options.areTooltipsVisible());
    auto* window = editor.options.getTooltipWindow();
    EXPECT_EQ (window->getParentComponent(), &editor.component);
    EXPECT_NE (dynamic_cast<orvex::ui::GlassTooltipLookAndFeel*> (&window->getLookAndFeel()), nullptr);

    bool opened = false;
    const auto rows = buildMenu (editor.options, [&] { opened = true; });
    ASSERT_EQ (rows.size(), 4u);

    EXPECT_EQ (rows[0].text, "OPTIONS");
    EXPECT_TRUE (rows[0].header);

    EXPECT_EQ (rows[1].text, "Show tooltips");
    EXPECT_TRUE (rows[1].enabled);
    EXPECT_TRUE (rows[1].ticked);

    EXPECT_EQ (rows[2].text, "Check for updates");
    EXPECT_TRUE (rows[2].enabled);
    EXPECT_TRUE (rows[2].ticked);

    // The text ends in an ellipsis, three bytes in UTF-8, hence the explicit CharPointer_UTF8.
    EXPECT_EQ (rows[3].text, juce::String (juce::CharPointer_UTF8 ("Keyboard shortcuts\xe2\x80\xa6")));
    EXPECT_TRUE (rows[3].enabled);
    EXPECT_FALSE (rows[3].ticked);

    rows[3].action();
    EXPECT_TRUE (opened);
}

TEST (OptionsController, ShowTooltipsTogglesWindowAndFileAtOnce)
{
    ScopedSettingsHome home;
    // Held by pointer so that the test can destroy this editor before it creates the next one.
    auto editor = std::make_unique<Editor>();

    const auto firstMenu = buildMenu (editor->options);
    firstMenu[1].action();

    EXPECT_FALSE (editor->options.areTooltipsVisible());
    EXPECT_EQ (home.readStored (SharedSettingsFile::showTooltipsKey), juce::String ("0"));

    // Choosing the same stale menu again still toggles what is true now.
    firstMenu[1].action();
    EXPECT_TRUE (editor->options.areTooltipsVisible());
    EXPECT_EQ (home.readStored (SharedSettingsFile::showTooltipsKey), juce::String ("1"));

    buildMenu (editor->options)[1].action();
    EXPECT_FALSE (buildMenu (editor->options)[1].ticked);

    // A new editor, after every share of the settings is gone, starts without tooltips.
    editor.reset();
    Editor next;
    EXPECT_FALSE (next.options.areTooltipsVisible());
}

TEST (OptionsController, CheckForUpdatesWritesTheOppositeOfTheTickItShowed)
{
    ScopedSettingsHome home;
    Editor first, second;

    const auto staleMenu = buildMenu (first.options);
    ASSERT_TRUE (staleMenu[2].ticked);

    // Switching through the second editor must show in the first one's next menu, while staleMenu
    // keeps its old tick.
    buildMenu (second.options)[2].action();
    EXPECT_EQ (home.readStored (SharedSettingsFile::checkForUpdatesKey), juce::String ("0"));
    EXPECT_FALSE (buildMenu (first.options)[2].ticked);

    // The first menu showed the item ticked, so it switches the check off again.
    staleMenu[2].action();
    EXPECT_EQ (home.readStored (SharedSettingsFile::checkForUpdatesKey), juce::String ("0"));

    buildMenu (first.options)[2].action();
    EXPECT_EQ (home.readStored (SharedSettingsFile::checkForUpdatesKey), juce::String ("1"));
}

TEST (OptionsController, ItemsDoNothingOnceTheEditorIsGone)
{
    ScopedSettingsHome home;
    auto editor = std::make_unique<Editor>();
    bool opened = false;
    const auto rows = buildMenu (editor->options, [&] { opened = true; });

    editor.reset();

    // The rows outlive the controller here. Rows without an action are skipped, since calling an
    // empty std::function throws.
    for (const auto& row : rows)
        if (row.action)
            row.action();

    EXPECT_FALSE (opened);
    // No file at all means that neither building the menu nor the late actions wrote a setting.
    EXPECT_FALSE (home.getSettingsFile().exists());
}

TEST (OptionsController, SetTooltipsVisibleKeepsAnExistingWindow)
{
    ScopedSettingsHome home;
    Editor editor;
    auto* window = editor.options.getTooltipWindow();

    editor.options.setTooltipsVisible (true);
    // The same pointer shows that the window was kept, not replaced by an equal one.
    EXPECT_EQ (editor.options.getTooltipWindow(), window);

    editor.options.setTooltipsVisible (false);
    EXPECT_EQ (editor.options.getTooltipWindow(), nullptr);
    // Hiding must also take the window out of the editor component, which has no other children.
    EXPECT_EQ (editor.component.getNumChildComponents(), 0);
}

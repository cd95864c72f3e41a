#pragma once

#include "GlassTooltip.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace orvex::ui
{
    namespace detail
    {
        class SharedSettingsFile;
    }

    // Per editor: owns the tooltip window and adds the framework's own options to a menu,
    // keeping the choices in the shared settings file.
    class OptionsController
    {
    public:
        OptionsController (juce::Component& owner, int tooltipDelayMs);
        ~OptionsController();

        // Shows or hides tooltips as the "showTooltips" setting says (on when absent).
        void applyTooltipSetting();

        void setTooltipsVisible (bool show);
        bool areTooltipsVisible() const noexcept   { return tooltipWindow != nullptr; }
        GlassTooltipWindow* getTooltipWindow() const noexcept   { return tooltipWindow.get(); }

        // "OPTIONS", "Show tooltips", "Check for updates".
        void addOptionsSection (juce::PopupMenu& menu);

        // "Keyboard shortcuts…", which calls the given function.
        void addShortcutsItem (juce::PopupMenu& menu, std::function<void()> openShortcuts);

    private:
        juce::Component* owner;
        int tooltipDelayMs;
        std::shared_ptr<detail::SharedSettingsFile> settings;
        std::unique_ptr<GlassTooltipWindow> tooltipWindow;

        JUCE_DECLARE_NON_COPYABLE (OptionsController)
    };
}

/*
 * Turns two menu choices into writes to the shared settings file, and the tooltip choice also into
 * the presence of a window. Tooltips are on exactly while tooltipWindow is non-null; the menu tick
 * and the toggle both read that pointer, not a separate flag. Menu callbacks run later and may
 * outlive the owner component, so each checks a SafePointer to it first. Those that use this also
 * need the controller to live as long as the owner.
 */
#include "OptionsController.h"

#include "SharedSettingsFile.h"

namespace orvex::ui
{
    using detail::SharedSettingsFile;

    OptionsController::OptionsController (juce::Component& ownerComponent, int delayMs)
        : owner (&ownerComponent),
          tooltipDelayMs (delayMs),
          settings (SharedSettingsFile::getInstance())
    {
    }

    OptionsController::~OptionsController()
    {
        tooltipWindow.reset();
        settings.reset();
    }

    void OptionsController::applyTooltipSetting()
    {
        // A missing settings object counts as true, like a missing key.
        setTooltipsVisible (settings == nullptr || settings->getBool (SharedSettingsFile::showTooltipsKey, true));
    }

    void OptionsController::setTooltipsVisible (bool show)
    {
        // Repeating the same value changes nothing: an existing window is kept, not rebuilt.
        if (! show)
            tooltipWindow.reset();
        else if (tooltipWindow == nullptr)
            tooltipWindow = std::make_unique<GlassTooltipWindow> (owner, tooltipDelayMs);
    }

    void OptionsController::addOptionsSection (juce::PopupMenu& menu)
    {
        juce::Component::SafePointer<juce::Component> ownerRef (owner);
        const bool checkForUpdates = settings == nullptr || settings->getBool (SharedSettingsFile::checkForUpdatesKey, true);

        menu.addSectionHeader ("OPTIONS");

        menu.addItem ("Show tooltips", true, areTooltipsVisible(), [this, ownerRef]
        {
            if (ownerRef == nullptr)
                return;

            // A toggle of what is true now, not of the tick the menu showed.
            const bool show = tooltipWindow == nullptr;

            // The result is ignored: when saving fails, the window still switches for this editor.
            if (settings != nullptr)
                settings->write (SharedSettingsFile::showTooltipsKey, show);

            setTooltipsVisible (show);
        });

        menu.addItem ("Check for updates", true, checkForUpdates, [this, ownerRef, checkForUpdates]
        {
            if (ownerRef == nullptr)
                return;

            // The opposite of what the user saw ticked, whatever another editor did since.
            if (settings != nullptr)
                settings->write (SharedSettingsFile::checkForUpdatesKey, ! checkForUpdates);
        });
    }

    void OptionsController::addShortcutsItem (juce::PopupMenu& menu, std::function<void()> openShortcuts)
    {
        juce::Component::SafePointer<juce::Component> ownerRef (owner);

        menu.addItem (juce::String (juce::CharPointer_UTF8 ("Keyboard shortcuts\xe2\x80\xa6")), true, false,
                      [ownerRef, openShortcuts = std::move (openShortcuts)]
        {
            // Calling an empty std::function would throw, so an item added with one does nothing.
            if (ownerRef != nullptr && openShortcuts)
                openShortcuts();
        });
    }
}

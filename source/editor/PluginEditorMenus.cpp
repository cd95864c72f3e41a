#include "PluginEditor.h"

// The editor's part of the toolbar's options menu, and the shortcut sheet it opens.
void PendraAudioProcessorEditor::addOptionsSection (juce::PopupMenu& menu)
{
    options.addOptionsSection (menu);

    juce::Component::SafePointer<PendraAudioProcessorEditor> safeThis (this);
    options.addShortcutsItem (menu, [safeThis]
    {
        if (safeThis != nullptr)
            safeThis->showShortcutSheet();
    });
}

void PendraAudioProcessorEditor::showShortcutSheet()
{
    if (shortcutSheet == nullptr)
    {
        shortcutSheet = std::make_unique<orvex::ui::ShortcutSheet>();
        addChildComponent (*shortcutSheet);
    }

    shortcutSheet->open (shortcuts);
}

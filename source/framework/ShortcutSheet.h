#pragma once

#include "ShortcutRegistry.h"

namespace orvex::ui
{
    // The overlay that shows an editor's shortcut list, grouped by section.
    // It closes on Escape or a click outside its panel.
    class ShortcutSheet : public juce::Component,
                          public juce::SettableTooltipClient
    {
    public:
        // The scrolling list of rows inside the panel.
        class ListComponent : public juce::Component
        {
        public:
            ~ListComponent() override;
            void paint (juce::Graphics&) override;

            void setEntries (std::vector<ShortcutEntry> newEntries);
            const std::vector<ShortcutEntry>& getEntries() const noexcept   { return entries; }

            int getContentHeight() const;
            int getKeyColumnWidth() const noexcept   { return keyColumnWidth; }
            void updateKeyColumnWidth();

        private:
            std::vector<ShortcutEntry> entries;
            int keyColumnWidth = 150;
        };

        ShortcutSheet();
        ~ShortcutSheet() override;

        // Covers the parent, shows a fresh copy of the registry's rows and takes the focus.
        void open (const ShortcutRegistry& registry);

        // Hides the sheet, then calls onDismiss.
        void dismiss();

        juce::Rectangle<int> getPanelBounds() const noexcept   { return panel; }
        ListComponent& getList() noexcept                        { return list; }
        juce::Viewport& getViewport() noexcept                   { return viewport; }

        // Layout rules, shared by the sheet and its list.
        static bool isKeyCapToken (const juce::String& token);
        static float tokenWidth (const juce::String& token);
        static float keysTextWidth (const juce::String& keysText);
        static int contentHeightFor (const std::vector<ShortcutEntry>& rows);
        static juce::Rectangle<int> panelBoundsFor (int width, int height, int contentHeight);

        std::function<void()> onDismiss;

        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;
        bool keyPressed (const juce::KeyPress&) override;
        void resized() override;
        void parentSizeChanged() override;

    private:
        juce::Rectangle<int> panel;
        juce::Viewport viewport;
        ListComponent list;

        JUCE_DECLARE_NON_COPYABLE (ShortcutSheet)
    };
}

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace pendra::ui
{
    // The band panel's small drop-down tile: an icon, the current item's name and a chevron.
    // It holds no value: the owner reports the current index and receives the choice, and the
    // band it serves is checked again when a menu closes, so a choice never lands on another band.
    class CompactChoice : public juce::Component,
                          public juce::SettableTooltipClient,
                          private juce::Timer
    {
    public:
        // The title is the component's name; exactly this title draws the shape icon.
        static constexpr const char* shapeTitle = "Filter shape";

        CompactChoice (const juce::String& title, juce::StringArray items);
        ~CompactChoice() override;

        std::function<void (int)> onChange;
        std::function<int()> getSelectedIndex;
        std::function<int()> getTargetBand;
        std::function<juce::Colour()> getAccentColour;

        // UI scale of every drawing size; the band panel sets it.
        void setScale (float newScale);
        float getScale() const noexcept { return scale; }

        const juce::StringArray& getItems() const noexcept { return items; }

        // The menu showChoices shows: one item per entry (ID = index + 1), the current one ticked.
        juce::PopupMenu buildMenu() const;

        // The result handler of a menu opened now: it acts only while this control exists and
        // still serves the band it serves now.
        std::function<void (int)> makeMenuResultHandler();

        void showChoices();

        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;
        bool keyPressed (const juce::KeyPress&) override;
        void focusGained (FocusChangeType) override;
        void focusLost (FocusChangeType) override;

    private:
        void timerCallback() override;

        int currentIndex() const;     // the owner's index, 0 when it has none
        int targetBand() const;       // the served band, 0 when unknown

        float scale = 1.0f;
        juce::StringArray items;
        int lastIndex = -1;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CompactChoice)
    };
}

#pragma once

// Shared by the toolbar suites: a real processor with the editor's parameter table and a
// toolbar on it, synthesised mouse events, and a flat text form of popup menus.

#include "UiTestSupport.h"
#include "engine/StateTestSupport.h"

#include "editor/Toolbar.h"
#include "engine/PluginProcessor.h"
#include "graph/RawParameterTable.h"
#include "graph/UndoSteps.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace quarl::test
{
    struct ToolbarRig
    {
        PendraAudioProcessor processor;
        pendra::ui::RawParameterTable table = pendra::ui::makeRawParameterTable (processor.apvts);
        pendra::ui::Toolbar toolbar { processor, processor.apvts, table };

        int statesLoaded = 0;
        int displayChanges = 0;
        std::vector<std::pair<juce::String, juce::String>> messageBoxes;   // title, message
        juce::Array<juce::File> openedFolders;

        explicit ToolbarRig (int width = 1200, int height = 44)
        {
            toolbar.stopTimer();   // meter ticks are driven by hand
            toolbar.onStateLoaded = [this] { ++statesLoaded; };
            toolbar.onDisplayOptionsChanged = [this] { ++displayChanges; };
            toolbar.showMessageBox = [this] (const juce::String& title, const juce::String& message)
            {
                messageBoxes.emplace_back (title, message);
            };
            toolbar.openFolder = [this] (const juce::File& folder)
            {
                openedFolders.add (folder);
                return true;
            };
            toolbar.setBounds (0, 0, width, height);
        }

        float raw (const juce::String& id)   { return rawValue (processor, id); }
        void set (const juce::String& id, float value)   { setRaw (processor, id, value); }
    };

    // 48 kHz, 480-sample blocks, every band off: the output is the input.
    inline void prepareFlat (PendraAudioProcessor& p)
    {
        p.prepareToPlay (48000.0, 480);

        for (int b = 0; b < numBands; ++b)
            setRaw (p, makeBandParamId (b, bandActive), 0.0f);
    }

    // One 480-sample block of a 1 kHz sine of amplitude 0.5 on two channels: ten whole periods,
    // peak 0.5 (-6.02 dB), RMS 0.5 / sqrt 2 (-9.03 dB).
    inline juce::AudioBuffer<float> halfScaleSineBlock()
    {
        juce::AudioBuffer<float> block (2, 480);

        for (int i = 0; i < 480; ++i)
            for (int ch = 0; ch < 2; ++ch)
                block.setSample (ch, i, 0.5f * std::sin (juce::MathConstants<float>::twoPi * 1000.0f * (float) i / 48000.0f));

        return block;
    }

    inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> position,
                                     juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier,
                                     juce::Point<float> downPosition = { -1.0f, -1.0f }, int clicks = 1)
    {
        const auto now = juce::Time::getCurrentTime();
        const auto down = downPosition.x < 0.0f ? position : downPosition;
        return { juce::Desktop::getInstance().getMainMouseSource(), position, mods, juce::MouseInputSource::defaultPressure,
                 juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                 juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY,
                 &c, &c, now, down, now, clicks, false };
    }

    // The texts of a dialog's buttons, in the order they were added.
    inline juce::StringArray buttonTexts (juce::Component& dialog)
    {
        juce::StringArray texts;
        for (auto* child : dialog.getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child))
                texts.add (button->getButtonText());
        return texts;
    }

    // One line per entry: "---" for a separator, "# text" for a section header, and
    // "[x] id text" / "[ ] id text" for items ("(off)" added when disabled); a sub-menu is
    // "> text" followed by its entries indented by two spaces.
    inline void describeMenu (const juce::PopupMenu& menu, juce::StringArray& lines, const juce::String& indent = {})
    {
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();

            if (item.isSeparator)
                lines.add (indent + "---");
            else if (item.isSectionHeader)
                lines.add (indent + "# " + item.text);
            else if (item.subMenu != nullptr)
            {
                lines.add (indent + "> " + item.text);
                describeMenu (*item.subMenu, lines, indent + "  ");
            }
            else
                lines.add (indent + (item.isTicked ? "[x] " : "[ ] ") + juce::String (item.itemID) + " " + item.text
                           + (item.isEnabled ? "" : " (off)"));
        }
    }

    inline juce::StringArray describeMenu (const juce::PopupMenu& menu)
    {
        juce::StringArray lines;
        describeMenu (menu, lines);
        return lines;
    }

    // The ticked item lines of a menu description.
    inline juce::StringArray tickedLines (const juce::StringArray& lines)
    {
        juce::StringArray ticked;
        for (const auto& line : lines)
            if (line.trim().startsWith ("[x]"))
                ticked.add (line.trim());
        return ticked;
    }
}

#pragma once

#include "CallThroughCopy.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace pendra::ui
{
    // A button that calls onClickStarting on every click before any of its listeners (an
    // attachment among them) hears of it, whatever order the framework calls those in: the
    // place to open a named undo step ahead of the attachment's write. An attachment's sync
    // from its parameter counts as a click too; clickWillWrite tells the two apart.
    template <typename ButtonBase>
    class ClickStartingButton : public ButtonBase
    {
    public:
        using ButtonBase::ButtonBase;

        std::function<void()> onClickStarting;

    protected:
        using ButtonBase::clicked;

        void clicked (const juce::ModifierKeys&) override
        {
            callThroughCopy (onClickStarting);
        }
    };

    // Inside onClickStarting of a switch attached to the parameter: true when the click is about
    // to write it (the new state differs from the value), false for a sync that follows it.
    inline bool clickWillWrite (const juce::Button& button, const juce::RangedAudioParameter* parameter)
    {
        return parameter != nullptr && button.getToggleState() != (parameter->getValue() >= 0.5f);
    }
}
